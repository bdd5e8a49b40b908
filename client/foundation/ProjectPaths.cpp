/*
 * Makes, checks and empties local folders, takes server project paths under "$/" apart and puts
 * them together, and shows such paths in a project tree. The tree code reduces a path to a project
 * the cache knows, expands the items from the root down, inserting missing ones, and selects the
 * last. While it expands, the ancestors' loaded flags in the cache are set for a time and then put
 * back. Client settings are loaded afresh by the functions that need them. Most failures come back
 * as 0 or an empty result, with a message where the caller passes a string for one.
 */
#include "client/foundation/ProjectPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/LocalCache.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/TextNumbers.h"
#include "client/foundation/UserKeyStore.h"
#include "platform/Folders.h"

namespace qst {
namespace {

// Used for the folders made on the way to a temp folder, so only their owner can enter them.
constexpr mode_t kPrivateFolderMode = 0700;
// The process umask narrows this: with 022 a new folder gets 0755.
constexpr mode_t kFolderMode = 0777;
constexpr int kProjectImage = 0;
constexpr int kProjectSelectedImage = 1;

// Makes every missing folder along the path; true when the whole path is a folder then.
bool MakeFolderTree(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return false;
    }
    // The search starts at 1 so that the leading "/" does not yield an empty folder name: "/a/b"
    // makes "/a" here and "/a/b" after the loop.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        // The result is ignored because mkdir also fails for a folder that is already there; the
        // check at the end decides.
        mkdir(path.substr(0, slash).c_str(), mode);
    }
    mkdir(path.c_str(), mode);
    return FolderExists(path);
}

// "/a//" becomes "/a"; a lone "/" is kept, since removing it would turn the root into an empty
// path.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Deletes what the open folder holds. Entries are looked at without following links, and
// folders are entered only through descriptors opened with O_NOFOLLOW, so a link is
// removed as a link and nothing outside the folder is touched.
void DeleteFolderContent(int folderFd) {
    // closedir closes the descriptor that the listing was opened on, so the listing gets a
    // duplicate and folderFd stays usable for the calls below.
    const int listFd = dup(folderFd);
    if (listFd < 0) {
        return;
    }
    DIR* listing = fdopendir(listFd);
    if (listing == nullptr) {
        close(listFd);
        return;
    }
    // The names are gathered first, so nothing is deleted while the folder is being read, and the
    // listing is closed before the recursion, which leaves one open descriptor per level.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(listing);

    for (const std::string& name : names) {
        struct stat info {};
        if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            unlinkat(folderFd, name.c_str(), 0);
            continue;
        }
        // A read-only sub-folder would keep its entries; it goes anyway, like its files.
        if ((info.st_mode & S_IRWXU) != S_IRWXU) {
            // Only the owner's bits are added: 0555 becomes 0755. The mask drops the file type
            // bits, which are no part of a mode to set.
            fchmodat(folderFd, name.c_str(), (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
        }
        const int childFd =
            openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd >= 0) {
            DeleteFolderContent(childFd);
            close(childFd);
        }
        // Tried even when the folder could not be opened, as an empty one can still go.
        // AT_REMOVEDIR refuses a folder that still has entries, so a failed deletion further down
        // leaves its parents in place too.
        unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
    }
}

// Looks at direct children only, in sibling order; among equal names the first one wins.
TreeItemId FindChildItem(const IProjectTreeView& tree, TreeItemId parent, std::string_view text) {
    for (TreeItemId child = tree.GetChildItem(parent); child != kNoTreeItem;
         child = tree.GetNextSiblingItem(child)) {
        if (ProjectNamesEqual(tree.GetItemText(child), text)) {
            return child;
        }
    }
    return kNoTreeItem;
}

// Puts the fetched flags of the ancestors back however the expansion ends.
class TreeFillState {
public:
    TreeFillState(CProjectTreeCache& cache, CStringArray ancestors)
        : m_cache(cache), m_ancestors(std::move(ancestors)) {
        // The flags must be read before they are marked, or the destructor would put back the
        // marks instead of the earlier state.
        CollectProjectTreeLoadedFlags(m_ancestors, m_cache, m_saved);
        MarkProjectTreesLoaded(m_ancestors, m_cache);
    }
    ~TreeFillState() { RestoreProjectTreeLoadedFlags(m_ancestors, m_cache, m_saved); }
    TreeFillState(const TreeFillState&) = delete;
    TreeFillState& operator=(const TreeFillState&) = delete;

private:
    // Held by reference, so the cache must outlive this object.
    CProjectTreeCache& m_cache;
    CStringArray m_ancestors;
    // Entry i belongs to entry i of m_ancestors, which is why the object keeps its own copy of the
    // list.
    std::vector<int> m_saved;
};

}  // namespace

