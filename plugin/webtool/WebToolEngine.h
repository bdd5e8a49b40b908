#pragma once

// The web-tool plug-in's operation engine: the progress runner (every server operation on
// a worker thread behind the "Processing..." dialog) with the plug-in's answers to the
// engine's questions, status texts copied to the status window, an item cache that answers
// the host's frequent questions, and one method per host operation. A method takes the
// host's lists as server and local path lists, runs the shared operation units through
// the runner, and brings the item cache up to date on the host's thread afterwards.
//
// Methods that answer true or false leave the failure's text in message (empty on
// success). Questions and status texts come on the operation's worker thread; everything
// else runs on the host's thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/common/Clocks.h"
#include "plugin/common/OperationProgressRunner.h"
#include "plugin/webtool/ItemCache.h"
#include "plugin/webtool/WebToolDialogData.h"

namespace qst {

inline constexpr char kTextNoDiffTool[] = "Can't find the diff tool.";
// The one user whose check-out tests look at other users' check-outs too.
inline constexpr char kAdminUserName[] = "Admin";

// What the engine needs of the plug-in's handler: where its dialogs go and where status
// texts end up.
class IWebToolHost {
public:
    virtual ~IWebToolHost() = default;
    virtual HostWindow GetDialogParent() = 0;
    // Appends a line to the status log (and the status window when shown).
    virtual void ShowStatusText(const std::string& text) = 0;
};

// One item of a folder listing as the host receives it.
struct CFolderListItem {
    std::string name;
    int isFolder = 0;
    platform::COleDateTime date;
    std::int64_t size = 0;
};

class CQSTIDEShowLevel : public COperationProgressRunner {
public:
    // The clock of the item cache; null is the system's clock. The clock must outlive
    // the engine.
    explicit CQSTIDEShowLevel(const ITickClock* clock = nullptr);
    ~CQSTIDEShowLevel() override;

    void SetHost(IWebToolHost* host) { m_host = host; }

    // ---- Shared ------------------------------------------------------------------------

    // Unless an earlier answer was kept for all, the stored answers become the settings'
    // (writable file, unchanged file) and "ask" for a deleted copy.
    void LoadPromptDefaults();
    // The parent (null: the handler's dialog parent) and first text of the next
    // "Processing..." dialog.
    void SetStatusText(HostWindow parent, const std::string& text);
    static bool IsSingleItem(int count) { return count == 1; }
    // A path is local unless it begins with "$/" (ASCII case ignored).
    static bool IsLocalPath(const std::string& path);

    // The logged-in user, whose own check-outs the cache records.
    void SetCurrentUser(const std::string& user) { m_currentUser = user; }
    const std::string& GetCurrentUser() const { return m_currentUser; }
    // A settings error, or the text of the last existence request.
    const std::string& GetLastMessage() const { return m_lastMessage; }
    CItemCache& GetItemCache() { return m_cache; }

    // The stored answers and whether they are kept for all.
    bool GetAnswersKept() const { return m_answersKept; }
    // A new batch of puts starts with the settings' answers again.
    void ClearAnswersKept() { m_answersKept = false; }
    Answer GetWritableFileAnswer() const { return m_writableFileAnswer; }
    Answer GetUnchangedFileAnswer() const { return m_unchangedFileAnswer; }
    Answer GetDeletedCopyAnswer() const { return m_deletedCopyAnswer; }

    // ---- Slots -------------------------------------------------------------------------

    // To the running dialog, and each text to the status window (directly when no
    // operation runs).
    void ShowStatusMessages(const CRequestResultArray& lines) override;
    // The status texts the dialog shows, on the host's thread.
    void OutputText(const std::string& text) override;
    // The engine's questions, over the running operation's dialog. An answer becomes the
    // stored answer of its kind; an answer for all keeps the stored answers for the batch.
    CPromptReply AskLeaveOrReplaceWritableFile(bool allowMerge,
                                               const std::string& question) override;
    CPromptReply AskCheckInOrUndoUnchangedFile(const std::string& question) override;
    CPromptReply AskUndoCheckOutChangedFile(const std::string& question) override;
    CPromptReply AskRecoverOrPurgeDeletedCopy(const std::string& question) override;
    // Not asked: the question stays unanswered (Answer::ask), which ends the run as
    // cancelled.
    CPromptReply AskContinueCheckedOutFile(ContinueQuestion kind,
                                           const std::string& question) override;

    // ---- File operations ---------------------------------------------------------------
    // Server and local lists are parallel; success lists get one 0/1 per item. A call in
    // which not one item succeeded is false, with the first item's reason.

