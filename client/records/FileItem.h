#pragma once

// The records in which single files travel between the project-tree cache, the operation
// engines, the views and dialogs of every client.
//
// A `CFileItemInfo` is one file of a server project as it is listed and cached: its
// check-out state, its dates and versions, and for each local copy a `CLocalCopy`
// remembering which version was got into it and the file's last-write time and size right
// after.
// From that memory the local status ("Normal", "Old", "Edited" ...) is worked out without
// asking the server. A `CGetFileItem` is the work item of one file of a get.
//
// All of them are plain values: a copy owns everything it holds, the local copies
// included, so records can be handed out of the cache and changed freely.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/records/DigestValue.h"
#include "platform/DiskFile.h"
#include "platform/OleDateTime.h"

namespace qst {

// Icon codes: the image of the file in the file list, which also encodes the check-out
// and share state. They are stored in the cache file, so the numbers are fixed.
inline constexpr std::int32_t kIconNotCheckedOut = 0;
inline constexpr std::int32_t kIconPinned = 1;
inline constexpr std::int32_t kIconShared = 2;
inline constexpr std::int32_t kIconCheckedOut = 3;
inline constexpr std::int32_t kIconSharedCheckedOut = 4;
inline constexpr std::int32_t kIconCheckedOutBySeveral = 5;
inline constexpr std::int32_t kIconSharedCheckedOutBySeveral = 6;
// A pinned shared file; it shows the same image as kIconPinned.
inline constexpr std::int32_t kIconSharedPinned = 7;

// Local status of a file, as the file list shows it.
inline constexpr std::int32_t kFileStatusUnknown = 0;
inline constexpr std::int32_t kFileStatusMissing = 1;
inline constexpr std::int32_t kFileStatusNormal = 2;
inline constexpr std::int32_t kFileStatusOld = 3;
inline constexpr std::int32_t kFileStatusMoreRecent = 4;
inline constexpr std::int32_t kFileStatusEdited = 5;
inline constexpr std::int32_t kFileStatusRenegade = 6;
inline constexpr std::int32_t kFileStatusNeedsMerge = 7;

// The text of a status; "Unknown" for any value outside 0 to 7.
const char* GetFileStatusName(std::int32_t status);

// One file of a get.
struct CGetFileItem {
    std::string serverPath;  // "$/"-rooted
    std::string localPath;   // where the body is written
    // Sent with a get-latest request and replaced by the version of the reply.
    std::int32_t version = 0;
    std::int32_t replyNumber = 0;
    bool replyFlag = false;
    platform::COleDateTime firstDate;
    platform::COleDateTime secondDate;
    // The name by which the reply names the prepared body for the transfer connections.
    std::string transferName;
    // The engines' own bookkeeping; never sent.
    std::int32_t workWord = 0;
    // 0 success; 19000 when the body did not arrive.
    std::int32_t resultCode = 0;
    std::string resultMessage;
    // Set by an engine that knows the copy's final write bits (never sent): the driver then
    // writes the copy with them and with the time of its file-time mode, in the one rename
    // that puts it in place, and says so in writtenFinal, with that time (0 for a mode that
    // keeps the body's time).
    platform::WriteBits writeBits = platform::WriteBits::keep;
    bool writtenFinal = false;
    platform::FileTime writtenTime = 0;

    bool operator==(const CGetFileItem&) const = default;
};

// The memory of one local copy of a file, kept for every file of every got project for
// as long as the cache is open: only what the local status needs, nothing of the get that
// wrote it. It belongs to the one path it was made at: a copy elsewhere, a working folder
// set to another folder included, has a record of its own or none.
struct CLocalCopy {
    // The version got into the copy.
    std::int32_t version = 0;
    // The copy's last-write time right after the get, the reference for telling whether
    // the copy was changed since.
    platform::COleDateTime secondDate;
    // The copy's size then; -1 in a record an earlier version wrote, which holds no size.
    // A time put back by a copy (cp -p, rsync -t, touch -r) does not hide a change of size.
    std::int64_t size = -1;

