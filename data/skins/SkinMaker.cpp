// Renders the skins the player ships: the built-in panel recoloured as SkinMain.bmp, and the
// faces that its Skin.skn places on it as SkinExt.bmp.
//   tuvo_skinmaker <skin name> <output folder>
#include "ui/SkinControls.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cstdio>

namespace {

struct Palette {
    const char* name;
    double red, green, blue; // gain on each channel of the built-in panel
    int lift;                // added to the strongest channel, 0..255
    QColor faceTop, faceBottom, line;
};

constexpr Palette kPalettes[] = {
    {"Ocean", 0.55, 0.85, 1.25, 18, QColor(0x0b, 0x2a, 0x44), QColor(0x03, 0x10, 0x1c),
     QColor(0x3c, 0x9c, 0xd8)},
    {"Ember", 1.3, 0.8, 0.5, 20, QColor(0x40, 0x18, 0x08), QColor(0x16, 0x06, 0x02),
     QColor(0xe8, 0x7a, 0x2c)},
};

QImage recolour(const QImage& source, const Palette& p) {
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const auto channel = [](double v) { return std::clamp(int(v), 0, 255); };
            int r = channel(qRed(c) * p.red), g = channel(qGreen(c) * p.green),
                b = channel(qBlue(c) * p.blue);
            if (p.blue > p.red)
                b = channel(b + p.lift);
            else
                r = channel(r + p.lift);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

void drawFace(QPainter& painter, const QRect& r, const Palette& p, bool stripes) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, p.faceTop);
    g.setColorAt(1, p.faceBottom);
    painter.fillRect(r, g);
    painter.setPen(p.line);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    if (!stripes)
        return;
    for (int x = r.left() + 6; x < r.right() - 4; x += 6)
        painter.drawLine(x, r.top() + 4, x, r.bottom() - 4);
}

// The faces at the places Skin.skn names: display 348 x 80 and volume well 22 x 80 side by
// side, then the grille 160 x 20, then the extension plate 572 x 32.
QImage renderExtra(const Palette& p) {
    QImage extra(572, 132, QImage::Format_RGB32);
    extra.fill(Qt::black);
    QPainter painter(&extra);
    drawFace(painter, QRect(0, 0, 348, 80), p, false);
    drawFace(painter, QRect(348, 0, 22, 80), p, false);
    drawFace(painter, QRect(0, 80, 160, 20), p, true);
    drawFace(painter, QRect(0, 100, 572, 32), p, false);
    return extra;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tuvo_skinmaker <skin name> <output folder>\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (const Palette& p : kPalettes) {
        if (name != QLatin1String(p.name))
            continue;
        const QImage main = recolour(ui::builtinSkinPicture("Interface_Sec.bmp").toImage(), p);
        if (!out.mkpath(QStringLiteral(".")) ||
            !main.save(out.filePath(QStringLiteral("SkinMain.bmp")), "BMP") ||
            !renderExtra(p).save(out.filePath(QStringLiteral("SkinExt.bmp")), "BMP")) {
            std::fprintf(stderr, "tuvo_skinmaker: cannot write into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "tuvo_skinmaker: no skin named %s\n", argv[1]);
    return 2;
}
