#pragma once
// The multiplexer filter: an MPEG video and an MPEG audio input, and one output that carries
// an MPEG-1 system stream of 2324-byte packs at 1411200 bit/s, the layout of a video CD.
#include "filters/DroppedFrames.h"
#include "filters/Pins.h"
#include "zentor/Multiplex.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class DebugMessage;

namespace zentor {

inline constexpr filters::CLSID CLSID_HelvaneMP2MFilter{
    0x69D17471, 0x8579, 0x11D4, {0x88, 0x25, 0x00, 0xE0, 0x18, 0xA8, 0x53, 0x9A}};
inline constexpr filters::CLSID CLSID_MuxPropertyPage{
    0x69D17472, 0x8579, 0x11D4, {0x88, 0x25, 0x00, 0xE0, 0x18, 0xA8, 0x53, 0x9A}};
inline constexpr filters::IID IID_IMuxInfo{
    0x69D17473, 0x8579, 0x11D4, {0x88, 0x25, 0x00, 0xE0, 0x18, 0xA8, 0x53, 0x9A}};

inline constexpr const char* kMuxFilterName = "Helvane MPEG Multiplexer";
inline constexpr std::int32_t kMuxRate = 1411200; // bit/s
inline constexpr std::int32_t kPackSize = 2324;   // bytes
inline constexpr long kOutputBuffers = 20;
// Bytes of a stream searched for its first header before the input is taken for something
// other than MPEG video or MPEG audio.
inline constexpr std::int32_t kHeaderSearchLimit = 256 * 1024;

class IMuxInfo {
public:
    virtual ~IMuxInfo() = default;
    // A copy of the fixed video description the property page shows.
    virtual filters::HRESULT getVideoInfoHeader(filters::VIDEOINFOHEADER* info) = 0;
};

class HelvaneMP2MFilter;

class MuxVideoPin final : public filters::InputPin {
public:
    explicit MuxVideoPin(HelvaneMP2MFilter* filter);
    // Marks the stream as connecting meanwhile (see HelvaneMP2MFilter::videoDone).
    filters::HRESULT ReceiveConnection(filters::OutputPin* connector,
                                       const filters::MediaType& type) override;
    filters::HRESULT CheckMediaType(const filters::MediaType& type) override;
    filters::HRESULT SetMediaType(const filters::MediaType& type) override;
    filters::HRESULT GetMediaType(int position, filters::MediaType* type) override;
    filters::HRESULT BreakConnect() override;
    filters::HRESULT Receive(filters::MediaSample* sample) override;
    filters::HRESULT EndOfStream() override;
    filters::HRESULT BeginFlush() override;
    filters::HRESULT EndFlush() override;

private:
    HelvaneMP2MFilter* m_mux;
};

class MuxAudioPin final : public filters::InputPin {
public:
    explicit MuxAudioPin(HelvaneMP2MFilter* filter);
    // Marks the stream as connecting meanwhile (see HelvaneMP2MFilter::videoDone).
    filters::HRESULT ReceiveConnection(filters::OutputPin* connector,
                                       const filters::MediaType& type) override;
    filters::HRESULT CheckMediaType(const filters::MediaType& type) override;
    filters::HRESULT SetMediaType(const filters::MediaType& type) override;
    filters::HRESULT GetMediaType(int position, filters::MediaType* type) override;
    filters::HRESULT BreakConnect() override;
    filters::HRESULT Receive(filters::MediaSample* sample) override;
    filters::HRESULT EndOfStream() override;
    filters::HRESULT BeginFlush() override;
    filters::HRESULT EndFlush() override;

private:
    HelvaneMP2MFilter* m_mux;
};

class MuxOutputPin final : public filters::OutputPin {
public:
    explicit MuxOutputPin(HelvaneMP2MFilter* filter);
    filters::HRESULT CheckMediaType(const filters::MediaType& type) override;
    filters::HRESULT GetMediaType(int position, filters::MediaType* type) override;
    filters::HRESULT DecideBufferSize(filters::MemAllocator* allocator,
                                      filters::ALLOCATOR_PROPERTIES* request) override;
    // Called by the filter, never by a peer: the stream ends downstream under the receive lock.
    filters::HRESULT EndOfStream();
    // The filter passes flushes on itself; as a peer-facing call they are not expected.
    filters::HRESULT BeginFlush();
    filters::HRESULT EndFlush();

private:
    HelvaneMP2MFilter* m_mux;
};

class HelvaneMP2MFilter final : public filters::BaseFilter, public IMuxInfo {
public:
    static std::unique_ptr<filters::BaseFilter> CreateInstance(filters::HRESULT* result);

    HelvaneMP2MFilter();
    ~HelvaneMP2MFilter() override;

    int GetPinCount() override { return 3; }
    // 0 video, 2 output, any other index the audio pin.
    filters::BasePin* GetPin(int index) override;

