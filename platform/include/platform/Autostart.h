#pragma once
// Start with the session: an XDG autostart entry $XDG_CONFIG_HOME/autostart/<name>.desktop.
#include <QString>

namespace platform {

QString autostartEntryPath(const QString& name);
// on: write the entry running programPath; off: delete it. False on an I/O error.
bool setAutostartEntry(const QString& programPath, const QString& name, bool on);
bool autostartEntryExists(const QString& name);

} // namespace platform
