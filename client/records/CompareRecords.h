#pragma once

// The results of comparing two locations, each a server project or a local folder: the
// compare location (the first) and the to location (the second).
//
// The two locations' result lists run in parallel: index i of both describes the same
// relative entry with the same status. Where an entry exists on one side only, the other
// side holds a placeholder with empty name and full path, the kind of the real entry and
// the parent path where it would be. A file on one side and a folder of the same name on
// the other make two pairs, one only in each location.
//
// A `CCompareItem` is also the entry of the in-memory tree of a location that the compare
// engine walks.

#include <cstdint>
#include <string>
#include <vector>

#include "client/records/DigestValue.h"

namespace qst {

inline constexpr std::int32_t kCompareKindFolder = 0;  // a folder or a project
inline constexpr std::int32_t kCompareKindFile = 1;

inline constexpr std::int32_t kLocationFolder = 0;
inline constexpr std::int32_t kLocationProject = 1;

enum class CompareStatus : std::int32_t {
    // A file on both sides with equal digests.
    CompareSame = 0,
    CompareOnlyInCompareLocation = 1,
    CompareOnlyInToLocation = 2,
    // A file on both sides whose digests differ. Also the status of a new result item, so
    // that an item nobody compared never passes as the same.
    CompareDifferent = 3,
};

struct CCompareItem {
    // The entry's own name; for the root entry, the location's name.
    std::string name;
    // Server path on the project side, local path on the folder side; empty in a
    // placeholder.
    std::string fullPath;
    // The project or folder holding the entry (or where a missing entry would be).
    std::string parentPath;
    std::int32_t kind = kCompareKindFile;
    // The following come from the cached record of a project-side file; the folder side
    // leaves them empty (its digests are computed during the comparison, not kept here).
    std::string checkedOutUsers;
    std::string dateText;  // "%Y-%m-%d %H:%M:%S"; empty when the file has no valid date
    std::string checkOutFolder;
    std::int32_t imageCode = 0;
    // A sub-project the user cloaked: compared, but neither listed nor descended.
    bool cloaked = false;
    Digest digest{};

    bool operator==(const CCompareItem&) const = default;
};

struct CCompareResultItem : CCompareItem {
    // What the entry is listed by: a file's name, a folder's full path, but its name for a
    // folder that is only in a to location that is a project.
    std::string keyText;
    CompareStatus status = CompareStatus::CompareDifferent;

    bool operator==(const CCompareResultItem&) const = default;
};

using CCompareResultItemArray = std::vector<CCompareResultItem>;

// One location's side of a comparison.
struct CCompareResultList {
    std::string locationPath;
    std::int32_t locationKind = kLocationFolder;
    CCompareResultItemArray items;

    bool operator==(const CCompareResultList&) const = default;
};

}  // namespace qst
