#pragma once
// The multiplexer's property page: shows the filter's fixed video description; it changes no
// setting.
#include "filters/PropertyPage.h"

#include <memory>
#include <optional>

class QWidget;

namespace zentor {

// Control ids of the five value texts, as the page's layout names them (object names).
inline constexpr int kIdColors = 1006;
inline constexpr int kIdWidth = 1003;
inline constexpr int kIdHeight = 1004;
inline constexpr int kIdBitrate = 1009;
inline constexpr int kIdFrameTime = 1011;

class MuxPropertyPage final : public filters::PropertyPage {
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

} // namespace zentor
