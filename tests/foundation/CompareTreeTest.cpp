/*
 * Builds small trees in DirectoryStruct and checks the status (0 for success, 1 for failure), the
 * message text and the records handed back. A node is addressed by its full path: AddSubItems
 * hangs records under one such path and GetSubItems lists them. Steps within a test build on the
 * tree left by the steps before, so their order matters, starting with AddRoot.
 */
#include "client/foundation/CompareTree.h"

#include <gtest/gtest.h>

#include <string>

namespace qst {
namespace {

CCompareItem Record(const std::string& name, const std::string& path,
                    std::int32_t kind = kCompareKindFile) {
    CCompareItem item;
    item.name = name;
    item.fullPath = path;
    item.kind = kind;
    return item;
}

// Keeps the array's order and ends each name with a semicolon, so one string comparison checks
// both order and count.
std::string Names(const CCompareItemArray& records) {
    std::string names;
    for (const CCompareItem& record : records) {
        names += record.name + ";";
    }
    return names;
}

TEST(DirectoryStruct, FillsAndWalksTopDown) {
    DirectoryStruct tree;
    std::string message;
    CCompareItem root;
    EXPECT_EQ(tree.GetRoot(root, message), 1);
    EXPECT_EQ(message, "DirectoryStruct Error when GetRoot!");

    ASSERT_EQ(tree.AddRoot(Record("proj", "$/proj", kCompareKindFolder), message), 0);
    // A tree takes one root: the second is refused, and the GetRoot below still finds "$/proj".
    EXPECT_EQ(tree.AddRoot(Record("other", "$/other"), message), 1);
    EXPECT_EQ(message, "DirectoryStruct Error when adding $/other");
    ASSERT_EQ(tree.GetRoot(root, message), 0);
    EXPECT_EQ(root.fullPath, "$/proj");

    ASSERT_EQ(
        tree.AddSubItems("$/proj",
                         {Record("b", "$/proj/b"), Record("A", "$/proj/A", kCompareKindFolder),
                          Record("c", "$/proj/c")},
                         message),
        0);
    ASSERT_EQ(tree.AddSubItems("$/proj/A", {Record("x", "$/proj/A/x")}, message), 0);
    // An empty list for a known path is a success, and the listing below still has its three
    // children.
    EXPECT_EQ(tree.AddSubItems("$/proj", {}, message), 0);

    CCompareItemArray children;
    ASSERT_EQ(tree.GetSubItems("$/proj", children, message), 0);
    EXPECT_EQ(Names(children), "A;b;c;");
    EXPECT_EQ(children[0].kind, kCompareKindFolder);

    // Earlier elements are sorted together with the new ones.
    CCompareItemArray merged{Record("Z", "z"), Record("a0", "a0")};
    ASSERT_EQ(tree.GetSubItems("$/proj/A", merged, message), 0);
    // Byte order would give "Z;a0;x;", so this result needs a comparison that ignores case.
    EXPECT_EQ(Names(merged), "a0;x;Z;");

    CCompareItemArray leaf;
    ASSERT_EQ(tree.GetSubItems("$/proj/c", leaf, message), 0);
    EXPECT_TRUE(leaf.empty());
}

TEST(DirectoryStruct, PathsAreExactAndFailuresChangeNothing) {
    DirectoryStruct tree;
    std::string message;
    ASSERT_EQ(tree.AddRoot(Record("root", "/data/Root"), message), 0);

    EXPECT_EQ(tree.AddSubItems("/data/root", {Record("f", "/data/root/f")}, message), 1);
    EXPECT_EQ(message, "Can not find item /data/rootin DirectoryStruct!");
    CCompareItemArray children{Record("kept", "k")};
    EXPECT_EQ(tree.GetSubItems("/data/root", children, message), 1);
    EXPECT_EQ(message, "DirectoryStruct Error when finding item /data/root");
    // A failed lookup leaves the caller's array as it was.
    EXPECT_EQ(Names(children), "kept;");
    ASSERT_EQ(tree.GetSubItems("/data/Root", children, message), 0);
    // A childless node is a success that adds nothing, so "kept" remains alone.
    EXPECT_EQ(Names(children), "kept;");

    // A null argument compares as equal instead of being dereferenced.
    EXPECT_EQ(DirectoryStruct::CompareNodes(nullptr, &children[0]), 0);
}

TEST(DirectoryStruct, ARecordOfAKnownPathTakesItOverAndEmptyingStartsAgain) {
    DirectoryStruct tree;
    std::string message;
    ASSERT_EQ(tree.AddRoot(Record("r", "/r", kCompareKindFolder), message), 0);
    ASSERT_EQ(tree.AddSubItems("/r", {Record("d", "/r/d", kCompareKindFolder)}, message), 0);
    ASSERT_EQ(tree.AddSubItems("/r/d", {Record("f", "/r/d/f")}, message), 0);
    // The same path again, under another parent: the newer node answers for the path, and
    // the older one stays valid wherever it is still listed.
    ASSERT_EQ(tree.AddSubItems("/r", {Record("d again", "/r/d")}, message), 0);
    ASSERT_EQ(tree.AddSubItems("/r/d", {Record("g", "/r/d/g")}, message), 0);

    CCompareItemArray children;
    ASSERT_EQ(tree.GetSubItems("/r", children, message), 0);
    // Both records had the path "/r/d" under "/r", and only the newer one is listed.
    EXPECT_EQ(Names(children), "d again;");
    children.clear();
    ASSERT_EQ(tree.GetSubItems("/r/d", children, message), 0);
    // "f" was added before the takeover, so it is not among the newer node's children.
    EXPECT_EQ(Names(children), "g;");

    EXPECT_EQ(tree.RemoveAll(), 0);
    CCompareItem root;
    EXPECT_EQ(tree.GetRoot(root, message), 1);
    EXPECT_EQ(tree.GetSubItems("/r", children, message), 1);
    // After RemoveAll a root can be added again, which line by line above was refused while one
    // existed.
    EXPECT_EQ(tree.AddRoot(Record("new", "/new"), message), 0);
    ASSERT_EQ(tree.GetRoot(root, message), 0);
    EXPECT_EQ(root.name, "new");
}

}  // namespace
}  // namespace qst
