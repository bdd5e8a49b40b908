#pragma once

// Helpers that the explorer's views, dialogs and engine share around server project paths,
// local paths and the project-tree cache: splitting and joining paths, making, emptying
// and checking folders, two settings-backed switches, the first load of the cache after a
// login, and showing a project of the cache in a project tree (through IProjectTreeView).
//
// Server project paths begin with "$/" and use "/" between components; the root is "$/".
// Local paths are POSIX paths. None of the helpers keeps state of its own.

#include <string>
#include <vector>

#include "client/foundation/MessageBoxPrompt.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/TreeView.h"

namespace qst {

// The name of the folder that the temp-folder check makes and removes again (a unique
// suffix is added, so a leftover one never gets in the way).
inline constexpr char kTempProbeFolderName[] =
    "temp20041025123456789987654123~~~~~~~qstquillstone~~~";

// Operation types of ShouldShowCommandDialog.
inline constexpr int kDialogCommandOther = 0;
inline constexpr int kDialogCommandGetLatest = 1;
inline constexpr int kDialogCommandCheckOut = 2;
inline constexpr int kDialogCommandUndoCheckOut = 3;
inline constexpr int kDialogCommandEditAndView = 4;
inline constexpr int kDialogCommandDeploy = 5;

// ---- Local paths and folders ----

// Makes the folder with every missing parent. 1 when it exists afterwards (the root "/"
// is taken as it is); 0 for an empty path or when it cannot be made.
[[nodiscard]] int EnsureFolderPath(const std::string& path);
// 1 for an absolute path.
int IsFullLocalPath(const std::string& path);
// Splits at the last "/": folder before it ("/" for a file directly under the root), name
// after it. A path without "/" gives the path as folder and as name.
void SplitLocalFilePath(const std::string& path, std::string& folder, std::string& name);
// The running program's folder and file name.
void GetModuleFolderAndName(std::string& folder, std::string& name);
// Deletes everything inside the folder, read-only entries and sub-folders too; the folder
// itself stays. Symbolic links are removed as links, never followed. 1, also when single
// entries could not be deleted; 0 without deleting anything when the path is empty, "/",
// too long, a symbolic link, or no folder that can be opened.
[[nodiscard]] int DeleteFolderTree(const std::string& folder);
// The temp folder to use: the "Temp Directory" setting when it can be used (made when
// missing, and writable), else "Orvanta/Quillstone for VSS/temp" in the application-data
// folder. When a configured folder is replaced, the prompt (which may be null) tells the
// user and the setting is emptied. 1, or 0 when no folder can be had.
[[nodiscard]] int ValidateTempFolder(std::string& folder, IMessageBoxPrompt* prompt);

// ---- Server project paths ----

// Splits at the last "/": a parent of "$" becomes "$/"; a path without "/" gives an empty
// parent and the path as name.
void SplitItemPath(const std::string& path, std::string& parent, std::string& name);
// The project and a name joined with one "/": blanks at the project's ends and its trailing
// "/" go, "$" and an empty project are the root, and "/" at the name's ends go. The console,
// the server-tree walk and the web tool share it, so one program can link them all.
std::string JoinServerPath(const std::string& project, const std::string& name);
// Everything before the last "/" ("$/" for a path without one, and for "$").
std::string GetParentProjectPath(const std::string& path);
// Everything after the last "/"; the root's name is "$/".
std::string GetProjectItemName(const std::string& path);
// The ancestors of the path, the root first: for "$/a/b/c" "$/", "$/a" and "$/a/b"; none
// for "$/".
void GetAncestorProjectPaths(const std::string& path, CStringArray& ancestors);
// The nearest ancestor of the path (not the path itself) that the cache holds; "$/" when
// none is found.
std::string FindNearestCachedProject(const std::string& path, const CProjectTreeCache& cache);
// 1 when an element of the comma-separated list equals the name without regard to ASCII
// case. Elements are not trimmed; an empty element ends the list, and the rest of the
// text is then compared as its last element.
int ListContainsName(const std::string& list, const std::string& name);

// ---- Settings-backed switches ----

// Stores the "Auto Refresh Option" setting: the save's 1, or 0 with its failure text.
[[nodiscard]] int StoreAutoRefreshOption(int value, std::string& message);
// 1 when the option dialog of the operation is to be shown: by its "Command On Tree ..."
// or "Command On List ..." setting, else when the Shift key is held. Edit and view from
// the tree never shows it; other types only with Shift.
int ShouldShowCommandDialog(int type, bool fromTree, bool shiftDown);

// ---- The project tree ----

// The item of a project below the root item, inserting missing items along the path
// (image 0, selected image 1); kNoTreeItem when one cannot be had.
TreeItemId FindProjectTreeItem(const std::string& path, TreeItemId rootItem,
                               IProjectTreeView& tree);
// The project path of an item: "" for none, "$/" for the root item.
std::string GetProjectPathOfTreeItem(const IProjectTreeView& tree, TreeItemId item);
// Expands the items from the root down to the path (down to its parent without
// includeLast), each under the "Auto Refresh Option" given.
void ExpandProjectTreeToPath(const std::string& path, TreeItemId rootItem, IProjectTreeView& tree,
                             bool includeLast, int autoRefreshOption);
// Appends the sub-projects-fetched flag of every path.
void CollectProjectTreeLoadedFlags(const CStringArray& paths, const CProjectTreeCache& cache,
                                   std::vector<int>& flags);
// Sets or clears the flag of every path that has a saved value.
void RestoreProjectTreeLoadedFlags(const CStringArray& paths, CProjectTreeCache& cache,
                                   const std::vector<int>& flags);
void MarkProjectTreesLoaded(const CStringArray& paths, CProjectTreeCache& cache);
// Expands the tree down to a project (the nearest cached ancestor when the project is not
// cached) and selects it. The expansions run under the caller's "Auto Refresh Option" (the
// setting is never written: a crash mid-way must not leave the user's choice changed), and
// while they run the ancestors count as fetched, so with "only the first time" (0) they
// fill items from the cache without asking the server; the flags are as they were
// afterwards.
void FillProjectTreeCtrlAt(CProjectTreeCache& cache, IProjectTreeView& tree,
                           const std::string& path, bool includeTarget, int autoRefreshOption);
// The same for the cache's current project.
void FillProjectTreeCtrl(CProjectTreeCache& cache, IProjectTreeView& tree, bool includeTarget,
                         int autoRefreshOption);

// ---- First load of the cache after a login ----

// Locks the cache file, reads it, saves and closes it. A file that cannot be read is moved
// aside (its new name is in the message) and a fresh tree holding only "$/" is started;
// an empty file simply becomes a fresh tree. newFile is 1 when the lock created the file.
// 1 when the cache is usable (message "Completed", or what the user should know about the
// file); 0 with the lock's reason.
[[nodiscard]] int LoadProjectTreeCache(CProjectTreeCache& cache, int& newFile,
                                       std::string& message);

}  // namespace qst
