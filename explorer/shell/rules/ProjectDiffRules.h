#pragma once

// The rules of the project difference windows without their windows: the colour state of a
// row by its comparison status, the row images and texts, the command flags for the
// selection (two folders, two projects, or a project and a folder), the single-item
// check-out rule, the report rule and the difference count; and the windows' flows over
// their host (IProjectDiffHost) and the window's own asks (IProjectDiffWindow): which
// engine call with which arguments, and what follows it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/engine/ProjectCompare.h"
#include "client/foundation/ClientSettings.h"
#include "client/records/CompareRecords.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/dialogs/rules/ItemOperations.h"
#include "explorer/dialogs/rules/PropertyDialogs.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

class CProjectTreeCache;

inline constexpr char kProjectDifferenceCaption[] = "Project Difference";
inline constexpr int kProjectDifferenceHelpId = 314;
inline constexpr int kShowProjectDiffHelpId = 323;
// Asked before a folder side's files and folders are deleted.
inline constexpr char kDeleteLocalQuestion[] = "Are you sure you want to delete?";

// Row colour states: default, red (changed), blue (only in compare), green (only in to).
inline constexpr int kDiffRowDefault = 0;
inline constexpr int kDiffRowChanged = 1;
inline constexpr int kDiffRowOnlyInCompare = 2;
inline constexpr int kDiffRowOnlyInTo = 3;
int DiffRowColourState(CompareStatus status);

// The image of a project-side row: codes 1 and 7 image 1, 2 to 6 their own, others 0; a
// folder 7.
int ProjectSideImage(const CCompareItem& item);
// A folder-side row: 2 a folder; 1 a file checked out by the user into this very folder
// (its partner on the project side says so), else 0.
int FolderSideImage(const CCompareItem& item, const CCompareItem& partner,
                    const std::string& loggedInUser, bool anyProjectSide);

// What a row of a list shows: its column texts (a project side's name, user, date and
// check-out folder; a folder side's name), its image and colour state. A row the side lacks
// is blank without an image (-1).
struct ProjectDiffRowView {
    std::vector<std::string> texts;
    int image = -1;
    int state = kDiffRowDefault;
    bool operator==(const ProjectDiffRowView&) const = default;
};
ProjectDiffRowView ProjectDiffRowViewOf(const CCompareResultItem& item,
                                        const CCompareResultItem& partner, bool left,
                                        bool projectSide, bool anyProjectSide,
                                        const std::string& loggedInUser);

// "%d differences"
std::string DifferenceCountText(int count);
// The status bar legend's first and third panes.
std::string CompareLegendText(bool compareIsProject);
std::string ToLegendText(bool toIsProject);

// Whether the user is among a checked-out users text (ListContainsName).
bool IsUserAmongCheckedOut(const std::string& users, const std::string& user);

struct ProjectDiffFlags {
    bool viewFile = false;
    bool showDifference = false;
    bool addFiles = false;
    bool deleteItems = false;
    bool get = false;
    bool checkOut = false;
    bool checkIn = false;
    bool undoCheckOut = false;
    bool properties = false;
    bool report = false;
    bool reconcileAll = false;
    bool operator==(const ProjectDiffFlags&) const = default;
};

// What the flags are computed from: the two locations' kinds, which list is active, the
// selected rows' items on the active side and their partners, both lists' row counts.
struct ProjectDiffSelection {
    bool compareIsProject = false;
    bool toIsProject = false;
    bool leftActive = true;
    std::vector<CCompareResultItem> items;
    std::vector<CCompareResultItem> partners;
    std::size_t leftRows = 0;
    std::size_t rightRows = 0;
    std::string loggedInUser;
};
ProjectDiffFlags ComputeProjectDiffFlags(const ProjectDiffSelection& selection);

// Report and Reconcile All: one side a project with rows, the other a folder.
bool ProjectDiffReportRule(const ProjectDiffSelection& selection);

// What Get, Check Out, Check In and Undo Check Out act on, between a project and a folder:
// a single selected folder row that the server has is its sub-project as a whole (the
// engine's project entries); otherwise the server files of the selected file rows, rows the
// server lacks left out. A folder among several rows, or two locations of one kind, give
// nothing.
struct ProjectDiffServerTarget {
    bool projectForm = false;
    std::string project;
    std::vector<std::string> files;
    bool operator==(const ProjectDiffServerTarget&) const = default;
};
ProjectDiffServerTarget ProjectDiffServerTargetOf(const ProjectDiffSelection& selection);

