#include "explorer/shell/rules/EngineCalls.h"

#include "client/engine/OperationTypes.h"
#include "client/foundation/ProjectPaths.h"
#include "explorer/engine/OperationEngine.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

namespace {

// Each kind of call with the engine entry that runs it.
class CallRunner {
public:
    explicit CallRunner(CQSTOperationEngine& engine) : m_engine(engine) {}

    int operator()(const RenameItemCall& call, CallOutput& out) {
        return m_engine.RenameItem(call.project, call.oldName, call.newName, out.message);
    }
    int operator()(const RenameProjectCall& call, CallOutput& out) {
        return m_engine.RenameProject(call.parent, call.oldName, call.newName, out.message);
    }
    int operator()(const DeleteProjectsCall& call, CallOutput& out) {
        return m_engine.DeleteProject(call.projects, call.destroy, out.message);
    }
    int operator()(const DeleteItemsCall& call, CallOutput& out) {
        return m_engine.DeleteItems(call.paths, call.destroy, call.removeLocal, out.message);
    }
    int operator()(const LabelItemCall& call, CallOutput& out) {
        return m_engine.LabelItem(call.path, call.label, call.comment, out.cancelled, out.message);
    }
    int operator()(const LabelItemsCall& call, CallOutput& out) {
        return m_engine.LabelItems(call.paths, call.label, call.comment, out.cancelled,
                                   out.message);
    }
    int operator()(const BranchItemCall& call, CallOutput& out) {
        return m_engine.BranchItem(call.path, call.comment, out.cancelled, out.message);
    }
    int operator()(const MoveProjectCall& call, CallOutput& out) {
        return m_engine.MoveProject(call.project, call.destination, out.cancelled, out.message);
    }
    int operator()(const MoveFileCall& call, CallOutput& out) {
        return m_engine.MoveFile(call.file, call.destination, out.cancelled, out.message);
    }
    int operator()(const CreateProjectCall& call, CallOutput& out) {
        return m_engine.CreateProject(call.parent, call.name, call.comment, out.cancelled,
                                      out.message);
    }
    int operator()(const RefreshFileListCall& call, CallOutput& out) {
        return m_engine.RefreshFileList(call.project, out.cancelled, out.message);
    }
    int operator()(const RefreshProjectCall& call, CallOutput& out) {
        return m_engine.RefreshProject(call.project, out.cancelled, out.message);
    }
    int operator()(const RefreshProjectTreeCall& call, CallOutput& out) {
        return m_engine.RefreshProjectTree(call.project, out.cancelled, out.message,
                                           !call.everyLevel);
    }
    int operator()(const AddFilesCall& call, CallOutput& out) {
        return m_engine.AddFiles(call.localFiles, call.serverPaths, call.storeOnlyLatest,
                                 call.makeReadOnly, call.fileType, call.endOfLine, call.comment,
                                 out.message, 1);
    }
    int operator()(const AddFolderCall& call, CallOutput& out) {
        return m_engine.AddFolder(call.project, call.folder, call.comment, call.recursive,
                                  call.storeOnlyLatest, call.makeReadOnly, call.fileType,
                                  call.endOfLine, out.cancelled, out.message);
    }
    int operator()(const ShareItemsCall& call, CallOutput& out) {
        return m_engine.ShareItems(call.target, call.sources, call.branch, "", out.message);
    }
    int operator()(const ShareProjectCall& call, CallOutput& out) {
        return m_engine.ShareProject(call.newProject, call.source, call.branch, call.recursive,
                                     call.comment, out.message);
    }
    int operator()(const ShareProjectByVersionCall& call, CallOutput& out) {
        return m_engine.ShareProjectByVersion(call.newProject, call.source, call.byVersion,
                                              call.version, call.date, call.branch, call.recursive,
                                              call.comment, out.message);
    }
    int operator()(const RecoverItemsCall& call, PathsOutput& out) {
        return m_engine.RecoverItems(call.paths, call.projects, out.done, out.cancelled,
                                     out.message);
    }
    int operator()(const PurgeItemsCall& call, PathsOutput& out) {
        return m_engine.PurgeItems(call.paths, out.done, out.cancelled, out.message);
    }
    int operator()(const GetFileVersionCall& call, CallOutput& out) {
        return m_engine.GetFiles(call.project, call.name, call.version, call.target,
                                 call.makeWritable, call.replaceWritable, call.endOfLine,
                                 call.fileTimeMode, out.message);
    }
    int operator()(const GetProjectVersionCall& call, CallOutput& out) {
        return m_engine.GetVersion(call.project, call.target, call.date, call.recursive,
                                   call.makeWritable, call.replaceWritable, call.endOfLine,
                                   call.fileTimeMode, out.message);
    }
    int operator()(const PinVersionCall& call, CallOutput& out) {
        return m_engine.PinItem(call.path, call.version, out.message);
    }
    int operator()(const UnpinCall& call, CallOutput& out) {
        return m_engine.UnpinItem(call.path, out.message);
    }
    int operator()(const FetchForViewingCall& call, ViewingCopyOutput& out) {
        return m_engine.FetchFileForViewing(call.file, call.endOfLine, call.fileTimeMode, out.path,
                                            out.message);
    }
    int operator()(const FilePropertiesCall& call, FilePropertiesOutput& out) {
        return m_engine.GetFileProperties(call.file, out.properties, out.cancelled, out.message);
    }
    int operator()(const CheckOutStatusCall& call, CheckOutsOutput& out) {
        int count = 0;
        return m_engine.GetCheckOutStatus(call.file, out.checkOuts, count, out.cancelled,
                                          out.message);
    }
    int operator()(const SharingProjectsCall& call, SharingProjectsOutput& out) {
        return m_engine.GetSharingProjects(call.file, out.projects, out.cancelled, out.message);
    }
    int operator()(const ProjectPropertiesCall& call, ProjectPropertiesOutput& out) {
        return m_engine.GetProjectProperties(call.project, out.properties, out.cancelled,
                                             out.message);
    }
    int operator()(const DeletedItemsCall& call, DeletedItemsOutput& out) {
        return m_engine.GetDeletedItems(call.project, out.names, out.kinds, out.cancelled,
                                        out.message);
    }
    int operator()(const FileHistoryCall& call, FileHistoryOutput& out) {
        return m_engine.GetFileHistory(call.file, out.pinned, out.entries, out.cancelled,
                                       out.message, call.user, call.from, call.to);
    }
    int operator()(const ProjectHistoryCall& call, ProjectHistoryOutput& out) {
        return m_engine.GetProjectHistory(call.project, call.withFileHistory, call.recursive,
                                          out.entries, out.cancelled, out.message, call.user,
                                          call.from, call.to);
    }
    int operator()(const SubItemsInfoCall& call, CallOutput& out) {
        return m_engine.GetSubItemsInfo(call.project, out.cancelled, out.message);
    }
    int operator()(const CheckedOutItemsCall& call, CallOutput& out) {
        return m_engine.GetCheckedOutItems(call.project, call.recursive, out.cancelled,
                                           out.message);
    }
    int operator()(const MarkWebProjectsCall&, CallOutput& out) {
        return m_engine.GetWebProjects(out.message);
    }
    int operator()(const ListWebProjectsCall&, WebProjectsOutput& out) {
        return m_engine.ListWebProjects(out.projects, out.folders, out.message);
    }
    int operator()(const DeployWebProjectCall& call, CallOutput& out) {
        return m_engine.DeployWebProject(call.project, call.makeWritable, out.cancelled,
                                         out.message);
    }
    int operator()(const ProjectExistsCall& call, ProjectExistsOutput& out) {
        return m_engine.ProjectExists(call.project, out.exists, out.cancelled, out.message);
    }
    int operator()(const CacheProjectChainCall& call, PathsOutput& out) {
        CacheProjectChain(call.project, out.done);
        return 0;
    }
    int operator()(const EverydayCall& call, CallOutput& out);
    int operator()(const CheckBinaryCall& call, BinaryOutput& out) {
        return m_engine.CheckBinaryFile(call.file, out.binary, out.message);
    }
    int operator()(const CompareBinaryCall& call, CallOutput& out) {
        return m_engine.CompareBinaryFiles(call.first, call.firstVersion, call.second,
                                           call.secondVersion, call.endOfLine, out.message);
    }
    int operator()(const VersionsDifferenceCall& call, CallOutput& out) {
        return m_engine.ShowVersionDifference(call.first, call.firstVersion, call.second,
                                              call.secondVersion, call.endOfLine, call.fileTimeMode,
                                              call.tool, out.message);
    }
    int operator()(const ServerAgainstWorkingCopyCall& call, ShownOutput& out) {
        out.shown = m_engine.ShowFileDifference(call.file, call.version, out.message);
        return out.shown ? 0 : 1;
    }
    int operator()(const LocalAgainstVersionCall& call, CallOutput& out) {
        return m_engine.ShowDifferencesWithVersion(call.local, call.file, call.version, call.tool,
                                                   call.endOfLine, call.fileTimeMode, out.message);
    }
    int operator()(const LocalFilesCall& call, CallOutput& out) {
        return m_engine.ShowDifferences(call.first, call.second, call.tool, out.message);
    }
    int operator()(const LocalAgainstServerCall& call, ShownOutput& out) {
        out.shown = m_engine.ShowLocalFileDifference(call.local, call.file, out.message);
        return out.shown ? 0 : 1;
    }

private:
    // The projects that got a sub-project in parents.
    void CacheProjectChain(const std::string& path, std::vector<std::string>& parents);

