#pragma once
// The video encoder filter "Helvane MPEG Video Encoder": takes YUY2 or 24-bit BGR frames and
// hands them one at a time to the encoding engine libvorant.so, which runs on a thread of its
// own, asks for each picture (converted to YUV 4:2:0 on that thread) and writes the MPEG video
// elementary stream back through the filter's output pin.
//
// RGB24 rows are read top-down, as the platform stores them (the bitmap's bottom-up order
// belongs to the designed converter entry RGB24toYUV420, which reads packed DIB buffers). Rows
// are taken as padded to 4 bytes when the sample holds that many bytes, else as packed; a
// sample shorter than packed rows is not converted (the engine encodes the previous picture).
#include "Encode.h"
#include "filters/DroppedFrames.h"
#include "filters/TransformFilter.h"
#include "platform/DynamicLibrary.h"
#include "vorant/Engine.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DebugMessage;

namespace vorant {

inline constexpr filters::CLSID CLSID_M2VDSEncodeFilter{
    0xEFD8A271, 0x7391, 0x11D4, {0x88, 0x07, 0x00, 0xE0, 0x18, 0xA8, 0x53, 0x9A}};
inline constexpr filters::CLSID CLSID_VideoPropertyPage{
    0xEFD8A272, 0x7391, 0x11D4, {0x88, 0x07, 0x00, 0xE0, 0x18, 0xA8, 0x53, 0x9A}};
inline constexpr filters::IID IID_IVideoInfo{
    0xEFD8A273, 0x7391, 0x11D4, {0x88, 0x07, 0x00, 0xE0, 0x18, 0xA8, 0x53, 0x9A}};
inline constexpr filters::IID IID_IVideoEncoderSettings{
    0x8B658C07, 0xBC53, 0x407F, {0xA9, 0x6F, 0x39, 0xFC, 0xB6, 0x30, 0xF8, 0x4F}};
inline constexpr filters::CLSID CLSID_VideoOptionsPage{
    0x8672BC3E, 0x517D, 0x4892, {0xA7, 0x9A, 0x40, 0x19, 0x92, 0xD6, 0x21, 0xCC}};

inline constexpr const char* kEncoderFilterName = "Helvane MPEG Video Encoder";
inline constexpr const char* kVendorInfo = "Helvane IT GmbH";
inline constexpr int32_t kMinimumEngineVersion = 3304;
inline constexpr long kOutputBuffers = 3;

enum class InputKind { Yuy2 = 0, Rgb24 = 1 };

class IVideoInfo {
public:
    virtual ~IVideoInfo() = default;
    // The filter's video info; valid while the filter lives.
    virtual filters::HRESULT getVideoInfoHeader(filters::VIDEOINFOHEADER** info) = 0;
};

class IVideoEncoderSettings {
public:
    virtual ~IVideoEncoderSettings() = default;
    // Stores the nine values in the module's settings; they take effect at the next start of
    // streaming.
    virtual filters::HRESULT SetEncoderSettings(int32_t mpegVersion, int32_t profile,
                                                int32_t bitRate, int32_t iFrameDistance,
                                                int32_t pFrameDistance, int32_t speed,
                                                int32_t motionEstimation, int32_t frameRate,
                                                int32_t interlaced) = 0;
};

class M2VDSEncodeFilter final : public filters::TransformFilter,
                                public IVideoInfo,
                                public IVideoEncoderSettings {
public:
    // The class factory: null with *result E_FAIL when the engine cannot be bound (after the
    // message the failure calls for).
    static std::unique_ptr<filters::BaseFilter> CreateInstance(filters::HRESULT* result);
    ~M2VDSEncodeFilter() override;

    filters::HRESULT CheckInputType(const filters::MediaType* in) override;
    filters::HRESULT CheckTransform(const filters::MediaType* in,
                                    const filters::MediaType* out) override;
    filters::HRESULT GetMediaType(int position, filters::MediaType* type) override;
    filters::HRESULT DecideBufferSize(filters::MemAllocator* allocator,
                                      filters::ALLOCATOR_PROPERTIES* request) override;
    filters::HRESULT SetMediaType(filters::PinDirection direction,
                                  const filters::MediaType* type) override;
    // Waits until the engine has taken the previous frame, then hands this one over; S_FALSE
    // when the engine has ended (the frame is not taken).
    filters::HRESULT Receive(filters::MediaSample* sample) override;
    filters::HRESULT StartStreaming() override;
    // Waits for the slot, stops the engine and waits for its thread to end.
    filters::HRESULT StopStreaming() override;
    // Lets the engine encode the frames it holds and end the stream before the end of stream
    // goes downstream, so that the output has every frame.
    filters::HRESULT EndOfStream() override;

    filters::HRESULT QueryInterface(const filters::IID& iid, void** object) override;
    filters::HRESULT GetPages(std::vector<filters::CLSID>* pages) override;
    std::string QueryVendorInfo() const { return kVendorInfo; }

    filters::HRESULT getVideoInfoHeader(filters::VIDEOINFOHEADER** info) override;
    filters::HRESULT SetEncoderSettings(int32_t mpegVersion, int32_t profile, int32_t bitRate,
                                        int32_t iFrameDistance, int32_t pFrameDistance,
                                        int32_t speed, int32_t motionEstimation, int32_t frameRate,
                                        int32_t interlaced) override;

    // The engine's callbacks (its thread); `context` is the filter.
    static int32_t getVideo(void* context, int32_t frame, uint16_t** y, uint16_t** u, uint16_t** v);
    static int32_t writeStream(void* context, const void* data, int32_t size, int32_t count);

    // The block of the last start of streaming; null before. For tests: read it while no
    // engine thread runs.
    const ParameterBlock* parameterBlock() const { return m_params.get(); }
    bool engineRunning() const { return m_engineRunning.load(); }
    // Frames handed over and not yet taken by the engine (0 or 1).
    bool framePending() const;

private:
    explicit M2VDSEncodeFilter(filters::HRESULT* result);
    int bindEngine();
    filters::HRESULT startEncoder();
    void engineThread();
    void joinEngine();
    void findDroppedFrames();
    int32_t takeFrame(uint16_t* y, uint16_t* u, uint16_t* v, int32_t frame);
    int32_t deliver(const uint8_t* data, int32_t size, int32_t count);
    void takeInputFormat(const filters::MediaType& type);

    std::unique_ptr<DebugMessage> m_debug;
    platform::DynamicLibrary m_engine;
    EncoderInitFn m_encoderInit = nullptr;
    EncodeFn m_encode = nullptr;
    EncodeCmdFn m_encodeCmd = nullptr;
    EncoderOptionsFromArgFn m_optionsFromArg = nullptr;
    EncodeGopFn m_encodeGop = nullptr;
    EncoderWindowFn m_encoderWindow = nullptr;

    filters::VIDEOINFOHEADER m_videoInfo{};
    filters::VIDEOINFOHEADER m_outputInfo{};
    InputKind m_inputKind = InputKind::Yuy2;
    std::unique_ptr<ParameterBlock> m_params;
    filters::IAMDroppedFrames* m_droppedFrames = nullptr; // owned by the graph's host
    std::thread m_worker;

    // The stream lock: held by Receive while it hands over, by the frame request while it
    // converts and by the output callback while it delivers.
    filters::CritSec m_streamLock;
    // The single-slot hand-over. Frame ready and slot free are the two events; both, the frame
    // and the stop and end flags are guarded by m_slotMutex and signalled by m_slotChanged.
    mutable std::mutex m_slotMutex;
    std::condition_variable m_slotChanged;
    bool m_frameReady = false;
    bool m_slotFree = true;
    bool m_stop = false;
    bool m_endOfInput = false;
    filters::RefPtr<filters::MediaSample> m_frame;
    std::atomic<bool> m_engineRunning{false};
    // Engine thread only.
    int m_width = 0, m_height = 0; // of the input frames
    int m_parity = 0;              // 0: the next field is the top field
    bool m_reading = false, m_writing = false;
};

} // namespace vorant
