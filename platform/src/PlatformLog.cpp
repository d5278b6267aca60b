#include "PlatformLog.h"

namespace platform {
Q_LOGGING_CATEGORY(lcPlatform, "tuvo.platform",
                   QtInfoMsg) // debug lines on request (QT_LOGGING_RULES)
} // namespace platform