// A file of the window's Get, Check Out, Check In or Undo Check Out: its server path and its
// project's working folder.
struct ProjectDiffFile {
    std::string serverPath;
    std::string workingFolder;
};
// The one engine call for the files, each assembled as the explorer assembles a single
// file of its list: in its project's working folder under its own name (an undo where the
// file is checked out on this computer, when it is). The window makes no folders. Its Get
// leaves the files writable when the settings do not make unchecked-out files read-only.
EverydayFlow ProjectDiffFlowOf(EverydayCommand command, const std::vector<ProjectDiffFile>& files,
                               const CommandSettings& settings);
EverydayCall ProjectDiffEverydayCall(EverydayCommand command,
                                     const std::vector<ProjectDiffFile>& files,
                                     const OptionDialogResult& options,
                                     const CommandSettings& settings,
                                     const CheckOutFolderLookup& localCheckOutFolder);

// What the toolbar and the context menu offer: the selection's flags, with Get, Check Out,
// Check In and Undo Check Out only while the selection names something on the server for
// them to act on.
ProjectDiffFlags EnabledProjectDiffCommands(const ProjectDiffSelection& selection,
                                            const ProjectDiffFlags& flags);

// What Add Files adds, between a project and a folder: a single selected folder row as a
// new sub-project of the project where it is missing, else the selected files, each to the
// project where it is missing under its own name. Rows the project has are left out.
struct ProjectDiffAddTarget {
    bool folder = false;
    std::string project;      // a folder's target project
    std::string localFolder;  // the folder itself
    std::vector<std::string> localPaths;
    // Each file's name in the server's form (platform/LocalNames.h).
    std::vector<std::string> serverPaths;
    // Why the files whose names the server cannot hold are left out.
    std::vector<std::string> refused;
    bool operator==(const ProjectDiffAddTarget&) const = default;
};
ProjectDiffAddTarget ProjectDiffAddTargetOf(const ProjectDiffSelection& selection);

// ---- Difference report --------------------------------------------------------------------

inline constexpr char kReportDefaultName[] = "ProjectDifference.txt";

struct ProjectDiffReport {
    std::string projectPath;
    std::string folderPath;
    std::vector<std::string> serverOnly;
    std::vector<std::string> localOnly;
    std::vector<std::string> modified;
    bool operator==(const ProjectDiffReport&) const = default;
};
// The report of the differing rows of a project and a folder, either being the compare
// location; paths relative to their location.
ProjectDiffReport BuildProjectDiffReport(const CCompareResultList& left,
                                         const CCompareResultList& right,
                                         const std::vector<std::size_t>& differingRows);
// "Difference Report", the two locations and the three sections, lines ending in CR LF.
std::string ProjectDiffReportText(const ProjectDiffReport& report);
// The report written to path under a temporary name and renamed, so a failed write leaves no
// half report; false with the text to show.
[[nodiscard]] bool SaveProjectDiffReport(const std::string& path, const CCompareResultList& left,
                                         const CCompareResultList& right,
                                         const std::vector<std::size_t>& differingRows,
                                         std::string& error);

// ---- The windows' flows -------------------------------------------------------------------

// The two locations of a comparison: a server project or a local folder each.
struct ProjectDiffLocations {
    bool compareIsProject = true;
    std::string comparePath;
    bool toIsProject = false;
    std::string toPath;
    bool operator==(const ProjectDiffLocations&) const = default;
};
// What the set-up opens with: without a preset the current project against its working
// folder; with one its compare location, and its to location or, when it has none, a folder:
// the compare project's working folder.
ProjectDiffLocations InitialProjectDiffLocations(const std::optional<ProjectDiffLocations>& preset,
                                                 const CProjectTreeCache& cache);

struct ProjectDiffOptions {
    bool recursive = false;
    bool showOnlyInCompare = true;
    bool showOnlyInTo = true;
    bool showDifferent = true;
    bool showSame = false;
    bool operator==(const ProjectDiffOptions&) const = default;
};
// The view options the set-up opens with: the settings'.
ProjectDiffOptions ProjectDiffOptionsFrom(const CClientSettings& settings);

// OK of the set-up: the comparison of the two locations, not run yet; none when a location
// is empty.
class IProjectDiffHost;
std::unique_ptr<CProjectCompare> MakeProjectDifference(IProjectDiffHost& host,
                                                       const ProjectDiffLocations& locations,
                                                       const ProjectDiffOptions& options);

// Two local files in the compare tool; two server files (their latest versions, binary
// files compared as such); a local file against its server file (first local, second
// server).
enum class ProjectDiffDifferenceKind { localFiles, serverFiles, localAgainstServer };
struct ProjectDiffDifferenceCall {
    ProjectDiffDifferenceKind kind = ProjectDiffDifferenceKind::localFiles;
    std::string first;
    std::string second;
    bool operator==(const ProjectDiffDifferenceCall&) const = default;
};

