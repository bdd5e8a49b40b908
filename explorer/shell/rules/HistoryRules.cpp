/*
 * Holds the decisions behind the explorer's history and difference commands, and carries those
 * commands out. A command starts from a selection, turns it into a target, lets a dialog fill a
 * query with dates and options, reads the history through the explorer host, and opens a window on
 * success. The button, image and text helpers work on plain values, while the flows after them
 * reach the server, the dialogs and the views through the host and UI interfaces passed in. Flows
 * started from an open history window run their server calls with that window locked. Statuses of
 * 0 mean success throughout, with EnsureFolderPath as the exception: there 0 is the failure.
 */
#include "explorer/shell/rules/HistoryRules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "platform/DiskFile.h"

namespace qst {

using platform::COleDateTime;

namespace {

// Counted in days, as date arithmetic on COleDateTime takes it: 365 moves the date back and leaves
// the time of day as it was.
constexpr double kHistoryDefaultDays = 365;

}  // namespace

// Only the four dates depend on now. The label flags, the 7 past days and the "no date filter"
// choice come from the struct's own initial values, so the dates set here take effect only once a
// filter that uses them is chosen.
FrameHistoryOptions DefaultHistoryOptions(const platform::COleDateTime& now) {
    FrameHistoryOptions options;
    options.fromDate = now - kHistoryDefaultDays;
    options.toDate = now;
    options.beforeDate = now;
    options.afterDate = now;
    return options;
}

// Outside the list the project itself is the target, whatever names holds. In the list exactly one
// name gives a file target; an empty or multiple selection falls through to a default target, and
// RunShowHistory stops when the kind is none.
ItemTarget TargetOf(bool listMode, const std::string& project,
                    const std::vector<std::string>& names) {
    if (!listMode) {
        return {ItemTarget::project, project};
    }
    if (names.size() == 1) {
        return {ItemTarget::file, ServerPathOfFile(project, names.front())};
    }
    return {};
}

// Any kind other than file reads as a project, so callers rule out an empty target first. A file
// target "$/A/b.c" gives "Getting file $/A/b.c history...".
std::string GettingHistoryText(const ItemTarget& target) {
    return std::string(target.kind == ItemTarget::file ? "Getting file " : "Getting project ") +
           target.path + " history...";
}

namespace {

// Used for a filter number that ComputeDateRange does not know; the user's own day count lives in
// the options' pastDays.
constexpr int kDefaultPastDays = 7;

// Keeps the calendar day and replaces the time of day.
COleDateTime AtTime(const COleDateTime& date, int hour, int minute, int second) {
    // An invalid date has no usable year, month or day, so the invalid status is passed on instead
    // of building a date from its parts.
    if (!date.IsValid()) {
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        return invalid;
    }
    return COleDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), hour, minute, second);
}

}  // namespace

COleDateTime StartOfDay(const COleDateTime& date) {
    return AtTime(date, 0, 0, 0);
}

// The last whole second of the day, so that entries made during the chosen end day still fall
// inside the period.
COleDateTime EndOfDay(const COleDateTime& date) {
    return AtTime(date, 23, 59, 59);
}

// Turns the chosen filter into the two ends of the period a history call sends. A side the filter
// leaves open takes the fixed first or last day, so both ends are always filled. Dates picked by
// the user are widened to whole days; an invalid one stays invalid through StartOfDay and
// EndOfDay.
HistoryPeriod ComputeDateRange(const HistoryOptionsState& state, const COleDateTime& now) {
    const COleDateTime first(kHistoryFirstDay);
    const COleDateTime last(kHistoryLastDay);
    switch (state.dateFilter) {
        case kHistoryNoDateFilter:
            return {first, last};
        case kHistoryOnOrBefore:
            return {first, EndOfDay(state.beforeDate)};
        case kHistoryOnOrAfter:
            return {StartOfDay(state.afterDate), last};
        case kHistoryFromTo:
            // A From later than To is sent as it is: the server answers with nothing.
            return {StartOfDay(state.fromDate), EndOfDay(state.toDate)};
        case kHistoryPastDays:
            // The day count goes back from today and today is included: with 7 days and now at 15
            // March 10:30, the period runs from 8 March 00:00:00 to 15 March 23:59:59, eight
            // calendar days. A count of 0 gives today alone.
            return {StartOfDay(now - state.pastDays), EndOfDay(now)};
        default:
            // An unknown filter number behaves like "past days" with the fixed count of 7;
            // state.pastDays is not looked at.
            return {StartOfDay(now - kDefaultPastDays), EndOfDay(now)};
    }
}

