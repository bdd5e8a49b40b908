#include "explorer/shell/rules/ItemCommands.h"

#include <algorithm>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/TextNumbers.h"
#include "explorer/shell/rules/FrameState.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ViewHost.h"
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

// ---- The item dialogs' host -------------------------------------------------------------

CProjectTreeCache& CItemDialogHost::Cache() {
    return m_host.Engine().GetProjectTreeCache();
}

int CItemDialogHost::Run(const std::function<int()>& work) {
    return m_host.RunEngine(work);
}

int CItemDialogHost::Call(const ItemCall& call, ItemCallResult& result) {
    CQSTOperationEngine& engine = m_host.Engine();
    bool& cancelled = result.cancelled;
    std::string message;
    switch (call.kind) {
        case ItemCallKind::renameItem:
            return engine.RenameItem(call.path, call.name, call.newName, message);
        case ItemCallKind::renameProject:
            return engine.RenameProject(call.path, call.name, call.newName, message);
        case ItemCallKind::deleteProjects:
            return engine.DeleteProject(call.paths, call.destroy, message);
        case ItemCallKind::deleteItems:
            return engine.DeleteItems(call.paths, call.destroy, call.removeLocal, message);
        case ItemCallKind::labelItem:
            return engine.LabelItem(call.path, call.label, call.comment, cancelled, message);
        case ItemCallKind::labelItems:
            return engine.LabelItems(call.paths, call.label, call.comment, cancelled, message);
        case ItemCallKind::branchItem:
            return engine.BranchItem(call.path, call.comment, cancelled, message);
        case ItemCallKind::moveProject:
            return engine.MoveProject(call.path, call.destination, cancelled, message);
        case ItemCallKind::moveFile:
            return engine.MoveFile(call.path, call.destination, cancelled, message);
        case ItemCallKind::refreshFileList:
            return engine.RefreshFileList(call.path, cancelled, message);
        case ItemCallKind::createProject:
            return engine.CreateProject(call.path, call.name, call.comment, cancelled, message);
        case ItemCallKind::refreshProject:
            return engine.RefreshProject(call.path, cancelled, message);
        case ItemCallKind::refreshProjectTree:
            return engine.RefreshProjectTree(call.path, cancelled, message, !call.recursive);
        case ItemCallKind::addFiles:
            return engine.AddFiles(call.paths, call.serverPaths, call.storeOnlyLatest,
                                   call.makeReadOnly, call.fileType, call.endOfLine, call.comment,
                                   message, 1);
        case ItemCallKind::addFolder:
            return engine.AddFolder(call.path, call.source, call.comment, call.recursive,
                                    call.storeOnlyLatest, call.makeReadOnly, call.fileType,
                                    call.endOfLine, cancelled, message);
        case ItemCallKind::shareItems:
            return engine.ShareItems(call.path, call.paths, call.branch, "", message);
        case ItemCallKind::shareProject:
            return engine.ShareProject(call.path, call.source, call.branch, call.recursive,
                                       call.comment, message);
        case ItemCallKind::shareProjectByVersion:
            return engine.ShareProjectByVersion(call.path, call.source, call.byVersion,
                                                call.version, call.date, call.branch,
                                                call.recursive, call.comment, message);
        case ItemCallKind::recoverItems:
            return engine.RecoverItems(call.paths, call.projects, result.done, cancelled, message);
        case ItemCallKind::purgeItems:
            return engine.PurgeItems(call.paths, result.done, cancelled, message);
    }
    return 1;
}

void CItemDialogHost::Cancel() {
    m_host.Engine().RequestCancel();
}

bool CItemDialogHost::RemoveLocalAfterDelete() {
    return CClientSettings::Loaded().GetRemoveLocalAfterDelete() != 0;
}

void CItemDialogHost::ShowFailureLine(const std::string& text) {
    m_host.ShowFailureLine(text);
}

void CItemDialogHost::RebuildProjectItem(const std::string& path) {
    m_host.RebuildProjectItem(path);
}

