// Gets of an older state in the plug-in engine: one file at a version or a label, and a
// whole project as of a date, a project version or a label, with the MSSCCPRJ.SCC files
// of the folders it writes IDE project files into.
//
// The project listing names items by server path (or relative to the project); each
// becomes a local path below the working folder only when every step of it is a plain
// local name, so an item named with "..", a separator or a control character fails alone.
// The user's own checked-out files are never made read-only, whatever version is got:
// the check-out state comes from the status request, not from the listing, which only
// tells that somebody holds the file. Each working folder's MSSCCPRJ.SCC is read and
// written on its own, so entries never wander from one folder's file into another's.

#include <cstdint>
#include <string>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/foundation/SccFile.h"
#include "client/net/IdleTimer.h"
#include "client/net/SessionFileHelpers.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

constexpr char kTextGettingFilesSpaced[] = "Getting files ... : ";
constexpr char kTextGettingFilesStatus[] = "Getting files... : ";

std::string TooLongText(const std::string& path) {
    return "The length of the local file name \"" + path + "\" is too long";
}

// The MSSCCPRJ.SCC of the folder of the file being recorded; written when the next file
// lies in another folder, and at the end.
class CSccFileWriter {
public:
    CSccFileWriter(const std::string& server, int port, const std::string& database)
        : m_server(server), m_port(port), m_database(database) {}

    // Expects the files in the order they were fetched. Neighbours from one folder share one
    // m_file in memory, and a change of folder writes it out and starts the next. Coming back to a
    // folder is fine: for folders A, A, B, A the file of A is written when B starts and read again
    // from disk for the last entry, so its earlier entries are kept.
    void Add(const std::string& serverPath, const std::string& localPath) {
        std::string folder;
        std::string fileName;
        SplitLocalPath(localPath, folder, fileName);
        // Returns before the folder comparison, so an ordinary source file from another folder
        // does not end the folder that is being collected.
        if (!CSccFile::IsProjectFile(fileName)) {
            return;
        }
        std::string project;
        std::string name;
        SplitProjectPath(serverPath, project, name);
        // m_folder starts out empty, so the folder comparison alone would miss a first file whose
        // folder part is empty too, and m_file would never get its path. m_started forces the
        // first round.
        if (!m_started || folder != m_folder) {
            // Must come before the assignment below, which throws away the entries of the previous
            // folder.
            Flush();
            m_file = CSccFile();
            m_started = true;
            m_folder = folder;
            std::string path = folder;
            // A root folder already ends in the separator: "/" stays "/", while "/work" becomes
            // "/work/" before the file name is added.
            if (path.empty() || path.back() != '/') {
                path += '/';
            }
            m_file.SetPath(path + kSccFileName);
            std::string text;
            m_file.Read(text);  // a folder without the file starts empty
        }
        m_file.SetBinding(m_server, m_port, m_database, project);
        std::string text;
        // Only a nonzero return from SetEntry marks the file for writing. A folder whose entries
        // all return 0 is read but not written.
        if (m_file.SetEntry(fileName, text) != 0) {
            m_dirty = true;
        }
    }
    // Does nothing without a pending change, so calling it twice is harmless. There is no
    // destructor that does this work: whoever uses the class has to call it after the last Add, or
    // the entries of the last folder are lost.
    void Flush() {
        if (m_dirty) {
            std::string text;
            m_file.Write(text);
        }
        m_dirty = false;
    }

private:
    std::string m_server;
    int m_port;
    std::string m_database;
    CSccFile m_file;
    // The folder that m_file was read from, compared with the folder of the next file.
    std::string m_folder;
    bool m_started = false;
    // True while m_file holds an entry that is not on disk yet.
    bool m_dirty = false;
};

}  // namespace

// ---- One file at a version -------------------------------------------------------------