    CQSTOperationEngine& m_engine;
};

void CallRunner::CacheProjectChain(const std::string& path, std::vector<std::string>& parents) {
    CProjectTreeCache& cache = m_engine.GetProjectTreeCache();
    std::string message;
    m_engine.LockAndReloadCache(message);
    const std::vector<std::string> chain = ProjectChainBelowRoot(path);
    for (const std::string& project : chain) {
        if (cache.HasProject(project) != 0) {
            continue;
        }
        const std::string parent = GetParentProjectPath(project);
        cache.AddProject(parent, GetProjectItemName(project));
        parents.push_back(parent);
    }
    cache.SetCurrentProject(chain.empty() ? std::string(kRootProjectPath) : chain.back());
    // A failed write shows its failure line; the cache holds the projects in memory either
    // way.
    static_cast<void>(m_engine.SaveAndCloseCacheFile(message));
}

int CallRunner::operator()(const EverydayCall& call, CallOutput& out) {
    COperationResultItemArray results;
    return std::visit(
        [&](const auto& options) {
            using Options = std::decay_t<decltype(options)>;
            if constexpr (std::is_same_v<Options, CGetLatestOptions>) {
                return m_engine.GetLatestVersion(call.project, options, out.message, results);
            } else if constexpr (std::is_same_v<Options, CCheckOutOptions>) {
                return m_engine.CheckOut(call.project, options, out.message);
            } else if constexpr (std::is_same_v<Options, CCheckInOptions>) {
                return m_engine.CheckIn(call.project, options, out.message);
            } else {
                return m_engine.UndoCheckOut(call.project, options, out.message);
            }
        },
        call.options);
}

}  // namespace

int CEngineCalls::Call(const EngineCall& call, EngineOutput& output) {
    return DispatchCall(call, output, CallRunner(m_engine));
}

}  // namespace qst
