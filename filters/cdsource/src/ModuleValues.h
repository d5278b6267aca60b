#pragma once
// The values the filter shares with its track dialog and status page: one set per process,
// written by one side and read by the other without a lock. The status page learns of changes
// through the poster it installs (the page's window); without one, only the values change.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace trevak {

inline constexpr int kMaxTracks = 100;
// Private messages to the page: position and track, device text, track count.
inline constexpr int WM_TREVAK_POSITION = 1025;
inline constexpr int WM_TREVAK_DEVICE = 1026;
inline constexpr int WM_TREVAK_TRACKS = 1027;

struct ModuleValues {
    std::array<bool, kMaxTracks> selection{}; // written by the dialog on OK
    std::atomic<int> trackCount{0};
    std::atomic<int32_t> position{0}; // bytes of the stream
    std::atomic<int> track{0};        // 0 while in the header
    // The page window's poster; called from any thread, must not block.
    std::atomic<void (*)(int message)> post{nullptr};

    std::string deviceText() const;
    void setDeviceText(const std::string& text); // at most 16 characters kept

private:
    mutable std::mutex m_textMutex;
    std::string m_device = "None";
};

ModuleValues& moduleValues();

// Stores, then posts when a page window is known.
void postTrackCount(int count);
void postPosition(int32_t position, int track);
void postDevice(const std::string& product);

} // namespace trevak
