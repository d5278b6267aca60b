// Writes the program's icon (the one its windows show) as PNG files for the icon theme:
//   tuvo_icon_render OUT_ROOT NAME SIDE...  ->  OUT_ROOT/<SIDE>x<SIDE>/apps/NAME.png
#include "ui/SkinControls.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: tuvo_icon_render OUT_ROOT NAME SIDE...\n");
        return 2;
    }
    const QIcon icon = ui::applicationIcon();
    for (const QString& sideText : args.mid(3)) {
        const int side = sideText.toInt();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(side);
        const QString file = folder + u'/' + args[2] + QStringLiteral(".png");
        const QImage image = icon.pixmap(side, side).toImage();
        if (side <= 0 || image.size() != QSize(side, side) || !QDir().mkpath(folder) ||
            !image.save(file, "PNG")) {
            std::fprintf(stderr, "tuvo_icon_render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