// What the windows need of the explorer beside its common host: the settings written back
// and the comparison of two locations, made here and run by the common host
// (CompareProjectDifference).
class IProjectDiffHost {
public:
    virtual ~IProjectDiffHost() = default;
    // The explorer's common host, which runs the windows' engine calls.
    virtual IExplorerHost& Explorer() = 0;
    // The settings written back: 1, or 0 with the reason.
    [[nodiscard]] virtual int SaveSettings(const CClientSettings& settings,
                                           std::string& message) = 0;
    // A comparison of the two locations, not run yet.
    virtual std::unique_ptr<CProjectCompare> MakeCompare(const ProjectDiffLocations& locations,
                                                         const ProjectDiffOptions& options,
                                                         EndOfLine endOfLine) = 0;
};

// The comparison run (again) as one operation of the explorer, on its worker while the windows
// stay live; its status, the reason of a failure in message.
[[nodiscard]] int CompareProjectDifference(IProjectDiffHost& host, CProjectCompare& compare,
                                           std::string& message);

// What the difference window itself does for a flow beyond its boxes, its lock, the
// everyday commands' dialogs and the add dialogs.
class IProjectDiffWindow : public IWindowUi, public IOperationDialogs, public IAddDialogs {
public:
    // The Delete dialog over server items, which deletes on OK; false when cancelled.
    virtual bool DeleteOnServer(const std::vector<std::string>& names,
                                const std::string& project) = 0;
    // The question before local files go, No the default.
    virtual bool AskDeleteLocal(const std::string& question) = 0;
    virtual void ShowFileProperties(const FilePropertiesData& data, const std::string& project) = 0;
    // Whether the project's properties were changed.
    virtual bool ShowProjectProperties(const ProjectPropertiesData& data) = 0;
    // The main window's views and output window, which the flows' outcomes fill.
    virtual IFrameForFlows& Views() = 0;
};

// What a flow did and what follows it.
struct ProjectDiffOutcome {
    // The engine's status (-1 when nothing ran).
    int status = -1;
    // The comparison is run again: what the rows show is what is there.
    bool compareAgain = false;
    bool operator==(const ProjectDiffOutcome&) const = default;
};

// Get, Check Out, Check In or Undo Check Out of the selection (ProjectDiffServerTargetOf):
// a folder row's project as a whole as the explorer runs it on a project, else the files,
// each in its project's working folder (asked for where needed), through the option dialog
// when the settings or Shift say so. The explorer's file list follows; a success compares
// again.
[[nodiscard]] ProjectDiffOutcome RunProjectDiffServerCommand(EverydayCommand command,
                                                             const ProjectDiffSelection& selection,
                                                             IProjectDiffHost& host,
                                                             IProjectDiffWindow& window);
// Add Files of the selection (ProjectDiffAddTargetOf) through the Add Folder or the Add File
// comment dialog; a name too long for the server anywhere stops it before the server sees
// any of it.
[[nodiscard]] ProjectDiffOutcome RunProjectDiffAdd(const ProjectDiffSelection& selection,
                                                   IProjectDiffHost& host,
                                                   IProjectDiffWindow& window);
// View File of the first selected row: a folder's own file, or the server's latest copy
// fetched into the private temporary folder under a checked name. Whether it was opened.
bool RunProjectDiffView(const ProjectDiffSelection& selection, IProjectDiffHost& host,
                        IProjectDiffWindow& window);
// The Show Difference of the selection: two rows of the active list against each other, or
// one row against its other side (the compare location's first). Whether it was shown.
std::optional<ProjectDiffDifferenceCall> ProjectDiffDifferenceOf(
    const ProjectDiffSelection& selection);
bool RunProjectDiffDifference(const ProjectDiffSelection& selection, IProjectDiffHost& host,
                              IProjectDiffWindow& window);
// Delete of the selection: server items through the Delete dialog (one project as a whole,
// else files by name in their project), local ones after the question, what could not be
// removed written out. Compared again when something went.
[[nodiscard]] ProjectDiffOutcome RunProjectDiffDelete(const ProjectDiffSelection& selection,
                                                      IProjectDiffHost& host,
                                                      IProjectDiffWindow& window);
// Properties of the one selected server file or project, read first; compared again when a
// project's properties changed. Whether a dialog showed.
bool RunProjectDiffProperties(const ProjectDiffSelection& selection, IProjectDiffHost& host,
                              IProjectDiffWindow& window, bool& compareAgain);

}  // namespace qst
