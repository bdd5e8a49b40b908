/*
 * Exercises a store of keys and values that lives in one text file, mostly by writing through one
 * store object and reading through another, so that a result must come from the file or from a
 * copy that still matches it. The fixture supplies the path and builds the stores; errno codes,
 * file modes and raw file text serve as evidence. Later tests change the file from other threads,
 * other processes and a shell, to pin down when a kept copy may still answer. A problem reporter
 * is set by a free function rather than on a store, so tests that install one clear it before they
 * end.
 */
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Folders.h"
#include "tests/support/TempDir.h"

namespace qst::platform {
namespace {

// The doubled backslashes are C++ escapes: the key has single ones between its four parts, and one
// part contains spaces.
constexpr char kKey[] = "SOFTWARE\\Orvanta\\Quillstone for VSS\\Explorer";

// stat follows links, so for a link this is the mode of its target. The mask drops the file type
// but keeps the setuid, setgid and sticky bits, so a comparison with 0700 also fails when one of
// those is set. If stat fails, the failure is recorded and the zeroed struct yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Directory iteration has no defined order, so the names are sorted to compare with a literal
// list. Comparing the whole list also catches a temporary file left behind.
std::vector<std::string> EntriesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest builds a new fixture object for each test, so no test finds the registry file of
// another under m_dir.
class RegistryStoreTest : public testing::Test {
protected:
    // The "hive" folder does not exist at first. Tests that go through the store let it create the
    // folder; tests that place a file there by hand create it themselves.
    std::string FilePath() const { return m_dir / "hive/registry.txt"; }
    // Each call builds another store object on the same path, so two calls share no member state.
    // 0600 is the mode for the file and 0700 the one for its folder.
    CRegistryStore Store() const { return CRegistryStore(FilePath(), 0600, 0700); }

    // A failed ASSERT returns from this helper only; the calling test runs on with the failure
    // recorded.
    void Set(const std::string& key, const std::string& name, const RegistryValue& value) {
        std::string error;
        ASSERT_EQ(Store().SetValue(key, name, value, error), 0) << error;
    }
    // EXPECT is used because ASSERT needs a function that returns void. After a failed query the
    // caller still gets a value to compare, so one missing entry may show up as two failures.
    RegistryValue Get(const std::string& key, const std::string& name) {
        std::string error;
        RegistryValue value;
        EXPECT_EQ(Store().QueryValue(key, name, value, error), 0) << error;
        return value;
    }

