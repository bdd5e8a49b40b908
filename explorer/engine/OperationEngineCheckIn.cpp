// The explorer engine's check-in entries: a project or listed files, each the check-in unit
// of client/engine under the explorer's rules, merging with the tool of LoadExplorerTool.

#include "client/engine/CheckInUnit.h"
#include "explorer/engine/ExplorerTools.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

int CQSTOperationEngine::CheckIn(const std::optional<CProjectSelection>& project,
                                 const CCheckInOptions& options, std::string& message) {
    // The merge tool as the settings say now.
    const CExplorerTool tool = LoadExplorerTool();
    CCheckInOptions withTool = options;
    withTool.mergeTool = tool.program;
    withTool.mergeToolArguments = tool.mergeArguments;
    return RunFileOperation(
               [&] {
                   return project ? RunCheckIn(Core(), *project, withTool)
                                  : RunCheckIn(Core(), withTool);
               },
               message)
        .status;
}

}  // namespace qst
