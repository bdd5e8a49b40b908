#pragma once

// Walks over the flattened trees that the server returns (commands 3, 59 and 101), and the
// step at which a name from such a reply becomes part of a local path.
//
// A tree reply is one list whose items link to each other by position: an item's first
// file, its first sub-project, and its next sibling, -1 ending a chain. Those positions
// come from the server, so every one is checked before it is followed: a position outside
// the list, a chain that comes back to an item it has already passed, or an item that two
// links point at (a flattened tree names each item once) ends the walk with 12008 and a
// text saying which item is wrong, and nothing is appended. A hostile reply can thus
// neither read outside the list nor keep a walk going for ever.
//
// A name that becomes a file or folder name on disk is checked as well: no empty name, ".",
// "..", "/", "\", NUL or other control character, and no name or path longer than the
// system takes. Such an item fails alone, with 102 and a text naming it, and nothing is
// written for it; nothing below a project that failed so is walked, which also bounds how
// deep a walk that builds local paths can go. On disk a name takes its local form, UTF-8.

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/ListingRecords.h"

namespace qst {

// One level of a tree: the indices of the chain that starts at the start item's first
// sub-project (or first file), in chain order; the start item itself is not appended.
// 0, or 12008 with the reason in message and indices as they were.
[[nodiscard]] int CollectTreeProjectIndices(std::int32_t start, std::vector<std::int32_t>& indices,
                                            const CServerItemInfoArray& items,
                                            std::string& message);
[[nodiscard]] int CollectTreeFileIndices(std::int32_t start, std::vector<std::int32_t>& indices,
                                         const CServerItemInfoArray& items, std::string& message);
[[nodiscard]] int CollectSubItemProjectIndices(std::int32_t start,
                                               std::vector<std::int32_t>& indices,
                                               const CSubItemInfoArray& items,
                                               std::string& message);
[[nodiscard]] int CollectSubItemFileIndices(std::int32_t start, std::vector<std::int32_t>& indices,
                                            const CSubItemInfoArray& items, std::string& message);

// Whether the links of the whole list form a tree: every link inside the list or -1, no
// item linked to twice, no chain that loops. 0, or 12008 with the reason.
[[nodiscard]] int CheckTreeLinks(const CServerItemInfoArray& items, std::string& message);
[[nodiscard]] int CheckTreeLinks(const CSubItemInfoArray& items, std::string& message);

// Whether a name the server gives for an item is one path step: not empty, "." or "..",
// without "/", "\\" or control characters. False with a message that shows the name
// escaped, so that no such name reaches a file system or a host.
[[nodiscard]] bool CheckServerItemName(const std::string& name, std::string& message);

// The local path of an item named by the server inside a local folder: folder + "/" + the
// name's local form (platform/LocalNames.h). An entry an earlier version wrote there under
// the server's raw bytes is renamed to that form first (AdoptEarlierLocalName), so the path
// finds it. 0, or 102 with a message when the name cannot be a local file or folder name,
// the folder is empty, or the name or the path would pass the system's limits (path is then
// left alone).
[[nodiscard]] int JoinLocalItemPath(const std::string& folder, const std::string& name,
                                    std::string& path, std::string& message);

// One item below a project of a tree reply, with the paths it takes on the server and on
// disk.
struct CTreeLocalItem {
    // The item's position in the reply.
    std::int32_t index = 0;
    // A sub-project, which becomes a folder.
    bool project = false;
    std::string serverPath;
    // Empty when the item failed.
    std::string localPath;
    // 0, or 102 when the item's name cannot be a local name.
    int status = 0;
    std::string message;
};

// Every item below the start item, depth first: a project's files, then each sub-project
// followed by what lies below it. Server paths continue projectPath, local paths
// localFolder. An item whose name cannot be a local name is listed with its failure, and
// nothing below such a project is listed. 0, or 12008 when the links do not form a tree
// (nothing is appended then).
[[nodiscard]] int CollectTreeLocalItems(const CServerItemInfoArray& items, std::int32_t start,
                                        const std::string& projectPath,
                                        const std::string& localFolder,
                                        std::vector<CTreeLocalItem>& out, std::string& message);

}  // namespace qst
