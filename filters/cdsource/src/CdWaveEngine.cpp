/*
 * Presents the selected audio tracks of the first CD drive as one WAV file: a header followed by
 * the tracks' sectors back to back. rebuild reads the table of contents, maps stream offsets to
 * sector ranges and loads the first block into the primary buffer. read serves bytes from the
 * primary buffer. Near its end, read starts a worker thread that fills the secondary buffer with
 * the next block and then copies it in; a read outside the primary buffer waits for any worker,
 * fills synchronously and copies. Messages raised on the worker are queued and shown later from
 * the reading thread.
 */
#include "CdWaveEngine.h"

#include "platform/ShowMessage.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace trevak {
namespace {

using namespace std::chrono_literals;

// Set only on the prefetch thread, so that show knows to queue instead of showing a message there.
thread_local bool t_inPrefetchWorker = false;

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Little-endian, as RIFF requires.
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

int32_t descriptorAddress(const std::array<uint8_t, cdlib::kTocBytes>& toc, int index) {
    return int32_t(cdlib::tocAddress(toc.data(), index));
}

} // namespace

// The RIFF size is the file length minus 8: with the 44 bytes written here that is dataBytes + 36,
// so one second of audio (176400 data bytes) gives 176436.
std::array<uint8_t, kHeaderBytes> waveHeader(uint32_t dataBytes) {
    std::array<uint8_t, kHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], dataBytes + 36);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);
    put16(&h[20], 1);
    put16(&h[22], 2);
    put32(&h[24], 44100);
    put32(&h[28], 176400);
    put16(&h[32], 4);
    put16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataBytes);
    return h;
}

CdWaveEngine::CdWaveEngine() {
    m_selected.fill(true);
    m_run.resize(kRunSectors * kSectorBytes);
    if (!cdlib::CdLibStartup()) {
        show("Cant initialise ASPI library", "Lantrel Trevak");
    } else {
        m_libraryReady = true;
        cdlib::CdDeviceList list;
        cdlib::ListCdDrives(&list);
        cdlib::OpenRequest request;
        request.size = 12;
        request.version = 1;
        request.readMethod = 0;
        request.tuning1 = 1;
        request.tuning2 = 3;
        // Only the first listed drive is used. With no drives the handle stays empty and the
        // drive-failure message is shown.
        if (list.count > 0) {
            request.adapter = list.devices[0].adapter;
            request.target = list.devices[0].target;
            request.lun = list.devices[0].lun;
            postDevice(list.devices[0].product);
            m_handle = cdlib::OpenCdDrive(&request);
        }
        if (m_handle)
            m_driveReady = true;
        else
            show("Cant initialise CD drive", "Lantrel Trevak");
    }
    // rebuild runs even after a library or drive failure, leaving a header-only stream with no
    // data.
    rebuild();
}

CdWaveEngine::~CdWaveEngine() {
    // The worker uses this object's buffers, so it is joined before the drive and the library are
    // closed.
    if (m_prefetch.joinable())
        m_prefetch.join();
    if (m_handle)
        cdlib::CloseCdDrive(m_handle);
    if (m_libraryReady)
        cdlib::CdLibShutdown();
}

void CdWaveEngine::show(const char* text, const char* caption) {
    // On the worker the message is queued under m_messageMutex; showPendingMessages shows it later
    // on the reading thread.
    if (t_inPrefetchWorker) {
        std::lock_guard lock(m_messageMutex);
        m_pendingMessages.emplace_back(text, caption);
        return;
    }
    platform::ShowMessage(QString::fromUtf8(text), QString::fromUtf8(caption));
}

void CdWaveEngine::showPendingMessages() {
    std::vector<std::pair<std::string, std::string>> messages;
    {
        std::lock_guard lock(m_messageMutex);
        // Messages are swapped out under the lock and shown after it, so the worker can keep
        // queueing while they are on screen.
        messages.swap(m_pendingMessages);
    }
    for (const auto& [text, caption] : messages)
        show(text.c_str(), caption.c_str());
}

