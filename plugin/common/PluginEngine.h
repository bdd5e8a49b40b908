#pragma once

// The operation engine of the clients without an explorer window (the IDE provider, the
// web-tool plug-in and the console client). One engine object is one server connection: a
// plug-in session that adds the project-tree cache of the connection, the identity of the
// logged-in user and a private temporary folder, and that turns each source-control
// operation into requests, local file work and cache updates.
//
// The engine never talks to the user. It reports progress and status lines through virtual
// slots and asks its questions through the typed IEnginePrompts that the shared core asks,
// both filled by a front end: a progress runner with its dialog, console questions, or a
// scripted answerer in tests. They are called on the thread that runs the operation; a
// front end with windows carries the call to its own thread and waits for the answer.
//
// Every public entry returns an int status (0 success, else a code of the layers or of
// the engine) and leaves the result text ("Completed" or the error) in the caller's
// message. Each entry stops the idle timer for its duration, sends the pre-operation
// notice when the session asks for it, clears a cancel left over from an earlier
// operation, and shows an action line and a result line. A cancel raised during an entry
// ends it with 30016 "Canceled" and a failure line, never with success.
//
// The work that the explorer's engine does the same way (the cache cycle, the tree merge,
// the selection walk, the batched file-information request) lives in client/engine and is
// shared; this class supplies its slots, its cache and its policy to it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/AddUnit.h"
#include "client/engine/CheckInUnit.h"
#include "client/engine/CheckOutUnit.h"
#include "client/engine/DifferenceUnit.h"
#include "client/engine/EngineCore.h"
#include "client/engine/EngineInterfaces.h"
#include "client/engine/EngineProgress.h"
#include "client/engine/EngineTempFolder.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/FileQueryUnit.h"
#include "client/engine/GetLatestUnit.h"
#include "client/engine/GetVersionUnit.h"
#include "client/engine/HistoryQueries.h"
#include "client/engine/ItemUnits.h"
#include "client/engine/ProjectUnits.h"
#include "client/engine/SessionEntries.h"
#include "client/engine/UndoCheckOutUnit.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/net/ItemRecords.h"
#include "client/net/ListingRecords.h"
#include "client/records/HistoryRecords.h"
#include "client/records/ServerFileRecords.h"
#include "platform/OleDateTime.h"
#include "plugin/common/PluginSession.h"

namespace qst {

// Files named by their server paths with the local paths of their copies (parallel lists),
// built by field name so that the two lists cannot change places.
struct CFileCopies {
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
};

class CQSTPluginEngine : public CQSTPluginSession, public IEnginePrompts {
public:
    // No connection, no user, a cache holding only "$/", no temporary folder yet.
    CQSTPluginEngine();
    // The private temporary folder goes with its contents.
    ~CQSTPluginEngine() override;

    // ---- Slots -------------------------------------------------------------------------

    // Slot 1: maps the percent of the current step into the sub-range (low + percent *
    // (high - low) / 100, truncated toward zero), keeps it as the last progress value and
    // hands it to slot 3. The session's transfer code reports through it too.
    virtual void SetSubRangeProgress(int percent);
    void SetProgress(int percent) final { SetSubRangeProgress(percent); }
    // Slot 2: shows every line in order; a line's status word is its kind (1 information
    // or success, 0 failure). May be called on a transfer thread, one call at a time.
    void ShowStatusMessages(const CRequestResultArray& lines) override = 0;
    // The cache file could not be saved after an operation's own work: a failure line
    // unless a front end tells this step apart.
    virtual void ShowCacheSaveFailure(const std::string& message) {
        ShowStatusMessages({{kLineFailure, message}});
    }
    // Slot 3: shows the bar at that percent (0 to 100).
    virtual void SetProgressPercent(int percent) = 0;
    // The questions are those of IEnginePrompts, which the shared core asks through this
    // engine: each front end implements them and returns when the user has answered, with
    // the Answer (yes, no, merge where offered, or cancel) and whether it holds for every
    // later file of the run. The question text is shown as given; the continue question
    // gets the operation that asks it, from which a front end may pick its help topic. A
    // front end that does not put a question to its user returns Answer::ask, which the
    // units take for no answer (they end the run as cancelled), never for a Cancel the
    // user did not give.

    // ---- Set-up, progress and status ---------------------------------------------------

