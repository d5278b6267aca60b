#pragma once
// The CD library: finds CD-ROM drives, opens one with read-method detection, reads its table of
// contents and raw 2352-byte CD-DA sectors. Commands travel as ASPI request blocks; on Linux
// the ASPI library never loads, so the pass-through emulation carries them to SG_IO devices
// and disc-image drives. Open handles live in a shared memory block, so several processes
// see the same handles; every handle operation holds the handle's named mutex.
#include "Aspi.h"
#include "ImageDrive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cdlib {

inline constexpr int kMaxHandles = 16;
inline constexpr int kMaxListedDevices = 8;
inline constexpr int kSharedBlockBytes = 1804;
inline constexpr int kOptionMsf = 36;

struct CdDevice {
    uint8_t adapter = 0;
    uint8_t target = 0;
    uint8_t lun = 0;
    char description[65] = {}; // "%s, %s v%s (%d:%d:%d)", cut to 64 characters
    char vendor[9] = {};
    char product[17] = {};
    char revision[5] = {};
    char vendorSpecific[21] = {};
};

struct CdDeviceList {
    int count = 0;
    CdDevice devices[kMaxListedDevices];
};

struct OpenRequest {
    uint8_t size = 12;
    uint8_t version = 1;
    uint8_t adapter = 0;
    uint8_t target = 0;
    uint8_t lun = 0;
    uint8_t readMethod = 0; // 0 detects; 1..8 as the read-method table
    int32_t tuning1 = 0;    // kept in the record, not used by the reads
    int32_t tuning2 = 0;
};

// The caller allocates it zero-filled, with `capacity` bytes at `data`.
struct AudioReadRequest {
    int32_t startLba = 0;
    uint32_t sectorCount = 0;
    uint32_t capacity = 0;   // bytes at `data`
    uint32_t bytesRead = 0;  // out
    uint32_t status = 0;     // out: 1 after a successful read
    uint32_t dataOffset = 0; // out: always 0
    uint8_t* data = nullptr;
};

bool CdLibStartup();
void CdLibShutdown();
bool ListCdDrives(CdDeviceList* list);
int OpenCdDrive(const OpenRequest* request); // handle 1..16, 0 on failure
bool CloseCdDrive(int handle);
bool SetCdOption(int handle, int option, int value);
int ReadCdToc(int handle, uint8_t* buffer); // 804 bytes; SS_COMP or SS_ERR
int ReadCdAudio(int handle, AudioReadRequest* request);

// Where the drives come from, taken at the next start-up that chooses the transport: these
// entries when set; else the environment variable TUVO_CD_DEVICE (the same ';'-separated entries);
// else every /dev/sr* node.
void ConfigureDrives(std::vector<DriveEntry> drives);
void ResetDriveConfiguration();

// The names of the shared objects get this prefix when TUVO_CDLIB_NAMESPACE is set (tests keep
// their processes apart with it). Removes every shared object of the current namespace.
void UnlinkSharedObjects();

// For diagnosis: the record of a handle as the shared block holds it (method, prepared flag).
struct HandleInfo {
    bool inUse = false;
    int readMethod = 0;
    bool prepared = false;
    bool restorePending = false;
};
HandleInfo InspectHandle(int handle);

} // namespace cdlib
