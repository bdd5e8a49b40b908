// The local copy in the gets: the writable-copy question with its merge, and recording a
// fetched or kept copy.

#include "client/engine/GetLocalCopy.h"

#include <sys/stat.h>

#include "client/foundation/MemoryStore.h"

#include "client/engine/ToolLaunch.h"
#include "client/net/ClientSession.h"
#include "client/net/SessionFileHelpers.h"

namespace qst {
namespace {

using LocalFiles = CQSTClientSession;

// Stands for two failures of a merge: the core names no temp folder, or no temp name could be made
// inside it. Both end with kStatusTempFolderUnavailable.
constexpr char kTextNoTempFolder[] = "Temp directory is not availabel";

}  // namespace

// Both questions start from the same writableFile option. Without separateAnswers only
// m_checkedOut is used, so one answer kept there also covers files the user does not hold.
CWritableCopyQuestion::CWritableCopyQuestion(const CEngineCore& core, const CGetOptions& options,
                                             bool separateAnswers)
    : m_core(core),
      m_options(options),
      m_checkedOut(options.writableFile),
      m_writable(options.writableFile),
      m_separateAnswers(separateAnswers) {}

// Closes the progress display before handing back cancel, so a caller that gets Outcome::cancel
// finds the display already finished and the message set.
CWritableCopyQuestion::Outcome CWritableCopyQuestion::Canceled(std::string& message) const {
    m_core.FinishProgress();
    // Sets the message; the outcome below is what the caller reads.
    static_cast<void>(CEngineCore::Canceled(message));
    return Outcome::cancel;
}

// Keeps the file on disk untouched. A writable copy is left silently with its record unchanged; a
// read-only one is marked kStatusFileExists and reported, because it looks like a copy the client
// got although its content differs from the server's.
CWritableCopyQuestion::Outcome CWritableCopyQuestion::Leave(const std::string& localPath,
                                                            const std::string& serverPath,
                                                            bool readOnly,
                                                            COperationResultItem& record) const {
    if (readOnly) {
        record.status = kStatusFileExists;
        record.message = localPath +
                         " was left as it is: it differs from the server's version and was not "
                         "got from the server";
        m_core.ReportLine(m_core.Policy().texts.getItemRefused, serverPath, localPath,
                          record.message, kLineFailure);
    }
    return Outcome::leave;
}

// Decides what happens to a local copy that differs: fetch lets the caller overwrite it, leave
// keeps it, cancel ends the run. Only a file the user has checked out can be merged, and then the
// merge runs in here, before the return.
CWritableCopyQuestion::Outcome CWritableCopyQuestion::Resolve(
    const std::string& localPath, const std::string& serverPath, bool checkedOutByMe, bool readOnly,
    const CServerFileStatusArray& states, COperationResultItem& record,
    CFileResultRecordArray& cacheRecords, bool& cancelled, std::string& message) {
    if (!checkedOutByMe) {
        // With shared answers this is the same object the checked-out branch below asks, so a
        // merge answer can turn up here too, although this prompt passes false as its first
        // argument.
        CRunQuestion& question = m_separateAnswers ? m_writable : m_checkedOut;
        // The prompt goes in as a callable, so no dialog appears and no text is built unless Take
        // calls it.
        const Answer choice = question.Take([&] {
            return m_core.Prompts().AskLeaveOrReplaceWritableFile(
                false, readOnly
                           ? "Your working folder contains a read-only copy of " + localPath +
                                 " that was not got from the server."
                           : "Your working folder contains a writable copy of " + localPath + ".");
        });
        switch (choice) {
            case Answer::yes:
                return Outcome::fetch;
            case Answer::no:
            case Answer::merge:  // nothing to merge into a file the user does not hold
                return Leave(localPath, serverPath, readOnly, record);
            // Whatever is not yes, no or merge counts as a cancel, so an unexpected answer never
            // overwrites a file.
            default:
                return Canceled(message);
        }
    }
    const Answer choice = m_checkedOut.Take([&] {
        return m_core.Prompts().AskLeaveOrReplaceWritableFile(
            true, localPath + " is checked out, replace?");
    });
    switch (choice) {
        case Answer::yes:
            return Outcome::fetch;
        case Answer::no:
            return Leave(localPath, serverPath, readOnly, record);
        case Answer::merge:
            Merge(localPath, serverPath, states, record, cacheRecords, cancelled, message);
            // Leave is the outcome even when the merge failed: the failure stands in the record,
            // and a fetch now would overwrite the user's changes.
            return Outcome::leave;
        default:
            return Canceled(message);
    }
}

// Finds the version the user's copy was made from, which the merge needs as its common ancestor.
// The cache record for this very path is preferred; without a usable one, value1 of the server's
// state serves.
std::int32_t MergeBaseVersion(const CEngineCore& core, const std::string& serverPath,
                              const std::string& localPath, const CServerFileStatus& state) {
    std::string project;
    std::string name;
    SplitProjectPath(serverPath, project, name);
    const CFileItemInfo* item = core.Cache().FindItem(project, name);
    const CLocalCopy* copy = item != nullptr ? FindLocalCopy(*item, localPath) : nullptr;
    // A cached version counts only when positive and not above the server's latest, value2. With
    // latest 5, a cached 3 gives base 3, while a cached 7 or 0 falls through to value1. The
    // positive test comes first, so the cast to unsigned cannot turn a negative version into a
    // huge one.
    if (copy != nullptr && copy->version > 0 &&
        static_cast<std::uint32_t>(copy->version) <= static_cast<std::uint32_t>(state.value2)) {
        return copy->version;
    }
    return state.value1;
}

// Merges the server's changes into the copy, only when the version the copy was made from
// is older than the latest one.
void CWritableCopyQuestion::Merge(const std::string& localPath, const std::string& serverPath,
                                  const CServerFileStatusArray& states,
                                  COperationResultItem& record,
                                  CFileResultRecordArray& cacheRecords, bool& cancelled,
                                  std::string& message) {
    const CServerFileStatus* state = nullptr;
    for (const CServerFileStatus& entry : states) {
        // Paths are compared with ProjectNamesEqual, not byte by byte, and the first matching
        // entry is taken.
        if (ProjectNamesEqual(entry.path, serverPath)) {
            state = &entry;
            break;
        }
    }
    // Without a state for the file there is no latest version to merge from; the copy stays as it
    // is and the record is not touched.
    if (state == nullptr) {
        return;
    }
    const std::int32_t base = MergeBaseVersion(m_core, serverPath, localPath, *state);
    // A base of 5 against a latest of 5 means the server has nothing new, so no copies are fetched
    // and no tool starts. A base of 3 goes on.
    if (static_cast<std::uint32_t>(base) >= static_cast<std::uint32_t>(state->value2)) {
        return;
    }
    // Expects message to be filled already: it copies the text into the record and the report
    // line. It does not clean up, so once temp names exist, removeCopies has to run as well.
    const auto fail = [&](int status) {
        record.status = status;
        record.message = message;
        m_core.ReportStatus({}, "Getting " + serverPath + " ... : " + message, kLineFailure);
    };
    const std::string& tempFolder = m_core.TempFolder();
    if (tempFolder.empty()) {
        message = kTextNoTempFolder;
        return fail(kStatusTempFolderUnavailable);
    }
    const std::string latestCopy = MakeMergeTempName(tempFolder, "CheckinMergeFile1");
    const std::string baseCopy = MakeMergeTempName(tempFolder, "CheckinMergeFile2");
    const auto removeCopies = [&] {
        for (const std::string* copy : {&latestCopy, &baseCopy}) {
            // One name may have been made while the other failed; the empty one is skipped.
            if (!copy->empty()) {
                LocalFiles::ForceDeleteLocalFile(*copy);
            }
        }
    };
    if (latestCopy.empty() || baseCopy.empty()) {
        removeCopies();
        message = kTextNoTempFolder;
        return fail(kStatusTempFolderUnavailable);
    }
    // Slot 0 is the latest version and slot 1 the base, for instance 5 and 3. The order matters
    // later, since the date for the cache record is read from slot 0.
    CGetFileItemArray copies(2);
    copies[0].serverPath = serverPath;
    copies[0].localPath = latestCopy;
    copies[0].version = state->value2;
    copies[1].serverPath = serverPath;
    copies[1].localPath = baseCopy;
    copies[1].version = base;
    const int fileTimeMode = static_cast<int>(m_options.fileTime);
    int status = m_core.Requests().GetFileWithProgress(
        copies, static_cast<int>(m_options.endOfLine), fileTimeMode, cancelled, message);
    // The request may return success although the user cancelled meanwhile; without this step the
    // merge tool would still start.
    status = CancelIfSucceeded(status, cancelled, message);
    if (status == kStatusSuccess) {
        // A copy that did not arrive cannot be merged from.
        for (const CGetFileItem& copy : copies) {
            if (copy.resultCode != kStatusSuccess) {
                // The request as a whole can succeed while a single file in it failed. The first
                // failed copy supplies the status and the message for the record.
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
    // The local path is passed twice, as the user's side and as the target, so the result ends up
    // in the working file itself.
    status = RunMergeToolProcess(m_options.mergeTool, m_options.mergeArguments, baseCopy,
                                 latestCopy, localPath, localPath, message,
                                 "File : " + serverPath + " Version : " + std::to_string(latest),
                                 "File : " + localPath);
    // Removed before the status is looked at, so the temp copies go away whether the tool
    // succeeded or not.
    removeCopies();
    // A failed merge adds no cache record, so the old base stays valid for another try. After a
    // success the latest version is recorded as the local one, and a second run then finds base
    // equal to latest and does nothing.
    if (status != kStatusSuccess) {
        return fail(status);
    }
    // The merged file is based on the latest version now.
    AppendFileResult(
        serverPath, localPath, latest, latest, true, true, LocalFiles::GetLocalFileStamp(localPath),
        m_options.fileTime == FileTimeMode::checkIn, copies[0].secondDate, cacheRecords);
}

// Brings a newly fetched copy to its final read-only state and time, then writes the cache record
// at once instead of collecting it in an array as the merge and KeepEqualCopy do. The recorded
// time is what MayReplaceWithoutAsking later compares with the disk.
void RecordFetchedFile(const CEngineCore& core, const CGetOptions& options,
                       const std::string& serverPath, const std::string& localPath,
                       const CGetFileItem& item, std::int32_t remoteVersion,
                       std::int32_t localVersion, bool addWhenMissing, bool checkedOutByMe) {
    platform::COleDateTime fileTime;
    if (item.writtenFinal) {
        // The driver wrote the copy with its final bits and time.
        fileTime = item.writtenTime != 0 ? MakeLocalDate(item.writtenTime)
                                         : MakeLocalDate(ToFileTime(item.firstDate));
    } else {
        // The driver left bits and time undone here. The check-out state is passed along, because
        // a file the user holds must stay writable whatever makeWritable says.
        LocalFiles::ApplyReadOnlyState(localPath, options.makeWritable ? 1 : 0,
                                       checkedOutByMe ? 1 : 0);
        fileTime = LocalFiles::ApplyFileTimeOption(localPath, ToFileTime(item.firstDate),
                                                   ToFileTime(item.secondDate),
                                                   static_cast<int>(options.fileTime));
    }
    UpdateCachedFileItem(MakeFileResult(serverPath, localPath, remoteVersion, localVersion,
                                        addWhenMissing, true, StampWithTime(localPath, fileTime),
                                        options.fileTime == FileTimeMode::checkIn, item.secondDate),
                         core.Cache());
}

// Gathers what the gets need to know about a path in one look. For a path in the memory store only
// kind and readOnly are filled in; mode, time and size come from stat alone, so callers must test
// throughStore before using them.
CLocalLook LookAtLocalPath(const std::string& localPath) {
    CLocalLook look;
    if (StoreHasImage(localPath)) {
        look.throughStore = true;
        const std::uint32_t attributes = LocalFiles::GetLocalFileAttributes(localPath);
        if (attributes != platform::kInvalidAttributes) {
            look.kind = (attributes & platform::kAttributeDirectory) != 0 ? CLocalLook::Kind::folder
                                                                          : CLocalLook::Kind::file;
            look.readOnly = (attributes & platform::kAttributeReadOnly) != 0;
        }
        return look;
    }
    struct stat info {};
    if (stat(localPath.c_str(), &info) != 0) {
        // A failed stat, as for a missing file, returns the look with its default values.
        return look;
    }
    look.kind = S_ISDIR(info.st_mode) ? CLocalLook::Kind::folder : CLocalLook::Kind::file;
    // Only the owner's write bit counts: mode 0644 is writable, 0444 read-only, and 0464 read-only
    // as well.
    look.readOnly = (info.st_mode & S_IWUSR) == 0;
    // Drops the file type and keeps the permission bits, so 0100644 becomes 0644 and can be
    // compared with the result of ApplyWriteBits.
    look.mode = static_cast<std::uint16_t>(info.st_mode & 07777);
    look.lastWrite = platform::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    look.size = static_cast<std::int64_t>(info.st_size);
    return look;
}

// Read-only is how the gets leave the copies they write, but it is no proof: a user's own
// file can be read-only too (copied from a medium, made so by a build, kept from edits), and
// one the client wrote may have been changed and made read-only again since. Only the record
// of the copy at this very path, whose time the file still has, tells that the client wrote
// what lies there; anything else is the user's and is replaced only when the user says so.
bool MayReplaceWithoutAsking(const CEngineCore& core, const std::string& serverPath,
                             const std::string& localPath, const CLocalLook& look) {
    // A writable file may hold edits, so it is never replaced unasked, whatever the cache says.
    if (!look.readOnly) {
        return false;
    }
    std::string project;
    std::string name;
    SplitProjectPath(serverPath, project, name);
    const CFileItemInfo* item = core.Cache().FindItem(project, name);
    const CLocalCopy* copy = item != nullptr ? FindLocalCopy(*item, localPath) : nullptr;
    if (copy == nullptr) {
        return false;
    }
    // The look carries no time or size for a store path, so both are read now.
    if (look.throughStore) {
        const CLocalStamp stamp = LocalFiles::GetLocalFileStamp(localPath);
        // A size the store cannot tell is no proof either.
        return stamp.size >= 0 && IsUnchangedSince(*copy, stamp.time, stamp.size);
    }
    return IsUnchangedSince(*copy, platform::FileTimeToOleDateTime(look.lastWrite), look.size);
}

// Records a copy that already equals the server's, without fetching it. The earlier look supplies
// time and size, which saves reading the file's state again; store paths go to the overload that
// reads a fresh stamp.
void KeepEqualCopy(const std::string& serverPath, const std::string& localPath,
                   std::int32_t remoteVersion, std::int32_t localVersion, bool addWhenMissing,
                   bool readOnly, const CLocalLook& look, CFileResultRecordArray& cacheRecords) {
    if (look.throughStore) {
        KeepEqualCopy(serverPath, localPath, remoteVersion, localVersion, addWhenMissing, readOnly,
                      cacheRecords);
        return;
    }
    const platform::WriteBits bits =
        readOnly ? platform::WriteBits::clear : platform::WriteBits::ownerWrite;
    // Works out the wanted mode first and touches the file only if it differs: a 0444 copy that
    // shall be read-only needs no call. Changing permission bits leaves modification time and size
    // alone, so the look's values still hold for the record.
    if (platform::ApplyWriteBits(look.mode, bits) != look.mode) {
        LocalFiles::SetLocalFileReadOnly(localPath, readOnly);
    }
    AppendFileResult(serverPath, localPath, remoteVersion, localVersion, addWhenMissing, true,
                     CLocalStamp{MakeLocalDate(look.lastWrite), look.size}, false,
                     platform::COleDateTime::GetCurrentTime(), cacheRecords);
}

// Sets the read-only state without checking the present one and takes the stamp from the file
// afterwards, so it needs no look.
void KeepEqualCopy(const std::string& serverPath, const std::string& localPath,
                   std::int32_t remoteVersion, std::int32_t localVersion, bool addWhenMissing,
                   bool readOnly, CFileResultRecordArray& cacheRecords) {
    LocalFiles::SetLocalFileReadOnly(localPath, readOnly);
    AppendFileResult(serverPath, localPath, remoteVersion, localVersion, addWhenMissing, true,
                     LocalFiles::GetLocalFileStamp(localPath), false,
                     platform::COleDateTime::GetCurrentTime(), cacheRecords);
}

void TakeGetResult(const CGetFileItem& item, COperationResultItem& record) {
    record.status = item.resultCode;
    // Only a success without text gets the standard wording; a failure with an empty message keeps
    // it empty.
    record.message = item.resultCode == kStatusSuccess && item.resultMessage.empty()
                         ? std::string(kTextCompleted)
                         : item.resultMessage;
}

// Hands the status back unchanged, so a caller can report, close the progress display and return
// in one statement.
int EndFailedGet(const CEngineCore& core, int status, const std::string& summary,
                 const std::string& message) {
    core.ReportStatus({}, summary + message, kLineFailure);
    core.FinishProgress();
    return status;
}

}  // namespace qst
