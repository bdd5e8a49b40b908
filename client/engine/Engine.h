#pragma once

// The operation engine every client runs: one object is one server connection (a session
// with the listing wrappers), the project-tree cache of that connection, the identity of
// the logged-in user and a private temporary folder, and it turns each source-control
// operation into requests, local file work and cache updates. The explorer, the IDE
// provider, the web-tool plug-in and the console call the same entries; what differs
// between them is bound, not written twice:
//
// - the policy (EnginePolicy.h): the named rules and line texts in which the clients differ
//   while doing the same work;
// - the front end (BindFront): the sink that shows progress and status lines, and the
//   prompts that put the engine's questions to the user. A front end with windows carries
//   each call to its own thread and waits for the answer.
//
// Operation entries take their unit's options record, built by field name with enum types,
// and return the unit's outcome (COperationResult: status, text, whether the user
// cancelled, one record per file where the operation has files). Request entries keep the
// session's form: an int status (0 success, else a code of the layers or of the engine), the
// text in message, and outputs that reach the caller only on success.
//
// Every entry but the connect runs in the entry frame (EntryFrame.h): the idle timer stays
// stopped, a cancel left over is cleared, the pre-operation notice goes out when the session
// asks for it. (The history reads run as plain requests of the session where the policy says
// so: the explorer's history window shows no lines for them.) A cancel raised during an entry ends it with 30016 "Canceled", never with
// success. A file operation's progress is begun and ended on the sink around it (the
// explorer's window shows and closes its bar; the other front ends ignore both).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/engine/AddUnit.h"
#include "client/engine/CheckInUnit.h"
#include "client/engine/CheckOutUnit.h"
#include "client/engine/DifferenceUnit.h"
#include "client/engine/EngineCore.h"
#include "client/engine/EngineInterfaces.h"
#include "client/engine/EnginePolicy.h"
#include "client/engine/EngineTempFolder.h"
#include "client/engine/FileQueryUnit.h"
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
#include "client/net/ListingSession.h"
#include "client/records/HistoryRecords.h"
#include "client/records/ServerFileRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

inline constexpr char kTextNoFolderForViewing[] =
    "There is no temporary folder for the copy to view. Please set a valid temp folder in "
    "options.";

// A project shared as it was at a version (byVersion) or at a date: the share's options
// (project to share, target, branch, recursive, comment) and the point in its history.
struct CShareProjectAsOfOptions {
    [[no_unique_address]] NotByPosition<CShareProjectAsOfOptions> notByPosition{};
    CShareProjectOptions share;
    bool byVersion = false;
    int version = 0;
    platform::COleDateTime date;
};

// Files named by their server paths with the local paths of their copies (parallel lists),
// built by field name so that the two lists cannot change places.
struct CFileCopies {
    std::vector<std::string> serverPaths{};
    std::vector<std::string> localPaths{};
};

// The merge tool a front end's settings name now (program and argument template), read when
// a get or check-in starts. Empty: the options' own tool.
struct CMergeToolSetting {
    std::string program{};
    std::string arguments{};
};

class CQSTEngine : public CQSTListingSession {
public:
    // No connection, no user, a cache holding only "$/", no temporary folder yet; the
    // instance name is made here from instanceCode. No entry runs before BindFront.
    explicit CQSTEngine(const std::string& instanceCode);
    // The private temporary folder goes with everything in it.
    ~CQSTEngine() override;
    CQSTEngine(const CQSTEngine&) = delete;
    CQSTEngine& operator=(const CQSTEngine&) = delete;

    // ---- Set-up, progress and status ---------------------------------------------------

    // Makes a new private temporary folder inside base (the one made before is deleted with
    // its contents first): mode 0700, its name the instance name with a random suffix. When
    // base is not an existing folder none is made and GetTempFolder is empty. base also
    // becomes the folder of the message buffers' temporary files.
    void SetTempFolder(const std::string& base);
    const std::string& GetTempFolder() const { return m_tempFolder.Path(); }
    const std::string& GetInstanceName() const { return m_tempFolder.InstanceName(); }

