// The web-tool engine's file operations: get, check out, undo, put and check in with their
// add step, delete, rename, new folder, and recover or purge of deleted items. Each runs
// the shared operation units through the runner and then brings the item cache up to date.

#include <algorithm>

#include "client/engine/OperationTypes.h"
#include "client/engine/SettingModes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectPaths.h"
#include "platform/AsciiCase.h"
#include "plugin/common/OptionCodes.h"
#include "plugin/common/ToolSettings.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/WebToolHelpers.h"

namespace qst {
namespace {

// What an operation reads of the settings at its start.
struct COperationSettings {
    // The defaults hold only until ReadOperationSettings() has run, which sets all the fields of
    // this struct.
    EndOfLine endOfLine = EndOfLine::mac;
    FileTimeMode fileTimeMode = FileTimeMode::current;
    // Get() passes this on reversed, as makeWritable; undo, check-in and add pass it unchanged as
    // makeReadOnly.
    bool readOnly = false;
    // Read only by the check-in half of PutOrCheckin(); an add leaves the local file alone in this
    // respect.
    bool removeLocal = false;
    // Filled with the path of the external diff tool, which serves for merging too, but with the
    // merge arguments below.
    std::string mergeTool;
    std::string mergeArguments;
};

// Loads the settings anew for each operation, so a change made between two calls is picked up
// without any notice to the engine. A failed load does not stop the operation: the text goes into
// message and the values are taken from whatever the settings object then holds. That text is
// provisional, since Ran() overwrites message once the operation has returned.
COperationSettings ReadOperationSettings(std::string& message) {
    CClientSettings settings;
    std::string loadMessage;
    if (settings.LoadFromRegistry(loadMessage) == 0) {
        message = loadMessage;
    }
    COperationSettings values;
    values.endOfLine = EndOfLineOf(settings);
    values.fileTimeMode = FileTimeModeOf(settings);
    values.readOnly = settings.GetReadOnlyFlagForNotCheckout() != 0;
    values.removeLocal = settings.GetRemoveLocalAfterCheckin() != 0;
    GetExternalDiffToolPath(values.mergeTool);
    values.mergeArguments = BuildMergeToolArguments();
    return values;
}

// Hands the outcome's text to the caller's message, as every operation's caller reads it;
// true when the operation ran (per-file failures are in its records).
bool Ran(const COperationResult& outcome, std::string& message) {
    message = outcome.message;
    return outcome.status == kStatusSuccess;
}

// Results belong to paths by position. If the operation returned fewer records than there were
// paths, the index test makes the missing ones count as failed instead of reading past the end.
bool Succeeded(const COperationResultItemArray& results, std::size_t index) {
    return index < results.size() && results[index].status == kStatusSuccess;
}

// A call in which not one file succeeded (the server died during the bodies, every file
// refused) is a failure, with the first file's reason: the host must not believe it has
// the files. A call in which some succeeded keeps its result and the per-file lines.
bool NoneSucceeded(const COperationResultItemArray& results, std::string& message) {
    // Without records there is no failed file to report, so an empty request is not turned into a
    // failure here.
    if (results.empty()) {
        return false;
    }
    for (const COperationResultItem& result : results) {
        if (result.status == kStatusSuccess) {
            return false;
        }
    }
    // Reached only if the loop met no success, and the list is not empty, so front() is valid.
    // Records of failed, ok, failed leave the loop at the second; three failures arrive here with
    // the text of the first.
    message = results.front().message;
    return true;
}

}  // namespace

// Fetches the files and then updates the cached local file details of those that arrived. A file
// that failed beside others that succeeded keeps its old cache entry.
bool CQSTIDEShowLevel::Get(const std::vector<std::string>& serverPaths,
                           const std::vector<std::string>& localPaths, std::string& message) {
    const COperationSettings settings = ReadOperationSettings(message);
    // Has to run before the options are built, because they take m_writableFileAnswer.
    LoadPromptDefaults();
    const COperationResult got =
        RunGetLatest(CFileCopies{.serverPaths = serverPaths, .localPaths = localPaths},
                     CGetOptions{.makeWritable = !settings.readOnly,
                                 .writableFile = m_writableFileAnswer,
                                 .endOfLine = settings.endOfLine,
                                 .fileTime = settings.fileTimeMode,
                                 .mergeTool = settings.mergeTool,
                                 .mergeArguments = settings.mergeArguments});
    const COperationResultItemArray& results = got.files;
    // Ran() comes first because it overwrites message; NoneSucceeded() may then put the first
    // file's reason in its place.
    if (!Ran(got, message) || NoneSucceeded(results, message)) {
        return false;
    }
    // Bounded by both lists, since localPaths may be the shorter one. The entry is a working copy,
    // so SetAt() is needed to store the change.
    for (std::size_t i = 0; i < serverPaths.size() && i < localPaths.size(); ++i) {
        CItemCacheEntry entry;
        if (Succeeded(results, i) && m_cache.Lookup(serverPaths[i], entry)) {
            ReadLocalFileInfo(localPaths[i], entry);
            m_cache.SetAt(serverPaths[i], entry);
        }
    }
    // Drops the text of the operation, and with it anything a failed settings load has left, so
    // success comes with an empty message.
    message.clear();
    return true;
}

// success runs parallel to serverPaths. It is set to zeros before the operation and gets a 1 only
// for a file that was checked out, so after a false return it has the right length and holds only
// zeros. comment is emptied before it is used: the check-out is made without a comment and the
// caller gets an empty one back.
bool CQSTIDEShowLevel::Checkout(const std::vector<std::string>& serverPaths,
                                const std::vector<std::string>& localPaths,
                                std::vector<std::uint8_t>& success, std::string& comment,
                                std::string& message) {
    const COperationSettings settings = ReadOperationSettings(message);
    comment.clear();
    LoadPromptDefaults();
    success.assign(serverPaths.size(), 0);
    const COperationResult checkedOut =
        RunCheckOut(CCheckOutOptions{.serverPaths = serverPaths,
                                     .localPaths = localPaths,
                                     .comment = comment,
                                     .getLocalCopy = true,
                                     .writableFile = m_writableFileAnswer,
                                     .endOfLine = settings.endOfLine,
                                     .fileTime = settings.fileTimeMode});
    const COperationResultItemArray& results = checkedOut.files;
    if (!Ran(checkedOut, message) || NoneSucceeded(results, message)) {
        return false;
    }
    for (std::size_t i = 0; i < serverPaths.size(); ++i) {
        if (Succeeded(results, i)) {
            // Keeps the cache in step without asking the server again: the check-out just made is
            // entered for this path.
            RecordOwnCheckOut(serverPaths[i]);
            success[i] = 1;
        }
    }
    message.clear();
    return true;
}

// Ends the check-outs and reports them in success as Checkout() does, with zeros first and a 1 for
// each file that went through. Some failures beside a success still give true.
bool CQSTIDEShowLevel::UndoCheckout(const std::vector<std::string>& serverPaths,
                                    const std::vector<std::string>& localPaths,
                                    std::vector<std::uint8_t>& success, std::string& message) {
    const COperationSettings settings = ReadOperationSettings(message);
    LoadPromptDefaults();
    success.assign(serverPaths.size(), 0);
    // The host's undo replaces the local copy with the server's version, changed or not.
    const COperationResult undone =
        RunUndoCheckOut(CUndoCheckOutOptions{.serverPaths = serverPaths,
                                             .localPaths = localPaths,
                                             .localCopy = UndoLocalCopy::replace,
                                             .changedFile = Answer::yes,
                                             .makeReadOnly = settings.readOnly,
                                             .endOfLine = settings.endOfLine,
                                             .fileTime = settings.fileTimeMode});
    const COperationResultItemArray& results = undone.files;
    if (!Ran(undone, message) || NoneSucceeded(results, message)) {
        return false;
    }
    for (std::size_t i = 0; i < serverPaths.size(); ++i) {
        if (!Succeeded(results, i)) {
            continue;
        }
        success[i] = 1;
        CItemCacheEntry entry;
        if (m_cache.Lookup(serverPaths[i], entry)) {
            // The flag is true where the user's own check-out ends. PutOrCheckin() passes
            // !keepCheckedOut for the same reason, and Add() passes false after it has made a
            // check-out.
            UpdateOwnCheckOut(entry, true);
            m_cache.SetAt(serverPaths[i], entry);
        }
    }
    message.clear();
    return true;
}

// The null pointer tells PutOrCheckin() and Add() that there are no per-file flags to fill; both
// test it before writing.
bool CQSTIDEShowLevel::Put(const std::vector<std::string>& localPaths,
                           const std::vector<std::string>& serverPaths, const std::string& comment,
                           bool keepCheckedOut, std::string& message) {
    return PutOrCheckin(localPaths, serverPaths, nullptr, comment, keepCheckedOut, message);
}

bool CQSTIDEShowLevel::Checkin(const std::vector<std::string>& localPaths,
                               const std::vector<std::string>& serverPaths,
                               std::vector<std::uint8_t>& success, const std::string& comment,
                               bool keepCheckedOut, std::string& message) {
    return PutOrCheckin(localPaths, serverPaths, &success, comment, keepCheckedOut, message);
}

// Sorts the files into those the server has, which are checked in, and those it lacks or holds as
// deleted, which go to Add(). Both halves report through the same success list and the same count.
// A missing local file does not stop the others, but makes the whole call fail at the end.
bool CQSTIDEShowLevel::PutOrCheckin(const std::vector<std::string>& localPaths,
                                    const std::vector<std::string>& serverPaths,
                                    std::vector<std::uint8_t>* success, const std::string& comment,
                                    bool keepCheckedOut, std::string& message) {
    const COperationSettings settings = ReadOperationSettings(message);
    // Paths beyond the shorter list are left out. success still gets the length of serverPaths, so
    // their flags stay 0.
    const std::size_t count = std::min(localPaths.size(), serverPaths.size());
    if (success != nullptr) {
        success->assign(serverPaths.size(), 0);
    }
    std::string missingText;
    std::vector<std::string> touched;
    std::vector<std::string> checkInServer;
    std::vector<std::string> checkInLocal;
    // Leads from a place in the check-in list back to the caller's place. If files 1 and 3 of four
    // are new, checkInPositions is {0, 2} and addPositions is {1, 3}, so the second check-in
    // result sets success[2].
    std::vector<std::size_t> checkInPositions;
    std::vector<std::string> addServer;
    std::vector<std::string> addLocal;
    std::vector<std::size_t> addPositions;
    for (std::size_t i = 0; i < count; ++i) {
        // A local file that is not there fails its item, and the call.
        if (CheckFolderExists(localPaths[i], missingText) == 0) {
            // missingText doubles as the mark that a file was missing and is tested near the end.
            // It must therefore not stay empty, and the quoted path steps in if the check gave no
            // text.
            if (missingText.empty()) {
                missingText = "\"" + localPaths[i] + "\"";
            }
            continue;
        }
        CItemCacheEntry entry;
        // The lookup's answer is not needed. UpdateItemExistence() follows and has to run before
        // exists and deleted are read below.
        m_cache.Lookup(serverPaths[i], entry);
        UpdateItemExistence(serverPaths[i], entry);
        touched.push_back(serverPaths[i]);
        // An item deleted on the server cannot take a check-in, so it is treated like a new one;
        // Add() passes m_deletedCopyAnswer along for that case.
        if (entry.exists == 0 || entry.deleted != 0) {
            addServer.push_back(serverPaths[i]);
            addLocal.push_back(localPaths[i]);
            addPositions.push_back(i);
        } else {
            checkInServer.push_back(serverPaths[i]);
            checkInLocal.push_back(localPaths[i]);
            checkInPositions.push_back(i);
        }
    }
    LoadPromptDefaults();
    // Counts successes of both halves. firstFailure keeps one reason only, and check-ins come
    // before adds, so a failed check-in takes precedence over a failed add.
    std::size_t done = 0;
    std::string firstFailure;

    if (!checkInServer.empty()) {
        const COperationResult checkedIn =
            RunCheckIn(CCheckInOptions{.serverPaths = checkInServer,
                                       .localPaths = checkInLocal,
                                       .comment = comment,
                                       .keepCheckedOut = keepCheckedOut,
                                       .unchangedFile = m_unchangedFileAnswer,
                                       .makeReadOnly = settings.readOnly,
                                       .removeLocalCopy = settings.removeLocal,
                                       .endOfLine = settings.endOfLine,
                                       .fileTime = settings.fileTimeMode,
                                       .mergeTool = settings.mergeTool,
                                       .mergeToolArguments = settings.mergeArguments});
        // If the check-in as a whole did not run, the call ends here and the new files are not
        // added.
        if (!Ran(checkedIn, message)) {
            return false;
        }
        const COperationResultItemArray& results = checkedIn.files;
        for (std::size_t k = 0; k < checkInServer.size(); ++k) {
            if (!Succeeded(results, k)) {
                // Keeps the first reason and skips a file that has no record to take one from.
                if (firstFailure.empty() && k < results.size()) {
                    firstFailure = results[k].message;
                }
                continue;
            }
            ++done;
            if (success != nullptr) {
                (*success)[checkInPositions[k]] = 1;
            }
            CItemCacheEntry entry;
            m_cache.Lookup(checkInServer[k], entry);
            ReadLocalFileInfo(checkInLocal[k], entry);
            // With keepCheckedOut the user's check-out stays recorded in the entry; otherwise it
            // ends with the check-in.
            UpdateOwnCheckOut(entry, !keepCheckedOut);
            m_cache.SetAt(checkInServer[k], entry);
        }
        // touched holds the paths of both halves, so the parents of files still to be added are
        // covered here too. After an add the same call is made with all three flags set.
        for (const std::string& path : touched) {
            m_cache.ClearParentStamps(path, true, false, false);
        }
    }

    if (!addServer.empty()) {
        std::size_t added = 0;
        if (!Add(addServer, addLocal, addPositions, success, comment, keepCheckedOut, added,
                 message)) {
            return false;
        }
        // Taken from the count and not from the return value, because Add() can return true with
        // only some of its files added.
        done += added;
        // With several files Add() returns true even if none went through, and leaves the first
        // reason in message. It is saved here, since message is written again below.
        if (added == 0 && firstFailure.empty()) {
            firstFailure = message;
        }
        for (const std::string& path : touched) {
            m_cache.ClearParentStamps(path, true, true, true);
        }
    }
    // Comes after both halves, so the files that are there have been handled and their success
    // flags stay set although the call returns false. This text also goes before firstFailure.
    if (!missingText.empty()) {
        message = missingText;
        return false;
    }
    // The test of count lets an empty request succeed. With three files, one success gives true
    // and an empty message; three failures give false and the first reason.
    if (count > 0 && done == 0) {
        message = firstFailure;
        return false;
    }
    message.clear();
    return true;
}

// Adds the files and, with keepCheckedOut, checks out those that were added. positions[k] is the
// place of serverPaths[k] in the caller's success list, so the three lists must be equally long.
// added is 0 until the end, and stays so whenever the call returns false.
bool CQSTIDEShowLevel::Add(const std::vector<std::string>& serverPaths,
                           const std::vector<std::string>& localPaths,
                           const std::vector<std::size_t>& positions,
                           std::vector<std::uint8_t>* success, const std::string& comment,
                           bool keepCheckedOut, std::size_t& added, std::string& message) {
    added = 0;
    const COperationSettings settings = ReadOperationSettings(message);
    // The file types run parallel to the paths, hence a vector with one autoDetect for each of
    // them.
    const COperationResult addedFiles = RunAddFiles(CAddFilesOptions{
        .localPaths = localPaths,
        .serverPaths = serverPaths,
        .fileTypes = std::vector<AddedFileType>(serverPaths.size(), AddedFileType::autoDetect),
        .makeReadOnly = settings.readOnly,
        .keptVersions = KeptVersions::every,
        .endOfLine = settings.endOfLine,
        .deletedCopy = m_deletedCopyAnswer,
        .comment = comment});
    if (!Ran(addedFiles, message)) {
        return false;
    }
    const COperationResultItemArray& results = addedFiles.files;
    std::vector<std::string> addedServer;
    std::vector<std::string> addedLocal;
    std::vector<std::size_t> addedPositions;
    std::string firstFailure;
    for (std::size_t k = 0; k < serverPaths.size(); ++k) {
        if (!Succeeded(results, k)) {
            // For a single file its failure is the failure of the call. With several the loop goes
            // on, keeps the first reason and leaves the failed file out of the lists below.
            if (serverPaths.size() == 1) {
                if (k < results.size()) {
                    message = results[k].message;
                }
                return false;
            }
            if (firstFailure.empty() && k < results.size()) {
                firstFailure = results[k].message;
            }
            continue;
        }
        addedServer.push_back(serverPaths[k]);
        addedLocal.push_back(localPaths[k]);
        // Carries the caller's place along to the check-out step. If positions is {1, 3} and the
        // first add fails, addedPositions is {3}.
        addedPositions.push_back(positions[k]);
        CItemCacheEntry entry;
        m_cache.Lookup(serverPaths[k], entry);
        ReadLocalFileInfo(localPaths[k], entry);
        // The add has changed whether the item exists, so this is brought up to date before the
        // entry is stored.
        UpdateItemExistence(serverPaths[k], entry);
        if (success != nullptr) {
            (*success)[positions[k]] = 1;
        }
        m_cache.SetAt(serverPaths[k], entry);
    }

    // Only added files are passed on. The list may be empty when all adds failed, and then no
    // check-out is run.
    if (keepCheckedOut && !addedServer.empty()) {
        const COperationResult checkedOut =
            RunCheckOut(CCheckOutOptions{.serverPaths = addedServer,
                                         .localPaths = addedLocal,
                                         .comment = std::string(),
                                         .getLocalCopy = true,
                                         .writableFile = Answer::ask,
                                         .endOfLine = settings.endOfLine,
                                         .fileTime = settings.fileTimeMode});
        if (!Ran(checkedOut, message)) {
            return false;
        }
        const COperationResultItemArray& checkOuts = checkedOut.files;
        for (std::size_t k = 0; k < addedServer.size(); ++k) {
            const bool fileCheckedOut = Succeeded(checkOuts, k);
            // With keepCheckedOut a file counts as done only after both steps, so the 1 set after
            // the add goes back to 0 when the check-out failed.
            if (success != nullptr) {
                (*success)[addedPositions[k]] = fileCheckedOut ? 1 : 0;
            }
            if (!fileCheckedOut) {
                continue;
            }
            CItemCacheEntry entry;
            m_cache.Lookup(addedServer[k], entry);
            UpdateOwnCheckOut(entry, false);
            m_cache.SetAt(addedServer[k], entry);
        }
    }
    // Counts the files added, including one whose check-out then failed.
    added = addedServer.size();
    // When none of several files was added the call still returns true; the count of 0 and this
    // reason tell PutOrCheckin() so.
    message = added == 0 ? firstFailure : std::string();
    return true;
}

// The operation gets normalized paths, while the cache is addressed with the caller's own
// spelling. items is built in the order of serverPaths, so one index serves both.
bool CQSTIDEShowLevel::Delete(const std::vector<std::string>& serverPaths, std::string& message) {
    CItemResultArray items;
    for (const std::string& path : serverPaths) {
        CItemResult item;
        item.path = NormalizeServerPath(path);
        items.push_back(item);
    }
    bool cancelled = false;
    if (RunDelete(items, false, cancelled, message) != kStatusSuccess) {
        return false;
    }
    bool anyDeleted = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].status == kStatusSuccess) {
            anyDeleted = true;
            // Only items the server has deleted leave the cache; a refused one stays visible.
            m_cache.RemoveItem(serverPaths[i]);
        }
    }
    // One deleted item is enough for true. If all were refused, the first item's reason is
    // returned, and an empty list counts as success.
    if (!items.empty() && !anyDeleted) {
        message = items.front().message;
        return false;
    }
    return true;
}

