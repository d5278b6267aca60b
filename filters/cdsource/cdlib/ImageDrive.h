#pragma once
// The disc-image drive: a SCSI target of our own that answers the library's commands from a
// CUE/BIN image, the way a CD-ROM drive answers them from a disc. It can be told to reject
// chosen commands (as drives that lack READ CD or the vendor mode pages do) and to fail reads
// of chosen sectors (a scratched disc).
#include "CueSheet.h"
#include "ScsiDevice.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cdlib {

// What a drive of the drive list is. Written "path[,port=N][,target=N][,lun=N]
// [,reject=WHAT+WHAT...][,bad=FIRST-LAST...]"; WHAT is one of readcd, read10, page23,
// modeselect, pause, toc. A path ending in ".cue" is an image; anything else a device node.
struct DriveEntry {
    std::string path;
    bool addressGiven = false;
    ScsiAddress address;
    std::set<std::string> reject;
    std::vector<std::pair<uint32_t, uint32_t>> badSectors; // inclusive LBA ranges
    bool isImage() const;
};

// Drives separated by ';'; nullopt with *error for a malformed entry.
std::optional<std::vector<DriveEntry>> parseDriveList(const std::string& text, std::string* error);

class ImageDrive final : public ScsiDevice {
public:
    explicit ImageDrive(DriveEntry entry);
    ~ImageDrive() override;

    bool probe() override;
    const std::array<uint8_t, 36>& inquiry() const override { return m_inquiry; }
    ScsiAddress address() const override { return m_entry.address; }
    bool open() override;
    void close() override;
    bool isOpen() const override;
    IoResult execute(const uint8_t* cdb, int cdbLength, DataDirection direction, uint8_t* data,
                     uint32_t length, unsigned timeoutSeconds) override;

    // Every CDB any image drive of this process was sent, in order.
    static std::vector<std::vector<uint8_t>> commandLog();
    static void clearCommandLog();

private:
    bool load();
    bool readToc(const uint8_t* cdb, uint8_t* data, uint32_t length);
    bool readSectors(uint32_t lba, uint32_t count, uint8_t* data, uint32_t length);
    bool modeSelect(const uint8_t* cdb, const uint8_t* data, uint32_t length);

    DriveEntry m_entry;
    std::array<uint8_t, 36> m_inquiry{};
    mutable std::mutex m_mutex; // the device is reached from any thread of the library
    int m_fd = -1;              // the binary file while open
    CueSheet m_sheet;
    uint32_t m_leadOut = 0;        // sectors in the binary file
    uint32_t m_blockLength = 2048; // what READ (10) reads per block; MODE SELECT changes it
};

} // namespace cdlib
