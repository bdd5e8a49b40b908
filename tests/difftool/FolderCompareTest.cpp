// The folder comparison: the rows of small trees, failures, links and items that cannot be
// read, and generated trees set beside GNU diff -rq.

#include "difftool/engine/FolderCompare.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SystemError.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using test::TempDir;

// The assertion returns from this helper only, so a caller carries on after a failure. mkdir makes
// one level, so a parent must be made before its children, and a path that already exists fails.
void MakeFolder(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// The target is stored as written and is resolved from the folder that holds the link, not from
// the working folder. It need not exist, which is how the dangling links are made.
void MakeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

// A row as "status relative-folder left-name|right-name".
std::string Describe(const CFolderCompareItem& item) {
    // Hex keeps the flags readable as digits: 0x10 is a file, 0x20 a folder, 0x100 left, 0x200
    // right, 0x1000 same, 0x2000 different and 0x4000 unknown. So 2310 is a file on both sides
    // whose contents differ.
    char status[16];
    std::snprintf(status, sizeof status, "%x", item.status);
    // An item at the top of the tree has an empty relative folder, which leaves two spaces in a
    // row, as in "120  lfolder|".
    return std::string(status) + " " + item.relativeFolder + " " + item.left.name + "|" +
           item.right.name;
}

// The rows keep the order of the array, so each comparison with an expected list checks the order
// as well as the contents.
std::vector<std::string> DescribeAll(const CFolderCompareItemArray& items) {
    std::vector<std::string> rows;
    for (const CFolderCompareItem& item : items) {
        rows.push_back(Describe(item));
    }
    return rows;
}

// A failed run is recorded with its message but does not stop the test; the caller then gets
// whatever rows were stored.
CFolderCompareItemArray Compare(const std::string& left, const std::string& right, bool recursive) {
    CFolderCompareItemArray items;
    std::string message;
    EXPECT_TRUE(RunFolderComparison(left, right, recursive, &items, message)) << message;
    return items;
}

// Left and right trees with every kind of row.
class FolderTreeTest : public ::testing::Test {
protected:
    // Both sides first get the same skeleton, then the differences are laid over it. The loop
    // variable is a std::string rather than a character pointer so that the paths can be joined
    // with +.
    void SetUp() override {
        for (const std::string side : {"l", "r"}) {
            MakeFolder(m_dir / side);
            MakeFolder(m_dir / (side + "/sub"));
            MakeFolder(m_dir / (side + "/sub/deeper"));
            m_dir.WriteFile(side + "/same.txt", "same\n");
            m_dir.WriteFile(side + "/sub/s.txt", "s\n");
        }
        m_dir.WriteFile("l/diff.txt", "one\n");
        m_dir.WriteFile("r/diff.txt", "two\n");  // the same size
        // The length is given because a zero byte would otherwise end the literal after "a" and
        // make both files equal. The sizes match and the only difference lies behind the zero, so
        // the comparison has to read past it.
        m_dir.WriteFile("l/bin", std::string("a\0b", 3));
        m_dir.WriteFile("r/bin", std::string("a\0c", 3));
        // The only difference inside the shared subfolders sits two levels down, so the row for it
        // appears only if the recursion goes all the way.
        m_dir.WriteFile("l/sub/deeper/d.txt", "1\n");
        m_dir.WriteFile("r/sub/deeper/d.txt", "22\n");
        m_dir.WriteFile("l/left.txt", "only left\n");
        m_dir.WriteFile("r/right.tar.gz", "only right\n");
        MakeFolder(m_dir / "l/lfolder");
        m_dir.WriteFile("l/lfolder/inside", "never listed\n");
        MakeFolder(m_dir / "r/rfolder");
        // A folder on one side inside a folder on both: without recursion it is hidden behind the
        // row for sub, with recursion it gets its own row with the relative folder "sub".
        MakeFolder(m_dir / "l/sub/lonly");
    }

    TempDir m_dir;
};

TEST_F(FolderTreeTest, RowsWithoutAndWithSubfolders) {
    // Folders come before files, each group by name. The row 320 for sub has neither the same nor
    // the different flag, because nothing was looked at inside it. In the recursive run the
    // contents of sub stand where its row would have been.
    EXPECT_EQ(DescribeAll(Compare(m_dir / "l", m_dir / "r", false)), (std::vector<std::string>{
                                                                         "120  lfolder|",
                                                                         "220  |rfolder",
                                                                         "320  sub|sub",
                                                                         "2310  bin|bin",
                                                                         "2310  diff.txt|diff.txt",
                                                                         "110  left.txt|",
                                                                         "210  |right.tar.gz",
                                                                         "1310  same.txt|same.txt",
                                                                     }));
    // A folder on both sides gives no row of its own when it is descended into; its
    // contents carry its path, and a folder only on one side is never listed.
    EXPECT_EQ(DescribeAll(Compare(m_dir / "l/", m_dir / "r", true)),
              (std::vector<std::string>{
                  "120  lfolder|",
                  "220  |rfolder",
                  "2310 sub/deeper d.txt|d.txt",
                  "120 sub lonly|",
                  "1310 sub s.txt|s.txt",
                  "2310  bin|bin",
                  "2310  diff.txt|diff.txt",
                  "110  left.txt|",
                  "210  |right.tar.gz",
                  "1310  same.txt|same.txt",
              }));
}

TEST_F(FolderTreeTest, EntriesCarrySizesTimesAndAttributes) {
    // 2001-02-03 04:05:06 UTC, and a time before 1900, which is shown as none.
    const timespec times[2] = {{981173106, 0}, {981173106, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (m_dir / "l/left.txt").c_str(), times, 0), 0);
    // One second before the start of 1900, which is -2208988800. A file system may refuse such a
    // time, so the result is kept and the check below is left out in that case.
    const timespec early[2] = {{-2208988801, 0}, {-2208988801, 0}};
    const bool earlyKept = utimensat(AT_FDCWD, (m_dir / "r/right.tar.gz").c_str(), early, 0) == 0;
    // Only the left copy becomes read-only, so the two entries of one row must show different
    // attributes while the contents still compare as the same.
    ASSERT_EQ(chmod((m_dir / "l/same.txt").c_str(), 0444), 0);

    const CFolderCompareItemArray items = Compare(m_dir / "l", m_dir / "r", false);
    // Looks at both names so that rows with one side are found too. When nothing matches it
    // records a failure and returns an empty item, which lets the remaining checks run.
    const auto row = [&](const std::string& name) {
        for (const CFolderCompareItem& item : items) {
            if (item.left.name == name || item.right.name == name) {
                return item;
            }
        }
        ADD_FAILURE() << name;
        return CFolderCompareItem();
    };
    const CFolderCompareItem left = row("left.txt");
    // "only left" and its line end make 10 bytes.
    EXPECT_EQ(left.left.size, 10);
    EXPECT_EQ(left.left.lastWriteTime, 981173106);
    EXPECT_EQ(left.left.attributes, 0x80u);
    // The side that is missing must equal a default entry, so no size, time or attribute may be
    // left over in it.
    EXPECT_EQ(left.right, CFolderEntry());
    if (earlyKept) {
        // Some file systems keep the time only from 1901 on.
        struct stat info {};
        // The time is read back because a file system can accept the call and still store a later
        // time. The expectation follows what was stored: zero below the limit, otherwise the
        // stored time itself.
        ASSERT_EQ(stat((m_dir / "r/right.tar.gz").c_str(), &info), 0);
        EXPECT_EQ(row("right.tar.gz").right.lastWriteTime,
                  info.st_mtime < -2208988800 ? 0 : info.st_mtime);
    }
    const CFolderCompareItem folder = row("sub");
    // A folder has no size of its own and carries -1, which keeps it apart from an empty file with
    // size 0.
    EXPECT_EQ(folder.left.size, -1);
    EXPECT_EQ(folder.right.attributes & 0x10u, 0x10u);
    EXPECT_EQ(row("same.txt").left.attributes, 0x01u);
    EXPECT_EQ(row("same.txt").right.attributes, 0x80u);
}

// The extension is what follows the last dot, without the dot: "a.tar.gz" gives "gz". A leading
// dot counts, so ".profile" gives "profile", while a name with no dot or with one at its end gives
// an empty text.
TEST(FolderCompareItemTest, Extension) {
    struct Case {
        std::uint32_t status;
        const char* left;
        const char* right;
        const char* extension;
    };
    const Case cases[] = {
        {FC_FILE | FC_LEFT, "a.tar.gz", "", "gz"},         {FC_FILE | FC_RIGHT, "", "README", ""},
        {FC_FILE | FC_RIGHT, "", ".profile", "profile"},   {FC_FILE | FC_LEFT, "name.", "", ""},
        {FC_FILE | FC_LEFT | FC_RIGHT, "l.c", "r.h", "h"},  // the right name when on both
    };
    for (const Case& c : cases) {
        CFolderCompareItem item;
        item.status = c.status;
        item.left.name = c.left;
        item.right.name = c.right;
        EXPECT_EQ(item.GetExtension(), c.extension) << c.left << c.right;
    }
}

// Names pair up as the file system tells them apart; the comparison that ignores letter
// case pairs them.
TEST(FolderCompareTest, NamesPairExactly) {
    TempDir dir;
    MakeFolder(dir / "l");
    MakeFolder(dir / "r");
    dir.WriteFile("l/Readme.txt", "x\n");
    dir.WriteFile("r/README.TXT", "x\n");
    // Each name is alone on its side, so there are two rows and no pair. README.TXT comes first
    // because at the second letter the byte for "E" is smaller than the one for "e".
    EXPECT_EQ(DescribeAll(Compare(dir / "l", dir / "r", true)),
              (std::vector<std::string>{"210  |README.TXT", "110  Readme.txt|"}));

    CFolderCompareItemArray items;
    CFolderComparer comparer;
    // Init has to come first, as it gives the comparer the two roots and the array that receives
    // the rows. The comparison then starts at the empty relative path, the top of both trees, and
    // the paired row keeps the spelling of each side.
    ASSERT_TRUE(comparer.Init(dir / "l", dir / "r", true, &items));
    ASSERT_TRUE(CompareFolders("", comparer, false));
    EXPECT_EQ(DescribeAll(items), (std::vector<std::string>{"1310  Readme.txt|README.TXT"}));
}

TEST(FolderCompareTest, RunsThatFail) {
    TempDir dir;
    MakeFolder(dir / "l");
    // Needed for the case that goes through "..": the path l/sub/.. resolves to l only if sub
    // exists.
    MakeFolder(dir / "l/sub");
    MakeFolder(dir / "r");
    dir.WriteFile("file", "x\n");
    MakeLink("l", dir / "link-to-l");
    struct Case {
        const char* name;
        std::string left;
        std::string right;
        bool withArray;
        const char* message;
    };
    // Each case has one thing wrong, so the message shows which check refused the run. The last
    // four name one folder in different spellings, which a plain comparison of the path texts
    // would catch only in the first.
    const Case cases[] = {
        {"missing folder", dir / "missing", dir / "r", true, "The input folder is invalid!"},
        {"a file is no folder", dir / "l", dir / "file", true, "The input folder is invalid!"},
        {"empty path", "", dir / "r", true, "The input folder is invalid!"},
        {"no result array", dir / "l", dir / "r", false, "Out of memory."},
        {"the same path", dir / "l", dir / "l", true, "The same folder is opened!"},
        {"a trailing slash", dir / "l", dir / "l/", true, "The same folder is opened!"},
        {"through a link", dir / "link-to-l", dir / "l", true, "The same folder is opened!"},
        {"through ..", dir / "l/sub/..", dir / "l", true, "The same folder is opened!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The array and the message are new for each case, so a text left by an earlier case
        // cannot satisfy a later one.
        CFolderCompareItemArray items(2);
        std::string message;
        EXPECT_FALSE(
            RunFolderComparison(c.left, c.right, true, c.withArray ? &items : nullptr, message));
        EXPECT_EQ(message, c.message);
    }
    // The same folder: the old rows are gone, no new ones.
    CFolderCompareItemArray items(2);
    std::string message;
    EXPECT_FALSE(RunFolderComparison(dir / "l", dir / "l", true, &items, message));
    EXPECT_TRUE(items.empty());
}

// Links to folders are listed but never followed, so a link back up the tree ends; links to
// files stand for the files; what cannot be read is reported, not called different.
TEST(FolderCompareTest, LinksAndItemsThatCannotBeRead) {
    TempDir dir;
    for (const std::string side : {"l", "r"}) {
        MakeFolder(dir / side);
        MakeFolder(dir / (side + "/real"));
        dir.WriteFile(side + "/real/in.txt", "in\n");
        MakeLink("real", dir / (side + "/linked"));
        // The link points at the folder that contains it, so following it would lead to
        // loop/loop/loop and so on.
        MakeLink(".", dir / (side + "/loop"));
        MakeLink("nowhere", dir / (side + "/dangling"));
        MakeLink("real/in.txt", dir / (side + "/file-link"));
        // Opening a pipe for reading waits until somebody writes to it. Nobody does here, so the
        // test would hang if the comparison opened the pipe like a file.
        ASSERT_EQ(mkfifo((dir / (side + "/pipe")).c_str(), 0600), 0);
    }
    MakeFolder(dir / "l/half");
    MakeLink("real", dir / "r/half");  // a folder on one side, a link on the other
    // The two links point at each other, so resolving either one fails. loop-a has a partner on
    // the right and becomes an unknown pair, 4310; loop-b has none and stays a plain row for the
    // left side, 110.
    MakeLink("loop-a", dir / "l/loop-b");
    MakeLink("loop-b", dir / "l/loop-a");
    dir.WriteFile("r/loop-a", "x\n");

    const CFolderCompareItemArray items = Compare(dir / "l", dir / "r", true);
    // linked, loop and half keep their own rows because they are not entered, while real is
    // entered and shows only its contents. One link is enough to stop the descent: half is a true
    // folder on the left.
    EXPECT_EQ(DescribeAll(items), (std::vector<std::string>{
                                      "320  half|half",
                                      "320  linked|linked",
                                      "320  loop|loop",
                                      "1310 real in.txt|in.txt",
                                      "4310  dangling|dangling",
                                      "1310  file-link|file-link",
                                      "4310  loop-a|loop-a",
                                      "110  loop-b|",
                                      "4310  pipe|pipe",
                                  }));
    // Searches by the left name only, which is enough for the rows asked for here. EXPECT_NE does
    // not stop the lambda, so the end iterator is handled again before it would be dereferenced.
    const auto row = [&](const std::string& name) {
        const auto found =
            std::find_if(items.begin(), items.end(),
                         [&](const CFolderCompareItem& item) { return item.left.name == name; });
        EXPECT_NE(found, items.end()) << name;
        return found == items.end() ? CFolderCompareItem() : *found;
    };
    EXPECT_NE(row("linked").left.attributes & kFolderAttributeSymbolicLink, 0u);
    // The link flag belongs to each entry and not to the row: in half only the right side has it.
    EXPECT_EQ(row("half").left.attributes & kFolderAttributeSymbolicLink, 0u);
    EXPECT_NE(row("half").right.attributes & kFolderAttributeSymbolicLink, 0u);
    // Both sides dangle, and the text names the left path. The same form, reason and then path, is
    // used for the other unreadable items.
    EXPECT_EQ(row("dangling").errorText,
              platform::SystemErrorText(ENOENT) + " File: " + (dir / "l/dangling"));
    EXPECT_EQ(row("loop-a").errorText,
              platform::SystemErrorText(ELOOP) + " File: " + (dir / "l/loop-a"));
    // A pipe gives no system error to quote, so the reason is a sentence of the comparison's own.
    EXPECT_EQ(row("pipe").errorText, "The item is not a regular file. File: " + (dir / "l/pipe"));
    EXPECT_EQ(row("file-link").errorText, "");
}

// Creates a chain of folders below parent, each with a long name, through descriptors, so
// the chain can reach deeper than any path the system accepts.
void MakeDeepChain(const std::string& parent, int levels, const std::string& name) {
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < levels; ++level) {
        // The name is resolved from the open descriptor, so only its own 200 characters count
        // against the system's limits and not the length of the whole chain.
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The parent is closed before the new descriptor is checked, so it is released even when
        // openat fails, and no more than two descriptors are open at once however deep the chain
        // gets.
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    close(fd);
}

// A subfolder that cannot be listed (here: its path is longer than the system takes) gets a
// row that says why, and the rest of the tree is still compared.
TEST(FolderCompareTest, SubfolderThatCannotBeListed) {
    TempDir dir;
    const std::string name(200, 'd');
    for (const std::string side : {"l", "r"}) {
        MakeFolder(dir / side);
        // 22 levels of 200 characters and a slash make 4422 characters, more than the 4096 that
        // Linux accepts for a path, while each name alone is still allowed.
        MakeDeepChain(dir / side, 22, name);
        dir.WriteFile(side + "/z.txt", "after\n");
    }
    const CFolderCompareItemArray items = Compare(dir / "l", dir / "r", true);
    // Removed by rm, which walks by descriptors too.
    test::RunTool({"rm", "-rf", dir / "l", dir / "r"});
    // Stops the test before the rows are indexed. The levels above the failing one are on both
    // sides and were entered, so they add no rows: one remains for the failure and one for z.txt.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].status, FC_FOLDER | FC_LEFT | FC_RIGHT | FC_UNKNOWN);
    // Every level has the same name, so this does not tell at which depth the listing failed.
    EXPECT_EQ(items[0].left.name, name);
    EXPECT_NE(items[0].errorText.find(platform::SystemErrorText(ENAMETOOLONG)), std::string::npos)
        << items[0].errorText;
    EXPECT_EQ(Describe(items[1]), "1310  z.txt|z.txt");
}

// ---- Generated trees beside GNU diff -rq ---------------------------------------------------

class CTreeMaker {
public:
    explicit CTreeMaker(std::mt19937& random) : m_random(random) {}

    // Makes 3 to 8 items per folder, each under one name used for both sides. The ranges of kind
    // are percentages: below 20 equal files, 20 to 34 files of equal size that differ, and so on
    // up to 97 to 99 for dangling links.
    void Build(const std::string& left, const std::string& right, int depth) {
        const int items = 3 + Roll() % 6;
        for (int k = 0; k < items; ++k) {
            const std::string name = Name();
            const std::string l = left + "/" + name;
            const std::string r = right + "/" + name;
            const int kind = Roll();
            if (kind < 20) {
                const std::string text = Text();
                Write(l, text);
                Write(r, text);
            } else if (kind < 35) {
                std::string text = Text() + "x";
                Write(l, text);
                // Only the last byte differs, so neither the size nor the start of the file gives
                // the difference away.
                text.back() = 'y';  // the same size
                Write(r, text);
            } else if (kind < 45) {
                Write(l, Text());
                // A text has 7 or 8 bytes and the addition 6, so the right file has at least 13
                // and is always the larger one, whatever numbers were drawn.
                Write(r, Text() + "longer");
            } else if (kind < 55) {
                std::string bytes = "bin\0\x01\xff" + Text();
                bytes[1] = '\0';
                Write(l, bytes);
                if (Roll() < 50) {
                    // Flips the lowest bit of the final line end, 0x0a to 0x0b, which changes the
                    // contents and keeps the size. About half of these pairs stay equal.
                    bytes.back() ^= 1;
                }
                Write(r, bytes);
            } else if (kind < 63) {
                Write(l, Text());
            } else if (kind < 71) {
                Write(r, Text());
            } else if (kind < 77) {
                MakeFolder(l);
                // The file inside must not show up in either report, since both name only the
                // folder that exists on one side.
                Write(l + "/inside", Text());
            } else if (kind < 83) {
                MakeFolder(r);
            } else if (kind < 93) {
                MakeFolder(l);
                MakeFolder(r);
                // The first call has depth 0, so the folders of up to four calls nest; shared
                // folders made at depth 3 stay empty.
                if (depth < 3) {
                    Build(l, r, depth + 1);
                }
            } else if (kind < 97) {
                // The folder has to exist before the next statement, because FileSide finds the
                // free side by looking for it.
                MakeFolder(Roll() < 50 ? l : r);
                Write(FileSide(l, r), Text());
            } else {
                MakeLink("nowhere", l);
                MakeLink("nowhere", r);
            }
        }
    }

private:
    // Both ends are included, so the values are 0 to 99. Each call advances the shared generator,
    // so adding or moving a call changes all the trees that follow.
    int Roll() { return std::uniform_int_distribution<int>(0, 99)(m_random); }
    // Unique names, some differing from others only in letter case or with extensions.
    std::string Name() {
        static const char* const kStems[] = {"a", "A", "b.txt", "B.TXT", "c.tar.gz", "_d"};
        // The counter follows a stem that does not end in a digit, so no two names from one maker
        // can be equal, even when the stem is drawn again.
        return std::string(kStems[Roll() % std::size(kStems)]) + std::to_string(m_count++);
    }
    std::string Text() { return "text " + std::to_string(Roll()) + "\n"; }
    // The path where the other side's kind goes: only one of them exists yet.
    static std::string FileSide(const std::string& l, const std::string& r) {
        struct stat info {};
        return stat(l.c_str(), &info) == 0 ? r : l;
    }
    void Write(const std::string& path, const std::string& bytes) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    // Held by reference so that the sequence goes on from round to round and each round gets
    // another tree; a copy would build the same one again.
    std::mt19937& m_random;
    int m_count = 0;
};

// Sets, because the two programs list in different orders. They also merge repeats: an item that
// diff cannot read on either side gives two messages but one entry.
struct PeerReport {
    std::set<std::string> lines;   // "Only in", "Files ... differ", "CLASH a b"
    std::set<std::string> errors;  // relative items that could not be read
};

// Path parts joined by "/", empty parts left out.
std::string Join(const std::string& a, const std::string& b) {
    return a.empty() ? b : b.empty() ? a : a + "/" + b;
}

// Our rows in diff -rq's words.
PeerReport OurReport(const CFolderCompareItemArray& items, const std::string& left,
                     const std::string& right) {
    PeerReport report;
    // One-sided rows by relative path: a name on both lists is a folder on one side and a
    // file on the other, which diff reports as one clash.
    std::map<std::string, std::vector<const CFolderCompareItem*>> oneSided;
    for (const CFolderCompareItem& item : items) {
        // A paired row takes the left name for both paths, which holds because this run pairs only
        // names that are exactly equal.
        const bool onLeft = (item.status & FC_LEFT) != 0;
        const std::string& name = onLeft ? item.left.name : item.right.name;
        const std::string relative = Join(item.relativeFolder, name);
        // Tested first because an unreadable pair such as 4310 also has both side flags and no
        // different flag; further down it would be dropped silently.
        if ((item.status & FC_UNKNOWN) != 0) {
            report.errors.insert(relative);
        } else if ((item.status & (FC_LEFT | FC_RIGHT)) != (FC_LEFT | FC_RIGHT)) {
            oneSided[relative].push_back(&item);
        } else if ((item.status & FC_DIFFERENT) != 0) {
            // Pairs that are the same and folders without a result add nothing, as diff -rq says
            // nothing about them either.
            report.lines.insert("Files " + Join(Join(left, item.relativeFolder), name) + " and " +
                                Join(Join(right, item.relativeFolder), name) + " differ");
        }
    }
    for (const auto& [relative, rows] : oneSided) {
        const CFolderCompareItem& item = *rows.front();
        // A name occurs once per folder and side, so two rows under one path must be one from each
        // side.
        if (rows.size() == 2) {
            report.lines.insert("CLASH " + Join(left, relative) + " " + Join(right, relative));
        } else {
            const bool onLeft = (item.status & FC_LEFT) != 0;
            report.lines.insert("Only in " + Join(onLeft ? left : right, item.relativeFolder) +
                                ": " + (onLeft ? item.left.name : item.right.name));
        }
    }
    return report;
}

PeerReport DiffReport(const test::ProgramResult& run, const std::string& left,
                      const std::string& right) {
    PeerReport report;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        const std::size_t whileAt = line.find(" while file ");
        if (line.rfind("File ", 0) == 0 && whileAt != std::string::npos) {
            // 5 is the length of "File " and 12, below, that of " while file ". "File L/a0 is a
            // directory while file R/a0 is a regular file" becomes "CLASH L/a0 R/a0", the same
            // text that OurReport builds.
            const std::string a = line.substr(5, line.find(" is a ") - 5);
            const std::string rest = line.substr(whileAt + 12);
            report.lines.insert("CLASH " + a + " " + rest.substr(0, rest.find(" is a ")));
        } else {
            report.lines.insert(line);
        }
    }
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
        // "diff: <path>: <reason>"
        std::string path = line.substr(6, line.rfind(": ") - 6);
        // Taking off either root turns the messages for L/x and R/x into the same entry x, which
        // is how OurReport names the item.
        for (const std::string& root : {left, right}) {
            if (path.rfind(root + "/", 0) == 0) {
                path = path.substr(root.size() + 1);
            }
        }
        report.errors.insert(path);
    }
    return report;
}

