// The main frame's history commands: Show History for the selection (its History Options,
// the history read with the output lines, the history window) and Show Differences; their
// flow is in rules/HistoryRules.h.

#include <memory>

#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/ProjectDiffWindows.h"
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/ProjectDiffHost.h"
#include "explorer/shell/rules/SearchRules.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

void InstallHistoryCommands(std::map<int, std::function<void()>>& handlers, wxWindow& parent,
                            CExplorerController& controller) {
    IHistoryWindowHost& host = controller.WindowsHost();
    auto ui = std::make_shared<CHistoryCommandUi>(
        parent, host, [&parent, &controller](const std::string& project) {
            CProjectDiffHost diffHost(controller);
            CDialogProjectDifference dialog(&parent, diffHost);
            dialog.SetOptions(true, project, false, "");
            dialog.ShowModal();
        });
    handlers[cmd::kShowHistory] = [&host, ui] { RunShowHistory(host, *ui); };
    handlers[cmd::kShowDifferences] = [&host, ui] { RunShowDifferences(host, *ui); };
}

}  // namespace qst
