// The units that create, delete, recover and purge server items.

#include "client/engine/ProjectUnits.h"

#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/OperationUnit.h"
#include "client/foundation/ClientUiTools.h"

namespace qst {
namespace {

// Per-project outcomes of the create request.
constexpr std::int32_t kCreateDone = 0;
constexpr std::int32_t kCreateDoneWithNote = 2;

constexpr char kTextProjectExists[] = "Project already exists";
constexpr char kTextDeleteProjectsSummary[] = "Deleting project... : ";
constexpr char kTextRecoverSummary[] = "Recovering items... :";
constexpr char kTextPurgeSummary[] = "Purging items ... : ";

// Cuts blanks from both ends only. In "  $/a " the first kept character is at 2 and the last at 4,
// so 4 - 2 + 1 = 3 characters remain. A path of blanks alone gives an empty string, which also
// keeps npos out of the arithmetic below.
std::string TrimmedPath(const std::string& path) {
    constexpr char kBlanks[] = " \t\r\n\v\f";
    const std::size_t first = path.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    return path.substr(first, path.find_last_not_of(kBlanks) - first + 1);
}

// ---- Create -----------------------------------------------------------------------------

class CCreateRun {
public:
    // Only references are kept, so the run must not outlive its arguments. RunCreateProjects uses
    // it as a temporary within one statement.
    CCreateRun(const CEngineCore& core, const CCreateProjectsOptions& options,
               COperationResult& result)
        : m_core(core), m_options(options), m_result(result) {}

    int Run();

private:
    int CheckPaths();
    // Caches one created project; 0 to go on, else the run's status.
    int CacheProject(const std::string& path);
    void ReportUncachable(const std::string& path) const;

