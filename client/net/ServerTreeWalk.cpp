// Walks over the links of flattened tree replies, each link checked before it is followed,
// and the check of server names that become local names. A walk marks every item it
// passes, so a chain that comes back to an item (itself, an ancestor, or a sibling met
// before) is seen at once and ends the walk; the number of steps never exceeds the
// number of items. The recursive walk keeps its own stack instead of the thread's, so a
// deep tree cannot overflow it.

#include "client/net/ServerTreeWalk.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <string_view>
#include <utility>

#include "client/foundation/LocalCache.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/StatusCodes.h"
#include "platform/DisplayText.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

std::string ItemText(std::int32_t index) {
    return "item " + std::to_string(index);
}

int Malformed(std::string& message, const std::string& what) {
    message = "Malformed reply: " + what + ".";
    return kStatusThreadOrBufferError;
}

// The name as it can be shown (platform/DisplayText.h), each control character (C0, DEL,
// C1) as \xNN, so the message itself stays one clean line.
std::string Printable(std::string_view name) {
    const std::string shown = platform::DisplayText(name);
    std::string text;
    for (std::size_t at = 0; at < shown.size();) {
        char32_t codePoint = 0;
        const std::size_t length =
            std::max<std::size_t>(platform::DecodeUtf8At(shown, at, codePoint), 1);
        if (platform::IsControlCodePoint(codePoint)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X",
                          static_cast<unsigned char>(codePoint));
            text += escaped;
        } else {
            text.append(shown, at, length);
        }
        at += length;
    }
    return text;
}

// Marks of the items a walk has passed; a second visit means the links loop.
class CWalkMarks {
public:
    explicit CWalkMarks(std::size_t count) : m_passed(count, false) {}

    // 0 when the link may be followed (and marks it); 12008 for a link outside the list or
    // to an item already passed. from names the item the link leaves.
    int Take(std::int32_t link, std::int32_t from, std::string& message) {
        if (link < 0 || static_cast<std::size_t>(link) >= m_passed.size()) {
            return Malformed(message, ItemText(from) + " links to item " + std::to_string(link) +
                                          ", outside the list of " +
                                          std::to_string(m_passed.size()) + " items");
        }
        if (m_passed[static_cast<std::size_t>(link)]) {
            return Malformed(message,
                             "the links of " + ItemText(from) + " lead back to " + ItemText(link));
        }
        m_passed[static_cast<std::size_t>(link)] = true;
        return kStatusSuccess;
    }

    int TakeStart(std::int32_t start, std::string& message) {
        if (start < 0 || static_cast<std::size_t>(start) >= m_passed.size()) {
            return Malformed(message, "the walk starts at item " + std::to_string(start) +
                                          ", outside the list of " +
                                          std::to_string(m_passed.size()) + " items");
        }
        m_passed[static_cast<std::size_t>(start)] = true;
        return kStatusSuccess;
    }

private:
    std::vector<bool> m_passed;
};

// Follows the chain from the link first of the start item along next-sibling links.
template <typename Item>
int CollectChain(std::int32_t start, std::int32_t Item::*firstLink,
                 std::vector<std::int32_t>& indices, const std::vector<Item>& items,
                 std::string& message) {
    CWalkMarks marks(items.size());
    if (const int status = marks.TakeStart(start, message); status != kStatusSuccess) {
        return status;
    }
    std::vector<std::int32_t> chain;
    std::int32_t from = start;
    std::int32_t link = items[static_cast<std::size_t>(start)].*firstLink;
    while (link != kNoItemLink) {
        if (const int status = marks.Take(link, from, message); status != kStatusSuccess) {
            return status;
        }
        chain.push_back(link);
        from = link;
        link = items[static_cast<std::size_t>(link)].nextSibling;
    }
    indices.insert(indices.end(), chain.begin(), chain.end());
    return kStatusSuccess;
}

template <typename Item>
int CheckLinks(const std::vector<Item>& items, std::string& message) {
    const std::size_t count = items.size();
    std::vector<int> incoming(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto from = static_cast<std::int32_t>(i);
        for (const std::int32_t link :
             {items[i].firstFile, items[i].firstSubProject, items[i].nextSibling}) {
            if (link == kNoItemLink) {
                continue;
            }
            if (link < 0 || static_cast<std::size_t>(link) >= count) {
                return Malformed(message, ItemText(from) + " links to item " +
                                              std::to_string(link) + ", outside the list of " +
                                              std::to_string(count) + " items");
            }
            if (++incoming[static_cast<std::size_t>(link)] > 1) {
                return Malformed(message, ItemText(link) + " is linked to more than once");
            }
        }
    }
    // Every item has at most one link into it; whatever cannot be reached from an item
    // without one lies on a loop.
    std::vector<bool> reached(count, false);
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < count; ++i) {
        if (incoming[i] == 0) {
            reached[i] = true;
            pending.push_back(i);
        }
    }
    while (!pending.empty()) {
        const Item& item = items[pending.back()];
        pending.pop_back();
        for (const std::int32_t link : {item.firstFile, item.firstSubProject, item.nextSibling}) {
            if (link != kNoItemLink && !reached[static_cast<std::size_t>(link)]) {
                reached[static_cast<std::size_t>(link)] = true;
                pending.push_back(static_cast<std::size_t>(link));
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!reached[i]) {
            return Malformed(message,
                             "the links of " + ItemText(static_cast<std::int32_t>(i)) + " loop");
        }
    }
    return kStatusSuccess;
}

}  // namespace