// Reads a day count the lenient way: leading blanks, one optional sign, then digits up to the
// first other character. "12abc" gives 12, and text without digits gives 0, which then has to pass
// the range check like any other number. An empty result means the number is out of range.
std::optional<int> ReadHistoryDayCount(const std::string& text) {
    // Only the first line counts, and at most 256 characters of it. Without a line break
    // find_first_of returns npos, the largest size, so the minimum picks 256.
    const std::string line = text.substr(0, std::min(text.find_first_of("\r\n"), std::size_t{256}));
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    bool negative = false;
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) {
        negative = line[at] == '-';
        ++at;
    }
    long long value = 0;
    // The cast to unsigned char is needed because isdigit is undefined for negative char values,
    // which characters outside ASCII can have.
    for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) != 0; ++at) {
        // Capping at each digit keeps a long row of digits from overflowing: the value before the
        // multiplication is at most 1000000, so the product stays far inside long long. Leading
        // zeros do no harm.
        value = std::min(value * 10 + (line[at] - '0'), 1000000LL);
    }
    if (negative) {
        value = -value;
    }
    // Tested after the sign is applied, so "-5" is compared as -5 and not as 5.
    if (value < kHistoryMinDays || value > kHistoryMaxDays) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Builds the dialog's state from what the run remembers. The dates, the filter and the day count
// are shared by the file and project forms, while each form has its own pair of label flags.
// StoreHistoryOptions is the way back, so a field added to one belongs in the other too.
HistoryOptionsState LoadHistoryOptions(const FrameHistoryOptions& remembered, bool projectForm,
                                       bool recursiveSetting) {
    HistoryOptionsState state;
    state.includeLabels =
        projectForm ? remembered.projectIncludeLabels : remembered.fileIncludeLabels;
    state.labelsOnly = projectForm ? remembered.projectLabelsOnly : remembered.fileLabelsOnly;
    state.dateFilter = remembered.dateFilter;
    state.beforeDate = remembered.beforeDate;
    state.afterDate = remembered.afterDate;
    state.fromDate = remembered.fromDate;
    state.toDate = remembered.toDate;
    state.pastDays = remembered.pastDays;
    // The recursive flag comes from the caller's setting, not from the remembered options. The
    // file form leaves both of these fields at their initial values.
    if (projectForm) {
        state.recursive = recursiveSetting;
        state.includeFileHistory = remembered.projectIncludeFileHistory;
    }
    return state;
}

// Writes the dialog's state back into the remembered options. Since the date fields are shared, a
// range chosen for a file is offered again for the next project. Only the label flags of the form
// in use change; those of the other form keep their values. The recursive flag is not stored here,
// because LoadHistoryOptions takes it from the setting.
void StoreHistoryOptions(const HistoryOptionsState& state, bool projectForm,
                         FrameHistoryOptions& remembered) {
    remembered.fromDate = state.fromDate;
    remembered.toDate = state.toDate;
    remembered.dateFilter = state.dateFilter;
    remembered.pastDays = state.pastDays;
    remembered.afterDate = state.afterDate;
    remembered.beforeDate = state.beforeDate;
    if (projectForm) {
        remembered.projectIncludeLabels = state.includeLabels;
        remembered.projectLabelsOnly = state.labelsOnly;
        remembered.projectIncludeFileHistory = state.includeFileHistory;
    } else {
        remembered.fileIncludeLabels = state.includeLabels;
        remembered.fileLabelsOnly = state.labelsOnly;
    }
}

// At most one of the four flags comes out true, since each is compared with a different filter
// number. "No date filter" and unknown numbers turn all four off.
HistoryDateControls DateControlsFor(int dateFilter) {
    HistoryDateControls controls;
    controls.before = dateFilter == kHistoryOnOrBefore;
    controls.after = dateFilter == kHistoryOnOrAfter;
    controls.fromTo = dateFilter == kHistoryFromTo;
    controls.pastDays = dateFilter == kHistoryPastDays;
    return controls;
}

// ---- File History window -----------------------------------------------------------------

int FileHistoryRowImage(const CFileHistoryEntry& entry) {
    // The pin mark wins: an entry that is pinned and also carries a label shows the pin.
    if (entry.pinned) {
        return kHistoryImagePinned;
    }
    return entry.label.empty() ? kHistoryImageNone : kHistoryImageLabel;
}

std::string HistoryCountText(std::size_t shown) {
    return "History: " + std::to_string(shown) + " items";
}

// The caption names what the next press will do, not the present state, matching the branch
// PinOrUnpinVersion takes for the same flag. The ampersand marks the access key.
std::string PinButtonText(bool filePinned) {
    return filePinned ? "&Unpin" : "&Pin";
}

// Puts the pin mark on the row that stands for the version itself. The search starts at the chosen
// row and goes down, skipping rows marked noVersion: if row 2 is such a row carrying version 5 and
// row 3 is the real version 5, row 3 gets the mark. Nothing is marked when no such row follows.
// Older marks are left alone, so this fits a list where nothing is pinned yet.
void MarkPinnedVersion(CFileHistoryEntryArray& shown, std::size_t row) {
    if (row >= shown.size()) {
        return;
    }
    const int version = shown[row].version;
    for (std::size_t at = row; at < shown.size(); ++at) {
        if (shown[at].version == version && !shown[at].noVersion) {
            shown[at].pinned = true;
            return;
        }
    }
}

void ClearPinnedMarks(CFileHistoryEntryArray& shown) {
    for (CFileHistoryEntry& entry : shown) {
        entry.pinned = false;
    }
}

