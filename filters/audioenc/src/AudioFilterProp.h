#pragma once
// The property page of the audio encoder: layer, mode and bit rate of the module's settings.
// Every control's object name is its control id (QString::number(id)); its accessible name is
// its caption.
#include "filters/PropertyPage.h"

#include <memory>

class QWidget;

namespace kesprel {

// Control ids: the layer buttons, the mode buttons and the bit-rate combo box.
inline constexpr int kIdLayer1 = 1000;
inline constexpr int kIdLayer2 = 1001;
inline constexpr int kIdLayer3 = 1002;
inline constexpr int kIdStereo = 1004;
inline constexpr int kIdJointStereo = 1006;
inline constexpr int kIdDual = 1005;
inline constexpr int kIdMono = 1003;
inline constexpr int kIdBitRate = 1007;

class AudioFilterProp final : public filters::PropertyPage {
public:
    static std::unique_ptr<filters::PropertyPage> create();

    filters::HRESULT Connect(filters::BaseFilter* object) override;
    filters::HRESULT Disconnect() override;
    filters::HRESULT GetPageInfo(filters::PageInfo* info) override;
    // Shows "Wrong bitrate! Seting to valid bitrate!" and selects the next lower rate when the
    // settings' bit rate is not one of the layer's.
    filters::HRESULT Activate(QWidget* parent) override;
    filters::HRESULT Deactivate() override;
    filters::HRESULT Apply() override;
    filters::HRESULT IsDirty() override;

private:
    int checkedLayer() const;
    // Fills the combo box with the layer's rates and selects `bitRate` or the next lower one.
    void fillBitRates(int layer, int bitRate);
    static void showWrongBitRate();

    QWidget* m_page = nullptr; // owned by the parent given to Activate
    bool m_dirty = false;
};

} // namespace kesprel
