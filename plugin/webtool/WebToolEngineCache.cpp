// The web-tool engine's item cache: the requests that fill entries, and the answers to
// the host's questions, from the cache while it is fresh.

#include <sys/stat.h>

#include <algorithm>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/net/ServerTreeWalk.h"
#include "platform/AsciiCase.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/WebToolHelpers.h"

namespace qst {
namespace {

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), platform::AsciiToLower);
    return text;
}

// Key and name of an entry from its path.
void NameEntry(CItemCacheEntry& entry, const std::string& path) {
    // The name is split from the normalised key, not from the path as the host wrote it, so key
    // and name agree.
    entry.key = NormalizeServerPath(path);
    SplitServerPath(entry.key, &entry.name, nullptr);
}

// Compares users with ASCII case ignored, as UpdateOwnCheckOut does when it removes records, so
// both agree on whose record is whose.
bool HasUserRecord(const CItemCacheEntry& entry, const std::string& user) {
    return std::any_of(entry.checkOuts.begin(), entry.checkOuts.end(),
                       [&](const CCheckOutStatusEntry& record) {
                           return platform::EqualsNoCaseAscii(record.user, user);
                       });
}

}  // namespace

// ---- Requests that fill entries -----------------------------------------------------------

bool CQSTIDEShowLevel::FetchItemInfo(const std::string& path, CItemCacheEntry& entry, bool isFolder,
                                     std::string& message) {
    bool cancelled = false;
    // The reply goes into a copy, so a failed request leaves the caller's entry untouched.
    // Starting from the entry rather than from an empty one keeps what this request does not
    // answer, such as children, check-outs and links.
    CItemCacheEntry filled = entry;
    if (isFolder) {
        CProjectProperties properties;
        if (RunGetProjectGeneralInfos(NormalizeServerPath(path), properties, cancelled, message) !=
            kStatusSuccess) {
            return false;
        }
        filled.subProjects = properties.subProjects;
        filled.deletedSubProjects = properties.deletedSubProjects;
        filled.files = properties.files;
        filled.deletedFiles = properties.deletedFiles;
        filled.version = properties.number;
        filled.date = properties.date;
        filled.comment = properties.text;
    } else {
        CFileProperties properties;
        if (RunGetFileGeneralInfos(NormalizeServerPath(path), properties, cancelled, message) !=
            kStatusSuccess) {
            return false;
        }
        filled.typeText = properties.fileType;
        filled.version = properties.latestVersion;
        filled.date = properties.date;
        filled.size = properties.size;
        filled.comment = properties.comment;
    }
    filled.isFolder = isFolder ? 1 : 0;
    NameEntry(filled, path);
    filled.infoStamp = m_cache.Now();
    // A zero stamp counts as stale, so the next GetFolderList asks the server again instead of
    // answering from the cached children.
    filled.folderListStamp = 0;
    entry = filled;
    m_cache.SetAt(path, entry);
    return true;
}

// Runs the request for several paths with a list of one. An unanswered request returns 0 even when
// the entry still carries a cached flag of 1, so callers that read the entry afterwards may see a
// different value from the one returned.
int CQSTIDEShowLevel::UpdateItemExistence(const std::string& path, CItemCacheEntry& entry) {
    bool answered = false;
    std::vector<CItemCacheEntry*> entries{&entry};
    UpdateItemsExistence({path}, entries, answered);
    return answered ? entry.exists : 0;
}

