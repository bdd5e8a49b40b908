/*
 * Turns the choices of the two search dialogs into rows collected from the project tree cache, and
 * runs commands on the rows the user selects in the result windows. A search goes from its dialog
 * through an optional refresh of the cache to the collecting call, and opens a result window or a
 * "no match" box. A command on selected rows groups their paths by project, hands one part per
 * project to the shared everyday flow, and then copies the new check-out details from the cache
 * back into the rows. Dialog answers live in one process-wide memory, while the facts behind the
 * status buttons are looked up in the cache on each request. Engine work started from a result
 * window goes through the window's Locked call.
 */
#include "explorer/shell/rules/SearchRules.h"

#include <iterator>

#include "client/engine/SettingModes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/TextNumbers.h"
#include "client/records/FileItem.h"
#include "explorer/shell/rules/FileList.h"
#include "platform/AsciiCase.h"
#include "platform/DiskFile.h"

namespace qst {
namespace {

// Takes its text by value, so the caller's spelling survives. GroupByProject needs that: it
// compares lowered keys but keeps the paths as they were selected.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        c = platform::AsciiToLower(c);
    }
    return text;
}

}  // namespace

// ---- Search dialogs ------------------------------------------------------------------------

SearchMemory& RememberedSearchValues() {
    // A function-local static is built on the first call and lives until the process ends. Callers
    // get a reference, so what they write is what the next dialog opens with.
    static SearchMemory memory;
    return memory;
}

// The user always starts as whoever is logged in, never as the name typed last time. The braces
// fill the choice by position, so this order must follow the struct's fields; it has refresh
// before area, the reverse of OpenWildcardSearch.
StatusSearchChoice OpenStatusSearch(const StatusSearchMemory& memory,
                                    const std::string& loggedInUser) {
    return {memory.mode, loggedInUser, memory.refresh, memory.area};
}

// The typed user is left out on purpose of the kept values, matching OpenStatusSearch, which takes
// the name from the login.
void KeepStatusSearch(const StatusSearchChoice& choice, StatusSearchMemory& memory) {
    memory.mode = choice.mode;
    memory.area = choice.area;
    memory.refresh = choice.refresh;
}

bool IsStatusSearchUserEnabled(int mode) {
    return mode == kStatusSearchCheckedOutTo;
}

// A blank user in the "checked out to" mode counts as no restriction, so the search lists
// everyone's check-outs instead of finding nothing.
bool SearchesAllCheckedOut(const StatusSearchChoice& choice) {
    return choice.mode != kStatusSearchCheckedOutTo || TrimBlanks(choice.user).empty();
}

// The pattern is not remembered: each opening starts from "*", while the area and the two flags
// come from the last kept choice.
WildcardSearchChoice OpenWildcardSearch(const WildcardSearchMemory& memory) {
    return {"*", memory.area, memory.refresh, memory.quickSearch};
}

void KeepWildcardSearch(const WildcardSearchChoice& choice, WildcardSearchMemory& memory) {
    memory.area = choice.area;
    memory.refresh = choice.refresh;
    memory.quickSearch = choice.quickSearch;
}

// Text without an asterisk becomes a "contains" search: "read" gives "*read*". One asterisk
// anywhere leaves the text as typed, so "*.cpp" is not widened to names that go on after the
// extension. Blank input gives "*". A question mark does not count as a wildcard here, so "a?.txt"
// becomes "*a?.txt*".
std::string NormaliseWildcardPattern(const std::string& text) {
    const std::string pattern = TrimBlanks(text);
    if (pattern.empty()) {
        return "*";
    }
    if (pattern.find('*') != std::string::npos) {
        return pattern;
    }
    return "*" + pattern + "*";
}

// ---- Result windows ------------------------------------------------------------------------

