/*
 * Builds the CD source filter from its settings and serves the engine's WAV bytes through the
 * asynchronous reader's stream interface. CreateInstance parses the settings, configures the drive
 * list (or resets it when no device is given) and creates the filter, whose engine opens the first
 * listed drive and reads the table of contents. It then sets the track selection and rebuilds the
 * engine's map. The stream methods keep a byte position and pass reads to the engine, and a
 * process-wide callback may be installed to ask which tracks to play.
 */
#include "CdAudioSource.h"

#include "filters/FormatBlocks.h"
#include "filters/Uuids.h"

#include <atomic>
#include <sstream>

using namespace filters;

namespace trevak {
namespace {

// CreateInstance loads it atomically, so installing it from another thread is not a data race.
std::atomic<TrackQuestion> g_question{nullptr};

// Accepts one- or two-digit numbers from 1 to 99, in the given order and with duplicates kept:
// "3,10" gives {3, 10}. An empty item such as the middle of "3,,4" fails, while a single trailing
// comma ends the list without producing an empty item.
std::optional<std::vector<int>> parseTracks(const std::string& text, std::string* error) {
    std::vector<int> tracks;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty() || item.size() > 2 ||
            item.find_first_not_of("0123456789") != std::string::npos || std::stoi(item) < 1) {
            if (error)
                *error = "bad track \"" + item + "\"";
            return std::nullopt;
        }
        tracks.push_back(std::stoi(item));
    }
    return tracks;
}

std::string settingOf(const FilterSettings& settings, const char* name) {
    const auto it = settings.find(name);
    return it == settings.end() ? std::string() : it->second;
}

} // namespace

void setTrackQuestion(TrackQuestion question) {
    g_question = question;
}

std::optional<SourceSettings> parseSourceSettings(const FilterSettings& settings,
                                                  std::string* error) {
    SourceSettings out;
    std::string device = settingOf(settings, "device");
    std::string tracks = settingOf(settings, "tracks");
    const std::string uri = settingOf(settings, "uri");
    if (!uri.empty()) {
        constexpr std::string_view scheme = "tuvocd://";
        if (uri.compare(0, scheme.size(), scheme) != 0) {
            if (error)
                *error = "not a tuvocd:// URI";
            return std::nullopt;
        }
        const std::string rest = uri.substr(scheme.size());
        const size_t hash = rest.find('#');
        device = rest.substr(0, hash);
        tracks = hash == std::string::npos ? "" : rest.substr(hash + 1);
    }
    out.device = device;
    // Empty tracks leave the optional unset, which later means "ask or take all", not an empty
    // selection.
    if (!tracks.empty()) {
        out.tracks = parseTracks(tracks, error);
        if (!out.tracks)
            return std::nullopt;
    }
    return out;
}

MediaType waveStreamType() {
    MediaType type;
    type.majorType = MEDIATYPE_Stream;
    type.subType = MEDIASUBTYPE_WAVE;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 44100;
    // 44100 frames a second times 4 bytes a frame (2 channels of 16 bits) gives 176400 bytes a
    // second.
    wfx.nAvgBytesPerSec = 176400;
    wfx.nBlockAlign = 4;
    wfx.wBitsPerSample = 16;
    wfx.cbSize = 0;
    type.setFormatBlock(FORMAT_WaveFormatEx, wfx);
    return type;
}

HRESULT CdWaveStream::SetStreamPosition(uint64_t position) {
    // A position equal to the total length (end of stream) is allowed; one beyond it gets S_FALSE
    // and leaves the position unchanged.
    if (position > m_engine.totalLength())
        return S_FALSE;
    m_position = position;
    return S_OK;
}

HRESULT CdWaveStream::ReadStream(uint8_t* buffer, uint32_t length, uint32_t* bytesRead) {
    // The engine clips each read to the bytes left in the stream, so the position never passes
    // totalLength.
    const uint32_t read = m_engine.read(m_position, buffer, length);
    m_position += read;
    if (bytesRead)
        *bytesRead = read;
    return S_OK;
}

HRESULT CdWaveStream::StreamSize(int64_t* total, int64_t* available) {
    if (!total || !available)
        return E_POINTER;
    *total = *available = m_engine.totalLength();
    return S_OK;
}

CdAudioSource::CdAudioSource()
    : AsyncReader(kSourceName, CLSID_CdAudioSource, m_ownStream.get(), waveStreamType()) {}

CdAudioSource::~CdAudioSource() = default;

std::unique_ptr<BaseFilter> CdAudioSource::CreateInstance(const FilterSettings& settings,
                                                          HRESULT* result) {
    std::string error;
    const auto parsed = parseSourceSettings(settings, &error);
    if (!parsed) {
        *result = E_INVALIDARG;
        return nullptr;
    }
    // With no device setting the drive configuration is reset to the default; a malformed drive
    // list fails before any filter is made.
    if (parsed->device.empty()) {
        cdlib::ResetDriveConfiguration();
    } else {
        auto drives = cdlib::parseDriveList(parsed->device, &error);
        if (!drives) {
            *result = E_INVALIDARG;
            return nullptr;
        }
        cdlib::ConfigureDrives(std::move(*drives));
    }
    auto filter = std::make_unique<CdAudioSource>();
    CdWaveEngine& engine = filter->stream().engine();
    // A filter whose engine could not read a table of contents is discarded.
    if (!engine.discPresent()) {
        *result = E_INVALIDARG;
        return nullptr;
    }
    std::array<bool, kMaxTracks>& selection = moduleValues().selection;
    if (parsed->tracks) {
        selection.fill(false);
        // Numbers above kMaxTracks are ignored, and numbers beyond the disc's track count are set
        // but never copied into the flags below.
        for (const int track : *parsed->tracks)
            if (track <= kMaxTracks)
                selection[size_t(track - 1)] = true;
    } else if (const TrackQuestion question = g_question.load()) {
        // When the question is answered, this code takes the selection from the module values as
        // it then stands.
        if (!question(engine.trackCount())) {
            *result = E_ABORT;
            return nullptr;
        }
    } else {
        selection.fill(true);
    }
    // Entries past the disc's track count stay true; only the first trackCount flags come from the
    // selection.
    std::array<bool, kMaxTracks> flags;
    flags.fill(true);
    for (int i = 0; i < engine.trackCount(); ++i)
        flags[size_t(i)] = selection[size_t(i)];
    engine.setSelection(flags);
    // The constructor's rebuild ran with every track selected; this one rereads the table of
    // contents and lays out the map for the chosen tracks.
    engine.rebuild();
    *result = S_OK;
    return filter;
}

HRESULT CdAudioSource::GetPages(std::vector<CLSID>* pages) {
    if (!pages)
        return E_POINTER;
    *pages = {CLSID_TrevakPropertyPage};
    return S_OK;
}

} // namespace trevak
