// The get-latest unit.

#include "client/engine/GetLatestUnit.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/EngineProgress.h"
#include "client/engine/OperationUnit.h"
#include "client/foundation/WrittenCopies.h"
#include "client/net/ClientSession.h"
#include "client/net/SessionFileHelpers.h"

namespace qst {
namespace {

using LocalFiles = CQSTClientSession;

constexpr char kTextGettingFilesStatus[] = "Getting files... : ";

// A file the server is asked about: its place in the option lists and what the look at
// its local path told.
struct CInfoEntry {
    std::size_t index = 0;
    CLocalLook look;
    bool Present() const { return look.kind == CLocalLook::Kind::file; }
};

// A file to fetch, with its place in the option lists.
struct CGetEntry {
    std::size_t index = 0;
    bool checkedOutByUser = false;
};

class CGetLatestRun {
public:
    CGetLatestRun(const CEngineCore& core, const CGetLatestOptions& options,
                  COperationResult& result)
        : m_core(core), m_options(options), m_run(core, result), m_writable(core, options) {}

    int Run();

private:
    // Each phase returns 0 to go on, else the run's status.
    void CheckLocalPaths();
    int AskServer();
    int AskCheckOutState();
    int Decide();
    void WatchFolders();
    void FetchBodies();
    // The written files of [begin, end) in the run's results, the copies' record and (when
    // the engine keeps them) their IDE bindings.
    void ReportWritten(std::size_t begin, std::size_t end);
    // The records of the copies merged or kept, then of the written files before end, in the
    // cache's tree; a tree replaced since the last call takes them all again.
    void CacheWrittenUpTo(std::size_t end);
    void RecordFetched();

    std::string& Message() const { return m_run.Message(); }
    bool& Cancelled() const { return m_run.Cancelled(); }
    int EndOfLineCode() const { return static_cast<int>(m_options.endOfLine); }
    int FileTimeCode() const { return static_cast<int>(m_options.fileTime); }
    const CStatusTexts& Texts() const { return m_core.Policy().texts; }
    // The files whose body was written: every file of the batches that came back, and of
    // the failed batch the files its reply reports as written.
    bool Written(std::size_t k) const {
        return k < m_fetched || (k < m_answered && m_getList[k].resultCode == kStatusSuccess);
    }
    // Stores the copies merged or kept so far; the run ends early.
    void SaveKeptCopies();
    // Makes the folder of a local path once per run.
    [[nodiscard]] bool MakeFolderOf(const std::string& localPath, std::string& folder);
    const std::string& LocalPathOf(const CInfoEntry& entry) const {
        return m_options.localPaths[entry.index];
    }

    const CEngineCore& m_core;
    const CGetLatestOptions& m_options;
    CFileRun m_run;
    CWritableCopyQuestion m_writable;

