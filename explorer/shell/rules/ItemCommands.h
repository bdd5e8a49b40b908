#pragma once

// What the main frame's item, history, difference and search commands hand their dialogs
// and windows, apart from those windows: the presets of Label, Delete, Move, Add Files and
// Rename, the files Branch offers, the target of Properties and Show History with their
// output lines, which comparison Show Differences makes, and the searches over the
// project-tree cache (the wildcard test and the checked-out test). The dialogs and result
// windows plug in where the frame runs these.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/net/ListingRecords.h"
#include "client/records/FileItem.h"
#include "client/records/HistoryRecords.h"
#include "client/records/ProjectRecords.h"
#include "explorer/dialogs/rules/ItemOperations.h"
#include "explorer/shell/rules/FrameState.h"
#include "platform/OleDateTime.h"

namespace qst {

class CProjectTreeCache;
class IViewHost;

// ---- Item dialogs ------------------------------------------------------------------------------

// What an item dialog opens with. open is false when the selection leaves nothing to do
// (no dialog then).
struct ItemDialogPreset {
    bool open = true;
    // Label, Delete: the selected names; Move: their server paths.
    std::vector<std::string> items;
    // Delete, Move, Rename: the items are files (false), not projects.
    bool projectItems = true;
    // Rename: the one name; Add Files: the target project.
    std::string text;
    bool operator==(const ItemDialogPreset&) const = default;
};

enum class ItemDialog { label, deleteItems, move, addFiles, rename };

// The preset of an item dialog for the selection: the tree (listMode false) or the selected
// files of the current project.
ItemDialogPreset PresetFor(ItemDialog dialog, bool listMode, const std::string& project,
                           const std::vector<std::string>& names);

// Branch: the server paths of the selected files that are shared (state codes 2, 4, 6, 7);
// empty means no dialog.
std::vector<std::string> BranchCandidates(const std::string& project,
                                          const std::vector<std::string>& names,
                                          const std::vector<int>& stateCodes);

// The item dialogs' host over the explorer's views and engine: each ItemCall made with the
// engine's entry of its kind.
class CItemDialogHost final : public IItemDialogHost {
public:
    explicit CItemDialogHost(IViewHost& host) : m_host(host) {}

