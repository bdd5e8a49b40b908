// The handler's checks and its operations on folders and files.

#include "plugin/webtool/ScsHandler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/AsciiCase.h"
#include "platform/LocalNames.h"
#include "plugin/webtool/WebToolHelpers.h"

namespace qst {
namespace {

// A path argument is invalid when it is null or has at most one character.
bool IsValidPath(const char* path) {
    // A lone "/" is refused as well as an empty text, while "/a" passes. The tests run left to
    // right, so path[1] is read only when path[0] is not the terminator, which keeps the read
    // inside the string.
    return path != nullptr && path[0] != '\0' && path[1] != '\0';
}

// The length of the longest prefix of text, at most limit bytes, that does not cut a
// UTF-8 sequence.
std::size_t CharacterBoundary(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    // The text is longer than limit here, so text[end] below is a valid index from the start.
    std::size_t end = limit;
    // Bytes of the form 10xxxxxx continue a character, so a cut just before one would split it.
    // For the bytes 61 C3 A9 and a limit of 2, text[2] is A9, a continuation, so end drops to 1;
    // text[1] is C3, a lead byte, so the result is 1 and the whole two-byte character is left out.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

// The fault of a list missing where numItems says items are there; null when the lists
// the call reads are there, or when numItems names no items (each call judges that itself).
const char* MissingListFault(int numItems, const char* remotePaths, const char* localPaths,
                             bool takesLocalPaths = true) {
    return numItems < 1 ? nullptr
                        : ItemListsFault(numItems, remotePaths, localPaths, takesLocalPaths);
}

}  // namespace

const char* ItemListsFault(int numItems, const char* remotePaths, const char* localPaths,
                           bool takesLocalPaths) {
    // The order of the tests decides which parameter the host is told about when several are bad:
    // the count, then the remote list, then the local one.
    if (numItems < 1) {
        return kTextNumItemsInvalid;
    }
    if (remotePaths == nullptr) {
        return kTextRemotePathListInvalid;
    }
    if (takesLocalPaths && localPaths == nullptr) {
        return kTextLocalPathListInvalid;
    }
    return nullptr;
}

std::vector<std::string> ReadPathSlots(const char* list, int count) {
    std::vector<std::string> paths;
    // A missing list gives no paths at all, not count empty ones. ServerItems relies on this when
    // Delete passes no local list.
    if (list == nullptr || count < 1) {
        return paths;
    }
    paths.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The index is widened before the multiplication, so the offset is computed in std::size_t
        // and not in int.
        const char* slot = list + static_cast<std::size_t>(i) * QSTMXSCC_PATH_SLOT_SIZE;
        // A path that fills its slot has no NUL inside it; the bound stops the read at the slot's
        // end, so it does not run on into the next path.
        paths.emplace_back(slot, strnlen(slot, QSTMXSCC_PATH_SLOT_SIZE));
    }
    return paths;
}

std::string ReadPath(const char* path) {
    // The host's argument is read for at most one slot's length, the same bound a path in a list
    // has, so a longer text is cut there.
    return path != nullptr ? std::string(path, strnlen(path, QSTMXSCC_PATH_SLOT_SIZE))
                           : std::string();
}

void CopyToSlot(char* slot, std::size_t size, const std::string& text) {
    if (slot == nullptr || size < 1) {
        return;
    }
    // One byte is held back for the NUL. With a size of 1 the limit is 0, so nothing is copied and
    // the slot becomes an empty string.
    const std::size_t length = CharacterBoundary(text, size - 1);
    std::memcpy(slot, text.data(), length);
    slot[length] = '\0';
}

CSCSHandler::CSCSHandler(std::string programPath) : m_siteStore(std::move(programPath)) {}

CSCSHandler::~CSCSHandler() {
    m_record.reset();
    if (m_statusWindow != nullptr) {
        // This has to come before the reset, which destroys the window and leaves the pointer
        // null.
        m_statusWindow->AllowDestroy();
        m_statusWindow.reset();
    }
}

void CSCSHandler::SetEngine(CQSTIDEShowLevel* engine) {
    m_engine = engine;
    if (m_engine != nullptr) {
        // The engine gets a plain pointer back to this handler, through which it reaches the
        // status text and the dialog parent. The handler does not own the engine; its destructor
        // leaves it alone. A null engine is accepted and makes the operations refuse their calls.
        m_engine->SetHost(this);
    }
}

void CSCSHandler::ActivateHostWindow() {
    WebToolUi().ActivateHostWindow(m_hostWindow);
}

void CSCSHandler::ShowProgressText(const std::string& text) {
    m_statusText = text;
    if (m_engine != nullptr) {
        m_engine->SetStatusText(nullptr, m_statusText);
    }
}

void CSCSHandler::WriteSuccess(const std::vector<std::uint8_t>& outcomes, SCS_BOOL* success,
                               int numItems) {
    // The host may leave the success list out; the outcome of the call is then all it gets.
    if (success == nullptr) {
        return;
    }
    for (int i = 0; i < numItems; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // Every one of the numItems entries is written. An item the engine reported nothing for
        // counts as failed, so no entry keeps what the host's memory held before.
        success[i] = index < outcomes.size() && outcomes[index] != 0 ? 1 : 0;
    }
}

void CSCSHandler::ShowStatusText(const std::string& text) {
    // The window pointer may be null here, as the window is made only by ShowStatusWindow; the
    // text goes to the log either way.
    m_statusLog.Append(m_statusWindow.get(), text);
}

bool CSCSHandler::NoSiteConnected() {
    // The test is on the record and not on m_connected, because the engine calls need the record's
    // data.
    if (m_record != nullptr) {
        return false;
    }
    m_errorText = kTextNoSiteConnected;
    ShowStatusText(m_errorText);
    return true;
}

HostWindow CSCSHandler::GetDialogParent() {
    return m_hostWindow;
}

void CSCSHandler::ShowStatusWindow() {
    if (m_statusWindow != nullptr) {
        return;
    }
    m_statusWindow = WebToolUi().CreateStatusWindow(m_hostWindow);
    // Texts may have been logged before the window existed, so the new window is refreshed from
    // the log at once.
    m_statusLog.Refresh(m_statusWindow.get());
}

bool CSCSHandler::ToServerPath(std::string& path) {
    std::string serverPath;
    if (std::string message; !platform::ToServerName(path, serverPath, message, path)) {
        m_errorText = message;
        ShowStatusText(message);
        return false;
    }
    // The caller's path is replaced only after a successful conversion; on a refusal it still
    // holds the host's form. Callers therefore build their progress text before this call, while
    // the path still reads as the host wrote it.
    path = std::move(serverPath);
    return true;
}

bool CSCSHandler::ToServerPaths(std::vector<std::string>& paths) {
    // The paths are converted in place and the loop stops at the first refusal, so after a false
    // result the list may mix server and host forms. The callers must not use it then; they test
    // the result before they ask the engine.
    for (std::string& path : paths) {
        std::string serverPath;
        if (!platform::ToServerName(path, serverPath)) {
            return false;
        }
        path = std::move(serverPath);
    }
    return true;
}

CSCSHandler::CHostItems CSCSHandler::ServerItems(const char* remotePaths, const char* localPaths,
                                                 int numItems, bool localCopies) {
    const std::vector<std::string> remote = ReadPathSlots(remotePaths, numItems);
    const std::vector<std::string> local = ReadPathSlots(localPaths, numItems);
    CHostItems items;
    for (std::size_t i = 0; i < remote.size(); ++i) {
        std::string serverPath;
        std::string message;
        if (!platform::ToServerName(remote[i], serverPath, message, remote[i])) {
            ShowStatusText(message);
            // The message has already been shown when it is moved away. Later refusals reach the
            // status window only, as the call has a single error text to fill.
            if (items.refusal.empty()) {
                items.refusal = std::move(message);
            }
            continue;
        }
        const std::string localPath = i < local.size() ? local[i] : std::string();
        if (localCopies) {
            const std::size_t serverSlash = serverPath.rfind('/');
            const std::size_t localSlash = localPath.rfind('/');
            // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is
            // taken as the name and substr stays in range. For "/a/b.txt" the slash is at 2 and
            // the name is "b.txt".
            const std::string serverName = serverPath.substr(serverSlash + 1);
            // Only a copy the host names by the item's own name is looked for.
            if (serverSlash != std::string::npos && localSlash != std::string::npos &&
                localPath.compare(localSlash + 1, std::string::npos,
                                  platform::LocalName(serverName)) == 0) {
                // This runs before the engine call, so the folder already holds the copy under the
                // host's name when the engine works on the local path.
                platform::AdoptEarlierLocalName(localPath.substr(0, localSlash), serverName);
            }
        }
        // The three lists grow together, so index k means the same item in each, and places[k] is
        // its index in the host's list. A refused item is in none of them.
        items.serverPaths.push_back(std::move(serverPath));
        items.localPaths.push_back(localPath);
        items.places.push_back(i);
    }
    return items;
}

std::vector<std::uint8_t> CSCSHandler::OutcomesInPlace(const CHostItems& items,
                                                       const std::vector<std::uint8_t>& outcomes,
                                                       int numItems) {
    // A negative count would turn into a huge size in the cast, so it is raised to 0 first.
    // Entries start at 0, which is the answer for items that were refused or never reached.
    std::vector<std::uint8_t> placed(static_cast<std::size_t>(std::max(numItems, 0)), 0);
    // If the host gave three items and the second was refused, places is {0, 2}; engine outcomes
    // {1, 1} then become {1, 0, 1}. An empty outcome list, as when the engine was not called,
    // leaves all entries at 0.
    for (std::size_t k = 0; k < items.places.size() && k < outcomes.size(); ++k) {
        if (items.places[k] < placed.size()) {
            placed[items.places[k]] = outcomes[k];
        }
    }
    return placed;
}

void CSCSHandler::UseStoreTempFolder() {
    if (m_engine != nullptr) {
        m_engine->SetTempFolderGuarded(m_siteStore.TempFolder());
    }
}

// ---- Folders and items ------------------------------------------------------------------

int CSCSHandler::GetRootFolderLength() {
    // Busy gives -1 before anything is touched, so the error text of the running operation
    // survives.
    if (m_busy) {
        return -1;
    }
    ShowProgressText("Getting root folder length ...");
    return RunBusy([&]() -> int {
        m_errorText.clear();
        if (m_record == nullptr || m_engine == nullptr) {
            m_errorText = kTextNoConnectionInfo;
            return -1;
        }
        // The normalized path is stored back in the record, so the length returned here and the
        // text GetRootFolder copies later come from the same value.
        m_record->remoteProject = NormalizeServerPath(m_record->remoteProject);
        m_engine->InitRoot(m_record->remoteProject);
        // The length is that of the local form, the one the host receives, and leaves out the NUL.
        // For a result of 5, GetRootFolder needs a buffer of at least 6 bytes.
        return static_cast<int>(platform::LocalName(m_record->remoteProject).size());
    });
}

SCS_BOOL CSCSHandler::GetRootFolder(char* buffer, int length) {
    if (m_busy) {
        return 0;
    }
    return RunBusy([&]() -> SCS_BOOL {
        m_errorText.clear();
        // The text and its NUL must fit the host's buffer.
        const std::string root =
            m_record != nullptr ? platform::LocalName(m_record->remoteProject) : std::string();
        // The length is tested for being below 1 before the cast, since a negative value would
        // become a very large size and pass the fit test. A buffer that is too small is refused,
        // not filled with a cut path.
        if (m_record == nullptr || buffer == nullptr || length < 1 ||
            static_cast<std::size_t>(length) < root.size() + 1) {
            m_errorText = kTextNoConnectionInfoOrFolder;
            return 0;
        }
        std::memcpy(buffer, root.c_str(), root.size() + 1);
        return 1;
    });
}

// This does not use RunOperation, which can answer only 0 or 1: the host needs a count here, with
// -1 for busy and 0 for a refused argument or no site.
int CSCSHandler::GetFolderListLength(const char* remotePath) {
    if (m_busy) {
        return -1;
    }
    m_errorText.clear();
    if (!IsValidPath(remotePath) || m_engine == nullptr) {
        m_errorText = kTextRemotePathInvalid;
        return 0;
    }
    if (NoSiteConnected()) {
        return 0;
    }
    std::string path = ReadPath(remotePath);
    ShowProgressText("Getting " + path + " folder list length ...");
    if (!ToServerPath(path)) {
        ActivateHostWindow();
        return 0;
    }
    const int result = RunBusy([&] { return m_engine->GetFolderListLength(path, m_errorText); });
    // A positive count leaves the host window as it is; GetFolderList brings it to the front at
    // its own end.
    if (result <= 0) {
        ActivateHostWindow();
    }
    return result;
}

SCS_BOOL CSCSHandler::ItemExists(const char* remotePath) {
    // The path is read before it is checked because the progress text is built before RunOperation
    // runs. ReadPath turns null into an empty text, so this is harmless for an argument that is
    // then refused.
    std::string path = ReadPath(remotePath);
    return RunOperation(
        IsValidPath(remotePath) ? nullptr : kTextRemotePathInvalid, "Checking " + path + " ...",
        [&] { return ToServerPath(path) && m_engine->ItemExists(path, m_errorText); });
}

SCS_BOOL CSCSHandler::GetFolderList(const char* remotePath, SCS_ItemInfo* items, int numItems) {
    if (m_busy) {
        return 0;
    }
    m_errorText.clear();
    if (numItems < 1 || items == nullptr || m_engine == nullptr) {
        m_errorText = kTextNumItemsInvalid;
        return 0;
    }
    if (NoSiteConnected()) {
        return 0;
    }
    std::string path = ReadPath(remotePath);
    ShowProgressText("Getting folder \"" + path + "\" list ...");
    std::vector<CFolderListItem> list;
    const bool done = ToServerPath(path) && RunBusy([&] {
                          return m_engine->GetFolderList(path, list, numItems, m_errorText);
                      });
    if (done) {
        // Both bounds are needed: the listing may be shorter than the host's array, and the array
        // must not be overrun if the listing is longer. A failed call writes no records at all.
        for (std::size_t i = 0; i < list.size() && i < static_cast<std::size_t>(numItems); ++i) {
            SCS_ItemInfo& record = items[i];
            const CFolderListItem& item = list[i];
            CopyToSlot(record.name, sizeof record.name, platform::LocalName(item.name));
            record.isFolder = item.isFolder != 0 ? 1 : 0;
            record.type[0] = '\0';
            // The host's field is an int, so larger sizes are reported as its maximum: a file of
            // 3221225472 bytes shows as 2147483647 and does not wrap to a negative number.
            record.size = static_cast<int>(std::min<std::int64_t>(item.size, INT32_MAX));
            // Each field is -1 when the date is not valid or cannot be converted.
            const bool dated = item.date.IsValid();
            record.month = dated ? item.date.GetMonth() : -1;
            record.day = dated ? item.date.GetDay() : -1;
            record.year = dated ? item.date.GetYear() : -1;
            record.hour = dated ? item.date.GetHour() : -1;
            record.minutes = dated ? item.date.GetMinute() : -1;
            record.seconds = dated ? item.date.GetSecond() : -1;
        }
        // Slots the listing did not fill (names left out) hold an empty record, not what
        // the host's memory held.
        for (std::size_t i = list.size(); i < static_cast<std::size_t>(numItems); ++i) {
            SCS_ItemInfo& record = items[i];
            record = SCS_ItemInfo{};
            // The reset leaves zeros, and an hour or minute of 0 is a real time, so the date
            // fields are set to the same -1 that marks an invalid date above.
            record.month = record.day = record.year = -1;
            record.hour = record.minutes = record.seconds = -1;
        }
    }
    ActivateHostWindow();
    return done ? 1 : 0;
}

// ---- File operations ----------------------------------------------------------------------

SCS_BOOL CSCSHandler::Get(const char* remotePaths, const char* localPaths, int numItems) {
    const char* fault = ItemListsFault(numItems, remotePaths, localPaths);
    return RunOperation(fault, "Getting ...", [&] {
        const CHostItems items = ServerItems(remotePaths, localPaths, numItems, true);
        // Refused items are dropped and the others are still fetched. Only when none is left does
        // the refusal become the error text and fail the call; otherwise the engine's result
        // stands and the refusal shows in the status window alone.
        if (items.serverPaths.empty()) {
            m_errorText = items.refusal;
            return false;
        }
        return m_engine->Get(items.serverPaths, items.localPaths, m_errorText);
    });
}

SCS_BOOL CSCSHandler::Put(const char* localPaths, const char* remotePaths, int numItems) {
    const char* fault = ItemListsFault(numItems, remotePaths, localPaths);
    return RunOperation(fault, "Putting files ...", [&] {
        // A file the server cannot name fails its item and the call, as a missing one does.
        const CHostItems items = ServerItems(remotePaths, localPaths, numItems, false);
        // With no item left the engine is not called and done is true for the moment; the refusal,
        // which must then be set, still makes the call fail below.
        const bool done = items.serverPaths.empty() ||
                          m_engine->Put(items.localPaths, items.serverPaths, m_comment,
                                        m_keepCheckedOut != 0, m_errorText);
        // An error text from the engine has priority. The refusal is reported only when the engine
        // succeeded or failed without a text.
        if (!items.refusal.empty() && (done || m_errorText.empty())) {
            m_errorText = items.refusal;
        }
        return done && items.refusal.empty();
    });
}

SCS_BOOL CSCSHandler::NewFolder(const char* remotePath) {
    std::string path = ReadPath(remotePath);
    return RunOperation(
        IsValidPath(remotePath) ? nullptr : kTextRemotePathInvalid, "Creating \"" + path + "\" ...",
        [&] { return ToServerPath(path) && m_engine->NewFolder(path, m_errorText); });
}

SCS_BOOL CSCSHandler::Delete(const char* remotePaths, int numItems) {
    const char* fault = ItemListsFault(numItems, remotePaths, nullptr, false);
    return RunOperation(fault, "Deleting ...", [&] {
        // There is no local list for a deletion, so each item carries an empty local path, which
        // is not used.
        const CHostItems items = ServerItems(remotePaths, nullptr, numItems, false);
        if (items.serverPaths.empty()) {
            m_errorText = items.refusal;
            return false;
        }
        return m_engine->Delete(items.serverPaths, m_errorText);
    });
}

// The frame of RunOperation is written out here because each of the two paths has its own error
// text, tested in the order old, then new.
SCS_BOOL CSCSHandler::Rename(const char* oldRemotePath, const char* newRemotePath) {
    if (m_busy) {
        return 0;
    }
    m_errorText.clear();
    if (!IsValidPath(oldRemotePath)) {
        m_errorText = kTextOldRemotePathInvalid;
        return 0;
    }
    if (!IsValidPath(newRemotePath) || m_engine == nullptr) {
        m_errorText = kTextNewRemotePathInvalid;
        return 0;
    }
    if (NoSiteConnected()) {
        return 0;
    }
    std::string oldPath = ReadPath(oldRemotePath);
    std::string newPath = ReadPath(newRemotePath);
    ShowProgressText("Renaming \"" + oldPath + "\" ...");
    // Both names are converted before the engine is called, so nothing is renamed when either is
    // refused. If the old one fails, the new one is not looked at and the error text is about the
    // old.
    const bool done = ToServerPath(oldPath) && ToServerPath(newPath) &&
                      RunBusy([&] { return m_engine->Rename(oldPath, newPath, m_errorText); });
    ActivateHostWindow();
    return done ? 1 : 0;
}

SCS_BOOL CSCSHandler::Checkout(const char* remotePaths, const char* localPaths, SCS_BOOL* success,
                               int numItems) {
    const char* fault = ItemListsFault(numItems, remotePaths, localPaths);
    return RunOperation(fault, "Checking out files ...", [&] {
        // A comment left over from an earlier put must not go along with this check-out.
        m_comment.clear();
        const CHostItems items = ServerItems(remotePaths, localPaths, numItems, true);
        std::vector<std::uint8_t> outcomes;
        // When all items were refused the engine is skipped and outcomes stays empty, so every
        // success entry below becomes 0. When only some were, the call can still succeed, and
        // their 0 in the success list is what tells the host.
        const bool done =
            !items.serverPaths.empty() && m_engine->Checkout(items.serverPaths, items.localPaths,
                                                             outcomes, m_comment, m_errorText);
        if (items.serverPaths.empty()) {
            m_errorText = items.refusal;
        }
        WriteSuccess(OutcomesInPlace(items, outcomes, numItems), success, numItems);
        return done;
    });
}

SCS_BOOL CSCSHandler::Checkin(const char* localPaths, const char* remotePaths, SCS_BOOL* success,
                              int numItems) {
    const char* fault = ItemListsFault(numItems, remotePaths, localPaths);
    return RunOperation(fault, "Checking in files ...", [&] {
        // A file the server cannot name fails its item and the call, as a missing one does.
        const CHostItems items = ServerItems(remotePaths, localPaths, numItems, false);
        std::vector<std::uint8_t> outcomes;
        const bool done = items.serverPaths.empty() ||
                          m_engine->Checkin(items.localPaths, items.serverPaths, outcomes,
                                            m_comment, m_keepCheckedOut != 0, m_errorText);
        if (!items.refusal.empty() && (done || m_errorText.empty())) {
            m_errorText = items.refusal;
        }
        // The success list is written even when the call fails. With one of three items refused
        // and the others checked in, the host gets 1, 0, 1 together with a result of 0.
        WriteSuccess(OutcomesInPlace(items, outcomes, numItems), success, numItems);
        return done && items.refusal.empty();
    });
}

SCS_BOOL CSCSHandler::UndoCheckout(const char* remotePaths, const char* localPaths,
                                   SCS_BOOL* success, int numItems) {
    const char* fault = ItemListsFault(numItems, remotePaths, localPaths);
    return RunOperation(fault, "Undo checking out files ...", [&] {
        const CHostItems items = ServerItems(remotePaths, localPaths, numItems, true);
        std::vector<std::uint8_t> outcomes;
        const bool done =
            !items.serverPaths.empty() &&
            m_engine->UndoCheckout(items.serverPaths, items.localPaths, outcomes, m_errorText);
        if (items.serverPaths.empty()) {
            m_errorText = items.refusal;
        }
        // The outcomes are spread back over the host's list first, since the engine saw only the
        // accepted items and its indexes may differ from the host's.
        WriteSuccess(OutcomesInPlace(items, outcomes, numItems), success, numItems);
        return done;
    });
}

int CSCSHandler::GetNumCheckedOut(const char* remotePath) {
    if (m_busy) {
        return -1;
    }
    m_errorText.clear();
    if (!IsValidPath(remotePath) || m_engine == nullptr) {
        m_errorText = kTextRemotePathInvalid;
        return 0;
    }
    if (NoSiteConnected()) {
        return 0;
    }
    std::string path = ReadPath(remotePath);
    ShowProgressText("Getting the number of check-out user...");
    // A refused path gives 0, like no site; the error text set by ToServerPath is what tells it
    // from a file nobody has checked out.
    if (!ToServerPath(path)) {
        return 0;
    }
    return RunBusy([&] { return m_engine->GetNumCheckedOut(path, m_errorText); });
}

SCS_BOOL CSCSHandler::GetFileCheckoutList(const char* remotePath,
                                          char (*names)[QSTMXSCC_CHECKOUT_SLOT_SIZE],
                                          char (*emails)[QSTMXSCC_CHECKOUT_SLOT_SIZE],
                                          int numCheckedOut) {
    if (m_busy) {
        return 0;
    }
    m_errorText.clear();
    if (!IsValidPath(remotePath) || m_engine == nullptr) {
        m_errorText = kTextRemotePathInvalid;
        return 0;
    }
    // Zero is allowed and needs no names list; only a positive count makes a missing list a fault.
    if (numCheckedOut < 0) {
        m_errorText = kTextNumCheckedOutInvalid;
        return 0;
    }
    // The names of the users go into the host's slots, one per user it said it has room for.
    if (numCheckedOut > 0 && names == nullptr) {
        m_errorText = kTextCheckOutListInvalid;
        return 0;
    }
    if (NoSiteConnected()) {
        return 0;
    }
    std::string path = ReadPath(remotePath);
    ShowProgressText("Getting " + path + " the list of check-out user ...");
    std::vector<std::string> users;
    const bool done =
        ToServerPath(path) && RunBusy([&] {
            return m_engine->GetFileCheckoutList(path, users, numCheckedOut, m_errorText);
        });
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (names != nullptr) {
            CopyToSlot(names[i], QSTMXSCC_CHECKOUT_SLOT_SIZE, users[i]);
        }
        if (emails != nullptr) {
            // No e-mail is supplied for the users. The entry is made an empty string so that the
            // host does not read an unset slot.
            emails[i][0] = '\0';
        }
    }
    ActivateHostWindow();
    return done ? 1 : 0;
}

