#pragma once

// Test doubles for what the client library reads of the desktop: a project tree in memory
// and the profile folders of one test.

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/TreeView.h"
#include "tests/support/TempDir.h"

namespace qst::test {

// A project tree in memory. The root "$/" is item 1; item ids are never reused, so a test
// can hold one across deletions.
class MemoryProjectTree final : public IEditableProjectTree {
public:
    struct Node {
        std::string text;
        TreeItemId parent = kNoTreeItem;
        std::vector<TreeItemId> children;
        int image = -1;
        int selectedImage = -1;
    };

    MemoryProjectTree() { m_nodes[1] = Node{"$/", kNoTreeItem, {}, 0, 1}; }

    TreeItemId GetRootItem() const override { return 1; }
    TreeItemId GetParentItem(TreeItemId item) const override { return At(item).parent; }
    TreeItemId GetChildItem(TreeItemId item) const override {
        return At(item).children.empty() ? kNoTreeItem : At(item).children.front();
    }
    TreeItemId GetNextSiblingItem(TreeItemId item) const override {
        const Node& node = At(item);
        if (node.parent == kNoTreeItem) {
            return kNoTreeItem;
        }
        const auto& siblings = At(node.parent).children;
        for (std::size_t i = 0; i + 1 < siblings.size(); ++i) {
            if (siblings[i] == item) {
                return siblings[i + 1];
            }
        }
        return kNoTreeItem;
    }
    std::string GetItemText(TreeItemId item) const override { return At(item).text; }
    TreeItemId InsertItem(TreeItemId parent, const std::string& text, int image,
                          int selectedImage) override {
        if (refuseInserts) {
            return kNoTreeItem;
        }
        const TreeItemId id = m_next++;
        m_nodes[id] = Node{text, parent, {}, image, selectedImage};
        m_nodes.at(parent).children.push_back(id);
        return id;
    }
    void Expand(TreeItemId item, int autoRefreshOption) override {
        expanded.push_back(GetProjectPathOfTreeItem(*this, item));
        expandOptions.push_back(autoRefreshOption);
        if (onExpand) {
            onExpand(item);
        }
    }
    void SelectItem(TreeItemId item) override { selected = item; }
    void DeleteItem(TreeItemId item) override {
        while (!At(item).children.empty()) {
            DeleteItem(At(item).children.front());
        }
        std::erase(m_nodes.at(At(item).parent).children, item);
        m_nodes.erase(item);
        ++deleted;
    }
    void SetItemImages(TreeItemId item, int image, int selectedImage) override {
        m_nodes.at(item).image = image;
        m_nodes.at(item).selectedImage = selectedImage;
    }

    const Node& At(TreeItemId item) const { return m_nodes.at(item); }
    // Items in the tree, the root included.
    std::size_t Count() const { return m_nodes.size(); }

    // Every item below the root, depth first: its path and its two images.
    std::vector<std::string> Dump() const {
        std::vector<std::string> lines;
        std::function<void(TreeItemId)> walk = [&](TreeItemId item) {
            for (const TreeItemId child : At(item).children) {
                lines.push_back(GetProjectPathOfTreeItem(*this, child) + " " +
                                std::to_string(At(child).image) + "/" +
                                std::to_string(At(child).selectedImage));
                walk(child);
            }
        };
        walk(GetRootItem());
        return lines;
    }

    bool refuseInserts = false;
    std::vector<std::string> expanded;  // paths of the items expanded, in order
    std::vector<int> expandOptions;     // the "Auto Refresh Option" of each expansion
    TreeItemId selected = kNoTreeItem;
    std::function<void(TreeItemId)> onExpand;
    int deleted = 0;

private:
    std::map<TreeItemId, Node> m_nodes;
    TreeItemId m_next = 2;
};

// Points the profile (caches) and application-data (settings) folders into a folder of the
// test's own for the object's life, and restores the earlier values after.
class ScopedProfileFolders {
public:
    explicit ScopedProfileFolders(const TempDir& dir) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            if (const char* old = std::getenv(name)) {
                m_saved[name] = old;
            }
        }
        setenv("XDG_DATA_HOME", (dir / "profile").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "appdata").c_str(), 1);
    }
    ~ScopedProfileFolders() {
        for (const auto& [name, value] : m_saved) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ScopedProfileFolders(const ScopedProfileFolders&) = delete;
    ScopedProfileFolders& operator=(const ScopedProfileFolders&) = delete;

private:
    std::map<std::string, std::string> m_saved;
};

}  // namespace qst::test