// Gives 1 when the folder exists at the end, whether or not it had to be made, and 0 for an empty
// path.
int EnsureFolderPath(const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    if (path == "/") {
        return 1;
    }
    return MakeFolderTree(WithoutTrailingSlashes(path), kFolderMode) ? 1 : 0;
}

int IsFullLocalPath(const std::string& path) {
    return !path.empty() && path.front() == '/' ? 1 : 0;
}

// "/a/b.txt" gives "/a" and "b.txt", and "/b" gives "/" and "b". Without a slash both results are
// the whole path. The folder is written before the name is read, so path and folder must be
// different strings.
void SplitLocalFilePath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = path;
        name = path;
        return;
    }
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

void GetModuleFolderAndName(std::string& folder, std::string& name) {
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink adds no terminating zero, so the text is built from the returned length. On failure
    // the path is empty, and so are both results.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    const std::string path =
        length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : "";
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
        return;
    }
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// Empties the folder but keeps the folder itself. The 1 says that it could be opened, not that
// every entry went: DeleteFolderContent passes over what it cannot delete.
int DeleteFolderTree(const std::string& folder) {
    // A trailing "/" would make open follow a link, and the root is never emptied.
    const std::string path = WithoutTrailingSlashes(folder);
    if (path.empty() || path == "/" || path.size() >= PATH_MAX) {
        return 0;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    DeleteFolderContent(fd);
    close(fd);
    return 1;
}

// Tries the configured folder first, then the fallback under the application data folder. A result
// of 1 comes with a usable path in folder; with 0 it stays empty.
int ValidateTempFolder(std::string& folder, IMessageBoxPrompt* prompt) {
    folder.clear();
    CClientSettings settings = CClientSettings::Loaded();
    const std::string configured = settings.GetTempDirectory();

    if (!configured.empty() && configured.size() < PATH_MAX) {
        struct stat info {};
        if (stat(configured.c_str(), &info) != 0) {
            // Only a missing folder is made. Any other failure, such as a denied search or a file
            // in the middle of the path, leads to the fallback.
            if (errno == ENOENT &&
                MakeFolderTree(WithoutTrailingSlashes(configured), kPrivateFolderMode)) {
                folder = configured;
                return 1;
            }
        } else if (S_ISDIR(info.st_mode)) {
            // The folder must take new entries: make a probe folder in it and remove it.
            std::string probe = WithoutTrailingSlashes(configured);
            // For the root the slash is already there; "/tmp" needs one added.
            probe += (probe.back() == '/' ? "" : "/");
            probe += kTempProbeFolderName;
            probe += "XXXXXX";
            // mkdtemp writes the final name over the six X characters, so it needs a writable
            // buffer that ends in a zero.
            std::vector<char> name(probe.begin(), probe.end());
            name.push_back('\0');
            if (mkdtemp(name.data()) != nullptr) {
                rmdir(name.data());
                folder = configured;
                return 1;
            }
        }
    }

    const std::string appData = platform::AppDataFolder();
    if (appData.empty()) {
        return 0;
    }
    const std::string fallback = WithoutTrailingSlashes(appData) + (appData == "/" ? "" : "/") +
                                 kMakerFolderName + "/" + kProductFolderName + "/temp";
    if (!FolderExists(fallback)) {
        struct stat info {};
        // When stat succeeds here, something other than a folder holds the name, and no folder can
        // be made in its place.
        if (stat(fallback.c_str(), &info) == 0 || !MakeFolderTree(fallback, kPrivateFolderMode)) {
            return 0;
        }
    }
    folder = fallback;
    // With nothing configured the fallback is the normal choice, so nothing is shown or saved.
    if (!configured.empty()) {
        if (prompt != nullptr) {
            prompt->ShowMessageBox("The folder " + configured +
                                       " for temp files specified in options is not "
                                       "available.\nThe system uses " +
                                       fallback + " as the temp folder.",
                                   MessageBoxIcon::information, MessageBoxButtons::ok);
        }
        // Clearing the setting makes later runs go straight to the fallback. This happens without
        // a prompt as well.
        settings.SetTempDirectory("");
        // The fallback serves this run either way; the user learns why the question will
        // come again.
        std::string message;
        if (settings.SaveToRegistry(message) == 0 && prompt != nullptr) {
            prompt->ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
        }
    }
    return 1;
}

// "$/a/" and "/b/" give "$/a/b"; an empty project, "$" or "$/" with "b" gives "$/b". Slashes
// inside the name stay, so "b/c" adds two steps.
std::string JoinServerPath(const std::string& project, const std::string& name) {
    std::string parent = TrimBlanks(project);
    while (!parent.empty() && parent.back() == '/') {
        parent.pop_back();
    }
    const std::size_t first = name.find_first_not_of('/');
    // A name that is empty or all slashes adds no step, and the result then ends in "/": "$/a"
    // becomes "$/a/".
    const std::string step = first == std::string::npos
                                 ? std::string()
                                 : name.substr(first, name.find_last_not_of('/') - first + 1);
    return (parent.empty() || parent == "$" ? std::string("$") : parent) + "/" + step;
}

// "$/a/b" gives "$/a" and "b"; "$/a" gives the root path and "a". The root gives itself as parent
// and an empty name, which callers that climb must use as their stop. Without a slash the parent
// is empty.
void SplitItemPath(const std::string& path, std::string& parent, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        parent.clear();
        name = path;
        return;
    }
    name = path.substr(slash + 1);
    parent = path.substr(0, slash);
    if (parent == "$") {
        parent = kRootProjectPath;
    }
}

