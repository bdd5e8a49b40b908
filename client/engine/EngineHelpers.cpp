// The engine's path, file and cache helpers. Cache walks run with an explicit stack or a
// loop rather than by recursion, so a deep tree cannot exhaust the stack; the cache itself
// bounds the length of a project path, and with it the depth of any walk.

#include "client/engine/EngineHelpers.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/ClientSession.h"
#include "client/net/ServerTreeWalk.h"
#include "client/net/StoreFileScope.h"
#include "platform/AsciiCase.h"
#include "platform/DiskFile.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

// GetLocalChecksum allocates one buffer of this size and both of its read loops reuse it, so the
// hashing buffer stays the same size however large the file is.
constexpr std::size_t kChecksumPiece = 64 * 1024;

// The length is tested first so that both index reads stay in bounds; a bare "$" fails just as an
// empty path does.
bool StartsWithRoot(const std::string& path) {
    return path.size() >= 2 && path[0] == '$' && path[1] == '/';
}

// A local name that can become a server name: the server's separator and control
// characters cannot be part of one.
bool IsServerNameable(const std::string& name) {
    // The cast matters where char is signed: a byte of 0x80 or above would be negative, compare
    // below 0x20 and make names with non-ASCII letters look like control characters.
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\';
    });
}

}  // namespace

// The foundation's path and folder helpers under the names the engines use.

void SplitProjectPath(const std::string& path, std::string& parent, std::string& name) {
    SplitItemPath(path, parent, name);
}

void SplitLocalPath(const std::string& path, std::string& folder, std::string& name) {
    SplitLocalFilePath(path, folder, name);
}

int DeleteFolderRecursive(const std::string& folder) {
    return DeleteFolderTree(folder);
}

int LoadProjectTreeCacheFile(CProjectTreeCache& cache, std::string& message) {
    // The loader needs somewhere to put this flag, but it is not passed on: the caller learns the
    // outcome from the return value and the message alone.
    int newFile = 0;
    return LoadProjectTreeCache(cache, newFile, message);
}

std::string LocalFolderOf(const std::string& localPath) {
    std::string folder;
    std::string name;
    SplitLocalPath(localPath, folder, name);
    return folder;
}

std::string JoinProjectPath(const std::string& project, const std::string& name) {
    // "$/" and "a" give "$/a", and "$/a" and "b" give "$/a/b". The empty test comes first because
    // back() must not be called on an empty string.
    return !project.empty() && project.back() == '/' ? project + name : project + "/" + name;
}

