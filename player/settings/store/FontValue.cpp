/*
 * Converts a font size between points and pixels, and the style flags to and from their text form.
 */
#include "FontValue.h"

#include <QStringList>
#include <cmath>

namespace {

// A zero denominator gives 0; lround rounds halves away from zero, so 28 × 96 / 72 = 37.33 gives
// 37 and 37 × 72 / 96 = 27.75 gives 28.
int mulDivRounded(int value, int numerator, int denominator) {
    if (denominator == 0)
        return 0;
    return int(std::lround(double(value) * numerator / denominator));
}

} // namespace

int TFontValue::pixelHeight(int pixelsPerInch) const {
    return mulDivRounded(Size, pixelsPerInch, 72);
}

int TFontValue::sizeForPixelHeight(int pixels, int pixelsPerInch) {
    return mulDivRounded(pixels, 72, pixelsPerInch);
}

QString TFontValue::styleText() const {
    QStringList names;
    if (Bold)
        names << QStringLiteral("fsBold");
    if (Italic)
        names << QStringLiteral("fsItalic");
    if (Underline)
        names << QStringLiteral("fsUnderline");
    if (StrikeOut)
        names << QStringLiteral("fsStrikeOut");
    return names.join(QLatin1Char(','));
}

void TFontValue::setStyleText(const QString& text) {
    QString cleaned = text;
    cleaned.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    // Every flag is cleared first, so a name absent from text leaves its flag false; "[fsBold,
    // fsItalic]" sets just Bold and Italic.
    Bold = Italic = Underline = StrikeOut = false;
    for (const QString& part : cleaned.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.compare(QLatin1String("fsBold"), Qt::CaseInsensitive) == 0)
            Bold = true;
        else if (name.compare(QLatin1String("fsItalic"), Qt::CaseInsensitive) == 0)
            Italic = true;
        else if (name.compare(QLatin1String("fsUnderline"), Qt::CaseInsensitive) == 0)
            Underline = true;
        else if (name.compare(QLatin1String("fsStrikeOut"), Qt::CaseInsensitive) == 0)
            StrikeOut = true;
    }
}