// Builds one request with two questions per path, then folds each pair of replies into the entry
// at the same position. When the request fails, no entry and nothing in the cache changes and
// answered stays false.
void CQSTIDEShowLevel::UpdateItemsExistence(const std::vector<std::string>& paths,
                                            const std::vector<CItemCacheEntry*>& entries,
                                            bool& answered) {
    answered = false;
    // Each path is asked about as a folder and as a file.
    CItemExistsEntryArray queries;
    // The questions for path i stand at 2i (as a folder) and 2i + 1 (as a file); the loop over the
    // replies relies on this order. The second path, i = 1, owns questions 2 and 3.
    queries.reserve(paths.size() * 2);
    for (const std::string& path : paths) {
        for (const bool folder : {true, false}) {
            CItemExistsEntry query;
            query.path = NormalizeServerPath(path);
            query.requestFlag = folder;
            queries.push_back(query);
        }
    }
    bool cancelled = false;
    // Dialogs created while this object lives are hidden, so the host's frequent questions do not
    // flash a window. It must be in place before the request starts.
    const CHiddenDialogScope hidden(*this);
    if (queries.empty() ||
        RunCheckItemsExist(queries, cancelled, m_lastMessage) != kStatusSuccess) {
        return;
    }
    answered = true;
    for (std::size_t i = 0; i < paths.size() && i < entries.size(); ++i) {
        CItemCacheEntry& entry = *entries[i];
        NameEntry(entry, paths[i]);
        // The replies of this request say what is there now, whatever was cached before.
        entry.exists = 0;
        entry.deleted = 0;
        // Reads the path's two replies. If both find something, the file's reply comes second and
        // decides the kind, while a deleted copy reported by either one marks the entry as
        // deleted.
        for (std::size_t q = 2 * i; q < 2 * i + 2 && q < queries.size(); ++q) {
            // A path that neither reply finds keeps exists at 0 and gets no new stamp. An entry
            // that had no fresh stamp before is therefore asked about again at the next question.
            if (!queries[q].exists) {
                continue;
            }
            entry.exists = 1;
            entry.deleted = entry.deleted != 0 || queries[q].deletedCopy ? 1 : 0;
            // The server's own word on the item's kind.
            entry.isFolder = queries[q].flag4 ? 1 : 0;
            entry.existenceStamp = m_cache.Now();
        }
        // Stored for a path that was not found too, so a cached entry that said the item exists is
        // replaced.
        m_cache.SetAt(paths[i], entry);
    }
}

// Replaces the whole list of check-outs with the server's, which also drops the provisional record
// made by UpdateOwnCheckOut. The entry is changed after the request has succeeded, so a failure
// leaves it as it was.
bool CQSTIDEShowLevel::FetchCheckOutList(const std::string& path, CItemCacheEntry& entry,
                                         std::string& message) {
    CCheckOutStatusEntryArray records;
    int number = 0;
    bool cancelled = false;
    if (RunGetCheckOutStatus(NormalizeServerPath(path), records, number, cancelled, message) !=
        kStatusSuccess) {
        return false;
    }
    // An entry that did not come from the cache has no key yet; one that did keeps its key and
    // name.
    if (entry.key.empty()) {
        NameEntry(entry, path);
    }
    entry.checkOuts = std::move(records);
    entry.checkOutStamp = m_cache.Now();
    m_cache.SetAt(path, entry);
    return true;
}

// Asks by the entry's key, so the entry must have been named before the call. With a fresh stamp
// the page is filled without a request; on failure neither page nor entry changes.
bool CQSTIDEShowLevel::FetchLinks(CItemCacheEntry& entry, std::vector<std::string>& page,
                                  std::string& message) {
    if (!m_cache.IsFresh(entry.linksStamp)) {
        std::vector<std::string> projects;
        bool cancelled = false;
        if (RunGetFileShareLinks(entry.key, projects, cancelled, message) != kStatusSuccess) {
            return false;
        }
        entry.links = std::move(projects);
        entry.linksStamp = m_cache.Now();
        m_cache.SetAt(entry.key, entry);
    }
    page = entry.links;
    return true;
}

