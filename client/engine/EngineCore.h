#pragma once

// The engine's shared work, written once against the request,
// progress and prompt interfaces of EngineInterfaces.h and the rules of EnginePolicy.h:
//
// - status lines (an action line and a result line per step);
// - the cache cycle: lock the shared cache file and reload it when another process changed
//   it, change the tree in memory, write the file and close it, so other processes see the
//   change at once and the file is locked only while it is written;
// - the state of one cached file item as the server reports it;
// - the refresh of a project's part of the cache from the project-tree request, with the
//   merge of its flattened reply;
// - the sub-items of a selected project in a scratch cache, and the walk that turns it into
//   parallel lists of server and local paths;
// - the file-information request in batches of 500 over a progress sub-range.
//
// Replies are checked before they are followed: a tree whose links leave the list, loop or
// name an item twice ends the step with 12008 and leaves the cache alone; a name that the
// cache or a local path cannot take is reported on a failure line and that item (with what
// lies below it) is left out, the rest goes on.
//
// A cancel raised during a request ends the step with 30016 "Canceled", never with success.
// The object keeps no state of its own beyond its bindings; one thread uses it at a time.

#include <string>
#include <string_view>
#include <vector>

#include "client/engine/EngineInterfaces.h"
#include "client/engine/EnginePolicy.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/net/ListingRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

// Depths of the project-tree request: -1 every level, 0 none, n that many levels.
struct CRefreshDepths {
    int subProjects = 0;
    int files = 0;
};

// What a refresh by levels asks for: every sub-project level or two, and the files of the
// project only, of every level, or of the project (topFilesOnly wins).
struct CRefreshScope {
    [[no_unique_address]] NotByPosition<CRefreshScope> notByPosition{};
    bool topFilesOnly = false;
    bool allSubProjects = false;
    bool allFiles = false;
};

// The depths a mode asks for.
CRefreshDepths GetRefreshDepths(RefreshMode mode);

inline constexpr char kTextProjectNotFound[] = "Project not found";

// The part of the bar the file information of a refresh for a comparison moves over.
inline constexpr int kCompareInfoLow = 10;
inline constexpr int kCompareInfoHigh = 25;

// Where the engine is logged in (what MSSCCPRJ.SCC entries name as a file's binding), and
// from which computer.
struct CEngineIdentity {
    std::string serverName;
    int serverPort = 0;
    std::string databaseName;
    // The computer the session runs on, which a check-out location names.
    std::string computerName{};
};

// The values a line pattern of the policy's texts (CStatusTexts) names: "{path}", "{local}",
// "{message}", "{name}" and "{new}".
struct CLineFields {
    std::string path;
    std::string local;
    std::string message;
    std::string name;
    std::string newName;
};

class CEngineCore {
public:
    // The bindings must outlive the object; userName is read at each use (it changes with
    // a login).
    CEngineCore(IEngineRequests& requests, IOperationSink& sink, IEnginePrompts& prompts,
                CProjectTreeCache& cache, const std::string& userName, CEnginePolicy policy);

    IEngineRequests& Requests() const { return *m_requests; }
    void SetRequests(IEngineRequests& requests) { m_requests = &requests; }
    IOperationSink& Sink() const { return m_sink; }
    IEnginePrompts& Prompts() const { return m_prompts; }
    CProjectTreeCache& Cache() const { return m_cache; }
    const CEnginePolicy& Policy() const { return m_policy; }
    // The engine's private temporary folder (merge copies, fetched versions to compare);
    // empty while it has none. Bound like userName: read at each use.
    void BindTempFolder(const std::string& folder) { m_tempFolder = &folder; }
    const std::string& TempFolder() const { return *m_tempFolder; }
    // The server, port and database of the login, bound like userName.
    void BindIdentity(const CEngineIdentity& identity) { m_identity = &identity; }
    const CEngineIdentity& Identity() const { return *m_identity; }

    // ---- Progress ----

    // The bar at low, and the next step reporting into (low, high).
    void StepProgress(int low, int high) const;
    // The bar full and the whole range back, at the end of an operation.
    void FinishProgress() const;

    // ---- Status lines ----

