// The session's wrappers of the listing and status requests. Each fills its request record
// from copies of the caller's inputs, runs it through the session's one envelope (busy
// check, reconnect and login when the connection died, worker thread, result), and only
// on status 0 hands the results out: dates shifted from server time to local time, lists
// replaced whole. A failure leaves every output, in/out lists included, as the caller had
// it.

#include <utility>

#include "client/net/ClientSession.h"

namespace qst {
namespace {

// A zero date is the server's "none" in the checked-out list; shifting it would invent a
// moment.
platform::COleDateTime ShiftUnlessZero(const CQSTClientSession& session,
                                       const platform::COleDateTime& date) {
    // The exact comparison with 0.0 holds because a date read as day 0 and millisecond 0 is
    // computed without any rounding, so a "none" comes through as precisely zero.
    return date.GetValue() == 0.0 ? date : session.ToLocalTime(date);
}

// The file (23) and project (24) properties: one path out, the properties back with their
// date shifted to local time.
template <typename Record, typename Properties>
int GetPropertiesOf(CQSTClientSession& session, const std::string& path, Properties& properties,
                    bool& cancelled, std::string& message) {
    // The record is local to the call: the exchange fills its own properties, and the caller's
    // object is not touched until the status is known. Record picks the command, while Properties
    // is deduced from the argument and has to match the type of the record's properties member.
    Record request;
    request.path = path;
    const int status = session.ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        // The shift has to come before the move on the next line, which hands the record's
        // contents to the caller.
        request.properties.date = session.ToLocalTime(request.properties.date);
        properties = std::move(request.properties);
    }
    return status;
}

}  // namespace

// The reply's list stays in the request until the exchange has ended, and ExecuteAndTake gets both
// it and the caller's list to make the transfer. This form fits replies that need no change on the
// way out; a list with dates to shift is handled step by step, as in GetProjectTree.
int CQSTClientSession::ListSubItems(const std::string& projectPath, bool flag,
                                    CSubItemInfoArray& items, bool& cancelled,
                                    std::string& message) {
    ListSubItemsRequest request;
    request.projectPath = projectPath;
    request.flag = flag;
    return ExecuteAndTake(request, request.items, items, cancelled, message);
}

// ExecuteAndTake is not used here because each record's date has to be shifted between the
// exchange and the hand-over. The loop works on the request's own list, so the caller never sees a
// list with some dates in server time and others in local time.
int CQSTClientSession::GetProjectTree(const std::string& projectPath, int depth, int fileSelector,
                                      CServerItemInfoArray& items, bool& cancelled,
                                      std::string& message) {
    ProjectTreeRequest request;
    request.projectPath = projectPath;
    request.depth = depth;
    request.fileSelector = fileSelector;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        for (CServerItemInfo& item : request.items) {
            item.date = ToLocalTime(item.date);
        }
        // Moving replaces the caller's previous items instead of appending to them, so a reply
        // without items leaves an empty list.
        items = std::move(request.items);
    }
    return status;
}

// This follows the same course as GetProjectTree, except that the date of each item is tested on
// its own: one reply may hold both real dates and zero ones, and only the real ones are shifted.
int CQSTClientSession::GetCheckedOutItems(const std::string& projectPath, bool flag,
                                          CServerItemInfoArray& items, bool& cancelled,
                                          std::string& message) {
    CheckedOutItemsRequest request;
    request.projectPath = projectPath;
    request.flag = flag;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        for (CServerItemInfo& item : request.items) {
            item.date = ShiftUnlessZero(*this, item.date);
        }
        items = std::move(request.items);
    }
    return status;
}

// The parameter number is an input although it stands after the output list, so take care with the
// argument order when adding a call.
int CQSTClientSession::ListFilesAtVersion(const std::string& projectPath, int version, bool flag,
                                          CProjectVersionItemArray& items, int number,
                                          bool& cancelled, std::string& message) {
    FilesAtVersionRequest request;
    request.projectPath = projectPath;
    request.version = version;
    request.flag = flag;
    request.number = number;
    return ExecuteAndTake(request, request.items, items, cancelled, message);
}

int CQSTClientSession::ListFilesAtDate(const std::string& projectPath,
                                       const platform::COleDateTime& date, bool flag,
                                       CProjectVersionItemArray& items, int number, bool& cancelled,
                                       std::string& message) {
    FilesAtDateRequest request;
    request.projectPath = projectPath;
    // Here the date travels towards the server, so the conversion runs the opposite way to the one
    // for replies. With a server clock one hour ahead, 12:00 local has to go out as 13:00; sent
    // unshifted, it would ask for the state of an hour earlier.
    request.date = ToServerTime(date);
    request.flag = flag;
    request.number = number;
    return ExecuteAndTake(request, request.items, items, cancelled, message);
}