std::vector<SearchColumn> SearchResultColumns(SearchResultKind kind) {
    // SearchRowTexts returns its four texts in this same order, so a column added or moved here
    // must be added or moved there too. The two kinds differ in the last caption by one letter's
    // case.
    return {
        {"Name", 31, true},
        {"User", 13, true},
        {"Date-Time", 26, true},
        {kind == SearchResultKind::status ? "Check out Folder" : "Check Out Folder", 30, false}};
}

std::vector<std::string> SearchRowTexts(const CSearchResultItem& row, SearchResultKind kind,
                                        const std::string& loggedInUser,
                                        const std::string& localComputer) {
    // CheckOutFolderText takes a file item, so a temporary one is filled with just the row's
    // folder and computer; its other fields stay at their defaults.
    CFileItemInfo checkOut;
    checkOut.checkOutFolder = row.checkOutFolder;
    checkOut.checkOutComputer = row.checkOutComputer;
    // Validity is tested before the value is read. A valid date of exactly 0.0 shows as blank in
    // the wildcard window; the status window passes it to FileListDateText like any other date.
    const bool zeroDate = row.date.IsValid() && row.date.GetValue() == 0.0;
    return {
        row.path, CClientUiTools::FormatCheckedOutUsers(row.checkedOutUsers, loggedInUser),
        kind == SearchResultKind::wildcard && zeroDate ? std::string() : FileListDateText(row.date),
        CheckOutFolderText(checkOut, localComputer)};
}

std::string ProjectOfItemPath(const std::string& path) {
    std::string project;
    std::string name;
    SplitItemPath(path, project, name);
    return project;
}

// Updates rows in place after a command. A touched path that the cache does not hold leaves its
// row as it was, and no row is ever removed, so a file whose check-out was undone stays listed
// with its new state. Paths match without regard to ASCII case, and the row then takes the touched
// path's spelling. The search stops at the first match, so a second row for the same path would
// keep its old values.
void RefreshResultRows(CSearchResultItemArray& rows, const std::vector<std::string>& touched,
                       const CProjectTreeCache& cache) {
    for (const std::string& path : touched) {
        if (cache.HasItemByPath(path) == 0) {
            continue;
        }
        for (CSearchResultItem& row : rows) {
            if (platform::EqualsNoCaseAscii(row.path, path)) {
                const CFileItemInfo item = cache.GetItemByPath(path);
                row.path = path;
                row.checkedOutUsers = item.checkedOutUsers;
                row.date = item.date;
                row.checkOutFolder = item.checkOutFolder;
                row.stateCode = item.iconCode;
                break;
            }
        }
    }
}

// A path missing from the cache gives default facts instead of an error, so the buttons can still
// be worked out for a row whose file is no longer cached.
SearchRowFacts SearchRowFactsOf(const CProjectTreeCache& cache, const std::string& path,
                                const std::string& loggedInUser) {
    if (cache.HasItemByPath(path) == 0) {
        return {};
    }
    const ItemCheckOutState state = CheckOutStateOf(cache.GetItemByPath(path), loggedInUser);
    return {state.checkedOut, state.checkedOutByMe};
}

// Undo, Check Out and Check In need just one fitting row, not all of them. With one file checked
// out to me and one not checked out, all three are on, Difference is on because two rows are
// selected, and View and History are off. A third row turns Difference off.
StatusSearchButtons StatusSearchButtonStates(const std::vector<SearchRowFacts>& selected) {
    StatusSearchButtons buttons;
    const std::size_t count = selected.size();
    if (count == 0) {
        return buttons;
    }
    buttons.view = count == 1;
    buttons.history = count == 1;
    buttons.difference = count <= 2;
    buttons.get = true;
    for (const SearchRowFacts& facts : selected) {
        buttons.undo = buttons.undo || facts.checkedOut;
        buttons.checkOut = buttons.checkOut || !facts.checkedOutToMe;
        buttons.checkIn = buttons.checkIn || facts.checkedOutToMe;
    }
    return buttons;
}

