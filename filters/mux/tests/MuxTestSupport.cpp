/*
 * Helpers for the multiplexer tests: they run shell commands, make elementary streams with ffmpeg,
 * and parse the multiplexer's output pack by pack. encodedStreams makes its streams inside
 * tempFolder and caches them per duration, so later calls with the same seconds get the same
 * entry, including a stored error. The folder behind tempFolder is created on its first call and
 * removed with its contents when the program exits. demux walks fixed-size packs in order,
 * collects each stream's payload bytes and time stamps, and stops at the first malformed pack,
 * recording the reason in error.
 */
#include "MuxTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace zentor::test {

namespace {

// mkdtemp replaces the X's in place; if it fails, path stays empty, so tempFolder returns an empty
// string and the destructor removes nothing.
struct Folder {
    std::string path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zentorXXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Folder() {
        // The error_code overload reports a failed removal here instead of throwing during static
        // destruction.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

std::string tempFolder() {
    // A function-local static is built on the first call and destroyed at program exit, so every
    // caller shares one folder.
    static Folder folder;
    return folder.path;
}

bool runQuietly(const std::string& command) {
    // std::system returns the shell's wait status, which is 0 only for an exit code of 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Only standard output is read; callers append 2>&1 when they want errors too. If popen fails, the
// result is an empty string, the same as a command that printed nothing.
std::string capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A missing or unreadable file gives an empty Bytes, not an error.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const EncodedStreams& encodedStreams(int seconds) {
    // std::map nodes never move, so references returned earlier stay valid when other durations
    // are added.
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
    // The buffer size is in bits: 327680 / 8 = 40960 bytes, the 40 KiB video buffer. If either
    // command fails, error is set but the paths are still filled in.
    if (!runQuietly("ffmpeg -nostdin -y -f lavfi -i testsrc=size=352x288:rate=25 -t " + t +
                    " -c:v mpeg1video -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 327680"
                    " -f mpeg1video '" +
                    s.video + "'") ||
        !runQuietly("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t " + t +
                    " -ac 2 -c:a mp2 -b:a 224k -f mp2 '" + s.audio + "'"))
        s.error = "ffmpeg could not make the test streams";
    // A failure is cached like a success, so a later call with the same seconds does not retry
    // ffmpeg.
    return made.emplace(seconds, std::move(s)).first->second;
}

namespace {

// Reads a 33-bit 90 kHz value from 5 bytes and skips the marker bits: bits 32..30 come from p[0]
// bits 3..1, bits 29..22 from p[1], bits 21..15 from p[2] bits 7..1, bits 14..7 from p[3], and
// bits 6..0 from p[4] bits 7..1.
std::int64_t timeStamp(const std::uint8_t* p) {
    return std::int64_t(p[0] >> 1 & 7) << 30 | std::int64_t(p[1]) << 22 |
           std::int64_t(p[2] >> 1) << 15 | std::int64_t(p[3]) << 7 | std::int64_t(p[4] >> 1);
}

bool startCode(const std::uint8_t* p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

} // namespace

Demuxed demux(const Bytes& stream) {
    Demuxed out;
    constexpr std::size_t kPack = 2324;
    // When the length is not whole packs, error is already set and the loop below parses nothing.
    if (stream.size() % kPack != 0)
        out.error = "stream length " + std::to_string(stream.size()) + " is not whole packs";
    for (std::size_t at = 0; at + kPack <= stream.size() && out.error.empty(); at += kPack) {
        const std::uint8_t* p = stream.data() + at;
        const bool last = at + kPack == stream.size();
        const std::string where = "pack at " + std::to_string(at);
        // The pack header is 00 00 01 BA with the SCR in bytes 4..8; it is 12 bytes long, so
        // packets start at pos 12.
        if (!startCode(p) || p[3] != 0xBA) {
            out.error = where + ": no pack start";
            break;
        }
        const std::int64_t scr = timeStamp(p + 4);
        std::size_t pos = 12;
        bool payload = false;
        // Packets are read while a start code follows; the first byte that does not start one
        // hands over to the trailing-byte check below.
        while (pos + 6 <= kPack && startCode(p + pos) && out.error.empty()) {
            const std::uint8_t id = p[pos + 3];
            if (id == 0xB9) {
                out.endCode = true;
                // The 4-byte end code is accepted only as the final 4 bytes of the last pack.
                if (!last || pos + 4 != kPack)
                    out.error = where + ": end code before the end";
                pos += 4;
                break;
            }
            // The length field counts the bytes after itself. For example, length 2306 at pos 12
            // gives end 12 + 6 + 2306 = 2324, which exactly fills the pack.
            const std::size_t end = pos + 6 + std::size_t(p[pos + 4] << 8 | p[pos + 5]);
            if (end > kPack) {
                out.error = where + ": packet past the pack";
                break;
            }
            if (id == 0xBB) {
                ++out.systemHeaderPacks;
                // The first stream id sits after the 6-byte packet header and the system header's
                // 6 fixed bytes.
                out.systemHeaderStreams.push_back(p[pos + 12]);
            } else if (id == 0xBE) {
                // A padding packet is counted only when a stream packet came before it in the same
                // pack.
                out.paddedPacks += payload ? 1 : 0;
            } else if (id == 0xE0 || id == 0xC0) {
                std::size_t i = pos + 6;
                // The header is read in order: 0xFF stuffing, then an optional 2-byte buffer field
                // with prefix 01, then 0010 for a PTS (5 bytes), 0011 for a PTS and DTS (10
                // bytes), or 0x0F for no stamp.
                while (i < end && p[i] == 0xFF)
                    ++i;
                if (i < end && (p[i] & 0xC0) == 0x40)
                    i += 2;
                if (i < end && (p[i] & 0xF0) == 0x20) {
                    const std::int64_t pts = timeStamp(p + i);
                    out.stamps.push_back({id, pts, pts, scr});
                    i += 5;
                } else if (i < end && (p[i] & 0xF0) == 0x30) {
                    const std::int64_t pts = timeStamp(p + i);
                    // With both stamps present, value is the DTS that follows the PTS.
                    out.stamps.push_back({id, timeStamp(p + i + 5), pts, scr});
                    i += 10;
                } else if (i < end && p[i] == 0x0F) {
                    ++i;
                } else {
                    out.error = where + ": packet header";
                    break;
                }
                Bytes& into = id == 0xE0 ? out.video : out.audio;
                into.insert(into.end(), p + i, p + end);
                ++(id == 0xE0 ? out.videoPacks : out.audioPacks);
                payload = true;
            } else {
                // The loop condition sees the error and ends this pack's packet scan.
                out.error = where + ": unknown stream";
            }
            pos = end;
        }
        // What is left of the pack: the zero bytes after an audio packet, or nothing.
        for (; pos < kPack && out.error.empty(); ++pos) {
            // The end code may also follow zero fill, but only as the final 4 bytes of the last
            // pack.
            if (last && pos + 4 == kPack && startCode(p + pos) && p[pos + 3] == 0xB9) {
                out.endCode = true;
                break;
            }
            // Only zero bytes may fill a pack; the first nonzero byte ends the scan with an error.
            if (p[pos] != 0)
                out.error = where + ": bytes outside any packet";
        }
    }
    return out;
}

} // namespace zentor::test
