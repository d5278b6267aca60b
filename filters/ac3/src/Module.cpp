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
            {.clsid = dorvane::CLSID_Ac3AudioDecoder,
             .name = dorvane::kAc3DecoderName,
             .merit = MERIT_PREFERRED + 10,
             .pins = {{.name = "Input",
                       .types = {{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3}},
                       // What the parser makes of AC-3 files and what DVD demultiplexers emit;
                       // the host gives both the DVD substream header the filter expects.
                       .platformCaps = "audio/x-ac3, framed=(boolean)true; audio/x-private1-ac3"},
                      {.name = "Output",
                       .output = true,
                       .types = {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}}},
             .factory = &dorvane::Ac3AudioDecoder::CreateInstance,
             .elementName = "dorvane",
             .category = "Codec/Decoder/Audio",
             .description = "Decodes Dolby AC-3 audio (DVD audio and AC-3 files) to 16-bit "
                            "stereo PCM, doubled in level, through the dorvane decoding engine"},
        },
        {},
        nullptr,
    };
    return module;
}
