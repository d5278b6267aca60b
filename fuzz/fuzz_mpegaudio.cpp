// Fuzz target of the audio information readers: any bytes read without a crash or a hang, and
// what comes back keeps the readers' promises.
#include "ID3v2.h"
#include "MPEGaudio.h"

#include <QBuffer>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_mpegaudio: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition)
        fail(what);
}

void checkTag(QBuffer& device, qint64 size) {
    TID3v2 tag;
    const bool read = tag.ReadTag(device);
    // ReadTag must succeed exactly when the buffer holds at least HeaderLength bytes, whatever
    // they contain, so a file without a tag still counts as read.
    check(read == (size >= TID3v2::HeaderLength), "ID3v2 read result against the file size");
    check(!device.isOpen(), "ID3v2 reader left the device open");
    // A tag size of zero stands for no tag; any other size covers at least the header and fits
    // inside the file.
    check(tag.tagSize() == 0 || (tag.tagSize() >= TID3v2::HeaderLength && tag.tagSize() <= size),
          "tag size outside the file");
    check(tag.present() || (tag.tagSize() == 0 && tag.titleBytes().isEmpty()),
          "tag values without a tag");
    const QByteArray title = tag.titleBytes();
    check(title.size() <= TID3v2::TitleBufferLength, "title longer than its buffer");
    // Bytes of 32 (space) and below count as padding: a non-empty title must begin and end with a
    // byte above 32.
    check(title.isEmpty() || (static_cast<unsigned char>(title.front()) > 32 &&
                              static_cast<unsigned char>(title.back()) > 32),
          "title not trimmed");
    check(tag.title().isEmpty() == title.isEmpty(), "title text and bytes disagree");
}

// Reads the same buffer twice with one reader, so leftovers from the first read would show up as a
// mismatch in the second.
void checkAudio(QBuffer& device, qint64 size) {
    TMPEGaudio reader;
    const bool read = reader.ReadInfo(device);
    check(!device.isOpen(), "audio reader left the device open");
    // The ID3v1 area takes 128 bytes, so a shorter file must be refused.
    if (size < 128)
        check(!read, "a file shorter than the ID3v1 area was read");
    const MpegFirstFrame frame = reader.firstFrame(); // a copy: the second read overwrites it
    const double seconds = reader.DurationSeconds();
    const quint16 kbps = reader.BitRateKbps();
    // Without a frame, every figure from an earlier read must be cleared: length, VBR header and
    // both tags.
    if (!frame.found) {
        check(reader.fileLength() == 0 && !reader.vbrHeader().present &&
                  reader.id3v2().tagSize() == 0 && reader.id3v2().title().isEmpty() &&
                  !reader.id3v1().exists(),
              "reader not reset without a frame");
        check(seconds == 0.0 && !reader.IsPlayable(), "figures without a frame");
        return;
    }
    check(reader.fileLength() == size, "file length");
    check(frame.position >= 0 && frame.position < TMPEGaudio::ScanPositions, "frame position");
    check(MpegFrameHeader::isHeader(frame.header.bytes.data()), "found frame fails the check");
    // The stored length must match what the header computes, be positive and fit in half a scan
    // block.
    check(frame.length == frame.header.frameLength() && frame.length > 0 &&
              frame.length <= TMPEGaudio::BlockSize / 2,
          "frame length");
    check(std::isfinite(seconds) && seconds >= 0.0, "duration");
    // A VBR header with a frame count may give an average rate, so the table rate is checked only
    // without one.
    if (!reader.vbrHeader().present || reader.vbrHeader().frames <= 0)
        check(kbps == frame.header.bitRateKbps() && kbps > 0, "table bit rate");
    // Playability follows these bounds exactly; for example, 128 kbps lasting 0.05 s is not
    // playable.
    check(reader.IsPlayable() == (kbps >= 8 && kbps <= 448 && seconds >= 0.1), "playable");

    // A second read of the same bytes by the same reader gives the same figures.
    const bool again = reader.ReadInfo(device);
    check(again == read && reader.firstFrame().found &&
              reader.firstFrame().position == frame.position && reader.BitRateKbps() == kbps &&
              reader.DurationSeconds() == seconds,
          "a second read differs");
}

} // namespace

// Both checks share one buffer; each reader must close it again, so the second reader starts from
// the same closed device.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer device;
    device.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkTag(device, qint64(size));
    checkAudio(device, qint64(size));
    return 0;
}
