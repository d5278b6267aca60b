// The "Skin" page: the preview of a skin chosen in the list, and applying it to the main window.
#include "OptionForm.h"
#include "SkinFile.h"

#include <QLabel>
#include <QListWidget>
#include <QPixmap>

namespace {
const QString svSkin = QStringLiteral("svSkin");
} // namespace

// The skin of the selected row; a null picture when none is selected or it does not load, which
// the user is told.
QImage TfrmOptions::selectedSkinPicture() const {
    const QListWidgetItem* row = lstFile->currentItem();
    if (!row)
        return {};
    const skin::ComposedSkin skin = skin::loadSkin(skinFolder() + row->text());
    if (skin.picture.isNull())
        platform::ShowMessage(skin.error);
    return skin.picture;
}

void TfrmOptions::lstFileClick() {
    const QImage m = selectedSkinPicture();
    if (m.isNull())
        return;
    const int width = lstFile->width(); // the picture spans the page
    imgSkin->setFixedSize(width, int(double(m.height()) / m.width() * width));
    imgSkin->setPixmap(QPixmap::fromImage(m));
}

void TfrmOptions::applySelectedSkin() {
    const QImage picture = selectedSkinPicture();
    if (picture.isNull())
        return;
    fsOption.setValue(svSkin, lstFile->currentItem()->text());
    applySkin(picture);
}

QString TfrmOptions::AppliedSkin() const {
    return fsOption.value(svSkin);
}

void TfrmOptions::ApplyStoredSkin() {
    const QString name = AppliedSkin();
    if (name.isEmpty())
        return;
    const skin::ComposedSkin skin = skin::loadSkin(skinFolder() + name);
    if (skin.picture.isNull()) {
        reportError(QStringLiteral("Skin \"%1\" not applied: %2").arg(name, skin.error));
        fsOption.setValue(svSkin, {});
        return;
    }
    applySkin(skin.picture);
}
