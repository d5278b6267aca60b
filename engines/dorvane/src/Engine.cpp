// The AC-3 decoding engine: libavcodec's AC-3 parser finds the frames in the byte stream, its
// decoder downmixes them to stereo, and the PCM waits as interleaved 16-bit samples until the
// filter reads it. One decoding state per parameter block (see Engine.h).
#include "dorvane/Engine.h"

extern "C" {
#include <libavcodec/ac3_parser.h>
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kInputCapacity = 64 * 1024; // bytes of compressed input held between cycles
// Bytes of PCM waiting to be read beyond which a cycle leaves the rest of its input for later:
// the filter takes at most 24576 bytes per sample, so a stream of samples denser than that
// fills the input buffer instead of the memory.
constexpr size_t kPendingPcmLimit = 1024 * 1024;
constexpr size_t kBytesPerStereoFrame = 4;
constexpr size_t kAc3HeaderSize = 7;        // bytes up to and including the bit stream id
constexpr uint8_t kLastAc3BitstreamId = 10; // above: E-AC-3, whose frames may have parts
constexpr size_t kMaxHeldBytes = 16 * 1024; // beyond the largest frame (3840 bytes)

int16_t toPcm16(float sample) {
    const long scaled = std::lrintf(sample * 32768.0f);
    return int16_t(std::clamp(scaled, -32768L, 32767L));
}

class Decoder {
public:
    Decoder() {
        m_parser = av_parser_init(AV_CODEC_ID_AC3);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (m_parser && m_packet && m_frame)
            openCodec();
    }

    // A fresh decoding state: the floating-point decoder (the fixed-point one shares the codec
    // id), stereo downmix.
    void openCodec() {
        avcodec_free_context(&m_context);
        m_open = false;
        const AVCodec* codec = avcodec_find_decoder_by_name("ac3");
        m_context = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!m_context)
            return;
        m_context->thread_count = 1;
        // Damaged frames are expected on a disc; their complaints go to the trace level.
        m_context->log_level_offset = AV_LOG_TRACE - AV_LOG_ERROR;
        AVDictionary* options = nullptr;
        // The decoder's own downmix follows the mixing levels the stream carries. Consistent
        // noise makes the dither of each frame depend on that frame only, not on the history.
        av_dict_set(&options, "downmix", "stereo", 0);
        av_dict_set(&options, "cons_noisegen", "1", 0);
        m_open = avcodec_open2(m_context, codec, &options) == 0;
        av_dict_free(&options);
    }
    ~Decoder() {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
        if (m_parser)
            av_parser_close(m_parser);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool write(const uint8_t* data, size_t length) {
        std::lock_guard lock(m_mutex);
        if (length > kInputCapacity - m_input.size())
            return false;
        m_input.insert(m_input.end(), data, data + length);
        return true;
    }

    // Bytes ready at the rate of the PCM next to be read; that rate in Hz goes to *rate.
    int32_t ready(int32_t* rate) {
        std::lock_guard lock(m_mutex);
        const Run* run = currentRun();
        if (rate)
            *rate = run ? run->rate : 0;
        return run ? int32_t(run->end - m_pcmRead) : 0;
    }

    int32_t read(uint8_t* buffer, int32_t wanted) {
        std::lock_guard lock(m_mutex);
        const Run* run = currentRun();
        if (!run)
            return 0;
        const size_t whole = size_t(std::max(wanted, 0)) / kBytesPerStereoFrame;
        const size_t n = std::min(whole * kBytesPerStereoFrame, run->end - m_pcmRead);
        std::memcpy(buffer, m_pcm.data() + m_pcmRead, n);
        m_pcmRead += n;
        if (m_pcmRead == m_pcm.size()) {
            m_pcm.clear();
            m_runs.clear();
            m_pcmRead = 0;
        }
        return int32_t(n);
    }

    // After a flush: nothing of the previous stream may reach the next one.
    void reset() {
        std::lock_guard lock(m_mutex);
        m_input.clear();
        m_pcm.clear();
        m_runs.clear();
        m_pcmRead = 0;
        resetParser();
        m_rate = 0;
        openCodec();
    }

    // Decodes every whole frame in the input written so far; a partial frame stays in the
    // parser for the next cycle.
    void decodeAll() {
        std::lock_guard lock(m_mutex);
        if (!m_open) {
            m_input.clear();
            return;
        }
        const size_t length = m_input.size();
        // The parser may read a little past the end of what it is given.
        m_input.resize(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        size_t pos = 0;
        while (pos < length && m_pcm.size() - m_pcmRead < kPendingPcmLimit) {
            uint8_t* frame = nullptr;
            int frameSize = 0;
            const int used =
                av_parser_parse2(m_parser, m_context, &frame, &frameSize, m_input.data() + pos,
                                 int(length - pos), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) {
                pos = length;
                resetParser();
                break;
            }
            m_held.insert(m_held.end(), m_input.begin() + std::ptrdiff_t(pos),
                          m_input.begin() + std::ptrdiff_t(pos + size_t(used)));
            pos += size_t(used);
            if (frameSize > 0) {
                m_held.erase(m_held.begin(),
                             m_held.begin() +
                                 std::ptrdiff_t(std::min(m_held.size(), size_t(frameSize))));
                decodeFrame(frame, frameSize);
            } else if (used == 0) {
                break;
            }
        }
        m_input.resize(length);
        m_input.erase(m_input.begin(), m_input.begin() + std::ptrdiff_t(pos));
        if (pos == length)
            finishHeldFrame();
    }

private:
    // PCM of one sampling rate: bytes of m_pcm up to `end` (from the previous run's end).
    struct Run {
        size_t end;
        int32_t rate; // in Hz
    };

    const Run* currentRun() const {
        for (const Run& run : m_runs)
            if (run.end > m_pcmRead)
                return &run;
        return nullptr;
    }

    // The parser ends a frame only when it sees the next one begin, which would hold every
    // frame back by one sample and lose the last one of a stream. When what it holds is exactly
    // one whole frame, that frame is taken out now and the parser starts afresh.
    void finishHeldFrame() {
        if (m_held.size() > kMaxHeldBytes) {
            resetParser(); // no frame in sight: garbage
            return;
        }
        uint8_t bitstreamId = 0;
        uint16_t frameSize = 0;
        if (m_held.size() < kAc3HeaderSize ||
            av_ac3_parse_header(m_held.data(), m_held.size(), &bitstreamId, &frameSize) < 0 ||
            bitstreamId > kLastAc3BitstreamId || frameSize != m_held.size())
            return;
        m_held.resize(m_held.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        decodeFrame(m_held.data(), int(frameSize));
        resetParser();
    }

    void resetParser() {
        av_parser_close(m_parser);
        m_parser = av_parser_init(AV_CODEC_ID_AC3);
        m_held.clear();
        if (!m_parser)
            m_open = false;
    }

    void decodeFrame(const uint8_t* data, int size) {
        if (av_new_packet(m_packet, size) < 0)
            return;
        std::memcpy(m_packet->data, data, size_t(size));
        const int sent = avcodec_send_packet(m_context, m_packet);
        av_packet_unref(m_packet);
        if (sent < 0)
            return; // a damaged frame: skipped
        while (avcodec_receive_frame(m_context, m_frame) == 0) {
            if (m_rate != 0 && m_frame->sample_rate != m_rate) {
                // A new part at another rate (DVD menus and titles): nothing the decoder keeps
                // from the old part (overlap, dither) belongs to it, so the frame is decoded
                // again by a decoder that starts afresh, as it would at the start of the part.
                m_rate = m_frame->sample_rate;
                av_frame_unref(m_frame);
                openCodec();
                if (m_open)
                    decodeFrame(data, size);
                return;
            }
            m_rate = m_frame->sample_rate;
            appendStereo(m_frame);
            av_frame_unref(m_frame);
        }
    }

    void appendStereo(const AVFrame* frame) {
        const int channels = frame->ch_layout.nb_channels;
        if (frame->format != AV_SAMPLE_FMT_FLTP || channels < 1 || frame->nb_samples <= 0)
            return;
        // Downmixed by the decoder to at most two channels; a mono stream goes to both sides.
        const auto* left = reinterpret_cast<const float*>(frame->extended_data[0]);
        const auto* right =
            reinterpret_cast<const float*>(frame->extended_data[channels > 1 ? 1 : 0]);
        const size_t start = m_pcm.size();
        m_pcm.resize(start + size_t(frame->nb_samples) * kBytesPerStereoFrame);
        if (m_runs.empty() || m_runs.back().rate != frame->sample_rate)
            m_runs.push_back({m_pcm.size(), frame->sample_rate});
        else
            m_runs.back().end = m_pcm.size();
        uint8_t* out = m_pcm.data() + start;
        for (int i = 0; i < frame->nb_samples; ++i) {
            const int16_t pair[2] = {toPcm16(left[i]), toPcm16(right[i])};
            std::memcpy(out, pair, sizeof pair); // little-endian host, checked by the filter
            out += sizeof pair;
        }
    }

    std::mutex m_mutex;           // guards the buffers: the loop and the streaming thread meet here
    std::vector<uint8_t> m_input; // compressed bytes not yet given to the parser
    std::vector<uint8_t> m_held;  // bytes the parser has taken but not yet returned as a frame
    std::vector<uint8_t> m_pcm;   // interleaved stereo 16-bit samples
    std::vector<Run> m_runs;      // m_pcm by sampling rate, in order
    size_t m_pcmRead = 0;         // bytes of m_pcm already read
    int m_rate = 0;               // in Hz, of the last frame decoded; 0 before the first
    AVCodecParserContext* m_parser = nullptr;
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    bool m_open = false;
};

// The decoding state of every parameter block in use. A state is made by whichever entry
// point meets the block first (the filter may write before its loop thread has started) and
// freed when that block's loop ends.
std::mutex g_decodersMutex;
std::map<const void*, std::shared_ptr<Decoder>> g_decoders; // guarded by g_decodersMutex

std::shared_ptr<Decoder> decoderFor(const void* block) {
    std::lock_guard lock(g_decodersMutex);
    std::shared_ptr<Decoder>& decoder = g_decoders[block];
    if (!decoder)
        decoder.reset(new Decoder);
    return decoder;
}

void dropDecoder(const void* block) {
    std::shared_ptr<Decoder> last;
    std::lock_guard lock(g_decodersMutex);
    if (const auto it = g_decoders.find(block); it != g_decoders.end()) {
        last = std::move(it->second); // freed after the lock is released
        g_decoders.erase(it);
    }
}

bool stopRequested(dorvane::ControlBlock* control) {
    return control && std::atomic_ref<int32_t>(control->stopRequested).load() != 0;
}

} // namespace

uint32_t DecodeBuffer(void* parameterBlock) {
    auto* block = static_cast<dorvane::ParameterBlock*>(parameterBlock);
    if (!block)
        return 1;
    try {
        const std::shared_ptr<Decoder> decoder = decoderFor(block);
        for (;;) {
            dorvane::waitEvent(block->inputWritten);
            dorvane::resetEvent(block->inputWritten);
            if (stopRequested(block->control))
                break;
            try {
                decoder->decodeAll();
            } catch (...) {
                // Out of memory: this cycle yields what it had; the filter must not hang.
            }
            if (block->control)
                std::atomic_ref<uint32_t>(block->control->cyclesDone).fetch_add(1);
            dorvane::setEvent(block->cycleDone);
            dorvane::setEvent(block->outputReady);
        }
    } catch (...) {
        dropDecoder(block);
        return 1;
    }
    dropDecoder(block);
    return 0;
}

void read_output_buffer(void* parameterBlock, uint8_t* buffer, int32_t* count) {
    if (!parameterBlock || !count)
        return;
    try {
        const std::shared_ptr<Decoder> decoder = decoderFor(parameterBlock);
        if (buffer) {
            *count = decoder->read(buffer, *count);
            return;
        }
        int32_t rate = 0;
        *count = decoder->ready(&rate);
        if (auto* control = static_cast<dorvane::ParameterBlock*>(parameterBlock)->control)
            std::atomic_ref<int32_t>(control->outputRate).store(rate);
    } catch (...) {
        *count = 0;
    }
}

int32_t write_input_buffer(void* parameterBlock, uint8_t* data, int32_t length) {
    auto* block = static_cast<dorvane::ParameterBlock*>(parameterBlock);
    if (!block || length < 0 || (!data && length > 0))
        return 0;
    // The filter has seen B and C of the previous cycle before it writes again.
    dorvane::resetEvent(block->cycleDone);
    dorvane::resetEvent(block->outputReady);
    try {
        const std::shared_ptr<Decoder> decoder = decoderFor(block);
        if (block->control && std::atomic_ref<int32_t>(block->control->resetRequested).exchange(0))
            decoder->reset();
        return decoder->write(data, size_t(length)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

#ifndef DORVANE_OMIT_CORKSCREW_READ
int32_t GetCorkscrewRead() {
    return 0;
}
#endif
