// The vorant module: the video encoder filter, its element properties (the settings of
// IVideoEncoderSettings) and its two pages.
#include "Encode.h"
#include "filters/Registration.h"
#include "filters/Uuids.h"
#include "gsthost/Host.h"
#include "m2vEncoderFilter.h"
#include "m2vEncoderFilterProp.h"
#include "trace/Trace.h"

#include <climits>

using namespace filters;
using vorant::EncoderSettings;

namespace {

// Runs on module load: trace output goes to the host's debugger channel before the first log line
// is written.
void onLoad() {
    trace::setDebuggerOutput(&gsthost::moduleDebugOutput);
    TraceLog(LOG_TRACE, 0, "DllRegisterServer");
}

// One element property per settings field.
template <int32_t EncoderSettings::*Field>
IntProperty setting(const char* name, const char* blurb, int32_t minimum, int32_t maximum) {
    // Builds one integer property for the given settings field. Its default is that field in a
    // default-constructed record (for example 1150000 for bitrate), its getter reads the shared
    // record and its setter writes one field back. The template parameter is a pointer to member,
    // so each instantiation is bound to exactly one field.
    return {name,
            blurb,
            minimum,
            maximum,
            EncoderSettings{}.*Field,
            [] { return vorant::encoderSettings().*Field; },
            [](int32_t value) {
                // Copies the whole record, changes only this field and stores it back, so the
                // other eight fields keep their current values.
                EncoderSettings s = vorant::encoderSettings();
                s.*Field = value;
                vorant::setEncoderSettings(s);
            }};
}

} // namespace

// Builds the registration on the first call, as a function-local static, and returns that same
// object on each later call. It declares one filter with two pins: an input taking YUY2 or BGR
// video of 1 to 4096 pixels each way, and an output of MPEG-1 or MPEG-2 video elementary streams.
// It also declares nine properties, one per settings field, with their ranges; two property pages;
// and onLoad as the load hook. The property ranges bound what an element user can store.
const ModuleRegistration& tuvoModuleRegistration() {
    static const ModuleRegistration module{
        "vorant",
        {{vorant::CLSID_M2VDSEncodeFilter,
          vorant::kEncoderFilterName,
          MERIT_DO_NOT_USE,
          {{"Input",
            false,
            false,
            false,
            false,
            "",
            {{MEDIATYPE_Video, GUID_NULL}},
            // Top-down rows as the platform stores them (see m2vEncoderFilter.h).
            "video/x-raw, format=(string){ YUY2, BGR }, width=(int)[ 1, 4096 ], "
            "height=(int)[ 1, 4096 ]"},
           {"Output",
            true,
            false,
            false,
            false,
            "",
            {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload}},
            "video/mpeg, mpegversion=(int){ 1, 2 }, systemstream=(boolean)false"}},
          &vorant::M2VDSEncodeFilter::CreateInstance,
          "",
          "Codec/Encoder/Video",
          "Encodes YUY2 or 24-bit BGR video to an MPEG-1 or MPEG-2 video elementary stream "
          "through the vorant encoding engine; the profile \"MPEG-1 Video CD\" (the default) "
          "makes a video CD stream",
          {},
          nullptr,
          {},
          {setting<&EncoderSettings::mpegVersion>("mpeg-version", "MPEG version (profile Custom)",
                                                  1, 2),
           setting<&EncoderSettings::profile>(
               "profile",
               "0 Custom, 1 MPEG-1 Video CD, 2 MPEG-2 S-VCD, 3 MPEG-2 4 MBits/s, 4 MPEG-2 8 "
               "MBits/s, 5 MPEG-2 16 MBits/s, 6 I-Frame Only, 7 I-Frame Only 422 Profile",
               0, 7),
           setting<&EncoderSettings::bitRate>("bitrate", "Bit rate in bit/s", 0, INT32_MAX),
           setting<&EncoderSettings::iFrameDistance>(
               "i-frame-distance", "Pictures from one I picture to the next", 0, 32767),
           setting<&EncoderSettings::pFrameDistance>(
               "p-frame-distance", "Pictures from one anchor picture to the next", 0, 32767),
           setting<&EncoderSettings::speed>("speed", "0 (low) to 11 (high)", 0, 11),
           setting<&EncoderSettings::motionEstimation>("motion-estimation",
                                                       "Motion estimation 0 to 3", 0, 3),
           setting<&EncoderSettings::frameRate>("frame-rate", "Frames per second", 1, 1000),
           setting<&EncoderSettings::interlaced>("interlaced", "1: encode fields", 0, 1)}}},
        {{vorant::CLSID_VideoPropertyPage, "Helvane MPEG Video Property Page",
          &vorant::VideoPropertyPage::create},
         {vorant::CLSID_VideoOptionsPage, "Helvane MPEG Video Options Page",
          &vorant::VideoOptionsPage::create}},
        &onLoad};
    return module;
}
