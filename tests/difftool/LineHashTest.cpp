// Line hashing under the ignore options, the text check behind equal hashes, the digest
// shortcut for identical files, and the two-file compare entry against GNU diff.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/StatusCodes.h"
#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/DynamicTextBuffer.h"
#include "difftool/engine/LineHash.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using test::TempDir;

TextLine Line(std::u16string chars) {
    CDynamicTextBuffer buffer;
    buffer.Init(kLineEndKeep);
    buffer.InsertLine(chars);
    return buffer.GetLine(0);
}

CompareOptions Options(const std::string& flags) {
    CompareOptions options;
    options.ignoreEol = flags.find('e') != std::string::npos;
    options.ignoreCase = flags.find('c') != std::string::npos;
    options.ignoreWhiteSpace = flags.find('w') != std::string::npos;
    options.ignoreTabstop = flags.find('t') != std::string::npos;
    return options;
}

TEST(LineHashTest, HashIsTimes33PlusEachUnit) {
    EXPECT_EQ(HashLine(Line(u"\r\n"), Options("")), 439u);
    EXPECT_EQ(HashLine(Line(u"\r\n"), Options("e")), 0u);
    EXPECT_EQ(HashLine(Line(u""), Options("")), 0u);
    EXPECT_EQ(HashLine(Line(u"ab"), Options("")), 97u * 33 + 98);
    // A NUL is hashed like any character: the text after it still counts.
    EXPECT_NE(HashLine(Line(std::u16string(u"a\0b", 3)), Options("")),
              HashLine(Line(std::u16string(u"a\0c", 3)), Options("")));

    CDynamicTextBuffer buffer;
    buffer.Init(kLineEndKeep);
    buffer.InsertLine(u"x\n");
    buffer.InsertLine(u"\r\n");
    std::vector<std::uint32_t> hashes;
    HashBufferLines(buffer, Options(""), hashes);
    EXPECT_EQ(hashes, (std::vector<std::uint32_t>{120u * 33 + 10, 439u}));
}

TEST(LineHashTest, IgnoreOptionsDecideWhichLinesAreEqual) {
    struct Case {
        std::u16string a;
        std::u16string b;
        const char* options;
        bool equal;
    };
    const Case cases[] = {
        {u"text\r\n", u"text\n", "", false},
        {u"text\r\n", u"text\n", "e", true},
        {u"text\r", u"text", "e", true},
        {u"last", u"last\n", "", false},
        {u"a b\n", u"ab\n", "w", true},
        {u"a\tb\n", u"ab\n", "w", false},
        {u"a\tb\n", u"ab\n", "wt", true},
        {u"a\tb\n", u"a b\n", "t", false},
        {u" \t \n", u"\n", "wt", true},
        {u"Hello\n", u"hELLO\n", "c", true},
        {u"Hello\n", u"hELLO\n", "", false},
        // Only A-Z fold; white space other than space and tab stays.
        {u"\u00C9\n", u"\u00E9\n", "c", false},
        {u"a\fb\n", u"ab\n", "wt", false},
        {u"A b\r\n", u"ab\n", "cwe", true},
    };
    for (const Case& c : cases) {
        const CompareOptions options = Options(c.options);
        const TextLine a = Line(c.a);
        const TextLine b = Line(c.b);
        EXPECT_EQ(LinesEqual(a, b, options), c.equal) << c.options;
        if (c.equal) {
            EXPECT_EQ(HashLine(a, options), HashLine(b, options)) << c.options;
        }
    }
}

// "B0" and "AQ" hash alike (66 * 33 + 48 = 65 * 33 + 81); a collision must not hide an edit.
TEST(LineHashTest, EqualHashesAreConfirmedByText) {
    const TextLine b0 = Line(u"B0\n");
    const TextLine aq = Line(u"AQ\n");
    ASSERT_EQ(HashLine(b0, Options("")), HashLine(aq, Options("")));
    EXPECT_FALSE(LinesEqual(b0, aq, Options("")));

    TempDir dir;
    CDynamicTextBuffer left(dir.WriteFile("left", "x\nB0\ny\nB0\n"));
    CDynamicTextBuffer right(dir.WriteFile("right", "x\nAQ\ny\nB0\n"));
    test::LoadBuffer(left, left.GetPath());
    test::LoadBuffer(right, right.GetPath());
    for (const bool useMyers : {true, false}) {
        CDiffHunkArray hunks;
        bool identical = true;
        std::string message;
        ASSERT_TRUE(hunks.CompareTwoFiles(left, right, Options(""), identical, message, useMyers));
        EXPECT_FALSE(identical);
        EXPECT_EQ(test::HunkChangedLines(hunks), 2) << "myers " << useMyers;
    }
}

