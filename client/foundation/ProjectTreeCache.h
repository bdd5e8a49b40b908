#pragma once

// The client's local picture of one server database's project tree, for the logged-in
// user: the projects it has seen ("$/"-rooted server paths), the file items last listed
// for each project, three flags per project (marked as a web project, cloaked, sub-projects
// fetched), the working folders assigned to projects, and the current project.
//
// Server paths and names compare without regard to ASCII case, as the server compares
// them: every map key is the lower-cased path or name, and a record keeps the letter case
// in which it was first added. All maps are ordered by key, so the cache file lists
// projects, items and working folders in a stable order.
//
// The object outlives the process in the project-tree cache file, shared by every client
// process of the user through the lock of CLocalCache. A process changes the tree in one
// cycle under the lock: LockCacheFile, Reload (which reads the file only when another
// process changed it), the changes, SaveCacheFile, CloseCacheFile. The file format and
// the cycle are described in ProjectTreeCacheFile.cpp.
//
// Names and folders are checked on their way in: a project or item name that could not be
// a line of the cache file or a component of a local path (empty, ".", "..", "/", "\",
// control characters) is refused, and so is a working folder holding a control character.
// The object has no lock of its own; one thread uses it at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/foundation/LocalCache.h"
#include "client/foundation/MessageBoxPrompt.h"
#include "client/records/FileItem.h"
#include "client/records/ProjectRecords.h"
#include "platform/DiskFile.h"
#include "platform/OleDateTime.h"

namespace qst {

inline constexpr char kRootProjectPath[] = "$/";
// Longest server project path the cache keeps; the server's own limit is far lower, and
// the bound keeps a damaged cache file from growing the keys without end.
inline constexpr std::size_t kMaxProjectPathLength = 1024;

inline constexpr char kTextCacheFormatError[] = "Wrong directory cache file format";
inline constexpr char kTextCacheNoLocalCache[] = "Invalid parameter on Lock()";
inline constexpr char kTextCacheNotLocked[] = "The directory cache file is not locked";
inline constexpr char kTextCacheNotOverwritten[] =
    "The directory cache file could not be read, so it is not overwritten";
inline constexpr char kTextCacheBadText[] =
    "A name or text of the project tree cannot be stored in the directory cache file: ";

using CStringArray = std::vector<std::string>;

// The ASCII lower-case form of a server path or name: the key it is kept under.
std::string LowerProjectKey(std::string_view text);
// Equality and order of server paths and names without regard to ASCII case.
bool ProjectNamesEqual(std::string_view a, std::string_view b);
int CompareProjectNames(std::string_view a, std::string_view b);
// True when a name may be the name of a cached project or item.
bool IsValidCachedName(std::string_view name);

// Where the cache file's text is written: a string, or a file through a small buffer.
class CCacheTextOut;
class CWrittenCopies;

class CProjectTreeCache {
public:
    // Both maps empty but for the root "$/", which is also the current project.
    CProjectTreeCache();
    ~CProjectTreeCache();
    CProjectTreeCache(const CProjectTreeCache&) = delete;
    CProjectTreeCache& operator=(const CProjectTreeCache&) = delete;

    // ---- The cache file (ProjectTreeCacheFile.cpp) ----

    // Binds the object to the cache file of a server, database and user (the three texts
    // in that order), locked with 10 tries 500 ms apart. A file bound before is released.
    // The prompt, which may be null, is shown placement failures the user must see.
    void OpenLocalCache(const std::string& server, const std::string& database,
                        const std::string& user, IMessageBoxPrompt* prompt = nullptr);
    // The bound local cache object, or null.
    CLocalCache* GetLocalCache() { return m_localCache.get(); }

    // 1 with "Completed" when the file is open and locked. 0 with the local cache's reason
    // ("Failed to update cache file. Please try again later" when the lock stayed busy),
    // or "Invalid parameter on Lock()" when no file is bound.
    [[nodiscard]] int LockCacheFile(std::string& message);
    // Closes the file and releases the lock; nothing happens when it is not locked.
    void CloseCacheFile();
    // The locked file (not open while there is none yet), or null when it is not locked.
    platform::CDiskFile* GetOpenCacheFile() const;
    // 1 when the last lock found no cache file; the first save makes it.
    int IsCacheFileNew() const;
    // 0 when this object last read or wrote the file and nobody changed it since, else 1.
    int IsCacheFileChanged() const;

