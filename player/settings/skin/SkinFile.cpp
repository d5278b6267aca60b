/*
 * Builds a skin picture from a folder: loadSkin loads SkinMain.bmp and SkinExt.bmp, reads Skin.skn
 * through readSkinLayout, and composeSkin paints each face from the extra picture onto an RGB32
 * copy of the main one. readSkinLayout walks the INI sections in order and parses RECT and
 * CLIPRECT with parseEdges into 64-bit edges; toRect clamps these to kCoordinateLimit before they
 * become int rectangles. The first failure ends the work, and its text becomes the error.
 */
#include "SkinFile.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <algorithm>

namespace skin {

namespace {

// Coordinates are kept within this many pixels of the origin, so that no sum of them overflows.
constexpr qint64 kCoordinateLimit = 1'000'000;

// The edges as the file gives them: right = x + w, bottom = y + h.
struct Edges {
    // These are qint64 so that right = x + w cannot overflow: each piece fits an int, but
    // 2147483647 + 2147483647 does not.
    qint64 left = 0, top = 0, right = 0, bottom = 0;
    bool isZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    qint64 width() const { return right - left; }
    qint64 height() const { return bottom - top; }
};

// Clamps to ±kCoordinateLimit, so 2147483647 becomes 1000000 and -2147483648 becomes -1000000.
int limited(qint64 v) {
    return int(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

QRect toRect(const Edges& e) {
    return QRect(limited(e.left), limited(e.top), limited(e.width()), limited(e.height()));
}

// Only the first four comma pieces are used and any more are ignored; a missing piece is empty
// text and fails with "'' is not a valid integer value". edges is assigned only when all four
// pieces parse.
bool parseEdges(const QString& value, Edges& edges, QString& error) {
    const QStringList pieces = value.split(QLatin1Char(','));
    qint64 n[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QString piece = i < pieces.size() ? pieces[i].trimmed() : QString();
        bool ok = false;
        n[i] = piece.toInt(&ok);
        if (!ok) {
            error = QStringLiteral("'%1' is not a valid integer value").arg(piece);
            return false;
        }
    }
    edges = {n[0], n[1], n[0] + n[2], n[1] + n[3]};
    return true;
}

bool excludedSection(const QString& name) {
    const QString upper = name.toUpper();
    return upper == QLatin1String("DEFAULTS") || upper == QLatin1String("MAINSKIN") ||
           upper == QLatin1String("CLPIMAGE") || upper.startsWith(QLatin1String("LBL")) ||
           upper.startsWith(QLatin1String("IMG"));
}

} // namespace

bool parseSkinRect(const QString& value, QRect& rect, QString& error) {
    Edges edges;
    if (!parseEdges(value, edges, error))
        return false;
    rect = toRect(edges);
    return true;
}

SkinLayout readSkinLayout(const QByteArray& text) {
    platform::IniFile ini;
    ini.parse(text);
    SkinLayout layout;
    // These are declared outside the section loop, so the last RECT and CLIPRECT carry into later
    // sections; excluded sections are skipped before their keys are read, so their rectangles
    // never carry.
    Edges target, source;
    for (const QString& section : ini.sections()) {
        if (excludedSection(section))
            continue;
        for (const QString& key : ini.keys(section)) {
            const QString value = ini.readString(section, key);
            if (value.isEmpty())
                continue;
            const QString upper = key.toUpper();
            Edges* edges = upper == QLatin1String("RECT")       ? &target
                           : upper == QLatin1String("CLIPRECT") ? &source
                                                                : nullptr;
            if (edges && !parseEdges(value, *edges, layout.error))
                return layout;
        }
        // A section with no CLIPRECT yet, or with one of all zeros, adds no face.
        if (source.isZero())
            continue;
        // The face takes the size of its place.
        const QRect place = toRect(target);
        // The source keeps its own corner: RECT=10,20,30,40 with CLIPRECT=100,200,5,5 gives a
        // 30×40 source at (100,200) painted onto (10,20).
        layout.blits.append({QRect(toRect(source).topLeft(), place.size()), place});
    }
    return layout;
}

QImage composeSkin(const QImage& main, const QImage& extra, const QList<SkinBlit>& blits) {
    QImage result = main.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&result);
    for (const SkinBlit& blit : blits) {
        const QRect source = blit.source.intersected(extra.rect());
        if (source.isEmpty())
            continue;
        // shift maps extra-picture points to main-picture points, so cutting on either side keeps
        // them paired. For example, source (2,2,4,4) onto (6,2) cut to a 4×4 extra gives
        // (2,2,2,2), a shift of (4,0), and a target of (6,2,2,2).
        const QPoint shift = blit.target.topLeft() - blit.source.topLeft();
        const QRect target = source.translated(shift).intersected(result.rect());
        if (target.isEmpty())
            continue;
        painter.drawImage(target.topLeft(), extra, target.translated(-shift));
    }
    return result;
}

ComposedSkin loadSkin(const QString& folder) {
    const QDir dir(folder);
    ComposedSkin skin;
    QImage pictures[2];
    const QString names[2] = {QStringLiteral("SkinMain.bmp"), QStringLiteral("SkinExt.bmp")};
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.filePath(names[i]);
        // A failure on SkinMain.bmp returns before SkinExt.bmp is tried, so its message is the one
        // reported when both are absent.
        if (!pictures[i].load(path, "BMP")) {
            skin.error = QFile::exists(path)
                             ? QStringLiteral("Bitmap image is not valid: \"%1\"").arg(path)
                             : QStringLiteral("Cannot open file \"%1\". No such file or directory")
                                   .arg(path);
            return skin;
        }
    }
    QFile file(dir.filePath(QStringLiteral("Skin.skn")));
    if (!file.open(QIODevice::ReadOnly)) {
        skin.error =
            QStringLiteral("Cannot open file \"%1\". %2").arg(file.fileName(), file.errorString());
        return skin;
    }
    // A skin file is a few hundred lines; anything past 1 MiB is no skin file.
    const SkinLayout layout = readSkinLayout(file.read(1 << 20));
    if (!layout.error.isEmpty()) {
        skin.error = layout.error;
        return skin;
    }
    skin.picture = composeSkin(pictures[0], pictures[1], layout.blits);
    return skin;
}

} // namespace skin