// Works like FetchLinks, on the project's deleted items: the entry's key must be set, and the page
// is filled from the entry whether or not a request was needed.
bool CQSTIDEShowLevel::FetchDeletedItems(CItemCacheEntry& entry, std::vector<CDeletedItem>& page,
                                         std::string& message) {
    if (!m_cache.IsFresh(entry.deletedItemsStamp)) {
        std::vector<std::string> names;
        std::vector<std::uint8_t> kinds;
        bool cancelled = false;
        if (RunGetProjectDeletedItems(entry.key, names, kinds, cancelled, message) !=
            kStatusSuccess) {
            return false;
        }
        entry.deletedItems.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Names and kinds arrive as parallel lists. A kind missing at the end counts as 0:
            // with three names and two kinds, the third item gets 0.
            entry.deletedItems.push_back({names[i], i < kinds.size() ? kinds[i] : 0});
        }
        entry.deletedItemsStamp = m_cache.Now();
        m_cache.SetAt(entry.key, entry);
    }
    page = entry.deletedItems;
    return true;
}

void CQSTIDEShowLevel::ReadLocalFileInfo(const std::string& localPath, CItemCacheEntry& entry) {
    struct stat info {};
    // A file that is missing or can't be read leaves size and date as they were, so the entry may
    // keep the values the server gave.
    if (stat(localPath.c_str(), &info) != 0) {
        return;
    }
    entry.size = static_cast<std::int64_t>(info.st_size);
    entry.date = platform::COleDateTime::FromTimeT(info.st_mtime);
}

// Touches cached items alone; a path the cache does not know gets no entry. The lookup fills a
// local entry, so the change takes effect when SetAt stores it.
void CQSTIDEShowLevel::RecordOwnCheckOut(const std::string& path) {
    CItemCacheEntry entry;
    if (!m_cache.Lookup(path, entry)) {
        return;
    }
    UpdateOwnCheckOut(entry, false);
    m_cache.SetAt(path, entry);
}

// Removes the user's own records first and then adds at most one, so recording the same check-out
// twice leaves a single record. Given one record of another user and one of one's own, releasing
// leaves the first; recording leaves both, the own one last and dated now.
void CQSTIDEShowLevel::UpdateOwnCheckOut(CItemCacheEntry& entry, bool released) {
    auto& records = entry.checkOuts;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const CCheckOutStatusEntry& record) {
                                     return platform::EqualsNoCaseAscii(record.user, m_currentUser);
                                 }),
                  records.end());
    if (!released) {
        CCheckOutStatusEntry own;
        own.name = entry.name;
        own.user = m_currentUser;
        own.date = platform::COleDateTime::GetCurrentTime();
        own.version = entry.version;
        records.push_back(own);
    }
    // The list is a local guess until the server confirms it. Clearing both stamps makes the
    // methods that check them ask again, while GetFileCheckoutList and CanRename, which read the
    // list without checking its stamp, see the change at once.
    entry.infoStamp = 0;
    entry.checkOutStamp = 0;
}

void CQSTIDEShowLevel::MoveCachedItem(const std::string& oldPath, const std::string& newPath) {
    CItemCacheEntry entry;
    if (m_cache.Lookup(oldPath, entry)) {
        // The entry gets its new key and name before it is stored; the rest, including its stamps
        // and check-outs, moves along unchanged.
        NameEntry(entry, newPath);
        m_cache.RemoveItem(oldPath);
        m_cache.SetAt(newPath, entry);
    } else {
        // Nothing is known of the item: its new path is asked about, never cached as the
        // old one.
        CItemCacheEntry moved;
        NameEntry(moved, newPath);
        // Stores the entry itself when the server answers. Without an answer the new path stays
        // out of the cache.
        UpdateItemExistence(newPath, moved);
    }
    // The new folder's listing no longer holds what the server holds.
    m_cache.ClearParentStamps(newPath, true, true, false);
}