    // Under the lock: reads the file again when it changed. keep = 1 carries the
    // sub-projects-fetched flags, the marks and the current project (or its nearest cached
    // ancestor) over to the tree read; with no file yet, keep = 1 keeps the tree in memory
    // and keep = 0 empties it. 1 with "Completed". On failure 0 with the reason;
    // the tree in memory stays as it was, and SaveCacheFile refuses to write it over a
    // file that it could not read until a reload succeeds.
    [[nodiscard]] int Reload(int keep, std::string& message);
    // Under the lock: writes the whole tree to the file, by temporary file and rename, so
    // the old file stays whole until the new one is complete. 1 with "Completed", or 0
    // with the reason, the file unchanged.
    [[nodiscard]] int SaveCacheFile(std::string& message);
    // Under the lock: reads the working folders of the file into the map (entries of the
    // file replace those of memory) and notes where their section starts; the tree and
    // the current project in memory are not changed. 1 with "Completed", or 0.
    [[nodiscard]] int ReadHeader(std::string& message);
    // Under the lock, after ReadHeader: replaces the working-folder section of the file by
    // the map, keeping the rest of the file byte for byte (by temporary file and rename).
    // 0 with "Wrong directory cache file format" when the file has no section offset (not
    // read with ReadHeader, or an older layout that keeps working folders inline).
    [[nodiscard]] int RewriteWorkingFolders(std::string& message);
    // With background = true, a save writes the whole new file beside the old one as
    // before, but its last step, waiting until the file is on the disk and renaming it over
    // the old one, goes to a thread of its own when CloseCacheFile closes the cycle; that
    // thread then releases the lock. The file is replaced only whole, as ever. Whoever locks
    // the file next, in this process or another, waits for it. Off by default.
    void SetSyncSavesInBackground(bool background) { m_syncInBackground = background; }
    // Waits for a save finishing in the background. 1 when it went to disk (or there was
    // none); 0 with the reason when that last step failed: the file is then the one before
    // that save, and the tree in memory, which the next save writes, is kept over it by the
    // next reload. A failure is told once.
    [[nodiscard]] int FinishBackgroundSave(std::string& message);
    // True while SaveCacheFile refuses because the last reload could not read a file that
    // holds something.
    bool IsCacheFileUnreadable() const { return m_saveBlocked; }
    // Under the lock: moves the file that could not be read aside, to a new name beside it
    // that keptAs receives, so that a fresh tree can be saved without losing it. 1, or 0
    // with the system's reason.
    [[nodiscard]] int SetAsideCacheFile(std::string& keptAs, std::string& message);

    // ---- The tree in memory (ProjectTreeCache.cpp) ----
    //
    // The changes below answer whether the project or item was there to change, not
    // whether something failed: the tree mirrors what the server said, and a change to a
    // project or name the cache refuses simply leaves that part of the mirror unfilled.

    // Empties the tree, the working folders and every project; the current project stays.
    // Afterwards there is no root until Reset or a reload.
    void Clear();
    // Clear, then the root alone, which becomes the current project.
    void Reset();
    // Counts the times the whole tree was replaced (emptied, or read again from the file):
    // changes made to it in memory before a replacement are gone after it.
    std::uint64_t TreeGeneration() const { return m_treeGeneration; }

    // Splits at the last "/": a parent of "$" becomes "$/"; a path without "/" gives the
    // whole path as parent and as name.
    static void SplitPath(const std::string& path, std::string& parent, std::string& name);

    int HasProject(const std::string& path) const;
    // A copy of the record, or the default record when the project is not cached.
    CProjectInfo GetProjectInfo(const std::string& path) const;
    // Replaces the array's content by the records of the direct sub-projects, sorted by
    // name; 0 when the project is not cached (the array is then untouched).
    int GetSubProjects(const std::string& path, CProjectInfoArray& subProjects) const;
    int HasSubProject(const std::string& path, const std::string& name) const;
    const std::string& GetCurrentProject() const { return m_currentProject; }
    void SetCurrentProject(const std::string& path) { m_currentProject = path; }

