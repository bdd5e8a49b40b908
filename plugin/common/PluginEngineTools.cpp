// The plug-in engine's use of the external diff and merge tool: the three-way merge run,
// and the difference entries around the difference units.

#include "client/engine/DifferenceUnit.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/ToolLaunch.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

int CQSTPluginEngine::RunMergeTool(const std::string& program, const std::string& argumentTemplate,
                                   const std::string& baseFile, const std::string& theirsFile,
                                   const std::string& yoursFile, const std::string& resultFile,
                                   std::string& message, const std::string& firstLabel,
                                   const std::string& secondLabel) {
    return RunMergeToolProcess(program, argumentTemplate, baseFile, theirsFile, yoursFile,
                               resultFile, message, firstLabel, secondLabel);
}

int CQSTPluginEngine::ShowLocalFileDifference(const CLocalDifferenceOptions& options,
                                              std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResult result = RunLocalDifference(Core(), options);
    message = std::move(result.message);
    return result.status;
}

int CQSTPluginEngine::ShowFileDifference(const CFileDifferenceOptions& options,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResult result = RunFileDifference(Core(), options);
    message = std::move(result.message);
    return result.status;
}

int CQSTPluginEngine::ShowVersionDifference(const CVersionDifferenceOptions& options,
                                            std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResult result = RunVersionDifference(Core(), options);
    message = std::move(result.message);
    return result.status;
}

}  // namespace qst
