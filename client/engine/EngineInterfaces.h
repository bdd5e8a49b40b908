#pragma once

// What the shared operation work of the two engines (the explorer's and the plug-in
// clients') stands on, each behind a small interface so that the work does not care which
// engine runs it and tests can drive it without a server or a window:
//
// - IEngineRequests: the server requests the work sends, records in and records out. The
//   session answers them (CSessionRequests); a test answers them from a script.
// - IOperationSink: where progress and status lines go. Progress has two levels: the work
//   narrows the bar to a sub-range and reports each step's own percent into it, or sets a
//   position of the whole bar directly.
// - IEnginePrompts: the five questions an operation may ask.
//
// The few rules in which the engines differ are spelled out in CEnginePolicy
// (EnginePolicy.h), not hidden in either engine.

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/ItemRecords.h"
#include "client/net/ListingRecords.h"
#include "client/net/RequestRecords.h"
#include "client/net/TransferItemRecords.h"
#include "client/records/ServerFileRecords.h"

namespace qst {

class CQSTClientSession;

// Answers of the questions, and of the settings that preset them (1 asks).
inline constexpr int kAnswerCancel = 0;
inline constexpr int kAnswerAsk = 1;
// Yes, replace, recover, check in.
inline constexpr int kAnswerYes = 2;
// No, leave, purge and add anew, skip.
inline constexpr int kAnswerNo = 3;
inline constexpr int kAnswerMerge = 4;

// Which operation asks whether to go on with a file checked out elsewhere.
inline constexpr int kContinueAskedByCheckIn = 0;
inline constexpr int kContinueAskedByCheckOut = 1;
inline constexpr int kContinueAskedByUndoCheckOut = 2;

// Operation types, whose words open progress and failure lines.
inline constexpr int kOperationGetting = 0;
inline constexpr int kOperationCheckingOut = 1;
inline constexpr int kOperationCheckingIn = 2;
inline constexpr int kOperationUndoingCheckOut = 3;

// Kinds of a status line.
inline constexpr int kLineFailure = 0;
inline constexpr int kLineInformation = 1;

// The kind of the line that shows an outcome: information on success, failure otherwise.
inline int LineKind(int status) {
    return status == kStatusSuccess ? kLineInformation : kLineFailure;
}

class IEngineRequests {
public:
    virtual ~IEngineRequests() = default;

    // Whether the server sends the extension's fields (check-out folder and project).
    virtual bool HasServerExtension() const = 0;

    // Each runs one request: status 0 or the failure's code, cancelled set when the user
    // raised the cancel flag while it ran, the result text in message. Outputs (and the
    // reply fields of in/out lists) change only on status 0.
    virtual int ListSubItems(const std::string& projectPath, bool recursive,
                             CSubItemInfoArray& items, bool& cancelled, std::string& message) = 0;
    virtual int GetProjectTree(const std::string& projectPath, int subProjectDepth, int fileDepth,
                               CServerItemInfoArray& items, bool& cancelled,
                               std::string& message) = 0;
    virtual int GetFilesInfo(CServerFileInfoArray& items, int endOfLine, bool& cancelled,
                             std::string& message, bool extended) = 0;
    virtual int CreateProject(COperationResultItemArray& items, const std::string& comment,
                              bool& cancelled, std::string& message) = 0;
    virtual int Delete(CItemResultArray& items, bool destroyPermanently, bool& cancelled,
                       std::string& message) = 0;

    // Requests of the gets and differences.
    // 70, 71: the files of a project as of a version or a date.
    virtual int ListFilesAtVersion(const std::string& projectPath, int version, bool recursive,
                                   CProjectVersionItemArray& items, int endOfLine, bool& cancelled,
                                   std::string& message) {
        (void)projectPath, (void)version, (void)recursive, (void)items, (void)endOfLine,
            (void)cancelled;
        return RequestNotAnswered("ListFilesAtVersion", message);
    }
    virtual int ListFilesAtDate(const std::string& projectPath, const platform::COleDateTime& date,
                                bool recursive, CProjectVersionItemArray& items, int endOfLine,
                                bool& cancelled, std::string& message) {
        (void)projectPath, (void)date, (void)recursive, (void)items, (void)endOfLine,
            (void)cancelled;
        return RequestNotAnswered("ListFilesAtDate", message);
    }
    // 61, 62: the bodies of files as of a project version or a date.
    virtual int GetFileVersion(const std::string& path, int version, bool recursive,
                               CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                               bool& cancelled, std::string& message) {
        (void)path, (void)version, (void)recursive, (void)items, (void)endOfLine,
            (void)fileTimeMode, (void)cancelled;
        return RequestNotAnswered("GetFileVersion", message);
    }
    virtual int GetFileByDate(const std::string& path, const platform::COleDateTime& date,
                              bool recursive, CGetFileItemArray& items, int endOfLine,
                              int fileTimeMode, bool& cancelled, std::string& message) {
        (void)path, (void)date, (void)recursive, (void)items, (void)endOfLine, (void)fileTimeMode,
            (void)cancelled;
        return RequestNotAnswered("GetFileByDate", message);
    }
    // (end of the gets' requests)

