// The controller's part of the history and search windows: their reads and searches.

#include "explorer/dialogs/rules/EngineWindows.h"
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/SearchRules.h"

namespace qst {

void CExplorerController::SetEngineWindows(std::shared_ptr<IExplorerEngineWindows> windows) {
    m_engineWindows = std::move(windows);
    m_engine->SetEngineWindows(m_engineWindows.get());
}

bool CExplorerController::LoadFileHistory(const HistoryQuery& query,
                                          CFileHistoryEntryArray& entries, bool& filePinned) {
    m_window.AppendOutput(GettingHistoryText(query.target), 1);
    bool flag = false;
    bool cancelled = false;
    std::string message;
    const int status = RunOperation([&] {
        return m_engine->GetFileHistory(query.target.path, flag, entries, cancelled, message,
                                        query.user, query.from, query.to);
    });
    filePinned = flag;
    m_window.AppendOutput(message, status == 0 ? 1 : 0);
    return status == 0;
}

bool CExplorerController::LoadProjectHistory(const HistoryQuery& query,
                                             CProjectHistoryEntryArray& entries) {
    m_window.AppendOutput(GettingHistoryText(query.target), 1);
    bool cancelled = false;
    std::string message;
    const int status = RunOperation([&] {
        return m_engine->GetProjectHistory(query.target.path, query.includeFileHistory,
                                           query.recursive, entries, cancelled, message, query.user,
                                           query.from, query.to);
    });
    m_window.AppendOutput(message, status == 0 ? 1 : 0);
    return status == 0;
}

bool CExplorerController::RefreshBeforeSearch(const std::string& project, int area,
                                              bool checkedOutOnly) {
    bool cancelled = false;
    std::string message;
    const bool whole = area != kSearchCurrentProject;
    const int status = RunOperation([&] {
        if (checkedOutOnly) {
            return m_engine->GetCheckedOutItems(project, whole, cancelled, message);
        }
        return whole ? m_engine->GetSubItemsInfo(project, cancelled, message)
                     : m_engine->RefreshFileList(project, cancelled, message);
    });
    if (status != 0 || cancelled) {
        return false;
    }
    m_window.RefillFileList();
    if (whole) {
        m_window.RebuildProjectItem(project);
        m_window.FillTreeAt(CurrentProject(), false);
    }
    return true;
}

bool CExplorerController::SearchWildcard(const std::string& project, const std::string& pattern,
                                         int area, bool refresh, CSearchResultItemArray& rows) {
    const std::string start = SearchStartProject(project, area);
    if (refresh && !RefreshBeforeSearch(start, area, false)) {
        return false;
    }
    if (start == CurrentProject()) {
        m_window.RefillFileList();
    }
    CollectWildcardMatches(Cache(), start, pattern, area != kSearchCurrentProject, rows);
    return true;
}

bool CExplorerController::SearchCheckedOutFiles(const std::string& project, bool allUsers,
                                                const std::string& user, bool refresh, int area,
                                                CSearchResultItemArray& rows) {
    const std::string start = SearchStartProject(project, area);
    if (refresh && !RefreshBeforeSearch(start, area, true)) {
        return false;
    }
    if (start == CurrentProject()) {
        m_window.RefillFileList();
    }
    CollectCheckedOutFiles(Cache(), start, allUsers ? std::string() : user,
                           area != kSearchCurrentProject, rows);
    return true;
}

}  // namespace qst
