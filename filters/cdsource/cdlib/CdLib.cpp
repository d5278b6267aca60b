/*
 * Gives processes access to CD drives through either a dynamically loaded ASPI library or a
 * pass-through emulation, and keeps one record per open handle in a POSIX shared-memory block that
 * every process maps. CdLibStartup and CdLibShutdown are counted per process and serialized across
 * processes by a named main lock. The first startup picks the transport, maps the block and opens
 * one named lock per slot. OpenCdDrive hands out handles slot+1 under a named open lock, and every
 * other handle call takes that slot's lock through SlotGuard. Audio reads use the method stored in
 * the record, or try a fixed order of methods and reject buffers still holding a 0xAA fill.
 */
#include "CdLib.h"

#include "Cdb.h"
#include "NamedLock.h"
#include "PassThrough.h"
#include "SgDevice.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cdlib {
namespace {

using namespace std::chrono_literals;

// One handle slot of the shared block (108 bytes at 8 + 108 × slot).
struct HandleRecord {
    // Other processes map the same block, so field order and sizes must not change. The
    // static_assert below pins the record at 108 bytes.
    uint8_t adapter;
    uint8_t target;
    uint8_t lun;
    uint8_t readMethod; // 0 = detect
    // Nonzero marks the slot taken. OpenCdDrive and SlotGuard both check it, and zeroing the
    // record frees the slot.
    int32_t inUse;
    // Set through SetCdOption with kOptionMsf; ReadCdToc passes it to readTocCdb as a flag.
    int32_t msf;
    // Set once prepare's setup commands succeed. restore clears it, and so does each method that
    // detection tries.
    int32_t prepared;
    // The process that opened the handle, so that a handle whose process died is taken back;
    // in bytes the layout otherwise leaves zero.
    int32_t ownerPid;
    uint8_t unused[68];
    int32_t readRoutine;    // the method whose read runs; 0 = detection
    int32_t restoreRoutine; // 1 = restore MODE SELECT at close; 0 = none
    int32_t tuning1;
    int32_t tuning2;
    int32_t unused2;
};
static_assert(sizeof(HandleRecord) == 108);

struct SharedBlock {
    int32_t size;
    int32_t version;
    HandleRecord records[kMaxHandles];
    int32_t mutexRefs[kMaxHandles]; // the slot mutexes live under their names; unused here
    int32_t nextSlot;
};
static_assert(sizeof(SharedBlock) == kSharedBlockBytes);

enum class Transport { None, Aspi, PassThrough };
enum : int32_t { kNoRestore = 0, kRestoreR = 1 };

struct Library {
    std::mutex mutex; // this process's view of the state below
    // Successful startups in this process not yet matched by a shutdown. 0 means nothing is mapped
    // and every handle call fails.
    int startCount = 0;
    Transport transport = Transport::None;
    void* aspiModule = nullptr;
    GetSupportInfoFn getSupportInfo = nullptr;
    SendCommandFn sendCommand = nullptr;
    PassThrough passThrough;
    SharedBlock* block = nullptr;
    std::array<NamedLock, kMaxHandles> slotLocks;
    NamedLock openLock;
    // When set, this list replaces both TUVO_CD_DEVICE and the /dev scan in driveSources.
    std::optional<std::vector<DriveEntry>> configured;
};

Library& lib() {
    static Library* instance = new Library; // outlives static destruction of its users
    return *instance;
}

// Prefixes every shared name with TUVO_CDLIB_NAMESPACE, so groups of processes using different
// values share no objects.
std::string nameOf(const char* name) {
    const char* ns = std::getenv("TUVO_CDLIB_NAMESPACE");
    return std::string(ns ? ns : "") + name;
}

// Slot 3 gives "CDLIB32_cdMtx03", after the namespace prefix.
std::string slotLockName(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "CDLIB32_cdMtx%02d", slot);
    return nameOf(name);
}

