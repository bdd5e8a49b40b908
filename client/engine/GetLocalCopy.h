#pragma once

// What the gets (latest version, one file at a version, a project at a date, version or
// label) share about the local copy of a file: the options that say what a copy becomes,
// which copy that differs from the version wanted may be replaced without a question (a
// read-only one the client left there, by its record), the question about any other (replace,
// leave, or merge the server's changes into it), and the way a fetched or kept copy is
// recorded.
//
// A merge never writes into the working file directly: the latest version and the version
// the user checked out are fetched into the engine's temporary folder, and the merge tool
// replaces the working file only with a result it wrote whole (RunMergeToolProcess).

#include <cstdint>
#include <string>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/OperationTypes.h"
#include "client/engine/OperationUnit.h"
#include "client/foundation/ByFieldName.h"
#include "client/net/TransferItemRecords.h"

namespace qst {

// What every get takes beside the files it gets.
struct CGetOptions {
    [[no_unique_address]] NotByPosition<CGetOptions> notByPosition{};
    // Fetched and unchanged copies stay writable; otherwise they become read-only, except
    // the files the user has checked out.
    bool makeWritable = false;
    // A writable local copy that differs from the version wanted: ask, replace it (yes),
    // leave it (no), or merge the server's changes into it (merge; a copy of a file the
    // user has not checked out is left instead).
    Answer writableFile = Answer::ask;
    EndOfLine endOfLine = EndOfLine::windows;
    FileTimeMode fileTime = FileTimeMode::current;
    // The merge tool's program and argument template, for the merge answer.
    std::string mergeTool{};
    std::string mergeArguments{};
    bool operator==(const CGetOptions&) const = default;
};

// The writable-copy question of one get run. The answers start at the options' answer
// and go back to it after each file unless the user answered for all files.
class CWritableCopyQuestion {
public:
    enum class Outcome {
        fetch,   // replace the copy with the version wanted
        leave,   // keep the copy (left, merged, or its merge failed)
        cancel,  // the user cancelled: the run ends with 30016
    };

    // separateAnswers: one remembered answer for the files the user has checked out and
    // one for the others; otherwise one answer serves both.
    CWritableCopyQuestion(const CEngineCore& core, const CGetOptions& options,
                          bool separateAnswers = true);

    // Decides about the copy at localPath, writable or a read-only one the client did not
    // leave there (MayReplaceWithoutAsking): the same question and answers for both, only
    // its text says which it is. states is the run's reply of the check-out state request
    // (68); the merge takes the versions from it. A merge that fails leaves the copy, puts
    // its status and text into record and shows a failure line; a merged copy's new state is
    // appended to cacheRecords. A read-only copy left as it is does the same with 115 and a
    // text naming it, so the get does not read as done for that file. On cancel the progress
    // is finished and message becomes "Canceled".
    [[nodiscard]] Outcome Resolve(const std::string& localPath, const std::string& serverPath,
                                  bool checkedOutByMe, bool readOnly,
                                  const CServerFileStatusArray& states,
                                  COperationResultItem& record,
                                  CFileResultRecordArray& cacheRecords, bool& cancelled,
                                  std::string& message);

private:
    // The copy stays: a read-only one says so in its record and a failure line.
    Outcome Leave(const std::string& localPath, const std::string& serverPath, bool readOnly,
                  COperationResultItem& record) const;
    void Merge(const std::string& localPath, const std::string& serverPath,
               const CServerFileStatusArray& states, COperationResultItem& record,
               CFileResultRecordArray& cacheRecords, bool& cancelled, std::string& message);
    [[nodiscard]] Outcome Canceled(std::string& message) const;

    const CEngineCore& m_core;
    const CGetOptions& m_options;
    CRunQuestion m_checkedOut;
    CRunQuestion m_writable;
    bool m_separateAnswers;
};

// A body a get wrote to localPath: writable when the options ask for it or the user has the
// file checked out, else read-only; its file time by the options' mode; then its record in
// the cache.
void RecordFetchedFile(const CEngineCore& core, const CGetOptions& options,
                       const std::string& serverPath, const std::string& localPath,
                       const CGetFileItem& item, std::int32_t remoteVersion,
                       std::int32_t localVersion, bool addWhenMissing, bool checkedOutByMe);

// What one look at a local path told: taken once per path and run, and used for every
// later decision of that run about the path. A path whose file the store holds in memory
// is looked at through the store, which knows its changes; others by one stat.
// The version a local copy was made from, the base of a merge of newer versions into it: the
// version the record of the copy at exactly this path holds, else (no record, or one past
// the latest version) the version the server says the user checked out. The server's
// checked-out version alone is not enough: a check-in from another folder that keeps the
// file checked out moves it on, while this copy still holds the older version.
std::int32_t MergeBaseVersion(const CEngineCore& core, const std::string& serverPath,
                              const std::string& localPath, const CServerFileStatus& state);

struct CLocalLook {
    enum class Kind : std::uint8_t { missing, file, folder };
    Kind kind = Kind::missing;
    bool readOnly = false;
    // The permission bits, when seen on disk.
    std::uint16_t mode = 0;
    // Seen through the store: the later steps ask the store again.
    bool throughStore = false;
    platform::FileTime lastWrite = 0;
    std::int64_t size = -1;
};
CLocalLook LookAtLocalPath(const std::string& localPath);

// Whether a local copy that differs from the version a get wants may be replaced without a
// question: only a read-only one that the cache's record of the copy at exactly this path
// says the client left there as it is now (its last-write time and size). Any other copy,
// writable or not, is asked about (CWritableCopyQuestion).
bool MayReplaceWithoutAsking(const CEngineCore& core, const std::string& serverPath,
                             const std::string& localPath, const CLocalLook& look);

// A local copy that already holds the version a get wants: read-only as asked, and its
// record (the copy's time, now as the date) appended to cacheRecords. With the look taken
// at the start of the run, the copy's mode changes only when it differs and its time is
// the one the look read.
void KeepEqualCopy(const std::string& serverPath, const std::string& localPath,
                   std::int32_t remoteVersion, std::int32_t localVersion, bool addWhenMissing,
                   bool readOnly, const CLocalLook& look, CFileResultRecordArray& cacheRecords);
void KeepEqualCopy(const std::string& serverPath, const std::string& localPath,
                   std::int32_t remoteVersion, std::int32_t localVersion, bool addWhenMissing,
                   bool readOnly, CFileResultRecordArray& cacheRecords);

// A get's outcome for one file into its record ("Completed" for a success without text).
void TakeGetResult(const CGetFileItem& item, COperationResultItem& record);

// Ends a get at a failed step: summary + message as a failure line, then the progress
// finished. Returns the status it was given, for a caller's return statement.
int EndFailedGet(const CEngineCore& core, int status, const std::string& summary,
                 const std::string& message);

}  // namespace qst
