// Get latest version in the plug-in engine: the worker over resolved file lists, its
// entries for a project selection and for whole projects, and the question about a
// writable local copy that differs from the server version (replace, leave or merge).
//
// A run asks the server about every file (67, in batches of 500), asks for the check-out
// state of the files the user holds (68), decides per file, and fetches the bodies (38,
// in batches of 500 over the progress range 15 to 90). Each body lands through a temporary
// file that replaces the working file only when whole. What was written reaches the cache
// even when a later batch fails, so the cache never forgets a file that changed on disk.
//
// Local paths are checked before use: one that is empty (its server name could not be a
// local name), steps through "." or "..", or holds a control character fails that file
// alone. A file the user has checked out is never made read-only.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/net/IdleTimer.h"
#include "client/net/SessionFileHelpers.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

constexpr char kTextGettingFilesSpaced[] = "Getting files ... : ";
constexpr char kTextGettingFilesStatus[] = "Getting files... : ";
constexpr char kTextNoTempFolder[] = "Temp directory is not availabel";

// A file of a run with its place in the input and in the results.
struct CInfoEntry {
    std::string localPath;
    std::size_t resultIndex = 0;
    bool present = false;
};

struct CGetEntry {
    std::size_t resultIndex = 0;
    bool checkedOutByUser = false;
};

// A temporary file for a merge copy in the folder, made with O_EXCL; empty on failure.
std::string MakeMergeTempFile(const std::string& folder, const char* tag) {
    std::string pattern = folder + "/~_~" + tag + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        return {};
    }
    close(descriptor);
    return name.data();
}

}  // namespace

// ---- The writable local copy -----------------------------------------------------------

int CQSTPluginEngine::ResolveWritableLocalCopy(
    const std::string& localPath, const std::string& serverPath, const std::string& mergeTool,
    const std::string& mergeArguments, bool checkedOutByMe,
    const CServerFileStatusArray& statusList, int resetAnswer, int endOfLine, int fileTimeMode,
    CWritableCopyAnswers& answers, bool& handled, bool& cancelled, std::string& message,
    COperationResultItem& result, std::vector<CFileResultRecord>& cacheRecords) {
    handled = false;
    const auto canceled = [this, &message] {
        FinishProgress();
        return CEngineCore::Canceled(message);
    };
    if (!checkedOutByMe) {
        if (answers.writableAnswer == kAnswerAsk) {
            PromptLeaveOrReplaceWriteableFile(
                answers.writableAnswer, answers.writableApplyToAll, false,
                "Your working folder contains a writable copy of " + localPath + ".");
        }
        switch (answers.writableAnswer) {
            case kAnswerYes:
                break;
            case kAnswerNo:
            case kAnswerMerge:  // nothing to merge into a file the user does not hold
                handled = true;
                break;
            default:
                return canceled();
        }
        if (answers.writableApplyToAll == 0) {
            answers.writableAnswer = resetAnswer;
        }
        return kStatusSuccess;
    }

    if (answers.checkedOutAnswer == kAnswerAsk) {
        PromptLeaveOrReplaceWriteableFile(answers.checkedOutAnswer, answers.checkedOutApplyToAll,
                                          true, localPath + " is checked out, replace?");
    }
    const int answer = answers.checkedOutAnswer;
    if (answer != kAnswerYes && answer != kAnswerNo && answer != kAnswerMerge) {
        return canceled();
    }
    if (answers.checkedOutApplyToAll == 0) {
        answers.checkedOutAnswer = resetAnswer;
    }
    if (answer == kAnswerYes) {
        return kStatusSuccess;
    }
    handled = true;
    if (answer == kAnswerNo) {
        return kStatusSuccess;
    }

    // Merge: only when the user's version is older than the latest one.
    const CServerFileStatus* state = nullptr;
    for (const CServerFileStatus& entry : statusList) {
        if (ProjectNamesEqual(entry.path, serverPath)) {
            state = &entry;
            break;
        }
    }
    if (state == nullptr ||
        static_cast<std::uint32_t>(state->value1) >= static_cast<std::uint32_t>(state->value2)) {
        return kStatusSuccess;
    }
    const auto fail = [&](int status) {
        result.status = status;
        result.message = message;
        ReportStatus({}, "Getting " + serverPath + " ... : " + message, kLineFailure);
        return kStatusSuccess;
    };
    if (m_tempFolder.empty()) {
        message = kTextNoTempFolder;
        return fail(kStatusTempFolderUnavailable);
    }
    const std::string latestCopy = MakeMergeTempFile(m_tempFolder, "CheckinMergeFile1");
    const std::string baseCopy = MakeMergeTempFile(m_tempFolder, "CheckinMergeFile2");
    const auto removeCopies = [&] {
        for (const std::string* copy : {&latestCopy, &baseCopy}) {
            if (!copy->empty()) {
                CQSTClientSession::ForceDeleteLocalFile(*copy);
            }
        }
    };
    if (latestCopy.empty() || baseCopy.empty()) {
        removeCopies();
        message = kTextNoTempFolder;
        return fail(kStatusTempFolderUnavailable);
    }
    CGetFileItemArray copies(2);
    copies[0].serverPath = serverPath;
    copies[0].localPath = latestCopy;
    copies[0].version = state->value2;
    copies[1].serverPath = serverPath;
    copies[1].localPath = baseCopy;
    copies[1].version = state->value1;
    int status =
        Core().Requests().GetFileWithProgress(copies, endOfLine, fileTimeMode, cancelled, message);
    status = CancelIfSucceeded(status, cancelled, message);
    if (status == kStatusSuccess) {
        // A copy that did not arrive cannot be merged from.
        for (const CGetFileItem& copy : copies) {
            if (copy.resultCode != kStatusSuccess) {
                status = copy.resultCode;
                message = copy.resultMessage;
                break;
            }
        }
    }
    if (status != kStatusSuccess) {
        removeCopies();
        return fail(status);
    }
    const std::int32_t latest = state->value2;
    status = RunMergeTool(mergeTool, mergeArguments, baseCopy, latestCopy, localPath, localPath,
                          message, "File : " + serverPath + " Version : " + std::to_string(latest),
                          "File : " + localPath);
    removeCopies();
    if (status != kStatusSuccess) {
        return fail(status);
    }
    // The merged file is based on the latest version now.
    AppendFileResult(serverPath, localPath, latest, latest, true, true,
                     CQSTClientSession::GetLocalFileTime(localPath),
                     fileTimeMode == kFileTimeCheckIn, copies[0].secondDate, cacheRecords);
    return kStatusSuccess;
}