    test::TempDir m_dir;
};

// Everything is written first and read back afterwards, so each value also has to survive the
// rewrites made for the later ones.
TEST_F(RegistryStoreTest, ValuesKeepTheirKindAndAnyBytesThroughTheFile) {
    std::string allBytes;
    for (int c = 0; c < 256; ++c) {
        allBytes += static_cast<char>(c);
    }
    // Holds the characters that could break a quoted line: the percent sign of the escapes,
    // quotes, a backslash, a newline, and a byte that is not valid UTF-8.
    const std::string oddName = "50% \"quoted\"\\back\nline\xff";
    // The "]" inside the key could be taken for the end of the section header, and the last two
    // bytes are one valid UTF-8 character, which has to stay unescaped.
    const std::string oddKey = "SOFTWARE\\odd]key[%\xc3\xa9";
    Set(kKey, "Compression", RegistryValue::Text("TRUE"));
    Set(kKey, "Proxy Port", RegistryValue::Number(8080));
    // The largest value that fits 32 bits, 4294967295. One more is refused as damage when read
    // from a file, as the damaged file cases show.
    Set(kKey, "Largest", RegistryValue::Number(0xFFFFFFFFu));
    Set(kKey, "Empty", RegistryValue::Text(""));
    Set(kKey, "Bytes", RegistryValue::Text(allBytes));
    Set(kKey, oddName, RegistryValue::Text("C:\\Temp\\x"));
    // An empty value name is legal, and so is the empty key path below, which stands for the root.
    Set(oddKey, "", RegistryValue::Text("default value"));
    Set("", "At the root", RegistryValue::Number(1));

    // A fresh store object reads only what the file holds.
    EXPECT_EQ(Get(kKey, "Compression"), RegistryValue::Text("TRUE"));
    EXPECT_EQ(Get(kKey, "Proxy Port"), RegistryValue::Number(8080));
    EXPECT_EQ(Get(kKey, "Largest"), RegistryValue::Number(0xFFFFFFFFu));
    EXPECT_EQ(Get(kKey, "Empty"), RegistryValue::Text(""));
    EXPECT_EQ(Get(kKey, "Bytes"), RegistryValue::Text(allBytes));
    EXPECT_EQ(Get(kKey, oddName), RegistryValue::Text("C:\\Temp\\x"));
    EXPECT_EQ(Get(oddKey, ""), RegistryValue::Text("default value"));
    EXPECT_EQ(Get("", "At the root"), RegistryValue::Number(1));

    // Readable where it can be: plain lines, backslashes as they are, only odd bytes escaped.
    const std::string file = test::ReadFile(FilePath());
    EXPECT_NE(file.find("[SOFTWARE\\Orvanta\\Quillstone for VSS\\Explorer]\n"), std::string::npos);
    EXPECT_NE(file.find("\n\"Compression\"=\"TRUE\"\n"), std::string::npos);
    EXPECT_NE(file.find("\n\"Proxy Port\"=number:8080\n"), std::string::npos);
    // The percent sign becomes %25, the quotes %22, the newline %0A and the byte 0xff %FF, while
    // the backslash before "back" stays single and plain. Escaping the percent sign itself is what
    // keeps a literal "%0A" in a name apart from an escaped newline.
    EXPECT_NE(file.find("\n\"50%25 %22quoted%22\\back%0Aline%FF\"=\"C:\\Temp\\x\"\n"),
              std::string::npos)
        << file;
    // The inner "]" is written as it is, so a reader must not end the header at the first bracket
    // it meets.
    EXPECT_NE(file.find("[SOFTWARE\\odd]key[%25\xc3\xa9]\n"), std::string::npos) << file;

    // A value changes kind when written with another.
    Set(kKey, "Proxy Port", RegistryValue::Text("8080"));
    EXPECT_EQ(Get(kKey, "Proxy Port"), RegistryValue::Text("8080"));
}

// Three spellings of one key and one value name must land in a single entry: the number comes from
// the last write, 3, and the spelling from the first.
TEST_F(RegistryStoreTest, NamesCompareWithoutCaseAndKeepTheCaseFirstWritten) {
    Set("Software\\Orvanta", "Window Left", RegistryValue::Number(1));
    Set("SOFTWARE\\ORVANTA", "WINDOW LEFT", RegistryValue::Number(2));
    Set("software\\orvanta", "window left", RegistryValue::Number(3));

    EXPECT_EQ(Get("SOFTWARE\\orvanta", "Window LEFT"), RegistryValue::Number(3));
    const std::string file = test::ReadFile(FilePath());
    EXPECT_NE(file.find("[Software\\Orvanta]\n\"Window Left\"=number:3\n"), std::string::npos)
        << file;
    // The search is case-sensitive, so finding neither later spelling shows that no second section
    // or value line was added.
    EXPECT_EQ(file.find("ORVANTA"), std::string::npos);
    EXPECT_EQ(file.find("window left"), std::string::npos);
}

// Separates what is absent, which gives ENOENT, from a path that can name no key, which gives
// EINVAL.
TEST_F(RegistryStoreTest, KeysAndMissingThings) {
    std::string error;
    RegistryValue value;
    // Nothing exists yet, and looking creates nothing.
    EXPECT_EQ(Store().QueryValue(kKey, "x", value, error), ENOENT);
    EXPECT_EQ(Store().KeyExists("SOFTWARE", error), ENOENT);
    // Even the folder must still be absent: a lookup may not create it, nor leave a lock file in
    // it.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "hive"));

    ASSERT_EQ(Store().CreateKey("A\\B\\C", error), 0) << error;
    // Creating the deepest key makes its parents exist too. The empty path is the root, and "a\\b"
    // shows that key lookup ignores case as well.
    for (const char* path : {"", "A", "a\\b", "A\\B\\C"}) {
        EXPECT_EQ(Store().KeyExists(path, error), 0) << path;
    }
    EXPECT_EQ(Store().KeyExists("A\\B\\C\\D", error), ENOENT);
    // The key exists here and only the value is missing, yet the code is the same ENOENT as for a
    // missing key.
    EXPECT_EQ(Store().QueryValue("A\\B", "x", value, error), ENOENT);
    // An empty key survives a rewrite of the file.
    Set("Other", "v", RegistryValue::Number(1));
    EXPECT_EQ(Store().KeyExists("A\\B\\C", error), 0);

    // A leading, doubled or trailing backslash leaves an empty part in the path. That is refused
    // for reads and writes alike, although the wholly empty path is valid.
    for (const char* bad : {"\\A", "A\\\\B", "A\\"}) {
        EXPECT_EQ(Store().CreateKey(bad, error), EINVAL) << bad;
        EXPECT_EQ(Store().SetValue(bad, "v", RegistryValue::Number(1), error), EINVAL) << bad;
        EXPECT_EQ(Store().QueryValue(bad, "v", value, error), EINVAL) << bad;
        EXPECT_NE(error.find("Invalid registry key path"), std::string::npos) << error;
    }
}

// The modes handed to the constructor apply to the folder, the data file and the lock file beside
// it.
TEST_F(RegistryStoreTest, FilesAreForTheOwnerOnly) {
    Set(kKey, "v", RegistryValue::Number(1));
    EXPECT_EQ(ModeOf(m_dir / "hive"), 0700u);
    EXPECT_EQ(ModeOf(FilePath()), 0600u);
    EXPECT_EQ(ModeOf(FilePath() + ".lock"), 0600u);

    // Wider permissions that someone gave the folder or the file are taken back.
    chmod((m_dir / "hive").c_str(), 0755);
    chmod(FilePath().c_str(), 0644);
    Set(kKey, "v", RegistryValue::Number(2));
    EXPECT_EQ(ModeOf(m_dir / "hive"), 0700u);
    EXPECT_EQ(ModeOf(FilePath()), 0600u);
    // After two writes only the data file and its lock remain, so a write must clean up any
    // temporary file it uses.
    EXPECT_EQ(EntriesIn(m_dir / "hive"),
              (std::vector<std::string>{"registry.txt", "registry.txt.lock"}));
}

// Unlike the other tests, this one goes through ForHive and the real folder functions instead of
// the fixture's path, so the location and the modes are those the store picks for each hive.
TEST_F(RegistryStoreTest, HivesLiveInTheirFolders) {
    const std::string suffix = "/Orvanta/Quillstone for VSS/registry.txt";
    EXPECT_EQ(CRegistryStore::HiveFilePath(RegistryHive::currentUser), AppDataFolder() + suffix);
    EXPECT_EQ(CRegistryStore::HiveFilePath(RegistryHive::localMachine),
              MachineConfigFolder() + suffix);

    std::string error;
    ASSERT_EQ(CRegistryStore::ForHive(RegistryHive::localMachine)
                  .SetValue("SOFTWARE\\Orvanta", "ExplorerInstallPath",
                            RegistryValue::Text("/opt/qst"), error),
              0)
        << error;
    const std::string machineFile = CRegistryStore::HiveFilePath(RegistryHive::localMachine);
    // Every user reads the machine-wide hive; only its owner writes it.
    EXPECT_EQ(ModeOf(machineFile), 0644u);
    EXPECT_EQ(ModeOf(std::filesystem::path(machineFile).parent_path()), 0755u);
    RegistryValue value;
    // The same key and name were just written to the machine hive, so finding them here would mean
    // that one hive falls back to the other.
    EXPECT_EQ(CRegistryStore::ForHive(RegistryHive::currentUser)
                  .QueryValue("SOFTWARE\\Orvanta", "ExplorerInstallPath", value, error),
              ENOENT)
        << "the hives are separate";
}

// One bad line makes the whole file unusable: a read, a value change and a key creation all return
// EBADMSG, and the content stays byte for byte as it was.
TEST_F(RegistryStoreTest, DamagedFileIsReportedAndNeverWrittenOver) {
    struct Case {
        const char* content;
        int line;
    };
    const Case cases[] = {
        {"[A]\nnot a value line\n", 2},
        {"; comment\n\n[A\n", 3},
        {"[A\\\\B]\n", 1},
        {"\"v\"=\"unterminated\n", 1},
        {"\"v\"\"x\"\n", 1},
        {"\"v\"=\"bad %zz escape\"\n", 1},
        {"\"v\"=number:4294967296\n", 1},
        {"\"v\"=number:-1\n", 1},
        {"\"v\"=number:\n", 1},
        {"\"v\"=dword:1\n", 1},
        {"\"v\"=\"a\" trailing\n", 1},
        {"[A]\n\"v\"=number:1\n\"V\"=number:2\n", 3},
    };
    std::filesystem::create_directories(m_dir / "hive");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = m_dir.WriteFile("hive/registry.txt", c.content);
        std::string error;
        RegistryValue value;
        EXPECT_EQ(Store().QueryValue("A", "v", value, error), EBADMSG);
        EXPECT_NE(error.find(path + " is damaged at line " + std::to_string(c.line) + ":"),
                  std::string::npos)
            << error;
        EXPECT_EQ(Store().SetValue("A", "new", RegistryValue::Number(1), error), EBADMSG);
        EXPECT_NE(error.find("left unchanged"), std::string::npos) << error;
        EXPECT_EQ(Store().CreateKey("B", error), EBADMSG);
        EXPECT_EQ(test::ReadFile(path), c.content);
    }
    // The refused changes leave the lock file behind, but no temporary file and no copy set aside.
    EXPECT_EQ(EntriesIn(m_dir / "hive"),
              (std::vector<std::string>{"registry.txt", "registry.txt.lock"}));
}

// A change the user asked for keeps an unreadable file beside itself, under a name of its
// own each time, and starts the hive afresh with the change; each file is reported once.
TEST_F(RegistryStoreTest, AChangeTheUserAskedForSetsAnUnreadableFileAside) {
    std::vector<std::string> reports;
    // The reporter holds a reference to the local vector, so it has to be cleared before this test
    // returns.
    platform::SetRegistryProblemReporter(
        [&](const std::string& message) { reports.push_back(message); });
    std::filesystem::create_directories(m_dir / "hive");
    CRegistryStore store = Store();
    // The policy belongs to this store object. The ones that Store() makes below keep the default,
    // which refuses to touch a damaged file.
    store.SetUnreadableFile(UnreadableFile::setAsideAndReplace);
    // The first round takes the plain suffix. In the second round that name is occupied, so the
    // next file gets "-2" and the earlier copy is not overwritten.
    const std::string asides[] = {FilePath() + ".unreadable", FilePath() + ".unreadable-2"};
    for (const std::string& aside : asides) {
        SCOPED_TRACE(aside);
        // The second value line is sound. It shows below that nothing is salvaged from a damaged
        // file: "kept" survives only in the copy set aside.
        const std::string damaged = "[A]\n\"v\"=\"bad %zz escape\"\n\"kept\"=number:7\n";
        m_dir.WriteFile("hive/registry.txt", damaged);
        std::string error;
        RegistryValue value;
        EXPECT_EQ(Store().QueryValue("A", "kept", value, error), EBADMSG);
        // The repeated read must fail again without a second report, which the total at the end
        // relies on.
        EXPECT_EQ(Store().QueryValue("A", "kept", value, error), EBADMSG);
        ASSERT_EQ(store.SetValue("A", "new", RegistryValue::Number(1), error), 0) << error;
        EXPECT_EQ(test::ReadFile(aside), damaged);
        EXPECT_EQ(Store().QueryValue("A", "new", value, error), 0) << error;
        EXPECT_EQ(value, RegistryValue::Number(1));
        EXPECT_EQ(Store().QueryValue("A", "kept", value, error), ENOENT);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), "The registry file " + FilePath() +
                                      " could not be read; it was kept as " + aside +
                                      " and a new file with the changed settings took its place");
    }
    // Two rounds with two reports each make 4. Reporting on each failed read instead would give 6.
    EXPECT_EQ(reports.size(), 4u) << "for each file as it was: once unread, once set aside";
    platform::SetRegistryProblemReporter(nullptr);
}

