#pragma once
// "Lantrel Trevak Source": the chosen tracks of the CD as one seekable WAV byte stream on a
// pull output pin.
#include "CdWaveEngine.h"
#include "filters/AsyncReader.h"
#include "filters/Registration.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trevak {

inline constexpr filters::CLSID CLSID_CdAudioSource{
    0x2A4EA372, 0xBDA2, 0x4AEE, {0x86, 0x1E, 0xCD, 0xE9, 0xA3, 0x69, 0x33, 0xE1}};
inline constexpr filters::CLSID CLSID_TrevakPropertyPage{
    0x2A4EA372, 0xBDA2, 0x4AEE, {0x86, 0x1E, 0xCC, 0xE8, 0xA2, 0x68, 0x32, 0xE0}};
inline constexpr const char* kSourceName = "Lantrel Trevak Source";

// The stream object the asynchronous reader calls, always between LockStream and UnlockStream.
class CdWaveStream final : public filters::AsyncStream {
public:
    CdWaveStream() = default;
    CdWaveEngine& engine() { return m_engine; }

    filters::HRESULT SetStreamPosition(uint64_t position) override;
    filters::HRESULT ReadStream(uint8_t* buffer, uint32_t length, uint32_t* bytesRead) override;
    filters::HRESULT StreamSize(int64_t* total, int64_t* available) override;
    uint32_t StreamAlignment() override { return 1; }
    void LockStream() override { m_lock.lock(); }
    void UnlockStream() override { m_lock.unlock(); }

private:
    std::recursive_mutex m_lock;
    uint64_t m_position = 0; // bytes; under m_lock
    CdWaveEngine m_engine;
};

// Asks the user for the tracks of a disc with `trackCount` tracks; false when cancelled. The
// module installs the track dialog in a GUI process; without it every track plays.
using TrackQuestion = bool (*)(int trackCount);
void setTrackQuestion(TrackQuestion question);

// Where the drive comes from and which tracks play, from the element's settings: "uri"
// (tuvocd://[device][#tracks]) wins over "device" and "tracks". Tracks are 1-based numbers
// separated by commas; empty asks (or takes all).
struct SourceSettings {
    std::string device;
    std::optional<std::vector<int>> tracks;
};
std::optional<SourceSettings> parseSourceSettings(const filters::FilterSettings& settings,
                                                  std::string* error);

// Holds the stream so that it exists before the reader base refers to it and goes after it.
struct CdStreamHolder {
    std::unique_ptr<CdWaveStream> m_ownStream = std::make_unique<CdWaveStream>();
};

class CdAudioSource final : private CdStreamHolder, public filters::AsyncReader {
public:
    static std::unique_ptr<filters::BaseFilter>
    CreateInstance(const filters::FilterSettings& settings, filters::HRESULT* result);
    CdAudioSource();
    ~CdAudioSource() override;

    filters::HRESULT GetPages(std::vector<filters::CLSID>* pages) override;
    CdWaveStream& stream() { return *m_ownStream; }
};

filters::MediaType waveStreamType();

} // namespace trevak
