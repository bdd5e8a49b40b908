// Check in in the plug-in engine: local checks, what the server says of each file (67 and
// 68), the merge of a file whose server version moved on since the check-out (both versions
// fetched with 38 into the engine's private folder, then the merge tool), the question about
// unchanged files, the undo (43) of unchanged files that are not checked in, the check-in
// (80, the bodies, 81), then the local copies and the cache.
//
// Only a merged result is ever sent for a merged file: the merge tool replaces the working
// file only when it exited 0 and wrote its result; any other outcome drops the file with the
// tool's failure, and the working file stays as the user left it. A question answered with
// Cancel ends the run with 30016 before anything is sent. A local copy is deleted only after
// the server confirmed the check-in or the undo of that file.

#include <unistd.h>

#include <atomic>
#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/foundation/MemoryStore.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

constexpr char kTextTempFolderUnavailable[] = "Temp directory is not availabel";
constexpr char kTextSummary[] = "Checking in files ... : ";

// A file name for a merge copy in the engine's private folder: the purpose tag, the file's
// position and a number of this process, so no two copies of one run meet.
std::string MergeCopyName(const std::string& folder, const char* tag, std::size_t position) {
    static std::atomic<unsigned> counter{0};
    return folder + "/" + tag + std::to_string(position) + "_" +
           std::to_string(static_cast<unsigned>(getpid())) + "_" + std::to_string(++counter);
}

// One collected file, with the list it ended in.
struct CCheckInFile {
    std::size_t index = 0;  // into the argument lists
    std::int32_t version = 0;
};

}  // namespace

int CQSTPluginEngine::CheckInItems(const std::vector<std::string>& serverPaths,
                                   const std::vector<std::string>& localPaths, bool keepCheckedOut,
                                   const std::string& comment, int endOfLine, int fileTimeMode,
                                   int unchangedFileAnswer, bool readOnly, bool removeLocalCopy,
                                   const std::string& mergeTool,
                                   const std::string& mergeToolArguments, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const int status = DoCheckIn(serverPaths, localPaths, keepCheckedOut, comment, endOfLine,
                                 fileTimeMode, unchangedFileAnswer, readOnly, removeLocalCopy,
                                 mergeTool, mergeToolArguments, cancelled, message, results);
    DiscardCachedFiles(localPaths);
    return status;
}

int CQSTPluginEngine::CheckIn(const std::string& projectPath, const std::string& localFolder,
                              const std::string& comment, bool recursive, bool keepCheckedOut,
                              bool removeLocalCopy, int endOfLine, int fileTimeMode,
                              int unchangedFileAnswer, bool readOnly, const std::string& mergeTool,
                              const std::string& mergeToolArguments, bool& cancelled,
                              std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    const int status =
        ResolveProjectFiles(projectPath, localFolder, recursive, kOperationCheckingIn, false,
                            serverPaths, localPaths, cancelled, message);
    if (status != kStatusSuccess) {
        return status;
    }
    return CheckInItems(serverPaths, localPaths, keepCheckedOut, comment, endOfLine, fileTimeMode,
                        unchangedFileAnswer, readOnly, removeLocalCopy, mergeTool,
                        mergeToolArguments, cancelled, message, results);
}