// Something other than a file where the hive should be is never read (a pipe would hold
// the reader for ever): it is reported once, naming the file, and the defaults serve; a
// change the user asked for sets it aside and writes a private file in its place.
TEST_F(RegistryStoreTest, WhatIsNotAFileIsRefusedWithoutWaitingLikeADamagedFile) {
    std::filesystem::create_directories(m_dir / "hive");
    const std::string regular = m_dir.WriteFile("settings.txt", "[A]\n\"v\"=number:5\n");
    // A store narrows the mode of its file, as the owner-only test shows. Done through a link,
    // that would change the device itself, so its mode is noted here and compared at the end.
    const mode_t zeroMode = ModeOf("/dev/zero");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        // The errno for a read and for a plain write; 0 means that the path is read like an
        // ordinary file.
        int expected;
        // Whether a store told to set unreadable files aside can put a new file here. A folder
        // stays where it is.
        bool replaceable;
    };
    // A link is judged by what it leads to: one to a regular file is read through, while one to a
    // device is refused with the same ENXIO as a pipe.
    const Case cases[] = {
        {"a link to a file",
         [&](const std::string& path) { symlink(regular.c_str(), path.c_str()); }, 0, true},
        {"a pipe", [](const std::string& path) { mkfifo(path.c_str(), 0600); }, ENXIO, true},
        {"a link to a device", [](const std::string& path) { symlink("/dev/zero", path.c_str()); },
         ENXIO, true},
        {"a folder", [](const std::string& path) { mkdir(path.c_str(), 0700); }, EISDIR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> reports;
        // The vector is new in each round, so the reporter must be set again to refer to it.
        platform::SetRegistryProblemReporter(
            [&](const std::string& message) { reports.push_back(message); });
        // Clearing the folder also frees the ".unreadable" name, so the report expected below
        // carries no number.
        std::filesystem::remove_all(m_dir / "hive");
        std::filesystem::create_directories(m_dir / "hive");
        c.make(FilePath());
        const auto started = std::chrono::steady_clock::now();
        std::string error;
        RegistryValue value;
        EXPECT_EQ(Store().QueryValue("A", "v", value, error), c.expected) << error;
        EXPECT_EQ(Store().QueryValue("A", "v", value, error), c.expected) << error;
        // Covers both reads, so a read that gives up only after a long wait fails as well.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        // The linked file answers with its own 5 and nothing is reported. The remaining checks are
        // for refused paths.
        if (c.expected == 0) {
            EXPECT_EQ(value, RegistryValue::Number(5));
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << "reported once";
        EXPECT_NE(reports[0].find("The registry file " + FilePath() + " is "), std::string::npos)
            << reports[0];
        EXPECT_NE(reports[0].find("defaults are used"), std::string::npos) << reports[0];
        // What a program saves on its own leaves it alone.
        EXPECT_EQ(Store().SetValue("A", "w", RegistryValue::Number(1), error), c.expected);

        CRegistryStore store = Store();
        store.SetUnreadableFile(UnreadableFile::setAsideAndReplace);
        const int replaced = store.SetValue("A", "w", RegistryValue::Number(1), error);
        // The change must fail and leave the folder in place; it is neither moved aside nor
        // replaced.
        if (!c.replaceable) {
            EXPECT_NE(replaced, 0);
            EXPECT_TRUE(std::filesystem::is_directory(FilePath()));
            continue;
        }
        ASSERT_EQ(replaced, 0) << error;
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1], "The registry file " + FilePath() +
                                  " could not be read; it was kept as " + FilePath() +
                                  ".unreadable and a new file with the changed settings took "
                                  "its place");
        struct stat info {};
        // lstat does not follow links, so a link still sitting at the path would fail the regular
        // file check instead of passing on behalf of its target.
        ASSERT_EQ(lstat(FilePath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // symlink_status looks at the entry itself: what was moved aside is the link or the pipe,
        // not the data behind it.
        EXPECT_TRUE(
            std::filesystem::exists(std::filesystem::symlink_status(FilePath() + ".unreadable")));
        EXPECT_EQ(Get("A", "w"), RegistryValue::Number(1));
    }
    EXPECT_EQ(ModeOf("/dev/zero"), zeroMode) << "the device behind a link is not narrowed";
    platform::SetRegistryProblemReporter(nullptr);
}

// The reader accepts more than the store writes: mixed line endings, blanks around headers and
// around "=", leading zeros and lowercase hex digits.
TEST_F(RegistryStoreTest, HandWrittenFileWithCommentsBlanksAndCrLfReads) {
    std::filesystem::create_directories(m_dir / "hive");
    m_dir.WriteFile("hive/registry.txt",
                    "; written by hand\r\n"
                    "\"root value\" = \"r\"\r\n"
                    "\r\n"
                    "  [A\\B]  \r\n"
                    "\t\"n\" = number:0007\r\n"
                    "[a]\n"
                    "\"t\"=\"%41%e9\"\n");
    // A value line before the first header belongs to the root key.
    EXPECT_EQ(Get("", "root value"), RegistryValue::Text("r"));
    EXPECT_EQ(Get("A\\B", "n"), RegistryValue::Number(7));
    // The section was opened as "[a]" after "[A\\B]" and is found as "A". The escapes %41 and %e9
    // decode to the letter A and the single byte 0xe9.
    EXPECT_EQ(Get("A", "t"), RegistryValue::Text("A\xe9"));
}

// Two processes write different values into one key as fast as they can; each write
// re-reads the file under the lock, so neither loses the other's values.
TEST_F(RegistryStoreTest, ConcurrentWritersInTwoProcessesLoseNothing) {
    constexpr int kValuesPerWriter = 60;
    // The object is made before the forks, so parent and children each work with their own copy of
    // the same store.
    const CRegistryStore store = Store();
    std::string error;
    ASSERT_EQ(store.SetValue(kKey, "before", RegistryValue::Number(0), error), 0) << error;

    std::vector<pid_t> children;
    for (const char* writer : {"first", "second"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValuesPerWriter; ++i) {
                std::string childError;
                // The comparison yields 0 or 1, so this counts the failed writes, and the exit
                // status below tells the parent whether there were any.
                failures += store.SetValue(kKey, std::string(writer) + std::to_string(i),
                                           RegistryValue::Number(static_cast<std::uint32_t>(i)),
                                           childError) != 0;
            }
            // _exit skips destructors and exit handlers, so the child neither tears down the
            // fixture's folder nor carries on with the tests.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // The same store object sees what the other processes wrote.
    RegistryValue value;
    EXPECT_EQ(store.QueryValue(kKey, "before", value, error), 0);
    // All 120 names, first0 to first59 and second0 to second59, must be present with their own
    // numbers. A writer that saved from a stale copy would have dropped some of the other's.
    for (const char* writer : {"first", "second"}) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            const std::string name = std::string(writer) + std::to_string(i);
            ASSERT_EQ(store.QueryValue(kKey, name, value, error), 0) << name;
            EXPECT_EQ(value, RegistryValue::Number(static_cast<std::uint32_t>(i)));
        }
    }
}