// Differs from SplitItemPath for a path without a slash, whose parent is the root here rather than
// empty.
std::string GetParentProjectPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return kRootProjectPath;
    }
    std::string parent = path.substr(0, slash);
    return parent == "$" ? std::string(kRootProjectPath) : parent;
}

// A path that ends in "/", as the root does, has no last name and gives the root path instead.
std::string GetProjectItemName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string(kRootProjectPath) : name;
}

// Lists the ancestors from the root down, without the path itself: "$/a/b" gives "$/" and "$/a".
// The root has none.
void GetAncestorProjectPaths(const std::string& path, CStringArray& ancestors) {
    ancestors.clear();
    if (path == kRootProjectPath) {
        return;
    }
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string ancestor = path.substr(0, slash);
        ancestors.push_back(ancestor == "$" ? std::string(kRootProjectPath) : ancestor);
    }
}

// Climbs one parent at a time and gives the first that the cache has. The path itself is not
// tried, so a caller that would accept it must ask the cache first.
std::string FindNearestCachedProject(const std::string& path, const CProjectTreeCache& cache) {
    std::string current = path;
    for (;;) {
        std::string parent;
        std::string name;
        SplitItemPath(current, parent, name);
        if (!parent.empty() && cache.HasProject(parent)) {
            return parent;
        }
        // The root is its own parent, so without the second test the loop would never end when the
        // cache lacks the root.
        if (parent.empty() || parent == current) {
            return kRootProjectPath;
        }
        current = std::move(parent);
    }
}

int ListContainsName(const std::string& list, const std::string& name) {
    std::string_view rest = list;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // Without a further comma, or with one at the very front, the whole rest is compared as a
        // single name and the walk ends.
        if (comma == std::string_view::npos || comma == 0) {
            return ProjectNamesEqual(rest, name) ? 1 : 0;
        }
        if (ProjectNamesEqual(rest.substr(0, comma), name)) {
            return 1;
        }
        rest.remove_prefix(comma + 1);
    }
}

int StoreAutoRefreshOption(int value, std::string& message) {
    // Starting from the loaded settings lets the save carry the other options along with the
    // changed one.
    CClientSettings settings = CClientSettings::Loaded();
    settings.SetAutoRefreshOption(value);
    return settings.SaveToRegistry(message);
}

