// The units of the operations on single items.

#include "client/engine/ItemUnits.h"

#include <string_view>
#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/OperationUnit.h"
#include "client/foundation/ProjectTreeCache.h"

namespace qst {
namespace {

constexpr char kTextRenameRoot[] = "You can not rename the root project";
constexpr char kTextMoveRoot[] = "You can not move the root project";
constexpr char kTextShareUnderDescendant[] = "A project cannot be shared under a descendant";

// A pin turns a plain file into a pinned one, keeping whether it is shared.
std::int32_t PinnedCode(std::int32_t code) {
    // Codes other than these two pass through unchanged, so a file that is checked out or already
    // pinned keeps its icon. For example kIconShared becomes kIconSharedPinned, while
    // kIconCheckedOut stays kIconCheckedOut.
    return code == kIconNotCheckedOut ? kIconPinned
           : code == kIconShared      ? kIconSharedPinned
                                      : code;
}

// The code of a shared copy: every code of an unshared file becomes its shared twin, so the
// copy never shows as unshared.
std::int32_t SharedCode(std::int32_t code) {
    // The default branch also covers codes that are already shared, such as kIconSharedPinned, so
    // applying the function twice gives the same result as applying it once. A new unshared icon
    // code needs its own case here, or its shared copy would show as unshared.
    switch (code) {
        case kIconNotCheckedOut:
            return kIconShared;
        case kIconPinned:
            return kIconSharedPinned;
        case kIconCheckedOut:
            return kIconSharedCheckedOut;
        case kIconCheckedOutBySeveral:
            return kIconSharedCheckedOutBySeveral;
        default:
            return code;
    }
}

// The date is taken by value, so only the returned copy is marked valid and the caller's date
// keeps its own status. The units use it for server dates just before they go into cached records.
platform::COleDateTime Valid(platform::COleDateTime date) {
    date.SetStatus(platform::COleDateTime::valid);
    return date;
}

// "$/" is always there, though the cache holds it as its root rather than below a parent;
// a project given with a trailing "/" is the project without it.
bool IsCachedProject(const CProjectTreeCache& cache, std::string path) {
    // The size limit keeps the two characters of "$/" itself. "$/lib//" is cut to "$/lib", and
    // "$//" is cut to "$/" and then matches the root.
    while (path.size() > 2 && path.back() == '/') {
        path.pop_back();
    }
    return ProjectNamesEqual(path, kRootProjectPath) || cache.HasProject(path) != 0;
}

// Whether a cached item of the new name stands in the way of a rename: the same name, or
// one that differs by more than letter case (a rename that changes only the case of the
// name finds the item itself).
bool NameTaken(bool newNameCached, const std::string& oldName, const std::string& newName) {
    // Renaming "Lib" to "Lib" is refused when the name is cached. "Lib" to "LIB" goes through
    // because the two differ only in case and the item found is the one being renamed. "Lib" to
    // "Util" is refused only when a cached "Util" exists.
    return newNameCached && (oldName == newName || !ProjectNamesEqual(oldName, newName));
}

// Whether path is base itself or lies below it, without regard to case.
bool IsSameOrBelow(const std::string& path, const std::string& base) {
    if (ProjectNamesEqual(path, base)) {
        return true;
    }
    // The prefix ends in a separator so that only whole path steps match. With base "$/ab", the
    // prefix is "$/ab/": "$/ab/c" lies below it, while "$/abc" does not. A base that already ends
    // in "/", such as the root, is used as it is.
    const std::string prefix = !base.empty() && base.back() == '/' ? base : base + "/";
    // The size test comes first, so the path must have at least one character after the prefix
    // before the two are compared.
    return path.size() > prefix.size() &&
           ProjectNamesEqual(std::string_view(path).substr(0, prefix.size()), prefix);
}

// After a request that changed a file on the server: its server version (67), the action's
// line with the request's message, then the file's new date, state code and version in the
// cache. The result ends with the version request's or the cache write's status.
COperationResult RecordNewState(const CEngineCore& core, const std::string& path,
                                const std::string& action, const platform::COleDateTime& date,
                                int code, COperationResult& result);

// A unit refused before its request: the refusal as its message and as a failure line
// under the unit's action line.
COperationResult Refused(const CEngineCore& core, const std::string& action, int status,
                         std::string text) {
    // The line is shown before the text is moved into the result below; after that move the text
    // may no longer be read.
    core.ReportStatus(action, text, kLineFailure);
    COperationResult result;
    result.status = status;
    result.message = std::move(text);
    return result;
}

// Moves the result out through the reference, so the caller's object is spent afterwards. Callers
// return the value at once or, as RunUnpin does through RecordNewState, assign it back before
// reading the object again.
COperationResult Ended(COperationResult& result, int status) {
    result.status = status;
    return std::move(result);
}

// One cache cycle around a change: 0, or the policy's status of a failed write with its
// text in message.
template <typename Change>
int ChangeCache(const CEngineCore& core, std::string& message, Change change) {
    // The cycle has its own text, so the message of the server request survives a successful
    // write. Only a failed write replaces it.
    std::string cacheMessage;
    core.LockAndReloadCache(cacheMessage);
    // The change runs between the reload and the save and is handed the cache to work on. It has
    // to look its items up again here, since what a unit found before its request need not hold
    // after the reload.
    change(core.Cache());
    const int saved = core.SaveAndCloseCache(cacheMessage);
    if (saved != kStatusSuccess) {
        message = cacheMessage;
    }
    return saved;
}

// Changes the file's cached record (added when missing) in one cache cycle.
template <typename Change>
int ChangeCachedFile(const CEngineCore& core, const std::string& filePath, std::string& message,
                     Change change) {
    // The record is read as a copy, changed, and written back with UpdateItem, so the change has
    // no effect on the cache until that last call. Fields that the change does not set keep their
    // cached values.
    return ChangeCache(core, message, [&](CProjectTreeCache& cache) {
        EnsureItemInCache(filePath, cache);
        // Adding the item can fail, for which there is no record to change. The change is then
        // skipped without an error, and the cycle still saves and returns the status of that save.
        if (cache.HasItemByPath(filePath) == 0) {
            return;
        }
        std::string project;
        std::string name;
        SplitProjectPath(filePath, project, name);
        CFileItemInfo record = cache.GetItemByPath(filePath);
        change(record);
        cache.UpdateItem(project, name, record);
    });
}

// The server version of one file (request 67): 0, or the request's status (30016 after a
// cancel) with the failure line under lineOnFailure.
int AskServerVersion(const CEngineCore& core, const std::string& filePath,
                     const std::string& lineOnFailure, std::int32_t& version,
                     COperationResult& result) {
    CServerFileInfoArray infos(1);
    infos[0].path = filePath;
    // The request gets a flag of its own, so a cancel already noted in the result by an earlier
    // request is not taken for a cancel of this one. The two are joined afterwards, and an earlier
    // cancel is never cleared.
    bool cancelled = false;
    int status = core.Requests().GetFilesInfo(infos, 0, cancelled, result.message, false);
    result.cancelled = result.cancelled || cancelled;
    // A cancel counts as a failure here even when the request itself returned 0. The version is
    // left untouched in both cases, so callers must not use it unless this function returns 0.
    if (status != kStatusSuccess || cancelled) {
        status = CanceledOr(status, cancelled, result.message);
        core.ReportStatus(lineOnFailure, result.message, kLineFailure);
        return status;
    }
    version = infos[0].version;
    return kStatusSuccess;
}

// ---- Move project -------------------------------------------------------------------------

class CMoveProjectRun {
public:
    // The run keeps references to the core, the options and the result, so it must not outlive the
    // call that builds it. RunMoveProject creates it as a temporary, runs it once and stores the
    // returned status in the same result.
    CMoveProjectRun(const CEngineCore& core, const CMoveOptions& options, COperationResult& result)
        : m_core(core),
          m_options(options),
          m_result(result),
          m_action("Moving " + options.itemPath + "...") {}