// ---------------------------------------------------------------------------------------
// The kept copy: every read sees the file as it is now, whoever changed it and however.

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

// Writes bytes over the start of the file without truncating or replacing it.
void OverwriteInPlace(const std::string& path, const std::string& bytes) {
    // There is no O_CREAT, so a missing file is a failure, and the inode stays the same. That is
    // what sets this apart from a replacement.
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Returns the exit status of the script, 127 if the shell cannot be started, and -1 if the fork or
// the wait fails or a signal ends the shell.
int RunShell(const std::string& script) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Single quotes keep spaces and other shell characters literal. The path must not contain a single
// quote itself.
std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// "v" changes from 1 to 2 between two reads of one store object, the new file the same
// size as the old, in the same second and mostly in the same clock tick. Each way of
// changing it runs at once after the reads, and again after a pause long enough for the
// kept copy to be trusted without a second look.
TEST_F(RegistryStoreTest, ChangeBetweenTwoReadsIsSeenHoweverItIsMade) {
    struct Case {
        const char* how;
        std::function<void(const std::string& path)> change;
    };
    const Case cases[] = {
        {"a second store object writes through the file",
         [](const std::string& path) {
             std::string error;
             EXPECT_EQ(CRegistryStore(path, 0600, 0700)
                           .SetValue(kKey, "v", RegistryValue::Number(2), error),
                       0)
                 << error;
         }},
        {"another process writes through its store",
         [](const std::string& path) {
             // The child's write cannot reach any memory of the parent, so the parent can learn of
             // it only from the file.
             const pid_t pid = fork();
             ASSERT_GE(pid, 0);
             if (pid == 0) {
                 std::string error;
                 _exit(CRegistryStore(path, 0600, 0700)
                                   .SetValue(kKey, "v", RegistryValue::Number(2), error) == 0
                           ? 0
                           : 1);
             }
             int status = 0;
             ASSERT_EQ(waitpid(pid, &status, 0), pid);
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         }},
        {"another program replaces the file by one of the same size and time",
         [](const std::string& path) {
             // Only the inode tells the new file from the old one.
             const std::string content = test::ReadFile(path);
             const std::size_t at = content.find("number:1");
             ASSERT_NE(at, std::string::npos);
             const std::string changed = content.substr(0, at) + "number:2" +
                                         content.substr(at + std::string("number:1").size());
             const std::string temporary = path + ".new";
             {
                 test::TempDir scratch;
                 const std::string source = scratch.WriteFile("content", changed);
                 // touch -r copies the old file's times onto the new one, and mv within one folder
                 // is a rename, so the path leads to another inode with the same size and
                 // modification time.
                 ASSERT_EQ(RunShell("cp " + Quoted(source) + " " + Quoted(temporary) +
                                    " && touch -r " + Quoted(path) + " " + Quoted(temporary) +
                                    " && mv " + Quoted(temporary) + " " + Quoted(path)),
                           0);
             }
             const struct stat info = StatOf(path);
             EXPECT_EQ(static_cast<std::size_t>(info.st_size), content.size());
         }},
        {"an editor rewrites the file in place",
         [](const std::string& path) {
             std::string content = test::ReadFile(path);
             const std::size_t at = content.find("number:1");
             ASSERT_NE(at, std::string::npos);
             // "number:" has 7 characters, so this is the digit: number:1 becomes number:2 and the
             // length stays the same.
             content[at + 7] = '2';
             OverwriteInPlace(path, content);
         }},
        {"an editor rewrites the file in place and puts its time back",
         [](const std::string& path) {
             const struct stat before = StatOf(path);
             std::string content = test::ReadFile(path);
             const std::size_t at = content.find("number:1");
             ASSERT_NE(at, std::string::npos);
             content[at + 7] = '2';
             OverwriteInPlace(path, content);
             // utimensat takes the access time first and the modification time second. It cannot
             // set the inode's change time, so with inode, size and modification time all equal,
             // that is what still gives the edit away.
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
    };
    for (const bool pause : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.how) + (pause ? ", after a pause" : ", at once"));
            // Starts each case from a new file in which "number:1" occurs once, since the other
            // value is text.
            std::filesystem::remove(FilePath());
            Set(kKey, "v", RegistryValue::Number(1));
            Set(kKey, "other", RegistryValue::Text("kept"));
            // This one object reads before and after the change, so an answer from a stale copy
            // would show up as 1.
            const CRegistryStore store = Store();
            std::string error;
            RegistryValue value;
            ASSERT_EQ(store.QueryValue(kKey, "v", value, error), 0) << error;
            if (pause) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            // The second read comes after the pause, when the file has been still for 30 ms, which
            // gives the store its chance to settle on the copy it holds.
            ASSERT_EQ(store.QueryValue(kKey, "v", value, error), 0) << error;
            ASSERT_EQ(value, RegistryValue::Number(1));
            const auto sizeBefore = StatOf(FilePath()).st_size;

            c.change(FilePath());

            // A change in size would give the edit away by itself and make the case prove nothing.
            ASSERT_EQ(StatOf(FilePath()).st_size, sizeBefore) << "the case must keep the size";
            ASSERT_EQ(store.QueryValue(kKey, "v", value, error), 0) << error;
            EXPECT_EQ(value, RegistryValue::Number(2));
            EXPECT_EQ(Get(kKey, "other"), RegistryValue::Text("kept"));
        }
    }
}