SCS_BOOL CSCSHandler::GetCheckoutName(char* name, char* email) {
    if (m_record == nullptr) {
        return 0;
    }
    // The lowering works on a copy, so the record keeps the user name as it was entered.
    std::string lower = m_record->userName;
    std::transform(lower.begin(), lower.end(), lower.begin(), platform::AsciiToLower);
    // CopyToSlot ignores a null slot, so the host may leave out either argument.
    CopyToSlot(name, QSTMXSCC_CHECKOUT_SLOT_SIZE, lower);
    CopyToSlot(email, QSTMXSCC_CHECKOUT_SLOT_SIZE, "");
    return 1;
}

SCS_BOOL CSCSHandler::BeforeGet() {
    ActivateHostWindow();
    return 1;
}

SCS_BOOL CSCSHandler::AfterGet() {
    ActivateHostWindow();
    return 1;
}

SCS_BOOL CSCSHandler::BeforePut() {
    // The question is asked once per batch: m_askComment starts at 1, this call sets it to 0, and
    // AfterPut sets it back to 1. The old comment is dropped first, so a cancelled dialog leaves
    // the batch without one.
    m_comment.clear();
    ActivateHostWindow();
    if (m_askComment == 1) {
        std::string comment;
        // The dialog works on copies, and these are taken over only when it is confirmed. A cancel
        // therefore keeps the previous keep-checked-out choice.
        int keep = m_keepCheckedOut;
        if (WebToolUi().RunAddFileDialog(comment, keep, GetDialogParent())) {
            m_comment = comment;
            m_keepCheckedOut = keep;
        }
    }
    // This is set even after a cancel, so the user is not asked again before AfterPut.
    m_askComment = 0;
    if (m_engine != nullptr) {
        m_engine->ClearAnswersKept();
    }
    return 1;
}

