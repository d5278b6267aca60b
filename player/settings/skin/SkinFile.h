#pragma once
// A skin is a folder holding "Skin.skn", "SkinMain.bmp" and "SkinExt.bmp". The skin file is an
// INI file whose sections name the parts of the panel; a part's RECT is where it goes on the
// main picture and its CLIPRECT where its face is taken from the extra picture. Both are
// "x, y, w, h" in pixels.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace skin {

// One face copied from the extra picture onto the main picture; both rectangles have the same
// size.
struct SkinBlit {
    QRect source; // in the extra picture
    QRect target; // in the main picture
};

struct SkinLayout {
    QList<SkinBlit> blits; // in file order
    QString error;         // empty when the whole file was read
};

// Reads the text of a skin file. Sections named "DEFAULTS", "MAINSKIN" or "CLPIMAGE", or whose
// name begins with "LBL" or "IMG", describe no face and are passed over. A RECT or CLIPRECT
// stays in force for the following sections until one of them gives a new one, so a section
// with only a RECT reuses the face of the section before it. The first value that is not four
// integers stops the reading with its error; the faces before it are kept.
SkinLayout readSkinLayout(const QByteArray& text);

// "x, y, w, h" -> the rectangle from (x, y) of w by h pixels; false with the error text when a
// piece is not an integer or one is missing.
bool parseSkinRect(const QString& value, QRect& rect, QString& error);

// Copies every face of the layout from extra onto a copy of main; faces reaching outside either
// picture are cut to it.
QImage composeSkin(const QImage& main, const QImage& extra, const QList<SkinBlit>& blits);

struct ComposedSkin {
    QImage picture; // null on failure
    QString error;  // the text to show the user on failure
};

// Loads and composes the skin in folder (with or without a trailing "/").
ComposedSkin loadSkin(const QString& folder);

} // namespace skin
