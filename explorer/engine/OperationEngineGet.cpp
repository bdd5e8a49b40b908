// The explorer engine's get entries: get latest version (a project, or listed files), one
// file at a version and a project at a date, each the get unit of client/engine under the
// explorer's rules.

#include <stdlib.h>

#include "client/engine/EngineHelpers.h"
#include "client/engine/GetLatestUnit.h"
#include "client/engine/GetVersionUnit.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/engine/ExplorerTools.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {
namespace {

// What every get takes, with the merge tool as the settings say now.
CGetOptions GetOptionsOf(bool makeWritable, int replaceWritable, int endOfLine, int fileTimeMode) {
    const CExplorerTool tool = LoadExplorerTool();
    CGetOptions options;
    options.makeWritable = makeWritable;
    options.writableFile = static_cast<Answer>(replaceWritable);
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    options.mergeTool = tool.program;
    options.mergeArguments = tool.mergeArguments;
    return options;
}

void AppendResults(COperationResult& result, COperationResultItemArray& results) {
    for (COperationResultItem& file : result.files) {
        results.push_back(std::move(file));
    }
}

}  // namespace

int CQSTOperationEngine::GetLatestVersion(const std::optional<CProjectSelection>& project,
                                          const CGetLatestOptions& options, std::string& message,
                                          COperationResultItemArray& results) {
    // The merge tool as the settings say now.
    const CExplorerTool tool = LoadExplorerTool();
    CGetLatestOptions withTool = options;
    withTool.mergeTool = tool.program;
    withTool.mergeArguments = tool.mergeArguments;
    COperationResult result = RunFileOperation(
        [&] {
            return project ? RunGetLatest(Core(), *project, withTool)
                           : RunGetLatest(Core(), withTool);
        },
        message);
    AppendResults(result, results);
    return result.status;
}

int CQSTOperationEngine::GetLatestVersion(const std::string& projectPath,
                                          const std::string& localFolder, bool recursive,
                                          bool buildTree, bool makeWritable, int replaceWritable,
                                          int endOfLine, int fileTimeMode, std::string& message,
                                          COperationResultItemArray& results) {
    CGetLatestOptions options;
    static_cast<CGetOptions&>(options) =
        GetOptionsOf(makeWritable, replaceWritable, endOfLine, fileTimeMode);
    return GetLatestVersion(CProjectSelection{projectPath, localFolder, recursive, buildTree},
                            options, message, results);
}

int CQSTOperationEngine::GetLatestVersionOfItems(const std::vector<std::string>& serverPaths,
                                                 const std::vector<std::string>& localPaths,
                                                 bool makeWritable, int replaceWritable,
                                                 int endOfLine, int fileTimeMode,
                                                 std::string& message,
                                                 COperationResultItemArray& results) {
    CGetLatestOptions options;
    static_cast<CGetOptions&>(options) =
        GetOptionsOf(makeWritable, replaceWritable, endOfLine, fileTimeMode);
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    return GetLatestVersion(std::nullopt, options, message, results);
}

int CQSTOperationEngine::GetFiles(const std::string& project, const std::string& fileName,
                                  int version, const std::string& localPath, bool makeWritable,
                                  int replaceWritable, int endOfLine, int fileTimeMode,
                                  std::string& message) {
    return RunFileOperation(
               [&] {
                   CGetFileOptions options;
                   static_cast<CGetOptions&>(options) =
                       GetOptionsOf(makeWritable, replaceWritable, endOfLine, fileTimeMode);
                   options.serverPath = JoinProjectPath(project, fileName);
                   options.version = version;
                   options.localPath = localPath;
                   return RunGetFileVersion(Core(), options);
               },
               message)
        .status;
}

int CQSTOperationEngine::GetVersion(const std::string& project, const std::string& localFolder,
                                    const platform::COleDateTime& date, bool recursive,
                                    bool makeWritable, int replaceWritable, int endOfLine,
                                    int fileTimeMode, std::string& message) {
    return RunFileOperation(
               [&] {
                   CProjectSelection selection;
                   selection.projectPath = project;
                   selection.localFolder = localFolder;
                   selection.recursive = recursive;
                   selection.localFoldersBelow = true;
                   return RunGetProjectAtDate(
                       Core(), selection, date,
                       GetOptionsOf(makeWritable, replaceWritable, endOfLine, fileTimeMode));
               },
               message)
        .status;
}

int CQSTOperationEngine::FetchFileForViewing(const std::string& serverPath, int endOfLine,
                                             int fileTimeMode, std::string& copyPath,
                                             std::string& message) {
    copyPath.clear();
    return RunFileOperation(
               [&] {
                   COperationResult result;
                   const std::string& folder = GetTempFolder();
                   if (folder.empty()) {
                       result.status = kStatusTempFolderUnavailable;
                       result.message = kTextNoFolderForViewing;
                       ReportStatus({}, result.message, 0);
                       return result;
                   }
                   // A folder of its own for each copy: a viewer may still hold the last one,
                   // and the copy keeps the file's name for the viewer to go by.
                   std::string fresh = folder + "/view-XXXXXX";
                   if (::mkdtemp(fresh.data()) == nullptr) {
                       result.status = kStatusTempFolderUnavailable;
                       result.message = kTextNoFolderForViewing;
                       ReportStatus({}, result.message, 0);
                       return result;
                   }
                   std::string project;
                   std::string name;
                   SplitProjectPath(serverPath, project, name);
                   std::string path;
                   if (const int status = JoinLocalItemPath(fresh, name, path, result.message);
                       status != kStatusSuccess) {
                       result.status = status;
                       ReportStatus({}, result.message, 0);
                       return result;
                   }
                   result = FetchFileVersion(Core(), serverPath, 0, path,
                                             static_cast<EndOfLine>(endOfLine),
                                             static_cast<FileTimeMode>(fileTimeMode));
                   if (result.status == kStatusSuccess) {
                       copyPath = path;
                   }
                   return result;
               },
               message)
        .status;
}

}  // namespace qst
