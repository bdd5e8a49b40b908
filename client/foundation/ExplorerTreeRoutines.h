#pragma once

// What the explorer's windows share around the project-tree cache: the image of a project
// in a tree, rebuilding the part of a tree below a project, the cycles that lock, reload,
// change, save and close the cache file for plain synchronisation, cloaking and working
// folders, the local status of a project's files, the temporary file of a visual compare,
// and whether the logged-in user holds a cached file's check-out.
//
// The cycles report what the user must see as failure lines through a callback (the
// explorer's output window); they never show a message box.

#include <functional>
#include <string>

#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/TreeView.h"

namespace qst {

// The images of a project in a tree, in pairs: the image and, one more, the image of the
// selected item. Marked is a web project.
inline constexpr int kProjectImagePlain = 0;
inline constexpr int kProjectImageCloaked = 2;
inline constexpr int kProjectImageMarked = 4;
inline constexpr int kProjectImageMarkedCloaked = 6;
inline constexpr int kProjectImageCount = 8;

// The images of the file list, indexed by a file's icon code (0 to 7); 8 to 11 show
// project rows (plain, marked, cloaked, marked and cloaked).
inline constexpr int kFileListImageCount = 12;

// Kinds of MakeDiffTempName.
inline constexpr int kDiffTempCompare = 1;
inline constexpr int kDiffTempToDiff = 0;

inline constexpr char kTextFailedToLoadCache[] = "Failed to load cache.";

using FailureLineSink = std::function<void(const std::string& text)>;

// The image of a cached project (plain for one the cache does not hold).
int GetProjectImageIndex(const std::string& path, const CProjectTreeCache& cache);

// Deletes the item's children one by one until it has none.
void DeleteTreeItemChildren(IEditableProjectTree& tree, TreeItemId item);
// Inserts the cached sub-projects of the project below the item, sorted by name at every
// level, with their own sub-projects below them (the whole cached subtree).
void InsertSubProjectTreeItems(IProjectTreeView& tree, const CProjectTreeCache& cache,
                               const std::string& path, TreeItemId item);
// Finds the project's item from the root (inserting missing items along the path), deletes
// its children, gives it its images again and inserts its cached subtree.
void RefreshProjectTreeItem(IEditableProjectTree& tree, const CProjectTreeCache& cache,
                            const std::string& path);

// Locks the cache file, reads it again when another process changed it (keeping the
// fetched flags and marks), saves and closes it. 1, or 0 with the reason.
[[nodiscard]] int SyncProjectTreeCacheFile(CProjectTreeCache& cache, std::string& message);
// One cycle that sets or clears the project's cloaked flag. 1, or 0 after a failure line.
[[nodiscard]] int CloakProjectInCache(CProjectTreeCache& cache, const std::string& path,
                                      const FailureLineSink& failure);
[[nodiscard]] int UncloakProjectInCache(CProjectTreeCache& cache, const std::string& path,
                                        const FailureLineSink& failure);
// Sets the project's working folder in memory, then rewrites only the working folders of
// the cache file, so a tree another process saved meanwhile is kept. 1, or 0 after a
// failure line.
[[nodiscard]] int SetWorkingFolderInCache(CProjectTreeCache& cache, const std::string& project,
                                          const std::string& folder,
                                          const FailureLineSink& failure);

// Works out the local status of every cached file of the cache's current project against
// the copy in the project's working folder (every file is Missing without one), in memory.
// A copy lies under its name's local form (platform/LocalNames.h).
// The copies the last get put in place, when the cache keeps what it knew of them, are
// taken from there rather than looked at again.
void LoadProjectFileItems(CProjectTreeCache& cache, const std::string& loggedInUser);

// Makes an empty file for a server version shown in a visual compare and returns its path:
// "~_~CompareDiffRemote<pid><tid>~_~" (kind 1) or "~_~ToDiffRemote<pid><tid>~_~" in the
// folder (the process's private temporary folder when empty), created with O_EXCL and mode
// 0600 so nothing that was there before is ever written through; a name already taken gets
// a number before its closing "~_~". Empty when no file could be made.
std::string MakeDiffTempName(const std::string& folder, int kind);

// Whether the logged-in user holds the check-out of the cached file.
int IsFileCheckedOutByCurrentUser(const CProjectTreeCache& cache, const std::string& project,
                                  const std::string& name, const std::string& loggedInUser);

}  // namespace qst
