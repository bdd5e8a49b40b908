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

int CQSTPluginEngine::ShowLocalFileDifference(const std::string& firstFile,
                                              const std::string& secondFile,
                                              const std::string& program,
                                              const std::string& argumentTemplate,
                                              std::string& message) {
    const CEntryFrame frame(*this, Core());
    CLocalDifferenceOptions options;
    options.firstFile = firstFile;
    options.secondFile = secondFile;
    options.tool = {.program = program, .argumentTemplate = argumentTemplate};
    COperationResult result = RunLocalDifference(Core(), options);
    message = std::move(result.message);
    return result.status;
}

int CQSTPluginEngine::ShowFileDifference(const std::string& localFile,
                                         const std::string& serverPath, int version,
                                         EndOfLine endOfLine, const std::string& program,
                                         const std::string& argumentTemplate,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core());
    CFileDifferenceOptions options;
    options.localFile = localFile;
    options.serverPath = serverPath;
    options.version = version;
    options.endOfLine = endOfLine;
    options.tool = {.program = program, .argumentTemplate = argumentTemplate};
    COperationResult result = RunFileDifference(Core(), options);
    message = std::move(result.message);
    return result.status;
}

int CQSTPluginEngine::ShowVersionDifference(const std::string& firstPath, int firstVersion,
                                            const std::string& secondPath, int secondVersion,
                                            EndOfLine endOfLine, const std::string& program,
                                            const std::string& argumentTemplate,
                                            std::string& message) {
    const CEntryFrame frame(*this, Core());
    CVersionDifferenceOptions options;
    options.firstPath = firstPath;
    options.firstVersion = firstVersion;
    options.secondPath = secondPath;
    options.secondVersion = secondVersion;
    options.endOfLine = endOfLine;
    options.tool = {.program = program, .argumentTemplate = argumentTemplate};
    COperationResult result = RunVersionDifference(Core(), options);
    message = std::move(result.message);
    return result.status;
}

}  // namespace qst
