// The undo check-out unit.

#include "client/engine/UndoCheckOutUnit.h"

#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/OperationUnit.h"
#include "client/net/ClientSession.h"

namespace qst {
namespace {

using LocalFiles = CQSTClientSession;

constexpr char kTextUndoSummary[] = "Undoing check out files ... : ";
constexpr char kTextInfoSummary[] = "Getting files common info...: ";

// One file whose check-out is to be undone.
struct CUndoFile {
    std::size_t index = 0;  // into the option lists
    std::int32_t version = 0;
    // The local copy is fetched (replace mode) or deleted (remove mode) after the undo.
    bool replace = false;
};

class CUndoCheckOutRun {
public:
    CUndoCheckOutRun(const CEngineCore& core, const CUndoCheckOutOptions& options,
                     COperationResult& result)
        : m_core(core), m_options(options), m_run(core, result), m_changed(options.changedFile) {}

    int Run();

private:
    // Each phase returning int gives 0 to go on, else the run's status.
    int AskServer();
    int SelectFiles();
    int SelectFile(std::size_t i);
    int AskContinue(CRunQuestion& question, ContinueQuestion kind, const std::string& text,
                    bool& goOn);
    int SendUndo();
    void RecordUndone();
    int FetchServerVersions();

    const std::string& ServerPath(std::size_t i) const { return m_options.serverPaths[i]; }
    const std::string& LocalPath(std::size_t i) const { return m_options.localPaths[i]; }
    int EndOfLineCode() const { return static_cast<int>(m_options.endOfLine); }
    UndoLocalCopy Mode() const { return m_options.localCopy; }
    const CCheckOutPolicy& Policy() const { return m_core.Policy().checkOut; }

    const CEngineCore& m_core;
    const CUndoCheckOutOptions& m_options;
    CFileRun m_run;
    CRunQuestion m_others{Answer::ask};
    CRunQuestion m_elsewhere{Answer::ask};
    CRunQuestion m_changed;

