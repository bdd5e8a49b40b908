// Finding a project's item in a tree, on a small tree kept in memory.

#include "plugin/common/ProjectTreeLookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qst {
namespace {

// A tree of named nodes; a node's address is its item id.
class MemoryTree : public IProjectTreeControl {
public:
    struct Node {
        std::string text;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    MemoryTree() { m_root.text = "$/"; }

    Node* Root() { return &m_root; }
    Node* Add(Node* parent, const std::string& text) {
        parent->children.push_back(std::make_unique<Node>(Node{text, parent, {}}));
        return parent->children.back().get();
    }

    TreeControlItemId GetFirstChild(TreeControlItemId item) const override {
        const Node* node = static_cast<const Node*>(item);
        return node->children.empty() ? nullptr : node->children.front().get();
    }
    TreeControlItemId GetNextSibling(TreeControlItemId item) const override {
        const Node* node = static_cast<const Node*>(item);
        if (node->parent == nullptr) {
            return nullptr;
        }
        const auto& siblings = node->parent->children;
        for (std::size_t i = 0; i + 1 < siblings.size(); ++i) {
            if (siblings[i].get() == node) {
                return siblings[i + 1].get();
            }
        }
        return nullptr;
    }
    std::string GetItemText(TreeControlItemId item) const override {
        return static_cast<const Node*>(item)->text;
    }

private:
    Node m_root;
};

TEST(FindTreeItemByPath, WalksTheComponentsByExactText) {
    MemoryTree tree;
    MemoryTree::Node* root = tree.Root();
    MemoryTree::Node* alpha = tree.Add(root, "Alpha");
    MemoryTree::Node* beta = tree.Add(root, "Beta");
    tree.Add(alpha, "One");
    MemoryTree::Node* alphaTwo = tree.Add(alpha, "Two");
    MemoryTree::Node* betaTwo = tree.Add(beta, "Two");
    MemoryTree::Node* deep = tree.Add(betaTwo, "Deep Name");

    struct Case {
        std::string path;
        TreeControlItemId item;
    };
    const Case cases[] = {
        {"$/", root},
        {"$/Alpha", alpha},
        {"$/Beta", beta},
        {"$/Alpha/Two", alphaTwo},
        {"$/Beta/Two", betaTwo},  // the same name under another parent
        {"$/Beta/Two/Deep Name", deep},
        {"$/alpha", nullptr},  // case counts
        {"$/Alpha/Three", nullptr},
        {"$/Gamma/Two", nullptr},
        {"$/Alpha//Two", nullptr},
        {"$/Alpha/", nullptr},
        {"Alpha", nullptr},
        {"", nullptr},
        {"$", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CProjectTreeHelper::FindTreeItemByPath(c.path, root, tree), c.item)
            << '"' << c.path << '"';
    }
    EXPECT_EQ(CProjectTreeHelper::FindTreeItemByPath("$/", nullptr, tree), nullptr);
}

}  // namespace
}  // namespace qst