// Signal 0 only checks that the process exists. EPERM means it exists but belongs to another user.
// A pid of 0 counts as dead, so a zeroed record is never held.
bool processAlive(int32_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Uses the platform's ASPI calls or the emulation.
uint32_t supportInfo() {
    // Status is in bits 8 to 15 and the adapter count in bits 0 to 7, as ListCdDrives decodes
    // them. Without a transport the result is SS_NO_ADAPTERS with 0 adapters.
    Library& l = lib();
    if (l.transport == Transport::Aspi)
        return l.getSupportInfo();
    if (l.transport == Transport::PassThrough)
        return l.passThrough.supportInfo();
    return uint32_t(SS_NO_ADAPTERS) << 8;
}

uint32_t sendCommand(void* srb) {
    Library& l = lib();
    if (l.transport == Transport::Aspi)
        return l.sendCommand(srb);
    if (l.transport == Transport::PassThrough)
        return l.passThrough.send(srb);
    // Without a transport the request is marked failed in its own status too, for callers that
    // read only the block.
    static_cast<SrbHeader*>(srb)->status = SS_ERR;
    return SS_ERR;
}

constexpr auto kCommandWait = 4s;

// Success is read from the block's status, not the return value. A request still pending after 4 s
// therefore counts as failed.
bool sendSrb(SrbExecScsiCmd* srb) {
    CompletionEvent event;
    srb->postProc = &event;
    if (sendCommand(srb) == SS_PENDING) {
        std::unique_lock lock(event.mutex);
        event.changed.wait_for(lock, kCommandWait, [&] { return event.set; });
    }
    return srb->header.status == SS_COMP;
}

bool execCommand(const HandleRecord& r, const std::vector<uint8_t>& cdb, uint8_t flags,
                 uint8_t* data, uint32_t length) {
    SrbExecScsiCmd srb;
    srb.header.command = SC_EXEC_SCSI_CMD;
    srb.header.adapter = r.adapter;
    srb.header.flags = flags;
    srb.target = r.target;
    srb.lun = r.lun;
    srb.dataLength = length;
    srb.dataBuffer = data;
    // CDBs longer than 16 bytes are cut to the field's size.
    srb.cdbLength = uint8_t(std::min<size_t>(cdb.size(), 16));
    std::memcpy(srb.cdb, cdb.data(), srb.cdbLength);
    return sendSrb(&srb);
}

// A command without data is sent with a null buffer and length 0.
bool execCommand(const HandleRecord& r, Command command) {
    return execCommand(r, command.cdb, command.flags,
                       command.data.empty() ? nullptr : command.data.data(),
                       uint32_t(command.data.size()));
}

// The transport's status comes back through status. Callers must check it, since deviceType holds
// whatever the transport left when it fails.
uint8_t deviceType(uint8_t adapter, uint8_t target, uint8_t lun, uint8_t* status) {
    SrbGetDeviceType srb;
    srb.header.command = SC_GET_DEV_TYPE;
    srb.header.adapter = adapter;
    srb.target = target;
    srb.lun = lun;
    sendCommand(&srb);
    *status = srb.header.status;
    return srb.deviceType;
}

// Drives come from the configured list, else from the TUVO_CD_DEVICE list, where a parse failure
// yields none. Failing both, they come from /dev/sr followed by digits only, such as sr0 or sr12,
// sorted as text, so sr10 comes before sr2.
std::vector<std::unique_ptr<ScsiDevice>>
driveSources(const std::optional<std::vector<DriveEntry>>& configured) {
    std::vector<DriveEntry> entries;
    if (configured) {
        entries = *configured;
    } else if (const char* env = std::getenv("TUVO_CD_DEVICE"); env && *env) {
        if (auto parsed = parseDriveList(env, nullptr))
            entries = std::move(*parsed);
    } else {
        std::error_code ec;
        std::vector<std::string> nodes;
        for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 2 && name.compare(0, 2, "sr") == 0 &&
                std::all_of(name.begin() + 2, name.end(), ::isdigit))
                nodes.push_back(entry.path().string());
        }
        std::sort(nodes.begin(), nodes.end());
        for (const std::string& node : nodes)
            entries.push_back(DriveEntry{node, false, {}, {}, {}});
    }
    std::vector<std::unique_ptr<ScsiDevice>> devices;
    int images = 0;
    for (DriveEntry& entry : entries) {
        if (entry.isImage()) {
            // Images without an address get eight targets per adapter. The tenth image, with
            // images = 9, gets adapter 1, target 1.
            if (!entry.addressGiven)
                entry.address = {uint8_t(images / 8), uint8_t(images % 8), 0};
            ++images;
            devices.push_back(std::make_unique<ImageDrive>(std::move(entry)));
        } else {
            devices.push_back(std::make_unique<SgDevice>(entry.path));
        }
    }
    return devices;
}

