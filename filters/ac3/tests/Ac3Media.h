#pragma once
// Test media made by ffmpeg in a temporary folder, and the PCM the decoder must deliver for it:
// ffmpeg's own decode with the decoder's stereo downmix, doubled and limited to ±32676.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ac3test {

// Runs ffmpeg quietly; false when it fails. Its standard output goes to `output` when given.
inline bool runFfmpeg(const QStringList& args, QByteArray* output = nullptr) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

inline std::vector<int16_t> samplesOf(const QByteArray& bytes) {
    std::vector<int16_t> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// The expected output for audio stream `stream` of `path`, as 16-bit samples.
inline std::vector<int16_t> expectedPcm(const QString& path, int stream = 0) {
    QByteArray pcm;
    runFfmpeg({"-cons_noisegen", "1", "-downmix", "stereo", "-i", path, "-map",
               QStringLiteral("0:a:%1").arg(stream), "-f", "s16le", "-"},
              &pcm);
    std::vector<int16_t> samples = samplesOf(pcm);
    for (int16_t& s : samples)
        s = int16_t(std::clamp(2 * int(s), -32676, 32676));
    return samples;
}

// Index of the first sample that differs, or -1 when both are equal.
inline long firstDifference(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
    const size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i])
            return long(i);
    return got.size() == want.size() ? -1 : long(n);
}

inline bool concatenate(const QStringList& parts, const QString& path) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QString& part : parts) {
        QFile in(part);
        if (!in.open(QIODevice::ReadOnly) || out.write(in.readAll()) < 0)
            return false;
    }
    return true;
}

// The media of the tests: made once per test program.
struct Media {
    QTemporaryDir dir;
    QString stereo;     // 3 s, 2 channels, 192 kbit/s: 768-byte frames
    QString stereo44;   // the same at 44.1 kHz
    QString rateChange; // stereo, then stereo44: a 48 kHz part and a 44.1 kHz part
    QString surround;   // 3 s, 5.1, 192 kbit/s
    QString vob;        // 2 s PAL DVD programme stream, 5.1 AC-3
    QString twoStreams; // programme stream with a stereo and a 5.1 AC-3 stream

    bool make() {
        if (!dir.isValid())
            return false;
        stereo = dir.filePath("stereo.ac3");
        stereo44 = dir.filePath("stereo44.ac3");
        rateChange = dir.filePath("ratechange.ac3");
        surround = dir.filePath("surround.ac3");
        vob = dir.filePath("movie.vob");
        twoStreams = dir.filePath("two.vob");
        const QString tone = "sine=frequency=440:sample_rate=48000:duration=3";
        const QString noise = "anoisesrc=sample_rate=48000:duration=3:amplitude=0.3";
        const QStringList bothSources = {"-f", "lavfi", "-i", tone, "-f", "lavfi", "-i", noise};
        return runFfmpeg(bothSources + QStringList{"-filter_complex", "[0][1]amerge=inputs=2",
                                                   "-c:a", "ac3", "-ac", "2", "-b:a", "192k",
                                                   stereo}) &&
               runFfmpeg(bothSources + QStringList{"-filter_complex", "[0][1]amerge=inputs=2",
                                                   "-c:a", "ac3", "-ac", "2", "-ar", "44100",
                                                   "-b:a", "192k", stereo44}) &&
               concatenate({stereo, stereo44}, rateChange) &&
               runFfmpeg({"-f", "lavfi", "-i", noise, "-c:a", "ac3", "-ac", "6", "-b:a", "192k",
                          surround}) &&
               runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=2", "-f",
                          "lavfi", "-i", tone, "-target", "pal-dvd", "-ac", "6", vob}) &&
               runFfmpeg(bothSources + QStringList{"-map", "0", "-map", "1", "-c:a", "ac3",
                                                   "-ac:a:0", "2", "-ac:a:1", "6", "-b:a", "192k",
                                                   "-t", "2", "-f", "vob", twoStreams});
    }
};

} // namespace ac3test
