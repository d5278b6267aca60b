#pragma once
// The analysis filter bank of MPEG audio layers 1 and 2 (ISO/IEC 11172-3 C.1.3): 32 input
// samples in, one sample of each of the 32 subbands out. One object per channel.
#include <array>

namespace brandol {

class PolyphaseAnalysis {
public:
    PolyphaseAnalysis();
    // `in`: 32 new samples in [-1, 1), oldest first. `out`: subbands 0 (lowest) to 31.
    void analyse(const float* in, float* out);

private:
    // The last 512 input samples, newest at m_newest, older ones at rising indices (mod 512),
    // stored twice over so that any 512 in a row are contiguous.
    std::array<float, 1024> m_history{};
    int m_newest = 0;
};

} // namespace brandol
