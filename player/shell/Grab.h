#pragma once
// The frame grabber window: shows the last captured frame, loaded from the capture file on
// every activation.
#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class TGrab1 : public QWidget {
    Q_OBJECT
public:
    explicit TGrab1(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;       // 313 x 225
    QPushButton* Button1 = nullptr; // "open file", hidden
    QPushButton* Button2 = nullptr; // "capture"
    QPushButton* Button3 = nullptr; // "Save"

    // Loads the capture file into Image1; a missing or unreadable file gives a message.
    void FormActivate();
    // The save dialog; the picture is written to the file chosen.
    void Button3Click();
    // Writes the picture shown to path as a bitmap; false when there is none or it fails.
    bool SavePicture(const QString& path) const;
    const QImage& picture() const { return m_picture; }

    // The save dialog's answer; tests put their own in. Empty: cancelled.
    std::function<QString()> AskSavePath;

protected:
    void changeEvent(QEvent* event) override;

private:
    QImage m_picture;
};

extern TGrab1* Grab1;