    // Makes the engine's private temporary folder inside base (an existing folder), mode
    // 0700, its name beginning with the per-instance name; the folder made by an earlier
    // call is deleted with its contents first. When base is not an existing folder no
    // folder is made and GetTempFolder is empty. base also becomes the folder of the
    // message buffers' temporary files.
    void SetTempFolder(const std::string& base);
    // The private folder, empty when none is made.
    const std::string& GetTempFolder() const { return m_tempFolder.Path(); }
    const std::string& GetInstanceName() const { return m_tempFolder.InstanceName(); }

    // The part of the bar that slot 1 maps into.
    void SetSubRange(int low, int high);
    int GetSubRangeLow() const;
    int GetSubRangeHigh() const;
    int GetLastProgress() const;

    // Shows (first, 1) when first is not empty, then (second, kind) when second is not
    // empty, in one call of slot 2 (an empty list when both are empty).
    void ReportStatus(const std::string& first, const std::string& second, int kind);

    // ---- Identity and cache ------------------------------------------------------------

    const std::string& GetServerName() const { return m_identity.serverName; }
    int GetServerPort() const { return m_identity.serverPort; }
    const std::string& GetDatabaseName() const { return m_identity.databaseName; }
    const std::string& GetUserName() const { return m_userName; }
    CProjectTreeCache& GetProjectTreeCache() { return m_cache; }
    const CProjectTreeCache& GetProjectTreeCache() const { return m_cache; }

    // Locks the cache file and reads it again when another process changed it; a failure
    // is shown as a failure line and the operation goes on with the cache in memory.
    // Always 0. Nothing happens before a login has bound a cache file.
    int LockAndReloadCache(std::string& message);
    // Writes the cache file and closes it when it is open; a failed write is shown as a
    // failure line. Always 0.
    [[nodiscard]] int SaveAndCloseCache(std::string& message);

    // True for "$/" and for every project the cache holds below its parent.
    bool IsProjectCached(const std::string& projectPath) const;

    // ---- Connection, query and small request entries -----------------------------------

    // Connects (asking a TLS server for its CA); on success remembers host and port. No
    // timer pause and no pre-operation notice: there is no connection yet.
    [[nodiscard]] int ConnectToServer(const ServerAddress& server, int& encryptionMode,
                                      ServerValue& serverValue, bool& cancelled,
                                      std::string& message);
    // Logs in; on success remembers user and database and binds the cache to the cache file
    // of (server, database, user). A failure changes none of them.
    [[nodiscard]] int LoginDatabase(const CLoginRequest& login, const UserKey& userKey,
                                    bool& mustChangePassword, int& passwordDaysLeft,
                                    bool& cancelled, std::string& message);
    [[nodiscard]] int GetDatabaseAlias(std::vector<std::string>& aliases, bool& cancelled,
                                       std::string& message);
    [[nodiscard]] int GetProjectHistory(const CProjectHistoryQuery& query,
                                        CProjectHistoryEntryArray& entries, bool& cancelled,
                                        std::string& message);
    // filtered: the file is pinned, and its history reads up to the pinned version.
    [[nodiscard]] int GetFileHistory(const CFileHistoryQuery& query, bool& filtered,
                                     CFileHistoryEntryArray& entries, bool& cancelled,
                                     std::string& message);
    [[nodiscard]] int GetProjectGeneralInfos(const std::string& projectPath,
                                             CProjectProperties& properties, bool& cancelled,
                                             std::string& message);
    [[nodiscard]] int GetFileGeneralInfos(const std::string& filePath, CFileProperties& properties,
                                          bool& cancelled, std::string& message);
    [[nodiscard]] int GetProjectDeletedItems(const std::string& projectPath,
                                             std::vector<std::string>& names,
                                             std::vector<std::uint8_t>& kinds, bool& cancelled,
                                             std::string& message);
    [[nodiscard]] int GetFileShareLinks(const std::string& filePath,
                                        std::vector<std::string>& projects, bool& cancelled,
                                        std::string& message);
    [[nodiscard]] int CheckProjectExists(const std::string& path, bool& exists, bool& cancelled,
                                         std::string& message);
    [[nodiscard]] int QueryItemInfo(const std::string& path, int& word, bool& cancelled,
                                    std::string& message);
    // Whether the local file equals the server's version (the query's version 0: the latest):
    // sameAsServer 1 when the MD5 digests agree, 0 when not. A failed request, or a local
    // file that cannot be read, gives its status with a failure line and leaves
    // sameAsServer as it was.
    int IsFileChanged(const CFileChangeQuery& query, int& sameAsServer, bool& cancelled,
                      std::string& message);
    // Shares a project into the target project. Recursive, sharing "$/", a project into
    // itself or into one of its descendants is refused with 30023 before any request.
    [[nodiscard]] int ShareProject(const CShareProjectOptions& options, bool& cancelled,
                                   std::string& message);
    [[nodiscard]] int LabelItems(const CLabelOptions& options, bool& cancelled,
                                 std::string& message);
    [[nodiscard]] int MoveItem(const CMoveOptions& options, bool& cancelled, std::string& message);

