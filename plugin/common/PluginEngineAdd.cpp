// Adding files and folders in the plug-in engine: local checks of each file, the server's
// check of each name (66), the deleted copies (recovered with 7, or purged with 32 and added
// anew), the add itself (the bodies, then 40), and the cache entries of the new files. Also
// the test of whether local copies equal the latest server versions.
//
// A deleted copy of a file is never purged without the user's or the caller's word: adding
// a folder asks about it as adding files does, since a purge destroys the deleted file's
// history for good. A question answered with Cancel ends the run with 30016 before anything
// more is sent, also the purges and recoveries already decided.

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

constexpr std::size_t kMaxLocalPathLength = 260;
constexpr char kTextAddSummary[] = "Adding files... :";

}  // namespace

int CQSTPluginEngine::AddFiles(const std::vector<std::string>& localPaths,
                               const std::vector<std::string>& serverPaths,
                               const std::vector<std::int32_t>& typeCodes, bool makeReadOnly,
                               int storeLatestOnly, int endOfLine, int deletedCopyAnswer,
                               const std::string& comment, bool& cancelled, std::string& message,
                               COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const int status =
        DoAddFiles(localPaths, serverPaths, typeCodes, makeReadOnly, storeLatestOnly, endOfLine,
                   deletedCopyAnswer, comment, cancelled, message, results);
    DiscardCachedFiles(localPaths);
    return status;
}

