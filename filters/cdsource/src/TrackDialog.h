#pragma once
// The track-selection dialog ("IDD_TRACKS") and the status page of the CD source module.
#include "filters/PropertyPage.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QLabel;
class QTreeWidget;

namespace trevak {

// Control ids, used as the widgets' object names.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdTrackList = 1010;
inline constexpr int kIdDevice = 1000;
inline constexpr int kIdLocation = 1006;
inline constexpr int kIdTrack = 1007;
inline constexpr int kIdTracksCount = 1008;

// Pixels of a dialog-unit rectangle of a dialog using `font`: a unit is a quarter of the
// font's average character width across and an eighth of its height down.
QRect dialogUnits(const QFont& font, int x, int y, int width, int height);

class TrackDialog final : public QDialog {
public:
    TrackDialog(int trackCount, QWidget* parent = nullptr);
    QTreeWidget* trackList() const { return m_list; }
    // OK: writes the module-wide selection for every item; closes with 1 when one is ticked.
    void okClicked();

private:
    QTreeWidget* m_list;
};

// Runs the dialog modally; 1 when OK closed it, 0 when cancelled or closed.
int runTrackDialog(int trackCount, QWidget* parent = nullptr);

class StatusPage final : public filters::PropertyPage {
public:
    static std::unique_ptr<filters::PropertyPage> create();
    ~StatusPage() override;

    filters::HRESULT Connect(filters::BaseFilter*) override { return filters::S_OK; }
    filters::HRESULT Disconnect() override { return filters::S_OK; }
    filters::HRESULT GetPageInfo(filters::PageInfo* info) override;
    filters::HRESULT Activate(QWidget* parent) override;
    filters::HRESULT Deactivate() override;
    filters::HRESULT Apply() override { return filters::S_OK; }
    filters::HRESULT IsDirty() override { return filters::S_FALSE; }

    // Handles one of the private messages on the page's thread.
    void handleMessage(int message);

private:
    QPointer<QWidget> m_page; // owned by the parent given to Activate
    QLabel* m_device = nullptr;
    QLabel* m_location = nullptr;
    QLabel* m_track = nullptr;
    QLabel* m_tracksCount = nullptr;
};

} // namespace trevak
