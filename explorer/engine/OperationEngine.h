#pragma once

// The explorer's operation engine: one object that is the explorer's server connection (a
// client session) and turns every source-control operation of the desktop client into
// requests, local file work, updates of the project-tree cache, status lines and questions
// to the user. The main frame owns one for its whole life; its windows read the cache.
//
// The engine never touches a window. It reports through a progress window, an
// IOperationSink that the front end implements: progress positions of the whole bar
// (0..100), the begin and end of an operation's progress, and status lines (kind 1 an
// information or success line, 0 a failure line); the engine maps a step's percent into
// its sub-range itself, so the window's own SetSubRange and ReportStepProgress are never
// called. It asks its questions through the explorer's question dialogs (IQuestionDialogs),
// one dialog per question, each answer forgotten once given (remembering it for the rest of
// an operation is the operation's business):
//
// | question of the shared work | dialog |
// |---|---|
// | leave or replace a writable file, merge offered | three-way merge (328) |
// | leave or replace a writable file, no merge | writable file (162) |
// | check in or undo an unchanged file | yes/no/all (164) |
// | undo the check-out of a changed file | the compact yes/no/all (239) |
// | recover or purge a deleted copy | recover or purge (316) |
// | go on with a file checked out elsewhere | yes/no/all with the question's help topic (330) |
//
// Without question dialogs every question is answered Cancel. Entries run on the thread
// that calls them; a front end with windows runs them on a worker and carries each report
// and question to its own thread.
//
// Every public entry returns an int status (0 success, else a code of the layers or of the
// engine) and leaves the result text ("Completed" or the failure) in the caller's message.
// Each entry but the connect keeps the idle timer stopped while it runs and starts it anew
// on every way out, sends the pre-operation notice (82) when the session's setting asks for
// it, and clears a cancel left over from an earlier operation. A cancel raised during an
// entry ends it with 30016 "Canceled" and a failure line, never with success.
//
// Each operation entry takes the options record of its unit of client/engine (the history
// reads their queries of HistoryQueries.h), or a record of the explorer's holding it where
// the explorer adds to the unit (the offer to delete deleted files' local copies,
// CExplorerDeleteOptions; a share as of a version or date), and the explorer's calls build
// each by field name (shell/rules/EngineCalls.cpp):
// modes and answers are their enums throughout, never ints. The refreshes and reads keep
// short signatures of distinct types.
//
// The work itself is the shared engine core's (client/engine), run under the explorer's
// policy: the cache cycle, the tree merge, the selection walk, the batched file
// information and the operation units. The path, folder and cache helpers are the free
// functions of EngineHelpers.h (SplitProjectPath, MapProjectPathToLocal, ...), and the
// check of a project path is IsValidProjectPath (ProjectUnits.h). The diff and merge tool
// the explorer starts, with its argument lists, is ExplorerTools.h.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/engine/AddUnit.h"
#include "client/engine/CheckInUnit.h"
#include "client/engine/CheckOutUnit.h"
#include "client/engine/DifferenceUnit.h"
#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EngineInterfaces.h"
#include "client/engine/EngineTempFolder.h"
#include "client/engine/GetLatestUnit.h"
#include "client/engine/GetVersionUnit.h"
#include "client/engine/HistoryQueries.h"
#include "client/engine/ItemUnits.h"
#include "client/engine/OperationTypes.h"
#include "client/engine/ProjectUnits.h"
#include "client/engine/SessionEntries.h"
#include "client/engine/UndoCheckOutUnit.h"
#include "client/foundation/ByFieldName.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/net/ClientSession.h"
#include "client/net/ListingRecords.h"
#include "client/records/ServerFileRecords.h"
#include "explorer/dialogs/rules/EngineWindows.h"
#include "explorer/dialogs/rules/QuestionDialogs.h"
#include "explorer/engine/EngineLink.h"
#include "platform/OleDateTime.h"