// ---- Get latest version ----------------------------------------------------------------

int CQSTPluginEngine::GetLatestVersionOfItems(const std::vector<std::string>& serverPaths,
                                              const std::vector<std::string>& localPaths,
                                              bool makeWritable, int writableAnswer, int endOfLine,
                                              int fileTimeMode, const std::string& mergeTool,
                                              const std::string& mergeArguments, bool& cancelled,
                                              std::string& message,
                                              COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const int status =
        DoGetLatestVersion(serverPaths, localPaths, makeWritable, writableAnswer, endOfLine,
                           fileTimeMode, mergeTool, mergeArguments, cancelled, message, results);
    CQSTClientSession::DiscardCachedFiles(localPaths);
    return status;
}

int CQSTPluginEngine::DoGetLatestVersion(const std::vector<std::string>& serverPaths,
                                         const std::vector<std::string>& localPaths,
                                         bool makeWritable, int writableAnswer, int endOfLine,
                                         int fileTimeMode, const std::string& mergeTool,
                                         const std::string& mergeArguments, bool& cancelled,
                                         std::string& message, COperationResultItemArray& results) {
    if (serverPaths.size() != localPaths.size()) {
        message = "The lists of server paths and local paths differ in length";
        ReportStatus({}, message, kLineFailure);
        return kStatusGeneralError;
    }
    if (serverPaths.empty()) {
        message = kTextCompleted;
        ReportStatus("Getting files...: ", kTextCompleted, kLineInformation);
        return kStatusSuccess;
    }
    StepProgress(5, 15);

    const std::size_t firstResult = results.size();
    CServerFileInfoArray infos;
    std::vector<CInfoEntry> infoEntries;
    for (std::size_t i = 0; i < serverPaths.size(); ++i) {
        const std::string& serverPath = serverPaths[i];
        const std::string& localPath = localPaths[i];
        COperationResultItem record;
        record.itemName = serverPath;
        results.push_back(record);
        COperationResultItem& result = results.back();
        std::string why;
        if (localPath.empty()) {
            why = "The name of " + serverPath + " cannot be a local file name";
        } else if (!CheckLocalTargetPath(localPath, why)) {
            // why names the path
        } else if (CQSTClientSession::IsLocalDirectory(localPath)) {
            result.status = kStatusFolderInTheWay;
            result.message = "A directory with the name " + localPath + " already exists";
            ReportStatus({}, "Getting " + serverPath + "...: " + result.message, kLineFailure);
            continue;
        }
        if (!why.empty()) {
            result.status = kStatusPathNotFound;
            result.message = why;
            ReportStatus({}, "Getting " + serverPath + "...: " + why, kLineFailure);
            continue;
        }
        const bool present = CQSTClientSession::LocalFileExists(localPath);
        CServerFileInfo info;
        info.path = serverPath;
        info.version = 0;
        info.firstRequestFlag = !present;
        info.secondRequestFlag = present;
        infos.push_back(std::move(info));
        infoEntries.push_back({localPath, firstResult + i, present});
    }

    // A run that ends early leaves no file of it reading as got.
    const auto markUnfinished = [&](int failure) {
        for (std::size_t k = firstResult; k < results.size(); ++k) {
            if (results[k].status == kStatusSuccess) {
                results[k].status = failure;
                results[k].message = message;
            }
        }
    };
    int status = GetFilesInfoInBatches(infos, endOfLine, cancelled, message, 5, 15, false);
    status = CancelIfSucceeded(status, cancelled, message);
    if (status != kStatusSuccess) {
        markUnfinished(status);
        return EndFailedGet(status, kTextGettingFilesSpaced, message);
    }

    CServerFileStatusArray statusList;
    for (std::size_t j = 0; j < infos.size(); ++j) {
        if (infos[j].checkedOutByUser && infoEntries[j].present) {
            CServerFileStatus entry;
            entry.path = infos[j].path;
            statusList.push_back(std::move(entry));
        }
    }
    if (!statusList.empty()) {
        status = Core().Requests().GetFilesStatus(statusList, cancelled, message);
        status = CancelIfSucceeded(status, cancelled, message);
        if (status != kStatusSuccess) {
            markUnfinished(status);
            return EndFailedGet(status, kTextGettingFilesStatus, message);
        }
    }

    CGetFileItemArray getList;
    std::vector<CGetEntry> getEntries;
    CFileResultRecordArray cacheRecords;
    CWritableCopyAnswers answers;
    answers.checkedOutAnswer = writableAnswer;
    answers.writableAnswer = writableAnswer;
    for (std::size_t j = 0; j < infos.size(); ++j) {
        const CServerFileInfo& info = infos[j];
        const CInfoEntry& entry = infoEntries[j];
        COperationResultItem& result = results[entry.resultIndex];
        if (info.itemStatus != kStatusSuccess) {
            result.status = info.itemStatus;
            result.message = info.itemMessage;
            ReportStatus({}, "Getting " + info.path + " ...: " + info.itemMessage, kLineFailure);
            continue;
        }
        if (entry.present) {
            if (LocalFileMatchesDigest(entry.localPath, info.digest)) {
                KeepEqualCopy(info.path, entry.localPath, info.version, info.version, true,
                              !makeWritable && !info.checkedOutByUser, cacheRecords);
                continue;
            }
            if (!CQSTClientSession::IsLocalFileReadOnly(entry.localPath)) {
                bool handled = false;
                status = ResolveWritableLocalCopy(
                    entry.localPath, info.path, mergeTool, mergeArguments, info.checkedOutByUser,
                    statusList, writableAnswer, endOfLine, fileTimeMode, answers, handled,
                    cancelled, message, result, cacheRecords);
                if (status != kStatusSuccess) {
                    // Files merged before the cancel changed on disk; the cache keeps them.
                    if (!cacheRecords.empty()) {
                        std::string cacheMessage;
                        LockAndReloadCache(cacheMessage);
                        UpdateCachedFileItems(cacheRecords, m_cache);
                        SaveAndCloseCache(cacheMessage);
                    }
                    markUnfinished(status);
                    return status;
                }
                if (handled) {
                    continue;
                }
            }
            const std::string folder = LocalFolderOf(entry.localPath);
            if (CreateLocalFolderPath(folder) != kStatusSuccess) {
                ReportStatus("Getting " + info.path + " file...",
                             "Failed to create Folder " + folder, kLineFailure);
                continue;
            }
        }
        CGetFileItem item;
        item.serverPath = info.path;
        item.localPath = entry.localPath;
        item.version = info.version;
        item.replyFlag = info.checkedOutByUser;
        getList.push_back(std::move(item));
        getEntries.push_back({entry.resultIndex, info.checkedOutByUser});
    }

    StepProgress(15, 90);
    // Bodies in batches; the items of the batches that came back are recorded even when a
    // later batch fails.
    std::size_t fetched = 0;
    // The end of the failed batch when its items came back with per-file outcomes (a cancel
    // during the bodies): those it wrote are on disk and must reach the cache too.
    std::size_t answered = 0;
    int failure = kStatusSuccess;
    for (const CBatchPlan& batch : PlanBatches(getList.size(), 15, 90)) {
        SetSubRange(batch.low, batch.high);
        CGetFileItemArray part(getList.begin() + static_cast<std::ptrdiff_t>(batch.begin),
                               getList.begin() + static_cast<std::ptrdiff_t>(batch.end));
        // A file counts as written only when the reply says so.
        for (CGetFileItem& item : part) {
            item.resultCode = kStatusFileNotArrived;
            item.resultMessage = kTextNotAnswered;
        }
        status = Core().Requests().GetFileWithProgress(part, endOfLine, fileTimeMode, cancelled,
                                                       message);
        const bool matches = part.size() == batch.end - batch.begin;
        if (status == kStatusSuccess && !matches) {
            status = kStatusThreadOrBufferError;
            message = "The reply of the get request does not match its files";
        }
        if (cancelled) {
            status = CEngineCore::Canceled(message);
        }
        if (status != kStatusSuccess) {
            failure = status;
            if (matches) {
                std::copy(part.begin(), part.end(),
                          getList.begin() + static_cast<std::ptrdiff_t>(batch.begin));
                answered = batch.end;
            }
            break;
        }
        std::copy(part.begin(), part.end(),
                  getList.begin() + static_cast<std::ptrdiff_t>(batch.begin));
        fetched = batch.end;
        SetProgressPercent(batch.high);
    }
    if (failure != kStatusSuccess) {
        ReportStatus({}, kTextGettingFilesSpaced + message, kLineFailure);
    } else {
        StepProgress(90, 100);
    }

    // Of the failed batch, only the files the reply reports as written.
    const auto written = [&](std::size_t k) {
        return k < fetched || (k < answered && getList[k].resultCode == kStatusSuccess);
    };
    if (fetched != 0 || answered != 0 || !cacheRecords.empty()) {
        std::string cacheMessage;
        LockAndReloadCache(cacheMessage);
        UpdateCachedFileItems(cacheRecords, m_cache);
        for (std::size_t k = 0; k < std::max(fetched, answered); ++k) {
            if (!written(k)) {
                continue;
            }
            const CGetFileItem& item = getList[k];
            TakeGetResult(item, results[getEntries[k].resultIndex]);
            if (item.resultCode == kStatusSuccess) {
                RecordFetchedFile(item.serverPath, item.localPath, item, item.version, item.version,
                                  true, makeWritable, getEntries[k].checkedOutByUser, fileTimeMode);
            }
        }
        SaveAndCloseCache(cacheMessage);
    }
    // Files whose batch never came back say so, rather than keep the initial "Completed".
    if (failure != kStatusSuccess) {
        for (std::size_t k = fetched; k < getList.size(); ++k) {
            if (written(k)) {
                continue;
            }
            COperationResultItem& result = results[getEntries[k].resultIndex];
            result.status = failure;
            result.message = message;
        }
    }
    FinishProgress();
    return failure;
}