// An empty selection answers false, not true, because WildcardSearchButtonStates uses the answer
// directly to enable Get, which must stay off with nothing selected. Project names are compared
// without regard to ASCII case.
bool AllInOneProject(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return false;
    }
    const std::string first = ProjectOfItemPath(paths.front());
    for (const std::string& path : paths) {
        if (!platform::EqualsNoCaseAscii(ProjectOfItemPath(path), first)) {
            return false;
        }
    }
    return true;
}

WildcardSearchButtons WildcardSearchButtonStates(const std::vector<std::string>& selectedPaths) {
    WildcardSearchButtons buttons;
    buttons.view = selectedPaths.size() == 1;
    buttons.get = AllInOneProject(selectedPaths);
    return buttons;
}

// ---- Operations on the selected rows -------------------------------------------------------

CProjectItemMap GroupByProject(const std::vector<std::string>& paths) {
    // Groups appear in the order their projects are first met, and files keep their selected order
    // within a group. Selected files from projects Lib, App and LIB give two groups: "lib" with
    // the first and third file, then "app". Unlike a run-based grouping, files of one project need
    // not be neighbours.
    CProjectItemMap groups;
    for (const std::string& path : paths) {
        CProjectItemEntry entry;
        entry.itemPath = path;
        SplitItemPath(path, entry.project, entry.name);
        // The key is lowered for matching, while entry.project keeps the selected spelling for use
        // in calls and dialogs.
        const std::string key = LowerAscii(entry.project);
        auto group = groups.begin();
        while (group != groups.end() && group->key != key) {
            ++group;
        }
        if (group == groups.end()) {
            groups.push_back({key, {}});
            // Adding a group may invalidate the iterator, so it is taken again from the end before
            // the entry is moved in.
            group = std::prev(groups.end());
        }
        group->entries.push_back(std::move(entry));
    }
    return groups;
}

// Builds one everyday flow from the selection and runs it once, even when several projects are
// involved. An empty selection returns the default outcome without reaching the host.
SearchOperationOutcome RunSearchOperation(EverydayCommand command,
                                          const std::vector<std::string>& selectedPaths,
                                          IExplorerHost& host, IListWindowUi& ui) {
    SearchOperationOutcome outcome;
    const CProjectItemMap groups = GroupByProject(selectedPaths);
    if (groups.empty()) {
        return outcome;
    }
    const bool several = groups.size() > 1;
    // With one project, the flow asks for folders for Get and Check Out; with several, for Check
    // In as well. Undo never asks.
    EverydayFlow flow;
    flow.command = command;
    for (const CProjectItemGroup& group : groups) {
        CommandSelection selection;
        selection.project = group.entries.front().project;
        selection.listMode = true;
        for (const CProjectItemEntry& entry : group.entries) {
            selection.names.push_back(entry.name);
        }
        // Parts are added in the order of the groups, because the part rule below uses a part's
        // index to find its group.
        flow.parts.push_back({std::move(selection), {}});
    }
    // Within one project a check-in takes its folder from its dialog and an undo each file's
    // folder; across projects everything but the undo needs every project's folder first.
    flow.asksFolder =
        several ? command != EverydayCommand::undoCheckOut
                : command == EverydayCommand::getLatest || command == EverydayCommand::checkOut;
    flow.listFlags = true;
    // Across projects each file goes to (or from) its project's working folder.
    flow.eachInItsFolder = several;
    if (several) {
        // One dialog for every project: its location is not used, each project's working
        // folder is.
        OptionDialogInput input;
        input.itemPath = command == EverydayCommand::getLatest
                             ? groups.front().key
                             : flow.parts.front().selection.project;
        input.listMode = true;
        input.defaultEndOfLine = EndOfLineOf(host.Settings());
        input.fixedLocation = true;
        flow.dialogInput = input;
    }
    // The lambda captures groups, several, command and host by reference. That holds because the
    // flow is run before this function returns; the flow must not be kept for later.
    flow.partRule = [&](EverydayCallPlan& part, std::size_t index) {
        // The server paths as selected (a group may mix the case of its project's name).
        std::vector<std::string>& serverPaths = ServerPathsOf(part.call.options);
        std::vector<std::string>& localPaths = LocalPathsOf(part.call.options);
        serverPaths.clear();
        for (std::size_t file = 0; file < groups[index].entries.size(); ++file) {
            const CProjectItemEntry& entry = groups[index].entries[file];
            serverPaths.push_back(entry.itemPath);
            // Across projects no dialog names the folder: a file goes in from where it was
            // checked out on this computer, not from a copy in the working folder that may
            // be another.
            if (several && command == EverydayCommand::checkIn) {
                // localPaths is indexed by the entry's position, so it must run parallel to the
                // names given in the selection. An empty check-out folder leaves the path the flow
                // had already planned.
                const std::string checkOutFolder = host.LocalCheckOutFolder(entry.itemPath);
                if (!checkOutFolder.empty()) {
                    localPaths[file] = JoinFolderAndName(checkOutFolder, entry.name);
                }
            }
        }
        // The pointer is null for the other commands. A check-out that fetches no local copy has
        // nothing to put in a folder, so none is created for it.
        const auto* checkOut = std::get_if<CCheckOutOptions>(&part.call.options);
        if (checkOut != nullptr && !checkOut->getLocalCopy) {
            part.foldersToCreate.clear();
        }
    };
    flow.refresh = EverydayRefresh::checkOuts;
    const EverydayOutcome run =
        RunEverydayFlow(flow, host, ui.Views(), ui,
                        [&ui](const std::function<int()>& work) { return ui.Locked(work); });
    outcome.ran = run.ran;
    outcome.status = run.status;
    // A get changes no check-out, so its rows stay as they are.
    outcome.refreshRows = run.ran && command != EverydayCommand::getLatest;
    return outcome;
}