void chooseTransport(Library& l) {
    // There is no ASPI library on Linux; the name is tried all the same, and fails.
    l.aspiModule = ::dlopen("WNASPI32.DLL", RTLD_NOW | RTLD_LOCAL);
    if (l.aspiModule) {
        l.getSupportInfo =
            reinterpret_cast<GetSupportInfoFn>(::dlsym(l.aspiModule, "GetASPI32SupportInfo"));
        l.sendCommand = reinterpret_cast<SendCommandFn>(::dlsym(l.aspiModule, "SendASPI32Command"));
        // A module lacking either entry point leaves no transport. The module stays loaded until
        // shutdown closes it.
        l.transport = l.getSupportInfo && l.sendCommand ? Transport::Aspi : Transport::None;
        return;
    }
    l.passThrough.probeAll(driveSources(l.configured));
    l.transport = l.passThrough.empty() ? Transport::None : Transport::PassThrough;
}

// O_EXCL tells whether this process created the object. Only the creator sizes and zeroes it, and
// an opener rejects a block shorter than kSharedBlockBytes.
bool mapSharedBlock(Library& l) {
    const std::string name = "/" + nameOf("CDLIB32memmap2");
    bool created = true;
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::shm_open(name.c_str(), O_RDWR, 0600);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    if ((created && ::ftruncate(fd, kSharedBlockBytes) != 0) || ::fstat(fd, &st) != 0 ||
        st.st_size < kSharedBlockBytes) {
        ::close(fd);
        return false;
    }
    void* view = ::mmap(nullptr, kSharedBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED)
        return false;
    l.block = static_cast<SharedBlock*>(view);
    if (created)
        std::memset(l.block, 0, kSharedBlockBytes);
    l.block->size = kSharedBlockBytes;
    l.block->version = 2;
    return true;
}

// Holds the slot mutex of a valid, open handle for its scope.
class SlotGuard {
public:
    // Validity is checked under the process mutex, and then the slot lock is awaited for up to 10
    // s. inUse is checked again because the handle may have been closed while waiting. record() is
    // null on any failure.
    explicit SlotGuard(int handle) {
        Library& l = lib();
        {
            std::lock_guard lock(l.mutex);
            if (l.startCount == 0 || !l.block || handle < 1 || handle > kMaxHandles ||
                !l.block->records[handle - 1].inUse)
                return;
        }
        m_lock = &l.slotLocks[size_t(handle - 1)];
        if (!m_lock->wait(10s)) {
            // Cleared so that the destructor releases only a lock actually taken.
            m_lock = nullptr;
            return;
        }
        m_record = &l.block->records[handle - 1];
        if (!m_record->inUse)
            m_record = nullptr;
    }
    ~SlotGuard() {
        if (m_lock)
            m_lock->release();
    }
    HandleRecord* record() const { return m_record; }

private:
    NamedLock* m_lock = nullptr;
    HandleRecord* m_record = nullptr;
};

// ---- read routines ----

bool prepare(HandleRecord& r, int method) {
    // Methods 3 and 4 send modeSelectA. Method 8 sends modeSelectB's commands and stops at the
    // first failure. Methods 5 and 6 send a pause, and 7 a pause then modeSelectC. Other methods
    // need nothing and are not marked prepared.
    bool ok = true;
    switch (method) {
    case 3:
    case 4:
        ok = execCommand(r, modeSelectA());
        break;
    case 8: {
        for (const Command& c : modeSelectB())
            ok = ok && execCommand(r, c);
        break;
    }
    case 5:
    case 6:
        ok = execCommand(r, pauseCommand());
        break;
    case 7: {
        ok = execCommand(r, pauseCommand()) && execCommand(r, modeSelectC());
        break;
    }
    default:
        return true;
    }
    if (!ok)
        return false;
    // Only the mode-select methods 3, 4 and 8 are marked for restoring at close.
    if (method == 3 || method == 4 || method == 8)
        r.restoreRoutine = kRestoreR;
    r.prepared = 1;
    return true;
}