    bool Get(const std::vector<std::string>& serverPaths,
             const std::vector<std::string>& localPaths, std::string& message);
    // Empties the comment: a check-out from the host carries none.
    [[nodiscard]] bool Checkout(const std::vector<std::string>& serverPaths,
                                const std::vector<std::string>& localPaths,
                                std::vector<std::uint8_t>& success, std::string& comment,
                                std::string& message);
    [[nodiscard]] bool UndoCheckout(const std::vector<std::string>& serverPaths,
                                    const std::vector<std::string>& localPaths,
                                    std::vector<std::uint8_t>& success, std::string& message);
    // Files the server knows are checked in, others added (and checked out again with
    // keepCheckedOut). A local file that does not exist fails its item and the whole call.
    [[nodiscard]] bool Put(const std::vector<std::string>& localPaths,
                           const std::vector<std::string>& serverPaths, const std::string& comment,
                           bool keepCheckedOut, std::string& message);
    [[nodiscard]] bool Checkin(const std::vector<std::string>& localPaths,
                               const std::vector<std::string>& serverPaths,
                               std::vector<std::uint8_t>& success, const std::string& comment,
                               bool keepCheckedOut, std::string& message);
    [[nodiscard]] bool Delete(const std::vector<std::string>& serverPaths, std::string& message);
    // A move when the parents differ, a rename when the names differ, or both.
    [[nodiscard]] bool Rename(const std::string& oldPath, const std::string& newPath,
                              std::string& message);
    [[nodiscard]] bool NewFolder(const std::string& path, std::string& message);
    // The deleted items (full paths) of a project's Deleted Items page.
    [[nodiscard]] bool RecoverDeletedItems(const std::string& projectPath,
                                           const std::vector<std::string>& items,
                                           std::string& message,
                                           COperationResultItemArray& results);
    [[nodiscard]] bool PurgeDeletedItems(const std::string& projectPath,
                                         const std::vector<std::string>& items,
                                         std::string& message, COperationResultItemArray& results);

    // ---- The item cache and the host's questions ----------------------------------------

    // Each request fills the entry (and stores it) on success; false or 0 on failure, the
    // entry and the cache as they were.
    [[nodiscard]] bool FetchItemInfo(const std::string& path, CItemCacheEntry& entry, bool isFolder,
                                     std::string& message);
    // Request 66 for the path as a folder and as a file, into the entry; the exists flag
    // (also in the entry), 0 on failure (its text in the last message).
    int UpdateItemExistence(const std::string& path, CItemCacheEntry& entry);
    [[nodiscard]] bool FetchCheckOutList(const std::string& path, CItemCacheEntry& entry,
                                         std::string& message);
    // The lists only when their stamp is stale; the page receives the cached list.
    [[nodiscard]] bool FetchLinks(CItemCacheEntry& entry, std::vector<std::string>& page,
                                  std::string& message);
    [[nodiscard]] bool FetchDeletedItems(CItemCacheEntry& entry, std::vector<CDeletedItem>& page,
                                         std::string& message);
    // Size and modification time of the local file; errors are ignored.
    static void ReadLocalFileInfo(const std::string& localPath, CItemCacheEntry& entry);
    void RecordOwnCheckOut(const std::string& path);
    // Removes (released) or records the user's own check-out; clears the info and
    // check-out stamps. The caller stores the entry.
    void UpdateOwnCheckOut(CItemCacheEntry& entry, bool released);
    // The entry of oldPath moves to newPath. An uncached item is looked up under its new
    // path; the parents' listings are asked again.
    void MoveCachedItem(const std::string& oldPath, const std::string& newPath);
    // Enters a folder just created as an existing folder.
    void RecordCreatedFolder(const std::string& path);

    // The site's root: its existence, and the cache's root. The exists flag.
    int InitRoot(const std::string& rootPath);
    // Sub-projects plus files; 0 on failure.
    int GetFolderListLength(const std::string& path, std::string& message);
    // At most capacity items of the folder, the last added first when answered from the
    // cache.
    bool GetFolderList(const std::string& path, std::vector<CFolderListItem>& items, int capacity,
                       std::string& message);
    bool ItemExists(const std::string& path, std::string& message);
    [[nodiscard]] int QueryItemExists(const std::string& path, CItemCacheEntry& entry);
    int GetNumCheckedOut(const std::string& path, std::string& message);
    // The lower-cased users of the cached check-outs, at most count of them.
    bool GetFileCheckoutList(const std::string& path, std::vector<std::string>& users, int count,
                             std::string& message);
    // The item's latest version, asked again when the info stamp is stale.
    bool GetCachedVersion(const std::string& path, int& version);
    bool IsNotExistingFolder(const std::string& path) const;
    bool CanCheckout(const std::vector<std::string>& serverPaths,
                     const std::vector<std::string>& localPaths);
    bool CanCheckin(const std::vector<std::string>& serverPaths,
                    const std::vector<std::string>& localPaths);
    bool CanUndoCheckout(const std::vector<std::string>& serverPaths,
                         const std::vector<std::string>& localPaths);
    bool CanDelete(const std::vector<std::string>& serverPaths) const;
    bool CanRename(const std::string& path) const;

    // ---- Differences, history, properties, options ---------------------------------------

