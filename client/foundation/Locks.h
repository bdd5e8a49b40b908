#pragma once

#include <mutex>

namespace qst {

// The lock interface of the client library. Code takes LockRead/UnlockRead around
// reading and LockWrite/UnlockWrite around changing, so a reader/writer lock can stand
// in for a plain one without touching its users.
class CLockBase {
public:
    CLockBase() = default;
    CLockBase(const CLockBase&) = delete;
    CLockBase& operator=(const CLockBase&) = delete;
    virtual ~CLockBase() = default;

    virtual void LockRead() = 0;
    virtual void UnlockRead() = 0;
    virtual void LockWrite() = 0;
    virtual void UnlockWrite() = 0;
};

// One re-entrant mutex for readers and writers alike: a thread that holds it may take it
// again, for reading or writing, and releases it once per take.
class CCriticalSectionLock final : public CLockBase {
public:
    void LockRead() override;
    void UnlockRead() override;
    void LockWrite() override;
    void UnlockWrite() override;

private:
    std::recursive_mutex m_mutex;
};

class CReadLockGuard {
public:
    explicit CReadLockGuard(CLockBase& lock) : m_lock(lock) { m_lock.LockRead(); }
    ~CReadLockGuard() { m_lock.UnlockRead(); }
    CReadLockGuard(const CReadLockGuard&) = delete;
    CReadLockGuard& operator=(const CReadLockGuard&) = delete;

private:
    CLockBase& m_lock;
};

class CWriteLockGuard {
public:
    explicit CWriteLockGuard(CLockBase& lock) : m_lock(lock) { m_lock.LockWrite(); }
    ~CWriteLockGuard() { m_lock.UnlockWrite(); }
    CWriteLockGuard(const CWriteLockGuard&) = delete;
    CWriteLockGuard& operator=(const CWriteLockGuard&) = delete;

private:
    CLockBase& m_lock;
};

}  // namespace qst