int CQSTPluginEngine::DoAddFiles(const std::vector<std::string>& localPaths,
                                 const std::vector<std::string>& serverPaths,
                                 const std::vector<std::int32_t>& typeCodes, bool makeReadOnly,
                                 int storeLatestOnly, int endOfLine, int deletedCopyAnswer,
                                 const std::string& comment, bool& cancelled, std::string& message,
                                 COperationResultItemArray& results) {
    if (localPaths.empty()) {
        message = kTextCompleted;
        ReportStatus("Adding files...: ", message, kLineInformation);
        return kStatusSuccess;
    }
    if (serverPaths.size() != localPaths.size() || typeCodes.size() != localPaths.size()) {
        message = "The lists of local paths, server paths and type codes differ in length";
        ReportStatus({}, kTextAddSummary + message, kLineFailure);
        return kStatusGeneralError;
    }
    const auto endRun = [&](int status) {
        FinishProgress();
        return status;
    };
    SetSubRange(0, 5);
    StepProgress(5, 10);

    // 1. Local checks.
    const CListRun run(*this, message, results);
    // Unlike CListRun::Abort, the failure line goes out before the progress ends.
    const auto abortRun = [&](int status) {
        ReportStatus({}, kTextAddSummary + message, kLineFailure);
        run.MarkUnsent(status);
        return endRun(status);
    };
    std::vector<std::size_t> candidates;  // into the argument lists
    CItemExistsEntryArray checks;
    for (std::size_t i = 0; i < localPaths.size(); ++i) {
        COperationResultItem record;
        record.itemName = serverPaths[i];
        const std::string& local = localPaths[i];
        // A path too long for the file layer is not looked at.
        const std::uint32_t attributes =
            local.size() >= kMaxLocalPathLength ? 0 : GetLocalFileAttributes(local);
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
        if (record.status != kStatusSuccess) {
            ReportStatus("Adding " + local + "...", record.message, kLineFailure);
        } else {
            candidates.push_back(i);
            CItemExistsEntry check;
            check.path = serverPaths[i];
            checks.push_back(std::move(check));
        }
        results.push_back(std::move(record));
    }

    // 2. The server's word on each name; sent also when no file is left, as it always was.
    int status = Core().Requests().CheckItemsExist(checks, cancelled, message);
    if (cancelled || status != kStatusSuccess) {
        return abortRun(EndRequest(status, cancelled, message));
    }

    // 3. What becomes of each candidate.
    StepProgress(10, 15);
    const auto addItem = [&](std::size_t i) {
        CAddFileItem item;
        item.serverPath = serverPaths[i];
        item.localPath = localPaths[i];
        item.option1 = typeCodes[i];
        item.option2 = storeLatestOnly;
        item.size = GetLocalFileSize(localPaths[i]);
        item.status = kStatusGeneralError;
        item.message = kTextNotAnswered;
        return item;
    };
    std::vector<CAddFileItem> adds;
    std::vector<std::size_t> addIndex;
    CItemResultArray purges;
    std::vector<std::size_t> purgeIndex;
    CRecoverItemArray recovers;
    std::vector<std::size_t> recoverIndex;
    int answer = deletedCopyAnswer;
    int applyAll = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const std::size_t i = candidates[k];
        const CItemExistsEntry& check = checks[k];
        COperationResultItem& record = run.Record(i);
        const std::string& local = localPaths[i];
        if (check.exists && !check.deletedCopy) {
            record.status = kStatusNameTaken;
            record.message = "A file with the name " + serverPaths[i] +
                             " already exist. The file can not be added";
            ReportStatus({}, "Adding " + local + "... : " + record.message, kLineFailure);
        } else if (check.exists) {
            int choice = answer;
            if (choice == kAnswerAsk) {
                PromptRecoverOrPurgeDeletedCopy(
                    choice, applyAll,
                    "A deleted copy of this " + serverPaths[i] +
                        " file already exists in this project.\r\nDo you want to recover the "
                        "existing file?");
            }
            if (choice != kAnswerYes && choice != kAnswerNo) {
                return abortRun(CEngineCore::Canceled(message));
            }
            if (choice == kAnswerNo) {
                CItemResult purge;
                purge.path = serverPaths[i];
                purge.status = kStatusGeneralError;
                purge.message = kTextNotAnswered;
                purges.push_back(std::move(purge));
                purgeIndex.push_back(i);
            } else {
                CRecoverItem recover;
                recover.path = serverPaths[i];
                recovers.push_back(std::move(recover));
                recoverIndex.push_back(i);
            }
            answer = applyAll != 0 ? choice : deletedCopyAnswer;
        } else if (check.typeExcluded) {
            record.status = kStatusFileTypeExcluded;
            record.message = "The file type have been excluded in server";
            ReportStatus({}, "Adding " + local + "... : " + record.message, kLineFailure);
        } else {
            adds.push_back(addItem(i));
            addIndex.push_back(i);
        }
    }

    // 4. Purges of the deleted copies to be replaced.
    StepProgress(15, 25);
    if (!purges.empty()) {
        status = Core().Requests().Purge(purges, cancelled, message);
        if (cancelled || status != kStatusSuccess) {
            status = EndRequest(status, cancelled, message);
            ReportStatus("Purging files...", message, kLineFailure);
            run.MarkUnsent(status);
            return endRun(status);
        }
        for (std::size_t n = 0; n < purges.size(); ++n) {
            const CItemResult& purge = purges[n];
            const std::size_t i = purgeIndex[n];
            run.SetOutcome(i, purge.status, purge.message);
            ReportStatus("Purging " + purge.path + "...", purge.message, LineKind(purge.status));
            if (purge.status == kStatusSuccess) {
                adds.push_back(addItem(i));
                addIndex.push_back(i);
            }
        }
    }

    // 5. Recoveries: the server copy stands for the file, and the cache learns it.
    StepProgress(25, 35);
    if (!recovers.empty()) {
        status = Core().Requests().Recover(recovers, cancelled, message);
        if (cancelled || status != kStatusSuccess) {
            status = EndRequest(status, cancelled, message);
            ReportStatus("Recovering files...", message, kLineFailure);
            run.MarkUnsent(status);
            return endRun(status);
        }
        CServerFileInfoArray infos;
        for (const CRecoverItem& recover : recovers) {
            CServerFileInfo info;
            info.path = recover.path;
            infos.push_back(std::move(info));
        }
        status = GetFilesInfoInBatches(infos, endOfLine, cancelled, message, 25, 35, false);
        if (cancelled || status != kStatusSuccess) {
            status = EndRequest(status, cancelled, message);
            ReportStatus({}, "Recovering files... : " + message, kLineFailure);
            // The server has answered for the recoveries; the adds never went out.
            run.MarkUnsent(status);
            for (std::size_t n = 0; n < recovers.size(); ++n) {
                run.SetOutcome(recoverIndex[n], recovers[n].number, recovers[n].text);
            }
            return endRun(status);
        }
        std::string cacheMessage;
        LockAndReloadCache(cacheMessage);
        for (std::size_t n = 0; n < recovers.size(); ++n) {
            const CRecoverItem& recover = recovers[n];
            const std::size_t i = recoverIndex[n];
            run.SetOutcome(i, recover.number, recover.text);
            ReportStatus("Recovering " + recover.path + "...", recover.text,
                         LineKind(recover.number));
            if (recover.number != kStatusSuccess) {
                continue;
            }
            EnsureItemInCache(recover.path, m_cache);
            std::string project;
            std::string name;
            SplitProjectPath(recover.path, project, name);
            CFileItemInfo cached = m_cache.GetItem(project, name);
            cached.date = recover.date;
            cached.date.SetStatus(platform::COleDateTime::valid);
            cached.remoteVersion = infos[n].version;
            m_cache.UpdateItem(project, name, cached);
        }
        SaveAndCloseCache(cacheMessage);
    }

    // 6. The add request.
    StepProgress(35, 95);
    if (adds.empty()) {
        return endRun(kStatusSuccess);
    }
    bool requestDone = false;
    status = Core().Requests().AddFiles(adds, comment, endOfLine, requestDone, cancelled, message);
    StepProgress(95, 100);
    const bool addCancelled = cancelled;
    if (status != kStatusSuccess && (!requestDone || cancelled)) {
        status = EndRequest(status, cancelled, message);
        // Nothing was registered: every file of the request carries the failure.
        for (std::size_t i : addIndex) {
            run.SetOutcome(i, status, message);
        }
        ReportStatus({}, "Adding files... : " + message, kLineFailure);
        return endRun(status);
    }

    // 7. The cache learns every added file.
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    for (std::size_t n = 0; n < adds.size(); ++n) {
        const CAddFileItem& item = adds[n];
        run.SetOutcome(addIndex[n], item.status, item.message);
        if (item.status != kStatusSuccess) {
            continue;
        }
        if (makeReadOnly &&
            GetLocalFileAttributes(item.localPath) != platform::kInvalidAttributes) {
            SetLocalFileReadOnly(item.localPath, true);
        }
        EnsureItemInCache(item.serverPath, m_cache);
        std::string project;
        std::string name;
        SplitProjectPath(item.serverPath, project, name);
        CFileItemInfo cached = m_cache.GetItem(project, name);
        std::string folder;
        std::string fileName;
        SplitLocalPath(item.localPath, folder, fileName);
        const std::string workingFolder = m_cache.GetWorkingFolder(project);
        if (!workingFolder.empty() &&
            WithoutTrailingSlashes(workingFolder) == WithoutTrailingSlashes(folder)) {
            cached.localVersion = 1;
            cached.localCopyTime = GetLocalFileTime(item.localPath);
        }
        cached.date = item.date;
        cached.remoteVersion = 1;
        m_cache.UpdateItem(project, name, cached);
    }
    SaveAndCloseCache(cacheMessage);
    if (addCancelled || status != kStatusSuccess) {
        status = EndRequest(status, addCancelled, message);
        ReportStatus({}, "Adding files... : " + message, kLineFailure);
    }
    return endRun(status);
}

