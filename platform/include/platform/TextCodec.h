#pragma once
// 8-bit text from files made by other programs: UTF-8 when the bytes are valid UTF-8,
// else the legacy code page (Windows-1252 unless set otherwise).
#include <QByteArray>
#include <QString>

namespace platform {

QString decodeText(const QByteArray& bytes);
QByteArray encodeText(const QString& text); // always UTF-8
bool isValidUtf8(const QByteArray& bytes);

// The legacy code page, by any name QStringDecoder knows ("windows-1252", "ISO-8859-2", ...).
void setLegacyCodePage(const QByteArray& name);
QByteArray legacyCodePage();

} // namespace platform