int readWithMethod(HandleRecord& r, int method, AudioReadRequest* q) {
    // The product is taken in 64 bits so a large sector count cannot wrap past the check.
    if (uint64_t(q->capacity) < uint64_t(q->sectorCount) * kSectorBytes)
        return SS_ERR;
    if (!r.prepared && !prepare(r, method))
        return SS_ERR;
    const std::vector<uint8_t> cdb = readCdb(method, q->startLba, q->sectorCount, r.lun);
    // An empty CDB from readCdb means the method cannot build this read.
    if (cdb.empty() || !execCommand(r, cdb, SRB_DIR_IN | SRB_POSTING, q->data, q->capacity))
        return SS_ERR;
    q->bytesRead = q->sectorCount * kSectorBytes;
    q->dataOffset = 0;
    q->status = 1;
    return SS_COMP;
}

// True when the bytes hold 8 consecutive aligned 32-bit words of the 0xAA fill: the drive
// left part of the buffer untouched.
bool hasFillRun(const uint8_t* data, uint32_t length) {
    // run counts consecutive aligned words of 0xAA and resets on any other word. Eight words, or
    // 32 bytes, are enough.
    int run = 0;
    for (uint32_t at = 0; at + 4 <= length; at += 4) {
        run =
            data[at] == 0xAA && data[at + 1] == 0xAA && data[at + 2] == 0xAA && data[at + 3] == 0xAA
                ? run + 1
                : 0;
        if (run >= 8)
            return true;
    }
    return false;
}

// Methods are tried in the order 2, 1, 8, 4, 5, 6, 7, three attempts each. Each attempt refills
// the buffer with 0xAA, so bytes the drive skipped show as a fill run. On success the method stays
// in the record and later reads skip detection; if all fail, both fields return to 0.
int detectAndRead(HandleRecord& r, AudioReadRequest* q) {
    static constexpr int kOrder[] = {2, 1, 8, 4, 5, 6, 7};
    for (const int method : kOrder) {
        r.readMethod = uint8_t(method);
        r.readRoutine = method;
        r.restoreRoutine = kNoRestore;
        r.prepared = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (q->data)
                std::memset(q->data, 0xAA, q->capacity);
            if (readWithMethod(r, method, q) == SS_COMP && !hasFillRun(q->data, q->bytesRead))
                return SS_COMP;
        }
    }
    r.readMethod = 0;
    r.readRoutine = 0;
    return SS_ERR;
}

void restore(HandleRecord& r) {
    if (r.restoreRoutine == kRestoreR)
        execCommand(r, modeSelectRestore());
    // Cleared even without a restore, so the next read prepares again.
    r.restoreRoutine = kNoRestore;
    r.prepared = 0;
}

// size must be at least 1. The copy is cut to size − 1 and always terminated.
void fillText(char* out, size_t size, const uint8_t* from, size_t n) {
    std::memcpy(out, from, std::min(n, size - 1));
    out[std::min(n, size - 1)] = 0;
}

} // namespace

// Takes effect only when a later startup chooses the transport, which happens while startCount is
// 0.
void ConfigureDrives(std::vector<DriveEntry> drives) {
    std::lock_guard lock(lib().mutex);
    lib().configured = std::move(drives);
}

void ResetDriveConfiguration() {
    std::lock_guard lock(lib().mutex);
    lib().configured.reset();
}