int CQSTPluginEngine::GetFiles(const std::string& project, const std::string& fileName, int version,
                               const std::string& localPath, bool makeWritable, int writableAnswer,
                               int endOfLine, int fileTimeMode, const std::string& mergeTool,
                               const std::string& mergeArguments, bool& cancelled,
                               std::string& message, COperationResultItem& result) {
    // A local object, so its scope covers the whole entry up to the return, including the work
    // after the transfer. GetFileByLabel ends in this method too, so the pause can be nested and
    // BeginEntry can run twice for one call.
    CIdleTimerPause pause(this);
    BeginEntry();
    const int status =
        DoGetFiles(project, fileName, version, localPath, makeWritable, writableAnswer, endOfLine,
                   fileTimeMode, mergeTool, mergeArguments, cancelled, message);
    // Done for every outcome, because a get that fails late may already have touched the local
    // file.
    CQSTClientSession::DiscardCachedFiles({localPath});
    result.itemName = JoinProjectPath(project, fileName);
    result.status = status;
    result.message = message;
    return status;
}

int CQSTPluginEngine::GetFileByLabel(const std::string& project, const std::string& fileName,
                                     const std::string& label, const std::string& localPath,
                                     bool makeWritable, int writableAnswer, int endOfLine,
                                     int fileTimeMode, const std::string& mergeTool,
                                     const std::string& mergeArguments, bool& cancelled,
                                     std::string& message, COperationResultItem& result) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const std::string serverPath = JoinProjectPath(project, fileName);
    // The label is first resolved to a version number of this one file, and GetFiles then does the
    // rest as if the caller had given that number. When the label cannot be resolved, the entry
    // ends here and result is left as the caller passed it.
    int version = 0;
    int status = GetFileVersionByLabel(serverPath, label, version, cancelled, message);
    // The cancel flag is looked at even after a successful request, so a cancel during the label
    // lookup does not go on into the transfer.
    status = CancelIfSucceeded(status, cancelled, message);
    if (status != kStatusSuccess) {
        ReportStatus("Getting " + serverPath + "...", message, kLineFailure);
        return status;
    }
    return GetFiles(project, fileName, version, localPath, makeWritable, writableAnswer, endOfLine,
                    fileTimeMode, mergeTool, mergeArguments, cancelled, message, result);
}

