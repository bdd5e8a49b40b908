// The plug-in engine's recover and purge entries: the entry frame around the project units.
// The plug-in gives no kinds with the paths; its policy leaves the cache to the next refresh.

#include "client/engine/EntryFrame.h"
#include "client/engine/ProjectUnits.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

int CQSTPluginEngine::RecoverItems(const std::vector<std::string>& serverPaths, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CRecoverOptions options;
    options.serverPaths = serverPaths;
    return TakeResult(RunRecoverItems(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::PurgeItems(const std::vector<std::string>& serverPaths, bool& cancelled,
                                 std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CPurgeOptions options;
    options.serverPaths = serverPaths;
    return TakeResult(RunPurgeItems(Core(), options), cancelled, message, results);
}

}  // namespace qst
