// The zentor element fed as users feed it, with gst-launch: slowed, uneven and one-sided input.
// For each way of feeding it: every input byte comes out, in order; the packs are well formed and
// end with the end code; ffmpeg decodes the file without a word; every time stamp is at or after
// the SCR of its pack; the audio stamps rise; and a second run writes the same bytes.
#include "MuxTestSupport.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace zentor::test;

namespace {

const std::string kParsedVideo = "filesrc location=v.m1v ! mpegvideoparse";
const std::string kParsedAudio = "filesrc location=a.mp2 ! mpegaudioparse";
// Without a parser, so that the blocks arrive as they are cut.
std::string rawVideo(int blockSize) {
    return "filesrc location=v.m1v blocksize=" + std::to_string(blockSize) +
           " ! video/mpeg,mpegversion=1,systemstream=false";
}
std::string rawAudio(int blockSize) {
    return "filesrc location=a.mp2 blocksize=" + std::to_string(blockSize) +
           " ! audio/mpeg,mpegversion=1,layer=2";
}
// 3 ms of sleep per buffer, on the branch's own streaming thread.
std::string slowed(const std::string& branch) {
    return branch + " ! identity sleep-time=3000";
}

struct StressCase {
    const char* name;
    int seconds;       // length of the input streams
    std::string video; // the branch into the video pad; empty: none linked
    std::string audio;
};

void PrintTo(const StressCase& c, std::ostream* os) {
    *os << c.name;
}

std::string launchLine(const StressCase& c, const std::string& out) {
    std::string line = "gst-launch-1.0 -q ";
    if (!c.video.empty())
        line += c.video + " ! zentor.video_input ";
    if (!c.audio.empty())
        line += c.audio + " ! zentor.audio_input ";
    return line + "tuvohelvanempegmultiplexer name=zentor ! filesink location=" + out;
}

class MuxStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(MuxStress, EveryByteInOrderWithStampsAStrictDecoderTakes) {
    const StressCase& c = GetParam();
    const EncodedStreams& s = encodedStreams(c.seconds);
    ASSERT_TRUE(s.error.empty()) << s.error;
    Bytes runs[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = std::string(c.name) + std::to_string(i) + ".mpg";
        ASSERT_TRUE(runQuietly("cd '" + s.folder + "' && timeout 600 " + launchLine(c, out)))
            << launchLine(c, out);
        runs[i] = readFile(s.folder + "/" + out);
    }
    EXPECT_TRUE(runs[0] == runs[1]) << "two runs of the same input wrote different bytes";

    const Demuxed d = demux(runs[0]);
    ASSERT_EQ(d.error, "");
    EXPECT_TRUE(d.endCode);
    const Bytes video = c.video.empty() ? Bytes() : readFile(s.video);
    const Bytes audio = c.audio.empty() ? Bytes() : readFile(s.audio);
    EXPECT_TRUE(d.video == video) << d.video.size() << " of " << video.size() << " video bytes";
    EXPECT_TRUE(d.audio == audio) << d.audio.size() << " of " << audio.size() << " audio bytes";

    int early = 0;
    int notRising = 0;
    std::int64_t lastAudio = -1;
    std::string first;
    for (const Stamp& stamp : d.stamps) {
        if (stamp.value < stamp.scr || stamp.pts < stamp.scr) {
            if (early++ == 0)
                first = "stream " + std::to_string(stamp.stream) + ": stamp " +
                        std::to_string(stamp.value) + " in a pack of SCR " +
                        std::to_string(stamp.scr);
        }
        if (stamp.stream == 0xC0) {
            notRising += stamp.pts <= lastAudio;
            lastAudio = stamp.pts;
        }
    }
    EXPECT_EQ(early, 0) << "of " << d.stamps.size() << " stamps; first: " << first;
    EXPECT_EQ(notRising, 0) << "audio stamps that do not rise";

    const std::string complaints = capture("ffmpeg -nostdin -v error -i '" + s.folder + "/" +
                                           c.name + "0.mpg' -f null - 2>&1");
    EXPECT_EQ(complaints, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MuxStress,
    ::testing::Values(StressCase{"SlowedAudio", 10, rawVideo(100), slowed(kParsedAudio)},
                      StressCase{"SlowedVideo", 10, slowed(kParsedVideo), kParsedAudio},
                      StressCase{"TinyBuffers", 10, rawVideo(100), rawAudio(100)},
                      StressCase{"HugeBuffers", 10, rawVideo(1 << 20), rawAudio(1 << 20)},
                      StressCase{"VideoOnly", 10, kParsedVideo, ""},
                      StressCase{"AudioOnly", 10, "", kParsedAudio},
                      StressCase{"FiveMinutes", 300, kParsedVideo, kParsedAudio}),
    [](const ::testing::TestParamInfo<StressCase>& info) { return std::string(info.param.name); });

// A video CD authoring tool takes the output of a VCD-rate run as the track of a disc image.
TEST(MuxVideoCd, VcdimagerBuildsAnImageFromTheOutput) {
    if (!runQuietly("command -v vcdimager"))
        GTEST_SKIP() << "vcdimager is not installed";
    const EncodedStreams& s = encodedStreams(10);
    ASSERT_TRUE(s.error.empty()) << s.error;
    const StressCase c{"VideoCd", 10, kParsedVideo, kParsedAudio};
    ASSERT_TRUE(runQuietly("cd '" + s.folder + "' && timeout 300 " + launchLine(c, "vcd.mpg")));
    const std::string report =
        capture("cd '" + s.folder + "' && vcdimager -t vcd2 -c vcd.cue -b vcd.bin vcd.mpg 2>&1");
    EXPECT_NE(report.find("finished ok"), std::string::npos) << report;
    EXPECT_EQ(report.find("error"), std::string::npos) << report;
    EXPECT_GT(readFile(s.folder + "/vcd.bin").size(), readFile(s.folder + "/vcd.mpg").size());
}

} // namespace

// Input that is not what the pad's caps claim ends the run with an element error that says so,
// rather than a file with nothing in it and a clean exit: found in the stream (more than
// 256 KiB without a header) or at its end.
TEST(MuxWrongInput, IsAnElementErrorNotASilentEnd) {
    const EncodedStreams& s = encodedStreams(10);
    ASSERT_TRUE(s.error.empty()) << s.error;
    ASSERT_TRUE(runQuietly("dd if=/dev/zero bs=1000 count=100 of='" + s.folder + "/zeros.bin'"));
    const struct {
        const char* name;
        std::string branch;
        const char* message;
    } cases[] = {
        {"MP2 bytes on the video pad",
         "filesrc location=a.mp2 ! video/mpeg,mpegversion=1,systemstream=false ! "
         "zentor.video_input",
         "The video input is not an MPEG-1 or MPEG-2 video stream."},
        {"zero bytes on the audio pad",
         "filesrc location=zeros.bin ! audio/mpeg,mpegversion=1,layer=2 ! zentor.audio_input",
         "The audio input is not an MPEG audio stream."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = capture(
            "cd '" + s.folder + "' && timeout 120 gst-launch-1.0 " + c.branch +
            " tuvohelvanempegmultiplexer name=zentor ! filesink location=wrong.mpg 2>&1; echo "
            "exit=$?");
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
        EXPECT_NE(report.find("ERROR: from element"), std::string::npos) << report;
        EXPECT_EQ(report.find("exit=0"), std::string::npos) << report;
    }
}