int CQSTPluginEngine::DoGetFiles(const std::string& project, const std::string& fileName,
                                 int version, const std::string& localPath, bool makeWritable,
                                 int writableAnswer, int endOfLine, int fileTimeMode,
                                 const std::string& mergeTool, const std::string& mergeArguments,
                                 bool& cancelled, std::string& message) {
    // The steps run from cheap to costly: check the local path, create its folder, ask the server
    // about the file, decide whether the local copy is kept, merged or replaced, transfer if
    // needed, and last record the outcome in the cache. Each early return before the transfer
    // leaves the cache unchanged.
    SetSubRange(0, 100);
    const std::string serverPath = JoinProjectPath(project, fileName);
    // Counts the bytes of the string: 259 pass, 260 are refused. The test stands before the folder
    // is created and before the server is asked.
    if (localPath.size() >= 260) {
        message = TooLongText(localPath);
        ReportStatus("Getting file " + serverPath + "...", message, kLineFailure);
        return kStatusLocalPathTooLong;
    }
    if (!CheckLocalTargetPath(localPath, message)) {
        ReportStatus("Getting file " + serverPath + "...", message, kLineFailure);
        return kStatusPathNotFound;
    }
    std::string folder;
    std::string name;
    SplitLocalPath(localPath, folder, name);
    // A target folder that cannot be created ends the get before any request goes to the server.
    if (const int status = CreateLocalFolderPath(folder); status != kStatusSuccess) {
        message = "Failed to create " + folder;
        ReportStatus({}, message, kLineFailure);
        return status;
    }
    StepProgress(5, 15);

    // A folder of the same name has to be ruled out before the existence test below, whose answer
    // decides between a plain fetch and a comparison with the local copy.
    if (CQSTClientSession::IsLocalDirectory(localPath)) {
        message = "a folder with the name " + localPath + " already exists";
        ReportStatus({}, "Getting " + serverPath + " ... : " + message, kLineFailure);
        SetProgressPercent(100);
        return kStatusFolderInTheWay;
    }
    const bool present = CQSTClientSession::LocalFileExists(localPath);
    CServerFileInfoArray infos(1);
    infos[0].path = serverPath;
    infos[0].version = version;
    // Exactly one of the two flags is set, depending on whether there is a local file. The digest
    // in the reply is used further down only when there is one.
    infos[0].firstRequestFlag = !present;
    infos[0].secondRequestFlag = present;
    int status = GetFilesInfoInBatches(infos, endOfLine, cancelled, message, 5, 15, false);
    status = CancelIfSucceeded(status, cancelled, message);
    if (status != kStatusSuccess) {
        return EndFailedGet(status, kTextGettingFilesSpaced, message);
    }
    const CServerFileInfo& info = infos[0];
    // The request as a whole can succeed while its single item carries a failure of its own, so
    // both have to be tested.
    if (info.itemStatus != kStatusSuccess) {
        message = info.itemMessage;
        ReportStatus({}, "Getting " + serverPath + " ...: " + message, kLineFailure);
        SetProgressPercent(100);
        return info.itemStatus;
    }
    // Stays empty unless the user has the file checked out, which saves a request for the usual
    // file. It is handed on to ResolveWritableLocalCopy below.
    CServerFileStatusArray statusList;
    if (info.checkedOutByUser) {
        statusList.resize(1);
        statusList[0].path = serverPath;
        status = Core().Requests().GetFilesStatus(statusList, cancelled, message);
        status = CancelIfSucceeded(status, cancelled, message);
        if (status != kStatusSuccess) {
            return EndFailedGet(status, kTextGettingFilesStatus, message);
        }
    }

    CFileResultRecordArray cacheRecords;
    // Holds one element or none, and that alone says whether a transfer is needed. The branches
    // below only resize it; its fields are filled in one place after them.
    CGetFileItemArray getList;
    if (!present) {
        getList.resize(1);
    } else {
        if (LocalFileMatchesDigest(localPath, info.digest)) {
            // Nothing is transferred for an equal copy, only a cache record is collected. The last
            // flag is true in just one of the four cases: the caller did not ask for a writable
            // file and the user does not have it checked out.
            KeepEqualCopy(serverPath, localPath, 0, info.version, false,
                          !makeWritable && !info.checkedOutByUser, cacheRecords);
        } else if (CQSTClientSession::IsLocalFileReadOnly(localPath)) {
            // A read-only copy that differs is taken as not edited by the user, so it is replaced
            // without looking at writableAnswer.
            getList.resize(1);
        } else {
            // The caller gives one answer, which serves both for a file the user has checked out
            // and for one that is merely writable.
            CWritableCopyAnswers answers;
            answers.checkedOutAnswer = writableAnswer;
            answers.writableAnswer = writableAnswer;
            // Takes the outcome for the file itself, apart from the returned status. The call can
            // return success while own holds a failed merge, hence the two tests after it.
            COperationResultItem own;
            own.itemName = serverPath;
            bool handled = false;
            status = ResolveWritableLocalCopy(localPath, serverPath, mergeTool, mergeArguments,
                                              info.checkedOutByUser, statusList, writableAnswer,
                                              endOfLine, fileTimeMode, answers, handled, cancelled,
                                              message, own, cacheRecords);
            if (status != kStatusSuccess) {
                return status;
            }
            if (own.status != kStatusSuccess) {
                // The merge failed (its line is shown): the working file stays as it was, and
                // the entry must not read as done.
                message = own.message;
                FinishProgress();
                return own.status;
            }
            // Not handled means that the local copy may be replaced, so the file joins the
            // transfer like a missing one.
            if (!handled) {
                getList.resize(1);
            }
        }
    }
    if (!getList.empty()) {
        getList[0].serverPath = serverPath;
        getList[0].localPath = localPath;
        // The version from the server's reply, not the argument. RecordFetchedFile below gets the
        // same value, so the transfer and the cache entry agree.
        getList[0].version = info.version;
        getList[0].replyFlag = info.checkedOutByUser;
    }

    StepProgress(15, 90);
    if (!getList.empty()) {
        status = Core().Requests().GetFileWithProgress(getList, endOfLine, fileTimeMode, cancelled,
                                                       message);
        status = EndRequest(status, cancelled, message);
        if (status != kStatusSuccess) {
            return EndFailedGet(status, kTextGettingFilesSpaced, message);
        }
    }
    StepProgress(90, 100);
    // Kept apart from status, because the transfer can succeed while its one item fails. The
    // item's code is what the caller gets.
    int itemStatus = kStatusSuccess;
    // The cache is locked only when there is something to record. Neither list has an element when
    // ResolveWritableLocalCopy settled the file without leaving a record.
    if (!getList.empty() || !cacheRecords.empty()) {
        // A text of its own, so that what the cache calls report does not overwrite the message of
        // the get.
        std::string cacheMessage;
        LockAndReloadCache(cacheMessage);
        UpdateCachedFileItems(cacheRecords, m_cache);
        for (const CGetFileItem& item : getList) {
            if (item.resultCode != kStatusSuccess) {
                // The body did not come: the caller must not take the old file for it.
                itemStatus = item.resultCode;
                message = item.resultMessage;
                continue;
            }
            RecordFetchedFile(serverPath, localPath, item, 0, info.version, false, makeWritable,
                              info.checkedOutByUser, fileTimeMode);
        }
        SaveAndCloseCache(cacheMessage);
    }
    FinishProgress();
    return itemStatus;
}