namespace qst {

inline constexpr char kTextNoFolderForViewing[] =
    "There is no temporary folder for the copy to view. Please set a valid temp folder in "
    "options.";

// A delete of files as the explorer runs it: the unit's options, and whether each deleted
// file's copy in its project's working folder is offered for deletion (a Yes/No box each,
// through the engine's windows). The offer is the explorer's own: the unit never reaches a
// window, and the other clients leave local copies alone.
struct CExplorerDeleteOptions {
    [[no_unique_address]] NotByPosition<CExplorerDeleteOptions> notByPosition{};
    CDeleteItemsOptions items;
    bool offerLocalCopies = false;
};

// A project shared as it was at a version (byVersion) or at a date: the share's options
// (project to share, target, branch, recursive, comment) and the point in its history.
struct CShareProjectAsOfOptions {
    [[no_unique_address]] NotByPosition<CShareProjectAsOfOptions> notByPosition{};
    CShareProjectOptions share;
    bool byVersion = false;
    int version = 0;
    platform::COleDateTime date;
};

// A local file (empty or missing: none) against the latest version of a server file.
struct CLocalAgainstServer {
    [[no_unique_address]] NotByPosition<CLocalAgainstServer> notByPosition{};
    std::string localFile;
    std::string serverPath;
};

class CQSTOperationEngine : public CQSTClientSession {
public:
    // No progress window, no connection, no login, a cache holding only "$/", no temporary
    // folder yet; the instance name is made here. The questions go to questions.
    explicit CQSTOperationEngine(IQuestionDialogs* questions = nullptr);
    // The private temporary folder goes with everything in it.
    ~CQSTOperationEngine() override;

    // ---- The progress window and the questions -----------------------------------------

    // Where progress and status lines go from now on; null sends them nowhere. Nothing is
    // sent by the call itself.
    void SetProgressWindow(IOperationSink* window) { m_progressWindow = window; }

    // Maps a step's percent into the current sub-range (low + percent * (high - low) / 100,
    // truncated toward zero), keeps it as the last progress and shows it. The session's
    // transfer code reports through it too.
    void SetProgress(int percent) override;
    // Shows every line with a text, in order; a line's status word is its kind.
    void ShowStatusMessages(const CRequestResultArray& lines) override;

    // The dialogs the questions go to; null answers every question Cancel.
    void SetQuestionDialogs(IQuestionDialogs* questions) { m_questions = questions; }

    // ---- Progress ------------------------------------------------------------------------

    // The part of the bar that SetProgress maps into.
    void SetSubRange(int low, int high);
    int GetProgressLow() const;
    int GetProgressHigh() const;
    int GetLastProgress() const;
    // A position of the whole bar, sent as it is.
    void SendProgressPosition(int position);
    // An operation's progress begins or ends.
    void BeginProgress();
    void EndProgress();

    // ---- Set-up and status ---------------------------------------------------------------

    // Makes a new private temporary folder inside folder (the one made before is deleted
    // with its contents first): mode 0700, its name the instance name with a random
    // suffix. When folder is not an existing folder none is made and GetTempFolder is
    // empty. folder itself becomes the folder of the message buffers' temporary files.
    void SetTempFolder(const std::string& folder);
    const std::string& GetTempFolder() const { return m_tempFolder.Path(); }
    // "~_~0918KX" followed by the process id, the thread id and the clock's milliseconds
    // modulo 1000.
    const std::string& GetInstanceName() const { return m_tempFolder.InstanceName(); }

    // Shows (first, 1) when first is not empty, then (second, kind) when second is not.
    void ReportStatus(const std::string& first, const std::string& second, int kind);
    // "Getting", "Checking out", "Checking in", "Undoing Check out" for 0..3; else empty.
    static std::string GetOperationName(int operationType);

    // ---- Identity and cache --------------------------------------------------------------

    const std::string& GetServerHost() const { return m_identity.serverName; }
    int GetServerPort() const { return m_identity.serverPort; }
    const std::string& GetDatabase() const { return m_identity.databaseName; }
    const std::string& GetUserName() const { return m_userName; }
    CProjectTreeCache& GetProjectTreeCache() { return m_cache; }
    const CProjectTreeCache& GetProjectTreeCache() const { return m_cache; }

