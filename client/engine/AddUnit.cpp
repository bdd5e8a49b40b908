// The add unit: files, a folder tree, and the common-information test.

#include "client/engine/AddUnit.h"

#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/OperationUnit.h"
#include "client/engine/ProjectUnits.h"
#include "client/foundation/ClientUiTools.h"
#include "client/net/ClientSession.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

using LocalFiles = CQSTClientSession;

// Compared with ">=" against the length in bytes: a path of 259 bytes is still looked at, one of
// 260 is refused.
constexpr std::size_t kMaxLocalPathLength = 260;
constexpr char kTextAddSummary[] = "Adding files... :";
constexpr char kTextAddFailureLine[] = "Adding files... : ";
constexpr char kTextFolderSummary[] = "Adding Folder ... : ";
constexpr char kTextCommonInfoSummary[] = "Getting files common info...: ";

// One add run over the option lists. A file is known throughout by its index i into those lists,
// which is also the index of its record in m_run. The local checks choose the candidates, the
// server's answers sort them into adds, purges and recoveries, a successful purge turns into an
// add, and the add request goes out last. The work lists are filled and not cleared, so an object
// serves for a single Run.
class CAddRun {
public:
    CAddRun(const CEngineCore& core, const CAddFilesOptions& options, COperationResult& result)
        : m_core(core), m_options(options), m_run(core, result) {}

    int Run();

private:
    // Each phase returns 0 to go on, else the run's status.
    void CheckLocalFiles();
    int CheckNames();
    int Classify();
    int PurgeDeletedCopies();
    int RecoverDeletedCopies();
    int RecordRecoveredFiles(const CServerFileInfoArray& infos);
    int SendAdd();
    int RecordAddedFiles();

    // Ends the run before a request went out: the failure line, no file left reading as
    // done, then the progress finished.
    int Abort(int status) const;
    // Ends the run after a failed request: its summary line (a pattern of the policy's
    // texts), no file left reading as done.
    int AbortAfter(int status, const std::string& summary) const;
    void QueueAdd(std::size_t i);
    // Enters a recovered file into the cache: with its project and the project's missing
    // parents, or only into a project the cache holds.
    void EnterRecoveredFile(const std::string& serverPath) const;

    const std::string& ServerPath(std::size_t i) const { return m_options.serverPaths[i]; }
    const std::string& LocalPath(std::size_t i) const { return m_options.localPaths[i]; }
    int EndOfLineCode() const { return static_cast<int>(m_options.endOfLine); }

    const CEngineCore& m_core;
    const CAddFilesOptions& m_options;
    CFileRun m_run;

    // The files that passed the local checks, with their index into the option lists.
    CItemExistsEntryArray m_checks;
    // Filled in step with m_checks, so m_candidates[k] is the list index of m_checks[k]. With
    // three files of which the second is missing on disk, it holds 0 and 2, and m_checks[1] speaks
    // of file 2.
    std::vector<std::size_t> m_candidates;
    std::vector<CAddFileItem> m_adds;
    // m_addIndex[n] is the list index of m_adds[n]; the purge and recover pairs work the same way.
    // Whoever adds to one list of a pair must add to the other, or outcomes land on the wrong
    // file.
    std::vector<std::size_t> m_addIndex;
    CItemResultArray m_purges;
    std::vector<std::size_t> m_purgeIndex;
    CRecoverItemArray m_recovers;
    std::vector<std::size_t> m_recoverIndex;
    // The add request's own outcome, and whether the user cancelled it.
    int m_requestStatus = kStatusSuccess;
    // Both are copies taken in SendAdd, because RecordAddedFiles needs the request's outcome after
    // the cache work.
    bool m_addCancelled = false;
};

