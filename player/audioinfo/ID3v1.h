#pragma once
// The ID3v1 area: the last 128 bytes of a file, a tag when they begin with "TAG". Only its
// presence is used; it moves the smallest file size a stream without VBR header needs.
#include <QString>

class QIODevice;

class TID3v1 {
public:
    static constexpr int TagLength = 128; // bytes at the end of the file

    // False when the file cannot be opened or is shorter than 128 bytes. The device must be
    // closed and random-access; it is opened read-only and closed again.
    bool ReadTag(const QString& path);
    bool ReadTag(QIODevice& device);

    void reset() { m_exists = false; }
    bool exists() const { return m_exists; }

private:
    bool m_exists = false;
};
