/*
 * Turns a ';'-separated drive list into DriveEntry records and emulates a CD drive from a cue
 * sheet and its binary file. load parses the sheet and opens the binary; open keeps that file,
 * while probe only checks it. execute logs each CDB in a log shared by all drives, then answers
 * INQUIRY, READ TOC, READ CD, READ (10), MODE SELECT and PAUSE from the image. Per-entry settings
 * can make chosen commands fail or chosen sectors unreadable. The block length set by MODE SELECT
 * decides whether READ (10) is served.
 */
#include "ImageDrive.h"

#include "Cdb.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cdlib {
namespace {

std::mutex g_logMutex;
// Holds every CDB of at least 6 bytes passed to any drive's execute, in arrival order, until
// clearCommandLog empties it.
std::vector<std::vector<uint8_t>> g_log; // guarded by g_logMutex

const std::set<std::string> kRejectable{"readcd", "read10", "page23", "modeselect", "pause", "toc"};

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() &&
           std::equal(tail.rbegin(), tail.rend(), s.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

std::optional<uint32_t> unsignedOf(const std::string& s, uint32_t limit) {
    // With at most ten digits, uint64_t cannot overflow before the limit check. An empty string, a
    // sign or a blank gives nullopt.
    if (s.empty() || s.size() > 10)
        return std::nullopt;
    uint64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > limit)
        return std::nullopt;
    return uint32_t(v);
}

std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

} // namespace

bool DriveEntry::isImage() const {
    return endsWith(path, ".cue");
}