// Both directions must be noticed at equal length: a sound file that turns bad, and a bad one that
// is mended. An error may not stick once the file is good again.
TEST_F(RegistryStoreTest, DamagedFileEditedBackToSoundIsReadAgain) {
    Set(kKey, "v", RegistryValue::Number(7));
    const std::string sound = test::ReadFile(FilePath());
    // The same length, with the "=" of the value line gone.
    std::string damaged = sound;
    const std::size_t at = damaged.find("\"=number:7");
    ASSERT_NE(at, std::string::npos);
    // The match starts at the closing quote of the name, so the next character is the "=". The
    // line \"v\"=number:7 turns into \"v\" number:7.
    damaged[at + 1] = ' ';

    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "edited in place");
        // The cast gives both arms of the conditional the type void, as OverwriteInPlace returns
        // nothing.
        replace ? (void)m_dir.WriteFile("hive/registry.txt", damaged)
                : OverwriteInPlace(FilePath(), damaged);
        std::string error;
        RegistryValue value;
        // The second pass checks that a repeated read or write of the same damaged file fails just
        // like the first.
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(Store().QueryValue(kKey, "v", value, error), EBADMSG);
            EXPECT_NE(error.find(" is damaged at line "), std::string::npos) << error;
            EXPECT_EQ(Store().SetValue(kKey, "w", RegistryValue::Number(1), error), EBADMSG);
            EXPECT_EQ(test::ReadFile(FilePath()), damaged);
        }
        replace ? (void)m_dir.WriteFile("hive/registry.txt", sound)
                : OverwriteInPlace(FilePath(), sound);
        EXPECT_EQ(Store().QueryValue(kKey, "v", value, error), 0) << error;
        EXPECT_EQ(value, RegistryValue::Number(7));
    }
}

