/*
 * Holds one process-wide set of module values in a function-local static; only the device text is
 * guarded by a mutex. Each post helper stores its values before posting, so the page reads them
 * when the message arrives.
 */
#include "ModuleValues.h"

namespace trevak {

std::string ModuleValues::deviceText() const {
    std::lock_guard lock(m_textMutex);
    return m_device;
}

void ModuleValues::setDeviceText(const std::string& text) {
    std::lock_guard lock(m_textMutex);
    m_device = text.substr(0, 16);
}

ModuleValues& moduleValues() {
    static ModuleValues values;
    return values;
}

namespace {
void post(int message) {
    // The poster is loaded once, so the call uses the pointer that was checked even if another
    // thread changes it meanwhile.
    if (auto* poster = moduleValues().post.load())
        poster(message);
}
} // namespace

void postTrackCount(int count) {
    moduleValues().trackCount = count;
    post(WM_TREVAK_TRACKS);
}

void postPosition(int32_t position, int track) {
    moduleValues().position = position;
    moduleValues().track = track;
    post(WM_TREVAK_POSITION);
}

void postDevice(const std::string& product) {
    moduleValues().setDeviceText(product);
    post(WM_TREVAK_DEVICE);
}

} // namespace trevak
