// The line store: loading and saving files byte for byte, line ends, line ids, placeholder
// lines and the real-line map.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <random>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "difftool/engine/DynamicTextBuffer.h"
#include "difftool/engine/TextEncoding.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using namespace std::string_literals;
using test::TempDir;

std::vector<std::u16string> Texts(const CDynamicTextBuffer& buffer) {
    std::vector<std::u16string> texts;
    for (int i = 0; i < buffer.GetLineCount(); ++i) {
        texts.emplace_back(buffer.GetLine(i).Text());
    }
    return texts;
}

std::vector<int> LineEndLengths(const CDynamicTextBuffer& buffer) {
    std::vector<int> lengths;
    for (int i = 0; i < buffer.GetLineCount(); ++i) {
        lengths.push_back(buffer.GetLine(i).lineEndLength);
    }
    return lengths;
}

// A buffer made of lines in memory (each text with its own line end).
void Fill(CDynamicTextBuffer& buffer, const std::vector<std::u16string>& lines) {
    buffer.Init(kLineEndKeep);
    for (const std::u16string& line : lines) {
        buffer.InsertLine(line);
    }
}

TEST(LineStoreTest, LoadSplitsLinesAndDecidesTheLineEndMode) {
    struct Case {
        std::string bytes;
        std::vector<std::u16string> texts;
        std::vector<int> lineEnds;
        int mode;
        LineBreaks breaks = LineBreaks::everyEnd;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {u"a", u"b", u""}, {2, 2, 0}, kLineEndDos},
        {"a\nb", {u"a", u"b"}, {1, 0}, kLineEndUnix},
        {"1\r\n2\r\n3\n4\n5\r6\r7\r",
         {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u""},
         {2, 2, 1, 1, 1, 1, 1, 0},
         kLineEndMac},
        {"1\r\n2\n", {u"1", u"2", u""}, {2, 1, 0}, kLineEndDos},
        {"1\n2\n3\r", {u"1", u"2", u"3", u""}, {1, 1, 1, 0}, kLineEndUnix},
        {"no line end", {u"no line end"}, {0}, kLineEndDos},
        {"", {u""}, {0}, kLineEndDos},
        // Lines that end at LF only: a CR inside a line is neither a line end nor counted
        // as one.
        {"1\r2\r3\n4\r\n", {u"1\r2\r3", u"4", u""}, {1, 2, 0}, kLineEndDos, LineBreaks::atLf},
        {"a\rb\r\rc\n", {u"a\rb\r\rc", u""}, {1, 0}, kLineEndUnix, LineBreaks::atLf},
        {"a\rb\r", {u"a", u"b", u""}, {1, 1, 0}, kLineEndMac, LineBreaks::atLf},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        CDynamicTextBuffer buffer(dir.WriteFile("f", c.bytes));
        std::string error;
        ASSERT_TRUE(buffer.LoadFile(error, c.breaks)) << error;
        EXPECT_EQ(Texts(buffer), c.texts);
        EXPECT_EQ(LineEndLengths(buffer), c.lineEnds);
        EXPECT_EQ(buffer.GetLineEndMode(), c.mode);
        EXPECT_TRUE(buffer.IsReady());
        EXPECT_TRUE(buffer.GetReadOnly());
        // Ids run in line order and the id sequence lists them.
        for (int i = 0; i < buffer.GetLineCount(); ++i) {
            EXPECT_EQ(buffer.GetLineId(i), i);
        }
        EXPECT_EQ(buffer.GetNextLineId(), buffer.GetLineCount());
    }
}