SCS_BOOL CSCSHandler::AfterPut() {
    ActivateHostWindow();
    m_askComment = 1;
    return 1;
}

int CSCSHandler::GetErrorMessageLength() {
    ActivateHostWindow();
    return -1;
}

SCS_BOOL CSCSHandler::GetErrorMessage(char* /*buffer*/, int /*length*/) {
    ActivateHostWindow();
    m_errorText.clear();
    return 1;
}

int CSCSHandler::GetNoteCount() {
    ActivateHostWindow();
    return 0;
}

SCS_BOOL CSCSHandler::DesignNotes() {
    ActivateHostWindow();
    return 0;
}

SCS_BOOL CSCSHandler::IsRemoteNewer() {
    ActivateHostWindow();
    return 1;
}

// ---- Enablers -----------------------------------------------------------------------------

SCS_BOOL CSCSHandler::CanConnect() {
    if (m_busy) {
        return 0;
    }
    ActivateHostWindow();
    return m_connected ? 0 : 1;
}

SCS_BOOL CSCSHandler::CanGet(const char* remotePaths, const char* localPaths, int numItems) {
    ActivateHostWindow();
    // A count below 1 is no fault here; the answer then depends only on the connection and the
    // busy flag.
    if (const char* fault = MissingListFault(numItems, remotePaths, localPaths); fault != nullptr) {
        m_errorText = fault;
        return 0;
    }
    return m_connected && !m_busy ? 1 : 0;
}

