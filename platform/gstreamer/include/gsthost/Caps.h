#pragma once
// Media types ↔ caps. Known pairs:
//   video/mpeg mpegversion 1|2, systemstream false  ↔ Video/MPEG1Payload | Video/MPEG2_VIDEO
//   video/mpeg mpegversion 1|2, systemstream true   ↔ Stream/MPEG1System | Stream/MPEG2_PROGRAM
//   audio/mpeg mpegversion 1, layer 1|2 (3)          ↔ Audio/MPEG1AudioPayload (Audio/MP3)
//   audio/x-raw S16LE interleaved                    ↔ Audio/PCM with a 16-bit WAVEFORMATEX
//   video/x-raw YUY2 | BGR | BGRx                    ↔ Video/YUY2 | RGB24 | RGB32 with
//   VIDEOINFOHEADER audio/x-ac3, audio/x-private1-ac3                ↔ Audio/DOLBY_AC3 audio/x-wav
//   ↔ Stream/WAVE
// RGB rows arrive top-down as the platform stores them; the VIDEOINFOHEADER keeps a positive
// height, as the filters expect.
#include "filters/MediaType.h"
#include "filters/Registration.h"

#include <gst/gst.h>
#include <vector>

namespace gsthost {

// Fixed caps when the type carries its format block, else caps for the whole family (for
// templates); null when the type has no counterpart.
GstCaps* mediaTypeToCaps(const filters::MediaType& type);
// From the first structure of fixed caps; false when there is no counterpart.
bool capsToMediaType(const GstCaps* caps, filters::MediaType* type);
// The leading bytes of the designed sample layout that buffers of these caps lack, which the
// host puts in front of each buffer: AC-3 samples start with the 4-byte DVD audio substream
// header, of which framed AC-3 buffers carry nothing and DVD private-stream buffers only the
// first access unit pointer. Empty for every other stream.
std::vector<uint8_t> missingSampleHeader(const GstCaps* caps);
// The union over a pin's registered types; ANY when a type has no counterpart.
GstCaps* pinTypesToCaps(const std::vector<filters::RegPinType>& types);

// MERIT_DO_NOT_USE → NONE, UNLIKELY → MARGINAL, NORMAL → SECONDARY, PREFERRED → PRIMARY;
// an offset above a level is kept (MERIT_PREFERRED + 10 → PRIMARY + 10), below the next level.
int meritToRank(uint32_t merit);

} // namespace gsthost