// Lines that end at LF only, as a merge reads them: a CR before an LF ends the line with it,
// any other CR is a character of the line, and a text without any LF ends its lines at its
// CRs. The loader's reader, which looks for line ends sixty-four bytes at a time, the reader
// of one line at a time and the reader of UCS-2 text all split random texts so, and the
// lines save back to the same bytes.
TEST(LineStoreTest, LinesEndingAtLfOnlyFromEveryReader) {
    // The pieces of the text, each up to and including its line end; the last (maybe empty)
    // has none.
    const auto expected = [](const std::u16string& text) {
        const bool lf = text.find(u'\n') != std::u16string::npos;
        std::vector<std::u16string> lines(1);
        for (const char16_t c : text) {
            lines.back().push_back(c);
            if (c == u'\n' || (c == u'\r' && !lf)) {
                lines.emplace_back();
            }
        }
        return lines;
    };
    const auto ucs2 = [](const std::u16string& text) {
        std::string bytes = "\xFF\xFE";
        for (const char16_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        return bytes;
    };
    const auto utf8 = [](const std::u16string& text) {
        std::string bytes;
        AppendUtf16AsUtf8(text, bytes);
        return bytes;
    };
    std::mt19937 random(41);
    TempDir dir;
    for (int round = 0; round < 200; ++round) {
        // Now and then no LF at all; characters beyond ASCII in some lines.
        const std::u16string alphabet = round % 5 == 0 ? u"ab\r\r " : u"ab\r\n\n\u00E9 ";
        std::u16string text;
        const int length = std::uniform_int_distribution<int>(0, 300)(random);
        for (int i = 0; i < length; ++i) {
            text.push_back(alphabet[std::uniform_int_distribution<std::size_t>(
                0, alphabet.size() - 1)(random)]);
        }
        const std::vector<std::u16string> lines = expected(text);
        for (const bool units : {false, true}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (units ? ", UCS-2" : ""));
            const std::string bytes = units ? ucs2(text) : utf8(text);
            CDynamicTextBuffer buffer(dir.WriteFile("in", bytes));
            std::string error;
            ASSERT_TRUE(buffer.LoadFile(error, LineBreaks::atLf)) << error;
            EXPECT_EQ(test::AllLines(buffer), lines);
            // Every piece but the last ends with its line end.
            for (int row = 0; row + 1 < buffer.GetLineCount(); ++row) {
                EXPECT_EQ(buffer.GetLine(row).lineEndLength,
                          buffer.GetLine(row).chars.view().ends_with(u"\r\n") ? 2 : 1);
            }
            EXPECT_EQ(buffer.GetLine(buffer.GetLineCount() - 1).lineEndLength, 0);
            buffer.SetLineEndMode(kLineEndKeep);
            ASSERT_TRUE(buffer.SaveToFile(dir / "out", error)) << error;
            EXPECT_EQ(test::ReadFile(dir / "out"), bytes);

            CCusMemFile file;
            file.SetLineBreaks(LineBreaks::atLf);
            ASSERT_TRUE(file.OpenForRead(dir / "in"));
            if (!file.DetectEncoding()) {
                file.SetCodePage(kCodePageUtf8);
            }
            std::vector<std::u16string> read;
            std::u16string lineText;
            std::u16string lineEnd;
            for (bool more = true; more;) {
                more = file.ReadString(lineText, lineEnd) && !lineEnd.empty();
                read.push_back(lineText + lineEnd);
            }
            EXPECT_EQ(read, lines);
        }
    }
}

TEST(LineStoreTest, FileWithoutMarkIsUtf8WhenValidElseWindows1252) {
    TempDir dir;
    CDynamicTextBuffer utf8(dir.WriteFile("u", "caf\xC3\xA9\n"));
    CDynamicTextBuffer ansi(dir.WriteFile("a", "caf\xE9\n"));
    std::string error;
    ASSERT_TRUE(utf8.LoadFile(error));
    ASSERT_TRUE(ansi.LoadFile(error));
    for (CDynamicTextBuffer* buffer : {&utf8, &ansi}) {
        EXPECT_EQ(buffer->GetLine(0).Text(), u"caf\u00E9");
        EXPECT_EQ(buffer->GetEncoding(), TextEncoding::None);
    }
    EXPECT_EQ(utf8.GetCodePage(), kCodePageUtf8);
    EXPECT_EQ(ansi.GetCodePage(), kCodePageWindows1252);

    // A byte that is not UTF-8 far into the file makes the whole file Windows-1252, the
    // lines before it too.
    std::string late;
    for (int i = 0; i < 2000; ++i) {
        late += "caf\xC3\xA9\r\n";
    }
    late += "late \xE9\n";
    CDynamicTextBuffer mixed(dir.WriteFile("m", late));
    ASSERT_TRUE(mixed.LoadFile(error));
    EXPECT_EQ(mixed.GetCodePage(), kCodePageWindows1252);
    ASSERT_EQ(mixed.GetLineCount(), 2002);
    EXPECT_EQ(mixed.GetLine(0).Text(), u"caf\u00C3\u00A9");
    EXPECT_EQ(mixed.GetLine(1999).chars.view(), u"caf\u00C3\u00A9\r\n");
    EXPECT_EQ(mixed.GetLine(2000).Text(), u"late \u00E9");
    EXPECT_EQ(mixed.GetLine(2001).FullLength(), 0);
}

