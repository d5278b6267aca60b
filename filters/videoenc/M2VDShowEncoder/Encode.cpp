/*
 * Holds one process-wide EncoderSettings record and the debug-messages flag behind a single mutex,
 * so each getter returns a copy taken under the lock and each setter replaces the whole value
 * under it.
 */
#include "Encode.h"

#include <mutex>

namespace vorant {
namespace {

std::mutex g_mutex;
EncoderSettings g_settings;
bool g_debugMessages = true;

} // namespace

EncoderSettings encoderSettings() {
    std::lock_guard lock(g_mutex);
    return g_settings;
}

void setEncoderSettings(const EncoderSettings& settings) {
    std::lock_guard lock(g_mutex);
    g_settings = settings;
}

bool debugMessages() {
    std::lock_guard lock(g_mutex);
    return g_debugMessages;
}

void setDebugMessages(bool on) {
    std::lock_guard lock(g_mutex);
    g_debugMessages = on;
}

} // namespace vorant