bool CQSTIDEShowLevel::Rename(const std::string& oldPath, const std::string& newPath,
                              std::string& message) {
    // Takes slashes off both ends and leaves inner ones, so "/a/b/" becomes "a/b". Text made only
    // of slashes gives an empty string, which keeps npos out of substr().
    const auto trim = [](std::string path) {
        const std::size_t first = path.find_first_not_of('/');
        if (first == std::string::npos) {
            return std::string();
        }
        return path.substr(first, path.find_last_not_of('/') - first + 1);
    };
    const std::string from = trim(oldPath);
    const std::string to = trim(newPath);
    std::string oldName;
    std::string oldParent;
    std::string newName;
    std::string newParent;
    SplitServerPath(from, &oldName, &oldParent);
    SplitServerPath(to, &newName, &newParent);
    bool cancelled = false;
    // Parents that differ only in ASCII case count as the same folder, so no move is tried between
    // them.
    if (!platform::EqualsNoCaseAscii(oldParent, newParent)) {
        if (RunMove(from, newParent, cancelled, message) != kStatusSuccess) {
            return false;
        }
        // The move keeps the old name, so this is where the item stands before the rename.
        const std::string moved = JoinServerPath(newParent, TrimBlanksAndSlashes(oldName));
        if (!platform::EqualsNoCaseAscii(moved, to)) {
            if (RunRename(moved, newName, cancelled, message) != kStatusSuccess) {
                // The move has already taken place on the server although the rename failed. The
                // cache must follow to this halfway path, or it would go on showing the item in
                // its old folder.
                MoveCachedItem(from, moved);
                return false;
            }
        }
    } else if (RunRename(from, newName, cancelled, message) != kStatusSuccess) {
        return false;
    }
    MoveCachedItem(from, to);
    message.clear();
    return true;
}

