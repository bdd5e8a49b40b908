#pragma once

// The one object behind every SCS export of the web-tool plug-in. It owns the connection
// record of the current site, the site list, the status log and window and the error text,
// and holds the engine, which does the server work. For each host call it checks the busy
// flag and the arguments, sets the text of the "Processing..." dialog, marks itself busy,
// calls the engine and clears the busy flag again. It also decides when a connection record
// can be reused, runs the two connection dialogs, asks once for the comment of a whole
// batch of puts and logs in for the Database Settings dialog.
//
// Host path lists arrive as slots of QSTMXSCC_PATH_SLOT_SIZE bytes (ScsApi.h). A call that
// finds the handler busy returns at once with its failure result and leaves the error
// text alone.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/webtool/ScsApi.h"
#include "plugin/webtool/SiteSettings.h"
#include "plugin/webtool/StatusLog.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/WebToolUi.h"

namespace qst {

inline constexpr char kTextNumItemsInvalid[] = "The parameter \"numItems\" is invalid!";
inline constexpr char kTextRemotePathInvalid[] = "The parameter \"remotePath\" is invalid!";
inline constexpr char kTextOldRemotePathInvalid[] = "The parameter \"oldRemotePath\" is invalid!";
inline constexpr char kTextNewRemotePathInvalid[] = "The parameter \"newRemotePath\" is invalid!";
inline constexpr char kTextNumCheckedOutInvalid[] = "The parameter \"numCheckedOut\" is invalid!";
inline constexpr char kTextRemotePathListInvalid[] = "The parameter \"remotePathList\" is invalid!";
inline constexpr char kTextLocalPathListInvalid[] = "The parameter \"localPathList\" is invalid!";
inline constexpr char kTextCheckOutListInvalid[] = "The parameter \"checkOutList\" is invalid!";
inline constexpr char kTextConnectionDataInvalid[] = "The parameter \"connectionData\" is invalid!";
inline constexpr char kTextSiteNameInvalid[] = "The parameter \"siteName\" is invalid!";
inline constexpr char kTextNoConnectionInfo[] = "Failed to find connection info!";
inline constexpr char kTextNoConnectionInfoOrFolder[] =
    "Failed to find connection info or invalid folder!";
inline constexpr char kTextLoginSucceeded[] = "Login successfully";
inline constexpr char kTextNoSiteConnected[] =
    "No site is connected to a source control server. Connect the site first.";

// Why the item lists of a call cannot serve numItems items: the numItems text, or that of
// the first list that is missing (local paths only when the call takes them); null when
// they can. Nothing is asked of the server for lists that are not there.
const char* ItemListsFault(int numItems, const char* remotePaths, const char* localPaths,
                           bool takesLocalPaths = true);
// The paths of a host list: count slots, each read up to its NUL or its end.
std::vector<std::string> ReadPathSlots(const char* list, int count);
// One path argument; empty for null.
std::string ReadPath(const char* path);
// Copies the text into a slot of the size, cut at a character boundary so that its NUL
// fits; nothing for a null slot or a size below 1.
void CopyToSlot(char* slot, std::size_t size, const std::string& text);

class CSCSHandler : public IWebToolHost {
public:
    // The site list of the host program (HostProgramPath() when empty) is loaded now.
    explicit CSCSHandler(std::string programPath = {});
    ~CSCSHandler() override;
    CSCSHandler(const CSCSHandler&) = delete;
    CSCSHandler& operator=(const CSCSHandler&) = delete;

    void SetEngine(CQSTIDEShowLevel* engine);
    CQSTIDEShowLevel* GetEngine() const { return m_engine; }

    // ---- Connection ------------------------------------------------------------------
    SCS_BOOL Connect(void** connectionData, const char* siteName);
    SCS_BOOL GetConnectionInfo(void** connectionData, const char* siteName);
    SCS_BOOL Disconnect();
    SCS_BOOL IsConnected();
    SCS_BOOL SiteDeleted(const char* siteName);
    SCS_BOOL SiteRenamed(const char* oldSiteName, const char* newSiteName);
    // The database login of the current record (Database Settings).
    [[nodiscard]] bool LoginToDatabase();

