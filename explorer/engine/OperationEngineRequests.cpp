// The explorer engine's entries that send one request each: purge, share a project (as it
// is, or as it was at a version or a date), label an item, move a file, the web projects and
// the two history reads. Those the operation units of client/engine serve run them under the
// explorer's policy; the others send their request here.

#include "client/engine/EntryFrame.h"
#include "client/engine/ItemUnits.h"
#include "client/engine/OperationUnit.h"
#include "client/engine/ProjectUnits.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

// Serves the explorer's single-request entries. Purge, plain share and move run an operation unit
// and copy its result into the caller's out parameters. Share by version, label and the web
// project reads call Core().Requests() directly and see to the cancelled flag and the status line
// themselves. The history reads pass straight to the client session and create no CEntryFrame
// here, while the other public entries hold one until they return.
int CQSTOperationEngine::PurgeItems(const CPurgeOptions& options, std::vector<std::string>& purged,
                                    bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResult result = RunPurgeItems(Core(), options);
    // Every record of a request that failed carries its failure; those still reading as
    // done were purged, even when the user cancelled after the server answered.
    for (const COperationResultItem& item : result.files) {
        if (item.status == kStatusSuccess) {
            // Names are appended, so whatever the caller already had in purged stays.
            purged.push_back(item.itemName);
        }
    }
    cancelled = result.cancelled;
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::ShareProject(const CShareProjectOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResult result = RunShareProject(Core(), options);
    message = result.message;
    return result.status;
}

// Sends the request itself instead of running a unit. byVersion, version and date are all passed
// on, so the choice between version and date is made by the request.
int CQSTOperationEngine::ShareProjectByVersion(const CShareProjectAsOfOptions& options,
                                               std::string& message) {
    const CEntryFrame frame(*this, Core());
    const CShareProjectOptions& share = options.share;
    bool cancelled = false;
    int status = Core().Requests().ShareProjectByVersion(
        share.projectToShare, share.targetProject, options.byVersion, options.version,
        options.date, share.branchAfterShare, share.recursive, share.comment, cancelled, message);
    // Has to come before the report, since the line shown is built from both the status and the
    // message.
    status = CanceledOr(status, cancelled, message);
    ReportStatus("Sharing project " + share.projectToShare + "...", message, LineKind(status));
    return status;
}

int CQSTOperationEngine::LabelItem(const CLabelOptions& options, bool& cancelled,
                                   std::string& message) {
    const CEntryFrame frame(*this, Core(), "Labeling " + options.itemPath + "...");
    // The request requires this argument, but the entry has no parameter to return it through, so
    // its value ends here.
    platform::COleDateTime labelDate;
    const int status = Core().Requests().Label(options.itemPath, options.label, options.comment,
                                               labelDate, cancelled, message);
    return frame.FinishRequest(status, cancelled, message);
}

// The frame is held while the unit runs; the unit's cancelled flag, message and status are then
// copied out unchanged.
int CQSTOperationEngine::MoveFile(const CMoveOptions& options, bool& cancelled,
                                  std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResult result = RunMoveItem(Core(), options);
    cancelled = result.cancelled;
    message = result.message;
    return result.status;
}

// Adds the entry frame around ReadWebProjects. The refresh entries call ReadWebProjects directly
// because they already hold a frame of their own.
int CQSTOperationEngine::GetWebProjects(std::string& message) {
    const CEntryFrame frame(*this, Core());
    return ReadWebProjects(message);
}

// Creates no frame, so it is meant to be called from an entry that has one. The folders are read
// only because the request returns them; the projects alone are used.
int CQSTOperationEngine::ReadWebProjects(std::string& message) {
    std::vector<std::string> projects;
    std::vector<std::string> folders;
    bool cancelled = false;
    int status = Core().Requests().GetWebProjects(projects, folders, cancelled, message);
    status = CanceledOr(status, cancelled, message);
    if (status != kStatusSuccess) {
        ReportStatus({}, "Getting web projects ... : " + message, kLineFailure);
        return status;
    }
    // Reached only on success, so a failed read leaves the marks in the cache as they were.
    m_cache.MarkProjects(projects);
    return status;
}

// Makes the same request as ReadWebProjects, but returns both lists to the caller and does not
// touch m_cache.
int CQSTOperationEngine::ListWebProjects(std::vector<std::string>& projects,
                                         std::vector<std::string>& folders, std::string& message) {
    const CEntryFrame frame(*this, Core());
    // Local lists keep the caller's projects and folders unchanged unless the request succeeds.
    std::vector<std::string> gotProjects;
    std::vector<std::string> gotFolders;
    bool cancelled = false;
    int status = Core().Requests().GetWebProjects(gotProjects, gotFolders, cancelled, message);
    status = CanceledOr(status, cancelled, message);
    if (status != kStatusSuccess) {
        ReportStatus({}, "Getting web projects ... : " + message, kLineFailure);
        return status;
    }
    projects = std::move(gotProjects);
    folders = std::move(gotFolders);
    return status;
}

int CQSTOperationEngine::GetFileHistory(const CFileHistoryQuery& query, bool& pinned,
                                        CFileHistoryEntryArray& entries, bool& cancelled,
                                        std::string& message) {
    // Spreads the query over the session's parameters, whose order differs from this entry's:
    // cancelled and message come before the user and date filters.
    return CQSTClientSession::GetFileHistory(query.filePath, pinned, entries, cancelled, message,
                                             query.user, query.from, query.to);
}

int CQSTOperationEngine::GetProjectHistory(const CProjectHistoryQuery& query,
                                           CProjectHistoryEntryArray& entries, bool& cancelled,
                                           std::string& message) {
    // The same forwarding as for a file, with the two flags for file history and recursion placed
    // right after the path.
    return CQSTClientSession::GetProjectHistory(query.projectPath, query.withFileHistory,
                                                query.recursive, entries, cancelled, message,
                                                query.user, query.from, query.to);
}

}  // namespace qst