    const CEngineCore& m_core;
    const CCreateProjectsOptions& m_options;
    // Run writes the message and the cancel flag here. The status is its return value, and
    // RunCreateProjects stores that.
    COperationResult& m_result;
};

// Checks the paths, sends all of them in one request, then goes through the replies and enters
// each confirmed project into the cache. Changes to the cache lie between LockAndReloadCache and
// SaveAndCloseCache, so every way out after the lock has to pass the save.
int CCreateRun::Run() {
    if (const int status = CheckPaths(); status != kStatusSuccess) {
        return status;
    }
    COperationResultItemArray records;
    // One record per path, in the caller's order. The request reports back through the status and
    // message of these same records.
    for (const std::string& path : m_options.projectPaths) {
        COperationResultItem record;
        record.itemName = path;
        record.message.clear();
        records.push_back(std::move(record));
    }
    std::string& message = m_result.message;
    int status =
        m_core.Requests().CreateProject(records, m_options.comment, m_result.cancelled, message);
    // The request as a whole failed, so no record is read and the cache has not been opened yet.
    if (status != kStatusSuccess) {
        status = CanceledOr(status, m_result.cancelled, message);
        m_core.ReportStatus({}, message, kLineFailure);
        return status;
    }
    // Kept apart from the operation's message, so that a cache text replaces it only where the
    // save is the failure being returned.
    std::string cacheMessage;
    m_core.LockAndReloadCache(cacheMessage);
    // The loop ends at the first refusal. With the outcomes 0, 2, 1, 0 the first two projects are
    // cached, the third ends the run, and the fourth is neither reported nor cached.
    for (const COperationResultItem& record : records) {
        m_core.ReportStatus("Creating project " + record.itemName + "...", {}, kLineInformation);
        if (record.status == kCreateDone) {
            m_core.ReportStatus({}, kTextCompleted, kLineInformation);
        } else if (record.status == kCreateDoneWithNote) {
            m_core.ReportStatus({}, record.message, kLineInformation);
        } else {
            // Only 0 and 2 confirm a project; whatever else the server says, it was not made.
            m_core.ReportStatus({}, record.message, kLineFailure);
            // The refusal is the failure to report; a failed write shows its own line.
            static_cast<void>(m_core.SaveAndCloseCache(cacheMessage));
            message = record.message;
            return kStatusCreateProjectFailed;
        }
        if (const int cached = CacheProject(record.itemName); cached != kStatusSuccess) {
            // As above: the first failure is the result, a failed write shows its own line.
            static_cast<void>(m_core.SaveAndCloseCache(cacheMessage));
            return cached;
        }
    }
    // A failed save is returned ahead of a cancellation, because the check for that comes after
    // it.
    if (const int saved = m_core.SaveAndCloseCache(cacheMessage); saved != kStatusSuccess) {
        message = cacheMessage;
        return saved;
    }
    // A request can succeed and still be marked cancelled. Looking at the flag only now means that
    // the projects the server did confirm are already in the saved cache.
    if (m_result.cancelled) {
        status = CEngineCore::Canceled(message);
        m_core.ReportStatus({}, message, kLineFailure);
    }
    return status;
}

// Runs over all paths before anything is sent, so one bad name in a list means that none of the
// projects is created. Under a policy without name validation every path passes.
int CCreateRun::CheckPaths() {
    if (!m_core.Policy().items.validateProjectNames) {
        return kStatusSuccess;
    }
    for (const std::string& path : m_options.projectPaths) {
        std::string reason;
        if (!IsValidProjectPath(path, reason)) {
            m_result.message = reason;
            m_core.ReportStatus("Creating project " + path + "...", reason, kLineFailure);
            return kStatusInvalidProjectName;
        }
    }
    return kStatusSuccess;
}

// Called with the cache locked, once for each confirmed project. A project the cache refuses is
// only reported, since it exists on the server all the same. An unknown parent is a failure, but
// only under the policy that does not add missing parents.
int CCreateRun::CacheProject(const std::string& path) {
    CProjectTreeCache& cache = m_core.Cache();
    // A non-zero answer means the project is already known, so it is not added a second time.
    if (cache.HasProject(path) != 0) {
        return kStatusSuccess;
    }
    if (m_core.Policy().items.createAddsMissingParents) {
        if (EnsureProjectInCache(path, cache) == 0) {
            ReportUncachable(path);
        }
        return kStatusSuccess;
    }
    std::string parent;
    std::string name;
    SplitProjectPath(path, parent, name);
    // For $/a/b the parent $/a must already be cached. If it is not, the status returned here ends
    // the run, although the server has confirmed the project.
    if (cache.HasProject(parent) == 0) {
        m_result.message = kTextProjectNotFound;
        return kStatusProjectNotFound;
    }
    if (cache.AddProject(parent, name) == 0) {
        ReportUncachable(path);
    }
    return kStatusSuccess;
}

// Shows a line and nothing more: the result's message and status stay as they were, and the run
// goes on.
void CCreateRun::ReportUncachable(const std::string& path) const {
    m_core.ReportStatus(
        {}, "The project " + path + " cannot be kept in the project tree; it is left out",
        kLineFailure);
}

// ---- Delete -----------------------------------------------------------------------------

class CDeleteItemsRun {
public:
    CDeleteItemsRun(const CEngineCore& core, const CDeleteItemsOptions& options,
                    COperationResult& result)
        : m_core(core), m_options(options), m_run(core, result) {}

    int Run();

private:
    // The files to send, with their index into the option list.
    void SelectFiles();
    void RecordReplies();

