#pragma once
// The face subtitles are drawn in over the picture.
#include "settings/store/FontValue.h"

#include <QFont>
#include <QStringList>

// Faces that hold Latin Extended, Cyrillic and Greek letters and look like the designed Arial
// (Debian's fonts-liberation and fonts-dejavu-core), in the order they are asked.
extern const QStringList SubtitleFallbackFaces;

// The chosen font with its style and no size ("Arial" when no face is chosen). A letter the
// face lacks (a Latin-only face showing Czech, Russian or Greek) is taken from the fallback
// faces glyph by glyph, instead of from whatever face the system offers first.
QFont SubtitleFont(const TFontValue& value);