    // The compare tool and whether it is Seamwright; the command lines of the three
    // comparisons.
    static std::string GetDiffToolPath(std::string& path, int& isTool);
    static std::string BuildDiffArguments();
    static std::string BuildCompareWithResultArguments();
    // The arguments of a comparison of two folders: the folder template's words with
    // the placeholders filled for another tool, else Seamwright's switches.
    static std::vector<std::string> BuildProjectDiffArguments(
        const std::string& toolPath, const std::string& folderTemplate, bool recursive,
        const std::string& firstFolder, const std::string& secondFolder,
        const std::string& firstLabel, const std::string& secondLabel);

    // The entry of every comparison: Difference Options first unless it is hidden.
    bool Diff(const std::string& firstPath, int firstVersion, const std::string& secondPath,
              int secondVersion, bool isFolder, HostWindow window, std::string& message);
    bool ShowFileDifference(const std::string& firstPath, const std::string& secondPath,
                            int firstVersion, int secondVersion, HostWindow window,
                            std::string& message);
    bool CompareFiles(const std::string& firstPath, int firstVersion, const std::string& secondPath,
                      int secondVersion, HostWindow window, std::string& message);
    bool ShowProjectDifference(const std::string& firstPath, const std::string& secondPath,
                               HostWindow window, std::string& message);
    // kind 1: a server item with a local path; kind 2: two server items.
    bool ShowDiffFeature(const std::vector<std::string>& serverPaths, const std::string& secondPath,
                         int kind, std::string& message);
    bool ShowHistory(const std::vector<std::string>& serverPaths,
                     const std::vector<std::string>& localPaths, std::string& message);
    bool ShowProperties(const std::vector<std::string>& serverPaths, std::string& message);
    bool ShowOptions();

    // Whether the two comparison dialogs show without Shift (process-wide, set at load).
    static void SetAlwaysShowDifferenceDialogs(bool files, bool folders);
    static bool AlwaysShowDifferenceDialog(bool folders);
    static void SetAlwaysShowDifferenceDialog(bool folders, bool always);

    // A project's sub-projects for a tree the user expands (forced: Refresh), behind a
    // hidden dialog: nothing when the cache has them already and forced is off. The tree
    // counts as loaded only after a refresh that succeeded; 12006 while another operation
    // runs.
    [[nodiscard]] int RefreshProjectTreeOnce(const std::string& projectPath, bool forced,
                                             HostWindow parent, std::string& message);

protected:
    std::unique_ptr<IOperationProgressView> CreateProgressView(HostWindow parent) override;

private:
    // The add step of put and check-in; positions are the items' places in the host's
    // list, success (when given) gets their outcomes, added the number the server took.
    [[nodiscard]] bool Add(const std::vector<std::string>& serverPaths,
                           const std::vector<std::string>& localPaths,
                           const std::vector<std::size_t>& positions,
                           std::vector<std::uint8_t>* success, const std::string& comment,
                           bool keepCheckedOut, std::size_t& added, std::string& message);
    // Put and check-in share one algorithm; check-in writes the success list.
    [[nodiscard]] bool PutOrCheckin(const std::vector<std::string>& localPaths,
                                    const std::vector<std::string>& serverPaths,
                                    std::vector<std::uint8_t>* success, const std::string& comment,
                                    bool keepCheckedOut, std::string& message);
    // One existence request for several paths (each as a folder and as a file); each
    // entry is updated and stored when the request was answered.
    void UpdateItemsExistence(const std::vector<std::string>& paths,
                              const std::vector<CItemCacheEntry*>& entries, bool& answered);
    // The common routine of the three check-out tests.
    enum class CanTest { checkOut, checkIn, undoCheckOut };
    bool CanCheckOutTest(CanTest test, const std::vector<std::string>& serverPaths,
                         const std::vector<std::string>& localPaths);
    [[nodiscard]] bool RecoverOrPurge(bool recover, const std::string& projectPath,
                                      const std::vector<std::string>& items, std::string& message,
                                      COperationResultItemArray& results);
    HostWindow ParentOr(HostWindow window);

    // Sets the hidden flag of the next dialogs while it lives.
    class CHiddenDialogScope {
    public:
        explicit CHiddenDialogScope(CQSTIDEShowLevel& engine) : m_engine(engine) {
            m_engine.m_hiddenView = true;
        }
        ~CHiddenDialogScope() { m_engine.m_hiddenView = false; }
        CHiddenDialogScope(const CHiddenDialogScope&) = delete;
        CHiddenDialogScope& operator=(const CHiddenDialogScope&) = delete;

    private:
        CQSTIDEShowLevel& m_engine;
    };

    IWebToolHost* m_host = nullptr;
    bool m_hiddenView = false;
    // Written by the questions on the operation's thread, read and reset on the host's.
    std::atomic<bool> m_answersKept{false};
    std::string m_currentUser;
    std::atomic<Answer> m_writableFileAnswer{Answer::ask};
    std::atomic<Answer> m_unchangedFileAnswer{Answer::ask};
    std::atomic<Answer> m_deletedCopyAnswer{Answer::ask};
    std::string m_lastMessage;
    CItemCache m_cache;
};

}  // namespace qst