    // The step before every change of the cache: locks the cache file and reloads it when
    // another process changed it, keeping the fetched flags and marks. A lock that cannot be
    // had, or a file that cannot be read (closed again unwritten), is shown as a failure
    // line, and the caller goes on with the cache in memory: always 0. Nothing happens
    // before a login has bound a cache file.
    int LockAndReloadCache(std::string& message);
    // Writes the cache file and closes it when it is open: 0, or 30026 with the write's
    // reason on a failure line.
    [[nodiscard]] int SaveAndCloseCacheFile(std::string& message);

    // ---- Cache updates after file operations (in memory, inside the cache cycle) ---------

    // One file's local state after a get, check-out or check-in: the server version, and
    // for a copy in its project's working folder the local version, its entry in the
    // record's map and the remembered time.
    void UpdateCachedFileItem(const CFileResultRecord& record);
    void UpdateCachedFileItems(const CFileResultRecordArray& records);
    bool UpdateCachedItemState(const std::string& itemPath, int checkOutCode,
                               const platform::COleDateTime& date, const std::string& users,
                               int version);
    void SetCachedCheckOutFolder(const std::string& itemPath, const std::string& folder);

    // ---- Connect, login, password, database aliases --------------------------------------

    // Connects (asking a TLS server for its CA). No idle-timer pause and no pre-operation
    // notice: there is no connection yet. On success the host and port are remembered.
    [[nodiscard]] int ConnectToServer(const ServerAddress& server, int& encryptionMode,
                                      ServerValue& serverValue, bool& cancelled,
                                      std::string& message);
    // The server's database aliases for the login dialog. Silent on success; a failure
    // shows "Getting database alias...: " and the message. aliases changes only on success.
    [[nodiscard]] int GetDatabaseAlias(std::vector<std::string>& aliases, bool& cancelled,
                                       std::string& message);
    // Logs in; on success remembers user and database and binds the cache to the cache file
    // of (host, database, user), read at once. A failure changes none of them.
    [[nodiscard]] int LoginDatabase(const CLoginRequest& login, const UserKey& userKey,
                                    bool& mustChangePassword, int& passwordDaysLeft,
                                    bool& cancelled, std::string& message);
    // Later reconnects log in with the new password.
    [[nodiscard]] int ChangePassword(const std::string& newPassword, bool& cancelled,
                                     std::string& message);

    // ---- Single-request operations -------------------------------------------------------

    // Destroys deleted items for good. purged receives the paths the server purged, in
    // order; an empty list shows "Completed" and sends nothing.
    [[nodiscard]] int PurgeItems(const CPurgeOptions& options, std::vector<std::string>& purged,
                                 bool& cancelled, std::string& message);
    // Shares the options' project into their target. A source other than "$/" must be cached
    // (30002 before any request). Callers refuse beforehand to share a project below itself.
    [[nodiscard]] int ShareProject(const CShareProjectOptions& options, std::string& message);
    // Shares a project as it was at a version (byVersion) or at a date, with one request.
    [[nodiscard]] int ShareProjectByVersion(const CShareProjectAsOfOptions& options,
                                            std::string& message);
    // Labels one item (a file or a project) with one request; the cache is not changed.
    [[nodiscard]] int LabelItem(const CLabelOptions& options, bool& cancelled,
                                std::string& message);
    // Moves a cached file into another project: 30002 when the file is not cached, 30011
    // when the target project already holds its name (its own project included), both
    // before any request. The cache is left to the caller's refresh.
    [[nodiscard]] int MoveFile(const CMoveOptions& options, bool& cancelled, std::string& message);
    // The server's web projects: the cache marks exactly those projects. Silent on success;
    // a failure shows "Getting web projects ... : " and the message.
    [[nodiscard]] int GetWebProjects(std::string& message);
    // The same request into the caller's lists (projects and their deployment folders); the
    // cache is not touched.
    [[nodiscard]] int ListWebProjects(std::vector<std::string>& projects,
                                      std::vector<std::string>& folders, std::string& message);

