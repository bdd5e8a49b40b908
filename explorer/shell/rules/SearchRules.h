#pragma once

// The rules of the explorer's search dialogs and result windows without their windows: the
// choices the two search dialogs start from and keep for the rest of the run, the wildcard
// text as the search takes it, the result rows' texts and their refresh from the cache, the
// result windows' button states, and the get, check-out, check-in and undo of the selected
// rows, which may lie in several projects, with the windows' other operations and the two
// search commands and the searches themselves over the host they work through (the history
// windows' host, over the controller); the cache walks are in CacheSearches.h.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/MessageBoxPrompt.h"
#include "explorer/shell/rules/CacheSearches.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

class CProjectTreeCache;

// ---- Search dialogs ------------------------------------------------------------------------

inline constexpr char kStatusSearchCaption[] = "Search for Status";
inline constexpr char kWildcardSearchCaption[] = "Search for Wildcard";
inline constexpr int kStatusSearchHelpId = 310;
inline constexpr int kWildcardSearchHelpId = 321;

// The status search's modes.
inline constexpr int kStatusSearchAllCheckedOut = 0;
inline constexpr int kStatusSearchCheckedOutTo = 1;

// What the search dialogs keep from one OK to the next while the program runs; nothing of
// it is written to the settings.
struct StatusSearchMemory {
    int mode = kStatusSearchAllCheckedOut;
    int area = kSearchCurrentProject;
    bool refresh = true;
};
struct WildcardSearchMemory {
    int area = kSearchCurrentProject;
    bool refresh = true;
    bool quickSearch = false;
};
struct SearchMemory {
    StatusSearchMemory status;
    WildcardSearchMemory wildcard;
};
// The values of this run.
SearchMemory& RememberedSearchValues();

struct StatusSearchChoice {
    int mode = kStatusSearchAllCheckedOut;
    std::string user;
    bool refresh = true;
    int area = kSearchCurrentProject;
    bool operator==(const StatusSearchChoice&) const = default;
};
// What Search for Status opens with: the kept mode, area and refresh, and the logged-in
// user's name whatever was typed last time.
StatusSearchChoice OpenStatusSearch(const StatusSearchMemory& memory,
                                    const std::string& loggedInUser);
// OK keeps mode, area and refresh; Cancel keeps nothing.
void KeepStatusSearch(const StatusSearchChoice& choice, StatusSearchMemory& memory);
// The user field is for the second mode only.
bool IsStatusSearchUserEnabled(int mode);
// Every checked-out file is searched for in the first mode, and for an empty user name.
bool SearchesAllCheckedOut(const StatusSearchChoice& choice);

struct WildcardSearchChoice {
    std::string pattern = "*";
    int area = kSearchCurrentProject;
    bool refresh = true;
    bool quickSearch = false;
    bool operator==(const WildcardSearchChoice&) const = default;
};
// What Search for Wildcard opens with: "*" and the kept area, refresh and quick search.
WildcardSearchChoice OpenWildcardSearch(const WildcardSearchMemory& memory);
void KeepWildcardSearch(const WildcardSearchChoice& choice, WildcardSearchMemory& memory);
// The typed text as the search takes it: trimmed; with a "*" as it is; without one wrapped
// in "*" so that it finds every name containing it ("?" alone does not count); blank "*".
std::string NormaliseWildcardPattern(const std::string& text);

// ---- Result windows ------------------------------------------------------------------------

inline constexpr char kSearchResultCaption[] = "Search Result";
inline constexpr int kStatusSearchResultHelpId = 313;
inline constexpr int kWildcardSearchResultHelpId = 322;
inline constexpr char kStatusSearchExportName[] = "QSTV_StatusSearch.txt";
inline constexpr char kWildcardSearchExportName[] = "QSTV_WildcardSearch.txt";
inline constexpr char kSearchExportFilter[] = "Text Documents (*.txt)|*.txt|All Files (*.*)|*.*";

// The two result windows differ in a column header, the zero date and their buttons.
enum class SearchResultKind { status, wildcard };

struct SearchColumn {
    const char* header;
    // Of the list's width as the window opens; together no more than the list.
    int percent;
    // Widened to show every cell whole.
    bool wholeCells;
};
std::vector<SearchColumn> SearchResultColumns(SearchResultKind kind);

// Name, User, Date-Time and the check-out folder (with the computer in brackets in front
// when it is another computer's). The wildcard window leaves a zero date empty.
std::vector<std::string> SearchRowTexts(const CSearchResultItem& row, SearchResultKind kind,
                                        const std::string& loggedInUser,
                                        const std::string& localComputer);

// A server path's project: the text before its last "/", the root "$" read as "$/".
std::string ProjectOfItemPath(const std::string& path);

// Rewrites the rows of the touched paths from the cache after an operation: the first row
// whose path equals a touched path (ASCII case ignored) takes that path as given and the
// cached users, date, folder and state; its computer stays. A path the cache no longer holds
// changes nothing, and no row is removed.
void RefreshResultRows(CSearchResultItemArray& rows, const std::vector<std::string>& touched,
                       const CProjectTreeCache& cache);

// What the cache says of a selected file.
struct SearchRowFacts {
    bool checkedOut = false;
    bool checkedOutToMe = false;
};
SearchRowFacts SearchRowFactsOf(const CProjectTreeCache& cache, const std::string& path,
                                const std::string& loggedInUser);

struct StatusSearchButtons {
    bool view = false;
    bool history = false;
    bool difference = false;
    bool get = false;
    bool undo = false;
    bool checkOut = false;
    bool checkIn = false;
    bool exportList = true;
    bool operator==(const StatusSearchButtons&) const = default;
};
// From the selected files' facts: one row everything that fits it, two rows Difference
// too, more rows only the operations that take many files.
StatusSearchButtons StatusSearchButtonStates(const std::vector<SearchRowFacts>& selected);

