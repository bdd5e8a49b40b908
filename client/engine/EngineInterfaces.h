#pragma once

// What the engine's shared operation work stands on, each behind a small interface so that
// the work does not care which front end runs it and tests can drive it without a server or
// a window:
//
// - IEngineRequests: the server requests the work sends, records in and records out. The
//   session answers them (CSessionRequests); a test answers them from a script.
// - IOperationSink: where progress and status lines go. Progress has two levels: the work
//   narrows the bar to a sub-range and reports each step's own percent into it, or sets a
//   position of the whole bar directly. The sink maps a step's percent into the sub-range
//   itself (ProgressSubRange.h), so a front end only ever shows positions of the whole bar.
// - IEnginePrompts: the five questions an operation may ask.
//
// The few rules in which the front ends differ are spelled out in CEnginePolicy
// (EnginePolicy.h), not hidden in a front end.

#include <cstdint>
#include <string>
#include <vector>

#include "client/engine/OperationTypes.h"
#include "client/net/ItemRecords.h"
#include "client/net/ListingRecords.h"
#include "client/net/ProgressSubRange.h"
#include "client/net/RequestRecords.h"
#include "client/net/TransferItemRecords.h"
#include "client/records/ServerFileRecords.h"

namespace qst {

class CQSTClientSession;

class IEngineRequests {
public:
    virtual ~IEngineRequests() = default;

    // Whether the server sends the extension's fields (check-out folder and project).
    virtual bool HasServerExtension() const = 0;

    // Each runs one request: status 0 or the failure's code, cancelled set when the user
    // raised the cancel flag while it ran, the result text in message. Outputs (and the
    // reply fields of in/out lists) change only on status 0.
    [[nodiscard]] virtual int ListSubItems(const std::string& projectPath, bool recursive,
                                           CSubItemInfoArray& items, bool& cancelled,
                                           std::string& message) = 0;
    [[nodiscard]] virtual int GetProjectTree(const std::string& projectPath, int subProjectDepth,
                                             int fileDepth, CServerItemInfoArray& items,
                                             bool& cancelled, std::string& message) = 0;
    [[nodiscard]] virtual int GetFilesInfo(CServerFileInfoArray& items, int endOfLine,
                                           bool& cancelled, std::string& message,
                                           bool extended) = 0;
    [[nodiscard]] virtual int CreateProject(COperationResultItemArray& items,
                                            const std::string& comment, bool& cancelled,
                                            std::string& message) = 0;
    [[nodiscard]] virtual int Delete(CItemResultArray& items, bool destroyPermanently,
                                     bool& cancelled, std::string& message) = 0;
    // 101: the checked-out files below the project, as a tree like the project tree's.
    [[nodiscard]] virtual int GetCheckedOutItems(const std::string& projectPath,
                                                 bool includeSubProjects,
                                                 CServerItemInfoArray& items, bool& cancelled,
                                                 std::string& message) {
        (void)projectPath, (void)includeSubProjects, (void)items, (void)cancelled;
        return RequestNotAnswered("GetCheckedOutItems", message);
    }
    // 37: the server's web projects and their deployment folders.
    [[nodiscard]] virtual int GetWebProjects(std::vector<std::string>& projects,
                                             std::vector<std::string>& folders, bool& cancelled,
                                             std::string& message) {
        (void)projects, (void)folders, (void)cancelled;
        return RequestNotAnswered("GetWebProjects", message);
    }

