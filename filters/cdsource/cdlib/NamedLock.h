#pragma once
// A mutex shared between processes by name: a POSIX named semaphore plus a shared word that
// holds the owning thread's id. Recursive for its owner. A waiter that finds the owner thread
// gone (its process was killed while holding the lock) takes the lock over, so a dead holder
// never wedges the others for longer than one wait.
#include <atomic>
#include <chrono>
#include <semaphore.h>
#include <string>

namespace cdlib {

class NamedLock {
public:
    NamedLock() = default;
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Opens or creates the lock "/<name>" (and its owner word "/<name>.owner").
    bool open(const std::string& name);
    void close();
    bool isOpen() const { return m_sem != nullptr; }
    // False when the lock could not be had within `limit`.
    bool wait(std::chrono::milliseconds limit);
    void release();

    // Removes the names from the system (the objects live on while open).
    static void unlink(const std::string& name);

private:
    sem_t* m_sem = nullptr;
    int32_t* m_owner = nullptr; // shared: thread id of the holder, 0 when free
    int m_depth = 0;            // recursion of the holder; touched by the holding thread only
};

} // namespace cdlib