void CQSTIDEShowLevel::RecordCreatedFolder(const std::string& path) {
    CItemCacheEntry entry;
    // The result is ignored on purpose: a known entry keeps its other fields, an unknown one
    // starts from the defaults.
    m_cache.Lookup(path, entry);
    NameEntry(entry, path);
    entry.isFolder = 1;
    entry.exists = 1;
    // A path cached earlier as deleted counts as present again once a folder has been created
    // there.
    entry.deleted = 0;
    // The creation itself proves the existence, so the stamp is set without a request and
    // QueryItemExists can answer from the cache.
    entry.existenceStamp = m_cache.Now();
    m_cache.SetAt(path, entry);
    m_cache.ClearParentStamps(path, true, true, false);
}

int CQSTIDEShowLevel::RefreshProjectTreeOnce(const std::string& projectPath, bool forced,
                                             HostWindow parent, std::string& message) {
    CProjectTreeCache& tree = GetProjectTreeCache();
    if (!forced && tree.IsProjectTreeLoaded(projectPath) != 0) {
        return kStatusSuccess;
    }
    // Checked before SetStatusText, which would otherwise change the parent and text while the
    // other operation is using them.
    if (IsRunning()) {
        // The running operation's dialog keeps its parent and text.
        message = kTextBusy;
        return kStatusBusy;
    }
    SetStatusText(parent, "Updating project tree of " + projectPath + "...");
    const CHiddenDialogScope hidden(*this);
    bool cancelled = false;
    const int status =
        RunRefreshProjectTree(projectPath, RefreshMode::twoLevels, cancelled, message);
    // Busy or failed, the project's tree is still to be fetched.
    if (status == kStatusSuccess) {
        tree.SetProjectTreeLoaded(projectPath);
    }
    return status;
}

// ---- The host's questions ------------------------------------------------------------------

int CQSTIDEShowLevel::InitRoot(const std::string& rootPath) {
    CItemCacheEntry entry;
    m_cache.Lookup(rootPath, entry);
    // The result is not used: the method returns the entry's flag, so after an unanswered request
    // a flag cached earlier still stands. The root is set in either case, because CanDelete and
    // CanRename compare paths with it.
    UpdateItemExistence(rootPath, entry);
    m_cache.SetRoot(rootPath);
    return entry.exists;
}

int CQSTIDEShowLevel::GetFolderListLength(const std::string& path, std::string& message) {
    CItemCacheEntry entry;
    // Answers without a request while the info is fresh. Deleted items are not counted: 3
    // sub-projects and 12 files give 15, however many deleted ones there are.
    if (m_cache.Lookup(path, entry) && m_cache.IsFresh(entry.infoStamp)) {
        return entry.subProjects + entry.files;
    }
    if (!FetchItemInfo(path, entry, true, message)) {
        return 0;
    }
    // The project's properties say nothing about the exists flag, so it is asked for separately.
    // The count is known by now and does not depend on this answer.
    UpdateItemExistence(path, entry);
    m_cache.SetAt(path, entry);
    return entry.subProjects + entry.files;
}

