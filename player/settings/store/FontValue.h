#pragma once
// A font as the settings keep it, free of any windowing code so the option store stays
// usable without a display.
#include "ColorRef.h"

#include <QString>

// Character-set numbers as the settings files know them.
constexpr int DEFAULT_CHARSET = 1;
constexpr int EASTEUROPE_CHARSET = 238;

struct TFontValue {
    QString Name;
    int Size = 0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TColor Color = clBlack;
    int Charset = DEFAULT_CHARSET;

    bool operator==(const TFontValue&) const = default;

    // Character height in pixels at the given resolution, and back; rounded like the
    // platform the settings come from, so 37 px -> 28 pt -> 37 px at 96 pixels per inch.
    int pixelHeight(int pixelsPerInch = 96) const;
    static int sizeForPixelHeight(int pixels, int pixelsPerInch = 96);

    // Style as text: the set flags' names joined by commas ("fsBold,fsItalic"), empty for
    // none. Parsing ignores blanks, brackets and unknown names.
    QString styleText() const;
    void setStyleText(const QString& text);
};
