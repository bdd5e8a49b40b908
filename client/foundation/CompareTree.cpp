/*
 * Stores compare records as nodes that are owned in one list and reached through a map from path
 * to node. The root has to be added first, because children can only be attached below a path the
 * map already holds. Reading goes the same way: a path leads to its node, whose children's records
 * are copied out and sorted by name.
 */
#include "client/foundation/CompareTree.h"

#include <algorithm>

#include "client/foundation/ProjectTreeCache.h"

namespace qst {

// The plain pointers are dropped before the nodes they refer to are freed.
int DirectoryStruct::RemoveAll() {
    m_root = nullptr;
    m_nodes.clear();
    m_owned.clear();
    return 0;
}

DirectoryStruct::DirectoryStructNode* DirectoryStruct::MakeNode(std::int32_t kind,
                                                                const CCompareItem& record) {
    auto node = std::make_unique<DirectoryStructNode>();
    node->kind = kind;
    node->path = record.fullPath;
    node->record = record;
    // Growing the vector moves only the owning pointers, not the nodes, so node addresses held in
    // the maps stay valid.
    m_owned.push_back(std::move(node));
    return m_owned.back().get();
}

int DirectoryStruct::AddRoot(const CCompareItem& record, std::string& message) {
    if (m_root != nullptr) {
        message = "DirectoryStruct Error when adding " + record.fullPath;
        return 1;
    }
    m_root = MakeNode(kNodeRoot, record);
    m_nodes[record.fullPath] = m_root;
    return 0;
}

int DirectoryStruct::AddSubItems(const std::string& parentPath, const CCompareItemArray& records,
                                 std::string& message) {
    const auto found = m_nodes.find(parentPath);
    if (found == m_nodes.end()) {
        message = "Can not find item " + parentPath + "in DirectoryStruct!";
        return 1;
    }
    // Looked up once for the whole batch. A record that carries the parent's own path would
    // replace the map entry, but later records still go below this node.
    DirectoryStructNode* parent = found->second;
    for (const CCompareItem& record : records) {
        DirectoryStructNode* node =
            MakeNode(record.kind == kCompareKindFolder ? kNodeFolder : kNodeFile, record);
        m_nodes[record.fullPath] = node;
        parent->children[record.fullPath] = node;
    }
    return 0;
}

int DirectoryStruct::GetSubItems(const std::string& path, CCompareItemArray& records,
                                 std::string& message) const {
    const auto found = m_nodes.find(path);
    if (found == m_nodes.end()) {
        message = "DirectoryStruct Error when finding item " + path;
        return 1;
    }
    for (const auto& [childPath, child] : found->second->children) {
        records.push_back(child->record);
    }
    // Names that compare equal keep their order: records already in the array come first, then the
    // children in path order, as the map yields them.
    std::stable_sort(
        records.begin(), records.end(),
        [](const CCompareItem& a, const CCompareItem& b) { return CompareNodes(&a, &b) < 0; });
    return 0;
}

int DirectoryStruct::GetRoot(CCompareItem& record, std::string& message) const {
    if (m_root == nullptr) {
        message = "DirectoryStruct Error when GetRoot!";
        return 1;
    }
    record = m_root->record;
    return 0;
}

int DirectoryStruct::CompareNodes(const CCompareItem* a, const CCompareItem* b) {
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    return CompareProjectNames(a->name, b->name);
}

}  // namespace qst