int CQSTPluginEngine::GetLatestVersion(const std::string& projectPath,
                                       const std::string& localFolder, bool recursive,
                                       bool makeWritable, int writableAnswer, int endOfLine,
                                       int fileTimeMode, const std::string& mergeTool,
                                       const std::string& mergeArguments, bool& cancelled,
                                       std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    // The selection is resolved in a scratch tree that holds the project's own node.
    CProjectTreeCache selection;
    if (EnsureProjectInCache(projectPath, selection) == 0) {
        message = kTextProjectNotFound;
        ReportStatus("Getting " + projectPath + "...", message, kLineFailure);
        return kStatusProjectNotFound;
    }
    bool loadCancelled = false;
    int status = LoadSubItemsInfo(projectPath, recursive, true, selection, loadCancelled, message);
    if (status != kStatusSuccess) {
        return status;
    }
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    status = GetSubItems(projectPath, localFolder, recursive, true, kOperationGetting, true,
                         serverPaths, localPaths, selection);
    if (status != kStatusSuccess) {
        return status;
    }
    return GetLatestVersionOfItems(serverPaths, localPaths, makeWritable, writableAnswer, endOfLine,
                                   fileTimeMode, mergeTool, mergeArguments, cancelled, message,
                                   results);
}

int CQSTPluginEngine::GetProjectRecursive(
    const std::vector<std::string>& projects, const std::vector<std::string>& localFolders,
    bool recursive, bool makeWritable, int writableAnswer, int endOfLine, int fileTimeMode,
    const std::string& mergeTool, const std::string& mergeArguments, bool& cancelled,
    std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    if (projects.size() != localFolders.size()) {
        message = "The lists of projects and local folders differ in length";
        ReportStatus({}, message, kLineFailure);
        return kStatusGeneralError;
    }
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    const auto addFiles = [&](const std::string& project, const std::string& folder,
                              const std::vector<std::string>& files) {
        for (const std::string& file : files) {
            serverPaths.push_back(file);
            // Empty when the name cannot be a local name; the get fails that file alone.
            localPaths.push_back(MapProjectPathToLocal(project, folder, file));
        }
    };
    for (std::size_t p = 0; p < projects.size(); ++p) {
        const std::string& project = projects[p];
        const std::string& folder = localFolders[p];
        const std::string action = "Getting project " + project + "...";
        int status = CreateLocalFolderPath(folder);
        if (status != kStatusSuccess) {
            message = "Error creating folder " + folder;
            ReportStatus(action, message, kLineFailure);
            return status;
        }
        if (recursive) {
            std::vector<std::string> subProjects;
            status = RefreshProjectTreeRecursive(project, subProjects, cancelled, message);
            status = CancelIfSucceeded(status, cancelled, message);
            if (status != kStatusSuccess) {
                ReportStatus({}, action + " : " + message, kLineFailure);
                return status;
            }
            for (const std::string& subProject : subProjects) {
                const std::string subFolder = MapProjectPathToLocal(project, folder, subProject);
                if (subFolder.empty()) {
                    ReportStatus({},
                                 "Getting " + subProject +
                                     "...: its name cannot be a local folder name; it is left out",
                                 kLineFailure);
                    continue;
                }
                status = CreateLocalFolderPath(subFolder);
                if (status != kStatusSuccess) {
                    message = "Error creating folder " + subFolder;
                    ReportStatus(action, message, kLineFailure);
                    return status;
                }
                std::vector<std::string> files;
                status = GetFilePaths(subProject, files, cancelled, message);
                status = CancelIfSucceeded(status, cancelled, message);
                if (status != kStatusSuccess) {
                    ReportStatus(action, message, kLineFailure);
                    return status;
                }
                addFiles(project, folder, files);
            }
        }
        std::vector<std::string> files;
        status = GetFilePaths(project, files, cancelled, message);
        status = CancelIfSucceeded(status, cancelled, message);
        if (status != kStatusSuccess) {
            ReportStatus(action, message, kLineFailure);
            return status;
        }
        addFiles(project, folder, files);
    }
    return GetLatestVersionOfItems(serverPaths, localPaths, makeWritable, writableAnswer, endOfLine,
                                   fileTimeMode, mergeTool, mergeArguments, cancelled, message,
                                   results);
}

}  // namespace qst
