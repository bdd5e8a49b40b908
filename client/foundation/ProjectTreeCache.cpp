// The project-tree cache in memory: projects, items, flags and working folders. The file
// side of the same class is in ProjectTreeCacheFile.cpp.

#include "client/foundation/ProjectTreeCache.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "client/foundation/WrittenCopies.h"
#include "platform/AsciiCase.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

constexpr char kMapEntryTag[] = "$map$";

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative,
// fall below 0x20 and count as a control character.
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// An item named like the tag that introduces a local-copy entry would be read back as one.
bool IsValidItemName(std::string_view name) {
    return IsValidCachedName(name) && !ProjectNamesEqual(name, kMapEntryTag);
}

// Adds a "/" only when the parent does not end in one, which the root does: "$/" and "a" give
// "$/a", "$/a" and "b" give "$/a/b". Keys built here must match the paths callers look up, so a
// doubled slash would make a project unfindable.
std::string JoinProjectPath(const std::string& parent, const std::string& name) {
    if (!parent.empty() && parent.back() == '/') {
        return parent + name;
    }
    return parent + "/" + name;
}

std::string TrimBlanks(const std::string& text) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    // Text made only of blanks, or empty text, ends here; substr would throw for a start position
    // of npos.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

// Works byte by byte, so the key is exactly as long as the text. GetWorkingFolder relies on this
// when it uses the length of a lower-cased ancestor path to cut the caller's own spelling of the
// path.
std::string LowerProjectKey(std::string_view text) {
    std::string key(text);
    for (char& c : key) {
        c = platform::AsciiToLower(c);
    }
    return key;
}

bool ProjectNamesEqual(std::string_view a, std::string_view b) {
    return platform::EqualsNoCaseAscii(a, b);
}

int CompareProjectNames(std::string_view a, std::string_view b) {
    return platform::CompareNoCaseAscii(a, b);
}

bool IsValidCachedName(std::string_view name) {
    return IsValidCacheNamePart(name);
}

// The project map owns the nodes, and the sub-project maps hold plain pointers to them, so both go
// together here. Any node or item pointer obtained earlier is dangling afterwards. The generation
// rises on each call, even when the tree was already empty.
void CProjectTreeCache::Clear() {
    ++m_treeGeneration;
    m_workingFolders.clear();
    m_projects.clear();
}

void CProjectTreeCache::KeepWrittenCopies(std::unique_ptr<CWrittenCopies> copies) {
    m_writtenCopies = std::move(copies);
}

// Moving out of the member leaves it null, so a second call gets null until KeepWrittenCopies
// stores something again.
std::unique_ptr<CWrittenCopies> CProjectTreeCache::TakeWrittenCopies() {
    return std::move(m_writtenCopies);
}

void CProjectTreeCache::FreeWrittenCopiesAside(std::unique_ptr<CWrittenCopies> copies) {
    // Assigning to a std::thread that is still joinable ends the program, so the previous freeing
    // is waited for first. At most one such thread therefore runs per object.
    if (m_copiesFreeing.joinable()) {
        m_copiesFreeing.join();
    }
    try {
        // The lambda owns the copies by move, so nothing of this object is touched from the other
        // thread. It is mutable because reset changes the captured pointer.
        m_copiesFreeing = std::thread([copies = std::move(copies)]() mutable { copies.reset(); });
    } catch (const std::system_error&) {
        // No thread to be had: the copies went with the task that could not start.
    }
}

void CProjectTreeCache::Reset() {
    Clear();
    // Clear leaves the current project as it was, and that path may no longer exist in the new
    // tree, so it is set back to the root here.
    m_currentProject = kRootProjectPath;
    CreateRoot();
}

void CProjectTreeCache::CreateRoot() {
    // The root is the one node made without a parent, and its record is named by its whole path,
    // "$/". The key needs no lowering. It starts without sub-projects, so this belongs after
    // Clear: replacing a root in a filled map would cut the other projects off from it.
    auto root = std::make_unique<CProjectNode>();
    root->record.name = kRootProjectPath;
    m_projects[kRootProjectPath] = std::move(root);
}

