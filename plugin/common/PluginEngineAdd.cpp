// The plug-in engine's add entries: the entry frame around the add unit.

#include "client/engine/AddUnit.h"
#include "client/engine/EntryFrame.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
int CQSTPluginEngine::AddFiles(const CAddFilesOptions& options, bool& cancelled,
                               std::string& message, COperationResultItemArray& results) {
    // A named local, so it stays alive until the unit has run and TakeResult has filled the
    // outputs; an unnamed temporary would be gone before RunAddFiles started.
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunAddFiles(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::AddFolder(const CAddFolderOptions& options, bool& cancelled,
                                std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunAddFolder(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::GetFilesCommonInfo(const CCommonInfoOptions& options,
                                         std::vector<std::int32_t>& sameFlags, bool& cancelled,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core());
    const CCommonInfoResult result = RunCommonInfo(Core(), options);
    // On any other status the caller's sameFlags keeps what it held, so read it only after
    // kStatusSuccess. On success assign replaces the old contents rather than adding to them.
    if (result.status == kStatusSuccess) {
        sameFlags.assign(result.sameAsServer.begin(), result.sameAsServer.end());
    }
    // Written whatever the status, unlike the flags.
    cancelled = result.cancelled;
    message = result.message;
    return result.status;
}

}  // namespace qst
