// The check-out unit.

#include "client/engine/CheckOutUnit.h"

#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/EngineProgress.h"
#include "client/engine/GetLocalCopy.h"
#include "client/engine/OperationUnit.h"
#include "client/net/ClientSession.h"

namespace qst {
namespace {

using LocalFiles = CQSTClientSession;

// The version the local copy has after the run: the server version when it is fetched or
// already equal, -1 when a writable copy is left in place or nothing is fetched.
struct CVersionEntry {
    std::int32_t localVersion = -1;
    std::int32_t serverVersion = -1;
};

// One check-out from start to end, as phases that hand over through the members. Three index
// spaces meet here: i counts the option lists, m_states and the run's records; k counts m_infos,
// m_infoIndex and m_localExists; n counts m_items, m_itemIndex and m_versions. If the first of
// three files is not found and the others pass, m_infoIndex holds 1 and 2, so k = 0 stands for i =
// 1.
class CCheckOutRun {
public:
    CCheckOutRun(const CEngineCore& core, const CCheckOutOptions& options, COperationResult& result)
        : m_core(core), m_options(options), m_run(core, result) {}

    int Run();

private:
    // Each phase returns 0 to go on, else the run's status.
    int AskServerState();
    int SelectFiles();
    int PlanLocalCopies();
    void Collect(std::size_t i, bool getBody, std::int32_t size, CVersionEntry version);
    void SendCheckOut();
    void RecordLocalCopies();

    const std::string& ServerPath(std::size_t i) const { return m_options.serverPaths[i]; }
    const std::string& LocalPath(std::size_t i) const { return m_options.localPaths[i]; }
    int EndOfLineCode() const { return static_cast<int>(m_options.endOfLine); }
    int FileTimeCode() const { return static_cast<int>(m_options.fileTime); }
    const CStatusTexts& Texts() const { return m_core.Policy().texts; }
    const std::string& Summary() const { return Texts().checkOutSummary; }
    // The end of a run that did its work: 30016 after a Cancel that skipped files, else
    // status.
    int Finish(int status);

    // Core and options are held by reference, so both must outlive the run.
    const CEngineCore& m_core;
    const CCheckOutOptions& m_options;
    CFileRun m_run;
    // A Cancel at the question about a file checked out elsewhere skipped it and every later
    // such file (where the policy goes on with the others).
    bool m_continueCanceled = false;

