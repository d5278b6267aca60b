/*
 * Stores a DVD playback position (title, chapter, time, audio and subpicture streams, angle) as a
 * fixed little-endian byte record in a named stream of an OLE compound file through libgsf, and
 * reads it back. encode and decode convert between the struct and the bytes; writeFile and
 * readFile wrap them in the container. A write goes to a .tmp file that is renamed over the target
 * only once everything is written. A read accepts only a record with the expected leading id,
 * layout version and field ranges.
 */
#include "DvdBookmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <array>
#include <cstdio>
#include <cstring>
#include <gsf/gsf.h>

namespace bookmark {

namespace {

constexpr int LayoutVersion = 1;
// Every encoded record starts with these 16 bytes, and decode rejects a stream that does not.
constexpr std::array<quint8, 16> BookmarkClassId = {0x6b, 0x3e, 0x51, 0x0d, 0x8a, 0x27, 0x4c, 0x4f,
                                                    0x9d, 0x1e, 0x5a, 0x73, 0x20, 0xc4, 0x96, 0x11};

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// These helpers check no bounds: callers allocate StreamSize bytes or check the size first.
template <typename T> void put(QByteArray& bytes, int offset, T value) {
    qToLittleEndian(value, bytes.data() + offset);
}

template <typename T> T get(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// gsf_init runs once, on the first read or write.
void ensureGsf() {
    static const bool done = [] {
        gsf_init();
        return true;
    }();
    Q_UNUSED(done);
}

// Takes the GError and frees it; a null error gives a generic text.
QString gsfMessage(GError* err) {
    const QString text = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
    if (err)
        g_error_free(err);
    return text;
}

} // namespace

QByteArray encode(const DvdBookmark& mark) {
    // The layout is: id at 0, version at 16, title at 20, chapter at 24, the 64-bit time at 28,
    // audio at 36, subpicture at 40, on flag at 44, angle at 48. The rest of StreamSize stays
    // zero.
    QByteArray bytes(StreamSize, '\0');
    std::memcpy(bytes.data(), BookmarkClassId.data(), BookmarkClassId.size());
    put<quint32>(bytes, 16, LayoutVersion);
    put<qint32>(bytes, 20, mark.title);
    put<qint32>(bytes, 24, mark.chapter);
    put<qint64>(bytes, 28, mark.time100ns);
    put<qint32>(bytes, 36, mark.audioStream);
    put<qint32>(bytes, 40, mark.subpictureStream);
    put<quint32>(bytes, 44, mark.subpictureOn ? 1u : 0u);
    put<qint32>(bytes, 48, mark.angle);
    return bytes;
}

std::optional<DvdBookmark> decode(const QByteArray& bytes) {
    // Longer input is accepted and its extra bytes are ignored.
    if (bytes.size() < StreamSize ||
        std::memcmp(bytes.constData(), BookmarkClassId.data(), BookmarkClassId.size()) != 0 ||
        get<quint32>(bytes, 16) != LayoutVersion)
        return std::nullopt;
    DvdBookmark mark;
    mark.title = get<qint32>(bytes, 20);
    mark.chapter = get<qint32>(bytes, 24);
    mark.time100ns = get<qint64>(bytes, 28);
    mark.audioStream = get<qint32>(bytes, 36);
    mark.subpictureStream = get<qint32>(bytes, 40);
    // Only bit 0 of the flag word counts.
    mark.subpictureOn = (get<quint32>(bytes, 44) & 1u) != 0;
    mark.angle = get<qint32>(bytes, 48);
    // Values out of range are refused: title 1 to 99, chapter 0 to 999, time not negative, audio 0
    // to 7, subpicture -1 to 31, angle 1 to 9.
    if (mark.title < 1 || mark.title > 99 || mark.chapter < 0 || mark.chapter > 999 ||
        mark.time100ns < 0 || mark.audioStream < 0 || mark.audioStream > 7 ||
        mark.subpictureStream < -1 || mark.subpictureStream > 31 || mark.angle < 1 ||
        mark.angle > 9)
        return std::nullopt;
    return mark;
}

bool writeFile(const QString& path, const DvdBookmark& mark, QString* error) {
    ensureGsf();
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        setError(error, QStringLiteral("cannot make the folder %1").arg(info.absolutePath()));
        return false;
    }
    // The record is written to path.tmp and replaces path only after every write and close has
    // succeeded.
    const QString temporary = path + QStringLiteral(".tmp");
    const QByteArray bytes = encode(mark);
    GError* err = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(temporary).constData(), &err);
    if (!sink) {
        setError(error, gsfMessage(err));
        return false;
    }
    GsfOutfile* storage = gsf_outfile_msole_new(sink);
    g_object_unref(sink);
    GsfOutput* stream = gsf_outfile_new_child(storage, StreamName, FALSE);
    bool ok = stream && gsf_output_write(stream, gsize(bytes.size()),
                                         reinterpret_cast<const guint8*>(bytes.constData()));
    if (stream) {
        // Each close runs even after an earlier failure, because ok stands on the right of &&. The
        // child stream is closed before the storage.
        ok = gsf_output_close(stream) && ok;
        g_object_unref(stream);
    }
    ok = gsf_output_close(GSF_OUTPUT(storage)) && ok;
    g_object_unref(storage);
    // On failure the temporary is removed and nothing is renamed over path.
    if (!ok) {
        QFile::remove(temporary);
        setError(error, QStringLiteral("cannot write %1").arg(temporary));
        return false;
    }
    // A failed rename also removes the temporary.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        setError(error, QStringLiteral("cannot replace %1").arg(path));
        return false;
    }
    return true;
}

std::optional<DvdBookmark> readFile(const QString& path, QString* error) {
    ensureGsf();
    GError* err = nullptr;
    GsfInput* source = gsf_input_stdio_new(QFile::encodeName(path).constData(), &err);
    if (!source) {
        setError(error, gsfMessage(err));
        return std::nullopt;
    }
    GsfInfile* storage = gsf_infile_msole_new(source, &err);
    g_object_unref(source);
    if (!storage) {
        setError(error, QStringLiteral("%1 is not a compound file: %2").arg(path, gsfMessage(err)));
        return std::nullopt;
    }
    GsfInput* stream = gsf_infile_child_by_name(storage, StreamName);
    g_object_unref(storage);
    if (!stream) {
        setError(error, QStringLiteral("%1 has no BookMark stream").arg(path));
        return std::nullopt;
    }
    // Only the bytes of the layout are read: a stream claiming any size costs no more.
    QByteArray bytes(int(qMin<gsf_off_t>(gsf_input_size(stream), StreamSize)), '\0');
    // An empty stream skips the read and then fails decode's size check, as does any stream
    // shorter than StreamSize.
    const bool read = bytes.isEmpty() || gsf_input_read(stream, gsize(bytes.size()),
                                                        reinterpret_cast<guint8*>(bytes.data()));
    g_object_unref(stream);
    std::optional<DvdBookmark> mark = read ? decode(bytes) : std::nullopt;
    if (!mark)
        setError(error, QStringLiteral("%1 holds no bookmark this program wrote").arg(path));
    return mark;
}

} // namespace bookmark
