#include "explorer/shell/rules/ItemDialogHost.h"

#include "client/foundation/ClientSettings.h"
#include "explorer/shell/rules/ViewHost.h"

namespace qst {

CProjectTreeCache& CItemDialogHost::Cache() {
    return m_host.Engine().GetProjectTreeCache();
}

int CItemDialogHost::Run(const std::function<int()>& work) {
    return m_host.RunEngine(work);
}

int CItemDialogHost::Call(const ItemCall& call, ItemCallResult& result) {
    CQSTOperationEngine& engine = m_host.Engine();
    bool& cancelled = result.cancelled;
    std::string message;
    switch (call.kind) {
        case ItemCallKind::renameItem:
            return engine.RenameItem(call.path, call.name, call.newName, message);
        case ItemCallKind::renameProject:
            return engine.RenameProject(call.path, call.name, call.newName, message);
        case ItemCallKind::deleteProjects:
            return engine.DeleteProject(call.paths, call.destroy, message);
        case ItemCallKind::deleteItems:
            return engine.DeleteItems(call.paths, call.destroy, call.removeLocal, message);
        case ItemCallKind::labelItem:
            return engine.LabelItem(call.path, call.label, call.comment, cancelled, message);
        case ItemCallKind::labelItems:
            return engine.LabelItems(call.paths, call.label, call.comment, cancelled, message);
        case ItemCallKind::branchItem:
            return engine.BranchItem(call.path, call.comment, cancelled, message);
        case ItemCallKind::moveProject:
            return engine.MoveProject(call.path, call.destination, cancelled, message);
        case ItemCallKind::moveFile:
            return engine.MoveFile(call.path, call.destination, cancelled, message);
        case ItemCallKind::refreshFileList:
            return engine.RefreshFileList(call.path, cancelled, message);
        case ItemCallKind::createProject:
            return engine.CreateProject(call.path, call.name, call.comment, cancelled, message);
        case ItemCallKind::refreshProject:
            return engine.RefreshProject(call.path, cancelled, message);
        case ItemCallKind::refreshProjectTree:
            return engine.RefreshProjectTree(call.path, cancelled, message, !call.recursive);
        case ItemCallKind::addFiles:
            return engine.AddFiles(call.paths, call.serverPaths, call.storeOnlyLatest,
                                   call.makeReadOnly, call.fileType, call.endOfLine, call.comment,
                                   message, 1);
        case ItemCallKind::addFolder:
            return engine.AddFolder(call.path, call.source, call.comment, call.recursive,
                                    call.storeOnlyLatest, call.makeReadOnly, call.fileType,
                                    call.endOfLine, cancelled, message);
        case ItemCallKind::shareItems:
            return engine.ShareItems(call.path, call.paths, call.branch, "", message);
        case ItemCallKind::shareProject:
            return engine.ShareProject(call.path, call.source, call.branch, call.recursive,
                                       call.comment, message);
        case ItemCallKind::shareProjectByVersion:
            return engine.ShareProjectByVersion(call.path, call.source, call.byVersion,
                                                call.version, call.date, call.branch,
                                                call.recursive, call.comment, message);
        case ItemCallKind::recoverItems:
            return engine.RecoverItems(call.paths, call.projects, result.done, cancelled, message);
        case ItemCallKind::purgeItems:
            return engine.PurgeItems(call.paths, result.done, cancelled, message);
    }
    return 1;
}

void CItemDialogHost::Cancel() {
    m_host.Engine().RequestCancel();
}

bool CItemDialogHost::RemoveLocalAfterDelete() {
    return CClientSettings::Loaded().GetRemoveLocalAfterDelete() != 0;
}

void CItemDialogHost::ShowFailureLine(const std::string& text) {
    m_host.ShowFailureLine(text);
}

void CItemDialogHost::RebuildProjectItem(const std::string& path) {
    m_host.RebuildProjectItem(path);
}

void CItemDialogHost::FillTreeAt(const std::string& path, bool includeTarget) {
    m_host.FillTreeAt(path, includeTarget);
}

void CItemDialogHost::RefillFileList() {
    m_host.RefillFileList();
}

void CItemDialogHost::ShowWorkingFolder(const std::string& folder) {
    m_host.ShowWorkingFolder(folder);
}

}  // namespace qst
