// The line reader and the text writer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "difftool/engine/CusFile.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using namespace std::string_literals;
using test::TempDir;

// Puts real files in a temporary folder through the two text file classes and compares the outcome
// byte by byte or line by line. For reading, raw bytes are written to disk, opened, given an
// encoding by mark detection or by hand, and drained through ReadAll into ReadLine pairs of text
// and line end. For writing, UTF-16 text goes in and the bytes are read back from the path. The
// encoding has to be settled after opening and before the first read or write, and written bytes
// are looked for at the path only after Close.
struct ReadLine {
    std::u16string text;
    std::u16string lineEnd;
    bool operator==(const ReadLine&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and prints lines with it when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const ReadLine& line) {
    std::string text;
    for (const char16_t c : line.text + u"|" + line.lineEnd) {
        text += c < 0x80 && c >= 0x20 ? std::string(1, static_cast<char>(c))
                                      : "\\u" + std::to_string(static_cast<unsigned>(c));
    }
    return out << text;
}

// Every line of a file read after the loader's steps: mark detection, then the code page
// for a file without one.
std::vector<ReadLine> ReadAll(CCusMemFile& file) {
    std::vector<ReadLine> lines;
    ReadLine line;
    // ReadString returns false at the end of the text and also on a failure, so a caller that
    // cares must look at GetErrorInfo afterwards.
    while (file.ReadString(line.text, line.lineEnd)) {
        lines.push_back(line);
    }
    return lines;
}

TEST(CusMemFileTest, SplitsLinesAtEachKindOfLineEndAndCountsThem) {
    struct Case {
        const char* name;
        std::string bytes;
        int codePage;
        std::vector<ReadLine> lines;
        LineEndCounts counts;
    };
    // The s suffix keeps embedded NULs, where a plain literal would end at the first one. Marks
    // stand in a literal of their own before an "a", because a hex escape would take that letter
    // as another digit. The first four counts are lone CR, lone LF, CR LF and NUL. In "ucs-2le"
    // the units are a, CR, LF, CR: one CR LF ends "a", and the CR left over ends an empty line,
    // giving {1, 0, 1, 0}.
    const Case cases[] = {
        {"code page",
         "a\r\nb\rc\nd",
         kCodePageWindows1252,
         {{u"a", u"\r\n"}, {u"b", u"\r"}, {u"c", u"\n"}, {u"d", u""}},
         {1, 1, 1, 0, 0}},
        {"utf-8 without mark",
         "\xC3\xA9\n\xF0\x9F\x98\x80\r\n",
         kCodePageUtf8,
         {{u"\u00E9", u"\n"}, {u"\U0001F600", u"\r\n"}},
         {0, 1, 1, 0, 0}},
        {"utf-8 with mark",
         "\xEF\xBB\xBFx\ry",
         kCodePageSystemAnsi,
         {{u"x", u"\r"}, {u"y", u""}},
         {1, 0, 0, 0, 0}},
        {"ucs-2le",
         "\xFF\xFE"
         "a\0\r\0\n\0\r\0"s,
         0,
         {{u"a", u"\r\n"}, {u"", u"\r"}},
         {1, 0, 1, 0, 0}},
        {"ucs-2be surrogate pair",
         "\xFE\xFF\xD8\x3D\xDE\x00\x00\n"s,
         0,
         {{u"\U0001F600", u"\n"}},
         {0, 1, 0, 0, 0}},
        // A NUL is an ordinary character in every encoding: it is counted, never cuts.
        {"nul in code page", "a\0b\n"s, kCodePageWindows1252, {{u"a\0b"s, u"\n"}}, {0, 1, 0, 1, 0}},
        {"nul in utf-8",
         "\xEF\xBB\xBF"
         "a\0b"s,
         0,
         {{u"a\0b"s, u""}},
         {0, 0, 0, 1, 0}},
        {"nul in ucs-2le",
         "\xFF\xFE"
         "a\0\0\0b\0"s,
         0,
         {{u"a\0b"s, u""}},
         {0, 0, 0, 1, 0}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCusMemFile file;
        ASSERT_TRUE(file.OpenForRead(dir.WriteFile("f", c.bytes)));
        // A mark wins over the code page. The cases with code page 0 all carry a mark, so that 0
        // is not passed on.
        if (!file.DetectEncoding()) {
            file.SetCodePage(c.codePage);
        }
        EXPECT_EQ(ReadAll(file), c.lines);
        EXPECT_FALSE(file.GetErrorInfo().IsSet());
        const LineEndCounts& counts = file.GetLineEndCounts();
        EXPECT_EQ(counts.loneCr, c.counts.loneCr);
        EXPECT_EQ(counts.loneLf, c.counts.loneLf);
        EXPECT_EQ(counts.crLf, c.counts.crLf);
        EXPECT_EQ(counts.nulChars, c.counts.nulChars);
        // The line number counts line ends, not lines: "a\r\nb\rc\nd" gives four lines but the
        // number 3, since "d" has no end.
        EXPECT_EQ(file.GetLineNumber(), c.counts.loneCr + c.counts.loneLf + c.counts.crLf);
    }
}

TEST(CusMemFileTest, MarkOnlyAndEmptyFilesHaveNoLine) {
    TempDir dir;
    const std::pair<std::string, TextEncoding> cases[] = {
        {"", TextEncoding::None},
        {"\xFF\xFE", TextEncoding::Ucs2Le},
        {"\xEF\xBB\xBF", TextEncoding::Utf8},
    };
    for (const auto& [bytes, encoding] : cases) {
        CCusMemFile file;
        ASSERT_TRUE(file.OpenForRead(dir.WriteFile("f", bytes)));
        EXPECT_EQ(file.DetectEncoding(), encoding != TextEncoding::None);
        EXPECT_EQ(file.GetEncoding(), encoding);
        // Both strings start filled, to show that ReadString empties them even when it returns
        // false.
        std::u16string text = u"x";
        std::u16string lineEnd = u"y";
        EXPECT_FALSE(file.ReadString(text, lineEnd));
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(lineEnd.empty());
        EXPECT_FALSE(file.GetErrorInfo().IsSet());
    }
}

// Text that cannot be read whole is refused with the system's error instead of being read
// with a loss: a UCS-2 file with half a unit at the end, and UTF-8 text after a UTF-8 mark
// that is not UTF-8.
TEST(CusMemFileTest, RefusesTextThatWouldNotSurvive) {
    TempDir dir;
    // In order: one and a half units after the mark, half a unit, a lead byte \xC3 followed by "("
    // instead of a continuation byte, and the first two bytes of a three-byte sequence.
    const std::string cases[] = {
        "\xFF\xFE"
        "a\0b"s,
        "\xFE\xFF\x00"s,
        "\xEF\xBB\xBF"
        "ok\nbad \xC3(\n",
        "\xEF\xBB\xBF"
        "truncated \xE2\x82",
    };
    for (const std::string& bytes : cases) {
        CCusMemFile file;
        ASSERT_TRUE(file.OpenForRead(dir.WriteFile("f", bytes)));
        ASSERT_TRUE(file.DetectEncoding());
        // Opening and mark detection succeed for these files, so the error is checked only once
        // the text has been read.
        ReadAll(file);
        const FileErrorInfo& error = file.GetErrorInfo();
        EXPECT_TRUE(error.IsSet());
        EXPECT_EQ(error.systemError, EILSEQ);
        EXPECT_FALSE(error.Describe().empty());
    }
}

// DetectEncoding returns false for both files because neither has a mark; only the validity check
// separates them. \xC3\xA9 is a complete sequence, while \xE9 opens a three-byte one and is
// followed by a line feed. The second OpenForRead reuses the object without a Close between.
TEST(CusMemFileTest, ValidUtf8IsToldApartFromCodePageBytes) {
    TempDir dir;
    CCusMemFile file;
    ASSERT_TRUE(file.OpenForRead(dir.WriteFile("u", "caf\xC3\xA9\n")));
    EXPECT_FALSE(file.DetectEncoding());
    EXPECT_TRUE(file.IsTextValidUtf8());
    ASSERT_TRUE(file.OpenForRead(dir.WriteFile("c", "caf\xE9\n")));
    EXPECT_FALSE(file.DetectEncoding());
    EXPECT_FALSE(file.IsTextValidUtf8());
}

TEST(CusMemFileTest, OpenFailuresKeepTheSystemError) {
    TempDir dir;
    CCusMemFile file;
    EXPECT_FALSE(file.OpenForRead(dir / "missing"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetErrorInfo().systemError, ENOENT);
    EXPECT_EQ(file.GetErrorInfo().status, kStatusFileNotFound);

    // The same object is used after a failed open, so the new error must replace ENOENT.
    EXPECT_FALSE(file.OpenForRead(dir.Path()));
    EXPECT_EQ(file.GetErrorInfo().systemError, EISDIR);
}

TEST(CusMemFileTest, RefusesFilesOfFourGigabytesOrMore) {
    TempDir dir;
    const std::string path = dir / "sparse";
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing data, so on file systems with sparse files this
    // takes hardly any disk space.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kLargestTextFile) + 1), 0);
    close(fd);
    CCusMemFile file;
    EXPECT_FALSE(file.OpenForRead(path));
    EXPECT_EQ(file.GetErrorInfo().message, "CCusMemFile cannot handle files over 4 gigabytes");
}

// A file whose content ends before the length the system reports (as if it was shortened
// while it was read) ends the read with an error, not with a loop or a short text.
TEST(CusMemFileTest, FileShorterThanItsLengthIsAnError) {
    // Sysfs reports a whole page as the length of such an attribute, though its content is one
    // short line.
    const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (access(path.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no short sysfs file here";
    }
    CCusMemFile file;
    EXPECT_FALSE(file.OpenForRead(path));
    EXPECT_EQ(file.GetErrorInfo().status, kStatusEndOfFile);
    EXPECT_FALSE(file.IsOpen());
}

TEST(CusStdioFileTest, WritesEachEncodingWithAndWithoutMark) {
    struct Case {
        TextEncoding encoding;
        int codePage;
        bool mark;
        std::string bytes;
    };
    // One character each of one, two and four UTF-8 bytes; the last is the surrogate pair D83D
    // DE00 in UTF-16.
    const std::u16string text = u"A\u00E9\U0001F600";
    // With TextEncoding::None the code page decides the bytes, and asking for a mark adds none.
    // Windows-1252 has no U+1F600, so the whole pair becomes a single "?", and WriteString still
    // returns true.
    const Case cases[] = {
        {TextEncoding::Ucs2Be, 0, true, "\xFE\xFF\x00\x41\x00\xE9\xD8\x3D\xDE\x00"s},
        {TextEncoding::Ucs2Le, 0, true, "\xFF\xFE\x41\x00\xE9\x00\x3D\xD8\x00\xDE"s},
        {TextEncoding::Ucs2Le, 0, false, "\x41\x00\xE9\x00\x3D\xD8\x00\xDE"s},
        {TextEncoding::Utf8, 0, true,
         "\xEF\xBB\xBF"
         "A\xC3\xA9\xF0\x9F\x98\x80"},
        {TextEncoding::None, kCodePageUtf8, true, "A\xC3\xA9\xF0\x9F\x98\x80"},
        {TextEncoding::None, kCodePageWindows1252, true, "A\xE9?"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(GetEncodingName(c.encoding));
        CCusStdioFile file;
        const std::string path = dir / "out";
        ASSERT_TRUE(file.OpenForWrite(path));
        file.SetEncoding(c.encoding);
        file.SetCodePage(c.codePage);
        if (c.mark) {
            file.WriteEncodingMark();
        }
        EXPECT_TRUE(file.WriteString(text));
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(test::ReadFile(path), c.bytes);
    }
}

// A UCS-2 file without a mark is read and written when its encoding is set by hand: its
// units are iconv's UTF-16 in that byte order, and its lines those of the UTF-8 text it came from.
TEST(CusFileTest, Ucs2WithoutMarkAgreesWithIconv) {
    if (!test::HaveTool("iconv")) {
        GTEST_SKIP() << "iconv is not installed";
    }
    TempDir dir;
    const std::string utf8Path = dir.WriteFile("utf8", "k\xC3\xB6ln\r\n\xF0\x9F\x98\x80\nend");
    const std::vector<ReadLine> lines = {
        {u"k\u00F6ln", u"\r\n"}, {u"\U0001F600", u"\n"}, {u"end", u""}};
    for (const auto& [encoding, name] : {std::pair{TextEncoding::Ucs2Le, "UTF-16LE"},
                                         std::pair{TextEncoding::Ucs2Be, "UTF-16BE"}}) {
        SCOPED_TRACE(name);
        // Given a byte order in the name, iconv writes no mark, so the reader must be told the
        // encoding and the writer's output can be compared without one.
        const test::ToolResult units =
            test::RunTool({"iconv", "-f", "UTF-8", "-t", name}, utf8Path);
        ASSERT_EQ(units.exitCode, 0);
        CCusMemFile reader;
        ASSERT_TRUE(reader.OpenForRead(dir.WriteFile("units", units.output)));
        reader.SetEncoding(encoding);
        EXPECT_EQ(ReadAll(reader), lines);

        CCusStdioFile writer;
        ASSERT_TRUE(writer.OpenForWrite(dir / "written"));
        writer.SetEncoding(encoding);
        for (const ReadLine& line : lines) {
            // WriteString adds no line end of its own; the one that was read is appended, which
            // keeps CR LF, LF and the unended last line as they were.
            EXPECT_TRUE(writer.WriteString(line.text + line.lineEnd));
        }
        ASSERT_TRUE(writer.Close());
        EXPECT_EQ(test::ReadFile(dir / "written"), units.output);
    }
}

TEST(CusStdioFileTest, NothingReachesThePathBeforeClose) {
    TempDir dir;
    const std::string path = dir.WriteFile("kept", "old content");
    {
        // The inner block destroys the writer without Close, so the last check covers the
        // destructor as well as the writes.
        CCusStdioFile file;
        ASSERT_TRUE(file.OpenForWriteUtf8(path));
        EXPECT_EQ(file.WriteEncodingMark(), 3u);
        EXPECT_TRUE(file.WriteString(u"new content"));
        EXPECT_EQ(test::ReadFile(path), "old content");
        // Dropped without Close, as when a save is interrupted.
    }
    EXPECT_EQ(test::ReadFile(path), "old content");
}

TEST(CusStdioFileTest, DetectsTheMarkOfAnExistingFile) {
    TempDir dir;
    CCusStdioFile file;
    ASSERT_TRUE(file.OpenForRead(dir.WriteFile("f", "\xFE\xFF\x00\x41")));
    EXPECT_TRUE(file.DetectEncoding());
    EXPECT_EQ(file.GetEncoding(), TextEncoding::Ucs2Be);
    // The position is just past the two-byte mark, so reading goes on with the text.
    EXPECT_EQ(file.GetPosition(), 2);
    EXPECT_TRUE(file.Close());
}

}  // namespace
}  // namespace qst::difftool