// The reply has two parts, the entries and a number beside them. Both are handed out in the same
// success branch, so the caller cannot end up with new entries next to an old number.
int CQSTClientSession::GetCheckOutStatus(const std::string& path,
                                         CCheckOutStatusEntryArray& entries, int& number,
                                         bool& cancelled, std::string& message) {
    CheckOutStatusRequest request;
    request.path = path;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        for (CCheckOutStatusEntry& entry : request.entries) {
            // Every entry is shifted while still in the request, because after the move below the
            // request no longer holds the list.
            entry.date = ToLocalTime(entry.date);
        }
        entries = std::move(request.entries);
        number = request.number;
    }
    return status;
}

int CQSTClientSession::GetSharingProjects(const std::string& path,
                                          std::vector<std::string>& projects, bool& cancelled,
                                          std::string& message) {
    SharingProjectsRequest request;
    request.path = path;
    return ExecuteAndTake(request, request.projects, projects, cancelled, message);
}

// Only the record type is named; it selects the file request, and the shared template does the
// exchange, the date shift and the hand-over.
int CQSTClientSession::GetFileProperties(const std::string& path, CFileProperties& properties,
                                         bool& cancelled, std::string& message) {
    return GetPropertiesOf<FilePropertiesRequest>(*this, path, properties, cancelled, message);
}

// The project counterpart of GetFileProperties: a change in GetPropertiesOf affects both.
int CQSTClientSession::GetProjectProperties(const std::string& path, CProjectProperties& properties,
                                            bool& cancelled, std::string& message) {
    return GetPropertiesOf<ProjectPropertiesRequest>(*this, path, properties, cancelled, message);
}

// Names and kinds arrive as two separate lists of one reply. They are replaced together, so a
// caller reading them side by side never mixes two replies.
int CQSTClientSession::GetDeletedItems(const std::string& projectPath,
                                       std::vector<std::string>& names,
                                       std::vector<std::uint8_t>& kinds, bool& cancelled,
                                       std::string& message) {
    DeletedItemsRequest request;
    request.projectPath = projectPath;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        names = std::move(request.names);
        kinds = std::move(request.kinds);
    }
    return status;
}

// The request takes no input, so the record is run as constructed. Its two lists are handed over
// together, as in GetDeletedItems.
int CQSTClientSession::GetWebProjects(std::vector<std::string>& projects,
                                      std::vector<std::string>& texts, bool& cancelled,
                                      std::string& message) {
    WebProjectsRequest request;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        projects = std::move(request.projects);
        texts = std::move(request.texts);
    }
    return status;
}

// The answer is in exists and the outcome of the exchange in the returned status, so a missing
// project is not an error. Read exists only after status 0; otherwise it still holds what the
// caller put there.
int CQSTClientSession::ProjectExists(const std::string& projectPath, bool& exists, bool& cancelled,
                                     std::string& message) {
    ProjectExistsRequest request;
    request.projectPath = projectPath;
    return ExecuteAndTake(request, request.exists, exists, cancelled, message);
}

// The list is both question and answer: the caller fills in the entries to ask about and gets the
// list back through the same parameter. ExecuteInOut is used so that a failed call can be repeated
// with the same list.
int CQSTClientSession::CheckItemsExist(CItemExistsEntryArray& items, bool& cancelled,
                                       std::string& message) {
    CheckItemsExistRequest request;
    return ExecuteInOut(request, items, cancelled, message);
}

// Both number and extended must be in the request before ExecuteInOut runs it, since nothing can
// be added once the exchange has begun. The flag is the last parameter, after the message.
int CQSTClientSession::GetFilesInfo(CServerFileInfoArray& items, int number, bool& cancelled,
                                    std::string& message, bool extended) {
    FilesInfoRequest request;
    request.number = number;
    request.extended = extended;
    return ExecuteInOut(request, items, cancelled, message);
}

// Like CheckItemsExist, this passes the caller's entries through ExecuteInOut, with no further
// parameters to set.
int CQSTClientSession::GetFilesStatus(CServerFileStatusArray& items, bool& cancelled,
                                      std::string& message) {
    FilesStatusRequest request;
    return ExecuteInOut(request, items, cancelled, message);
}

}  // namespace qst