    const CEngineCore& m_core;
    const CDeleteItemsOptions& m_options;
    CFileRun m_run;
    CItemResultArray m_items;
    // Parallel to m_items: m_index[k] is the position in serverPaths, and so the record number, of
    // the k-th item sent.
    std::vector<std::size_t> m_index;
};

// Works in three steps: SelectFiles picks what may be sent, one request deletes it, and
// RecordReplies carries the answers into the records and the cache. The early returns come before
// the cache is locked, so they have nothing to save.
int CDeleteItemsRun::Run() {
    const CStatusTexts& texts = m_core.Policy().texts;
    if (m_options.serverPaths.empty()) {
        m_run.Message() = kTextCompleted;
        m_core.ReportLine(texts.deleteFilesEmpty, {}, {}, kTextCompleted, kLineInformation);
        return kStatusSuccess;
    }
    SelectFiles();
    // Every path was refused locally, so no request goes out. The unit itself ends as completed,
    // and the refusals are found in the records.
    if (m_items.empty()) {
        m_run.Message() = kTextCompleted;
        return kStatusSuccess;
    }
    std::string& message = m_run.Message();
    int status =
        m_core.Requests().Delete(m_items, m_options.destroyPermanently, m_run.Cancelled(), message);
    if (status != kStatusSuccess) {
        status = CanceledOr(status, m_run.Cancelled(), message);
        m_core.ReportLine(texts.deleteFilesSummary, {}, {}, message, kLineFailure);
        return status;
    }
    // Leaves the cache locked. The save that follows is its counterpart and must stay behind it.
    RecordReplies();
    std::string cacheMessage;
    if (const int saved = m_core.SaveAndCloseCache(cacheMessage); saved != kStatusSuccess) {
        message = cacheMessage;
        return saved;
    }
    // Checked after the save, so items deleted before the cancellation have already left the
    // cache.
    if (m_run.Cancelled()) {
        status = CEngineCore::Canceled(message);
        m_core.ReportLine(texts.deleteFilesSummary, {}, {}, message, kLineFailure);
    }
    return status;
}

// With paths A, B, C and B not in the cache, three records are made, m_items holds A and C, and
// m_index holds 0 and 2. The reply to C, at k = 1, then goes to record 2.
void CDeleteItemsRun::SelectFiles() {
    const bool cachedOnly = m_core.Policy().items.requiresCachedItems;
    for (std::size_t i = 0; i < m_options.serverPaths.size(); ++i) {
        const std::string& path = m_options.serverPaths[i];
        // Added before the check, so that record i belongs to path i whether or not the path is
        // sent.
        m_run.AppendRecord(path);
        if (cachedOnly && m_core.Cache().HasItemByPath(path) == 0) {
            m_run.SetOutcome(i, kStatusProjectNotFound, path + " not found");
            m_core.ReportStatus("Deleting " + path + "...", m_run.Record(i).message, kLineFailure);
            continue;
        }
        CItemResult item;
        item.path = path;
        // The two lists must grow together, or replies would land in the wrong records.
        m_items.push_back(std::move(item));
        m_index.push_back(i);
    }
}

// Expects the replies in the order of m_items. It locks the cache but does not save it, which Run
// does right after the call.
void CDeleteItemsRun::RecordReplies() {
    CProjectTreeCache& cache = m_core.Cache();
    std::string cacheMessage;
    m_core.LockAndReloadCache(cacheMessage);
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        const CItemResult& item = m_items[k];
        m_run.SetOutcome(m_index[k], item.status, item.message);
        m_core.ReportStatus("Deleting " + item.path + " ...", item.message, LineKind(item.status));
        // An item the server refused stays cached. The presence test comes after the reload, so it
        // sees the cache's current content and passes over an item that is no longer there.
        if (item.status == kStatusSuccess && cache.HasItemByPath(item.path) != 0) {
            RemoveCachedItem(item.path, cache);
        }
    }
}

// Deletes one project through the same request as files, with a list of one. The returned status
// tells how the request and the save went, while the server's verdict on the project itself is in
// the single record.
int DeleteProject(const CEngineCore& core, const CDeleteProjectOptions& options,
                  COperationResult& result) {
    const std::string& path = options.projectPath;
    const std::string action = "Deleting " + path + "...";
    std::string& message = result.message;
    // Made before the first check, so each return below leaves one record with a status and a
    // message.
    COperationResultItem& record = result.files.emplace_back();
    record.itemName = path;
    // Under the policy that requires cached items, an unknown project is refused here without
    // asking the server.
    if (core.Policy().items.requiresCachedItems && core.Cache().HasProject(path) == 0) {
        message = path + " project not found";
        record.status = kStatusProjectNotFound;
        record.message = message;
        core.ReportStatus(action, message, kLineFailure);
        return kStatusProjectNotFound;
    }
    CItemResultArray items(1);
    items[0].path = path;
    int status =
        core.Requests().Delete(items, options.destroyPermanently, result.cancelled, message);
    if (status != kStatusSuccess) {
        // No reply told anything about the project: the failure of the request is its
        // outcome, so the record cannot read as success.
        status = CanceledOr(status, result.cancelled, message);
        record.status = status;
        record.message = message;
        core.ReportStatus(action, message, kLineFailure);
        return status;
    }
    const CItemResult& item = items[0];
    record.status = item.status;
    record.message = item.message;
    core.ReportStatus(action, item.message, LineKind(item.status));
    std::string cacheMessage;
    core.LockAndReloadCache(cacheMessage);
    core.ReportStatus(action, item.message, LineKind(item.status));
    // Only a confirmed deletion touches the cache. On a refusal the project stays in the tree.
    if (item.status == kStatusSuccess && core.Cache().HasProject(path) != 0) {
        core.Cache().RemoveProject(path);
    }
    if (const int saved = core.SaveAndCloseCache(cacheMessage); saved != kStatusSuccess) {
        message = cacheMessage;
        return saved;
    }
    // The record keeps the server's answer; only the overall status and message turn into the
    // cancellation.
    if (result.cancelled) {
        status = CEngineCore::Canceled(message);
        core.ReportStatus(action, message, kLineFailure);
    }
    return status;
}

// Like CDeleteItemsRun, but for projects: each path gets a record, the ones allowed go out in one
// request, and the replies come back through an index list. One project's refusal does not stop
// the others.
int DeleteProjects(const CEngineCore& core, const CDeleteProjectsOptions& options,
                   COperationResult& result) {
    std::string& message = result.message;
    // Set first for the returns that send nothing, that is, an empty list and a list in which
    // every project was refused locally.
    message = kTextCompleted;
    if (options.projectPaths.empty()) {
        core.ReportStatus({}, std::string("Deleting  project... : ") + kTextCompleted,
                          kLineInformation);
        return kStatusSuccess;
    }
    const CFileRun run(core, result);
    CItemResultArray items;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < options.projectPaths.size(); ++i) {
        const std::string& path = options.projectPaths[i];
        run.AppendRecord(path);
        if (core.Policy().items.requiresCachedItems && core.Cache().HasProject(path) == 0) {
            run.SetOutcome(i, kStatusProjectNotFound, path + " project not found");
            core.ReportStatus("Deleting " + path + "...", run.Record(i).message, kLineFailure);
            continue;
        }
        CItemResult item;
        item.path = path;
        // Until the server answers for the project it is not deleted.
        run.SetOutcome(i, kStatusGeneralError, kTextNotAnswered);
        items.push_back(std::move(item));
        // For projects P, Q, R with P not cached, items holds Q and R and index holds 1 and 2, so
        // the first reply goes to record 1.
        index.push_back(i);
    }
    if (items.empty()) {
        return kStatusSuccess;
    }
    int status =
        core.Requests().Delete(items, options.destroyPermanently, result.cancelled, message);
    if (status != kStatusSuccess) {
        status = CanceledOr(status, result.cancelled, message);
        // Only the projects that were sent take over the failure. Those refused before the request
        // keep their own "project not found" outcome.
        for (const std::size_t i : index) {
            run.SetOutcome(i, status, message);
        }
        core.ReportStatus({}, kTextDeleteProjectsSummary + message, kLineFailure);
        return status;
    }
    std::string cacheMessage;
    core.LockAndReloadCache(cacheMessage);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const CItemResult& item = items[k];
        // k counts the items sent and index[k] the records. Using k for both would shift every
        // reply that follows a locally refused project.
        run.SetOutcome(index[k], item.status, item.message);
        core.ReportStatus("Deleting " + item.path + "...", item.message, LineKind(item.status));
        // Local folders are not touched: they may hold work that was never checked in.
        if (item.status == kStatusSuccess && core.Cache().HasProject(item.path) != 0) {
            core.Cache().RemoveProject(item.path);
        }
    }
    // The outcomes are in the records by now, so a failed save changes the overall status but not
    // what is said about each project.
    if (const int saved = core.SaveAndCloseCache(cacheMessage); saved != kStatusSuccess) {
        message = cacheMessage;
        return saved;
    }
    if (result.cancelled) {
        status = CEngineCore::Canceled(message);
        core.ReportStatus({}, kTextDeleteProjectsSummary + message, kLineFailure);
    }
    return status;
}