    // ---- Folders and items ------------------------------------------------------------
    int GetRootFolderLength();
    SCS_BOOL GetRootFolder(char* buffer, int length);
    int GetFolderListLength(const char* remotePath);
    SCS_BOOL ItemExists(const char* remotePath);
    SCS_BOOL GetFolderList(const char* remotePath, SCS_ItemInfo* items, int numItems);

    // ---- File operations --------------------------------------------------------------
    SCS_BOOL Get(const char* remotePaths, const char* localPaths, int numItems);
    SCS_BOOL Put(const char* localPaths, const char* remotePaths, int numItems);
    SCS_BOOL NewFolder(const char* remotePath);
    SCS_BOOL Delete(const char* remotePaths, int numItems);
    SCS_BOOL Rename(const char* oldRemotePath, const char* newRemotePath);
    SCS_BOOL Checkout(const char* remotePaths, const char* localPaths, SCS_BOOL* success,
                      int numItems);
    SCS_BOOL Checkin(const char* localPaths, const char* remotePaths, SCS_BOOL* success,
                     int numItems);
    SCS_BOOL UndoCheckout(const char* remotePaths, const char* localPaths, SCS_BOOL* success,
                          int numItems);
    int GetNumCheckedOut(const char* remotePath);
    SCS_BOOL GetFileCheckoutList(const char* remotePath, char (*names)[QSTMXSCC_CHECKOUT_SLOT_SIZE],
                                 char (*emails)[QSTMXSCC_CHECKOUT_SLOT_SIZE], int numCheckedOut);
    SCS_BOOL GetCheckoutName(char* name, char* email);
    SCS_BOOL BeforeGet();
    SCS_BOOL AfterGet();
    SCS_BOOL BeforePut();
    SCS_BOOL AfterPut();
    int GetErrorMessageLength();
    SCS_BOOL GetErrorMessage(char* buffer, int length);
    int GetNoteCount();
    SCS_BOOL DesignNotes();
    SCS_BOOL IsRemoteNewer();

    // ---- Enablers ---------------------------------------------------------------------
    // Those asked about items answer 0 for a missing list where numItems says items are
    // there, with the list's text as the error, as their operations refuse it.
    SCS_BOOL CanConnect();
    SCS_BOOL CanGet(const char* remotePaths, const char* localPaths, int numItems);
    SCS_BOOL CanPut(const char* localPaths, const char* remotePaths, int numItems);
    SCS_BOOL CanNewFolder();
    SCS_BOOL CanDelete(const char* remotePaths, int numItems);
    SCS_BOOL CanRename(const char* remotePath);
    SCS_BOOL CanCheckout(const char* remotePaths, const char* localPaths, int numItems);
    SCS_BOOL CanCheckin(const char* localPaths, const char* remotePaths, int numItems);
    SCS_BOOL CanUndoCheckout(const char* remotePaths, const char* localPaths, int numItems);

    // ---- Extra features and their enablers ---------------------------------------------
    SCS_BOOL CallExplorer();
    SCS_BOOL CanCallExplorer();
    SCS_BOOL ShowSourceControlOutput();
    SCS_BOOL HasConnectionRecord();
    SCS_BOOL ShowHistory(const char* remotePaths, const char* localPaths, int numItems);
    SCS_BOOL CanShowOneItem(int numItems);
    SCS_BOOL ShowDifference(const char* remotePaths, const char* localPaths, int numItems);
    SCS_BOOL CanShowDifference(int numItems);
    SCS_BOOL ShowProperty(const char* remotePaths, int numItems);
    SCS_BOOL ShowOptions();

    // ---- For the engine and the dialogs -------------------------------------------------
    void ShowStatusText(const std::string& text) override;
    HostWindow GetDialogParent() override;
    void ShowStatusWindow();
    // The site list's temporary folder to the engine (when no operation runs).
    void UseStoreTempFolder();
    void SetHostWindow(HostWindow window) { m_hostWindow = window; }