    // ---- Batched file information --------------------------------------------------------

    // The file-information request (67, or 100 when extended) in batches of at most 500
    // over the bar's low..high. Runs inside the caller's entry. 0 with a result line; a
    // failed batch's status (earlier batches keep their replies; the progress ends, no
    // line); 30016 after a cancel. An empty list returns 0 at once.
    [[nodiscard]] int GetFilesInfoInBatches(CServerFileInfoArray& records, EndOfLine endOfLine,
                                            bool& cancelled, std::string& message, int low,
                                            int high, bool extended);

    // ---- Project-tree refresh and cache merge --------------------------------------------
    //
    // Each entry's first line is its text, the project and "..."; a project the cache does
    // not hold ends in 30002 "Project not found" before any request. After a tree, project
    // or full refresh that succeeded and was not cancelled, the web projects are read again.

    // The project's own files (mode 2).
    [[nodiscard]] int RefreshFileList(const std::string& projectPath, bool& cancelled,
                                      std::string& message);
    // Sub-projects to the depth asked: RefreshMode::twoLevels (mode 1) or
    // RefreshMode::allSubProjects, every level (mode 0).
    [[nodiscard]] int RefreshProjectTree(const std::string& projectPath, bool& cancelled,
                                         std::string& message, RefreshMode depth);
    // Two levels and the project's files (mode 4).
    [[nodiscard]] int RefreshProject(const std::string& projectPath, bool& cancelled,
                                     std::string& message);
    // Everything below, marked fetched (mode 3).
    [[nodiscard]] int GetSubItemsInfo(const std::string& projectPath, bool& cancelled,
                                      std::string& message);
    // The checked-out files below the project (with its sub-projects when asked) merged in
    // mode 5: nothing is dropped; a cached file the reply lacks loses its check-out. A failed
    // cache write returns 30026 with its own failure line only.
    [[nodiscard]] int GetCheckedOutItems(const std::string& projectPath, bool includeSubProjects,
                                         bool& cancelled, std::string& message);
    // The full refresh that also stores the server's digest of every file (for comparing
    // the project with a folder); endOfLine is the mode the digests are made with.
    [[nodiscard]] int GetSubItemsInfoForCompare(const std::string& projectPath, EndOfLine endOfLine,
                                                bool& cancelled, std::string& message);

    // ---- Selection resolution ------------------------------------------------------------

    // Reloads one project's sub-items (every level when recursive) into the target cache,
    // with the user's cloaks and working folders carried over: 30002 when the engine's
    // cache does not hold the project, else the sub-items request's status.
    [[nodiscard]] int RefreshSubItems(const std::string& projectPath, bool recursive,
                                      CProjectTreeCache& target, bool& cancelled,
                                      std::string& message);
    // The files of a project selection as parallel server and local path lists, from the
    // server's current sub-items; operationType names the action in failure lines (0 get,
    // 1 check out, 2 check in, 3 undo check out). Runs inside the caller's entry.
    [[nodiscard]] int ResolveSelection(const CProjectSelection& selection, int operationType,
                                       bool createFolders, std::vector<std::string>& serverPaths,
                                       std::vector<std::string>& localPaths, bool& cancelled,
                                       std::string& message);

    // ---- Get latest, a file at a version, check out, check in, undo check out ------------
    //
    // Each takes its unit's options record of client/engine, built by field name, and runs
    // the unit under the explorer's rules, with the progress window's begin and end around
    // it; the merge tool is the one the settings name now. A project entry (tree mode)
    // resolves the project from the server's current sub-items (ResolveSelection); its files
    // go below the selection's local folder when localFoldersBelow, else into their projects'
    // working folders. Otherwise the files are those of the options' parallel lists.
    //
    // A question answered with Cancel ends the entry with 30016 "Canceled" and a failure
    // line; a run that skipped files checked out elsewhere on that Cancel, or undid those
    // chosen before it, ends so as well. Per-file failures are shown on their own lines (and
    // kept in results where an entry has them); the status stays 0 unless a step for the
    // whole list failed. A local copy is deleted or replaced only after the server confirmed
    // that file. Virtual so that a test can see the options the calls hand over.

