#pragma once

// The rules of the explorer's history windows without their windows: the History Options
// dialogs' period and day-count check with the options the frame remembers for the run, the
// label filter the history windows apply to what the server sent, the File History window's
// row marks and button states, the open-window registry shared by the history windows, and
// the windows' operations and the Show History and Show Differences commands over the host
// they work through (IHistoryWindowHost) and what they ask of their window.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/records/HistoryRecords.h"
#include "explorer/dialogs/rules/ItemOperations.h"
#include "explorer/dialogs/rules/PropertyDialogs.h"
#include "explorer/shell/rules/Differences.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "platform/OleDateTime.h"

namespace qst {

class CProjectTreeCache;

// ---- What history acts on ----------------------------------------------------------------

// What Properties or Show History acts on: the project in the tree, the one selected file in
// the list; none for other selections.
struct ItemTarget {
    enum Kind { none, file, project } kind = none;
    std::string path;
    bool operator==(const ItemTarget&) const = default;
};
ItemTarget TargetOf(bool listMode, const std::string& project,
                    const std::vector<std::string>& names);

// "Getting file <path> history...", "Getting project <path> history..."
std::string GettingHistoryText(const ItemTarget& target);

// What a history window shows, with the options its dialog gave.
struct HistoryQuery {
    ItemTarget target;
    std::string user;
    platform::COleDateTime from;
    platform::COleDateTime to;
    // Project history only.
    bool recursive = false;
    bool includeFileHistory = false;
};

// ---- History Options ---------------------------------------------------------------------

// The date filters of the History Options dialogs, in the order of their radio buttons.
inline constexpr int kHistoryNoDateFilter = 0;
inline constexpr int kHistoryOnOrBefore = 1;
inline constexpr int kHistoryOnOrAfter = 2;
inline constexpr int kHistoryFromTo = 3;
inline constexpr int kHistoryPastDays = 4;

struct FrameHistoryOptions {
    bool fileIncludeLabels = true;
    bool fileLabelsOnly = false;
    bool projectIncludeLabels = true;
    bool projectLabelsOnly = false;
    bool projectIncludeFileHistory = false;
    platform::COleDateTime fromDate;
    platform::COleDateTime toDate;
    platform::COleDateTime beforeDate;
    platform::COleDateTime afterDate;
    int pastDays = 7;
    int dateFilter = kHistoryNoDateFilter;
};

// The options a run starts with: the range is the year before now.
FrameHistoryOptions DefaultHistoryOptions(const platform::COleDateTime& now);

inline constexpr char kHistoryOptionsCaption[] = "History Options";
inline constexpr char kProjectHistoryOptionsCaption[] = "Project History Options";
inline constexpr int kHistoryOptionsHelpId = 144;
inline constexpr int kProjectHistoryOptionsHelpId = 140;
inline constexpr char kHistoryDayCountRefusedText[] = "Please enter a number between 1 and 364";
inline constexpr int kHistoryMinDays = 1;
inline constexpr int kHistoryMaxDays = 364;
// The fixed ends of an open period: 1973-01-01 and 9999-12-31, both at 00:00.
inline constexpr double kHistoryFirstDay = 26665;
inline constexpr double kHistoryLastDay = 2958465;

// 00:00:00 and 23:59:59 of the date's day; an invalid date stays invalid.
platform::COleDateTime StartOfDay(const platform::COleDateTime& date);
platform::COleDateTime EndOfDay(const platform::COleDateTime& date);

// What one of the History Options dialogs holds.
struct HistoryOptionsState {
    std::string user;
    bool includeLabels = false;
    bool labelsOnly = false;
    int dateFilter = -1;
    platform::COleDateTime beforeDate;
    platform::COleDateTime afterDate;
    platform::COleDateTime fromDate;
    platform::COleDateTime toDate;
    int pastDays = 0;
    // Project form only.
    bool recursive = false;
    bool includeFileHistory = false;
};

struct HistoryPeriod {
    platform::COleDateTime start;
    platform::COleDateTime end;
    bool operator==(const HistoryPeriod&) const = default;
};

// The period a date choice asks for; now is the local time of OK. An unknown choice asks for
// the last seven days.
HistoryPeriod ComputeDateRange(const HistoryOptionsState& state, const platform::COleDateTime& now);

// The day count as OK reads it: the leading digits of the first line (no digits: 0), and
// none when it is outside 1..364, whatever date choice is made.
std::optional<int> ReadHistoryDayCount(const std::string& text);

// What a form starts with: the run's remembered options (the user text never), and for the
// project form Recursive from the settings.
HistoryOptionsState LoadHistoryOptions(const FrameHistoryOptions& remembered, bool projectForm,
                                       bool recursiveSetting);
// What OK keeps for the rest of the run; Recursive is not kept.
void StoreHistoryOptions(const HistoryOptionsState& state, bool projectForm,
                         FrameHistoryOptions& remembered);

// Which date controls are enabled for a choice.
struct HistoryDateControls {
    bool before = false;
    bool after = false;
    bool fromTo = false;
    bool pastDays = false;
    bool operator==(const HistoryDateControls&) const = default;
};
HistoryDateControls DateControlsFor(int dateFilter);

// ---- Label filter ------------------------------------------------------------------------

// Without labels: the entries without a label; labels only: those with one; else all.
template <typename Entry>
std::vector<Entry> ApplyLabelFilter(const std::vector<Entry>& entries, bool includeLabels,
                                    bool labelsOnly) {
    std::vector<Entry> shown;
    for (const Entry& entry : entries) {
        const bool labelled = !entry.label.empty();
        if (!includeLabels ? !labelled : (!labelsOnly || labelled)) {
            shown.push_back(entry);
        }
    }
    return shown;
}

// ---- File History window -----------------------------------------------------------------

inline constexpr int kFileHistoryHelpId = 145;
inline constexpr int kHistoryDetailsHelpId = 142;
inline constexpr char kFileHistoryCaptionStart[] = "History of ";
inline constexpr char kNoWorkingFolderText[] =
    "This command cannot complete without a specified working folder.\nClick OK to set a "
    "working folder now, or Cancel to abort the operation.";
inline constexpr char kViewerPathTooLongStart[] =
    "The length of the Viewing and Editing tool file name ";

// The row images: a pinned version, a labelled entry, none.
inline constexpr int kHistoryImagePinned = 0;
inline constexpr int kHistoryImageLabel = 1;
inline constexpr int kHistoryImageNone = 2;
int FileHistoryRowImage(const CFileHistoryEntry& entry);

// "History: N items"
std::string HistoryCountText(std::size_t shown);
// "&Unpin" for a pinned file, else "&Pin".
std::string PinButtonText(bool filePinned);
// The pin marks after Pin of the row's version: the first entry from that row on that has
// the version shows the pin (an entry without a version of its own never does).
void MarkPinnedVersion(CFileHistoryEntryArray& shown, std::size_t row);
// After Unpin no entry shows the pin.
void ClearPinnedMarks(CFileHistoryEntryArray& shown);

struct FileHistoryButtons {
    bool exportList = false;
    bool diff = false;
    bool pin = false;
    bool details = false;
    bool get = false;
    bool view = false;
    bool operator==(const FileHistoryButtons&) const = default;
};
// For the selected rows; cachedImage is the file's image code in the tree cache (none when
// the cache does not hold it). A file checked out here cannot be pinned, nor can a list that
// shows labels only.
FileHistoryButtons FileHistoryButtonStates(std::size_t selected, bool labelsOnly,
                                           std::optional<int> cachedImage);

// The file's name inside its project as the cache keys it: the part of the server path after
// the project path, without a leading "/".
std::string FileNameInProject(const std::string& project, const std::string& serverPath);

// The selection kept when a click leaves no row selected: the rows remembered, or the
// selection now when there is one.
std::vector<std::size_t> KeptSelection(std::size_t rows, const std::vector<std::size_t>& selected,
                                       std::vector<std::size_t>& remembered);

inline constexpr char kFileHistoryExportName[] = "QSTV_FileHistory.txt";
// The export of a history list: one line per row, no header, each column's text followed by
// a tab, lines ending in CR LF.
std::string HistoryExportText(const std::vector<std::vector<std::string>>& rows);
// Writes the text under a temporary name and renames it over the path; false with the
// system's reason.
[[nodiscard]] bool WriteHistoryExport(const std::string& path, const std::string& text,
                                      std::string& message);

// ---- Project History window --------------------------------------------------------------

inline constexpr int kProjectHistoryHelpId = 141;
inline constexpr char kProjectHistoryCaptionStart[] = "History of project ";
inline constexpr char kProjectHistoryExportName[] = "QSTV_ProjectHistory.txt";
inline constexpr char kGetEntireProjectQuestion[] =
    "Get the entire project containing this file version?";
inline constexpr char kProjectNotCreatedThenText[] =
    "The entire project can not be retrieved, because the project hadn't been created then.";

// A labelled entry's image (0), else none (1).
int ProjectHistoryRowImage(const CProjectHistoryEntry& entry);
// Name (the item path), user, date, action, comment.
std::vector<std::string> ProjectHistoryRowTexts(const CProjectHistoryEntry& entry);

struct ProjectHistoryButtons {
    bool details = false;
    bool get = false;
    bool view = false;
    bool share = false;
    bool exportList = false;
    bool operator==(const ProjectHistoryButtons&) const = default;
};
// firstIsProject: the first selected entry is a project's (it has no file to view).
ProjectHistoryButtons ProjectHistoryButtonStates(std::size_t selected, bool firstIsProject);

// Whether the whole current project can be fetched as it was at the row's date: the date must
// be later than the current project's creation entry (the last shown entry of that path
// whose action begins with "Created"); without one every date is.
bool CanGetProjectAt(const CProjectHistoryEntryArray& shown, std::size_t row,
                     const std::string& currentProject);

// What Get does with a row of the project history.
enum class ProjectHistoryGet {
    // Ask whether to get the entire project (a file entry, or another project's entry).
    askWholeProject,
    // The entry is the current project's: the whole project at its date, unasked.
    currentProject,
};
ProjectHistoryGet ProjectHistoryGetKind(const CProjectHistoryEntry& entry,
                                        const std::string& currentProject);

// What Share shares from a row: the history's project as it was at the entry. An entry of the
// project itself gives its version; any other entry (a file's or a sub-project's, whose
// version numbers are their own) gives its date.
struct ProjectHistoryShare {
    std::string project;
    bool byVersion = false;
    int version = 0;
    platform::COleDateTime date;
};
ProjectHistoryShare ProjectHistoryShareOf(const CProjectHistoryEntry& entry,
                                          const std::string& project);

// ---- Get from a history window -----------------------------------------------------------

// Makes the folder a history window's Get writes into, with every missing parent: the folder
// of the target file, or the target folder of a whole project. Empty when it exists
// afterwards, else the failure line "Error creating local folder " and the folder; the
// window then fetches nothing.
std::string PrepareHistoryGetFolder(const std::string& target, bool projectTarget);

// ---- File Difference --------------------------------------------------------------------

inline constexpr int kFileDifferenceHelpId = 203;
// The text after the compare path's last ".", empty without one.
std::string CompareExtension(const std::string& compareText);
// The browse filter (wx form): "<EXT> Files(*.<ext>)|*.<ext>|All Files(*.*)|*.*", or only the
// last entry without an extension.
std::string FileDifferenceBrowseFilter(const std::string& compareText);

// ---- Open-window registry ----------------------------------------------------------------

// The history windows open beside the main window, which keeps none of them. The registry
// owns them: a closed window is hidden and deleted later, never while one of its handlers
// is still inside the engine, so a handler returning from an operation always finds its
// window.
template <typename Window>
class CHistoryWindowRegistry {
public:
    void Register(Window* window) { m_windows[window] = true; }
    void MarkClosed(Window* window) {
        if (m_windows.count(window) != 0) {
            m_windows[window] = false;
        }
    }
    // A window gone without the registry's say.
    void Forget(Window* window) { m_windows.erase(window); }
    bool IsRegistered(Window* window) const { return m_windows.count(window) != 0; }
    bool IsShown(Window* window) const {
        const auto found = m_windows.find(window);
        return found != m_windows.end() && found->second;
    }
    std::size_t Size() const { return m_windows.size(); }
    std::vector<std::pair<Window*, bool>> Entries() const {
        return {m_windows.begin(), m_windows.end()};
    }
    // The windows to delete now: the closed ones whose handler is not running (busy tells).
    template <typename Busy>
    std::vector<Window*> TakeClosed(Busy busy) {
        std::vector<Window*> taken;
        for (auto it = m_windows.begin(); it != m_windows.end();) {
            if (!it->second && !busy(it->first)) {
                taken.push_back(it->first);
                it = m_windows.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }
    // The windows shown now (not closed).
    std::vector<Window*> Shown() const {
        std::vector<Window*> shown;
        for (const auto& [window, isShown] : m_windows) {
            if (isShown) {
                shown.push_back(window);
            }
        }
        return shown;
    }
    // Every window, shown first flag; the registry is emptied.
    std::vector<std::pair<Window*, bool>> TakeAll() {
        std::vector<std::pair<Window*, bool>> all(m_windows.begin(), m_windows.end());
        m_windows.clear();
        return all;
    }

private:
    std::unordered_map<Window*, bool> m_windows;
};

// ---- What the history windows work through -----------------------------------------------

// What the history windows, the search result windows and their commands need of the
// explorer beside them besides its common host: the history options of the run and the
// history reads.
class IHistoryWindowHost {
public:
    virtual ~IHistoryWindowHost() = default;
    // The explorer's common host, which runs the windows' engine calls.
    virtual IExplorerHost& Explorer() = 0;
    // The options last chosen in the History Options dialogs, for this run.
    virtual FrameHistoryOptions& HistoryOptions() = 0;
};

// The entries of a history, read on the explorer's worker with the output lines of Show
// History; false when the request failed.
[[nodiscard]] bool LoadFileHistory(IExplorerHost& host, IFrameForFlows& views,
                                   const HistoryQuery& query, CFileHistoryEntryArray& entries,
                                   bool& filePinned);
[[nodiscard]] bool LoadProjectHistory(IExplorerHost& host, IFrameForFlows& views,
                                      const HistoryQuery& query,
                                      CProjectHistoryEntryArray& entries);

// What a history or search result window lends its rules: its locked run and message boxes,
// and the everyday commands' dialogs over it (the Get dialog is Get Latest's), and the main
// window's views and output window it was opened for.
class IListWindowUi : public IWindowUi, public IOperationDialogs {
public:
    virtual IFrameForFlows& Views() = 0;
};

// View of one version of a server file (shownPath names it in the viewer choice): the
// viewer chosen, the copy fetched into the engine's private temporary folder under its
// checked name, made read-only as the settings say, then opened. The copy never lands
// beside the working copy nor, through "..", anywhere else.
void ViewHistoryVersion(IHistoryWindowHost& host, IListWindowUi& ui, const std::string& shownPath,
                        const std::string& project, const std::string& name, int version);
// Get of one version of a file into folder under its own name, or where the Get dialog says
// when the settings or Shift ask for it (the dialog lists it in listProject); the explorer's
// list refilled after it. False when nothing was fetched.
bool GetHistoryVersion(IHistoryWindowHost& host, IListWindowUi& ui, const std::string& listProject,
                       const std::string& project, const std::string& name, int version,
                       const std::string& folder, bool historyGet);
// Get in the File History window: the project's working folder (asked for when it has
// none), then the version.
void GetFileHistoryVersion(IHistoryWindowHost& host, IListWindowUi& ui, const std::string& project,
                           const std::string& name, int version);
// Diff in the File History window for the selected rows' versions: two side by side, by
// digest for a binary file; any other count the first against the local copy through File
// Difference (its failure as a line); none nothing.
void DiffFileHistoryVersions(IHistoryWindowHost& host, IListWindowUi& ui,
                             const std::string& serverPath, const std::vector<int>& versions);
// Pin of the row's version, or Unpin of a pinned file: the pin marks and filePinned follow
// and the explorer's list is refilled. False when the request failed (nothing changed).
bool PinOrUnpinVersion(IHistoryWindowHost& host, IListWindowUi& ui, const std::string& serverPath,
                       CFileHistoryEntryArray& shown, std::size_t row, bool& filePinned);
// The File History window's buttons now, with the file's check-out state from the cache;
// a file the cache no longer holds gives the failure line "File <path>  not found".
FileHistoryButtons FileHistoryButtonsNow(IHistoryWindowHost& host, IFrameForFlows& views,
                                         const std::string& project, const std::string& serverPath,
                                         std::size_t selected, bool labelsOnly);
// Get in the Project History window for a row: a file version into the current project's
// working folder (or, when the user asks, the whole project at its date); the current
// project's own entry as the whole project at its date; another project's entry as that
// project, or the whole current project when asked and it existed then.
void GetProjectHistoryEntry(IHistoryWindowHost& host, IListWindowUi& ui,
                            const CProjectHistoryEntryArray& shown, std::size_t row);

// ---- The history commands ----------------------------------------------------------------

// What Show History and Show Differences ask of the windows side.
class IHistoryCommandUi {
public:
    virtual ~IHistoryCommandUi() = default;
    // The History Options dialog of a file or a project, starting from the run's remembered
    // options (kept on OK); false when cancelled. On OK the query has the user, the period
    // and, for a project, Recursive and the files' histories.
    virtual bool AskHistoryOptions(bool projectForm, FrameHistoryOptions& remembered,
                                   bool recursiveSetting, HistoryQuery& query) = 0;
    // A new history window with the entries read.
    virtual void ShowFileHistory(const std::string& project, const CFileHistoryEntryArray& entries,
                                 const std::string& serverPath, bool filePinned) = 0;
    virtual void ShowProjectHistory(const std::string& project,
                                    const CProjectHistoryEntryArray& entries) = 0;
    // The project difference set-up for the project.
    virtual void ShowProjectDifference(const std::string& project) = 0;
    // The main window's views and output window, which the reads' lines go to.
    virtual IFrameForFlows& Views() = 0;
};

// The history read with the query (its output lines) and, when it came, its window; false
// when the request failed (no window then).
bool OpenFileHistory(IHistoryWindowHost& host, IHistoryCommandUi& ui, const std::string& project,
                     const HistoryQuery& query);
bool OpenProjectHistory(IHistoryWindowHost& host, IHistoryCommandUi& ui, const HistoryQuery& query);
// Show History for the frame's selection: its History Options (the project form for the
// project), the history read, and the window that shows it.
void RunShowHistory(const CommandSelection& selection, IHistoryWindowHost& host,
                    IHistoryCommandUi& ui);
// Show Differences for the frame's selection: the project difference set-up for a project,
// File Difference of the latest version against the local copy for one file, the two files'
// latest versions side by side for two (by digest only when both are binary).
void RunShowDifferences(const CommandSelection& selection, IHistoryWindowHost& host,
                        IHistoryCommandUi& ui);
// What the engine's File Difference dialog runs: the local file to against the server
// file's version in the comparison tool; its status.
int CompareWithVersion(IHistoryWindowHost& host, const std::string& to,
                       const std::string& serverPath, int version);

}  // namespace qst
