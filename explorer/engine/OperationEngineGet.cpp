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

// What every get takes, from the prompt codes; the typed entries add the merge tool.
CGetOptions GetOptionsOf(bool makeWritable, int replaceWritable, int endOfLine, int fileTimeMode) {
    // The numbers are cast without a range check, so callers must pass values of the enums. The
    // merge tool stays at its default here, and WithMergeTool sets it later in the typed entries.
    CGetOptions options;
    options.makeWritable = makeWritable;
    options.writableFile = static_cast<Answer>(replaceWritable);
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    return options;
}

// The options with the merge tool as the settings say now.
template <class Options>
Options WithMergeTool(const Options& options) {
    // Loaded on each call, so a changed setting takes effect with the next get. Working on a copy
    // leaves the caller's options as they were, and any merge tool already set in them is replaced
    // in the copy. Returning the same Options type keeps the members that a derived type adds,
    // such as the path lists.
    const CExplorerTool tool = LoadExplorerTool();
    Options withTool = options;
    withTool.mergeTool = tool.program;
    withTool.mergeArguments = tool.mergeArguments;
    return withTool;
}

// Adds to the end of results and keeps what is already there. The records are moved out, so
// result.files must not be read for its contents afterwards.
void AppendResults(COperationResult& result, COperationResultItemArray& results) {
    for (COperationResultItem& file : result.files) {
        results.push_back(std::move(file));
    }
}

}  // namespace

// The get of a project and the get of listed files both end here. An engaged project is passed to
// the unit; otherwise the paths in the options name the files.
int CQSTOperationEngine::GetLatestVersion(const std::optional<CProjectSelection>& project,
                                          const CGetLatestOptions& options, std::string& message,
                                          COperationResultItemArray& results) {
    // Held in a local that outlives the call below, because the lambda captures it by reference.
    const CGetLatestOptions withTool = WithMergeTool(options);
    COperationResult result = RunFileOperation(
        [&] {
            return project ? RunGetLatest(Core(), *project, withTool)
                           : RunGetLatest(Core(), withTool);
        },
        message);
    // Done whatever the status, so the caller also receives the records of a run that failed. It
    // comes before the return because only the status is needed from result after the move.
    AppendResults(result, results);
    return result.status;
}

int CQSTOperationEngine::GetFileVersion(const CGetFileOptions& options, std::string& message) {
    // The options are typed CGetFileOptions, so the copy keeps the server path, version and local
    // path along with the merge tool.
    const CGetFileOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunGetFileVersion(Core(), withTool); }, message).status;
}

// Takes a selection that is always present, unlike the optional one of GetLatestVersion, since a
// date applies to a project here and not to listed files.
int CQSTOperationEngine::GetProjectAtDate(const CProjectSelection& selection,
                                          const platform::COleDateTime& date,
                                          const CGetOptions& options, std::string& message) {
    const CGetOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunGetProjectAtDate(Core(), selection, date, withTool); },
                            message)
        .status;
}

int CQSTOperationEngine::GetLatestVersion(const std::string& projectPath,
                                          const std::string& localFolder, bool recursive,
                                          bool buildTree, bool makeWritable, int replaceWritable,
                                          int endOfLine, int fileTimeMode, std::string& message,
                                          COperationResultItemArray& results) {
    CGetLatestOptions options;
    // Casting to a base reference writes into the base part of options itself. The members that
    // CGetLatestOptions adds keep their defaults, which suits this entry because the selection
    // below names the project.
    static_cast<CGetOptions&>(options) =
        GetOptionsOf(makeWritable, replaceWritable, endOfLine, fileTimeMode);
    return GetLatestVersion(CProjectSelection{.projectPath = projectPath,
                                              .localFolder = localFolder,
                                              .recursive = recursive,
                                              .localFoldersBelow = buildTree},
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
    // Set after the base part is assigned; they are the only source of files, as the call below
    // passes no project.
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    return GetLatestVersion(std::nullopt, options, message, results);
}

int CQSTOperationEngine::GetFiles(const std::string& project, const std::string& fileName,
                                  int version, const std::string& localPath, bool makeWritable,
                                  int replaceWritable, int endOfLine, int fileTimeMode,
                                  std::string& message) {
    CGetFileOptions options;
    static_cast<CGetOptions&>(options) =
        GetOptionsOf(makeWritable, replaceWritable, endOfLine, fileTimeMode);
    // The unit takes one full server path, so the project and file name are joined first.
    options.serverPath = JoinProjectPath(project, fileName);
    options.version = version;
    options.localPath = localPath;
    return GetFileVersion(options, message);
}

int CQSTOperationEngine::GetVersion(const std::string& project, const std::string& localFolder,
                                    const platform::COleDateTime& date, bool recursive,
                                    bool makeWritable, int replaceWritable, int endOfLine,
                                    int fileTimeMode, std::string& message) {
    // This entry has no buildTree parameter, so localFoldersBelow is fixed to true, where
    // GetLatestVersion lets its caller choose.
    return GetProjectAtDate(
        CProjectSelection{.projectPath = project,
                          .localFolder = localFolder,
                          .recursive = recursive,
                          .localFoldersBelow = true},
        date, GetOptionsOf(makeWritable, replaceWritable, endOfLine, fileTimeMode), message);
}

// Fetches a server file into a new folder under the temp folder and returns the path of the copy.
// Each failure before the fetch sets a status and message and reports a line, and the lambda's
// early returns still pass through RunFileOperation.
int CQSTOperationEngine::FetchFileForViewing(const std::string& serverPath, EndOfLine endOfLine,
                                             FileTimeMode fileTimeMode, std::string& copyPath,
                                             std::string& message) {
    // Cleared before any work, so copyPath is empty after every failure and a path from an earlier
    // call cannot be mistaken for a new copy.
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
                   // mkdtemp overwrites the six X characters in place, so it needs the string's
                   // own writable buffer. For example, /tmp/view-XXXXXX may become
                   // /tmp/view-a1B2c3, and fresh then names the folder that was created. A null
                   // return means that no folder was made.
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
                   // The join writes its error text straight into result.message, so only the
                   // status is left to copy on failure.
                   if (const int status = JoinLocalItemPath(fresh, name, path, result.message);
                       status != kStatusSuccess) {
                       result.status = status;
                       ReportStatus({}, result.message, 0);
                       return result;
                   }
                   // Replaces the whole result, so from here the status and message are those of
                   // the fetch.
                   result = FetchFileVersion(Core(), serverPath, 0, path, endOfLine, fileTimeMode);
                   // The path is handed out only once the fetch has succeeded, which keeps the
                   // promise made by the clear at the top.
                   if (result.status == kStatusSuccess) {
                       copyPath = path;
                   }
                   return result;
               },
               message)
        .status;
}

}  // namespace qst
