// The source filter and its engine on pattern images, read through the reader's pin.
#include "CdAudioSource.h"
#include "CdTestImage.h"
#include "ImageDrive.h"
#include "platform/ShowMessage.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

using namespace trevak;
using namespace filters;

namespace {

class CdSourceTest : public ::testing::Test {
protected:
    // Each test gets names under this process's namespace, and leftovers from an earlier test are
    // unlinked first. Every message box is captured as "caption: text" and answered Ok, so nothing
    // waits for a user.
    void SetUp() override {
        const std::string ns = "tuvotest" + std::to_string(::getpid()) + "_";
        ::setenv("TUVO_CDLIB_NAMESPACE", ns.c_str(), 1);
        cdlib::UnlinkSharedObjects();
        platform::setMessageCaptureHook(
            [this](const QString& text, const QString& caption, platform::MessageButtons) {
                m_messages << caption + ": " + text;
                return platform::MessageResult::Ok;
            });
    }
    void TearDown() override {
        // The source is destroyed first, so it is gone before the hooks are cleared and its shared
        // names unlinked.
        m_source.reset();
        platform::setMessageCaptureHook({});
        setTrackQuestion(nullptr);
        cdlib::UnlinkSharedObjects();
    }

    // A source on a pattern image of the given tracks; null on failure (*result says why).
    CdAudioSource* open(const std::vector<uint32_t>& tracks, const std::string& selection,
                        const std::string& driveSettings = "", HRESULT* result = nullptr) {
        // Kept so expectedData can rebuild each track's starting sector.
        m_tracks = tracks;
        m_cue = cdtest::writePatternImage(m_dir.path(), "disc", tracks);
        HRESULT hr = E_FAIL;
        // driveSettings is appended to the cue path, for example ",bad=800-805" or ",reject=toc".
        auto filter = CdAudioSource::CreateInstance(
            {{"device", m_cue + driveSettings}, {"tracks", selection}, {"uri", ""}}, &hr);
        if (result)
            *result = hr;
        // Replacing m_source destroys any source from an earlier open in the same test.
        m_source.reset(static_cast<CdAudioSource*>(filter.release()));
        return m_source.get();
    }
    // The expected data bytes (after the header) of the chosen 1-based tracks.
    std::vector<uint8_t> expectedData(const std::vector<int>& chosen) const {
        std::vector<uint8_t> bytes;
        for (const int track : chosen) {
            // A track's first sector is the sum of the earlier tracks' lengths; with {300, 1200,
            // 500}, track 3 starts at 1500.
            uint32_t start = 0;
            for (int i = 0; i < track - 1; ++i)
                start += m_tracks[size_t(i)];
            for (uint32_t lba = start; lba < start + m_tracks[size_t(track - 1)]; ++lba)
                for (uint32_t i = 0; i < kSectorBytes; ++i)
                    bytes.push_back(cdtest::patternByte(lba, i));
        }
        return bytes;
    }
    std::vector<uint8_t> readAt(int64_t position, long length, long* got = nullptr) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        long read = 0;
        // SyncRead can return fewer bytes than asked near the end, so the vector is trimmed to the
        // count actually read.
        m_source->OutputPinPtr()->SyncRead(position, length, bytes.data(), &read);
        bytes.resize(size_t(read));
        if (got)
            *got = read;
        return bytes;
    }
    std::vector<uint8_t> readAll(long chunk) {
        std::vector<uint8_t> all;
        // Reads chunk after chunk until one comes back short. A stream ending on a chunk boundary
        // finishes with an empty read.
        for (int64_t at = 0;; at += chunk) {
            const std::vector<uint8_t> part = readAt(at, chunk);
            all.insert(all.end(), part.begin(), part.end());
            if (long(part.size()) < chunk)
                return all;
        }
    }

    cdtest::TempDir m_dir;
    std::string m_cue;
    std::vector<uint32_t> m_tracks;
    std::unique_ptr<CdAudioSource> m_source;
    QStringList m_messages;
};