TEST(FolderComparePeerTest, AgreesWithDiffRq) {
    if (!test::HaveTool("diff")) {
        GTEST_SKIP() << "GNU diff is not installed";
    }
    // The fixed seed repeats the same trees with the same standard library; another library may
    // turn the generator's numbers into other values.
    std::mt19937 random(20250114);
    // Ends after the first round that fails, so the output shows the differences of one tree
    // instead of many.
    for (int round = 0; round < 25 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        const std::string left = dir / "L";
        const std::string right = dir / "R";
        MakeFolder(left);
        MakeFolder(right);
        CTreeMaker(random).Build(left, right, 0);
        const test::ProgramResult peer = test::Spawn({"diff", "-rq", left, right});
        // diff exits with 0 for equal trees, 1 for differences and 2 for trouble. 2 is accepted
        // because the dangling links cause it; anything else means that the run itself went wrong.
        ASSERT_TRUE(peer.exitCode == 0 || peer.exitCode == 1 || peer.exitCode == 2) << peer.err;
        const PeerReport theirs = DiffReport(peer, left, right);
        // The roots are passed in the same spelling that diff was given, since the lines are
        // compared as text with the roots in them.
        const PeerReport ours = OurReport(Compare(left, right, true), left, right);
        EXPECT_EQ(ours.lines, theirs.lines);
        EXPECT_EQ(ours.errors, theirs.errors);
    }
}

}  // namespace
}  // namespace qst::difftool