void CdWaveEngine::releaseBuffers() {
    m_primary = Buffer{};
    m_secondary = Buffer{};
    m_capacity = 0;
}

void CdWaveEngine::waitForPrefetch() {
    // The worker clears the flag as its last act; joining also releases its thread.
    if (m_prefetch.joinable())
        m_prefetch.join();
    m_prefetchRunning = false;
}

void CdWaveEngine::rebuild() {
    // The buffers go below: the worker must be done with the secondary one.
    waitForPrefetch();
    releaseBuffers();
    m_discPresent = false;
    if (m_libraryReady && m_driveReady) {
        m_toc.fill(0);
        cdlib::SetCdOption(m_handle, cdlib::kOptionMsf, 0);
        if (cdlib::ReadCdToc(m_handle, m_toc.data()) == cdlib::SS_COMP) {
            m_discPresent = true;
            // Byte 3 of the table is taken as the track count, capped at kMaxTracks - 1.
            m_trackCount = std::min<int>(m_toc[3], kMaxTracks - 1);
        } else {
            show("Disk not present in drive", "Trevak");
        }
    }
    m_map.clear();
    m_dataBytes = 0;
    m_total = kHeaderBytes;
    postTrackCount(0);
    if (m_libraryReady && m_driveReady && m_discPresent) {
        uint32_t first = 0;
        for (int i = 0; i < m_trackCount; ++i) {
            if (!m_selected[size_t(i)])
                continue;
            TrackMapEntry e;
            e.startLba = descriptorAddress(m_toc, i);
            // A track ends where the next descriptor begins.
            e.endLba = descriptorAddress(m_toc, i + 1);
            e.descriptor = i;
            // A track whose end is at or before its start gives zero bytes and is skipped, and so
            // is one that would push the data past the 32-bit limit; later, shorter tracks may
            // still fit.
            const uint64_t bytes =
                e.endLba > e.startLba ? uint64_t(e.endLba - e.startLba) * kSectorBytes : 0;
            if (bytes == 0 || first + bytes > 0xFFFFFFFFull - kHeaderBytes)
                continue; // the stream length is a 32-bit count
            // first and last are inclusive data offsets without the header: with S = kSectorBytes,
            // selected tracks of 10 and 20 sectors map to [0, 10S-1] and [10S, 30S-1].
            e.first = first;
            e.last = uint32_t(first + bytes - 1);
            first = uint32_t(first + bytes);
            m_map.push_back(e);
        }
        postTrackCount(m_trackCount);
        m_dataBytes = first;
        m_total = kHeaderBytes + m_dataBytes;
        // A block holds at most kBlockSectors sectors, fewer on a short disc; the capacity adds
        // the header and 24 more bytes.
        const uint32_t blockSectors = std::min(kBlockSectors, m_dataBytes / kSectorBytes);
        m_capacity = kHeaderBytes + size_t(blockSectors) * kSectorBytes + 24;
        try {
            m_primary.bytes.assign(m_capacity, 0);
        } catch (const std::bad_alloc&) {
            show("Cant allocate memory for primary sound buffer!", "Error - Trevak");
            // With the capacity at 0 the block load below is skipped, and the stream ends as
            // header only.
            m_capacity = 0;
        }
        if (m_capacity) {
            try {
                m_secondary.bytes.assign(m_capacity, 0);
            } catch (const std::bad_alloc&) {
                show("Cant allocate memory for secodary sound buffer!", "Error - Trevak");
                releaseBuffers();
            }
        }
        if (m_capacity && !m_map.empty()) {
            const auto header = waveHeader(m_dataBytes);
            std::copy(header.begin(), header.end(), m_primary.bytes.begin());
            const TrackMapEntry& e = m_map.front();
            const uint32_t n = std::min<uint32_t>(blockSectors, uint32_t(e.endLba - e.startLba));
            // The first block takes sectors from the first mapped track only, even when it has
            // room for more.
            readSectors(e.startLba, n, m_primary.bytes.data() + kHeaderBytes, "Lantrel Trevak");
            m_primary.begin = 0;
            m_primary.end = kHeaderBytes + n * kSectorBytes;
            // Both buffers start identical, so swap sees equal ranges and does nothing until a
            // fill changes the secondary.
            m_secondary.bytes = m_primary.bytes;
            m_secondary.begin = m_primary.begin;
            m_secondary.end = m_primary.end;
            return;
        }
    }
    // Only a header: D = 0, no ranges.
    const auto header = waveHeader(0);
    m_primary.bytes.assign(header.begin(), header.end());
    m_total = kHeaderBytes;
}