    // The part of the bar a step's percent is mapped into (low + percent * (high - low) /
    // 100, truncated toward zero), and the last position it was mapped to.
    void SetSubRange(int low, int high);
    int GetSubRangeLow() const;
    int GetSubRangeHigh() const;
    int GetLastProgress() const;

    // Shows (first, 1) when first is not empty, then (second, kind) when second is not.
    void ReportStatus(const std::string& first, const std::string& second, int kind);

    // ---- Identity and cache ------------------------------------------------------------

    const std::string& GetServerHost() const { return m_identity.serverName; }
    int GetServerPort() const { return m_identity.serverPort; }
    const std::string& GetDatabase() const { return m_identity.databaseName; }
    const std::string& GetUserName() const { return m_userName; }
    CProjectTreeCache& GetProjectTreeCache() { return m_cache; }
    const CProjectTreeCache& GetProjectTreeCache() const { return m_cache; }

    // The step before every change of the cache: locks the cache file and reloads it when
    // another process changed it. A lock that cannot be had, or a file that cannot be read,
    // is shown as a failure line and the caller goes on with the cache in memory: always 0.
    // Nothing happens before a login has bound a cache file.
    int LockAndReloadCache(std::string& message);
    // Writes the cache file and closes it when it is open. A failed write is shown as a
    // failure line and gives the policy's status for it.
    [[nodiscard]] int SaveAndCloseCache(std::string& message);

    // True for "$/" and for every project the cache holds below its parent.
    bool IsProjectCached(const std::string& projectPath) const;
    // Appends the full paths of the cached sub-projects, depth first when recursive.
    void CollectSubProjectPaths(const std::string& projectPath, std::vector<std::string>& paths,
                                bool recursive) const;
    // The folder where the file is checked out on this computer, from the cache; empty when
    // the file is not cached, has none, or the folder is another computer's.
    std::string GetLocalCheckOutFolder(const std::string& filePath) const;

    // ---- Connection --------------------------------------------------------------------

    // Connects (asking a TLS server for its CA); on success remembers host and port. No
    // timer pause and no pre-operation notice: there is no connection yet.
    [[nodiscard]] int ConnectToServer(const ServerAddress& server, int& encryptionMode,
                                      ServerValue& serverValue, bool& cancelled,
                                      std::string& message);
    // Logs in; on success remembers user and database and binds the cache to the cache file
    // of (host, database, user), read at once. A failure changes none of them.
    [[nodiscard]] int LoginDatabase(const CLoginRequest& login, const UserKey& userKey,
                                    bool& mustChangePassword, int& passwordDaysLeft,
                                    bool& cancelled, std::string& message);
    // The server's database aliases; the lines as the policy says.
    [[nodiscard]] int GetDatabaseAlias(std::vector<std::string>& aliases, bool& cancelled,
                                       std::string& message);
    // Later reconnects log in with the new password.
    [[nodiscard]] int ChangePassword(const std::string& newPassword, bool& cancelled,
                                     std::string& message);

    // ---- Requests ------------------------------------------------------------------------
    //
    // One request each, with the action line and the result line.