// Decides the buttons from the number of selected rows, then takes Pin away again where it cannot
// apply. Diff accepts one row (against the working copy) or two (against each other), as
// DiffFileHistoryVersions does. Export needs at least one row, and the rest need exactly one.
FileHistoryButtons FileHistoryButtonStates(std::size_t selected, bool labelsOnly,
                                           std::optional<int> cachedImage) {
    FileHistoryButtons buttons;
    buttons.exportList = selected >= 1;
    buttons.diff = selected == 1 || selected == 2;
    const bool one = selected == 1;
    buttons.pin = buttons.details = buttons.get = buttons.view = one;
    if (labelsOnly) {
        buttons.pin = false;
    }
    // An empty cachedImage means the file's state is not known; it does not block Pin. Only a
    // known checked-out code does.
    if (cachedImage && IsCheckedOutCode(*cachedImage)) {
        buttons.pin = false;
    }
    return buttons;
}

// Gives the path relative to the project, which is the name the cache lookup uses. "$/A" with
// "$/A/b.c" leaves "/b.c" and then "b.c"; with the root "$/" the slash goes with the prefix and
// the loop has nothing to do. A path that does not begin with the project is returned whole, apart
// from leading slashes.
std::string FileNameInProject(const std::string& project, const std::string& serverPath) {
    std::string name = serverPath;
    if (name.size() >= project.size() && name.compare(0, project.size(), project) == 0) {
        name.erase(0, project.size());
    }
    while (!name.empty() && name.front() == '/') {
        name.erase(0, 1);
    }
    return name;
}

// Lets a selection survive moments when the list reports none. A selection that is not empty
// replaces the remembered one; an empty one is answered with the remembered rows.
std::vector<std::size_t> KeptSelection(std::size_t rows, const std::vector<std::size_t>& selected,
                                       std::vector<std::size_t>& remembered) {
    // With no rows there is nothing to restore, and remembered is left untouched for when the list
    // fills again.
    if (rows == 0) {
        return selected;
    }
    if (selected.empty()) {
        std::vector<std::size_t> again;
        for (std::size_t row : remembered) {
            // Rows past the end of a list that has become shorter are left out of the answer but
            // stay remembered: {1, 4} with 3 rows gives {1}, and 4 comes back once the list has 5
            // rows again.
            if (row < rows) {
                again.push_back(row);
            }
        }
        return again;
    }
    remembered = selected;
    return selected;
}

// A tab follows every cell, the last one included, and every row ends in CR LF: one row with "a"
// and "b" becomes a, tab, b, tab, CR LF. Cell texts are copied as they are, so a tab or line break
// inside a cell is not escaped.
std::string HistoryExportText(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (const std::string& cell : row) {
            text += cell + "\t";
        }
        text += "\r\n";
    }
    return text;
}

// Each step runs only if the one before returned 0, so after a failed Begin or Write the file is
// not committed. The message is set on both outcomes: the system's error text on failure,
// "Completed" on success.
bool WriteHistoryExport(const std::string& path, const std::string& text, std::string& message) {
    platform::CAtomicFileWriter writer;
    int error = writer.Begin(path);
    if (error == 0) {
        error = writer.File().Write(text.data(), text.size());
    }
    if (error == 0) {
        error = writer.Commit();
    }
    if (error != 0) {
        message = std::strerror(error);
        return false;
    }
    message = "Completed";
    return true;
}

// ---- Project History window --------------------------------------------------------------

int ProjectHistoryRowImage(const CProjectHistoryEntry& entry) {
    // A labelled entry takes image 0 and any other entry image 1.
    return entry.label.empty() ? 1 : 0;
}

// The order of the texts is the order of the row's cells: path, user, date, action, comment.
// HistoryExportText keeps the order of the cells it is given.
std::vector<std::string> ProjectHistoryRowTexts(const CProjectHistoryEntry& entry) {
    return {entry.itemPath, entry.user, entry.date.Format(kHistoryDateFormat), entry.action,
            entry.comment};
}

// View needs a file, so a single selected project row leaves it off while Details, Get and Share
// stay on. With several rows selected only Export remains, and firstIsProject no longer matters.
ProjectHistoryButtons ProjectHistoryButtonStates(std::size_t selected, bool firstIsProject) {
    ProjectHistoryButtons buttons;
    const bool one = selected == 1;
    buttons.details = buttons.get = buttons.share = one;
    buttons.view = one && !firstIsProject;
    buttons.exportList = selected >= 1;
    return buttons;
}

// Tells whether the current project already existed at the row's date, judged from the rows in the
// list alone.
bool CanGetProjectAt(const CProjectHistoryEntryArray& shown, std::size_t row,
                     const std::string& currentProject) {
    if (row >= shown.size()) {
        return false;
    }
    // Day 0 of the OLE calendar, 30 December 1899, stands in when the list has no creation row,
    // for instance because the date filter left it out. Any row dated later then passes.
    COleDateTime created(0.0);
    for (const CProjectHistoryEntry& entry : shown) {
        // The action only has to begin with "Created"; a shorter action simply compares unequal.
        // The loop runs to the end, so with several matches the last one in the list counts.
        if (entry.itemPath == currentProject && entry.action.compare(0, 7, "Created") == 0) {
            created = entry.date;
        }
    }
    // Strictly later: the creation row itself, having the same date, is refused.
    return shown[row].date > created;
}

