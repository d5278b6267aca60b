// The kesprel element with the real engine in gst-launch-1.0 pipelines (the lines of the
// README), and the capture script scripts/make-vcd.sh end to end: what ffprobe, ffmpeg and
// vcdimager make of the files.
#include "filters/CommandTestSupport.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using filters::test::Command;
using filters::test::run;

namespace {

constexpr const char* kElement = "tuvohelvanempegaudioencoder";

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string probe(const std::string& entries, const std::string& file,
                  const std::string& streams = "a:0") {
    return run("ffprobe -v error -select_streams " + streams + " -show_entries " + entries +
               " -of default=noprint_wrappers=1 " + file)
        .output;
}

TEST(AudioPipeline, EachLayerEncodesA1kHzToneThatFfmpegReads) {
    const struct {
        const char* name;
        int layer, bitRate, mode, rate, channels;
        const char* codec;
        const char* layout;
        int headerMode; // the mode bits of the frame header
    } cases[] = {
        {"layer 1, 384 kbit/s stereo", 1, 384, 0, 44100, 2, "mp1", "stereo", 0},
        {"layer 2, 224 kbit/s stereo", 2, 224, 0, 44100, 2, "mp2", "stereo", 0},
        {"layer 2, 192 kbit/s dual channel", 2, 192, 2, 48000, 2, "mp2", "stereo", 2},
        {"layer 2, 96 kbit/s mono from stereo", 2, 96, 3, 32000, 2, "mp2", "mono", 3},
        {"layer 2, 64 kbit/s at 22.05 kHz", 2, 64, 0, 22050, 2, "mp2", "stereo", 0},
        {"layer 3, 192 kbit/s stereo", 3, 192, 0, 44100, 2, "mp3", "stereo", 0},
        {"layer 3, 128 kbit/s mono input", 3, 128, 3, 44100, 1, "mp3", "mono", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string out = dir.path().toStdString() + "/out.mpa";
        // 100 buffers of 1000 samples: not a whole number of frames, so the last is partial.
        const int samples = 100000;
        const Command launch =
            run("gst-launch-1.0 -q audiotestsrc freq=1000 volume=0.5 samplesperbuffer=1000 "
                "num-buffers=100 ! audio/x-raw,format=S16LE,rate=" +
                    std::to_string(c.rate) + ",channels=" + std::to_string(c.channels) + " ! " +
                    kElement + " layer=" + std::to_string(c.layer) +
                    " bitrate=" + std::to_string(c.bitRate) + " mode=" + std::to_string(c.mode) +
                    " ! filesink location=" + out,
                true);
        if (launch.code != 0) {
            ADD_FAILURE() << launch.output;
            continue;
        }
        EXPECT_EQ(probe("stream=codec_name,sample_rate,channel_layout,bit_rate", out),
                  std::string("codec_name=") + c.codec + "\nsample_rate=" + std::to_string(c.rate) +
                      "\nchannel_layout=" + c.layout +
                      "\nbit_rate=" + std::to_string(c.bitRate * 1000) + "\n");
        const std::vector<uint8_t> bytes = readFile(out);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ((bytes[1] >> 1) & 3, 4 - c.layer); // layer bits: 3 for layer 1, 1 for 3
        EXPECT_EQ(bytes[3] >> 6, c.headerMode);

        // Decoded without a complaint, and nothing lost at the end.
        const Command decode = run("ffmpeg -nostdin -v error -i " + out + " -f s16le -ac 1 -ar " +
                                       std::to_string(c.rate) + " -",
                                   false);
        EXPECT_EQ(decode.code, 0);
        EXPECT_GE(decode.output.size() / 2, size_t(samples));
        const Command errors = run("ffmpeg -nostdin -v error -i " + out + " -f null -", true);
        EXPECT_EQ(errors.output, "") << "ffmpeg complained";
    }
}

// ---- the capture script ----

// The times (s) at which a signal rises over `threshold` after staying under it for at least
// `quiet` seconds.
std::vector<double> onsets(const std::vector<double>& level, double rate, double threshold,
                           double quiet, double start) {
    std::vector<double> times;
    double lastHigh = -1e9;
    for (size_t i = 0; i < level.size(); ++i) {
        const double t = start + double(i) / rate;
        if (level[i] > threshold) {
            if (t - lastHigh > quiet)
                times.push_back(t);
            lastHigh = t;
        }
    }
    return times;
}

double startTime(const std::string& file, const std::string& stream) {
    return std::atof(
        probe("stream=start_time", file, stream).substr(std::string("start_time=").size()).c_str());
}

TEST(CaptureScript, SixtySecondsBecomeAVideoCdStreamInSync) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string d = dir.path().toStdString();
    // Every 2 s the picture flashes white for two frames and a 1 kHz beep sounds for 80 ms.
    const Command make = run(
        "ffmpeg -nostdin -v error -f lavfi -i color=c=black:s=320x240:r=25:d=60 -f lavfi -i "
        "\"aevalsrc=exprs='if(lt(mod(t,2),0.08),0.8*sin(2*PI*1000*t),0)':s=48000:d=60:c=stereo\" "
        "-vf \"drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t,2),0.08)'\" "
        "-c:v mpeg4 -q:v 3 -c:a pcm_s16le " +
            d + "/in.mkv",
        true);
    ASSERT_EQ(make.code, 0) << make.output;
    const std::string out = d + "/vcd.mpg";
    const Command script = run("bash \"" + std::string(qgetenv("TUVO_SOURCE_DIR").constData()) +
                                   "/scripts/make-vcd.sh\" " + d + "/in.mkv " + out,
                               true);
    ASSERT_EQ(script.code, 0) << script.output;

    EXPECT_EQ(run("ffprobe -v error -show_entries format=format_name -of "
                  "default=noprint_wrappers=1 " +
                  out)
                  .output,
              "format_name=mpeg\n");
    EXPECT_EQ(probe("stream=codec_name,width,height,r_frame_rate", out, "v:0"),
              "codec_name=mpeg1video\nwidth=352\nheight=288\nr_frame_rate=25/1\n");
    EXPECT_EQ(probe("stream=codec_name,sample_rate,channels,bit_rate", out),
              "codec_name=mp2\nsample_rate=44100\nchannels=2\nbit_rate=224000\n");
    // Packs of 2324 bytes, each starting with a pack start code.
    const std::vector<uint8_t> bytes = readFile(out);
    ASSERT_GT(bytes.size(), 2324u * 100);
    EXPECT_EQ(bytes.size() % 2324, 0u);
    size_t badPacks = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 2324)
        badPacks +=
            !(bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at + 3] == 0xBA);
    EXPECT_EQ(badPacks, 0u);

    // The time stamps of the video packets: decode times grow, and no two pictures share a
    // presentation time.
    std::vector<int64_t> ptsSeen;
    int64_t lastDts = -1;
    size_t dtsBackwards = 0;
    const auto stampAt = [&bytes](size_t at) {
        return int64_t(bytes[at] >> 1 & 7) << 30 | int64_t(bytes[at + 1]) << 22 |
               int64_t(bytes[at + 2] >> 1) << 15 | int64_t(bytes[at + 3]) << 7 | bytes[at + 4] >> 1;
    };
    for (size_t at = 0; at + 2324 <= bytes.size(); at += 2324) {
        const bool video = bytes[at + 12] == 0 && bytes[at + 13] == 0 && bytes[at + 14] == 1 &&
                           bytes[at + 15] == 0xE0;
        if (!video || bytes[at + 20] >> 4 != 3) // no stamps: no picture begins in the packet
            continue;
        ptsSeen.push_back(stampAt(at + 20));
        const int64_t dts = stampAt(at + 25);
        dtsBackwards += dts <= lastDts;
        lastDts = dts;
    }
    ASSERT_GT(ptsSeen.size(), 100u);
    EXPECT_EQ(dtsBackwards, 0u);
    std::sort(ptsSeen.begin(), ptsSeen.end());
    EXPECT_EQ(std::adjacent_find(ptsSeen.begin(), ptsSeen.end()), ptsSeen.end())
        << "two pictures with one presentation time";

    // The whole file decodes without a word from ffmpeg's demuxer and decoders. Its null muxer
    // is told to leave the decode times alone (igndts): where a packet holds a tiny black picture
    // after the stamped one, ffmpeg guesses that picture's decode time and then finds its own
    // guess out of order; the stamps themselves are checked above.
    const Command errors =
        run("ffmpeg -nostdin -v error -fflags +igndts -i " + out + " -f null -", true);
    EXPECT_EQ(errors.code, 0);
    EXPECT_EQ(errors.output, "") << "ffmpeg complained";

    // Flashes: the mean luma of every picture, in order, from the video's first time stamp.
    const Command luma = run("ffmpeg -nostdin -v error -i " + out +
                             " -map 0:v -vsync passthrough -vf scale=8:8 -f rawvideo -pix_fmt "
                             "gray -");
    ASSERT_EQ(luma.code, 0);
    std::vector<double> pictures;
    for (size_t i = 0; i + 64 <= luma.output.size(); i += 64) {
        double sum = 0;
        for (size_t j = 0; j < 64; ++j)
            sum += uint8_t(luma.output[i + j]);
        pictures.push_back(sum / 64);
    }
    EXPECT_NEAR(double(pictures.size()), 1500, 2);
    const std::vector<double> flashes = onsets(pictures, 25, 128, 0.5, startTime(out, "v:0"));
    // Beeps: the loudness of every sample of the left channel from the audio's first time stamp.
    const Command sound = run("ffmpeg -nostdin -v error -i " + out + " -map 0:a -f s16le -ac 1 -");
    ASSERT_EQ(sound.code, 0);
    std::vector<double> level(sound.output.size() / 2);
    for (size_t i = 0; i < level.size(); ++i) {
        int16_t s;
        std::memcpy(&s, sound.output.data() + 2 * i, 2);
        level[i] = std::abs(double(s)) / 32768;
    }
    const std::vector<double> beeps = onsets(level, 44100, 0.3, 0.5, startTime(out, "a:0"));
    ASSERT_EQ(flashes.size(), 30u);
    ASSERT_EQ(beeps.size(), 30u);
    RecordProperty("last_flash_minus_last_beep_ms",
                   std::to_string(int(std::lround((flashes.back() - beeps.back()) * 1000))));
    EXPECT_NEAR(flashes.back() - beeps.back(), 0.0, 0.040)
        << "last flash at " << flashes.back() << " s, last beep at " << beeps.back() << " s";
    EXPECT_NEAR(flashes.front() - beeps.front(), 0.0, 0.040);

    // A video CD image can be made of it.
    const Command image =
        run("cd " + d + " && vcdimager -t vcd2 -c vcd.cue -b vcd.bin " + out, true);
    EXPECT_EQ(image.code, 0) << image.output;
}

} // namespace
