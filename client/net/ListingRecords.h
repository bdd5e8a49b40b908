#pragma once

// The records of the requests that read the server's project tree and the state of its
// items without changing anything: sub-items (3), the flattened project tree (59),
// checked-out items (101), the files of a project at a version or a date (70, 71),
// check-out entries (21), sharing projects (22), file and project properties (23, 24),
// deleted items (25), web projects (37), project existence (52), existence checks before
// an add (66), file information (67, and 100 its extended form) and file status (68).
//
// A tree reply (3, 59, 101) is one flat list whose items link to each other by position:
// first file, first sub-project, next sibling, -1 ending a chain. The links come from the
// server and are checked before anyone follows them (ServerTreeWalk.h).
//
// Fields whose use belongs to the explorer's views are kept as the server sent them.
// Dates are in server time inside the request records; the session's wrappers hand them
// out in local time.

#include <cstdint>
#include <string>
#include <vector>

#include "client/foundation/Digests.h"
#include "client/net/RequestRecords.h"
#include "client/records/ProjectRecords.h"
#include "client/records/ServerFileRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

// The end of a link chain.
inline constexpr std::int32_t kNoItemLink = -1;

// One item directly under a project (command 3).
struct CSubItemInfo {
    std::string name;
    bool kind = false;
    std::int32_t firstFile = kNoItemLink;
    std::int32_t firstSubProject = kNoItemLink;
    std::int32_t nextSibling = kNoItemLink;

    bool operator==(const CSubItemInfo&) const = default;
};

using CSubItemInfoArray = std::vector<CSubItemInfo>;

// One item of a flattened project tree (commands 59 and 101).
struct CServerItemInfo {
    std::string name;
    bool kind = false;
    platform::COleDateTime date;
    // Everyone who holds a check-out, comma-separated.
    std::string checkedOutUsers;
    // The icon and check-out state code of the file list (0 to 7).
    std::int32_t checkOutState = 0;
    // 0 when the server gives none.
    std::int32_t version = 0;
    // Only servers with the extension send these two, the folder first.
    std::string checkOutProject;
    std::string checkOutFolder;
    std::int32_t firstFile = kNoItemLink;
    std::int32_t firstSubProject = kNoItemLink;
    std::int32_t nextSibling = kNoItemLink;

    bool operator==(const CServerItemInfo&) const = default;
};

using CServerItemInfoArray = std::vector<CServerItemInfo>;

// One file of a project as it was at a version or a date (commands 70 and 71).
struct CProjectVersionItem {
    std::string name;
    bool flag = false;
    std::int32_t version = 0;
    // MD5 of the file at that version.
    Digest digest{};
    std::string text;
    std::int32_t number = 0;
    bool flag2 = false;
    bool flag3 = false;

    bool operator==(const CProjectVersionItem&) const = default;
};

using CProjectVersionItemArray = std::vector<CProjectVersionItem>;

// The state of one file before a check-out or check-in (command 68). The caller fills the
// path and the request flag; the reply fills the rest of the same record.
struct CServerFileStatus {
    std::string path;
    bool requestFlag = true;
    bool exists = false;
    bool checkedOutByMe = false;
    bool flag3 = false;
    // With checkedOutByMe: the other project the user checked the file out to; empty when
    // the check-out belongs to this path.
    std::string checkOutProject;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    // Only servers with the extension send these, extensionText2 first.
    std::string extensionText1;
    std::string extensionText2;

    bool operator==(const CServerFileStatus&) const = default;
};

using CServerFileStatusArray = std::vector<CServerFileStatus>;

// Whether a file to be added meets an existing item (command 66). The caller fills the
// path and the request flag; the reply fills the four flags.
struct CItemExistsEntry {
    std::string path;
    bool requestFlag = false;
    bool exists = false;
    // With exists: the item of that name is a deleted copy, which an add may recover.
    bool deletedCopy = false;
    // Without exists: the server refuses files of this type.
    bool typeExcluded = false;
    bool flag4 = false;

    bool operator==(const CItemExistsEntry&) const = default;
};

using CItemExistsEntryArray = std::vector<CItemExistsEntry>;

// The properties of a file (command 23).
struct CFileProperties {
    // "Binary" (in any letter case) marks a binary file.
    std::string fileType;
    std::int32_t latestVersion = 0;
    platform::COleDateTime date;
    std::int32_t size = 0;
    std::string comment;