TEST_F(RegistryStoreTest, RemovedAndRecreatedFileIsSeen) {
    Set(kKey, "v", RegistryValue::Number(1));
    EXPECT_EQ(Get(kKey, "v"), RegistryValue::Number(1));
    std::filesystem::remove(FilePath());
    std::string error;
    RegistryValue value;
    // The value was read a moment ago, so a kept copy must not answer for a file that is gone.
    EXPECT_EQ(Store().QueryValue(kKey, "v", value, error), ENOENT);
    Set(kKey, "v", RegistryValue::Number(3));
    EXPECT_EQ(Get(kKey, "v"), RegistryValue::Number(3));
}

// A read scope shows the state it first read, and this thread's own writes.
TEST_F(RegistryStoreTest, ReadScopeSeesOneStateAndItsOwnWrites) {
    Set(kKey, "v", RegistryValue::Number(1));
    // A scope holds for the thread that opened it, so the outside write needs a thread of its own.
    // Joining at once means the file has changed before the next read.
    const auto writeElsewhere = [&](const char* name, std::uint32_t number) {
        std::thread([&] {
            std::string error;
            EXPECT_EQ(Store().SetValue(kKey, name, RegistryValue::Number(number), error), 0);
        }).join();
    };
    {
        CRegistryReadScope scope;
        EXPECT_EQ(Get(kKey, "v"), RegistryValue::Number(1));
        writeElsewhere("v", 2);
        // The file already says 2, but the scope stays with the state of its first read.
        EXPECT_EQ(Get(kKey, "v"), RegistryValue::Number(1));
        {
            CRegistryReadScope inner;
            EXPECT_EQ(Get(kKey, "v"), RegistryValue::Number(1));
        }
        EXPECT_EQ(Get(kKey, "v"), RegistryValue::Number(1)) << "the outermost scope counts";
        // The write starts from the file as it is, so nothing written elsewhere is lost.
        Set(kKey, "mine", RegistryValue::Number(5));
        EXPECT_EQ(Get(kKey, "mine"), RegistryValue::Number(5));
        // The thread's own write moved its view to the file as it then stood: 2 from the other
        // thread plus its own 5. The later 3 stays hidden until the scope ends.
        EXPECT_EQ(Get(kKey, "v"), RegistryValue::Number(2));
        writeElsewhere("v", 3);
        EXPECT_EQ(Get(kKey, "v"), RegistryValue::Number(2));
    }
    EXPECT_EQ(Get(kKey, "v"), RegistryValue::Number(3));
    EXPECT_EQ(Get(kKey, "mine"), RegistryValue::Number(5));
}

