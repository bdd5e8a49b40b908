// The plug-in engine's undo check-out entries: the entry frame around the undo check-out
// unit.

#include "client/engine/EntryFrame.h"
#include "client/engine/UndoCheckOutUnit.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

// Turns the entries' plain integers into typed options. The casts map nothing, so each integer
// must already be the numeric value of its enum. Four int parameters stand side by side, and a
// call with two of them swapped would still compile, so keep their order in mind. The path lists
// stay at their defaults here.
CUndoCheckOutOptions UndoOptions(int endOfLine, int fileTimeMode, int localCopyMode,
                                 int changedFileAnswer, bool readOnly) {
    CUndoCheckOutOptions options;
    options.localCopy = static_cast<UndoLocalCopy>(localCopyMode);
    options.changedFile = static_cast<Answer>(changedFileAnswer);
    options.makeReadOnly = readOnly;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    return options;
}

}  // namespace

// Works on explicit lists of server and local paths, which are added to the shared options before
// the unit runs. Unlike ShareProject, it passes the item records on to the caller.
int CQSTPluginEngine::UndoCheckOutItems(const std::vector<std::string>& serverPaths,
                                        const std::vector<std::string>& localPaths, int endOfLine,
                                        int fileTimeMode, int localCopyMode, int changedFileAnswer,
                                        bool readOnly, bool& cancelled, std::string& message,
                                        COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CUndoCheckOutOptions options =
        UndoOptions(endOfLine, fileTimeMode, localCopyMode, changedFileAnswer, readOnly);
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    return TakeResult(RunUndoCheckOut(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::UndoCheckOut(const std::string& projectPath, const std::string& localFolder,
                                   bool recursive, int endOfLine, int fileTimeMode,
                                   int localCopyMode, int changedFileAnswer, bool readOnly,
                                   bool& cancelled, std::string& message,
                                   COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    // Here the project, folder and recursion go in a separate first argument, and the options' own
    // path lists are left unset. Members not named in the braces take their defaults.
    return TakeResult(
        RunUndoCheckOut(
            Core(),
            {.projectPath = projectPath, .localFolder = localFolder, .recursive = recursive},
            UndoOptions(endOfLine, fileTimeMode, localCopyMode, changedFileAnswer, readOnly)),
        cancelled, message, results);
}

}  // namespace qst