int CAddRun::Run() {
    if (m_options.localPaths.empty()) {
        m_run.Message() = kTextCompleted;
        m_core.ReportStatus("Adding files...: ", kTextCompleted, kLineInformation);
        return kStatusSuccess;
    }
    // Later phases index these lists with one i and no bounds check, so unequal lengths must stop
    // here. An empty keptVersionsEach is allowed: keptVersions then holds for every file.
    if (m_options.serverPaths.size() != m_options.localPaths.size() ||
        m_options.fileTypes.size() != m_options.localPaths.size() ||
        (!m_options.keptVersionsEach.empty() &&
         m_options.keptVersionsEach.size() != m_options.localPaths.size())) {
        m_run.Message() = "The lists of local paths, server paths and type codes differ in length";
        m_core.ReportStatus({}, kTextAddSummary + m_run.Message(), kLineFailure);
        return kStatusGeneralError;
    }
    // The ranges of the phases adjoin, from 0 to 5 up to 95 to 100. A phase that is moved or added
    // needs its neighbours' numbers changed too.
    m_core.Sink().SetSubRange(0, 5);
    m_core.StepProgress(5, 10);
    CheckLocalFiles();
    if (const int status = CheckNames(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(10, 15);
    if (const int status = Classify(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(15, 25);
    if (const int status = PurgeDeletedCopies(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(25, 35);
    if (const int status = RecoverDeletedCopies(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(35, 95);
    // Nothing is left to send when the files were refused or recovered. The status is success even
    // if some files failed: their failures stand in their records.
    if (m_adds.empty()) {
        m_core.FinishProgress();
        return kStatusSuccess;
    }
    if (const int status = SendAdd(); status != kStatusSuccess) {
        return status;
    }
    const int status = RecordAddedFiles();
    m_core.FinishProgress();
    return status;
}

// The line is built from m_run.Message(), which has to hold the reason by now. Callers compute the
// status in the argument, so whatever that does to the message is done before this body runs.
int CAddRun::Abort(int status) const {
    m_core.ReportStatus({}, kTextAddSummary + m_run.Message(), kLineFailure);
    m_run.MarkUnsent(status);
    m_core.FinishProgress();
    return status;
}

// The line speaks for the whole request, hence the empty server and local paths.
int CAddRun::AbortAfter(int status, const std::string& summary) const {
    m_core.ReportLine(summary, {}, {}, m_run.Message(), kLineFailure);
    m_run.MarkUnsent(status);
    m_core.FinishProgress();
    return status;
}

// Local checks: a path too long, a missing file, a folder in place of the file.
void CAddRun::CheckLocalFiles() {
    for (std::size_t i = 0; i < m_options.localPaths.size(); ++i) {
        // A record is appended for every file, before any check can skip it. This keeps record i
        // and list index i the same for the rest of the run.
        m_run.AppendRecord(ServerPath(i));
        COperationResultItem& record = m_run.Record(i);
        const std::string& local = LocalPath(i);
        // A path too long for the file layer is not looked at.
        const std::uint32_t attributes =
            local.size() >= kMaxLocalPathLength ? 0 : LocalFiles::GetLocalFileAttributes(local);
        // Has to come first: for such a path attributes holds a mere 0, not an answer from the
        // disk.
        if (local.size() >= kMaxLocalPathLength) {
            record.status = kStatusLocalPathTooLong;
            record.message = "The length of the local file name \"" + local + "\" is too long";
        } else if (attributes == platform::kInvalidAttributes) {
            record.status = kStatusLocalFileMissing;
            record.message = local + " not found";
        } else if ((attributes & platform::kAttributeDirectory) != 0) {
            record.status = kStatusFolderInTheWay;
            record.message =
                "A directory with the name " + local + " already exists. The file can not be added";
        }
        // A file passes when none of the tests above touched its record, which counts on a new
        // record reading as success.
        if (record.status != kStatusSuccess) {
            const CStatusTexts& texts = m_core.Policy().texts;
            // The last arm is a temporary, so the whole conditional yields a new string; binding
            // it to a const reference keeps it alive to the end of the block.
            const std::string& pattern = record.status == kStatusLocalFileMissing
                                             ? texts.addFileMissing
                                         : record.status == kStatusFolderInTheWay
                                             ? texts.addFolderInTheWay
                                             : std::string("Adding {local}...|{message}");
            m_core.ReportLine(pattern, ServerPath(i), local, record.message, kLineFailure);
            continue;
        }
        m_candidates.push_back(i);
        CItemExistsEntry check;
        check.path = ServerPath(i);
        m_checks.push_back(std::move(check));
    }
}

// The server's word on each name; sent also when no file is left.
int CAddRun::CheckNames() {
    // The answers come back in m_checks itself, where Classify reads them by position.
    const int status =
        m_core.Requests().CheckItemsExist(m_checks, m_run.Cancelled(), m_run.Message());
    if (m_run.Cancelled() || status != kStatusSuccess) {
        return Abort(CanceledOr(status, m_run.Cancelled(), m_run.Message()));
    }
    return kStatusSuccess;
}

// What becomes of each candidate, with the question about deleted copies.
int CAddRun::Classify() {
    // One question object serves all candidates, starting from the answer given in the options.
    // The prompt is handed over as a callable, so Take decides whether the user is asked.
    CRunQuestion deletedCopy(m_options.deletedCopy);
    for (std::size_t k = 0; k < m_candidates.size(); ++k) {
        const std::size_t i = m_candidates[k];
        const CItemExistsEntry& check = m_checks[k];
        COperationResultItem& record = m_run.Record(i);
        const std::string& local = LocalPath(i);
        // The order of the cases matters. A live file of that name refuses the add outright, and a
        // deleted copy leads to the question even when the file's type is excluded; the exclusion
        // counts only for a name the server does not have.
        if (check.exists && !check.deletedCopy) {
            record.status = kStatusNameTaken;
            record.message = "A file with the name " + ServerPath(i) +
                             " already exist. The file can not be added";
            m_core.ReportLine(m_core.Policy().texts.addNameTaken, ServerPath(i), local,
                              record.message, kLineFailure);
        } else if (check.exists) {
            const Answer choice = deletedCopy.Take([&] {
                return m_core.Prompts().AskRecoverOrPurgeDeletedCopy(
                    "A deleted copy of this " + ServerPath(i) +
                    " file already exists in this project.\r\nDo you want to recover the "
                    "existing file?");
            });
            // Any answer but yes or no ends the whole run, including files already sorted. Purges,
            // recoveries and adds are merely queued at this point, so nothing has to be undone on
            // the server.
            if (!IsOneOf(choice, {Answer::yes, Answer::no})) {
                return Abort(CEngineCore::Canceled(m_run.Message()));
            }
            // "No" does not skip the file: the deleted copy is purged and the local file added in
            // its place. "Yes" brings back the server's copy, and the local file is not sent.
            if (choice == Answer::no) {
                CItemResult purge;
                purge.path = ServerPath(i);
                // Starts as a failure, so a purge the server leaves unanswered is not taken for
                // done and its file is not queued for adding.
                purge.status = kStatusGeneralError;
                purge.message = kTextNotAnswered;
                m_purges.push_back(std::move(purge));
                m_purgeIndex.push_back(i);
            } else {
                CRecoverItem recover;
                recover.path = ServerPath(i);
                m_recovers.push_back(std::move(recover));
                m_recoverIndex.push_back(i);
            }
        } else if (check.typeExcluded) {
            record.status = kStatusFileTypeExcluded;
            record.message = "The file type have been excluded in server";
            m_core.ReportLine(m_core.Policy().texts.addTypeExcluded, ServerPath(i), local,
                              record.message, kLineFailure);
        } else {
            QueueAdd(i);
        }
    }
    return kStatusSuccess;
}

// Called from Classify for free names and from PurgeDeletedCopies after a purge, so m_adds need
// not follow the order of the option lists. If file 0 of three waits for a purge and the others
// are free, m_addIndex ends as 1, 2, 0.
void CAddRun::QueueAdd(std::size_t i) {
    CAddFileItem item;
    item.serverPath = ServerPath(i);
    item.localPath = LocalPath(i);
    // The request's type code and store-latest flag.
    item.option1 = static_cast<std::int32_t>(m_options.fileTypes[i]);
    // The list with a value per file wins over the common one; Run has checked its length.
    item.option2 = static_cast<std::int32_t>(m_options.keptVersionsEach.empty()
                                                 ? m_options.keptVersions
                                                 : m_options.keptVersionsEach[i]);
    item.size = LocalFiles::GetLocalFileSize(LocalPath(i));
    // Until the server answers for the file it is not added.
    item.status = kStatusGeneralError;
    item.message = kTextNotAnswered;
    m_adds.push_back(std::move(item));
    m_addIndex.push_back(i);
}

// Purges of the deleted copies to be replaced; each purged file is added anew.
int CAddRun::PurgeDeletedCopies() {
    if (m_purges.empty()) {
        return kStatusSuccess;
    }
    std::string& message = m_run.Message();
    const int status = m_core.Requests().Purge(m_purges, m_run.Cancelled(), message);
    // A cancel counts even when the request came back with success.
    if (m_run.Cancelled() || status != kStatusSuccess) {
        return AbortAfter(CanceledOr(status, m_run.Cancelled(), message),
                          m_core.Policy().texts.addPurgeSummary);
    }
    for (std::size_t n = 0; n < m_purges.size(); ++n) {
        const CItemResult& purge = m_purges[n];
        const std::size_t i = m_purgeIndex[n];
        // For a successful purge this outcome is provisional: the add request replaces it later.
        // For a failed one it is final, since the file is not queued.
        m_run.SetOutcome(i, purge.status, purge.message);
        m_core.ReportLine(m_core.Policy().texts.addPurgeItem, purge.path, {}, purge.message,
                          LineKind(purge.status));
        if (purge.status == kStatusSuccess) {
            QueueAdd(i);
        }
    }
    return kStatusSuccess;
}

// Recoveries: the server copy stands for the file, and the cache learns it.
int CAddRun::RecoverDeletedCopies() {
    if (m_recovers.empty()) {
        return kStatusSuccess;
    }
    std::string& message = m_run.Message();
    bool& cancelled = m_run.Cancelled();
    int status = m_core.Requests().Recover(m_recovers, cancelled, message);
    if (cancelled || status != kStatusSuccess) {
        return AbortAfter(CanceledOr(status, cancelled, message),
                          m_core.Policy().texts.addRecoverSummary);
    }
    CServerFileInfoArray infos;
    // One entry per recovery, failed ones included, so that infos[n] belongs to m_recovers[n].
    // RecordRecoveredFiles pairs them by position; leaving out the failures would shift the
    // versions onto other files.
    for (const CRecoverItem& recover : m_recovers) {
        CServerFileInfo info;
        info.path = recover.path;
        infos.push_back(std::move(info));
    }
    // 25 and 35 repeat the range Run sets for this phase; change them together.
    status =
        m_core.GetFilesInfoInBatches(infos, m_options.endOfLine, cancelled, message, 25, 35, false);
    if (cancelled || status != kStatusSuccess) {
        status = CanceledOr(status, cancelled, message);
        m_core.ReportStatus({}, "Recovering files... : " + message, kLineFailure);
        // The server has answered for the recoveries; the adds never went out.
        m_run.MarkUnsent(status);
        // The failed info request must not hide what the server said about the recoveries, so each
        // of these files gets its own answer back after the marking.
        for (std::size_t n = 0; n < m_recovers.size(); ++n) {
            m_run.SetOutcome(m_recoverIndex[n], m_recovers[n].number, m_recovers[n].text);
        }
        m_core.FinishProgress();
        return status;
    }
    return RecordRecoveredFiles(infos);
}

int CAddRun::RecordRecoveredFiles(const CServerFileInfoArray& infos) {
    CProjectTreeCache& cache = m_core.Cache();
    std::string cacheMessage;
    // The cache stays open until SaveAndCloseCache below. The loop leaves a file with continue for
    // that reason: a return in between would skip the save.
    m_core.LockAndReloadCache(cacheMessage);
    for (std::size_t n = 0; n < m_recovers.size(); ++n) {
        const CRecoverItem& recover = m_recovers[n];
        m_run.SetOutcome(m_recoverIndex[n], recover.number, recover.text);
        m_core.ReportLine(m_core.Policy().texts.addRecoverItem, recover.path, {}, recover.text,
                          LineKind(recover.number));
        if (recover.number != kStatusSuccess) {
            continue;
        }
        // Comes before GetItem and UpdateItem, so that they find an entry where the policy lets
        // one be made.
        EnterRecoveredFile(recover.path);
        std::string project;
        std::string name;
        SplitProjectPath(recover.path, project, name);
        // Read, changed and written back whole: the date and the remote version are replaced,
        // while what the cache knows of local copies is kept.
        CFileItemInfo cached = cache.GetItem(project, name);
        cached.date = recover.date;
        // Set by hand, whatever status the date had in the reply.
        cached.date.SetStatus(platform::COleDateTime::valid);
        cached.remoteVersion = infos[n].version;
        cache.UpdateItem(project, name, cached);
    }
    // The non-zero return makes Run stop before SendAdd, so no add is sent on top of a cache that
    // could not be saved.
    if (const int saved = m_core.SaveAndCloseCache(cacheMessage); saved != kStatusSuccess) {
        // The recoveries stand; the adds never went out.
        m_run.Message() = cacheMessage;
        m_run.MarkUnsent(saved);
        m_core.FinishProgress();
        return saved;
    }
    return kStatusSuccess;
}

void CAddRun::EnterRecoveredFile(const std::string& serverPath) const {
    CProjectTreeCache& cache = m_core.Cache();
    if (m_core.Policy().items.recoverEnsuresProject) {
        EnsureItemInCache(serverPath, cache);
        return;
    }
    // The test keeps an entry the cache already has from being added a second time.
    if (cache.HasItemByPath(serverPath) == 0) {
        std::string project;
        std::string name;
        SplitProjectPath(serverPath, project, name);
        cache.AddItem(project, name);
    }
}

// The add request: the bodies, then 40.
int CAddRun::SendAdd() {
    std::string& message = m_run.Message();
    bool requestDone = false;
    int status = m_core.Requests().AddFiles(m_adds, m_options.comment, EndOfLineCode(), requestDone,
                                            m_run.Cancelled(), message);
    m_core.StepProgress(95, 100);
    m_addCancelled = m_run.Cancelled();
    // Saved before CanceledOr can change the local status.
    m_requestStatus = status;
    // A failed status alone does not end the run. If the request was carried through and not
    // cancelled, some files may have been added, so the run goes on to RecordAddedFiles, which
    // judges each file by its own status and returns the saved one. A cancel with a success status
    // goes the same way and is reported there.
    if (status != kStatusSuccess && (!requestDone || m_addCancelled)) {
        status = CanceledOr(status, m_addCancelled, message);
        // Nothing was registered: every file of the request carries the failure.
        for (const std::size_t i : m_addIndex) {
            m_run.SetOutcome(i, status, message);
        }
        m_core.ReportStatus({}, kTextAddFailureLine + message, kLineFailure);
        m_core.FinishProgress();
        return status;
    }
    return kStatusSuccess;
}

// The cache (and the IDE bindings) learn every added file.
int CAddRun::RecordAddedFiles() {
    const CItemPolicy& rules = m_core.Policy().items;
    CProjectTreeCache& cache = m_core.Cache();
    const CEngineIdentity& login = m_core.Identity();
    // Collects entries during the loop; Finish is called once after it, whether or not any were
    // made.
    CSccBindingWriter bindings(login.serverName, login.serverPort, login.databaseName);
    std::string cacheMessage;
    m_core.LockAndReloadCache(cacheMessage);
    for (std::size_t n = 0; n < m_adds.size(); ++n) {
        const CAddFileItem& item = m_adds[n];
        // Replaces any earlier outcome, such as that of a purge. Files the server did not answer
        // for still carry the failure QueueAdd gave them.
        m_run.SetOutcome(m_addIndex[n], item.status, item.message);
        if (item.status != kStatusSuccess) {
            continue;
        }
        // The file may have gone from the disk since it was sent; it is then left alone and still
        // recorded as added.
        if (m_options.makeReadOnly &&
            LocalFiles::GetLocalFileAttributes(item.localPath) != platform::kInvalidAttributes) {
            LocalFiles::SetLocalFileReadOnly(item.localPath, true);
        }
        if (m_core.Policy().writesSccBindings) {
            bindings.Enter(item.serverPath, item.localPath);
        }
        EnsureItemInCache(item.serverPath, cache);
        std::string project;
        std::string name;
        SplitProjectPath(item.serverPath, project, name);
        CFileItemInfo cached = cache.GetItem(project, name);
        const CLocalStamp stamp = LocalFiles::GetLocalFileStamp(item.localPath);
        const platform::COleDateTime& localTime = stamp.time;
        // The added file is version 1 as it lies; its record is its path's own.
        cached.localCopies[item.localPath] = {1, localTime, stamp.size};
        const std::string workingFolder = cache.GetWorkingFolder(project);
        // The local version is set only for a file lying directly in its project's working folder;
        // trailing slashes do not count, so "/w/p/" matches "/w/p". The test for empty keeps a
        // project without a working folder from matching a path whose folder part is empty.
        if (!workingFolder.empty() && WithoutTrailingSlashes(workingFolder) ==
                                          WithoutTrailingSlashes(LocalFolderOf(item.localPath))) {
            cached.localVersion = 1;
            cached.localCopyTime = localTime;
        } else if (rules.addRemembersTimeOutsideWorkingFolder) {
            // Here the time is remembered but localVersion stays as the cache had it.
            cached.localCopyTime = localTime;
        }
        cached.date = rules.addCacheDateSource == CItemPolicy::AddedFileDate::localFileTime
                          ? localTime
                          : item.date;
        // Holds also after a purge, since the file is then added anew.
        cached.remoteVersion = 1;
        cache.UpdateItem(project, name, cached);
    }
    bindings.Finish();
    std::string& message = m_run.Message();
    int status = m_requestStatus;
    // The save runs in every case, as it stands in the initializer. Its failure is returned only
    // when the request succeeded and was not cancelled; otherwise the request's own failure is the
    // one reported.
    if (const int saved = m_core.SaveAndCloseCache(cacheMessage);
        saved != kStatusSuccess && status == kStatusSuccess && !m_addCancelled) {
        message = cacheMessage;
        return saved;
    }
    if (m_addCancelled || status != kStatusSuccess) {
        status = CanceledOr(status, m_addCancelled, message);
        m_core.ReportStatus({}, kTextAddFailureLine + message, kLineFailure);
    }
    return status;
}

}  // namespace

COperationResult RunAddFiles(const CEngineCore& core, const CAddFilesOptions& options) {
    COperationResult result;
    result.status = CAddRun(core, options, result).Run();
    // Done after failed runs too, so that later reads of these files go to the disk.
    LocalFiles::DiscardCachedFiles(options.localPaths);
    return result;
}

// Everything that can be judged locally comes first, so a refusal leaves the server unchanged.
// Then the projects are created, since the files need them, and the files go through RunAddFiles
// as one list.
COperationResult RunAddFolder(const CEngineCore& core, const CAddFolderOptions& options) {
    COperationResult result;
    const auto refuse = [&](int status, const std::string& text) {
        result.message = text;
        core.ReportStatus({}, kTextFolderSummary + text, kLineFailure);
        result.status = status;
        return result;
    };
    if (core.Policy().items.requiresCachedItems &&
        core.Cache().HasProject(options.parentProject) == 0) {
        return refuse(kStatusProjectNotFound, "File or project not found");
    }
    // Without the slash the split below finds the folder's own name: "/w/lib/" becomes "/w/lib",
    // named "lib".
    const std::string folder = WithoutTrailingSlashes(options.localFolder);
    if (!LocalFiles::IsLocalDirectory(folder)) {
        return refuse(kStatusLocalFolderNotFound, "Local folder not found");
    }
    std::string parent;
    std::string localName;
    SplitLocalPath(folder, parent, localName);
    std::string name;
    if (std::string message; !platform::ToServerName(localName, name, message, folder)) {
        return refuse(kStatusNameNotForServer, message);
    }
    // The folder's name becomes a project name: one step, no separators.
    if (!IsValidCachedName(name)) {
        return refuse(kStatusInvalidProjectName, kTextInvalidProjectName + localName);
    }
    const std::string projectPath = JoinProjectPath(options.parentProject, name);
    CAddFilesOptions add;
    // This list and create.projectPaths both start with the top folder and its project, and the
    // scan is handed both. The project is thus created even for a folder without files.
    std::vector<std::string> localFolders{folder};
    CCreateProjectsOptions create;
    create.projectPaths = {projectPath};
    create.comment = options.comment;
    std::vector<CRefusedLocalName> refused;
    ScanLocalFolder(folder, projectPath, options.recursive, add.localPaths, add.serverPaths,
                    localFolders, create.projectPaths, &refused);
    result = RunCreateProjects(core, create);
    if (result.status != kStatusSuccess) {
        return result;
    }
    // With files to add, the result of RunAddFiles replaces that of the project creation; without
    // any, the creation's result is what the caller gets.
    if (!add.localPaths.empty()) {
        // Run demands one type code per file, so the single option is repeated. keptVersionsEach
        // stays empty, which makes keptVersions hold for all.
        add.fileTypes.assign(add.localPaths.size(), options.fileType);
        add.makeReadOnly = options.makeReadOnly;
        add.keptVersions = options.keptVersions;
        add.endOfLine = options.endOfLine;
        add.deletedCopy = options.deletedCopy;
        add.comment = options.comment;
        result = RunAddFiles(core, add);
    }
    // The entries the server's names cannot hold were never sent: each fails alone.
    for (CRefusedLocalName& entry : refused) {
        core.ReportLine("Adding {local}...|{message}", {}, entry.localPath, entry.message,
                        kLineFailure);
        result.files.push_back(
            {entry.localPath, kStatusNameNotForServer, std::move(entry.message)});
    }
    return result;
}

// Compares each local file's digest with the one the server reports, without fetching the file's
// contents here. Answers are matched to the local paths by position, which is why lists of unequal
// length are refused.
CCommonInfoResult RunCommonInfo(const CEngineCore& core, const CCommonInfoOptions& options) {
    CCommonInfoResult result;
    std::string& message = result.message;
    const auto fail = [&](int status) {
        core.FinishProgress();
        core.ReportStatus({}, kTextCommonInfoSummary + message, kLineFailure);
        result.status = status;
        return result;
    };
    if (options.serverPaths.size() != options.localPaths.size()) {
        message = "The lists of local paths and server paths differ in length";
        return fail(kStatusGeneralError);
    }
    CServerFileInfoArray infos;
    for (const std::string& path : options.serverPaths) {
        CServerFileInfo info;
        info.path = path;
        info.secondRequestFlag = true;
        infos.push_back(std::move(info));
    }
    const int status = core.Requests().GetFilesInfo(infos, static_cast<int>(options.endOfLine),
                                                    result.cancelled, message, false);
    // Tested before the status, so a cancelled request is reported as cancelled whatever status it
    // returned.
    if (result.cancelled) {
        return fail(CEngineCore::Canceled(message));
    }
    if (status != kStatusSuccess) {
        return fail(status);
    }
    // False is the starting answer, so a file the server has no good answer for, or whose local
    // digest cannot be computed, counts as different.
    result.sameAsServer.assign(options.localPaths.size(), false);
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].itemStatus != kStatusSuccess) {
            continue;
        }
        Digest digest{};
        std::string digestMessage;
        // One unreadable file does not end the run. The message keeps the last such failure, while
        // the result's status is not touched.
        if (GetLocalChecksum(options.localPaths[i], digest, digestMessage) != kStatusSuccess) {
            message = digestMessage;
            continue;
        }
        result.sameAsServer[i] = digest == infos[i].digest;
    }
    // The next read of these files sees the disk.
    LocalFiles::DiscardCachedFiles(options.localPaths);
    return result;
}

}  // namespace qst
