// The CD library over the disc-image drive, detection included; the SG_IO request building.
#include "CdLib.h"

#include "CdTestImage.h"
#include "Cdb.h"
#include "CueSheet.h"
#include "NamedLock.h"
#include "SgDevice.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace cdlib;
using Bytes = std::vector<uint8_t>;

namespace {

// Each test gets its own shared-object namespace and a pattern image of three tracks of 300, 40
// and 500 sectors. As the TOC bytes below show, they start at LBA 0, 300 and 340, with the
// lead-out at 840.
class CdLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes apart. The variable is set in the
        // environment so the library, and any Holder child that inherits it, use the same
        // namespace.
        m_namespace = "tuvotest" + std::to_string(::getpid()) + "_";
        ::setenv("TUVO_CDLIB_NAMESPACE", m_namespace.c_str(), 1);
        // Starts from no shared objects under this namespace, so no handle or lock from an earlier
        // process is visible.
        UnlinkSharedObjects();
        m_cue = cdtest::writePatternImage(m_dir.path(), "disc", {300, 40, 500});
        ImageDrive::clearCommandLog();
    }
    void TearDown() override {
        // Shutdown comes before unlinking, so the library's own shared objects are gone before the
        // drive configuration is reset.
        CdLibShutdown();
        UnlinkSharedObjects();
        ResetDriveConfiguration();
    }

    // `settings` is appended to the cue path and must start with a comma, e.g. ",port=2,target=3";
    // the first parsed entry is returned.
    DriveEntry image(const std::string& settings = "") const {
        auto entries = parseDriveList(m_cue + settings, nullptr);
        return entries->front();
    }
    void startWith(std::vector<DriveEntry> drives) {
        ConfigureDrives(std::move(drives));
        // A failed ASSERT here returns only from this helper; the calling test body keeps running.
        ASSERT_TRUE(CdLibStartup());
    }
    // Method 0 leaves the choice to detection at the first read; TocAndAudioBytesAreTheImages sees
    // method 2 picked that way.
    static int openAt(uint8_t adapter, uint8_t target, uint8_t method = 0) {
        OpenRequest request;
        request.adapter = adapter;
        request.target = target;
        request.readMethod = method;
        request.tuning1 = 1;
        request.tuning2 = 3;
        return OpenCdDrive(&request);
    }
    // The buffer is zero-filled and exactly `count` sectors long, so capacity matches the request.
    static int read(int handle, int32_t lba, uint32_t count, std::vector<uint8_t>* data) {
        data->assign(count * kSectorBytes, 0);
        AudioReadRequest request;
        request.startLba = lba;
        request.sectorCount = count;
        request.capacity = uint32_t(data->size());
        request.data = data->data();
        return ReadCdAudio(handle, &request);
    }
    // Filters the image drive's command log by the first CDB byte, the opcode.
    static std::vector<Bytes> sent(uint8_t opcode) {
        std::vector<Bytes> found;
        for (const Bytes& cdb : ImageDrive::commandLog())
            if (cdb[0] == opcode)
                found.push_back(cdb);
        return found;
    }

    cdtest::TempDir m_dir;
    std::string m_namespace;
    std::string m_cue;
};

std::string describe(const CdDevice& d) {
    return std::to_string(d.adapter) + ":" + std::to_string(d.target) + ":" + std::to_string(d.lun);
}