// Whatever a file holds, loading and saving it unchanged gives the same bytes: every
// encoding with and without its mark, NULs, characters above U+FFFF, and bytes that are
// text in no encoding at all. A file whose line ends are all of one kind keeps them in the
// mode decided on loading; one with mixed line ends keeps them when each line keeps its own
// (the decided mode would write its own line end after every line).
TEST(LineStoreTest, UnchangedFileSavesByteForByte) {
    struct File {
        std::string name;
        std::string bytes;
        bool mixedLineEnds;
    };
    std::vector<File> files = {
        {"utf-8 astral", "x\xF0\x9F\x98\x80y\n\xF4\x8F\xBF\xBF\n", false},
        {"utf-8 mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\r\nline\r\n",
         false},
        {"ucs-2le mark",
         "\xFF\xFE"
         "a\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0"s,
         false},
        {"ucs-2be mark lone surrogate", "\xFE\xFF\xD8\x00\x00\r\x00\x41"s, false},
        {"nul bytes", "a\0b\n\0\n"s, false},
        {"windows-1252", "caf\xE9 \x80 \x81\x8D\x8F\x90\x9D\r\n", false},
        {"mark only", "\xFF\xFE", false},
        {"empty", "", false},
        {"ends without line end", "one\ntwo", false},
        {"mixed line ends", "a\r\nb\nc\rd\r\n\r\n\n\re", true},
    };
    std::mt19937 random(17);
    for (int round = 0; round < 20; ++round) {
        const test::Bytes bytes =
            test::RandomBytes(random, 64 + static_cast<std::size_t>(round) * 37);
        files.push_back({"random bytes " + std::to_string(round),
                         std::string(bytes.begin(), bytes.end()), true});
    }
    TempDir dir;
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        CDynamicTextBuffer buffer(dir.WriteFile("in", file.bytes));
        std::string error;
        ASSERT_TRUE(buffer.LoadFile(error)) << error;
        if (file.mixedLineEnds) {
            buffer.SetLineEndMode(kLineEndKeep);
        }
        ASSERT_TRUE(buffer.SaveToFile(dir / "out", error)) << error;
        EXPECT_EQ(test::ReadFile(dir / "out"), file.bytes);
        EXPECT_EQ(buffer.GetPath(), dir / "out");
    }
}

TEST(LineStoreTest, DecidedModeWritesOneKindOfLineEnd) {
    TempDir dir;
    CDynamicTextBuffer buffer(dir.WriteFile("in", "a\r\nb\nc\r\nd"));
    std::string error;
    ASSERT_TRUE(buffer.LoadFile(error)) << error;
    EXPECT_EQ(buffer.GetLineEndMode(), kLineEndDos);
    ASSERT_TRUE(buffer.SaveToFile(dir / "out", error)) << error;
    EXPECT_EQ(test::ReadFile(dir / "out"), "a\r\nb\r\nc\r\nd");
}

// A UCS-2 file with a mark loads to the same lines as the UTF-8 text iconv made it from,
// and a buffer saved in a UCS-2 kind writes the mark followed by iconv's bytes.
TEST(LineStoreTest, Ucs2FilesAgreeWithIconv) {
    if (!test::HaveTool("iconv")) {
        GTEST_SKIP() << "iconv is not installed";
    }
    const std::string utf8 = "caf\xC3\xA9\r\n\xF0\x9F\x98\x80 \xE2\x82\xAC\r\nlast";
    TempDir dir;
    CDynamicTextBuffer reference(dir.WriteFile("utf8", utf8));
    std::string error;
    ASSERT_TRUE(reference.LoadFile(error));
    for (const auto& [encoding, name, mark] :
         {std::tuple{TextEncoding::Ucs2Le, "UTF-16LE", "\xFF\xFE"},
          std::tuple{TextEncoding::Ucs2Be, "UTF-16BE", "\xFE\xFF"}}) {
        SCOPED_TRACE(name);
        const test::ToolResult converted =
            test::RunTool({"iconv", "-f", "UTF-8", "-t", name}, dir / "utf8");
        ASSERT_EQ(converted.exitCode, 0);
        CDynamicTextBuffer loaded(dir.WriteFile("ucs2", mark + converted.output));
        ASSERT_TRUE(loaded.LoadFile(error)) << error;
        EXPECT_EQ(loaded.GetEncoding(), encoding);
        EXPECT_EQ(test::AllLines(loaded), test::AllLines(reference));

        CDynamicTextBuffer saved(dir / "utf8");
        ASSERT_TRUE(saved.LoadFile(error));
        saved.SetEncoding(encoding);
        ASSERT_TRUE(saved.SaveToFile(dir / "saved", error));
        EXPECT_EQ(test::ReadFile(dir / "saved"), mark + converted.output);
    }
}

