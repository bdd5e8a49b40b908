// The session's wrappers of the item management and history requests: each copies its
// inputs into a request record, runs it through the common envelope (busy check,
// reconnect, worker thread, result) and copies the results out only on status 0, so a
// failed request leaves every output and every in/out list as the caller had it.
//
// The server keeps its own clock: dates sent are shifted from local to server time and
// dates received back to local time by the session's time-zone offset.

#include <utility>

#include "client/net/ClientSession.h"
#include "client/net/ItemRecords.h"

namespace qst {

// The per-item outcomes come back in items, so a return of 0 does not by itself say that each
// project was created; the status of each element does.
int CQSTClientSession::CreateProject(COperationResultItemArray& items, const std::string& comment,
                                     bool& cancelled, std::string& message) {
    CreateProjectRequest request;
    request.comment = comment;
    // ExecuteInOut fits the lists that need no work between request and caller. Recover has dates
    // to convert and so does its copying by hand.
    return ExecuteInOut(request, items, cancelled, message);
}

int CQSTClientSession::Delete(CItemResultArray& items, bool destroyPermanently, bool& cancelled,
                              std::string& message) {
    DeleteRequest request;
    request.destroyPermanently = destroyPermanently;
    return ExecuteInOut(request, items, cancelled, message);
}

int CQSTClientSession::Rename(const std::string& itemPath, const std::string& newName,
                              bool& cancelled, std::string& message) {
    // Rename and Move fill the same record, and the command given to the constructor decides how
    // target is understood. A wrong constant here would still compile and would send the new name
    // as a parent project.
    RenameOrMoveRequest request(kCommandRename);
    request.itemPath = itemPath;
    request.target = newName;
    return ExecuteRequest(request, cancelled, message);
}

int CQSTClientSession::Move(const std::string& itemPath, const std::string& newParent,
                            bool& cancelled, std::string& message) {
    RenameOrMoveRequest request(kCommandMove);
    request.itemPath = itemPath;
    request.target = newParent;
    return ExecuteRequest(request, cancelled, message);
}

int CQSTClientSession::Recover(CRecoverItemArray& items, bool& cancelled, std::string& message) {
    RecoverRequest request;
    // The request works on its own copy, whole elements included, so callerValue travels along and
    // is still there when the list is handed back.
    request.items = items;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        // The shift belongs inside the success branch and before the move. Each date is converted
        // exactly once, on the copy; converting the caller's list instead would shift its old
        // dates again after a failed request.
        for (CRecoverItem& item : request.items) {
            item.date = ToLocalTime(item.date);
        }
        items = std::move(request.items);
    }
    return status;
}

// The path is called itemPath here and sourcePath in the record; the item stays where it is, and
// targetProject gets the share.
int CQSTClientSession::Share(const std::string& itemPath, const std::string& targetProject,
                             bool branchAfterShare, const std::string& comment, bool& cancelled,
                             std::string& message) {
    ShareRequest request;
    request.sourcePath = itemPath;
    request.targetProject = targetProject;
    request.branchAfterShare = branchAfterShare;
    request.comment = comment;
    return ExecuteRequest(request, cancelled, message);
}

int CQSTClientSession::ShareProject(const std::string& sourceProject,
                                    const std::string& targetProject, bool flag1, bool flag2,
                                    const std::string& comment, bool& cancelled,
                                    std::string& message) {
    ShareProjectRequest request;
    request.sourceProject = sourceProject;
    request.targetProject = targetProject;
    request.flag1 = flag1;
    request.flag2 = flag2;
    request.comment = comment;
    return ExecuteRequest(request, cancelled, message);
}

int CQSTClientSession::ShareProjectByVersion(const std::string& sourceProject,
                                             const std::string& targetProject, bool byVersion,
                                             int version, const platform::COleDateTime& date,
                                             bool flag1, bool flag2, const std::string& comment,
                                             bool& cancelled, std::string& message) {
    // The caller fills both version and date whatever byVersion says, since both are sent. The one
    // not selected is only a placeholder in the message.
    ShareProjectByVersionRequest request;
    request.sourceProject = sourceProject;
    request.targetProject = targetProject;
    request.byVersion = byVersion;
    request.version = version;
    // Not shifted to server time: this request takes the date as the caller gives it.
    request.date = date;
    request.flag1 = flag1;
    request.flag2 = flag2;
    request.comment = comment;
    return ExecuteRequest(request, cancelled, message);
}