TEST(ClassifyLinesTest, KeysAreEqualExactlyWhenLinesAre) {
    CDynamicTextBuffer a;
    CDynamicTextBuffer b;
    a.Init(kLineEndKeep);
    b.Init(kLineEndKeep);
    for (const char16_t* text : {u"B0\n", u"x\n", u"AQ\n", u"X\r\n"}) {
        a.InsertLine(text);
    }
    for (const char16_t* text : {u"AQ\n", u"x\n", u"q\n"}) {
        b.InsertLine(text);
    }
    const CompareOptions options = Options("ce");
    std::vector<std::uint32_t> hashesA;
    std::vector<std::uint32_t> hashesB;
    HashBufferLines(a, options, hashesA);
    HashBufferLines(b, options, hashesB);
    std::vector<std::uint32_t> keysA;
    std::vector<std::uint32_t> keysB;
    const std::uint32_t classes = ClassifyLines(a, hashesA, b, hashesB, options, keysA, keysB);
    // Classes: {B0}, {x, X}, {AQ}, {q}.
    EXPECT_EQ(classes, 4u);
    EXPECT_EQ(keysA, (std::vector<std::uint32_t>{0, 1, 2, 1}));
    EXPECT_EQ(keysB, (std::vector<std::uint32_t>{2, 1, 3}));
}

// The comparison classifies without hash arrays and with a hash of its own: the keys must be
// those of the hash arrays, under every kind of option.
TEST(ClassifyLinesTest, ClassifyingBuffersGivesTheSameKeys) {
    std::mt19937 random(8);
    const std::u16string pieces[] = {u"a",     u"A", u" ", u"\t", u"}", u"long line of text ",
                                     u"\u00E9"};
    const std::u16string ends[] = {u"\n", u"\r\n", u"\r", u""};
    const auto fill = [&](CDynamicTextBuffer& buffer, int lines) {
        buffer.Init(kLineEndKeep);
        for (int i = 0; i < lines; ++i) {
            std::u16string text;
            for (int n = static_cast<int>(random() % 6); n > 0; --n) {
                text += pieces[random() % std::size(pieces)];
            }
            buffer.InsertLine(text + ends[random() % (i + 1 < lines ? 3 : 4)]);
        }
    };
    for (const char* flags : {"", "e", "c", "w", "t", "cewt"}) {
        SCOPED_TRACE(flags);
        CDynamicTextBuffer a;
        CDynamicTextBuffer b;
        fill(a, 300);
        fill(b, 250);
        const CompareOptions options = Options(flags);
        std::vector<std::uint32_t> hashesA;
        std::vector<std::uint32_t> hashesB;
        HashBufferLines(a, options, hashesA);
        HashBufferLines(b, options, hashesB);
        std::vector<std::uint32_t> keysA;
        std::vector<std::uint32_t> keysB;
        const std::uint32_t classes = ClassifyLines(a, hashesA, b, hashesB, options, keysA, keysB);
        std::vector<std::uint32_t> fusedA;
        std::vector<std::uint32_t> fusedB;
        EXPECT_EQ(ClassifyBufferLines(a, b, options, fusedA, fusedB), classes);
        EXPECT_EQ(fusedA, keysA);
        EXPECT_EQ(fusedB, keysB);
    }
}

class CompareTwoFilesTest : public ::testing::Test {
protected:
    void Load(const std::string& leftBytes, const std::string& rightBytes) {
        m_left.SetPath(m_dir.WriteFile("left.txt", leftBytes));
        m_right.SetPath(m_dir.WriteFile("right.txt", rightBytes));
        test::LoadBuffer(m_left, m_left.GetPath());
        test::LoadBuffer(m_right, m_right.GetPath());
    }
    bool Compare(const CompareOptions& options) {
        m_hunks.clear();
        return m_hunks.CompareTwoFiles(m_left, m_right, options, m_identical, m_message, true);
    }

