// The explorer engine's check-out and undo check-out entries: a project or listed files,
// each the unit of client/engine under the explorer's rules.

#include "client/engine/CheckOutUnit.h"
#include "client/engine/UndoCheckOutUnit.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {
namespace {

// Runs check-out and undo check-out for the explorer, over either a project selection or a list of
// files. Entries that take plain integers and flags pack them into an options struct through the
// two helpers here, then call the overload that takes typed options. That overload runs the
// operation inside RunFileOperation, and whether its optional selection is engaged picks the form
// of the unit call. The item entries pass std::nullopt and carry their paths inside the options
// instead.
CCheckOutOptions CheckOutOptionsOf(const std::string& comment, bool dontGetLocalCopy,
                                   int replaceWritable, int endOfLine, int fileTimeMode) {
    CCheckOutOptions options;
    options.comment = comment;
    options.getLocalCopy = !dontGetLocalCopy;
    options.writableFile = static_cast<Answer>(replaceWritable);
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    return options;
}

// The changed-file mode of an undo is a preset answer: ask, undo (yes), keep (no).
CUndoCheckOutOptions UndoOptionsOf(int localCopy, int changedFile, bool readOnly, int endOfLine) {
    CUndoCheckOutOptions options;
    options.localCopy = static_cast<UndoLocalCopy>(localCopy);
    // Like the other casts here, this one checks no range, so the caller must pass a number that
    // is a value of the enum.
    options.changedFile = static_cast<Answer>(changedFile);
    options.makeReadOnly = readOnly;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    return options;
}

}  // namespace

// Returns only the status of the operation; the text comes back through message, which
// RunFileOperation is given along with the work.
int CQSTOperationEngine::CheckOut(const std::optional<CProjectSelection>& project,
                                  const CCheckOutOptions& options, std::string& message) {
    return RunFileOperation(
               [&] {
                   // The selection is dereferenced only when it is engaged. Without one, the paths
                   // stored in the options are what names the files.
                   return project ? RunCheckOut(Core(), *project, options)
                                  : RunCheckOut(Core(), options);
               },
               message)
        .status;
}

int CQSTOperationEngine::CheckOut(const std::string& projectPath, const std::string& targetFolder,
                                  const std::string& comment, bool dontGetLocalCopy, bool recursive,
                                  bool buildTree, int replaceWritable, int endOfLine,
                                  int fileTimeMode, std::string& message) {
    // The temporary selection converts to an engaged optional, so this call resolves to the typed
    // overload and takes its project branch. buildTree travels as localFoldersBelow.
    return CheckOut(
        CProjectSelection{.projectPath = projectPath,
                          .localFolder = targetFolder,
                          .recursive = recursive,
                          .localFoldersBelow = buildTree},
        CheckOutOptionsOf(comment, dontGetLocalCopy, replaceWritable, endOfLine, fileTimeMode),
        message);
}

int CQSTOperationEngine::CheckOutItems(const std::vector<std::string>& serverPaths,
                                       const std::vector<std::string>& localPaths,
                                       const std::string& comment, bool dontGetLocalCopy,
                                       int replaceWritable, int endOfLine, int fileTimeMode,
                                       std::string& message) {
    CCheckOutOptions options =
        CheckOutOptionsOf(comment, dontGetLocalCopy, replaceWritable, endOfLine, fileTimeMode);
    // Both lists are copied as given, with no comparison of their lengths here.
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    // The empty optional is what sends the call to the listed-files form; an engaged selection
    // would be passed to the unit as a project.
    return CheckOut(std::nullopt, options, message);
}

// Mirrors the typed CheckOut: one place runs the unit, and the project and item entries both end
// here.
int CQSTOperationEngine::UndoCheckOut(const std::optional<CProjectSelection>& project,
                                      const CUndoCheckOutOptions& options, std::string& message) {
    return RunFileOperation(
               [&] {
                   return project ? RunUndoCheckOut(Core(), *project, options)
                                  : RunUndoCheckOut(Core(), options);
               },
               message)
        .status;
}

int CQSTOperationEngine::UndoCheckOut(const std::string& projectPath, const std::string& folder,
                                      bool recursive, bool buildTree, int localCopy,
                                      int changedFile, bool readOnly, int endOfLine,
                                      std::string& message) {
    // The selection is built the same way as for a check-out, while localCopy and changedFile go
    // into the options as enum values.
    return UndoCheckOut(CProjectSelection{.projectPath = projectPath,
                                          .localFolder = folder,
                                          .recursive = recursive,
                                          .localFoldersBelow = buildTree},
                        UndoOptionsOf(localCopy, changedFile, readOnly, endOfLine), message);
}

int CQSTOperationEngine::UndoCheckOutItems(const std::vector<std::string>& serverPaths,
                                           const std::vector<std::string>& localPaths,
                                           int localCopy, int changedFile, bool readOnly,
                                           int endOfLine, std::string& message) {
    CUndoCheckOutOptions options = UndoOptionsOf(localCopy, changedFile, readOnly, endOfLine);
    // The options helper leaves the paths at their defaults, so they have to be filled in before
    // the call below, which passes no project.
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    return UndoCheckOut(std::nullopt, options, message);
}

}  // namespace qst