bool CQSTIDEShowLevel::GetFolderList(const std::string& path, std::vector<CFolderListItem>& items,
                                     int capacity, std::string& message) {
    items.clear();
    // A capacity of zero or less becomes 0, because a negative number converted to an unsigned
    // type would be a huge limit.
    const std::size_t limit = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    CItemCacheEntry folder;
    const bool cached = m_cache.Lookup(path, folder);
    if (cached && m_cache.IsFresh(folder.folderListStamp)) {
        // The children from the last added backwards, when every one of them is cached.
        const std::size_t count = std::min(limit, folder.children.size());
        // Children are collected here first, so that nothing reaches items if one of them turns
        // out not to be cached. With children a, b, c, d and a capacity of 2, the host gets d,
        // then c.
        std::vector<CItemCacheEntry> children(count);
        bool all = true;
        for (std::size_t i = 0; i < count && all; ++i) {
            all = m_cache.Lookup(folder.children[folder.children.size() - 1 - i], children[i]);
        }
        // One child missing from the cache makes the cached listing unusable, and the server is
        // asked below.
        if (all) {
            for (const CItemCacheEntry& child : children) {
                items.push_back({child.name, child.isFolder, child.date, child.size});
            }
            message.clear();
            return true;
        }
    }

    const std::string folderPath = NormalizeServerPath(path);
    if (m_host != nullptr) {
        m_host->ShowStatusText("Updating " + path + "...");
    }
    std::vector<CCommand55Item> reply;
    bool cancelled = false;
    if (RunRequest55(folderPath, reply, cancelled, message) != kStatusSuccess) {
        if (m_host != nullptr) {
            m_host->ShowStatusText(message);
        }
        return false;
    }
    // A cached folder keeps its key, name and other fields; a new one needs them before it is
    // stored.
    if (!cached) {
        NameEntry(folder, folderPath);
        folder.isFolder = 1;
    }
    // Emptied because the loop at the end adds the children anew; otherwise items that have left
    // the folder would stay listed.
    folder.children.clear();
    // A name that is not one path step ("..", "/etc", a line break) never reaches the host.
    std::vector<const CCommand55Item*> named;
    for (const CCommand55Item& item : reply) {
        std::string refusal;
        if (!CheckServerItemName(item.name, refusal)) {
            if (m_host != nullptr) {
                m_host->ShowStatusText(refusal);
            }
            continue;
        }
        // Points into reply, which must stay unchanged until the entries below are built.
        named.push_back(&item);
    }
    // Counted after refused names are dropped, so they use up none of the host's capacity.
    const std::size_t count = std::min(limit, named.size());
    std::string base = folderPath;
    // Trailing slashes go before the join, so the root "$/" becomes "$" and its child "$/name",
    // not "$//name".
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    std::vector<std::string> childPaths;
    std::vector<CItemCacheEntry> children(count);
    for (std::size_t i = 0; i < count; ++i) {
        const CCommand55Item& item = *named[i];
        std::string childPath = base + "/" + item.name;
        while (!childPath.empty() && childPath.back() == '/') {
            childPath.pop_back();
        }
        CItemCacheEntry& child = children[i];
        // Takes over what the cache knows of the child, such as its check-outs and version; the
        // fields the listing delivers are overwritten below.
        m_cache.Lookup(childPath, child);
        NameEntry(child, childPath);
        child.name = item.name;
        child.isFolder = item.flag ? 1 : 0;
        child.date = item.date;
        child.date.SetStatus(platform::COleDateTime::valid);
        child.size = item.size;
        child.extra = item.further;
        // Listed, so there now; the existence request below says more when it is answered.
        child.exists = 1;
        child.deleted = 0;
        // Copied before the existence request, so the host receives the kind from the listing even
        // if that request later changes the cached entry.
        items.push_back({child.name, child.isFolder, child.date, child.size});
        childPaths.push_back(childPath);
    }
    // One existence request for every child listed.
    std::vector<CItemCacheEntry*> pointers;
    // The pointers hold because children got its full size at the start and does not grow any
    // more.
    for (CItemCacheEntry& child : children) {
        pointers.push_back(&child);
    }
    bool answered = false;
    // An empty folder, or a capacity of 0, needs no existence request.
    if (!childPaths.empty()) {
        UpdateItemsExistence(childPaths, pointers, answered);
    }
    // Stores the children here as well, because an unanswered existence request stores none of
    // them. They are added in listing order, which a later answer from the cache walks backwards.
    for (std::size_t i = 0; i < count; ++i) {
        m_cache.SetAt(childPaths[i], children[i]);
        folder.AddChild(childPaths[i]);
    }
    // A listing cut short by the host's capacity must not answer a larger request later.
    folder.folderListStamp = count == named.size() ? m_cache.Now() : 0;
    m_cache.SetAt(folderPath, folder);
    if (m_host != nullptr) {
        // The request's text goes to the status log; the caller's message is then cleared, as
        // success leaves it empty.
        m_host->ShowStatusText(message);
    }
    message.clear();
    return true;
}

