// The engine's shared work. Every reply that is followed by index links is
// checked whole (CheckTreeLinks) before the cache file is locked, so a malformed reply
// costs nothing; names are checked as they enter the cache, and a name that cannot enter it
// is reported and skipped with what lies below it. Recursion follows the cache's own
// projects, whose path length the cache bounds, so its depth is bounded too.

#include "client/engine/EngineCore.h"

#include <set>
#include <string_view>
#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/EngineProgress.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/ClientSession.h"
#include "client/net/ServerTreeWalk.h"
#include "client/net/TransferItemRecords.h"
#include "platform/DisplayText.h"

namespace qst {
namespace {

constexpr char kTextCacheUpdateFailed[] = "Failed to update cache file. Please try again later";
constexpr char kTextNoProjectRecord[] = "Malformed reply: the list holds no item.";

// A text fit for one status line: control characters show as "?".
std::string Printable(const std::string& text) {
    return platform::DisplayTextWithoutControls(text);
}

// For these four codes UpdateCachedItem empties the cached check-out folder. The extended fields
// are written after that, so a record that brings its own folder still ends with that one.
bool ClearsCheckOutFolder(int checkOutCode) {
    return checkOutCode == kIconNotCheckedOut || checkOutCode == kIconPinned ||
           checkOutCode == kIconShared || checkOutCode == kIconSharedPinned;
}

// The file list mode leaves the cached subprojects alone. GetRefreshDepths gives it a subproject
// depth of 0, so the reply is no basis for deciding which subprojects exist.
bool MergesSubProjects(RefreshMode mode) {
    return mode != RefreshMode::fileList;
}

// A file list may be merged only where the request asked for files, because the merge drops cached
// files that the reply lacks. The projectAndFiles mode has a file depth of 1, so files are merged
// for the top project and not for nested ones. The allSubProjects and twoLevels modes have a file
// depth of 0, so cached files stay untouched there.
bool MergesFiles(RefreshMode mode, bool nested) {
    return mode == RefreshMode::fileList || mode == RefreshMode::full ||
           mode == RefreshMode::checkedOut || (mode == RefreshMode::projectAndFiles && !nested);
}

// The checked-out items reply lists only what is checked out, so what it lacks is not gone.
bool DropsMissingItems(RefreshMode mode) {
    return mode != RefreshMode::checkedOut;
}

// The constructor points m_tempFolder and m_identity at these two objects, so the pointers have a
// target from the start. The objects need static lifetime because engines keep their addresses.
const std::string kNoTempFolder;
const CEngineIdentity kNoIdentity;

// Lower-cased names of the reply items at the indices, for matching the cache's names.
template <typename Item>
std::set<std::string> NameKeys(const std::vector<Item>& reply,
                               const std::vector<std::int32_t>& indices) {
    std::set<std::string> keys;
    for (const std::int32_t index : indices) {
        // The index comes from a walk over links that were already checked, so it is used here
        // without a range test of its own.
        keys.insert(LowerProjectKey(reply[static_cast<std::size_t>(index)].name));
    }
    return keys;
}

// Checks the reply as a tree with an item at index before anything follows its links.
template <typename Item>
int CheckReply(const std::vector<Item>& reply, int index, std::string& message) {
    // The negative test has to come first, since the cast would turn -1 into a huge number. An
    // empty reply fails here too: index 0 is not below size 0, so the caller gets the "no item"
    // text instead of a walk from a missing root.
    if (index < 0 || static_cast<std::size_t>(index) >= reply.size()) {
        message = kTextNoProjectRecord;
        return kStatusThreadOrBufferError;
    }
    return CheckTreeLinks(reply, message);
}

}  // namespace

// Gives the subproject depth and the file depth to ask the server for, where -1 sets no limit. The
// depths have to agree with MergesSubProjects, MergesFiles and the recursion stop in
// MergeCheckedTree: a merge that goes deeper than the request would take unlisted items for
// deleted ones.
CRefreshDepths GetRefreshDepths(RefreshMode mode) {
    switch (mode) {
        case RefreshMode::allSubProjects:
            return {-1, 0};
        case RefreshMode::twoLevels:
            return {2, 0};
        case RefreshMode::fileList:
            return {0, 1};
        case RefreshMode::full:
            return {-1, -1};
        case RefreshMode::projectAndFiles:
            return {2, 1};
        // The checked-out refresh asks through GetCheckedOutItems, which takes a flag for
        // subprojects instead of depths, so this mode has no depths of its own and falls through
        // to zeros.
        case RefreshMode::checkedOut:
            break;
    }
    return {0, 0};
}

// The engine keeps the address of the requests object and works on the caller's cache, sink and
// prompts, so these have to outlive it.
CEngineCore::CEngineCore(IEngineRequests& requests, IOperationSink& sink, IEnginePrompts& prompts,
                         CProjectTreeCache& cache, const std::string& userName,
                         CEnginePolicy policy)
    : m_requests(&requests),
      m_sink(sink),
      m_prompts(prompts),
      m_cache(cache),
      m_userName(userName),
      m_tempFolder(&kNoTempFolder),
      m_identity(&kNoIdentity),
      m_policy(policy) {}

// ---- Progress ---------------------------------------------------------------------------

void CEngineCore::StepProgress(int low, int high) const {
    m_sink.ShowProgressPosition(low);
    m_sink.SetSubRange(low, high);
}

// Shows the end position, then gives back the full 0 to 100 range, so that a narrower range set by
// StepProgress does not carry over into the next operation.
void CEngineCore::FinishProgress() const {
    m_sink.ShowProgressPosition(100);
    m_sink.SetSubRange(0, 100);
}

// ---- Status lines -----------------------------------------------------------------------

void CEngineCore::ReportStatus(const std::string& first, const std::string& second,
                               int kind) const {
    // An empty text adds no line, which is how callers send only one of the two. The first text
    // goes out as information whatever the kind is; the kind colours the second text alone.
    CRequestResultArray lines;
    if (!first.empty()) {
        lines.push_back({kLineInformation, first});
    }
    if (!second.empty()) {
        lines.push_back({kind, second});
    }
    m_sink.ShowStatusLines(lines);
}

void CEngineCore::ReportResult(int status, const std::string& message) const {
    ReportStatus({}, message, LineKind(status));
}

// This shorter form leaves the name and the new name empty, so "{name}" and "{new}" in the pattern
// expand to nothing. Patterns that use them need the overload that takes CLineFields.
void CEngineCore::ReportLine(const std::string& pattern, const std::string& path,
                             const std::string& local, const std::string& message, int kind) const {
    ReportLine(pattern, CLineFields{path, local, message, {}, {}}, kind);
}

void CEngineCore::ReportLine(const std::string& pattern, const CLineFields& fields,
                             int kind) const {
    // An empty pattern means that the operation has no such line, so nothing is sent to the sink.
    if (pattern.empty()) {
        return;
    }
    // The first bar splits the pattern into an information line and a result line. It is looked
    // for before the fields are expanded, so a bar inside a path or message cannot split the line.
    // With "{path}...|{message}" the path and its dots go out as information and the message goes
    // out with the given kind.
    const std::size_t bar = pattern.find('|');
    const std::string_view whole(pattern);
    if (bar == std::string::npos) {
        ReportStatus({}, ExpandLine(whole, fields), kind);
        return;
    }
    ReportStatus(ExpandLine(whole.substr(0, bar), fields),
                 ExpandLine(whole.substr(bar + 1), fields), kind);
}

// Goes through the pattern once from the left and copies either a field's value or one character.
// Inserted values are not scanned again, so a file named "{message}" shows under that name. A word
// in braces that is not in the table is copied as it stands.
std::string CEngineCore::ExpandLine(std::string_view pattern, const CLineFields& fields) {
    const std::pair<std::string_view, const std::string*> words[] = {{"{path}", &fields.path},
                                                                     {"{local}", &fields.local},
                                                                     {"{message}", &fields.message},
                                                                     {"{name}", &fields.name},
                                                                     {"{new}", &fields.newName}};
    std::string out;
    while (!pattern.empty()) {
        bool replaced = false;
        for (const auto& [word, value] : words) {
            if (pattern.substr(0, word.size()) == word) {
                out += *value;
                pattern.remove_prefix(word.size());
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += pattern.front();
            pattern.remove_prefix(1);
        }
    }
    return out;
}

// Replaces whatever text the request left in the message, so that a cancelled operation ends with
// the same text and status wherever it was stopped.
int CEngineCore::Canceled(std::string& message) {
    message = kTextCanceled;
    return kStatusCanceledByUser;
}

// ---- The cache cycle --------------------------------------------------------------------

int CEngineCore::LockAndReloadCache(std::string& message) const {
    // Without a local cache there is no file to lock. The operation then works on the tree in
    // memory, and its later SaveAndCloseCache finds no open file and does nothing.
    if (m_cache.GetLocalCache() == nullptr) {
        return kStatusSuccess;
    }
    // The last step of an earlier save may have failed on its own thread: told here, at
    // the next cycle, which writes the tree again.
    if (std::string failure; m_cache.FinishBackgroundSave(failure) == 0) {
        ReportStatus({}, failure, kLineFailure);
    }
    // A failed lock is reported but does not stop the operation: the server's answer still goes
    // into the tree in memory and is just not written now. For this reason the method returns
    // success on each path, and its callers in this file do not look at the result.
    if (m_cache.LockCacheFile(message) == 0) {
        ReportStatus({}, message, kLineFailure);
        return kStatusSuccess;
    }
    // The tree is read again under the lock so that changes saved by another process are taken in
    // before this operation adds its own. Merging into the old tree and saving it would overwrite
    // them.
    if (m_cache.Reload(1, message) != 0) {
        return kStatusSuccess;
    }
    // The file could not be read: it is closed without writing the tree in memory over it,
    // so a damaged file stays for the user to look at; the changes of this operation stay
    // in memory.
    m_cache.CloseCacheFile();
    message = kTextCacheUpdateFailed;
    ReportStatus({}, message, kLineFailure);
    return kStatusSuccess;
}

int CEngineCore::SaveAndCloseCache(std::string& message) const {
    // No open file means that the lock or the reload failed, or that there is no local cache. The
    // failure was already shown by LockAndReloadCache, so this counts as success.
    if (m_cache.GetOpenCacheFile() == nullptr) {
        return kStatusSuccess;
    }
    int status = kStatusSuccess;
    if (m_cache.SaveCacheFile(message) == 0) {
        m_sink.ShowCacheSaveFailure(message);
        // The policy decides whether a failed write also fails the operation. MergeReply and
        // RefreshForCompare pass any status other than success on to their caller, together with
        // the cache's message.
        status = m_policy.cacheWriteFailureStatus;
    }
    // The file is closed after a failed save as well; otherwise it would stay open past the end of
    // this cycle.
    m_cache.CloseCacheFile();
    return status;
}

// ---- Cached file items ------------------------------------------------------------------

bool CEngineCore::UpdateCachedItem(const std::string& itemPath, int checkOutCode,
                                   const platform::COleDateTime& date, const std::string& computer,
                                   const std::string& folder, const std::string& users, int version,
                                   bool useExtended) const {
    std::string project;
    std::string name;
    SplitProjectPath(itemPath, project, name);
    // A missing record is added first, so the code below can treat new and known items alike. The
    // result is false when the name cannot be added, and MergeCheckedTree then reports the name as
    // refused.
    if (m_cache.HasItemByPath(itemPath) == 0 && m_cache.AddItem(project, name) == 0) {
        return false;
    }
    CFileItemInfo item = m_cache.GetItemByPath(itemPath);
    // Version 0 can mean that the reply carries no version. With zeroVersionKeepsCached set, a
    // cached version 5 stays 5 when 0 arrives; without it the record becomes 0. Any other version
    // is taken over in both cases.
    if (version != 0 || !m_policy.zeroVersionKeepsCached) {
        item.remoteVersion = version;
    }
    item.iconCode = checkOutCode;
    item.date = date;
    item.checkedOutUsers = users;
    if (m_policy.adoptServerSpelling) {
        item.name = name;
    }
    if (ClearsCheckOutFolder(checkOutCode)) {
        item.checkOutFolder.clear();
    }
    // Under this policy a folder is kept only if the user list is exactly this user's name. A list
    // naming several users does not match, so the folder goes even when this user is among them.
    if (m_policy.folderOnlyForOwnCheckOut && !ProjectNamesEqual(users, m_userName)) {
        item.checkOutFolder.clear();
    }
    // This comes after both clearing steps on purpose: folder and computer from an extended reply
    // replace whatever those steps left. Without the server extension the two fields are not taken
    // from the arguments.
    if (useExtended && m_requests->HasServerExtension()) {
        item.checkOutFolder = folder;
        item.checkOutComputer = computer;
    }
    return m_cache.UpdateItemByPath(itemPath, item) != 0;
}

bool CEngineCore::UpdateCachedItemFromRecord(const std::string& itemPath,
                                             const CServerItemInfo& record) const {
    return UpdateCachedItem(itemPath, record.checkOutState, record.date, record.checkOutProject,
                            record.checkOutFolder, record.checkedOutUsers, record.version, true);
}

// For callers that know only the state, date, users and version. The empty computer and folder are
// not written, because useExtended is false; the clearing rules for the folder still apply.
bool CEngineCore::UpdateCachedItemState(const std::string& itemPath, int checkOutCode,
                                        const platform::COleDateTime& date,
                                        const std::string& users, int version) const {
    return UpdateCachedItem(itemPath, checkOutCode, date, {}, {}, users, version, false);
}

// ---- Project-tree refresh ---------------------------------------------------------------

int CEngineCore::RefreshProjectCache(const std::string& projectPath, RefreshMode mode,
                                     bool& cancelled, std::string& message) const {
    const bool markFirst = m_policy.MarksFetchedBeforeRequest(mode);
    return RefreshWithDepths(projectPath, GetRefreshDepths(mode), mode, markFirst, cancelled,
                             message);
}

int CEngineCore::RefreshWithDepths(const std::string& projectPath, CRefreshDepths depths,
                                   RefreshMode mergeMode, bool markFetchedFirst, bool& cancelled,
                                   std::string& message) const {
    if (m_cache.HasProject(projectPath) == 0) {
        message = kTextProjectNotFound;
        return kStatusProjectNotFound;
    }
    if (markFetchedFirst) {
        // The mark is set before the server is asked and is not taken back here, so it stays if
        // the request then fails or is cancelled.
        m_cache.SetProjectTreeLoaded(projectPath);
    }
    CServerItemInfoArray reply;
    const int status = m_requests->GetProjectTree(projectPath, depths.subProjects, depths.files,
                                                  reply, cancelled, message);
    // A cancelled request normally ends here and the cache is left as it was. If the reply still
    // arrived whole and the policy allows it, the merge goes on; MergeReply is told of the cancel
    // and returns the cancelled status after saving.
    if (cancelled && !(status == kStatusSuccess && m_policy.mergesCancelledRefreshReply)) {
        return Canceled(message);
    }
    if (status != kStatusSuccess) {
        return status;
    }
    return MergeReply(projectPath, reply, mergeMode, cancelled, message, nullptr);
}

// One full cache cycle for a reply: check, lock and reload, merge, save and close. When
// mergedFiles is given, it receives the paths of the files that entered the cache.
int CEngineCore::MergeReply(const std::string& projectPath, const CServerItemInfoArray& reply,
                            RefreshMode mode, bool cancelled, std::string& message,
                            std::vector<std::string>* mergedFiles) const {
    std::string problem;
    if (const int check = CheckReply(reply, 0, problem); check != kStatusSuccess) {
        message = problem;
        return check;
    }
    // Cache texts are kept apart from the caller's message, which still holds what the server
    // said. RefreshForCompare shows that text after a successful merge; it is replaced only if the
    // save fails.
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    // The reload may have dropped the project when another process removed it.
    EnsureProjectInCache(projectPath, m_cache);
    MergeCheckedTree(projectPath, 0, reply, mode, false, mergedFiles);
    // Only a full refresh has fetched every level with its files, so only then is the whole tree
    // marked as loaded. The mark has to be set before the save to be part of what is written.
    if (mode == RefreshMode::full) {
        MarkProjectTreeLoaded(projectPath, m_cache);
    }
    if (const int saved = SaveAndCloseCache(cacheMessage); saved != kStatusSuccess) {
        message = cacheMessage;
        return saved;
    }
    // A reply that arrived whole was merged; the refresh still ends as the user asked.
    return cancelled ? Canceled(message) : kStatusSuccess;
}

// Works without a check that the project is cached, because MergeReply puts it there if needed.
// The merge removes nothing in this mode. If the cache has a.txt checked out and the reply lists
// only b.txt, b.txt is updated and a.txt keeps its record but loses its check-out.
int CEngineCore::RefreshCheckedOutItems(const std::string& projectPath, bool includeSubProjects,
                                        bool& cancelled, std::string& message) const {
    CServerItemInfoArray reply;
    const int status =
        m_requests->GetCheckedOutItems(projectPath, includeSubProjects, reply, cancelled, message);
    if (cancelled && !(status == kStatusSuccess && m_policy.mergesCancelledRefreshReply)) {
        return Canceled(message);
    }
    if (status != kStatusSuccess) {
        return status;
    }
    return MergeReply(projectPath, reply, RefreshMode::checkedOut, cancelled, message, nullptr);
}

int CEngineCore::RefreshForCompare(const std::string& projectPath, RefreshMode mode,
                                   EndOfLine endOfLine, bool& cancelled,
                                   std::string& message) const {
    if (m_cache.HasProject(projectPath) == 0) {
        message = kTextProjectNotFound;
        return kStatusProjectNotFound;
    }
    if (m_policy.MarksFetchedBeforeRequest(mode)) {
        m_cache.SetProjectTreeLoaded(projectPath);
    }
    const CRefreshDepths depths = GetRefreshDepths(mode);
    CServerItemInfoArray reply;
    int status = m_requests->GetProjectTree(projectPath, depths.subProjects, depths.files, reply,
                                            cancelled, message);
    // A cancel ends the compare even if the reply arrived whole. The policy for cancelled replies
    // is not asked here, since the digests would still be missing.
    if (cancelled) {
        return Canceled(message);
    }
    if (status != kStatusSuccess) {
        return status;
    }
    // Collects only the files that this merge stored, so digests are not requested for names the
    // cache refused.
    std::vector<std::string> files;
    status = MergeReply(projectPath, reply, mode, false, message, &files);
    if (status != kStatusSuccess) {
        return status;
    }
    ReportStatus({}, message, kLineInformation);

    // The cache file is not held while the server is asked: the digests go in with a
    // second cycle, and only those the server gave for the very file.
    CServerFileInfoArray infos(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        infos[k].path = files[k];
        infos[k].secondRequestFlag = true;
    }
    status = GetFilesInfoInBatches(infos, endOfLine, cancelled, message, kCompareInfoLow,
                                   kCompareInfoHigh, false);
    if (status != kStatusSuccess) {
        return status;
    }
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    for (const CServerFileInfo& info : infos) {
        // The second reload may have brought in a tree from which another process removed the
        // file, so its presence is tested again. A file whose own status is not success keeps its
        // record unchanged.
        if (info.itemStatus != kStatusSuccess || m_cache.HasItemByPath(info.path) == 0) {
            continue;
        }
        CFileItemInfo item = m_cache.GetItemByPath(info.path);
        item.digest = info.digest;
        m_cache.UpdateItemByPath(info.path, item);
    }
    if (const int saved = SaveAndCloseCache(cacheMessage); saved != kStatusSuccess) {
        message = cacheMessage;
        return saved;
    }
    return kStatusSuccess;
}

int CEngineCore::RefreshScope(const std::string& projectPath, const CRefreshScope& scope,
                              bool& cancelled, std::string& message) const {
    // Depth -1 asks for all levels. The file depth is 1 when topFilesOnly is set, even if allFiles
    // is set as well.
    CRefreshDepths depths;
    depths.subProjects = scope.allSubProjects ? -1 : 1;
    depths.files = scope.topFilesOnly ? 1 : (scope.allFiles ? -1 : 1);
    const RefreshMode mergeMode =
        scope.allSubProjects && scope.allFiles ? RefreshMode::full : RefreshMode::projectAndFiles;
    return RefreshWithDepths(projectPath, depths, mergeMode, false, cancelled, message);
}

// Entry for callers that hold a reply and want the part below one index merged. It does not lock,
// reload or save the cache; that cycle belongs to the caller. On a malformed reply it returns
// before the cache is touched.
int CEngineCore::MergeProjectTree(const std::string& projectPath, int index,
                                  const CServerItemInfoArray& reply, RefreshMode mode, bool nested,
                                  std::string& message,
                                  std::vector<std::string>* mergedFiles) const {
    if (const int check = CheckReply(reply, index, message); check != kStatusSuccess) {
        return check;
    }
    MergeCheckedTree(projectPath, index, reply, mode, nested, mergedFiles);
    return kStatusSuccess;
}

// Brings one project's cached children in line with the reply: drops what the server no longer
// lists, adds or updates the rest, and calls itself for each accepted subproject. The whole reply
// must have passed CheckReply first.
void CEngineCore::MergeCheckedTree(const std::string& projectPath, int index,
                                   const CServerItemInfoArray& reply, RefreshMode mode, bool nested,
                                   std::vector<std::string>* mergedFiles) const {
    // The reply's links were checked before the merge, so the walks below cannot fail.
    std::string ignored;
    if (MergesSubProjects(mode)) {
        std::vector<std::int32_t> subProjects;
        static_cast<void>(CollectTreeProjectIndices(index, subProjects, reply, ignored));
        // Names are compared in lower case, so a cached "docs" matches "Docs" from the server. An
        // exact comparison would drop the project with all its content just because its spelling
        // changed.
        const std::set<std::string> serverNames = NameKeys(reply, subProjects);
        // The list is copied out first because RemoveSubProject changes the tree while the loop
        // runs.
        CProjectInfoArray cached;
        m_cache.GetSubProjects(projectPath, cached);
        for (const CProjectInfo& sub : cached) {
            if (DropsMissingItems(mode) && serverNames.count(LowerProjectKey(sub.name)) == 0) {
                m_cache.RemoveSubProject(projectPath, sub.name);
            }
        }
        for (const std::int32_t sub : subProjects) {
            const std::string& name = reply[static_cast<std::size_t>(sub)].name;
            // The name is checked alone: joined first, "a/b" would pass for two steps.
            if (!IsValidCachedName(name) ||
                !AddProjectToCache(JoinProjectPath(projectPath, name))) {
                ReportRefusedName(projectPath, name);
                continue;
            }
            const std::string childPath = JoinProjectPath(projectPath, name);
            if (m_policy.adoptServerSpelling) {
                // A project that was already cached under another spelling is renamed in place, so
                // what the cache holds below it is kept. Without the policy the cached spelling
                // stays.
                CProjectInfo record = m_cache.GetProjectInfo(childPath);
                if (record.name != name) {
                    record.name = name;
                    m_cache.RenameProject(childPath, record);
                }
            }
            // The two limited modes stop after two levels, as their requests do. When P is
            // refreshed, its child A is walked as nested and A's child B is added, but B is not
            // walked. The reply has nothing below B, so walking it would remove B's cached
            // subprojects as missing.
            if (!(nested &&
                  (mode == RefreshMode::twoLevels || mode == RefreshMode::projectAndFiles))) {
                MergeCheckedTree(childPath, sub, reply, mode, true, mergedFiles);
            }
        }
    }
    if (MergesFiles(mode, nested)) {
        std::vector<std::int32_t> files;
        static_cast<void>(CollectTreeFileIndices(index, files, reply, ignored));
        const std::set<std::string> serverNames = NameKeys(reply, files);
        // Only the records the server no longer lists are copied out, not every record.
        CFileItemInfoArray cached;
        // The visitor only collects; removal waits until the visit is over, so the items are not
        // changed while they are being visited.
        m_cache.VisitProjectItems(projectPath, [&](const CFileItemInfo& item) {
            if (serverNames.count(LowerProjectKey(item.name)) == 0) {
                cached.push_back(item);
            }
        });
        for (const CFileItemInfo& item : cached) {
            if (DropsMissingItems(mode)) {
                m_cache.RemoveItem(projectPath, item.name);
            } else if (!item.checkedOutUsers.empty()) {
                // No longer checked out by anybody: the record stays, its check-out goes.
                CFileItemInfo ended = item;
                EndCheckOut(ended);
                m_cache.UpdateItem(projectPath, item.name, ended);
            }
        }
        for (const std::int32_t file : files) {
            const CServerItemInfo& record = reply[static_cast<std::size_t>(file)];
            const std::string path = JoinProjectPath(projectPath, record.name);
            // The name is checked before the joined path is used. A name containing a separator
            // would otherwise store a record under a different project.
            if (!IsValidCachedName(record.name) || !UpdateCachedItemFromRecord(path, record)) {
                ReportRefusedName(projectPath, record.name);
            } else if (mergedFiles != nullptr) {
                mergedFiles->push_back(path);
            }
        }
    }
}

// Adds the last step of the path only, so the parent has to be in the cache already; the walk from
// the top down sees to that. Success is read back from the cache, not taken from AddProject.
bool CEngineCore::AddProjectToCache(const std::string& projectPath) const {
    if (m_cache.HasProject(projectPath) != 0) {
        return true;
    }
    std::string parent;
    std::string name;
    SplitProjectPath(projectPath, parent, name);
    m_cache.AddProject(parent, name);
    return m_cache.HasProject(projectPath) != 0;
}

void CEngineCore::ReportRefusedName(const std::string& projectPath, const std::string& name) const {
    // Both texts go through Printable, because a refused name may hold control characters that
    // would disturb the status line.
    ReportStatus({},
                 "The name \"" + Printable(name) + "\" that the server gives in " +
                     Printable(projectPath) + " cannot be kept in the project tree; it is left out",
                 kLineFailure);
}

// ---- A selected project's files ---------------------------------------------------------

int CEngineCore::LoadSubItemsInfo(const std::string& projectPath, bool recursive, bool carryOver,
                                  CProjectTreeCache& target, bool& cancelled,
                                  std::string& message) const {
    // The operations that need a cached project stop here before any request is sent. The others
    // may ask for a project that the engine's cache does not know.
    if (m_policy.subItemsNeedCachedProject && m_cache.HasProject(projectPath) == 0) {
        message = kTextProjectNotFound;
        return kStatusProjectNotFound;
    }
    ReportStatus("Getting sub items info...", {}, kLineInformation);
    CSubItemInfoArray reply;
    int status = m_requests->ListSubItems(projectPath, recursive, reply, cancelled, message);
    if (cancelled) {
        status = Canceled(message);
    } else if (status == kStatusSuccess) {
        status = CheckReply(reply, 0, message);
    }
    // The outcome is shown for success, failure and cancel alike, after the reply was checked, so
    // a malformed reply is reported as a failure.
    ReportResult(status, message);
    if (status == kStatusSuccess) {
        MergeCheckedSubItems(projectPath, 0, reply, carryOver, carryOver, target);
    }
    return status;
}

// Builds the project's tree in target. Unlike MergeCheckedTree it only adds and removes nothing.
// The project's own node has to be in target before the call; for subprojects the loop below adds
// it before going deeper.
void CEngineCore::MergeCheckedSubItems(const std::string& projectPath, int index,
                                       const CSubItemInfoArray& reply, bool carryCloaks,
                                       bool carryWorkingFolders, CProjectTreeCache& target) const {
    // What the user set on the project in the engine's own cache (which is only read).
    if (m_cache.HasProject(projectPath) != 0) {
        if (carryCloaks && m_cache.GetProjectInfo(projectPath).cloaked) {
            target.CloakProject(projectPath);
        }
        if (carryWorkingFolders) {
            const std::string folder = m_cache.GetWorkingFolder(projectPath);
            if (!folder.empty()) {
                target.SetWorkingFolder(projectPath, folder);
            }
        }
    }
    // The reply's links were checked before the merge, so the walks below cannot fail.
    std::string ignored;
    std::vector<std::int32_t> subProjects;
    static_cast<void>(CollectSubItemProjectIndices(index, subProjects, reply, ignored));
    for (const std::int32_t sub : subProjects) {
        const std::string& name = reply[static_cast<std::size_t>(sub)].name;
        const std::string childPath = JoinProjectPath(projectPath, name);
        // A child that target already holds is accepted without adding it again. A refused child
        // is skipped with everything below it, while its siblings go on.
        if (!IsValidCachedName(name) ||
            (target.HasProject(childPath) == 0 && target.AddProject(projectPath, name) == 0)) {
            ReportRefusedName(projectPath, name);
            continue;
        }
        MergeCheckedSubItems(childPath, sub, reply, carryCloaks, carryWorkingFolders, target);
    }
    std::vector<std::int32_t> files;
    static_cast<void>(CollectSubItemFileIndices(index, files, reply, ignored));
    for (const std::int32_t file : files) {
        const std::string& name = reply[static_cast<std::size_t>(file)].name;
        if (!IsValidCachedName(name) ||
            (target.HasItem(projectPath, name) == 0 && target.AddItem(projectPath, name) == 0)) {
            ReportRefusedName(projectPath, name);
        }
    }
}

// Lists a project's files as pairs: serverPaths[k] belongs to localPaths[k], so both lists grow
// together. Files come before subprojects. An item without a usable local path is reported and
// left out, but a folder that cannot be created ends the whole walk; pairs collected until then
// stay in the lists.
int CEngineCore::GetSubItems(const std::string& projectPath, const std::string& localFolder,
                             bool recursive, bool localBelow, int operationType, bool createFolders,
                             std::vector<std::string>& serverPaths,
                             std::vector<std::string>& localPaths, const CProjectTreeCache& cache,
                             std::string* message) const {
    const std::string word = GetOperationName(operationType);
    if (createFolders && CQSTClientSession::CreateLocalFolder(localFolder) != kStatusSuccess) {
        const std::string failure = "Error creating folder " + Printable(localFolder);
        ReportStatus({}, word + " " + projectPath + "...: " + failure, kLineFailure);
        if (message != nullptr) {
            *message = failure;
        }
        return kStatusCreateFolderFailed;
    }
    cache.VisitProjectItems(projectPath, [&](const CFileItemInfo& item) {
        std::string serverPath = JoinProjectPath(projectPath, item.name);
        std::string localPath;
        std::string problem;
        if (JoinLocalItemPath(localFolder, item.name, localPath, problem) != kStatusSuccess) {
            ReportStatus({}, word + " " + Printable(serverPath) + "...: " + problem, kLineFailure);
            return;
        }
        serverPaths.push_back(std::move(serverPath));
        localPaths.push_back(std::move(localPath));
    });
    if (!recursive) {
        return kStatusSuccess;
    }
    CProjectInfoArray subProjects;
    cache.GetSubProjects(projectPath, subProjects);
    for (const CProjectInfo& sub : subProjects) {
        const std::string subPath = JoinProjectPath(projectPath, sub.name);
        // Only subprojects are tested for the cloak. The project the call starts with is listed
        // even if it is cloaked itself.
        if (sub.cloaked) {
            ReportStatus({}, word + " " + subPath + "...: The project is cloaked", kLineFailure);
            continue;
        }
        std::string subFolder;
        // With localBelow the folder follows the tree: subproject "src" below folder "work" uses
        // "src" inside "work". Otherwise each subproject uses the working folder recorded for it
        // in the given cache.
        if (localBelow) {
            std::string problem;
            if (JoinLocalItemPath(localFolder, sub.name, subFolder, problem) != kStatusSuccess) {
                ReportStatus({}, word + " " + Printable(subPath) + "...: " + problem, kLineFailure);
                continue;
            }
        } else {
            subFolder = cache.GetWorkingFolder(subPath);
        }
        if (const int status = GetSubItems(subPath, subFolder, recursive, localBelow, operationType,
                                           createFolders, serverPaths, localPaths, cache, message);
            status != kStatusSuccess) {
            return status;
        }
    }
    return kStatusSuccess;
}

int CEngineCore::ResolveSelection(const CProjectSelection& selection, int operationType,
                                  bool createFolders, std::vector<std::string>& serverPaths,
                                  std::vector<std::string>& localPaths, bool& cancelled,
                                  std::string& message) const {
    // The selection is resolved in a scratch tree that holds the project's own node.
    CProjectTreeCache scratch;
    // The project's own node has to be there before LoadSubItemsInfo, which adds children below it
    // and does not create the top.
    if (EnsureProjectInCache(selection.projectPath, scratch) == 0) {
        message = kTextProjectNotFound;
        ReportStatus(GetOperationName(operationType) + " " + selection.projectPath + "...", message,
                     kLineFailure);
        return kStatusProjectNotFound;
    }
    // The carry-over flag brings cloaks and working folders from the engine's cache into the
    // scratch tree. GetSubItems reads both from there; without them it would list cloaked projects
    // and find no working folders.
    const int status = LoadSubItemsInfo(selection.projectPath, selection.recursive, true, scratch,
                                        cancelled, message);
    if (status != kStatusSuccess) {
        return status;
    }
    return GetSubItems(selection.projectPath, selection.localFolder, selection.recursive,
                       selection.localFoldersBelow, operationType, createFolders, serverPaths,
                       localPaths, scratch, &message);
}

// ---- Batched file information -----------------------------------------------------------

int CEngineCore::GetFilesInfoInBatches(CServerFileInfoArray& items, EndOfLine endOfLine,
                                       bool& cancelled, std::string& message, int low, int high,
                                       bool extended) const {
    // No items means no request and no status line, and the message stays as the caller passed it.
    if (items.empty()) {
        return kStatusSuccess;
    }
    ReportStatus("Getting files common info...", {}, kLineInformation);
    // Each batch gets its own slice of the range from low to high, so the progress bar moves
    // forward over all batches instead of starting again with each one.
    for (const CBatchPlan& batch : PlanBatches(items.size(), low, high)) {
        m_sink.SetSubRange(batch.low, batch.high);
        // The batch works on a copy, and the results go back only after success. When a later
        // batch fails, the earlier ones keep their results and the items of the failed batch are
        // as they were.
        CServerFileInfoArray part(items.begin() + static_cast<std::ptrdiff_t>(batch.begin),
                                  items.begin() + static_cast<std::ptrdiff_t>(batch.end));
        int status = m_requests->GetFilesInfo(part, static_cast<int>(endOfLine), cancelled, message,
                                              extended);
        if (cancelled) {
            status = Canceled(message);
        }
        if (status != kStatusSuccess) {
            m_sink.ShowProgressPosition(100);
            // Progress is closed only on failure. After success it stays open, because the caller
            // goes on with its own steps.
            m_sink.EndProgress();
            return status;
        }
        // Results return to the positions they were copied from. This relies on the request
        // keeping the number and order of the entries; a longer part would run into the next
        // batch.
        std::move(part.begin(), part.end(),
                  items.begin() + static_cast<std::ptrdiff_t>(batch.begin));
        m_sink.ShowProgressPosition(batch.high);
    }
    ReportStatus({}, message, kLineInformation);
    return kStatusSuccess;
}

}  // namespace qst
