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
// Runs a shell command; what it writes to its standard output.
std::string capture(const std::string& command);
Bytes readFile(const std::string& path);

// The VCD-sized streams of the round trip: "v.m1v" (MPEG-1 video, 352x288, 25 fps, 1150 kbit/s
// with the VCD's 40 KiB video buffer) and "a.mp2" (MP2, 44.1 kHz stereo, 224 kbit/s), `seconds`
// long, made once per folder.
struct EncodedStreams {
    std::string folder;
    std::string video; // path
    std::string audio; // path
    std::string error; // why there are none
};
const EncodedStreams& encodedStreams(int seconds = 10);

// A time stamp of a packet and the SCR of the pack that carries it, in 90 kHz ticks.
struct Stamp {
    std::uint8_t stream; // 0xE0 or 0xC0
    std::int64_t value;  // the PTS, or the DTS when both are present
    std::int64_t pts;
    std::int64_t scr;
};

// The payloads of each stream in a 2324-byte MPEG-1 pack stream, as a demultiplexer reads
// them: every packet of every pack (stuffing, buffer field, stamps), padding packets, and the
// zero bytes after an audio packet; the end code only at the very end.
struct Demuxed {
    Bytes video;
    Bytes audio;
    int videoPacks = 0;
    int audioPacks = 0;
    int systemHeaderPacks = 0;
    int paddedPacks = 0; // packs whose stream packet is followed by a padding packet
    bool endCode = false;
    std::vector<std::uint8_t> systemHeaderStreams; // stream id named by each system header
    std::vector<Stamp> stamps;                     // in stream order
    std::string error;                             // the first malformed pack
};
Demuxed demux(const Bytes& stream);

} // namespace zentor::test
