#pragma once

// What the console client's database commands share: the mapping of the stored option
// words to the engine's codes, the splitting of a -file value into names and paths, the
// date texts of the history commands, the diff and merge tool the engine starts when a
// get or check-in needs a merge, and the printing of an operation's outcome.
//
// A -file name becomes part of a local path, so every name is checked before any
// request: a name with a separator, a control character or a leading dot never reaches
// the engine.

#include <string>
#include <utility>
#include <vector>

#include "cli/CmdLineParams.h"
#include "client/engine/OperationTypes.h"
#include "client/engine/UndoCheckOutUnit.h"
#include "client/records/ServerFileRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

// Option words (any case) to the engine's modes and answers. A word outside the table
// gives the parameter's default.
EndOfLine MapEolOption(const std::string& word);               // Windows, Unix, Mac
FileTimeMode MapLocalTimeOption(const std::string& word);      // Current, Modi, checkin
Answer MapWritableFileOption(const std::string& word);         // ...Canceled, Ask, Replace, Skip
UndoLocalCopy MapLocalFileOption(const std::string& word);     // Leave, Replace, Delete
Answer MapUnchangedFileOption(const std::string& word);        // ...Canceled, Ask, Checkin, Undo
Answer MapUndoCheckOutChangedOption(const std::string& word);  // Cancel, Ask, Undo, Not
Answer MapDeletedCopyOption(const std::string& word);          // Cancel, Recover, Purge
AddedFileType MapFileTypeOption(const std::string& word);      // AutoDetect, BINARY, TEXT

// The names of a -file value: cut at each "/", blanks trimmed, empty pieces skipped; a
// piece that begins with "." ends the list (it and the rest are dropped).
std::vector<std::string> SplitFileNames(const std::string& value);
// Checks every name as a file name that becomes part of a local path; prints the first
// failure's message and gives 0, else 1.
[[nodiscard]] int CheckFileNames(CCmdLineParams& params, const std::vector<std::string>& names);
// A -file value names files as they stand on disk; the server holds them under its own
// form of their names (platform/LocalNames.h).
//
// The -file names (SplitFileNames, then CheckFileNames) as server paths, the project joined
// with each name's server form, and, when localPaths is given, as local paths in the working
// folder (where a copy an earlier version left under the server's form is adopted). 0 after
// printing why a name is refused, else 1.
[[nodiscard]] int FilePaths(CCmdLineParams& params, std::vector<std::string>& serverPaths,
                            std::vector<std::string>* localPaths = nullptr);
// The -file value as local paths (the working folder as the user gave it, trailing blanks
// and "/" removed, "/" and the name) and server paths (the project, trailing blanks and
// "/" removed, "/" and the name's server form). Every piece is checked as a file name, an
// empty one too; 0 after printing the first failure, else 1.
[[nodiscard]] int SplitFileList(CCmdLineParams& params, std::vector<std::string>& localPaths,
                                std::vector<std::string>& serverPaths);
// The server's form of a name CheckFileNames accepted.
std::string ServerFileName(const std::string& name);
// The server's form of a name as it stands on disk (a -file or -newname value); 0 after
// printing why the server cannot hold it, else 1.
[[nodiscard]] int ServerNameOf(CCmdLineParams& params, const std::string& name,
                               std::string& serverName);
// A project path without its trailing "/" ("$/" stays). JoinServerPath (ProjectPaths.h)
// joins one with a name.
std::string ProjectWithoutSlash(const std::string& project);
// A local folder joined with a name by "/".
std::string JoinLocalPath(const std::string& folder, const std::string& name);