// ---- Recover and purge ------------------------------------------------------------------

class CRecoverRun {
public:
    CRecoverRun(const CEngineCore& core, const CRecoverOptions& options, COperationResult& result)
        : m_core(core), m_options(options), m_run(core, result) {}

    int Run();

private:
    // The list of flags may be shorter than the list of paths, and a path without a flag counts as
    // a file. With three paths and the flags {true}, only the first is a project.
    bool IsProject(std::size_t k) const {
        return k < m_options.projects.size() && m_options.projects[k];
    }
    // Enters a recovered item into the cache.
    void CacheRecovered(std::size_t k, const CRecoverItem& item) const;

    const CEngineCore& m_core;
    const CRecoverOptions& m_options;
    CFileRun m_run;
};

// Sends all paths without a local check, so k stands for the same item in the records, the replies
// and the options, and no index list is needed. Cache work is done per item, inside the loop over
// the replies.
int CRecoverRun::Run() {
    CRecoverItemArray items = m_run.AppendRecords<CRecoverItemArray>(m_options.serverPaths);
    std::string& message = m_run.Message();
    int status = m_core.Requests().Recover(items, m_run.Cancelled(), message);
    if (status != kStatusSuccess) {
        status = CanceledOr(status, m_run.Cancelled(), message);
        m_core.ReportStatus({}, kTextRecoverSummary + message, kLineFailure);
        return status;
    }
    // One flag governs the lock, the updates and the save, so they happen together or not at all.
    // With no items the cache is not opened.
    const bool updatesCache = m_core.Policy().items.recoverUpdatesCache && !items.empty();
    std::string cacheMessage;
    if (updatesCache) {
        m_core.LockAndReloadCache(cacheMessage);
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        const CRecoverItem& item = items[k];
        m_run.SetOutcome(k, item.number, item.text);
        if (updatesCache && item.number == kStatusSuccess) {
            CacheRecovered(k, item);
        }
        m_core.ReportStatus("Recoving " + item.path + " item...", item.text, LineKind(item.number));
    }
    if (updatesCache) {
        // The save comes after the last reply, so all recovered items are written at once.
        if (const int saved = m_core.SaveAndCloseCache(cacheMessage); saved != kStatusSuccess) {
            message = cacheMessage;
            return saved;
        }
    }
    if (m_run.Cancelled()) {
        status = CEngineCore::Canceled(message);
        m_core.ReportStatus({}, kTextRecoverSummary + message, kLineFailure);
    }
    return status;
}