// A folder that is already there counts as success and nothing is created, so the call may be
// repeated.
bool CQSTIDEShowLevel::NewFolder(const std::string& path, std::string& message) {
    std::string name;
    std::string parent;
    SplitServerPath(path, &name, &parent);
    if (!IsNotExistingFolder(path)) {
        return true;
    }
    if (!Ran(RunCreateProject(CNewProject{.parentProject = parent, .name = name}, std::string()),
             message)) {
        return false;
    }
    // Entered in the cache only after the server has created the project, so a failed call leaves
    // no folder behind in it.
    RecordCreatedFolder(path);
    message.clear();
    return true;
}

bool CQSTIDEShowLevel::RecoverDeletedItems(const std::string& projectPath,
                                           const std::vector<std::string>& items,
                                           std::string& message,
                                           COperationResultItemArray& results) {
    return RecoverOrPurge(true, projectPath, items, message, results);
}

bool CQSTIDEShowLevel::PurgeDeletedItems(const std::string& projectPath,
                                         const std::vector<std::string>& items,
                                         std::string& message, COperationResultItemArray& results) {
    return RecoverOrPurge(false, projectPath, items, message, results);
}

// Does the work for both callers; recover picks the operation and all else is the same.
bool CQSTIDEShowLevel::RecoverOrPurge(bool recover, const std::string& projectPath,
                                      const std::vector<std::string>& items, std::string& message,
                                      COperationResultItemArray& results) {
    // The list gives no kinds: every path is recovered as a file.
    const COperationResult outcome =
        recover ? RunRecoverItems(CRecoverOptions{.serverPaths = items, .projects = {}})
                : RunPurgeItems(CPurgeOptions{.serverPaths = items});
    // Appended before the outcome is tested, so the caller gets the per-item records even if the
    // call fails. Records already in results are kept.
    results.insert(results.end(), outcome.files.begin(), outcome.files.end());
    if (!Ran(outcome, message)) {
        return false;
    }
    // The project's own stamps: a child's parent is the project itself.
    std::string project = projectPath;
    // Without this a path such as "a/b/" would get a double slash in the child path built below.
    while (!project.empty() && project.back() == '/') {
        project.pop_back();
    }
    // The call works on the parent of the path it is given, so an invented child name is enough to
    // reach the project: "a/b" becomes "a/b/dumy", whose parent is "a/b". No item of that name has
    // to exist.
    m_cache.ClearParentStamps(project + "/dumy", true, false, true);
    return true;
}

}  // namespace qst
