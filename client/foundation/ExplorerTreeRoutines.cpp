/*
 * Keeps the project tree view, the project cache with its file, and the local file statuses in
 * step. Changes to the cache file follow one pattern: lock, read what the file holds, apply the
 * change, save, close, with the close reached on each path once the lock is held. The tree
 * routines only read the cache and rebuild items from it, so a change has to be in the cache
 * before the tree is refreshed. File statuses are worked out from the project's working folder,
 * using what is already known of freshly written copies before looking at the disk.
 */
#include "client/foundation/ExplorerTreeRoutines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/WrittenCopies.h"
#include "platform/LocalNames.h"
#include "platform/TempFolder.h"

namespace qst {
namespace {

// Tries for a free name of a visual compare's temporary file.
constexpr int kDiffTempNameTries = 1000;

// A parent that already ends in a slash gets no second one: "a/" and "a" with "b" both give "a/b".
std::string SubProjectPath(const std::string& parent, const std::string& name) {
    return parent.ends_with('/') ? parent + name : parent + "/" + name;
}

int SetCloakedInCache(CProjectTreeCache& cache, const std::string& path, bool cloaked,
                      const FailureLineSink& failure) {
    std::string message;
    if (!cache.LockCacheFile(message)) {
        failure(message);
        return 0;
    }
    // Reading again under the lock puts the mark on what the file holds now, not on an older
    // picture in memory that the save would write back.
    if (!cache.Reload(1, message)) {
        failure(kTextFailedToLoadCache);
        // Saving is still tried: the cache refuses by itself to write over a file it could
        // not read. The failure to load is what the user is told.
        static_cast<void>(cache.SaveCacheFile(message));
        cache.CloseCacheFile();
        return 0;
    }
    if (cloaked) {
        cache.CloakProject(path);
    } else {
        cache.UncloakProject(path);
    }
    const int saved = cache.SaveCacheFile(message);
    // The file is closed before any failure is reported, so the lock is not held while the sink
    // runs.
    cache.CloseCacheFile();
    if (!saved) {
        failure(message);
    }
    return saved ? 1 : 0;
}

}  // namespace

int GetProjectImageIndex(const std::string& path, const CProjectTreeCache& cache) {
    const CProjectInfo project = cache.GetProjectInfo(path);
    // The combined case has to be tested first, since either single test below would also match
    // it. Callers use the returned index and the one after it as a pair of images.
    if (project.cloaked && project.webProject) {
        return kProjectImageMarkedCloaked;
    }
    if (project.cloaked) {
        return kProjectImageCloaked;
    }
    if (project.webProject) {
        return kProjectImageMarked;
    }
    return kProjectImagePlain;
}

void DeleteTreeItemChildren(IEditableProjectTree& tree, TreeItemId item) {
    // Asks for the first child anew each time, because a deleted item cannot be used to find its
    // sibling. The loop ends only because each DeleteItem removes the child just found.
    for (TreeItemId child = tree.GetChildItem(item); child != kNoTreeItem;
         child = tree.GetChildItem(item)) {
        tree.DeleteItem(child);
    }
}

// Works depth first, calling itself for each subproject with the item just inserted as the parent.
// A path whose subprojects the cache cannot give adds nothing.
void InsertSubProjectTreeItems(IProjectTreeView& tree, const CProjectTreeCache& cache,
                               const std::string& path, TreeItemId item) {
    CProjectInfoArray subProjects;
    if (!cache.GetSubProjects(path, subProjects)) {
        return;
    }
    for (const CProjectInfo& sub : subProjects) {
        const std::string subPath = SubProjectPath(path, sub.name);
        const int image = GetProjectImageIndex(subPath, cache);
        const TreeItemId child = tree.InsertItem(item, sub.name, image, image + 1);
        // Without an item to hang them from, the projects below this one are left out; its
        // siblings are still inserted.
        if (child != kNoTreeItem) {
            InsertSubProjectTreeItems(tree, cache, subPath, child);
        }
    }
}

void RefreshProjectTreeItem(IEditableProjectTree& tree, const CProjectTreeCache& cache,
                            const std::string& path) {
    const TreeItemId item = FindProjectTreeItem(path, tree.GetRootItem(), tree);
    if (item == kNoTreeItem) {
        return;
    }
    // The old children go first, or the insertion below would list them twice. The item itself
    // stays and gets its images set again, as its marks may have changed.
    DeleteTreeItemChildren(tree, item);
    const int image = GetProjectImageIndex(path, cache);
    tree.SetItemImages(item, image, image + 1);
    InsertSubProjectTreeItems(tree, cache, path, item);
}

int SyncProjectTreeCacheFile(CProjectTreeCache& cache, std::string& message) {
    if (!cache.LockCacheFile(message)) {
        return 0;
    }
    const int reloaded = cache.Reload(1, message);
    // The save has a message of its own so that it cannot overwrite the reason for a failed
    // reload. The save is tried in either case, but a failed reload alone makes the result 0.
    std::string saveMessage;
    const int saved = cache.SaveCacheFile(saveMessage);
    cache.CloseCacheFile();
    if (!reloaded) {
        return 0;
    }
    message = saveMessage;
    return saved ? 1 : 0;
}

int CloakProjectInCache(CProjectTreeCache& cache, const std::string& path,
                        const FailureLineSink& failure) {
    return SetCloakedInCache(cache, path, true, failure);
}

int UncloakProjectInCache(CProjectTreeCache& cache, const std::string& path,
                          const FailureLineSink& failure) {
    return SetCloakedInCache(cache, path, false, failure);
}

int SetWorkingFolderInCache(CProjectTreeCache& cache, const std::string& project,
                            const std::string& folder, const FailureLineSink& failure) {
    // Set in memory before the file is touched, so the folder applies to this client even if the
    // lock fails.
    cache.SetWorkingFolder(project, folder);
    std::string message;
    if (!cache.LockCacheFile(message)) {
        failure(message);
        return 0;
    }
    if (!cache.ReadHeader(message)) {
        failure(kTextFailedToLoadCache);
        cache.CloseCacheFile();
        return 0;
    }
    // Set again because the header has just been read from the file, and its folders must not
    // displace the new one. The reload further down needs the same.
    cache.SetWorkingFolder(project, folder);
    int written = cache.RewriteWorkingFolders(message);
    if (!written) {
        // A file of an older layout keeps its working folders among the projects: it is
        // read and written whole instead.
        if (cache.Reload(1, message)) {
            cache.SetWorkingFolder(project, folder);
            written = cache.SaveCacheFile(message);
        }
    }
    cache.CloseCacheFile();
    // By now the message is that of the last step tried, which may be the rewrite, the reload or
    // the full save.
    if (!written) {
        failure(message);
        return 0;
    }
    return 1;
}

void LoadProjectFileItems(CProjectTreeCache& cache, const std::string& loggedInUser) {
    const std::string project = cache.GetCurrentProject();
    // The folder gets a closing slash here because names are simply appended to it below.
    std::string folder = cache.GetWorkingFolder(project);
    if (!folder.empty() && !folder.ends_with('/')) {
        folder += '/';
    }
    // The copies a get just put in place need no second look, unless something touched them.
    std::unique_ptr<CWrittenCopies> written = cache.TakeWrittenCopies();
    // The pending events are taken in before any state is asked for, so that StateOf can take
    // account of copies touched since they were written.
    if (written) {
        written->TakeEvents();
    }
    // Each item starts from a null modification time, so no time from an earlier load is left on
    // an item whose copy is missing.
    cache.ChangeProjectItems(project, [&](CFileItemInfo& item) {
        item.localModification = platform::COleDateTime();
        item.localModification.SetStatus(platform::COleDateTime::null);
        // Without a working folder there is no place to look, so the item counts as missing and
        // the disk is not consulted.
        if (folder.empty()) {
            item.status = kFileStatusMissing;
            return;
        }
        // The copy lies under the name's local form (one an earlier version left under the
        // server's bytes takes it now).
        const std::string name = platform::LocalName(item.name);
        if (written) {
            if (const std::optional<LocalFileState> state = written->StateOf(folder, name)) {
                UpdateFileStatus(item, folder + name, *state, loggedInUser);
                return;
            }
        }
        // Has to come before the status update, which looks for the copy under the local name
        // only.
        platform::AdoptEarlierLocalName(folder, item.name);
        UpdateFileStatus(item, folder + name, loggedInUser);
    });
    if (written) {
        // Ownership passes on here, after the last item, since the callback above uses the object
        // through a reference.
        cache.FreeWrittenCopiesAside(std::move(written));
    }
}

// Returns the path of a new, empty file, not just an unused name: the file holds the name until
// the caller fills it, and removing it is left to the caller. An empty result means no file was
// made.
std::string MakeDiffTempName(const std::string& folder, int kind) {
    std::string base = folder.empty() ? platform::ProcessTempFolder() : folder;
    if (base.empty()) {
        return {};
    }
    if (!base.ends_with('/')) {
        base += '/';
    }
    // For a compare in process 12 and thread 34 the first name is "~_~CompareDiffRemote1234~_~"
    // and the second "~_~CompareDiffRemote1234_1~_~".
    const std::string stem = std::string("~_~") +
                             (kind == kDiffTempCompare ? "CompareDiff" : "ToDiff") + "Remote" +
                             std::to_string(static_cast<unsigned>(getpid())) +
                             std::to_string(static_cast<unsigned>(gettid()));
    for (int attempt = 0; attempt < kDiffTempNameTries; ++attempt) {
        std::string path = base + stem;
        if (attempt != 0) {
            path.append(1, '_').append(std::to_string(attempt));
        }
        path.append("~_~");
        // O_EXCL makes the check and the creation one step, so two callers cannot get the same
        // name. Only the owner may read or write the file.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        // Only a name already taken is worth another try; other errors, such as a missing folder,
        // would meet the next name as well.
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

int IsFileCheckedOutByCurrentUser(const CProjectTreeCache& cache, const std::string& project,
                                  const std::string& name, const std::string& loggedInUser) {
    // HoldsCheckOut decides who holds the file; this only finds the item and turns the answer into
    // 1 or 0.
    return HoldsCheckOut(cache.GetItem(project, name), loggedInUser) ? 1 : 0;
}

}  // namespace qst
