#pragma once
// The platform layer's one logging category ("tuvo.platform").
#include <QLoggingCategory>

namespace platform {
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
} // namespace platform
