// The main frame's history commands: Show History for the selected file (its History
// Options, the history read with the output lines, the File History window), and the
// history windows closed with the frame.

#include <wx/utils.h>

#include "client/foundation/ClientSettings.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/ProjectDiffWindows.h"
#include "explorer/shell/rules/ItemCommands.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

void CMainFrame::InstallHistoryCommands() {
    AddHandler(cmd::kShowHistory, [this] { ShowHistory(); });
    AddHandler(cmd::kShowDifferences, [this] { ShowDifferences(); });
}

bool CMainFrame::CloseHistoryWindows() {
    const bool files = CDialogFileHistory::CloseAll();
    const bool projects = CDialogProjectHistory::CloseAll();
    return files && projects;
}

CDialogProjectHistory* CMainFrame::OpenProjectHistory(const HistoryQuery& query) {
    CProjectHistoryEntryArray entries;
    if (!LoadProjectHistory(query, entries)) {
        return nullptr;
    }
    return CDialogProjectHistory::Open(*this, query.target.path, entries);
}

std::string CMainFrame::AskWorkingFolder(const std::string& project) {
    bool newlySet = false;
    const std::string folder = WorkingFolderFor(project, newlySet);
    if (newlySet) {
        ShowWorkingFolder(folder);
    }
    return folder;
}

void CMainFrame::ShowHistory() {
    if (!m_engine) {
        return;
    }
    const CommandSelection selection = CollectCommandSelection();
    const ItemTarget target = TargetOf(selection.listMode, selection.project, selection.names);
    if (target.kind == ItemTarget::none) {
        return;
    }
    if (target.kind == ItemTarget::project) {
        CDialogHistoryOptions options(this, true, m_history,
                                      CClientSettings::Loaded().GetRecursive() != 0);
        if (options.ShowModal() != wxID_OK) {
            return;
        }
        HistoryQuery query;
        query.target = target;
        query.user = options.State().user;
        query.from = options.GetStartDate();
        query.to = options.GetEndDate();
        query.recursive = options.State().recursive;
        query.includeFileHistory = options.State().includeFileHistory;
        OpenProjectHistory(query);
        return;
    }
    CDialogHistoryOptions options(this, false, m_history, false);
    if (options.ShowModal() != wxID_OK) {
        return;
    }
    HistoryQuery query;
    query.target = target;
    query.user = options.State().user;
    query.from = options.GetStartDate();
    query.to = options.GetEndDate();
    OpenFileHistory(selection.project, query);
}

void CMainFrame::ShowDifferences() {
    if (!m_engine) {
        return;
    }
    const CommandSelection selection = CollectCommandSelection();
    switch (DifferenceKindOf(selection.listMode, static_cast<int>(selection.names.size()))) {
        case DifferenceKind::project: {
            CDialogProjectDifference dialog(this, *this);
            dialog.SetOptions(true, selection.project, false, "");
            dialog.ShowModal();
            return;
        }
        case DifferenceKind::oneFile: {
            // The latest version against the local copy, through File Difference for text.
            const std::string path = ServerPathOfFile(selection.project, selection.names.front());
            std::string message;
            bool shown = false;
            RunOperation([&] {
                shown = m_engine->ShowFileDifference(path, 0, message);
                return shown ? 0 : 1;
            });
            if (!shown) {
                AppendOutput(message, 0);
            }
            return;
        }
        case DifferenceKind::twoFiles: {
            // The two files' latest versions, the first on the left.
            const std::string first = ServerPathOfFile(selection.project, selection.names[0]);
            const std::string second = ServerPathOfFile(selection.project, selection.names[1]);
            const CClientSettings settings = CClientSettings::Loaded();
            std::string message;
            bool binary = false;
            if (RunOperation([&] {
                    const TwoFileComparison comparison =
                        ChooseTwoFileComparison([&](int file, bool& isBinary) {
                            return m_engine->CheckBinaryFile(file == 0 ? first : second, isBinary,
                                                             message);
                        });
                    binary = comparison.binary;
                    return comparison.status;
                }) != 0) {
                return;
            }
            RunOperation([&] {
                if (binary) {
                    return m_engine->CompareBinaryFiles(first, 0, second, 0,
                                                        settings.GetEndOfLine(), message);
                }
                return m_engine->ShowVersionDifference(first, 0, second, 0, settings.GetEndOfLine(),
                                                       settings.GetLocalFileTimeMode(),
                                                       settings.GetCompareTool(), message);
            });
            return;
        }
        case DifferenceKind::none:
            return;
    }
}

CDialogFileHistory* CMainFrame::OpenFileHistory(const std::string& project,
                                                const HistoryQuery& query) {
    CFileHistoryEntryArray entries;
    bool pinned = false;
    if (!LoadFileHistory(query, entries, &pinned)) {
        return nullptr;
    }
    return CDialogFileHistory::Open(*this, project, entries, query.target.path, pinned);
}

}  // namespace qst
