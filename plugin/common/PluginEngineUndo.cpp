// Undo check out in the plug-in engine: the server's information about every file with the
// projects it is checked out in (100), the per-file decisions and questions, the undo
// request (43), then the local copies by the local-copy mode (left as they are, brought
// back to the server version with a get, or deleted) and the new state in the cache.
//
// The information is asked for in every mode, also when the local copies are left alone:
// the decisions rest on it. A question answered with Cancel ends the run with 30016 before
// the undo request goes out. A local copy is deleted or replaced only after the server
// confirmed that file's undo.

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

constexpr char kTextUndoSummary[] = "Undoing check out files ... : ";

// One file whose check-out is to be undone.
struct CUndoFile {
    std::size_t index = 0;  // into the argument lists
    std::int32_t version = 0;
    // The local copy is fetched (replace mode) or deleted (delete mode) after the undo.
    bool replace = false;
};

}  // namespace

int CQSTPluginEngine::UndoCheckOutItems(const std::vector<std::string>& serverPaths,
                                        const std::vector<std::string>& localPaths, int endOfLine,
                                        int fileTimeMode, int localCopyMode, int changedFileAnswer,
                                        bool readOnly, bool& cancelled, std::string& message,
                                        COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const int status =
        DoUndoCheckOut(serverPaths, localPaths, localCopyMode, changedFileAnswer, readOnly,
                       endOfLine, fileTimeMode, cancelled, message, results);
    DiscardCachedFiles(localPaths);
    return status;
}

int CQSTPluginEngine::UndoCheckOut(const std::string& projectPath, const std::string& localFolder,
                                   bool recursive, int endOfLine, int fileTimeMode,
                                   int localCopyMode, int changedFileAnswer, bool readOnly,
                                   bool& cancelled, std::string& message,
                                   COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    const int status =
        ResolveProjectFiles(projectPath, localFolder, recursive, kOperationUndoingCheckOut, false,
                            serverPaths, localPaths, cancelled, message);
    if (status != kStatusSuccess) {
        return status;
    }
    return UndoCheckOutItems(serverPaths, localPaths, endOfLine, fileTimeMode, localCopyMode,
                             changedFileAnswer, readOnly, cancelled, message, results);
}

