/*
 * Pins the path hash and the lock table it feeds. The hash is built as h * 33 + byte in 32 bits,
 * with ASCII letters folded to lower case first. The table turns a hash into a lock by its
 * remainder, so one path in two letter cases has to end on one lock object.
 */
#include "client/foundation/PathLockTable.h"

#include <gtest/gtest.h>

#include <string>

namespace qst {
namespace {

TEST(HashStorePath, KnownValuesAndStripes) {
    struct Case {
        std::string path;
        std::uint32_t hash;
        std::size_t stripe;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"a", 97, 97},
        {"A", 97, 97},
        {"ab", 97 * 33 + 98, (97 * 33 + 98) % 209},
        // Bytes above 0x7F count as negative and are left alone by case folding.
        {std::string("a\x80"), 97 * 33 - 128, 147},
        {std::string("A\xC4"), 97 * 33 - 60, (97 * 33 - 60) % 209},
        // Long paths wrap at 32 bits.
        {"/home/user/work/project/file.txt", 910163707u, 910163707u % 209},
    };
    for (const Case& c : cases) {
        // For "ab" the hash is 97 * 33 + 98 = 3299, and 3299 % 209 gives stripe 164.
        EXPECT_EQ(HashStorePath(c.path), c.hash) << c.path;
        EXPECT_EQ(GetPathLockTable().IndexFor(HashStorePath(c.path)), c.stripe) << c.path;
    }
}

TEST(HashStorePath, CaseVariantsShareALock) {
    CPathLockTable& table = GetPathLockTable();
    EXPECT_EQ(HashStorePath("/Home/User/Work/File.TXT"), HashStorePath("/home/user/work/file.txt"));
    EXPECT_EQ(&table.LockFor(HashStorePath("/W/ReadMe")),
              &table.LockFor(HashStorePath("/w/readme")));
}

TEST(PathLockTable, PicksByRemainder) {
    CPathLockTable& table = GetPathLockTable();
    EXPECT_EQ(table.GetCount(), 209u);
    // Addresses are compared because two callers exclude each other only through the very same
    // object.
    EXPECT_EQ(&table.LockFor(209), &table.LockFor(0));
    EXPECT_EQ(table.IndexFor(208), 208u);
    EXPECT_EQ(table.IndexFor(0xFFFFFFFFFFFFFFFFull), 0xFFFFFFFFFFFFFFFFull % 209);
    EXPECT_NE(&table.LockFor(1), &table.LockFor(2));
    EXPECT_EQ(&GetPathLockTable(), &table);

    // The divisor is the table's own count: 4 % 3 = 1.
    CPathLockTable small(3);
    EXPECT_EQ(&small.LockFor(4), &small.LockFor(1));
}

}  // namespace
}  // namespace qst
