/*
 * Passes the requests of the item dialogs on to the view host, or to the engine that the view host
 * gives. The object holds only a reference to that host, which must outlive it.
 */
#include "explorer/shell/rules/ItemDialogHost.h"

#include "client/foundation/ClientSettings.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/ViewHost.h"

namespace qst {

CProjectTreeCache& CItemDialogHost::Cache() {
    return m_host.Engine().GetProjectTreeCache();
}

int CItemDialogHost::Run(const std::function<int()>& work) {
    return m_host.RunEngine(work);
}

// The CEngineCalls lives for this one call over the host's engine, so nothing carries over to the
// next.
int CItemDialogHost::Call(const ItemCall& call, ItemCallResult& result) {
    return CEngineCalls(m_host.Engine()).Call(call, result);
}

void CItemDialogHost::Cancel() {
    m_host.Engine().RequestCancel();
}

// Asked of the loaded settings at each call; a nonzero value counts as yes.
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