void CdWaveEngine::readSectors(int32_t lba, uint32_t sectors, uint8_t* out, const char* caption) {
    for (uint32_t done = 0; done < sectors;) {
        // Reads go through m_run in runs of at most kRunSectors, and each run is tried up to
        // kRunAttempts times.
        const uint32_t run = std::min(kRunSectors, sectors - done);
        bool ok = false;
        for (int attempt = 0; attempt < kRunAttempts && !ok; ++attempt) {
            cdlib::AudioReadRequest request;
            request.startLba = lba + int32_t(done);
            request.sectorCount = run;
            request.capacity = uint32_t(m_run.size());
            request.data = m_run.data();
            ok = cdlib::ReadCdAudio(m_handle, &request) == cdlib::SS_COMP;
        }
        // A run that fails every attempt leaves that part of `out` unchanged and is reported, and
        // reading goes on with the next run.
        if (ok)
            std::memcpy(out + size_t(done) * kSectorBytes, m_run.data(),
                        size_t(run) * kSectorBytes);
        else
            show("Disk read error!", caption);
        done += run;
    }
}

void CdWaveEngine::fill(uint32_t startData) {
    if (m_secondary.bytes.empty() || m_map.empty())
        return;
    size_t entry = 0;
    uint32_t sector = 0;
    uint32_t blockStart = 0;
    uint32_t firstData = 0;
    uint32_t headerPart = 0;
    // A start inside the header refills from the very beginning: the header first, then data from
    // offset 0.
    if (startData < kHeaderBytes) {
        const auto header = waveHeader(m_dataBytes);
        std::copy(header.begin(), header.end(), m_secondary.bytes.begin());
        headerPart = kHeaderBytes;
    } else {
        while (entry < m_map.size() &&
               !(m_map[entry].first <= startData && startData <= m_map[entry].last))
            ++entry;
        if (entry == m_map.size())
            return;
        // The start is rounded down to a whole sector: with S = kSectorBytes, startData = first +
        // 2.5S gives sector 2 and firstData = first + 2S.
        sector = (startData - m_map[entry].first) / kSectorBytes;
        firstData = m_map[entry].first + sector * kSectorBytes;
        blockStart = kHeaderBytes + firstData;
    }
    // amount counts data bytes only; a header, when one is written, comes on top of it, which the
    // capacity allows for.
    const uint32_t amount = std::min(kBlockBytes, m_dataBytes - firstData);
    const char* caption = blockStart == 0 ? "Trevak" : "Lantrel Trevak";
    uint8_t* out = m_secondary.bytes.data() + headerPart;
    // Reads carry on across consecutive map entries, and only the first starts partway into its
    // entry.
    for (uint32_t left = amount / kSectorBytes; left > 0 && entry < m_map.size(); ++entry) {
        const TrackMapEntry& e = m_map[entry];
        const uint32_t inEntry = uint32_t(e.endLba - e.startLba) - sector;
        const uint32_t n = std::min(left, inEntry);
        readSectors(e.startLba + int32_t(sector), n, out, caption);
        out += size_t(n) * kSectorBytes;
        left -= n;
        sector = 0;
    }
    // begin and end are stream offsets that include the header: a fill from data offset d covers
    // [kHeaderBytes + d, kHeaderBytes + d + amount).
    m_secondary.begin = blockStart;
    m_secondary.end = blockStart + headerPart + amount;
}

