#pragma once

// The in-memory tree of one location that the project compare engine compares: a server
// project, filled from the project-tree cache and the server's replies, or a local folder,
// filled from the disk. The engine adds the location's own record as the root, then the
// children of each node it expands, walks the tree back through GetSubItems, and empties
// it when done. Every node carries a copy of its `CCompareItem`.
//
// Nodes are found by their path exactly as the records carry it (case-sensitive). Every
// operation returns 0 for success and 1 for failure, with a message on failure only; a
// failed call changes nothing.
//
// A record whose path the tree already holds takes over that path in the lookup map (and
// in its parent's children); the earlier node stays owned by the tree until RemoveAll, so
// no map ever refers to a freed node.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/records/CompareRecords.h"

namespace qst {

using CCompareItemArray = std::vector<CCompareItem>;

class DirectoryStruct {
public:
    // Node kinds.
    static constexpr std::int32_t kNodeRoot = 0;
    static constexpr std::int32_t kNodeFolder = 1;
    static constexpr std::int32_t kNodeFile = 2;

    DirectoryStruct() = default;
    ~DirectoryStruct() { RemoveAll(); }
    DirectoryStruct(const DirectoryStruct&) = delete;
    DirectoryStruct& operator=(const DirectoryStruct&) = delete;

    // Empties the tree; a new root can be added afterwards. Always 0.
    int RemoveAll();
    // Makes the root from the record; 1 with "DirectoryStruct Error when adding <path>"
    // when the tree has a root already.
    [[nodiscard]] int AddRoot(const CCompareItem& record, std::string& message);
    // Adds a child below the node of the parent path for every record, in order; an empty
    // array adds nothing. 1 with "Can not find item <path>in DirectoryStruct!" when no node
    // has the parent path.
    [[nodiscard]] int AddSubItems(const std::string& parentPath, const CCompareItemArray& records,
                                  std::string& message);
    // Appends a copy of every child's record of the node to the array, then sorts the
    // whole array (earlier elements too) by name without regard to ASCII case. 1 with
    // "DirectoryStruct Error when finding item <path>" when no node has the path.
    [[nodiscard]] int GetSubItems(const std::string& path, CCompareItemArray& records,
                                  std::string& message) const;
    // A copy of the root's record; 1 with "DirectoryStruct Error when GetRoot!" when the
    // tree is empty.
    [[nodiscard]] int GetRoot(CCompareItem& record, std::string& message) const;
    // The sort order of GetSubItems: <0, 0 or >0 by name without regard to ASCII case; 0
    // when either record is missing.
    static int CompareNodes(const CCompareItem* a, const CCompareItem* b);

private:
    struct DirectoryStructNode {
        std::int32_t kind = kNodeRoot;
        std::string path;
        CCompareItem record;
        // Children by path; the tree owns them.
        std::map<std::string, DirectoryStructNode*> children;
    };

    DirectoryStructNode* MakeNode(std::int32_t kind, const CCompareItem& record);

    // Every node ever made since the last RemoveAll.
    std::vector<std::unique_ptr<DirectoryStructNode>> m_owned;
    // The current node of every path.
    std::map<std::string, DirectoryStructNode*> m_nodes;
    DirectoryStructNode* m_root = nullptr;
};

}  // namespace qst
