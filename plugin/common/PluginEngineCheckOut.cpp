// Check out in the plug-in engine: the server's state of every file (68), which local
// copies already equal the server version (67), the questions about files checked out
// elsewhere and writable local copies, the check-out itself (72 with its bodies, in batches
// of 500), then writable local copies with their file times and the new state in the cache.
//
// A question answered with Cancel ends the run with 30016 before the check-out request goes
// out, so a cancelled run has reserved nothing. When a later batch of the request fails, the
// batches the server already answered are still written to the cache, since those files are
// checked out on the server whatever happens next; every file the server did not answer
// carries the failure in its result.

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

constexpr char kTextFailureSummary[] = "Checking out files ...: ";

// The version the local copy has after the run: the server version when it is fetched or
// already equal, -1 when a writable copy is left in place or nothing is fetched.
struct CVersionEntry {
    std::int32_t localVersion = -1;
    std::int32_t serverVersion = -1;
};

}  // namespace

int CQSTPluginEngine::CheckOutItems(const std::vector<std::string>& serverPaths,
                                    const std::vector<std::string>& localPaths,
                                    const std::string& comment, bool dontGetLocalCopy,
                                    int writableFileAnswer, int endOfLine, int fileTimeMode,
                                    bool& cancelled, std::string& message,
                                    COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const int status =
        DoCheckOut(serverPaths, localPaths, comment, dontGetLocalCopy, writableFileAnswer,
                   endOfLine, fileTimeMode, cancelled, message, results);
    DiscardCachedFiles(localPaths);
    return status;
}

int CQSTPluginEngine::CheckOut(const std::string& projectPath, const std::string& localFolder,
                               const std::string& comment, bool dontGetLocalCopy, bool recursive,
                               int writableFileAnswer, int endOfLine, int fileTimeMode,
                               bool& cancelled, std::string& message,
                               COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    const int status =
        ResolveProjectFiles(projectPath, localFolder, recursive, kOperationCheckingOut, true,
                            serverPaths, localPaths, cancelled, message);
    if (status != kStatusSuccess) {
        return status;
    }
    return CheckOutItems(serverPaths, localPaths, comment, dontGetLocalCopy, writableFileAnswer,
                         endOfLine, fileTimeMode, cancelled, message, results);
}