void CdWaveEngine::swap() {
    // Equal ranges mean the secondary holds nothing new, so the copy is skipped.
    if (m_secondary.begin == m_primary.begin && m_secondary.end == m_primary.end)
        return;
    // A full copy rather than an exchange: the secondary keeps its contents and range, so the two
    // still compare equal afterwards.
    m_primary.bytes = m_secondary.bytes;
    m_primary.begin = m_secondary.begin;
    m_primary.end = m_secondary.end;
}

void CdWaveEngine::startPrefetch(uint32_t startData) {
    // Only one worker runs at a time; a request made while one runs is dropped.
    if (m_prefetchRunning)
        return;
    if (m_prefetch.joinable())
        m_prefetch.join(); // a finished worker's thread
    m_prefetchRunning = true;
    m_prefetch = std::thread([this, startData] {
        t_inPrefetchWorker = true;
        fill(startData);
        // Cleared only after fill has written the whole secondary buffer, because read uses this
        // flag to decide when swap may copy it.
        m_prefetchRunning = false;
    });
}

uint32_t CdWaveEngine::read(uint64_t pos, uint8_t* buffer, uint32_t length) {
    showPendingMessages();
    int track = 0;
    // Positions inside the header leave track 0; otherwise the map entry holding the position
    // gives its descriptor number plus one.
    if (m_discPresent && pos > kHeaderBytes) {
        for (const TrackMapEntry& e : m_map)
            if (e.first + kHeaderBytes <= pos && pos <= uint64_t(e.last) + kHeaderBytes)
                track = 1 + e.descriptor;
    }
    postPosition(int32_t(pos), track);
    // Reading the start of a header-only stream tries rebuild again, which can pick up a disc
    // inserted later.
    if (m_total == kHeaderBytes && pos == 0)
        rebuild();
    // Prefetching applies only while the primary block stops short of the end and holds at least
    // kLeadBytes of data.
    if (m_primary.end < m_total && m_primary.end - kHeaderBytes >= kLeadBytes) {
        // lead is kLeadBytes before the end of the primary block's data: with a primary end of
        // kHeaderBytes + E, lead is E - kLeadBytes.
        const uint32_t lead = m_primary.end - kHeaderBytes - kLeadBytes;
        if (pos > lead) {
            // A prefetch starts only when the secondary begins more than kLeadBytes before the
            // primary's end, so it does not already hold the following block.
            if (int64_t(m_primary.end) - int64_t(m_secondary.begin) > int64_t(kLeadBytes) &&
                !m_prefetchRunning) {
                startPrefetch(lead);
                std::this_thread::sleep_for(30ms); // a head start for the worker
            }
            // The copy waits until the worker has finished with the secondary.
            if (pos >= m_secondary.begin && !m_prefetchRunning)
                swap();
        }
    }
    if (pos >= m_total)
        return 0;
    // The length is clipped to the stream: a request for 100 bytes at m_total - 40 returns 40.
    length = uint32_t(std::min<uint64_t>(length, m_total - pos));
    const uint64_t end = pos + length;
    if (pos < m_primary.begin || end > m_primary.end) {
        // A running worker is polled for and then joined, because the fill below writes the same
        // secondary buffer.
        while (m_prefetchRunning)
            std::this_thread::sleep_for(50ms);
        waitForPrefetch();
        fill(pos < kHeaderBytes ? 0 : uint32_t(pos - kHeaderBytes));
        swap();
        showPendingMessages();
    }
    // What the block does not hold (a request longer than a block) reads as silence.
    uint32_t copied = 0;
    if (pos >= m_primary.begin && pos < m_primary.end) {
        copied = uint32_t(std::min<uint64_t>(end, m_primary.end) - pos);
        std::memcpy(buffer, m_primary.bytes.data() + (pos - m_primary.begin), copied);
    }
    std::memset(buffer + copied, 0, length - copied);
    // The clipped length is returned even when part of it was filled with zeros.
    return length;
}

} // namespace trevak