std::optional<std::vector<DriveEntry>> parseDriveList(const std::string& text, std::string* error) {
    std::vector<DriveEntry> entries;
    const auto bad = [&](const std::string& what) -> std::optional<std::vector<DriveEntry>> {
        if (error)
            *error = what;
        return std::nullopt;
    };
    // Example: "/dev/sr0;disc.cue,port=1,target=2,reject=readcd+toc,bad=100-199+500" gives two
    // entries. The second has address 1:2:0, two rejected commands, and the sector ranges 100..199
    // and 500..500. Empty items between ';' are skipped.
    for (const std::string& item : split(text, ';')) {
        if (item.empty())
            continue;
        const std::vector<std::string> fields = split(item, ',');
        DriveEntry entry;
        entry.path = fields[0];
        if (entry.path.empty())
            return bad("drive without a path: \"" + item + "\"");
        for (size_t i = 1; i < fields.size(); ++i) {
            const size_t eq = fields[i].find('=');
            const std::string key = fields[i].substr(0, eq);
            // A setting without '=' gets an empty value, which unsignedOf refuses for port, target
            // and lun.
            const std::string value = eq == std::string::npos ? "" : fields[i].substr(eq + 1);
            if (key == "port" || key == "target" || key == "lun") {
                const auto n = unsignedOf(value, key == "port" ? 255 : 7);
                if (!n)
                    return bad("bad " + key + " in \"" + item + "\"");
                (key == "port"     ? entry.address.port
                 : key == "target" ? entry.address.target
                                   : entry.address.lun) = uint8_t(*n);
                entry.addressGiven = true;
            } else if (key == "reject") {
                for (const std::string& what : split(value, '+')) {
                    if (!kRejectable.count(what))
                        return bad("unknown command to reject: \"" + what + "\"");
                    entry.reject.insert(what);
                }
            } else if (key == "bad") {
                for (const std::string& range : split(value, '+')) {
                    const size_t dash = range.find('-');
                    const auto first = unsignedOf(range.substr(0, dash), 0xFFFFFF);
                    const auto last = dash == std::string::npos
                                          ? first
                                          : unsignedOf(range.substr(dash + 1), 0xFFFFFF);
                    // A single number is a one-sector range. Ranges are inclusive and limited to
                    // 24 bits.
                    if (!first || !last || *last < *first)
                        return bad("bad sector range \"" + range + "\"");
                    entry.badSectors.emplace_back(*first, *last);
                }
            } else {
                return bad("unknown drive setting \"" + key + "\"");
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

ImageDrive::ImageDrive(DriveEntry entry) : m_entry(std::move(entry)) {
    // These are 36 bytes of INQUIRY data: a 5-byte header with an additional length of 31, plus
    // space-padded vendor, product and revision fields of 8, 16 and 4 bytes at offsets 8, 16 and
    // 32.
    m_inquiry[0] = 5;    // CD-ROM
    m_inquiry[1] = 0x80; // removable
    m_inquiry[2] = 2;
    m_inquiry[3] = 2;
    m_inquiry[4] = 31; // additional length
    std::memcpy(&m_inquiry[8], "TUVO    ", 8);
    std::memcpy(&m_inquiry[16], "Image drive     ", 16);
    std::memcpy(&m_inquiry[32], "1.0 ", 4);
}

ImageDrive::~ImageDrive() {
    close();
}

std::vector<std::vector<uint8_t>> ImageDrive::commandLog() {
    std::lock_guard lock(g_logMutex);
    return g_log;
}

void ImageDrive::clearCommandLog() {
    std::lock_guard lock(g_logMutex);
    g_log.clear();
}

bool ImageDrive::load() {
    std::ifstream in(m_entry.path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    auto sheet = parseCueSheet(content, nullptr);
    if (!sheet)
        return false;
    std::string bin = sheet->binaryFile;
    // A relative name is joined to the sheet's folder. If the sheet path has no '/', the name
    // stays relative to the working directory.
    if (bin.empty() || bin[0] != '/') {
        const size_t slash = m_entry.path.rfind('/');
        if (slash != std::string::npos)
            bin = m_entry.path.substr(0, slash + 1) + bin;
    }
    const int fd = ::open(bin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The image must fit 24-bit sector addresses and reach past the last track's start. Example: a
    // binary of 1000 sectors plus 100 bytes gives lead-out 1000, the partial sector is never read,
    // and a last track starting at 1000 is refused.
    if (::fstat(fd, &st) != 0 || st.st_size / kSectorBytes > 0xFFFFFF ||
        uint64_t(st.st_size) / kSectorBytes <= sheet->tracks.back().startLba) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_sheet = std::move(*sheet);
    m_leadOut = uint32_t(uint64_t(st.st_size) / kSectorBytes);
    return true;
}

bool ImageDrive::probe() {
    std::lock_guard lock(m_mutex);
    // An open drive counts as present. Otherwise the image is loaded only to check it and the file
    // is closed again, while the parsed sheet stays in m_sheet.
    if (m_fd >= 0)
        return true;
    if (!load())
        return false;
    ::close(m_fd);
    m_fd = -1;
    return true;
}

bool ImageDrive::open() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        return true;
    // The block length is reset only on a real open, so an open call on a drive that is already
    // open keeps the MODE SELECT state. READ (10) fails until MODE SELECT sets 2352.
    m_blockLength = 2048; // a drive starts in its data-disc mode
    return load();
}

void ImageDrive::close() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ImageDrive::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

IoResult ImageDrive::execute(const uint8_t* cdb, int cdbLength, DataDirection, uint8_t* data,
                             uint32_t length, unsigned) {
    if (!cdb || cdbLength < 6)
        return IoResult::Failed;
    {
        // Logging happens before the open check, so commands sent to a closed drive also appear in
        // the log.
        std::lock_guard lock(g_logMutex);
        g_log.emplace_back(cdb, cdb + cdbLength);
    }
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return IoResult::InvalidHandle;
    const auto rejected = [&](const char* what) { return m_entry.reject.count(what) != 0; };
    const auto be32 = [&](int at) {
        return uint32_t(cdb[at]) << 24 | uint32_t(cdb[at + 1]) << 16 | uint32_t(cdb[at + 2]) << 8 |
               cdb[at + 3];
    };
    bool ok = false;
    switch (cdb[0]) {
    case 0x12: // INQUIRY
        if (data)
            std::memcpy(data, m_inquiry.data(), std::min<uint32_t>(length, 36));
        ok = true;
        break;
    case 0x43: // READ TOC
        ok = !rejected("toc") && cdbLength >= 10 && readToc(cdb, data, length);
        break;
    case 0xBE: // READ CD: sync, headers and user data of CD-DA are all audio
        ok = !rejected("readcd") && cdbLength >= 12 && (cdb[9] == 0x10 || cdb[9] == 0xF0) &&
             readSectors(be32(2), cdb[8], data, length);
        break;
    case 0x28: // READ (10): whole sectors only once the block length is a raw sector's
        ok = !rejected("read10") && cdbLength >= 10 && m_blockLength == kSectorBytes &&
             readSectors(be32(2), uint32_t(cdb[7]) << 8 | cdb[8], data, length);
        break;
    case 0x15: // MODE SELECT (6)
        ok = !rejected("modeselect") && modeSelect(cdb, data, length);
        break;
    case 0x4B: // PAUSE/RESUME
        ok = !rejected("pause");
        break;
    default: // vendor reads (0xD4, 0xD8) and everything else: invalid operation code
        break;
    }
    return ok ? IoResult::Ok : IoResult::Failed;
}

bool ImageDrive::readToc(const uint8_t* cdb, uint8_t* data, uint32_t length) {
    const bool msf = (cdb[1] & 0x02) != 0;
    const size_t descriptors = m_sheet.tracks.size() + 1;
    std::vector<uint8_t> answer(4 + 8 * descriptors, 0);
    // The length field counts the bytes after itself. With 2 tracks there are 3 descriptors, a
    // 28-byte answer, and 26 in bytes 0..1.
    const size_t dataLength = answer.size() - 2;
    answer[0] = uint8_t(dataLength >> 8);
    answer[1] = uint8_t(dataLength);
    answer[2] = uint8_t(m_sheet.tracks.front().number);
    answer[3] = uint8_t(m_sheet.tracks.back().number);
    for (size_t i = 0; i < descriptors; ++i) {
        const bool leadOut = i == m_sheet.tracks.size();
        const uint32_t lba = leadOut ? m_leadOut : m_sheet.tracks[i].startLba;
        uint8_t* d = &answer[4 + 8 * i];
        d[1] = leadOut || m_sheet.tracks[i].audio ? 0x10 : 0x14; // ADR 1; control: data track
        d[2] = leadOut ? 0xAA : uint8_t(m_sheet.tracks[i].number);
        if (msf) {
            // The MSF form adds 150 frames, so LBA 4653 becomes 4803 frames, written as 1, 4, 3 in
            // bytes 5..7 with byte 4 left at 0.
            const uint32_t frames = lba + 150;
            d[5] = uint8_t(frames / (60 * 75));
            d[6] = uint8_t(frames / 75 % 60);
            d[7] = uint8_t(frames % 75);
        } else {
            d[4] = uint8_t(lba >> 24);
            d[5] = uint8_t(lba >> 16);
            d[6] = uint8_t(lba >> 8);
            d[7] = uint8_t(lba);
        }
    }
    // The copy is cut to the smallest of the answer, the caller's buffer and the allocation length
    // in bytes 7..8, so an allocation of 4 returns only the header.
    const uint32_t allocation = uint32_t(cdb[7]) << 8 | cdb[8];
    if (!data)
        return false;
    std::memcpy(data, answer.data(),
                std::min<size_t>({answer.size(), size_t(length), size_t(allocation)}));
    return true;
}

bool ImageDrive::readSectors(uint32_t lba, uint32_t count, uint8_t* data, uint32_t length) {
    // The read fails when the buffer cannot hold every sector or the range passes the lead-out.
    // The 64-bit products cannot wrap.
    if (!data || uint64_t(count) * kSectorBytes > length || uint64_t(lba) + count > m_leadOut)
        return false;
    // Ranges are inclusive: with bad 100-199, 5 sectors from 95 read, but 6 sectors from 95 fail.
    for (const auto& [first, last] : m_entry.badSectors)
        if (lba <= last && lba + count > first)
            return false;
    const size_t bytes = size_t(count) * kSectorBytes;
    size_t done = 0;
    // pread may return fewer bytes than asked, so the loop continues from the new offset. End of
    // file or an error fails the read, leaving data partly filled.
    while (done < bytes) {
        const ssize_t n =
            ::pread(m_fd, data + done, bytes - done, off_t(uint64_t(lba) * kSectorBytes + done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool ImageDrive::modeSelect(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
    const uint32_t announced = cdb[4];
    if (!data || announced > length || announced < 4)
        return false;
    const uint32_t descriptorBytes = data[3];
    // With an 8-byte block descriptor, bytes 9..11 hold the block length. So modeSelectA's 00 09
    // 30 selects 2352, and modeSelectRestore's 00 08 00 selects 2048.
    if (descriptorBytes == 8 && announced >= 12) {
        const uint32_t block = uint32_t(data[9]) << 16 | uint32_t(data[10]) << 8 | data[11];
        if (block != 2048 && block != kSectorBytes)
            return false;
        // Each page is 2 header bytes plus its length byte, and its page code is the low 6 bits.
        // modeSelectB announces 20 bytes, and its page at 12 has length 6, so the walk stops at
        // 20.
        for (uint32_t at = 12; at + 2 <= announced; at += 2u + data[at + 1]) {
            if ((data[at] & 0x3F) == 0x23 && m_entry.reject.count("page23"))
                return false;
        }
        m_blockLength = block;
        return true;
    }
    // A parameter list without a block descriptor (the 8-byte form): the drive takes the block
    // length from the buffer the caller prepared when it lies within the transferred bytes.
    if (length >= 12 && data[10] == 0x09 && data[11] == 0x30)
        m_blockLength = kSectorBytes;
    return true;
}

} // namespace cdlib