    // Requests of the gets and differences.
    // 70, 71: the files of a project as of a version or a date.
    [[nodiscard]] virtual int ListFilesAtVersion(const std::string& projectPath, int version,
                                                 bool recursive, CProjectVersionItemArray& items,
                                                 int endOfLine, bool& cancelled,
                                                 std::string& message) {
        (void)projectPath, (void)version, (void)recursive, (void)items, (void)endOfLine,
            (void)cancelled;
        return RequestNotAnswered("ListFilesAtVersion", message);
    }
    [[nodiscard]] virtual int ListFilesAtDate(const std::string& projectPath,
                                              const platform::COleDateTime& date, bool recursive,
                                              CProjectVersionItemArray& items, int endOfLine,
                                              bool& cancelled, std::string& message) {
        (void)projectPath, (void)date, (void)recursive, (void)items, (void)endOfLine,
            (void)cancelled;
        return RequestNotAnswered("ListFilesAtDate", message);
    }
    // 61, 62: the bodies of files as of a project version or a date.
    [[nodiscard]] virtual int GetFileVersion(const std::string& path, int version, bool recursive,
                                             CGetFileItemArray& items, int endOfLine,
                                             int fileTimeMode, bool& cancelled,
                                             std::string& message) {
        (void)path, (void)version, (void)recursive, (void)items, (void)endOfLine,
            (void)fileTimeMode, (void)cancelled;
        return RequestNotAnswered("GetFileVersion", message);
    }
    [[nodiscard]] virtual int GetFileByDate(const std::string& path,
                                            const platform::COleDateTime& date, bool recursive,
                                            CGetFileItemArray& items, int endOfLine,
                                            int fileTimeMode, bool& cancelled,
                                            std::string& message) {
        (void)path, (void)date, (void)recursive, (void)items, (void)endOfLine, (void)fileTimeMode,
            (void)cancelled;
        return RequestNotAnswered("GetFileByDate", message);
    }
    // (end of the gets' requests)