SCS_BOOL CSCSHandler::CanNewFolder() {
    ActivateHostWindow();
    return m_connected && !m_busy ? 1 : 0;
}

SCS_BOOL CSCSHandler::CanPut(const char* localPaths, const char* remotePaths, int numItems) {
    m_errorText.clear();
    ActivateHostWindow();
    // Unlike CanGet, a count below 1 is refused here with its own text, so the list test that
    // follows sees only positive counts.
    if (numItems < 1) {
        m_errorText = kTextNumItemsInvalid;
        return 0;
    }
    if (const char* fault = MissingListFault(numItems, remotePaths, localPaths); fault != nullptr) {
        m_errorText = fault;
        return 0;
    }
    // Only a single item is looked at more closely. For several the answer is yes at once, and Put
    // makes its own checks for busy, engine and site when it runs.
    if (numItems > 1) {
        return 1;
    }
    if (m_record == nullptr) {
        return 0;
    }
    const std::vector<std::string> paths = ReadPathSlots(localPaths, 1);
    const std::string path = paths.empty() ? std::string() : paths.front();
    // Blanks and "/" at both ends are trimmed for the test only; a local path keeps its
    // leading "/".
    if (!TrimBlanksAndSlashes(path).empty() && CheckFolderExists(path, m_errorText) == 0) {
        return 0;
    }
    return m_busy ? 0 : 1;
}