    // ---- Project-tree cache refresh ----------------------------------------------------

    // Appends the full paths of the cached sub-projects, depth first when recursive.
    void CollectSubProjectPaths(const std::string& projectPath, std::vector<std::string>& paths,
                                bool recursive);

    // Entries. The project's tree in the mode asked (allSubProjects: every level; twoLevels).
    [[nodiscard]] int RefreshProjectTree(const std::string& projectPath, RefreshMode mode,
                                         std::string& message);
    [[nodiscard]] int RefreshProjectTreeEx(const std::string& projectPath,
                                           const CRefreshScope& scope, std::string& message);
    [[nodiscard]] int RefreshFileList(const std::string& projectPath, bool& cancelled,
                                      std::string& message);
    [[nodiscard]] int RefreshProject(const std::string& projectPath, bool& cancelled,
                                     std::string& message);
    [[nodiscard]] int RefreshProjectFully(const std::string& projectPath, bool& cancelled,
                                          std::string& message);
    // After a successful refresh these append (GetFilePaths: replace) the cached names or
    // paths, in the cache's order.
    [[nodiscard]] int GetSubProjects(const std::string& projectPath,
                                     std::vector<std::string>& names, bool& cancelled,
                                     std::string& message);
    [[nodiscard]] int GetFileList(const std::string& projectPath, std::vector<std::string>& names,
                                  bool& cancelled, std::string& message);
    [[nodiscard]] int GetSubProjectPaths(const std::string& projectPath, bool recursive,
                                         std::vector<std::string>& paths, bool& cancelled,
                                         std::string& message);
    [[nodiscard]] int RefreshProjectTreeRecursive(const std::string& projectPath,
                                                  std::vector<std::string>& paths, bool& cancelled,
                                                  std::string& message);
    [[nodiscard]] int GetFilePaths(const std::string& projectPath, std::vector<std::string>& paths,
                                   bool& cancelled, std::string& message);

    // ---- Create and delete ---------------------------------------------------------------

    // Creates parent/name.
    [[nodiscard]] int CreateProject(const CNewProject& project, const std::string& comment,
                                    std::string& message);
    // Creates the projects (parents before children) with one request and caches them.
    // 0, 30006 for the first project the server refuses, the request's status, or 30016.
    [[nodiscard]] int DoCreateProject(const std::vector<std::string>& projectPaths,
                                      const std::string& comment, bool& cancelled,
                                      std::string& message);
    // Deletes files; results receives one record per path, in order.
    [[nodiscard]] int DeleteItems(const CDeleteItemsOptions& options, bool& cancelled,
                                  std::string& message, COperationResultItemArray& results);
    [[nodiscard]] int DeleteProject(const CDeleteProjectOptions& options, bool& cancelled,
                                    std::string& message, COperationResultItem& result);

    // ---- Diff and merge tools, gets and differences -----------------------------------

    // Differences in the program (path and template from ToolLaunch.h), started without
    // waiting. Server versions are fetched into the private temporary folder first (by
    // GetFileVersion). 0; 30005 for a path of 260 characters or more; 30004 when a local file or
    // the program is missing or the program cannot start; 30015 without a temporary folder;
    // or the fetch's status.
    [[nodiscard]] int ShowLocalFileDifference(const CLocalDifferenceOptions& options,
                                              std::string& message);
    // The server version (0: the latest) on the left, the local file on the right.
    [[nodiscard]] int ShowFileDifference(const CFileDifferenceOptions& options,
                                         std::string& message);
    // The lower version on the left; the latest (0) always on the right.
    [[nodiscard]] int ShowVersionDifference(const CVersionDifferenceOptions& options,
                                            std::string& message);

