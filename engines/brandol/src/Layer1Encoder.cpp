#include "FrameEncoder.h"

namespace brandol {

std::unique_ptr<FrameEncoder> makeLayer1Encoder(const StreamFormat&) {
    return nullptr;
}

} // namespace brandol
