#pragma once
// The text decoder under the subtitle and descriptor readers, checked on the fuzz input itself:
// any bytes decode; valid UTF-8 reads as UTF-8; a single-byte code page gives one character per
// byte. The input also picks the code page the readers are forced to, so forced decoding (and
// a name no decoder knows) is covered as well as detection.
#include "platform/TextCodec.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

// "" is the "Automatic" setting; it comes up twice as often as each forced page.
inline QByteArray codePageFor(size_t size) {
    static const char* const kPages[] = {"",           "",       "windows-1250", "windows-1251",
                                         "ISO-8859-2", "KOI8-R", "no-such-page"};
    return kPages[size % (sizeof kPages / sizeof *kPages)];
}

inline void checkDecoder(const char* target, const QByteArray& input, const QByteArray& forced) {
    const auto fail = [target](const char* what) {
        std::fprintf(stderr, "%s: %s\n", target, what);
        std::abort();
    };
    const platform::FileText decoded = platform::decodeFileText(input, forced);
    if (decoded.encoding.isEmpty())
        fail("the decoder named no encoding");
    const bool marked = input.startsWith("\xEF\xBB\xBF") || input.startsWith("\xFF\xFE") ||
                        input.startsWith("\xFE\xFF");
    if (!marked && platform::isValidUtf8(input) && decoded.text != QString::fromUtf8(input))
        fail("valid UTF-8 read as something else");
    const QByteArray body = input.startsWith("\xEF\xBB\xBF") ? input.mid(3) : input;
    const bool singleByte = decoded.encoding.startsWith("windows-") ||
                            decoded.encoding.startsWith("ISO-8859-") ||
                            decoded.encoding == "KOI8-R";
    if (singleByte && decoded.text.size() != body.size())
        fail("a single-byte code page did not give one character per byte");
}

} // namespace fuzzcheck
