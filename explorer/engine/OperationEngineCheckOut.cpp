// The explorer engine's check-out and undo check-out entries: a project or listed files,
// each the unit of client/engine under the explorer's rules.

#include "client/engine/CheckOutUnit.h"
#include "client/engine/UndoCheckOutUnit.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

int CQSTOperationEngine::CheckOut(const std::optional<CProjectSelection>& project,
                                  const CCheckOutOptions& options, std::string& message) {
    return RunFileOperation(
               [&] {
                   return project ? RunCheckOut(Core(), *project, options)
                                  : RunCheckOut(Core(), options);
               },
               message)
        .status;
}

int CQSTOperationEngine::UndoCheckOut(const std::optional<CProjectSelection>& project,
                                      const CUndoCheckOutOptions& options, std::string& message) {
    return RunFileOperation(
               [&] {
                   return project ? RunUndoCheckOut(Core(), *project, options)
                                  : RunUndoCheckOut(Core(), options);
               },
               message)
        .status;
}

}  // namespace qst
