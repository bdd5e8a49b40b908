/*
 * Turns a path into a 32-bit hash and owns the single lock table that such hashes index.
 */
#include "client/foundation/PathLockTable.h"

#include "platform/AsciiCase.h"

namespace qst {

std::uint32_t HashStorePath(std::string_view path) {
    std::uint32_t hash = 0;
    for (const char c : path) {
        const char folded = platform::AsciiToLower(c);
        // "ab" and "AB" both give 97 * 33 + 98 = 3299.
        hash = hash * 33 + static_cast<std::uint32_t>(
                               static_cast<std::int32_t>(static_cast<signed char>(folded)));
    }
    return hash;
}

CPathLockTable& GetPathLockTable() {
    static CPathLockTable table(kPathLockCount);
    return table;
}

}  // namespace qst
