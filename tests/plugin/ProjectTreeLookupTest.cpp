// Finding a project's item in a tree, on a small tree kept in memory.

#include "plugin/common/ProjectTreeLookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/plugin/MemoryTreeNodes.h"

namespace qst {
namespace {

// A tree of named nodes; a node's address is its item id.
class MemoryTree : public test::MemoryTreeNodes<IProjectTreeControl> {
public:
    MemoryTree() { m_root.text = "$/"; }

    Node* Root() { return &m_root; }
    Node* Add(Node* parent, const std::string& text) {
        auto node = std::make_unique<Node>();
        node->text = text;
        node->parent = parent;
        parent->children.push_back(std::move(node));
        return parent->children.back().get();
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
