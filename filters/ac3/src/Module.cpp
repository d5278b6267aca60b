// The dorvane module: one filter, ranked above the ordinary AC-3 decoders so that the
// platform's graph builder picks it for DVD audio and AC-3 files by itself.
#include "Ac3AudioDecoder.h"
#include "filters/Registration.h"
#include "filters/Uuids.h"

using namespace filters;

const ModuleRegistration& tuvoModuleRegistration() {
    static const ModuleRegistration module{
        "dorvane",
        {
            {dorvane::CLSID_Ac3AudioDecoder,
             dorvane::kAc3DecoderName,
             MERIT_PREFERRED + 10,
             {{"Input",
               false,
               false,
               false,
               false,
               "",
               {{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3}},
               // What the parser makes of AC-3 files and what DVD demultiplexers emit; the host
               // gives both the DVD substream header the filter expects.
               "audio/x-ac3, framed=(boolean)true; audio/x-private1-ac3"},
              {"Output", true, false, false, false, "", {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}, ""}},
             &dorvane::Ac3AudioDecoder::CreateInstance,
             "dorvane",
             "Codec/Decoder/Audio",
             "Decodes Dolby AC-3 audio (DVD audio and AC-3 files) to 16-bit stereo PCM, doubled "
             "in level, through the dorvane decoding engine",
             {},
             nullptr,
             {},
             {}},
        },
        {},
        nullptr,
    };
    return module;
}
