/*
 * Hosts one property page at a time in a panel: LoadPage takes ownership after reading the page's
 * size, ActivatePage lets the page build its widgets inside an inner area and fits them there, and
 * resizing refits them. The free functions pick a page for an element, preferring the first page
 * its hosted module lists and else a generic property page, and ShowFilterPage chains creation,
 * loading, activation and showing. DecoderPanelOf sorts elements into the video or audio panel by
 * name or by factory class.
 */
#include "OlePanel.h"

#include "ElementPage.h"
#include "gsthost/Host.h"

#include <QString>
#include <algorithm>
#include <vector>

using filters::E_FAIL;
using filters::HRESULT;
using filters::S_OK;

TOlePanel::TOlePanel(QWidget* owner) : QWidget(owner) {
    Q_ASSERT(owner);
    // Pages are activated into this inner area; placePage sizes it and its direct children.
    m_pageArea = new QWidget(this);
}

TOlePanel::~TOlePanel() {
    if (!m_page)
        return;
    // The page is deactivated before it is disconnected; the unique_ptr then frees it.
    m_page->Deactivate();
    m_page->Disconnect();
}

HRESULT TOlePanel::LoadPage(std::unique_ptr<filters::PropertyPage> page) {
    if (!page)
        return E_FAIL;
    filters::PageInfo info;
    const HRESULT hr = page->GetPageInfo(&info);
    // A failed GetPageInfo returns before the current page is touched, so the panel keeps it.
    if (hr != S_OK)
        return hr;
    if (m_page) {
        m_page->Deactivate();
        m_page->Disconnect();
    }
    m_page = std::move(page);
    // Example: a page reporting 320 by 420 gives Width() 380 and Height() 480.
    m_width = info.width + 60;
    m_height = info.height + 60;
    placePage();
    return S_OK;
}

void TOlePanel::ActivatePage() {
    // Nothing is shown unless the page reports S_OK from Activate.
    if (!m_page || m_page->Activate(m_pageArea) != S_OK)
        return;
    placePage();
    for (QWidget* child : m_pageArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    m_pageArea->show();
}

// Pages build their widgets without placing them; each fills the page rectangle, cut to the
// panel where the dialog's frame leaves it less room.
void TOlePanel::placePage() {
    // Example: with m_width 380 and a panel 300 wide the area is 300 wide, and each child fills it
    // less 8 pixels on every side.
    m_pageArea->setGeometry(QRect(0, 0, std::min(m_width, width()), std::min(m_height, height())));
    for (QWidget* child : m_pageArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setGeometry(m_pageArea->rect().adjusted(8, 8, -8, -8));
}

void TOlePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePage();
}

std::unique_ptr<filters::PropertyPage> CreateFilterPage(GstElement* filter) {
    // Bins get no page, whatever their children offer.
    if (!filter || GST_IS_BIN(filter))
        return nullptr;
    if (filters::BaseFilter* hosted = gsthost::hostedFilter(filter)) {
        std::vector<filters::CLSID> pages;
        if (hosted->GetPages(&pages) == S_OK && !pages.empty()) {
            if (auto page = gsthost::createPropertyPage(filter, pages.front())) {
                // Only a page from the hosted module is connected to its filter; an ElementPage
                // holds the element itself.
                page->Connect(hosted);
                return page;
            }
        }
    }
    if (ElementPage::hasEditableProperty(filter))
        return std::make_unique<ElementPage>(filter);
    return nullptr;
}

bool FilterHasPage(GstElement* filter) {
    if (!filter || GST_IS_BIN(filter))
        return false;
    if (filters::BaseFilter* hosted = gsthost::hostedFilter(filter)) {
        std::vector<filters::CLSID> pages;
        if (hosted->GetPages(&pages) == S_OK && !pages.empty())
            return true;
    }
    // This does not try to make the module's page, so it answers true whenever the module lists
    // one.
    return ElementPage::hasEditableProperty(filter);
}

HRESULT ShowFilterPage(TOlePanel* panel, GstElement* filter) {
    if (!panel)
        return E_FAIL;
    std::unique_ptr<filters::PropertyPage> page = CreateFilterPage(filter);
    // The page is handed over by LoadPage, so on failure it is freed there or here.
    if (!page || panel->LoadPage(std::move(page)) != S_OK || !panel->PropertyLoaded())
        return E_FAIL;
    panel->ActivatePage();
    panel->show();
    return S_OK;
}

DecoderPanel DecoderPanelOf(GstElement* filter) {
    static const struct {
        const char* name;
        DecoderPanel panel;
    } kDecoderNames[] = {
        {"DivX Decoder Filter", DecoderPanel::Video},
        {"DivX MPEG-4 DVD Video Decompressor", DecoderPanel::Video},
        {"InterVideo Video Decoder", DecoderPanel::Video},
        {"MPEG Video Decoder", DecoderPanel::Video},
        {"InterVideo Audio Decoder", DecoderPanel::Audio},
        {"MPEG Layer-3 Decoder", DecoderPanel::Audio},
        {"MPEG Audio Decoder", DecoderPanel::Audio},
    };
    // Names are trimmed and then compared exactly, case included.
    const QString name = QString::fromUtf8(GST_OBJECT_NAME(filter)).trimmed();
    for (const auto& d : kDecoderNames) {
        if (name == QLatin1String(d.name))
            return d.panel;
    }
    // A decoder made of several elements is looked at in its parts.
    GstElementFactory* factory = gst_element_get_factory(filter);
    // Elements without a factory and bins get None here, so a bin is known only by its name above.
    if (!factory || GST_IS_BIN(filter))
        return DecoderPanel::None;
    // Example: "Codec/Decoder/Video" splits into Codec, Decoder and Video, so it is a video
    // decoder; a class naming both Video and Audio counts as Video, which is tested first.
    const QStringList klass =
        QString::fromUtf8(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS))
            .split(QLatin1Char('/'));
    if (!klass.contains(QLatin1String("Decoder")))
        return DecoderPanel::None;
    if (klass.contains(QLatin1String("Video")))
        return DecoderPanel::Video;
    if (klass.contains(QLatin1String("Audio")))
        return DecoderPanel::Audio;
    return DecoderPanel::None;
}