void CProjectTreeCache::SplitPath(const std::string& path, std::string& parent, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        parent = path;
        name = path;
        return;
    }
    // For "$/a/b" this gives "b" and "$/a"; for "$/a" the parent "$" is turned into "$/". The root
    // "$/" splits into the parent "$/" and an empty name, so it is its own parent, and code that
    // climbs the tree has to stop there by itself.
    name = path.substr(slash + 1);
    parent = path.substr(0, slash);
    if (parent == "$") {
        parent = kRootProjectPath;
    }
}

// Only the letter case is evened out: "$/A" finds "$/a", but "$/a/" with a trailing slash finds
// nothing. The node lives on the heap, so the pointer survives additions and renames and ends only
// with the project's removal or a replaced tree.
CProjectTreeCache::CProjectNode* CProjectTreeCache::FindProjectNode(const std::string& path) {
    const auto found = m_projects.find(LowerProjectKey(path));
    return found == m_projects.end() ? nullptr : found->second.get();
}

const CProjectTreeCache::CProjectNode* CProjectTreeCache::FindProjectNode(
    const std::string& path) const {
    const auto found = m_projects.find(LowerProjectKey(path));
    return found == m_projects.end() ? nullptr : found->second.get();
}

int CProjectTreeCache::HasProject(const std::string& path) const {
    return FindProjectNode(path) != nullptr ? 1 : 0;
}

CProjectInfo CProjectTreeCache::GetProjectInfo(const std::string& path) const {
    const CProjectNode* node = FindProjectNode(path);
    return node != nullptr ? node->record : CProjectInfo{};
}

int CProjectTreeCache::GetSubProjects(const std::string& path,
                                      CProjectInfoArray& subProjects) const {
    const CProjectNode* node = FindProjectNode(path);
    if (node == nullptr) {
        return 0;
    }
    // Cleared only once the project is known to be cached, so a caller's array survives a failed
    // call. The records are copies and do not follow later changes to the tree.
    subProjects.clear();
    for (const auto& [key, child] : node->subProjects) {
        subProjects.push_back(child->record);
    }
    std::stable_sort(subProjects.begin(), subProjects.end(),
                     [](const CProjectInfo& a, const CProjectInfo& b) {
                         return CompareProjectNames(a.name, b.name) < 0;
                     });
    return 1;
}

int CProjectTreeCache::HasSubProject(const std::string& path, const std::string& name) const {
    const CProjectNode* node = FindProjectNode(path);
    return node != nullptr && node->subProjects.count(LowerProjectKey(name)) != 0 ? 1 : 0;
}

// The pointer to member picks the flag, so cloaking and the sub-projects-fetched mark share one
// lookup and one answer for a project that is not cached.
int CProjectTreeCache::SetFlag(const std::string& path, bool CProjectInfo::*flag, bool value) {
    CProjectNode* node = FindProjectNode(path);
    if (node == nullptr) {
        return 0;
    }
    node->record.*flag = value;
    return 1;
}

int CProjectTreeCache::CloakProject(const std::string& path) {
    return SetFlag(path, &CProjectInfo::cloaked, true);
}

int CProjectTreeCache::UncloakProject(const std::string& path) {
    return SetFlag(path, &CProjectInfo::cloaked, false);
}

int CProjectTreeCache::SetProjectTreeLoaded(const std::string& path) {
    return SetFlag(path, &CProjectInfo::subProjectsFetched, true);
}

int CProjectTreeCache::ClearProjectTreeLoaded(const std::string& path) {
    return SetFlag(path, &CProjectInfo::subProjectsFetched, false);
}

int CProjectTreeCache::IsProjectTreeLoaded(const std::string& path) const {
    const CProjectNode* node = FindProjectNode(path);
    return node != nullptr && node->record.subProjectsFetched ? 1 : 0;
}

void CProjectTreeCache::ClearProjectMarks() {
    for (auto& [key, node] : m_projects) {
        node->record.webProject = false;
    }
}

