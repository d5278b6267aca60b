#pragma once
// Where the program keeps its files on Linux. Designed Windows locations map here:
// the Windows directory -> configDir(), "C:\" files -> stateDir(), files beside the
// program that it writes -> dataDir(), read-only files beside the program -> shareDir().
#include <QString>

namespace platform {

QString configDir(); // $XDG_CONFIG_HOME or ~/.config
QString stateDir();  // $XDG_STATE_HOME/Tuvo_DVD or ~/.local/state/Tuvo_DVD
QString dataDir();   // $XDG_DATA_HOME/Tuvo_DVD or ~/.local/share/Tuvo_DVD
// $TUVO_SHARE_DIR, else <prefix>/share/Tuvo_DVD beside the executable when it exists, else the
// build tree's share folder for a program inside that tree.
QString shareDir();
QString runtimeDir(); // $XDG_RUNTIME_DIR, else a per-user folder under the temp folder
QString executableDir(); // folder of the running program; empty when unknown

QString iniFilePath();      // configDir()/TuvoDVD.ini
QString registryFilePath(); // configDir()/Tuvo_DVD/registry.ini
QString logFilePath();      // stateDir()/Tuvo_DVD.log

// Maps a designed path to this system: "C:\name" -> stateDir()/name,
// a bare name -> configDir()/name; any other path is returned with "\" turned into "/".
QString mapDesignedPath(const QString& designed);

// "COMn" -> /dev/ttyS(n-1); a /dev/... path is taken as it is; anything else unchanged.
QString serialDevice(const QString& portName);

// Creates the folder of a file path when missing. Returns false when it cannot.
bool ensureParentDir(const QString& filePath);

} // namespace platform
