#pragma once
// The ID3v2 tag at the start of a file: its total size, so the audio reader can skip it, and
// the title from its "TIT2" frame. Every version is measured; only version 2.3 tags are walked
// for frames.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

class TID3v2 {
public:
    static constexpr int HeaderLength = 10;       // tag header and frame header alike
    static constexpr int TitleBufferLength = 250; // bytes of a frame's data that are read

    // False only when the file cannot be opened or holds fewer than 10 bytes; a file without
    // a tag gives true with present() false. Errors while walking the frames keep what was
    // found before them. The device must be closed and random-access; it is opened read-only
    // and closed again.
    bool ReadTag(const QString& path);
    bool ReadTag(QIODevice& device);

    void reset();

    bool present() const { return m_present; } // the file starts with "ID3"
    quint8 majorVersion() const { return m_majorVersion; }
    // Declared size plus the 10 header bytes; 0 without a tag or when that exceeds the file.
    qint64 tagSize() const { return m_tagSize; }
    // The "TIT2" bytes without leading and trailing bytes of code 32 or below (which drops the
    // encoding byte 0 and the zero fill); UTF-16 text stays as its raw bytes.
    QByteArray titleBytes() const { return m_titleBytes; }
    // titleBytes() as 8-bit text: UTF-8 when valid, else the legacy code page.
    QString title() const { return m_title; }

private:
    QByteArray walkFrames(QIODevice& device) const;

    bool m_present = false;
    quint8 m_majorVersion = 0;
    qint64 m_tagSize = 0;
    QByteArray m_titleBytes;
    QString m_title;
};
