#pragma once

// The web-tool plug-in's cache of server items. The host asks the plug-in again and again
// what a folder holds, whether an item exists and who has a file checked out; the engine
// answers from here while the data is fresh and asks the server only when it is not. Each
// kind of data in an entry has its own stamp, the tick count when a request last filled
// it: a stamp is fresh for two minutes, and a stamp of 0 is never fresh, so clearing a
// stamp makes the next question ask the server. The cache lives in memory only.
//
// Keys are server paths normalised by NormalizeServerPath and compared exactly; the
// comparisons between paths that the cache makes itself (children, descendants, the root)
// ignore ASCII case, as the server does.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/records/ProjectRecords.h"
#include "platform/OleDateTime.h"
#include "plugin/common/Clocks.h"

namespace qst {

// How long a stamp stays fresh.
inline constexpr std::uint32_t kItemCacheFreshTicks = 120000;

struct CDeletedItem {
    std::string name;
    // 1 a project, 0 a file.
    int kind = 0;

    bool operator==(const CDeletedItem&) const = default;
};

struct CItemCacheEntry {
    std::string key;
    std::string name;
    std::string comment;
    std::string typeText;
    int isFolder = 0;
    int exists = 0;
    int deleted = 0;
    int subProjects = 0;
    int deletedSubProjects = 0;
    int files = 0;
    int deletedFiles = 0;
    int version = 0;
    platform::COleDateTime date;
    std::int64_t size = 0;
    int extra = 0;
    std::uint32_t infoStamp = 0;
    std::uint32_t checkOutStamp = 0;
    std::uint32_t linksStamp = 0;
    std::uint32_t folderListStamp = 0;
    std::uint32_t existenceStamp = 0;
    std::uint32_t deletedItemsStamp = 0;
    CCheckOutStatusEntryArray checkOuts;
    // Normalised full paths of a folder's children, in the order they were added.
    std::vector<std::string> children;
    // The projects sharing a file.
    std::vector<std::string> links;
    std::vector<CDeletedItem> deletedItems;

    // Appends the normalised path unless the list holds it already (ASCII case ignored).
    void AddChild(const std::string& path);
};

// Trimmed of white space and of trailing "/"; "$" (or "$/" trimmed) becomes "$/".
std::string NormalizeServerPath(const std::string& path);
// Splits a normalised path at its last "/": the name after it, the parent before it (a
// parent "$" becomes "$/"). Either output may be null.
void SplitServerPath(const std::string& path, std::string* name, std::string* parent);

class CItemCache {
public:
    // The clock must outlive the cache; null is the system's clock.
    explicit CItemCache(const ITickClock* clock = nullptr);

    // The clock's tick count, for a stamp.
    std::uint32_t Now() const { return m_clock.Ticks(); }
    // Non-zero and younger than kItemCacheFreshTicks.
    bool IsFresh(std::uint32_t stamp) const;

    // A copy of the entry of the path into out; false (out untouched) when none is cached.
    bool Lookup(const std::string& path, CItemCacheEntry& out) const;
    bool Contains(const std::string& path) const;
    // Stores a copy of the entry under the normalised path.
    void SetAt(const std::string& path, const CItemCacheEntry& entry);
    // Clears the named stamps of the entry of the path's parent, when it is cached.
    void ClearParentStamps(const std::string& path, bool info, bool folderList, bool deletedItems);
    // Drops the entry of the path and, for a folder, every cached entry below it; the path
    // leaves its parent's child list and the parent's info and deleted-items stamps are
    // cleared. Nothing happens when the path is not cached.
    void RemoveItem(const std::string& path);
    void SetRoot(const std::string& path) { m_root = NormalizeServerPath(path); }
    const std::string& GetRoot() const { return m_root; }
    std::size_t Count() const { return m_entries.size(); }

private:
    const ITickClock& m_clock;
    std::unordered_map<std::string, CItemCacheEntry> m_entries;
    std::string m_root;
};

}  // namespace qst