SCS_BOOL CSCSHandler::CanDelete(const char* remotePaths, int numItems) {
    ActivateHostWindow();
    if (const char* fault = MissingListFault(numItems, remotePaths, nullptr, false);
        fault != nullptr) {
        m_errorText = fault;
        return 0;
    }
    if (!m_connected || m_busy || m_engine == nullptr) {
        return 0;
    }
    // With a count below 1 the list is empty, the conversion succeeds trivially and the engine
    // decides about no items.
    std::vector<std::string> paths = ReadPathSlots(remotePaths, numItems);
    return ToServerPaths(paths) && m_engine->CanDelete(paths) ? 1 : 0;
}

SCS_BOOL CSCSHandler::CanRename(const char* remotePath) {
    ActivateHostWindow();
    m_errorText.clear();
    if (!IsValidPath(remotePath)) {
        m_errorText = kTextRemotePathInvalid;
        return 0;
    }
    // The single path is put in a list so that ToServerPaths can convert it; ToServerPath would
    // write a status line and an error text for a mere question.
    std::vector<std::string> paths{ReadPath(remotePath)};
    return m_connected && m_engine != nullptr && ToServerPaths(paths) &&
                   m_engine->CanRename(paths.front()) && !m_busy
               ? 1
               : 0;
}

SCS_BOOL CSCSHandler::CanCheckout(const char* remotePaths, const char* localPaths, int numItems) {
    return CanActOnItems(remotePaths, localPaths, numItems, &CQSTIDEShowLevel::CanCheckout);
}