    // Get latest version of files. results receives one record per file, in order. The
    // options: makeWritable: copies stay writable, else they become read-only unless the
    // user has the file checked out; writableFile: ask, replace (yes), leave (no) or merge a
    // writable copy that differs; the line ends and file time of fetched copies; the merge
    // tool. 0 (per-file failures are in results), 30016 after a cancel, or the status of the
    // request that failed.
    [[nodiscard]] int GetLatestVersionOfItems(const CFileCopies& files, const CGetOptions& options,
                                              bool& cancelled, std::string& message,
                                              COperationResultItemArray& results);
    // Get latest version of a project's files (and its sub-projects' when recursive).
    [[nodiscard]] int GetLatestVersion(const CProjectSelection& selection,
                                       const CGetOptions& options, bool& cancelled,
                                       std::string& message, COperationResultItemArray& results);
    // Get latest version of whole projects into their working folders, in one get run.
    [[nodiscard]] int GetProjectRecursive(const CProjectFolders& projects,
                                          const CGetOptions& options, bool& cancelled,
                                          std::string& message, COperationResultItemArray& results);

    // One file at the options' version (0: the latest) into their local path.
    [[nodiscard]] int GetFileVersion(const CGetFileOptions& options, bool& cancelled,
                                     std::string& message, COperationResultItem& result);
    // The file at the version that carries the label (the options' version is not read).
    [[nodiscard]] int GetFileByLabel(const std::string& label, const CGetFileOptions& options,
                                     bool& cancelled, std::string& message,
                                     COperationResultItem& result);

    // A project as of a date, a project version or a label into its working folder; the
    // files the user has checked out are never made read-only.
    [[nodiscard]] int GetVersion(const CProjectSelection& selection,
                                 const platform::COleDateTime& date, const CGetOptions& options,
                                 bool& cancelled, std::string& message,
                                 COperationResultItemArray& results);
    [[nodiscard]] int GetProjectByVersion(const CProjectSelection& selection, int version,
                                          const CGetOptions& options, bool& cancelled,
                                          std::string& message, COperationResultItemArray& results);
    [[nodiscard]] int GetProjectByLabel(const CProjectSelection& selection,
                                        const std::string& label, const CGetOptions& options,
                                        bool& cancelled, std::string& message,
                                        COperationResultItemArray& results);

    // ---- end of gets and differences ---------------------------------------------------

    // ---- Check out, undo, check in, add, recover, purge, rename, move, pin, share ------
    //
    // The list entries append one result record per requested file, in request order, and
    // overwrite its status and message with the file's outcome; a file refused among several
    // leaves the others done. A question answered with Cancel ends the whole run with 30016
    // "Canceled" before anything more is sent to the server. A local copy is deleted only
    // after the server confirmed the request that makes that safe.

    // Reserves the options' files and (with getLocalCopy) brings the server version of each
    // into its local path; a writable local copy in the way is asked about (Answer::ask),
    // replaced (yes) or left (no, merge).
    [[nodiscard]] int CheckOutItems(const CCheckOutOptions& options, bool& cancelled,
                                    std::string& message, COperationResultItemArray& results);
    // The files of a project selection (the options' lists are ignored).
    [[nodiscard]] int CheckOut(const CProjectSelection& selection, const CCheckOutOptions& options,
                               bool& cancelled, std::string& message,
                               COperationResultItemArray& results);

    // Gives up the user's check-outs. The options' local-copy mode leaves the local copies as
    // they are, replaces them with the server version, or deletes them; a changed file is
    // asked about (Answer::ask), undone losing the changes (yes) or skipped (no). Copies that
    // end as the server version are made read-only with makeReadOnly.
    [[nodiscard]] int UndoCheckOutItems(const CUndoCheckOutOptions& options, bool& cancelled,
                                        std::string& message, COperationResultItemArray& results);
    // The files of a project selection (the options' lists are ignored).
    [[nodiscard]] int UndoCheckOut(const CProjectSelection& selection,
                                   const CUndoCheckOutOptions& options, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results);

    // Sends the changed local copies as new versions. A file whose server version moved on
    // since the check-out is merged first with the options' merge tool (program and argument
    // template); only a merged result the tool wrote is sent. An unchanged file is asked
    // about (Answer::ask), checked in anyway (yes) or not (no: kept checked out with
    // keepCheckedOut, else its check-out undone). Local copies of files that end checked in
    // or undone are made read-only with makeReadOnly, or deleted with removeLocalCopy.
    [[nodiscard]] int CheckInItems(const CCheckInOptions& options, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results);
    // The files of a project selection (the options' lists are ignored).
    [[nodiscard]] int CheckIn(const CProjectSelection& selection, const CCheckInOptions& options,
                              bool& cancelled, std::string& message,
                              COperationResultItemArray& results);