int CProjectTreeCache::MarkProjects(const CStringArray& paths) {
    ClearProjectMarks();
    for (const std::string& path : paths) {
        if (CProjectNode* node = FindProjectNode(path)) {
            node->record.webProject = true;
        }
    }
    // Paths that are not cached are skipped but still counted: three paths of which one is cached
    // return 3, with one project marked.
    return static_cast<int>(paths.size());
}

// Null has two meanings that existing tells apart: it is filled in only when the name is already
// taken, and left untouched when the name is invalid or the path too long. A caller that needs the
// difference should set it to null beforehand.
CProjectTreeCache::CProjectNode* CProjectTreeCache::CreateSubProject(const std::string& parentPath,
                                                                     CProjectNode& parent,
                                                                     const std::string& name,
                                                                     CProjectNode** existing) {
    if (!IsValidCachedName(name)) {
        return nullptr;
    }
    const std::string key = LowerProjectKey(name);
    if (const auto found = parent.subProjects.find(key); found != parent.subProjects.end()) {
        if (existing != nullptr) {
            *existing = found->second;
        }
        return nullptr;
    }
    const std::string fullKey = LowerProjectKey(JoinProjectPath(parentPath, name));
    // The length is that of the whole path, and one of exactly kMaxProjectPathLength bytes still
    // passes. The count check keeps the assignment below from replacing, and so freeing, a node
    // that another pointer may still refer to.
    if (fullKey.size() > kMaxProjectPathLength || m_projects.count(fullKey) != 0) {
        return nullptr;
    }
    auto node = std::make_unique<CProjectNode>();
    node->record.name = name;
    // The plain pointer is taken before ownership moves into the project map, since node is null
    // after that. The parent's map then gets the same pointer, so both maps always have to be
    // changed together.
    CProjectNode* made = node.get();
    m_projects[fullKey] = std::move(node);
    parent.subProjects[key] = made;
    return made;
}

int CProjectTreeCache::AddProject(const std::string& parentPath, const std::string& name) {
    CProjectNode* parent = FindProjectNode(parentPath);
    if (parent == nullptr) {
        return 0;
    }
    return CreateSubProject(parentPath, *parent, name) != nullptr ? 1 : 0;
}

// Expects key in lower case already. Works from the bottom up: removing "a" from "$/" with a
// cached "$/a/b" first removes "$/a/b" and its working folder, then "$/a".
void CProjectTreeCache::RemoveSubtree(CProjectNode& parent, const std::string& parentPath,
                                      const std::string& key) {
    const auto found = parent.subProjects.find(key);
    if (found == parent.subProjects.end()) {
        return;
    }
    CProjectNode* child = found->second;
    const std::string childPath = LowerProjectKey(JoinProjectPath(parentPath, key));
    child->items.clear();
    // The keys are copied because each recursive call erases its entry from child->subProjects,
    // which would invalidate an iterator walking over that map.
    std::vector<std::string> grandchildren;
    for (const auto& [childKey, grandchild] : child->subProjects) {
        grandchildren.push_back(childKey);
    }
    for (const std::string& childKey : grandchildren) {
        RemoveSubtree(*child, childPath, childKey);
    }
    // The parent's pointer goes before the project map frees the node, so no link to a freed
    // project is left. child must not be used after the last erase.
    parent.subProjects.erase(key);
    m_workingFolders.erase(childPath);
    m_projects.erase(childPath);
}

int CProjectTreeCache::RemoveSubProject(const std::string& parentPath, const std::string& name) {
    CProjectNode* parent = FindProjectNode(parentPath);
    if (parent == nullptr) {
        return 0;
    }
    RemoveSubtree(*parent, parentPath, LowerProjectKey(name));
    return 1;
}

int CProjectTreeCache::RemoveProject(const std::string& path) {
    // Without this check a cached root would split into itself and an empty name, and the call
    // would answer 1 although nothing was removed.
    if (ProjectNamesEqual(path, kRootProjectPath)) {
        return 0;
    }
    std::string parent;
    std::string name;
    SplitPath(path, parent, name);
    return RemoveSubProject(parent, name);
}

