// The kesprel module: the audio encoder filter, its element properties (the module's audio
// settings) and its property page.
#include "AudioFilter.h"
#include "AudioFilterProp.h"
#include "AudioSettings.h"
#include "filters/Registration.h"
#include "filters/Uuids.h"
#include "gsthost/Host.h"
#include "trace/Trace.h"

using namespace filters;

namespace {

// Sends the trace output to the host's module debug output when the module loads.
void onLoad() {
    trace::setDebuggerOutput(&gsthost::moduleDebugOutput);
}

// One element property per settings field.
template <int32_t brandol::AudioSettings::*Field>
IntProperty setting(const char* name, const char* blurb, int32_t minimum, int32_t maximum) {
    // The default of each property is the field of a default-constructed record; reads always go
    // to the module's current settings.
    return {name,
            blurb,
            minimum,
            maximum,
            brandol::AudioSettings{}.*Field,
            [] { return kesprel::audioSettings().*Field; },
            [](int32_t value) {
                // Copies the whole record, changes the one field and writes it back, so the other
                // fields keep their values.
                brandol::AudioSettings s = kesprel::audioSettings();
                s.*Field = value;
                kesprel::setAudioSettings(s);
            }};
}

// MPEG-1 rates, then the MPEG-2 low sampling frequencies.
#define KESPREL_RATES "rate=(int){ 32000, 44100, 48000, 16000, 22050, 24000 }"

} // namespace

// Built once, on the first call, and returned by reference. It registers one filter with its two
// pins, three element properties bounded only by their minimum and maximum, the property page and
// onLoad. The input caps admit interleaved 16-bit little-endian PCM of one or two channels at the
// six rates of KESPREL_RATES, and the output caps carry the same rates.
const ModuleRegistration& tuvoModuleRegistration() {
    static const ModuleRegistration module{
        "kesprel",
        {{kesprel::CLSID_AudioFilter,
          kesprel::kAudioFilterName,
          MERIT_NORMAL,
          {{"Audio Input",
            false,
            false,
            false,
            false,
            "",
            {{MEDIATYPE_Audio, GUID_NULL}},
            "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
            "channels=(int)[ 1, 2 ], " KESPREL_RATES},
           {"Audio Output",
            true,
            false,
            false,
            false,
            "",
            {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload}},
            "audio/mpeg, mpegversion=(int)1, layer=(int)[ 1, 3 ], channels=(int)[ 1, 2 "
            "], " KESPREL_RATES}},
          &kesprel::AudioFilter::CreateInstance,
          "",
          "Codec/Encoder/Audio",
          "Encodes 16-bit PCM to MPEG audio of layer 1, 2 or 3 through the brandol encoding "
          "engine; layer 2 at 224 kbit/s (the default) is the audio of a video CD",
          {},
          nullptr,
          {},
          {setting<&brandol::AudioSettings::layer>("layer", "MPEG audio layer", 1, 3),
           setting<&brandol::AudioSettings::bitRate>(
               "bitrate", "Bit rate in kbit/s, all channels (one of the layer's rates)", 8, 448),
           setting<&brandol::AudioSettings::mode>(
               "mode", "0 stereo, 1 joint stereo, 2 dual channel, 3 mono", 0, 3)}}},
        {{kesprel::CLSID_AudioFilterProp, "AudioEF Property Page",
          &kesprel::AudioFilterProp::create}},
        &onLoad};
    return module;
}