    // Each sets or clears a flag of a cached project: 1, or 0 when it is not cached.
    int CloakProject(const std::string& path);
    int UncloakProject(const std::string& path);
    int SetProjectTreeLoaded(const std::string& path);
    int ClearProjectTreeLoaded(const std::string& path);
    // The sub-projects-fetched flag; 0 when the project is not cached.
    int IsProjectTreeLoaded(const std::string& path) const;
    void ClearProjectMarks();
    // Clears every mark, then marks the cached projects of the list; returns the list's
    // length.
    int MarkProjects(const CStringArray& paths);

    // 1 when a sub-project was made; 0 when the parent is not cached, already has a
    // sub-project of that name, the name is not valid or the path would be too long.
    int AddProject(const std::string& parentPath, const std::string& name);
    // Removes the sub-project with its subtree, items and working folders. 0 when the
    // parent is not cached; 1 otherwise, also when there is no such sub-project.
    int RemoveSubProject(const std::string& parentPath, const std::string& name);
    // 0 for the root; otherwise RemoveSubProject of the path's parent and name.
    int RemoveProject(const std::string& path);
    // Replaces the record of a cached project. A new name renames the project within its
    // parent and moves the keys and working folders of its cached subtree. 0, changing
    // nothing, when the project is not cached, the new name is not valid, or the parent
    // already has a sub-project of the new name.
    int RenameProject(const std::string& path, const CProjectInfo& record);

    int HasItem(const std::string& project, const std::string& name) const;
    int HasItemByPath(const std::string& itemPath) const;
    // The cached record, valid until the item is removed or the tree cleared, or null.
    // A caller that changes it must keep its name (at most its letter case may change).
    CFileItemInfo* FindItem(const std::string& project, const std::string& name);
    // A copy of the cached record, or a default record.
    CFileItemInfo GetItem(const std::string& project, const std::string& name) const;
    CFileItemInfo GetItemByPath(const std::string& itemPath) const;
    // Appends a copy of every item of the project (by name); 0 when it is not cached.
    int GetProjectItems(const std::string& project, CFileItemInfoArray& items) const;
    // Every item of the project in the same order, in place: what a walk over a project of
    // thousands of files needs without a copy of them all. 0 when it is not cached. The
    // walk must not add or remove items; ChangeProjectItems may change an item but not its
    // name (at most its letter case).
    int VisitProjectItems(const std::string& project,
                          const std::function<void(const CFileItemInfo&)>& visit) const;
    int ChangeProjectItems(const std::string& project,
                           const std::function<void(CFileItemInfo&)>& change);
    // Adds a default record carrying only the name; 1, or 0 when the project is not
    // cached, already holds the name, or the name is not valid.
    int AddItem(const std::string& project, const std::string& name);
    // Adds a copy of the whole record under its own name, with AddItem's results.
    int AddItemFromFile(const std::string& project, const CFileItemInfo& item);
    // Replaces the record of a cached item, moving it when the new record has a new name.
    // 0, changing nothing, when there is no such item, the new name is not valid, or the
    // project holds another item of the new name.
    int UpdateItem(const std::string& project, const std::string& name, const CFileItemInfo& item);
    int UpdateItemByPath(const std::string& itemPath, const CFileItemInfo& item);
    // Removes the item when there is one; always 1.
    int RemoveItem(const std::string& project, const std::string& name);

    // Stores the folder (blanks trimmed) for a cached project, or removes its entry when
    // nothing remains; 1. 0 when the project is not cached (its entry is then removed) or
    // the folder holds a control character (nothing changes).
    int SetWorkingFolder(const std::string& project, const std::string& folder);
    // The project's local folder: its own entry, else its nearest ancestor's folder joined
    // with the local forms of the rest of the path's names (platform/LocalNames.h, which
    // also adopts folders an earlier version named with the server's bytes); an empty text
    // when the project is not cached or no ancestor has one. The result never leaves the
    // ancestor's folder.
    std::string GetWorkingFolder(const std::string& project) const;
    // Every working folder by lower-cased project path.
    const std::map<std::string, std::string>& GetWorkingFolders() const { return m_workingFolders; }

