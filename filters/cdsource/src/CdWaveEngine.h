#pragma once
// The CD engine behind the source's stream: opens the first drive, maps the chosen tracks to
// one WAV byte stream and serves it from two buffers of up to 750 sectors, the next block being
// read ahead by a prefetch worker.
#include "CdLib.h"
#include "Cdb.h"
#include "ModuleValues.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trevak {

inline constexpr uint32_t kHeaderBytes = 44;
inline constexpr uint32_t kSectorBytes = 2352;
inline constexpr uint32_t kBlockSectors = 750;
inline constexpr uint32_t kBlockBytes = kBlockSectors * kSectorBytes; // 1,764,000: 10 s
inline constexpr uint32_t kLeadBytes = 225 * kSectorBytes;            // 529,200: 3 s
inline constexpr uint32_t kRunSectors = 26;
inline constexpr int kRunAttempts = 3;

struct TrackMapEntry {
    int32_t startLba = 0;
    int32_t endLba = 0; // exclusive: the next descriptor's start
    uint32_t first = 0; // first data byte
    uint32_t last = 0;  // last data byte, inclusive
    int descriptor = 0; // index into the TOC's descriptors
};

// The 44-byte header of a stream with `dataBytes` of audio.
std::array<uint8_t, kHeaderBytes> waveHeader(uint32_t dataBytes);

class CdWaveEngine {
public:
    // Starts the library and opens the first drive; messages for what fails. Then rebuilds.
    CdWaveEngine();
    ~CdWaveEngine();
    CdWaveEngine(const CdWaveEngine&) = delete;
    CdWaveEngine& operator=(const CdWaveEngine&) = delete;

    bool discPresent() const { return m_discPresent; }
    int trackCount() const { return m_trackCount; }
    uint32_t totalLength() const { return m_total; }
    // Flags per track, index 0 = track 1; all set at creation.
    void setSelection(const std::array<bool, kMaxTracks>& selected) { m_selected = selected; }
    const std::vector<TrackMapEntry>& trackMap() const { return m_map; }

    void rebuild();
    // Copies `length` bytes from stream position `pos` (clipped at the end); returns the count.
    // The caller holds the stream lock.
    uint32_t read(uint64_t pos, uint8_t* buffer, uint32_t length);

    // Runs on the thread that reads the stream; the prefetch worker's messages wait for it.
    void showPendingMessages();

private:
    struct Buffer {
        std::vector<uint8_t> bytes;
        uint32_t begin = 0; // stream range held, [begin, end)
        uint32_t end = 0;
    };
    void releaseBuffers();
    void fill(uint32_t startData); // into the secondary buffer
    void swap();
    void startPrefetch(uint32_t startData);
    void waitForPrefetch();
    // Reads `sectors` from `lba` into `out` in runs with attempts; `caption` for a failed run.
    void readSectors(int32_t lba, uint32_t sectors, uint8_t* out, const char* caption);
    void show(const char* text, const char* caption);

    int m_handle = 0;
    bool m_libraryReady = false;
    bool m_driveReady = false;
    bool m_discPresent = false;
    std::array<uint8_t, cdlib::kTocBytes> m_toc{};
    int m_trackCount = 0;
    std::array<bool, kMaxTracks> m_selected{};
    std::vector<TrackMapEntry> m_map;
    uint32_t m_total = kHeaderBytes; // 44 + D
    uint32_t m_dataBytes = 0;        // D
    size_t m_capacity = 0;
    Buffer m_primary;   // what readers are served from; reader's thread only
    Buffer m_secondary; // written only by fill, never by two at once
    std::atomic<bool> m_prefetchRunning{false};
    std::thread m_prefetch;
    std::vector<uint8_t> m_run; // one run of sectors; used by whoever fills (one at a time)
    std::mutex m_messageMutex;
    std::vector<std::pair<std::string, std::string>> m_pendingMessages; // from the worker
};

} // namespace trevak
