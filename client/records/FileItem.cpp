/*
 * Derives what a file listing shows from a cached record and one look at the disk: the local
 * status, who holds the check-out and the folder text. The status path reads the disk state, finds
 * the copy's record by exact path, tests time and size against it, then compares local with remote
 * version. The check-out test matters only for a changed copy at the current version. Results are
 * written back into the caller's record, so nothing is shared between calls.
 */
#include "client/records/FileItem.h"

#include <sys/stat.h>

#include <cmath>

#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Dates read back from the cache file's text form may differ from the stored value in the
// last bits of the double, so times are compared at the millisecond resolution they carry.
bool SameMoment(const platform::COleDateTime& a, const platform::COleDateTime& b) {
    // The difference is in days, so it is scaled before rounding: 0.4 ms apart gives 0 and
    // matches, 0.6 ms gives 1 and does not. An invalid date matches nothing, not even another
    // invalid one.
    return a.IsValid() && b.IsValid() && std::llround((a - b) * kMillisecondsPerDay) == 0;
}

}  // namespace

const char* GetFileStatusName(std::int32_t status) {
    switch (status) {
        case kFileStatusMissing:
            return "Missing";
        case kFileStatusNormal:
            return "Normal";
        case kFileStatusOld:
            return "Old";
        case kFileStatusMoreRecent:
            return "More Recent";
        case kFileStatusEdited:
            return "Edited";
        case kFileStatusRenegade:
            return "Renegade";
        case kFileStatusNeedsMerge:
            return "Needs Merge";
        default:
            return "Unknown";
    }
}

bool HoldsCheckOut(const CFileItemInfo& item, std::string_view loggedInUser) {
    const std::string_view user = Trim(loggedInUser);
    // An empty name would otherwise equal an empty users text or the gap in "ann,,bob".
    if (user.empty()) {
        return false;
    }
    switch (item.iconCode) {
        case kIconCheckedOut:
        case kIconSharedCheckedOut:
            return platform::EqualsNoCaseAscii(Trim(item.checkedOutUsers), user);
        case kIconCheckedOutBySeveral:
        case kIconSharedCheckedOutBySeveral: {
            std::string_view rest = item.checkedOutUsers;
            while (true) {
                const size_t comma = rest.find(',');
                // Without a comma left, substr takes the whole rest, so the last name is tested
                // before the loop gives up. For "ann, Bob" and user bob, the second pass trims "
                // Bob" and matches.
                if (platform::EqualsNoCaseAscii(Trim(rest.substr(0, comma)), user)) {
                    return true;
                }
                if (comma == std::string_view::npos) {
                    return false;
                }
                rest.remove_prefix(comma + 1);
            }
        }
        default:
            return false;
    }
}

// The texts are emptied whatever the code, while a pinned or plain code stays as it is.
// checkOutComputer keeps its old value, which CheckOutFolderText ignores once the folder is empty.
void EndCheckOut(CFileItemInfo& item) {
    switch (item.iconCode) {
        case kIconCheckedOut:
        case kIconCheckedOutBySeveral:
            item.iconCode = kIconNotCheckedOut;
            break;
        case kIconSharedCheckedOut:
        case kIconSharedCheckedOutBySeveral:
            item.iconCode = kIconShared;
            break;
        default:
            break;
    }
    item.checkedOutUsers.clear();
    item.checkOutFolder.clear();
}

std::string CheckOutFolderText(const CFileItemInfo& item, std::string_view localComputer) {
    // An unknown computer also gives the folder alone; "pc2" with "/src" seen from another
    // computer gives "[pc2]/src".
    if (item.checkOutFolder.empty() || item.checkOutComputer.empty() ||
        platform::EqualsNoCaseAscii(item.checkOutComputer, localComputer)) {
        return item.checkOutFolder;
    }
    return "[" + item.checkOutComputer + "]" + item.checkOutFolder;
}

LocalFileState ReadLocalFileState(const std::string& localPath) {
    LocalFileState state;
    struct stat info {};
    // stat follows links, so a dangling link counts as no file.
    if (::stat(localPath.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return state;
    }
    state.exists = true;
    state.lastWriteTime = platform::FileTimeToOleDateTime(
        platform::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec));
    state.size = static_cast<std::int64_t>(info.st_size);
    return state;
}

const CLocalCopy* FindLocalCopy(const CFileItemInfo& item, const std::string& localPath) {
    const auto entry = item.localCopies.find(localPath);
    return entry != item.localCopies.end() ? &entry->second : nullptr;
}

bool IsUnchangedSince(const CLocalCopy& copy, const platform::COleDateTime& lastWriteTime,
                      std::int64_t size) {
    // With equal times, sizes 120 and 130 mean changed, but -1 against 130 leaves the time to
    // decide.
    return copy.version > 0 && SameMoment(lastWriteTime, copy.secondDate) &&
           (copy.size < 0 || size < 0 || copy.size == size);
}

std::int32_t UpdateFileStatus(CFileItemInfo& item, const std::string& localPath,
                              const LocalFileState& local, std::string_view loggedInUser) {
    const auto result = [&item](std::int32_t status) { return item.status = status; };

    // This return comes before localVersion and localModification are set, so a missing file keeps
    // their earlier values.
    if (!local.exists) {
        return result(kFileStatusMissing);
    }
    const CLocalCopy* copy = FindLocalCopy(item, localPath);
    // Past the zero check below, copy cannot be null, which the later dereference relies on.
    item.localVersion = copy != nullptr && copy->version > 0 ? copy->version : 0;
    if (item.localVersion == 0) {
        return result(kFileStatusUnknown);
    }
    if (!local.lastWriteTime.IsValid()) {
        return result(kFileStatusUnknown);
    }
    item.localModification = local.lastWriteTime;

    const bool changed = !IsUnchangedSince(*copy, local.lastWriteTime, local.size);
    if (item.localVersion == item.remoteVersion) {
        if (!changed) {
            return result(kFileStatusNormal);
        }
        return result(HoldsCheckOut(item, loggedInUser) ? kFileStatusEdited : kFileStatusRenegade);
    }
    // With local 3 and remote 5, an untouched copy is Old and a changed one Needs Merge; with
    // local 5 and remote 3 they are More Recent and Renegade.
    if (item.localVersion < item.remoteVersion) {
        return result(changed ? kFileStatusNeedsMerge : kFileStatusOld);
    }
    return result(changed ? kFileStatusRenegade : kFileStatusMoreRecent);
}

std::int32_t UpdateFileStatus(CFileItemInfo& item, const std::string& localPath,
                              std::string_view loggedInUser) {
    return UpdateFileStatus(item, localPath, ReadLocalFileState(localPath), loggedInUser);
}

}  // namespace qst
