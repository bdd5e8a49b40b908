// The plug-in engine's rename and move entries: the entry frame around the item units.

#include <string>
#include <utility>

#include "client/engine/EntryFrame.h"
#include "client/engine/ItemUnits.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

// The outcome of a unit for an entry without a cancel flag or result records.
int TakeStatus(COperationResult result, std::string& message) {
    message = std::move(result.message);
    return result.status;
}

}  // namespace

int CQSTPluginEngine::RenameProject(const CRenameOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return TakeStatus(RunRenameProject(Core(), options), message);
}

int CQSTPluginEngine::RenameFile(const CRenameOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return TakeStatus(RunRenameFile(Core(), options), message);
}

int CQSTPluginEngine::MoveProject(const CMoveOptions& options, bool& cancelled,
                                  std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResultItemArray none;
    return TakeResult(RunMoveProject(Core(), options), cancelled, message, none);
}

}  // namespace qst
