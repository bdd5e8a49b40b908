#include "client/foundation/PathLockTable.h"

namespace qst {

std::uint32_t HashStorePath(std::string_view path) {
    std::uint32_t hash = 0;
    for (char c : path) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        hash = hash * 33 +
               static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return hash;
}

CPathLockTable& GetPathLockTable() {
    static CPathLockTable table(kPathLockCount);
    return table;
}

}  // namespace qst