    TempDir m_dir;
    CDynamicTextBuffer m_left;
    CDynamicTextBuffer m_right;
    CDiffHunkArray m_hunks;
    bool m_identical = false;
    std::string m_message;
};

TEST_F(CompareTwoFilesTest, IdenticalBytesNeedNoLineWork) {
    Load("same\ntext\n", "same\ntext\n");
    EXPECT_TRUE(Compare(Options("")));
    EXPECT_TRUE(m_identical);
    EXPECT_EQ(m_message, "The selected files are identical!");
    EXPECT_TRUE(m_hunks.empty());
}

TEST_F(CompareTwoFilesTest, CaseOnlyDifferencesVanishUnderIgnoreCase) {
    Load("Alpha\nbeta\n", "alpha\nBETA\n");
    ASSERT_TRUE(Compare(Options("")));
    EXPECT_FALSE(m_identical);
    EXPECT_EQ(test::HunkChangedLines(m_hunks), 4);
    ASSERT_TRUE(Compare(Options("c")));
    EXPECT_FALSE(m_identical);
    EXPECT_EQ(test::HunkChangedLines(m_hunks), 0);
}

TEST_F(CompareTwoFilesTest, RefusesToCompareAFileWithItself) {
    Load("a\n", "b\n");
    CDynamicTextBuffer again(m_left.GetPath());
    test::LoadBuffer(again, m_left.GetPath());
    // The same file by the same path, by another spelling and by a second link.
    const std::string spelled = m_dir.Path() + "/./left.txt";
    const std::string linked = m_dir / "link.txt";
    ASSERT_EQ(link(m_left.GetPath().c_str(), linked.c_str()), 0);
    for (const std::string& path : {m_left.GetPath(), spelled, linked}) {
        again.SetPath(path);
        bool identical = true;
        std::string message;
        CDiffHunkArray hunks;
        EXPECT_FALSE(hunks.CompareTwoFiles(m_left, again, Options(""), identical, message, true));
        EXPECT_EQ(message, "The same file is opened!");
        EXPECT_FALSE(identical);
    }
    // Letter case makes another file here.
    const std::string upper = m_dir.WriteFile("LEFT.txt", "a\n");
    again.SetPath(upper);
    EXPECT_FALSE(IsSameFile(m_left.GetPath(), upper));
}

TEST_F(CompareTwoFilesTest, MissingFileFailsWithTheStoreText) {
    Load("a\n", "b\n");
    const std::string missing = m_dir / "gone.txt";
    m_right.SetPath(missing);
    EXPECT_FALSE(Compare(Options("")));
    EXPECT_EQ(m_message, "The system cannot find the file specified File: " + missing);
}

TEST(FileDigestTest, Md4OfTheFileBytes) {
    TempDir dir;
    const test::Bytes bytes = test::RandomBytes(200000, 9);
    const std::string path = dir.WriteFile("f", std::string(bytes.begin(), bytes.end()));
    Digest expected{};
    ComputeMD4Digest(expected, bytes.data(), bytes.size());
    Digest digest{};
    FileDigestMD4(path, digest);
    EXPECT_EQ(digest, expected);
}