int CQSTPluginEngine::DoCheckOut(const std::vector<std::string>& serverPaths,
                                 const std::vector<std::string>& localPaths,
                                 const std::string& comment, bool dontGetLocalCopy,
                                 int writableFileAnswer, int endOfLine, int fileTimeMode,
                                 bool& cancelled, std::string& message,
                                 COperationResultItemArray& results) {
    if (serverPaths.empty()) {
        message = kTextCompleted;
        ReportStatus("Checking out files...: ", message, kLineInformation);
        return kStatusSuccess;
    }
    if (localPaths.size() != serverPaths.size()) {
        message = "The lists of server paths and local paths differ in length";
        ReportStatus({}, kTextFailureSummary + message, kLineFailure);
        return kStatusGeneralError;
    }
    const CListRun run(*this, message, results);

    // 1. The server's state of every file.
    SetSubRange(0, 5);
    StepProgress(5, 10);
    CServerFileStatusArray states;
    for (const std::string& path : serverPaths) {
        COperationResultItem record;
        record.itemName = path;
        results.push_back(std::move(record));
        CServerFileStatus state;
        state.path = path;
        state.requestFlag = false;
        states.push_back(std::move(state));
    }
    int status = Core().Requests().GetFilesStatus(states, cancelled, message);
    if (cancelled) {
        return run.Abort(CEngineCore::Canceled(message), kTextFailureSummary);
    }
    if (status != kStatusSuccess) {
        return run.Abort(status, kTextFailureSummary);
    }

    // 2. The files that can be checked out, with the questions about those checked out to
    // another location.
    CServerFileInfoArray infos;
    std::vector<std::size_t> infoIndex;  // into the argument lists
    std::vector<bool> localExists;
    int continueAnswer = kAnswerAsk;
    int continueApplyAll = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const CServerFileStatus& state = states[i];
        const std::string& path = serverPaths[i];
        const std::string& local = localPaths[i];
        COperationResultItem& record = run.Record(i);
        if (!state.exists) {
            record.status = kStatusProjectNotFound;
            record.message = path + " not found";
            ReportStatus("Checking out file " + path + "...", record.message, kLineFailure);
            continue;
        }
        if (state.checkedOutByMe && state.checkOutProject.empty()) {
            record.status = kStatusAlreadyCheckedOut;
            record.message = "You currently have file " + path + " checked out";
            SetLocalFileReadOnly(local, false);
            ReportStatus("Checking out file " + path + "...", record.message, kLineFailure);
            continue;
        }
        if (state.checkedOutByMe) {
            int choice = continueAnswer;
            if (choice == kAnswerAsk) {
                Core().Prompts().AskContinueCheckedOutFile(
                    kContinueAskedByCheckOut, choice, continueApplyAll,
                    "You already have file " + path +
                        " checked out to another location, continue?");
            }
            if (choice != kAnswerYes && choice != kAnswerNo) {
                return run.Abort(CEngineCore::Canceled(message), kTextFailureSummary);
            }
            continueAnswer = continueApplyAll != 0 ? choice : kAnswerAsk;
            if (choice == kAnswerNo) {
                continue;
            }
        }
        const std::uint32_t attributes = GetLocalFileAttributes(local);
        const bool exists = attributes != platform::kInvalidAttributes;
        if (exists && (attributes & platform::kAttributeDirectory) != 0) {
            record.status = kStatusFolderInTheWay;
            record.message = " a folder with the name " + local + " already exists";
            ReportStatus("Checking out " + path + "...", record.message, kLineFailure);
            continue;
        }
        CServerFileInfo info;
        info.path = path;
        info.firstRequestFlag = !exists;
        info.secondRequestFlag = exists;
        infos.push_back(std::move(info));
        infoIndex.push_back(i);
        localExists.push_back(exists);
    }

    StepProgress(10, 20);
    if (infos.empty()) {
        FinishProgress();
        return kStatusSuccess;
    }

    // 3. The check-out items: which bodies to fetch, and what each local copy will be.
    std::vector<CCheckOutFileItem> items;
    std::vector<std::size_t> itemIndex;  // into the argument lists
    std::vector<CVersionEntry> versions;
    const auto collect = [&](std::size_t i, bool getBody, std::int32_t size,
                             CVersionEntry version) {
        const std::string folder = LocalFolderOf(localPaths[i]);
        if (CreateLocalFolderPath(folder) != kStatusSuccess) {
            COperationResultItem& record = run.Record(i);
            record.status = kStatusCreateFolderFailed;
            record.message = "Failed to create Folder " + folder;
            if (dontGetLocalCopy) {
                ReportStatus({}, "Getting " + serverPaths[i] + " ... : " + record.message,
                             kLineFailure);
            } else {
                ReportStatus("Checking out " + serverPaths[i] + " file...", record.message,
                             kLineFailure);
            }
            return;
        }
        CCheckOutFileItem item;
        item.serverPath = serverPaths[i];
        item.localPath = localPaths[i];
        item.getLocalCopy = getBody ? 1 : 0;
        item.size = size;
        // Until the server answers for the file it is not checked out.
        item.status = kStatusGeneralError;
        item.message = kTextNotAnswered;
        items.push_back(std::move(item));
        itemIndex.push_back(i);
        versions.push_back(version);
    };
    if (dontGetLocalCopy) {
        for (std::size_t k = 0; k < infos.size(); ++k) {
            collect(infoIndex[k], false, 0, {});
        }
    } else {
        status = GetFilesInfoInBatches(infos, endOfLine, cancelled, message, 10, 20, false);
        if (cancelled) {
            return run.Abort(CEngineCore::Canceled(message), kTextFailureSummary);
        }
        if (status != kStatusSuccess) {
            return run.Abort(status, kTextFailureSummary);
        }
        int writableAnswer = writableFileAnswer;
        int applyAll = 0;
        for (std::size_t k = 0; k < infos.size(); ++k) {
            const CServerFileInfo& info = infos[k];
            const std::size_t i = infoIndex[k];
            const std::string& local = localPaths[i];
            if (info.itemStatus != kStatusSuccess) {
                run.SetOutcome(i, info.itemStatus, info.itemMessage);
                ReportStatus({}, "Checking out " + serverPaths[i] + " ...: " + info.itemMessage,
                             kLineFailure);
                continue;
            }
            const CVersionEntry fetched{info.version, info.version};
            if (!localExists[k]) {
                collect(i, true, info.replyNumber, fetched);
                continue;
            }
            if (LocalFileMatchesDigest(local, info.digest)) {
                collect(i, false, info.replyNumber, fetched);
                continue;
            }
            if (IsLocalFileReadOnly(local)) {
                collect(i, true, info.replyNumber, fetched);
                continue;
            }
            int choice = writableAnswer;
            if (choice == kAnswerAsk) {
                Core().Prompts().AskLeaveOrReplaceWritableFile(
                    choice, applyAll, false,
                    "Your working folder contains a writable copy of " + local + ".");
            }
            if (choice != kAnswerYes && choice != kAnswerNo && choice != kAnswerMerge) {
                return run.Abort(CEngineCore::Canceled(message), kTextFailureSummary);
            }
            writableAnswer = applyAll != 0 ? choice : writableFileAnswer;
            if (choice == kAnswerYes) {
                collect(i, true, info.replyNumber, fetched);
            } else {
                collect(i, false, info.replyNumber, {-1, info.version});
            }
        }
    }

    // 4. The check-out request, in batches of at most 500 over 20 to 85.
    StepProgress(20, 85);
    int requestStatus = kStatusSuccess;
    std::string requestMessage;
    for (const CBatchPlan& batch : PlanBatches(items.size(), 20, 85)) {
        SetSubRange(batch.low, batch.high);
        std::vector<CCheckOutFileItem> part(items.begin() + static_cast<long>(batch.begin),
                                            items.begin() + static_cast<long>(batch.end));
        int batchStatus = Core().Requests().CheckOutFiles(part, comment, endOfLine, fileTimeMode,
                                                          cancelled, message);
        std::move(part.begin(), part.end(), items.begin() + static_cast<long>(batch.begin));
        if (cancelled) {
            batchStatus = CEngineCore::Canceled(message);
        }
        if (batchStatus != kStatusSuccess) {
            requestStatus = batchStatus;
            requestMessage = message;
            break;
        }
        SetProgressPercent(batch.high);
    }
    if (requestStatus != kStatusSuccess) {
        ReportStatus({}, kTextFailureSummary + requestMessage, kLineFailure);
        for (CCheckOutFileItem& item : items) {
            if (item.message == kTextNotAnswered && item.status == kStatusGeneralError) {
                item.status = requestStatus;
                item.message = requestMessage;
            }
        }
    }

    // 5. Local copies and the cache, for every file the server checked out.
    StepProgress(85, 100);
    std::string cacheMessage;
    if (!items.empty()) {
        LockAndReloadCache(cacheMessage);
    }
    for (std::size_t n = 0; n < items.size(); ++n) {
        const CCheckOutFileItem& item = items[n];
        run.SetOutcome(itemIndex[n], item.status, item.message);
        if (item.status != kStatusSuccess) {
            continue;
        }
        if (dontGetLocalCopy) {
            if (LocalFileExists(item.localPath)) {
                SetLocalFileReadOnly(item.localPath, false);
            }
        } else {
            SetLocalFileReadOnly(item.localPath, false);
            if (item.getLocalCopy != 0) {
                const platform::COleDateTime fileTime = ApplyFileTimeOption(
                    item.localPath, ToFileTime(item.date3), ToFileTime(item.date2), fileTimeMode);
                const std::int32_t localVersion = versions[n].localVersion;
                UpdateCachedFileItem(
                    MakeFileResult(item.serverPath, item.localPath, item.number1,
                                   localVersion == 0 ? item.number1 : localVersion, true, true,
                                   fileTime, fileTimeMode == kFileTimeCheckIn, item.date2),
                    m_cache);
            }
        }
        EnsureItemInCache(item.serverPath, m_cache);
        SetCachedCheckOutFolder(item.serverPath, LocalFolderOf(item.localPath), m_cache);
        Core().UpdateCachedItemState(item.serverPath, item.number2, item.date1, item.text1,
                                     item.number1);
    }
    if (!items.empty()) {
        SaveAndCloseCache(cacheMessage);
    }
    FinishProgress();
    if (requestStatus != kStatusSuccess) {
        message = requestMessage;
    }
    return requestStatus;
}

}  // namespace qst
