// Fuzz target of the multiplexer core: the input is a script of blocks (arbitrary bytes and
// sizes, for either stream), pack-loop runs with arbitrary end flags and drop counts, flushes
// and settings. Every block lives in its own allocation that the release hook frees, so a read
// after release is caught by the sanitizer. Checked: every block is released exactly once and
// in order, every pack is whole, payloads are the input bytes in order, and after both streams
// end nothing that could still make a pack is left behind.
#include "zentor/Multiplex.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

using zentor::Multiplex;
using zentor::MuxMode;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_mux: %s\n", what);
    std::abort();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
    const uint8_t* take(size_t& n) {
        n = std::min(n, m_size - std::min(m_at, m_size));
        const uint8_t* p = m_data + m_at;
        m_at += n;
        return p;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct Block {
    uint8_t* memory; // freed by the release hook
    bool video;
    size_t sequence;
    int releases = 0;
};

struct Stream {
    std::vector<uint8_t> expected; // bytes added since the last flush, after those emitted
    size_t emitted = 0;            // payload bytes emitted from expected
    size_t lastReleased = 0;       // sequence of the last block released
    bool anyReleased = false;
};

class Run {
public:
    Run(MuxMode mode, int32_t packSize, int32_t muxRate)
        : m_mode(mode),
          m_mux(std::make_unique<Multiplex>(
              [this](void* owner) { release(static_cast<Block*>(owner)); }, muxRate, packSize)) {}

    void add(bool video, const uint8_t* data, size_t size) {
        // One byte at least, so that an empty block still has an address of its own.
        auto* memory = new uint8_t[size + 1];
        if (size > 0)
            std::memcpy(memory, data, size);
        m_blocks.push_back({memory, video, m_blocks.size()});
        zentor::Blockbuffer& buffer = video ? m_mux->videoBuffer() : m_mux->audioBuffer();
        if (buffer.addBlock(memory, static_cast<int32_t>(size), &m_blocks.back()) != 0) {
            delete[] memory;
            m_blocks.pop_back();
            return;
        }
        Stream& s = video ? m_video : m_audio;
        s.expected.insert(s.expected.end(), data, data + size);
    }

    bool call(bool video, bool otherEnded, uint32_t dropCount) {
        const uint8_t* pack = reinterpret_cast<const uint8_t*>(1);
        int32_t length = -1;
        const int made = video ? m_mux->makeVideoPack(otherEnded, pack, length, m_mode, dropCount)
                               : m_mux->makeAudioPack(otherEnded, pack, length, m_mode, dropCount);
        if (made == 0) {
            if (length != 0 || pack != nullptr)
                fail("no pack, but a length or pointer");
            return false;
        }
        if (made != 1 || pack == nullptr || length != m_mux->packSize())
            fail("a pack that is not whole");
        check(video, pack, static_cast<size_t>(length));
        return true;
    }

    void pump(bool videoEnded, bool audioEnded, uint32_t dropCount) {
        // Each round either makes a pack or stops; the input bounds the packs there can be.
        for (;;) {
            const bool v = call(true, audioEnded, dropCount);
            const bool a = call(false, videoEnded, 0);
            if (!v && !a)
                return;
        }
    }

    void flush() {
        m_mux->releaseBuffered();
        for (Stream* s : {&m_video, &m_audio}) {
            s->expected.resize(s->emitted);
        }
        if (m_mux->videoBuffer().available() != 0 || m_mux->audioBuffer().available() != 0)
            fail("bytes left after a flush");
    }

    // Both streams have ended and the loop ran dry: a stream past its header cannot have a
    // whole packet left.
    void checkDrained() const {
        if (!m_mux->valid())
            return;
        const int32_t ps = m_mux->packSize();
        const int32_t videoPayload = m_mode == MuxMode::Mpeg1Sector ? ps - 30
                                     : m_mode == MuxMode::EsToPes   ? ps - 19
                                                                    : ps - 33;
        const int32_t audioPayload = m_mode == MuxMode::Mpeg1Sector ? ps - 45 : videoPayload;
        const int32_t video = m_mux->videoBuffer().available();
        const int32_t audio = m_mux->audioBuffer().available();
        if (!m_mux->videoHeaderPending() &&
            video - zentor::Blockbuffer::kVideoLookAhead >= videoPayload)
            fail("video left behind after both streams ended");
        if (!m_mux->audioHeaderPending() &&
            audio - zentor::Blockbuffer::kAudioLookAhead >= audioPayload)
            fail("audio left behind after both streams ended");
    }

    // The end of both streams: tail packs take every byte left past the headers, each pack
    // whole, and the last one (or a pack of its own) takes the end code.
    void writeTail() {
        if (!m_mux->valid())
            return; // makes no packs at all
        const uint8_t* pack = nullptr;
        int32_t length = 0;
        std::vector<uint8_t> last;
        for (bool video : {true, false}) {
            for (;;) {
                const int made = video ? m_mux->makeVideoTailPack(pack, length, m_mode, 0)
                                       : m_mux->makeAudioTailPack(pack, length, m_mode);
                if (made == 0)
                    break;
                if (made != 1 || !pack || length != m_mux->packSize())
                    fail("a tail pack that is not whole");
                last.assign(pack, pack + length);
            }
        }
        if ((!m_mux->videoHeaderPending() && m_mux->videoBuffer().available() != 0) ||
            (!m_mux->audioHeaderPending() && m_mux->audioBuffer().available() != 0))
            fail("bytes left after the tail packs");
        if (!last.empty() && m_mux->putEndCode(last, m_mode))
            return;
        if (m_mux->makeEndPack(pack, length, m_mode) != 1)
            fail("no end pack");
    }

    Multiplex& mux() { return *m_mux; }

    // Destroys the multiplexer, which gives back what it still holds.
    void finish() {
        m_mux.reset();
        for (const Block& b : m_blocks) {
            if (b.releases != 1)
                fail("a block was not released exactly once");
        }
    }

private:
    void release(Block* block) {
        if (block == nullptr || block->releases != 0)
            fail("a block released twice or an unknown token");
        ++block->releases;
        delete[] block->memory;
        block->memory = nullptr;
        Stream& s = block->video ? m_video : m_audio;
        if (s.anyReleased && block->sequence < s.lastReleased)
            fail("blocks released out of order");
        s.lastReleased = block->sequence;
        s.anyReleased = true;
    }

    void check(bool videoCall, const uint8_t* pack, size_t length) {
        if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1)
            fail("a pack without a start code");
        size_t offset = 0;
        size_t size = 0;
        switch (m_mode) {
        case MuxMode::Mpeg1Sector:
            if (pack[3] != 0xBA)
                fail("a pack without a pack header");
            if (pack[15] == 0xBB)
                return;
            if (pack[15] != (videoCall ? 0xE0 : 0xC0))
                fail("a packet of the wrong stream");
            offset = videoCall ? 30 : 25;
            size = videoCall ? length - 30 : length - 45;
            for (size_t i = length - 20; !videoCall && i < length; ++i) {
                if (pack[i] != 0)
                    fail("an audio pack without its zero tail");
            }
            break;
        case MuxMode::Mpeg2PerStream:
        case MuxMode::Mpeg2Combined:
            if (pack[3] != 0xBA)
                fail("a pack without a pack header");
            if (pack[17] == 0xBB)
                return;
            if (pack[17] != (videoCall ? 0xE0 : 0xC0))
                fail("a packet of the wrong stream");
            offset = 33;
            size = length - 33;
            break;
        case MuxMode::EsToPes:
            if (pack[3] == 0xBA)
                return;
            if (pack[3] != (videoCall ? 0xE0 : 0xC0))
                fail("a packet of the wrong stream");
            offset = 19;
            size = length - 19;
            break;
        }
        Stream& s = videoCall ? m_video : m_audio;
        if (s.emitted + size > s.expected.size() ||
            std::memcmp(pack + offset, s.expected.data() + s.emitted, size) != 0)
            fail("a payload that is not the input's next bytes");
        s.emitted += size;
    }

    MuxMode m_mode;
    std::deque<Block> m_blocks; // declared before the multiplexer, which releases into it
    Stream m_video;
    Stream m_audio;
    std::unique_ptr<Multiplex> m_mux;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t setup = in.byte();
    const MuxMode mode = static_cast<MuxMode>(setup % 4 + 1);
    const uint8_t sizeCode = in.byte();
    // Small packs let short inputs make many of them.
    const int32_t packSize = sizeCode == 0xFF   ? 2324
                             : sizeCode >= 0xF0 ? static_cast<int32_t>(in.word() % 70000)
                                                : 40 + sizeCode;
    const int32_t muxRate = (setup & 0x80) ? static_cast<int32_t>(in.word()) : 1411200;

    Run run(mode, packSize, muxRate);
    if (setup & 0x04)
        run.mux().markVideoHeaderDone();
    while (!in.empty()) {
        const uint8_t op = in.byte();
        if (op < 0x80) {
            // A block: bit 6 picks the stream, the rest and the next byte its size.
            size_t n = static_cast<size_t>((op & 0x3F) << 8 | in.byte());
            const uint8_t* bytes = in.take(n);
            run.add((op & 0x40) == 0, bytes, n);
        } else if (op < 0xC0) {
            uint32_t drop = (op >> 2) & 0x0F;
            if (drop == 0x0F)
                drop = in.word();
            run.pump(op & 1, op & 2, drop);
        } else {
            switch (op) {
            case 0xC0:
                run.flush();
                break;
            case 0xC1:
                run.mux().markVideoHeaderDone();
                break;
            case 0xC2: {
                const int32_t bitRate = static_cast<int32_t>(in.word());
                const uint32_t bits = in.word();
                float period;
                std::memcpy(&period, &bits, sizeof period);
                run.mux().setVideoInfo(bitRate, period);
                break;
            }
            case 0xC3:
                run.mux().setAudioRate(static_cast<int32_t>(in.word()));
                break;
            case 0xC4:
                run.call(true, in.byte() & 1, in.word());
                break;
            case 0xC5:
                run.call(false, in.byte() & 1, in.word());
                break;
            default:
                break;
            }
        }
    }
    run.pump(true, true, 0);
    run.checkDrained();
    // Half the runs give the blocks back through a flush, the others when the multiplexer
    // is destroyed; half of each first write the tail packs.
    if (setup & 0x10)
        run.writeTail();
    if (setup & 0x08)
        run.flush();
    run.finish();
    return 0;
}
