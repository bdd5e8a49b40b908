#include "explorer/shell/rules/ItemCommands.h"

#include <algorithm>

#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/TextNumbers.h"
#include "explorer/shell/rules/FrameState.h"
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
            rows.push_back({ServerPathOfFile(project, item.name), item.checkedOutUsers, item.date,
                            item.checkOutComputer, item.checkOutFolder, item.iconCode});
        }
    }
    if (!recursive) {
        return;
    }
    CProjectInfoArray subProjects;
    cache.GetSubProjects(project, subProjects);
    std::stable_sort(subProjects.begin(), subProjects.end(),
                     [](const CProjectInfo& a, const CProjectInfo& b) {
                         return platform::CompareNoCaseAscii(a.name, b.name) < 0;
                     });
    for (const CProjectInfo& sub : subProjects) {
        WalkCachedFiles(cache, ServerPathOfFile(project, sub.name), true, take, rows);
    }
}

}  // namespace

ItemDialogPreset PresetFor(ItemDialog dialog, bool listMode, const std::string& project,
                           const std::vector<std::string>& names) {
    ItemDialogPreset preset;
    switch (dialog) {
        case ItemDialog::label:
        case ItemDialog::deleteItems:
            if (listMode) {
                preset.open = !names.empty();
                preset.items = names;
                preset.projectItems = false;
            }
            break;
        case ItemDialog::move:
            if (listMode) {
                preset.open = !names.empty();
                for (const std::string& name : names) {
                    preset.items.push_back(ServerPathOfFile(project, name));
                }
                preset.projectItems = false;
            }
            break;
        case ItemDialog::addFiles:
            preset.text = project;
            break;
        case ItemDialog::rename:
            if (listMode && names.size() == 1) {
                preset.text = names.front();
                preset.projectItems = false;
            }
            break;
    }
    return preset;
}

std::vector<std::string> BranchCandidates(const std::string& project,
                                          const std::vector<std::string>& names,
                                          const std::vector<int>& stateCodes) {
    std::vector<std::string> paths;
    for (std::size_t index = 0; index < names.size() && index < stateCodes.size(); ++index) {
        if (IsSharedFileStateCode(stateCodes[index])) {
            paths.push_back(ServerPathOfFile(project, names[index]));
        }
    }
    return paths;
}

ItemTarget TargetOf(bool listMode, const std::string& project,
                    const std::vector<std::string>& names) {
    if (!listMode) {
        return {ItemTarget::project, project};
    }
    if (names.size() == 1) {
        return {ItemTarget::file, ServerPathOfFile(project, names.front())};
    }
    return {};
}

std::string GettingPropertiesText(const std::string& path) {
    return "Getting " + path + " properties...";
}

std::string GettingHistoryText(const ItemTarget& target) {
    return std::string(target.kind == ItemTarget::file ? "Getting file " : "Getting project ") +
           target.path + " history...";
}

std::string CloakStateText(bool cloaked) {
    return cloaked ? "This Project is cloaked." : "This Project is not cloaked.";
}

DifferenceKind DifferenceKindOf(bool listMode, int selectedFiles) {
    if (!listMode) {
        return DifferenceKind::project;
    }
    if (selectedFiles == 1) {
        return DifferenceKind::oneFile;
    }
    if (selectedFiles == 2) {
        return DifferenceKind::twoFiles;
    }
    return DifferenceKind::none;
}

TwoFileComparison ChooseTwoFileComparison(const CheckFileBinary& checkBinary) {
    TwoFileComparison comparison;
    comparison.status = checkBinary(0, comparison.binary);
    if (comparison.status == 0 && comparison.binary) {
        comparison.status = checkBinary(1, comparison.binary);
    }
    if (comparison.status != 0) {
        comparison.binary = false;
    }
    return comparison;
}

bool MatchWildcard(const std::string& pattern, const std::string& name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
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
            n = ++resume;
        } else {
            return false;
        }
    }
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