// ---- The result windows' operations -----------------------------------------------------------

void ViewSearchRow(IExplorerHost& host, IListWindowUi& ui, const std::string& path) {
    // The viewer is chosen first, so cancelling costs no engine call and leaves no copy behind.
    std::string program;
    std::string arguments;
    if (!ui.ChooseViewer(path, program, arguments)) {
        return;
    }
    // One snapshot of the settings serves both the call that makes the copy and the read-only
    // choice below, so the two cannot disagree.
    const CClientSettings settings = host.Settings();
    ViewingCopyOutput result;
    const int status =
        ui.Locked([&] { return host.Call(ViewingCopyCall(path, settings), result); });
    // A reference into result, which therefore has to outlive the viewer call at the end.
    const std::string& copy = result.path;
    if (status != 0 || copy.empty()) {
        return;
    }
    // A copy whose mode cannot change is still the copy to view.
    static_cast<void>(platform::SetFileAttributes(
        copy, settings.GetReadOnlyFlagForNotCheckout() != 0 ? platform::kAttributeReadOnly
                                                            : platform::kAttributeNormal));
    host.OpenInViewer(copy, program, arguments);
}

// True means the rows were changed and need redrawing, not that the command succeeded: a
// successful Get returns false, and a run that ended with an error status still refreshes, since
// some files may have been changed before it failed.
bool RunOnSearchRows(IExplorerHost& host, IListWindowUi& ui, EverydayCommand command,
                     const std::vector<std::string>& selectedPaths, CSearchResultItemArray& rows) {
    if (!RunSearchOperation(command, selectedPaths, host, ui).refreshRows) {
        return false;
    }
    RefreshResultRows(rows, selectedPaths, host.Cache());
    return true;
}

// Works from the cache alone, with the user read once for the whole selection, so the answer is as
// fresh as the last refresh.
StatusSearchButtons StatusSearchButtonsNow(IExplorerHost& host,
                                           const std::vector<std::string>& selectedPaths) {
    const std::string user = host.LoggedInUser();
    std::vector<SearchRowFacts> facts;
    for (const std::string& path : selectedPaths) {
        facts.push_back(SearchRowFactsOf(host.Cache(), path, user));
    }
    return StatusSearchButtonStates(facts);
}