TEST(LineStoreTest, LoadFailureLeavesAnEmptyReadyBufferAndTellsWhy) {
    TempDir dir;
    const std::string missing = dir / "missing.txt";
    CDynamicTextBuffer buffer(missing);
    std::string error;
    EXPECT_FALSE(buffer.LoadFile(error));
    EXPECT_EQ(error.rfind("Failed to load file. " + missing + ": ", 0), 0u) << error;
    EXPECT_EQ(buffer.GetLastFileError().status, kStatusFileNotFound);
    EXPECT_EQ(buffer.GetLineCount(), 0);
    EXPECT_TRUE(buffer.IsReady());
    EXPECT_TRUE(buffer.GetReadOnly());

    // Text after a UTF-8 mark that is not UTF-8 is refused rather than read with a loss.
    CDynamicTextBuffer bad(dir.WriteFile("bad", "\xEF\xBB\xBFgood\nbad\xFF\n"));
    EXPECT_FALSE(bad.LoadFile(error));
    EXPECT_EQ(bad.GetLastFileError().systemError, EILSEQ);
    EXPECT_EQ(bad.GetLineCount(), 0);
}

TEST(LineStoreTest, SaveFailureLeavesNoFileAndTellsWhy) {
    TempDir dir;
    CDynamicTextBuffer buffer;
    Fill(buffer, {u"a\n"});
    std::string error;
    const std::string path = dir / "no-such-folder/out.txt";
    EXPECT_FALSE(buffer.SaveToFile(path, error));
    EXPECT_EQ(error.rfind("Failed to open file. " + path + ": ", 0), 0u) << error;
}