    // Brings the files up to the server's latest versions; a copy equal to the server's is
    // not fetched. results receives one record per file, in order.
    [[nodiscard]] virtual int GetLatestVersion(const std::optional<CProjectSelection>& project,
                                               const CGetLatestOptions& options,
                                               std::string& message,
                                               COperationResultItemArray& results);
    // Reserves the files and, unless the options say not to, brings each server version into
    // its local path as a writable file (a writable copy that differs is replaced only when
    // the answer says so; merge leaves it like no). A file already checked out here is
    // refused; one checked out to another location is asked about.
    [[nodiscard]] virtual int CheckOut(const std::optional<CProjectSelection>& project,
                                       const CCheckOutOptions& options, std::string& message);
    // Sends the changed copies as new versions. A file whose server version moved on since
    // the check-out is merged first; only a result the tool wrote and exited 0 on is sent,
    // any other outcome drops that file with the working file untouched. Copies that end
    // checked in or undone become read-only or are deleted as the options say.
    [[nodiscard]] virtual int CheckIn(const std::optional<CProjectSelection>& project,
                                      const CCheckInOptions& options, std::string& message);
    // Gives up the user's check-outs; the local copies are left, made the server version
    // again (fetched when changed or missing, with the current time) or deleted as the
    // options say.
    [[nodiscard]] virtual int UndoCheckOut(const std::optional<CProjectSelection>& project,
                                           const CUndoCheckOutOptions& options,
                                           std::string& message);
    // One version (0 the latest) of the options' server file into their local path, whose
    // folder is made: 0; 30005 for a local path of 260 characters or more; 30007 when its
    // folder cannot be made; 30012 when a folder takes its place; the file's own code when
    // the server refuses it or its body does not arrive; 30016; or the failed request's
    // status.
    [[nodiscard]] virtual int GetFileVersion(const CGetFileOptions& options, std::string& message);
    // The project's files (and its sub-projects' when recursive) as they were at the date,
    // below the selection's local folder: the listed sub-projects become folders first,
    // copies equal to the listed version are kept, the rest is fetched in one request. All
    // equal shows one "Getting <project>... : Completed" line.
    [[nodiscard]] int GetProjectAtDate(const CProjectSelection& selection,
                                       const platform::COleDateTime& date,
                                       const CGetOptions& options, std::string& message);

    // The folder where the file is checked out on this computer, from the cache; empty when
    // the file is not cached, has none, or the folder is another computer's.
    std::string GetLocalCheckOutFolder(const std::string& filePath) const;

    // The latest version of a file for a viewer: fetched into a fresh folder inside the
    // private temporary folder, read-only, under the file's own name. No working folder, no
    // project file and no cache record is touched. copyPath receives the copy's path on
    // success; 30015 when there is no private temporary folder.
    [[nodiscard]] int FetchFileForViewing(const std::string& serverPath, EndOfLine endOfLine,
                                          FileTimeMode fileTimeMode, std::string& copyPath,
                                          std::string& message);

    // ---- Project and item operations -------------------------------------------------------
    //
    // Each runs its unit of client/engine under the explorer's rules: an item the cache does
    // not hold, or a new name or place the cache already holds, is refused before any
    // request; the cache follows every change the server made, also one the user cancelled
    // after the server acted (which then ends with 30016 "Canceled"). Names given for a new
    // or renamed item are one path step.

    // The window interface of the few windows an entry shows (null: every question is
    // answered No, and nothing is shown).
    void SetEngineWindows(IExplorerEngineWindows* windows) { m_windows = windows; }

