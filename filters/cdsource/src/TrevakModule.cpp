// The Trevakflt module: the CD audio source and its status page. In a GUI process the source
// asks for its tracks with the track dialog when no track list was given.
#include "CdAudioSource.h"
#include "TrackDialog.h"
#include "filters/Uuids.h"

#include <QApplication>
#include <QThread>

using namespace filters;

namespace {

// Only the GUI thread of a widget application can show the dialog; elsewhere every track
// plays.
bool askTracks(int trackCount) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        trevak::moduleValues().selection.fill(true);
        return true;
    }
    return trevak::runTrackDialog(trackCount) == 1;
}

void onLoad() {
    trevak::setTrackQuestion(&askTracks);
}

} // namespace

const ModuleRegistration& tuvoModuleRegistration() {
    static const ModuleRegistration module{
        "Trevakflt",
        {{trevak::CLSID_CdAudioSource,
          trevak::kSourceName,
          MERIT_DO_NOT_USE,
          {{"Output",
            true,
            false,
            false,
            false,
            "Input",
            {{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE}},
            "audio/x-wav"}},
          nullptr,
          "tuvotrevaksource",
          "Source/Audio",
          "Reads the chosen audio tracks of a CD (or of a CUE/BIN disc image) as one seekable "
          "WAV byte stream",
          {{"device",
            "Drive to read: a /dev/sr* node or a .cue disc image (empty: the first "
            "drive found, or TUVO_CD_DEVICE)",
            ""},
           {"tracks",
            "Tracks to play, 1-based and separated by commas (empty: ask in a GUI "
            "process, else all)",
            ""},
           {"uri", "tuvocd://[device][#tracks]", ""}},
          &trevak::CdAudioSource::CreateInstance,
          {"tuvocd"},
          {}}},
        {{trevak::CLSID_TrevakPropertyPage, "Lantrel Trevak source Property Page",
          &trevak::StatusPage::create}},
        &onLoad};
    return module;
}