// ---- A project as of a date, a version or a label --------------------------------------

int CQSTPluginEngine::GetVersion(const std::string& projectPath, const std::string& localFolder,
                                 const platform::COleDateTime& date, bool recursive,
                                 bool makeWritable, int writableAnswer, int endOfLine,
                                 int fileTimeMode, const std::string& mergeTool,
                                 const std::string& mergeArguments, bool& cancelled,
                                 std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    // DoGetVersion fills this with the local path of each file it may touch. It is discarded from
    // the cached state after failures as well, since part of the files may have been written by
    // then.
    std::vector<std::string> touched;
    // byVersion is false here, so the date selects the files and the 0 passed as version is not
    // used.
    const int status = DoGetVersion(projectPath, localFolder, 0, date, false, recursive,
                                    makeWritable, writableAnswer, endOfLine, fileTimeMode, touched,
                                    mergeTool, mergeArguments, cancelled, message, results);
    CQSTClientSession::DiscardCachedFiles(touched);
    return status;
}

int CQSTPluginEngine::GetProjectByVersion(
    const std::string& projectPath, const std::string& localFolder, int version, bool recursive,
    bool makeWritable, int writableAnswer, int endOfLine, int fileTimeMode,
    const std::string& mergeTool, const std::string& mergeArguments, bool& cancelled,
    std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    std::vector<std::string> touched;
    // byVersion is true here, so the current time only fills the date parameter and selects
    // nothing.
    const int status =
        DoGetVersion(projectPath, localFolder, version, platform::COleDateTime::GetCurrentTime(),
                     true, recursive, makeWritable, writableAnswer, endOfLine, fileTimeMode,
                     touched, mergeTool, mergeArguments, cancelled, message, results);
    CQSTClientSession::DiscardCachedFiles(touched);
    return status;
}

int CQSTPluginEngine::GetProjectByLabel(const std::string& projectPath,
                                        const std::string& localFolder, const std::string& label,
                                        bool recursive, bool makeWritable, int writableAnswer,
                                        int endOfLine, int fileTimeMode,
                                        const std::string& mergeTool,
                                        const std::string& mergeArguments, bool& cancelled,
                                        std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    // A label on a project is resolved to a date, and from there the run is the same as in
    // GetVersion. When the lookup fails, results gets no entries.
    platform::COleDateTime date;
    int status = GetLabelDate(projectPath, label, date, cancelled, message);
    status = CancelIfSucceeded(status, cancelled, message);
    if (status != kStatusSuccess) {
        ReportStatus("Getting " + projectPath + "... ", message, kLineFailure);
        return status;
    }
    std::vector<std::string> touched;
    status = DoGetVersion(projectPath, localFolder, 0, date, false, recursive, makeWritable,
                          writableAnswer, endOfLine, fileTimeMode, touched, mergeTool,
                          mergeArguments, cancelled, message, results);
    CQSTClientSession::DiscardCachedFiles(touched);
    return status;
}

