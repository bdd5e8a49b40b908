#include "explorer/shell/rules/EngineCalls.h"

#include "client/engine/OperationTypes.h"
#include "client/foundation/ProjectPaths.h"
#include "explorer/engine/OperationEngine.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

int CEngineCalls::Call(const ItemCall& call, ItemCallResult& result) {
    bool& cancelled = result.cancelled;
    std::string& message = result.message;
    switch (call.kind) {
        case ItemCallKind::renameItem:
            return m_engine.RenameItem(call.path, call.name, call.newName, message);
        case ItemCallKind::renameProject:
            return m_engine.RenameProject(call.path, call.name, call.newName, message);
        case ItemCallKind::deleteProjects:
            return m_engine.DeleteProject(call.paths, call.destroy, message);
        case ItemCallKind::deleteItems:
            return m_engine.DeleteItems(call.paths, call.destroy, call.removeLocal, message);
        case ItemCallKind::labelItem:
            return m_engine.LabelItem(call.path, call.label, call.comment, cancelled, message);
        case ItemCallKind::labelItems:
            return m_engine.LabelItems(call.paths, call.label, call.comment, cancelled, message);
        case ItemCallKind::branchItem:
            return m_engine.BranchItem(call.path, call.comment, cancelled, message);
        case ItemCallKind::moveProject:
            return m_engine.MoveProject(call.path, call.destination, cancelled, message);
        case ItemCallKind::moveFile:
            return m_engine.MoveFile(call.path, call.destination, cancelled, message);
        case ItemCallKind::refreshFileList:
            return m_engine.RefreshFileList(call.path, cancelled, message);
        case ItemCallKind::createProject:
            return m_engine.CreateProject(call.path, call.name, call.comment, cancelled, message);
        case ItemCallKind::refreshProject:
            return m_engine.RefreshProject(call.path, cancelled, message);
        case ItemCallKind::refreshProjectTree:
            return m_engine.RefreshProjectTree(call.path, cancelled, message, !call.recursive);
        case ItemCallKind::addFiles:
            return m_engine.AddFiles(call.paths, call.serverPaths, call.storeOnlyLatest,
                                     call.makeReadOnly, call.fileType, call.endOfLine, call.comment,
                                     message, 1);
        case ItemCallKind::addFolder:
            return m_engine.AddFolder(call.path, call.source, call.comment, call.recursive,
                                      call.storeOnlyLatest, call.makeReadOnly, call.fileType,
                                      call.endOfLine, cancelled, message);
        case ItemCallKind::shareItems:
            return m_engine.ShareItems(call.path, call.paths, call.branch, "", message);
        case ItemCallKind::shareProject:
            return m_engine.ShareProject(call.path, call.source, call.branch, call.recursive,
                                         call.comment, message);
        case ItemCallKind::shareProjectByVersion:
            return m_engine.ShareProjectByVersion(call.path, call.source, call.byVersion,
                                                  call.version, call.date, call.branch,
                                                  call.recursive, call.comment, message);
        case ItemCallKind::recoverItems:
            return m_engine.RecoverItems(call.paths, call.projects, result.done, cancelled,
                                         message);
        case ItemCallKind::purgeItems:
            return m_engine.PurgeItems(call.paths, result.done, cancelled, message);
        case ItemCallKind::getFileVersion:
            return m_engine.GetFiles(call.path, call.name, call.version, call.target,
                                     call.makeWritable, call.replaceWritable, call.endOfLine,
                                     call.fileTimeMode, message);
        case ItemCallKind::getProjectVersion:
            return m_engine.GetVersion(call.path, call.target, call.date, call.recursive,
                                       call.makeWritable, call.replaceWritable, call.endOfLine,
                                       call.fileTimeMode, message);
        case ItemCallKind::pinVersion:
            return m_engine.PinItem(call.path, call.version, message);
        case ItemCallKind::unpin:
            return m_engine.UnpinItem(call.path, message);
        case ItemCallKind::fetchForViewing:
            return m_engine.FetchFileForViewing(call.path, call.endOfLine, call.fileTimeMode,
                                                result.path, message);
        case ItemCallKind::fileProperties:
            return m_engine.GetFileProperties(call.path, result.file.properties, cancelled,
                                              message);
        case ItemCallKind::checkOutStatus: {
            int count = 0;
            return m_engine.GetCheckOutStatus(call.path, result.file.checkOuts, count, cancelled,
                                              message);
        }
        case ItemCallKind::sharingProjects:
            return m_engine.GetSharingProjects(call.path, result.file.sharingProjects, cancelled,
                                               message);
        case ItemCallKind::projectProperties:
            return m_engine.GetProjectProperties(call.path, result.project.properties, cancelled,
                                                 message);
        case ItemCallKind::deletedItems:
            return m_engine.GetDeletedItems(call.path, result.project.deletedNames,
                                            result.project.deletedKinds, cancelled, message);
        case ItemCallKind::fileHistory:
            return m_engine.GetFileHistory(call.path, result.filePinned, result.fileHistory,
                                           cancelled, result.message, call.user, call.date,
                                           call.dateTo);
        case ItemCallKind::projectHistory:
            return m_engine.GetProjectHistory(call.path, call.withFileHistory, call.recursive,
                                              result.projectHistory, cancelled, result.message,
                                              call.user, call.date, call.dateTo);
        case ItemCallKind::subItemsInfo:
            return m_engine.GetSubItemsInfo(call.path, cancelled, message);
        case ItemCallKind::checkedOutItems:
            return m_engine.GetCheckedOutItems(call.path, call.recursive, cancelled, message);
        case ItemCallKind::markWebProjects:
            return m_engine.GetWebProjects(message);
        case ItemCallKind::listWebProjects:
            return m_engine.ListWebProjects(result.done, result.folders, message);
        case ItemCallKind::deployWebProject:
            return m_engine.DeployWebProject(call.path, call.makeWritable, cancelled, message);
        case ItemCallKind::projectExists:
            return m_engine.ProjectExists(call.path, result.exists, cancelled, message);
        case ItemCallKind::cacheProjectChain:
            CacheProjectChain(call.path, result.done);
            return 0;
    }
    return 1;
}

