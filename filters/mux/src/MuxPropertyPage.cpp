/*
 * Shows the video description that the filter reports through IMuxInfo as five read-only labels.
 * Connect fetches the description once. Activate builds the labels from it, showing "?" for each
 * value when none was fetched, and Deactivate removes them. Nothing is ever written back to the
 * filter.
 */
#include "MuxPropertyPage.h"

#include "zentor/MuxFilter.h"

#include <QFormLayout>
#include <QLabel>
#include <QWidget>

using namespace filters;

namespace zentor {

std::unique_ptr<PropertyPage> MuxPropertyPage::create() {
    return std::make_unique<MuxPropertyPage>();
}

HRESULT MuxPropertyPage::Connect(BaseFilter* object) {
    // Cleared first, so a failed connect leaves the page showing unknowns.
    m_info.reset();
    if (!object)
        return E_POINTER;
    void* found = nullptr;
    if (object->QueryInterface(IID_IMuxInfo, &found) != S_OK || !found)
        return E_NOINTERFACE;
    VIDEOINFOHEADER info{};
    if (static_cast<IMuxInfo*>(found)->getVideoInfoHeader(&info) == S_OK)
        m_info = info;
    return S_OK;
}

HRESULT MuxPropertyPage::Disconnect() {
    return S_OK;
}

HRESULT MuxPropertyPage::GetPageInfo(PageInfo* info) {
    if (!info)
        return E_POINTER;
    info->title = "Properties";
    info->width = 240;
    info->height = 140;
    return S_OK;
}

HRESULT MuxPropertyPage::Activate(QWidget* parent) {
    if (!parent)
        return E_POINTER;
    // Removes a page left from an earlier Activate before building the new one.
    Deactivate();
    m_page = new QWidget(parent);
    auto* form = new QFormLayout(m_page);
    const auto add = [&](const char* caption, int id, const QString& text) {
        auto* value = new QLabel(text, m_page);
        // Each value label can be found by its control id, set as its object name.
        value->setObjectName(QString::number(id));
        form->addRow(QString::fromLatin1(caption), value);
    };
    const QString unknown = QStringLiteral("?");
    const auto shown = [&](const QString& text) { return m_info ? text : unknown; };
    const VIDEOINFOHEADER info = m_info.value_or(VIDEOINFOHEADER{});
    add("Colors:", kIdColors, shown(QStringLiteral("%1 bit").arg(info.bmiHeader.biBitCount)));
    add("Width:", kIdWidth, shown(QString::number(info.bmiHeader.biWidth)));
    add("Height:", kIdHeight, shown(QString::number(info.bmiHeader.biHeight)));
    add("Bitrate:", kIdBitrate, shown(QStringLiteral("%1 KBit/sec.").arg(info.dwBitRate)));
    // Frame time in 100-ns units over 10000, an integer division: 3600 shows as "1/0 sec.".
    add("Avg Frame Time:", kIdFrameTime,
        shown(QStringLiteral("1/%1 sec.").arg(qlonglong(info.AvgTimePerFrame / 10000))));
    m_page->show();
    return S_OK;
}

HRESULT MuxPropertyPage::Deactivate() {
    delete m_page;
    m_page = nullptr;
    return S_OK;
}

HRESULT MuxPropertyPage::Apply() {
    return S_OK;
}

HRESULT MuxPropertyPage::IsDirty() {
    // Never dirty, since nothing on the page can be edited.
    return S_FALSE;
}

} // namespace zentor