int CQSTPluginEngine::AddFolder(const std::string& parentProject, const std::string& localFolder,
                                const std::string& comment, bool recursive, int storeLatestOnly,
                                bool makeReadOnly, int endOfLine, std::int32_t typeCode,
                                bool& cancelled, std::string& message,
                                COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const std::string folder = WithoutTrailingSlashes(localFolder);
    if (!IsLocalDirectory(folder)) {
        message = "Local folder not found";
        ReportStatus({}, "Adding Folder ... : " + message, kLineFailure);
        return kStatusLocalFolderNotFound;
    }
    std::string parent;
    std::string name;
    SplitLocalPath(folder, parent, name);
    // The folder's name becomes a project name: one step, no separators.
    if (!IsValidCachedName(name)) {
        message = "Invalid project name: " + name;
        ReportStatus({}, "Adding Folder ... : " + message, kLineFailure);
        return kStatusInvalidProjectName;
    }
    const std::string projectPath = JoinProjectPath(parentProject, name);
    std::vector<std::string> localFiles;
    std::vector<std::string> serverFiles;
    std::vector<std::string> localFolders{folder};
    std::vector<std::string> projects{projectPath};
    ScanLocalFolder(folder, projectPath, recursive, localFiles, serverFiles, localFolders,
                    projects);
    int status = DoCreateProject(projects, comment, cancelled, message);
    if (status != kStatusSuccess || localFiles.empty()) {
        return status;
    }
    const std::vector<std::int32_t> typeCodes(localFiles.size(), typeCode);
    return AddFiles(localFiles, serverFiles, typeCodes, makeReadOnly, storeLatestOnly, endOfLine,
                    kAnswerAsk, comment, cancelled, message, results);
}

int CQSTPluginEngine::GetFilesCommonInfo(const std::vector<std::string>& localPaths,
                                         const std::vector<std::string>& serverPaths, int endOfLine,
                                         std::vector<std::int32_t>& sameFlags, bool& cancelled,
                                         std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const auto fail = [&](int status) {
        FinishProgress();
        ReportStatus({}, "Getting files common info...: " + message, kLineFailure);
        return status;
    };
    if (serverPaths.size() != localPaths.size()) {
        message = "The lists of local paths and server paths differ in length";
        return fail(kStatusGeneralError);
    }
    CServerFileInfoArray infos;
    for (const std::string& path : serverPaths) {
        CServerFileInfo info;
        info.path = path;
        info.secondRequestFlag = true;
        infos.push_back(std::move(info));
    }
    int status = Core().Requests().GetFilesInfo(infos, endOfLine, cancelled, message, false);
    if (cancelled) {
        return fail(CEngineCore::Canceled(message));
    }
    if (status != kStatusSuccess) {
        return fail(status);
    }
    sameFlags.assign(localPaths.size(), 0);
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].itemStatus != kStatusSuccess) {
            continue;
        }
        Digest digest{};
        std::string digestMessage;
        if (GetLocalChecksum(localPaths[i], digest, digestMessage) != kStatusSuccess) {
            message = digestMessage;
            continue;
        }
        sameFlags[i] = digest == infos[i].digest ? 1 : 0;
    }
    // The next read of these files sees the disk.
    DiscardCachedFiles(localPaths);
    return kStatusSuccess;
}

}  // namespace qst
