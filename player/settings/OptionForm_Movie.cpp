// The "Movie" pages: the filters of the playing file with property pages, the decoders' pages
// embedded in "Video" and "Audio", the separate property window, and the dialog's size rules
// on every page change.
#include "OlePanel.h"
#include "OptionForm.h"
#include "VideoForm.h"
#include "fcUtil.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Gives the playing graph's pipeline, or null when there is no video form or its graph is not
// active.
GstElement* playingPipeline() {
    if (!frmVideo || !frmVideo->FFilterGraph().isActive())
        return nullptr;
    return frmVideo->FFilterGraph().pipelineElement();
}

} // namespace

void TfrmOptions::fillFilterList() {
    // The host panels are made and placed before the pipeline check, so the Video and Audio tabs
    // always hold a panel even with nothing playing. freeHostPanels deletes them.
    pnlVideo = new TOlePanel(tsVideo);
    pnlAudio = new TOlePanel(tsAudio);
    for (auto [page, panel] : {std::pair{tsVideo, pnlVideo}, std::pair{tsAudio, pnlAudio}}) {
        // A page may have no layout yet; one is made on the page, with zero margins, so the panel
        // fills it edge to edge.
        if (!page->layout())
            new QVBoxLayout(page);
        page->layout()->setContentsMargins(0, 0, 0, 0);
        page->layout()->addWidget(panel);
    }

    GstElement* pipeline = playingPipeline();
    if (!pipeline)
        return;
    lbxProperty->setEnabled(true);
    lbxProperty->clear();
    // For a DVD, the list is enabled but left empty, and no decoder page is loaded.
    if (frmVideo->FIsDvd)
        return;
    ForEachFilter(GST_BIN(pipeline), [this](GstElement* element) {
        if (FilterHasPage(element))
            lbxProperty->addItem(QString::fromUtf8(GST_OBJECT_NAME(element)));
        // A decoder without a page hides its tab.
        const DecoderPanel which = DecoderPanelOf(element);
        if (which == DecoderPanel::None)
            return true;
        TOlePanel* panel = which == DecoderPanel::Video ? pnlVideo : pnlAudio;
        QWidget* page = which == DecoderPanel::Video ? tsVideo : tsAudio;
        // The first decoder of each kind takes the panel; a later one only joins the list.
        if (!panel->PropertyLoaded() && ShowFilterPage(panel, element) != filters::S_OK)
            pclMovie->setTabVisible(pclMovie->indexOf(page), false);
        return true;
    });
}

// Deleting a panel removes it from its page. The pointers are reset because pclMovieChange and
// btnApplyClick test them.
void TfrmOptions::freeHostPanels() {
    delete pnlVideo;
    delete pnlAudio;
    pnlVideo = nullptr;
    pnlAudio = nullptr;
}

// Takes height first, then width, and hands them to resize in width, height order.
void TfrmOptions::resizeDialog(int height, int width) {
    resize(width, height);
}

QWidget* TfrmOptions::visibleMoviePage() const {
    return pclOptions->currentWidget() == tsMovie ? pclMovie->currentWidget() : nullptr;
}

// On the Subtitle page only the first call runs, giving 470 by 540. On any other page the second
// call runs last, giving 470 by 530. pclMovieChange then sizes the Movie and Skin pages again.
void TfrmOptions::pclOptionsChange() {
    btnApply->setVisible(false);
    QWidget* page = pclOptions->currentWidget();
    if (page != tsMovie)
        resizeDialog(470, 540);
    if (page != tsSubtitle)
        resizeDialog(470, 530);
    pclMovieChange();
}

void TfrmOptions::pclMovieChange() {
    QWidget* page = pclOptions->currentWidget();
    if (page == tsMovie) {
        QWidget* sub = pclMovie->currentWidget();
        TOlePanel* panel = sub == tsVideo ? pnlVideo : sub == tsAudio ? pnlAudio : nullptr;
        if (panel && panel->PropertyLoaded()) {
            btnApply->setVisible(true);
            // The dialog grows to the loaded property page plus room for tabs and buttons: a page
            // 300 wide and 200 high gives a dialog 330 wide and 330 high.
            resizeDialog(panel->Height() + 130, panel->Width() + 30);
        } else {
            btnApply->setVisible(false);
            resizeDialog(470, 540);
        }
    } else if (page == tsSkin) {
        btnApply->setVisible(true);
        resizeDialog(470, 540);
    } else {
        btnApply->setVisible(false);
    }
}

void TfrmOptions::btnApplyClick() {
    QWidget* sub = visibleMoviePage();
    for (auto [page, panel] : {std::pair{tsVideo, pnlVideo}, std::pair{tsAudio, pnlAudio}}) {
        // Only the decoder page on screen is applied, and only when IsDirty returns S_OK, which
        // marks unsaved changes.
        if (sub == page && panel && panel->PropertyLoaded() &&
            panel->PropertyPage()->IsDirty() == filters::S_OK)
            panel->PropertyPage()->Apply();
    }
    if (pclOptions->currentWidget() == tsSkin && lstFile->currentItem())
        applySelectedSkin();
}

void TfrmOptions::lbxPropertyDblClick() {
    QListWidgetItem* row = lbxProperty->currentItem();
    GstElement* pipeline = playingPipeline();
    if (!row || !pipeline)
        return;
    GstElement* filter = nullptr;
    if (!FindFilterByName(GST_BIN(pipeline), row->text(), &filter))
        return;
    std::unique_ptr<filters::PropertyPage> page = CreateFilterPage(filter);
    // The reference from FindFilterByName is released only after the page has been created from
    // the filter.
    gst_object_unref(filter);
    if (!page)
        return;

    // The property frame: modal, without an owner window, titled with the filter's name.
    QDialog frame;
    frame.setObjectName(QStringLiteral("PropertyFrame"));
    frame.setWindowTitle(row->text());
    auto* panel = new TOlePanel(&frame);
    // A page that fails to load ends the method before the frame is shown or recorded in
    // m_propertyWindow.
    if (panel->LoadPage(std::move(page)) != filters::S_OK)
        return;
    panel->setMinimumSize(panel->Width(), panel->Height());
    panel->ActivatePage();
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &frame);
    // Shared by Apply and OK. Cancel only closes the frame, so changes already sent with Apply
    // stay.
    const auto apply = [panel] {
        if (panel->PropertyPage()->IsDirty() == filters::S_OK)
            panel->PropertyPage()->Apply();
    };
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &frame, apply);
    connect(buttons, &QDialogButtonBox::accepted, &frame, [&frame, apply] {
        apply();
        frame.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &frame, &QDialog::reject);
    auto* layout = new QVBoxLayout(&frame);
    layout->addWidget(panel, 1);
    layout->addWidget(buttons);
    // m_propertyWindow points at the frame only while exec runs and is reset right after, since
    // the frame is destroyed on return.
    m_propertyWindow = &frame;
    frame.exec();
    m_propertyWindow = nullptr;
}
