/*
 * Collects search result rows from the cached project tree. Both collectors hand a test to the
 * same recursive walk, which turns each accepted file into a row. Rows are appended to the
 * caller's array and never cleared here, so a caller wanting a fresh result passes an empty one.
 * The name test and the checked-out test need no cache and can be used on their own.
 */
#include "explorer/shell/rules/CacheSearches.h"

#include <algorithm>

#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/TextNumbers.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "platform/AsciiCase.h"

namespace qst {

namespace {

bool SameCharacter(char patternChar, char nameChar) {
    return platform::AsciiToLower(patternChar) == platform::AsciiToLower(nameChar);
}

// Walks the project and, when recursive, its sub-projects by name, depth first.
template <typename Take>
void WalkCachedFiles(const CProjectTreeCache& cache, const std::string& project, bool recursive,
                     const Take& take, CSearchResultItemArray& rows) {
    CFileItemInfoArray items;
    cache.GetProjectItems(project, items);
    for (const CFileItemInfo& item : items) {
        if (take(item)) {
            // The values are positional and must follow the field order of CSearchResultItem.
            rows.push_back({ServerPathOfFile(project, item.name), item.checkedOutUsers, item.date,
                            item.checkOutComputer, item.checkOutFolder, item.iconCode});
        }
    }
    if (!recursive) {
        return;
    }
    CProjectInfoArray subProjects;
    cache.GetSubProjects(project, subProjects);
    // Names that differ only in case compare equal, and the stable sort leaves them in the cache's
    // order.
    std::stable_sort(subProjects.begin(), subProjects.end(),
                     [](const CProjectInfo& a, const CProjectInfo& b) {
                         return platform::CompareNoCaseAscii(a.name, b.name) < 0;
                     });
    for (const CProjectInfo& sub : subProjects) {
        WalkCachedFiles(cache, ServerPathOfFile(project, sub.name), true, take, rows);
    }
}

}  // namespace

bool MatchWildcard(const std::string& pattern, const std::string& name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        // The star is tested before the literal comparison, so a "*" in the pattern stays a
        // wildcard even when the name has one at that place.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || SameCharacter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            // Back to the last star, which takes one more character.
            p = star + 1;
            // Example: "a*bc" against "abbc". The star first takes nothing, "b" matches and "c"
            // fails on the second "b"; the star then takes one "b" and "bc" matches the rest.
            // Remembering only the last star is enough, because a longer run for an earlier one
            // could gain nothing.
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may take nothing, can remain. An empty pattern
    // therefore matches only an empty name.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool IsFileCheckedOutByUser(const CFileItemInfo& item, const std::string& user) {
    if (!IsCheckedOutCode(item.iconCode)) {
        return false;
    }
    const std::string wanted = TrimBlanks(user);
    const std::string& users = item.checkedOutUsers;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = users.find(',', start);
        const std::string part =
            users.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Only the wanted user was trimmed: " bob " is found in "ann,Bob" but not in "ann, bob",
        // where the part begins with a blank. An empty users text counts as one empty part.
        if (platform::EqualsNoCaseAscii(part, wanted)) {
            return true;
        }
        if (comma == std::string::npos) {
            return false;
        }
        start = comma + 1;
    }
}

std::string SearchStartProject(const std::string& currentProject, int area) {
    // Any area other than kSearchAllProjects starts at the current project. Whether sub-projects
    // are included is the separate recursive argument of the collectors.
    return area == kSearchAllProjects ? std::string(kRootProjectPath) : currentProject;
}

void CollectWildcardMatches(const CProjectTreeCache& cache, const std::string& project,
                            const std::string& pattern, bool recursive,
                            CSearchResultItemArray& rows) {
    WalkCachedFiles(
        cache, project, recursive,
        [&pattern](const CFileItemInfo& item) { return MatchWildcard(pattern, item.name); }, rows);
}

void CollectCheckedOutFiles(const CProjectTreeCache& cache, const std::string& project,
                            const std::string& user, bool recursive, CSearchResultItemArray& rows) {
    // A blank user means anyone and is settled here, since IsFileCheckedOutByUser would compare it
    // with the parts of the users text.
    const bool anyone = TrimBlanks(user).empty();
    WalkCachedFiles(
        cache, project, recursive,
        [&](const CFileItemInfo& item) {
            return IsCheckedOutCode(item.iconCode) &&
                   (anyone || IsFileCheckedOutByUser(item, user));
        },
        rows);
}

}  // namespace qst