// Only the current project's own row can be fetched without asking. Rows of files and of other
// projects lead to the question about the whole project.
ProjectHistoryGet ProjectHistoryGetKind(const CProjectHistoryEntry& entry,
                                        const std::string& currentProject) {
    return entry.isProject && entry.itemPath == currentProject ? ProjectHistoryGet::currentProject
                                                               : ProjectHistoryGet::askWholeProject;
}

// A version number counts for the project only when the row is the project's own. For any other
// row the number belongs to another item, so byVersion is false, the version is 0 and the date
// says which state is meant.
ProjectHistoryShare ProjectHistoryShareOf(const CProjectHistoryEntry& entry,
                                          const std::string& project) {
    ProjectHistoryShare share;
    share.project = project;
    share.byVersion = ProjectHistoryGetKind(entry, project) == ProjectHistoryGet::currentProject;
    share.version = share.byVersion ? entry.version : 0;
    share.date = entry.date;
    return share;
}

// ---- Get from a history window -----------------------------------------------------------

std::string PrepareHistoryGetFolder(const std::string& target, bool projectTarget) {
    // For a project the target is the folder itself; for a file only the folder part of the path
    // must exist. The returned text is empty on success and otherwise the line to show, so callers
    // test it for not being empty.
    std::string folder = target;
    if (!projectTarget) {
        std::string name;
        SplitLocalFilePath(target, folder, name);
    }
    // EnsureFolderPath returns nonzero for success, the opposite of the status values around it.
    if (EnsureFolderPath(folder) != 0) {
        return {};
    }
    return kTextErrorCreatingLocalFolder + folder;
}

// ---- File Difference --------------------------------------------------------------------

std::string CompareExtension(const std::string& compareText) {
    // The last dot decides: "a.tar.gz" gives "gz". Text without a dot, or ending in one, gives an
    // empty extension.
    const std::size_t dot = compareText.rfind('.');
    return dot == std::string::npos ? std::string() : compareText.substr(dot + 1);
}

// Builds pairs of description and pattern separated by bars, as a file dialog's filter expects.
// "a.cpp" gives "CPP Files(*.cpp)|*.cpp|All Files(*.*)|*.*". Without an extension only the "All
// Files" pair is left.
std::string FileDifferenceBrowseFilter(const std::string& compareText) {
    const std::string extension = CompareExtension(compareText);
    std::string filter;
    if (!extension.empty()) {
        std::string upper = extension;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The pattern keeps the extension's own case; only the description is in capitals.
        filter = upper + " Files(*." + extension + ")|*." + extension + "|";
    }
    return filter + "All Files(*.*)|*.*";
}

// ---- The history windows' operations -------------------------------------------------------

namespace {

// What a Get Latest dialog chose, for the gets of a version.
void TakeGetOptions(const OptionDialogResult& result, bool& makeWritable, Answer& replaceWritable,
                    EndOfLine& endOfLine, FileTimeMode& fileTime) {
    // If the result holds another command's options, get_if gives null and the four values keep
    // what the caller put in them, so callers must set defaults first.
    if (const auto* get = std::get_if<CGetLatestOptions>(&result.options)) {
        makeWritable = get->makeWritable;
        replaceWritable = get->writableFile;
        endOfLine = get->endOfLine;
        fileTime = get->fileTime;
    }
}

// One call on the explorer's worker with the window locked; its status.
template <class Kind>
int RunLockedCall(IHistoryWindowHost& host, IListWindowUi& ui, const Kind& call) {
    // Locked hands back the status the lambda returns, so the call is finished by then and
    // capturing the arguments by reference is enough.
    return ui.Locked([&] { return host.Explorer().Call(call); });
}

// The same for calls that also fill a reply, such as the binary check.
template <class Kind>
int RunLockedCall(IHistoryWindowHost& host, IListWindowUi& ui, const Kind& call,
                  CallReply<Kind>& reply) {
    return ui.Locked([&] { return host.Explorer().Call(call, reply); });
}

// The copy must already be on disk, so this runs after the Get. The setting for files that are not
// checked out decides whether it is read-only.
void SetViewedCopyAttributes(const std::string& copy, const CClientSettings& settings) {
    // A copy whose mode cannot change is still the copy to view.
    static_cast<void>(platform::SetFileAttributes(
        copy, settings.GetReadOnlyFlagForNotCheckout() != 0 ? platform::kAttributeReadOnly
                                                            : platform::kAttributeNormal));
}

}  // namespace