void CItemDialogHost::FillTreeAt(const std::string& path, bool includeTarget) {
    m_host.FillTreeAt(path, includeTarget);
}

void CItemDialogHost::RefillFileList() {
    m_host.RefillFileList();
}

void CItemDialogHost::ShowWorkingFolder(const std::string& folder) {
    m_host.ShowWorkingFolder(folder);
}

// ---- The frame's item commands -----------------------------------------------------------

ItemCommandItems ItemsOf(const ItemCommandSelection& selection) {
    ItemCommandItems items;
    if (!selection.listMode) {
        return items;
    }
    items.names = selection.files;
    if (items.names.empty() && selection.projects.size() == 1) {
        items.names = selection.projects;
        items.projects = true;
    }
    return items;
}

namespace {

void RunProperties(const ItemCommandSelection& selection, const ItemCommandItems& items,
                   IItemCommandHost& host, IItemCommandDialogs& dialogs) {
    // The current project (tree), the one selected file, or the one selected sub-project.
    if (selection.listMode && items.names.size() != 1) {
        return;
    }
    if (selection.listMode && !items.projects) {
        FilePropertiesData data;
        if (host.LoadFileProperties(ServerPathOfFile(selection.project, items.names.front()),
                                    data)) {
            dialogs.FileProperties(data, selection.project);
        }
        return;
    }
    const std::string path = selection.listMode
                                 ? ServerPathOfFile(selection.project, items.names.front())
                                 : selection.project;
    ProjectPropertiesData data;
    if (host.LoadProjectProperties(path, data)) {
        dialogs.ProjectProperties(data);
    }
}

void RunBranch(const ItemCommandSelection& selection, const ItemCommandItems& items,
               IItemCommandHost& host, IItemCommandDialogs& dialogs) {
    // Only shared files can be branched.
    std::vector<std::string> paths;
    const std::vector<SelectedFileFacts> facts = host.FileFactsOf(items.names);
    for (std::size_t index = 0; index < items.names.size() && index < facts.size(); ++index) {
        if (facts[index].shared) {
            paths.push_back(ServerPathOfFile(selection.project, items.names[index]));
        }
    }
    if (!paths.empty()) {
        dialogs.Branch(paths, selection.project);
    }
}

}  // namespace

void RunItemCommand(ItemCommand command, IItemCommandHost& host, IItemCommandDialogs& dialogs) {
    const ItemCommandSelection selection = host.Selection();
    const ItemCommandItems items = ItemsOf(selection);
    // Delete, Label and Move in the file list need a selected item.
    const bool nothingSelected = selection.listMode && items.names.empty();
    switch (command) {
        case ItemCommand::addFiles:
            dialogs.AddFiles(selection.project);
            return;
        case ItemCommand::createProject:
            if (const std::optional<std::string> created = dialogs.CreateProject()) {
                host.ProjectCreated(*created);
            }
            return;
        case ItemCommand::rename: {
            const bool one = items.names.size() == 1;
            dialogs.Rename(selection.listMode, one ? items.names.front() : std::string(),
                           one && items.projects);
            return;
        }
        case ItemCommand::deleteItems:
            if (!nothingSelected) {
                dialogs.Delete(items.names, items.projects);
            }
            return;
        case ItemCommand::label:
            if (!nothingSelected) {
                dialogs.Label(items.names, items.projects);
            }
            return;
        case ItemCommand::branch:
            RunBranch(selection, items, host, dialogs);
            return;
        case ItemCommand::move: {
            if (nothingSelected) {
                return;
            }
            std::vector<std::string> paths;
            for (const std::string& name : items.names) {
                paths.push_back(ServerPathOfFile(selection.project, name));
            }
            dialogs.Move(paths, items.projects);
            return;
        }
        case ItemCommand::properties:
            RunProperties(selection, items, host, dialogs);
            return;
        case ItemCommand::share:
            dialogs.Share(selection.project);
            return;
        case ItemCommand::setWorkingFolder:
            dialogs.SetWorkingFolder(selection.project);
            return;
    }
}

}  // namespace qst
