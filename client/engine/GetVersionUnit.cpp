// The unit of the gets of an older state.

#include "client/engine/GetVersionUnit.h"

#include <utility>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/engine/OperationUnit.h"
#include "client/net/ClientSession.h"
#include "client/net/SessionFileHelpers.h"

namespace qst {
namespace {

using LocalFiles = CQSTClientSession;

// The two texts differ by one blank before the dots. The first heads failures of the information
// and body requests and the cancel line of a file at a version, the second heads failures of the
// check-out state request in both runs.
constexpr char kTextGettingFilesSpaced[] = "Getting files ... : ";
constexpr char kTextGettingFilesStatus[] = "Getting files... : ";
// Paths of this many characters or more are refused.
constexpr std::size_t kMaxLocalPathLength = 260;

std::string TooLongText(const std::string& path) {
    return "The length of the local file name \"" + path + "\" is too long";
}

// ---- One file at a version ----

class CFileVersionRun {
public:
    // The run and its question object keep references to core and options, and the run writes into
    // result as it goes, so all three must outlive it. The question is built without a third
    // argument, so checked-out files and others have separate remembered answers.
    CFileVersionRun(const CEngineCore& core, const CGetFileOptions& options,
                    COperationResult& result)
        : m_core(core), m_options(options), m_result(result), m_writable(core, options) {}

    // The phases depend on each other's members and must run in this order: PrepareLocalPath sets
    // m_present, AskServer fills m_info and m_states from it, Decide turns these into m_getList or
    // m_cacheRecords, and Fetch and RecordCopy work from those two lists.
    int Run();

private:
    // Each phase returns 0 to go on, else the run's status.
    int PrepareLocalPath();
    int AskServer();
    int Decide();
    int Fetch();
    int RecordCopy();

    // m_result is a reference member, so a const method can still hand out a writable message. The
    // requests write their failure text straight into the result through it.
    std::string& Message() const { return m_result.message; }
    bool& Cancelled() const { return m_result.cancelled; }
    const std::string& ServerPath() const { return m_options.serverPath; }
    const std::string& LocalPath() const { return m_options.localPath; }
    // The enumerator's numeric value is what the request takes, so renumbering EndOfLine would
    // change what is asked of the server. The same holds for FileTimeMode below.
    int EndOfLineCode() const { return static_cast<int>(m_options.endOfLine); }
    int FileTimeCode() const { return static_cast<int>(m_options.fileTime); }
    const CStatusTexts& Texts() const { return m_core.Policy().texts; }
    // The local version the cache records for the copy; -1 (left as it was) for a copy that
    // is not recorded.
    std::int32_t CopyVersion() const { return m_options.recordsCopy ? m_info.version : -1; }

    const CEngineCore& m_core;
    const CGetFileOptions& m_options;
    COperationResult& m_result;
    CWritableCopyQuestion m_writable;