int CQSTPluginEngine::DoGetVersion(const std::string& projectPath, const std::string& localFolder,
                                   int version, const platform::COleDateTime& date, bool byVersion,
                                   bool recursive, bool makeWritable, int writableAnswer,
                                   int endOfLine, int fileTimeMode,
                                   std::vector<std::string>& touchedLocalPaths,
                                   const std::string& mergeTool, const std::string& mergeArguments,
                                   bool& cancelled, std::string& message,
                                   COperationResultItemArray& results) {
    // Works in passes over the project: list it, map the names to local paths, ask who holds which
    // file, sort the files into kept, merged and to be fetched, transfer the last group in one
    // request, and record what arrived. Later passes depend on positions and pointers set up by
    // earlier ones, so the containers must not be changed in between.
    StepProgress(5, 20);
    const std::string projectLine = "Getting " + projectPath + "...";
    CProjectVersionItemArray listed;
    // The listing and the transfer further down choose by the same byVersion with the same version
    // or date. Mixing them could ask for a file state that the listing did not describe. The
    // version here belongs to the project; each listed file has its own in item.version.
    int status = byVersion
                     ? Core().Requests().ListFilesAtVersion(projectPath, version, recursive, listed,
                                                            endOfLine, cancelled, message)
                     : Core().Requests().ListFilesAtDate(projectPath, date, recursive, listed,
                                                         endOfLine, cancelled, message);
    status = CancelIfSucceeded(status, cancelled, message);
    if (status != kStatusSuccess) {
        ReportStatus({}, projectLine + ": " + message, kLineFailure);
        SetProgressPercent(100);
        return status;
    }
    StepProgress(20, 30);

    // A listed file with a usable local path. Files refused for their name have a result entry but
    // no CKept, so the later passes do not see them.
    struct CKept {
        std::string serverPath;
        std::string localPath;
        // Points into listed, which has to stay unchanged for the rest of the method.
        const CProjectVersionItem* item;
        // An index rather than a pointer, because results still grows while these are collected
        // and may move its elements.
        std::size_t resultIndex;
        // False until the status reply says otherwise, and so false for files nobody holds.
        bool checkedOutByMe;
    };
    std::vector<CKept> kept;
    // The caller may pass results that already holds entries. With three in it this is 3, and the
    // failure marking in recordAndEnd starts there and leaves those three alone.
    const std::size_t firstResult = results.size();
    for (const CProjectVersionItem& item : listed) {
        // Searching backwards from position 0 is a test for the prefix alone. "$/app/a.c" is used
        // as it is, while "a.c" is joined to projectPath.
        const std::string serverPath =
            item.name.rfind("$/", 0) == 0 ? item.name : JoinProjectPath(projectPath, item.name);
        const std::string localPath = MapProjectPathToLocal(projectPath, localFolder, serverPath);
        // This flag marks a folder. It is created at once, so folders without files appear locally
        // as well, and it gets no entry in results.
        if (item.flag) {
            if (localPath.empty()) {
                ReportStatus({},
                             "Getting " + serverPath +
                                 "...: its name cannot be a local folder name; it is left out",
                             kLineFailure);
                continue;
            }
            // A folder that cannot be created ends the whole run before any file is requested,
            // unlike an unusable name, which leaves out just that folder.
            if (CreateLocalFolderPath(localPath) != kStatusSuccess) {
                message = "Failed to create folder " + localPath;
                ReportStatus("Getting " + serverPath + "...: ", message, kLineFailure);
                SetProgressPercent(100);
                return kStatusCreateFolderFailed;
            }
            continue;
        }
        COperationResultItem record;
        record.itemName = serverPath;
        // Added before the path is tested, so a refused file still shows up in results with its
        // reason, and the last index is the right one for the CKept below.
        results.push_back(record);
        if (localPath.empty()) {
            results.back().status = kStatusPathNotFound;
            results.back().message = "The name of " + serverPath + " cannot be a local file name";
            ReportStatus({}, "Getting " + serverPath + "...: " + results.back().message,
                         kLineFailure);
            continue;
        }
        touchedLocalPaths.push_back(localPath);
        kept.push_back({serverPath, localPath, &item, results.size() - 1, false});
    }

    CServerFileStatusArray statusList;
    for (const CKept& file : kept) {
        // Only files that somebody holds are asked about. Of 500 listed files with 3 held, the
        // request carries 3 paths.
        if (file.item->flag2) {
            CServerFileStatus entry;
            entry.path = file.serverPath;
            statusList.push_back(std::move(entry));
        }
    }
    if (!statusList.empty()) {
        status = Core().Requests().GetFilesStatus(statusList, cancelled, message);
        status = CancelIfSucceeded(status, cancelled, message);
        if (status != kStatusSuccess) {
            ReportStatus({}, kTextGettingFilesStatus + message, kLineFailure);
            SetProgressPercent(100);
            // Nothing has been transferred yet, so each file in kept takes the failure. Files
            // refused earlier are not in kept and keep their own message.
            for (const CKept& file : kept) {
                results[file.resultIndex].status = status;
                results[file.resultIndex].message = message;
            }
            return status;
        }
        // Replies are matched by name through ProjectNamesEqual, not by position, so the order of
        // the reply does not matter.
        for (CKept& file : kept) {
            for (const CServerFileStatus& entry : statusList) {
                if (ProjectNamesEqual(entry.path, file.serverPath)) {
                    file.checkedOutByMe = entry.checkedOutByMe;
                }
            }
        }
    }

    CGetFileItemArray getList;
    // Runs parallel to getList: getEntries[k] is the file that getList[k] asks for, and both must
    // grow and be cleared together. It holds pointers into kept, so kept must not grow from here
    // on.
    std::vector<const CKept*> getEntries;
    CFileResultRecordArray cacheRecords;
    // The files the gets wrote (the reply reports each) and the local copies kept or merged
    // reach the cache, also when the run ends early; every other file of an early end
    // carries the failure instead of reading as got.
    const auto recordAndEnd = [&](int failure) {
        // Reads getList as it stands at the call, so the caller must make sure that the result
        // codes in it come from a reply, or empty it first.
        bool anyWritten = false;
        for (const CGetFileItem& item : getList) {
            anyWritten = anyWritten || item.resultCode == kStatusSuccess;
        }
        if (anyWritten || !cacheRecords.empty()) {
            std::string cacheMessage;
            LockAndReloadCache(cacheMessage);
            UpdateCachedFileItems(cacheRecords, m_cache);
            for (std::size_t k = 0; k < getList.size(); ++k) {
                const CGetFileItem& item = getList[k];
                const CKept& file = *getEntries[k];
                if (item.resultCode == kStatusSuccess) {
                    TakeGetResult(item, results[file.resultIndex]);
                    RecordFetchedFile(file.serverPath, file.localPath, item, 0, file.item->version,
                                      false, makeWritable, file.checkedOutByMe, fileTimeMode);
                }
            }
            SaveAndCloseCache(cacheMessage);
        }
        if (failure == kStatusSuccess) {
            return failure;
        }
        // Sized for all of results, since it is indexed by resultIndex, which counts the caller's
        // earlier entries too.
        std::vector<bool> got(results.size(), false);
        for (std::size_t k = 0; k < getList.size(); ++k) {
            got[getEntries[k]->resultIndex] = getList[k].resultCode == kStatusSuccess;
        }
        for (std::size_t k = firstResult; k < results.size(); ++k) {
            // A failure of the file's own is more exact and stays. If of three files one was
            // written, one had failed by itself and one got no answer, only the third takes the
            // failure of the run.
            if (results[k].status == kStatusSuccess && !got[k]) {
                results[k].status = failure;
                results[k].message = message;
            }
        }
        return failure;
    };
    CWritableCopyAnswers answers;
    answers.checkedOutAnswer = writableAnswer;
    answers.writableAnswer = writableAnswer;
    const auto addToGet = [&](const CKept& file) {
        CGetFileItem item;
        item.serverPath = file.serverPath;
        item.localPath = file.localPath;
        item.version = file.item->version;
        getList.push_back(std::move(item));
        getEntries.push_back(&file);
    };
    for (const CKept& file : kept) {
        // Holding a reference is fine here, because results no longer grows after the listing
        // pass.
        COperationResultItem& result = results[file.resultIndex];
        // The order of the tests matters: the digest comparison needs an existing file that is not
        // a folder, and only a copy that differs has to be judged by whether it is writable.
        if (!CQSTClientSession::LocalFileExists(file.localPath)) {
            addToGet(file);
        } else if (CQSTClientSession::IsLocalDirectory(file.localPath)) {
            result.status = kStatusFolderInTheWay;
            result.message = "A folder with the name " + file.localPath + " already exists";
            ReportStatus({}, "Getting " + file.serverPath + "...: " + result.message, kLineFailure);
        } else if (LocalFileDiffersFromDigest(file.localPath, file.item->digest) == 0) {
            // Only a return of 0 counts as equal. Any other value goes on to the branches that
            // replace or merge the copy.
            KeepEqualCopy(file.serverPath, file.localPath, 0, file.item->version, false,
                          !makeWritable && !file.checkedOutByMe, cacheRecords);
        } else if (CQSTClientSession::IsLocalFileReadOnly(file.localPath)) {
            addToGet(file);
        } else {
            bool handled = false;
            // A failure of this one file goes into result and the loop carries on. A failed status
            // ends the run for all files.
            status = ResolveWritableLocalCopy(file.localPath, file.serverPath, mergeTool,
                                              mergeArguments, file.checkedOutByMe, statusList,
                                              writableAnswer, endOfLine, fileTimeMode, answers,
                                              handled, cancelled, message, result, cacheRecords);
            if (status != kStatusSuccess) {
                // Nothing has been requested yet, so the result codes in the list do not speak of
                // written files. Emptying it leaves recordAndEnd with the copies already kept or
                // merged.
                getList.clear();
                getEntries.clear();
                return recordAndEnd(status);
            }
            if (!handled) {
                addToGet(file);
            }
        }
    }

    StepProgress(30, 90);
    // No file needs a transfer: each was kept, merged or refused. The records collected so far
    // still have to reach the cache, which recordAndEnd does.
    if (getList.empty()) {
        message = kTextCompleted;
        ReportStatus({}, projectLine + " : " + kTextCompleted, kLineInformation);
        return recordAndEnd(kStatusSuccess);
    }
    // A file counts as written only when the reply says so.
    for (CGetFileItem& item : getList) {
        item.resultCode = kStatusFileNotArrived;
        item.resultMessage = kTextNotAnswered;
    }
    status = byVersion
                 ? Core().Requests().GetFileVersion(projectPath, version, recursive, getList,
                                                    endOfLine, fileTimeMode, cancelled, message)
                 : Core().Requests().GetFileByDate(projectPath, date, recursive, getList, endOfLine,
                                                   fileTimeMode, cancelled, message);
    // A cancel ends the entry with 30016, also one the transfer reported as its own failure.
    status = EndRequest(status, cancelled, message);
    if (status != kStatusSuccess) {
        ReportStatus({}, projectLine + " : " + message, kLineFailure);
        SetProgressPercent(100);
        // A reply that does not match the list cannot tell which files were written.
        if (getList.size() != getEntries.size()) {
            // recordAndEnd uses one index for both lists, so they are emptied together. Each file
            // without a failure of its own then takes that of the transfer.
            getList.clear();
            getEntries.clear();
        }
        return recordAndEnd(status);
    }

    StepProgress(90, 100);
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    UpdateCachedFileItems(cacheRecords, m_cache);
    CSccFileWriter scc(GetServerName(), GetServerPort(), GetDatabaseName());
    // Matching by index relies on the reply keeping the order and number of the requested items.
    for (std::size_t k = 0; k < getList.size(); ++k) {
        const CGetFileItem& item = getList[k];
        const CKept& file = *getEntries[k];
        // Stands before the test of the code, so a file that did not arrive shows its failure in
        // results too.
        TakeGetResult(item, results[file.resultIndex]);
        if (item.resultCode != kStatusSuccess) {
            continue;
        }
        RecordFetchedFile(file.serverPath, file.localPath, item, 0, file.item->version, false,
                          makeWritable, file.checkedOutByMe, fileTimeMode);
        scc.Add(file.serverPath, file.localPath);
    }
    // Add writes a folder's file only when the next folder begins, so the last one is still
    // pending here.
    scc.Flush();
    SaveAndCloseCache(cacheMessage);
    FinishProgress();
    // Success means that the run went through. Single files may have failed, and only their
    // entries in results tell.
    return kStatusSuccess;
}

}  // namespace qst
