#pragma once
// Real elementary streams made by ffmpeg for the multiplexer filter tests, and a reader of the
// packs the filter writes.
#include <cstdint>
#include <string>
#include <vector>

namespace zentor::test {

using Bytes = std::vector<std::uint8_t>;

// A temporary folder, removed with its files at the end of the test program.
std::string tempFolder();
// Runs a shell command quietly; true when it exits with 0.
bool runQuietly(const std::string& command);
Bytes readFile(const std::string& path);

// The VCD-sized streams of the round trip: "v.m1v" (MPEG-1 video, 352x288, 25 fps) and
// "a.mp2" (MP2, 44.1 kHz stereo, 224 kbit/s), `seconds` long, made once per folder.
struct EncodedStreams {
    std::string folder;
    std::string video; // path
    std::string audio; // path
    std::string error; // why there are none
};
const EncodedStreams& encodedStreams(int seconds = 10);

// The payloads of each stream in a 2324-byte pack stream, as a demultiplexer would read them.
struct Demuxed {
    Bytes video;
    Bytes audio;
    int videoPacks = 0;
    int audioPacks = 0;
    int systemHeaderPacks = 0;
    std::vector<std::uint8_t> systemHeaderStreams; // stream id named by each system header
    std::string error;                             // the first malformed pack
};
Demuxed demux(const Bytes& stream);

} // namespace zentor::test