TEST(LineStoreTest, SaveUsesTheModeSkipsPlaceholdersAndNeverEndsTheLastLine) {
    struct Case {
        const char* name;
        int mode;
        std::vector<std::u16string> lines;
        int ghostAt;  // a placeholder inserted before this row, -1 none, -2 at the end
        std::string bytes;
        int newLines = kLineEndUndecided;  // the line end of new lines, when set apart
    };
    const Case cases[] = {
        {"dos", kLineEndDos, {u"a\n", u"b\r", u""}, -1, "a\r\nb\r\n"},
        {"unix", kLineEndUnix, {u"a\r\n", u"b\r\n", u""}, -1, "a\nb\n"},
        {"mac", kLineEndMac, {u"a\n", u"b"}, -1, "a\rb"},
        {"keep, middle line without end",
         kLineEndKeep,
         {u"a\r\n", u"b", u"c\n", u""},
         -1,
         "a\r\nbc\n"},
        // A buffer that ends new lines in a form of its own (a merge result) ends a line that
        // has none when text follows it, never the last line with text.
        {"keep, new lines ending in LF",
         kLineEndKeep,
         {u"a\r\n", u"b", u"", u"c\r", u""},
         -1,
         "a\r\nb\nc\r",
         kLineEndUnix},
        {"keep, new lines ending in CR LF, only empty lines after",
         kLineEndKeep,
         {u"a\n", u"b", u"", u""},
         -1,
         "a\nb",
         kLineEndDos},
        {"placeholder between", kLineEndUnix, {u"a\n", u"b\n", u""}, 1, "a\nb\n"},
        {"placeholder last", kLineEndUnix, {u"a\n", u"b"}, -2, "a\nb\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDynamicTextBuffer buffer;
        Fill(buffer, c.lines);
        buffer.SetLineEndMode(c.mode);
        buffer.SetNewLineEndMode(c.newLines);
        if (c.ghostAt != -1) {
            buffer.InsertGhostLines(c.ghostAt == -2 ? -1 : c.ghostAt, 1);
        }
        buffer.SetModified(true);
        std::string error;
        ASSERT_TRUE(buffer.SaveToFile(dir / "out", error)) << error;
        EXPECT_EQ(test::ReadFile(dir / "out"), c.bytes);
        EXPECT_FALSE(buffer.IsModified());
    }
}

TEST(LineStoreTest, LinesRecogniseTheirLineEnds) {
    CDynamicTextBuffer buffer;
    buffer.Init(kLineEndDos);
    buffer.InsertLine(u"crlf\r\n");
    buffer.InsertLine(u"cr\r");
    buffer.InsertLine(u"none");
    EXPECT_EQ(LineEndLengths(buffer), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(std::u16string(buffer.GetLineEndChars(0)), u"\r\n");
    EXPECT_EQ(std::u16string(buffer.GetLineEndChars(2)), u"");

    // Appending to a line without a line end completes it.
    buffer.AppendToLine(2, u" more\n");
    EXPECT_EQ(buffer.GetLine(2).Text(), u"none more");
    EXPECT_EQ(buffer.GetLine(2).lineEndLength, 1);
    EXPECT_EQ(buffer.GetFullLineLength(2), 10);

    EXPECT_FALSE(buffer.SetLineEnd(0, u"\r\n"));
    EXPECT_TRUE(buffer.SetLineEnd(0, u"\n"));
    EXPECT_EQ(buffer.GetLine(0).chars, u"crlf\n");
}

TEST(LineStoreTest, FlagOperations) {
    CDynamicTextBuffer buffer;
    Fill(buffer, {u"a\n", u"b\n", u"c"});
    buffer.SetLineFlags(0, kLineFlagAdded, 0, true);
    EXPECT_EQ(buffer.SetLineFlags(0, kLineFlagGhost, 0, false), 0x11);
    EXPECT_EQ(buffer.SetLineFlags(0, kLineFlagGhost, 0, true), 0x10);
    EXPECT_EQ(buffer.SetLineFlags(0, kLineFlagDeleted, kLineFlagGhost, false), 0x04);
    EXPECT_EQ(buffer.SetLineFlags(-1, 1, 0, true), 0);
    EXPECT_EQ(buffer.SetLineFlags(3, 1, 0, true), 3);
    EXPECT_EQ(buffer.GetLineFlags(3), 0);

    // An exclusive flag moves from the line that had it.
    buffer.SetLineFlag(1, kLineFlagHighlighted, true, true, false);
    buffer.SetLineFlag(2, kLineFlagHighlighted, true, true, false);
    EXPECT_EQ(buffer.FindLineWithFlags(kLineFlagHighlighted), 2);
    EXPECT_EQ(buffer.GetLineFlags(1) & kLineFlagHighlighted, 0);
    buffer.SetLineFlag(-1, kLineFlagHighlighted, false, false, false);
    EXPECT_EQ(buffer.FindLineWithFlags(kLineFlagHighlighted), -1);

    EXPECT_THROW(buffer.GetLineLength(3), std::out_of_range);
}

// A removed line's id still finds its former place: the row after the nearest earlier line
// of the id sequence that is still there.
TEST(LineStoreTest, FindLineOfIdFindsRemovedLinesFormerPlace) {
    CDynamicTextBuffer buffer;
    Fill(buffer, {u"0\n", u"1\n", u"2\n", u"3\n", u"4"});
    buffer.RemoveLinesById(1, 2);
    EXPECT_EQ(Texts(buffer), (std::vector<std::u16string>{u"0", u"3", u"4"}));
    EXPECT_EQ(buffer.FindLineOfId(3), 1);
    EXPECT_EQ(buffer.FindLineOfId(1), 1);
    EXPECT_EQ(buffer.FindLineOfId(2), 1);
    buffer.RemoveLinesById(0, 1);
    EXPECT_EQ(buffer.FindLineOfId(0), 0);
    EXPECT_EQ(buffer.FindLineOfId(2), 0);
    EXPECT_EQ(buffer.FindLineOfId(99), 0);
}

TEST(LineStoreTest, InsertedAndReservedIdsKeepDocumentOrder) {
    CDynamicTextBuffer buffer;
    Fill(buffer, {u"a\n", u"b\n"});   // ids 0, 1
    buffer.InsertLine(u"x\n", 1, 2);  // ids 2, 3 between a and b
    EXPECT_EQ(Texts(buffer), (std::vector<std::u16string>{u"a", u"x", u"x", u"b"}));
    EXPECT_EQ(buffer.GetLineId(1), 2);
    EXPECT_EQ(buffer.GetLineId(2), 3);
    EXPECT_EQ(buffer.GetLineId(-1), -1);
    EXPECT_EQ(buffer.GetLineId(4), buffer.GetNextLineId());

    buffer.InsertGhostLines(0, 1);  // id 4 before a
    EXPECT_EQ(buffer.GetLineFlags(0), kLineFlagGhost);
    // Ids reserved before row 2 (the first x) are found there again.
    buffer.AddRemovedLineIds(2, 2);  // ids 5, 6
    EXPECT_EQ(buffer.FindLineOfId(5), 2);
    EXPECT_EQ(buffer.FindLineOfId(6), 2);
    const std::vector<LineIdEntry> expected = {{4, 1}, {0, 1}, {5, 0}, {6, 0},
                                               {2, 1}, {3, 1}, {1, 1}};
    EXPECT_EQ(buffer.GetLineIdSequence(), expected);

    // A line copied over another keeps or takes an id as asked.
    TextLine source = buffer.GetLine(1);
    EXPECT_EQ(buffer.ReplaceLine(4, source, true), 1);
    EXPECT_EQ(buffer.GetLineId(4), 0);
    EXPECT_EQ(buffer.ReplaceLine(5, source, false), 0);
}

// An id set far beyond the buffer's own is found like any other, without an array as
// large as the id.
TEST(LineStoreTest, FarIdsAreFoundWithoutGrowingToThem) {
    CDynamicTextBuffer buffer;
    Fill(buffer, {u"a\n", u"b\n", u"c"});
    constexpr int kFar = 2'000'000'000;
    buffer.SetLineId(1, kFar);
    EXPECT_EQ(buffer.FindLineOfId(kFar), 1);
    EXPECT_EQ(buffer.FindLineOfId(0), 0);
    EXPECT_EQ(buffer.FindLineOfId(2), 2);
    buffer.RemoveLinesById(kFar, 1);
    EXPECT_EQ(buffer.FindLineOfId(kFar), 1);
    EXPECT_EQ(buffer.GetLineCount(), 2);
}

// Ids asked all at once, in any order and repeated, live, removed, reserved, far and unknown,
// find what each finds alone.
TEST(LineStoreTest, FindLinesOfIdsFindsWhatEachIdFindsAlone) {
    CDynamicTextBuffer edited;
    Fill(edited, {u"0\n", u"1\n", u"2\n", u"3\n", u"4\n", u"5"});
    edited.RemoveLinesById(1, 2);     // rows: 0 3 4 5
    edited.InsertLine(u"x\n", 2, 2);  // ids 6, 7 between 3 and 4
    edited.AddRemovedLineIds(1, 2);   // ids 8, 9 reserved before 3
    ASSERT_EQ(Texts(edited), (std::vector<std::u16string>{u"0", u"3", u"x", u"x", u"4", u"5"}));
    CDynamicTextBuffer far;
    Fill(far, {u"a\n", u"b\n", u"c\n", u"d"});
    constexpr int kFar = 2'000'000'000;
    far.SetLineId(1, kFar);
    far.SetLineId(2, kFar + 1);
    far.RemoveLinesById(kFar, 1);  // rows: a c d
    struct Case {
        const char* name;
        const CDynamicTextBuffer& buffer;
        std::vector<int> ids;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"edited",
         edited,
         {4, 1, 9, 7, 99, 0, 5, 2, 8, 1, 6, 3, -1},
         {4, 1, 1, 3, 0, 0, 5, 1, 1, 1, 2, 1, 0}},
        {"far ids", far, {kFar + 1, kFar, 3, 0, kFar, 7}, {1, 1, 2, 0, 1, 0}},
        {"none asked", edited, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.buffer.FindLinesOfIds(c.ids), c.rows);
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(c.buffer.FindLineOfId(c.ids[i]), c.rows[i]) << c.ids[i];
        }
    }
}

