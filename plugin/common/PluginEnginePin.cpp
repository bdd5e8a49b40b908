// The plug-in engine's pin, unpin, branch and share-file entries: the entry frame around the
// item units.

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

int CQSTPluginEngine::PinFile(const CPinOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return TakeStatus(RunPin(Core(), options), message);
}

int CQSTPluginEngine::UnpinFile(const CUnpinOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return TakeStatus(RunUnpin(Core(), options), message);
}

int CQSTPluginEngine::BranchItem(const CBranchOptions& options, bool& cancelled,
                                 std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResultItemArray none;
    return TakeResult(RunBranch(Core(), options), cancelled, message, none);
}

int CQSTPluginEngine::ShareFile(const CShareFilesOptions& options, bool& cancelled,
                                std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunShareFiles(Core(), options), cancelled, message, results);
}

}  // namespace qst