    [[nodiscard]] int GetProjectHistory(const CProjectHistoryQuery& query,
                                        CProjectHistoryEntryArray& entries, bool& cancelled,
                                        std::string& message);
    // pinned: the file is pinned, and its history reads up to the pinned version.
    [[nodiscard]] int GetFileHistory(const CFileHistoryQuery& query, bool& pinned,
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
    // Whether the server keeps the file as binary (its type text "Binary", any case).
    [[nodiscard]] int CheckBinaryFile(const std::string& path, bool& isBinary,
                                      std::string& message);
    // The server's web projects: the cache marks exactly those projects. Silent on success;
    // a failure shows "Getting web projects ... : " and the message.
    [[nodiscard]] int GetWebProjects(std::string& message);
    // The same request into the caller's lists (projects and their deployment folders); the
    // cache is not touched.
    [[nodiscard]] int ListWebProjects(std::vector<std::string>& projects,
                                      std::vector<std::string>& folders, std::string& message);
    // The files' information (67) for a project difference.
    [[nodiscard]] int GetFilesInfo(CServerFileInfoArray& records, EndOfLine endOfLine,
                                   bool& cancelled, std::string& message);

    // ---- Project-tree refresh ------------------------------------------------------------
    //
    // Each entry's first line is its text, the project and "...". A project the cache does
    // not hold is cached first where the policy says so, else ends in 30002 "Project not
    // found" before any request. Where the policy says so, a tree, project or full refresh
    // that succeeded and was not cancelled reads the web projects again.

    // The project's own files.
    [[nodiscard]] int RefreshFileList(const std::string& projectPath, bool& cancelled,
                                      std::string& message);
    // Sub-projects to the depth asked (two levels, or every level).
    [[nodiscard]] int RefreshProjectTree(const std::string& projectPath, RefreshMode mode,
                                         bool& cancelled, std::string& message);
    // The levels a scope asks for.
    [[nodiscard]] int RefreshProjectScope(const std::string& projectPath,
                                          const CRefreshScope& scope, std::string& message);
    // Two levels and the project's files.
    [[nodiscard]] int RefreshProject(const std::string& projectPath, bool& cancelled,
                                     std::string& message);
    // Everything below, marked fetched.
    [[nodiscard]] int RefreshProjectFully(const std::string& projectPath, bool& cancelled,
                                          std::string& message);
    // The checked-out files below the project (with its sub-projects when asked): nothing is
    // dropped; a cached file the reply lacks loses its check-out.
    [[nodiscard]] int GetCheckedOutItems(const std::string& projectPath, bool includeSubProjects,
                                         bool& cancelled, std::string& message);
    // The full refresh that also stores the server's digest of every file (for comparing
    // the project with a folder); endOfLine is the mode the digests are made with.
    [[nodiscard]] int RefreshForCompare(const std::string& projectPath, EndOfLine endOfLine,
                                        bool& cancelled, std::string& message);
    // After a refresh of the project these append the cached names (GetFilePaths: the
    // cached file paths replace paths), in the cache's order.
    [[nodiscard]] int GetSubProjects(const std::string& projectPath,
                                     std::vector<std::string>& names, bool& cancelled,
                                     std::string& message);
    [[nodiscard]] int GetFileList(const std::string& projectPath, std::vector<std::string>& names,
                                  bool& cancelled, std::string& message);
    [[nodiscard]] int GetSubProjectPaths(const std::string& projectPath, bool recursive,
                                         std::vector<std::string>& paths, bool& cancelled,
                                         std::string& message);
    [[nodiscard]] int GetFilePaths(const std::string& projectPath, std::vector<std::string>& paths,
                                   bool& cancelled, std::string& message);

    // ---- Gets --------------------------------------------------------------------------
    //
    // Files below a project selection, the options' parallel lists, or whole projects into
    // their working folders. A question answered with Cancel ends the run with 30016
    // "Canceled" before anything more is sent; per-file failures are in the records and the
    // status stays 0 unless a step for the whole list failed.

    [[nodiscard]] virtual COperationResult GetLatest(const CGetLatestOptions& options);
    [[nodiscard]] COperationResult GetLatest(const CFileCopies& files, const CGetOptions& options);
    [[nodiscard]] virtual COperationResult GetLatest(const CProjectSelection& selection,
                                                     const CGetOptions& options);
    [[nodiscard]] COperationResult GetLatestOfProjects(const CProjectFolders& projects,
                                                       const CGetOptions& options);
    // One file at the options' version (0: the latest), or at the version carrying a label.
    [[nodiscard]] virtual COperationResult GetFileVersion(const CGetFileOptions& options);
    [[nodiscard]] COperationResult GetFileByLabel(const std::string& label,
                                                  const CGetFileOptions& options);
    // A project as of a date, a project version or a label.
    [[nodiscard]] COperationResult GetProjectAtDate(const CProjectSelection& selection,
                                                    const platform::COleDateTime& date,
                                                    const CGetOptions& options);
    [[nodiscard]] COperationResult GetProjectAtVersion(const CProjectSelection& selection,
                                                       int version, const CGetOptions& options);
    [[nodiscard]] COperationResult GetProjectAtLabel(const CProjectSelection& selection,
                                                     const std::string& label,
                                                     const CGetOptions& options);
    // The latest version of a file for a viewer: fetched into a fresh folder inside the
    // private temporary folder, read-only, under the file's own name. No working folder, no
    // project file and no cache record is touched. copyPath receives the copy's path on
    // success; 30015 when there is no private temporary folder.
    [[nodiscard]] COperationResult FetchFileForViewing(const std::string& serverPath,
                                                       EndOfLine endOfLine,
                                                       FileTimeMode fileTimeMode,
                                                       std::string& copyPath);

    // ---- Check out, check in, undo check out -------------------------------------------
    //
    // These and the gets above are virtual so that a test can see the options a front end's
    // calls hand over.

    [[nodiscard]] virtual COperationResult CheckOut(const CCheckOutOptions& options);
    [[nodiscard]] virtual COperationResult CheckOut(const CProjectSelection& selection,
                                                    const CCheckOutOptions& options);
    [[nodiscard]] virtual COperationResult CheckIn(const CCheckInOptions& options);
    [[nodiscard]] virtual COperationResult CheckIn(const CProjectSelection& selection,
                                                   const CCheckInOptions& options);
    [[nodiscard]] virtual COperationResult UndoCheckOut(const CUndoCheckOutOptions& options);
    [[nodiscard]] virtual COperationResult UndoCheckOut(const CProjectSelection& selection,
                                                        const CUndoCheckOutOptions& options);

    // ---- Adds and comparisons ------------------------------------------------------------

    [[nodiscard]] COperationResult AddFiles(const CAddFilesOptions& options);
    [[nodiscard]] COperationResult AddFolder(const CAddFolderOptions& options);
    // Which local files equal their latest server version.
    [[nodiscard]] CCommonInfoResult GetFilesCommonInfo(const CCommonInfoOptions& options);
    // Whether one local file equals a server version, by digest.
    [[nodiscard]] CFileChangeAnswer IsFileChanged(const CFileChangeQuery& query);

    // Differences in the tool the options name, started without waiting; server versions
    // are fetched into the private temporary folder first.
    [[nodiscard]] COperationResult ShowLocalDifference(const CLocalDifferenceOptions& options);
    [[nodiscard]] COperationResult ShowFileDifference(const CFileDifferenceOptions& options);
    [[nodiscard]] COperationResult ShowVersionDifference(const CVersionDifferenceOptions& options);
    // Binary versions, or a version and a local file, compared by digest.
    [[nodiscard]] CBinaryCompareResult CompareBinaryFiles(const CBinaryCompareOptions& options);

    // ---- Projects and items ------------------------------------------------------------
    //
    // Each runs its unit under the policy's rules; the cache follows every change the server
    // made, also one the user cancelled after the server acted.

    [[nodiscard]] COperationResult CreateProject(const CNewProject& project,
                                                 const std::string& comment);
    [[nodiscard]] COperationResult CreateProjects(const CCreateProjectsOptions& options);
    [[nodiscard]] COperationResult DeleteItems(const CDeleteItemsOptions& options);
    [[nodiscard]] COperationResult DeleteProject(const CDeleteProjectOptions& options);
    [[nodiscard]] COperationResult DeleteProjects(const CDeleteProjectsOptions& options);
    [[nodiscard]] COperationResult RecoverItems(const CRecoverOptions& options);
    [[nodiscard]] COperationResult PurgeItems(const CPurgeOptions& options);
    [[nodiscard]] COperationResult RenameProject(const CRenameOptions& options);
    [[nodiscard]] COperationResult RenameFile(const CRenameOptions& options);
    [[nodiscard]] COperationResult MoveProject(const CMoveOptions& options);
    [[nodiscard]] COperationResult MoveFile(const CMoveOptions& options);
    [[nodiscard]] COperationResult Pin(const CPinOptions& options);
    [[nodiscard]] COperationResult Unpin(const CUnpinOptions& options);
    [[nodiscard]] COperationResult Branch(const CBranchOptions& options);
    [[nodiscard]] COperationResult Label(const CLabelOptions& options);
    [[nodiscard]] COperationResult LabelItems(const CLabelItemsOptions& options);
    [[nodiscard]] COperationResult ShareFiles(const CShareFilesOptions& options);
    [[nodiscard]] COperationResult ShareProject(const CShareProjectOptions& options);
    [[nodiscard]] COperationResult ShareProjectAsOf(const CShareProjectAsOfOptions& options);

protected:
    // The shared work, bound to this engine's front end, cache, identity and policy.
    const CEngineCore& Core() const { return *m_core; }
    // The front end's policy, sink and prompts; called once, by the front end's constructor.
    void BindFront(CEnginePolicy policy, IOperationSink& sink, IEnginePrompts& prompts);
    // Where the work sends its requests: the session itself, unless a derived class puts
    // another layer in (tests answer from a script this way). Null restores the session.
    void UseRequestLayer(IEngineRequests* requests);
    // Where a get and a check-in read the merge tool the front end's settings name now.
    void SetMergeToolSetting(std::function<CMergeToolSetting()> setting) {
        m_mergeToolSetting = std::move(setting);
    }

private:
    class CRequests;
    class CSinkWatch;

    // One file operation in the entry frame, its progress begun and ended on the sink (the
    // end once, also when the operation ended the progress itself).
    [[nodiscard]] COperationResult RunFileOperation(const std::function<COperationResult()>& unit);
    // One refresh entry: the frame, the line, the refresh, the web projects when asked and
    // the result line.
    [[nodiscard]] int RunRefreshEntry(const std::string& actionLine, const std::string& projectPath,
                                      RefreshMode mode, bool& cancelled, std::string& message);
    // Request 37 with the cache's marks set; the failure line when it fails. No frame.
    [[nodiscard]] int ReadWebProjects(std::string& message);
    // Request 37 into the lists; the failure line when it fails. No frame.
    [[nodiscard]] int FetchWebProjects(std::vector<std::string>& projects,
                                       std::vector<std::string>& folders, std::string& message);
    // The options with the merge tool of the front end's settings, when it binds one.
    template <class Options>
    Options WithMergeTool(const Options& options) const;
    // One request in the entry frame: request(outputs) runs it into a fresh copy of the
    // outputs, which reach the caller only when the entry succeeds.
    template <typename Outputs, typename Request>
    [[nodiscard]] int RunRequestEntry(const std::string& actionLine, Outputs& outputs,
                                      bool& cancelled, std::string& message, Request&& request);

    CEngineIdentity m_identity;
    std::string m_userName{};
    CEngineTempFolder m_tempFolder;
    CProjectTreeCache m_cache;
    std::function<CMergeToolSetting()> m_mergeToolSetting;
    std::unique_ptr<CRequests> m_requests;
    // The front end's sink as the core sees it: tells a file operation whether the work
    // ended the progress itself.
    std::unique_ptr<CSinkWatch> m_sinkWatch;
    std::unique_ptr<CEngineCore> m_core;
};

}  // namespace qst