    // (first, information) when first is not empty, then (second, kind) when second is not
    // empty, in one report.
    void ReportStatus(const std::string& first, const std::string& second, int kind) const;
    // The result line of a step: the message, information on status 0, failure otherwise.
    void ReportResult(int status, const std::string& message) const;
    // A file's line by a pattern of the policy's texts (CStatusTexts): "{path}", "{local}"
    // and "{message}" replaced, an information line before a "|", the rest of the given
    // kind. An empty pattern shows nothing.
    void ReportLine(const std::string& pattern, const std::string& path, const std::string& local,
                    const std::string& message, int kind) const;
    // The same with every field of the patterns.
    void ReportLine(const std::string& pattern, const CLineFields& fields, int kind) const;
    // A pattern (without "|") with its fields replaced, in one scan from the left, so a value
    // that holds a "{...}" word stays as it is.
    static std::string ExpandLine(std::string_view pattern, const CLineFields& fields);
    // The status of an operation the user cancelled: message "Canceled", 30016.
    [[nodiscard]] static int Canceled(std::string& message);

    // ---- The cache cycle ----

    // Locks the cache file and reloads it when another process changed it, keeping the
    // fetched flags. A failure is shown as a failure line and the caller goes on with the
    // cache in memory; a file that could not be read is closed again unwritten. Nothing happens
    // while no cache file is bound (before a login the cache lives in memory only). Always 0.
    int LockAndReloadCache(std::string& message) const;
    // Writes the cache file and closes it when it is open. A failed write is shown as a
    // failure line (message holds its text) and gives the policy's status; otherwise 0.
    [[nodiscard]] int SaveAndCloseCache(std::string& message) const;

    // ---- Cached file items ----

    // Stores a server item's state in its cached record, adding the item when missing: the
    // check-out code, date and users, the server version (by the policy's rule for 0), the
    // check-out folder cleared for the not-checked-out codes (0, 1, 2, 7), and with
    // useExtended on a server with the extension the folder and computer texts. False when
    // the item cannot be cached (its project is not, or its name cannot be a cached name).
    bool UpdateCachedItem(const std::string& itemPath, int checkOutCode,
                          const platform::COleDateTime& date, const std::string& computer,
                          const std::string& folder, const std::string& users, int version,
                          bool useExtended) const;
    bool UpdateCachedItemFromRecord(const std::string& itemPath,
                                    const CServerItemInfo& record) const;
    bool UpdateCachedItemState(const std::string& itemPath, int checkOutCode,
                               const platform::COleDateTime& date, const std::string& users,
                               int version) const;

    // ---- Project-tree refresh ----

    // One refresh in a mode: 30002 "Project not found" when the project is not cached;
    // the request with the mode's depths; on success the cache cycle around the merge.
    [[nodiscard]] int RefreshProjectCache(const std::string& projectPath, RefreshMode mode,
                                          bool& cancelled, std::string& message) const;
    // The same with explicit depths, merged in mergeMode; markFetchedFirst marks the
    // project as fetched before the request, and a merge in the full mode marks the whole
    // cached subtree afterwards.
    [[nodiscard]] int RefreshWithDepths(const std::string& projectPath, CRefreshDepths depths,
                                        RefreshMode mergeMode, bool markFetchedFirst,
                                        bool& cancelled, std::string& message) const;
    // A refresh of the scope's levels (see CRefreshScope). The whole tree may be asked for,
    // yet only when every level of both is asked does the merge keep every level (else two
    // levels and the project's files).
    [[nodiscard]] int RefreshScope(const std::string& projectPath, const CRefreshScope& scope,
                                   bool& cancelled, std::string& message) const;
    // The checked-out items below the project (every level when includeSubProjects) asked
    // for with request 101 and merged in the checked-out mode: nothing is dropped, and a
    // cached file the reply lacks loses its check-out. The cache cycle as for a refresh.
    [[nodiscard]] int RefreshCheckedOutItems(const std::string& projectPath,
                                             bool includeSubProjects, bool& cancelled,
                                             std::string& message) const;
    // A refresh in a mode that also keeps the server's MD5 digest of every file it merged,
    // for comparing the project with a local folder: the tree is merged and written, the
    // result line shown, then the file information of those files is asked for (67 with
    // the end-of-line mode, over the bar's kCompareInfoLow..kCompareInfoHigh) and the
    // digests the server gave enter the cache in a second cycle, so the cache file is never
    // held while the server is asked. A failed or cancelled information request ends the
    // refresh with its status and stores no digest.
    [[nodiscard]] int RefreshForCompare(const std::string& projectPath, RefreshMode mode,
                                        EndOfLine endOfLine, bool& cancelled,
                                        std::string& message) const;
    // Merges the reply from the item at index into the project's part of the cache. 0, or
    // 12008 with the reason when the reply is not a well-formed tree (nothing merged).
    // mergedFiles, when given, receives the full path of every file merged.
    [[nodiscard]] int MergeProjectTree(const std::string& projectPath, int index,
                                       const CServerItemInfoArray& reply, RefreshMode mode,
                                       bool nested, std::string& message,
                                       std::vector<std::string>* mergedFiles = nullptr) const;
    // Adds the project below its cached parent when it has no node; true when it is cached
    // afterwards.
    bool AddProjectToCache(const std::string& projectPath) const;