// The device lists of drive layouts: listed addresses in adapter, target, LUN order.
TEST_F(CdLibTest, DriveListsOfLayouts) {
    struct Case {
        const char* name;
        std::vector<std::string> settings; // one drive each
        std::vector<std::string> listed;
    };
    // The nine-drive case lists only eight addresses, all on adapter 0; port and target settings
    // place drives elsewhere, and the listing sorts them by adapter, target, then LUN.
    const std::vector<Case> cases = {
        {"no drive", {}, {}},
        {"nine devices list eight",
         {"", "", "", "", "", "", "", "", ""},
         {"0:0:0", "0:1:0", "0:2:0", "0:3:0", "0:4:0", "0:5:0", "0:6:0", "0:7:0"}},
        {"port gap", {",port=2,target=3"}, {"2:3:0"}},
        {"LUNs and ports out of order",
         {",port=1,target=0", ",port=0,target=5,lun=2", ",port=0,target=5,lun=1"},
         {"0:5:1", "0:5:2", "1:0:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DriveEntry> drives;
        for (const std::string& s : c.settings)
            drives.push_back(image(s));
        startWith(drives);
        CdDeviceList list;
        ASSERT_TRUE(ListCdDrives(&list));
        std::vector<std::string> listed;
        for (int i = 0; i < list.count; ++i)
            listed.push_back(describe(list.devices[i]));
        EXPECT_EQ(listed, c.listed);
        // With no drive, opening 0:0 returns handle 0, the refusal value.
        if (c.listed.empty()) {
            EXPECT_EQ(openAt(0, 0), 0);
        }
        // Shut down per case, so the next startWith configures a fresh drive set.
        CdLibShutdown();
    }
}

TEST_F(CdLibTest, ListEntryCarriesInquiryStringsAndNeverAsksTheDriveAgain) {
    startWith({image(",port=2,target=3")});
    CdDeviceList list;
    ASSERT_TRUE(ListCdDrives(&list));
    ASSERT_EQ(list.count, 1);
    // Vendor, product and revision come padded to 8, 16 and 4 characters, as in the INQUIRY
    // fields.
    EXPECT_STREQ(list.devices[0].vendor, "TUVO    ");
    EXPECT_STREQ(list.devices[0].product, "Image drive     ");
    EXPECT_STREQ(list.devices[0].revision, "1.0 ");
    EXPECT_STREQ(list.devices[0].description, "TUVO    , Image drive      v1.0  (2:3:0)");
    // Opcode 0x12 is INQUIRY; the listing sent none, so the strings come from the probe at
    // startup.
    EXPECT_TRUE(sent(0x12).empty()); // INQUIRY was answered from the probe
}

TEST_F(CdLibTest, OpenRefusals) {
    std::vector<DriveEntry> drives;
    for (int i = 0; i < 17; ++i)
        drives.push_back(image(""));
    startWith(drives);
    // A bad request, an address with no drive.
    OpenRequest bad;
    // A size of 11, version 2 with size 12, a null request and adapter 5 with no drive are each
    // refused with handle 0.
    bad.size = 11;
    EXPECT_EQ(OpenCdDrive(&bad), 0);
    bad.size = 12;
    bad.version = 2;
    EXPECT_EQ(OpenCdDrive(&bad), 0);
    EXPECT_EQ(OpenCdDrive(nullptr), 0);
    EXPECT_EQ(openAt(5, 0), 0);

    // The same target twice: refused until the first closes.
    const int first = openAt(0, 0);
    ASSERT_NE(first, 0);
    EXPECT_EQ(openAt(0, 0), 0);
    ASSERT_TRUE(CloseCdDrive(first));
    // Closing the same handle a second time fails.
    EXPECT_FALSE(CloseCdDrive(first));
    const int again = openAt(0, 0);
    EXPECT_NE(again, 0);

    // Sixteen handles at most; the 17th drive exists but finds no slot.
    std::vector<int> handles{again};
    for (int i = 1; i < 16; ++i) {
        // i/8 and i%8 walk targets 0 to 7 of adapters 0 and 1; with `again` at 0:0 that makes
        // sixteen handles.
        handles.push_back(openAt(uint8_t(i / 8), uint8_t(i % 8)));
        ASSERT_NE(handles.back(), 0) << i;
    }
    // The seventeenth drive, at 2:0, gets no slot until handles[3] closes, and then reuses that
    // slot's handle number.
    EXPECT_EQ(openAt(2, 0), 0);
    ASSERT_TRUE(CloseCdDrive(handles[3]));
    EXPECT_EQ(openAt(2, 0), handles[3]);
    // Handle 0, a handle past the sixteen slots and a negative handle are all errors.
    for (const int h : {0, 17, -1})
        EXPECT_EQ(ReadCdToc(h, std::vector<uint8_t>(kTocBytes).data()), SS_ERR);
}

TEST_F(CdLibTest, TocAndAudioBytesAreTheImages) {
    startWith({image()});
    const int h = openAt(0, 0);
    ASSERT_NE(h, 0);
    // MSF off: the descriptors carry LBAs. Length 34 is 2 bytes of header plus four 8-byte
    // descriptors: tracks 1 to 3 and lead-out 0xAA.
    ASSERT_TRUE(SetCdOption(h, kOptionMsf, 0));
    std::vector<uint8_t> toc(kTocBytes, 0);
    ASSERT_EQ(ReadCdToc(h, toc.data()), SS_COMP);
    const Bytes expectedToc = {0, 34,   1, 3,  0, 0x10, 1,    0,  0, 0,    0, 0,
                               0, 0x10, 2, 0,  0, 0,    1,    44, 0, 0x10, 3, 0,
                               0, 0,    1, 84, 0, 0x10, 0xAA, 0,  0, 0,    3, 72};
    EXPECT_EQ(Bytes(toc.begin(), toc.begin() + 36), expectedToc);
    std::vector<uint8_t> data;
    // Sectors 298 to 323 cross the boundary from track 1 to track 2 at 300; every 97th byte is
    // checked against the pattern.
    ASSERT_EQ(read(h, 298, 26, &data), SS_COMP);
    for (uint32_t s = 0; s < 26; ++s)
        for (uint32_t i = 0; i < kSectorBytes; i += 97)
            ASSERT_EQ(data[s * kSectorBytes + i], cdtest::patternByte(298 + s, i)) << s << " " << i;
    EXPECT_EQ(InspectHandle(h).readMethod, 2);  // the first method of the detection order
    // 830 + 26 runs past the lead-out at 840, so the whole read fails.
    EXPECT_EQ(read(h, 830, 26, &data), SS_ERR); // beyond the lead-out
}

TEST_F(CdLibTest, ShortReadBufferIsRefusedBeforeAnyCommand) {
    startWith({image()});
    const int h = openAt(0, 0);
    ASSERT_NE(h, 0);
    ImageDrive::clearCommandLog();
    // One byte short of two sectors: the request is refused with status 0, and nothing reaches the
    // drive.
    std::vector<uint8_t> data(2 * kSectorBytes - 1);
    AudioReadRequest request;
    request.sectorCount = 2;
    request.capacity = uint32_t(data.size());
    request.data = data.data();
    EXPECT_EQ(ReadCdAudio(h, &request), SS_ERR);
    EXPECT_EQ(request.status, 0u);
    EXPECT_TRUE(ImageDrive::commandLog().empty());
}

// A drive without READ CD and without the vendor page: methods 2, 1 and 8 fail, method 4
// reads after one block-length MODE SELECT, and closing restores the block length once.
TEST_F(CdLibTest, DetectionPicksReadTenAfterOneModeSelectAndRestoresOnce) {
    startWith({image(",reject=readcd+page23")});
    const int h = openAt(0, 0);
    ASSERT_NE(h, 0);
    ImageDrive::clearCommandLog();
    std::vector<uint8_t> data;
    ASSERT_EQ(read(h, 10, 3, &data), SS_COMP);
    EXPECT_EQ(data[5 * 1 + kSectorBytes], cdtest::patternByte(11, 5));
    EXPECT_EQ(InspectHandle(h).readMethod, 4);
    ASSERT_EQ(read(h, 20, 26, &data), SS_COMP);

    const Bytes modeSelectA = {0x15, 0, 0, 0, 0x0C, 0};
    const Bytes pageSelect = {0x15, 0x10, 0, 0, 0x14, 0};
    const Bytes read10 = {0x28, 0, 0, 0, 0, 10, 0, 0, 3, 0};
    std::vector<Bytes> expected;
    // Each method makes three attempts. READ CD with 0xF0 is method 2, with 0x10 method 1; the
    // refused 20-byte page select is method 8. Method 4 then sends one 12-byte MODE SELECT and its
    // READ(10).
    for (int i = 0; i < 3; ++i)
        expected.push_back({0xBE, 0, 0, 0, 0, 10, 0, 0, 3, 0xF0, 0, 0});
    for (int i = 0; i < 3; ++i)
        expected.push_back({0xBE, 0, 0, 0, 0, 10, 0, 0, 3, 0x10, 0, 0});
    for (int i = 0; i < 3; ++i)
        expected.push_back(pageSelect); // the first of the two is refused each time
    expected.push_back(modeSelectA);
    expected.push_back(read10);
    // The second read needs no further MODE SELECT: preparation ran once, and the method stays 4.
    expected.push_back({0x28, 0, 0, 0, 0, 20, 0, 0, 26, 0});
    EXPECT_EQ(ImageDrive::commandLog(), expected);

    ImageDrive::clearCommandLog();
    ASSERT_TRUE(CloseCdDrive(h));
    // The restore's command bytes equal modeSelectA's; only its parameter data differs, as
    // CommandBytes shows.
    EXPECT_EQ(ImageDrive::commandLog(), std::vector<Bytes>{modeSelectA});
}

TEST_F(CdLibTest, DetectionFailingEverywhereDetectsAgainOnTheNextRead) {
    // With READ CD and READ(10) both refused every method fails, the handle keeps method 0, and
    // the next read restarts detection at method 2.
    startWith({image(",reject=readcd+read10")});
    const int h = openAt(0, 0);
    std::vector<uint8_t> data;
    EXPECT_EQ(read(h, 0, 1, &data), SS_ERR);
    EXPECT_EQ(InspectHandle(h).readMethod, 0);
    ImageDrive::clearCommandLog();
    EXPECT_EQ(read(h, 0, 1, &data), SS_ERR);
    EXPECT_EQ(ImageDrive::commandLog().front()[0], 0xBE); // method 2 again
}

// Each fixed method over two reads: its preparation runs once, before the first read (the
// vendor reads fail on this drive, the preparation still counts), and the restore at close
// only for the block-length methods.
TEST_F(CdLibTest, FixedMethodsPrepareOnceAndRestoreForBlockLength) {
    struct Case {
        uint8_t method;
        std::vector<uint8_t> opcodes;
        bool restores;
    };
    // Opcodes per method over two reads: 0x15 is MODE SELECT, 0x28 READ(10), 0x4B the pause
    // command, 0xD8 and 0xD4 the vendor reads. Method 8 sends the two-part B select, and method 7
    // pauses and selects before reading.
    const std::vector<Case> cases = {
        {1, {0xBE, 0xBE}, false},       {2, {0xBE, 0xBE}, false},
        {3, {0x15, 0x28, 0x28}, true},  {8, {0x15, 0x15, 0x28, 0x28}, true},
        {5, {0x4B, 0xD8, 0xD8}, false}, {7, {0x4B, 0x15, 0xD4, 0xD4}, false},
    };
    startWith({image()});
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.method));
        const int h = openAt(0, 0, c.method);
        ASSERT_NE(h, 0);
        ImageDrive::clearCommandLog();
        std::vector<uint8_t> data;
        // This image drive refuses the vendor reads of methods 5 and 7, but their preparation is
        // still sent once.
        const int expected = c.method == 5 || c.method == 7 ? SS_ERR : SS_COMP;
        EXPECT_EQ(read(h, 0, 1, &data), expected);
        EXPECT_EQ(read(h, 1, 1, &data), expected);
        std::vector<uint8_t> opcodes;
        for (const Bytes& cdb : ImageDrive::commandLog())
            opcodes.push_back(cdb[0]);
        EXPECT_EQ(opcodes, c.opcodes);
        ImageDrive::clearCommandLog();
        CloseCdDrive(h);
        // Only methods 3 and 8 send a MODE SELECT at close; method 7's preparation select has no
        // restore.
        EXPECT_EQ(sent(0x15).size(), c.restores ? 1u : 0u);
    }
}

