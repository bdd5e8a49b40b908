// The plug-in engine's undo check-out entries: the entry frame around the undo check-out
// unit.

#include "client/engine/EntryFrame.h"
#include "client/engine/UndoCheckOutUnit.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

int CQSTPluginEngine::UndoCheckOutItems(const CUndoCheckOutOptions& options, bool& cancelled,
                                        std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunUndoCheckOut(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::UndoCheckOut(const CProjectSelection& selection,
                                   const CUndoCheckOutOptions& options, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunUndoCheckOut(Core(), selection, options), cancelled, message, results);
}

}  // namespace qst