int CQSTPluginEngine::DoCheckIn(const std::vector<std::string>& serverPaths,
                                const std::vector<std::string>& localPaths, bool keepCheckedOut,
                                const std::string& comment, int endOfLine, int fileTimeMode,
                                int unchangedFileAnswer, bool readOnly, bool removeLocalCopy,
                                const std::string& mergeTool, const std::string& mergeToolArguments,
                                bool& cancelled, std::string& message,
                                COperationResultItemArray& results) {
    if (serverPaths.empty()) {
        message = kTextCompleted;
        ReportStatus("Checking in files...: ", message, kLineInformation);
        return kStatusSuccess;
    }
    if (localPaths.size() != serverPaths.size()) {
        message = "The lists of server paths and local paths differ in length";
        ReportStatus({}, kTextSummary + message, kLineFailure);
        return kStatusGeneralError;
    }
    const CListRun run(*this, message, results);

    // 1. Local checks.
    SetSubRange(0, 5);
    StepProgress(5, 10);
    CServerFileInfoArray infos;
    CServerFileStatusArray states;
    std::vector<std::size_t> collected;  // into the argument lists
    for (std::size_t i = 0; i < serverPaths.size(); ++i) {
        COperationResultItem record;
        record.itemName = serverPaths[i];
        const std::string& local = localPaths[i];
        const std::uint32_t attributes = GetLocalFileAttributes(local);
        if (attributes == platform::kInvalidAttributes) {
            record.status = kStatusLocalFileMissing;
            record.message = local + " not found";
            ReportStatus("Checking in " + serverPaths[i] + " ...", record.message, kLineFailure);
        } else if ((attributes & platform::kAttributeDirectory) != 0) {
            record.status = kStatusFolderInTheWay;
            record.message = "a folder with the name " + local + " already exists";
            ReportStatus("Checking in " + serverPaths[i] + "...", record.message, kLineFailure);
        } else {
            CServerFileInfo info;
            info.path = serverPaths[i];
            info.secondRequestFlag = true;
            infos.push_back(std::move(info));
            CServerFileStatus state;
            state.path = serverPaths[i];
            state.requestFlag = true;
            states.push_back(std::move(state));
            collected.push_back(i);
        }
        results.push_back(std::move(record));
    }
    if (collected.empty()) {
        FinishProgress();
        return kStatusSuccess;
    }

    // 2. What the server says of each file.
    int status = GetFilesInfoInBatches(infos, endOfLine, cancelled, message, 5, 10, false);
    if (!cancelled && status == kStatusSuccess) {
        status = Core().Requests().GetFilesStatus(states, cancelled, message);
    }
    if (cancelled) {
        return run.Abort(CEngineCore::Canceled(message), kTextSummary);
    }
    if (status != kStatusSuccess) {
        return run.Abort(status, kTextSummary);
    }
    StepProgress(10, 15);

    // 3. Per-file decisions.
    std::vector<CCheckInFileItem> checkIns;
    std::vector<CCheckInFile> checkInFiles;
    std::vector<CUndoCheckOutItem> undos;
    std::vector<CCheckInFile> undoFiles;
    CFileResultRecordArray kept;
    int unchangedAnswer = unchangedFileAnswer;
    int unchangedApplyAll = 0;
    int continueAnswer = kAnswerAsk;
    int continueApplyAll = 0;
    for (std::size_t k = 0; k < collected.size(); ++k) {
        const std::size_t i = collected[k];
        const CServerFileInfo& info = infos[k];
        const CServerFileStatus& state = states[k];
        const std::string& path = serverPaths[i];
        const std::string& local = localPaths[i];
        COperationResultItem& record = run.Record(i);
        if (info.itemStatus != kStatusSuccess) {
            record.status = info.itemStatus;
            record.message = info.itemMessage;
            ReportStatus({}, "Checking in " + path + " ...: " + info.itemMessage, kLineFailure);
            continue;
        }
        if (!state.checkedOutByMe) {
            record.status = kStatusNotCheckedOutByUser;
            record.message = path + " has not been checked out by you";
            ReportStatus("Checking in " + path + " file...", record.message, kLineFailure);
            continue;
        }
        std::string project;
        std::string name;
        SplitProjectPath(path, project, name);
        if (!state.checkOutProject.empty()) {
            int choice = continueAnswer;
            if (choice == kAnswerAsk) {
                AskContinueSlot(kContinueAskedByCheckIn, choice, continueApplyAll,
                    "File " + name + " is checked out to project " + state.checkOutProject +
                        ", and you are in " + project + ", continue?");
            }
            if (choice != kAnswerYes && choice != kAnswerNo) {
                return run.Abort(CEngineCore::Canceled(message), kTextSummary);
            }
            continueAnswer = continueApplyAll != 0 ? choice : kAnswerAsk;
            if (choice == kAnswerNo) {
                continue;
            }
        }
        std::int32_t version = info.version;

        // The server version moved on: merge it into the working file first.
        const auto latest = static_cast<std::uint32_t>(state.value2);
        const auto mine = static_cast<std::uint32_t>(state.value1);
        if (latest > mine) {
            const std::string& folder = GetTempFolder();
            if (folder.empty()) {
                record.status = kStatusTempFolderUnavailable;
                record.message = kTextTempFolderUnavailable;
                ReportStatus("Checking in " + path + " ...", record.message, kLineFailure);
                continue;
            }
            CGetFileItemArray copies(2);
            copies[0].serverPath = path;
            copies[0].localPath = MergeCopyName(folder, "CheckinMergeFile1", k);
            copies[0].version = state.value2;
            copies[1].serverPath = path;
            copies[1].localPath = MergeCopyName(folder, "CheckinMergeFile2", k);
            copies[1].version = state.value1;
            const auto dropCopies = [&copies] {
                for (const CGetFileItem& copy : copies) {
                    ForceDeleteLocalFile(copy.localPath);
                }
            };
            status = Core().Requests().GetFileWithProgress(copies, endOfLine, fileTimeMode,
                                                           cancelled, message);
            if (cancelled || status != kStatusSuccess) {
                dropCopies();
                if (cancelled) {
                    status = CEngineCore::Canceled(message);
                }
                record.status = status;
                record.message = message;
                ReportStatus("Checking in " + path + " ...", message, kLineFailure);
                return run.Abort(status, kTextSummary);
            }
            const CGetFileItem* failed = copies[0].resultCode != kStatusSuccess   ? &copies[0]
                                         : copies[1].resultCode != kStatusSuccess ? &copies[1]
                                                                                  : nullptr;
            if (failed != nullptr) {
                record.status = failed->resultCode;
                record.message = failed->resultMessage;
                dropCopies();
                ReportStatus("Checking in " + path + " ...", record.message, kLineFailure);
                continue;
            }
            std::string mergeMessage;
            const int merged = RunMergeTool(
                mergeTool, mergeToolArguments, copies[1].localPath, copies[0].localPath, local,
                local, mergeMessage,
                "File : " + path + " Version : " + std::to_string(state.value2), "File : " + local);
            dropCopies();
            // The next read of the working file sees what the tool wrote.
            TryStoreDiscardFile(local);
            if (merged != kStatusSuccess) {
                record.status = merged;
                record.message = mergeMessage;
                ReportStatus("Checking in " + path + " ...", mergeMessage, kLineFailure);
                continue;
            }
            version = state.value2;
        }

        if (!LocalFileMatchesDigest(local, info.digest)) {
            CCheckInFileItem item;
            item.serverPath = path;
            item.localPath = local;
            item.size = GetLocalFileSize(local);
            checkIns.push_back(std::move(item));
            checkInFiles.push_back({i, version});
            continue;
        }
        int choice = unchangedAnswer;
        if (choice == kAnswerAsk) {
            PromptCheckinOrUndoUnchangedFile(
                choice, unchangedApplyAll,
                "File " + local +
                    " has not been changed.\nDo you want to create a new version of the file on "
                    "server?");
        }
        if (choice != kAnswerYes && choice != kAnswerNo) {
            return run.Abort(CEngineCore::Canceled(message), kTextSummary);
        }
        unchangedAnswer = unchangedApplyAll != 0 ? choice : unchangedFileAnswer;
        if (choice == kAnswerYes) {
            CCheckInFileItem item;
            item.serverPath = path;
            item.localPath = local;
            item.noBody = 1;
            item.size = 0;
            checkIns.push_back(std::move(item));
            checkInFiles.push_back({i, version});
        } else if (keepCheckedOut) {
            SetLocalFileReadOnly(local, false);
            AppendFileResult(path, local, version, version, true, true, GetLocalFileTime(local),
                             false, platform::COleDateTime::GetCurrentTime(), kept);
        } else {
            CUndoCheckOutItem undo;
            undo.serverPath = path;
            undo.number2 = kStatusGeneralError;
            undo.text2 = kTextNotAnswered;
            undos.push_back(std::move(undo));
            undoFiles.push_back({i, version});
        }
    }

    // 4. The undo of unchanged files that are not checked in.
    StepProgress(15, 45);
    bool runCancelled = false;
    if (!undos.empty()) {
        bool requestDone = false;
        status = Core().Requests().UndoCheckOut(undos, requestDone, cancelled, message);
        if (status != kStatusSuccess) {
            if (cancelled) {
                status = CEngineCore::Canceled(message);
            }
            for (const CCheckInFile& file : undoFiles) {
                run.SetOutcome(file.index, status, message);
            }
            return run.Abort(status, "Undoing check out files ... : ");
        }
        // The server released the files; that is recorded below even after a cancel.
        runCancelled = cancelled;
    }

    // 5. The check-in (not after a cancel).
    StepProgress(45, 100);
    int checkInStatus = kStatusSuccess;
    std::string checkInMessage;
    if (!checkIns.empty() && !runCancelled) {
        bool requestDone = false;
        checkInStatus = Core().Requests().CheckInFiles(checkIns, endOfLine, keepCheckedOut, comment,
                                                       requestDone, cancelled, message);
        if (cancelled && checkInStatus != kStatusSuccess) {
            checkInStatus = CEngineCore::Canceled(message);
        }
        runCancelled = runCancelled || cancelled;
        if (checkInStatus != kStatusSuccess) {
            // Without the request's reply no file can count as checked in.
            checkInMessage = message;
            for (const CCheckInFile& file : checkInFiles) {
                run.SetOutcome(file.index, checkInStatus, checkInMessage);
            }
            checkIns.clear();
            checkInFiles.clear();
        }
    } else if (runCancelled) {
        for (const CCheckInFile& file : checkInFiles) {
            run.SetOutcome(file.index, kStatusCanceledByUser, kTextCanceled);
        }
        checkIns.clear();
        checkInFiles.clear();
    }

    // 6. Local copies and the cache.
    if (!kept.empty() || !undos.empty() || !checkIns.empty()) {
        std::string cacheMessage;
        LockAndReloadCache(cacheMessage);
        UpdateCachedFileItems(kept, m_cache);
        const auto finish = [&](const std::string& path, const std::string& local,
                                std::int32_t version, bool releases) {
            bool removed = false;
            if (releases && removeLocalCopy) {
                ForceDeleteLocalFile(local);
                removed = true;
            } else if (releases) {
                SetLocalFileReadOnly(local, readOnly);
            }
            const platform::COleDateTime fileTime =
                removed ? platform::COleDateTime::GetCurrentTime() : GetLocalFileTime(local);
            UpdateCachedFileItem(MakeFileResult(path, local, version, removed ? 0 : version, true,
                                                true, fileTime, false, {}),
                                 m_cache);
        };
        for (std::size_t n = 0; n < undos.size(); ++n) {
            const CUndoCheckOutItem& undo = undos[n];
            const CCheckInFile& file = undoFiles[n];
            run.SetOutcome(file.index, undo.number2, undo.text2);
            ReportStatus("Undoing check out " + undo.serverPath + " ...", undo.text2,
                         LineKind(undo.number2));
            if (undo.number2 != kStatusSuccess) {
                continue;
            }
            EnsureItemInCache(undo.serverPath, m_cache);
            Core().UpdateCachedItemState(undo.serverPath, undo.number1, undo.date, undo.text1,
                                         file.version);
            finish(undo.serverPath, localPaths[file.index], file.version, true);
        }
        for (std::size_t n = 0; n < checkIns.size(); ++n) {
            const CCheckInFileItem& item = checkIns[n];
            const CCheckInFile& file = checkInFiles[n];
            run.SetOutcome(file.index, item.status, item.message);
            if (item.status != kStatusSuccess) {
                continue;
            }
            EnsureItemInCache(item.serverPath, m_cache);
            Core().UpdateCachedItemState(item.serverPath, item.number2, item.date, item.text1,
                                         item.number1);
            finish(item.serverPath, item.localPath, item.number1, !keepCheckedOut);
        }
        SaveAndCloseCache(cacheMessage);
    }

    FinishProgress();
    if (checkInStatus != kStatusSuccess) {
        message = checkInMessage;
        ReportStatus({}, kTextSummary + message, kLineFailure);
        return checkInStatus;
    }
    if (runCancelled) {
        return run.End(CEngineCore::Canceled(message), kTextSummary);
    }
    return kStatusSuccess;
}

}  // namespace qst