    // Adds local files as new files of server projects. The options' deleted-copy answer:
    // Answer::ask, yes (recover the deleted copy) or no (purge it and add anew); any other
    // answer ends the run as cancelled at the first deleted copy met.
    [[nodiscard]] int AddFiles(const CAddFilesOptions& options, bool& cancelled,
                               std::string& message, COperationResultItemArray& results);
    // Adds a local folder tree as the project parentProject/<folder name> with its
    // sub-projects (recursive) and files; a deleted copy met is asked about as AddFiles asks.
    [[nodiscard]] int AddFolder(const CAddFolderOptions& options, bool& cancelled,
                                std::string& message, COperationResultItemArray& results);
    // sameFlags[i] becomes 1 when local file i equals the latest server version, else 0.
    [[nodiscard]] int GetFilesCommonInfo(const CCommonInfoOptions& options,
                                         std::vector<std::int32_t>& sameFlags, bool& cancelled,
                                         std::string& message);

    // Deleted items: bring them back, or destroy them. Neither touches the cache.
    [[nodiscard]] int RecoverItems(const std::vector<std::string>& serverPaths, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results);
    [[nodiscard]] int PurgeItems(const std::vector<std::string>& serverPaths, bool& cancelled,
                                 std::string& message, COperationResultItemArray& results);

    // Renames parentProject/oldName (names are single path steps) and re-keys the cache.
    [[nodiscard]] int RenameProject(const CRenameOptions& options, std::string& message);
    [[nodiscard]] int RenameFile(const CRenameOptions& options, std::string& message);
    // Moves a project below newParent: 30014 for "$/"; the new parent's tree is reloaded.
    [[nodiscard]] int MoveProject(const CMoveOptions& options, bool& cancelled,
                                  std::string& message);

    [[nodiscard]] int PinFile(const CPinOptions& options, std::string& message);
    [[nodiscard]] int UnpinFile(const CUnpinOptions& options, std::string& message);
    [[nodiscard]] int BranchItem(const CBranchOptions& options, bool& cancelled,
                                 std::string& message);
    // Shares each file into targetProject (branching it at once with branch); a file the
    // server refuses is recorded and the next one goes on.
    [[nodiscard]] int ShareFile(const CShareFilesOptions& options, bool& cancelled,
                                std::string& message, COperationResultItemArray& results);

    // ---- end of the operations that change the server ----------------------------------

protected:
    // The shared work of both engines, bound to this engine's slots, cache and policy.
    CEngineCore& Core() { return *m_core; }
    // Where the workers send their requests: the session itself, unless a derived class
    // puts another layer in (tests answer from a script this way). Null restores the
    // session.
    void UseRequestLayer(IEngineRequests* requests);

private:
    class CSlotAdapter;
    class CPluginRequests;

    // Hands a unit's outcome to an entry's outputs: its records appended to results, its
    // text and cancel flag; returns its status.
    [[nodiscard]] static int TakeResult(COperationResult result, bool& cancelled,
                                        std::string& message, COperationResultItemArray& results);

    // A project path (and its parents) in the cache; false when it cannot be cached, with
    // "Failed to create " and the path in message.
    [[nodiscard]] bool EnsureProjectCached(const std::string& projectPath, std::string& message);
    // One refresh entry: pause, start, action line, the refresh, the result line.
    [[nodiscard]] int RunRefreshEntry(const std::string& actionLine, const std::string& projectPath,
                                      bool ensureFirst, RefreshMode mode, bool& cancelled,
                                      std::string& message);
    // One request in the entry frame: request(outputs) runs it into a fresh copy of the
    // outputs, which reach the caller only when the entry succeeds.
    template <typename Outputs, typename Request>
    [[nodiscard]] int RunRequestEntry(const std::string& actionLine, Outputs& outputs,
                                      bool& cancelled, std::string& message, Request&& request) {
        const CEntryFrame frame(*this, Core(), actionLine);
        Outputs got{};
        const int status = frame.FinishRequest(request(got), cancelled, message);
        if (status == kStatusSuccess) {
            outputs = std::move(got);
        }
        return status;
    }

    CEngineIdentity m_identity;
    CEngineTempFolder m_tempFolder;
    CProjectTreeCache m_cache;
    std::string m_userName;

    std::unique_ptr<CSessionRequests> m_sessionRequests;
    std::unique_ptr<CSlotAdapter> m_slots;
    std::unique_ptr<CEngineCore> m_core;
};

}  // namespace qst