void CEngineCalls::CacheProjectChain(const std::string& path, std::vector<std::string>& parents) {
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

int CEngineCalls::Call(const EverydayCall& call, std::string& message) {
    COperationResultItemArray results;
    switch (call.command) {
        case EverydayCommand::getLatest:
            if (call.listMode) {
                return m_engine.GetLatestVersionOfItems(
                    call.serverPaths, call.localPaths, call.makeWritable, call.replaceWritable,
                    call.endOfLine, call.fileTimeMode, message, results);
            }
            return m_engine.GetLatestVersion(
                call.project, call.folder, call.recursive, call.buildTree, call.makeWritable,
                call.replaceWritable, call.endOfLine, call.fileTimeMode, message, results);
        case EverydayCommand::checkOut:
            if (call.listMode) {
                return m_engine.CheckOutItems(call.serverPaths, call.localPaths, call.comment,
                                              call.dontGetLocalCopy, call.replaceWritable,
                                              call.endOfLine, call.fileTimeMode, message);
            }
            return m_engine.CheckOut(call.project, call.folder, call.comment, call.dontGetLocalCopy,
                                     call.recursive, call.buildTree, call.replaceWritable,
                                     call.endOfLine, call.fileTimeMode, message);
        case EverydayCommand::checkIn:
            if (call.listMode) {
                return m_engine.CheckInItems(call.serverPaths, call.localPaths, call.keepCheckedOut,
                                             call.removeLocalCopy, call.readOnly, call.endOfLine,
                                             call.unchangedFile, call.comment, message);
            }
            return m_engine.CheckIn(call.project, call.folder, call.recursive, call.buildTree,
                                    call.keepCheckedOut, call.removeLocalCopy, call.readOnly,
                                    call.endOfLine, call.unchangedFile, call.comment, message);
        case EverydayCommand::undoCheckOut:
            if (call.listMode) {
                return m_engine.UndoCheckOutItems(call.serverPaths, call.localPaths, call.localCopy,
                                                  call.changedFile, call.readOnly, call.endOfLine,
                                                  message);
            }
            return m_engine.UndoCheckOut(call.project, call.folder, call.recursive, call.buildTree,
                                         call.localCopy, call.changedFile, call.readOnly,
                                         call.endOfLine, message);
    }
    return 0;
}

int CEngineCalls::Call(const DifferenceCall& call, DifferenceResult& result) {
    std::string& message = result.message;
    switch (call.kind) {
        case DifferenceCallKind::checkBinary:
            return m_engine.CheckBinaryFile(call.first, result.binary, message);
        case DifferenceCallKind::compareBinary:
            return m_engine.CompareBinaryFiles(call.first, call.firstVersion, call.second,
                                               call.secondVersion, call.endOfLine, message);
        case DifferenceCallKind::versions:
            return m_engine.ShowVersionDifference(call.first, call.firstVersion, call.second,
                                                  call.secondVersion, call.endOfLine,
                                                  call.fileTimeMode, call.tool, message);
        case DifferenceCallKind::serverAgainstWorkingCopy:
            result.shown = m_engine.ShowFileDifference(call.first, call.firstVersion, message);
            return result.shown ? 0 : 1;
        case DifferenceCallKind::localAgainstVersion:
            return m_engine.ShowDifferencesWithVersion(call.first, call.second, call.secondVersion,
                                                       call.tool, call.endOfLine, call.fileTimeMode,
                                                       message);
        case DifferenceCallKind::localFiles:
            return m_engine.ShowDifferences(call.first, call.second, call.tool, message);
        case DifferenceCallKind::localAgainstServer:
            result.shown = m_engine.ShowLocalFileDifference(call.first, call.second, message);
            return result.shown ? 0 : 1;
    }
    return 1;
}

}  // namespace qst