    // Creates parent/name: 30006 "Project not found" when the parent is not cached, 30011
    // "Project already exists", 30024 for a name that is no single step.
    [[nodiscard]] int CreateProject(const CNewProject& project, const std::string& comment,
                                    bool& cancelled, std::string& message);
    // Creates the full paths (parents before children) with one request, inside the
    // caller's entry: 30024 for the first path that cannot name a project (nothing sent),
    // 30006 for the first the server refuses (the earlier ones are cached), 30002 when a
    // created project's parent is not cached.
    [[nodiscard]] int DoCreateProject(const std::vector<std::string>& paths,
                                      const std::string& comment, bool& cancelled,
                                      std::string& message);

    // Deletes (destroyPermanently: for good) the cached files among the options' paths; one
    // line pair per file. With offerLocalCopies, each deleted file's copy in its project's
    // working folder is offered for deletion (a Yes/No box); a file whose project has no
    // working folder has no local copy to offer.
    [[nodiscard]] int DeleteItems(const CExplorerDeleteOptions& options, std::string& message);
    // Deletes the cached projects among the options' with one request; their local folders
    // are not touched.
    [[nodiscard]] int DeleteProject(const CDeleteProjectsOptions& options, std::string& message);
    // Renames project/oldName, project being the parent: 30013 for the root, 30002 when not
    // cached, 30011 when the new name is taken (a change of letter case only is allowed).
    [[nodiscard]] int RenameProject(const CRenameOptions& options, std::string& message);
    // Renames the file project/oldName; its local copy keeps its name.
    [[nodiscard]] int RenameItem(const CRenameOptions& options, std::string& message);

    // Recovers deleted items; recovered receives the paths the server recovered, and those
    // enter the cache.
    [[nodiscard]] int RecoverItems(const CRecoverOptions& options,
                                   std::vector<std::string>& recovered, bool& cancelled,
                                   std::string& message);
    // Branches a shared file; its cached record takes the branch's state and version.
    [[nodiscard]] int BranchItem(const CBranchOptions& options, bool& cancelled,
                                 std::string& message);
    // Labels the files in order; the first failure stops the run with its status and the
    // cache unchanged. Else the labelled files' dates and versions enter the cache.
    [[nodiscard]] int LabelItems(const CLabelItemsOptions& options, bool& cancelled,
                                 std::string& message);
    // Moves a project below the new parent: 30014 for "$/", 30002 when not cached, 30011
    // when the target holds its name. The target's two levels are read again.
    [[nodiscard]] int MoveProject(const CMoveOptions& options, bool& cancelled,
                                  std::string& message);
    // Pins a cached file at the version; unpins it (its state and version then the
    // server's). 30002 with "File <path> not found" in message when the file is not cached.
    [[nodiscard]] int PinItem(const CPinOptions& options, std::string& message);
    [[nodiscard]] int UnpinItem(const CUnpinOptions& options, std::string& message);
    // Shares the cached files into the target (branched at once with branch), one request
    // each; the copies enter the cache under the target. A file that could not be shared is
    // reported on its lines and the run goes on; the entry then ends with the first such
    // failure's status and text, so a partial share never reads as done.
    [[nodiscard]] int ShareItems(const CShareFilesOptions& options, std::string& message);

    // Adds local files as new server files (the options' parallel lists); the deleted copy
    // answer decides about a deleted namesake. A Cancel at the question ends the run with
    // 30016 before anything more is sent. Each file the checks or the server refuse is
    // reported and skipped; the status stays 0 unless a step for the whole list failed.
    [[nodiscard]] int AddFiles(const CAddFilesOptions& options, std::string& message);
    // Adds the local folder as parentProject/<folder name> (with its sub-folders when
    // recursive) and its files: 30002 when the project is not cached, 30003 when the folder
    // is missing or no folder. The scan never follows a link to a folder.
    [[nodiscard]] int AddFolder(const CAddFolderOptions& options, bool& cancelled,
                                std::string& message);

    // ---- History -------------------------------------------------------------------------

