#pragma once
// The host of a decoder's property page on the "Video" and "Audio" sub-pages of the options
// dialog. A page is offered by the element's own module, or made from its properties.
#include "filters/PropertyPage.h"

#include <QWidget>
#include <functional>
#include <gst/gst.h>
#include <memory>

class TOlePanel : public QWidget {
public:
    explicit TOlePanel(QWidget* owner);
    ~TOlePanel() override; // deactivates and frees the page

    // Takes the page; its size plus 60 each way becomes Width() and Height().
    filters::HRESULT LoadPage(std::unique_ptr<filters::PropertyPage> page);
    // Builds the page's widgets inside the page rectangle.
    void ActivatePage();

    filters::PropertyPage* PropertyPage() const { return m_page.get(); }
    bool PropertyLoaded() const { return m_page != nullptr; }
    // The hosted page's size plus 60 each way: the panel's own values, not its control size.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePage();

    std::unique_ptr<filters::PropertyPage> m_page;
    QWidget* m_pageArea = nullptr; // the page rectangle
    int m_width = 0;
    int m_height = 0;
};

// The element's page: the first its module offers, else one made from its properties; null
// when it has neither.
std::unique_ptr<filters::PropertyPage> CreateFilterPage(GstElement* filter);
bool FilterHasPage(GstElement* filter);

// Loads the filter's page into the panel, gives it the filter and shows it; E_FAIL unless all
// of that succeeds.
filters::HRESULT ShowFilterPage(TOlePanel* panel, GstElement* filter);

// Which host panel an element's page belongs in: by the decoder names the dialog knows and,
// failing those, by the element class ("Codec/Decoder/Video", "Codec/Decoder/Audio"); bins by
// name only.
enum class DecoderPanel { None, Video, Audio };
DecoderPanel DecoderPanelOf(GstElement* filter);
