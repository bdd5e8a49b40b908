/*
 * Decides what the project difference windows show and allow, and runs their commands. The first
 * half is plain rules: compared rows become row views, a selection becomes command flags, server
 * targets, add targets or a difference call, and two result lists become a report. The second half
 * takes those results, asks the window for choices, and calls the engine through the host, mostly
 * under the window's lock. In a selection, items holds the rows of the active list and partners
 * the matching rows of the other, so equal indexes must mean the same row. An outcome's second
 * value tells whether to compare again.
 */
#include "explorer/shell/rules/ProjectDiffRules.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/SettingModes.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/TextNumbers.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/dialogs/rules/OperationDialogs.h"
#include "explorer/shell/rules/Differences.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/ReconcileRules.h"
#include "platform/AsciiCase.h"
#include "platform/LocalNames.h"

namespace qst {

namespace {

// The statuses that say a row's item is missing on a side.
constexpr CompareStatus kMissingOnLeft = CompareStatus::CompareOnlyInToLocation;
constexpr CompareStatus kMissingOnRight = CompareStatus::CompareOnlyInCompareLocation;

// The left list is the compare location and the right one the To location, so a row with
// CompareOnlyInToLocation is missing on the left. Same and different rows exist on both sides.
bool ExistsOn(bool left, CompareStatus status) {
    return status != (left ? kMissingOnLeft : kMissingOnRight);
}

bool ExistsInBoth(CompareStatus status) {
    return status == CompareStatus::CompareSame || status == CompareStatus::CompareDifferent;
}

bool IsFile(const CCompareItem& item) {
    return item.kind == kCompareKindFile;
}

// Cuts before the last separator of either kind: "$/a/b.c" gives "$/a" and "$/b.c" gives "$". A
// root loses its separator too, so the result suits comparing parents with each other. A name
// without a separator gives an empty text.
std::string ParentOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// What a single row allows. ComputeProjectDiffFlags merges these over the selected rows.
struct ServerFlags {
    bool checkOut = false;
    bool checkIn = false;
    bool undoCheckOut = false;
};

}  // namespace

int DiffRowColourState(CompareStatus status) {
    switch (status) {
        case CompareStatus::CompareSame:
            return kDiffRowDefault;
        case CompareStatus::CompareDifferent:
            return kDiffRowChanged;
        case CompareStatus::CompareOnlyInCompareLocation:
            return kDiffRowOnlyInCompare;
        case CompareStatus::CompareOnlyInToLocation:
            return kDiffRowOnlyInTo;
    }
    // A value outside the enumeration is drawn like an unchanged row.
    return kDiffRowDefault;
}

int ProjectSideImage(const CCompareItem& item) {
    if (item.kind == kCompareKindFolder) {
        return 7;
    }
    // Codes 1 and 7 share image 1, codes 2 to 6 are their own image, and the rest fall to 0.
    if (item.imageCode == 1 || item.imageCode == 7) {
        return 1;
    }
    if (item.imageCode >= 2 && item.imageCode <= 6) {
        return item.imageCode;
    }
    return 0;
}

int FolderSideImage(const CCompareItem& item, const CCompareItem& partner,
                    const std::string& loggedInUser, bool anyProjectSide) {
    if (item.kind == kCompareKindFolder) {
        return 2;
    }
    // The file gets image 1 when its partner is checked out by this user into the very folder the
    // file stands in. For C:\work\a.c that is a check out folder of c:\Work, as ASCII case is
    // ignored. A copy in another folder stays at 0.
    if (anyProjectSide && IsUserAmongCheckedOut(partner.checkedOutUsers, loggedInUser) &&
        platform::EqualsNoCaseAscii(partner.checkOutFolder, ParentOf(item.fullPath))) {
        return 1;
    }
    return 0;
}

ProjectDiffRowView ProjectDiffRowViewOf(const CCompareResultItem& item,
                                        const CCompareResultItem& partner, bool left,
                                        bool projectSide, bool anyProjectSide,
                                        const std::string& loggedInUser) {
    ProjectDiffRowView view;
    view.state = DiffRowColourState(item.status);
    // A missing item still gives a row with one empty text, so both lists keep the same row
    // numbers. Its colour state is set before this return.
    if (!ExistsOn(left, item.status)) {
        view.texts = {std::string()};
        return view;
    }
    view.texts = {item.keyText};
    // The project side fills four columns in this order: key, users, date and check out folder.
    // The folder side has the key alone.
    if (projectSide) {
        view.image = ProjectSideImage(item);
        view.texts.push_back(
            CClientUiTools::FormatCheckedOutUsers(item.checkedOutUsers, loggedInUser));
        view.texts.push_back(item.dateText);
        view.texts.push_back(item.checkOutFolder);
    } else {
        view.image = FolderSideImage(item, partner, loggedInUser, anyProjectSide);
    }
    return view;
}

std::string DifferenceCountText(int count) {
    return std::to_string(count) + " differences";
}

std::string CompareLegendText(bool compareIsProject) {
    return compareIsProject ? "In Compare Project" : "In Compare Folder";
}

std::string ToLegendText(bool toIsProject) {
    return toIsProject ? "In To Project" : "In To Folder";
}

bool IsUserAmongCheckedOut(const std::string& users, const std::string& user) {
    // Without a logged-in user nobody matches, whatever the list holds.
    return !user.empty() && ListContainsName(users, user) != 0;
}

bool ProjectDiffReportRule(const ProjectDiffSelection& s) {
    // The comparison must pair one project with one folder, and the row count looked at is that of
    // the project's side.
    return (s.compareIsProject && !s.toIsProject && s.leftRows > 0) ||
           (!s.compareIsProject && s.toIsProject && s.rightRows > 0);
}

// Finds what get, check out, check in and undo check out would work on: one whole project, a list
// of server files, or nothing. An empty target is the answer for two projects, for two folders,
// and for lists that do not match row by row.
ProjectDiffServerTarget ProjectDiffServerTargetOf(const ProjectDiffSelection& s) {
    ProjectDiffServerTarget target;
    if (s.compareIsProject == s.toIsProject || s.items.size() != s.partners.size()) {
        return target;
    }
    const bool activeIsProject = s.leftActive ? s.compareIsProject : s.toIsProject;
    for (std::size_t index = 0; index < s.items.size(); ++index) {
        // When the folder's list is active, the server's half of the row is the partner.
        const CCompareResultItem& server = activeIsProject ? s.items[index] : s.partners[index];
        if (!IsFile(s.items[index])) {
            ProjectDiffServerTarget folder;
            // A folder row counts only when selected alone. Among other rows it gives an empty
            // target, and the files gathered so far are dropped with it.
            if (s.items.size() == 1 && !server.fullPath.empty()) {
                folder.projectForm = true;
                folder.project = server.fullPath;
            }
            return folder;
        }
        // An empty path means the project lacks the file, so the row is passed over and the others
        // still count.
        if (!server.fullPath.empty()) {
            target.files.push_back(server.fullPath);
        }
    }
    return target;
}

// Takes flags already computed and can only switch some off: the four server commands go when the
// selection leads to no server item. The other flags pass through unchanged.
ProjectDiffFlags EnabledProjectDiffCommands(const ProjectDiffSelection& selection,
                                            const ProjectDiffFlags& flags) {
    ProjectDiffFlags enabled = flags;
    const ProjectDiffServerTarget target = ProjectDiffServerTargetOf(selection);
    if (!target.projectForm && target.files.empty()) {
        enabled.get = enabled.checkOut = enabled.checkIn = enabled.undoCheckOut = false;
    }
    return enabled;
}

// The counterpart of ProjectDiffServerTargetOf for rows the project lacks. The result is a single
// folder or two lists of paths, plus the messages for names the server cannot take.
ProjectDiffAddTarget ProjectDiffAddTargetOf(const ProjectDiffSelection& s) {
    ProjectDiffAddTarget target;
    if (s.compareIsProject == s.toIsProject || s.items.size() != s.partners.size()) {
        return target;
    }
    const bool activeIsProject = s.leftActive ? s.compareIsProject : s.toIsProject;
    for (std::size_t index = 0; index < s.items.size(); ++index) {
        const CCompareResultItem& server = activeIsProject ? s.items[index] : s.partners[index];
        const CCompareResultItem& local = activeIsProject ? s.partners[index] : s.items[index];
        // Only a row the folder has and the project lacks is added.
        if (!server.fullPath.empty() || local.fullPath.empty()) {
            continue;
        }
        if (!IsFile(local)) {
            // A folder is added alone.
            ProjectDiffAddTarget folder;
            // With other rows selected the empty target is returned, and files already collected
            // are not added either.
            if (s.items.size() == 1) {
                folder.folder = true;
                // The project's row is missing here but must still carry its parentPath, which
                // names the project to add to. The files below rely on this too.
                folder.project = server.parentPath;
                folder.localFolder = local.fullPath;
            }
            return folder;
        }
        std::string folder;
        std::string localName;
        SplitLocalPath(local.fullPath, folder, localName);
        std::string name;
        if (std::string message;
            !platform::ToServerName(localName, name, message, local.fullPath)) {
            // A refused name does not stop the others; RunProjectDiffAdd shows the message and
            // goes on with the rest.
            target.refused.push_back(std::move(message));
            continue;
        }
        // Both lists grow together, so the same index means the same file. A refused file appears
        // in neither.
        target.localPaths.push_back(local.fullPath);
        target.serverPaths.push_back(ChildServerPath(server.parentPath, name));
    }
    return target;
}

// Works out the commands for a selection in three cases: two folders, two projects, or one of
// each. Flags start switched off, so an early return leaves the remaining commands disabled. Only
// the mixed case can allow the server commands, adding and deleting.
ProjectDiffFlags ComputeProjectDiffFlags(const ProjectDiffSelection& s) {
    ProjectDiffFlags flags;
    // Set before the early returns because these two depend on the lists and not on the selected
    // rows.
    flags.report = flags.reconcileAll = ProjectDiffReportRule(s);
    const std::size_t count = s.items.size();
    const bool left = s.leftActive;

    if (!s.compareIsProject && !s.toIsProject) {
        std::size_t filesOnActive = 0;
        for (const auto& item : s.items) {
            filesOnActive += IsFile(item) && ExistsOn(left, item.status) ? 1 : 0;
        }
        flags.viewFile = count == 1 && filesOnActive == 1;
        // One row compares the file with its partner, so it must exist on both sides. Two rows
        // compare two files of the active list with each other, so both must exist there.
        flags.showDifference =
            (count == 1 && IsFile(s.items[0]) && ExistsInBoth(s.items[0].status)) ||
            (count == 2 && filesOnActive == 2);
        return flags;
    }
    if (s.compareIsProject && s.toIsProject) {
        flags.viewFile = count == 1 && IsFile(s.items[0]);
        flags.properties = count == 1;
        const bool twoFiles = count == 2 && IsFile(s.items[0]) && IsFile(s.items[1]);
        flags.showDifference =
            (count == 1 && IsFile(s.items[0]) && ExistsInBoth(s.items[0].status)) || twoFiles;
        return flags;
    }

    // One project and one folder.
    const bool projectIsLeft = s.compareIsProject;
    // True when the active list is the project's: left active with the project on the left, or
    // right active with the project on the right, where both values are false.
    const bool activeIsProject = left == projectIsLeft;
    const auto onlyOnFolderSide = [&](CompareStatus status) {
        return status == (projectIsLeft ? kMissingOnLeft : kMissingOnRight);
    };
    // The server commands for one row. A row the project lacks allows none, and a folder allows
    // all three, because its files are not looked into here.
    const auto singleItemRule = [&](std::size_t i) {
        ServerFlags server;
        const CCompareResultItem& item = s.items[i];
        if (onlyOnFolderSide(item.status)) {
            return server;
        }
        if (item.kind == kCompareKindFolder) {
            return ServerFlags{true, true, true};
        }
        // The check out state is known only to the project's half of the row, which is the partner
        // when the folder's list is active.
        const CCompareItem& serverItem = activeIsProject ? s.items[i] : s.partners[i];
        if (TrimBlanks(serverItem.checkedOutUsers).empty()) {
            server.checkOut = true;
        } else if (IsUserAmongCheckedOut(serverItem.checkedOutUsers, s.loggedInUser)) {
            server.checkIn = server.undoCheckOut = true;
        } else {
            // Someone else has the file. Checking it out stays possible, while undoing depends on
            // the image code being 7 or 8.
            server.checkOut = true;
            server.undoCheckOut = serverItem.imageCode == 7 || serverItem.imageCode == 8;
        }
        return server;
    };
    if (count == 0) {
        return flags;
    }
    if (count == 1) {
        const CCompareResultItem& item = s.items[0];
        const bool file = IsFile(item);
        flags.viewFile = file && ExistsOn(left, item.status);
        flags.showDifference = file && ExistsInBoth(item.status);
        flags.addFiles = onlyOnFolderSide(item.status);
        flags.deleteItems = ExistsOn(left, item.status);
        // Passing projectIsLeft as the side asks whether the row exists in the project, whichever
        // list is active.
        flags.get = ExistsOn(projectIsLeft, item.status);
        const ServerFlags server = singleItemRule(0);
        flags.checkOut = server.checkOut;
        flags.checkIn = server.checkIn;
        flags.undoCheckOut = server.undoCheckOut;
        // Properties are read from the server, so the row has to be picked in the project's list
        // and exist there.
        flags.properties = activeIsProject && ExistsOn(left, item.status);
        return flags;
    }
    // Beyond one row, only files are handled. A folder among them leaves just the report and
    // reconcile flags as set above.
    if (std::any_of(s.items.begin(), s.items.end(),
                    [](const CCompareResultItem& item) { return !IsFile(item); })) {
        return flags;
    }
    flags.showDifference =
        count == 2 && ExistsOn(left, s.items[0].status) && ExistsOn(left, s.items[1].status);
    // Adding and deleting need every row to agree, so they start true and are narrowed row by row.
    // The server flags start false and one fitting row can set them.
    flags.addFiles = true;
    flags.deleteItems = true;
    const std::string firstParent = ParentOf(s.items[0].fullPath);
    bool serverOff = false;
    for (std::size_t i = 0; i < count; ++i) {
        const CCompareResultItem& item = s.items[i];
        flags.addFiles = flags.addFiles && onlyOnFolderSide(item.status);
        // Deleting also needs a common parent, because RunProjectDiffDelete sends the names with
        // the first row's parentPath. A row elsewhere would otherwise be looked for in the wrong
        // project.
        flags.deleteItems = flags.deleteItems && ExistsOn(left, item.status) &&
                            platform::EqualsNoCaseAscii(ParentOf(item.fullPath), firstParent);
        // In the folder's list, a row the project lacks switches the server commands off, and
        // serverOff keeps later rows from setting them again. The loop goes on while adding or
        // deleting is still undecided. In the project's list such a row merely contributes
        // nothing.
        if (!activeIsProject && onlyOnFolderSide(item.status)) {
            serverOff = true;
            flags.get = flags.checkOut = flags.checkIn = flags.undoCheckOut = false;
            if (!flags.addFiles && !flags.deleteItems) {
                break;
            }
            continue;
        }
        if (serverOff) {
            continue;
        }
        flags.get = flags.get || ExistsOn(projectIsLeft, item.status);
        const ServerFlags server = singleItemRule(i);
        flags.checkOut = flags.checkOut || server.checkOut;
        flags.checkIn = flags.checkIn || server.checkIn;
        flags.undoCheckOut = flags.undoCheckOut || server.undoCheckOut;
        if (!flags.addFiles && !flags.deleteItems && flags.get && flags.checkOut && flags.checkIn &&
            flags.undoCheckOut) {
            break;
        }
    }
    return flags;
}

// ---- Difference report --------------------------------------------------------------------

namespace {

// The path below its location: the location and its separator cut off the front ("$/" and
// a root folder already end in theirs).
std::string RelativeTo(const std::string& location, const std::string& path) {
    // For "$/" and "$/a.c" the cut is 2 and leaves "a.c"; for "C:\work" and "C:\work\sub\a.c" it
    // is 7 + 1 and leaves "sub\a.c". The texts are not compared, so the path has to lie below the
    // location. A path no longer than the cut gives an empty text.
    std::size_t cut = location.size();
    if (!location.empty() && location.back() != '/' && location.back() != '\\') {
        ++cut;
    }
    return path.size() > cut ? path.substr(cut) : std::string();
}

}  // namespace

ProjectDiffReport BuildProjectDiffReport(const CCompareResultList& left,
                                         const CCompareResultList& right,
                                         const std::vector<std::size_t>& differingRows) {
    // Anything but a project on the left with a non-project on the right is read as folder left,
    // project right. The caller therefore has to pass one of each, as ProjectDiffReportRule
    // requires.
    const bool projectIsLeft =
        left.locationKind == kLocationProject && right.locationKind != kLocationProject;
    const CCompareResultList& project = projectIsLeft ? left : right;
    const CCompareResultList& folder = projectIsLeft ? right : left;
    // The statuses name the compare and To locations, so their meaning for project and folder
    // swaps with the sides.
    const CompareStatus onlyInProject = projectIsLeft ? CompareStatus::CompareOnlyInCompareLocation
                                                      : CompareStatus::CompareOnlyInToLocation;
    const CompareStatus onlyInFolder = projectIsLeft ? CompareStatus::CompareOnlyInToLocation
                                                     : CompareStatus::CompareOnlyInCompareLocation;
    ProjectDiffReport report;
    report.projectPath = project.locationPath;
    report.folderPath = folder.locationPath;
    for (std::size_t row : differingRows) {
        // A row number has to be valid in both lists, since the two halves are read by the same
        // index. Others are skipped.
        if (row >= project.items.size() || row >= folder.items.size()) {
            continue;
        }
        // The project's half gives the status even for a file that is only in the folder; in that
        // case the path comes from the folder's half.
        const CCompareResultItem& server = project.items[row];
        if (server.status == onlyInProject) {
            report.serverOnly.push_back(RelativeTo(report.projectPath, server.fullPath));
        } else if (server.status == onlyInFolder) {
            report.localOnly.push_back(RelativeTo(report.folderPath, folder.items[row].fullPath));
        } else if (server.status == CompareStatus::CompareDifferent) {
            report.modified.push_back(RelativeTo(report.projectPath, server.fullPath));
        }
    }
    return report;
}

// The three headings are written even when their lists are empty, each after a blank line, with
// the entries below them indented by a tab. Lines end in a carriage return and line feed, the last
// one included.
std::string ProjectDiffReportText(const ProjectDiffReport& report) {
    std::string text = "Difference Report\r\nProject: " + report.projectPath +
                       "\r\nWorking Folder: " + report.folderPath;
    const std::pair<const char*, const std::vector<std::string>*> sections[] = {
        {"Server Only:", &report.serverOnly},
        {"Local Only:", &report.localOnly},
        {"Modified:", &report.modified}};
    for (const auto& [heading, entries] : sections) {
        text += std::string("\r\n\r\n") + heading;
        for (const std::string& entry : *entries) {
            text += "\r\n\t" + entry;
        }
    }
    return text + "\r\n";
}

// error is written only on failure; after a successful save it keeps what the caller had in it.
bool SaveProjectDiffReport(const std::string& path, const CCompareResultList& left,
                           const CCompareResultList& right,
                           const std::vector<std::size_t>& differingRows, std::string& error) {
    std::string message;
    if (WriteHistoryExport(
            path, ProjectDiffReportText(BuildProjectDiffReport(left, right, differingRows)),
            message)) {
        return true;
    }
    // A message box takes no more than this.
    error = message.substr(0, 255);
    return false;
}

// Builds one part per file instead of one for the whole selection, so files from different
// projects can each have their own working folder. Part i belongs to files[i], an order partRule
// relies on.
EverydayFlow ProjectDiffFlowOf(EverydayCommand command, const std::vector<ProjectDiffFile>& files,
                               const CommandSettings& settings) {
    EverydayFlow flow;
    flow.command = command;
    flow.listFlags = true;
    flow.eachInItsFolder = true;
    for (const ProjectDiffFile& file : files) {
        CommandSelection selection;
        selection.listMode = true;
        std::string name;
        SplitItemPath(file.serverPath, selection.project, name);
        selection.names = {name};
        flow.parts.push_back({selection, file.workingFolder});
    }
    const bool writable = !settings.makeReadOnly;
    // The files and the flag are captured by value because the rule is called after this function
    // has returned.
    flow.partRule = [files, writable](EverydayCallPlan& part, std::size_t index) {
        // The server path as the row holds it.
        ServerPathsOf(part.call.options) = {files[index].serverPath};
        // The plan's list of folders to create is emptied, so this flow asks for none.
        part.foldersToCreate.clear();
        // Only a get carries this option. With read-only copies wanted in the settings, the plan's
        // own value is left alone.
        if (auto* get = std::get_if<CGetLatestOptions>(&part.call.options); get && writable) {
            get->makeWritable = true;
        }
    };
    return flow;
}

// Assembles the same flow as the window's command but does not run it, and returns just the
// resulting call.
EverydayCall ProjectDiffEverydayCall(EverydayCommand command,
                                     const std::vector<ProjectDiffFile>& files,
                                     const OptionDialogResult& options,
                                     const CommandSettings& settings,
                                     const CheckOutFolderLookup& localCheckOutFolder) {
    return AssembleEverydayFlow(ProjectDiffFlowOf(command, files, settings), options, settings,
                                localCheckOutFolder)
        .call;
}

// ---- The windows' flows -------------------------------------------------------------------

ProjectDiffLocations InitialProjectDiffLocations(const std::optional<ProjectDiffLocations>& preset,
                                                 const CProjectTreeCache& cache) {
    ProjectDiffLocations locations;
    // Without a preset, the current project is set against its own working folder.
    if (!preset) {
        locations.comparePath = cache.GetCurrentProject();
        locations.toPath = cache.GetWorkingFolder(locations.comparePath);
        return locations;
    }
    locations.compareIsProject = preset->compareIsProject;
    locations.comparePath = preset->comparePath;
    // A preset without a second path is completed from the working folder if it names a project,
    // and toIsProject is then not taken over. For a folder the path stays empty, and
    // MakeProjectDifference builds nothing until it is filled in.
    if (preset->toPath.empty()) {
        locations.toPath =
            preset->compareIsProject ? cache.GetWorkingFolder(preset->comparePath) : std::string();
    } else {
        locations.toIsProject = preset->toIsProject;
        locations.toPath = preset->toPath;
    }
    return locations;
}

ProjectDiffOptions ProjectDiffOptionsFrom(const CClientSettings& settings) {
    ProjectDiffOptions options;
    options.recursive = settings.GetRecursive() != 0;
    options.showOnlyInCompare = settings.GetShowFilesOnlyInCompareLocation() != 0;
    options.showOnlyInTo = settings.GetShowFilesOnlyInToLocation() != 0;
    options.showDifferent = settings.GetShowFilesDiffInBothPlaces() != 0;
    options.showSame = settings.GetShowFilesSameInBothPlaces() != 0;
    return options;
}

std::unique_ptr<CProjectCompare> MakeProjectDifference(IProjectDiffHost& host,
                                                       const ProjectDiffLocations& locations,
                                                       const ProjectDiffOptions& options) {
    // Both paths are needed; otherwise the result is null, and the caller has to test for it
    // before comparing.
    if (locations.comparePath.empty() || locations.toPath.empty()) {
        return nullptr;
    }
    return host.MakeCompare(locations, options, EndOfLineOf(host.Explorer().Settings()));
}

int CompareProjectDifference(IProjectDiffHost& host, CProjectCompare& compare,
                             std::string& message) {
    CallOutput out;
    const int status = host.Explorer().Call(
        CompareProjectsCall{.byFieldName = ByFieldName{}, .compare = &compare}, out);
    message = std::move(out.message);
    return status;
}

namespace {

bool ActiveIsProject(const ProjectDiffSelection& selection) {
    return selection.leftActive ? selection.compareIsProject : selection.toIsProject;
}

// After an operation the rows are compared again rather than patched: what they show is
// what is there, and a later change of the view options cannot bring back rows as they
// were before the operation.
ProjectDiffOutcome AfterOperation(int status, IFrameForFlows& views) {
    // The explorer's list is refilled whatever the status, while the rows are compared again only
    // after status 0.
    views.RefillFileList();
    return {status, status == 0};
}

// An everyday command's flow run with the window locked; the explorer's file list follows it.
ProjectDiffOutcome RunDiffFlow(const EverydayFlow& flow, IProjectDiffHost& host,
                               IProjectDiffWindow& window) {
    // The last argument lets the flow run its work under this window's lock.
    const EverydayOutcome outcome = RunEverydayFlow(
        flow, host.Explorer(), window.Views(), window,
        [&window](const std::function<int()>& work) { return window.Locked(work); });
    // A flow that did not run, for example after a cancelled dialog, gives the default outcome
    // instead of a status.
    return outcome.ran ? ProjectDiffOutcome{outcome.status, outcome.status == 0}
                       : ProjectDiffOutcome{};
}

// The difference of two files shown with the settings' end of line, file times and compare
// tool; its status and the reason of a failure in message.
int ShowDifferenceOf(IExplorerHost& host, const ProjectDiffDifferenceCall& call,
                     std::string& message) {
    // Read at the time of the call, so a changed compare tool or end of line applies to the next
    // difference.
    const CClientSettings settings = host.Settings();
    switch (call.kind) {
        case ProjectDiffDifferenceKind::localFiles: {
            CallOutput result;
            const int status = host.Call(LocalFilesCall{.byFieldName = ByFieldName{},
                                                        .first = call.first,
                                                        .second = call.second,
                                                        .tool = settings.GetCompareTool()},
                                         result);
            message = result.message;
            return status;
        }
        case ProjectDiffDifferenceKind::serverFiles: {
            // Compared by digest only when both are binary: a text file beside a binary one
            // goes to the compare tool.
            const VersionsDifferenceCall versions{.byFieldName = ByFieldName{},
                                                  .first = call.first,
                                                  .firstVersion = 0,
                                                  .second = call.second,
                                                  .secondVersion = 0,
                                                  .endOfLine = EndOfLineOf(settings),
                                                  .fileTimeMode = FileTimeModeOf(settings),
                                                  .tool = settings.GetCompareTool()};
            bool binary = false;
            // The check and the comparison are two separate host calls. binary and message are
            // written from inside the first, so they are ready when its status is tested.
            const int checked = host.Run([&](IEngineCalls& calls) {
                BinaryOutput result;
                const TwoFileComparison comparison =
                    ChooseServerFilesComparison(calls, call.first, call.second, result);
                binary = comparison.binary;
                message = result.message;
                return comparison.status;
            });
            // If the files could not be checked, the comparison is not tried, and message already
            // holds the reason.
            if (checked != 0) {
                return checked;
            }
            CallOutput result;
            const int status = CompareVersions(host, binary, versions, result);
            message = result.message;
            return status;
        }
        case ProjectDiffDifferenceKind::localAgainstServer: {
            ShownOutput result;
            // The status is dropped because result.shown decides: 0 when a difference was shown, 1
            // when not.
            static_cast<void>(host.Call(
                LocalAgainstServerCall{
                    .byFieldName = ByFieldName{}, .local = call.first, .file = call.second},
                result));
            message = result.message;
            return result.shown ? 0 : 1;
        }
    }
    return 1;
}

// A folder row's project as a whole: the engine's project entries on its working folder,
// with the same option dialogs and defaults as the explorer's own project commands.
ProjectDiffOutcome RunProjectForm(EverydayCommand command, const std::string& project,
                                  IProjectDiffHost& host, IProjectDiffWindow& window) {
    CommandSelection selection;
    selection.project = project;
    EverydayFlow flow;
    flow.command = command;
    // A single part with no names stands for the whole project. No working folder is given here,
    // and no part rule or check is set, unlike the flow for files.
    flow.parts = {{selection, {}}};
    flow.listFlags = true;
    return RunDiffFlow(flow, host, window);
}

}  // namespace

// Runs get, check out, check in or undo check out on the selected rows. A lone folder row goes to
// RunProjectForm. Files become one flow whose parts are checked for a usable local name before
// they are carried out.
ProjectDiffOutcome RunProjectDiffServerCommand(EverydayCommand command,
                                               const ProjectDiffSelection& selection,
                                               IProjectDiffHost& host, IProjectDiffWindow& window) {
    const ProjectDiffServerTarget target = ProjectDiffServerTargetOf(selection);
    if (target.projectForm) {
        return RunProjectForm(command, target.project, host, window);
    }
    // The server files of the rows, each fetched to or sent from its project's working
    // folder under its own name (the name checked as a local file name).
    std::vector<ProjectDiffFile> files;
    std::vector<std::string> names;
    std::string firstProject;
    for (const std::string& serverPath : target.files) {
        std::string project;
        std::string name;
        SplitItemPath(serverPath, project, name);
        if (firstProject.empty()) {
            firstProject = project;
        }
        // files and names grow together, so one index fits both and also the flow's parts. The
        // working folder is left empty here, and partCheck reads it from the part.
        files.push_back({serverPath, {}});
        names.push_back(name);
    }
    if (files.empty()) {
        return {};
    }
    const CClientSettings settings = host.Explorer().Settings();
    EverydayFlow flow = ProjectDiffFlowOf(command, files, CommandSettings::From(settings));
    // The check captures the local lists by reference. That holds because the flow is run before
    // this function returns.
    flow.partCheck = [&](const EverydayPart& part, std::size_t index) {
        const std::string& name = names[index];
        std::string local;
        std::string message;
        // An undo concerns the copy where it was checked out, which need not be in the working
        // folder, so that folder is tried first.
        if (command == EverydayCommand::undoCheckOut) {
            const std::string checkOutFolder =
                host.Explorer().LocalCheckOutFolder(files[index].serverPath);
            if (!checkOutFolder.empty()) {
                // A name the folder cannot take leaves local empty: the working folder's
                // path is tried next, and its refusal is the one shown.
                static_cast<void>(JoinLocalItemPath(checkOutFolder, name, local, message));
            }
        }
        // Reached with local empty for the other commands, for an undo without a check out folder,
        // and for a name that folder refused. A refusal here is shown and fails the part.
        if (local.empty() && JoinLocalItemPath(part.workingFolder, name, local, message) != 0) {
            window.Views().FailureLine(message);
            return false;
        }
        return true;
    };
    OptionDialogInput input;
    // The files may come from several projects, but the dialog takes one path, so the first file's
    // project stands for them. names.front() is valid because an empty list has returned above.
    input.itemPath = firstProject;
    input.listMode = true;
    input.singleFile = names.size() == 1;
    input.fileName = names.front();
    input.selectedNames = names;
    input.defaultEndOfLine = EndOfLineOf(settings);
    // The paths are the working folders': the dialog's own location is not used.
    input.fixedLocation = true;
    flow.dialogInput = input;
    return RunDiffFlow(flow, host, window);
}

// Adds the selected rows that exist only in the folder. A folder and a list of files use different
// dialogs and calls. Leaving before the engine call, by a cancelled dialog or a failed check,
// gives the default outcome and refills nothing.
ProjectDiffOutcome RunProjectDiffAdd(const ProjectDiffSelection& selection, IProjectDiffHost& host,
                                     IProjectDiffWindow& window) {
    const ProjectDiffAddTarget target = ProjectDiffAddTargetOf(selection);
    const CClientSettings settings = host.Explorer().Settings();
    if (target.folder) {
        const std::optional<AddFolderChoices> answer =
            window.AskAddFolder(target.localFolder, target.project);
        if (!answer) {
            return {};
        }
        const AddFolderCall call =
            AddFolderCallOf(settings, target.project, target.localFolder, *answer);
        return AfterOperation(window.Locked([&] { return host.Explorer().Call(call); }),
                              window.Views());
    }
    // Refused names are reported first, and the remaining files still go on to the dialog.
    for (const std::string& refusal : target.refused) {
        window.Views().FailureLine(refusal);
    }
    if (target.localPaths.empty()) {
        return {};
    }
    // One name too long anywhere stops the add before the server sees any of it.
    bool tooLong = false;
    // The loop does not stop at the first long path, so each one gets its own line before the add
    // is given up.
    for (const std::string& path : target.serverPaths) {
        if (IsServerPathTooLong(path)) {
            window.Views().FailureLine(AddFileTooLongText(path));
            tooLong = true;
        }
    }
    if (tooLong) {
        return {};
    }
    std::string folder;
    std::string lastName;
    // The dialog shows the last file's name with the first file's server path. Both lists are
    // non-empty here, as the empty case has returned above.
    SplitLocalPath(target.localPaths.back(), folder, lastName);
    const std::optional<AddFilesChoices> answer =
        window.AskAddFiles(lastName, target.serverPaths.front(), target.localPaths.size() == 1);
    if (!answer) {
        return {};
    }
    const AddFilesCall call =
        AddFilesCallOf(settings, target.localPaths, target.serverPaths, *answer);
    return AfterOperation(window.Locked([&] { return host.Explorer().Call(call); }),
                          window.Views());
}

// Opens the first selected row in a viewer. A local file is opened where it lies; a server file is
// fetched first, and the viewer then gets the fetched copy.
bool RunProjectDiffView(const ProjectDiffSelection& selection, IProjectDiffHost& host,
                        IProjectDiffWindow& window) {
    if (selection.items.empty()) {
        return false;
    }
    const CCompareResultItem& item = selection.items.front();
    std::string program;
    std::string arguments;
    // The viewer is chosen before anything is fetched, so a cancelled choice costs no transfer.
    if (!window.ChooseViewer(item.fullPath, program, arguments)) {
        return false;
    }
    std::string file = item.fullPath;
    if (ActiveIsProject(selection)) {
        // The server's copy goes into the private temporary folder, under a checked name.
        std::string message;
        const std::string temp = host.Explorer().PrivateTempFolder();
        // An empty temporary folder skips the join and leaves message empty, which is how the line
        // below tells the two failures apart.
        if (temp.empty() || JoinLocalItemPath(temp, item.name, file, message) != 0) {
            window.Views().FailureLine(message.empty() ? "No temporary folder" : message);
            return false;
        }
        const CClientSettings settings = host.Explorer().Settings();
        CGetLatestOptions options;
        options.serverPaths = {item.fullPath};
        options.localPaths = {file};
        options.makeWritable = false;
        options.writableFile = Answer::yes;
        options.endOfLine = EndOfLineOf(settings);
        options.fileTime = FileTimeModeOf(settings);
        const EverydayCall call{
            .byFieldName = ByFieldName{}, .project = std::nullopt, .options = options};
        // Nothing is opened unless the fetch returned 0, since the viewer would otherwise get a
        // file that may not be there.
        if (window.Locked([&] { return host.Explorer().Call(call); }) != 0) {
            return false;
        }
    }
    return host.Explorer().OpenInViewer(file, program, arguments);
}

// Turns a selection into the two paths to compare and their kind. No value comes back when nothing
// is selected or the partners do not match the rows.
std::optional<ProjectDiffDifferenceCall> ProjectDiffDifferenceOf(
    const ProjectDiffSelection& selection) {
    if (selection.items.empty() || selection.partners.size() != selection.items.size()) {
        return std::nullopt;
    }
    const bool activeIsProject = ActiveIsProject(selection);
    // Two rows of the active list are compared with each other in the order of the selection, and
    // their partners play no part.
    if (selection.items.size() == 2) {
        return ProjectDiffDifferenceCall{activeIsProject ? ProjectDiffDifferenceKind::serverFiles
                                                         : ProjectDiffDifferenceKind::localFiles,
                                         selection.items[0].fullPath, selection.items[1].fullPath};
    }
    const std::string& active = selection.items.front().fullPath;
    const std::string& other = selection.partners.front().fullPath;
    if (selection.compareIsProject == selection.toIsProject) {
        const ProjectDiffDifferenceKind kind = selection.compareIsProject
                                                   ? ProjectDiffDifferenceKind::serverFiles
                                                   : ProjectDiffDifferenceKind::localFiles;
        // The left side's path goes first whichever list is active. With the right list active,
        // the partner is the left one.
        return selection.leftActive ? ProjectDiffDifferenceCall{kind, active, other}
                                    : ProjectDiffDifferenceCall{kind, other, active};
    }
    // The local path goes first and the server path second, because ShowDifferenceOf reads them as
    // local and file by position.
    return activeIsProject
               ? ProjectDiffDifferenceCall{ProjectDiffDifferenceKind::localAgainstServer, other,
                                           active}
               : ProjectDiffDifferenceCall{ProjectDiffDifferenceKind::localAgainstServer, active,
                                           other};
}

bool RunProjectDiffDifference(const ProjectDiffSelection& selection, IProjectDiffHost& host,
                              IProjectDiffWindow& window) {
    const std::optional<ProjectDiffDifferenceCall> call = ProjectDiffDifferenceOf(selection);
    if (!call) {
        return false;
    }
    std::string message;
    // Two server files are compared under the window's lock. The kinds with a local file run
    // without it, and a failure of theirs is written to the output.
    if (call->kind == ProjectDiffDifferenceKind::serverFiles) {
        return window.Locked([&] { return ShowDifferenceOf(host.Explorer(), *call, message); }) ==
               0;
    }
    const int status = ShowDifferenceOf(host.Explorer(), *call, message);
    if (status != 0) {
        window.Views().FailureLine(message);
    }
    return status == 0;
}

ProjectDiffOutcome RunProjectDiffDelete(const ProjectDiffSelection& selection,
                                        IProjectDiffHost& /*host*/, IProjectDiffWindow& window) {
    const std::vector<CCompareResultItem>& items = selection.items;
    if (items.empty()) {
        return {};
    }
    if (ActiveIsProject(selection)) {
        // One project is deleted as a whole; files by their names in their common project.
        const bool oneProject = items.size() == 1 && items.front().kind == kCompareKindFolder;
        std::vector<std::string> names;
        if (!oneProject) {
            for (const CCompareResultItem& item : items) {
                names.push_back(item.name);
            }
        }
        if (!window.DeleteOnServer(
                names, oneProject ? items.front().fullPath : items.front().parentPath)) {
            return {};
        }
    } else {
        // The question is asked once for the whole selection, before the first file is touched.
        if (!window.AskDeleteLocal(kDeleteLocalQuestion)) {
            return {};
        }
        std::vector<std::string> paths;
        for (const CCompareResultItem& item : items) {
            paths.push_back(item.fullPath);
        }
        for (const std::string& failure : DeleteFromFolder(paths)) {
            window.Views().FailureLine(failure);
        }
    }
    // Local failures have been shown one by one by now. The rows are compared again even so, as
    // part of the selection may be gone.
    return {0, true};
}

bool RunProjectDiffProperties(const ProjectDiffSelection& selection, IProjectDiffHost& host,
                              IProjectDiffWindow& window, bool& compareAgain) {
    // Cleared first, so that each early return leaves a definite answer. Only the project branch
    // can set it, from what ShowProjectProperties returns.
    compareAgain = false;
    if (!ActiveIsProject(selection) || selection.items.size() != 1) {
        return false;
    }
    const CCompareResultItem& item = selection.items.front();
    if (item.kind == kCompareKindFile) {
        FilePropertiesData data;
        // Locked passes on an int status, so the loader's true becomes 0. The dialog is shown
        // after the lock has ended, with the data already loaded.
        if (window.Locked([&] {
                return LoadFileProperties(host.Explorer(), window.Views(), item.fullPath, data) ? 0
                                                                                                : 1;
            }) != 0) {
            return false;
        }
        window.ShowFileProperties(data, item.parentPath);
        return true;
    }
    ProjectPropertiesData data;
    if (window.Locked([&] {
            return LoadProjectProperties(host.Explorer(), window.Views(), item.fullPath, data) ? 0
                                                                                               : 1;
        }) != 0) {
        return false;
    }
    compareAgain = window.ShowProjectProperties(data);
    return true;
}

}  // namespace qst