    // Looks for a dropped-frames source in the graph, then pauses.
    filters::HRESULT Pause() override;
    // Returns only after a Receive in progress has finished; every borrowed sample is given
    // back.
    filters::HRESULT Stop() override;
    filters::HRESULT QueryInterface(const filters::IID& iid, void** object) override;
    filters::HRESULT GetPages(std::vector<filters::CLSID>* pages) override;

    filters::HRESULT getVideoInfoHeader(filters::VIDEOINFOHEADER* info) override;

    MuxVideoPin* videoPin() { return m_videoPin.get(); }
    MuxAudioPin* audioPin() { return m_audioPin.get(); }
    MuxOutputPin* outputPin() { return m_outputPin.get(); }
    bool audioEnded() const { return m_audioEnded.load(); }
    bool videoEnded() const { return m_videoEnded.load(); }
    std::uint32_t smoothedDropCount() const { return m_smoothDrop; }
    // Blocks the multiplexer still borrows, both streams; read under the receive lock.
    std::int32_t blocksHeld();

private:
    friend class MuxVideoPin;
    friend class MuxAudioPin;
    friend class MuxOutputPin;

    class TraceForwarder final : public TraceSink {
    public:
        void traceLog(TraceType type, int level, std::string_view message) override;
    };

    void createVideoInfoHeader();
    filters::HRESULT receive(bool video, filters::MediaSample* sample);
    void readDroppedFrames();
    void packLoop(long length);
    // Packs are made only while every live stream can make its next one, so which packs come
    // in which order depends on the input bytes alone, never on thread timing.
    bool streamsReady();
    // Posts an element error and refuses further data when a stream shows no MPEG header.
    bool checkInputKinds(bool atEnd);
    void writeTail();
    void deliverPack(const std::uint8_t* data, std::int32_t length);
    void setEnded(std::atomic<bool>& flag, bool ended);
    // The stream is over, and not merely still to start: a pin without a type whose upstream
    // is linked has a stream on its way until that stream ends.
    bool videoDone();
    bool audioDone();
    // Waits, polling every 100 ms, until the audio has ended; false when the filter stopped or
    // the video pin began flushing first.
    bool waitForAudioEnd();
    // Writes the rest of both streams, gives back every borrowed sample and ends the output
    // stream, once per run.
    filters::HRESULT endStream();
    void releaseStream(bool video);

    filters::CritSec m_filterLock;
    // Held by both input pins for the whole of Receive and by the delivery of packs; the
    // multiplexer is only touched under it.
    filters::CritSec m_receiveLock;
    TraceForwarder m_trace;
    std::unique_ptr<DebugMessage> m_debugMessage;
    std::unique_ptr<MuxVideoPin> m_videoPin;
    std::unique_ptr<MuxAudioPin> m_audioPin;
    std::unique_ptr<MuxOutputPin> m_outputPin;
    std::unique_ptr<Multiplex> m_mux;
    const MuxMode m_mode = MuxMode::Mpeg1Sector;

    // No more data will come on the stream: not connected, disconnected or at its end. Read
    // without a lock by the video pin's end-of-stream wait.
    std::atomic<bool> m_audioEnded{true};
    std::atomic<bool> m_videoEnded{true};
    // The pin is taking a type: it counts as connected before the type has set the flags
    // below, and the other stream's pack loop must not take it for a stream that has ended.
    std::atomic<bool> m_videoConnecting{false};
    std::atomic<bool> m_audioConnecting{false};
    // The pin holds a type it will stream: a flush makes the stream live again.
    std::atomic<bool> m_videoLive{false};
    std::atomic<bool> m_audioLive{false};
    // End of stream has arrived on the pin in this run.
    std::atomic<bool> m_videoEos{false};
    std::atomic<bool> m_audioEos{false};
    std::mutex m_endMutex; // guards nothing but the wake-ups of the end-of-stream wait
    std::condition_variable m_endWake;
    // A Receive whose ring is full waits here, on the receive lock, until packs have made
    // room, the other stream has ended, the pin flushes or the filter stops.
    std::condition_variable_any m_roomWake;
    bool m_inputError = false; // guarded by m_receiveLock; a stream was not MPEG
    // The video bytes received in this run are looked through for a sequence header, whatever
    // the pin's type says: a type with a frame time skips the multiplexer's own look-ahead.
    struct SequenceWatch {
        std::uint32_t window = 0xFFFFFFFF; // the last four bytes seen
        std::int64_t bytes = 0;            // bytes looked at so far
        bool found = false;
        void feed(const std::uint8_t* data, long length);
    };
    SequenceWatch m_videoWatch; // guarded by m_receiveLock
    bool m_streamEnded = false; // guarded by m_receiveLock; end of stream sent in this run

    // Replaced on Pause, read on the video thread; a pointer into another filter or the host.
    std::atomic<filters::IAMDroppedFrames*> m_dropSource{nullptr};
    std::uint32_t m_droppedFrames = 0; // guarded by m_receiveLock
    std::uint32_t m_smoothDrop = 0;    // guarded by m_receiveLock
    filters::VIDEOINFOHEADER m_videoInfo{};
};

} // namespace zentor
