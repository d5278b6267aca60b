/*
 * Converts between QColor and the stored colour value, and reads that value from settings text.
 */
#include "ColorRef.h"

TColor colorToColorRef(const QColor& color) {
    const QColor rgb = color.toRgb();
    return TColor(std::uint32_t(rgb.red()) | std::uint32_t(rgb.green()) << 8 |
                  std::uint32_t(rgb.blue()) << 16);
}

QColor colorFromColorRef(TColor value) {
    if (value < 0)
        return QColor(Qt::black);
    const auto v = std::uint32_t(value);
    return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
}

TColor parseColorRef(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    // Signed parsing comes first; text beyond int, such as 4294967295, then parses as unsigned and
    // wraps to -1.
    const int signedValue = t.toInt(&ok, 10);
    if (ok)
        return signedValue;
    const uint unsignedValue = t.toUInt(&ok, 10);
    return ok ? TColor(unsignedValue) : clBlack;
}
