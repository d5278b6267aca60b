/*
 * Implements the process-shared recursive lock. open creates or attaches the named semaphore
 * (initial count 1) and maps a one-word shared owner record. wait takes the semaphore in slices of
 * at most 100 ms and records the calling thread's id; release clears the owner and posts once the
 * recursion count falls to zero. Between slices a waiter checks whether the recorded owner thread
 * still exists and, if it does not, claims ownership by compare-exchange instead of through the
 * semaphore. wait and release do nothing until open has succeeded.
 */
#include "NamedLock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cdlib {
namespace {

int32_t currentThread() {
    return int32_t(::gettid());
}

// kill with signal 0 only tests existence: success or EPERM (present but not signallable) both
// count as alive, and ESRCH as gone. The id is a kernel thread id, so a reused id also reads as
// alive.
bool threadAlive(int32_t tid) {
    return ::kill(pid_t(tid), 0) == 0 || errno == EPERM;
}

} // namespace

NamedLock::~NamedLock() {
    close();
}

bool NamedLock::open(const std::string& name) {
    close();
    // O_CREAT without O_EXCL attaches to an existing semaphore and leaves its count alone; the
    // initial count of 1 applies only to a new one.
    m_sem = ::sem_open(("/" + name).c_str(), O_CREAT, 0600, 1);
    if (m_sem == SEM_FAILED) {
        m_sem = nullptr;
        return false;
    }
    const int fd = ::shm_open(("/" + name + ".owner").c_str(), O_RDWR | O_CREAT, 0600);
    bool ok = fd >= 0;
    if (ok) {
        struct stat st {};
        // A new object has size 0 and reads as zeros once grown: no owner.
        ok = ::fstat(fd, &st) == 0 &&
             (st.st_size >= off_t(sizeof(int32_t)) || ::ftruncate(fd, sizeof(int32_t)) == 0);
        void* view =
            ok ? ::mmap(nullptr, sizeof(int32_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
               : MAP_FAILED;
        ok = view != MAP_FAILED;
        if (ok)
            m_owner = static_cast<int32_t*>(view);
        ::close(fd);
    }
    // close drops the semaphore as well, so a half-opened lock never reports isOpen.
    if (!ok)
        close();
    return ok;
}

void NamedLock::close() {
    if (m_owner)
        ::munmap(m_owner, sizeof(int32_t));
    m_owner = nullptr;
    if (m_sem)
        ::sem_close(m_sem);
    m_sem = nullptr;
    m_depth = 0;
}

void NamedLock::unlink(const std::string& name) {
    ::sem_unlink(("/" + name).c_str());
    ::shm_unlink(("/" + name + ".owner").c_str());
}

bool NamedLock::wait(std::chrono::milliseconds limit) {
    if (!m_sem)
        return false;
    // The owner word is shared with other processes, so every access to it goes through an
    // atomic_ref.
    std::atomic_ref<int32_t> owner(*m_owner);
    const int32_t me = currentThread();
    // Only the holding thread can find its own id here, so the recursive case needs no semaphore.
    if (owner.load() == me) {
        ++m_depth;
        return true;
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // Short slices, so that a dead holder is noticed early in the wait.
        const auto slice =
            std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(100));
        timespec until{};
        ::clock_gettime(CLOCK_REALTIME, &until);
        // sem_timedwait takes an absolute CLOCK_REALTIME time, so nanoseconds carry into seconds:
        // tv_nsec 950000000 plus a 100 ms slice gives 1050000000 ns, which becomes one more second
        // and 50000000 ns.
        const long long ns = until.tv_nsec + slice.count() * 1000000LL;
        until.tv_sec += time_t(ns / 1000000000LL);
        until.tv_nsec = long(ns % 1000000000LL);
        if (::sem_timedwait(m_sem, &until) == 0) {
            owner.store(me);
            m_depth = 1;
            return true;
        }
        // A signal cut the wait short; the loop retries without checking the holder or the
        // deadline.
        if (errno == EINTR)
            continue;
        int32_t holder = owner.load();
        // Of several waiters that saw the same dead holder, the compare-exchange lets only one
        // take over, and the rest keep waiting. The semaphore is left alone because its count is
        // still zero from the dead holder's wait.
        if (holder != 0 && !threadAlive(holder) && owner.compare_exchange_strong(holder, me)) {
            m_depth = 1; // the dead holder's count of the semaphore becomes ours
            return true;
        }
        // The deadline is checked only after an attempt, so a zero limit still tries once.
        if (clock::now() >= deadline)
            return false;
    }
}

void NamedLock::release() {
    if (!m_sem || m_depth <= 0)
        return;
    // Inner releases of a recursive hold only count down.
    if (--m_depth > 0)
        return;
    // The owner is cleared before the post. In the other order, this store could wipe the id that
    // a newly woken waiter had just recorded.
    std::atomic_ref<int32_t>(*m_owner).store(0);
    ::sem_post(m_sem);
}

} // namespace cdlib