    CServerFileInfoArray m_infos;
    std::vector<CInfoEntry> m_infoEntries;
    CServerFileStatusArray m_states;
    CGetFileItemArray m_getList;
    std::vector<CGetEntry> m_getEntries;
    CFileResultRecordArray m_cacheRecords;
    std::unordered_set<std::string> m_madeFolders;
    // What the run knows of the copies it puts in place, when the policy keeps it.
    std::unique_ptr<CWrittenCopies> m_written;
    // The end of the batches that came back whole, and the end of the failed batch when its
    // items came back with per-file outcomes (a cancel during the bodies).
    std::size_t m_fetched = 0;
    std::size_t m_answered = 0;
    // The files before m_cached are in the cache's tree of generation m_cachedTree.
    std::size_t m_cached = 0;
    std::optional<std::uint64_t> m_cachedTree;
    std::optional<CSccBindingWriter> m_bindings;
    int m_failure = kStatusSuccess;
};

int CGetLatestRun::Run() {
    if (m_options.serverPaths.size() != m_options.localPaths.size()) {
        Message() = kTextListsDiffer;
        m_core.ReportStatus({}, Message(), kLineFailure);
        return kStatusGeneralError;
    }
    if (m_options.serverPaths.empty()) {
        Message() = kTextCompleted;
        m_core.ReportLine(Texts().getLatestEmpty, {}, {}, Message(), kLineInformation);
        return kStatusSuccess;
    }
    m_core.StepProgress(5, 15);
    CheckLocalPaths();
    if (const int status = AskServer(); status != kStatusSuccess) {
        return status;
    }
    if (const int status = AskCheckOutState(); status != kStatusSuccess) {
        return status;
    }
    if (const int status = Decide(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(15, 90);
    WatchFolders();
    FetchBodies();
    RecordFetched();
    if (m_written) {
        m_core.Cache().KeepWrittenCopies(std::move(m_written));
    }
    m_core.FinishProgress();
    return m_failure;
}

// A record per file; the files whose local path cannot take them fail alone, the others
// are asked about.
void CGetLatestRun::CheckLocalPaths() {
    for (std::size_t i = 0; i < m_options.serverPaths.size(); ++i) {
        const std::string& serverPath = m_options.serverPaths[i];
        const std::string& localPath = m_options.localPaths[i];
        m_run.AppendRecord(serverPath);
        std::string why;
        CLocalLook look;
        if (localPath.empty()) {
            why = "The name of " + serverPath + " cannot be a local file name";
        } else if (!CheckLocalTargetPath(localPath, why)) {
            // why names the path
        } else if (look = LookAtLocalPath(localPath); look.kind == CLocalLook::Kind::folder) {
            m_run.SetOutcome(i, kStatusFolderInTheWay,
                             "A directory with the name " + localPath + " already exists");
            m_core.ReportLine(Texts().getFolderInTheWay, serverPath, localPath,
                              m_run.Record(i).message, kLineFailure);
            continue;
        }
        if (!why.empty()) {
            m_run.SetOutcome(i, kStatusPathNotFound, why);
            m_core.ReportStatus({}, "Getting " + serverPath + "...: " + why, kLineFailure);
            continue;
        }
        const bool present = look.kind == CLocalLook::Kind::file;
        CServerFileInfo info;
        info.path = serverPath;
        info.version = 0;
        info.firstRequestFlag = !present;
        info.secondRequestFlag = present;
        m_infos.push_back(std::move(info));
        m_infoEntries.push_back({i, look});
    }
}

// The server's version and digest of every file (67).
int CGetLatestRun::AskServer() {
    int status = m_core.GetFilesInfoInBatches(m_infos, m_options.endOfLine, Cancelled(), Message(),
                                              5, 15, false);
    status = CancelIfSucceeded(status, Cancelled(), Message());
    if (status != kStatusSuccess) {
        m_run.MarkUnsent(status);
        return EndFailedGet(m_core, status, Texts().getLatestSummary, Message());
    }
    return kStatusSuccess;
}

// The check-out state (68) of the files the user holds and has a copy of, for the merge.
int CGetLatestRun::AskCheckOutState() {
    for (std::size_t j = 0; j < m_infos.size(); ++j) {
        if (m_infos[j].checkedOutByUser && m_infoEntries[j].Present()) {
            CServerFileStatus entry;
            entry.path = m_infos[j].path;
            m_states.push_back(std::move(entry));
        }
    }
    if (m_states.empty()) {
        return kStatusSuccess;
    }
    int status = m_core.Requests().GetFilesStatus(m_states, Cancelled(), Message());
    status = CancelIfSucceeded(status, Cancelled(), Message());
    if (status == kStatusSuccess) {
        return kStatusSuccess;
    }
    m_run.MarkUnsent(status);
    if (!m_core.Policy().get.statusRequestFailureEndsProgress) {
        m_core.ReportStatus({}, kTextGettingFilesStatus + Message(), kLineFailure);
        return status;
    }
    EndFailedGet(m_core, status, kTextGettingFilesStatus, Message());
    m_core.Sink().EndProgress();
    return status;
}

// Which files to fetch: the per-file errors of the reply, the copies already equal, and the
// copies the client did not leave there as the question decides.
int CGetLatestRun::Decide() {
    for (std::size_t j = 0; j < m_infos.size(); ++j) {
        const CServerFileInfo& info = m_infos[j];
        const CInfoEntry& entry = m_infoEntries[j];
        const std::string& localPath = LocalPathOf(entry);
        COperationResultItem& record = m_run.Record(entry.index);
        if (info.itemStatus != kStatusSuccess) {
            m_run.SetOutcome(entry.index, info.itemStatus, info.itemMessage);
            m_core.ReportLine(Texts().getItemRefused, info.path, localPath, info.itemMessage,
                              kLineFailure);
            continue;
        }
        const bool readOnlyCopy = !m_options.makeWritable && !info.checkedOutByUser;
        if (entry.Present()) {
            if (LocalFileMatchesDigest(localPath, info.digest)) {
                KeepEqualCopy(info.path, localPath, info.version, info.version, true, readOnlyCopy,
                              entry.look, m_cacheRecords);
                continue;
            }
            if (!MayReplaceWithoutAsking(m_core, info.path, localPath, entry.look)) {
                const CWritableCopyQuestion::Outcome outcome = m_writable.Resolve(
                    localPath, info.path, info.checkedOutByUser, entry.look.readOnly, m_states,
                    record, m_cacheRecords, Cancelled(), Message());
                if (outcome == CWritableCopyQuestion::Outcome::cancel) {
                    // Files merged before the cancel changed on disk; the cache keeps them.
                    SaveKeptCopies();
                    m_run.MarkUnsent(kStatusCanceledByUser);
                    if (m_core.Policy().get.questionCancelShowsLine) {
                        m_core.ReportStatus({}, Texts().getLatestSummary + Message(), kLineFailure);
                    }
                    return kStatusCanceledByUser;
                }
                if (outcome == CWritableCopyQuestion::Outcome::leave) {
                    continue;
                }
            }
            std::string folder;
            if (!MakeFolderOf(localPath, folder)) {
                // Nothing is fetched, so the file must not read as got.
                m_run.SetOutcome(entry.index, kStatusCreateFolderFailed,
                                 "Failed to create Folder " + folder);
                m_core.ReportStatus("Getting " + info.path + " file...", record.message,
                                    kLineFailure);
                continue;
            }
        }
        CGetFileItem item;
        item.serverPath = info.path;
        item.localPath = localPath;
        item.version = info.version;
        item.replyFlag = info.checkedOutByUser;
        // Written read-only or writable at once, with the time of the file-time mode.
        item.writeBits =
            readOnlyCopy ? platform::WriteBits::clear : platform::WriteBits::ownerWrite;
        m_getList.push_back(std::move(item));
        m_getEntries.push_back({entry.index, info.checkedOutByUser});
    }
    // The server's answers are decided on; the fetch and its records need only the list.
    CServerFileInfoArray().swap(m_infos);
    std::vector<CInfoEntry>().swap(m_infoEntries);
    CServerFileStatusArray().swap(m_states);
    return kStatusSuccess;
}

bool CGetLatestRun::MakeFolderOf(const std::string& localPath, std::string& folder) {
    folder = LocalFolderOf(localPath);
    if (m_madeFolders.contains(folder)) {
        return true;
    }
    if (LocalFiles::CreateLocalFolder(folder) != kStatusSuccess) {
        return false;
    }
    m_madeFolders.insert(folder);
    return true;
}

void CGetLatestRun::SaveKeptCopies() {
    if (m_cacheRecords.empty()) {
        return;
    }
    std::string cacheMessage;
    m_core.LockAndReloadCache(cacheMessage);
    UpdateCachedFileItems(m_cacheRecords, m_core.Cache());
    // A failed write is shown as a failure line; the files themselves are in place.
    static_cast<void>(m_core.SaveAndCloseCache(cacheMessage));
}

// Every folder a body goes to is watched before the first one lands there.
void CGetLatestRun::WatchFolders() {
    if (!m_core.Policy().get.keepsWrittenCopies || m_getList.empty()) {
        return;
    }
    m_written = std::make_unique<CWrittenCopies>();
    std::unordered_set<std::string> folders;
    for (const CGetFileItem& item : m_getList) {
        if (std::string folder = LocalFolderOf(item.localPath); folders.insert(folder).second) {
            // A folder that cannot be watched leaves its copies to a look at the disk.
            static_cast<void>(m_written->WatchFolder(folder));
        }
        // Numbered as the list is: the copies are recorded by their place in it.
        m_written->Expect(item.localPath);
    }
}

// The bodies (38) in batches over 15 to 90; a failed batch ends the fetch.
void CGetLatestRun::FetchBodies() {
    std::string& message = Message();
    for (const CBatchPlan& batch : PlanBatches(m_getList.size(), 15, 90)) {
        m_core.Sink().SetSubRange(batch.low, batch.high);
        const auto first = m_getList.begin() + static_cast<std::ptrdiff_t>(batch.begin);
        CGetFileItemArray part(first, m_getList.begin() + static_cast<std::ptrdiff_t>(batch.end));
        // A file counts as written only when the reply says so.
        for (CGetFileItem& item : part) {
            item.resultCode = kStatusFileNotArrived;
            item.resultMessage = kTextNotAnswered;
        }
        int status = m_core.Requests().GetFileWithProgress(part, EndOfLineCode(), FileTimeCode(),
                                                           Cancelled(), message);
        const bool matches = part.size() == batch.end - batch.begin;
        if (status == kStatusSuccess && !matches) {
            status = kStatusThreadOrBufferError;
            message = "The reply of the get request does not match its files";
        }
        status = CanceledOr(status, Cancelled(), message);
        if (status != kStatusSuccess) {
            m_failure = status;
            if (matches) {
                std::copy(part.begin(), part.end(), first);
                m_answered = batch.end;
            }
            break;
        }
        std::copy(part.begin(), part.end(), first);
        m_fetched = batch.end;
        if (m_written) {
            m_written->TakeEvents();
        }
        // Recorded while the next batch is asked for, not all after the last one.
        ReportWritten(batch.begin, batch.end);
        CacheWrittenUpTo(batch.end);
        m_core.Sink().ShowProgressPosition(batch.high);
    }
    if (m_failure != kStatusSuccess) {
        m_core.ReportStatus({}, Texts().getLatestSummary + message, kLineFailure);
    } else {
        m_core.StepProgress(90, 100);
    }
}

void CGetLatestRun::ReportWritten(std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
        if (!Written(k)) {
            continue;
        }
        const CGetFileItem& item = m_getList[k];
        TakeGetResult(item, m_run.Record(m_getEntries[k].index));
        if (item.resultCode != kStatusSuccess) {
            continue;
        }
        if (m_written && item.writtenFinal && item.writtenTime != 0) {
            m_written->Record(k, item.writtenTime);
        }
        if (m_core.Policy().writesSccBindings) {
            if (!m_bindings) {
                const CEngineIdentity& identity = m_core.Identity();
                m_bindings.emplace(identity.serverName, identity.serverPort, identity.databaseName);
            }
            m_bindings->Enter(item.serverPath, item.localPath);
        }
    }
}

// The written copies' read-only state and file time (when the driver left them) and their
// cache record.
void CGetLatestRun::CacheWrittenUpTo(std::size_t end) {
    CProjectTreeCache& cache = m_core.Cache();
    if (m_cachedTree != cache.TreeGeneration()) {
        UpdateCachedFileItems(m_cacheRecords, cache);
        m_cached = 0;
    }
    for (std::size_t k = m_cached; k < end; ++k) {
        const CGetFileItem& item = m_getList[k];
        if (Written(k) && item.resultCode == kStatusSuccess) {
            RecordFetchedFile(m_core, m_options, item.serverPath, item.localPath, item,
                              item.version, item.version, true, m_getEntries[k].checkedOutByUser);
        }
    }
    m_cached = std::max(m_cached, end);
    m_cachedTree = cache.TreeGeneration();
}

// The files of a failed batch that its reply reports as written, the IDE bindings
// written, the cache as the file holds it now with every copy's record, saved; the files
// whose body never came say so.
void CGetLatestRun::RecordFetched() {
    const std::size_t done = std::max(m_fetched, m_answered);
    ReportWritten(m_fetched, done);
    if (done != 0 || !m_cacheRecords.empty()) {
        std::string cacheMessage;
        m_core.LockAndReloadCache(cacheMessage);
        CacheWrittenUpTo(done);
        if (m_bindings) {
            m_bindings->Finish();
        }
        if (const int saved = m_core.SaveAndCloseCache(cacheMessage);
            saved != kStatusSuccess && m_failure == kStatusSuccess) {
            m_failure = saved;
            Message() = cacheMessage;
        }
    }
    if (m_failure == kStatusSuccess) {
        return;
    }
    for (std::size_t k = m_fetched; k < m_getList.size(); ++k) {
        if (!Written(k)) {
            m_run.SetOutcome(m_getEntries[k].index, m_failure, Message());
        }
    }
}

// ---- The file lists of projects ----

// Gathers the files of whole projects into one get run's lists, making every working
// folder on the way. Each refresh shows its own action and result lines.
class CProjectFilesWalk {
public:
    CProjectFilesWalk(const CEngineCore& core, const CProjectFolders& projects,
                      COperationResult& result, CGetLatestOptions& lists)
        : m_core(core), m_projects(projects), m_result(result), m_lists(lists) {}

    int Run();

private:
    int WalkProject(const std::string& project, const std::string& folder);
    // Every sub-project of the project at all depths, after a refresh of its tree.
    int RefreshSubProjects(const std::string& project, std::vector<std::string>& paths);
    // The project's files, after a refresh of its file list.
    int RefreshFilePaths(const std::string& project, std::vector<std::string>& paths);
    void AddFiles(const std::string& project, const std::string& folder,
                  const std::vector<std::string>& files);
    int FolderFailed(int status, const std::string& action, const std::string& folder);

    const CEngineCore& m_core;
    const CProjectFolders& m_projects;
    COperationResult& m_result;
    CGetLatestOptions& m_lists;
};

int CProjectFilesWalk::Run() {
    if (m_projects.projectPaths.size() != m_projects.localFolders.size()) {
        m_result.message = "The lists of projects and local folders differ in length";
        m_core.ReportStatus({}, m_result.message, kLineFailure);
        return kStatusGeneralError;
    }
    for (std::size_t p = 0; p < m_projects.projectPaths.size(); ++p) {
        if (const int status = WalkProject(m_projects.projectPaths[p], m_projects.localFolders[p]);
            status != kStatusSuccess) {
            return status;
        }
    }
    return kStatusSuccess;
}

int CProjectFilesWalk::FolderFailed(int status, const std::string& action,
                                    const std::string& folder) {
    m_result.message = "Error creating folder " + folder;
    m_core.ReportStatus(action, m_result.message, kLineFailure);
    return status;
}

int CProjectFilesWalk::WalkProject(const std::string& project, const std::string& folder) {
    std::string& message = m_result.message;
    const std::string action = "Getting project " + project + "...";
    if (const int status = LocalFiles::CreateLocalFolder(folder); status != kStatusSuccess) {
        return FolderFailed(status, action, folder);
    }
    if (m_projects.recursive) {
        std::vector<std::string> subProjects;
        int status = RefreshSubProjects(project, subProjects);
        status = CancelIfSucceeded(status, m_result.cancelled, message);
        if (status != kStatusSuccess) {
            m_core.ReportStatus({}, action + " : " + message, kLineFailure);
            return status;
        }
        for (const std::string& subProject : subProjects) {
            const std::string subFolder = MapProjectPathToLocal(project, folder, subProject);
            if (subFolder.empty()) {
                m_core.ReportStatus(
                    {},
                    "Getting " + subProject +
                        "...: its name cannot be a local folder name; it is left out",
                    kLineFailure);
                continue;
            }
            status = LocalFiles::CreateLocalFolder(subFolder);
            if (status != kStatusSuccess) {
                return FolderFailed(status, action, subFolder);
            }
            std::vector<std::string> files;
            status = RefreshFilePaths(subProject, files);
            status = CancelIfSucceeded(status, m_result.cancelled, message);
            if (status != kStatusSuccess) {
                m_core.ReportStatus(action, message, kLineFailure);
                return status;
            }
            AddFiles(project, folder, files);
        }
    }
    std::vector<std::string> files;
    int status = RefreshFilePaths(project, files);
    status = CancelIfSucceeded(status, m_result.cancelled, message);
    if (status != kStatusSuccess) {
        m_core.ReportStatus(action, message, kLineFailure);
        return status;
    }
    AddFiles(project, folder, files);
    return kStatusSuccess;
}

int CProjectFilesWalk::RefreshSubProjects(const std::string& project,
                                          std::vector<std::string>& paths) {
    std::string& message = m_result.message;
    CProjectTreeCache& cache = m_core.Cache();
    if (EnsureProjectInCache(project, cache) == 0) {
        message = "Failed to create " + project;
        return kStatusCreateProjectFailed;
    }
    m_core.ReportStatus("Updating project tree of " + project + "...", {}, kLineInformation);
    bool refreshCancelled = false;
    const int status =
        m_core.RefreshProjectCache(project, RefreshMode::allSubProjects, refreshCancelled, message);
    m_core.ReportResult(status, message);
    m_result.cancelled = status == kStatusCanceledByUser;
    if (status == kStatusSuccess) {
        CollectSubProjectPaths(project, true, cache, paths);
    }
    return status;
}

int CProjectFilesWalk::RefreshFilePaths(const std::string& project,
                                        std::vector<std::string>& paths) {
    std::string& message = m_result.message;
    CProjectTreeCache& cache = m_core.Cache();
    m_core.ReportStatus("Updating file list of " + project + "...", {}, kLineInformation);
    if (!IsProjectCached(cache, project)) {
        // A project that cannot be cached ends in the refresh's "Project not found".
        EnsureProjectInCache(project, cache);
    }
    const int status =
        m_core.RefreshProjectCache(project, RefreshMode::fileList, m_result.cancelled, message);
    m_core.ReportResult(status, message);
    if (status == kStatusSuccess) {
        paths = CachedFilePaths(project, cache);
    }
    return status;
}

void CProjectFilesWalk::AddFiles(const std::string& project, const std::string& folder,
                                 const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        m_lists.serverPaths.push_back(file);
        // Empty when the name cannot be a local name; the get fails that file alone.
        m_lists.localPaths.push_back(MapProjectPathToLocal(project, folder, file));
    }
}

}  // namespace

COperationResult RunGetLatest(const CEngineCore& core, const CGetLatestOptions& options) {
    COperationResult result;
    result.status = CGetLatestRun(core, options, result).Run();
    LocalFiles::DiscardCachedFiles(options.localPaths);
    return result;
}

COperationResult RunGetLatest(const CEngineCore& core, const CProjectSelection& selection,
                              const CGetOptions& options) {
    COperationResult result;
    CGetLatestOptions lists;
    static_cast<CGetOptions&>(lists) = options;
    result.status = core.ResolveSelection(selection, kOperationGetting, true, lists.serverPaths,
                                          lists.localPaths, result.cancelled, result.message);
    if (result.status != kStatusSuccess) {
        return result;
    }
    return RunGetLatest(core, lists);
}

COperationResult RunGetLatestOfProjects(const CEngineCore& core, const CProjectFolders& projects,
                                        const CGetOptions& options) {
    COperationResult result;
    CGetLatestOptions lists;
    static_cast<CGetOptions&>(lists) = options;
    result.status = CProjectFilesWalk(core, projects, result, lists).Run();
    if (result.status != kStatusSuccess) {
        return result;
    }
    return RunGetLatest(core, lists);
}

}  // namespace qst