    bool operator==(const CLocalCopy&) const = default;
};

// A local file's last-write time and size, as one look at it gives them; a size of -1 when
// the file could not be read.
struct CLocalStamp {
    platform::COleDateTime time;
    std::int64_t size = -1;
};

// Local copies of one file, keyed by the exact full local path (local paths compare
// exactly). Ordered by key, so the cache file writes its entries in a stable order.
// operator[] finds or inserts the entry of a path.
using CLocalCopyMap = std::map<std::string, CLocalCopy>;

struct CFileItemInfo {
    std::string name;  // within its project, without a path
    // Where the file is checked out; empty when it is not.
    std::string checkOutFolder;
    // The file's date on the server.
    platform::COleDateTime date;
    // Last-write time of the local copy, set when the status is worked out.
    platform::COleDateTime localModification;
    // Comma-separated names of the users who have the file checked out.
    std::string checkedOutUsers;
    std::int32_t iconCode = kIconNotCheckedOut;
    std::int32_t remoteVersion = 0;
    // The version of the copy in the working folder: the one its record holds, 0 when the
    // copy there has none.
    std::int32_t localVersion = 0;
    // Last-write time of the working folder's copy right after it was last got or checked
    // in, kept in the cache file; the status reads the copy's own record.
    platform::COleDateTime localCopyTime;
    Digest digest{};
    std::int32_t status = kFileStatusUnknown;
    std::string checkOutComputer;
    CLocalCopyMap localCopies;

    bool operator==(const CFileItemInfo&) const = default;
};

using CFileItemInfoArray = std::vector<CFileItemInfo>;

// Whether the logged-in user holds the check-out of the file. With a single-user code the
// users text must be that user's name, with a several-users code the name must be one of
// the comma-separated names; user names compare without regard to ASCII case, as the
// server compares them. Any other code, or an empty user name, holds nothing.
bool HoldsCheckOut(const CFileItemInfo& item, std::string_view loggedInUser);

// Ends the file's check-out: a checked-out code drops to the not-checked-out code of the
// same kind (plain or shared), and users and check-out folder are emptied.
void EndCheckOut(CFileItemInfo& item);

// The text of the file's check-out folder column: "[computer]folder" when the file is
// checked out on another computer than this one (names compared without regard to
// case), else the folder alone.
std::string CheckOutFolderText(const CFileItemInfo& item, std::string_view localComputer);

// What the file system shows at a local path.
struct LocalFileState {
    // A file (or a link to one) is there; false for nothing or a folder.
    bool exists = false;
    // Not valid when the time could not be read or has no date form.
    platform::COleDateTime lastWriteTime;
    std::int64_t size = -1;
};

// Looks at the local path. The last-write time is the local date of the file's
// modification time at millisecond resolution, the form in which engines store the
// reference time after a get; they should take it from here so the two compare.
LocalFileState ReadLocalFileState(const std::string& localPath);

// The record of the local copy at exactly this path, or null: a copy at another path (the
// same name in another folder) is another copy.
const CLocalCopy* FindLocalCopy(const CFileItemInfo& item, const std::string& localPath);

// Whether the file is still as its record says the client left it: a known version, the
// last-write time the record holds, to the millisecond (the cache file keeps no finer time),
// and the size it holds. Where a size is not known (a record an earlier version wrote, which
// that version judged by its time alone, or a state given without one) the time decides.
bool IsUnchangedSince(const CLocalCopy& copy, const platform::COleDateTime& lastWriteTime,
                      std::int64_t size);

// Works out the local status of the file for one local copy, stores it in the record and
// returns it:
//   1. no file at the path: Missing;
//   2. the local copy record under exactly this path supplies the local version (stored in
//      the record's localVersion) and the reference time; without one, or when its version
//      is 0 or less, the copy has no known version: localVersion 0, Unknown. Another
//      folder's record never judges this file;
//   3. the last-write time goes into localModification; when it is not known: Unknown;
//   4. the copy is changed when its last-write time is not the reference, to the
//      millisecond, or its size is not the record's;
//   5. equal versions: Normal, or when changed Edited if the logged-in user holds the
//      check-out, else Renegade; local version lower: Old, or Needs Merge when changed;
//      local version higher: More Recent, or Renegade when changed.
std::int32_t UpdateFileStatus(CFileItemInfo& item, const std::string& localPath,
                              const LocalFileState& local, std::string_view loggedInUser);

// The same, looking at the file system.
std::int32_t UpdateFileStatus(CFileItemInfo& item, const std::string& localPath,
                              std::string_view loggedInUser);

}  // namespace qst