// Fetches one version into the private temp folder and opens it there, so the working copy is not
// touched. The viewer is chosen first: if the user cancels, nothing has been fetched yet.
void ViewHistoryVersion(IHistoryWindowHost& host, IListWindowUi& ui, const std::string& shownPath,
                        const std::string& project, const std::string& name, int version) {
    std::string program;
    std::string arguments;
    if (!ui.ChooseViewer(shownPath, program, arguments)) {
        return;
    }
    std::string copy;
    std::string message;
    const std::string temp = host.Explorer().PrivateTempFolder();
    // With no temp folder the join is not tried and message stays empty, hence the fallback text.
    // A name that cannot be joined brings its own message.
    if (temp.empty() || JoinLocalItemPath(temp, name, copy, message) != 0) {
        ui.Views().FailureLine(message.empty() ? "No temporary folder" : message);
        return;
    }
    const CClientSettings settings = host.Explorer().Settings();
    // Overwriting is answered with yes in advance, as an earlier view of the same name may have
    // left a copy in the temp folder and the user should not be asked about that one.
    const GetFileVersionCall get{.byFieldName = ByFieldName{},
                                 .project = project,
                                 .name = name,
                                 .version = version,
                                 .target = copy,
                                 .makeWritable = false,
                                 .replaceWritable = Answer::yes,
                                 .endOfLine = EndOfLineOf(settings),
                                 .fileTimeMode = FileTimeModeOf(settings)};
    if (RunLockedCall(host, ui, get) != 0) {
        return;
    }
    SetViewedCopyAttributes(copy, settings);
    host.Explorer().OpenInViewer(copy, program, arguments);
}

// Gets one version of a file to disk, with or without the options dialog. listProject is the
// project the dialog shows, while project is the one the file is fetched from; the two differ when
// a project's history lists a file of a subproject. The folder is used only when the dialog is
// skipped, since the dialog returns a full target path. False means cancelled or failed; the file
// list is refilled only after success.
bool GetHistoryVersion(IHistoryWindowHost& host, IListWindowUi& ui, const std::string& listProject,
                       const std::string& project, const std::string& name, int version,
                       const std::string& folder, bool historyGet) {
    const CClientSettings settings = host.Explorer().Settings();
    // The values for a Get without the dialog: line ends and file time come from the settings, and
    // a writable local file is asked about. They must be set before TakeGetOptions, which may
    // leave them as they are.
    bool makeWritable = false;
    Answer replaceWritable = Answer::ask;
    EndOfLine endOfLine = EndOfLineOf(settings);
    FileTimeMode fileTime = FileTimeModeOf(settings);
    std::string target;
    std::string message;
    if (ShowsOptionDialog(EverydayCommand::getLatest, true, CommandSettings::From(settings),
                          ui.ShiftDown())) {
        OptionDialogInput input;
        input.itemPath = listProject;
        input.listMode = true;
        input.selectedNames = {name};
        input.defaultEndOfLine = endOfLine;
        input.historyGet = historyGet;
        OptionDialogResult result;
        if (!ui.AskOptions(EverydayCommand::getLatest, input, result)) {
            return false;
        }
        target = result.path;
        TakeGetOptions(result, makeWritable, replaceWritable, endOfLine, fileTime);
    } else if (JoinLocalItemPath(folder, name, target, message) != 0) {
        // The server's name is not one this system can take as a file name.
        ui.Views().FailureLine(message);
        return false;
    }
    // The target is a file path here, so its parent folder is what gets created. This comes before
    // the server call, so a folder that cannot be made costs no transfer.
    if (const std::string failure = PrepareHistoryGetFolder(target, false); !failure.empty()) {
        ui.Views().FailureLine(failure);
        return false;
    }
    const GetFileVersionCall get{.byFieldName = ByFieldName{},
                                 .project = project,
                                 .name = name,
                                 .version = version,
                                 .target = target,
                                 .makeWritable = makeWritable,
                                 .replaceWritable = replaceWritable,
                                 .endOfLine = endOfLine,
                                 .fileTimeMode = fileTime};
    if (RunLockedCall(host, ui, get) != 0) {
        return false;
    }
    ui.Views().RefillFileList();
    return true;
}

// An empty answer for the working folder ends the command without a message here. The file belongs
// to the shown project, so the same project serves for the dialog and for the fetch.
void GetFileHistoryVersion(IHistoryWindowHost& host, IListWindowUi& ui, const std::string& project,
                           const std::string& name, int version) {
    const std::string folder = host.Explorer().AskWorkingFolder(project, GivenFolder::shown);
    if (!folder.empty()) {
        GetHistoryVersion(host, ui, project, project, name, version, folder, false);
    }
}

// Two versions are compared with each other; any other count compares the first one with the
// working copy. The order of the two is kept: versions[0] is the first side and versions[1] the
// second.
void DiffFileHistoryVersions(IHistoryWindowHost& host, IListWindowUi& ui,
                             const std::string& serverPath, const std::vector<int>& versions) {
    if (versions.empty()) {
        return;
    }
    if (versions.size() != 2) {
        ShownOutput result;
        // The status is dropped on purpose: result.shown says whether the user got to see a
        // comparison, and if not, the message is written as a failure line.
        static_cast<void>(RunLockedCall(
            host, ui,
            ServerAgainstWorkingCopyCall{
                .byFieldName = ByFieldName{}, .file = serverPath, .version = versions.front()},
            result));
        if (!result.shown) {
            ui.Views().FailureLine(result.message);
        }
        return;
    }
    // Whether the file is binary has to be known before the comparison, because CompareVersions
    // takes it as an argument. One check is enough, as both sides are versions of the same file.
    BinaryOutput checked;
    if (RunLockedCall(host, ui, CheckBinaryCall{.byFieldName = ByFieldName{}, .file = serverPath},
                      checked) != 0) {
        return;
    }
    const CClientSettings settings = host.Explorer().Settings();
    const VersionsDifferenceCall call{.byFieldName = ByFieldName{},
                                      .first = serverPath,
                                      .firstVersion = versions[0],
                                      .second = serverPath,
                                      .secondVersion = versions[1],
                                      .endOfLine = EndOfLineOf(settings),
                                      .fileTimeMode = FileTimeModeOf(settings),
                                      .tool = settings.GetCompareTool()};
    static_cast<void>(
        ui.Locked([&] { return CompareVersions(host.Explorer(), checked.binary, call); }));
}

