#pragma once
// Text from files made by other programs.
//
// decodeText is for short values (settings, tag titles): UTF-8 when the bytes are valid UTF-8,
// else the legacy code page. decodeFileText is for whole text files (subtitles, descriptors,
// lists), where there are enough bytes to tell one legacy code page from another.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

QString decodeText(const QByteArray& bytes);
QByteArray encodeText(const QString& text); // always UTF-8
bool isValidUtf8(const QByteArray& bytes);

// The legacy code page of decodeText, and of decodeFileText when nothing can be detected, by
// any name QStringDecoder knows ("windows-1252", "ISO-8859-2", ...). Windows-1252 unless set.
void setLegacyCodePage(const QByteArray& name);
QByteArray legacyCodePage();

struct FileText {
    QString text;
    // What the bytes were read as: "UTF-8", "UTF-16LE", "UTF-16BE" or the code page's name
    // ("windows-1250", "ISO-8859-2", ...).
    QByteArray encoding;
};

// A byte-order mark decides (UTF-8, UTF-16 LE or BE; the mark is not part of the text); else
// valid UTF-8 is UTF-8; else the forced code page when it is one QStringDecoder knows (empty:
// none forced); else the code page detectCodePage finds. A UTF-8 mark before bytes that are
// not UTF-8 is dropped and the rest read as legacy text.
FileText decodeFileText(const QByteArray& bytes, const QByteArray& forcedCodePage = {});

// The legacy code page of bytes that are not UTF-8, as uchardet finds it over all of them,
// settled where it confuses an ISO set with the Windows page of the same letters (ISO-8859-2
// for Windows-1250 Czech, ISO-8859-1 for Windows-1252): bytes 0x80..0x9F are control codes in
// the ISO sets and letters or punctuation in the Windows pages, so their presence decides.
// "UTF-8" for UTF-8 text with a few stray bytes (each then reads as U+FFFD, the rest stays
// right); legacyCodePage() when uchardet finds nothing QStringDecoder knows.
QByteArray detectCodePage(const QByteArray& bytes);

// text in the encoding decodeFileText reported; the bytes a legacy-encoded file held for it.
QByteArray encodeTextAs(const QString& text, const QByteArray& encoding);

// True for the single-byte code pages (anything decodeFileText reports but the UTF ones).
bool isLegacyEncoding(const QByteArray& encoding);

// The Windows and ISO code pages this build can decode, in the order a user looks for them:
// "windows-1250" .. "windows-1258", then "ISO-8859-1" ...
QStringList forcibleCodePages();

} // namespace platform