    // Whether a file stood at the local path before the server was asked. It picks the request
    // flags in AskServer and decides whether Decide looks at a copy at all.
    bool m_present = false;
    CServerFileInfo m_info;
    // Stays empty unless the user has the file checked out. Resolve can take it empty, because a
    // merge is done just for files the user holds.
    CServerFileStatusArray m_states;
    CFileResultRecordArray m_cacheRecords;
    // Holds one item when the body is to be fetched and none when the copy is kept, merged or
    // left. Fetch and RecordCopy read that emptiness as the decision.
    CGetFileItemArray m_getList;
};

int CFileVersionRun::Run() {
    m_core.Sink().SetSubRange(0, 100);
    // The local checks come before any request, so a path that is too long, malformed or taken by
    // a folder costs no round trip. Each phase shows its own failure line, which is why Run just
    // passes the status on.
    if (const int status = PrepareLocalPath(); status != kStatusSuccess) {
        return status;
    }
    if (const int status = AskServer(); status != kStatusSuccess) {
        return status;
    }
    if (const int status = Decide(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(15, 90);
    if (const int status = Fetch(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(90, 100);
    // The status is held back until the progress is finished, so a body that did not arrive or a
    // cache that could not be saved still ends the progress display.
    const int status = RecordCopy();
    m_core.FinishProgress();
    return status;
}

// The local path must fit, stay a plain path, have its folder, and not be a folder.
int CFileVersionRun::PrepareLocalPath() {
    const std::string action = "Getting file " + ServerPath() + "...";
    // The test comes before the folder is created, so a refused path leaves nothing on disk. A
    // path of 259 characters passes and one of 260 is refused.
    if (LocalPath().size() >= kMaxLocalPathLength) {
        Message() = TooLongText(LocalPath());
        m_core.ReportLine(Texts().getFileTooLong, ServerPath(), LocalPath(), Message(),
                          kLineFailure);
        return kStatusLocalPathTooLong;
    }
    if (!CheckLocalTargetPath(LocalPath(), Message())) {
        m_core.ReportStatus(action, Message(), kLineFailure);
        return kStatusPathNotFound;
    }
    // The folder must exist before the body is written. It is made before the server is asked, so
    // it stays even when the server then refuses the file.
    const std::string folder = LocalFolderOf(LocalPath());
    if (const int status = LocalFiles::CreateLocalFolder(folder); status != kStatusSuccess) {
        Message() = "Failed to create " + folder;
        m_core.ReportStatus({}, Message(), kLineFailure);
        return status;
    }
    m_core.StepProgress(5, 15);
    // Nothing was fetched, so this must never read as success.
    if (LocalFiles::IsLocalDirectory(LocalPath())) {
        Message() = "a folder with the name " + LocalPath() + " already exists";
        m_core.ReportLine(Texts().getFileFolderInTheWay, ServerPath(), LocalPath(), Message(),
                          kLineFailure);
        m_core.Sink().ShowProgressPosition(100);
        return kStatusFolderInTheWay;
    }
    m_present = LocalFiles::LocalFileExists(LocalPath());
    return kStatusSuccess;
}

// The file's information at the version (67), and its check-out state (68) when the user
// holds it.
int CFileVersionRun::AskServer() {
    CServerFileInfoArray infos(1);
    infos[0].path = ServerPath();
    infos[0].version = m_options.version;
    // The two flags are always opposite: with no local copy they are true and false, with a copy
    // present false and true.
    infos[0].firstRequestFlag = !m_present;
    infos[0].secondRequestFlag = m_present;
    int status = m_core.GetFilesInfoInBatches(infos, m_options.endOfLine, Cancelled(), Message(), 5,
                                              15, false);
    status = CancelIfSucceeded(status, Cancelled(), Message());
    if (status != kStatusSuccess) {
        return EndFailedGet(m_core, status, kTextGettingFilesSpaced, Message());
    }
    // From here on the version in m_info, as the server answered it, is the one that is fetched
    // and recorded, not the version in the options.
    m_info = std::move(infos[0]);
    // The request can succeed while its one item is refused. The item's own status and text then
    // become those of the run, so the caller sees why this file was not given.
    if (m_info.itemStatus != kStatusSuccess) {
        Message() = m_info.itemMessage;
        m_core.ReportLine(Texts().getFileItemRefused, ServerPath(), LocalPath(), Message(),
                          kLineFailure);
        m_core.Sink().ShowProgressPosition(100);
        return m_info.itemStatus;
    }
    // Just a file the user holds can be merged, and the merge takes its versions from this state,
    // so the second request is saved for all other files.
    if (m_info.checkedOutByUser) {
        m_states.resize(1);
        m_states[0].path = ServerPath();
        status = m_core.Requests().GetFilesStatus(m_states, Cancelled(), Message());
        status = CancelIfSucceeded(status, Cancelled(), Message());
        if (status != kStatusSuccess) {
            return EndFailedGet(m_core, status, kTextGettingFilesStatus, Message());
        }
    }
    return kStatusSuccess;
}

// Whether to fetch: a missing copy or a read-only one the client left there is fetched, an
// equal one kept, any other that differs asked about.
int CFileVersionRun::Decide() {
    // A missing copy skips the whole block below and is fetched. With a copy present, the branches
    // can turn this off or end the run.
    bool fetch = true;
    if (m_present) {
        const CLocalLook look = LookAtLocalPath(LocalPath());
        // The digest is compared before anything is asked, so a copy that already equals the
        // wanted version raises no question, even when it is writable.
        if (LocalFileMatchesDigest(LocalPath(), m_info.digest)) {
            // The copy becomes read-only when neither the options nor a check-out asks for a
            // writable one. With makeWritable false and the file checked out by the user the
            // argument is false, so the user can go on editing.
            KeepEqualCopy(ServerPath(), LocalPath(), 0, CopyVersion(), m_options.recordsCopy,
                          !m_options.makeWritable && !m_info.checkedOutByUser, m_cacheRecords);
            fetch = false;
        } else if (!MayReplaceWithoutAsking(m_core, ServerPath(), LocalPath(), look)) {
            // Resolve puts a failed merge or a read-only copy left in place into this record. It
            // serves just to carry that status and text to the run's result, since
            // RunGetFileVersion builds the file's lasting record from the result afterwards.
            COperationResultItem own;
            own.itemName = ServerPath();
            const CWritableCopyQuestion::Outcome outcome = m_writable.Resolve(
                LocalPath(), ServerPath(), m_info.checkedOutByUser, look.readOnly, m_states, own,
                m_cacheRecords, Cancelled(), Message());
            if (outcome == CWritableCopyQuestion::Outcome::cancel) {
                // Resolve has already finished the progress and set the message to "Canceled", so
                // the line shown here reads "Getting files ... : Canceled". The policy decides
                // whether it is shown at all.
                if (m_core.Policy().get.questionCancelShowsLine) {
                    m_core.ReportStatus({}, kTextGettingFilesSpaced + Message(), kLineFailure);
                }
                return kStatusCanceledByUser;
            }
            if (own.status != kStatusSuccess) {
                // The merge failed, or a read-only copy was left (its line is shown): the
                // working file stays as it was, and the get must not read as done.
                Message() = own.message;
                m_core.FinishProgress();
                return own.status;
            }
            // A writable copy left by the answer, or one merged well, arrives here with a success
            // status and is not fetched. A merged one has its new state in m_cacheRecords, so
            // RecordCopy still has work to do.
            fetch = outcome == CWritableCopyQuestion::Outcome::fetch;
        }
    }
    if (fetch) {
        m_getList.resize(1);
        m_getList[0].serverPath = ServerPath();
        m_getList[0].localPath = LocalPath();
        m_getList[0].version = m_info.version;
        m_getList[0].replyFlag = m_info.checkedOutByUser;
    }
    return kStatusSuccess;
}

// The body (38), when the copy is to be fetched.
int CFileVersionRun::Fetch() {
    // An empty list means Decide kept the copy. Success lets Run go on to RecordCopy, which may
    // still have a record of an equal or merged copy to store.
    if (m_getList.empty()) {
        return kStatusSuccess;
    }
    // The status returned is that of the request as a whole. Whether the body itself came is told
    // by the item's resultCode, which RecordCopy checks.
    int status = m_core.Requests().GetFileWithProgress(m_getList, EndOfLineCode(), FileTimeCode(),
                                                       Cancelled(), Message());
    status = CanceledOr(status, Cancelled(), Message());
    if (status != kStatusSuccess) {
        return EndFailedGet(m_core, status, kTextGettingFilesSpaced, Message());
    }
    return kStatusSuccess;
}

// The copy's read-only state, file time and cache record (and its IDE binding when the
// engine keeps them). A body that did not come gives its own status: the caller must not
// take the old file for it.
int CFileVersionRun::RecordCopy() {
    // Both lists are empty when a writable copy was left as it was. Nothing has changed then, so
    // the cache is neither locked nor saved.
    if (m_getList.empty() && m_cacheRecords.empty()) {
        return kStatusSuccess;
    }
    int status = kStatusSuccess;
    // Kept apart from the run's message so that a text about the cache does not replace the reason
    // why the file itself failed.
    std::string cacheMessage;
    // The cache stays locked from here until SaveAndCloseCache below. Nothing in between may
    // return early, which is why a failed item uses continue.
    m_core.LockAndReloadCache(cacheMessage);
    UpdateCachedFileItems(m_cacheRecords, m_core.Cache());
    for (const CGetFileItem& item : m_getList) {
        if (item.resultCode != kStatusSuccess) {
            status = item.resultCode;
            Message() = item.resultMessage;
            continue;
        }
        RecordFetchedFile(m_core, m_options, ServerPath(), LocalPath(), item, 0, CopyVersion(),
                          m_options.recordsCopy, m_info.checkedOutByUser);
        if (m_core.Policy().writesSccBindings) {
            const CEngineIdentity& identity = m_core.Identity();
            CSccBindingWriter bindings(identity.serverName, identity.serverPort,
                                       identity.databaseName);
            bindings.Enter(ServerPath(), LocalPath());
        }
    }
    // The save runs whatever the item's outcome was, because it also closes the cache. Its failure
    // counts just when there is no earlier one: if the body did not come and the save fails too,
    // the run reports the missing body.
    if (const int saved = m_core.SaveAndCloseCache(cacheMessage);
        saved != kStatusSuccess && status == kStatusSuccess) {
        status = saved;
        Message() = cacheMessage;
    }
    return status;
}

// ---- A project as of a date, a version or a label ----

// The state a project is got at: a project version (requests 70 and 61) or a date (71 and
// 62).
struct CProjectPoint {
    // Chooses the pair of requests in both List and Fetch. Version is read when this is true and
    // date when it is false, so the listing and the bodies are taken at the same point.
    bool byVersion = false;
    int version = 0;
    platform::COleDateTime date;
};

// A listed file kept for the get.
struct CListedFile {
    std::string serverPath;
    std::string localPath;
    // Points into the run's m_listed, which must not be changed or resized after KeepListedItems
    // has filled the entries.
    const CProjectVersionItem* item = nullptr;
    // An index and not a pointer, because m_result.files still grows while the entries are made
    // and growth can move its records.
    std::size_t resultIndex = 0;
    // False until AskCheckOutState finds the file among the user's own. It then keeps the copy
    // writable and allows a merge.
    bool checkedOutByMe = false;
};

// Gets a whole project in one listing and one transfer. Control passes from the listing to the
// kept files, their check-out state, a decision for each, the transfer and the records. Files that
// fail alone carry this in their own record while the run goes on; a failed request, a folder that
// cannot be created or a cancel ends it.
class CProjectVersionRun {
public:
    // Selection, point and options are kept by reference and must outlive the run. The policy
    // decides whether checked-out files and others have separate remembered answers or share one.
    CProjectVersionRun(const CEngineCore& core, const CProjectSelection& selection,
                       const CProjectPoint& point, const CGetOptions& options,
                       COperationResult& result)
        : m_core(core),
          m_selection(selection),
          m_point(point),
          m_options(options),
          m_result(result),
          m_writable(core, options, core.Policy().get.getVersionSeparateAnswerPairs),
          m_projectLine("Getting " + selection.projectPath + "...") {}

    int Run();
    // The local path of every listed file, for the file store to forget afterwards.
    const std::vector<std::string>& Touched() const { return m_touched; }

private:
    // Each phase returns 0 to go on, else the run's status.
    int List();
    int KeepListedItems();
    int AskCheckOutState();
    int Decide();
    int Fetch();
    int RecordFetched();
    // Stores what the get wrote and the copies kept or merged, also when the run ends early;
    // every other file of an early end carries the failure instead of reading as got.
    int RecordAndEnd(int failure);

    std::string& Message() const { return m_result.message; }
    bool& Cancelled() const { return m_result.cancelled; }
    const std::string& Project() const { return m_selection.projectPath; }
    int EndOfLineCode() const { return static_cast<int>(m_options.endOfLine); }
    int FileTimeCode() const { return static_cast<int>(m_options.fileTime); }
    void AddToGet(const CListedFile& file);
    void KeepSavedStatus(int saved, const std::string& cacheMessage, int& status) const;

    const CEngineCore& m_core;
    const CProjectSelection& m_selection;
    const CProjectPoint& m_point;
    const CGetOptions& m_options;
    COperationResult& m_result;
    CWritableCopyQuestion m_writable;
    const std::string m_projectLine;

    CProjectVersionItemArray m_listed;
    // m_getEntries points at these elements, so nothing may be added or removed once Decide has
    // begun.
    std::vector<CListedFile> m_kept;
    std::vector<std::string> m_touched;
    // The index of the first record this run adds. RecordAndEnd starts there, so records that were
    // in the result before are not touched.
    std::size_t m_firstResult = 0;
    CServerFileStatusArray m_states;
    // Runs parallel to m_getEntries: element k of both belongs to the same file. AddToGet fills
    // them together, and where one is cleared the other must be too.
    CGetFileItemArray m_getList;
    std::vector<const CListedFile*> m_getEntries;
    CFileResultRecordArray m_cacheRecords;
};

// Up to AskCheckOutState the run has changed nothing on disk but folders, so a failed phase simply
// returns. From Decide on, copies may have been kept or merged, so a phase that ends early goes
// through RecordAndEnd, which brings them into the cache first.
int CProjectVersionRun::Run() {
    m_core.StepProgress(5, 20);
    if (const int status = List(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(20, 30);
    if (const int status = KeepListedItems(); status != kStatusSuccess) {
        return status;
    }
    if (const int status = AskCheckOutState(); status != kStatusSuccess) {
        return status;
    }
    if (const int status = Decide(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(30, 90);
    // Nothing is left to fetch when the copies were equal, merged or left, or the files were
    // refused one by one. The run completes, with such refusals standing in the files' own
    // records, and RecordAndEnd stores what was kept or merged.
    if (m_getList.empty()) {
        Message() = kTextCompleted;
        m_core.ReportStatus({}, m_projectLine + " : " + kTextCompleted, kLineInformation);
        return RecordAndEnd(kStatusSuccess);
    }
    if (const int status = Fetch(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(90, 100);
    const int status = RecordFetched();
    m_core.FinishProgress();
    return status;
}

// The project's items at the point (70 or 71).
int CProjectVersionRun::List() {
    IEngineRequests& requests = m_core.Requests();
    int status =
        m_point.byVersion
            ? requests.ListFilesAtVersion(Project(), m_point.version, m_selection.recursive,
                                          m_listed, EndOfLineCode(), Cancelled(), Message())
            : requests.ListFilesAtDate(Project(), m_point.date, m_selection.recursive, m_listed,
                                       EndOfLineCode(), Cancelled(), Message());
    status = CancelIfSucceeded(status, Cancelled(), Message());
    if (status != kStatusSuccess) {
        m_core.ReportStatus({}, m_projectLine + ": " + Message(), kLineFailure);
        m_core.Sink().ShowProgressPosition(100);
    }
    return status;
}

// Sub-projects become folders; files get a record and, when their name can be a local
// name, a place in the get.
int CProjectVersionRun::KeepListedItems() {
    m_firstResult = m_result.files.size();
    // The project's own folder: a sub-project made below makes it too, but a project got
    // without its sub-projects has none to make it.
    if (LocalFiles::CreateLocalFolder(m_selection.localFolder) != kStatusSuccess) {
        Message() = "Failed to create folder " + m_selection.localFolder;
        m_core.ReportStatus("Getting " + Project() + "...: ", Message(), kLineFailure);
        m_core.Sink().ShowProgressPosition(100);
        return kStatusCreateFolderFailed;
    }
    for (const CProjectVersionItem& item : m_listed) {
        // The search looks at position 0 alone, so it tests whether the name begins with "$/".
        // Such a name is taken as a full server path, and any other is joined to the project's
        // path: for the project $/Web, "$/Web/a.cpp" stays as it is while "a.cpp" is joined.
        const std::string serverPath =
            item.name.rfind("$/", 0) == 0 ? item.name : JoinProjectPath(Project(), item.name);
        const std::string localPath =
            MapProjectPathToLocal(Project(), m_selection.localFolder, serverPath);
        if (item.flag) {
            // A sub-project whose name does not fit is reported and passed over, and the run goes
            // on. It gets no record, because the result lists files, not folders.
            if (localPath.empty()) {
                m_core.ReportStatus(
                    {},
                    "Getting " + serverPath +
                        "...: its name cannot be a local folder name; it is left out",
                    kLineFailure);
                continue;
            }
            // Unlike an unusable name, a folder that cannot be created ends the run.
            if (LocalFiles::CreateLocalFolder(localPath) != kStatusSuccess) {
                Message() = "Failed to create folder " + localPath;
                m_core.ReportStatus("Getting " + serverPath + "...: ", Message(), kLineFailure);
                m_core.Sink().ShowProgressPosition(100);
                return kStatusCreateFolderFailed;
            }
            continue;
        }
        COperationResultItem record;
        record.itemName = serverPath;
        // The record is added before the path is checked, so a file with an unusable name also
        // appears in the result. The reference taken below holds until the next push_back, so it
        // must not be used beyond this pass of the loop.
        m_result.files.push_back(record);
        COperationResultItem& added = m_result.files.back();
        if (localPath.empty()) {
            added.status = kStatusPathNotFound;
            added.message = "The name of " + serverPath + " cannot be a local file name";
            m_core.ReportStatus({}, "Getting " + serverPath + "...: " + added.message,
                                kLineFailure);
            continue;
        }
        // Noted before it is known whether the file will be fetched, so the store later also
        // forgets files that were kept, merged or left.
        m_touched.push_back(localPath);
        m_kept.push_back({serverPath, localPath, &item, m_result.files.size() - 1, false});
    }
    return kStatusSuccess;
}

// The check-out state (68) of the files somebody holds: which are the user's own.
int CProjectVersionRun::AskCheckOutState() {
    for (const CListedFile& file : m_kept) {
        if (file.item->flag2) {
            CServerFileStatus entry;
            entry.path = file.serverPath;
            m_states.push_back(std::move(entry));
        }
    }
    if (m_states.empty()) {
        return kStatusSuccess;
    }
    int status = m_core.Requests().GetFilesStatus(m_states, Cancelled(), Message());
    status = CancelIfSucceeded(status, Cancelled(), Message());
    if (status != kStatusSuccess) {
        m_core.ReportStatus({}, kTextGettingFilesStatus + Message(), kLineFailure);
        m_core.Sink().ShowProgressPosition(100);
        // Just the kept files take this failure. A file refused earlier for its name is not among
        // them and keeps its own reason.
        for (const CListedFile& file : m_kept) {
            m_result.files[file.resultIndex].status = status;
            m_result.files[file.resultIndex].message = Message();
        }
        return status;
    }
    // Matched by name and not by position, because m_states holds just the files somebody has
    // checked out: with 500 files kept and 20 held, entry 3 of one is not entry 3 of the other. A
    // file without an entry stays marked as not the user's.
    for (CListedFile& file : m_kept) {
        for (const CServerFileStatus& entry : m_states) {
            if (ProjectNamesEqual(entry.path, file.serverPath)) {
                file.checkedOutByMe = entry.checkedOutByMe;
            }
        }
    }
    return kStatusSuccess;
}

// Queues one file for the transfer. The version sent is the file's own from the listing, not the
// project's version, and the pointer stored beside the item leads back to its local path and its
// record.
void CProjectVersionRun::AddToGet(const CListedFile& file) {
    CGetFileItem item;
    item.serverPath = file.serverPath;
    item.localPath = file.localPath;
    item.version = file.item->version;
    m_getList.push_back(std::move(item));
    m_getEntries.push_back(&file);
}

// Which files to fetch, file by file.
int CProjectVersionRun::Decide() {
    for (const CListedFile& file : m_kept) {
        COperationResultItem& record = m_result.files[file.resultIndex];
        if (!LocalFiles::LocalFileExists(file.localPath)) {
            AddToGet(file);
        } else if (LocalFiles::IsLocalDirectory(file.localPath)) {
            // The failure stays with this file and the loop goes on to the next one. Nothing is
            // queued, so the folder is left as it is.
            record.status = kStatusFolderInTheWay;
            record.message = "A folder with the name " + file.localPath + " already exists";
            m_core.ReportStatus({}, "Getting " + file.serverPath + "...: " + record.message,
                                kLineFailure);
        } else if (LocalFileDiffersFromDigest(file.localPath, file.item->digest) == 0) {
            // Only a comparison result of 0 leads here; any other result goes on to the look at
            // the copy. The record takes the file's version from the listing, and the copy stays
            // writable if the options ask for it or the user holds the file.
            KeepEqualCopy(file.serverPath, file.localPath, 0, file.item->version, true,
                          !m_options.makeWritable && !file.checkedOutByMe, m_cacheRecords);
        } else if (const CLocalLook look = LookAtLocalPath(file.localPath);
                   MayReplaceWithoutAsking(m_core, file.serverPath, file.localPath, look)) {
            AddToGet(file);
        } else {
            // The file's record in the result is handed over directly, so a failed merge or a
            // read-only copy left in place marks this file alone and the run goes on. The look
            // taken in the condition above is still in scope here.
            const CWritableCopyQuestion::Outcome outcome = m_writable.Resolve(
                file.localPath, file.serverPath, file.checkedOutByMe, look.readOnly, m_states,
                record, m_cacheRecords, Cancelled(), Message());
            if (outcome == CWritableCopyQuestion::Outcome::cancel) {
                // The queued files have not been requested yet, and their result codes get a
                // meaning only in Fetch. RecordAndEnd takes a success code as a written file, so
                // the lists must be emptied before it is called.
                m_getList.clear();
                m_getEntries.clear();
                return RecordAndEnd(kStatusCanceledByUser);
            }
            if (outcome == CWritableCopyQuestion::Outcome::fetch) {
                AddToGet(file);
            }
        }
    }
    return kStatusSuccess;
}

// The bodies in one request (61 or 62).
int CProjectVersionRun::Fetch() {
    // A file counts as written only when the reply says so.
    for (CGetFileItem& item : m_getList) {
        // If the reply answers for 3 of 10 files, the other 7 keep this status. RecordAndEnd and
        // RecordFetched then leave those 7 out of the cache.
        item.resultCode = kStatusFileNotArrived;
        item.resultMessage = kTextNotAnswered;
    }
    IEngineRequests& requests = m_core.Requests();
    int status =
        m_point.byVersion
            ? requests.GetFileVersion(Project(), m_point.version, m_selection.recursive, m_getList,
                                      EndOfLineCode(), FileTimeCode(), Cancelled(), Message())
            : requests.GetFileByDate(Project(), m_point.date, m_selection.recursive, m_getList,
                                     EndOfLineCode(), FileTimeCode(), Cancelled(), Message());
    // A cancel ends the run with 30016, also one the transfer reported as its own failure.
    status = CanceledOr(status, Cancelled(), Message());
    if (status == kStatusSuccess) {
        return kStatusSuccess;
    }
    m_core.ReportStatus({}, m_projectLine + " : " + Message(), kLineFailure);
    m_core.Sink().ShowProgressPosition(100);
    // A reply that does not match the list cannot tell which files were written.
    if (m_getList.size() != m_getEntries.size()) {
        // With both lists empty, RecordAndEnd records no body as written and the files that read
        // as success take the failure.
        m_getList.clear();
        m_getEntries.clear();
    }
    return RecordAndEnd(status);
}

// The first failure wins: a failed save replaces a success, while an earlier status and its text
// stay. In RecordAndEnd the status passed in is the failure that ended the run, so the user still
// reads the real cause.
void CProjectVersionRun::KeepSavedStatus(int saved, const std::string& cacheMessage,
                                         int& status) const {
    if (saved != kStatusSuccess && status == kStatusSuccess) {
        status = saved;
        Message() = cacheMessage;
    }
}

// Every file the get answered for: its record, and for a written one its read-only state,
// file time, cache record and entry in its folder's MSSCCPRJ.SCC.
int CProjectVersionRun::RecordFetched() {
    std::string cacheMessage;
    m_core.LockAndReloadCache(cacheMessage);
    // The records Decide collected for equal and merged copies go in under the same lock as the
    // fetched files, so one save covers both.
    UpdateCachedFileItems(m_cacheRecords, m_core.Cache());
    const CEngineIdentity& identity = m_core.Identity();
    // The IDE project files a project get writes are bound where the policy says so.
    CSccBindingWriter bindings(identity.serverName, identity.serverPort, identity.databaseName);
    for (std::size_t k = 0; k < m_getList.size(); ++k) {
        const CGetFileItem& item = m_getList[k];
        const CListedFile& file = *m_getEntries[k];
        // Taken before the check, so a file that did not arrive gets its own status and text. The
        // run's status is not changed by it: here a project get can succeed as a whole while
        // single files have failed.
        TakeGetResult(item, m_result.files[file.resultIndex]);
        if (item.resultCode != kStatusSuccess) {
            continue;
        }
        RecordFetchedFile(m_core, m_options, file.serverPath, file.localPath, item, 0,
                          file.item->version, true, file.checkedOutByMe);
        // One writer collects the entries of all files written and is finished once after the
        // loop.
        bindings.Enter(file.serverPath, file.localPath);
    }
    bindings.Finish();
    int status = kStatusSuccess;
    // The save fills cacheMessage while the arguments are evaluated. The parameter is a reference,
    // so the method reads the text after the save has set it.
    KeepSavedStatus(m_core.SaveAndCloseCache(cacheMessage), cacheMessage, status);
    return status;
}

// Takes the status the run is to end with and returns it, or the failure of the cache save when
// that status was success. It first stores what is already on disk and then, for a failure, marks
// the files that would otherwise read as got.
int CProjectVersionRun::RecordAndEnd(int failure) {
    bool anyWritten = false;
    for (const CGetFileItem& item : m_getList) {
        anyWritten = anyWritten || item.resultCode == kStatusSuccess;
    }
    // The cache is locked and saved only when there is something to store, so a cancel at the
    // first question with no copy kept before it leaves the cache alone.
    if (anyWritten || !m_cacheRecords.empty()) {
        std::string cacheMessage;
        m_core.LockAndReloadCache(cacheMessage);
        UpdateCachedFileItems(m_cacheRecords, m_core.Cache());
        for (std::size_t k = 0; k < m_getList.size(); ++k) {
            const CGetFileItem& item = m_getList[k];
            const CListedFile& file = *m_getEntries[k];
            if (item.resultCode == kStatusSuccess) {
                TakeGetResult(item, m_result.files[file.resultIndex]);
                RecordFetchedFile(m_core, m_options, file.serverPath, file.localPath, item, 0,
                                  file.item->version, true, file.checkedOutByMe);
            }
        }
        // After a run that had nothing to fetch, failure comes in as success. If the save fails,
        // it changes here, so the check below no longer returns and the files are marked with the
        // save's error.
        KeepSavedStatus(m_core.SaveAndCloseCache(cacheMessage), cacheMessage, failure);
    }
    if (failure == kStatusSuccess) {
        return failure;
    }
    // One mark for each record in the result, set through resultIndex, because the transfer list
    // is shorter than the result and its positions differ.
    std::vector<bool> got(m_result.files.size(), false);
    for (std::size_t k = 0; k < m_getList.size(); ++k) {
        got[m_getEntries[k]->resultIndex] = m_getList[k].resultCode == kStatusSuccess;
    }
    // A record that already holds a failure keeps it. With five files of which the first arrived
    // and the third was refused for its name, the second, fourth and fifth take the run's failure.
    for (std::size_t k = m_firstResult; k < m_result.files.size(); ++k) {
        COperationResultItem& record = m_result.files[k];
        if (record.status == kStatusSuccess && !got[k]) {
            record.status = failure;
            record.message = Message();
        }
    }
    return failure;
}

// The run is a named object because its list of paths is needed after Run returns. The store
// forgets those paths whatever the outcome, since a run that failed may already have replaced some
// of the files.
COperationResult RunGetProjectAt(const CEngineCore& core, const CProjectSelection& selection,
                                 const CProjectPoint& point, const CGetOptions& options) {
    COperationResult result;
    CProjectVersionRun run(core, selection, point, options, result);
    result.status = run.Run();
    LocalFiles::DiscardCachedFiles(run.Touched());
    return result;
}

}  // namespace

// The run works on a single file, so its status and text also become the one record in the result,
// on failure as well as on success. The store forgets the path in both cases.
COperationResult RunGetFileVersion(const CEngineCore& core, const CGetFileOptions& options) {
    COperationResult result;
    result.status = CFileVersionRun(core, options, result).Run();
    LocalFiles::DiscardCachedFiles({options.localPath});
    COperationResultItem record;
    record.itemName = options.serverPath;
    record.status = result.status;
    record.message = result.message;
    result.files.push_back(std::move(record));
    return result;
}

// Works in two steps: the server turns the label into a version of the file, then the file is got
// at that version. When the first step fails, the result carries the status and text but no file
// record.
COperationResult RunGetFileByLabel(const CEngineCore& core, const std::string& label,
                                   const CGetFileOptions& options) {
    COperationResult result;
    int version = 0;
    int status = core.Requests().GetFileVersionByLabel(options.serverPath, label, version,
                                                       result.cancelled, result.message);
    result.status = CancelIfSucceeded(status, result.cancelled, result.message);
    if (result.status != kStatusSuccess) {
        core.ReportStatus("Getting " + options.serverPath + "...", result.message, kLineFailure);
        return result;
    }
    // The caller's options stay untouched. A version they already hold is replaced by the one the
    // label stands for.
    CGetFileOptions atVersion = options;
    atVersion.version = version;
    return RunGetFileVersion(core, atVersion);
}

// Puts a version of a file at copyPath as a side copy. The answer yes replaces a differing copy
// there without a question, and recordsCopy false passes -1 as the local version, so the cache
// does not take this copy for the user's working file. An equal copy already there is kept and not
// fetched again.
COperationResult FetchFileVersion(const CEngineCore& core, const std::string& serverPath,
                                  int version, const std::string& copyPath, EndOfLine endOfLine,
                                  FileTimeMode fileTime) {
    CGetFileOptions options;
    options.serverPath = serverPath;
    options.version = version;
    options.localPath = copyPath;
    options.makeWritable = false;
    options.writableFile = Answer::yes;
    options.endOfLine = endOfLine;
    options.fileTime = fileTime;
    options.recordsCopy = false;
    return RunGetFileVersion(core, options);
}

// byVersion keeps its default of false, which sends both the listing and the transfer by date.
COperationResult RunGetProjectAtDate(const CEngineCore& core, const CProjectSelection& selection,
                                     const platform::COleDateTime& date,
                                     const CGetOptions& options) {
    CProjectPoint point;
    point.date = date;
    return RunGetProjectAt(core, selection, point, options);
}

COperationResult RunGetProjectAtVersion(const CEngineCore& core, const CProjectSelection& selection,
                                        int version, const CGetOptions& options) {
    CProjectPoint point;
    point.byVersion = true;
    point.version = version;
    // Not sent with a version; the time of the run stands in.
    point.date = platform::COleDateTime::GetCurrentTime();
    return RunGetProjectAt(core, selection, point, options);
}

// A label is got through its date: the server gives the label's date, and the project is then got
// as of that date, with byVersion left false. If the label cannot be resolved, the run is not
// started and the result has no file records.
COperationResult RunGetProjectAtLabel(const CEngineCore& core, const CProjectSelection& selection,
                                      const std::string& label, const CGetOptions& options) {
    COperationResult result;
    CProjectPoint point;
    int status = core.Requests().GetLabelDate(selection.projectPath, label, point.date,
                                              result.cancelled, result.message);
    result.status = CancelIfSucceeded(status, result.cancelled, result.message);
    if (result.status != kStatusSuccess) {
        core.ReportStatus("Getting " + selection.projectPath + "... ", result.message,
                          kLineFailure);
        return result;
    }
    return RunGetProjectAt(core, selection, point, options);
}

}  // namespace qst