// A date and time as the user types it: "YYYY-MM-DD" or "YYYY/MM/DD", optionally followed
// by "HH:MM" or "HH:MM:SS". Blanks around it are ignored.
[[nodiscard]] bool ParseCmdDateTime(const std::string& text, platform::COleDateTime& date);
// The range of the history commands: by default from today a year ago at 00:00 (28
// February for 29 February) to now; a filter without "|" sets the start, one with "|" the
// start before and the end after it. false when a part is not a date.
[[nodiscard]] bool GetHistoryDateRange(const std::string& filter, const platform::COleDateTime& now,
                                       platform::COleDateTime& from, platform::COleDateTime& to);
// The date as every listing prints it; "-1" in each field when the date is not valid.
std::string FormatListingDate(const platform::COleDateTime& date);

// The program the engine starts for a merge: the "Compare Tool" setting (blanks and
// trailing "/" trimmed; empty when no such file or folder exists), else Seamwright beside
// this program, else Seamwright in the explorer's install folder (empty when neither
// exists). isSeamwright becomes 1 for Seamwright: always for the fall-backs, and for a
// configured file named Seamwright or Seamwright.exe (any case).
std::string GetCmdMergeToolPath(int& isSeamwright);
std::string GetCmdMergeToolPath();
// The three-way and the two-way argument lines with the engine's placeholders: Seamwright's
// own, with the switches of the comparison settings; for another tool the "Merge Three File
// Arguments" setting and an empty two-way line.
std::string BuildCmdMergeArguments();
std::string BuildCmdTwoWayMergeArguments();

// The outcome of an operation: on status 0, when no item failed and nothing was reported
// failed or left out, the status becomes 0 and the message is printed (unless verbose).
// Otherwise the status stays 1 and each thing that went wrong is printed once, with what it
// concerns: the reports of the items that failed or were left out, each failed item's
// message (after its name when the message does not name it) unless a report said it, and
// the operation's own message unless said or "Completed". An operation that reports
// success while it skipped or failed items is a failure, so a script sees it.
void PrintOutcome(CCmdLineParams& params, int status, const std::string& message,
                  const COperationResultItemArray& results);
void PrintOutcome(CCmdLineParams& params, int status, const std::string& message,
                  const COperationResultItem& result);
// The outcome of an operation without items.
void PrintOutcome(CCmdLineParams& params, int status, const std::string& message);
// The end of a listing that was printed: its message, or what the refresh left out (the
// status then stays 1).
void FinishListing(CCmdLineParams& params, const std::string& message);

// What the console says of an operation that failed without saying why.
inline constexpr char kTextNotCompleted[] = "The operation did not complete.";

// The exit status of a command (the help text states the rule): its work done; failed,
// wholly or in part; its work done, on the server and in the working folder, with only
// the save of the local cache file failing after it.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitCacheNotSaved = 2;

// Carries an engine call's cancel into the parameter object.
void NoteCancel(CCmdLineParams& params, bool cancelled);

// Which of an operation's file records its outcome is printed with: all of them, the one
// file it was given (an empty record when the engine returned none), or none (operations on
// one item whose text already says how it went).
enum class OutcomeFiles { all, one, none };

// Runs one engine operation that the user may cancel and prints its outcome. The cancel
// mark and the reports are cleared first; operation() returns the engine's outcome, whose
// text becomes the parameters' result message.
template <typename Operation>
void RunOperation(CCmdLineParams& params, OutcomeFiles files, Operation&& operation) {
    params.Cancelled() = 0;
    params.FailureReports().clear();
    params.CacheSaveFailures().clear();
    COperationResult outcome = operation();
    std::string& message = params.ResultMessage();
    message = std::move(outcome.message);
    NoteCancel(params, outcome.cancelled);
    switch (files) {
        case OutcomeFiles::all:
            PrintOutcome(params, outcome.status, message, outcome.files);
            return;
        case OutcomeFiles::one:
            PrintOutcome(params, outcome.status, message,
                         outcome.files.empty() ? COperationResultItem{} : outcome.files.front());
            return;
        case OutcomeFiles::none:
            PrintOutcome(params, outcome.status, message);
            return;
    }
}

}  // namespace qst