int ShouldShowCommandDialog(int type, bool fromTree, bool shiftDown) {
    // The test relies on these two being the lowest and highest command numbers; a type outside
    // them gets no dialog, even with Shift down.
    if (type < kDialogCommandOther || type > kDialogCommandDeploy) {
        return 0;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    const TreeCommandDialogFlags tree = settings.GetTreeCommandDialogFlags();
    const ListCommandDialogFlags list = settings.GetListCommandDialogFlags();
    switch (type) {
        case kDialogCommandGetLatest:
            // The two flag sets are read differently: a tree flag counts when it is not 0, a list
            // flag only when it is exactly 1.
            if (fromTree ? tree.getLatest != 0 : list.getLatest == 1) {
                return 1;
            }
            break;
        case kDialogCommandCheckOut:
            if (fromTree ? tree.checkOut != 0 : list.checkOut == 1) {
                return 1;
            }
            break;
        case kDialogCommandUndoCheckOut:
            if (fromTree ? tree.undoCheckOut != 0 : list.undoCheckOut == 1) {
                return 1;
            }
            break;
        case kDialogCommandEditAndView:
            if (fromTree) {
                // Leaves before the Shift test, so from the tree this command shows no dialog at
                // all.
                return 0;
            }
            if (list.editAndView == 1) {
                return 1;
            }
            break;
        default:
            break;
    }
    // Reached when the command's own flag is off or it has none here; Shift then asks for the
    // dialog.
    return shiftDown ? 1 : 0;
}

// Finds the item of a path and inserts each missing step on the way, so a lookup can change the
// tree. A failure halfway leaves the items already inserted.
TreeItemId FindProjectTreeItem(const std::string& path, TreeItemId rootItem,
                               IProjectTreeView& tree) {
    if (path == kRootProjectPath) {
        return rootItem;
    }
    std::string_view rest = path;
    // Skips the "$/" prefix. The minimum keeps a shorter text such as "$" within bounds; it leaves
    // nothing to walk and gives rootItem.
    rest.remove_prefix(std::min<std::size_t>(2, rest.size()));
    TreeItemId current = rootItem;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string component(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // Doubled and trailing slashes give empty components, which name no item.
        if (component.empty()) {
            continue;
        }
        TreeItemId child = FindChildItem(tree, current, component);
        if (child == kNoTreeItem) {
            tree.InsertItem(current, component, kProjectImage, kProjectSelectedImage);
            // The insertion is checked by searching again, which also gives the new item's id.
            child = FindChildItem(tree, current, component);
            if (child == kNoTreeItem) {
                return kNoTreeItem;
            }
        }
        current = child;
    }
    return current;
}

std::string GetProjectPathOfTreeItem(const IProjectTreeView& tree, TreeItemId item) {
    if (item == kNoTreeItem) {
        return {};
    }
    const TreeItemId root = tree.GetRootItem();
    if (item == root) {
        return kRootProjectPath;
    }
    std::vector<std::string> names;
    // Climbs from the item, so the names arrive last first and are joined in reverse below.
    for (TreeItemId current = item; current != kNoTreeItem && current != root;
         current = tree.GetParentItem(current)) {
        names.push_back(tree.GetItemText(current));
    }
    std::string path = kRootProjectPath;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        // The root path already ends in a slash, so only later names need one: "$/", "$/a",
        // "$/a/b".
        if (path.back() != '/') {
            path += '/';
        }
        path += *name;
    }
    return path;
}

// Expands the root and then each prefix in turn: "$/a/b" expands "$/", "$/a" and "$/a/b", or stops
// at "$/a" without includeLast. For the root without includeLast nothing is expanded.
void ExpandProjectTreeToPath(const std::string& path, TreeItemId rootItem, IProjectTreeView& tree,
                             bool includeLast, int autoRefreshOption) {
    std::string target = path;
    if (!includeLast) {
        if (path == kRootProjectPath) {
            return;
        }
        std::string name;
        SplitItemPath(path, target, name);
    }
    tree.Expand(rootItem, autoRefreshOption);
    std::string prefix = kRootProjectPath;
    // The first name starts after "$/".
    std::size_t position = 2;
    while (prefix != target) {
        // No further slash means that this round handles the whole target and is the last.
        const std::size_t slash =
            position < target.size() ? target.find('/', position) : std::string::npos;
        prefix = slash == std::string::npos ? target : target.substr(0, slash);
        const TreeItemId item = FindProjectTreeItem(prefix, rootItem, tree);
        if (item == kNoTreeItem) {
            return;
        }
        tree.Expand(item, autoRefreshOption);
        if (slash == std::string::npos) {
            return;
        }
        position = slash + 1;
    }
}