// Little-endian 32-bit value at byte offset `at`, the byte order of the wave header fields.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The whole stream, read the way a parser reads it, is the header and the chosen tracks'
// sectors one after the other, across block swaps and prefetches.
TEST_F(CdSourceTest, StreamIsTheHeaderAndTheChosenTracks) {
    struct Case {
        std::vector<uint32_t> tracks;
        std::string selection;
        std::vector<int> chosen;
        long chunk;
    };
    const std::vector<Case> cases = {
        {{100, 900, 40, 700}, "2,4", {2, 4}, 4096}, // D crosses several blocks
        {{200, 300}, "", {1, 2}, 65536},            // under 750 sectors: one block
        {{100, 50}, "1", {1}, 1000},                // first track under the prefetch lead
        {{120, 30, 800}, "1,2,3", {1, 2, 3}, 176400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        ASSERT_TRUE(open(c.tracks, c.selection));
        const std::vector<uint8_t> data = expectedData(c.chosen);
        const std::vector<uint8_t> stream = readAll(c.chunk);
        ASSERT_EQ(stream.size(), 44 + data.size());
        EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), "RIFF");
        // The header stores the RIFF size (data + 36) at 4, the sample rate at 24 and the data
        // size at 40.
        EXPECT_EQ(le32(stream, 4), data.size() + 36);
        EXPECT_EQ(le32(stream, 24), 44100u);
        EXPECT_EQ(le32(stream, 40), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), stream.begin() + 44));
        const std::array<uint8_t, 44> header = waveHeader(uint32_t(data.size()));
        // A second read of the header alone, after the whole stream, must still match waveHeader
        // for the same data size.
        EXPECT_TRUE(std::equal(header.begin(), header.end(), readAt(0, 44).begin()));
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("; ").toStdString();
        m_source.reset();
    }
}

TEST_F(CdSourceTest, JumpsLandOnTheirBytesAndTheEndIsExact) {
    ASSERT_TRUE(open({300, 1200, 500}, "1,3"));
    const std::vector<uint8_t> data = expectedData({1, 3});
    const int64_t total = int64_t(44 + data.size());
    // The fixed seed gives the same 40 jumps on every run.
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        // Start positions lie in the data, from 44 to total - 1. A length of up to 20000 may run
        // past the end, where the read is cut to what remains.
        const int64_t at = 44 + int64_t(random() % data.size());
        const long length = long(1 + random() % 20000);
        const std::vector<uint8_t> got = readAt(at, length);
        ASSERT_EQ(int64_t(got.size()), std::min<int64_t>(length, total - at)) << at;
        ASSERT_TRUE(std::equal(got.begin(), got.end(), data.begin() + (at - 44))) << at;
    }
    // Track 3 starts right after track 1's sectors.
    EXPECT_EQ(readAt(44 + 300 * 2352, 1)[0], cdtest::patternByte(1500, 0));
    // At the end: nothing more; one byte further is refused.
    CdWaveStream& stream = m_source->stream();
    // Position and read go to the stream directly, under its lock, to test the end itself.
    stream.LockStream();
    EXPECT_EQ(stream.SetStreamPosition(uint64_t(total)), S_OK);
    uint32_t read = 1;
    uint8_t byte = 0;
    EXPECT_EQ(stream.ReadStream(&byte, 1, &read), S_OK);
    EXPECT_EQ(read, 0u);
    // A position exactly at the end is accepted and reads nothing, while one byte further gives
    // S_FALSE.
    EXPECT_EQ(stream.SetStreamPosition(uint64_t(total) + 1), S_FALSE);
    stream.UnlockStream();
    long got = -1;
    // A read starting 10 bytes before the end returns just those 10.
    readAt(total - 10, 100, &got);
    EXPECT_EQ(got, 10);
}

// A scratched range: each run that touches it fails three times, shows its message
// and leaves its bytes; the runs after it keep their places.
TEST_F(CdSourceTest, DamagedSectorsFailAfterThreeAttemptsAndTheStreamGoesOn) {
    ASSERT_TRUE(open({1000}, "1", ",bad=800-805"));
    // The log is cleared after open, so only the stream's reads are counted.
    cdlib::ImageDrive::clearCommandLog();
    const std::vector<uint8_t> stream = readAll(8192);
    const std::vector<uint8_t> data = expectedData({1});
    ASSERT_EQ(stream.size(), 44 + data.size());
    // Runs of 26 from the block start: the run holding 800..805 fails; the rest is the disc's.
    int failedReads = 0;
    for (const auto& cdb : cdlib::ImageDrive::commandLog()) {
        // The start sector is rebuilt from bytes 3 to 5, most significant first, and byte 8 is
        // taken as the sector count. A command counts when its range overlaps 800..805.
        const uint32_t lba = uint32_t(cdb[3]) << 16 | uint32_t(cdb[4]) << 8 | cdb[5];
        failedReads += cdb[0] == 0xBE && lba <= 805 && lba + cdb[8] > 800;
    }
    // Each failing run is tried three times, so the count is a multiple of three, and at least
    // three means some run failed.
    EXPECT_EQ(failedReads % 3, 0);
    EXPECT_GE(failedReads, 3);
    ASSERT_FALSE(m_messages.isEmpty());
    for (const QString& m : m_messages)
        EXPECT_EQ(m, "Lantrel Trevak: Disk read error!");
    // 780 = 30 * 26 is where the run holding the bad sectors starts; 832 is two runs later, and
    // the bytes between are not checked.
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 780 * 2352, stream.begin() + 44));
    EXPECT_TRUE(
        std::equal(data.begin() + 832 * 2352, data.end(), stream.begin() + 44 + 832 * 2352));
}

