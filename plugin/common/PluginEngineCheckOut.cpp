// The plug-in engine's check-out entries: the entry frame around the check-out unit.

#include "client/engine/CheckOutUnit.h"
#include "client/engine/EntryFrame.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

int CQSTPluginEngine::CheckOutItems(const CCheckOutOptions& options, bool& cancelled,
                                    std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunCheckOut(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::CheckOut(const CProjectSelection& selection, const CCheckOutOptions& options,
                               bool& cancelled, std::string& message,
                               COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunCheckOut(Core(), selection, options), cancelled, message, results);
}

}  // namespace qst