bool CQSTIDEShowLevel::ItemExists(const std::string& path, std::string& message) {
    CItemCacheEntry entry;
    const int exists = QueryItemExists(path, entry);
    if (exists == 0) {
        message = m_lastMessage;
    }
    return exists != 0;
}

// Returns the cached flag while its stamp is fresh and asks the server otherwise. A failed request
// gives 0, the same as an item that does not exist.
int CQSTIDEShowLevel::QueryItemExists(const std::string& path, CItemCacheEntry& entry) {
    if (m_cache.Lookup(path, entry) && m_cache.IsFresh(entry.existenceStamp)) {
        return entry.exists;
    }
    return UpdateItemExistence(path, entry);
}

int CQSTIDEShowLevel::GetNumCheckedOut(const std::string& path, std::string& message) {
    CItemCacheEntry entry;
    // An item the cache does not know counts as not checked out, without a request and with
    // message unchanged.
    if (!m_cache.Lookup(path, entry)) {
        return 0;
    }
    if (!m_cache.IsFresh(entry.checkOutStamp)) {
        if (!FetchCheckOutList(path, entry, message)) {
            return 0;
        }
        message.clear();
    }
    return static_cast<int>(entry.checkOuts.size());
}

// Reads the cached list without checking its stamp and sends no request, so it is as current as
// the last fetch or recorded check-out. An unknown path gives an empty list and still true.
bool CQSTIDEShowLevel::GetFileCheckoutList(const std::string& path, std::vector<std::string>& users,
                                           int count, std::string& message) {
    users.clear();
    CItemCacheEntry entry;
    if (m_cache.Lookup(path, entry)) {
        // A negative count is raised to 0 before the conversion to an unsigned type. A count of 5
        // with 2 records gives 2 users.
        const std::size_t limit =
            std::min(static_cast<std::size_t>(std::max(count, 0)), entry.checkOuts.size());
        for (std::size_t i = 0; i < limit; ++i) {
            users.push_back(LowerCase(entry.checkOuts[i].user));
        }
    }
    message.clear();
    return true;
}

bool CQSTIDEShowLevel::GetCachedVersion(const std::string& path, int& version) {
    CItemCacheEntry entry;
    const bool cached = m_cache.Lookup(path, entry);
    if (!cached || !m_cache.IsFresh(entry.infoStamp)) {
        // An item not in the cache is asked about as a file; a project's properties are requested
        // when the cached entry says folder. On failure version keeps the caller's value and the
        // text goes to the last message.
        if (!FetchItemInfo(path, entry, cached && entry.isFolder != 0, m_lastMessage)) {
            return false;
        }
    }
    version = entry.version;
    return true;
}

// Goes by the cache alone, whatever the age of the entry: true when the path is unknown, does not
// exist or is deleted. The kind of the item is not looked at.
bool CQSTIDEShowLevel::IsNotExistingFolder(const std::string& path) const {
    CItemCacheEntry entry;
    return !(m_cache.Lookup(path, entry) && entry.exists != 0 && entry.deleted == 0);
}

bool CQSTIDEShowLevel::CanCheckout(const std::vector<std::string>& serverPaths,
                                   const std::vector<std::string>& localPaths) {
    return CanCheckOutTest(CanTest::checkOut, serverPaths, localPaths);
}

bool CQSTIDEShowLevel::CanCheckin(const std::vector<std::string>& serverPaths,
                                  const std::vector<std::string>& localPaths) {
    return CanCheckOutTest(CanTest::checkIn, serverPaths, localPaths);
}

bool CQSTIDEShowLevel::CanUndoCheckout(const std::vector<std::string>& serverPaths,
                                       const std::vector<std::string>& localPaths) {
    return CanCheckOutTest(CanTest::undoCheckOut, serverPaths, localPaths);
}

