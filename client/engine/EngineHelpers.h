#pragma once

// Small routines the engine uses around server paths, local files and the
// project-tree cache: the operation words of progress lines, adding a project with its
// parents to a cache, marking a cached subtree as fetched, the MD5 digest of a local file,
// mapping a server item below a project to its local path, scanning a local folder for an
// add, and recording in the cache what a working folder holds after a get, check-out,
// check-in or undo.
//
// Server paths begin with "$/" and compare without regard to ASCII case. Local paths are
// POSIX paths that compare exactly; a name that comes from the server and becomes part of
// a local path is checked first (no ".", "..", separators or control characters, and the
// path stays under its folder).

#include <cstdint>
#include <string>
#include <vector>

#include "client/foundation/Digests.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/SccFile.h"
#include "platform/OleDateTime.h"

namespace qst {

inline constexpr char kTextChecksumFailed[] = "Failed to get checksum";

// Splits a server path at its last "/" (a parent "$" becomes "$/"; a path without "/"
// gives an empty parent and the path as name).
void SplitProjectPath(const std::string& path, std::string& parent, std::string& name);
// Splits a local path at its last "/" ("/" for a file directly under the root).
void SplitLocalPath(const std::string& path, std::string& folder, std::string& name);
// The folder part of SplitLocalPath.
std::string LocalFolderOf(const std::string& localPath);
// project + "/" + name, without doubling the "/" of a project that ends in one ("$/").
std::string JoinProjectPath(const std::string& project, const std::string& name);
// The path without its trailing "/"s ("/" itself stays).
std::string WithoutTrailingSlashes(std::string path);
// The file time of a date; 0 when the date has none.
platform::FileTime ToFileTime(const platform::COleDateTime& date);
// Deletes everything below the folder, read-only entries too, without following links;
// the folder itself stays. 1, or 0 when nothing could be done.
[[nodiscard]] int DeleteFolderRecursive(const std::string& folder);
// The first read of a cache file just bound: a file that cannot be read is set aside and an
// empty one starts a fresh tree. 1 with "Completed" or what the user should know; 0 with
// the lock's reason.
[[nodiscard]] int LoadProjectTreeCacheFile(CProjectTreeCache& cache, std::string& message);

// "Getting", "Checking out", "Checking in", "Undoing Check out"; empty for other types.
std::string GetOperationName(int operationType);

// Makes sure the project and all its parents have nodes in the cache, adding missing ones
// from the root down. 1 when the project is cached afterwards; 0 when the path does not
// begin with "$/" or a name on the way cannot be cached.
int EnsureProjectInCache(const std::string& projectPath, CProjectTreeCache& cache);

// Adds an empty item for the file (and its project with its parents) to the cache when it
// has none.
void EnsureItemInCache(const std::string& filePath, CProjectTreeCache& cache);

// Sets the sub-projects-fetched flag of the project and of every cached project below it.
void MarkProjectTreeLoaded(const std::string& projectPath, CProjectTreeCache& cache);

// True for "$/" and for every project the cache holds.
bool IsProjectCached(const CProjectTreeCache& cache, const std::string& projectPath);

// Appends the full paths of the project's cached sub-projects, in the cache's order, each
// followed by its own when recursive.
void CollectSubProjectPaths(const std::string& projectPath, bool recursive,
                            const CProjectTreeCache& cache, std::vector<std::string>& paths);

// The full server paths of the project's cached files, in the cache's order.
std::vector<std::string> CachedFilePaths(const std::string& projectPath,
                                         const CProjectTreeCache& cache);

// Removes the file item from its cached project; nothing when it is not cached.
void RemoveCachedItem(const std::string& itemPath, CProjectTreeCache& cache);

// Sets the check-out folder of a cached file item, and the computer the folder is on;
// nothing when it is not cached.
void SetCachedCheckOutFolder(const std::string& itemPath, const std::string& folder,
                             const std::string& computer, CProjectTreeCache& cache);
// The folder where the file is checked out on this computer: the record's check-out
// folder, unless the record names another computer (names compared without regard to
// case), whose folder means nothing here. Empty when there is none.
std::string LocalCheckOutFolder(const CFileItemInfo& item, const std::string& thisComputer);

// Whether the item's project (its path up to and including the last "/") is one of the
// ";"-separated projects, each taken with a trailing "/", compared without regard to case.
// An empty list matches every item.
bool IsProjectInPathList(const std::string& itemPath, const std::string& projectList);

// The local path of an item below a project whose local folder is given: the folder joined
// with the item's path relative to the project. Empty when the item is not strictly below
// the project, or a step of its path cannot be a local name.
std::string MapProjectPathToLocal(const std::string& projectPath, const std::string& localFolder,
                                  const std::string& itemPath);

// The MD5 digest of a local file, read through the in-memory file store so that an image
// with unwritten changes counts. 0 with "Completed"; else the file layer's code and text, or
// 30010 "Failed to get checksum".
[[nodiscard]] int GetLocalChecksum(const std::string& localPath, Digest& digest,
                                   std::string& message);

// Whether the local file can be read and its digest equals the given one.
bool LocalFileMatchesDigest(const std::string& localPath, const Digest& digest);

// 0 when the local file's digest equals the given one, else -1 or 1 (ordered like a byte
// comparison). A file that cannot be read counts as the zero digest.
int LocalFileDiffersFromDigest(const std::string& localPath, const Digest& digest);

// A local file or folder whose name the server cannot take, and why.
struct CRefusedLocalName {
    std::string localPath;
    std::string message;
};

// Lists a local folder for an add: every entry but "." and ".." (hidden ones included), by
// name. A file appends its local path and its server path (project + "/" + the name's server
// form); a sub-folder, only when recursive, appends its own two paths and is scanned at
// once, so a project always follows its parent. Symbolic links to folders are not followed.
// Entries whose names cannot be server names (control characters, "\") are left out; an
// entry whose name holds a character the server's names cannot hold is appended to refused
// instead (a folder with nothing below it), when refused is given.
void ScanLocalFolder(const std::string& localFolder, const std::string& projectPath, bool recursive,
                     std::vector<std::string>& localFiles, std::vector<std::string>& serverFiles,
                     std::vector<std::string>& localFolders,
                     std::vector<std::string>& serverProjects,
                     std::vector<CRefusedLocalName>* refused = nullptr);

// One file's local state for the cache after a file operation.
struct CFileResultRecord {
    std::string serverPath;
    std::string localPath;
    // The server's version; 0 leaves the cached one.
    std::int32_t remoteVersion = 0;
    // The version of the copy in the working folder; 0 unknown, -1 leaves it as it was.
    std::int32_t localVersion = 0;
    // Adds the item to the cache when it is missing.
    bool addWhenMissing = false;
    // Remembers the local file time as the copy's reference time.
    bool rememberTime = false;
    platform::COleDateTime localFileTime;
    // The local file's size with that time (-1: not known).
    std::int64_t localFileSize = -1;
    // Carried for the callers; the cache update does not use them.
    bool fileTimeIsCheckIn = false;
    platform::COleDateTime date;
};

using CFileResultRecordArray = std::vector<CFileResultRecord>;

// The record of one file's local state, as AppendFileResult appends it.
CFileResultRecord MakeFileResult(const std::string& serverPath, const std::string& localPath,
                                 std::int32_t remoteVersion, std::int32_t localVersion,
                                 bool addWhenMissing, bool rememberTime, const CLocalStamp& local,
                                 bool fileTimeIsCheckIn, const platform::COleDateTime& date);
// A local file's stamp with a time already known (the one just given to it): its size read.
CLocalStamp StampWithTime(const std::string& localPath, const platform::COleDateTime& time);

void AppendFileResult(const std::string& serverPath, const std::string& localPath,
                      std::int32_t remoteVersion, std::int32_t localVersion, bool addWhenMissing,
                      bool rememberTime, const CLocalStamp& local, bool fileTimeIsCheckIn,
                      const platform::COleDateTime& date, CFileResultRecordArray& records);

// Stores one file's local state in its cached record. Every copy has its own entry in the
// record's map under its exact path, in whatever folder it lies: a local version of 0 drops
// the entry (the copy's version is no longer known), -1 leaves it. Only a copy in the
// project's working folder (compared exactly) also sets the record's local version and
// remembered time.
void UpdateCachedFileItem(const CFileResultRecord& record, CProjectTreeCache& cache);
void UpdateCachedFileItems(const CFileResultRecordArray& records, CProjectTreeCache& cache);

// Enters the IDE project files that an operation fetched, checked out or added into the
// "MSSCCPRJ.SCC" of their folders, bound to the login's server, port and database and to
// each file's server project. One project file is open at a time: it is read when the first
// file of its folder and project comes, and written when a file of another folder or project
// comes and at Finish (the destructor finishes too). Files that are no IDE project files
// change nothing; a project file that cannot be read or written is left as it was.
class CSccBindingWriter {
public:
    CSccBindingWriter(std::string serverName, int serverPort, std::string databaseName);
    ~CSccBindingWriter();
    CSccBindingWriter(const CSccBindingWriter&) = delete;
    CSccBindingWriter& operator=(const CSccBindingWriter&) = delete;

    void Enter(const std::string& serverPath, const std::string& localPath);
    void Finish();

private:
    std::string m_serverName;
    int m_serverPort;
    std::string m_databaseName;
    CSccFile m_file;
    std::string m_project;
    bool m_open = false;
};

}  // namespace qst
