// The plug-in engine's check-in entries: the entry frame around the check-in unit.

#include "client/engine/CheckInUnit.h"
#include "client/engine/EntryFrame.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

// Gathers the settings both check-in entries share, so a new one is carried over in one place. It
// does not say what to check in: serverPaths and localPaths stay as CCheckInOptions starts them.
// endOfLine, fileTimeMode and unchangedFileAnswer are neighbouring ints, so a swapped pair would
// still compile; keep their order at both calls.
CCheckInOptions CheckInOptions(bool keepCheckedOut, const std::string& comment, int endOfLine,
                               int fileTimeMode, int unchangedFileAnswer, bool readOnly,
                               bool removeLocalCopy, const std::string& mergeTool,
                               const std::string& mergeToolArguments) {
    CCheckInOptions options;
    options.comment = comment;
    options.keepCheckedOut = keepCheckedOut;
    // The cast takes the number as it is, with no range check, so a caller has to pass the numeric
    // value of an Answer enumerator; the same holds for EndOfLine and FileTimeMode below.
    options.unchangedFile = static_cast<Answer>(unchangedFileAnswer);
    options.makeReadOnly = readOnly;
    options.removeLocalCopy = removeLocalCopy;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    options.mergeTool = mergeTool;
    options.mergeToolArguments = mergeToolArguments;
    return options;
}

}  // namespace

int CQSTPluginEngine::CheckInItems(const std::vector<std::string>& serverPaths,
                                   const std::vector<std::string>& localPaths, bool keepCheckedOut,
                                   const std::string& comment, int endOfLine, int fileTimeMode,
                                   int unchangedFileAnswer, bool readOnly, bool removeLocalCopy,
                                   const std::string& mergeTool,
                                   const std::string& mergeToolArguments, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CCheckInOptions options =
        CheckInOptions(keepCheckedOut, comment, endOfLine, fileTimeMode, unchangedFileAnswer,
                       readOnly, removeLocalCopy, mergeTool, mergeToolArguments);
    // The explicit file lists set this entry apart from CheckIn, which passes a project selection
    // beside the options instead.
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    return TakeResult(RunCheckIn(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::CheckIn(const std::string& projectPath, const std::string& localFolder,
                              const std::string& comment, bool recursive, bool keepCheckedOut,
                              bool removeLocalCopy, int endOfLine, int fileTimeMode,
                              int unchangedFileAnswer, bool readOnly, const std::string& mergeTool,
                              const std::string& mergeToolArguments, bool& cancelled,
                              std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    // The selection goes in as an argument of its own, and the options' path lists are left
    // untouched. Designated initializers have to follow the order in which the struct declares its
    // members. Both temporaries live until TakeResult has returned.
    return TakeResult(
        RunCheckIn(
            Core(),
            {.projectPath = projectPath, .localFolder = localFolder, .recursive = recursive},
            CheckInOptions(keepCheckedOut, comment, endOfLine, fileTimeMode, unchangedFileAnswer,
                           readOnly, removeLocalCopy, mergeTool, mergeToolArguments)),
        cancelled, message, results);
}

}  // namespace qst