// A file whose content ends before its reported length (the state of a file shortened
// while it is digested) fails with 113 instead of being read forever.
TEST(FileDigestTest, FileShorterThanItsLengthFails) {
    const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (access(path.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no short sysfs file here";
    }
    const std::uint64_t budget = StoreGetMemoryBudget();
    // Both ways a file is read: from a memory image and, with no budget, from the disk.
    for (const std::uint64_t limit : {budget, std::uint64_t{0}}) {
        StoreSetMemoryBudget(limit);
        Digest digest{};
        try {
            FileDigestMD4(path, digest);
            ADD_FAILURE() << "no error";
        } catch (const CQTException& e) {
            EXPECT_EQ(e.GetCode(), kStatusEndOfFile);
        }
        bool identical = true;
        std::string message;
        EXPECT_FALSE(FilesIdentical(path, path, identical, message));
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(StoreHasImage(path));
    }
    StoreSetMemoryBudget(budget);
}

TEST(FilesIdenticalTest, DropsOnlyTheImagesItBroughtIntoTheStore) {
    TempDir dir;
    const std::string held = dir.WriteFile("held", "same\n");
    const std::string other = dir.WriteFile("other", "same\n");
    {
        CCachedFile file;
        StoreOpenFile(held, kModeRead | kShareDenyNone, file);
    }
    ASSERT_TRUE(StoreHasImage(held));
    bool identical = false;
    std::string message;
    ASSERT_TRUE(FilesIdentical(held, other, identical, message));
    EXPECT_TRUE(identical);
    EXPECT_TRUE(StoreHasImage(held));
    EXPECT_FALSE(StoreHasImage(other));
    StoreDiscardFile(held);
}

// The ignore options against GNU diff's: -i for IgnoreCase, -w for IgnoreWhiteSpace with
// IgnoreTabstop (on text whose only white space is spaces, tabs and line ends), and
// --strip-trailing-cr for IgnoreEOL (on text ended by CR LF and LF, no lone CR). The
// number of changed lines must be GNU diff's minimal number.
TEST(IgnoreOptionsPeerTest, AgreeWithGnuDiff) {
    if (!test::HaveTool("diff")) {
        GTEST_SKIP() << "GNU diff is not installed";
    }
    struct Mode {
        const char* options;
        std::vector<std::string> gnu;
    };
    // -w also takes the CR of a CR LF line end for white space, as IgnoreEOL does.
    const Mode modes[] = {
        {"", {}},
        {"c", {"-i"}},
        {"e", {"--strip-trailing-cr"}},
        {"wte", {"-w"}},
        {"cwte", {"-i", "-w", "--strip-trailing-cr"}},
    };
    // Variants of a line that one option or another makes equal.
    const auto variant = [](std::mt19937& random, const std::string& line) {
        std::string out;
        std::uniform_int_distribution<int> roll(0, 9);
        for (const char c : line) {
            const int r = roll(random);
            if (r == 0) {
                out += ' ';
            } else if (r == 1) {
                out += '\t';
            }
            out += r == 2 && std::isalpha(static_cast<unsigned char>(c))
                       ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                       : c;
        }
        return out;
    };
    std::mt19937 random(23);
    TempDir dir;
    for (int round = 0; round < 40; ++round) {
        const std::vector<std::string> base = test::RandomCodeLines(random, 60);
        const std::vector<std::string> edited = test::MutateLines(random, base, 6);
        std::string left;
        std::string right;
        std::uniform_int_distribution<int> crlf(0, 3);
        for (const std::string& line : base) {
            left += line.substr(0, line.size() - 1) + (crlf(random) == 0 ? "\r\n" : "\n");
        }
        for (const std::string& line : edited) {
            right += variant(random, line.substr(0, line.size() - 1)) +
                     (crlf(random) == 0 ? "\r\n" : "\n");
        }
        const std::string pathA = dir.WriteFile("a" + std::to_string(round), left);
        const std::string pathB = dir.WriteFile("b" + std::to_string(round), right);
        CDynamicTextBuffer a(pathA);
        CDynamicTextBuffer b(pathB);
        test::LoadBuffer(a, pathA);
        test::LoadBuffer(b, pathB);
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string("round ") + std::to_string(round) + " options " +
                         mode.options);
            CDiffHunkArray hunks;
            bool identical = false;
            std::string message;
            ASSERT_TRUE(
                hunks.CompareTwoFiles(a, b, Options(mode.options), identical, message, true));
            EXPECT_EQ(test::HunkChangedLines(hunks),
                      test::GnuDiffChangedLines(pathA, pathB, mode.gnu));
        }
    }
}

}  // namespace
}  // namespace qst::difftool