    // Requests of the operations that change the server. A layer that does not answer one
    // fails it with kStatusGeneralError and a text that names it.
    [[nodiscard]] static int RequestNotAnswered(const char* name, std::string& message) {
        message = std::string("The request layer does not answer ") + name;
        return kStatusGeneralError;
    }
    // 38: the files' bodies into their local paths (also the gets' request).
    [[nodiscard]] virtual int GetFileWithProgress(CGetFileItemArray& items, int endOfLine,
                                                  int fileTimeMode, bool& cancelled,
                                                  std::string& message) {
        (void)items, (void)endOfLine, (void)fileTimeMode, (void)cancelled;
        return RequestNotAnswered("GetFileWithProgress", message);
    }
    // 68.
    [[nodiscard]] virtual int GetFilesStatus(CServerFileStatusArray& items, bool& cancelled,
                                             std::string& message) {
        (void)items, (void)cancelled;
        return RequestNotAnswered("GetFilesStatus", message);
    }
    // 72 with its bodies and second step.
    [[nodiscard]] virtual int CheckOutFiles(std::vector<CCheckOutFileItem>& items,
                                            const std::string& comment, int endOfLine,
                                            int fileTimeMode, bool& cancelled,
                                            std::string& message) {
        (void)items, (void)comment, (void)endOfLine, (void)fileTimeMode, (void)cancelled;
        return RequestNotAnswered("CheckOutFiles", message);
    }
    // 43; requestDone tells whether the request reached the server.
    [[nodiscard]] virtual int UndoCheckOut(std::vector<CUndoCheckOutItem>& items, bool& requestDone,
                                           bool& cancelled, std::string& message) {
        (void)items, (void)requestDone, (void)cancelled;
        return RequestNotAnswered("UndoCheckOut", message);
    }
    // 80, the bodies, 81.
    [[nodiscard]] virtual int CheckInFiles(std::vector<CCheckInFileItem>& items, int endOfLine,
                                           bool keepCheckedOut, const std::string& comment,
                                           bool& requestDone, bool& cancelled,
                                           std::string& message) {
        (void)items, (void)endOfLine, (void)keepCheckedOut, (void)comment, (void)requestDone,
            (void)cancelled;
        return RequestNotAnswered("CheckInFiles", message);
    }
    // 66.
    [[nodiscard]] virtual int CheckItemsExist(CItemExistsEntryArray& items, bool& cancelled,
                                              std::string& message) {
        (void)items, (void)cancelled;
        return RequestNotAnswered("CheckItemsExist", message);
    }
    // 32.
    [[nodiscard]] virtual int Purge(CItemResultArray& items, bool& cancelled,
                                    std::string& message) {
        (void)items, (void)cancelled;
        return RequestNotAnswered("Purge", message);
    }
    // 7.
    [[nodiscard]] virtual int Recover(CRecoverItemArray& items, bool& cancelled,
                                      std::string& message) {
        (void)items, (void)cancelled;
        return RequestNotAnswered("Recover", message);
    }
    // The bodies, then 40.
    [[nodiscard]] virtual int AddFiles(std::vector<CAddFileItem>& items, const std::string& comment,
                                       int endOfLine, bool& requestDone, bool& cancelled,
                                       std::string& message) {
        (void)items, (void)comment, (void)endOfLine, (void)requestDone, (void)cancelled;
        return RequestNotAnswered("AddFiles", message);
    }
    // 6.
    [[nodiscard]] virtual int Rename(const std::string& itemPath, const std::string& newName,
                                     bool& cancelled, std::string& message) {
        (void)itemPath, (void)newName, (void)cancelled;
        return RequestNotAnswered("Rename", message);
    }
    // 8.
    [[nodiscard]] virtual int Share(const std::string& itemPath, const std::string& targetProject,
                                    bool branchAfterShare, const std::string& comment,
                                    bool& cancelled, std::string& message) {
        (void)itemPath, (void)targetProject, (void)branchAfterShare, (void)comment, (void)cancelled;
        return RequestNotAnswered("Share", message);
    }
    // 9.
    [[nodiscard]] virtual int ShareProject(const std::string& sourceProject,
                                           const std::string& targetProject, bool flag1, bool flag2,
                                           const std::string& comment, bool& cancelled,
                                           std::string& message) {
        (void)sourceProject, (void)targetProject, (void)flag1, (void)flag2, (void)comment,
            (void)cancelled;
        return RequestNotAnswered("ShareProject", message);
    }
    // 16.
    [[nodiscard]] virtual int Pin(const std::string& itemPath, int version,
                                  platform::COleDateTime& date, bool& cancelled,
                                  std::string& message) {
        (void)itemPath, (void)version, (void)date, (void)cancelled;
        return RequestNotAnswered("Pin", message);
    }
    // 17.
    [[nodiscard]] virtual int Unpin(const std::string& itemPath, platform::COleDateTime& date,
                                    int& value, bool& cancelled, std::string& message) {
        (void)itemPath, (void)date, (void)value, (void)cancelled;
        return RequestNotAnswered("Unpin", message);
    }
    // 18.
    [[nodiscard]] virtual int Branch(const std::string& itemPath, const std::string& comment,
                                     platform::COleDateTime& date, int& value, bool& cancelled,
                                     std::string& message) {
        (void)itemPath, (void)comment, (void)date, (void)value, (void)cancelled;
        return RequestNotAnswered("Branch", message);
    }
    // 19.
    [[nodiscard]] virtual int Move(const std::string& itemPath, const std::string& newParent,
                                   bool& cancelled, std::string& message) {
        (void)itemPath, (void)newParent, (void)cancelled;
        return RequestNotAnswered("Move", message);
    }
    // 33.
    [[nodiscard]] virtual int Label(const std::string& itemPath, const std::string& label,
                                    const std::string& comment, platform::COleDateTime& date,
                                    bool& cancelled, std::string& message) {
        (void)itemPath, (void)label, (void)comment, (void)date, (void)cancelled;
        return RequestNotAnswered("Label", message);
    }
    // 99: a project shared as it was at a version or a date.
    [[nodiscard]] virtual int ShareProjectByVersion(
        const std::string& sourceProject, const std::string& targetProject, bool byVersion,
        int version, const platform::COleDateTime& date, bool branchAfterShare, bool recursive,
        const std::string& comment, bool& cancelled, std::string& message) {
        (void)sourceProject, (void)targetProject, (void)byVersion, (void)version, (void)date,
            (void)branchAfterShare, (void)recursive, (void)comment, (void)cancelled;
        return RequestNotAnswered("ShareProjectByVersion", message);
    }
    // (end of the changing requests)

    // 23: a file's properties (its type text tells a binary file).
    [[nodiscard]] virtual int GetFileProperties(const std::string& filePath,
                                                CFileProperties& properties, bool& cancelled,
                                                std::string& message) {
        (void)filePath, (void)properties, (void)cancelled;
        return RequestNotAnswered("GetFileProperties", message);
    }

    // Requests only the plug-in session sends.
    // 60: the version of the file that carries the label.
    [[nodiscard]] virtual int GetFileVersionByLabel(const std::string& filePath,
                                                    const std::string& label, int& version,
                                                    bool& cancelled, std::string& message) {
        (void)filePath, (void)label, (void)version, (void)cancelled;
        return RequestNotAnswered("GetFileVersionByLabel", message);
    }
    // 112: the date of the label, in local time and valid.
    [[nodiscard]] virtual int GetLabelDate(const std::string& projectPath, const std::string& label,
                                           platform::COleDateTime& date, bool& cancelled,
                                           std::string& message) {
        (void)projectPath, (void)label, (void)date, (void)cancelled;
        return RequestNotAnswered("GetLabelDate", message);
    }
};

// The requests as a session sends them.
class CSessionRequests : public IEngineRequests {
public:
    explicit CSessionRequests(CQSTClientSession& session) : m_session(session) {}