TEST(LineStoreTest, TextRangesJoinLinesWithTheGivenLineEnd) {
    CDynamicTextBuffer buffer;
    Fill(buffer, {u"first\n", u"second\r\n", u"third"});
    std::u16string text;
    buffer.GetTextRange(0, 1, 0, 3, text);
    EXPECT_EQ(text, u"ir");
    buffer.GetTextRange(0, 2, 2, 3, text);
    EXPECT_EQ(text, u"rst\r\nsecond\r\nthi");
    buffer.GetText(0, 5, 1, 6, text, kLineEndUnix);
    EXPECT_EQ(text, u"\nsecond");
}

TEST(LineStoreTest, RealLineNumbersSkipPlaceholders) {
    CDynamicTextBuffer buffer;
    Fill(buffer, {u"a\n", u"b\n", u"c\n", u"d"});
    buffer.InsertGhostLines(0, 1);
    buffer.InsertGhostLines(3, 2);
    buffer.InsertGhostLines(-1, 1);
    // Rows: G a b G G c d G
    buffer.RebuildRealLineMap();
    const std::vector<RealLineRun> runs = {{0, 1, 2}, {2, 5, 2}};
    EXPECT_EQ(buffer.GetRealLineMap(), runs);
    EXPECT_EQ(buffer.GetLastRealLine(), 6);
    const int expected[] = {0, 0, 1, 2, 2, 2, 3, 4, 4};
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(buffer.GetRealLineNumber(row), expected[row]) << row;
    }
    CDynamicTextBuffer empty;
    EXPECT_EQ(empty.GetRealLineNumber(3), 0);
    EXPECT_EQ(empty.GetLastRealLine(), -1);
}

}  // namespace
}  // namespace qst::difftool