    bool IsBusy() const { return m_busy; }
    const std::string& GetErrorText() const { return m_errorText; }
    void SetErrorText(const std::string& text) { m_errorText = text; }
    SCSConnectionInfo* GetRecord() const { return m_record.get(); }
    CSiteSettingsStore& GetSiteStore() { return m_siteStore; }
    const CStatusLog& GetStatusLog() const { return m_statusLog; }

private:
    // The host names server items as it names its files, by the local forms of their names
    // (platform/LocalNames.h): what goes to the host is converted to them, and what comes
    // from it back to the server's forms. A path the server cannot hold sets the error text
    // and a status line naming it, and gives false; nothing is sent for it.
    [[nodiscard]] bool ToServerPath(std::string& path);
    // The same without a word to the user, for the enablers.
    [[nodiscard]] static bool ToServerPaths(std::vector<std::string>& paths);
    // The items of the host's lists whose remote paths the server can hold, in its forms, and
    // their places in the host's lists; each other item is told in the status window, the
    // first refusal kept. With localCopies (the items' bodies are written to the local paths),
    // a copy an earlier version left under the server's form of an item's name takes the
    // name the host gives it.
    struct CHostItems {
        std::vector<std::string> serverPaths;
        std::vector<std::string> localPaths;
        std::vector<std::size_t> places;
        std::string refusal;
    };
    CHostItems ServerItems(const char* remotePaths, const char* localPaths, int numItems,
                           bool localCopies);
    // The engine's outcomes of the items taken, at their places in the host's list.
    static std::vector<std::uint8_t> OutcomesInPlace(const CHostItems& items,
                                                     const std::vector<std::uint8_t>& outcomes,
                                                     int numItems);
    // The enablers of check out, check in and undo: the item count checked, then the engine
    // asked about the items while connected and idle.
    using ItemsQuestion = bool (CQSTIDEShowLevel::*)(const std::vector<std::string>&,
                                                     const std::vector<std::string>&);
    SCS_BOOL CanActOnItems(const char* remotePaths, const char* localPaths, int numItems,
                           ItemsQuestion question);
    // Runs the engine call with the busy flag set.
    template <typename Call>
    auto RunBusy(Call&& call) {
        m_busy = true;
        struct Clear {
            bool& busy;
            ~Clear() { busy = false; }
        } clear{m_busy};
        return call();
    }
    // The frame of an operation export: nothing while busy; the error text cleared, or set
    // to the fault of the arguments (null: none) or to the missing connection when no
    // engine is set; otherwise the progress text shown, the call run busy and the host
    // window brought back to the front.
    template <typename Call>
    SCS_BOOL RunOperation(const char* fault, const std::string& progress, Call&& call) {
        if (m_busy) {
            return 0;
        }
        m_errorText.clear();
        if (fault != nullptr || m_engine == nullptr) {
            m_errorText = fault != nullptr ? fault : kTextNoConnectionInfo;
            return 0;
        }
        if (NoSiteConnected()) {
            return 0;
        }
        ShowProgressText(progress);
        const bool done = RunBusy(std::forward<Call>(call));
        ActivateHostWindow();
        return done ? 1 : 0;
    }
    void ActivateHostWindow();
    // Whether a connect can hand its record over: the host's out-argument and a site name;
    // otherwise the error text says which is missing.
    bool CanReceiveRecord(void** connectionData, const char* siteName);
    // True, with the error text and a status line saying so, when no site's record is
    // there (none connected yet, or the last connect failed): the engine would otherwise
    // try a server of no name.
    bool NoSiteConnected();
    // Stores the record as the named site; a record the site list cannot hold is told in
    // the status window.
    void StoreSite(const std::string& site);
    // The progress text of the next operation, with no parent (the dialog parent).
    void ShowProgressText(const std::string& text);
    // Writes the engine's per-item outcomes to the host's success list.
    static void WriteSuccess(const std::vector<std::uint8_t>& outcomes, SCS_BOOL* success,
                             int numItems);

    std::unique_ptr<SCSConnectionInfo> m_record;
    bool m_connected = false;
    std::string m_comment;
    std::string m_statusText;
    HostWindow m_hostWindow = nullptr;
    bool m_busy = false;
    int m_keepCheckedOut = 0;
    int m_askComment = 1;
    CSiteSettingsStore m_siteStore;
    CStatusLog m_statusLog;
    std::unique_ptr<IStatusWindow> m_statusWindow;
    CQSTIDEShowLevel* m_engine = nullptr;
    std::string m_errorText;
};

}  // namespace qst