bool CdLibStartup() {
    Library& l = lib();
    NamedLock mainLock;
    // The named lock keeps startups and shutdowns of all processes from interleaving. Failing to
    // take it within 15 s changes nothing.
    if (!mainLock.open(nameOf("CDLIBDllMainMutex")) || !mainLock.wait(15s))
        return false;
    bool ok = true;
    {
        std::lock_guard lock(l.mutex);
        if (l.startCount > 0) {
            ++l.startCount;
        } else {
            chooseTransport(l);
            // If mapping fails, the probed devices are closed and startCount stays 0, so a later
            // startup tries again.
            ok = mapSharedBlock(l);
            if (ok) {
                for (int i = 0; i < kMaxHandles; ++i)
                    l.slotLocks[size_t(i)].open(slotLockName(i));
                l.openLock.open(nameOf("CDLIB32_getCDHandle"));
                l.startCount = 1;
            } else {
                l.passThrough.closeAll();
                l.transport = Transport::None;
            }
        }
    }
    mainLock.release();
    return ok;
}

void CdLibShutdown() {
    Library& l = lib();
    NamedLock mainLock;
    if (!mainLock.open(nameOf("CDLIBDllMainMutex")) || !mainLock.wait(15s))
        return;
    {
        std::lock_guard lock(l.mutex);
        // Only the shutdown matching the first startup tears down the shared state.
        if (l.startCount > 1) {
            --l.startCount;
        } else if (l.startCount == 1) {
            for (NamedLock& slot : l.slotLocks)
                slot.close();
            l.openLock.close();
            if (l.block)
                ::munmap(l.block, kSharedBlockBytes);
            l.block = nullptr;
            l.passThrough.closeAll();
            if (l.aspiModule)
                ::dlclose(l.aspiModule);
            l.aspiModule = nullptr;
            l.transport = Transport::None;
            l.startCount = 0;
        }
    }
    mainLock.release();
}

void UnlinkSharedObjects() {
    ::shm_unlink(("/" + nameOf("CDLIB32memmap2")).c_str());
    NamedLock::unlink(nameOf("CDLIBDllMainMutex"));
    NamedLock::unlink(nameOf("CDLIB32_getCDHandle"));
    for (int i = 0; i < kMaxHandles; ++i)
        NamedLock::unlink(slotLockName(i));
}

bool ListCdDrives(CdDeviceList* list) {
    if (!list)
        return false;
    list->count = 0;
    const uint32_t info = supportInfo();
    // SS_NO_ADAPTERS counts as success, giving an empty list.
    const uint32_t status = (info >> 8) & 0xFF;
    if (status != SS_COMP && status != SS_NO_ADAPTERS)
        return false;
    const int adapters = int(info & 0xFF);
    for (int a = 0; a < adapters; ++a) {
        SrbHaInquiry inquiry;
        inquiry.header.command = SC_HA_INQUIRY;
        inquiry.header.adapter = uint8_t(a);
        sendCommand(&inquiry);
        if (inquiry.header.status != SS_COMP)
            continue;
        // A count of 0 in unique[3] means 8 targets.
        const int targets = inquiry.unique[3] ? inquiry.unique[3] : 8;
        for (int t = 0; t < targets; ++t) {
            for (int lun = 0; lun < 8; ++lun) {
                uint8_t status = 0;
                if (deviceType(uint8_t(a), uint8_t(t), uint8_t(lun), &status) != DTYPE_CDROM ||
                    status != SS_COMP)
                    continue;
                // A full list ends the scan and still counts as success.
                if (list->count >= kMaxListedDevices)
                    return true;
                CdDevice& d = list->devices[list->count++];
                d = CdDevice{};
                d.adapter = uint8_t(a);
                d.target = uint8_t(t);
                d.lun = uint8_t(lun);
                HandleRecord r{};
                r.adapter = d.adapter;
                r.target = d.target;
                r.lun = d.lun;
                uint8_t answer[100] = {};
                // The result is ignored; the zeroed answer gives empty strings if INQUIRY fails.
                // The offsets follow the standard INQUIRY data: vendor at 8, product at 16,
                // revision at 32.
                execCommand(r, inquiryCdb(), SRB_DIR_IN | SRB_POSTING, answer, sizeof answer);
                fillText(d.vendor, sizeof d.vendor, answer + 8, 8);
                fillText(d.product, sizeof d.product, answer + 16, 16);
                fillText(d.revision, sizeof d.revision, answer + 32, 4);
                fillText(d.vendorSpecific, sizeof d.vendorSpecific, answer + 36, 20);
                const std::string vendor = d.vendor, product = d.product, rev = d.revision;
                std::snprintf(d.description, sizeof d.description, "%s, %s v%s (%d:%d:%d)",
                              vendor.c_str(), product.c_str(), rev.c_str(), a, t, lun);
            }
        }
    }
    return true;
}

