// The explorer engine's entries that send one request each: purge, share a project (as it
// is, or as it was at a version or a date), label an item, move a file, and the web
// projects. Those the operation units of client/engine serve run them under the
// explorer's policy; the others send their request here.

#include "client/engine/EntryFrame.h"
#include "client/engine/ItemUnits.h"
#include "client/engine/OperationUnit.h"
#include "client/engine/ProjectUnits.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

int CQSTOperationEngine::PurgeItems(const std::vector<std::string>& paths,
                                    std::vector<std::string>& purged, bool& cancelled,
                                    std::string& message) {
    const CEntryFrame frame(*this, Core());
    CPurgeOptions options;
    options.serverPaths = paths;
    COperationResult result = RunPurgeItems(Core(), options);
    // Every record of a request that failed carries its failure; those still reading as
    // done were purged, even when the user cancelled after the server answered.
    for (const COperationResultItem& item : result.files) {
        if (item.status == kStatusSuccess) {
            purged.push_back(item.itemName);
        }
    }
    cancelled = result.cancelled;
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::ShareProject(const std::string& targetProject,
                                      const std::string& sourceProject, bool branchAfterShare,
                                      bool recursive, const std::string& comment,
                                      std::string& message) {
    const CEntryFrame frame(*this, Core());
    CShareProjectOptions options;
    options.projectToShare = sourceProject;
    options.targetProject = targetProject;
    options.branchAfterShare = branchAfterShare;
    options.recursive = recursive;
    options.comment = comment;
    COperationResult result = RunShareProject(Core(), options);
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::ShareProjectByVersion(const std::string& targetProject,
                                               const std::string& sourceProject, bool byVersion,
                                               int version, const platform::COleDateTime& date,
                                               bool branchAfterShare, bool recursive,
                                               const std::string& comment, std::string& message) {
    const CEntryFrame frame(*this, Core());
    bool cancelled = false;
    int status = Core().Requests().ShareProjectByVersion(sourceProject, targetProject, byVersion,
                                                         version, date, branchAfterShare, recursive,
                                                         comment, cancelled, message);
    status = CanceledOr(status, cancelled, message);
    ReportStatus("Sharing project " + sourceProject + "...", message, LineKind(status));
    return status;
}

int CQSTOperationEngine::LabelItem(const std::string& itemPath, const std::string& label,
                                   const std::string& comment, bool& cancelled,
                                   std::string& message) {
    const CEntryFrame frame(*this, Core(), "Labeling " + itemPath + "...");
    platform::COleDateTime labelDate;
    const int status =
        Core().Requests().Label(itemPath, label, comment, labelDate, cancelled, message);
    return frame.FinishRequest(status, cancelled, message);
}

int CQSTOperationEngine::MoveFile(const std::string& filePath, const std::string& targetProject,
                                  bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    CMoveOptions options;
    options.itemPath = filePath;
    options.newParent = targetProject;
    COperationResult result = RunMoveItem(Core(), options);
    cancelled = result.cancelled;
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::GetWebProjects(std::string& message) {
    const CEntryFrame frame(*this, Core());
    return ReadWebProjects(message);
}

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
    m_cache.MarkProjects(projects);
    return status;
}

int CQSTOperationEngine::ListWebProjects(std::vector<std::string>& projects,
                                         std::vector<std::string>& folders, std::string& message) {
    const CEntryFrame frame(*this, Core());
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

}  // namespace qst
