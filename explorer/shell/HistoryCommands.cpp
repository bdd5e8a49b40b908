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
    if (!m_controller->LoadProjectHistory(query, entries)) {
        return nullptr;
    }
    return CDialogProjectHistory::Open(*this, query.target.path, entries);
}

void CMainFrame::ShowHistory() {
    if (!m_controller) {
        return;
    }
    const CommandSelection selection = Selection();
    const ItemTarget target = TargetOf(selection.listMode, selection.project, selection.names);
    if (target.kind == ItemTarget::none) {
        return;
    }
    if (target.kind == ItemTarget::project) {
        CDialogHistoryOptions options(this, true, m_controller->HistoryOptions(),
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
    CDialogHistoryOptions options(this, false, m_controller->HistoryOptions(), false);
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
    if (!m_controller) {
        return;
    }
    const CommandSelection selection = Selection();
    switch (DifferenceKindOf(selection.listMode, static_cast<int>(selection.names.size()))) {
        case DifferenceKind::project: {
            CProjectDiffHost host(*m_controller);
            CDialogProjectDifference dialog(this, host);
            dialog.SetOptions(true, selection.project, false, "");
            dialog.ShowModal();
            return;
        }
        case DifferenceKind::oneFile: {
            // The latest version against the local copy, through File Difference for text.
            const std::string path = ServerPathOfFile(selection.project, selection.names.front());
            std::string message;
            bool shown = false;
            m_controller->RunOperation([&] {
                shown = m_controller->Session().ShowFileDifference(path, 0, message);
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
            if (m_controller->RunOperation([&] {
                    const TwoFileComparison comparison =
                        ChooseTwoFileComparison([&](int file, bool& isBinary) {
                            return m_controller->Session().CheckBinaryFile(file == 0 ? first : second, isBinary,
                                                             message);
                        });
                    binary = comparison.binary;
                    return comparison.status;
                }) != 0) {
                return;
            }
            m_controller->RunOperation([&] {
                if (binary) {
                    return m_controller->Session().CompareBinaryFiles(first, 0, second, 0,
                                                        settings.GetEndOfLine(), message);
                }
                return m_controller->Session().ShowVersionDifference(first, 0, second, 0, settings.GetEndOfLine(),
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
    if (!m_controller->LoadFileHistory(query, entries, &pinned)) {
        return nullptr;
    }
    return CDialogFileHistory::Open(*this, project, entries, query.target.path, pinned);
}

}  // namespace qst