// Toggles the pin: filePinned says which way it goes. The flag and the marks in shown change only
// after the server call succeeded, so on failure the window still shows the state from before.
// Unpinning concerns the whole file, so there the row is only checked for being in range.
bool PinOrUnpinVersion(IHistoryWindowHost& host, IListWindowUi& ui, const std::string& serverPath,
                       CFileHistoryEntryArray& shown, std::size_t row, bool& filePinned) {
    if (row >= shown.size()) {
        return false;
    }
    if (!filePinned) {
        if (RunLockedCall(host, ui,
                          PinVersionCall{.byFieldName = ByFieldName{},
                                         .path = serverPath,
                                         .version = shown[row].version}) != 0) {
            return false;
        }
        filePinned = true;
        MarkPinnedVersion(shown, row);
    } else {
        if (RunLockedCall(host, ui, UnpinCall{.byFieldName = ByFieldName{}, .path = serverPath}) !=
            0) {
            return false;
        }
        filePinned = false;
        ClearPinnedMarks(shown);
    }
    ui.Views().RefillFileList();
    return true;
}

// Looks the file up in the cache for its check-out state and passes it on to
// FileHistoryButtonStates. A file not in the cache is reported as a failure line, and the buttons
// are then set without that state, so Pin is not blocked by it.
FileHistoryButtons FileHistoryButtonsNow(IHistoryWindowHost& host, IFrameForFlows& views,
                                         const std::string& project, const std::string& serverPath,
                                         std::size_t selected, bool labelsOnly) {
    std::optional<int> image;
    const CProjectTreeCache& cache = host.Explorer().Cache();
    const std::string name = FileNameInProject(project, serverPath);
    if (cache.HasItem(project, name) != 0) {
        image = cache.GetItem(project, name).iconCode;
    } else {
        views.FailureLine("File " + serverPath + "  not found");
    }
    return FileHistoryButtonStates(selected, labelsOnly, image);
}

namespace {

// The whole of project, or the row's own project, as it was at the row's date.
void GetProjectAtDate(IHistoryWindowHost& host, IListWindowUi& ui,
                      const CProjectHistoryEntryArray& shown, std::size_t row, bool whole) {
    // The caller must pass a row inside shown, as it is not checked here. With whole set, the row
    // supplies just the date.
    const std::string project =
        whole ? host.Explorer().Cache().GetCurrentProject() : shown[row].itemPath;
    // Path and date are copied before the first dialog opens, and shown is not read again
    // afterwards: the window's rows may change while a dialog is up.
    const platform::COleDateTime date = shown[row].date;
    const std::string folder = host.Explorer().AskWorkingFolder(project, GivenFolder::shown);
    if (folder.empty()) {
        return;
    }
    const CClientSettings settings = host.Explorer().Settings();
    // These values serve when the dialog is skipped. The working folder is then the target and the
    // recursive flag comes from the settings; the dialog replaces both.
    std::string target = folder;
    bool recursive = settings.GetRecursive() != 0;
    bool makeWritable = false;
    Answer replaceWritable = Answer::ask;
    EndOfLine endOfLine = EndOfLineOf(settings);
    FileTimeMode fileTime = FileTimeModeOf(settings);
    if (ShowsOptionDialog(EverydayCommand::getLatest, false, CommandSettings::From(settings),
                          ui.ShiftDown())) {
        OptionDialogInput input;
        input.itemPath = project;
        input.defaultEndOfLine = endOfLine;
        input.historyGet = true;
        OptionDialogResult result;
        if (!ui.AskOptions(EverydayCommand::getLatest, input, result)) {
            return;
        }
        target = result.path;
        recursive = result.recursive;
        TakeGetOptions(result, makeWritable, replaceWritable, endOfLine, fileTime);
    }
    // For a project the target is itself the folder to create, unlike in GetHistoryVersion, where
    // it is a file path.
    if (const std::string failure = PrepareHistoryGetFolder(target, true); !failure.empty()) {
        ui.Views().FailureLine(failure);
        return;
    }
    // The state is asked for by date and not by version, so it also works for a row that belongs
    // to another item than the project fetched.
    const GetProjectVersionCall get{.byFieldName = ByFieldName{},
                                    .project = project,
                                    .target = target,
                                    .date = date,
                                    .recursive = recursive,
                                    .makeWritable = makeWritable,
                                    .replaceWritable = replaceWritable,
                                    .endOfLine = endOfLine,
                                    .fileTimeMode = fileTime};
    if (RunLockedCall(host, ui, get) == 0) {
        ui.Views().RefillFileList();
    }
}

// Asks whether to get the whole current project as it was at the row's date and, on Yes,
// gets it (or says the project did not exist then); false when the answer was No.
bool GetEntireProjectIfAsked(IHistoryWindowHost& host, IListWindowUi& ui,
                             const CProjectHistoryEntryArray& shown, std::size_t row,
                             const std::string& current) {
    if (ui.ShowMessageBox(kGetEntireProjectQuestion, MessageBoxIcon::information,
                          MessageBoxButtons::yesNo) != MessageBoxResult::yes) {
        return false;
    }
    // Checked after the Yes, so the user learns why nothing is fetched. The result is still true
    // in that case: the question was answered, and the caller must not go on to the smaller Get.
    if (!CanGetProjectAt(shown, row, current)) {
        // The box has only OK.
        static_cast<void>(ui.ShowMessageBox(kProjectNotCreatedThenText, MessageBoxIcon::information,
                                            MessageBoxButtons::ok));
    } else {
        GetProjectAtDate(host, ui, shown, row, true);
    }
    return true;
}

}  // namespace