SCS_BOOL CSCSHandler::CanCheckin(const char* localPaths, const char* remotePaths, int numItems) {
    // The host gives the local list first for a check-in, while CanActOnItems takes the remote
    // list first. Both have the same type, so the compiler would not notice if they were swapped.
    return CanActOnItems(remotePaths, localPaths, numItems, &CQSTIDEShowLevel::CanCheckin);
}

SCS_BOOL CSCSHandler::CanUndoCheckout(const char* remotePaths, const char* localPaths,
                                      int numItems) {
    return CanActOnItems(remotePaths, localPaths, numItems, &CQSTIDEShowLevel::CanUndoCheckout);
}

SCS_BOOL CSCSHandler::CanActOnItems(const char* remotePaths, const char* localPaths, int numItems,
                                    ItemsQuestion question) {
    m_errorText.clear();
    ActivateHostWindow();
    // ItemListsFault is used directly, so a count below 1 is a fault here, as it is for the
    // operations themselves.
    if (const char* fault = ItemListsFault(numItems, remotePaths, localPaths); fault != nullptr) {
        m_errorText = fault;
        return 0;
    }
    if (m_record == nullptr || m_busy || m_engine == nullptr) {
        return 0;
    }
    std::vector<std::string> paths = ReadPathSlots(remotePaths, numItems);
    // ToServerPaths keeps the order and number of the paths, so each still matches its local path
    // at the same index. The question is the engine member the calling enabler chose, and it is
    // asked only if all paths could be converted.
    return ToServerPaths(paths) && (m_engine->*question)(paths, ReadPathSlots(localPaths, numItems))
               ? 1
               : 0;
}

}  // namespace qst
