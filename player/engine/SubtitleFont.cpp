/*
 * Builds the subtitle QFont: the chosen face, or Arial when none is named, followed by the
 * fallback faces, with bold, italic, underline and strike-out copied from the setting.
 */
#include "SubtitleFont.h"

const QStringList SubtitleFallbackFaces = {QStringLiteral("Liberation Sans"),
                                           QStringLiteral("DejaVu Sans")};

QFont SubtitleFont(const TFontValue& value) {
    QFont font;
    font.setFamilies(QStringList{value.Name.isEmpty() ? QStringLiteral("Arial") : value.Name} +
                     SubtitleFallbackFaces);
    font.setBold(value.Bold);
    font.setItalic(value.Italic);
    font.setUnderline(value.Underline);
    font.setStrikeOut(value.StrikeOut);
    return font;
}