// Three cases for the Get button. The current project's own row is fetched at once. For another
// project's row the user is first offered the whole current project, and No fetches just that
// project. For a file's row the same offer comes first, and No fetches the file's version.
void GetProjectHistoryEntry(IHistoryWindowHost& host, IListWindowUi& ui,
                            const CProjectHistoryEntryArray& shown, std::size_t row) {
    if (row >= shown.size()) {
        return;
    }
    const std::string current = host.Explorer().Cache().GetCurrentProject();
    if (!shown[row].isProject) {
        // The test for an empty current project comes first, so no question is asked when there is
        // no project to offer.
        if (current.empty() || GetEntireProjectIfAsked(host, ui, shown, row, current)) {
            return;
        }
        // A copy: the version's Get may show dialogs while the window's rows change.
        const CProjectHistoryEntry entry = shown[row];
        // The file's project is taken from the entry's path, because a recursive history also
        // lists files from below the current project.
        std::string project;
        std::string name;
        SplitItemPath(entry.itemPath, project, name);
        const std::string folder = host.Explorer().AskWorkingFolder(current, GivenFolder::shown);
        if (!folder.empty()) {
            GetHistoryVersion(host, ui, current, project, name, entry.version, folder, true);
        }
    } else if (ProjectHistoryGetKind(shown[row], current) == ProjectHistoryGet::currentProject) {
        GetProjectAtDate(host, ui, shown, row, true);
    } else if (!GetEntireProjectIfAsked(host, ui, shown, row, current)) {
        GetProjectAtDate(host, ui, shown, row, false);
    }
}

// ---- The history commands --------------------------------------------------------------------

namespace {

// A history read: its opening line, the call, and the engine's closing line.
template <class Kind>
bool ReadHistory(IExplorerHost& host, IFrameForFlows& views, const ItemTarget& target,
                 const Kind& call, CallReply<Kind>& result) {
    // Written before the call, so the user sees what is being read while the server works.
    // ResultLine then closes it for success and failure alike.
    views.InfoLine(GettingHistoryText(target));
    const int status = host.Call(call, result);
    ResultLine(views, status, result.message);
    return status == 0;
}

}  // namespace

// Reads a file's history for the query's user and period. The label choices are not part of the
// call. Both outputs are overwritten even when the read fails, so a caller that wants to keep its
// old rows has to pass other variables and look at the result first.
bool LoadFileHistory(IExplorerHost& host, IFrameForFlows& views, const HistoryQuery& query,
                     CFileHistoryEntryArray& entries, bool& filePinned) {
    FileHistoryOutput result;
    const bool read = ReadHistory(host, views, query.target,
                                  FileHistoryCall{.byFieldName = ByFieldName{},
                                                  .file = query.target.path,
                                                  .user = query.user,
                                                  .from = query.from,
                                                  .to = query.to},
                                  result);
    // Moving is fine at this point: ReadHistory has already used the reply's message, and the
    // local reply is not needed after this.
    entries = std::move(result.entries);
    filePinned = result.pinned;
    return read;
}

// The project counterpart of LoadFileHistory, which also sends whether to go into subprojects and
// include the files' history. There is no pin state for a project. The entries are replaced on
// failure too.
bool LoadProjectHistory(IExplorerHost& host, IFrameForFlows& views, const HistoryQuery& query,
                        CProjectHistoryEntryArray& entries) {
    ProjectHistoryOutput result;
    const bool read = ReadHistory(host, views, query.target,
                                  ProjectHistoryCall{.byFieldName = ByFieldName{},
                                                     .project = query.target.path,
                                                     .recursive = query.recursive,
                                                     .withFileHistory = query.includeFileHistory,
                                                     .user = query.user,
                                                     .from = query.from,
                                                     .to = query.to},
                                  result);
    entries = std::move(result.entries);
    return read;
}

