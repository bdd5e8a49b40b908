// The explorer engine's check-in entries: a project or listed files, each the check-in unit
// of client/engine under the explorer's rules, merging with the tool of LoadExplorerTool.

#include "client/engine/CheckInUnit.h"
#include "explorer/engine/ExplorerTools.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {
namespace {

// Runs the check-in of a project or of listed files and returns its status. The two entries with
// loose parameters gather them into a CCheckInOptions and end in the overload that takes an
// optional selection; that one adds the merge tool and runs the unit through RunFileOperation,
// which is also handed the caller's message.
CCheckInOptions CheckInOptionsOf(bool keepCheckedOut, bool removeLocalCopy, bool readOnly,
                                 int endOfLine, int unchangedFile, const std::string& comment) {
    CCheckInOptions options;
    options.comment = comment;
    options.keepCheckedOut = keepCheckedOut;
    // The number is cast unchanged, here and for endOfLine, so callers must pass values those
    // enumerations define.
    options.unchangedFile = static_cast<Answer>(unchangedFile);
    options.makeReadOnly = readOnly;
    options.removeLocalCopy = removeLocalCopy;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    return options;
}

}  // namespace

int CQSTOperationEngine::CheckIn(const std::optional<CProjectSelection>& project,
                                 const CCheckInOptions& options, std::string& message) {
    // The merge tool as the settings say now.
    const CExplorerTool tool = LoadExplorerTool();
    // The caller's options are const, so the tool goes into a copy, where it replaces any merge
    // tool they already named.
    CCheckInOptions withTool = options;
    withTool.mergeTool = tool.program;
    withTool.mergeToolArguments = tool.mergeArguments;
    return RunFileOperation(
               [&] {
                   // A selection decides what is checked in; without one the path lists inside the
                   // options do.
                   return project ? RunCheckIn(Core(), *project, withTool)
                                  : RunCheckIn(Core(), withTool);
               },
               message)
        .status;
}

int CQSTOperationEngine::CheckIn(const std::string& projectPath, const std::string& sourceFolder,
                                 bool recursive, bool buildTree, bool keepCheckedOut,
                                 bool removeLocalCopy, bool readOnly, int endOfLine,
                                 int unchangedFile, const std::string& comment,
                                 std::string& message) {
    // CheckInOptionsOf fills in no path lists, so the selection alone names what to check in;
    // buildTree arrives as localFoldersBelow.
    return CheckIn(CProjectSelection{.projectPath = projectPath,
                                     .localFolder = sourceFolder,
                                     .recursive = recursive,
                                     .localFoldersBelow = buildTree},
                   CheckInOptionsOf(keepCheckedOut, removeLocalCopy, readOnly, endOfLine,
                                    unchangedFile, comment),
                   message);
}

int CQSTOperationEngine::CheckInItems(const std::vector<std::string>& serverPaths,
                                      const std::vector<std::string>& localPaths,
                                      bool keepCheckedOut, bool removeLocalCopy, bool readOnly,
                                      int endOfLine, int unchangedFile, const std::string& comment,
                                      std::string& message) {
    CCheckInOptions options = CheckInOptionsOf(keepCheckedOut, removeLocalCopy, readOnly, endOfLine,
                                               unchangedFile, comment);
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    // The empty selection sends the call to the RunCheckIn form that works from the two lists just
    // filled in.
    return CheckIn(std::nullopt, options, message);
}

}  // namespace qst
