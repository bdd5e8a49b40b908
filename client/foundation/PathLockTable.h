#pragma once

// Lock striping for the in-memory file store: a fixed pool of locks, one picked by the
// hash of a path, so work on unrelated paths rarely waits while no lock per path has to
// be made or freed.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "client/foundation/Locks.h"

namespace qst {

template <class Lock>
class CStripedLockTable {
public:
    // count: 1 to 255 locks.
    explicit CStripedLockTable(std::size_t count)
        : m_count(count), m_locks(std::make_unique<Lock[]>(count)) {
        assert(count >= 1 && count <= 255);
    }

    std::size_t GetCount() const { return m_count; }
    std::size_t IndexFor(std::uint64_t hash) const { return hash % m_count; }
    Lock& LockFor(std::uint64_t hash) { return m_locks[IndexFor(hash)]; }

private:
    std::size_t m_count;
    std::unique_ptr<Lock[]> m_locks;
};

using CPathLockTable = CStripedLockTable<CCriticalSectionLock>;

inline constexpr std::size_t kPathLockCount = 209;

// Hash of a path for picking its lock: ASCII letters are folded to lower case, so forms
// that differ only in case share a lock; then h = h * 33 + b over the bytes, each taken
// as a signed byte, wrapping at 32 bits. The stripes stay the same from run to run.
std::uint32_t HashStorePath(std::string_view path);

// The process-wide table of kPathLockCount locks, built on first use.
CPathLockTable& GetPathLockTable();

}  // namespace qst