// Both paths must be lower-cased keys. Only entries below oldPath are moved; the project's own
// entry does not start with "<path>/", so RenameProject moves that one itself.
void CProjectTreeCache::RebaseSubtreeKeys(const std::string& oldPath, const std::string& newPath) {
    // Keys below a path sort right after "<path>/", all together.
    const std::string prefix = oldPath + "/";
    // The keys are gathered first because extracting an entry while walking the map would
    // invalidate the iterator standing on it.
    std::vector<std::string> moving;
    for (auto it = m_projects.lower_bound(prefix);
         it != m_projects.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        moving.push_back(it->first);
    }
    for (const std::string& oldKey : moving) {
        // With "$/a" renamed to "$/x", the key "$/a/b" keeps its tail "/b" and becomes "$/x/b".
        const std::string newKey = newPath + oldKey.substr(oldPath.size());
        // Extracting changes the key without moving the project node itself, so the pointers in
        // the parents' sub-project maps stay valid and need no update.
        auto node = m_projects.extract(oldKey);
        node.key() = newKey;
        m_projects.insert(std::move(node));
        if (auto folder = m_workingFolders.extract(oldKey)) {
            m_workingFolders.insert_or_assign(newKey, std::move(folder.mapped()));
        }
    }
}

int CProjectTreeCache::RenameProject(const std::string& path, const CProjectInfo& record) {
    CProjectNode* node = FindProjectNode(path);
    if (node == nullptr) {
        return 0;
    }
    if (ProjectNamesEqual(path, kRootProjectPath)) {
        // The root is named by its path in the file and everywhere else.
        node->record = record;
        node->record.name = kRootProjectPath;
        return 1;
    }
    std::string parentPath;
    std::string oldName;
    SplitPath(path, parentPath, oldName);
    // A name that differs only in letter case, such as "Src" and "SRC", has the same key, so
    // replacing the record is enough and no map changes. Going on would find the project itself
    // under the new name and refuse the rename.
    if (ProjectNamesEqual(oldName, record.name)) {
        node->record = record;
        return 1;
    }
    CProjectNode* parent = FindProjectNode(parentPath);
    const std::string newKeyName = LowerProjectKey(record.name);
    const std::string oldKey = LowerProjectKey(path);
    const std::string newKey = LowerProjectKey(JoinProjectPath(parentPath, record.name));
    // A refused rename changes nothing: a record named like a sibling under its old key
    // would be written twice under one name and merged into the sibling when read back.
    if (parent == nullptr || !IsValidCachedName(record.name) ||
        parent->subProjects.count(newKeyName) != 0 || newKey.size() > kMaxProjectPathLength) {
        return 0;
    }
    // The whole record is replaced, so the project's flags afterwards are those the caller passed
    // in, not the ones it had before.
    node->record = record;
    parent->subProjects.erase(LowerProjectKey(oldName));
    parent->subProjects[newKeyName] = node;
    auto entry = m_projects.extract(oldKey);
    entry.key() = newKey;
    m_projects.insert(std::move(entry));
    if (auto folder = m_workingFolders.extract(oldKey)) {
        m_workingFolders.insert_or_assign(newKey, std::move(folder.mapped()));
    }
    // The descendants still sit under keys that begin with the old path; without this step they
    // could no longer be found by their new paths.
    RebaseSubtreeKeys(oldKey, newKey);
    return 1;
}

int CProjectTreeCache::HasItem(const std::string& project, const std::string& name) const {
    const CProjectNode* node = FindProjectNode(project);
    return node != nullptr && node->items.count(LowerProjectKey(name)) != 0 ? 1 : 0;
}

// "$/a/x.txt" is looked up as "x.txt" in "$/a", and "$/x.txt" as "x.txt" in the root. A path
// without "/" becomes its own project, which the cache normally does not hold, so the answer is 0.
int CProjectTreeCache::HasItemByPath(const std::string& itemPath) const {
    std::string project;
    std::string name;
    SplitPath(itemPath, project, name);
    return HasItem(project, name);
}

