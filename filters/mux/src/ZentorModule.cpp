// The zentor module: the multiplexer filter and its property page.
#include "MuxPropertyPage.h"
#include "filters/Registration.h"
#include "filters/Uuids.h"
#include "gsthost/Host.h"
#include "trace/Trace.h"
#include "zentor/MuxFilter.h"

using namespace filters;

namespace {

void onLoad() {
    trace::setDebuggerOutput(&gsthost::moduleDebugOutput);
    TraceOut(0, "DllRegisterServer");
}

} // namespace

const ModuleRegistration& tuvoModuleRegistration() {
    // The registered types are the filter's own; the caps name the streams the pads really
    // carry (the output is an MPEG-1 system stream whatever its registered subtype says).
    static const ModuleRegistration module{
        "zentor",
        {{zentor::CLSID_HelvaneMP2MFilter,
          zentor::kMuxFilterName,
          MERIT_DO_NOT_USE,
          {{"Video Input",
            false,
            false,
            false,
            false,
            "",
            {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload}},
            "video/mpeg, mpegversion=(int){ 1, 2 }, systemstream=(boolean)false"},
           {"Audio Input",
            false,
            false,
            false,
            false,
            "",
            {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO}},
            "audio/mpeg, mpegversion=(int)1, layer=(int)[ 1, 2 ]"},
           {"MPEG Stream Output",
            true,
            false,
            false,
            false,
            "",
            {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}},
            "video/mpeg, mpegversion=(int)1, systemstream=(boolean)true"}},
          &zentor::HelvaneMP2MFilter::CreateInstance,
          "",
          "Codec/Muxer",
          "Interleaves an MPEG video and an MPEG audio elementary stream into an MPEG-1 system "
          "stream of 2324-byte packs at 1411200 bit/s, the layout of a video CD",
          {},
          nullptr,
          {},
          {}}},
        {{zentor::CLSID_MuxPropertyPage, "Helvane MPEG Mux Property Page",
          &zentor::MuxPropertyPage::create}},
        &onLoad};
    return module;
}