    CProjectTreeCache& Cache() override;
    int Run(const std::function<int()>& work) override;
    int Call(const ItemCall& call, ItemCallResult& result) override;
    void Cancel() override;
    bool RemoveLocalAfterDelete() override;
    void ShowFailureLine(const std::string& text) override;
    void RebuildProjectItem(const std::string& path) override;
    void FillTreeAt(const std::string& path, bool includeTarget) override;
    void RefillFileList() override;
    void ShowWorkingFolder(const std::string& folder) override;

private:
    IViewHost& m_host;
};

// ---- Properties and history
// ----------------------------------------------------------------------

// What Properties or Show History acts on: the project in the tree, the one selected file in
// the list; none for other selections.
struct ItemTarget {
    enum Kind { none, file, project } kind = none;
    std::string path;
    bool operator==(const ItemTarget&) const = default;
};
ItemTarget TargetOf(bool listMode, const std::string& project,
                    const std::vector<std::string>& names);

// "Getting <path> properties...", "Getting file <path> history...", "Getting project <path>
// history..."
std::string GettingPropertiesText(const std::string& path);
std::string GettingHistoryText(const ItemTarget& target);

// What the property dialogs show, as the requests gave it.
struct FilePropertiesData {
    std::string path;
    CFileProperties properties;
    CCheckOutStatusEntryArray checkOuts;
    // "Projects sharing " and the file's name.
    std::string sharingLabel;
    std::vector<std::string> sharingProjects;
};
struct ProjectPropertiesData {
    std::string path;
    bool cloaked = false;
    CProjectProperties properties;
    std::vector<std::string> deletedNames;
    std::vector<std::uint8_t> deletedKinds;
};
// "This Project is cloaked." or "This Project is not cloaked."
std::string CloakStateText(bool cloaked);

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

// ---- Differences
// -----------------------------------------------------------------------------------

enum class DifferenceKind { none, project, oneFile, twoFiles };
DifferenceKind DifferenceKindOf(bool listMode, int selectedFiles);

// Show Differences on two files: their latest versions are compared by digest only when both
// are binary; with a text file on either side the comparison tool shows them. The second
// file is asked about only when the first is binary. checkBinary asks the server about one
// file (0 the first, 1 the second) and returns the request's status; a failed request ends
// the choice with its status.
struct TwoFileComparison {
    int status = 0;
    bool binary = false;
    bool operator==(const TwoFileComparison&) const = default;
};
using CheckFileBinary = std::function<int(int file, bool& binary)>;
TwoFileComparison ChooseTwoFileComparison(const CheckFileBinary& checkBinary);

// ---- Searches
// ----------------------------------------------------------------------------------------

// One row of a search result.
struct CSearchResultItem {
    std::string path;
    std::string checkedOutUsers;
    platform::COleDateTime date;
    std::string checkOutComputer;
    std::string checkOutFolder;
    int stateCode = 0;
    bool operator==(const CSearchResultItem&) const = default;
};
using CSearchResultItemArray = std::vector<CSearchResultItem>;

// The search areas of both searches.
inline constexpr int kSearchCurrentProject = 0;
inline constexpr int kSearchWithSubProjects = 1;
inline constexpr int kSearchAllProjects = 2;

inline constexpr char kTextNoWildcardMatch[] = "No item matches the wildcard search.";
inline constexpr char kTextNoStatusMatch[] = "No item matches the status search.";

// "*" any run (none too), "?" any one character; letters match in either case. Only ASCII
// letters fold: other characters match only themselves ('1' never matches 'Q', nor 'a'
// matches 'A'+32 of some other byte).
bool MatchWildcard(const std::string& pattern, const std::string& name);

// Checked out (state 3 to 6) by the user: the trimmed user against each part of the users
// text split at ",", untrimmed, ASCII case ignored.
bool IsFileCheckedOutByUser(const CFileItemInfo& item, const std::string& user);

// The project where a search starts for its area ("$/" for every project).
std::string SearchStartProject(const std::string& currentProject, int area);

// The cached files of the project (and, when recursive, of its sub-projects, by name, depth
// first) whose names match; the rows in the walk's order.
void CollectWildcardMatches(const CProjectTreeCache& cache, const std::string& project,
                            const std::string& pattern, bool recursive,
                            CSearchResultItemArray& rows);
// The cached files checked out (by the user, or by anyone for an empty user).
void CollectCheckedOutFiles(const CProjectTreeCache& cache, const std::string& project,
                            const std::string& user, bool recursive, CSearchResultItemArray& rows);

// ---- The frame's item commands -----------------------------------------------------------

enum class ItemCommand {
    addFiles,
    createProject,
    rename,
    deleteItems,
    label,
    branch,
    move,
    properties,
    share,
    setWorkingFolder,
};

// What an item command acts on: the current project and, when the file list is the pane
// the user works in (listMode), its selected files and sub-projects by name.
struct ItemCommandSelection {
    std::string project;
    bool listMode = false;
    std::vector<std::string> files;
    std::vector<std::string> projects;
};

// What the item commands read of the explorer.
class IItemCommandHost {
public:
    virtual ~IItemCommandHost() = default;
    virtual ItemCommandSelection Selection() = 0;
    // The cached facts of files of the current project, by name.
    virtual std::vector<SelectedFileFacts> FileFactsOf(const std::vector<std::string>& names) = 0;
    // What the property dialogs show, read from the server; false when a request failed.
    virtual bool LoadFileProperties(const std::string& path, FilePropertiesData& data) = 0;
    virtual bool LoadProjectProperties(const std::string& path, ProjectPropertiesData& data) = 0;
    // The views after a project was created at path (RefreshViewsAfterCreate).
    virtual void ProjectCreated(const std::string& path) = 0;
};

// The dialogs the item commands open; each runs its operation itself.
class IItemCommandDialogs {
public:
    virtual ~IItemCommandDialogs() = default;
    // Add Files into the project; it stays open for batch after batch.
    virtual void AddFiles(const std::string& project) = 0;
    // Create Project below the current project: the path created, none when closed.
    virtual std::optional<std::string> CreateProject() = 0;
    // Rename: listMode as the selection's; oldName the one selected item (a sub-project with
    // itemIsProject), or empty.
    virtual void Rename(bool listMode, const std::string& oldName, bool itemIsProject) = 0;
    // Delete and Label: the selected names (the one sub-project with projects); none for the
    // current project.
    virtual void Delete(const std::vector<std::string>& names, bool projects) = 0;
    virtual void Label(const std::vector<std::string>& names, bool projects) = 0;
    // Branch of the files' server paths, in project.
    virtual void Branch(const std::vector<std::string>& paths, const std::string& project) = 0;
    // Move of the items' server paths (the one sub-project with projects); none for the
    // current project.
    virtual void Move(const std::vector<std::string>& paths, bool projects) = 0;
    virtual void FileProperties(const FilePropertiesData& data, const std::string& project) = 0;
    virtual void ProjectProperties(const ProjectPropertiesData& data) = 0;
    // Share into the project.
    virtual void Share(const std::string& project) = 0;
    // Set Working Folder of the project; true on OK.
    virtual bool SetWorkingFolder(const std::string& project) = 0;
};

// The list's selection as the item dialogs take it: the selected files, or else the one
// selected sub-project (projects set); nothing outside list mode.
struct ItemCommandItems {
    std::vector<std::string> names;
    bool projects = false;
    bool operator==(const ItemCommandItems&) const = default;
};
ItemCommandItems ItemsOf(const ItemCommandSelection& selection);

// What the frame runs for an item command: the dialog it opens with what, if any.
void RunItemCommand(ItemCommand command, IItemCommandHost& host, IItemCommandDialogs& dialogs);

}  // namespace qst