// Expects the cache to be locked by Run. A project is only made present; a file also takes over
// the date from the server's reply. The policy decides between the Ensure helpers and a plain add
// to the parent.
void CRecoverRun::CacheRecovered(std::size_t k, const CRecoverItem& item) const {
    CProjectTreeCache& cache = m_core.Cache();
    const bool ensure = m_core.Policy().items.recoverEnsuresProject;
    std::string parent;
    std::string name;
    // Split under either policy, because the date update further down addresses the item by parent
    // and name.
    SplitProjectPath(item.path, parent, name);
    if (IsProject(k)) {
        if (ensure) {
            EnsureProjectInCache(item.path, cache);
        } else if (cache.HasProject(item.path) == 0) {
            cache.AddProject(parent, name);
        }
        // The steps that follow set a file's date, so a project leaves here.
        return;
    }
    if (ensure) {
        EnsureItemInCache(item.path, cache);
    } else if (cache.HasItemByPath(item.path) == 0) {
        cache.AddItem(parent, name);
    }
    // Read, changed and written back, so that the fields other than the date keep the values the
    // cache has for them.
    CFileItemInfo cached = cache.GetItem(parent, name);
    cached.date = item.date;
    // Set after the date is copied, so the cached date counts as valid whatever status came with
    // the reply.
    cached.date.SetStatus(platform::COleDateTime::valid);
    cache.UpdateItem(parent, name, cached);
}

// Sends every path in one request and copies the replies into the records. Nothing in the cache is
// changed here, so there is no lock and no save, and a cancellation can be reported straight after
// the replies.
int PurgeItems(const CEngineCore& core, const CPurgeOptions& options, COperationResult& result) {
    std::string& message = result.message;
    if (options.serverPaths.empty()) {
        message = kTextCompleted;
        core.ReportStatus({}, message, kLineInformation);
        return kStatusSuccess;
    }
    const CFileRun run(core, result);
    CItemResultArray items = run.AppendRecords<CItemResultArray>(options.serverPaths);
    int status = core.Requests().Purge(items, result.cancelled, message);
    if (status != kStatusSuccess) {
        status = CanceledOr(status, result.cancelled, message);
        // Uses the status CanceledOr settled on, so the records are marked with the same value
        // that is returned.
        run.MarkUnsent(status);
        core.ReportStatus({}, kTextPurgeSummary + message, kLineFailure);
        return status;
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        const CItemResult& item = items[k];
        run.SetOutcome(k, item.status, item.message);
        core.ReportStatus("Purging " + item.path, item.message, LineKind(item.status));
    }
    if (result.cancelled) {
        status = CEngineCore::Canceled(message);
        core.ReportStatus({}, kTextPurgeSummary + message, kLineFailure);
    }
    return status;
}

}  // namespace