// Returns 0 on failure, else slot + 1. The lambda lets each early return still reach the release
// of the open lock.
int OpenCdDrive(const OpenRequest* request) {
    if (!request || request->size < 12 || request->version != 1)
        return 0;
    Library& l = lib();
    SharedBlock* block = nullptr;
    {
        std::lock_guard lock(l.mutex);
        block = l.startCount > 0 ? l.block : nullptr;
    }
    if (!block || !l.openLock.wait(10s))
        return 0;
    int handle = 0;
    [&] {
        for (HandleRecord& r : block->records) {
            // A record whose process is gone is free again.
            if (r.inUse && !processAlive(r.ownerPid))
                r = HandleRecord{};
            // A drive already open under a live handle is refused, not shared.
            if (r.inUse && r.adapter == request->adapter && r.target == request->target &&
                r.lun == request->lun)
                return;
        }
        uint8_t status = 0;
        if (deviceType(request->adapter, request->target, request->lun, &status) != DTYPE_CDROM)
            return;
        // The clamp keeps a bad shared value from indexing outside the records. With nextSlot 5
        // the search tries 5, 6 and on, wrapping through 0.
        const int hint = std::clamp(block->nextSlot, 0, kMaxHandles - 1);
        for (int i = 0; i < kMaxHandles; ++i) {
            const int slot = (hint + i) % kMaxHandles;
            HandleRecord& r = block->records[slot];
            if (r.inUse)
                continue;
            r = HandleRecord{};
            r.adapter = request->adapter;
            r.target = request->target;
            r.lun = request->lun;
            // A read method outside 1 to 8 becomes 0, which makes the first read run detection.
            const bool known = request->readMethod >= 1 && request->readMethod <= 8;
            r.readMethod = known ? request->readMethod : 0;
            r.readRoutine = r.readMethod;
            r.tuning1 = request->tuning1;
            r.tuning2 = request->tuning2;
            r.ownerPid = int32_t(::getpid());
            r.inUse = 1;
            block->nextSlot = slot;
            if (l.transport == Transport::PassThrough)
                l.passThrough.openDevice(r.adapter, r.target, r.lun);
            handle = slot + 1;
            return;
        }
    }();
    l.openLock.release();
    return handle;
}

// The mode is restored before the record is zeroed, which frees the slot.
bool CloseCdDrive(int handle) {
    SlotGuard guard(handle);
    HandleRecord* r = guard.record();
    if (!r)
        return false;
    restore(*r);
    *r = HandleRecord{};
    return true;
}

bool SetCdOption(int handle, int option, int value) {
    SlotGuard guard(handle);
    HandleRecord* r = guard.record();
    if (!r)
        return false;
    // Other options are accepted and ignored, still returning true.
    if (option == kOptionMsf)
        r->msf = value;
    return true;
}

int ReadCdToc(int handle, uint8_t* buffer) {
    SlotGuard guard(handle);
    HandleRecord* r = guard.record();
    if (!r || !buffer)
        return SS_ERR;
    // buffer must hold kTocBytes.
    return execCommand(*r, readTocCdb(r->msf != 0), SRB_DIR_IN | SRB_POSTING, buffer, kTocBytes)
               ? SS_COMP
               : SS_ERR;
}

int ReadCdAudio(int handle, AudioReadRequest* request) {
    SlotGuard guard(handle);
    HandleRecord* r = guard.record();
    if (!r || !request)
        return SS_ERR;
    if (r->readRoutine == 0)
        return detectAndRead(*r, request);
    return readWithMethod(*r, r->readRoutine, request);
}

HandleInfo InspectHandle(int handle) {
    SlotGuard guard(handle);
    HandleRecord* r = guard.record();
    if (!r)
        return {};
    return {true, r->readMethod, r->prepared != 0, r->restoreRoutine != kNoRestore};
}

} // namespace cdlib