    CServerFileStatusArray m_states;
    // The files that can be checked out, with their index into the option lists.
    CServerFileInfoArray m_infos;
    // Grows together with m_infos and m_localExists, one entry each per selected file; a push to
    // one alone would pair answers with the wrong file.
    std::vector<std::size_t> m_infoIndex;
    std::vector<bool> m_localExists;
    // The check-out items with their index into the option lists.
    std::vector<CCheckOutFileItem> m_items;
    std::vector<std::size_t> m_itemIndex;
    std::vector<CVersionEntry> m_versions;
    // The first failure of the request or, if there was none, of saving the cache. It is kept here
    // instead of returned, so that the batches already answered can still be recorded.
    int m_requestStatus = kStatusSuccess;
    std::string m_requestMessage;
};

// Runs the phases in order. Those before SendCheckOut can end the run through their status; the
// two from there on return nothing and leave a failure in m_requestStatus, which is read only
// after RecordLocalCopies, since that can set it too.
int CCheckOutRun::Run() {
    if (m_options.serverPaths.empty()) {
        m_run.Message() = kTextCompleted;
        m_core.ReportLine(Texts().checkOutEmpty, {}, {}, m_run.Message(), kLineInformation);
        return kStatusSuccess;
    }
    // ServerPath and LocalPath use the same index without a range check, so lists of unequal
    // length must stop here.
    if (m_options.localPaths.size() != m_options.serverPaths.size()) {
        m_run.Message() = kTextListsDiffer;
        m_core.ReportStatus({}, Summary() + m_run.Message(), kLineFailure);
        return kStatusGeneralError;
    }
    m_core.Sink().SetSubRange(0, 5);
    m_core.StepProgress(5, 10);
    if (const int status = AskServerState(); status != kStatusSuccess) {
        return status;
    }
    if (const int status = SelectFiles(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(10, 20);
    // Reached when each file was refused or skipped. The run itself still counts as successful
    // unless a Cancel skipped files; the reasons for refusals are in the files' records.
    if (m_infos.empty()) {
        return Finish(kStatusSuccess);
    }
    if (const int status = PlanLocalCopies(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(20, 85);
    SendCheckOut();
    m_core.StepProgress(85, 100);
    RecordLocalCopies();
    if (m_requestStatus != kStatusSuccess) {
        m_run.Message() = m_requestMessage;
    }
    return Finish(m_requestStatus);
}

int CCheckOutRun::Finish(int status) {
    // A failure status passes through unchanged, so a failed request or cache save outranks the
    // earlier Cancel in the run's result.
    if (status == kStatusSuccess && m_continueCanceled) {
        return m_run.End(CEngineCore::Canceled(m_run.Message()), Summary());
    }
    m_core.FinishProgress();
    return status;
}

// The server's state of every file.
int CCheckOutRun::AskServerState() {
    for (const std::string& path : m_options.serverPaths) {
        // One record per path, in list order, is what lets the later phases reach a file's record
        // with its list index.
        m_run.AppendRecord(path);
        CServerFileStatus state;
        state.path = path;
        state.requestFlag = false;
        m_states.push_back(std::move(state));
    }
    const int status =
        m_core.Requests().GetFilesStatus(m_states, m_run.Cancelled(), m_run.Message());
    // Tested before the status, so a cancelled request ends as a cancel whatever status came back
    // with it.
    if (m_run.Cancelled()) {
        return m_run.AbortCanceled(Summary());
    }
    if (status != kStatusSuccess) {
        return m_run.Abort(status, Summary());
    }
    return kStatusSuccess;
}

// The files that can be checked out, with the question about those checked out to another
// location.
int CCheckOutRun::SelectFiles() {
    CRunQuestion goOn(Answer::ask);
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        const CServerFileStatus& state = m_states[i];
        const std::string& path = ServerPath(i);
        const std::string& local = LocalPath(i);
        COperationResultItem& record = m_run.Record(i);
        if (!state.exists) {
            record.status = kStatusProjectNotFound;
            record.message = path + " not found";
            m_core.ReportLine(Texts().checkOutRefused, path, local, record.message, kLineFailure);
            continue;
        }
        // An empty checkOutProject is what tells a check-out to this place from one to another
        // location. This case has to be dealt with first, because the next test looks at
        // checkedOutByMe alone.
        if (state.checkedOutByMe && state.checkOutProject.empty()) {
            record.status = kStatusAlreadyCheckedOut;
            record.message = "You currently have file " + path + " checked out";
            if (m_core.Policy().checkOut.alreadyCheckedOutHereMakesWritable) {
                LocalFiles::SetLocalFileReadOnly(local, false);
            }
            m_core.ReportLine(Texts().checkOutRefused, path, local, record.message, kLineFailure);
            continue;
        }
        if (state.checkedOutByMe) {
            // Once a Cancel has skipped one such file, the later ones get the same outcome without
            // another question, while files not checked out by the user still go on to the checks
            // below.
            if (m_continueCanceled) {
                m_run.SetOutcome(i, kStatusCanceledByUser, kTextCanceled);
                continue;
            }
            const Answer choice = goOn.Take([&] {
                return m_core.Prompts().AskContinueCheckedOutFile(
                    ContinueQuestion::checkOut, "You already have file " + path +
                                                    " checked out to another location, continue?");
            });
            if (choice == Answer::cancel && m_core.Policy().checkOut.continueCancelSkipsSuchFiles) {
                m_continueCanceled = true;
                m_run.SetOutcome(i, kStatusCanceledByUser, kTextCanceled);
                continue;
            }
            // Without the skipping policy a Cancel arrives here and ends the whole run, as does
            // any other answer that is neither yes nor no.
            if (!IsOneOf(choice, {Answer::yes, Answer::no})) {
                return m_run.AbortCanceled(Summary());
            }
            // A no drops just this file: it never enters m_infos, so nothing is requested for it,
            // and its record stays as it was appended.
            if (choice == Answer::no) {
                continue;
            }
        }
        const std::uint32_t attributes = LocalFiles::GetLocalFileAttributes(local);
        const bool exists = attributes != platform::kInvalidAttributes;
        // The directory bit means something only for valid attributes, so existence is tested
        // first. An ordinary file passes; a folder at that path could not be replaced by the
        // file's copy.
        if (exists && (attributes & platform::kAttributeDirectory) != 0) {
            record.status = kStatusFolderInTheWay;
            record.message = " a folder with the name " + local + " already exists";
            m_core.ReportLine(Texts().checkOutFolderInTheWay, path, local, record.message,
                              kLineFailure);
            continue;
        }
        CServerFileInfo info;
        info.path = path;
        info.firstRequestFlag = !exists;
        // This flag asks for the server's digest, which is of use only where a local copy exists
        // to be compared with it.
        info.secondRequestFlag = exists;
        m_infos.push_back(std::move(info));
        m_infoIndex.push_back(i);
        m_localExists.push_back(exists);
    }
    return kStatusSuccess;
}

// The check-out items: which bodies to fetch, and what each local copy will be.
int CCheckOutRun::PlanLocalCopies() {
    // Reserving only needs no versions or digests from the server, so each selected file is
    // collected without a body and without a question about its local copy.
    if (!m_options.getLocalCopy) {
        for (std::size_t k = 0; k < m_infos.size(); ++k) {
            Collect(m_infoIndex[k], false, 0, {});
        }
        return kStatusSuccess;
    }
    // The loop below pairs m_infos[k] with m_infoIndex[k] and m_localExists[k], so this call has
    // to keep the number and order of the entries.
    const int status = m_core.GetFilesInfoInBatches(m_infos, m_options.endOfLine, m_run.Cancelled(),
                                                    m_run.Message(), 10, 20, false);
    if (m_run.Cancelled()) {
        return m_run.AbortCanceled(Summary());
    }
    if (status != kStatusSuccess) {
        return m_run.Abort(status, Summary());
    }
    CRunQuestion writable(m_options.writableFile);
    for (std::size_t k = 0; k < m_infos.size(); ++k) {
        const CServerFileInfo& info = m_infos[k];
        const std::size_t i = m_infoIndex[k];
        const std::string& local = LocalPath(i);
        // A refusal of one file does not end the run. The file is left out of m_items and so is
        // never part of the check-out request.
        if (info.itemStatus != kStatusSuccess) {
            m_run.SetOutcome(i, info.itemStatus, info.itemMessage);
            m_core.ReportLine(Texts().checkOutItemRefused, ServerPath(i), local, info.itemMessage,
                              kLineFailure);
            continue;
        }
        const CVersionEntry fetched{info.version, info.version};
        if (!m_localExists[k]) {
            Collect(i, true, info.replyNumber, fetched);
            continue;
        }
        // Equal content needs no transfer and no question, even if the copy is writable. The file
        // is still collected, since it has yet to be checked out.
        if (LocalFileMatchesDigest(local, info.digest)) {
            Collect(i, false, info.replyNumber, fetched);
            continue;
        }
        // A read-only copy is the client's own only when its record says so; any other is
        // the user's work and asked about like a writable one.
        const CLocalLook look = LookAtLocalPath(local);
        if (look.readOnly && MayReplaceWithoutAsking(m_core, ServerPath(i), local, look)) {
            Collect(i, true, info.replyNumber, fetched);
            continue;
        }
        const Answer choice = writable.Take([&] {
            return m_core.Prompts().AskLeaveOrReplaceWritableFile(
                false, look.readOnly
                           ? "Your working folder contains a read-only copy of " + local +
                                 " that was not got from the server."
                           : "Your working folder contains a writable copy of " + local + ".");
        });
        // Merge is accepted here and then handled like no: the copy stays and no body is fetched.
        // Any other answer ends the run.
        if (!IsOneOf(choice, {Answer::yes, Answer::no, Answer::merge})) {
            return m_run.AbortCanceled(Summary());
        }
        if (choice == Answer::yes) {
            Collect(i, true, info.replyNumber, fetched);
        } else {
            // With server version 7 this stores -1 and 7, so the copy left in place is not taken
            // for version 7.
            Collect(i, false, info.replyNumber, {-1, info.version});
        }
    }
    return kStatusSuccess;
}

// Adds one file to the request, or leaves it out when its local folder cannot be made, so that no
// file is reserved without a folder to hold it. The folder is made even if no body is wanted, and
// a failure touches only this file's record.
void CCheckOutRun::Collect(std::size_t i, bool getBody, std::int32_t size, CVersionEntry version) {
    const std::string folder = LocalFolderOf(LocalPath(i));
    if (LocalFiles::CreateLocalFolder(folder) != kStatusSuccess) {
        COperationResultItem& record = m_run.Record(i);
        record.status = kStatusCreateFolderFailed;
        record.message = "Failed to create Folder " + folder;
        if (!m_options.getLocalCopy) {
            m_core.ReportStatus({}, "Getting " + ServerPath(i) + " ... : " + record.message,
                                kLineFailure);
        } else {
            m_core.ReportLine(Texts().checkOutFolderFailed, ServerPath(i), LocalPath(i),
                              record.message, kLineFailure);
        }
        return;
    }
    CCheckOutFileItem item;
    item.serverPath = ServerPath(i);
    item.localPath = LocalPath(i);
    item.getLocalCopy = getBody ? 1 : 0;
    item.size = size;
    // Until the server answers for the file it is not checked out.
    item.status = kStatusGeneralError;
    // This text together with the general error status marks an unanswered item. SendCheckOut
    // looks for exactly this pair, so a change to either must be made there too.
    item.message = kTextNotAnswered;
    m_items.push_back(std::move(item));
    m_itemIndex.push_back(i);
    m_versions.push_back(version);
}

// The check-out request, in batches of at most 500 over 20 to 85.
void CCheckOutRun::SendCheckOut() {
    std::string& message = m_run.Message();
    for (const CBatchPlan& batch : PlanBatches(m_items.size(), 20, 85)) {
        m_core.Sink().SetSubRange(batch.low, batch.high);
        const auto first = m_items.begin() + static_cast<std::ptrdiff_t>(batch.begin);
        const auto last = m_items.begin() + static_cast<std::ptrdiff_t>(batch.end);
        // The request works on a copy of the batch, which is moved back over the same range of
        // m_items. That relies on the call keeping the number of items and their order.
        std::vector<CCheckOutFileItem> part(first, last);
        int status = m_core.Requests().CheckOutFiles(part, m_options.comment, EndOfLineCode(),
                                                     FileTimeCode(), m_run.Cancelled(), message);
        // Moved back before the status is looked at, so the answers the server gave for single
        // files survive even when the batch as a whole fails.
        std::move(part.begin(), part.end(), first);
        status = CanceledOr(status, m_run.Cancelled(), message);
        // The first failed or cancelled batch stops the sending; the batches after it stay
        // unanswered.
        if (status != kStatusSuccess) {
            m_requestStatus = status;
            m_requestMessage = message;
            break;
        }
        m_core.Sink().ShowProgressPosition(batch.high);
    }
    if (m_requestStatus == kStatusSuccess) {
        return;
    }
    m_core.ReportStatus({}, Summary() + m_requestMessage, kLineFailure);
    // Covers both the failed batch and those never sent. Items with an answer of their own,
    // success or refusal, do not match the pair and keep it.
    for (CCheckOutFileItem& item : m_items) {
        if (item.message == kTextNotAnswered && item.status == kStatusGeneralError) {
            item.status = m_requestStatus;
            item.message = m_requestMessage;
        }
    }
}

// Local copies and the cache, for every file the server checked out.
void CCheckOutRun::RecordLocalCopies() {
    // With nothing sent there is nothing to record, so the cache is not locked or saved.
    if (m_items.empty()) {
        return;
    }
    CProjectTreeCache& cache = m_core.Cache();
    const CEngineIdentity& login = m_core.Identity();
    CSccBindingWriter bindings(login.serverName, login.serverPort, login.databaseName);
    std::string cacheMessage;
    // Reloaded under the lock before the first change and saved after the last. The loop in
    // between leaves a file only with continue; a return there would skip the save.
    m_core.LockAndReloadCache(cacheMessage);
    for (std::size_t n = 0; n < m_items.size(); ++n) {
        const CCheckOutFileItem& item = m_items[n];
        // Done before the success test, so that refused and unanswered files get their outcome in
        // the result as well.
        m_run.SetOutcome(m_itemIndex[n], item.status, item.message);
        if (item.status != kStatusSuccess) {
            continue;
        }
        if (!m_options.getLocalCopy) {
            if (LocalFiles::LocalFileExists(item.localPath)) {
                LocalFiles::SetLocalFileReadOnly(item.localPath, false);
            }
        } else {
            // Applies to fetched, equal and left copies alike: a read-only copy that matched the
            // server's digest was not fetched, but must become writable now that it is checked
            // out.
            LocalFiles::SetLocalFileReadOnly(item.localPath, false);
            if (item.getLocalCopy != 0) {
                // The time is applied before the cache entry is made, because the entry's stamp is
                // built from the time returned here.
                const platform::COleDateTime fileTime = LocalFiles::ApplyFileTimeOption(
                    item.localPath, ToFileTime(item.date3), ToFileTime(item.date2), FileTimeCode());
                // A version of 0 gives way to number1 of the check-out answer: 0 with number1 = 7
                // records 7, while 5 stays 5.
                const std::int32_t localVersion = m_versions[n].localVersion;
                UpdateCachedFileItem(
                    MakeFileResult(item.serverPath, item.localPath, item.number1,
                                   localVersion == 0 ? item.number1 : localVersion, true, true,
                                   StampWithTime(item.localPath, fileTime),
                                   m_options.fileTime == FileTimeMode::checkIn, item.date2),
                    cache);
            }
        }
        // The folder is set on the cached record, so a file the cache did not know must be
        // entered first or it would lose its check-out folder.
        EnsureItemInCache(item.serverPath, cache);
        SetCachedCheckOutFolder(item.serverPath, LocalFolderOf(item.localPath),
                                m_core.Identity().computerName, cache);
        m_core.UpdateCachedItemState(item.serverPath, item.number2, item.date1, item.text1,
                                     item.number1);
        if (m_core.Policy().writesSccBindings) {
            bindings.Enter(item.serverPath, item.localPath);
        }
    }
    bindings.Finish();
    // A failed save becomes the run's status only if the request had none, so it cannot hide the
    // earlier failure. The files' own outcomes stay as the server gave them.
    if (const int saved = m_core.SaveAndCloseCache(cacheMessage);
        saved != kStatusSuccess && m_requestStatus == kStatusSuccess) {
        m_requestStatus = saved;
        m_requestMessage = cacheMessage;
    }
}

}  // namespace

COperationResult RunCheckOut(const CEngineCore& core, const CCheckOutOptions& options) {
    COperationResult result;
    result.status = CCheckOutRun(core, options, result).Run();
    // Done after every run, failed ones included, because a run may have replaced local copies or
    // changed their attributes before it ended.
    LocalFiles::DiscardCachedFiles(options.localPaths);
    return result;
}

// Resolves the selection into the two lists and hands over to the overload above. The options are
// taken by value so the lists can be filled here without touching the caller's; a failed or
// cancelled resolving returns before any check-out starts.
COperationResult RunCheckOut(const CEngineCore& core, const CProjectSelection& selection,
                             CCheckOutOptions options) {
    COperationResult result;
    options.serverPaths.clear();
    options.localPaths.clear();
    result.status =
        core.ResolveSelection(selection, kOperationCheckingOut, true, options.serverPaths,
                              options.localPaths, result.cancelled, result.message);
    if (result.status != kStatusSuccess) {
        return result;
    }
    return RunCheckOut(core, options);
}

}  // namespace qst
