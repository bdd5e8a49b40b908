// What the main frame's history commands show: Show History's History Options and history
// windows, and Show Differences' project difference set-up; their flow is in
// rules/HistoryRules.h.

#include <memory>

#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/ProjectDiffWindows.h"
#include "explorer/shell/rules/SearchRules.h"

namespace qst {

std::unique_ptr<IHistoryCommandUi> MakeHistoryCommandUi(wxWindow& parent, IHistoryWindowHost& host,
                                                        IFrameForFlows& views,
                                                        IProjectDiffHost& differences) {
    return std::make_unique<CHistoryCommandUi>(
        parent, host, views, [&parent, &differences, &views](const std::string& project) {
            CDialogProjectDifference dialog(&parent, differences, views);
            dialog.SetOptions(true, project, false, "");
            dialog.ShowModal();
        });
}

}  // namespace qst