    int Run();

private:
    // 0 when the cache lets the move go out, else the refusal's status.
    int CheckCache();
    // The new parent's two levels, so that the moved project is cached under it. Its outcome
    // is its own: it shows its lines and leaves its text in the message.
    void ReloadNewParent();
    int DropOldPath();

    // Replaces the whole result, including its cancel flag and message. That is harmless only
    // before the move request goes out, which is where Run and CheckCache call it.
    int Refuse(int status, std::string text) {
        m_result = Refused(m_core, m_action, status, std::move(text));
        return status;
    }

    const CEngineCore& m_core;
    const CMoveOptions& m_options;
    COperationResult& m_result;
    const std::string m_action;
};

int CMoveProjectRun::Run() {
    // This check depends on no policy and comes before the cache is consulted, so the root is
    // refused even where CheckCache would let an item through.
    if (m_options.itemPath == kRootProjectPath) {
        return Refuse(kStatusMoveRootProject, kTextMoveRoot);
    }
    if (const int status = CheckCache(); status != kStatusSuccess) {
        return status;
    }
    int status = m_core.Requests().Move(m_options.itemPath, m_options.newParent, m_result.cancelled,
                                        m_result.message);
    // Only a failed request ends the run here. When the server moved the project but a cancel was
    // flagged too, the run goes on so that the cache follows the server, and the cancel is
    // reported at the end.
    if (status != kStatusSuccess) {
        status = CanceledOr(status, m_result.cancelled, m_result.message);
        m_core.ReportStatus(m_action, m_result.message, kLineFailure);
        return status;
    }
    m_core.ReportStatus(m_action, m_result.message, kLineInformation);
    // The project is loaded under its new parent before its old path is dropped. A failed reload
    // does not stop the second step, because the old path is gone on the server in either case.
    ReloadNewParent();
    if (const int saved = DropOldPath(); saved != kStatusSuccess) {
        return saved;
    }
    // This flag can only come from the move request, since ReloadNewParent keeps its own. The move
    // has then been done and cached, yet the run ends as cancelled with a second line. A failed
    // cache write has already returned and takes precedence.
    if (m_result.cancelled) {
        status = CEngineCore::Canceled(m_result.message);
        m_core.ReportStatus(m_action, m_result.message, kLineFailure);
    }
    return status;
}

// The two checks are independent, and a policy may ask for one, both or neither. With neither, the
// server alone decides whether the move is possible.
int CMoveProjectRun::CheckCache() {
    const CItemPolicy& policy = m_core.Policy().items;
    const CProjectTreeCache& cache = m_core.Cache();
    const std::string& project = m_options.itemPath;
    if (policy.requiresCachedItems && cache.HasProject(project) == 0) {
        return Refuse(kStatusProjectNotFound, project + " not found");
    }
    if (policy.refusesCachedNames) {
        std::string parent;
        std::string name;
        SplitProjectPath(project, parent, name);
        // The moved project keeps its last name, so the place to check is that name under the new
        // parent: moving "$/a/lib" to "$/b" looks for "$/b/lib".
        const std::string newPath = JoinProjectPath(m_options.newParent, name);
        if (cache.HasProject(newPath) != 0) {
            return Refuse(kStatusNameTaken, "Project " + newPath + " already exists");
        }
    }
    return kStatusSuccess;
}

void CMoveProjectRun::ReloadNewParent() {
    const std::string& parent = m_options.newParent;
    std::string& message = m_result.message;
    m_core.ReportStatus("Updating project tree of " + parent + "...", {}, kLineInformation);
    // The parent must have a cached entry before its levels can be refreshed. When it cannot be
    // made, the refresh is skipped and the text stays in the message, but Run still goes on and
    // may return 0.
    if (EnsureProjectInCache(parent, m_core.Cache()) == 0) {
        message = "Failed to create " + parent;
        m_core.ReportResult(kStatusCreateProjectFailed, message);
        return;
    }
    // A separate flag keeps a cancelled refresh from turning a finished move into a cancelled one:
    // Run looks only at the flag of the result.
    bool cancelled = false;
    const int status =
        m_core.RefreshProjectCache(parent, RefreshMode::twoLevels, cancelled, message);
    m_core.ReportResult(status, message);
}

int CMoveProjectRun::DropOldPath() {
    // A path that is not cached is no error; the cycle then saves without a removal. A failed
    // write puts its text over whatever ReloadNewParent left in the message.
    return ChangeCache(m_core, m_result.message, [&](CProjectTreeCache& cache) {
        if (cache.HasProject(m_options.itemPath) != 0) {
            cache.RemoveProject(m_options.itemPath);
        }
    });
}

// ---- Share files --------------------------------------------------------------------------

class CShareFilesRun {
public:
    // The run works in two phases. ShareFile sends the requests for one source at a time and
    // collects the new records in m_copies, then EnterCopies writes them to the cache together.
    // The references it holds must stay valid until Run returns.
    CShareFilesRun(const CEngineCore& core, const CShareFilesOptions& options,
                   COperationResult& result)
        : m_core(core), m_options(options), m_result(result) {}

