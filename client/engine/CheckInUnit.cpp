// The check-in unit.

#include "client/engine/CheckInUnit.h"

#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/GetLocalCopy.h"
#include "client/engine/OperationUnit.h"
#include "client/engine/ToolLaunch.h"
#include "client/foundation/MemoryStore.h"
#include "client/net/ClientSession.h"

namespace qst {
namespace {

using LocalFiles = CQSTClientSession;

constexpr char kTextTempFolderUnavailable[] = "Temp directory is not availabel";

// Whether the server's reply named the outcome of an undo item.
bool Answered(const CUndoCheckOutItem& item) {
    return item.number2 != kStatusGeneralError || item.text2 != kTextNotAnswered;
}

// One file of the check-in or undo list: its index into the option lists and the version
// its local copy holds.
struct CCheckInFile {
    std::size_t index = 0;
    std::int32_t version = 0;
};

// What becomes of a file whose server version moved on.
enum class MergeOutcome { merged, dropped, runEnds };

class CCheckInRun {
public:
    CCheckInRun(const CEngineCore& core, const CCheckInOptions& options, COperationResult& result)
        : m_core(core),
          m_options(options),
          m_run(core, result),
          m_unchanged(options.unchangedFile) {}

    int Run();

private:
    // Each phase returning int gives 0 to go on, else the run's status.
    bool CheckLocalCopies();
    int AskServer();
    int DecideFiles();
    int DecideFile(std::size_t k);
    MergeOutcome MergeServerChanges(std::size_t k, std::int32_t& version, int& status);
    int SortUnchangedFile(std::size_t i, std::int32_t version);
    int SendUndo();
    void SendCheckIn();
    void RecordOutcome();
    void FinishLocalCopy(const std::string& path, const std::string& local, std::int32_t version,
                         bool releases) const;
    int Finish();

    const std::string& ServerPath(std::size_t i) const { return m_options.serverPaths[i]; }
    const std::string& LocalPath(std::size_t i) const { return m_options.localPaths[i]; }
    int EndOfLineCode() const { return static_cast<int>(m_options.endOfLine); }
    const CCheckOutPolicy& Policy() const { return m_core.Policy().checkOut; }
    const CStatusTexts& Texts() const { return m_core.Policy().texts; }
    const std::string& Summary() const { return Texts().checkInSummary; }
    // One file's failure line and record.
    void FileFailed(std::size_t i, int status, const std::string& text);

    const CEngineCore& m_core;
    const CCheckInOptions& m_options;
    CFileRun m_run;
    CRunQuestion m_goOn{Answer::ask};
    CRunQuestion m_unchanged;

    // The files that passed the local checks, with their index into the option lists.
    std::vector<std::size_t> m_collected;
    CServerFileInfoArray m_infos;
    CServerFileStatusArray m_states;
    // The files to check in, to undo, and to keep checked out unchanged.
    std::vector<CCheckInFileItem> m_checkIns;
    std::vector<CCheckInFile> m_checkInFiles;
    std::vector<CUndoCheckOutItem> m_undos;
    std::vector<CCheckInFile> m_undoFiles;
    CFileResultRecordArray m_kept;

