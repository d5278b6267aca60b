// The vorant element in gst-launch-1.0 pipelines: videotestsrc frames, YUY2 or BGR, through
// the element into a file that ffprobe and ffmpeg read; the decoded pictures are compared with
// the same source frames converted by ffmpeg's own converter.
#include "filters/CommandTestSupport.h"

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using filters::test::Command;
using filters::test::run;

namespace {

constexpr const char* kElement = "tuvohelvanempegvideoencoder";

// PSNR in dB of two files of 8-bit samples, frame by frame in order, over all their bytes.
double psnr(const std::string& a, const std::string& b, size_t frameBytes, size_t* frames) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> x(frameBytes), y(frameBytes);
    double squares = 0;
    size_t samples = 0;
    *frames = 0;
    while (fa.read(x.data(), std::streamsize(frameBytes)) &&
           fb.read(y.data(), std::streamsize(frameBytes))) {
        for (size_t i = 0; i < frameBytes; ++i) {
            const double d = double(uint8_t(x[i])) - double(uint8_t(y[i]));
            squares += d * d;
        }
        samples += frameBytes;
        ++*frames;
    }
    if (!samples)
        return 0;
    const double mse = squares / double(samples);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(EncoderPipeline, VideoCdStreamFromTestFramesMatchesTheSource) {
    const struct {
        const char* name;
        const char* format;   // platform name
        const char* rawVideo; // ffmpeg's name of the same layout
        int width, height;
    } cases[] = {
        {"YUY2", "YUY2", "yuyv422", 352, 288},
        {"BGR", "BGR", "bgr24", 352, 288},
        {"BGR scaled to the profile's size", "BGR", "bgr24", 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string d = dir.path().toStdString();
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        // Moving colour bars, noise-free: the picture must survive the encoding and stay in
        // step frame by frame.
        const Command launch = run(
            "gst-launch-1.0 -q videotestsrc pattern=smpte75 horizontal-speed=3 num-buffers=250 ! "
            "video/x-raw,width=" +
                std::to_string(c.width) + ",height=" + std::to_string(c.height) +
                ",framerate=25/1 ! videoconvert ! video/x-raw,format=" + c.format +
                " ! tee name=t ! queue ! " + kElement + " ! filesink location=" + d +
                "/out.m1v t. ! queue ! filesink location=" + d + "/src.raw",
            true);
        ASSERT_EQ(launch.code, 0) << launch.output;

        const Command probe =
            run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of "
                "default=noprint_wrappers=1 " +
                d + "/out.m1v");
        EXPECT_EQ(probe.output, "codec_name=mpeg1video\nwidth=352\nheight=288\n"
                                "r_frame_rate=25/1\nnb_read_frames=250\n");

        // Every decoded picture once, in order: an elementary stream carries no time stamps,
        // and output at a constant rate would repeat or drop pictures by guessed ones.
        const Command decode = run("ffmpeg -nostdin -v error -i " + d + "/out.m1v -vsync " +
                                       "passthrough -f rawvideo -pix_fmt yuv420p " + d + "/dec.yuv",
                                   true);
        EXPECT_EQ(decode.code, 0);
        EXPECT_EQ(decode.output, "") << "ffmpeg complained";
        const Command reference =
            run(std::string("ffmpeg -nostdin -v error -f rawvideo -pix_fmt ") + c.rawVideo +
                " -s " + size + " -i " + d + "/src.raw -vf scale=352:288 -f rawvideo -pix_fmt " +
                "yuv420p " + d + "/ref.yuv");
        ASSERT_EQ(reference.code, 0);
        size_t frames = 0;
        const double db = psnr(d + "/dec.yuv", d + "/ref.yuv", 352 * 288 * 3 / 2, &frames);
        EXPECT_EQ(frames, 250u);
        EXPECT_GE(db, 30.0);
    }
}

} // namespace