    // Requests of the operations that change the server. A layer that does not answer one
    // fails it with kStatusGeneralError and a text that names it.
    static int RequestNotAnswered(const char* name, std::string& message) {
        message = std::string("The request layer does not answer ") + name;
        return kStatusGeneralError;
    }
    // 38: the files' bodies into their local paths (also the gets' request).
    virtual int GetFileWithProgress(CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                                    bool& cancelled, std::string& message) {
        (void)items, (void)endOfLine, (void)fileTimeMode, (void)cancelled;
        return RequestNotAnswered("GetFileWithProgress", message);
    }
    // 68.
    virtual int GetFilesStatus(CServerFileStatusArray& items, bool& cancelled,
                               std::string& message) {
        (void)items, (void)cancelled;
        return RequestNotAnswered("GetFilesStatus", message);
    }
    // 72 with its bodies and second step.
    virtual int CheckOutFiles(std::vector<CCheckOutFileItem>& items, const std::string& comment,
                              int endOfLine, int fileTimeMode, bool& cancelled,
                              std::string& message) {
        (void)items, (void)comment, (void)endOfLine, (void)fileTimeMode, (void)cancelled;
        return RequestNotAnswered("CheckOutFiles", message);
    }
    // 43; requestDone tells whether the request reached the server.
    virtual int UndoCheckOut(std::vector<CUndoCheckOutItem>& items, bool& requestDone,
                             bool& cancelled, std::string& message) {
        (void)items, (void)requestDone, (void)cancelled;
        return RequestNotAnswered("UndoCheckOut", message);
    }
    // 80, the bodies, 81.
    virtual int CheckInFiles(std::vector<CCheckInFileItem>& items, int endOfLine,
                             bool keepCheckedOut, const std::string& comment, bool& requestDone,
                             bool& cancelled, std::string& message) {
        (void)items, (void)endOfLine, (void)keepCheckedOut, (void)comment, (void)requestDone,
            (void)cancelled;
        return RequestNotAnswered("CheckInFiles", message);
    }
    // 66.
    virtual int CheckItemsExist(CItemExistsEntryArray& items, bool& cancelled,
                                std::string& message) {
        (void)items, (void)cancelled;
        return RequestNotAnswered("CheckItemsExist", message);
    }
    // 32.
    virtual int Purge(CItemResultArray& items, bool& cancelled, std::string& message) {
        (void)items, (void)cancelled;
        return RequestNotAnswered("Purge", message);
    }
    // 7.
    virtual int Recover(CRecoverItemArray& items, bool& cancelled, std::string& message) {
        (void)items, (void)cancelled;
        return RequestNotAnswered("Recover", message);
    }
    // The bodies, then 40.
    virtual int AddFiles(std::vector<CAddFileItem>& items, const std::string& comment,
                         int endOfLine, bool& requestDone, bool& cancelled, std::string& message) {
        (void)items, (void)comment, (void)endOfLine, (void)requestDone, (void)cancelled;
        return RequestNotAnswered("AddFiles", message);
    }
    // (end of the changing requests)
};

// The requests as a session sends them.
class CSessionRequests final : public IEngineRequests {
public:
    explicit CSessionRequests(CQSTClientSession& session) : m_session(session) {}

    bool HasServerExtension() const override;
    int ListSubItems(const std::string& projectPath, bool recursive, CSubItemInfoArray& items,
                     bool& cancelled, std::string& message) override;
    int GetProjectTree(const std::string& projectPath, int subProjectDepth, int fileDepth,
                       CServerItemInfoArray& items, bool& cancelled, std::string& message) override;
    int GetFilesInfo(CServerFileInfoArray& items, int endOfLine, bool& cancelled,
                     std::string& message, bool extended) override;
    int CreateProject(COperationResultItemArray& items, const std::string& comment, bool& cancelled,
                      std::string& message) override;
    int Delete(CItemResultArray& items, bool destroyPermanently, bool& cancelled,
               std::string& message) override;

