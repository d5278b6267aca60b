#pragma once
// The byte ring between the filter's streaming thread and the engine thread. Writing and
// reading wrap at the end and do not check the fill count: the caller does, and serialises both
// (RingExchange holds one lock over every use).
#include <cstdint>
#include <memory>

namespace kesprel {

inline constexpr int32_t kRingCapacity = 1000000; // bytes; about 5.7 s of 44.1 kHz stereo

class SingleBuffer {
public:
    explicit SingleBuffer(int32_t capacity);

    void write(const uint8_t* data, int32_t n);
    void read(uint8_t* data, int32_t n);

    int32_t capacity() const { return m_capacity; }
    int32_t fill() const { return m_fill; }
    int32_t freeSpace() const { return m_capacity - m_fill; }
    int32_t readPosition() const { return m_read; }
    int32_t writePosition() const { return m_write; }

private:
    int32_t m_read = 0;
    int32_t m_write = 0;
    int32_t m_capacity;
    int32_t m_fill = 0;
    std::unique_ptr<uint8_t[]> m_data;
};

} // namespace kesprel
