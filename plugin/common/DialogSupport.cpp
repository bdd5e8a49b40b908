/*
 * Gives the plug-in dialogs their logic apart from windows: help topics, folder walks, path
 * checks, sorting and project working folders. The process-wide state is the help viewer and file
 * path, which ShowHelpTopicForDialog reads, the noted host window, and a flag that limits the
 * project-tree cache to one load. The walk that lists files and the walk that counts them both
 * classify entries through KindOf, so they treat links alike. Functions that take a cache work on
 * the caller's object.
 */
#include "plugin/common/DialogSupport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "plugin/common/ProjectTreeLookup.h"

namespace qst {
namespace {

// The longest search pattern of a folder walk.
constexpr std::size_t kMaxPatternLength = 259;

struct HelpTopicRow {
    unsigned id;
    int topic;
};

constexpr HelpTopicRow kHelpTopics[] = {
    {1001, 3471}, {1002, 343},  {1003, 344},  {1008, 3243}, {1009, 3491},  {1011, 3492},
    {1012, 3493}, {1017, 3234}, {1018, 3233}, {1019, 3234}, {1020, 3235},  {1049, 3102},
    {1050, 3101}, {1051, 377},  {1058, 345},  {1060, 3241}, {1061, 32421}, {1062, 3121},
    {1067, 376},  {1068, 3121}, {1070, 360},  {1078, 3601}, {1079, 3601},  {1124, 348},
    {1125, 304},  {1126, 3041}, {6000, 106},
};
// Kept out of the table because its topic depends on the sub-kind as well as the id.
constexpr unsigned kYesNoAllDialog = 1083;

std::mutex g_helpLock;
IHelpViewer* g_helpViewer = nullptr;
std::string g_helpFilePath = "QSTVHelp.chm";

// One flag for the process, not one per cache object.
std::atomic<bool> g_cacheLoaded{false};
std::atomic<HostWindow> g_hostWindow{nullptr};

enum class EntryKind { file, folder, skipped };

// A link to a folder is neither walked into nor listed as a file.
EntryKind KindOf(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, where stat would report its target. An entry that vanished
    // since the folder was read fails here and is skipped.
    if (lstat(path.c_str(), &info) != 0) {
        return EntryKind::skipped;
    }
    if (S_ISDIR(info.st_mode)) {
        return EntryKind::folder;
    }
    if (S_ISLNK(info.st_mode)) {
        struct stat target {};
        // A link whose target is missing makes stat fail and so counts as a file; only a link that
        // leads to a folder is skipped.
        return stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode) ? EntryKind::skipped
                                                                           : EntryKind::file;
    }
    return EntryKind::file;
}

// Ends the folder with a separator without doubling one: "/a" gives "/a/", and "/" stays "/".
std::string FolderPrefix(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

void CollectInto(const std::string& folder, std::vector<std::string>& files) {
    const std::string prefix = FolderPrefix(folder);
    // A folder that cannot be opened adds nothing, and the walk goes on with its siblings.
    DIR* dir = opendir(prefix.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    // Closed before the recursion, so the walk holds one directory open at a time however deep the
    // tree is.
    closedir(dir);
    // readdir promises no order; sorting makes the result repeatable. Files and sub-folders are
    // sorted together, so the contents of a folder "b" come between the files "a" and "c".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        const EntryKind kind = KindOf(path);
        if (kind == EntryKind::folder) {
            // The 3 stands for "*.*". A path of 255 characters gives 255 + 1 + 3 = 259 and is
            // walked; one of 256 is skipped with all below it.
            if (FolderPrefix(path).size() + 3 <= kMaxPatternLength) {
                CollectInto(path, files);
            }
        } else if (kind == EntryKind::file) {
            files.push_back(path);
        }
    }
}

}  // namespace

int HelpTopicForDialog(unsigned id, int subKind) {
    if (id == kYesNoAllDialog) {
        static constexpr int kTopics[] = {518, 519, 521};
        // Sub-kinds 0, 1 and 2 pick 518, 519 and 521; other values have no topic. The sub-kind is
        // ignored for other dialog ids.
        return subKind >= 0 && subKind <= 2 ? kTopics[subKind] : 0;
    }
    for (const HelpTopicRow& row : kHelpTopics) {
        if (row.id == id) {
            return row.topic;
        }
    }
    return 0;
}

void NoteHostWindow(HostWindow window) {
    // A null is ignored, so a call that names no window does not wipe out the one noted earlier.
    if (window != nullptr) {
        g_hostWindow.store(window);
    }
}

HostWindow NotedHostWindow() {
    return g_hostWindow.load();
}

void SetHelpViewer(IHelpViewer* viewer) {
    std::lock_guard guard(g_helpLock);
    g_helpViewer = viewer;
}

void SetHelpFilePath(const std::string& path) {
    std::lock_guard guard(g_helpLock);
    g_helpFilePath = path;
}

const std::string& GetHelpFilePath() {
    return g_helpFilePath;
}

int ShowHelpTopicForDialog(unsigned id, HostWindow owner, int subKind) {
    const int topic = HelpTopicForDialog(id, subKind);
    // Held while the viewer runs, so replacing the viewer waits until the call has ended. For the
    // same reason OpenHelpTopic must not call SetHelpViewer or SetHelpFilePath, which take this
    // lock. The viewer is called even for topic 0.
    std::lock_guard guard(g_helpLock);
    if (g_helpViewer != nullptr) {
        g_helpViewer->OpenHelpTopic(g_helpFilePath, topic, owner);
    }
    return topic;
}

bool CollectFolderFiles(const std::string& folder, std::vector<std::string>& files) {
    // The pattern a folder search would use: the folder, a separator and "*.*".
    if (FolderPrefix(folder).size() + 3 > kMaxPatternLength) {
        return false;
    }
    // Only the length test gives false; a folder that cannot be read still returns true with
    // nothing added.
    CollectInto(folder, files);
    return true;
}

bool SetProjectWorkingFolder(CProjectTreeCache& cache, const std::string& projectPath,
                             const std::string& folder) {
    if (!cache.GetWorkingFolder(projectPath).empty()) {
        return true;
    }
    std::string message;
    if (!cache.LockCacheFile(message)) {
        return false;
    }
    // From here on the cache file is locked, so each way out has to pass through CloseCacheFile.
    if (!cache.ReadHeader(message)) {
        cache.CloseCacheFile();
        return false;
    }
    cache.SetWorkingFolder(projectPath, folder);
    const bool written = cache.RewriteWorkingFolders(message) != 0;
    cache.CloseCacheFile();
    return written;
}

int CProjectTreeHelper::CountLocalFiles(const std::string& folder, bool recursive) {
    std::string path = folder;
    if (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // The limit here is on the path without separator or pattern, so up to 259 characters are
    // counted, a little more than CollectFolderFiles accepts. A longer sub-folder adds 0 to the
    // total.
    if (path.empty() || path.size() >= 260) {
        return 0;
    }
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return 0;
    }
    // Sub-folders are put aside and counted after closedir, so the recursion does not pile up open
    // directories.
    std::vector<std::string> folders;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string child = FolderPrefix(path) + name;
        const EntryKind kind = KindOf(child);
        if (kind == EntryKind::folder) {
            folders.push_back(child);
        } else if (kind == EntryKind::file) {
            ++count;
        }
    }
    closedir(dir);
    if (recursive) {
        for (const std::string& child : folders) {
            count += CountLocalFiles(child, true);
        }
    }
    return count;
}

