#include "fcUtil.h"

#include <platform/Autostart.h>

// The XDG autostart entry stands in for the Run value; valueName names the entry file.
bool SetRunAtStartup(const QString& programPath, const QString& valueName, bool on) {
    return platform::setAutostartEntry(programPath, valueName, on);
}
