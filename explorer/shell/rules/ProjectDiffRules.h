#pragma once

// The rules of the project difference window without its window: the colour state of a row
// by its comparison status, the row images, the command flags for the selection (two
// folders, two projects, or a project and a folder), the single-item check-out rule, the
// report rule and the difference count.

#include <cstddef>
#include <string>
#include <vector>

#include "client/records/CompareRecords.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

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
    std::vector<std::string> serverPaths;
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

}  // namespace qst
