// The plug-in engine's get-latest entries: the entry frame around the get-latest unit.

#include "client/engine/EntryFrame.h"
#include "client/engine/GetLatestUnit.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

CGetLatestOptions GetLatestOptions(bool makeWritable, int writableAnswer, int endOfLine,
                                   int fileTimeMode, const std::string& mergeTool,
                                   const std::string& mergeArguments) {
    CGetLatestOptions options;
    options.makeWritable = makeWritable;
    options.writableFile = static_cast<Answer>(writableAnswer);
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    options.mergeTool = mergeTool;
    options.mergeArguments = mergeArguments;
    return options;
}

}  // namespace

int CQSTPluginEngine::GetLatestVersionOfItems(const std::vector<std::string>& serverPaths,
                                              const std::vector<std::string>& localPaths,
                                              bool makeWritable, int writableAnswer, int endOfLine,
                                              int fileTimeMode, const std::string& mergeTool,
                                              const std::string& mergeArguments, bool& cancelled,
                                              std::string& message,
                                              COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CGetLatestOptions options = GetLatestOptions(makeWritable, writableAnswer, endOfLine,
                                                 fileTimeMode, mergeTool, mergeArguments);
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    return TakeResult(RunGetLatest(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::GetLatestVersion(const std::string& projectPath,
                                       const std::string& localFolder, bool recursive,
                                       bool makeWritable, int writableAnswer, int endOfLine,
                                       int fileTimeMode, const std::string& mergeTool,
                                       const std::string& mergeArguments, bool& cancelled,
                                       std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunGetLatest(Core(), {projectPath, localFolder, recursive},
                                   GetLatestOptions(makeWritable, writableAnswer, endOfLine,
                                                    fileTimeMode, mergeTool, mergeArguments)),
                      cancelled, message, results);
}

int CQSTPluginEngine::GetProjectRecursive(
    const std::vector<std::string>& projects, const std::vector<std::string>& localFolders,
    bool recursive, bool makeWritable, int writableAnswer, int endOfLine, int fileTimeMode,
    const std::string& mergeTool, const std::string& mergeArguments, bool& cancelled,
    std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(
        RunGetLatestOfProjects(Core(), {projects, localFolders, recursive},
                               GetLatestOptions(makeWritable, writableAnswer, endOfLine,
                                                fileTimeMode, mergeTool, mergeArguments)),
        cancelled, message, results);
}

}  // namespace qst