void ShowSearchDifference(IExplorerHost& host, IListWindowUi& ui,
                          const std::vector<std::string>& selectedPaths) {
    // Matches the Difference button, which is on for one or two rows; this check also covers a
    // call made when the button should be off.
    if (selectedPaths.empty() || selectedPaths.size() > 2) {
        return;
    }
    if (selectedPaths.size() == 1) {
        ShownOutput result;
        // The returned status is dropped because result.shown decides what the user sees: when no
        // comparison was shown, its message goes to the output window.
        static_cast<void>(ui.Locked([&] {
            return host.Call(
                ServerAgainstWorkingCopyCall{
                    .byFieldName = ByFieldName{}, .file = selectedPaths[0], .version = 0},
                result);
        }));
        if (!result.shown) {
            ui.Views().FailureLine(result.message);
        }
        return;
    }
    // Compared by digest only when both are binary: a text file beside a binary one goes to
    // the compare tool.
    bool binary = false;
    // The inner lambda can return only a status through Run and Locked, so the digest choice
    // leaves through the captured variable. A status other than 0 ends here, before any comparison
    // is started with an unset choice.
    if (ui.Locked([&] {
            return host.Run([&](IEngineCalls& calls) {
                BinaryOutput checked;
                const TwoFileComparison comparison =
                    ChooseServerFilesComparison(calls, selectedPaths[0], selectedPaths[1], checked);
                binary = comparison.binary;
                return comparison.status;
            });
        }) != 0) {
        return;
    }
    const CClientSettings settings = host.Settings();
    const VersionsDifferenceCall call{.byFieldName = ByFieldName{},
                                      .first = selectedPaths[0],
                                      .firstVersion = 0,
                                      .second = selectedPaths[1],
                                      .secondVersion = 0,
                                      .endOfLine = EndOfLineOf(settings),
                                      .fileTimeMode = FileTimeModeOf(settings),
                                      .tool = settings.GetCompareTool()};
    // The choice made above is passed along with the call, so the kind of comparison is settled
    // before CompareVersions runs.
    static_cast<void>(ui.Locked([&] { return CompareVersions(host, binary, call); }));
}

// False when the options dialog was cancelled; otherwise the answer is that of OpenFileHistory.
// The project is derived from the row's path, since a result row may lie outside the project now
// open.
bool ShowSearchRowHistory(IHistoryWindowHost& host, IHistoryCommandUi& ui,
                          const std::string& path) {
    HistoryQuery query;
    query.target = {ItemTarget::file, path};
    if (!ui.AskHistoryOptions(false, host.HistoryOptions(), false, query)) {
        return false;
    }
    return OpenFileHistory(host, ui, ProjectOfItemPath(path), query);
}

// ---- The search commands ----------------------------------------------------------------------

namespace {

// The refresh before a search: the project's file list (area 0) or everything below it (its
// checked-out files only for a status search); false when it failed or was cancelled.
bool RefreshBeforeSearch(IExplorerHost& host, IFrameForFlows& views, const std::string& project,
                         int area, bool checkedOutOnly) {
    const bool whole = area != kSearchCurrentProject;
    CallOutput result;
    const int status =
        checkedOutOnly ? host.Call(CheckedOutItemsCall{.byFieldName = ByFieldName{},
                                                       .project = project,
                                                       .recursive = whole},
                                   result)
        : whole
            ? host.Call(SubItemsInfoCall{.byFieldName = ByFieldName{}, .project = project}, result)
            : host.Call(RefreshFileListCall{.byFieldName = ByFieldName{}, .project = project},
                        result);
    // A cancelled refresh can still carry status 0, so both are tested. Returning before the views
    // are touched makes the callers abandon the search instead of collecting from a half-refreshed
    // cache.
    if (status != 0 || result.cancelled) {
        return false;
    }
    views.RefillFileList();
    // A refresh below the project may have changed its subprojects, so its tree item is rebuilt
    // first and the tree is then filled at the current project, which need not be the one
    // searched.
    if (whole) {
        views.RebuildProjectItem(project);
        views.FillTreeAt(host.Cache().GetCurrentProject(), false);
    }
    return true;
}

}  // namespace

