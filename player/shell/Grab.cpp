/*
 * Shows the capture file in a fixed window and can write it out again as a bitmap. Each activation
 * reloads the file at TfrmVideo::GrabPath into m_picture, and a scaled copy into Image1. The
 * capture button asks the video window for a frame. Save writes m_picture to the path that
 * AskSavePath returns.
 */
#include "Grab.h"

#include "VideoForm.h"
#include "platform/ShowMessage.h"

#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

TGrab1* Grab1 = nullptr;

TGrab1::TGrab1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Grabber"));
    setFixedSize(338, 312);
    Image1 = new QLabel(this);
    Image1->setGeometry(12, 12, 313, 225);
    Image1->setStyleSheet(QStringLiteral("background: black;"));
    Image1->setAlignment(Qt::AlignCenter);
    Button1 = new QPushButton(QStringLiteral("open file"), this);
    Button1->setGeometry(12, 250, 90, 28);
    Button1->hide();
    Button2 = new QPushButton(QStringLiteral("capture"), this);
    Button2->setGeometry(124, 250, 90, 28);
    Button3 = new QPushButton(QStringLiteral("Save"), this);
    Button3->setGeometry(235, 250, 90, 28);
    // Does nothing while no video window exists.
    connect(Button2, &QPushButton::clicked, this, [] {
        if (frmVideo)
            frmVideo->CaptureFrame();
    });
    connect(Button3, &QPushButton::clicked, this, &TGrab1::Button3Click);
    // The default dialog; replacing AskSavePath changes where Button3Click gets its path.
    AskSavePath = [this] {
        return QFileDialog::getSaveFileName(this, {}, {}, QStringLiteral("Bitmap File (*.BMP)"));
    };
}

void TGrab1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Losing focus also sends ActivationChange, so only gaining activation reloads the picture.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TGrab1::FormActivate() {
    const QString path = TfrmVideo::GrabPath();
    QImage image;
    if (!image.load(path, "BMP")) {
        // On failure the old picture is dropped, so Save cannot write a stale frame.
        m_picture = {};
        Image1->clear();
        platform::ShowMessage(QStringLiteral("Cannot open %1").arg(path),
                              QStringLiteral("Grabber"));
        return;
    }
    m_picture = image;
    // Only the label's copy is scaled; m_picture keeps the full size for saving.
    Image1->setPixmap(QPixmap::fromImage(
        image.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TGrab1::Button3Click() {
    QString path = AskSavePath ? AskSavePath() : QString();
    if (path.isEmpty())
        return;
    // Adds the extension unless it is already there in any case: "shot" becomes "shot.bmp", and
    // "SHOT.BMP" is kept.
    if (!path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive))
        path += QStringLiteral(".bmp");
    if (!SavePicture(path))
        platform::ShowMessage(QStringLiteral("Cannot write %1").arg(path),
                              QStringLiteral("Grabber"));
}

bool TGrab1::SavePicture(const QString& path) const {
    // Converted to 24-bit RGB before writing; returns false when nothing is loaded or the write
    // fails.
    return !m_picture.isNull() &&
           m_picture.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}
