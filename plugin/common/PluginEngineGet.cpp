// The plug-in engine's get entries: get latest (files, a project selection, whole projects),
// one file at a version or a label, a project as of a date, a version or a label. Each is
// the entry frame around a get unit.

#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/GetLatestUnit.h"
#include "client/engine/GetVersionUnit.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

CGetOptions CommonGetOptions(bool makeWritable, int writableAnswer, int endOfLine, int fileTimeMode,
                             const std::string& mergeTool, const std::string& mergeArguments) {
    CGetOptions options;
    options.makeWritable = makeWritable;
    options.writableFile = static_cast<Answer>(writableAnswer);
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    options.mergeTool = mergeTool;
    options.mergeArguments = mergeArguments;
    return options;
}

CGetLatestOptions LatestOptions(bool makeWritable, int writableAnswer, int endOfLine,
                                int fileTimeMode, const std::string& mergeTool,
                                const std::string& mergeArguments) {
    CGetLatestOptions options;
    static_cast<CGetOptions&>(options) = CommonGetOptions(makeWritable, writableAnswer, endOfLine,
                                                          fileTimeMode, mergeTool, mergeArguments);
    return options;
}

CGetFileOptions FileOptions(const std::string& project, const std::string& fileName, int version,
                            const std::string& localPath, const CGetOptions& common) {
    CGetFileOptions options;
    static_cast<CGetOptions&>(options) = common;
    options.serverPath = JoinProjectPath(project, fileName);
    options.version = version;
    options.localPath = localPath;
    return options;
}

// A one-file get's outcome into the entry's outputs; the record stays as the caller set it
// when the get ended before the file was tried.
int TakeFileResult(COperationResult outcome, bool& cancelled, std::string& message,
                   COperationResultItem& result) {
    if (!outcome.files.empty()) {
        result = std::move(outcome.files.front());
    }
    message = std::move(outcome.message);
    cancelled = outcome.cancelled;
    return outcome.status;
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
    CGetLatestOptions options = LatestOptions(makeWritable, writableAnswer, endOfLine, fileTimeMode,
                                              mergeTool, mergeArguments);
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
    return TakeResult(
        RunGetLatest(
            Core(),
            {.projectPath = projectPath, .localFolder = localFolder, .recursive = recursive},
            CommonGetOptions(makeWritable, writableAnswer, endOfLine, fileTimeMode, mergeTool,
                             mergeArguments)),
        cancelled, message, results);
}

int CQSTPluginEngine::GetProjectRecursive(
    const std::vector<std::string>& projects, const std::vector<std::string>& localFolders,
    bool recursive, bool makeWritable, int writableAnswer, int endOfLine, int fileTimeMode,
    const std::string& mergeTool, const std::string& mergeArguments, bool& cancelled,
    std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(
        RunGetLatestOfProjects(
            Core(),
            {.projectPaths = projects, .localFolders = localFolders, .recursive = recursive},
            CommonGetOptions(makeWritable, writableAnswer, endOfLine, fileTimeMode, mergeTool,
                             mergeArguments)),
        cancelled, message, results);
}

int CQSTPluginEngine::GetFiles(const std::string& project, const std::string& fileName, int version,
                               const std::string& localPath, bool makeWritable, int writableAnswer,
                               int endOfLine, int fileTimeMode, const std::string& mergeTool,
                               const std::string& mergeArguments, bool& cancelled,
                               std::string& message, COperationResultItem& result) {
    const CEntryFrame frame(*this, Core());
    const CGetOptions common = CommonGetOptions(makeWritable, writableAnswer, endOfLine,
                                                fileTimeMode, mergeTool, mergeArguments);
    return TakeFileResult(
        RunGetFileVersion(Core(), FileOptions(project, fileName, version, localPath, common)),
        cancelled, message, result);
}

int CQSTPluginEngine::GetFileByLabel(const std::string& project, const std::string& fileName,
                                     const std::string& label, const std::string& localPath,
                                     bool makeWritable, int writableAnswer, int endOfLine,
                                     int fileTimeMode, const std::string& mergeTool,
                                     const std::string& mergeArguments, bool& cancelled,
                                     std::string& message, COperationResultItem& result) {
    const CEntryFrame frame(*this, Core());
    const CGetOptions common = CommonGetOptions(makeWritable, writableAnswer, endOfLine,
                                                fileTimeMode, mergeTool, mergeArguments);
    return TakeFileResult(
        RunGetFileByLabel(Core(), label, FileOptions(project, fileName, 0, localPath, common)),
        cancelled, message, result);
}

int CQSTPluginEngine::GetVersion(const std::string& projectPath, const std::string& localFolder,
                                 const platform::COleDateTime& date, bool recursive,
                                 bool makeWritable, int writableAnswer, int endOfLine,
                                 int fileTimeMode, const std::string& mergeTool,
                                 const std::string& mergeArguments, bool& cancelled,
                                 std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(
        RunGetProjectAtDate(
            Core(),
            {.projectPath = projectPath, .localFolder = localFolder, .recursive = recursive}, date,
            CommonGetOptions(makeWritable, writableAnswer, endOfLine, fileTimeMode, mergeTool,
                             mergeArguments)),
        cancelled, message, results);
}

int CQSTPluginEngine::GetProjectByVersion(
    const std::string& projectPath, const std::string& localFolder, int version, bool recursive,
    bool makeWritable, int writableAnswer, int endOfLine, int fileTimeMode,
    const std::string& mergeTool, const std::string& mergeArguments, bool& cancelled,
    std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(
        RunGetProjectAtVersion(
            Core(),
            {.projectPath = projectPath, .localFolder = localFolder, .recursive = recursive},
            version,
            CommonGetOptions(makeWritable, writableAnswer, endOfLine, fileTimeMode, mergeTool,
                             mergeArguments)),
        cancelled, message, results);
}

int CQSTPluginEngine::GetProjectByLabel(const std::string& projectPath,
                                        const std::string& localFolder, const std::string& label,
                                        bool recursive, bool makeWritable, int writableAnswer,
                                        int endOfLine, int fileTimeMode,
                                        const std::string& mergeTool,
                                        const std::string& mergeArguments, bool& cancelled,
                                        std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(
        RunGetProjectAtLabel(
            Core(),
            {.projectPath = projectPath, .localFolder = localFolder, .recursive = recursive}, label,
            CommonGetOptions(makeWritable, writableAnswer, endOfLine, fileTimeMode, mergeTool,
                             mergeArguments)),
        cancelled, message, results);
}

}  // namespace qst
