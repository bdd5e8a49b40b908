#pragma once

// The records of the requests that change the server's project tree without moving file
// bodies (create, delete, rename, move, recover, share, pin, unpin, branch, purge, label,
// deploy) and of the two history requests, with the per-item records only they use.
//
// The per-item records go both ways: the caller fills the path, the reply fills the rest
// of the same element in place. Dates in these records are in server time; the session's
// wrappers convert them.

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/RequestRecords.h"
#include "client/records/HistoryRecords.h"
#include "client/records/ServerFileRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

// One item of a delete or a purge.
struct CItemResult {
    // Sent: the item's server path.
    std::string path;
    // Reply: this item's outcome.
    std::string message;
    std::int32_t status = 0;

    bool operator==(const CItemResult&) const = default;
};

using CItemResultArray = std::vector<CItemResult>;

// One item of a recover.
struct CRecoverItem {
    // Sent: the deleted item's server path.
    std::string path;
    // The caller's own value; the request neither sends nor changes it.
    std::int32_t callerValue = 0;
    // Reply: the date, text and number the server gives for the recovered item.
    platform::COleDateTime date;
    std::string text;
    std::int32_t number = 0;

    bool operator==(const CRecoverItem&) const = default;
};

using CRecoverItemArray = std::vector<CRecoverItem>;

// Command 4: projects to create, each with its own outcome.
struct CreateProjectRequest : SessionRequest {
    CreateProjectRequest() : SessionRequest(kCommandCreateProject) {}
    COperationResultItemArray items;
    std::string comment;
};

// Command 5.
struct DeleteRequest : SessionRequest {
    DeleteRequest() : SessionRequest(kCommandDelete) {}
    bool destroyPermanently = false;
    CItemResultArray items;
};

// Commands 6 and 19 share one record: an item and the text that says where it goes (a
// new name for 6, a new parent project for 19).
struct RenameOrMoveRequest : SessionRequest {
    explicit RenameOrMoveRequest(std::uint8_t command) : SessionRequest(command) {}
    std::string itemPath;
    std::string target;
};

// Command 7.
struct RecoverRequest : SessionRequest {
    RecoverRequest() : SessionRequest(kCommandRecover) {}
    CRecoverItemArray items;
};

// Command 8.
struct ShareRequest : SessionRequest {
    ShareRequest() : SessionRequest(kCommandShare) {}
    std::string sourcePath;
    std::string targetProject;
    bool branchAfterShare = false;
    std::string comment;
};

// Command 9. The two flags are the server's to interpret; the clients pass them on.
struct ShareProjectRequest : SessionRequest {
    ShareProjectRequest() : SessionRequest(kCommandShareProject) {}
    std::string sourceProject;
    std::string targetProject;
    bool flag1 = false;
    bool flag2 = false;
    std::string comment;
};

// Command 99: a project shared as it was at a version or at a date.
struct ShareProjectByVersionRequest : SessionRequest {
    ShareProjectByVersionRequest() : SessionRequest(kCommandShareProjectByVersion) {}
    std::string sourceProject;
    std::string targetProject;
    bool byVersion = false;
    std::int32_t version = 0;
    platform::COleDateTime date;
    bool flag1 = false;
    bool flag2 = false;
    std::string comment;
};

// Command 16.
struct PinRequest : SessionRequest {
    PinRequest() : SessionRequest(kCommandPin) {}
    std::string itemPath;
    std::int32_t version = 0;
    platform::COleDateTime date;
};

// Command 17.
struct UnpinRequest : SessionRequest {
    UnpinRequest() : SessionRequest(kCommandUnpin) {}
    std::string itemPath;
    platform::COleDateTime date;
    std::int32_t value = 0;
};

// Command 18.
struct BranchRequest : SessionRequest {
    BranchRequest() : SessionRequest(kCommandBranch) {}
    std::string itemPath;
    std::string comment;
    platform::COleDateTime date;
    std::int32_t value = 0;
};

// Command 32.
struct PurgeRequest : SessionRequest {
    PurgeRequest() : SessionRequest(kCommandPurge) {}
    CItemResultArray items;
};

// Command 33.
struct LabelRequest : SessionRequest {
    LabelRequest() : SessionRequest(kCommandLabel) {}
    std::string itemPath;
    std::string label;
    std::string comment;
    platform::COleDateTime date;
};

// Command 48.
struct DeployWebProjectRequest : SessionRequest {
    DeployWebProjectRequest() : SessionRequest(kCommandDeployWebProject) {}
    std::string projectPath;
    bool flag = false;
};

// Command 34.
struct FileHistoryRequest : SessionRequest {
    FileHistoryRequest() : SessionRequest(kCommandGetFileHistory) {}
    std::string filePath;
    std::string userFilter;
    platform::COleDateTime dateFrom;
    platform::COleDateTime dateTo;
    bool flag = false;
    CFileHistoryEntryArray entries;
};

// Command 35.
struct ProjectHistoryRequest : SessionRequest {
    ProjectHistoryRequest() : SessionRequest(kCommandGetProjectHistory) {}
    std::string projectPath;
    bool includeFileHistory = false;
    bool recursive = false;
    std::string userFilter;
    platform::COleDateTime dateFrom;
    platform::COleDateTime dateTo;
    CProjectHistoryEntryArray entries;
};

}  // namespace qst
