#pragma once
// The encoder's two pages: the property page shows the filter's video info and changes
// nothing; the options page edits the module's encoder settings and debug-messages flag.
#include "Encode.h"
#include "filters/PropertyPage.h"

#include <memory>
#include <optional>

class QWidget;

namespace vorant {

// Control ids of the property page's five value texts (the labels' object names).
inline constexpr int kIdColors = 1006;
inline constexpr int kIdWidth = 1003;
inline constexpr int kIdHeight = 1004;
inline constexpr int kIdBitrate = 1009;
inline constexpr int kIdFrameTime = 1011;

class VideoPropertyPage final : public filters::PropertyPage {
public:
    static std::unique_ptr<filters::PropertyPage> create();

    filters::HRESULT Connect(filters::BaseFilter* object) override;
    filters::HRESULT Disconnect() override;
    filters::HRESULT GetPageInfo(filters::PageInfo* info) override;
    filters::HRESULT Activate(QWidget* parent) override;
    filters::HRESULT Deactivate() override;
    filters::HRESULT Apply() override;
    filters::HRESULT IsDirty() override;

private:
    std::optional<filters::VIDEOINFOHEADER> m_info;
    QWidget* m_page = nullptr; // owned by the parent given to Activate
};

// Object names of the options page's controls, for the dialog and the tests: rbMpeg1,
// rbMpeg2, cmbProfile, speBitrate, speIFrame, spePFrame, tbrSpeed, cmbMotion, cmbFramerate,
// chbInterlaced, chbDebug, chbAllowRgb, and the groups grpQuality and grpCodec.
class VideoOptionsPage final : public filters::PropertyPage {
public:
    static std::unique_ptr<filters::PropertyPage> create();

    filters::HRESULT Connect(filters::BaseFilter* object) override;
    filters::HRESULT Disconnect() override;
    filters::HRESULT GetPageInfo(filters::PageInfo* info) override;
    filters::HRESULT Activate(QWidget* parent) override;
    filters::HRESULT Deactivate() override;
    filters::HRESULT Apply() override;
    filters::HRESULT IsDirty() override;

private:
    void enableDetails();
    QWidget* m_page = nullptr; // owned by the parent given to Activate
    bool m_dirty = false;
};

} // namespace vorant
