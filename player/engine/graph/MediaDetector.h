#pragma once
// The media detector over GstDiscoverer: frame rate and length of a file.
#include "PlaybackGraph.h"

namespace ui {

class MediaDetector : public IMediaDetector {
public:
    // timeoutMs bounds one examination; the GUI event loop keeps running meanwhile.
    explicit MediaDetector(int timeoutMs = 10000) : m_timeoutMs(timeoutMs) {}
    bool detect(const QString& path, double& frameRate, double& lengthSeconds) override;

private:
    int m_timeoutMs;
};

} // namespace ui
