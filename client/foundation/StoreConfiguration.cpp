#include "client/foundation/StoreConfiguration.h"

#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/StatusCodes.h"

namespace qst {

void ConfigureMemoryStore(std::uint64_t megabytes, int physicalPageMode, bool useDefaultBudget) {
    // Compared in whole megabytes, so a request too large for 64 bits of bytes is simply
    // larger than the machine instead of wrapping round to a small budget.
    const std::uint64_t physical = StorePhysicalMemory();
    const bool fits = megabytes <= physical / kBytesPerMegabyte;
    StoreSetMemoryBudget(fits && !useDefaultBudget ? megabytes * kBytesPerMegabyte
                                                   : StoreDefaultMemoryBudget());
    if (physicalPageMode != 0) {
        ThrowFileError(kStatusPrivilegeNotHeld);
    }
}

}  // namespace qst