    bool HasServerExtension() const override;
    [[nodiscard]] int ListSubItems(const std::string& projectPath, bool recursive,
                                   CSubItemInfoArray& items, bool& cancelled,
                                   std::string& message) override;
    [[nodiscard]] int GetProjectTree(const std::string& projectPath, int subProjectDepth,
                                     int fileDepth, CServerItemInfoArray& items, bool& cancelled,
                                     std::string& message) override;
    [[nodiscard]] int GetFilesInfo(CServerFileInfoArray& items, int endOfLine, bool& cancelled,
                                   std::string& message, bool extended) override;
    [[nodiscard]] int CreateProject(COperationResultItemArray& items, const std::string& comment,
                                    bool& cancelled, std::string& message) override;
    [[nodiscard]] int Delete(CItemResultArray& items, bool destroyPermanently, bool& cancelled,
                             std::string& message) override;
    [[nodiscard]] int GetCheckedOutItems(const std::string& projectPath, bool includeSubProjects,
                                         CServerItemInfoArray& items, bool& cancelled,
                                         std::string& message) override;
    [[nodiscard]] int GetWebProjects(std::vector<std::string>& projects,
                                     std::vector<std::string>& folders, bool& cancelled,
                                     std::string& message) override;

    // Requests of the gets and differences.
    [[nodiscard]] int ListFilesAtVersion(const std::string& projectPath, int version,
                                         bool recursive, CProjectVersionItemArray& items,
                                         int endOfLine, bool& cancelled,
                                         std::string& message) override;
    [[nodiscard]] int ListFilesAtDate(const std::string& projectPath,
                                      const platform::COleDateTime& date, bool recursive,
                                      CProjectVersionItemArray& items, int endOfLine,
                                      bool& cancelled, std::string& message) override;
    [[nodiscard]] int GetFileVersion(const std::string& path, int version, bool recursive,
                                     CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                                     bool& cancelled, std::string& message) override;
    [[nodiscard]] int GetFileByDate(const std::string& path, const platform::COleDateTime& date,
                                    bool recursive, CGetFileItemArray& items, int endOfLine,
                                    int fileTimeMode, bool& cancelled,
                                    std::string& message) override;
    // (end of the gets' requests)