struct WildcardSearchButtons {
    bool view = false;
    bool get = false;
    bool exportList = true;
    bool operator==(const WildcardSearchButtons&) const = default;
};
WildcardSearchButtons WildcardSearchButtonStates(const std::vector<std::string>& selectedPaths);
// Whether the paths lie in one project (projects compare without regard to ASCII case);
// false for none.
bool AllInOneProject(const std::vector<std::string>& paths);

// ---- Operations on the selected rows -------------------------------------------------------

// One selected file, its project and name.
struct CProjectItemEntry {
    std::string itemPath;
    std::string project;
    std::string name;
    bool operator==(const CProjectItemEntry&) const = default;
};
using CProjectItemEntryArray = std::vector<CProjectItemEntry>;
// The selected files by project: keyed by the lower-cased project path, so projects that
// differ in case form one group; groups in the order their first file was selected, files
// in selection order.
struct CProjectItemGroup {
    std::string key;
    CProjectItemEntryArray entries;
    bool operator==(const CProjectItemGroup&) const = default;
};
using CProjectItemMap = std::vector<CProjectItemGroup>;
CProjectItemMap GroupByProject(const std::vector<std::string>& paths);

struct SearchOperationOutcome {
    // The engine ran; status is its status.
    bool ran = false;
    int status = 0;
    // The rows of the selected paths are to be rewritten from the cache.
    bool refreshRows = false;
};

// Get, Check Out, Check In or Undo Check Out of the selected files: per project a working
// folder (asked for where needed, else the cache's), one option dialog at most, local paths
// in each project's own folders (an undo, and a check-in across projects, in the file's
// check-out folder on this computer when it has one), the folders made, one engine call for
// all with the window locked, and the refreshes that follow a check-out change: each
// project's file list read again from the server unless the call failed or was an undo, and
// the explorer's list refilled when it shows the project (across projects, after a failed
// check-out or check-in, neither).
[[nodiscard]] SearchOperationOutcome RunSearchOperation(
    EverydayCommand command, const std::vector<std::string>& selectedPaths, IExplorerHost& host,
    IListWindowUi& ui);

// ---- What the result windows work through ---------------------------------------------------

// The searches the search dialogs run (their windows show the rows): the area's files read
// again from the server first when refresh is set (the views following), then the cache
// walked from the area's project. False, with the engine's lines written, when that refresh
// failed or was cancelled. The search commands and result windows work through the history
// windows' host, as a result window opens file histories.
[[nodiscard]] bool SearchWildcard(IExplorerHost& host, IFrameForFlows& views,
                                  const std::string& project, const std::string& pattern, int area,
                                  bool refresh, CSearchResultItemArray& rows);
[[nodiscard]] bool SearchCheckedOutFiles(IExplorerHost& host, IFrameForFlows& views,
                                         const std::string& project, bool allUsers,
                                         const std::string& user, bool refresh, int area,
                                         CSearchResultItemArray& rows);

// View of one row's file: the viewer chosen, the server's copy fetched into a fresh folder of
// the private temporary folder (never over a working copy), made read-only as the settings
// say, then opened in the viewer; nothing runs it.
void ViewSearchRow(IExplorerHost& host, IListWindowUi& ui, const std::string& path);
// Get, Check Out, Check In or Undo of the selected rows (RunSearchOperation), and the rows
// of the selected paths rewritten from the cache after a check-out change; true when they
// were.
bool RunOnSearchRows(IExplorerHost& host, IListWindowUi& ui, EverydayCommand command,
                     const std::vector<std::string>& selectedPaths, CSearchResultItemArray& rows);
// The status window's buttons for the selected paths, from the cache.
StatusSearchButtons StatusSearchButtonsNow(IExplorerHost& host,
                                           const std::vector<std::string>& selectedPaths);
// Show Difference in the status window: one file's latest version against the working copy
// through File Difference (its failure as a line); two files' latest versions side by side,
// the first on the left, by digest when the first is binary (the second is then not asked
// about) or the second is. Other counts do nothing.
void ShowSearchDifference(IExplorerHost& host, IListWindowUi& ui,
                          const std::vector<std::string>& selectedPaths);
// Show History in the status window: the file's History Options, then a new File History
// window, as the explorer's Show History; false when cancelled or the read failed.
bool ShowSearchRowHistory(IHistoryWindowHost& host, IHistoryCommandUi& ui, const std::string& path);

// ---- The search commands --------------------------------------------------------------------

// What Search for Status and Search for Wildcard ask of the windows side: the search dialogs,
// the result windows, and the box over the main window that says nothing matched.
class ISearchCommandUi : public IMessageBoxPrompt {
public:
    // The search dialogs, starting from the run's remembered values (kept on OK); false when
    // cancelled.
    virtual bool AskStatusSearch(StatusSearchMemory& memory, const std::string& loggedInUser,
                                 StatusSearchChoice& choice) = 0;
    virtual bool AskWildcardSearch(WildcardSearchMemory& memory, WildcardSearchChoice& choice) = 0;
    // A new result window with a copy of the rows.
    virtual void ShowResults(SearchResultKind kind, const CSearchResultItemArray& rows) = 0;
    // The main window's views and output window, which the searches' refreshes fill.
    virtual IFrameForFlows& Views() = 0;
};

// The searches from the current project: the dialog, the search, then a result window, or
// the box that says nothing matched; nothing when the dialog was cancelled or the refresh
// before the search failed.
void RunStatusSearch(IHistoryWindowHost& host, ISearchCommandUi& ui);
void RunWildcardSearch(IHistoryWindowHost& host, ISearchCommandUi& ui);

}  // namespace qst