    bool operator==(const CFileProperties&) const = default;
};

// The properties of a project (command 24).
struct CProjectProperties {
    std::int32_t subProjects = 0;
    std::int32_t deletedSubProjects = 0;
    std::int32_t files = 0;
    std::int32_t deletedFiles = 0;
    std::int32_t number = 0;
    platform::COleDateTime date;
    std::string text;

    bool operator==(const CProjectProperties&) const = default;
};

// ---- Request records ----

struct ListSubItemsRequest : SessionRequest {
    ListSubItemsRequest() : SessionRequest(kCommandListSubItems) {}
    std::string projectPath;
    bool flag = false;
    CSubItemInfoArray items;
};

struct ProjectTreeRequest : SessionRequest {
    ProjectTreeRequest() : SessionRequest(kCommandGetProjectTree) {}
    std::string projectPath;
    // -1 the whole tree, else the number of levels.
    std::int32_t depth = 0;
    std::int32_t fileSelector = 0;
    CServerItemInfoArray items;
};

struct CheckedOutItemsRequest : SessionRequest {
    CheckedOutItemsRequest() : SessionRequest(kCommandGetCheckedOutItems) {}
    std::string projectPath;
    bool flag = false;
    CServerItemInfoArray items;
};

struct FilesAtVersionRequest : SessionRequest {
    FilesAtVersionRequest() : SessionRequest(kCommandListFilesAtVersion) {}
    std::string projectPath;
    std::int32_t version = 0;
    bool flag = false;
    std::int32_t number = 0;
    CProjectVersionItemArray items;
};

struct FilesAtDateRequest : SessionRequest {
    FilesAtDateRequest() : SessionRequest(kCommandListFilesAtDate) {}
    std::string projectPath;
    // Server time.
    platform::COleDateTime date;
    bool flag = false;
    std::int32_t number = 0;
    CProjectVersionItemArray items;
};

struct CheckOutStatusRequest : SessionRequest {
    CheckOutStatusRequest() : SessionRequest(kCommandGetCheckOutStatus) {}
    std::string path;
    CCheckOutStatusEntryArray entries;
    // The number after the last entry.
    std::int32_t number = 0;
};

struct SharingProjectsRequest : SessionRequest {
    SharingProjectsRequest() : SessionRequest(kCommandGetSharingProjects) {}
    std::string path;
    std::vector<std::string> projects;
};

struct FilePropertiesRequest : SessionRequest {
    FilePropertiesRequest() : SessionRequest(kCommandGetFileProperties) {}
    std::string path;
    CFileProperties properties;
};

struct ProjectPropertiesRequest : SessionRequest {
    ProjectPropertiesRequest() : SessionRequest(kCommandGetProjectProperties) {}
    std::string path;
    CProjectProperties properties;
};

struct DeletedItemsRequest : SessionRequest {
    DeletedItemsRequest() : SessionRequest(kCommandGetDeletedItems) {}
    std::string projectPath;
    std::vector<std::string> names;
    // One kind byte per name.
    std::vector<std::uint8_t> kinds;
};

struct WebProjectsRequest : SessionRequest {
    WebProjectsRequest() : SessionRequest(kCommandGetWebProjects) {}
    // Two parallel lists.
    std::vector<std::string> projects;
    std::vector<std::string> texts;
};

struct ProjectExistsRequest : SessionRequest {
    ProjectExistsRequest() : SessionRequest(kCommandProjectExists) {}
    std::string projectPath;
    bool exists = false;
};

struct CheckItemsExistRequest : SessionRequest {
    CheckItemsExistRequest() : SessionRequest(kCommandCheckItemsExist) {}
    CItemExistsEntryArray items;
};

// Goes out as 100 when extended is set; the record keeps the code 67 either way.
struct FilesInfoRequest : SessionRequest {
    FilesInfoRequest() : SessionRequest(kCommandGetFilesInfo) {}
    CServerFileInfoArray items;
    std::int32_t number = 0;
    bool extended = false;
};

struct FilesStatusRequest : SessionRequest {
    FilesStatusRequest() : SessionRequest(kCommandGetFilesStatus) {}
    CServerFileStatusArray items;
};

}  // namespace qst