CFileItemInfo* CProjectTreeCache::FindItem(const std::string& project, const std::string& name) {
    CProjectNode* node = FindProjectNode(project);
    if (node == nullptr) {
        return nullptr;
    }
    const auto found = node->items.find(LowerProjectKey(name));
    // std::map does not move its elements, so this pointer stays valid while other items are added
    // or removed.
    return found == node->items.end() ? nullptr : &found->second;
}

CFileItemInfo CProjectTreeCache::GetItem(const std::string& project,
                                         const std::string& name) const {
    const CProjectNode* node = FindProjectNode(project);
    if (node == nullptr) {
        return {};
    }
    const auto found = node->items.find(LowerProjectKey(name));
    return found == node->items.end() ? CFileItemInfo{} : found->second;
}

CFileItemInfo CProjectTreeCache::GetItemByPath(const std::string& itemPath) const {
    std::string project;
    std::string name;
    SplitPath(itemPath, project, name);
    return GetItem(project, name);
}

int CProjectTreeCache::GetProjectItems(const std::string& project,
                                       CFileItemInfoArray& items) const {
    const CProjectNode* node = FindProjectNode(project);
    if (node == nullptr) {
        return 0;
    }
    // The array is not cleared, unlike in GetSubProjects: items of several projects can be
    // gathered in one array, and a reused array keeps its old entries.
    for (const auto& [key, item] : node->items) {
        items.push_back(item);
    }
    return 1;
}

int CProjectTreeCache::VisitProjectItems(
    const std::string& project, const std::function<void(const CFileItemInfo&)>& visit) const {
    const CProjectNode* node = FindProjectNode(project);
    if (node == nullptr) {
        return 0;
    }
    for (const auto& [key, item] : node->items) {
        visit(item);
    }
    return 1;
}

int CProjectTreeCache::ChangeProjectItems(const std::string& project,
                                          const std::function<void(CFileItemInfo&)>& change) {
    CProjectNode* node = FindProjectNode(project);
    if (node == nullptr) {
        return 0;
    }
    // The callback gets the stored record itself, but the key beside it is not recomputed. After a
    // change of name the item would still be found only under its old name.
    for (auto& [key, item] : node->items) {
        change(item);
    }
    return 1;
}

int CProjectTreeCache::AddItem(const std::string& project, const std::string& name) {
    CFileItemInfo item;
    item.name = name;
    return AddItemFromFile(project, item);
}

int CProjectTreeCache::AddItemFromFile(const std::string& project, const CFileItemInfo& item) {
    CProjectNode* node = FindProjectNode(project);
    if (node == nullptr || !IsValidItemName(item.name)) {
        return 0;
    }
    // emplace never overwrites: with "README.txt" cached, adding "readme.txt" leaves the first
    // record as it is and returns 0. Replacing a record is the work of UpdateItem.
    return node->items.emplace(LowerProjectKey(item.name), item).second ? 1 : 0;
}

int CProjectTreeCache::UpdateItem(const std::string& project, const std::string& name,
                                  const CFileItemInfo& item) {
    CProjectNode* node = FindProjectNode(project);
    if (node == nullptr) {
        return 0;
    }
    const auto found = node->items.find(LowerProjectKey(name));
    if (found == node->items.end()) {
        return 0;
    }
    // With the same name, letter case aside, the key stays the same and the record is replaced in
    // place. This must come before the duplicate check, which would otherwise find the item itself
    // and refuse the update.
    if (ProjectNamesEqual(item.name, name)) {
        found->second = item;
        return 1;
    }
    // Refused renames change nothing, so that no two records of a project carry one name.
    const std::string newKey = LowerProjectKey(item.name);
    if (!IsValidItemName(item.name) || node->items.count(newKey) != 0) {
        return 0;
    }
    node->items.erase(found);
    node->items.emplace(newKey, item);
    return 1;
}

int CProjectTreeCache::UpdateItemByPath(const std::string& itemPath, const CFileItemInfo& item) {
    std::string project;
    std::string name;
    SplitPath(itemPath, project, name);
    return UpdateItem(project, name, item);
}