// Readers on several threads share the kept copies while a writer keeps replacing the
// file: every read succeeds, and no reader sees a value go back.
TEST_F(RegistryStoreTest, ThreadsReadWhileAnotherWrites) {
    constexpr std::uint32_t kWrites = 150;
    Set(kKey, "counter", RegistryValue::Number(0));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            // The writer counts upwards, so a number below the last one seen would mean that an
            // older copy was served after a newer one.
            std::uint32_t last = 0;
            const CRegistryStore store = Store();
            while (!done.load()) {
                std::string error;
                RegistryValue value;
                if (store.QueryValue(kKey, "counter", value, error) != 0 ||
                    value.kind != RegistryValueKind::number || value.number < last) {
                    ++failures;
                    // A reader stops at its first failure, so the final count is the number of
                    // readers that failed, at most 4.
                    return;
                }
                last = value.number;
            }
        });
    }
    {
        const CRegistryStore store = Store();
        for (std::uint32_t i = 1; i <= kWrites; ++i) {
            std::string error;
            ASSERT_EQ(store.SetValue(kKey, "counter", RegistryValue::Number(i), error), 0) << error;
        }
    }
    // Set after the last write, so the readers keep going throughout the writing. They must be
    // joined before the locals they refer to go away.
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Get(kKey, "counter"), RegistryValue::Number(kWrites));
}

}  // namespace
}  // namespace qst::platform
