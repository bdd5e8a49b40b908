// The option words, -file splitting, history dates, merge tool and outcome printing that
// the console client's database commands share, and the frame every such command runs
// first.

#include "cli/CmdCommon.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <utility>

#include "cli/CmdDrivers.h"
#include "cli/NameValidators.h"
#include "cli/TextHelpers.h"
#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/StatusCodes.h"
#include "platform/LocalNames.h"
#include "plugin/common/PluginChecks.h"

namespace qst {
namespace {

template <typename Value>
using WordCode = std::pair<std::string_view, Value>;

// Takes the first entry whose word matches without regard to case. An empty or unknown word is not
// reported: the caller just gets the fallback, so each table's fallback decides what a mistyped
// option does.
template <typename Value, std::size_t N>
Value MapWord(const std::string& word, const std::array<WordCode<Value>, N>& table,
              Value fallback) {
    for (const WordCode<Value>& entry : table) {
        if (EqualsNoCase(word, entry.first)) {
            return entry.second;
        }
    }
    return fallback;
}

// The call to stat follows symbolic links, so a link to a regular file counts as a file. On false
// isFile is left untouched, so callers set it beforehand.
bool PathExists(const std::string& path, bool& isFile) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    isFile = S_ISREG(info.st_mode);
    return true;
}

// The user's stored settings; a setting that cannot be read keeps its default.
CClientSettings StoredSettings() {
    return CClientSettings::Loaded();
}

bool IsFile(const std::string& path) {
    bool isFile = false;
    return PathExists(path, isFile) && isFile;
}

// Reads one to four decimal digits; false when the text holds anything else.
bool ReadNumber(std::string_view text, int& value) {
    // The limit of four digits keeps the value at 9999 or less, so the sum below cannot overflow.
    // On a refusal the value may hold the digits read so far: "12x" leaves 12.
    if (text.empty() || text.size() > 4) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

// Takes H:M or H:M:S and sets the seconds to 0 when they are absent. An hour alone, an empty part
// ("9:05:") and a third colon are refused. Ranges are not looked at here: "25:00" passes and is
// left to the caller's SetDateTime.
bool ParseTime(std::string_view text, int& hour, int& minute, int& second) {
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) {
        return false;
    }
    const std::size_t secondColon = text.find(':', first + 1);
    // For "9:05:30" the colons are at 1 and 4, so the minutes are the 4 - 1 - 1 = 2 characters
    // from position 2, "05".
    const std::string_view minutes = secondColon == std::string_view::npos
                                         ? text.substr(first + 1)
                                         : text.substr(first + 1, secondColon - first - 1);
    second = 0;
    return ReadNumber(text.substr(0, first), hour) && ReadNumber(minutes, minute) &&
           (secondColon == std::string_view::npos ||
            ReadNumber(text.substr(secondColon + 1), second));
}

// The pieces of a text between "/" separators, empty ones included.
std::vector<std::string_view> SplitAtSlashes(std::string_view value) {
    // The pieces are views into the caller's text, which must outlive them.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // With "<=" the empty piece after a last slash is still taken: "a/" gives "a" and "", and an
    // empty text gives one empty piece.
    while (start <= value.size()) {
        std::size_t end = value.find('/', start);
        if (end == std::string_view::npos) {
            end = value.size();
        }
        pieces.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// A text counts as said when it is any part of a printed line. An empty text would be found in
// every line, so callers test for that first.
bool SaidIn(const std::vector<std::string>& said, const std::string& text) {
    for (const std::string& line : said) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A failed item as one line: its name goes first when its message does not name it.
std::string ItemLine(const COperationResultItem& item) {
    if (item.itemName.empty() || item.message.find(item.itemName) != std::string::npos) {
        return item.message;
    }
    return item.itemName + ": " + item.message;
}

// A failed save of the cache file, said as the step it was.
std::string CacheSaveFailureText(const std::string& failure) {
    return "The command's work was done, but saving the local cache file failed: " + failure;
}

// What went wrong, each thing once: the reports of the items that failed or were left out,
// then the failed records and the operation's own message where no report said them. A
// bare "Completed" is never the last word of an operation that did not complete.
void PrintFailures(CCmdLineParams& params, int status, const std::string& message,
                   const COperationResultItemArray& results) {
    std::vector<std::string> said;
    // Everything is printed through this lambda, so that the later steps can tell from the
    // recorded lines what the user has already read.
    const auto say = [&](const std::string& text) {
        params.PrintResult(text);
        said.push_back(text);
    };
    for (const std::string& report : params.FailureReports()) {
        say(report);
    }
    for (const std::string& failure : params.CacheSaveFailures()) {
        say(CacheSaveFailureText(failure));
    }
    for (const COperationResultItem& item : results) {
        // The bare message is looked up, without the item's name, because a report may carry it
        // inside a longer line. Failed items without a message print nothing here and are left to
        // the last step.
        if (item.status != 0 && !item.message.empty() && !SaidIn(said, item.message)) {
            say(ItemLine(item));
        }
    }
    const bool completedText = message.empty() || message == kTextCompleted;
    if (status != 0 && !completedText && !SaidIn(said, message)) {
        say(message);
    }
    // Reached with nothing printed when, for example, the status is 0, the message is "Completed"
    // and one item failed without a message. The user then reads kTextNotCompleted, so a failure
    // is never silent.
    if (said.empty()) {
        say(completedText ? std::string(kTextNotCompleted) : message);
    }
}

}  // namespace

EndOfLine MapEolOption(const std::string& word) {
    static constexpr std::array<WordCode<EndOfLine>, 3> kTable{
        {{"Windows", EndOfLine::windows}, {"Unix", EndOfLine::unixLf}, {"Mac", EndOfLine::mac}}};
    return MapWord(word, kTable, EndOfLine::windows);
}

FileTimeMode MapLocalTimeOption(const std::string& word) {
    static constexpr std::array<WordCode<FileTimeMode>, 3> kTable{
        {{"Current", FileTimeMode::current},
         {"Modi", FileTimeMode::modification},
         {"checkin", FileTimeMode::checkIn}}};
    return MapWord(word, kTable, FileTimeMode::current);
}

// The answer is to the question whether to replace the writable file, so an unknown word acts as
// SkipWritableFile and leaves it alone.
Answer MapWritableFileOption(const std::string& word) {
    static constexpr std::array<WordCode<Answer>, 4> kTable{
        {{"AskWritableHandlingCanceled", Answer::cancel},
         {"AskWritableFile", Answer::ask},
         {"ReplaceWritableFile", Answer::yes},
         {"SkipWritableFile", Answer::no}}};
    return MapWord(word, kTable, Answer::no);
}

// An unknown word acts as ReplaceLocalFile, not as LeaveLocalFile.
UndoLocalCopy MapLocalFileOption(const std::string& word) {
    static constexpr std::array<WordCode<UndoLocalCopy>, 3> kTable{
        {{"LeaveLocalFile", UndoLocalCopy::leave},
         {"ReplaceLocalFile", UndoLocalCopy::replace},
         {"DeleteLocalFile", UndoLocalCopy::remove}}};
    return MapWord(word, kTable, UndoLocalCopy::replace);
}

// An unknown word acts as UndoCheckinUnchangedFile.
Answer MapUnchangedFileOption(const std::string& word) {
    static constexpr std::array<WordCode<Answer>, 4> kTable{
        {{"AskUnchangedHandlingCanceled", Answer::cancel},
         {"AskCheckinUnchangedFile", Answer::ask},
         {"CheckinUnchangedFile", Answer::yes},
         {"UndoCheckinUnchangedFile", Answer::no}}};
    return MapWord(word, kTable, Answer::no);
}

// Unlike the other Answer tables here, this one falls back to yes: an unknown word acts as
// UndoCheckOutChangedFile.
Answer MapUndoCheckOutChangedOption(const std::string& word) {
    static constexpr std::array<WordCode<Answer>, 4> kTable{
        {{"CancelUndoCheckOutChangedFile", Answer::cancel},
         {"AskUndoCheckOutChangedFile", Answer::ask},
         {"UndoCheckOutChangedFile", Answer::yes},
         {"NotUndoCheckOutChangedFile", Answer::no}}};
    return MapWord(word, kTable, Answer::yes);
}

// There is no word for asking, so this never yields Answer::ask; an unknown word acts as
// PurgeDeletedCopy.
Answer MapDeletedCopyOption(const std::string& word) {
    static constexpr std::array<WordCode<Answer>, 3> kTable{{{"CancelAddFile", Answer::cancel},
                                                             {"RecoverDeletedCopy", Answer::yes},
                                                             {"PurgeDeletedCopy", Answer::no}}};
    return MapWord(word, kTable, Answer::no);
}

AddedFileType MapFileTypeOption(const std::string& word) {
    static constexpr std::array<WordCode<AddedFileType>, 3> kTable{
        {{"AutoDetect", AddedFileType::autoDetect},
         {"BINARY", AddedFileType::binary},
         {"TEXT", AddedFileType::text}}};
    return MapWord(word, kTable, AddedFileType::autoDetect);
}

// Blanks around a name and empty pieces are dropped, and the list ends at the first name that
// starts with a dot: "a.txt/ b.txt /.x/c.txt" gives "a.txt" and "b.txt". The result can be empty,
// which CheckFileNames refuses.
std::vector<std::string> SplitFileNames(const std::string& value) {
    std::vector<std::string> names;
    for (const std::string_view piece : SplitAtSlashes(value)) {
        const std::string name = TrimText(piece, " ");
        if (!name.empty()) {
            if (name.front() == '.') {
                break;
            }
            names.push_back(name);
        }
    }
    return names;
}

// Returns 1 when the names may be used. Otherwise it prints one message, for the first bad name or
// for an empty list, and returns 0, so callers need not print anything more.
int CheckFileNames(CCmdLineParams& params, const std::vector<std::string>& names) {
    std::string message;
    for (const std::string& name : names) {
        if (ValidateFileName(name, message) == 0) {
            params.Out() << message << "\n";
            return 0;
        }
    }
    if (names.empty()) {
        params.Out() << kTextInvalidFileName << "\n";
        return 0;
    }
    return 1;
}

// Appends to the lists without clearing them, with matching positions in both. All names are
// checked before the first is added, so a return of 0 leaves the lists as they were. Pass a null
// localPaths when only server paths are wanted.
int FilePaths(CCmdLineParams& params, std::vector<std::string>& serverPaths,
              std::vector<std::string>* localPaths) {
    const CmdLineValues& v = params.Values();
    const std::vector<std::string> names = SplitFileNames(v.file);
    if (CheckFileNames(params, names) == 0) {
        return 0;
    }
    for (const std::string& name : names) {
        const std::string serverName = ServerFileName(name);
        serverPaths.push_back(JoinServerPath(v.project, serverName));
        if (localPaths != nullptr) {
            platform::AdoptEarlierLocalName(v.workDir, serverName);
            localPaths->push_back(JoinLocalPath(v.workDir, name));
        }
    }
    return 1;
}

// Differs from FilePaths in how it splits: empty pieces and names starting with a dot are kept and
// put to the name check, so "a//b" has three names to check, not two.
int SplitFileList(CCmdLineParams& params, std::vector<std::string>& localPaths,
                  std::vector<std::string>& serverPaths) {
    const CmdLineValues& v = params.Values();
    // White space goes first, since a slash before a trailing blank would otherwise stay. Without
    // its last slash "$/" becomes "$" and a root folder "/" becomes empty; the "/" added below
    // then gives "$/name" and "/name".
    const std::string folder = TrimRight(TrimRight(v.workDir, kWhiteSpace), "/");
    const std::string project = TrimRight(TrimRight(v.project, kWhiteSpace), "/");
    std::vector<std::string> names;
    for (const std::string_view piece : SplitAtSlashes(v.file)) {
        names.push_back(TrimText(piece));
    }
    // There is always at least one piece, so only the name checks can refuse.
    if (CheckFileNames(params, names) == 0) {
        return 0;
    }
    for (const std::string& name : names) {
        localPaths.push_back(folder + "/" + name);
        serverPaths.push_back(project + "/" + ServerFileName(name));
    }
    return 1;
}

std::string ServerFileName(const std::string& name) {
    std::string serverName;
    // A name the server cannot hold was refused by CheckFileNames.
    return platform::ToServerName(name, serverName) ? serverName : name;
}

// For names not yet checked: unlike ServerFileName, it prints the reason and returns 0 when the
// name cannot be converted, instead of handing the name back unchanged.
int ServerNameOf(CCmdLineParams& params, const std::string& name, std::string& serverName) {
    std::string message;
    if (platform::ToServerName(name, serverName, message, name)) {
        return 1;
    }
    params.Out() << message << "\n";
    return 0;
}

// "$/a/b/" becomes "$/a/b". The root is the exception and keeps its slash: "$/", "$" and an empty
// text all give "$/".
std::string ProjectWithoutSlash(const std::string& project) {
    const std::string trimmed = TrimRight(project, "/");
    return trimmed == "$" || trimmed.empty() ? std::string("$/") : trimmed;
}

// An empty folder gives "/name", a path at the root of the file system, so callers must rule it
// out where that is not meant.
std::string JoinLocalPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// Reads year, month and day in that order, with an optional time. The date is written only on
// success, so a caller's default survives a refused text.
bool ParseCmdDateTime(const std::string& text, platform::COleDateTime& date) {
    const std::string trimmed = TrimText(text);
    // "2024-3-5T14:30" is cut at the T into "2024-3-5" and "14:30". Without a blank, tab or T the
    // whole text is the day part.
    const std::size_t blank = trimmed.find_first_of(" \tT");
    const std::string dayPart = trimmed.substr(0, blank);
    const std::string timePart =
        blank == std::string::npos ? std::string() : TrimText(trimmed.substr(blank + 1));
    // One dash anywhere makes the dash the separator for the whole day part, so the mixed
    // "2024-3/5" has no second separator and is refused.
    const char separator = dayPart.find('-') != std::string::npos ? '-' : '/';
    const std::size_t first = dayPart.find(separator);
    const std::size_t second =
        first == std::string::npos ? std::string::npos : dayPart.find(separator, first + 1);
    if (second == std::string::npos) {
        return false;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    if (!ReadNumber(std::string_view(dayPart).substr(0, first), year) ||
        !ReadNumber(std::string_view(dayPart).substr(first + 1, second - first - 1), month) ||
        !ReadNumber(std::string_view(dayPart).substr(second + 1), day)) {
        return false;
    }
    int hour = 0;
    int minute = 0;
    int secondOfMinute = 0;
    // A missing time means midnight, also when the text ends right after the T.
    if (!timePart.empty() && !ParseTime(timePart, hour, minute, secondOfMinute)) {
        return false;
    }
    platform::COleDateTime parsed;
    // ReadNumber and ParseTime only prove that the parts are digits; a month 13 or an hour 25 is
    // left for this call to refuse.
    if (!parsed.SetDateTime(year, month, day, hour, minute, secondOfMinute)) {
        return false;
    }
    date = parsed;
    return true;
}

// An empty filter gives the year up to now, "2024-1-1" runs from that day to now, and
// "2024-1-1|2024-2-1" sets both ends. An end without a time is midnight at the start of that day.
// Both sides of the bar must hold a date. After a false return the range is not to be used, as the
// start may already be changed. Nothing here checks that the start comes before the end.
bool GetHistoryDateRange(const std::string& filter, const platform::COleDateTime& now,
                         platform::COleDateTime& from, platform::COleDateTime& to) {
    int day = now.GetDay();
    if (now.GetMonth() == 2 && day == 29) {
        day = 28;
    }
    // A year back from a valid date (29 February taken as the 28th) is always a date.
    static_cast<void>(from.SetDateTime(now.GetYear() - 1, now.GetMonth(), day, 0, 0, 0));
    to = now;
    if (filter.empty()) {
        return true;
    }
    const std::size_t bar = filter.find('|');
    if (bar == std::string::npos) {
        return ParseCmdDateTime(filter, from);
    }
    return ParseCmdDateTime(filter.substr(0, bar), from) &&
           ParseCmdDateTime(filter.substr(bar + 1), to);
}

// An invalid date is shown with -1 in every field, so the listing still has a date and a time in
// that place.
std::string FormatListingDate(const platform::COleDateTime& date) {
    if (!date.IsValid()) {
        return "-1--1--1 -1:-1:-1";
    }
    return date.Format();
}

std::string GetCmdMergeToolPath() {
    int isSeamwright = 0;
    return GetCmdMergeToolPath(isSeamwright);
}

// A configured tool wins, and when its path does not exist the result is empty, with no fall back
// to the program's own tool. With none configured, the own path is tried, then the install folder.
// In that case isSeamwright is 1 even when the path comes back empty, so test the path, not the
// flag, to learn whether a tool was found.
std::string GetCmdMergeToolPath(int& isSeamwright) {
    const CClientSettings settings = StoredSettings();
    const std::string configured = TrimRight(TrimText(settings.GetCompareTool()), "/");
    isSeamwright = 0;
    if (!configured.empty()) {
        bool isFile = false;
        if (!PathExists(configured, isFile)) {
            return {};
        }
        // The name counts only on a regular file; a configured folder is still returned, but with
        // the flag at 0.
        if (isFile && NamesSeamwright(configured)) {
            isSeamwright = 1;
        }
        return configured;
    }
    isSeamwright = 1;
    if (const std::string own = GetMergeToolPath(); IsFile(own)) {
        return own;
    }
    const std::string installed = ReadExplorerInstallPath();
    // Joining an empty install path would look for the program at the root of the file system.
    if (!installed.empty() && IsFile(JoinLocalPath(installed, kSeamwrightProgramName))) {
        return JoinLocalPath(installed, kSeamwrightProgramName);
    }
    return {};
}

namespace {

// Only the flag matters here. It is also true when no tool is configured and none was found, so
// the argument builders then still give the Seamwright form.
bool MergeToolIsSeamwright() {
    int isSeamwright = 0;
    GetCmdMergeToolPath(isSeamwright);
    return isSeamwright != 0;
}

// Starts with a blank because it is appended straight after a quoted argument. The names between
// percent signs stay in the text as placeholders.
std::string SeamwrightSwitches(const CClientSettings& settings) {
    std::string line = " -LeftLabel \"%FIRST_LABEL%\" -RightLabel \"%SECOND_LABEL%\"";
    if (settings.GetIgnoreEOL() != 0) {
        line += " -IgnoreEOL";
    }
    if (settings.GetIgnoreCase() != 0) {
        line += " -IgnoreCase";
    }
    if (settings.GetShowIdenticalFiles() != 0) {
        line += " -ShowIdenticalFiles ";
    }
    return line;
}

}  // namespace

// Any other tool gets the three-file arguments from the user's settings, unchanged; only the
// Seamwright form takes its switches from the separate compare settings.
std::string BuildCmdMergeArguments() {
    const CClientSettings settings = StoredSettings();
    if (!MergeToolIsSeamwright()) {
        return settings.GetMergeThreeFileArguments();
    }
    return "-Merge \"%BASE_FILE%\" \"%THEIRS_FILE%\" \"%YOURS_FILE%\" \"%RESULT_FILE%\"" +
           SeamwrightSwitches(settings);
}

// Empty for any other tool: the three-file arguments are not used in its place.
std::string BuildCmdTwoWayMergeArguments() {
    const CClientSettings settings = StoredSettings();
    if (!MergeToolIsSeamwright()) {
        return {};
    }
    return "\"%FIRST_FILE%\" \"%SECOND_FILE%\" \"%RESULT_FILE%\"" + SeamwrightSwitches(settings);
}

// The work counts as done only when the status is 0, no item failed and no failure was reported.
// Then the exit status is set here: kExitDone, or kExitCacheNotSaved when only the cache save
// failed. On a failure this function makes no SetStatus call and leaves the texts to
// PrintFailures, which also prints the cache save failures.
void PrintOutcome(CCmdLineParams& params, int status, const std::string& message,
                  const COperationResultItemArray& results) {
    bool itemFailed = false;
    for (const COperationResultItem& item : results) {
        itemFailed = itemFailed || item.status != 0;
    }
    if (status == 0 && !itemFailed && params.FailureReports().empty()) {
        params.PrintResult(message);
        if (params.CacheSaveFailures().empty()) {
            params.SetStatus(kExitDone);
            return;
        }
        // The work is done, on the server and in the working folder: only the local record
        // of it is behind, which a script must not take for a failed change.
        for (const std::string& failure : params.CacheSaveFailures()) {
            params.PrintResult(CacheSaveFailureText(failure));
        }
        params.SetStatus(kExitCacheNotSaved);
        return;
    }
    PrintFailures(params, status, message, results);
}

void PrintOutcome(CCmdLineParams& params, int status, const std::string& message,
                  const COperationResultItem& result) {
    PrintOutcome(params, status, message, COperationResultItemArray{result});
}

void PrintOutcome(CCmdLineParams& params, int status, const std::string& message) {
    PrintOutcome(params, status, message, COperationResultItemArray{});
}

// The success status passed here does not settle the outcome: failure reports collected in params
// still turn the listing into a failure.
void FinishListing(CCmdLineParams& params, const std::string& message) {
    PrintOutcome(params, kStatusSuccess, message);
}

// Only ever sets the flag, so a later call with false does not undo an earlier cancel.
void NoteCancel(CCmdLineParams& params, bool cancelled) {
    if (cancelled) {
        params.Cancelled() = 1;
    }
}

// ---- The frame of a database command ---------------------------------------------------

int CCmdDrivers::BeginDatabaseCommand(CmdCommand command, CCmdLineParams& params) {
    // Connects before checking, so a failed login is met before any parameter error. An
    // interactive session skips the connecting here.
    if (params.IsInteractive() == 0 && ConnectAndLogin(params) == 0) {
        return 0;
    }
    // The two checks report in opposite senses: RequireProjectParam lets the command go on with 0,
    // CheckCommandParameters with anything but 0. The second runs only when the first has passed.
    return params.RequireProjectParam() == 0 && params.CheckCommandParameters(command) != 0 ? 1 : 0;
}

int CCmdDrivers::CheckThenConnect(CmdCommand command, CCmdLineParams& params) {
    // The same checks as in BeginDatabaseCommand, but made first, so a command with wrong
    // parameters ends without a connection or a login.
    if (params.RequireProjectParam() != 0 || params.CheckCommandParameters(command) == 0) {
        return 0;
    }
    return params.IsInteractive() != 0 || ConnectAndLogin(params) != 0 ? 1 : 0;
}

}  // namespace qst