void CollectProjectTreeLoadedFlags(const CStringArray& paths, const CProjectTreeCache& cache,
                                   std::vector<int>& flags) {
    // The flags are appended, so the vector must come in empty for its indexes to match the paths.
    for (const std::string& path : paths) {
        flags.push_back(cache.IsProjectTreeLoaded(path));
    }
}

void RestoreProjectTreeLoadedFlags(const CStringArray& paths, CProjectTreeCache& cache,
                                   const std::vector<int>& flags) {
    // Stops at the shorter list, so a path without a saved flag keeps its present one.
    for (std::size_t i = 0; i < paths.size() && i < flags.size(); ++i) {
        if (flags[i] != 0) {
            cache.SetProjectTreeLoaded(paths[i]);
        } else {
            cache.ClearProjectTreeLoaded(paths[i]);
        }
    }
}

void MarkProjectTreesLoaded(const CStringArray& paths, CProjectTreeCache& cache) {
    for (const std::string& path : paths) {
        cache.SetProjectTreeLoaded(path);
    }
}

void FillProjectTreeCtrlAt(CProjectTreeCache& cache, IProjectTreeView& tree,
                           const std::string& path, bool includeTarget, int autoRefreshOption) {
    // A path the cache lacks is replaced by its nearest cached ancestor, so the expansion and the
    // selection both work on that project.
    const std::string project =
        cache.HasProject(path) ? path : FindNearestCachedProject(path, cache);
    const TreeItemId root = tree.GetRootItem();
    CStringArray ancestors;
    GetAncestorProjectPaths(project, ancestors);
    {
        // The inner block ends this object's life before the selection, so SelectItem runs with
        // the ancestors' real flags back in the cache.
        const TreeFillState state(cache, ancestors);
        std::string target = project;
        if (!includeTarget) {
            std::string name;
            SplitItemPath(project, target, name);
        }
        // The target itself is expanded only if it counts as loaded. Without includeTarget it is
        // the project's parent, one of the ancestors just marked, so it does; with includeTarget
        // the project's own flag decides.
        ExpandProjectTreeToPath(target, root, tree, cache.IsProjectTreeLoaded(target) != 0,
                                autoRefreshOption);
    }
    // Without includeTarget the project may not have an item yet; this lookup inserts it so that
    // it can be selected.
    if (const TreeItemId item = FindProjectTreeItem(project, root, tree); item != kNoTreeItem) {
        tree.SelectItem(item);
    }
}

void FillProjectTreeCtrl(CProjectTreeCache& cache, IProjectTreeView& tree, bool includeTarget,
                         int autoRefreshOption) {
    FillProjectTreeCtrlAt(cache, tree, cache.GetCurrentProject(), includeTarget, autoRefreshOption);
}

// Gives 0 only when the cache file cannot be locked. Trouble with reading or saving still gives 1,
// with a usable tree in memory and the trouble told in message.
int LoadProjectTreeCache(CProjectTreeCache& cache, int& newFile, std::string& message) {
    newFile = 0;
    if (!cache.LockCacheFile(message)) {
        return 0;
    }
    // Asked before the save below, which writes the file.
    newFile = cache.IsCacheFileNew();
    std::string note;
    std::string reloadMessage;
    if (!cache.Reload(0, reloadMessage)) {
        if (cache.IsCacheFileUnreadable()) {
            // What the file held is kept under another name before a fresh tree replaces
            // it; a file that cannot even be moved is left alone and not overwritten.
            std::string keptAs;
            std::string asideMessage;
            if (cache.SetAsideCacheFile(keptAs, asideMessage)) {
                note = "The directory cache file could not be read (" + reloadMessage +
                       "); it was kept as " + keptAs + " and a new one was started.";
            } else {
                note = "The directory cache file could not be read (" + reloadMessage +
                       ") and is left as it is: " + asideMessage;
            }
        }
        // Any failed reload starts from a reset cache, but only an unreadable file leaves a note
        // for the user.
        cache.Reset();
    }
    std::string saveMessage;
    // A note about reading takes precedence; the save's own error is told only when there is none.
    if (!cache.SaveCacheFile(saveMessage) && note.empty()) {
        note = saveMessage;
    }
    // No path returns between the lock and this call, so the file is closed after failed reads and
    // saves as well.
    cache.CloseCacheFile();
    message = note.empty() ? std::string(kTextCompleted) : note;
    return 1;
}

}  // namespace qst