// Walks the items until one decides the answer for the whole call; items that decide nothing are
// passed over, and if none decides, the result is false. One suitable item is thus enough, even
// when others before it were skipped.
bool CQSTIDEShowLevel::CanCheckOutTest(CanTest test, const std::vector<std::string>& serverPaths,
                                       const std::vector<std::string>& localPaths) {
    // A request started below would show its dialog over the handler's parent, without a text left
    // from an earlier operation.
    SetStatusText(nullptr, "");
    const bool admin = platform::EqualsNoCaseAscii(m_currentUser, kAdminUserName);
    for (std::size_t i = 0; i < serverPaths.size() && i < localPaths.size(); ++i) {
        if (serverPaths[i].size() < 2 || localPaths[i].size() < 2) {
            continue;
        }
        const std::string serverPath = TrimBlanksAndSlashes(serverPaths[i]);
        if (serverPath.empty() || serverPath.front() != '$') {
            continue;
        }
        // This applies to check-in alone: an item whose local path fails the check is passed over.
        // The other two tests do not look at the local side here.
        if (test == CanTest::checkIn && CheckFolderExists(localPaths[i], m_lastMessage) == 0) {
            continue;
        }
        CItemCacheEntry entry;
        if (!m_cache.Lookup(serverPath, entry)) {
            continue;
        }
        // An item that is absent, deleted or a folder has no check-out state to weigh, so any of
        // the three operations is allowed at once.
        if (entry.exists == 0 || entry.deleted != 0 || entry.isFolder != 0) {
            return true;
        }
        if (!m_cache.IsFresh(entry.checkOutStamp)) {
            std::string message;
            // A failed request ends the whole test with false, without looking at the remaining
            // items; its text is dropped.
            if (!FetchCheckOutList(serverPath, entry, message)) {
                return false;
            }
        }
        // One's own record allows check-in and undo, while its absence allows check-out. Another
        // user's check-out does not prevent a check-out here.
        const bool mine = HasUserRecord(entry, m_currentUser);
        if (mine && test != CanTest::checkOut) {
            return true;
        }
        if (!mine && test == CanTest::checkOut) {
            return true;
        }
        // For other users, an item that has not decided yet leaves the answer to the next one.
        if (!admin) {
            continue;
        }
        // Reached when the administrator already has the item checked out, which settles the test
        // without looking at further items.
        if (test == CanTest::checkOut) {
            return false;
        }
        // The administrator may undo other users' check-outs: with one record of another user the
        // answer is true, with no record false. A check-in without an own record falls through to
        // the next item.
        if (test == CanTest::undoCheckOut) {
            return !entry.checkOuts.empty();
        }
    }
    return false;
}

// One path equal to the root, ASCII case ignored, refuses the whole list; an empty list passes.
bool CQSTIDEShowLevel::CanDelete(const std::vector<std::string>& serverPaths) const {
    return std::none_of(serverPaths.begin(), serverPaths.end(), [&](const std::string& path) {
        return platform::EqualsNoCaseAscii(NormalizeServerPath(path), m_cache.GetRoot());
    });
}

bool CQSTIDEShowLevel::CanRename(const std::string& path) const {
    const std::string normalised = NormalizeServerPath(path);
    if (platform::EqualsNoCaseAscii(normalised, m_cache.GetRoot())) {
        return false;
    }
    CItemCacheEntry entry;
    // An item that is unknown, absent or deleted gives the cache no reason to refuse, so the
    // rename is allowed.
    if (!m_cache.Lookup(normalised, entry) || entry.exists == 0 || entry.deleted != 0) {
        return true;
    }
    if (entry.isFolder == 0) {
        // Judged by the cached list without checking its stamp: a single record, even the user's
        // own, prevents the rename.
        return entry.checkOuts.empty();
    }
    // A folder's answer comes from its last cached child, so the recursion follows one path down.
    // It ends at a file, at an unknown, absent or deleted item, or at a folder with no cached
    // children, which may be renamed.
    return entry.children.empty() || CanRename(entry.children.back());
}

}  // namespace qst