namespace qst::difftool {
namespace {

// Lines set from another buffer keep their characters in this buffer's own room, or in
// their own allocation once the room is spent: either way they outlive the source.
TEST(LineStoreTest, LinesSetFromSourcesOutliveThem) {
    TempDir dir;
    auto source = std::make_unique<CDynamicTextBuffer>(dir.WriteFile("s", "one\r\ntwo\nthree"));
    std::string error;
    ASSERT_TRUE(source->LoadFile(error));
    CDynamicTextBuffer result;
    result.Init(kLineEndUnix);
    result.ReserveCharacters(12);  // room for "one\r\n" and "two\n" with their NULs
    result.SetLineArraySize(3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(result.SetLineFromSource(row, source->GetLine(row)), 1);
    }
    source.reset();
    EXPECT_EQ(result.GetLine(0).chars.view(), u"one\r\n");
    EXPECT_EQ(result.GetLine(0).lineEndLength, 2);
    EXPECT_EQ(result.GetLine(1).chars.view(), u"two\n");
    EXPECT_EQ(result.GetLine(2).chars.view(), u"three");
    EXPECT_EQ((std::vector<int>{result.GetLineId(0), result.GetLineId(1), result.GetLineId(2)}),
              (std::vector<int>{0, 1, 2}));
    // Room is for an emptied buffer only: lines already there would point into the old one.
    EXPECT_THROW(result.ReserveCharacters(8), std::logic_error);
}

}  // namespace
}  // namespace qst::difftool

