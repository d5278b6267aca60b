#pragma once
// Helpers of the audio information tests: byte fixtures of MPEG audio frames and ID3 tags, and
// real files encoded by ffmpeg.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toPercentEncoding(" ").toStdString() << '"';
}

namespace audioinfo::test {

using Header = std::array<quint8, 4>;

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo: 417-byte frames.
constexpr Header kMp3Header = {0xFF, 0xFB, 0x90, 0x00};
constexpr int kMp3FrameLength = 417;

// `count` frames of `length` bytes: the header, then zeros.
inline QByteArray frames(const Header& header, int length, int count) {
    QByteArray frame(length, '\0');
    for (int i = 0; i < 4; ++i)
        frame[i] = char(header[i]);
    return frame.repeated(count);
}

inline void putBigEndian32(QByteArray& bytes, int at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

inline QByteArray id3v2Frame(const char* id, const QByteArray& data) {
    QByteArray frame(id, 4);
    frame += QByteArray(6, '\0');
    putBigEndian32(frame, 4, quint32(data.size()));
    return frame + data;
}

// A tag header declaring `declaredSize` bytes after it (7 bits per byte), then `body`.
inline QByteArray id3v2Tag(quint8 major, const QByteArray& body, quint32 declaredSize,
                           quint8 flags = 0) {
    QByteArray tag("ID3", 3);
    tag += char(major);
    tag += char(0);
    tag += char(flags);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += char((declaredSize >> shift) & 0x7F);
    return tag + body;
}

// A version 2.3 tag declaring exactly its frames plus `padding` zero bytes.
inline QByteArray id3v23Tag(const QByteArray& frames, int padding = 0) {
    return id3v2Tag(3, frames + QByteArray(padding, '\0'), quint32(frames.size() + padding));
}

inline QByteArray id3v1Tag() {
    return QByteArray("TAG", 3) + QByteArray(125, ' ');
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The one application object of the test process, for QProcess.
inline QCoreApplication& testApp() {
    static int argc = 1;
    static char name[] = "tuvo_audioinfo_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Runs a tool to its end; its standard output, or an empty array with `error` set.
inline QByteArray runTool(const QString& program, const QStringList& arguments, QString* error) {
    testApp();
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") +
                 QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

inline QString toolPath(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// ffprobe's idea of the stream length in seconds; negative when it cannot tell.
inline double ffprobeDuration(const QString& path, QString* error) {
    const QByteArray out =
        runTool(toolPath("ffprobe"),
                {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, error);
    bool ok = false;
    const double seconds = out.trimmed().toDouble(&ok);
    return ok ? seconds : -1.0;
}

} // namespace audioinfo::test
