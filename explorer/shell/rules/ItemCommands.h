#pragma once

// What the main frame's item, history, difference and search commands hand their dialogs
// and windows, apart from those windows: the presets of Label, Delete, Move, Add Files and
// Rename, the files Branch offers, the target of Properties and Show History with their
// output lines, which comparison Show Differences makes, and the searches over the
// project-tree cache (the wildcard test and the checked-out test). The dialogs and result
// windows plug in where the frame runs these.

#include <functional>
#include <string>
#include <vector>

#include "client/net/ListingRecords.h"
#include "client/records/FileItem.h"
#include "client/records/HistoryRecords.h"
#include "client/records/ProjectRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

class CProjectTreeCache;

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

}  // namespace qst