    // ---- A selected project's files ----

    // Asks for the project's sub-items (recursive: every level) and merges them into the
    // target cache, carrying the engine cache's cloaks and working folders over when
    // carryOver is set. The action line and the result line are shown.
    [[nodiscard]] int LoadSubItemsInfo(const std::string& projectPath, bool recursive,
                                       bool carryOver, CProjectTreeCache& target, bool& cancelled,
                                       std::string& message) const;
    // Appends the project's files, in the cache's order, then (recursive) those of each
    // sub-project by name, to the parallel server and local lists. A cloaked sub-project is
    // reported and skipped. The local folder of a sub-project is its name below the local
    // folder (localBelow) or its working folder. With createFolders every local folder is
    // made on the way; one that cannot be gives 30007 and ends the walk, with "Error
    // creating folder " and the folder in message when one is given.
    [[nodiscard]] int GetSubItems(const std::string& projectPath, const std::string& localFolder,
                                  bool recursive, bool localBelow, int operationType,
                                  bool createFolders, std::vector<std::string>& serverPaths,
                                  std::vector<std::string>& localPaths,
                                  const CProjectTreeCache& cache,
                                  std::string* message = nullptr) const;
    // The files of a project selection (and of its sub-projects when recursive) as parallel
    // server and local path lists, by way of a scratch tree of its sub-items; with
    // createFolders every local folder is made on the way. A project path that cannot name a
    // project gives 30002 "Project not found" on a failure line before any request.
    [[nodiscard]] int ResolveSelection(const CProjectSelection& selection, int operationType,
                                       bool createFolders, std::vector<std::string>& serverPaths,
                                       std::vector<std::string>& localPaths, bool& cancelled,
                                       std::string& message) const;

    // ---- Batched file information ----

    // The file-information request (67, or 100 when extended) in batches of at most 500
    // over the progress sub-range (low, high); each batch's reply is copied back into its
    // records. 0 with a result line; a failed batch's status (progress 100, the progress
    // ended, no line; earlier batches keep their replies); 30016 after a cancel. An empty
    // list returns 0 at once.
    [[nodiscard]] int GetFilesInfoInBatches(CServerFileInfoArray& items, EndOfLine endOfLine,
                                            bool& cancelled, std::string& message, int low,
                                            int high, bool extended) const;

private:
    // A whole reply checked and merged in the cache cycle; mergedFiles, when given,
    // receives the full path of every file merged. Ends as cancelled when cancelled is set.
    [[nodiscard]] int MergeReply(const std::string& projectPath, const CServerItemInfoArray& reply,
                                 RefreshMode mode, bool cancelled, std::string& message,
                                 std::vector<std::string>* mergedFiles) const;
    // The merge after the reply was checked.
    void MergeCheckedTree(const std::string& projectPath, int index,
                          const CServerItemInfoArray& reply, RefreshMode mode, bool nested,
                          std::vector<std::string>* mergedFiles) const;
    void MergeCheckedSubItems(const std::string& projectPath, int index,
                              const CSubItemInfoArray& reply, bool carryCloaks,
                              bool carryWorkingFolders, CProjectTreeCache& target) const;
    // A name the cache refused.
    void ReportRefusedName(const std::string& projectPath, const std::string& name) const;

    IEngineRequests* m_requests;
    IOperationSink& m_sink;
    IEnginePrompts& m_prompts;
    CProjectTreeCache& m_cache;
    const std::string& m_userName;
    const std::string* m_tempFolder;
    const CEngineIdentity* m_identity;
    CEnginePolicy m_policy;
};

}  // namespace qst