TEST_F(CdSourceTest, CreationResults) {
    HRESULT hr = S_OK;
    // No drive at all: the drive cannot be opened, and without a disc there is no filter.
    ASSERT_TRUE(cdtest::writePatternImage(m_dir.path(), "x", {10}).size());
    auto none = CdAudioSource::CreateInstance(
        {{"device", m_dir.path() + "/missing.cue"}, {"tracks", ""}, {"uri", ""}}, &hr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(hr, E_INVALIDARG);
    // The drive failure is reported under the caption "Lantrel Trevak", while the missing disc
    // below uses "Trevak".
    EXPECT_EQ(m_messages, QStringList{"Lantrel Trevak: Cant initialise CD drive"});
    m_messages.clear();

    // A drive whose TOC cannot be read: no disc.
    EXPECT_EQ(open({10}, "", ",reject=toc", &hr), nullptr);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(m_messages, QStringList{"Trevak: Disk not present in drive"});

    // The question cancelled.
    setTrackQuestion([](int) { return false; });
    EXPECT_EQ(open({10, 20}, "", "", &hr), nullptr);
    EXPECT_EQ(hr, E_ABORT);

    // The question answered: its selection makes the stream.
    setTrackQuestion([](int count) {
        // Selects only the last track: with two tracks that is track 2 of 20 sectors, hence 44 +
        // 20 * 2352 bytes below.
        moduleValues().selection.fill(false);
        moduleValues().selection[size_t(count - 1)] = true;
        return true;
    });
    ASSERT_NE(open({10, 20}, "", "", &hr), nullptr);
    EXPECT_EQ(m_source->stream().engine().totalLength(), 44u + 20 * 2352);
    EXPECT_EQ(moduleValues().trackCount.load(), 2);
    // The device text is padded with spaces to 16 characters.
    EXPECT_EQ(moduleValues().deviceText(), "Image drive     ");
}

TEST_F(CdSourceTest, ReadPositionAndTrackForTheStatusPage) {
    ASSERT_TRUE(open({100, 100}, "1,2"));
    struct Case {
        int64_t position;
        int track;
    };
    // Each read records its start position and the track found there. The cases fix the values in
    // the header and on both sides of the track 1/2 boundary at 44 + 235200.
    for (const Case c : {Case{0, 0}, Case{44, 0}, Case{45, 1}, Case{44 + 100 * 2352, 2},
                         Case{44 + 100 * 2352 - 1, 1}}) {
        readAt(c.position, 4);
        EXPECT_EQ(moduleValues().position.load(), c.position);
        EXPECT_EQ(moduleValues().track.load(), c.track) << c.position;
    }
}

TEST(SourceSettingsTest, UriWinsOverDeviceAndTracks) {
    std::string error;
    // With an empty uri, device and tracks are taken as given.
    auto s = parseSourceSettings({{"device", "/dev/sr0"}, {"tracks", "1"}, {"uri", ""}}, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->device, "/dev/sr0");
    EXPECT_EQ(*s->tracks, std::vector<int>{1});
    // A non-empty uri replaces both: its path becomes the device and its fragment the track list.
    s = parseSourceSettings({{"device", "/dev/sr0"}, {"uri", "tuvocd:///a/b.cue#2,4"}}, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->device, "/a/b.cue");
    EXPECT_EQ(*s->tracks, (std::vector<int>{2, 4}));
    // A bare scheme gives an empty device and leaves tracks unset.
    s = parseSourceSettings({{"uri", "tuvocd://"}}, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->device, "");
    EXPECT_FALSE(s->tracks);
    // Each is rejected: track 0, a non-number, another scheme and an empty list item.
    for (const char* bad : {"tuvocd://#0", "tuvocd://#x", "cdda://1", "tuvocd://#1,,2"})
        EXPECT_FALSE(parseSourceSettings({{"uri", bad}}, &error)) << bad;
}

} // namespace
