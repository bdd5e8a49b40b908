/*
 * Caches what is known about server items, keyed by path, and tells by tick stamps whether each
 * part is still recent. Paths are normalised on the way in, so "$/Web" and "$/Web/" reach the same
 * entry, and the root is always "$/". An entry also lists its children by path, so removing an
 * item has to mend its parent as well as drop the entries below it. A stamp of 0 marks a part as
 * out of date while its data stays readable.
 */
#include "plugin/webtool/ItemCache.h"

#include <algorithm>

#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr char kWhiteSpace[] = " \t\r\n";

std::string TrimWhiteSpace(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Whether path lies below folder (ASCII case ignored).
bool IsBelow(const std::string& path, const std::string& folder) {
    // The added slash keeps siblings apart: for the folder "$/Web" the prefix is "$/Web/", which
    // matches "$/web/a.htm" but not "$/WebOld". The root already ends in a slash and must not get
    // a second one.
    const std::string prefix = folder == "$/" ? folder : folder + "/";
    return path.size() > prefix.size() &&
           platform::EqualsNoCaseAscii(std::string_view(path).substr(0, prefix.size()), prefix);
}

}  // namespace

// A path that differs from a listed child only in ASCII case is taken as the same item, and the
// spelling listed first stays.
void CItemCacheEntry::AddChild(const std::string& path) {
    const std::string normalised = NormalizeServerPath(path);
    const bool present = std::any_of(children.begin(), children.end(), [&](const std::string& c) {
        return platform::EqualsNoCaseAscii(c, normalised);
    });
    if (!present) {
        children.push_back(normalised);
    }
}

// Trailing slashes go, except that the root keeps one: " $/Web/ " gives "$/Web", and "$" or "$//"
// gives "$/". Blank text and a lone "/" give an empty path.
std::string NormalizeServerPath(const std::string& path) {
    std::string normalised = TrimWhiteSpace(path);
    while (!normalised.empty() && normalised.back() == '/') {
        normalised.pop_back();
    }
    return normalised == "$" ? std::string("$/") : normalised;
}

// Either output may be null when it is not wanted. "$/Web/a.htm" gives "a.htm" and "$/Web";
// "$/Web" gives "Web" and "$/"; the root gives "$" and an empty parent, as does any name without a
// slash.
void SplitServerPath(const std::string& path, std::string* name, std::string* parent) {
    std::string normalised = NormalizeServerPath(path);
    while (!normalised.empty() && normalised.back() == '/') {
        normalised.pop_back();
    }
    const std::size_t slash = normalised.rfind('/');
    std::string before = slash == std::string::npos ? std::string() : normalised.substr(0, slash);
    // The parent is used as a cache key, and the root is stored under "$/", so a bare "$" would
    // miss it.
    if (before == "$") {
        before = "$/";
    }
    if (name != nullptr) {
        *name = slash == std::string::npos ? normalised : normalised.substr(slash + 1);
    }
    if (parent != nullptr) {
        *parent = before;
    }
}

// Passing null selects the system tick clock.
CItemCache::CItemCache(const ITickClock* clock)
    : m_clock(clock != nullptr ? *clock : SystemTickClock()) {}

bool CItemCache::IsFresh(std::uint32_t stamp) const {
    // Unsigned subtraction stays right when the tick counter wraps: a stamp of 0xFFFFFFF0 and a
    // current tick of 0x10 are 32 ticks apart. The stamp 0 is set aside for data that was never
    // loaded or was marked out of date.
    return stamp != 0 && static_cast<std::uint32_t>(Now() - stamp) < kItemCacheFreshTicks;
}

// A hit says nothing about age; the caller has to test the stamps with IsFresh. On a miss out is
// left unchanged.
bool CItemCache::Lookup(const std::string& path, CItemCacheEntry& out) const {
    const auto found = m_entries.find(NormalizeServerPath(path));
    if (found == m_entries.end()) {
        return false;
    }
    out = found->second;
    return true;
}

bool CItemCache::Contains(const std::string& path) const {
    return m_entries.count(NormalizeServerPath(path)) != 0;
}

// Replaces the whole entry, children and stamps included. The parent's child list is not updated
// here.
void CItemCache::SetAt(const std::string& path, const CItemCacheEntry& entry) {
    m_entries[NormalizeServerPath(path)] = entry;
}

// Forces the chosen parts of the parent to count as stale without discarding them. A parent that
// is not cached is not created.
void CItemCache::ClearParentStamps(const std::string& path, bool info, bool folderList,
                                   bool deletedItems) {
    std::string parent;
    SplitServerPath(path, nullptr, &parent);
    const auto found = m_entries.find(parent);
    if (found == m_entries.end()) {
        return;
    }
    if (info) {
        found->second.infoStamp = 0;
    }
    if (folderList) {
        found->second.folderListStamp = 0;
    }
    if (deletedItems) {
        found->second.deletedItemsStamp = 0;
    }
}

// An item that is not cached returns early, leaving its parent untouched too. Otherwise it is
// taken out of the parent's children, the entries below a folder are dropped, and then the item
// itself goes.
void CItemCache::RemoveItem(const std::string& path) {
    const std::string key = NormalizeServerPath(path);
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return;
    }
    std::string parent;
    SplitServerPath(key, nullptr, &parent);
    if (const auto parentEntry = m_entries.find(parent); parentEntry != m_entries.end()) {
        auto& children = parentEntry->second.children;
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [&](const std::string& child) {
                                          return platform::EqualsNoCaseAscii(
                                              NormalizeServerPath(child), key);
                                      }),
                       children.end());
    }
    if (found->second.isFolder != 0) {
        // Every cached entry below the folder, whether or not a listing named it.
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            // Erasing invalidates the current iterator, so the loop goes on from the one erase
            // returns. The folder's own key is not below itself and survives until the erase that
            // follows.
            it = IsBelow(it->first, key) ? m_entries.erase(it) : std::next(it);
        }
    }
    m_entries.erase(key);
    // The parent's information and deleted items no longer match after the removal, so both are
    // marked stale. Its child list was already corrected above.
    if (const auto parentEntry = m_entries.find(parent); parentEntry != m_entries.end()) {
        parentEntry->second.infoStamp = 0;
        parentEntry->second.deletedItemsStamp = 0;
    }
}

}  // namespace qst