int CollectTreeProjectIndices(std::int32_t start, std::vector<std::int32_t>& indices,
                              const CServerItemInfoArray& items, std::string& message) {
    return CollectChain(start, &CServerItemInfo::firstSubProject, indices, items, message);
}

int CollectTreeFileIndices(std::int32_t start, std::vector<std::int32_t>& indices,
                           const CServerItemInfoArray& items, std::string& message) {
    return CollectChain(start, &CServerItemInfo::firstFile, indices, items, message);
}

int CollectSubItemProjectIndices(std::int32_t start, std::vector<std::int32_t>& indices,
                                 const CSubItemInfoArray& items, std::string& message) {
    return CollectChain(start, &CSubItemInfo::firstSubProject, indices, items, message);
}

int CollectSubItemFileIndices(std::int32_t start, std::vector<std::int32_t>& indices,
                              const CSubItemInfoArray& items, std::string& message) {
    return CollectChain(start, &CSubItemInfo::firstFile, indices, items, message);
}

int CheckTreeLinks(const CServerItemInfoArray& items, std::string& message) {
    return CheckLinks(items, message);
}

int CheckTreeLinks(const CSubItemInfoArray& items, std::string& message) {
    return CheckLinks(items, message);
}

bool CheckServerItemName(const std::string& name, std::string& message) {
    if (IsValidCacheNamePart(name)) {
        return true;
    }
    message = "The name \"" + Printable(name) +
              "\" from the server is not a file or folder name and is left out.";
    return false;
}

int JoinLocalItemPath(const std::string& folder, const std::string& name, std::string& path,
                      std::string& message) {
    if (!IsValidCacheNamePart(name)) {
        message = "The name \"" + Printable(name) +
                  "\" from the server cannot be a local file or folder name.";
        return kStatusPathNotFound;
    }
    if (folder.empty()) {
        message = "No local folder for \"" + Printable(name) + "\".";
        return kStatusPathNotFound;
    }
    // Longer names and paths cannot be made on disk; refusing them here also keeps a deep
    // tree from building ever longer paths in memory.
    const std::string local = platform::LocalName(name);
    std::string joined = folder.back() == '/' ? folder + local : folder + "/" + local;
    if (local.size() > NAME_MAX || joined.size() >= PATH_MAX) {
        message = "The local path for \"" + Printable(name) + "\" in " + Printable(folder) +
                  " would be too long.";
        return kStatusPathNotFound;
    }
    platform::AdoptEarlierLocalName(folder, name);
    path = std::move(joined);
    return kStatusSuccess;
}

int CollectTreeLocalItems(const CServerItemInfoArray& items, std::int32_t start,
                          const std::string& projectPath, const std::string& localFolder,
                          std::vector<CTreeLocalItem>& out, std::string& message) {
    CWalkMarks marks(items.size());
    if (const int status = marks.TakeStart(start, message); status != kStatusSuccess) {
        return status;
    }
    std::vector<CTreeLocalItem> collected;

    auto entryFor = [&](std::int32_t index, bool project, const std::string& serverFolder,
                        const std::string& folder) {
        CTreeLocalItem entry;
        entry.index = index;
        entry.project = project;
        const std::string& name = items[static_cast<std::size_t>(index)].name;
        entry.serverPath = JoinServerPath(serverFolder, name);
        entry.status = JoinLocalItemPath(folder, name, entry.localPath, entry.message);
        return entry;
    };
    auto collectFiles = [&](std::int32_t project, const std::string& serverFolder,
                            const std::string& folder) {
        std::int32_t from = project;
        for (std::int32_t link = items[static_cast<std::size_t>(project)].firstFile;
             link != kNoItemLink; link = items[static_cast<std::size_t>(link)].nextSibling) {
            if (const int status = marks.Take(link, from, message); status != kStatusSuccess) {
                return status;
            }
            collected.push_back(entryFor(link, false, serverFolder, folder));
            from = link;
        }
        return kStatusSuccess;
    };

    // One frame per project whose sub-projects are being listed: its paths, the next
    // sub-project to take, and the item that link left.
    struct Frame {
        std::string serverPath;
        std::string localPath;
        std::int32_t next;
        std::int32_t from;
    };
    if (const int status = collectFiles(start, projectPath, localFolder);
        status != kStatusSuccess) {
        return status;
    }
    std::vector<Frame> frames;
    frames.push_back(
        {projectPath, localFolder, items[static_cast<std::size_t>(start)].firstSubProject, start});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        const std::int32_t link = frame.next;
        if (link == kNoItemLink) {
            frames.pop_back();
            continue;
        }
        if (const int status = marks.Take(link, frame.from, message); status != kStatusSuccess) {
            return status;
        }
        frame.next = items[static_cast<std::size_t>(link)].nextSibling;
        frame.from = link;
        CTreeLocalItem entry = entryFor(link, true, frame.serverPath, frame.localPath);
        const bool usable = entry.status == kStatusSuccess;
        collected.push_back(entry);
        if (usable) {
            if (const int status = collectFiles(link, entry.serverPath, entry.localPath);
                status != kStatusSuccess) {
                return status;
            }
            // frame is not used after this: the push may move it.
            frames.push_back({entry.serverPath, entry.localPath,
                              items[static_cast<std::size_t>(link)].firstSubProject, link});
        }
    }
    out.insert(out.end(), collected.begin(), collected.end());
    return kStatusSuccess;
}

}  // namespace qst
