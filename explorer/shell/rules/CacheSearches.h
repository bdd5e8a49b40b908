#pragma once

// The searches over the project-tree cache, apart from their windows: the rows they give,
// the wildcard test, the checked-out test and the walks over a project and its sub-projects.

#include <string>
#include <vector>

#include "client/records/FileItem.h"
#include "platform/OleDateTime.h"

namespace qst {

class CProjectTreeCache;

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