// False means the refresh failed or was cancelled, and rows is then untouched. A search that finds
// nothing still returns true, so callers must test rows separately to tell the two apart.
bool SearchWildcard(IExplorerHost& host, IFrameForFlows& views, const std::string& project,
                    const std::string& pattern, int area, bool refresh,
                    CSearchResultItemArray& rows) {
    const std::string start = SearchStartProject(project, area);
    if (refresh && !RefreshBeforeSearch(host, views, start, area, false)) {
        return false;
    }
    // This runs with or without a refresh, so the file list agrees with the cache the matches are
    // about to come from. The comparison is exact, case included.
    if (start == host.Cache().GetCurrentProject()) {
        views.RefillFileList();
    }
    CollectWildcardMatches(host.Cache(), start, pattern, area != kSearchCurrentProject, rows);
    return true;
}

// Follows the same steps as SearchWildcard, but its refresh asks for checked-out files. When
// allUsers is set, the given user is ignored and an empty name goes to the collecting call.
bool SearchCheckedOutFiles(IExplorerHost& host, IFrameForFlows& views, const std::string& project,
                           bool allUsers, const std::string& user, bool refresh, int area,
                           CSearchResultItemArray& rows) {
    const std::string start = SearchStartProject(project, area);
    if (refresh && !RefreshBeforeSearch(host, views, start, area, true)) {
        return false;
    }
    if (start == host.Cache().GetCurrentProject()) {
        views.RefillFileList();
    }
    CollectCheckedOutFiles(host.Cache(), start, allUsers ? std::string() : user,
                           area != kSearchCurrentProject, rows);
    return true;
}

// Cancelling the dialog or failing the refresh ends quietly here; the "no match" box is kept for a
// search that ran and found nothing. The search starts from the project that is current once the
// dialog has closed.
void RunStatusSearch(IHistoryWindowHost& host, ISearchCommandUi& ui) {
    StatusSearchChoice choice;
    if (!ui.AskStatusSearch(RememberedSearchValues().status, host.Explorer().LoggedInUser(),
                            choice)) {
        return;
    }
    CSearchResultItemArray rows;
    if (!SearchCheckedOutFiles(
            host.Explorer(), ui.Views(), host.Explorer().Cache().GetCurrentProject(),
            SearchesAllCheckedOut(choice), choice.user, choice.refresh, choice.area, rows)) {
        return;
    }
    if (rows.empty()) {
        // The box has only OK.
        static_cast<void>(ui.ShowMessageBox(kTextNoStatusMatch, MessageBoxIcon::information,
                                            MessageBoxButtons::ok));
        return;
    }
    ui.ShowResults(SearchResultKind::status, rows);
}

// The same course as RunStatusSearch, with the pattern in place of the user. The result kind
// passed at the end matters later: it selects the caption and the blank zero dates of the wildcard
// window.
void RunWildcardSearch(IHistoryWindowHost& host, ISearchCommandUi& ui) {
    WildcardSearchChoice choice;
    if (!ui.AskWildcardSearch(RememberedSearchValues().wildcard, choice)) {
        return;
    }
    CSearchResultItemArray rows;
    if (!SearchWildcard(host.Explorer(), ui.Views(), host.Explorer().Cache().GetCurrentProject(),
                        choice.pattern, choice.area, choice.refresh, rows)) {
        return;
    }
    if (rows.empty()) {
        // The box has only OK.
        static_cast<void>(ui.ShowMessageBox(kTextNoWildcardMatch, MessageBoxIcon::information,
                                            MessageBoxButtons::ok));
        return;
    }
    ui.ShowResults(SearchResultKind::wildcard, rows);
}

}  // namespace qst