    // Requests of the gets and differences.
    int ListFilesAtVersion(const std::string& projectPath, int version, bool recursive,
                           CProjectVersionItemArray& items, int endOfLine, bool& cancelled,
                           std::string& message) override;
    int ListFilesAtDate(const std::string& projectPath, const platform::COleDateTime& date,
                        bool recursive, CProjectVersionItemArray& items, int endOfLine,
                        bool& cancelled, std::string& message) override;
    int GetFileVersion(const std::string& path, int version, bool recursive,
                       CGetFileItemArray& items, int endOfLine, int fileTimeMode, bool& cancelled,
                       std::string& message) override;
    int GetFileByDate(const std::string& path, const platform::COleDateTime& date, bool recursive,
                      CGetFileItemArray& items, int endOfLine, int fileTimeMode, bool& cancelled,
                      std::string& message) override;
    // (end of the gets' requests)

    // Requests of the operations that change the server.
    int GetFileWithProgress(CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                            bool& cancelled, std::string& message) override;
    int GetFilesStatus(CServerFileStatusArray& items, bool& cancelled,
                       std::string& message) override;
    int CheckOutFiles(std::vector<CCheckOutFileItem>& items, const std::string& comment,
                      int endOfLine, int fileTimeMode, bool& cancelled,
                      std::string& message) override;
    int UndoCheckOut(std::vector<CUndoCheckOutItem>& items, bool& requestDone, bool& cancelled,
                     std::string& message) override;
    int CheckInFiles(std::vector<CCheckInFileItem>& items, int endOfLine, bool keepCheckedOut,
                     const std::string& comment, bool& requestDone, bool& cancelled,
                     std::string& message) override;
    int CheckItemsExist(CItemExistsEntryArray& items, bool& cancelled,
                        std::string& message) override;
    int Purge(CItemResultArray& items, bool& cancelled, std::string& message) override;
    int Recover(CRecoverItemArray& items, bool& cancelled, std::string& message) override;
    int AddFiles(std::vector<CAddFileItem>& items, const std::string& comment, int endOfLine,
                 bool& requestDone, bool& cancelled, std::string& message) override;
    // (end of the changing requests)

private:
    CQSTClientSession& m_session;
};

class IOperationSink {
public:
    virtual ~IOperationSink() = default;

    // The part of the bar the next step reports into.
    virtual void SetSubRange(int low, int high) = 0;
    // A step's own percent (0 to 100), mapped into the sub-range.
    virtual void ReportStepProgress(int percent) = 0;
    // A position of the whole bar (0 to 100).
    virtual void ShowProgressPosition(int position) = 0;
    // The operation's progress has ended (the explorer's window closes its bar).
    virtual void EndProgress() = 0;
    // Status lines in order; a line's status word is its kind (kLineInformation or
    // kLineFailure).
    virtual void ShowStatusLines(const CRequestResultArray& lines) = 0;
};

class IEnginePrompts {
public:
    virtual ~IEnginePrompts() = default;

    // Each writes the choice (kAnswerCancel, kAnswerYes, kAnswerNo, kAnswerMerge) and sets
    // applyToAll to 1 when the answer holds for the rest of the operation, else 0; a cancel
    // leaves applyToAll as it was.
    virtual void AskLeaveOrReplaceWritableFile(int& choice, int& applyToAll, bool allowMerge,
                                               const std::string& question) = 0;
    virtual void AskCheckInOrUndoUnchangedFile(int& choice, int& applyToAll,
                                               const std::string& question) = 0;
    virtual void AskUndoCheckOutChangedFile(int& choice, int& applyToAll,
                                            const std::string& question) = 0;
    virtual void AskRecoverOrPurgeDeletedCopy(int& choice, int& applyToAll,
                                              const std::string& question) = 0;
    // kind: kContinueAskedByCheckIn ... (a front end may pick its help topic from it).
    virtual void AskContinueCheckedOutFile(int kind, int& choice, int& applyToAll,
                                           const std::string& question) = 0;
};

}  // namespace qst