    // Requests of the operations that change the server.
    [[nodiscard]] int GetFileWithProgress(CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                                          bool& cancelled, std::string& message) override;
    [[nodiscard]] int GetFilesStatus(CServerFileStatusArray& items, bool& cancelled,
                                     std::string& message) override;
    [[nodiscard]] int CheckOutFiles(std::vector<CCheckOutFileItem>& items,
                                    const std::string& comment, int endOfLine, int fileTimeMode,
                                    bool& cancelled, std::string& message) override;
    [[nodiscard]] int UndoCheckOut(std::vector<CUndoCheckOutItem>& items, bool& requestDone,
                                   bool& cancelled, std::string& message) override;
    [[nodiscard]] int CheckInFiles(std::vector<CCheckInFileItem>& items, int endOfLine,
                                   bool keepCheckedOut, const std::string& comment,
                                   bool& requestDone, bool& cancelled,
                                   std::string& message) override;
    [[nodiscard]] int CheckItemsExist(CItemExistsEntryArray& items, bool& cancelled,
                                      std::string& message) override;
    [[nodiscard]] int Purge(CItemResultArray& items, bool& cancelled,
                            std::string& message) override;
    [[nodiscard]] int Recover(CRecoverItemArray& items, bool& cancelled,
                              std::string& message) override;
    [[nodiscard]] int AddFiles(std::vector<CAddFileItem>& items, const std::string& comment,
                               int endOfLine, bool& requestDone, bool& cancelled,
                               std::string& message) override;
    [[nodiscard]] int Rename(const std::string& itemPath, const std::string& newName,
                             bool& cancelled, std::string& message) override;
    [[nodiscard]] int Share(const std::string& itemPath, const std::string& targetProject,
                            bool branchAfterShare, const std::string& comment, bool& cancelled,
                            std::string& message) override;
    [[nodiscard]] int ShareProject(const std::string& sourceProject,
                                   const std::string& targetProject, bool flag1, bool flag2,
                                   const std::string& comment, bool& cancelled,
                                   std::string& message) override;
    [[nodiscard]] int Pin(const std::string& itemPath, int version, platform::COleDateTime& date,
                          bool& cancelled, std::string& message) override;
    [[nodiscard]] int Unpin(const std::string& itemPath, platform::COleDateTime& date, int& value,
                            bool& cancelled, std::string& message) override;
    [[nodiscard]] int Branch(const std::string& itemPath, const std::string& comment,
                             platform::COleDateTime& date, int& value, bool& cancelled,
                             std::string& message) override;
    [[nodiscard]] int Move(const std::string& itemPath, const std::string& newParent,
                           bool& cancelled, std::string& message) override;
    [[nodiscard]] int Label(const std::string& itemPath, const std::string& label,
                            const std::string& comment, platform::COleDateTime& date,
                            bool& cancelled, std::string& message) override;
    [[nodiscard]] int ShareProjectByVersion(const std::string& sourceProject,
                                            const std::string& targetProject, bool byVersion,
                                            int version, const platform::COleDateTime& date,
                                            bool branchAfterShare, bool recursive,
                                            const std::string& comment, bool& cancelled,
                                            std::string& message) override;
    // (end of the changing requests)
    [[nodiscard]] int GetFileProperties(const std::string& filePath, CFileProperties& properties,
                                        bool& cancelled, std::string& message) override;

protected:
    CQSTClientSession& Session() const { return m_session; }

private:
    CQSTClientSession& m_session;
};

class IOperationSink {
public:
    virtual ~IOperationSink() = default;

    // The part of the bar the next step reports into.
    virtual void SetSubRange(int low, int high) { m_range.Set(low, high); }
    // A step's own percent (0 to 100), mapped into the sub-range and shown.
    virtual void ReportStepProgress(int percent) { ShowProgressPosition(m_range.Map(percent)); }
    // A position of the whole bar (0 to 100).
    virtual void ShowProgressPosition(int position) = 0;
    // An operation's progress begins (the explorer's window shows its bar); nothing by
    // default.
    virtual void BeginProgress() {}
    // The operation's progress has ended (the explorer's window closes its bar).
    virtual void EndProgress() = 0;
    // Status lines in order; a line's status word is its kind (kLineInformation or
    // kLineFailure).
    virtual void ShowStatusLines(const CRequestResultArray& lines) = 0;
    // The cache file could not be saved after the operation's own work was done: a failure
    // line unless the front end tells this step apart from the work (the console's exit
    // status does).
    virtual void ShowCacheSaveFailure(const std::string& message) {
        ShowStatusLines({{kLineFailure, message}});
    }

    // The sub-range and the last position a step's percent was mapped to.
    const CProgressSubRange& Range() const { return m_range; }

private:
    CProgressSubRange m_range;
};

class IEnginePrompts {
public:
    virtual ~IEnginePrompts() = default;

    // Each returns when the user has answered: Answer::yes, no, merge (only where offered)
    // or cancel, and whether the answer holds for the rest of the operation.
    // A writable local copy is in the way: replace (yes), leave (no), or merge.
    virtual CPromptReply AskLeaveOrReplaceWritableFile(bool allowMerge,
                                                       const std::string& question) = 0;
    // A file to be checked in has not changed: check it in anyway (yes) or undo (no).
    virtual CPromptReply AskCheckInOrUndoUnchangedFile(const std::string& question) = 0;
    // A file whose check-out is to be undone has local changes: undo anyway?
    virtual CPromptReply AskUndoCheckOutChangedFile(const std::string& question) = 0;
    // A deleted copy of a file to be added exists: recover it (yes) or purge it (no).
    virtual CPromptReply AskRecoverOrPurgeDeletedCopy(const std::string& question) = 0;
    // The file is checked out elsewhere or to another project: go on?
    virtual CPromptReply AskContinueCheckedOutFile(ContinueQuestion kind,
                                                   const std::string& question) = 0;
};

}  // namespace qst