TEST(CdbTest, CommandBytes) {
    struct Case {
        const char* name;
        Bytes cdb;
        Bytes expected;
    };
    // Worked bytes: method 1 places LBA 0x123456 big-endian in bytes 3 to 5; method 2 differs only
    // by 0xF0 in byte 9; LUN 1 for method 4 sets byte 1 to 32, the LUN shifted into bits 5 to 7;
    // method 5 carries the count in bytes 8 and 9 of a 12-byte CDB; the TOC allocation is 0x0324 =
    // 804 bytes.
    const std::vector<Case> cases = {
        {"inquiry", inquiryCdb(), {0x12, 0, 0, 0, 0x64, 0}},
        {"toc lba", readTocCdb(false), {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}},
        {"toc msf", readTocCdb(true), {0x43, 2, 0, 0, 0, 0, 0, 0x03, 0x24, 0}},
        {"method 1",
         readCdb(1, 0x123456, 26, 0),
         {0xBE, 0, 0, 0x12, 0x34, 0x56, 0, 0, 26, 0x10, 0, 0}},
        {"method 2", readCdb(2, 300, 5, 0), {0xBE, 0, 0, 0, 1, 44, 0, 0, 5, 0xF0, 0, 0}},
        {"method 4 lun 1", readCdb(4, 1, 2, 1), {0x28, 32, 0, 0, 0, 1, 0, 0, 2, 0}},
        {"method 5", readCdb(5, 1, 2, 0), {0xD8, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0}},
        {"method 6", readCdb(6, 1, 2, 0), {0xD4, 0, 0, 0, 0, 1, 0, 0, 2, 0}},
        {"pause", pauseCommand().cdb, {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"A", modeSelectA().data, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 9, 0x30}},
        {"B1", modeSelectB()[0].data, {0, 0,    0,    8, 0, 0, 0, 0, 0, 0,
                                       9, 0x30, 0x23, 6, 0, 0, 0, 0, 0, 0x80}},
        {"B2", modeSelectB()[1].data, {0, 0,    0, 8, 0,    0, 0, 0, 0, 0,
                                       9, 0x30, 1, 6, 0x20, 7, 0, 0, 0, 0}},
        {"C", modeSelectC().cdb, {0x15, 0x10, 0, 0, 8, 0}},
        {"R", modeSelectRestore().data, {0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0, 8, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cdb, c.expected) << c.name;
    // Restore and A share a command but carry different flags, 0x44 and 0x40.
    EXPECT_EQ(modeSelectRestore().flags, 0x44);
    EXPECT_EQ(modeSelectA().flags, 0x40);
}

TEST(SgIoTest, RequestCarriesTheSrbsCommandDirectionAndTimeout) {
    struct Case {
        uint8_t flags;
        Bytes cdb;
        uint32_t length;
        int direction;
    };
    // Direction follows the flags. For 0x40 it follows the command: MODE SELECT sends data, and a
    // command with no data gets SG_DXFER_NONE.
    const std::vector<Case> cases = {
        {0x48, readCdb(2, 0, 1, 0), 2352, SG_DXFER_FROM_DEV},
        {0x10, modeSelectA().cdb, 12, SG_DXFER_TO_DEV},
        {0x40, modeSelectA().cdb, 12, SG_DXFER_TO_DEV}, // unspecified, sends for MODE SELECT
        {0x40, pauseCommand().cdb, 0, SG_DXFER_NONE},
        {0x44, modeSelectRestore().cdb, 12, SG_DXFER_TO_DEV},
    };
    for (const Case& c : cases) {
        // The buffer is one byte longer than `length`, so dxfer_len is shown to come from the
        // length argument.
        std::vector<uint8_t> data(c.length + 1);
        uint8_t sense[32];
        const sg_io_hdr_t h =
            buildSgIoHeader(c.cdb.data(), int(c.cdb.size()), directionOfFlags(c.flags), data.data(),
                            c.length, 5, sense, sizeof sense);
        EXPECT_EQ(h.interface_id, 'S');
        EXPECT_EQ(h.dxfer_direction, c.direction) << int(c.flags);
        EXPECT_EQ(h.dxfer_len, c.length);
        EXPECT_EQ(h.cmd_len, c.cdb.size());
        EXPECT_EQ(Bytes(h.cmdp, h.cmdp + h.cmd_len), c.cdb);
        // The timeout of 5 becomes 5000, in the milliseconds SG_IO expects.
        EXPECT_EQ(h.timeout, 5000u);
        EXPECT_EQ(h.sbp, sense);
        EXPECT_EQ(h.mx_sb_len, 32);
    }
    // Fixed-format sense with key 6, UNIT ATTENTION, and additional sense code 0x28 in byte 12
    // reads as a media change; sb_len_wr 18 covers byte 12.
    uint8_t sense[32] = {0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x28, 0};
    sg_io_hdr_t h{};
    h.sbp = sense;
    h.sb_len_wr = 18;
    EXPECT_TRUE(senseSaysMediaChanged(h));
    sense[12] = 0x3A; // medium not present
    EXPECT_FALSE(senseSaysMediaChanged(h));
}

TEST(DriveListTest, SettingsAndRefusals) {
    std::string error;
    // Drives are separated by ';' and settings by ','; "bad=5-9+20" gives two ranges.
    auto entries = parseDriveList("/a.cue,port=2,target=3,lun=1,reject=readcd+page23,bad=5-9+20;"
                                  "/dev/sr0",
                                  &error);
    ASSERT_TRUE(entries) << error;
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_TRUE((*entries)[0].isImage());
    EXPECT_FALSE((*entries)[1].isImage());
    EXPECT_EQ((*entries)[0].address.port, 2);
    EXPECT_EQ((*entries)[0].address.lun, 1);
    EXPECT_EQ((*entries)[0].reject, (std::set<std::string>{"readcd", "page23"}));
    EXPECT_EQ((*entries)[0].badSectors.size(), 2u);
    // Refused: target 8, an unknown reject name, a reversed range, an unknown setting, and
    // settings with no path.
    for (const char* bad :
         {"/a.cue,target=8", "/a.cue,reject=eject", "/a.cue,bad=9-5", "/a.cue,speed=2", ",port=1"})
        EXPECT_FALSE(parseDriveList(bad, &error)) << bad;
}

TEST(CueSheetTest, ReadsTracksAndRefusesWhatTheDriveCannotServe) {
    std::string error;
    // Track 1's INDEX 01 at 00:02:00 is 2*75 = 150; track 2's 01:00:74 is 60*75 + 74 = 4574. A
    // CRLF line and a quoted name with a space are accepted.
    const auto sheet =
        parseCueSheet("REM x\nFILE \"my disc.bin\" BINARY\r\n TRACK 01 AUDIO\n"
                      "  INDEX 00 00:00:00\n  INDEX 01 00:02:00\n TRACK 02 MODE1/2352\n"
                      "  INDEX 01 01:00:74\n",
                      &error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_EQ(sheet->binaryFile, "my disc.bin");
    ASSERT_EQ(sheet->tracks.size(), 2u);
    EXPECT_EQ(sheet->tracks[0].startLba, 150u);
    EXPECT_EQ(sheet->tracks[1].startLba, 60u * 75 + 74);
    EXPECT_FALSE(sheet->tracks[1].audio);
    // Refused: empty text, no FILE, no INDEX 01, 60 seconds, tracks out of order, a later track
    // starting earlier, a WAVE file, two FILE lines.
    for (const char* bad :
         {"", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", "FILE a BINARY\nTRACK 01 AUDIO\n",
          "FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n",
          "FILE a BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:01:00\n",
          "FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 00:09:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n",
          "FILE a WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "FILE a BINARY\nFILE b BINARY\n"})
        EXPECT_FALSE(parseCueSheet(bad, &error)) << bad;
}

// ---- two processes ----

// Runs the holder program with the test's namespace and drives; talks to it over pipes.
class Holder {
public:
    // The parent writes commands into `in` and reads answers from `out`; the child takes these
    // ends as stdin and stdout. The child inherits the test's namespace variable and gets the
    // image as TUVO_CD_DEVICE.
    Holder(const std::string& cue) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::setenv("TUVO_CD_DEVICE", cue.c_str(), 1);
            // TUVO_BUILD_DIR must be set, because a null getenv result would be used here. If exec
            // fails, the child exits with 127.
            const std::string program = std::string(std::getenv("TUVO_BUILD_DIR")) +
                                        "/filters/cdsource/tests/trevak_cd_holder";
            ::execl(program.c_str(), program.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_to = ::fdopen(in[1], "w");
        m_from = ::fdopen(out[0], "r");
    }
    // Killing and reaping the child drops whatever it still holds before the streams close.
    ~Holder() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_to)
            std::fclose(m_to);
        if (m_from)
            std::fclose(m_from);
    }
    // Sends one line and waits for one line back, with its newline stripped; at end of stream the
    // answer is empty.
    std::string ask(const std::string& line) {
        std::fprintf(m_to, "%s\n", line.c_str());
        std::fflush(m_to);
        char answer[128] = {};
        if (!std::fgets(answer, sizeof answer, m_from))
            return "";
        return std::string(answer, std::strcspn(answer, "\n"));
    }
    void kill9() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // Marks the child as gone, so the destructor does not signal a reaped pid.
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    FILE* m_to = nullptr;
    FILE* m_from = nullptr;
};

TEST_F(CdLibTest, SecondProcessSeesTheFirstsHandleUntilItClosesOrDies) {
    Holder holder(m_cue);
    // The holder's open gives handle 1, and its drive at 0:0 is then refused in this process
    // across the process boundary.
    ASSERT_EQ(holder.ask("open"), "1");
    startWith({image()});
    EXPECT_EQ(openAt(0, 0), 0);
    ASSERT_EQ(holder.ask("close"), "closed");
    const int h = openAt(0, 0);
    EXPECT_NE(h, 0);
    ASSERT_TRUE(CloseCdDrive(h));

    // After this process closes h, the holder's next open gets the same handle number, so both
    // processes share the slots.
    ASSERT_EQ(holder.ask("open"), std::to_string(h));
    EXPECT_EQ(openAt(0, 0), 0);
    holder.kill9();
    // SIGKILL gives the holder no chance to close, yet its slot no longer blocks the open.
    EXPECT_NE(openAt(0, 0), 0);
}

TEST_F(CdLibTest, DeadHolderOfASlotMutexDoesNotWedgeTheNextWait) {
    Holder holder(m_cue);
    ASSERT_EQ(holder.ask("lock CDLIB32_getCDHandle"), "locked");
    NamedLock lock;
    ASSERT_TRUE(lock.open(m_namespace + "CDLIB32_getCDHandle"));
    // The 300 ms wait fails because the live holder keeps the named lock.
    EXPECT_FALSE(lock.wait(std::chrono::milliseconds(300)));
    holder.kill9();
    const auto start = std::chrono::steady_clock::now();
    // The wait after the kill must succeed in under 10 s rather than block on the dead owner, and
    // the open afterwards shows the slot lock is usable again.
    ASSERT_TRUE(lock.wait(std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    lock.release();
    startWith({image()});
    EXPECT_NE(openAt(0, 0), 0);
}

} // namespace
