// The plug-in engine's check-in entries: the entry frame around the check-in unit.

#include "client/engine/CheckInUnit.h"
#include "client/engine/EntryFrame.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

int CQSTPluginEngine::CheckInItems(const CCheckInOptions& options, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunCheckIn(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::CheckIn(const CProjectSelection& selection, const CCheckInOptions& options,
                              bool& cancelled, std::string& message,
                              COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunCheckIn(Core(), selection, options), cancelled, message, results);
}

}  // namespace qst