    int Run();

private:
    // Each returns 0 to go on, else the run's status.
    int ShareFile(const std::string& source);
    int BranchCopy(const std::string& source, const std::string& copyPath, CFileItemInfo& copy);
    int EnterCopies();

    // Records are added in the order the sources are tried. Sources left untried after a cancel or
    // a failed version request have no record, so there may be fewer records than paths.
    void Record(const std::string& source, int status, const std::string& text) {
        COperationResultItem record;
        record.itemName = source;
        record.status = status;
        record.message = text;
        m_result.files.push_back(std::move(record));
    }

    const CEngineCore& m_core;
    const CShareFilesOptions& m_options;
    COperationResult& m_result;
    // The copies of cached files to enter, by their path under the target.
    std::vector<std::pair<std::string, CFileItemInfo>> m_copies;
};

int CShareFilesRun::Run() {
    const std::string& target = m_options.targetProject;
    // This text stands when no request replaces it, for instance when the list of files is empty.
    m_result.message = kTextCompleted;
    // The target is checked once for the whole run, and a missing one refuses the run before a
    // single file is shared. A missing source, in contrast, only fails its own file.
    if (m_core.Policy().items.requiresCachedItems && !IsCachedProject(m_core.Cache(), target)) {
        m_result = Refused(m_core, "Sharing files... ", kStatusProjectNotFound,
                           "Project " + target + " not found");
        return kStatusProjectNotFound;
    }
    for (const std::string& source : m_options.filePaths) {
        // The flag is tested before a file is started, so the file during which the cancel arrived
        // is still handled to its end and its copy is still entered.
        if (m_result.cancelled) {
            break;
        }
        // A nonzero status comes only from the version request of a branched copy. A source that
        // is missing or that the server refuses yields 0 here and shows its failure in its record.
        if (const int status = ShareFile(source); status != kStatusSuccess) {
            return status;
        }
    }
    if (!m_copies.empty()) {
        // The copies are entered even after a cancel, because the server has already shared those
        // files. If the write fails, its status is returned in place of the cancelled one.
        if (const int saved = EnterCopies(); saved != kStatusSuccess) {
            return saved;
        }
    }
    if (m_result.cancelled) {
        const int status = CEngineCore::Canceled(m_result.message);
        m_core.ReportStatus({}, m_result.message, kLineFailure);
        return status;
    }
    return kStatusSuccess;
}

int CShareFilesRun::ShareFile(const std::string& source) {
    const CStatusTexts& texts = m_core.Policy().texts;
    const std::string action =
        CEngineCore::ExpandLine(texts.shareFileAction, {source, {}, {}, {}, {}});
    const CProjectTreeCache& cache = m_core.Cache();
    const bool cached = cache.HasItemByPath(source) != 0;
    // The file gets a failure line and a record, and the returned 0 lets the remaining sources be
    // tried.
    if (m_core.Policy().items.requiresCachedItems && !cached) {
        const std::string text = "File " + source + " not found";
        m_core.ReportLine(texts.shareFileNotFound, source, {}, text, kLineFailure);
        Record(source, kStatusProjectNotFound, text);
        return kStatusSuccess;
    }
    std::string& message = m_result.message;
    // The status is recorded just as the request returned it. A cancel travels in the result's
    // flag instead, which Run turns into the final status after the copies are entered.
    const int status = m_core.Requests().Share(source, m_options.targetProject, m_options.branch,
                                               m_options.comment, m_result.cancelled, message);
    m_core.ReportStatus(action, message, LineKind(status));
    // The record is written before the version request of a branched copy. A file that was shared
    // keeps status 0 in its record even when that later request fails and ends the run.
    Record(source, status, message);
    // The run can therefore end with 0 although some files were not shared; a caller has to look
    // at the records to tell.
    if (status != kStatusSuccess) {
        return kStatusSuccess;
    }
    std::string project;
    std::string name;
    SplitProjectPath(source, project, name);
    const std::string copyPath = JoinProjectPath(m_options.targetProject, name);
    // The copy starts from the cached record of the source, so fields such as the date and the
    // server version carry over unless changed below. For an uncached source it starts empty and
    // is dropped at the end.
    CFileItemInfo copy = cached ? cache.GetItemByPath(source) : CFileItemInfo{};
    copy.name = name;
    // The source's local copies lie in its own working folder, not in the target's.
    copy.localCopies.clear();
    // With the list of local copies cleared, the version of a local copy has to go too, or the
    // record would claim a copy under the target that was never fetched.
    copy.localVersion = 0;
    if (!m_options.branch) {
        // A plain share leaves one file in two places, so the copy takes the shared twin of the
        // source's code: kIconPinned becomes kIconSharedPinned.
        copy.iconCode = SharedCode(copy.iconCode);
    } else if (const int infoStatus = BranchCopy(source, copyPath, copy);
               infoStatus != kStatusSuccess) {
        return infoStatus;
    }
    // Without a cached source there is no full record to enter, so the new path is left out of the
    // cache.
    if (cached) {
        m_copies.emplace_back(copyPath, std::move(copy));
    }
    return kStatusSuccess;
}

// A copy branched at once: the server's version of the new path, unshared and not checked
// out. A failed version request ends the run before any copy is entered.
int CShareFilesRun::BranchCopy(const std::string& source, const std::string& copyPath,
                               CFileItemInfo& copy) {
    std::int32_t version = 0;
    // The version is asked for the new path under the target, while the failure line names the
    // source, which is the path the user chose.
    if (const int status = AskServerVersion(
            m_core, copyPath, "Getting file " + source + " remote version...", version, m_result);
        status != kStatusSuccess) {
        return status;
    }
    // The version request hands back no date here, so the copy is dated by the client's own clock.
    copy.date = platform::COleDateTime::GetCurrentTime();
    copy.remoteVersion = version;
    copy.iconCode = kIconNotCheckedOut;
    // The copy's record was taken from the source, so the source's check-out users and folder must
    // be cleared along with the icon, or the branched file would seem checked out.
    copy.checkedOutUsers.clear();
    copy.checkOutFolder.clear();
    return kStatusSuccess;
}

int CShareFilesRun::EnterCopies() {
    // One cache cycle serves the whole run, so the copies are saved together and there is a single
    // write status to return.
    return ChangeCache(m_core, m_result.message, [&](CProjectTreeCache& cache) {
        for (const auto& [path, record] : m_copies) {
            std::string project;
            std::string name;
            SplitProjectPath(path, project, name);
            // An item already cached at that path is not added a second time; its record is
            // overwritten by the update below.
            if (cache.HasItem(project, name) == 0) {
                cache.AddItem(project, name);
            }
            cache.UpdateItem(project, name, record);
        }
    });
}

COperationResult RecordNewState(const CEngineCore& core, const std::string& path,
                                const std::string& action, const platform::COleDateTime& date,
                                int code, COperationResult& result) {
    std::int32_t version = 0;
    int status = AskServerVersion(core, path, "Getting item " + path + " remote version...",
                                  version, result);
    // The action's line has not been shown yet at this point. When the version request fails, the
    // user sees only the line about the version, and the cache is not touched.
    if (status != kStatusSuccess) {
        return Ended(result, status);
    }
    core.ReportStatus(action, result.message, kLineInformation);
    // The three fields are set in one cycle, so the date, the icon and the version saved for the
    // file belong to the same server state.
    status = ChangeCachedFile(core, path, result.message, [&](CFileItemInfo& record) {
        record.date = Valid(date);
        record.iconCode = code;
        record.remoteVersion = version;
    });
    return Ended(result, status);
}

}  // namespace

// ---- Rename ---------------------------------------------------------------------------------

COperationResult RunRenameProject(const CEngineCore& core, const CRenameOptions& options) {
    const CItemPolicy& policy = core.Policy().items;
    const std::string& oldName = options.oldName;
    const std::string& newName = options.newName;
    const std::string action = CEngineCore::ExpandLine(
        core.Policy().texts.renameProjectAction,
        {JoinProjectPath(options.project, oldName), {}, {}, oldName, newName});
    // Whether the root is refused here depends on the policy, unlike in RunMoveProject. The check
    // comes before the name check, so the root gets its own status and text.
    if (policy.renameRefusesRoot && ProjectNamesEqual(oldName, kRootProjectPath)) {
        return Refused(core, action, kStatusRenameRootProject, kTextRenameRoot);
    }
    // Both names are checked before they are joined into paths. When both are invalid, the text
    // names the old one.
    if (!IsValidCachedName(oldName) || !IsValidCachedName(newName)) {
        return Refused(core, action, kStatusInvalidProjectName,
                       "Invalid project name: " + (IsValidCachedName(oldName) ? newName : oldName));
    }
    const std::string path = JoinProjectPath(options.project, oldName);
    const std::string newPath = JoinProjectPath(options.project, newName);
    if (policy.requiresCachedItems && core.Cache().HasProject(path) == 0) {
        return Refused(core, action, kStatusProjectNotFound, "Project " + path + " not found");
    }
    if (policy.refusesCachedNames &&
        NameTaken(core.Cache().HasProject(newPath) != 0, oldName, newName)) {
        return Refused(core, action, kStatusNameTaken, "Project " + newPath + " already exists");
    }
    COperationResult result;
    std::string& message = result.message;
    int status = core.Requests().Rename(path, newName, result.cancelled, message);
    // A cancel flagged by a request that succeeded is deliberately left for later, so that this
    // branch ends the unit only when the project was not renamed.
    if (status != kStatusSuccess) {
        status = CanceledOr(status, result.cancelled, message);
    }
    core.ReportStatus(action, message, LineKind(status));
    if (status != kStatusSuccess) {
        return Ended(result, status);
    }
    // A cancel seen after the server renamed the project still lets the cache follow.
    status = ChangeCache(core, message, [&](CProjectTreeCache& cache) {
        if (EnsureProjectInCache(path, cache) != 0) {
            // The record keeps its other fields and gets only the new name. RenameProject finds
            // the project by its old path and takes the new name from the record.
            CProjectInfo record = cache.GetProjectInfo(path);
            record.name = newName;
            cache.RenameProject(path, record);
        }
    });
    // The success line has already been shown, so a late cancel adds a second line. A failed cache
    // write keeps its own status and is not turned into a cancel.
    if (status == kStatusSuccess && result.cancelled) {
        status = CEngineCore::Canceled(message);
        core.ReportStatus(action, message, kLineFailure);
    }
    return Ended(result, status);
}

COperationResult RunRenameFile(const CEngineCore& core, const CRenameOptions& options) {
    const CItemPolicy& policy = core.Policy().items;
    const std::string& oldName = options.oldName;
    const std::string& newName = options.newName;
    const std::string path = JoinProjectPath(options.project, oldName);
    const std::string action = "Renaming " + path + " to " + newName + "...";
    if (!IsValidCachedName(oldName) || !IsValidCachedName(newName)) {
        return Refused(core, action, kStatusInvalidProjectName,
                       "Invalid file name: " + (IsValidCachedName(oldName) ? newName : oldName));
    }
    const std::string newPath = JoinProjectPath(options.project, newName);
    if (policy.requiresCachedItems && core.Cache().HasItemByPath(path) == 0) {
        return Refused(core, action, kStatusProjectNotFound, oldName + " not found");
    }
    if (policy.refusesCachedNames &&
        NameTaken(core.Cache().HasItemByPath(newPath) != 0, oldName, newName)) {
        return Refused(core, action, kStatusNameTaken, newName + " already exists");
    }
    COperationResult result;
    std::string& message = result.message;
    int status = core.Requests().Rename(path, newName, result.cancelled, message);
    if (status != kStatusSuccess) {
        status = CanceledOr(status, result.cancelled, message);
        core.ReportStatus(action, message, kLineFailure);
        return Ended(result, status);
    }
    status = ChangeCache(core, message, [&](CProjectTreeCache& cache) {
        EnsureItemInCache(path, cache);
        // When the item cannot be added to the cache, there is nothing to rename and the cycle
        // just saves.
        if (cache.HasItemByPath(path) == 0) {
            return;
        }
        std::string project;
        std::string name;
        SplitProjectPath(path, project, name);
        CFileItemInfo record = cache.GetItemByPath(path);
        record.name = newName;
        // The server had no live item of the new name, so a cached one is stale.
        if (!ProjectNamesEqual(oldName, newName) && cache.HasItem(project, newName) != 0) {
            // The stale item goes before the update, so the project never holds two items of the
            // new name. In a rename that changes only letter case, the lookup may find the renamed
            // item itself, which is why that case is excluded.
            cache.RemoveItem(project, newName);
        }
        // The update looks the item up by its old name while the record carries the new one, and
        // this difference is what renames it.
        cache.UpdateItem(project, name, record);
    });
    if (status != kStatusSuccess) {
        return Ended(result, status);
    }
    // The line for the action is held back until here, so the user sees one line with the final
    // outcome, whereas RunRenameProject shows its line before the cache is changed.
    if (result.cancelled) {
        status = CEngineCore::Canceled(message);
        core.ReportStatus(action, message, kLineFailure);
        return Ended(result, status);
    }
    core.ReportStatus(action, message, kLineInformation);
    return Ended(result, kStatusSuccess);
}

// ---- Move -----------------------------------------------------------------------------------

COperationResult RunMoveProject(const CEngineCore& core, const CMoveOptions& options) {
    COperationResult result;
    result.status = CMoveProjectRun(core, options, result).Run();
    return result;
}

COperationResult RunMoveItem(const CEngineCore& core, const CMoveOptions& options) {
    const CItemPolicy& policy = core.Policy().items;
    const std::string& item = options.itemPath;
    const std::string action = "Moving " + item + "...";
    if (policy.requiresCachedItems && core.Cache().HasItemByPath(item) == 0) {
        return Refused(core, action, kStatusProjectNotFound, item + " not found");
    }
    // The file keeps its name under the new parent, so moving "$/a/x.c" to "$/b" is refused when
    // "$/b/x.c" is cached.
    if (policy.refusesCachedNames) {
        std::string project;
        std::string name;
        SplitProjectPath(item, project, name);
        const std::string newPath = JoinProjectPath(options.newParent, name);
        if (core.Cache().HasItemByPath(newPath) != 0) {
            return Refused(core, action, kStatusNameTaken, "File " + newPath + " already exists");
        }
    }
    COperationResult result;
    int status = core.Requests().Move(item, options.newParent, result.cancelled, result.message);
    // A cancel turns even a successful request into a cancelled result here. No step follows that
    // depends on the difference: this unit reads the cache for its checks and writes nothing to
    // it.
    status = CanceledOr(status, result.cancelled, result.message);
    core.ReportStatus(action, result.message, LineKind(status));
    return Ended(result, status);
}

// ---- Pin, unpin, branch ---------------------------------------------------------------------

COperationResult RunPin(const CEngineCore& core, const CPinOptions& options) {
    const std::string& path = options.filePath;
    // Both the refusal and the outcome of the request go through this one line text of the policy,
    // so they look alike to the user.
    const auto line = [&](const std::string& text, int kind) {
        core.ReportLine(core.Policy().texts.pinLine, path, {}, text, kind);
    };
    COperationResult result;
    std::string& message = result.message;
    if (core.Policy().items.requiresCachedItems && core.Cache().HasItemByPath(path) == 0) {
        message = "File " + path + " not found";
        line(message, kLineFailure);
        return Ended(result, kStatusProjectNotFound);
    }
    platform::COleDateTime date;
    int status = core.Requests().Pin(path, options.version, date, result.cancelled, message);
    if (status != kStatusSuccess) {
        status = CanceledOr(status, result.cancelled, message);
    }
    line(message, LineKind(status));
    if (status != kStatusSuccess) {
        return Ended(result, status);
    }
    // A cancel flagged by a successful pin does not skip this step, since the file is pinned on
    // the server and the cache has to show it.
    status = ChangeCachedFile(core, path, message, [&](CFileItemInfo& record) {
        record.iconCode = PinnedCode(record.iconCode);
        record.date = Valid(date);
        // The cached server version becomes the pinned one, as asked for in the options. No
        // version request is needed, unlike after an unpin, where the version must be asked for.
        record.remoteVersion = options.version;
    });
    if (status == kStatusSuccess && result.cancelled) {
        status = CEngineCore::Canceled(message);
    }
    return Ended(result, status);
}

COperationResult RunUnpin(const CEngineCore& core, const CUnpinOptions& options) {
    const std::string& path = options.filePath;
    const CStatusTexts& texts = core.Policy().texts;
    const std::string action = CEngineCore::ExpandLine(texts.unpinAction, {path, {}, {}, {}, {}});
    COperationResult result;
    std::string& message = result.message;
    if (core.Policy().items.requiresCachedItems && core.Cache().HasItemByPath(path) == 0) {
        message = "File " + path + " not found";
        core.ReportStatus(action, message, kLineFailure);
        return Ended(result, kStatusProjectNotFound);
    }
    platform::COleDateTime date;
    int code = 0;
    int status = core.Requests().Unpin(path, date, code, result.cancelled, message);
    // A cancel flagged by a successful request stops the unpin only when the policy says so.
    // Otherwise the cache is brought up to date first and the cancel is applied at the end.
    if (status != kStatusSuccess ||
        (result.cancelled && core.Policy().items.unpinStopsOnCancelFlag)) {
        status = CanceledOr(status, result.cancelled, message);
        // A cancelled unpin is reported under the ordinary action line, and a real failure under
        // the policy's separate failure text.
        const std::string failed =
            status == kStatusCanceledByUser
                ? action
                : CEngineCore::ExpandLine(texts.unpinFailedAction, {path, {}, {}, {}, {}});
        core.ReportStatus(failed, message, kLineFailure);
        return Ended(result, status);
    }
    // From here the pin is gone on the server; a failed version request leaves the cache
    // showing it pinned until the next refresh. A cancel the user raised meanwhile still
    // ends the unpin as cancelled once the cache follows the server.
    const bool cancelledWhileUnpinning = result.cancelled;
    // RecordNewState moves the result out through its reference, so it must be assigned back
    // before the status is read below.
    result = RecordNewState(core, path, action, date, code, result);
    // The flag was saved before RecordNewState, which may set the result's own flag when its
    // version request is cancelled. That cancel already has its status and line, so testing for
    // success here keeps it from being reported twice and lets a failed cache write keep its
    // status.
    if (cancelledWhileUnpinning && result.status == kStatusSuccess) {
        result.status = CEngineCore::Canceled(result.message);
        core.ReportStatus({}, result.message, kLineFailure);
    }
    return result;
}

COperationResult RunBranch(const CEngineCore& core, const CBranchOptions& options) {
    const CItemPolicy& policy = core.Policy().items;
    const std::string& path = options.itemPath;
    const std::string action = "Branching item " + path + "...";
    if (policy.requiresCachedItems && core.Cache().HasItemByPath(path) == 0) {
        return Refused(core, action, kStatusProjectNotFound, "Item " + path + " not found");
    }
    COperationResult result;
    std::string& message = result.message;
    platform::COleDateTime date;
    int code = 0;
    int status =
        core.Requests().Branch(path, options.comment, date, code, result.cancelled, message);
    // A cancel counts as a failure even if the server made the branch, so the cache is not updated
    // after one.
    status = CanceledOr(status, result.cancelled, message);
    // The action's line is shown here only when the unit ends here. On the other path
    // RecordNewState shows it, so showing it earlier would print it twice.
    if (status != kStatusSuccess || !policy.branchUpdatesCache) {
        core.ReportStatus(action, message, LineKind(status));
        return Ended(result, status);
    }
    // The branch is done on the server; a failed version request leaves the cache to the
    // next refresh.
    return RecordNewState(core, path, action, date, code, result);
}

// ---- Share, label -----------------------------------------------------------------------------

COperationResult RunShareFiles(const CEngineCore& core, const CShareFilesOptions& options) {
    COperationResult result;
    result.status = CShareFilesRun(core, options, result).Run();
    return result;
}

COperationResult RunShareProject(const CEngineCore& core, const CShareProjectOptions& options) {
    const CItemPolicy& policy = core.Policy().items;
    const std::string& project = options.projectToShare;
    const std::string action = "Sharing project " + project + "...";
    // Only a recursive share can run into itself. Sharing "$/a" under "$/a/b" or under "$/a"
    // itself is refused, while "$/ab" is a valid target. The root is tested by name, so it is
    // refused whatever the target is.
    if (policy.shareProjectRefusesDescendant && options.recursive &&
        (ProjectNamesEqual(project, kRootProjectPath) ||
         IsSameOrBelow(options.targetProject, project))) {
        return Refused(core, action, kStatusShareUnderDescendant, kTextShareUnderDescendant);
    }
    // IsCachedProject accepts the root and a trailing "/", so a non-recursive share of "$/" is not
    // refused as missing.
    if (policy.requiresCachedItems && !IsCachedProject(core.Cache(), project)) {
        return Refused(core, action, kStatusProjectNotFound, "Project " + project + " not found");
    }
    COperationResult result;
    int status = core.Requests().ShareProject(project, options.targetProject,
                                              options.branchAfterShare, options.recursive,
                                              options.comment, result.cancelled, result.message);
    status = CanceledOr(status, result.cancelled, result.message);
    core.ReportStatus(action, result.message, LineKind(status));
    return Ended(result, status);
}

COperationResult RunLabel(const CEngineCore& core, const CLabelOptions& options) {
    COperationResult result;
    platform::COleDateTime date;
    // The date returned by the request is not used further, as this unit leaves the cache alone.
    // RunLabelItems is the one that stores label dates.
    int status = core.Requests().Label(options.itemPath, options.label, options.comment, date,
                                       result.cancelled, result.message);
    status = CanceledOr(status, result.cancelled, result.message);
    core.ReportLine(core.Policy().texts.labelLine, options.itemPath, {}, result.message,
                    LineKind(status));
    return Ended(result, status);
}

COperationResult RunLabelItems(const CEngineCore& core, const CLabelItemsOptions& options) {
    COperationResult result;
    std::string& message = result.message;
    // This text stays only for an empty list; otherwise the requests below write their own
    // messages over it.
    message = kTextCompleted;
    CServerFileInfoArray labelled;
    std::vector<platform::COleDateTime> dates;
    for (const std::string& path : options.itemPaths) {
        core.ReportStatus("Labeling " + path + "...", {}, kLineInformation);
        platform::COleDateTime date;
        int status = core.Requests().Label(path, options.label, options.comment, date,
                                           result.cancelled, message);
        status = CanceledOr(status, result.cancelled, message);
        core.ReportResult(status, message);
        // The record is added before the status is tested, so a file that failed is the last one
        // in the result. With three paths and a failure on the second, the result holds two
        // records.
        COperationResultItem& record = result.files.emplace_back();
        record.itemName = path;
        record.status = status;
        record.message = message;
        if (status != kStatusSuccess) {
            // The files after it are not tried, and the cache waits for the next refresh.
            return Ended(result, status);
        }
        CServerFileInfo info;
        info.path = path;
        labelled.push_back(std::move(info));
        // The path and its date are added together and only after a successful label, so entry k
        // of one list belongs to entry k of the other.
        dates.push_back(Valid(date));
    }
    if (labelled.empty()) {
        return result;
    }
    bool cancelled = false;
    // One request asks for the versions of all labelled files and fills them into the same array.
    // It runs only after the last label has succeeded.
    int status = core.Requests().GetFilesInfo(labelled, 0, cancelled, message, false);
    status = CanceledOr(status, cancelled, message);
    result.cancelled = result.cancelled || cancelled;
    // The labels are already set on the server and their records keep status 0; only the overall
    // status shows that the versions could not be read.
    if (status != kStatusSuccess) {
        core.ReportStatus("Getting items' remote version...", message, kLineFailure);
        return Ended(result, status);
    }
    status = ChangeCache(core, message, [&](CProjectTreeCache& cache) {
        // Dates are matched to files by position, so the order of the array must not change
        // between the labelling and this loop. The double bound keeps the index inside both lists.
        for (std::size_t k = 0; k < labelled.size() && k < dates.size(); ++k) {
            const CServerFileInfo& info = labelled[k];
            // A file whose own information failed has no usable version and is skipped without
            // failing the rest. A file that is not cached is skipped too: labelling updates
            // records but does not add them.
            if (info.itemStatus != kStatusSuccess || cache.HasItemByPath(info.path) == 0) {
                continue;
            }
            CFileItemInfo record = cache.GetItemByPath(info.path);
            record.date = dates[k];
            record.remoteVersion = info.version;
            cache.UpdateItemByPath(info.path, record);
        }
    });
    return Ended(result, status);
}

}  // namespace qst
