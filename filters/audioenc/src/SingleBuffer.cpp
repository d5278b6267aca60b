/*
 * Each copy splits at the end of storage and continues from index 0; the position then moves on
 * modulo the capacity, and the fill changes by n.
 */
#include "SingleBuffer.h"

#include <algorithm>
#include <cstring>

namespace kesprel {

SingleBuffer::SingleBuffer(int32_t capacity)
    : m_capacity(std::max(capacity, 1)), m_data(std::make_unique<uint8_t[]>(size_t(m_capacity))) {}

void SingleBuffer::write(const uint8_t* data, int32_t n) {
    // With capacity 10, m_write 8 and n 5, two bytes go to 8..9 and three to 0..2, and m_write
    // becomes 3.
    const int32_t first = std::min(n, m_capacity - m_write);
    std::memcpy(m_data.get() + m_write, data, size_t(first));
    std::memcpy(m_data.get(), data + first, size_t(n - first));
    m_write = int32_t((int64_t(m_write) + n) % m_capacity);
    m_fill += n;
}

void SingleBuffer::read(uint8_t* data, int32_t n) {
    const int32_t first = std::min(n, m_capacity - m_read);
    std::memcpy(data, m_data.get() + m_read, size_t(first));
    std::memcpy(data + first, m_data.get(), size_t(n - first));
    m_read = int32_t((int64_t(m_read) + n) % m_capacity);
    m_fill -= n;
}

} // namespace kesprel