// The window opens only after a successful read, and an empty history counts as one. The project
// is handed over next to the file's path because the window's later lookups and Gets need both.
bool OpenFileHistory(IHistoryWindowHost& host, IHistoryCommandUi& ui, const std::string& project,
                     const HistoryQuery& query) {
    CFileHistoryEntryArray entries;
    bool pinned = false;
    if (!LoadFileHistory(host.Explorer(), ui.Views(), query, entries, pinned)) {
        return false;
    }
    ui.ShowFileHistory(project, entries, query.target.path, pinned);
    return true;
}

bool OpenProjectHistory(IHistoryWindowHost& host, IHistoryCommandUi& ui,
                        const HistoryQuery& query) {
    CProjectHistoryEntryArray entries;
    if (!LoadProjectHistory(host.Explorer(), ui.Views(), query, entries)) {
        return false;
    }
    ui.ShowProjectHistory(query.target.path, entries);
    return true;
}

// Shows the history of the selected item. A file list with no file or several selected gives no
// target, and the command ends before any dialog.
void RunShowHistory(const CommandSelection& selection, IHistoryWindowHost& host,
                    IHistoryCommandUi& ui) {
    HistoryQuery query;
    query.target = TargetOf(selection.listMode, selection.project, selection.names);
    if (query.target.kind == ItemTarget::none) {
        return;
    }
    const bool project = query.target.kind == ItemTarget::project;
    // The setting is read only for a project, as a file has nothing to descend into.
    const bool recursiveSetting = project && host.Explorer().Settings().GetRecursive() != 0;
    // The dialog works on the host's remembered options and completes the query, whose target is
    // already set. Cancelling ends the command before the server is asked.
    if (!ui.AskHistoryOptions(project, host.HistoryOptions(), recursiveSetting, query)) {
        return;
    }
    if (project) {
        OpenProjectHistory(host, ui, query);
    } else {
        OpenFileHistory(host, ui, selection.project, query);
    }
}

void RunShowDifferences(const CommandSelection& selection, IHistoryWindowHost& host,
                        IHistoryCommandUi& ui) {
    // The kind depends on the number of names, and the cases below rely on it: names.front(),
    // names[0] and names[1] are read without another check.
    switch (DifferenceKindOf(selection.listMode, static_cast<int>(selection.names.size()))) {
        case DifferenceKind::project:
            ui.ShowProjectDifference(selection.project);
            return;
        case DifferenceKind::oneFile: {
            // The latest version against the local copy, through File Difference for text.
            ShownOutput result;
            // As in DiffFileHistoryVersions, the status is ignored and result.shown decides
            // whether the message is written. Version 0 asks for the latest one.
            static_cast<void>(host.Explorer().Call(
                ServerAgainstWorkingCopyCall{
                    .byFieldName = ByFieldName{},
                    .file = ServerPathOfFile(selection.project, selection.names.front()),
                    .version = 0},
                result));
            if (!result.shown) {
                ui.Views().FailureLine(result.message);
            }
            return;
        }
        case DifferenceKind::twoFiles: {
            // The two files' latest versions, the first on the left.
            const CClientSettings settings = host.Explorer().Settings();
            const VersionsDifferenceCall call{
                .byFieldName = ByFieldName{},
                .first = ServerPathOfFile(selection.project, selection.names[0]),
                .firstVersion = 0,
                .second = ServerPathOfFile(selection.project, selection.names[1]),
                .secondVersion = 0,
                .endOfLine = EndOfLineOf(settings),
                .fileTimeMode = FileTimeModeOf(settings),
                .tool = settings.GetCompareTool()};
            // Declared outside the lambda because the lambda's return value is already taken by
            // the status.
            bool binary = false;
            // Two different files are involved, so both are looked at in one run on the engine
            // before the kind of comparison is chosen. A nonzero status ends the command without
            // comparing.
            if (host.Explorer().Run([&](IEngineCalls& calls) {
                    BinaryOutput checked;
                    const TwoFileComparison comparison =
                        ChooseServerFilesComparison(calls, call.first, call.second, checked);
                    binary = comparison.binary;
                    return comparison.status;
                }) != 0) {
                return;
            }
            static_cast<void>(CompareVersions(host.Explorer(), binary, call));
            return;
        }
        case DifferenceKind::none:
            return;
    }
}

// Compares a local file with a version on the server, using the compare tool, line ends and file
// time from the settings. It writes no line itself: the status goes back to the caller, which has
// to deal with a failure.
int CompareWithVersion(IHistoryWindowHost& host, const std::string& to,
                       const std::string& serverPath, int version) {
    const CClientSettings settings = host.Explorer().Settings();
    return host.Explorer().Call(LocalAgainstVersionCall{.byFieldName = ByFieldName{},
                                                        .local = to,
                                                        .file = serverPath,
                                                        .version = version,
                                                        .tool = settings.GetCompareTool(),
                                                        .endOfLine = EndOfLineOf(settings),
                                                        .fileTimeMode = FileTimeModeOf(settings)});
}

}  // namespace qst