    // The session's history requests, each with its query by field name: a file's history
    // and whether the file is pinned; a project's.
    using CQSTClientSession::GetFileHistory;
    using CQSTClientSession::GetProjectHistory;
    [[nodiscard]] int GetFileHistory(const CFileHistoryQuery& query, bool& pinned,
                                     CFileHistoryEntryArray& entries, bool& cancelled,
                                     std::string& message);
    [[nodiscard]] int GetProjectHistory(const CProjectHistoryQuery& query,
                                        CProjectHistoryEntryArray& entries, bool& cancelled,
                                        std::string& message);

    // ---- Differences -----------------------------------------------------------------------
    //
    // toolPath is the "Compare Tool" setting; empty means Seamwright beside the explorer.
    // Server versions are fetched into the private temporary folder first; the tool starts
    // and the entry returns without waiting. A tool that is missing or cannot start is
    // reported (30004), never taken for a difference shown.

    // Whether the server keeps the file as binary (its type text "Binary", any case).
    [[nodiscard]] int CheckBinaryFile(const std::string& path, bool& isBinary,
                                      std::string& message);
    // Two local files, the first on the left.
    [[nodiscard]] int ShowDifferences(const CLocalDifferenceOptions& options,
                                      std::string& message);
    // A server version (left) against a local file (right).
    [[nodiscard]] int ShowDifferencesWithVersion(const CFileDifferenceOptions& options,
                                                 std::string& message);
    // Two server versions: the lower on the left, the latest (0) always on the right.
    [[nodiscard]] int ShowVersionDifference(const CVersionDifferenceOptions& options,
                                            std::string& message);
    // Binary versions, or a version and the options' local file, compared by digest, the
    // outcome told in a message box.
    [[nodiscard]] int CompareBinaryFiles(const CBinaryCompareOptions& options,
                                         std::string& message);
    // The latest server version against a local file (empty or missing: none), by digest
    // for a binary file, else in the tool, with the line ends, file time and tool the
    // settings say. True when the comparison was shown.
    [[nodiscard]] bool ShowLocalFileDifference(const CLocalAgainstServer& files,
                                               std::string& message);
    // A server version against its local copy (the check-out folder's, else the working
    // folder's): by digest for a binary file, else through the File Difference dialog.
    [[nodiscard]] bool ShowFileDifference(const std::string& serverPath, int version,
                                          std::string& message);
    // The files' information (67) for the project difference window.
    [[nodiscard]] int GetFilesCommonInfo(CServerFileInfoArray& records, EndOfLine endOfLine,
                                         bool& cancelled, std::string& message);

protected:
    // The shared work, bound to this engine's slots, cache, identity and policy.
    const CEngineCore& Core() const { return *m_core; }
    // Where the work sends its requests: the session itself, unless a derived class puts
    // another layer in (tests answer from a script this way). Null restores the session.
    void UseRequestLayer(IEngineRequests* requests);

private:
    class CLinks;

    // One refresh entry: the frame, the line, the refresh, the web projects when asked and
    // the result line.
    [[nodiscard]] int RunRefreshEntry(const std::string& text, const std::string& projectPath,
                                      RefreshMode mode, bool readWebProjects, bool& cancelled,
                                      std::string& message);
    // Request 37 with the cache's marks set; the failure line when it fails. No frame.
    [[nodiscard]] int ReadWebProjects(std::string& message);
    // One file operation in the entry frame, the progress window told of its begin and end
    // (the end once, also when the operation ended the progress itself); message takes the
    // unit's text.
    [[nodiscard]] COperationResult RunFileOperation(const std::function<COperationResult()>& unit,
                                                    std::string& message);

    IOperationSink* m_progressWindow = nullptr;
    IQuestionDialogs* m_questions = nullptr;
    CEngineIdentity m_identity;
    std::string m_userName;
    // The progress sub-range and last position, the window and the questions as the core
    // sees them.
    std::unique_ptr<CLinks> m_links;
    CEngineTempFolder m_tempFolder;
    CProjectTreeCache m_cache;
    IExplorerEngineWindows* m_windows = nullptr;

    std::unique_ptr<CSessionRequests> m_sessionRequests;
    std::unique_ptr<CEngineCore> m_core;
};

}  // namespace qst
