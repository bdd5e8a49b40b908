// The plug-in engine's check-out entries: the entry frame around the check-out unit.

#include "client/engine/CheckOutUnit.h"
#include "client/engine/EntryFrame.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

// Holds the settings common to both check-out entries. The three ints are ordered differently from
// the check-in helper's: the answer comes first here, before endOfLine and fileTimeMode, and the
// compiler would not catch a mix-up.
CCheckOutOptions CheckOutOptions(const std::string& comment, bool dontGetLocalCopy,
                                 int writableFileAnswer, int endOfLine, int fileTimeMode) {
    CCheckOutOptions options;
    options.comment = comment;
    // The entry's flag is the opposite of the unit's: dontGetLocalCopy true gives getLocalCopy
    // false. The inversion happens only here, so both entries must pass the flag on unchanged.
    options.getLocalCopy = !dontGetLocalCopy;
    // Must be the number of an Answer enumerator, since the cast does not check it.
    options.writableFile = static_cast<Answer>(writableFileAnswer);
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    return options;
}

}  // namespace

int CQSTPluginEngine::CheckOutItems(const std::vector<std::string>& serverPaths,
                                    const std::vector<std::string>& localPaths,
                                    const std::string& comment, bool dontGetLocalCopy,
                                    int writableFileAnswer, int endOfLine, int fileTimeMode,
                                    bool& cancelled, std::string& message,
                                    COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CCheckOutOptions options =
        CheckOutOptions(comment, dontGetLocalCopy, writableFileAnswer, endOfLine, fileTimeMode);
    // Filled in after the shared settings, because the helper leaves both lists alone.
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    return TakeResult(RunCheckOut(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::CheckOut(const std::string& projectPath, const std::string& localFolder,
                               const std::string& comment, bool dontGetLocalCopy, bool recursive,
                               int writableFileAnswer, int endOfLine, int fileTimeMode,
                               bool& cancelled, std::string& message,
                               COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    // Uses the same settings as CheckOutItems, but the files come from the project, the folder and
    // the recursive flag, and the options' path lists stay as the helper left them.
    return TakeResult(
        RunCheckOut(
            Core(),
            {.projectPath = projectPath, .localFolder = localFolder, .recursive = recursive},
            CheckOutOptions(comment, dontGetLocalCopy, writableFileAnswer, endOfLine,
                            fileTimeMode)),
        cancelled, message, results);
}

}  // namespace qst