int CProjectTreeHelper::CountCachedProjectFiles(const CProjectTreeCache& cache,
                                                const std::string& projectPath, bool recursive) {
    CFileItemInfoArray items;
    cache.GetProjectItems(projectPath, items);
    int count = static_cast<int>(items.size());
    if (recursive) {
        CProjectInfoArray subProjects;
        cache.GetSubProjects(projectPath, subProjects);
        for (const CProjectInfo& sub : subProjects) {
            // The root already ends in "/", so a sub-project "a" becomes "$/a" there, while below
            // "$/a" a sub-project "b" becomes "$/a/b".
            const std::string child =
                projectPath == "$/" ? "$/" + sub.name : projectPath + "/" + sub.name;
            count += CountCachedProjectFiles(cache, child, true);
        }
    }
    return count;
}

// Blanks go first, then separators, so " /home/user// " gives "/home/user" and "//" gives "/". A
// text of blanks alone gives an empty folder.
std::string NormalisePickStartFolder(const std::string& start) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t first = 0;
    std::size_t last = start.size();
    while (first < last && blank(start[first])) {
        ++first;
    }
    while (last > first && blank(start[last - 1])) {
        --last;
    }
    std::string folder = start.substr(first, last - first);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

bool CheckLocalFolderPath(const std::string& folder, std::string& message) {
    const bool control = std::any_of(folder.begin(), folder.end(), [](char c) {
        // The cast matters where char is signed: bytes of non-ASCII UTF-8 letters would be
        // negative there and pass for control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (folder.empty() || folder.front() != '/' || control) {
        message = kTextFolderNotFullPath;
        return false;
    }
    // The message is overwritten on success too, so callers must go by the return value, not by an
    // empty message.
    message = "Completed";
    return true;
}

// Sorts pairs of value and old index, then splits them again: values 30, 10, 30 become 10, 30, 30
// with order 1, 0, 2. The stable sort keeps the two 30s in their old order.
void SortWithIndex(std::vector<unsigned>& values, std::vector<unsigned>& order) {
    order.clear();
    for (unsigned i = 0; i < values.size(); ++i) {
        order.push_back(i);
    }
    std::vector<std::pair<unsigned, unsigned>> pairs;
    for (unsigned i = 0; i < values.size(); ++i) {
        pairs.emplace_back(values[i], i);
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        values[i] = pairs[i].first;
        order[i] = pairs[i].second;
    }
}

// "$/a/b" adds "$/" and "$/a". The path itself is not added unless it ends in "/", and a text
// without "/" adds nothing.
void SplitAncestorPaths(const std::string& serverPath, std::vector<std::string>& ancestors) {
    for (std::size_t slash = serverPath.find('/'); slash != std::string::npos;
         slash = serverPath.find('/', slash + 1)) {
        const std::string before = serverPath.substr(0, slash);
        ancestors.push_back(before == "$" ? std::string("$/") : before);
    }
}

bool CProjectTreeHelper::LoadProjectTreeCacheOnce(CProjectTreeCache& cache, int& created,
                                                  std::string& message) {
    created = 0;
    // The exchange sets the flag before the load, so of several callers just one loads. The others
    // get true with created 0, without waiting for that load.
    if (g_cacheLoaded.exchange(true)) {
        return true;
    }
    int newFile = 0;
    if (LoadProjectTreeCache(cache, newFile, message) == 0) {
        // Not tried again for the rest of the process; the cache stays as it is.
        cache.Reset();
        return true;
    }
    // The engine's login made and read the file already, so a cache that still holds
    // nothing below the root is new as far as the caller is concerned.
    CProjectInfoArray subProjects;
    CFileItemInfoArray items;
    cache.GetSubProjects("$/", subProjects);
    cache.GetProjectItems("$/", items);
    // created is 1 when the load reports a new file, or when the root has neither sub-projects nor
    // files.
    created = newFile != 0 || (subProjects.empty() && items.empty()) ? 1 : 0;
    return true;
}

}  // namespace qst
