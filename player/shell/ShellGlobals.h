#pragma once
// Process-wide values of the player shell, all reset by TfrmMain::FormCreate.
#include "CommandRules.h"

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

extern bool SeekDragging;      // the progress bar is being dragged
extern bool LearningRemoteKey; // the options dialog waits for a remote code
// RemoteLocked, RemoteLockStart and RemoteLastPacket: remote packets are ignored until the
// lock-out delay ends; times in ms on the monotonic clock TfrmMain::RemoteClock.
extern commands::RemoteLockout RemoteLock;
extern QString LastRemoteCode; // code text of the last remote packet
extern bool ExitRequested;     // the remote Exit key asked the next media-timer tick to close
extern bool MainLoopRunning;   // set by main() around the application's main loop

// The application title; the single-instance name is derived from it.
inline constexpr const char* ApplicationTitle = "Tuvo_DVD";