namespace qst::difftool {
namespace {

// Whatever the lines hold and wherever their line ends fall among the bytes the loader
// looks at together, a file splits into the lines a plain scan finds: ASCII lines kept as
// the file's bytes, the others converted (as UTF-8, or as Windows-1252 when a byte is not
// UTF-8), and it saves back byte for byte.
TEST(LineStoreTest, RandomFilesSplitAsAPlainScanWould) {
    const std::string pieces[] = {"a",
                                  "Z",
                                  " ",
                                  "\t",
                                  std::string(1, '\0'),
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9D\x84\x9E",
                                  "0123456789abcdef"};
    const std::string ends[] = {"\n", "\r\n", "\r"};
    std::mt19937 random(29);
    TempDir dir;
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        const int lines = static_cast<int>(random() % 40);
        for (int i = 0; i < lines; ++i) {
            for (int n = static_cast<int>(random() % 9); n > 0; --n) {
                bytes += pieces[random() % std::size(pieces)];
            }
            bytes += ends[random() % std::size(ends)];
        }
        for (int n = static_cast<int>(random() % 3); n > 0; --n) {
            bytes += pieces[random() % 5];  // a last line without a line end
        }
        if (round % 7 == 3 && !bytes.empty()) {
            bytes.insert(random() % bytes.size(), "\xE9");  // not UTF-8: Windows-1252
        }
        SCOPED_TRACE(round);

        // The plain scan: line ends first, then each line's characters.
        std::vector<std::string> expected;
        std::vector<int> expectedEnds;
        std::size_t start = 0;
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            if (bytes[at] == '\r' || bytes[at] == '\n') {
                const std::size_t end = at + (bytes.compare(at, 2, "\r\n") == 0 ? 2 : 1);
                expected.push_back(bytes.substr(start, end - start));
                expectedEnds.push_back(static_cast<int>(end - at));
                start = end;
                at = end - 1;
            }
        }
        expected.push_back(bytes.substr(start));
        expectedEnds.push_back(0);
        const bool utf8 =
            IsValidUtf8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});

        CDynamicTextBuffer buffer(dir.WriteFile("f", bytes));
        std::string error;
        ASSERT_TRUE(buffer.LoadFile(error)) << error;
        ASSERT_EQ(buffer.GetLineCount(), static_cast<int>(expected.size()));
        for (int i = 0; i < buffer.GetLineCount(); ++i) {
            const std::string& line = expected[static_cast<std::size_t>(i)];
            const CLineChars& chars = buffer.GetLine(i).chars;
            const bool ascii =
                std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; });
            if (ascii && !line.empty()) {
                EXPECT_TRUE(chars.IsAscii()) << i;
                EXPECT_EQ(chars.AsciiView(), line) << i;
            }
            std::u16string units;
            const std::span<const std::uint8_t> lineBytes(
                reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
            if (utf8) {
                ASSERT_TRUE(AppendUtf8AsUtf16(lineBytes, units));
            } else {
                AppendWindows1252AsUtf16(lineBytes, units);
            }
            EXPECT_EQ(chars.size(), units.size()) << i;
            EXPECT_TRUE(chars == units) << i;
            EXPECT_EQ(chars.view(), units) << i;
            EXPECT_EQ(buffer.GetLine(i).lineEndLength, expectedEnds[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(buffer.GetCodePage(), utf8 ? kCodePageUtf8 : kCodePageWindows1252);
        buffer.SetLineEndMode(kLineEndKeep);
        ASSERT_TRUE(buffer.SaveToFile(dir / "out", error)) << error;
        EXPECT_EQ(test::ReadFile(dir / "out"), bytes);
    }
}

// Characters kept as ASCII bytes and as UTF-16 units are the same characters: they compare
// equal, copy as they are, and any change gives the line UTF-16 characters of its own.
TEST(LineStoreTest, AsciiAndUtf16CharactersAreTheSameCharacters) {
    const char bytes[] = "line\r\n";
    const CLineChars ascii = CLineChars::ReferAscii(bytes, 6);
    const CLineChars wide(u"line\r\n");
    EXPECT_TRUE(ascii.IsAscii());
    EXPECT_FALSE(wide.IsAscii());
    EXPECT_TRUE(ascii == wide);
    EXPECT_TRUE(ascii == std::u16string_view(u"line\r\n"));
    EXPECT_FALSE(ascii == CLineChars(u"line\n"));
    EXPECT_EQ(ascii[2], u'n');

    const CLineChars copy(ascii);  // its own bytes, still ASCII
    EXPECT_TRUE(copy.IsAscii());
    EXPECT_TRUE(copy.Owns());
    EXPECT_NE(copy.Storage(), ascii.Storage());
    EXPECT_EQ(copy.AsciiView(), "line\r\n");

    CLineChars edited = copy;
    edited.truncate(4);
    edited.append(u"\u00E9\n");
    EXPECT_FALSE(edited.IsAscii());
    EXPECT_EQ(edited.view(), u"line\u00E9\n");
    EXPECT_EQ(copy.AsciiView(), "line\r\n");

    // Reading ASCII characters as UTF-16 widens them once; they stay equal.
    CLineChars widened = CLineChars::ReferAscii(bytes, 4);
    EXPECT_EQ(std::u16string_view(widened.c_str()), u"line");
    EXPECT_FALSE(widened.IsAscii());
    EXPECT_TRUE(widened.Owns());
    EXPECT_TRUE(widened == CLineChars::ReferAscii(bytes, 4));
}

// A merge result shares its sources' stores: a line taken from them refers to their
// characters, which live on after the sources are gone, while a line with characters of its
// own (an edited one) is copied.
TEST(LineStoreTest, ResultsShareTheirSourcesCharacters) {
    TempDir dir;
    auto source =
        std::make_unique<CDynamicTextBuffer>(dir.WriteFile("s", "one\ncaf\xC3\xA9\nthree"));
    std::string error;
    ASSERT_TRUE(source->LoadFile(error));
    TextLine edited;
    edited.chars.assign(u"edited");
    source->ReplaceLine(2, edited, false);
    CDynamicTextBuffer result;
    result.Init(kLineEndUnix);
    result.ShareStoresOf(*source);
    result.SetLineArraySize(3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(result.SetLineFromSource(row, source->GetLine(row)), 1);
    }
    EXPECT_EQ(result.GetLine(0).chars.Storage(), source->GetLine(0).chars.Storage());
    EXPECT_FALSE(result.GetLine(0).chars.Owns());
    EXPECT_EQ(result.GetLine(1).chars.Storage(), source->GetLine(1).chars.Storage());
    EXPECT_NE(result.GetLine(2).chars.Storage(), source->GetLine(2).chars.Storage());
    source.reset();
    EXPECT_EQ(result.GetLine(0).chars.view(), u"one\n");
    EXPECT_EQ(result.GetLine(1).chars.view(), u"caf\u00E9\n");
    EXPECT_EQ(result.GetLine(2).chars.view(), u"edited");
}

}  // namespace
}  // namespace qst::difftool

namespace qst::difftool {
namespace {

// Copying a range of a loaded file gives its text and leaves its ASCII lines as they were
// loaded: a copy of a whole large file does not hold it twice more.
TEST(LineStoreTest, TextRangesLeaveAsciiLinesAsLoaded) {
    TempDir dir;
    CDynamicTextBuffer buffer(dir.WriteFile("f", "first\nsecond \xC3\xA9\r\nthird"));
    std::string error;
    ASSERT_TRUE(buffer.LoadFile(error)) << error;
    std::u16string text;
    buffer.GetTextRange(0, 2, 2, 3, text);
    EXPECT_EQ(text, u"rst\r\nsecond \u00E9\r\nthi");
    buffer.GetText(0, 0, 2, 5, text, kLineEndUnix);
    EXPECT_EQ(text, u"first\nsecond \u00E9\nthird");
    EXPECT_TRUE(buffer.GetLine(0).chars.IsAscii());
    EXPECT_FALSE(buffer.GetLine(1).chars.IsAscii());
    EXPECT_TRUE(buffer.GetLine(2).chars.IsAscii());
}

}  // namespace
}  // namespace qst::difftool