    // The user cancelled while a request ran that the server had already carried out.
    bool m_runCancelled = false;
    // A Cancel at the question about a file checked out to another project skipped it and
    // every later such file (where the policy goes on with the others).
    bool m_continueCanceled = false;
    int m_checkInStatus = kStatusSuccess;
    std::string m_checkInMessage;
    // A failed write of the cache, by the policy's status.
    int m_cacheStatus = kStatusSuccess;
    std::string m_cacheMessage;
};

int CCheckInRun::Run() {
    if (m_options.serverPaths.empty()) {
        m_run.Message() = kTextCompleted;
        m_core.ReportLine(Texts().checkInEmpty, {}, {}, m_run.Message(), kLineInformation);
        return kStatusSuccess;
    }
    if (m_options.localPaths.size() != m_options.serverPaths.size()) {
        m_run.Message() = kTextListsDiffer;
        m_core.ReportStatus({}, Summary() + m_run.Message(), kLineFailure);
        return kStatusGeneralError;
    }
    m_core.Sink().SetSubRange(0, 5);
    m_core.StepProgress(5, 10);
    if (!CheckLocalCopies()) {
        m_core.FinishProgress();
        return kStatusSuccess;
    }
    if (const int status = AskServer(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(10, 15);
    if (const int status = DecideFiles(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(15, 45);
    if (const int status = SendUndo(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(45, 100);
    SendCheckIn();
    RecordOutcome();
    return Finish();
}

// A record per file, and the files whose local copy is there to be checked in. False when
// none is.
bool CCheckInRun::CheckLocalCopies() {
    for (std::size_t i = 0; i < m_options.serverPaths.size(); ++i) {
        const std::string& path = ServerPath(i);
        const std::string& local = LocalPath(i);
        m_run.AppendRecord(path);
        COperationResultItem& record = m_run.Record(i);
        const std::uint32_t attributes = LocalFiles::GetLocalFileAttributes(local);
        if (attributes == platform::kInvalidAttributes) {
            FileFailed(i, kStatusLocalFileMissing, local + " not found");
            continue;
        }
        if ((attributes & platform::kAttributeDirectory) != 0) {
            record.status = kStatusFolderInTheWay;
            record.message = "a folder with the name " + local + " already exists";
            m_core.ReportLine(Texts().checkInFolderInTheWay, path, local, record.message,
                              kLineFailure);
            continue;
        }
        CServerFileInfo info;
        info.path = path;
        info.secondRequestFlag = true;
        m_infos.push_back(std::move(info));
        CServerFileStatus state;
        state.path = path;
        state.requestFlag = true;
        m_states.push_back(std::move(state));
        m_collected.push_back(i);
    }
    return !m_collected.empty();
}

// The server's digest and version of each file (67), then its check-out state (68).
int CCheckInRun::AskServer() {
    int status = m_core.GetFilesInfoInBatches(m_infos, m_options.endOfLine, m_run.Cancelled(),
                                              m_run.Message(), 5, 10, false);
    if (m_run.Cancelled()) {
        return m_run.AbortCanceled(Summary());
    }
    if (status != kStatusSuccess) {
        return m_run.Abort(status, Summary());
    }
    status = m_core.Requests().GetFilesStatus(m_states, m_run.Cancelled(), m_run.Message());
    if (m_run.Cancelled() && Policy().checkInStatusRequestHonoursCancel) {
        return m_run.AbortCanceled(Summary());
    }
    if (status != kStatusSuccess) {
        return m_run.Abort(status, Summary());
    }
    return kStatusSuccess;
}

int CCheckInRun::DecideFiles() {
    for (std::size_t k = 0; k < m_collected.size(); ++k) {
        if (const int status = DecideFile(k); status != kStatusSuccess) {
            return status;
        }
    }
    return kStatusSuccess;
}

// Whether and how one file goes to the server.
int CCheckInRun::DecideFile(std::size_t k) {
    const std::size_t i = m_collected[k];
    const CServerFileInfo& info = m_infos[k];
    const CServerFileStatus& state = m_states[k];
    const std::string& path = ServerPath(i);
    const std::string& local = LocalPath(i);
    COperationResultItem& record = m_run.Record(i);
    if (info.itemStatus != kStatusSuccess) {
        record.status = info.itemStatus;
        record.message = info.itemMessage;
        m_core.ReportStatus({}, "Checking in " + path + " ...: " + info.itemMessage, kLineFailure);
        return kStatusSuccess;
    }
    if (!state.checkedOutByMe) {
        record.status = kStatusNotCheckedOutByUser;
        record.message = path + " has not been checked out by you";
        m_core.ReportLine(Texts().checkInNotCheckedOut, path, local, record.message, kLineFailure);
        return kStatusSuccess;
    }
    if (!state.checkOutProject.empty()) {
        if (m_continueCanceled) {
            m_run.SetOutcome(i, kStatusCanceledByUser, kTextCanceled);
            return kStatusSuccess;
        }
        std::string project;
        std::string name;
        SplitProjectPath(path, project, name);
        const Answer choice = m_goOn.Take([&] {
            return m_core.Prompts().AskContinueCheckedOutFile(
                ContinueQuestion::checkIn, "File " + name + " is checked out to project " +
                                               state.checkOutProject + ", and you are in " +
                                               project + ", continue?");
        });
        if (choice == Answer::cancel && Policy().continueCancelSkipsSuchFiles) {
            m_continueCanceled = true;
            m_run.SetOutcome(i, kStatusCanceledByUser, kTextCanceled);
            return kStatusSuccess;
        }
        if (!IsOneOf(choice, {Answer::yes, Answer::no})) {
            return m_run.AbortCanceled(Summary());
        }
        if (choice == Answer::no) {
            return kStatusSuccess;
        }
    }
    std::int32_t version = info.version;
    int status = kStatusSuccess;
    switch (MergeServerChanges(k, version, status)) {
        case MergeOutcome::runEnds:
            return status;
        case MergeOutcome::dropped:
            return kStatusSuccess;
        case MergeOutcome::merged:
            break;
    }
    if (!LocalFileMatchesDigest(local, info.digest)) {
        CCheckInFileItem item;
        item.serverPath = path;
        item.localPath = local;
        item.size = LocalFiles::GetLocalFileSize(local);
        m_checkIns.push_back(std::move(item));
        m_checkInFiles.push_back({i, version});
        return kStatusSuccess;
    }
    return SortUnchangedFile(i, version);
}

// When the server version moved on since the version the working file was made from, merges
// it into the working file first: the base (that version) and the latest version into the
// private folder, then the merge tool with the working file as yours and as the result, so
// that no newer version's change is dropped. merged also stands for a file that needs no
// merge; version becomes the latest after a merge.
MergeOutcome CCheckInRun::MergeServerChanges(std::size_t k, std::int32_t& version, int& status) {
    const std::size_t i = m_collected[k];
    const CServerFileStatus& state = m_states[k];
    const std::string& path = ServerPath(i);
    const std::string& local = LocalPath(i);
    const auto latest = static_cast<std::uint32_t>(state.value2);
    const std::int32_t base = MergeBaseVersion(m_core, path, local, state);
    if (latest <= static_cast<std::uint32_t>(base)) {
        return MergeOutcome::merged;
    }
    CGetFileItemArray copies(2);
    copies[0].serverPath = path;
    copies[0].localPath = MakeMergeTempName(m_core.TempFolder(), "CheckinMergeFile1");
    copies[0].version = state.value2;
    copies[1].serverPath = path;
    copies[1].localPath = MakeMergeTempName(m_core.TempFolder(), "CheckinMergeFile2");
    copies[1].version = base;
    const auto dropCopies = [&copies] {
        for (const CGetFileItem& copy : copies) {
            if (!copy.localPath.empty()) {
                LocalFiles::ForceDeleteLocalFile(copy.localPath);
            }
        }
    };
    if (copies[0].localPath.empty() || copies[1].localPath.empty()) {
        dropCopies();
        FileFailed(i, kStatusTempFolderUnavailable, kTextTempFolderUnavailable);
        return MergeOutcome::dropped;
    }
    const bool callerModes = Policy().checkInMergeCopiesUseCallerModes;
    const EndOfLine endOfLine = callerModes ? m_options.endOfLine : EndOfLine::windows;
    const FileTimeMode fileTime = callerModes ? m_options.fileTime : FileTimeMode::current;
    std::string& message = m_run.Message();
    status = m_core.Requests().GetFileWithProgress(copies, static_cast<int>(endOfLine),
                                                   static_cast<int>(fileTime), m_run.Cancelled(),
                                                   message);
    if (m_run.Cancelled() || status != kStatusSuccess) {
        dropCopies();
        status = CanceledOr(status, m_run.Cancelled(), message);
        FileFailed(i, status, message);
        status = m_run.Abort(status, Summary());
        return MergeOutcome::runEnds;
    }
    const CGetFileItem* failed = copies[0].resultCode != kStatusSuccess   ? &copies[0]
                                 : copies[1].resultCode != kStatusSuccess ? &copies[1]
                                                                          : nullptr;
    if (failed != nullptr) {
        const CGetFileItem missing = *failed;
        dropCopies();
        FileFailed(i, missing.resultCode, missing.resultMessage);
        return MergeOutcome::dropped;
    }
    std::string mergeMessage;
    const int merged = RunMergeToolProcess(
        m_options.mergeTool, m_options.mergeToolArguments, copies[1].localPath, copies[0].localPath,
        local, local, mergeMessage, "File : " + path + " Version : " + std::to_string(state.value2),
        "File : " + local);
    dropCopies();
    // The next read of the working file sees what the tool wrote.
    TryStoreDiscardFile(local);
    if (merged != kStatusSuccess) {
        FileFailed(i, merged, mergeMessage);
        return MergeOutcome::dropped;
    }
    version = state.value2;
    return MergeOutcome::merged;
}

// An unchanged file: checked in anyway, kept checked out, or its check-out undone, by the
// caller's or the user's answer.
int CCheckInRun::SortUnchangedFile(std::size_t i, std::int32_t version) {
    const std::string& path = ServerPath(i);
    const std::string& local = LocalPath(i);
    const Answer choice = m_unchanged.Take([&] {
        return m_core.Prompts().AskCheckInOrUndoUnchangedFile(
            "File " + local +
            " has not been changed.\nDo you want to create a new version of the file on "
            "server?");
    });
    if (choice == Answer::cancel) {
        return m_run.AbortCanceled(Summary());
    }
    if (!IsOneOf(choice, {Answer::yes, Answer::no})) {
        return Policy().unchangedPromptUnexpectedAnswerEndsRun ? m_run.AbortCanceled(Summary())
                                                               : kStatusSuccess;
    }
    if (choice == Answer::yes) {
        CCheckInFileItem item;
        item.serverPath = path;
        item.localPath = local;
        item.noBody = 1;
        item.size = 0;
        m_checkIns.push_back(std::move(item));
        m_checkInFiles.push_back({i, version});
    } else if (m_options.keepCheckedOut) {
        LocalFiles::SetLocalFileReadOnly(local, false);
        AppendFileResult(path, local, version, version, true, true,
                         LocalFiles::GetLocalFileStamp(local), false,
                         platform::COleDateTime::GetCurrentTime(), m_kept);
    } else {
        CUndoCheckOutItem undo;
        undo.serverPath = path;
        undo.number2 = kStatusGeneralError;
        undo.text2 = kTextNotAnswered;
        m_undos.push_back(std::move(undo));
        m_undoFiles.push_back({i, version});
    }
    return kStatusSuccess;
}

// The undo of unchanged files that are not checked in.
int CCheckInRun::SendUndo() {
    if (m_undos.empty()) {
        return kStatusSuccess;
    }
    std::string& message = m_run.Message();
    bool requestDone = false;
    int status = m_core.Requests().UndoCheckOut(m_undos, requestDone, m_run.Cancelled(), message);
    if (status == kStatusSuccess) {
        // The server released the files; that is recorded even after a cancel.
        m_runCancelled = m_run.Cancelled();
        return kStatusSuccess;
    }
    status = CanceledOr(status, m_run.Cancelled(), message);
    if (!requestDone) {
        for (const CCheckInFile& file : m_undoFiles) {
            m_run.SetOutcome(file.index, status, message);
        }
        return m_run.Abort(status, Texts().checkInUndoSummary);
    }
    // The request reached the server: the files its reply answered are released whatever
    // follows, so they are recorded; nothing more is sent.
    m_run.MarkUnsent(status);
    std::vector<CUndoCheckOutItem> answered;
    std::vector<CCheckInFile> answeredFiles;
    for (std::size_t n = 0; n < m_undos.size(); ++n) {
        if (Answered(m_undos[n])) {
            answered.push_back(std::move(m_undos[n]));
            answeredFiles.push_back(m_undoFiles[n]);
        }
    }
    m_undos = std::move(answered);
    m_undoFiles = std::move(answeredFiles);
    m_checkIns.clear();
    m_checkInFiles.clear();
    RecordOutcome();
    return m_run.End(status, Texts().checkInUndoSummary);
}

// The check-in (not after a cancel).
void CCheckInRun::SendCheckIn() {
    if (!m_checkIns.empty() && !m_runCancelled) {
        std::string& message = m_run.Message();
        bool requestDone = false;
        int status = m_core.Requests().CheckInFiles(m_checkIns, EndOfLineCode(),
                                                    m_options.keepCheckedOut, m_options.comment,
                                                    requestDone, m_run.Cancelled(), message);
        if (m_run.Cancelled() && status != kStatusSuccess) {
            status = CEngineCore::Canceled(message);
        }
        m_runCancelled = m_runCancelled || m_run.Cancelled();
        if (status != kStatusSuccess) {
            // Without the request's reply no file can count as checked in.
            m_checkInStatus = status;
            m_checkInMessage = message;
            for (const CCheckInFile& file : m_checkInFiles) {
                m_run.SetOutcome(file.index, status, message);
            }
            m_checkIns.clear();
            m_checkInFiles.clear();
        }
    } else if (m_runCancelled) {
        for (const CCheckInFile& file : m_checkInFiles) {
            m_run.SetOutcome(file.index, kStatusCanceledByUser, kTextCanceled);
        }
        m_checkIns.clear();
        m_checkInFiles.clear();
    }
}

// Local copies and the cache, for the files kept, undone and checked in.
void CCheckInRun::RecordOutcome() {
    if (m_kept.empty() && m_undos.empty() && m_checkIns.empty()) {
        return;
    }
    CProjectTreeCache& cache = m_core.Cache();
    m_core.LockAndReloadCache(m_cacheMessage);
    UpdateCachedFileItems(m_kept, cache);
    for (std::size_t n = 0; n < m_undos.size(); ++n) {
        const CUndoCheckOutItem& undo = m_undos[n];
        const CCheckInFile& file = m_undoFiles[n];
        m_run.SetOutcome(file.index, undo.number2, undo.text2);
        m_core.ReportLine(Texts().checkInUndoItem, undo.serverPath, LocalPath(file.index),
                          undo.text2, LineKind(undo.number2));
        if (undo.number2 != kStatusSuccess) {
            continue;
        }
        EnsureItemInCache(undo.serverPath, cache);
        m_core.UpdateCachedItemState(undo.serverPath, undo.number1, undo.date, undo.text1,
                                     file.version);
        FinishLocalCopy(undo.serverPath, LocalPath(file.index), file.version, true);
    }
    const bool keep = m_options.keepCheckedOut;
    for (std::size_t n = 0; n < m_checkIns.size(); ++n) {
        const CCheckInFileItem& item = m_checkIns[n];
        const CCheckInFile& file = m_checkInFiles[n];
        m_run.SetOutcome(file.index, item.status, item.message);
        if (item.status != kStatusSuccess) {
            continue;
        }
        EnsureItemInCache(item.serverPath, cache);
        if (keep && Policy().keepCheckedOutRecordsCheckOutFolder) {
            m_core.UpdateCachedItem(item.serverPath, item.number2, item.date,
                                    m_core.Identity().computerName, LocalFolderOf(item.localPath),
                                    item.text1, item.number1, true);
        } else {
            m_core.UpdateCachedItemState(item.serverPath, item.number2, item.date, item.text1,
                                         item.number1);
        }
        if (keep && Policy().keepCheckedOutMakesWritable) {
            LocalFiles::SetLocalFileReadOnly(item.localPath, false);
        }
        FinishLocalCopy(item.serverPath, item.localPath, item.number1, !keep);
    }
    m_cacheStatus = m_core.SaveAndCloseCache(m_cacheMessage);
}

// The local copy of a file the server confirmed, and its record in the cache: a copy the
// file no longer holds checked out (releases) is deleted or given the read-only attribute
// asked for.
void CCheckInRun::FinishLocalCopy(const std::string& path, const std::string& local,
                                  std::int32_t version, bool releases) const {
    bool removed = false;
    if (releases && m_options.removeLocalCopy) {
        LocalFiles::ForceDeleteLocalFile(local);
        removed = true;
    } else if (releases) {
        LocalFiles::SetLocalFileReadOnly(local, m_options.makeReadOnly);
    }
    const CLocalStamp stamp = removed ? CLocalStamp{platform::COleDateTime::GetCurrentTime(), -1}
                                      : LocalFiles::GetLocalFileStamp(local);
    UpdateCachedFileItem(
        MakeFileResult(path, local, version, removed ? 0 : version, true, true, stamp, false, {}),
        m_core.Cache());
}

void CCheckInRun::FileFailed(std::size_t i, int status, const std::string& text) {
    // The text may be the run's own message, which the record must not share.
    const std::string why = text;
    m_run.SetOutcome(i, status, why);
    m_core.ReportLine(Texts().checkInFileFailed, ServerPath(i), LocalPath(i), why, kLineFailure);
}

int CCheckInRun::Finish() {
    if (m_checkInStatus != kStatusSuccess) {
        m_core.FinishProgress();
        m_run.Message() = m_checkInMessage;
        m_core.ReportStatus({}, Summary() + m_run.Message(), kLineFailure);
        return m_checkInStatus;
    }
    if (m_runCancelled || m_continueCanceled) {
        return m_run.End(CEngineCore::Canceled(m_run.Message()), Summary());
    }
    m_core.FinishProgress();
    if (m_cacheStatus != kStatusSuccess) {
        m_run.Message() = m_cacheMessage;
    }
    return m_cacheStatus;
}

}  // namespace

COperationResult RunCheckIn(const CEngineCore& core, const CCheckInOptions& options) {
    COperationResult result;
    result.status = CCheckInRun(core, options, result).Run();
    LocalFiles::DiscardCachedFiles(options.localPaths);
    return result;
}

COperationResult RunCheckIn(const CEngineCore& core, const CProjectSelection& selection,
                            CCheckInOptions options) {
    COperationResult result;
    options.serverPaths.clear();
    options.localPaths.clear();
    result.status =
        core.ResolveSelection(selection, kOperationCheckingIn, false, options.serverPaths,
                              options.localPaths, result.cancelled, result.message);
    if (result.status != kStatusSuccess) {
        return result;
    }
    return RunCheckIn(core, options);
}

}  // namespace qst
