// The plug-in engine's difference entries: the entry frame around the difference units.

#include "client/engine/DifferenceUnit.h"
#include "client/engine/EntryFrame.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

// The signature has neither a cancelled flag nor item records, so the status and the message are
// all the caller learns.
int CQSTPluginEngine::ShowLocalFileDifference(const CLocalDifferenceOptions& options,
                                              std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResult result = RunLocalDifference(Core(), options);
    // Moving the text out touches only that member; the status read on the next line is still
    // valid.
    message = std::move(result.message);
    return result.status;
}

// Same course as ShowLocalFileDifference, with RunFileDifference as the unit.
int CQSTPluginEngine::ShowFileDifference(const CFileDifferenceOptions& options,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResult result = RunFileDifference(Core(), options);
    message = std::move(result.message);
    return result.status;
}

int CQSTPluginEngine::ShowVersionDifference(const CVersionDifferenceOptions& options,
                                            std::string& message) {
    // Keeps the frame alive across the unit's run and the handing out of its result.
    const CEntryFrame frame(*this, Core());
    COperationResult result = RunVersionDifference(Core(), options);
    message = std::move(result.message);
    return result.status;
}

}  // namespace qst
