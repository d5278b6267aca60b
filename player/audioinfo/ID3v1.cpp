/*
 * Checks whether a file's last 128 bytes begin with "TAG"; the path form wraps a QFile and passes
 * it to the device form.
 */
#include "ID3v1.h"

#include "DeviceLook.h"

#include <QFile>

bool TID3v1::ReadTag(const QString& path) {
    QFile file(path);
    return ReadTag(file);
}

bool TID3v1::ReadTag(QIODevice& device) {
    // Cleared first, so a failed read leaves exists() false instead of a previous file's result.
    reset();
    audioinfo::DeviceLook look(device);
    if (!look.isOpen() || look.size() < TagLength)
        return false;
    char area[TagLength];
    if (look.readAt(look.size() - TagLength, area, TagLength) != TagLength)
        return false;
    m_exists = area[0] == 'T' && area[1] == 'A' && area[2] == 'G';
    return true;
}