int CQSTPluginEngine::DoUndoCheckOut(const std::vector<std::string>& serverPaths,
                                     const std::vector<std::string>& localPaths, int localCopyMode,
                                     int changedFileAnswer, bool readOnly, int endOfLine,
                                     int fileTimeMode, bool& cancelled, std::string& message,
                                     COperationResultItemArray& results) {
    if (serverPaths.empty()) {
        message = kTextCompleted;
        ReportStatus({}, "Undoing check out files ... : Completed", kLineInformation);
        return kStatusSuccess;
    }
    if (localPaths.size() != serverPaths.size() || localCopyMode < kUndoLeaveLocalCopy ||
        localCopyMode > kUndoDeleteLocalCopy) {
        message = localPaths.size() != serverPaths.size()
                      ? "The lists of server paths and local paths differ in length"
                      : "Unknown local-copy mode " + std::to_string(localCopyMode);
        ReportStatus({}, kTextUndoSummary + message, kLineFailure);
        return kStatusGeneralError;
    }
    const CListRun run(*this, message, results);

    // 1. What the server says about every file, with the projects it is checked out in.
    SetSubRange(0, 5);
    StepProgress(5, 20);
    CServerFileInfoArray infos;
    std::vector<bool> localExists;
    for (std::size_t i = 0; i < serverPaths.size(); ++i) {
        COperationResultItem record;
        record.itemName = serverPaths[i];
        results.push_back(std::move(record));
        const bool exists = LocalFileExists(localPaths[i]);
        CServerFileInfo info;
        info.path = serverPaths[i];
        info.secondRequestFlag = localCopyMode != kUndoLeaveLocalCopy && exists;
        infos.push_back(std::move(info));
        localExists.push_back(exists);
    }
    int status = GetFilesInfoInBatches(infos, endOfLine, cancelled, message, 5, 20, true);
    if (cancelled) {
        return run.Abort(CEngineCore::Canceled(message), "Getting files common info...: ");
    }
    if (status != kStatusSuccess) {
        return run.Abort(status, "Getting files common info...: ");
    }

    // 2. The decisions, with the questions.
    StepProgress(20, 50);
    std::vector<CUndoFile> files;
    int othersAnswer = kAnswerAsk;
    int othersApplyAll = 0;
    int elsewhereAnswer = kAnswerAsk;
    int elsewhereApplyAll = 0;
    int changedAnswer = changedFileAnswer;
    int changedApplyAll = 0;
    // Asks a continue question unless an earlier answer holds for all: 1 go on, 0 skip the
    // file, -1 the user cancelled.
    const auto askContinue = [&](int& answer, int& applyAll, const std::string& question) {
        int choice = answer;
        if (choice == kAnswerAsk) {
            AskContinueSlot(kContinueAskedByUndoCheckOut, choice,
                                                       applyAll, question);
        }
        if (choice != kAnswerYes && choice != kAnswerNo) {
            return -1;
        }
        answer = applyAll != 0 ? choice : kAnswerAsk;
        return choice == kAnswerYes ? 1 : 0;
    };
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const CServerFileInfo& info = infos[i];
        const std::string& path = serverPaths[i];
        const std::string& local = localPaths[i];
        if (info.itemStatus != kStatusSuccess) {
            run.SetOutcome(i, info.itemStatus, info.itemMessage);
            ReportStatus("Undoing check out " + path + "...", info.itemMessage, kLineFailure);
            continue;
        }
        if (!info.checkedOutByUser) {
            if (info.checkOutProjects.empty()) {
                // Nobody has the file checked out: it already is where an undo would bring
                // it, so nothing is sent and its result stays a success. An undo of a
                // project passes every file of it, most of them not checked out.
                continue;
            }
            const int go = askContinue(othersAnswer, othersApplyAll,
                                       "File " + path + " is checked out by others. continue?");
            if (go < 0) {
                return run.Abort(CEngineCore::Canceled(message), kTextUndoSummary);
            }
            if (go == 0) {
                continue;
            }
        }
        if (!IsProjectInPathList(path, info.checkOutProjects)) {
            const int go = askContinue(
                elsewhereAnswer, elsewhereApplyAll,
                "You already have file " + path + " checked out to another location, continue?");
            if (go < 0) {
                return run.Abort(CEngineCore::Canceled(message), kTextUndoSummary);
            }
            if (go == 0) {
                continue;
            }
        }
        CUndoFile file;
        file.index = i;
        file.version = info.version;
        if (localCopyMode != kUndoLeaveLocalCopy) {
            if (!localExists[i]) {
                file.replace = localCopyMode == kUndoReplaceLocalCopy;
            } else if (LocalFileDiffersFromDigest(local, info.digest) == 0) {
                if (localCopyMode == kUndoReplaceLocalCopy) {
                    SetLocalFileReadOnly(local, readOnly);
                }
                file.replace = localCopyMode == kUndoDeleteLocalCopy;
            } else {
                int choice = changedAnswer;
                if (choice == kAnswerAsk) {
                    PromptUndoCheckoutChangedFile(
                        choice, changedApplyAll,
                        local + " has changed.\r\nUndo check out and lose changes?");
                }
                if (choice != kAnswerYes && choice != kAnswerNo) {
                    return run.Abort(CEngineCore::Canceled(message), kTextUndoSummary);
                }
                changedAnswer = changedApplyAll != 0 ? choice : changedFileAnswer;
                if (choice == kAnswerNo) {
                    continue;
                }
                file.replace = true;
            }
        }
        files.push_back(file);
    }
    message = kTextCompleted;
    if (files.empty()) {
        FinishProgress();
        return kStatusSuccess;
    }

    // 3. The undo request.
    std::vector<CUndoCheckOutItem> items;
    for (const CUndoFile& file : files) {
        CUndoCheckOutItem item;
        item.serverPath = serverPaths[file.index];
        item.code = file.version;
        // Until the server answers for the file its check-out stands.
        item.number2 = kStatusGeneralError;
        item.text2 = kTextNotAnswered;
        items.push_back(std::move(item));
    }
    bool requestDone = false;
    status = Core().Requests().UndoCheckOut(items, requestDone, cancelled, message);
    const bool undoCancelled = cancelled;
    if (status != kStatusSuccess) {
        if (cancelled) {
            status = CEngineCore::Canceled(message);
        }
        for (const CUndoFile& file : files) {
            run.SetOutcome(file.index, status, message);
        }
        return run.End(status, kTextUndoSummary);
    }
    for (const CUndoCheckOutItem& item : items) {
        ReportStatus({}, "Undoing check out " + item.serverPath + "...: " + item.text2,
                     LineKind(item.number2));
    }

    // 4. The cache, and the local copies of the files the server released.
    StepProgress(50, 100);
    CGetFileItemArray gets;
    std::vector<std::size_t> getIndex;  // into the argument lists
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    for (std::size_t n = 0; n < items.size(); ++n) {
        const CUndoCheckOutItem& item = items[n];
        const CUndoFile& file = files[n];
        const std::string& local = localPaths[file.index];
        const std::int32_t version = file.version != 0 ? file.version : item.code;
        run.SetOutcome(file.index, item.number2, item.text2);
        if (item.number2 != kStatusSuccess) {
            continue;
        }
        EnsureItemInCache(item.serverPath, m_cache);
        Core().UpdateCachedItemState(item.serverPath, item.number1, item.date, item.text1, version);
        CFileResultRecord copy;
        copy.serverPath = item.serverPath;
        copy.localPath = local;
        copy.remoteVersion = version;
        if (file.replace && localCopyMode == kUndoDeleteLocalCopy) {
            copy.localVersion = 0;
            UpdateCachedFileItem(copy, m_cache);
            ForceDeleteLocalFile(local);
        } else if (file.replace) {
            std::string folder;
            std::string name;
            SplitLocalPath(local, folder, name);
            if (IsLocalDirectory(folder)) {
                CGetFileItem get;
                get.serverPath = item.serverPath;
                get.localPath = local;
                get.version = version;
                gets.push_back(std::move(get));
                getIndex.push_back(file.index);
            }
        } else if (localCopyMode == kUndoReplaceLocalCopy) {
            copy.localVersion = version;
            copy.rememberTime = true;
            copy.localFileTime = GetLocalFileTime(local);
            UpdateCachedFileItem(copy, m_cache);
        }
    }
    SaveAndCloseCache(cacheMessage);

    // 5. The server version into the local copies to be replaced (not after a cancel).
    if (!gets.empty() && !undoCancelled) {
        status = Core().Requests().GetFileWithProgress(gets, endOfLine, fileTimeMode, cancelled,
                                                       message);
        if (cancelled || status != kStatusSuccess) {
            if (cancelled) {
                status = CEngineCore::Canceled(message);
            }
            for (std::size_t index : getIndex) {
                run.SetOutcome(index, status, message);
            }
            return run.End(status, "Getting files ... : ");
        }
        LockAndReloadCache(cacheMessage);
        for (std::size_t n = 0; n < gets.size(); ++n) {
            const CGetFileItem& get = gets[n];
            run.SetOutcome(getIndex[n], get.resultCode, get.resultMessage);
            if (get.resultCode != kStatusSuccess) {
                continue;
            }
            SetLocalFileReadOnly(get.localPath, readOnly);
            UpdateCachedFileItem(
                MakeFileResult(get.serverPath, get.localPath, get.version, get.version, false, true,
                               GetLocalFileTime(get.localPath), fileTimeMode == kFileTimeCheckIn,
                               {}),
                m_cache);
        }
        SaveAndCloseCache(cacheMessage);
    }
    FinishProgress();
    if (undoCancelled) {
        // The server released the files before the cancel was seen; that is recorded above,
        // but the run still ends as the user asked.
        return run.End(CEngineCore::Canceled(message), kTextUndoSummary);
    }
    message = kTextCompleted;
    return kStatusSuccess;
}

}  // namespace qst