int CQSTClientSession::Pin(const std::string& itemPath, int version, platform::COleDateTime& date,
                           bool& cancelled, std::string& message) {
    PinRequest request;
    request.itemPath = itemPath;
    request.version = version;
    // request.date is still unset at this point, as the request takes no date from the caller. It
    // holds the server's value only after a status of 0, which is why it is read inside the branch
    // below.
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        date = ToLocalTime(request.date);
    }
    return status;
}

int CQSTClientSession::Unpin(const std::string& itemPath, platform::COleDateTime& date, int& value,
                             bool& cancelled, std::string& message) {
    UnpinRequest request;
    request.itemPath = itemPath;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        // Date and value are set together or not at all, so after a failure the caller still has a
        // matching pair from before.
        date = ToLocalTime(request.date);
        value = request.value;
    }
    return status;
}

int CQSTClientSession::Branch(const std::string& itemPath, const std::string& comment,
                              platform::COleDateTime& date, int& value, bool& cancelled,
                              std::string& message) {
    BranchRequest request;
    request.itemPath = itemPath;
    request.comment = comment;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        // The special wire form of this date ends in CServerRequest::Branch; here it is a server
        // time like the others and needs the same shift.
        date = ToLocalTime(request.date);
        value = request.value;
    }
    return status;
}

// Items need only their path on entry. Status and message are overwritten on success, so a list
// can be passed in again without clearing it.
int CQSTClientSession::Purge(CItemResultArray& items, bool& cancelled, std::string& message) {
    PurgeRequest request;
    return ExecuteInOut(request, items, cancelled, message);
}

int CQSTClientSession::Label(const std::string& itemPath, const std::string& label,
                             const std::string& comment, platform::COleDateTime& date,
                             bool& cancelled, std::string& message) {
    LabelRequest request;
    request.itemPath = itemPath;
    request.label = label;
    request.comment = comment;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        // The label's date is set by the server's clock. Without the shift it would differ from
        // the dates the history wrappers return by the time-zone offset.
        date = ToLocalTime(request.date);
    }
    return status;
}

int CQSTClientSession::DeployWebProject(const std::string& projectPath, bool flag, bool& cancelled,
                                        std::string& message) {
    DeployWebProjectRequest request;
    request.projectPath = projectPath;
    request.flag = flag;
    return ExecuteRequest(request, cancelled, message);
}

// The outputs stand before the filters in the parameter list. The incoming value of flag is never
// read: the record starts with false and takes the server's answer.
int CQSTClientSession::GetFileHistory(const std::string& filePath, bool& flag,
                                      CFileHistoryEntryArray& entries, bool& cancelled,
                                      std::string& message, const std::string& userFilter,
                                      const platform::COleDateTime& dateFrom,
                                      const platform::COleDateTime& dateTo) {
    FileHistoryRequest request;
    request.filePath = filePath;
    request.userFilter = userFilter;
    // Both bounds have to be shifted. With an offset of two hours and only one bound converted, a
    // range of 24 hours would become 22 or 26 and would miss entries or return extra ones.
    request.dateFrom = ToServerTime(dateFrom);
    request.dateTo = ToServerTime(dateTo);
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        // The filter went out in server time, so the entries come back in it as well; shifting
        // them here puts them on the same clock as the caller's own bounds.
        for (CFileHistoryEntry& entry : request.entries) {
            entry.date = ToLocalTime(entry.date);
        }
        flag = request.flag;
        entries = std::move(request.entries);
    }
    return status;
}

// Differs from the file history in having two switches that are inputs only, and no flag in the
// reply. The list is therefore the only result to copy out.
int CQSTClientSession::GetProjectHistory(const std::string& projectPath, bool includeFileHistory,
                                         bool recursive, CProjectHistoryEntryArray& entries,
                                         bool& cancelled, std::string& message,
                                         const std::string& userFilter,
                                         const platform::COleDateTime& dateFrom,
                                         const platform::COleDateTime& dateTo) {
    ProjectHistoryRequest request;
    request.projectPath = projectPath;
    request.includeFileHistory = includeFileHistory;
    request.recursive = recursive;
    request.userFilter = userFilter;
    request.dateFrom = ToServerTime(dateFrom);
    request.dateTo = ToServerTime(dateTo);
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        for (CProjectHistoryEntry& entry : request.entries) {
            entry.date = ToLocalTime(entry.date);
        }
        // Moved last, after the dates are converted, since request.entries must not be relied on
        // afterwards. What entries held before is replaced, also by an empty list.
        entries = std::move(request.entries);
    }
    return status;
}

}  // namespace qst