    // ---- The copies the last get put in place ----
    //
    // What a get knew of the files it wrote, kept for the file list's refill that follows it
    // (LoadProjectFileItems), which takes it. Taken by nobody else: every engine operation
    // drops it as it starts, and so does binding another cache file.
    void KeepWrittenCopies(std::unique_ptr<CWrittenCopies> copies);
    [[nodiscard]] std::unique_ptr<CWrittenCopies> TakeWrittenCopies();
    // Frees copies that served their refill on a thread of its own: the record of a large
    // get's every copy takes longer to free than the refill it served, and the list waits.
    void FreeWrittenCopiesAside(std::unique_ptr<CWrittenCopies> copies);

private:
    struct CProjectNode {
        CProjectInfo record;
        // Direct sub-projects by lower-cased name; the project map owns them.
        std::map<std::string, CProjectNode*> subProjects;
        // Items by lower-cased name.
        std::map<std::string, CFileItemInfo> items;
    };

    // What a process last saw of the file. The inode and size are kept with the time
    // because a file's time has a coarse resolution: two saves within one tick keep it,
    // but a save by rename always makes a new inode.
    struct CacheFileStamp {
        bool known = false;
        platform::FileTime lastWrite = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        bool operator==(const CacheFileStamp&) const = default;
    };

    CProjectNode* FindProjectNode(const std::string& path);
    const CProjectNode* FindProjectNode(const std::string& path) const;
    void CreateRoot();
    // Makes a sub-project below a cached parent; the node made, or null when the name
    // exists or is not valid. existing receives a sub-project that is already there.
    CProjectNode* CreateSubProject(const std::string& parentPath, CProjectNode& parent,
                                   const std::string& name, CProjectNode** existing = nullptr);
    void RemoveSubtree(CProjectNode& parent, const std::string& parentPath, const std::string& key);
    void RebaseSubtreeKeys(const std::string& oldPath, const std::string& newPath);
    [[nodiscard]] int SetFlag(const std::string& path, bool CProjectInfo::*flag, bool value);
    // Moves the tree, the working folders, the current project and what was read of the
    // file's layout from another object into this one.
    void TakeTreeFrom(CProjectTreeCache& other);

    // A save whose file is written but neither on the disk nor renamed yet.
    struct CPendingSave;
    // Joins the thread of a pending save, or finishes a save not handed over yet.
    void JoinPendingSave();

    // File side.
    std::string CacheFilePath() const;
    [[nodiscard]] int ReadCacheFile(const std::string& path, std::string& bytes,
                                    CacheFileStamp& stamp, std::string& message) const;
    [[nodiscard]] int ParseCacheText(std::string_view text, std::string& message);
    [[nodiscard]] int BuildCacheText(CCacheTextOut& text, std::int64_t& sectionOffset,
                                     std::string& message) const;
    [[nodiscard]] int AppendWorkingFolderSection(CCacheTextOut& text, std::string& message) const;
    [[nodiscard]] int WriteCacheText(std::string_view text, std::string& message);
    void CarryFlagsFrom(const CProjectTreeCache& previous);
    static CacheFileStamp StampOf(const std::string& path);

    std::unique_ptr<CLocalCache> m_localCache;
    platform::CDiskFile* m_lockedFile = nullptr;
    // Offset of the working-folder section as read by ReadHeader or written by the last
    // save; 0 when unknown or the layout keeps working folders inline.
    std::int64_t m_workingFolderOffset = 0;
    CacheFileStamp m_rememberedStamp;
    bool m_saveBlocked = false;
    bool m_syncInBackground = false;
    std::uint64_t m_treeGeneration = 0;
    std::thread m_copiesFreeing;
    std::unique_ptr<CPendingSave> m_pendingSave;
    std::string m_backgroundSaveFailure;
    std::unique_ptr<CWrittenCopies> m_writtenCopies;

    std::map<std::string, std::unique_ptr<CProjectNode>> m_projects;
    std::map<std::string, std::string> m_workingFolders;
    std::string m_currentProject = kRootProjectPath;
    bool m_layout531 = false;
    bool m_layout52 = false;
    // A layout before 7.0: its local copies hold no size.
    bool m_layoutBefore7 = false;
};

}  // namespace qst