int CProjectTreeCache::RemoveItem(const std::string& project, const std::string& name) {
    if (CProjectNode* node = FindProjectNode(project)) {
        node->items.erase(LowerProjectKey(name));
    }
    return 1;
}

int CProjectTreeCache::SetWorkingFolder(const std::string& project, const std::string& folder) {
    const std::string key = LowerProjectKey(project);
    if (FindProjectNode(project) == nullptr) {
        m_workingFolders.erase(key);
        return 0;
    }
    // Trimming comes before the control-character check, so a line break at the end is dropped,
    // not refused: "/work/a" followed by a newline is stored as "/work/a", while a newline in the
    // middle gives 0.
    const std::string trimmed = TrimBlanks(folder);
    // A folder is one line of the cache file and becomes part of local paths.
    if (std::any_of(trimmed.begin(), trimmed.end(), IsControl)) {
        return 0;
    }
    if (trimmed.empty()) {
        // The entry is erased, not stored empty, because GetWorkingFolder takes an entry it finds
        // as the answer. Without one, the project inherits its nearest ancestor's folder again.
        m_workingFolders.erase(key);
    } else {
        m_workingFolders[key] = trimmed;
    }
    return 1;
}

// For "$/A/Src/lib" with only "$/a" mapped to "/w", the climb goes through "$/a/src" to "$/a". The
// three characters of that key are cut from the caller's path, leaving "Src/lib", which is then
// joined to "/w".
std::string CProjectTreeCache::GetWorkingFolder(const std::string& project) const {
    if (FindProjectNode(project) == nullptr) {
        return {};
    }
    std::string current = LowerProjectKey(project);
    if (const auto own = m_workingFolders.find(current); own != m_workingFolders.end()) {
        return own->second;
    }
    const std::string* folder = nullptr;
    // Each round steps up first and looks afterwards, so the root's own entry is still tried
    // before the loop ends.
    while (current != kRootProjectPath) {
        std::string parent;
        std::string name;
        SplitPath(current, parent, name);
        // A path without "/" splits into itself; without this exit the loop would never end.
        if (parent == current) {
            return {};
        }
        current = std::move(parent);
        if (const auto found = m_workingFolders.find(current); found != m_workingFolders.end()) {
            folder = &found->second;
            break;
        }
    }
    if (folder == nullptr) {
        return {};
    }

    // The rest of the path below the ancestor, in the caller's letter case. Each of its
    // components is a cached project name, and is checked again so that the result stays
    // inside the ancestor's folder whatever the path held.
    std::string_view rest = std::string_view(project).substr(current.size());
    while (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    }
    for (std::string_view remaining = rest; !remaining.empty();) {
        const std::size_t slash = remaining.find('/');
        // For the last component slash is npos, and substr then takes all that remains. An empty
        // component, as in "a//b", is not a valid name and gives an empty result.
        if (!IsValidCachedName(remaining.substr(0, slash))) {
            return {};
        }
        remaining =
            slash == std::string_view::npos ? std::string_view{} : remaining.substr(slash + 1);
    }
    std::string base = *folder;
    // "/w/" and "/w" lead to the same base, while the size check keeps a folder of just "/" from
    // becoming empty.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    // The steps below the folder are server names, which take their local forms there.
    return platform::JoinLocalNames(base, rest);
}

// Swapping hands over ownership without moving any node, so the sub-project pointers stay valid;
// other is left with this object's former tree. The layout values are only copied. The file lock,
// the remembered file stamp and the written copies stay with their own objects.
void CProjectTreeCache::TakeTreeFrom(CProjectTreeCache& other) {
    ++m_treeGeneration;
    m_projects.swap(other.m_projects);
    m_workingFolders.swap(other.m_workingFolders);
    m_currentProject.swap(other.m_currentProject);
    m_layout531 = other.m_layout531;
    m_layout52 = other.m_layout52;
    m_layoutBefore7 = other.m_layoutBefore7;
    m_workingFolderOffset = other.m_workingFolderOffset;
}

}  // namespace qst