// Checks the path with its outer blanks removed, first the root prefix and then each step between
// slashes. The first bad step decides, and its reason stays in message.
bool IsValidProjectPath(const std::string& path, std::string& message) {
    const std::string trimmed = TrimmedPath(path);
    // A double slash anywhere is refused up front, so $//a and $/a//b never reach the loop as
    // paths with an empty step in the middle.
    if (trimmed.size() < 2 || trimmed.compare(0, 2, kRootProjectPath) != 0 ||
        trimmed.find("//") != std::string::npos) {
        message = kTextInvalidProjectName + trimmed;
        return false;
    }
    // Starts behind the two characters of the root. For $/a/b the slash is found at 3 and "a" is
    // checked, then start becomes 4, no slash is left, and "b" is checked as the last step.
    for (std::size_t start = 2;;) {
        const std::size_t slash = trimmed.find('/', start);
        // Without a further slash the length is far too large, and substr cuts it to the end of
        // the string. For the bare root, start equals the size, which substr allows, and an empty
        // name is checked.
        if (!CClientUiTools::IsValidProjectName(trimmed.substr(start, slash - start), message)) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// The run fills the result through a reference, and its return value becomes the status. The other
// units below are wrapped in the same way.
COperationResult RunCreateProjects(const CEngineCore& core, const CCreateProjectsOptions& options) {
    COperationResult result;
    result.status = CCreateRun(core, options, result).Run();
    return result;
}

// Tests the name, the parent and whether the name is taken, in that order, and then hands over to
// RunCreateProjects with a list of one. Each test that fails returns before a request is sent. The
// options are a copy, so replacing their path list does not reach the caller.
COperationResult RunCreateProject(const CEngineCore& core, const CNewProject& project,
                                  CCreateProjectsOptions options) {
    COperationResult result;
    const std::string path = JoinProjectPath(project.parentProject, project.name);
    const CItemPolicy& rules = core.Policy().items;
    std::string parent;
    std::string name;
    // Taken from the joined path, the way CacheProject does it later, so both ask the cache for
    // the same parent text.
    SplitProjectPath(path, parent, name);
    // The name is one step: "a/b" or ".." would create or name another project than asked.
    if (!IsValidCachedName(project.name)) {
        result.message = kTextInvalidProjectName + project.name;
        core.ReportStatus("Creating project " + path + "...", result.message, kLineFailure);
        result.status = kStatusInvalidProjectName;
        return result;
    }
    // The answer for an unknown parent is kStatusCreateProjectFailed here, whereas CacheProject
    // uses kStatusProjectNotFound with the same text after the server has made the project.
    if (rules.requiresCachedItems && core.Cache().HasProject(parent) == 0) {
        result.message = kTextProjectNotFound;
        core.ReportStatus({}, result.message, kLineFailure);
        result.status = kStatusCreateProjectFailed;
        return result;
    }
    // Looks only at the cache. A project that exists on the server but is not cached passes this
    // test and is left for the server to judge.
    if (rules.refusesCachedNames && core.Cache().HasProject(path) != 0) {
        result.message = kTextProjectExists;
        core.ReportStatus({}, result.message, kLineFailure);
        result.status = kStatusNameTaken;
        return result;
    }
    // Replaces whatever paths the caller's options held, so exactly one project is created.
    options.projectPaths = {path};
    return RunCreateProjects(core, options);
}

COperationResult RunDeleteItems(const CEngineCore& core, const CDeleteItemsOptions& options) {
    COperationResult result;
    result.status = CDeleteItemsRun(core, options, result).Run();
    return result;
}

COperationResult RunDeleteProject(const CEngineCore& core, const CDeleteProjectOptions& options) {
    COperationResult result;
    result.status = DeleteProject(core, options, result);
    return result;
}

COperationResult RunDeleteProjects(const CEngineCore& core, const CDeleteProjectsOptions& options) {
    COperationResult result;
    result.status = DeleteProjects(core, options, result);
    return result;
}

COperationResult RunRecoverItems(const CEngineCore& core, const CRecoverOptions& options) {
    COperationResult result;
    result.status = CRecoverRun(core, options, result).Run();
    return result;
}

COperationResult RunPurgeItems(const CEngineCore& core, const CPurgeOptions& options) {
    COperationResult result;
    result.status = PurgeItems(core, options, result);
    return result;
}

}  // namespace qst
