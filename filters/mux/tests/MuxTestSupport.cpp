#include "MuxTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace zentor::test {

namespace {

struct Folder {
    std::string path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zentorXXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

std::string tempFolder() {
    static Folder folder;
    return folder.path;
}

bool runQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const EncodedStreams& encodedStreams(int seconds) {
    static std::map<int, EncodedStreams> made;
    auto found = made.find(seconds);
    if (found != made.end())
        return found->second;
    EncodedStreams s;
    s.folder = tempFolder() + "/s" + std::to_string(seconds);
    std::filesystem::create_directories(s.folder);
    s.video = s.folder + "/v.m1v";
    s.audio = s.folder + "/a.mp2";
    const std::string t = std::to_string(seconds);
    if (!runQuietly("ffmpeg -nostdin -y -f lavfi -i testsrc=size=352x288:rate=25 -t " + t +
                    " -c:v mpeg1video -b:v 1150k -f mpeg1video '" + s.video + "'") ||
        !runQuietly("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t " + t +
                    " -ac 2 -c:a mp2 -b:a 224k -f mp2 '" + s.audio + "'"))
        s.error = "ffmpeg could not make the test streams";
    return made.emplace(seconds, std::move(s)).first->second;
}

Demuxed demux(const Bytes& stream) {
    Demuxed out;
    constexpr std::size_t kPack = 2324;
    if (stream.size() % kPack != 0)
        out.error = "stream length " + std::to_string(stream.size()) + " is not whole packs";
    for (std::size_t at = 0; at + kPack <= stream.size() && out.error.empty(); at += kPack) {
        const std::uint8_t* p = stream.data() + at;
        const auto be16 = [&](std::size_t i) { return std::size_t(p[i] << 8 | p[i + 1]); };
        const std::string where = "pack at " + std::to_string(at);
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA) {
            out.error = where + ": no pack start";
        } else if (p[12] != 0 || p[13] != 0 || p[14] != 1) {
            out.error = where + ": no packet start";
        } else if (p[15] == 0xBB) {
            ++out.systemHeaderPacks;
            out.systemHeaderStreams.push_back(p[24]);
        } else if (p[15] == 0xE0) {
            if (be16(16) != 2306)
                out.error = where + ": video packet length";
            out.video.insert(out.video.end(), p + 30, p + kPack);
            ++out.videoPacks;
        } else if (p[15] == 0xC0) {
            if (be16(16) != 2286)
                out.error = where + ": audio packet length";
            out.audio.insert(out.audio.end(), p + 25, p + kPack - 20);
            ++out.audioPacks;
        } else {
            out.error = where + ": unknown stream";
        }
    }
    return out;
}

} // namespace zentor::test
