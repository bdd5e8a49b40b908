/*
 * Drives CSccFile against real files in a temporary folder and compares the bytes and mode bits
 * left on disk. The usual path is SetPath, Read when a file is already there, SetBinding and
 * SetEntry to add or replace one section, then Write. SetBinding has to precede SetEntry, because
 * the entry takes its server, port, database and project from the binding. Read, SetEntry and
 * Write return 1 or 0 and report through the result text, while GetEntries and FindEntry show what
 * is held in memory.
 */
#include "client/foundation/SccFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/foundation/StatusCodes.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

// What Write puts before the first entry. The CRLFs are spelled out because the tests compare
// whole files byte for byte.
constexpr char kHeader[] = "SCC = This is a Source Code Control file.\r\n\r\n";

// Looks at the mode bits instead of trying to open the file, since root may write to a file that
// has no write bit. 0444 gives true; 0644 gives false because of S_IWUSR.
bool IsReadOnly(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

class SccFileTest : public testing::Test {
protected:
    // A fixture copied into the test's folder under the name IDEs look for.
    std::string Fixture(const std::string& name) {
        // Every fixture lands on the same name, so a second call in one test replaces the first
        // copy.
        const std::string copy = m_dir / kSccFileName;
        std::filesystem::copy_file(std::string(QST_TEST_DATA_DIR) + "/scc/" + name, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    test::TempDir m_dir;
};

TEST_F(SccFileTest, NewEntryIsWrittenInTheFormatIdesRead) {
    CSccFile file;
    file.SetPath(m_dir / kSccFileName);
    file.SetBinding("srv", 21, "main", "$/App");
    std::string result;
    // The file name goes into brackets, and the binding is joined with colons: "srv", 21 and
    // "main" become "srv:21:main".
    ASSERT_EQ(file.SetEntry("App.csproj", result), 1);
    EXPECT_EQ(result, kTextCompleted);
    ASSERT_EQ(file.Write(result), 1) << result;
    EXPECT_EQ(result, kTextCompleted);
    EXPECT_EQ(test::ReadFile(file.GetPath()), std::string(kHeader) +
                                                  "[App.csproj]\r\n"
                                                  "SCC_Aux_Path = srv:21:main\r\n"
                                                  "SCC_Project_Name = $/App\r\n"
                                                  "\r\n");
    EXPECT_TRUE(IsReadOnly(file.GetPath()));
}

TEST_F(SccFileTest, ProjectFilesAreKnownByExtension) {
    // Only the part after the last dot counts, in any case of letters. "App." has an empty
    // extension, "csproj" has no dot at all, and "a.proj" shows that ending in "proj" is not
    // enough.
    const std::pair<const char*, bool> cases[] = {
        {"App.CSPROJ", true}, {"x.sln", true},       {"a.b.ssmssqlproj", true},
        {"p.VbP", true},      {"Readme.txt", false}, {"Makefile", false},
        {"App.", false},      {"a.proj", false},     {"csproj", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(CSccFile::IsProjectFile(name), expected) << name;
    }
}

TEST_F(SccFileTest, RoundTripKeepsEntriesByteForByteAndDropsTheRest) {
    CSccFile file;
    file.SetPath(Fixture("mixed.SCC"));
    std::string result;
    ASSERT_EQ(file.Read(result), 1) << result;
    EXPECT_EQ(result, kTextCompleted);
    // The section followed by its project name before its aux path gives no entry.
    ASSERT_EQ(file.GetEntries().size(), 2u);
    // Entries hold whole lines, not parsed values, so the odd capitals and the trailing blanks
    // survive to be written again.
    EXPECT_EQ(file.GetEntries()[1], (CSccEntry{"[Lib.vcproj]", "scc_aux_path = other:99:db  ",
                                               "Scc_Project_Name = $/Lib"}));
    // Lookup ignores case and surrounding blanks and gives a zero-based index, or -1 when no entry
    // has the name.
    EXPECT_EQ(file.FindEntry("  lib.VCPROJ "), 1);
    EXPECT_EQ(file.FindEntry("Broken.vbproj"), -1);

    const std::string expected =
        test::ReadFile(std::string(QST_TEST_DATA_DIR) + "/scc/mixed.written.SCC");
    ASSERT_EQ(file.Write(result), 1) << result;
    EXPECT_EQ(test::ReadFile(file.GetPath()), expected);

    // What we wrote reads back and writes again unchanged.
    CSccFile again;
    again.SetPath(file.GetPath());
    ASSERT_EQ(again.Read(result), 1);
    ASSERT_EQ(again.Write(result), 1);
    EXPECT_EQ(test::ReadFile(file.GetPath()), expected);
}

TEST_F(SccFileTest, ParsingAgainKeepsEachEntryOnce) {
    CSccFile file;
    file.SetPath(Fixture("mixed.SCC"));
    std::string result;
    ASSERT_EQ(file.Read(result), 1) << result;
    // Read has already parsed the text, so this second pass meets the same sections again. The
    // count must stay 2, not grow to 4.
    file.Parse();
    ASSERT_EQ(file.GetEntries().size(), 2u);
    ASSERT_EQ(file.Write(result), 1) << result;
    EXPECT_EQ(test::ReadFile(file.GetPath()),
              test::ReadFile(std::string(QST_TEST_DATA_DIR) + "/scc/mixed.written.SCC"));
}

TEST_F(SccFileTest, SettingAnEntryReplacesTheOneOfThatName) {
    CSccFile file;
    file.SetPath(Fixture("mixed.written.SCC"));
    std::string result;
    ASSERT_EQ(file.Read(result), 1);
    file.SetBinding("newsrv", 8080, "db2", "$/App2");
    // The name matches an existing entry despite its case, so that entry is replaced at its place,
    // index 0, and takes the new spelling.
    ASSERT_EQ(file.SetEntry("app.csproj", result), 1);
    ASSERT_EQ(file.GetEntries().size(), 2u);
    EXPECT_EQ(file.GetEntries()[0], (CSccEntry{"[app.csproj]", "SCC_Aux_Path = newsrv:8080:db2",
                                               "SCC_Project_Name = $/App2"}));
    // An unknown name is appended, which makes it index 2 after the two entries already there.
    ASSERT_EQ(file.SetEntry("Web.etp", result), 1);
    EXPECT_EQ(file.FindEntry("web.ETP"), 2);
}

// Sections name files by their UTF-8 names; one an earlier version wrote under the server's
// Windows-1252 bytes names the same file and is replaced, never doubled.
TEST_F(SccFileTest, AnEntryWrittenUnderTheServersBytesIsTheFilesEntry) {
    const std::string path = m_dir / kSccFileName;
    {
        std::ofstream out(path, std::ios::binary);
        // A hex escape swallows every hex digit that follows it. Here a dot or a backslash ends
        // each one; a letter from a to f right after it would change the byte.
        out << kHeader << "[Caf\xE9.csproj]\r\nSCC_Aux_Path = srv:21:main\r\n"
            << "SCC_Project_Name = $/Caf\xE9\r\n\r\n";
    }
    CSccFile file;
    file.SetPath(path);
    std::string result;
    ASSERT_EQ(file.Read(result), 1);
    EXPECT_EQ(file.FindEntry("caf\xC3\xA9.CSPROJ"), 0);
    // UTF-8 "é" is the local form of the byte E9, not of the two bytes C3 A9.
    EXPECT_EQ(file.FindEntry("Caf\xC3\x83\xC2\xA9.csproj"), -1);
    file.SetBinding("srv", 21, "main", "$/Caf\xE9");
    ASSERT_EQ(file.SetEntry("Caf\xC3\xA9.csproj", result), 1);
    ASSERT_EQ(file.GetEntries().size(), 1u);
    // Replacing the entry turns the section name into UTF-8, while the project name keeps the
    // server's byte E9 as the binding gave it.
    EXPECT_EQ(file.GetEntries()[0].section, "[Caf\xC3\xA9.csproj]");
    EXPECT_EQ(file.GetEntries()[0].projectName, "SCC_Project_Name = $/Caf\xE9");
}

TEST_F(SccFileTest, RefusedEntriesChangeNothing) {
    CSccFile file;
    file.SetPath(Fixture("mixed.written.SCC"));
    std::string result;
    ASSERT_EQ(file.Read(result), 1);
    const CSccEntryArray before = file.GetEntries();

    result = "untouched";
    EXPECT_EQ(file.SetEntry("Readme.txt", result), 0);
    EXPECT_EQ(result, "untouched") << "a name that is no project file sets no text";

    // A line break would forge entries of its own.
    EXPECT_EQ(file.SetEntry("x]\r\n[Evil.sln", result), 0);
    EXPECT_NE(result, kTextCompleted);
    // The line break can also arrive through the binding; the refusal then shows at SetEntry, even
    // though the file name itself is fine.
    file.SetBinding("srv\r\nSCC_Project_Name = $/Evil", 1, "db", "$/P");
    EXPECT_EQ(file.SetEntry("Good.sln", result), 0);
    EXPECT_EQ(file.GetEntries(), before);
}

TEST_F(SccFileTest, ReadOnlyFileIsReplacedAndStaysReadOnly) {
    const std::string path = Fixture("mixed.SCC");
    chmod(path.c_str(), 0444);
    CSccFile file;
    file.SetPath(path);
    // Nothing was read first, so Write must replace the old content as a whole and not merge with
    // it: only New.sln is left.
    file.SetBinding("srv", 21, "main", "$/New");
    std::string result;
    ASSERT_EQ(file.SetEntry("New.sln", result), 1);
    ASSERT_EQ(file.Write(result), 1) << result;
    EXPECT_EQ(test::ReadFile(path), std::string(kHeader) +
                                        "[New.sln]\r\n"
                                        "SCC_Aux_Path = srv:21:main\r\n"
                                        "SCC_Project_Name = $/New\r\n"
                                        "\r\n");
    EXPECT_TRUE(IsReadOnly(path));
}

TEST_F(SccFileTest, NoEntriesLeaveTheFileAlone) {
    const std::string path = m_dir.WriteFile(kSccFileName, "SCC = hand made\n");
    // The file starts out writable, so the last check can tell that Write changed neither its
    // content nor its mode.
    chmod(path.c_str(), 0644);
    CSccFile file;
    file.SetPath(path);
    std::string result;
    ASSERT_EQ(file.Read(result), 1);
    EXPECT_TRUE(file.GetEntries().empty());
    ASSERT_EQ(file.Write(result), 1);
    EXPECT_EQ(result, kTextCompleted);
    EXPECT_EQ(test::ReadFile(path), "SCC = hand made\n");
    EXPECT_FALSE(IsReadOnly(path));
}

TEST_F(SccFileTest, FileErrorsAreReported) {
    CSccFile file;
    // The folder "none" is not created, so opening fails for reading and for writing alike.
    const std::string missing = m_dir / (std::string("none/") + kSccFileName);
    file.SetPath(missing);
    std::string result;
    EXPECT_EQ(file.Read(result), 0);
    EXPECT_EQ(result, "Error opening SCC file " + missing);

    file.SetBinding("srv", 21, "main", "$/App");
    // SetEntry works in memory only and succeeds although the path cannot be opened; the error
    // waits until Write.
    ASSERT_EQ(file.SetEntry("App.sln", result), 1);
    EXPECT_EQ(file.Write(result), 0);
    EXPECT_EQ(result, "Error opening SCC file " + missing);

    // One byte over the limit. The App.sln entry from above was still held until now, so the empty
    // list at the end shows that it does not outlive the change of path and the failed Read.
    const std::string big =
        m_dir.WriteFile("big.SCC", std::string(CSccFile::kMaxFileSize + 1, '\n'));
    file.SetPath(big);
    EXPECT_EQ(file.Read(result), 0);
    EXPECT_EQ(result, "Error reading SCC file");
    EXPECT_TRUE(file.GetEntries().empty());
}

}  // namespace
}  // namespace qst