    CServerFileInfoArray m_infos;
    std::vector<bool> m_localExists;
    std::vector<CUndoFile> m_files;
    std::vector<CUndoCheckOutItem> m_items;
    // The user cancelled while the undo request ran that the server had already carried out.
    bool m_undoCancelled = false;
    // A Cancel at a question about a file checked out elsewhere ended the choice of files;
    // those chosen before it are undone.
    bool m_continueCanceled = false;
    // The local copies to fetch again, with their index into the option lists.
    CGetFileItemArray m_gets;
    std::vector<std::size_t> m_getIndex;
    // A failed write of the cache, by the policy's status.
    int m_cacheStatus = kStatusSuccess;
    std::string m_cacheMessage;
};

int CUndoCheckOutRun::Run() {
    std::string& message = m_run.Message();
    if (m_options.serverPaths.empty()) {
        message = kTextCompleted;
        m_core.ReportStatus({}, "Undoing check out files ... : Completed", kLineInformation);
        return kStatusSuccess;
    }
    const UndoLocalCopy mode = Mode();
    if (m_options.localPaths.size() != m_options.serverPaths.size() ||
        mode < UndoLocalCopy::leave || mode > UndoLocalCopy::remove) {
        message = m_options.localPaths.size() != m_options.serverPaths.size()
                      ? kTextListsDiffer
                      : "Unknown local-copy mode " + std::to_string(static_cast<int>(mode));
        m_core.ReportStatus({}, kTextUndoSummary + message, kLineFailure);
        return kStatusGeneralError;
    }
    m_core.Sink().SetSubRange(0, 5);
    m_core.StepProgress(5, 20);
    if (const int status = AskServer(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(20, 50);
    if (const int status = SelectFiles(); status != kStatusSuccess) {
        return status;
    }
    message = kTextCompleted;
    const bool endsAsCanceled = m_continueCanceled && Policy().undoContinueCancelEndsAsCanceled;
    if (m_files.empty()) {
        if (endsAsCanceled) {
            return m_run.End(CEngineCore::Canceled(message), kTextUndoSummary);
        }
        m_core.FinishProgress();
        return kStatusSuccess;
    }
    if (const int status = SendUndo(); status != kStatusSuccess) {
        return status;
    }
    m_core.StepProgress(50, 100);
    RecordUndone();
    if (const int status = FetchServerVersions(); status != kStatusSuccess) {
        return status;
    }
    if (m_undoCancelled || endsAsCanceled) {
        // The server released the files before the cancel was seen, or the user cancelled
        // after choosing them; that is recorded, but the run still ends as the user asked.
        return m_run.End(CEngineCore::Canceled(message), kTextUndoSummary);
    }
    m_core.FinishProgress();
    if (m_cacheStatus != kStatusSuccess) {
        message = m_cacheMessage;
        return m_cacheStatus;
    }
    message = kTextCompleted;
    return kStatusSuccess;
}

// What the server says about every file, with the projects it is checked out in.
int CUndoCheckOutRun::AskServer() {
    for (std::size_t i = 0; i < m_options.serverPaths.size(); ++i) {
        m_run.AppendRecord(ServerPath(i));
        const bool exists = LocalFiles::LocalFileExists(LocalPath(i));
        CServerFileInfo info;
        info.path = ServerPath(i);
        info.secondRequestFlag = Mode() != UndoLocalCopy::leave && exists;
        m_infos.push_back(std::move(info));
        m_localExists.push_back(exists);
    }
    int status = m_core.GetFilesInfoInBatches(m_infos, m_options.endOfLine, m_run.Cancelled(),
                                              m_run.Message(), 5, 20, true);
    status = CanceledOr(status, m_run.Cancelled(), m_run.Message());
    if (status == kStatusSuccess) {
        return kStatusSuccess;
    }
    m_run.Abort(status, kTextInfoSummary);
    if (Policy().undoInfoFailureEndsProgress) {
        m_core.Sink().EndProgress();
    }
    return status;
}

int CUndoCheckOutRun::SelectFiles() {
    for (std::size_t i = 0; i < m_infos.size(); ++i) {
        if (const int status = SelectFile(i); status != kStatusSuccess) {
            return status;
        }
        if (m_continueCanceled) {
            // No later file is looked at; none of them is undone.
            for (std::size_t later = i; later < m_infos.size(); ++later) {
                m_run.SetOutcome(later, kStatusCanceledByUser, kTextCanceled);
            }
            break;
        }
    }
    return kStatusSuccess;
}

// Asks a continue question unless an earlier answer holds for all; goOn tells whether the
// file stays in. 0, or 30016 when the user cancelled.
int CUndoCheckOutRun::AskContinue(CRunQuestion& question, ContinueQuestion kind,
                                  const std::string& text, bool& goOn) {
    const Answer choice =
        question.Take([&] { return m_core.Prompts().AskContinueCheckedOutFile(kind, text); });
    if (choice == Answer::cancel) {
        m_continueCanceled = true;
        goOn = false;
        return kStatusSuccess;
    }
    if (!IsOneOf(choice, {Answer::yes, Answer::no})) {
        return m_run.AbortCanceled(kTextUndoSummary);
    }
    goOn = choice == Answer::yes;
    return kStatusSuccess;
}

// Whether the file is undone, with the questions, and what becomes of its local copy.
int CUndoCheckOutRun::SelectFile(std::size_t i) {
    const CServerFileInfo& info = m_infos[i];
    const std::string& path = ServerPath(i);
    const std::string& local = LocalPath(i);
    if (info.itemStatus != kStatusSuccess) {
        m_run.SetOutcome(i, info.itemStatus, info.itemMessage);
        m_core.ReportStatus("Undoing check out " + path + "...", info.itemMessage, kLineFailure);
        return kStatusSuccess;
    }
    bool goOn = true;
    if (!info.checkedOutByUser) {
        if (info.checkOutProjects.empty()) {
            // Nobody has the file checked out: it already is where an undo would bring it,
            // so nothing is sent and its result stays a success. An undo of a project
            // passes every file of it, most of them not checked out.
            return kStatusSuccess;
        }
        if (const int status =
                AskContinue(m_others, ContinueQuestion::undoCheckOut,
                            "File " + path + " is checked out by others. continue?", goOn);
            status != kStatusSuccess || !goOn) {
            return status;
        }
    }
    if (!IsProjectInPathList(path, info.checkOutProjects)) {
        const ContinueQuestion kind = Policy().undoLocationQuestionSetsHelpTopic
                                          ? ContinueQuestion::checkOut
                                          : ContinueQuestion::undoCheckOut;
        if (const int status = AskContinue(
                m_elsewhere, kind,
                "You already have file " + path + " checked out to another location, continue?",
                goOn);
            status != kStatusSuccess || !goOn) {
            return status;
        }
    }
    CUndoFile file;
    file.index = i;
    file.version = info.version;
    if (Mode() != UndoLocalCopy::leave) {
        if (!m_localExists[i]) {
            file.replace = Mode() == UndoLocalCopy::replace;
        } else if (LocalFileDiffersFromDigest(local, info.digest) == 0) {
            if (Mode() == UndoLocalCopy::replace) {
                LocalFiles::SetLocalFileReadOnly(local, m_options.makeReadOnly);
            }
            file.replace = Mode() == UndoLocalCopy::remove;
        } else {
            const Answer choice = m_changed.Take([&] {
                return m_core.Prompts().AskUndoCheckOutChangedFile(
                    local + " has changed.\r\nUndo check out and lose changes?");
            });
            if (!IsOneOf(choice, {Answer::yes, Answer::no})) {
                return m_run.AbortCanceled(kTextUndoSummary);
            }
            if (choice == Answer::no) {
                return kStatusSuccess;
            }
            file.replace = true;
        }
    }
    m_files.push_back(file);
    return kStatusSuccess;
}

// The undo request.
int CUndoCheckOutRun::SendUndo() {
    for (const CUndoFile& file : m_files) {
        CUndoCheckOutItem item;
        item.serverPath = ServerPath(file.index);
        item.code = file.version;
        // Until the server answers for the file its check-out stands.
        item.number2 = kStatusGeneralError;
        item.text2 = kTextNotAnswered;
        m_items.push_back(std::move(item));
    }
    std::string& message = m_run.Message();
    bool requestDone = false;
    int status = m_core.Requests().UndoCheckOut(m_items, requestDone, m_run.Cancelled(), message);
    m_undoCancelled = m_run.Cancelled();
    if (status != kStatusSuccess) {
        status = CanceledOr(status, m_run.Cancelled(), message);
        for (const CUndoFile& file : m_files) {
            m_run.SetOutcome(file.index, status, message);
        }
        return m_run.End(status, kTextUndoSummary);
    }
    for (const CUndoCheckOutItem& item : m_items) {
        m_core.ReportStatus({}, "Undoing check out " + item.serverPath + "...: " + item.text2,
                            LineKind(item.number2));
    }
    return kStatusSuccess;
}

// The cache, and the local copies of the files the server released.
void CUndoCheckOutRun::RecordUndone() {
    CProjectTreeCache& cache = m_core.Cache();
    m_core.LockAndReloadCache(m_cacheMessage);
    for (std::size_t n = 0; n < m_items.size(); ++n) {
        const CUndoCheckOutItem& item = m_items[n];
        const CUndoFile& file = m_files[n];
        const std::string& local = LocalPath(file.index);
        const std::int32_t version = file.version != 0 ? file.version : item.code;
        m_run.SetOutcome(file.index, item.number2, item.text2);
        if (item.number2 != kStatusSuccess) {
            continue;
        }
        EnsureItemInCache(item.serverPath, cache);
        m_core.UpdateCachedItemState(item.serverPath, item.number1, item.date, item.text1, version);
        CFileResultRecord copy;
        copy.serverPath = item.serverPath;
        copy.localPath = local;
        copy.remoteVersion = version;
        if (file.replace && Mode() == UndoLocalCopy::remove) {
            copy.localVersion = 0;
            UpdateCachedFileItem(copy, cache);
            LocalFiles::ForceDeleteLocalFile(local);
        } else if (file.replace) {
            if (LocalFiles::IsLocalDirectory(LocalFolderOf(local))) {
                CGetFileItem get;
                get.serverPath = item.serverPath;
                get.localPath = local;
                get.version = version;
                m_gets.push_back(std::move(get));
                m_getIndex.push_back(file.index);
            }
        } else if (Mode() == UndoLocalCopy::replace) {
            copy.localVersion = version;
            copy.rememberTime = true;
            const CLocalStamp stamp = LocalFiles::GetLocalFileStamp(local);
            copy.localFileTime = stamp.time;
            copy.localFileSize = stamp.size;
            UpdateCachedFileItem(copy, cache);
        }
    }
    m_cacheStatus = m_core.SaveAndCloseCache(m_cacheMessage);
}

// The server version into the local copies to be replaced (not after a cancel).
int CUndoCheckOutRun::FetchServerVersions() {
    if (m_gets.empty() || m_undoCancelled) {
        return kStatusSuccess;
    }
    const FileTimeMode fileTime =
        Policy().undoFetchUsesFileTimeMode ? m_options.fileTime : FileTimeMode::current;
    std::string& message = m_run.Message();
    int status = m_core.Requests().GetFileWithProgress(
        m_gets, EndOfLineCode(), static_cast<int>(fileTime), m_run.Cancelled(), message);
    if (m_run.Cancelled() || status != kStatusSuccess) {
        status = CanceledOr(status, m_run.Cancelled(), message);
        for (const std::size_t index : m_getIndex) {
            m_run.SetOutcome(index, status, message);
        }
        return m_run.End(status, "Getting files ... : ");
    }
    CProjectTreeCache& cache = m_core.Cache();
    m_core.LockAndReloadCache(m_cacheMessage);
    for (std::size_t n = 0; n < m_gets.size(); ++n) {
        const CGetFileItem& get = m_gets[n];
        m_run.SetOutcome(m_getIndex[n], get.resultCode, get.resultMessage);
        if (get.resultCode != kStatusSuccess) {
            continue;
        }
        LocalFiles::SetLocalFileReadOnly(get.localPath, m_options.makeReadOnly);
        UpdateCachedFileItem(
            MakeFileResult(get.serverPath, get.localPath, get.version, get.version, false, true,
                           LocalFiles::GetLocalFileStamp(get.localPath),
                           fileTime == FileTimeMode::checkIn, {}),
            cache);
    }
    if (const int saved = m_core.SaveAndCloseCache(m_cacheMessage);
        saved != kStatusSuccess && m_cacheStatus == kStatusSuccess) {
        m_cacheStatus = saved;
    }
    return kStatusSuccess;
}

}  // namespace

COperationResult RunUndoCheckOut(const CEngineCore& core, const CUndoCheckOutOptions& options) {
    COperationResult result;
    result.status = CUndoCheckOutRun(core, options, result).Run();
    LocalFiles::DiscardCachedFiles(options.localPaths);
    return result;
}

COperationResult RunUndoCheckOut(const CEngineCore& core, const CProjectSelection& selection,
                                 CUndoCheckOutOptions options) {
    COperationResult result;
    options.serverPaths.clear();
    options.localPaths.clear();
    result.status =
        core.ResolveSelection(selection, kOperationUndoingCheckOut, false, options.serverPaths,
                              options.localPaths, result.cancelled, result.message);
    if (result.status != kStatusSuccess) {
        return result;
    }
    return RunUndoCheckOut(core, options);
}

}  // namespace qst