std::string WithoutTrailingSlashes(std::string path) {
    // Stopping at one character keeps the root: "/a//" becomes "/a" and "//" becomes "/". The size
    // test also keeps back() and pop_back() off an empty string.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

platform::FileTime ToFileTime(const platform::COleDateTime& date) {
    platform::FileTime time = 0;
    // A date with no file time (null or out of range) gives 0, which means none.
    static_cast<void>(platform::OleDateTimeToFileTime(date, time));
    return time;
}

std::string GetOperationName(int operationType) {
    // The position in the array is the operation type, from 0 for "Getting" to 3 for "Undoing
    // Check out", so reordering the entries would change the words of existing types.
    static constexpr std::array<const char*, 4> kNames = {"Getting", "Checking out", "Checking in",
                                                          "Undoing Check out"};
    // Negative values are refused before the cast below, which would turn -1 into a huge index.
    if (operationType < 0 || operationType >= static_cast<int>(kNames.size())) {
        return {};
    }
    return kNames[static_cast<std::size_t>(operationType)];
}

int EnsureProjectInCache(const std::string& projectPath, CProjectTreeCache& cache) {
    if (!StartsWithRoot(projectPath)) {
        return 0;
    }
    if (cache.HasProject(projectPath)) {
        return 1;
    }
    std::string current = kRootProjectPath;
    // The walk starts after the two characters of "$/". For "$/a/b" the first step is "a" (start
    // 2, end 3), giving "$/a"; the second is "b" (start 4, end 5), giving "$/a/b"; start is then 6
    // and the loop ends.
    std::size_t start = 2;
    while (start < projectPath.size()) {
        std::size_t end = projectPath.find('/', start);
        if (end == std::string::npos) {
            end = projectPath.size();
        }
        // An empty step ("$/a//b", a trailing "/") names no project.
        if (end == start) {
            // Parents added by earlier steps are not taken back: "$/a//b" can leave "$/a" in the
            // cache although the result is 0.
            return 0;
        }
        const std::string name = projectPath.substr(start, end - start);
        const std::string next = JoinProjectPath(current, name);
        // The lookup comes first so that a parent already cached is passed over, and a refused add
        // counts as failure only for a project that is really absent.
        if (!cache.HasProject(next) && cache.AddProject(current, name) == 0) {
            return 0;
        }
        current = next;
        start = end + 1;
    }
    // For "$/a/" the loop ends with start at 4, the length of the path, so this lookup of the path
    // as given decides the result. "$/" skips the loop and is decided here too.
    return cache.HasProject(projectPath) != 0 ? 1 : 0;
}

void EnsureItemInCache(const std::string& filePath, CProjectTreeCache& cache) {
    // An item already cached is left alone, which keeps the versions and local copies recorded in
    // it.
    if (cache.HasItemByPath(filePath) != 0) {
        return;
    }
    std::string project;
    std::string name;
    SplitProjectPath(filePath, project, name);
    if (cache.HasProject(project) == 0) {
        // Neither this result nor that of AddItem is passed on, so a caller that depends on the
        // item has to look it up afterwards.
        EnsureProjectInCache(project, cache);
    }
    cache.AddItem(project, name);
}

bool IsProjectCached(const CProjectTreeCache& cache, const std::string& projectPath) {
    // A project is a node of the cache's tree; its file items are another map.
    return projectPath == kRootProjectPath || cache.HasProject(projectPath) != 0;
}

void CollectSubProjectPaths(const std::string& projectPath, bool recursive,
                            const CProjectTreeCache& cache, std::vector<std::string>& paths) {
    CProjectInfoArray subProjects;
    cache.GetSubProjects(projectPath, subProjects);
    for (const CProjectInfo& sub : subProjects) {
        const std::string path = JoinProjectPath(projectPath, sub.name);
        // Appending before descending puts a project ahead of its own sub-projects, for example
        // "$/a", "$/a/x", "$/b".
        paths.push_back(path);
        // The cache bounds the length of a path, and with it how deep this goes.
        if (recursive) {
            CollectSubProjectPaths(path, recursive, cache, paths);
        }
    }
}

std::vector<std::string> CachedFilePaths(const std::string& projectPath,
                                         const CProjectTreeCache& cache) {
    std::vector<std::string> paths;
    // The paths are built as separate strings, so a caller can change the cache while going
    // through the returned list.
    cache.VisitProjectItems(projectPath, [&](const CFileItemInfo& item) {
        paths.push_back(JoinProjectPath(projectPath, item.name));
    });
    return paths;
}

void MarkProjectTreeLoaded(const std::string& projectPath, CProjectTreeCache& cache) {
    // Projects still to be marked. The last one added is taken first, so siblings are visited in
    // reverse; the order has no effect because each flag is set on its own.
    std::vector<std::string> pending{projectPath};
    while (!pending.empty()) {
        // The path is moved out before pop_back destroys its element, and it has to outlive the
        // push_back calls below, which may reallocate the vector.
        const std::string path = std::move(pending.back());
        pending.pop_back();
        // The flag is set before the sub-projects are asked for, so a project without any is
        // marked as well.
        cache.SetProjectTreeLoaded(path);
        CProjectInfoArray subProjects;
        if (cache.GetSubProjects(path, subProjects) == 0) {
            continue;
        }
        for (const CProjectInfo& sub : subProjects) {
            pending.push_back(JoinProjectPath(path, sub.name));
        }
    }
}

void RemoveCachedItem(const std::string& itemPath, CProjectTreeCache& cache) {
    std::string project;
    std::string name;
    SplitProjectPath(itemPath, project, name);
    cache.RemoveItem(project, name);
}

void SetCachedCheckOutFolder(const std::string& itemPath, const std::string& folder,
                             const std::string& computer, CProjectTreeCache& cache) {
    // Without this test the code below would read and write back a record for an item the cache
    // does not hold.
    if (cache.HasItemByPath(itemPath) == 0) {
        return;
    }
    // The whole record is copied, changed in two fields and stored again, so its versions and
    // local copies survive the update.
    CFileItemInfo item = cache.GetItemByPath(itemPath);
    item.checkOutFolder = folder;
    // A computer left from an earlier check-out elsewhere would disown this folder.
    item.checkOutComputer = computer;
    cache.UpdateItemByPath(itemPath, item);
}

std::string LocalCheckOutFolder(const CFileItemInfo& item, const std::string& thisComputer) {
    // A record without a computer name counts as belonging here, so its folder is returned. With
    // "PC1" recorded, "pc1" gets the folder and "pc2" gets an empty string.
    if (!item.checkOutComputer.empty() &&
        !platform::EqualsNoCaseAscii(item.checkOutComputer, thisComputer)) {
        return {};
    }
    return item.checkOutFolder;
}

bool IsProjectInPathList(const std::string& itemPath, const std::string& projectList) {
    if (projectList.empty()) {
        return true;
    }
    const std::size_t slash = itemPath.rfind('/');
    // The last "/" is kept to match the form the entries are given below: "$/a/f.txt" yields
    // "$/a/". Whole projects are compared, so an entry "$/a" does not cover "$/a/sub/f.txt".
    const std::string itemProject =
        slash == std::string::npos ? itemPath : itemPath.substr(0, slash + 1);
    std::size_t start = 0;
    // For "$/a;$/b/" the entries compared are "$/a/" and "$/b/". After the last entry start is one
    // past the length of the list, which ends the loop.
    while (start <= projectList.size()) {
        std::size_t end = projectList.find(';', start);
        if (end == std::string::npos) {
            end = projectList.size();
        }
        std::string entry = projectList.substr(start, end - start);
        // An empty entry, as from ";;", must be caught before back() is called; it becomes "/",
        // which is not the project of an item below "$/".
        if (entry.empty() || entry.back() != '/') {
            entry += '/';
        }
        if (ProjectNamesEqual(entry, itemProject)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string MapProjectPathToLocal(const std::string& projectPath, const std::string& localFolder,
                                  const std::string& itemPath) {
    if (!StartsWithRoot(projectPath) || !StartsWithRoot(itemPath) || localFolder.empty()) {
        return {};
    }
    // Ending the prefix in "/" makes it stop at a whole step; otherwise "$/ab/f" would pass as
    // lying below "$/a".
    const std::string prefix = projectPath.back() == '/' ? projectPath : projectPath + "/";
    // An item no longer than the prefix is the project itself or lies outside it. Past this test
    // there is at least one character left to map.
    if (itemPath.size() <= prefix.size() ||
        !ProjectNamesEqual(std::string_view(itemPath).substr(0, prefix.size()), prefix)) {
        return {};
    }
    // Each step is checked as a local name, so ".." or an empty step cannot lead out of the
    // folder.
    std::string local = localFolder;
    // With project "$/a", folder "/w" and item "$/a/x/f.c", the prefix has 4 characters; the steps
    // "x" and "f.c" turn local into "/w/x" and then "/w/x/f.c". Because the loop also runs when
    // start equals the length, the trailing "/" of "$/a/x/" shows up as an empty step.
    std::size_t start = prefix.size();
    while (start <= itemPath.size()) {
        std::size_t end = itemPath.find('/', start);
        if (end == std::string::npos) {
            end = itemPath.size();
        }
        std::string message;
        // The growing path is both input and output, so each step is checked against the folder
        // reached so far. The reason for a refusal is dropped; the caller sees only an empty path.
        if (JoinLocalItemPath(local, itemPath.substr(start, end - start), local, message) !=
            kStatusSuccess) {
            return {};
        }
        start = end + 1;
    }
    return local;
}

namespace {

// A file the store holds no image of is read straight from the disk: one open, and no
// image made and dropped again for it.
void DigestDiskFile(const std::string& localPath, CMD5Context& context,
                    std::vector<std::uint8_t>& piece) {
    platform::CDiskFile file;
    // Errors are thrown here, not returned, so that the handlers in GetLocalChecksum turn them
    // into a code and a text as they do for failures of the store.
    if (const int error = file.OpenRegularForReading(localPath); error != 0) {
        ThrowWin32FileError(error, localPath);
    }
    for (;;) {
        std::size_t read = 0;
        if (const int error = file.Read(piece.data(), piece.size(), read); error != 0) {
            ThrowWin32FileError(error, localPath);
        }
        // A read of 0 bytes without an error is the end of the file. A short read is not: its
        // bytes are hashed and the loop goes on.
        if (read == 0) {
            return;
        }
        context.Update(piece.data(), read);
    }
}

}  // namespace

int GetLocalChecksum(const std::string& localPath, Digest& digest, std::string& message) {
    try {
        CMD5Context context;
        // Allocated inside the try, so that running out of memory is also reported as a failed
        // checksum and does not escape as an exception.
        std::vector<std::uint8_t> piece(kChecksumPiece);
        // An image in the store may hold changes not yet on disk, so it takes precedence; hashing
        // the disk file then could give the digest of outdated content.
        if (!StoreHasImage(localPath)) {
            DigestDiskFile(localPath, context, piece);
        } else {
            CStoreReadFile file(localPath);
            for (;;) {
                const std::size_t read = file.File().Read(piece.data(), piece.size());
                if (read == 0) {
                    break;
                }
                context.Update(piece.data(), read);
            }
        }
        // The digest is written only once all pieces are in, so after a failed read the caller's
        // value is still what it passed.
        context.Final(digest);
        message = kTextCompleted;
        return kStatusSuccess;
    } catch (const CQSTException& error) {
        message = error.GetMessage();
        // An exception that carries the success code must not make the failure look like success,
        // so it is replaced by the checksum error.
        return error.GetCode() != kStatusSuccess ? error.GetCode() : kStatusChecksumFailed;
    } catch (...) {
        message = kTextChecksumFailed;
        return kStatusChecksumFailed;
    }
}

bool LocalFileMatchesDigest(const std::string& localPath, const Digest& digest) {
    Digest local{};
    std::string message;
    // The read result is tested first, so an unreadable file does not match, whatever digest is
    // given. LocalFileDiffersFromDigest treats that case differently.
    return GetLocalChecksum(localPath, local, message) == kStatusSuccess && local == digest;
}

int LocalFileDiffersFromDigest(const std::string& localPath, const Digest& digest) {
    Digest local{};
    std::string message;
    if (GetLocalChecksum(localPath, local, message) != kStatusSuccess) {
        local.fill(0);
    }
    // Only the sign of memcmp's result is defined, not its size, hence the folding to -1, 0 or 1
    // in the return.
    const int order = std::memcmp(local.data(), digest.data(), digest.size());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void ScanLocalFolder(const std::string& localFolder, const std::string& projectPath, bool recursive,
                     std::vector<std::string>& localFiles, std::vector<std::string>& serverFiles,
                     std::vector<std::string>& localFolders,
                     std::vector<std::string>& serverProjects,
                     std::vector<CRefusedLocalName>* refused) {
    // A folder that cannot be opened adds nothing to the lists and is not reported, neither at the
    // top nor further down.
    DIR* listing = opendir(localFolder.c_str());
    if (listing == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && IsServerNameable(name)) {
            names.push_back(name);
        }
    }
    // The names are collected and the listing closed before any sub-folder is entered, so a deep
    // tree does not hold one open directory handle per level.
    closedir(listing);
    // By name, so an add lists the same order on every file system.
    std::sort(names.begin(), names.end());

    const std::string folder = WithoutTrailingSlashes(localFolder);
    for (const std::string& name : names) {
        // The root is handled apart so that its entries become "/name" and not "//name".
        const std::string local = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat info {};
        // lstat looks at the entry itself, which is what lets links be told apart below. An entry
        // that cannot be examined, for example because it was deleted since the listing, is passed
        // over.
        if (lstat(local.c_str(), &info) != 0) {
            continue;
        }
        bool isFile = S_ISREG(info.st_mode);
        const bool isFolder = S_ISDIR(info.st_mode);
        if (S_ISLNK(info.st_mode)) {
            // A link to a file is added like the file; a link to a folder is not entered.
            struct stat target {};
            isFile = stat(local.c_str(), &target) == 0 && S_ISREG(target.st_mode);
        }
        // Drops sockets, devices, broken links and links to folders, and real folders too when the
        // scan is not recursive. This comes before the name check, so such entries do not appear
        // in refused.
        if (!isFile && !(isFolder && recursive)) {
            continue;
        }
        std::string serverName;
        std::string message;
        if (!platform::ToServerName(name, serverName, message, local)) {
            if (refused != nullptr) {
                refused->push_back({local, std::move(message)});
            }
            continue;
        }
        if (isFile) {
            // Local and server lists grow in pairs: the same index in localFiles and serverFiles
            // means the same file, and likewise for localFolders and serverProjects.
            localFiles.push_back(local);
            serverFiles.push_back(JoinProjectPath(projectPath, serverName));
        } else {
            const std::string project = JoinProjectPath(projectPath, serverName);
            localFolders.push_back(local);
            serverProjects.push_back(project);
            // The local path keeps the name as it is on disk while the project carries the server
            // form, so the two may be spelled differently at each level. The same lists are passed
            // down and appended to.
            ScanLocalFolder(local, project, recursive, localFiles, serverFiles, localFolders,
                            serverProjects, refused);
        }
    }
}

CFileResultRecord MakeFileResult(const std::string& serverPath, const std::string& localPath,
                                 std::int32_t remoteVersion, std::int32_t localVersion,
                                 bool addWhenMissing, bool rememberTime, const CLocalStamp& local,
                                 bool fileTimeIsCheckIn, const platform::COleDateTime& date) {
    CFileResultRecord record;
    record.serverPath = serverPath;
    record.localPath = localPath;
    record.remoteVersion = remoteVersion;
    record.localVersion = localVersion;
    record.addWhenMissing = addWhenMissing;
    record.rememberTime = rememberTime;
    record.localFileTime = local.time;
    record.localFileSize = local.size;
    record.fileTimeIsCheckIn = fileTimeIsCheckIn;
    record.date = date;
    return record;
}

CLocalStamp StampWithTime(const std::string& localPath, const platform::COleDateTime& time) {
    CLocalStamp stamp;
    stamp.time = time;
    try {
        // A size that cannot be read does not fail the operation: the stamp keeps its time and
        // gets -1, the mark for an unknown size.
        stamp.size = static_cast<std::int64_t>(StoreGetFileSize(localPath));
    } catch (...) {
        stamp.size = -1;
    }
    return stamp;
}

void AppendFileResult(const std::string& serverPath, const std::string& localPath,
                      std::int32_t remoteVersion, std::int32_t localVersion, bool addWhenMissing,
                      bool rememberTime, const CLocalStamp& local, bool fileTimeIsCheckIn,
                      const platform::COleDateTime& date, CFileResultRecordArray& records) {
    records.push_back(MakeFileResult(serverPath, localPath, remoteVersion, localVersion,
                                     addWhenMissing, rememberTime, local, fileTimeIsCheckIn, date));
}

void UpdateCachedFileItem(const CFileResultRecord& record, CProjectTreeCache& cache) {
    std::string project;
    std::string name;
    SplitProjectPath(record.serverPath, project, name);
    std::string folder;
    std::string fileName;
    SplitLocalPath(record.localPath, folder, fileName);

    // Changed in place: a get records thousands of files, each a record with its copies.
    CFileItemInfo* found = cache.FindItem(project, name);
    if (found == nullptr) {
        if (!record.addWhenMissing) {
            return;
        }
        // A missing project is created first, parents included, so that the item has a node to go
        // under. If the add still fails, the record is given up silently.
        if (cache.HasProject(project) == 0) {
            EnsureProjectInCache(project, cache);
        }
        if (cache.AddItem(project, name) == 0) {
            return;
        }
        // AddItem reports only success or failure, so the new record has to be looked up to get a
        // pointer to it.
        found = cache.FindItem(project, name);
        if (found == nullptr) {
            return;
        }
    }
    // This refers to the cache's own record, so the assignments below take effect at once, with no
    // update call at the end.
    CFileItemInfo& item = *found;
    if (record.remoteVersion != 0) {
        item.remoteVersion = record.remoteVersion;
    }
    // The copy's own record, wherever it lies: a later get there tells by it whether the
    // file is still the one the client wrote, and the list of that folder judges it by it.
    if (record.localVersion == 0) {
        item.localCopies.erase(record.localPath);
    } else if (record.localVersion != -1) {
        // The whole entry is replaced, time and size included, even when rememberTime is false;
        // that flag governs only localCopyTime further down.
        item.localCopies[record.localPath] = {record.localVersion, record.localFileTime,
                                              record.localFileSize};
    }
    // Local paths compare exactly; the record's own version and time are the working
    // folder's copy's.
    const std::string workingFolder = cache.GetWorkingFolder(project);
    // A project without a working folder matches no copy. Trailing slashes are ignored on both
    // sides, so "/w/a/" and "/w/a" are the same folder.
    if (!workingFolder.empty() &&
        WithoutTrailingSlashes(workingFolder) == WithoutTrailingSlashes(folder)) {
        if (record.localVersion != -1) {
            // A version of 0 is stored here as well, so the working copy becomes unknown in the
            // record just as its entry was erased above.
            item.localVersion = record.localVersion;
        }
        // A localVersion of -1 keeps the remembered time too, even when rememberTime is set.
        if (record.rememberTime && record.localVersion != -1) {
            item.localCopyTime = record.localFileTime;
        }
    }
}

void UpdateCachedFileItems(const CFileResultRecordArray& records, CProjectTreeCache& cache) {
    // Records are applied in order, so a later one for the same file is laid over what an earlier
    // one stored.
    for (const CFileResultRecord& record : records) {
        UpdateCachedFileItem(record, cache);
    }
}

// ---- MSSCCPRJ.SCC bindings ----------------------------------------------------------------

CSccBindingWriter::CSccBindingWriter(std::string serverName, int serverPort,
                                     std::string databaseName)
    : m_serverName(std::move(serverName)),
      m_serverPort(serverPort),
      m_databaseName(std::move(databaseName)) {}

CSccBindingWriter::~CSccBindingWriter() {
    // Does nothing after an explicit Finish, because that call has already cleared m_open.
    Finish();
}

void CSccBindingWriter::Enter(const std::string& serverPath, const std::string& localPath) {
    std::string project;
    std::string name;
    SplitProjectPath(serverPath, project, name);
    std::string folder;
    std::string fileName;
    SplitLocalPath(localPath, folder, fileName);
    // Tested before the open binding file is touched, so ordinary files between two project files
    // do not cause it to be written and read again.
    if (!CSccFile::IsProjectFile(fileName)) {
        return;
    }
    const std::string sccPath =
        (!folder.empty() && folder.back() == '/' ? folder : folder + "/") + kSccFileName;
    std::string ignored;
    if (!m_open || m_file.GetPath() != sccPath || !ProjectNamesEqual(m_project, project)) {
        // The previous binding file has to be written before m_file is replaced, or the entries
        // gathered for it would be lost. This also clears m_open, which the early return below
        // relies on.
        Finish();
        // A fresh object keeps entries of the previous folder from ending up in this one's file.
        m_file = CSccFile();
        m_file.SetPath(sccPath);
        m_file.SetBinding(m_serverName, m_serverPort, m_databaseName, project);
        // A missing file starts empty; an unreadable one is not written over.
        if (CQSTClientSession::LocalFileExists(sccPath) && m_file.Read(ignored) == 0) {
            // m_open is still false here, so Finish will not write this file. The next project
            // file of the same folder tries the read again.
            return;
        }
        // Set only together with m_open, so the comparison above always sees the project of the
        // file that is really open.
        m_project = project;
        m_open = true;
    }
    // The name was checked to be a project file's above, which is all SetEntry refuses.
    static_cast<void>(m_file.SetEntry(fileName, ignored));
}

void CSccBindingWriter::Finish() {
    // Makes repeated calls harmless, and covers a writer that never met an IDE project file.
    if (!m_open) {
        return;
    }
    // A binding file that cannot be written is left as it was (see the header); the files
    // the operation handled are in place either way.
    std::string ignored;
    static_cast<void>(m_file.Write(ignored));
    // Cleared whether or not the write succeeded, so a failed write is not tried again by the next
    // Enter or the destructor.
    m_open = false;
}

}  // namespace qst