namespace qst::difftool {
namespace {

// A line keeps ASCII characters as bytes when loaded and as UTF-16 units when made or
// edited: lines with the same characters share their class either way, under every option.
TEST(ClassifyLinesTest, LinesOfEitherKindClassTogether) {
    std::mt19937 random(12);
    const std::u16string pieces[] = {u"a", u"A", u" ", u"\t", u"}", u"words of a line ", u"\u00E9"};
    // No lone CR: one before a line that is only an LF would load as one CR LF.
    const std::u16string ends[] = {u"\n", u"\r\n"};
    std::vector<std::u16string> texts;
    for (int i = 0; i < 400; ++i) {
        std::u16string text;
        for (int n = static_cast<int>(random() % 5); n > 0; --n) {
            text += pieces[random() % std::size(pieces)];
        }
        texts.push_back(text + ends[random() % std::size(ends)]);
    }
    CDynamicTextBuffer made;
    made.Init(kLineEndKeep);
    std::string bytes;
    for (const std::u16string& text : texts) {
        made.InsertLine(text);
        AppendUtf16AsUtf8(text, bytes);
    }
    TempDir dir;
    CDynamicTextBuffer loaded(dir.WriteFile("loaded", bytes));
    test::LoadBuffer(loaded, loaded.GetPath());
    // Both kinds are there: ASCII lines loaded as bytes, the others as units.
    int asciiLines = 0;
    for (int row = 0; row < loaded.GetLineCount(); ++row) {
        asciiLines += loaded.GetLine(row).chars.IsAscii() ? 1 : 0;
    }
    ASSERT_GT(asciiLines, 50);
    ASSERT_LT(asciiLines, 350);
    for (const char* flags : {"", "e", "c", "w", "t", "cewt"}) {
        SCOPED_TRACE(flags);
        std::vector<std::uint32_t> keysMade;
        std::vector<std::uint32_t> keysLoaded;
        ClassifyBufferLines(made, loaded, Options(flags), keysMade, keysLoaded);
        // The loaded buffer ends with an empty line after the last line end.
        ASSERT_EQ(keysLoaded.size(), keysMade.size() + 1);
        for (std::size_t i = 0; i < keysMade.size(); ++i) {
            EXPECT_EQ(keysLoaded[i], keysMade[i]) << i;
        }
    }
}

}  // namespace
}  // namespace qst::difftool

namespace qst::difftool {
namespace {

// One object answers for several pairs among a few files (digesting each once), as
// FilesIdentical answers for each pair alone, and drops only the images it brought in.
TEST(FilesIdenticalTest, SeveralPairsAnswerAsEachPairAlone) {
    TempDir dir;
    const std::string first = dir.WriteFile("first", "same bytes\n");
    const std::string copy = dir.WriteFile("copy", "same bytes\n");
    const std::string sameSize = dir.WriteFile("same-size", "other byte\n");
    const std::string longer = dir.WriteFile("longer", "same bytes, more\n");
    // As long a name as "copy", other bytes of the same size.
    const std::string held = dir.WriteFile("held", "other byte\n");
    {
        CCachedFile file;
        StoreOpenFile(held, kModeRead | kShareDenyNone, file);
    }
    const std::pair<std::string, std::string> pairs[] = {
        {first, copy},    {first, sameSize},   {copy, sameSize}, {sameSize, first},
        {first, longer},  {held, first},       {copy, held},     {held, sameSize},
        {longer, longer}, {sameSize, sameSize}};
    {
        CFileIdentity files;
        for (const auto& [a, b] : pairs) {
            SCOPED_TRACE(a + " " + b);
            bool together = false;
            bool alone = false;
            std::string message;
            ASSERT_TRUE(files.Identical(a, b, together, message)) << message;
            ASSERT_TRUE(FilesIdentical(a, b, alone, message)) << message;
            EXPECT_EQ(together, alone);
        }
        bool identical = true;
        std::string message;
        EXPECT_FALSE(files.Identical(first, dir / "missing", identical, message));
        EXPECT_FALSE(identical);
        EXPECT_FALSE(message.empty());
    }
    EXPECT_TRUE(StoreHasImage(held));
    for (const std::string& path : {first, copy, sameSize, longer}) {
        EXPECT_FALSE(StoreHasImage(path)) << path;
    }
    StoreDiscardFile(held);
}

}  // namespace
}  // namespace qst::difftool
