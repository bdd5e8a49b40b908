/*
 * Takes user keys through CUserKeyStore: ReadKeyFile imports a key file, or WriteKey stores single
 * fields, into an ini database, and ReadKey finds the section, checks its fields and hash and
 * deciphers the key. The hash is checked on import and again when the key is read, and
 * ReferenceHash computes it separately so that tests can store unusual fields under a valid hash.
 * The first argument of ReadKey picks the kind, 0 for "Server" and 1 for "CacheServer". The
 * database lies in a folder shared by the tests of the process, so the fixture deletes it before
 * each of its tests.
 */
#include "client/foundation/UserKeyStore.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "tests/support/Bytes.h"
#include "tests/support/OpenSslProviders.h"
#include "tests/support/TempDir.h"

// POSIX leaves the declaration of this variable to the program. RunProgram hands it on so that the
// child gets the same environment.
extern char** environ;

namespace qst {
namespace {

using platform::COleDateTime;
using Key = std::array<std::uint8_t, kUserKeyLength>;

// The user key inside the fixtures, and its bytes as the database keeps them (enciphered
// with the built-in database key).
const test::Bytes kPlainKey = test::FromHex("5AA50123456789ABCDEF1032547698BA");
// "0x" and two upper-case digits for each of the 16 key bytes, 34 characters in all.
constexpr char kStoredKeyText[] = "0xAB6912DF3A384B928386A62D5E1736DE";

// The texts are written out here, so a changed wording in the store fails the tests. The first two
// are expected from ReadKeyFile, the other two from ReadKey.
constexpr char kWrongFileFormat[] = "Wrong Blowfish user key file format";
constexpr char kFileHashMismatch[] = "Unable to verify hash checksum";
constexpr char kWrongStoredFormat[] = "Wrong registry Blowfish user key format";
constexpr char kStoredHashMismatch[] =
    "Unable to verify hash checksum while importing Blowfish user key";

// Put together here without asking the store, so that GetDatabasePath can be compared with it.
std::string DatabasePath() {
    return platform::AppDataFolder() + "/Orvanta/Quillstone for VSS/Blowfish_Key_DB.ini";
}

// The mask drops the file-type bits, which st_mode also carries, so the result compares directly
// with values such as 0600.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The key hash computed apart from the store: OpenSSL's MD4 over the fixed prefix, the
// fields in order and the fixed suffix, as "0x" and upper-case hex.
std::string ReferenceHash(const std::string& user, const std::string& kind,
                          const std::string& server, const std::string& typeId,
                          const std::string& expires, const std::string& key) {
    // OpenSSL can keep MD4 in a provider that is not loaded by default, so the providers must be
    // in place before EVP_Digest is called.
    EXPECT_TRUE(test::LoadOpenSslProviders());
    // The fields are joined without separators, so their order matters: "alice", "Server",
    // "buildsrv", "2", "Never" and "0x00" give "aliceServerbuildsrv2Never0x00" between prefix and
    // suffix.
    const std::string text = std::string(kUserKeyHashPrefix) + user + kind + server + typeId +
                             expires + key + kUserKeyHashSuffix;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &length, EVP_md4(), nullptr), 1);
    std::string hex = test::ToHex({digest, length});
    // The store compares hashes exactly, so the digits must be upper case. The cast to unsigned
    // char is needed because toupper is undefined for negative values.
    for (char& c : hex) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return "0x" + hex;
}

// Key-file fixtures, copied into the test's own folder before use.
class UserKeyStoreTest : public testing::Test {
protected:
    // Tests of one process share the application-data folder; each starts without a
    // database.
    void SetUp() override { std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta"); }

    // There is no overwrite option here, so copying the same name twice in one test throws.
    // FixtureLines makes such a copy too. A test that needs the file again uses the path of the
    // first copy.
    std::string Fixture(const std::string& name) {
        const std::string copy = m_dir / name;
        std::filesystem::copy_file(std::string(QST_TEST_DATA_DIR) + "/keys/" + name, copy);
        return copy;
    }

    // The fixture's lines, to build damaged variants from.
    std::vector<std::string> FixtureLines(const std::string& name) {
        const std::string bytes = test::ReadFile(Fixture(name));
        std::vector<std::string> lines;
        // Splits at each CRLF and drops whatever follows the last one: "a\r\nb\r\n" has breaks at
        // 1 and 4 and gives "a" and "b". The last line of a fixture therefore counts only if it
        // ends in a CRLF.
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.push_back(bytes.substr(start, end - start));
        }
        return lines;
    }

    // The reverse of FixtureLines: each line gets its CRLF back, and an empty list gives an empty
    // file.
    std::string WriteLines(const std::string& name, const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& line : lines) {
            bytes += line + "\r\n";
        }
        return m_dir.WriteFile(name, bytes);
    }

    // Stores a key with a valid hash over whatever fields it is given.
    void StoreKey(const std::string& user, const std::string& kind, const std::string& expires,
                  const std::string& keyText, const std::string& typeId = "2") {
        // A failed ASSERT leaves only this helper, and the calling test runs on. The helper must
        // also return void for ASSERT to compile.
        CUserKeyStore store;
        std::string message;
        // Going around the key file lets malformed fields reach the database under a matching
        // hash. When ReadKey then refuses them, the hash cannot be the cause.
        ASSERT_EQ(store.WriteKey(user, kind, "buildsrv", typeId, expires, keyText,
                                 ReferenceHash(user, kind, "buildsrv", typeId, expires, keyText),
                                 message),
                  1)
            << message;
    }

    test::TempDir m_dir;
};

TEST_F(UserKeyStoreTest, HashTextsAreFixedAndTheHashIsMd4OfTheFields) {
    // ReferenceHash uses the same two constants, so a change to them would alter both sides of the
    // comparison below. Their lengths are therefore checked separately; the hashes inside the key
    // fixtures depend on the texts as well.
    EXPECT_EQ(std::string(kUserKeyHashPrefix).size(), 6u);
    EXPECT_EQ(std::string(kUserKeyHashSuffix).size(), 5u);
    EXPECT_EQ(CUserKeyStore::MakeKeyHash("alice", "Server", "buildsrv", "2", "Never", "0x00"),
              ReferenceHash("alice", "Server", "buildsrv", "2", "Never", "0x00"));
    // The stored type id takes part as "2" and must be 2; the comparison is exact.
    const std::string hash = ReferenceHash("u", "Server", "s", "2", "Never", "k");
    EXPECT_EQ(CUserKeyStore::ComputeKeyHash("u", "Server", "s", 2, "Never", "k", hash), 1);
    EXPECT_EQ(CUserKeyStore::ComputeKeyHash("u", "Server", "s", 3, "Never", "k", hash), 0);
    std::string lower = hash;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(CUserKeyStore::ComputeKeyHash("u", "Server", "s", 2, "Never", "k", lower), 0);
}

TEST_F(UserKeyStoreTest, ImportedKeysReadBackDeciphered) {
    CUserKeyStore store;
    std::string message;
    ASSERT_EQ(store.ReadKeyFile(Fixture("alice-server.sek"), message), 1) << message;
    EXPECT_EQ(message, kTextCompleted);
    ASSERT_EQ(store.ReadKeyFile(Fixture("bob-cacheserver.sek"), message), 1) << message;

    Key key{};
    int length = 0;
    // Starts at a value that ReadKey is not expected to give, so the 1 below must have been set by
    // the call.
    int never = -1;
    COleDateTime expires;
    ASSERT_EQ(store.ReadKey(0, "alice", "buildsrv", key, length, never, expires, message), 1)
        << message;
    EXPECT_EQ(test::Bytes(key.begin(), key.end()), kPlainKey);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(never, 1);
    EXPECT_EQ(message, kTextCompleted);

    ASSERT_EQ(store.ReadKey(1, "bob", "buildsrv", key, length, never, expires, message), 1)
        << message;
    EXPECT_EQ(test::Bytes(key.begin(), key.end()), kPlainKey);
    EXPECT_EQ(never, 0);
    // The expiry is kept as a day, "2031/7/4" in the database, and reads back as midnight at its
    // start.
    EXPECT_EQ(expires, COleDateTime(2031, 7, 4, 0, 0, 0));

    // A cache-server key is no server key.
    EXPECT_EQ(store.ReadKey(0, "bob", "buildsrv", key, length, never, expires, message), 0);
    // A section that is not there gives the same text as a malformed one; the caller gets no
    // separate "not found".
    EXPECT_EQ(message, kWrongStoredFormat);

    // The database is private: 0600 in a 0700 folder.
    EXPECT_EQ(store.GetDatabasePath(), DatabasePath());
    EXPECT_EQ(ModeOf(DatabasePath()), 0600u);
    EXPECT_EQ(ModeOf(std::filesystem::path(DatabasePath()).parent_path()), 0700u);
}

TEST_F(UserKeyStoreTest, DatabaseKeyIsASetting) {
    std::string message;
    ASSERT_EQ(CUserKeyStore().ReadKeyFile(Fixture("alice-server.sek"), message), 1);
    Key key{};
    int length = 0;
    int never = 0;
    COleDateTime expires;
    ASSERT_EQ(
        CUserKeyStore(0, "").ReadKey(0, "alice", "buildsrv", key, length, never, expires, message),
        1);
    EXPECT_EQ(test::Bytes(key.begin(), key.end()), kPlainKey) << "empty means the built-in key";
    // The hash covers the key text as stored, not the deciphered bytes. Another database key
    // therefore still gives 1, and only the resulting bytes differ.
    ASSERT_EQ(CUserKeyStore(0, "other")
                  .ReadKey(0, "alice", "buildsrv", key, length, never, expires, message),
              1);
    EXPECT_NE(test::Bytes(key.begin(), key.end()), kPlainKey);
}

TEST_F(UserKeyStoreTest, ReimportAndBothKindsKeepOneSectionEach) {
    CUserKeyStore store;
    std::string message;
    ASSERT_EQ(store.ReadKeyFile(Fixture("alice-server.sek"), message), 1);
    // Importing the same file again must give these very bytes, so the section is rewritten in
    // place and not added a second time.
    const std::string once = test::ReadFile(DatabasePath());
    ASSERT_EQ(store.ReadKeyFile(m_dir / "alice-server.sek", message), 1);
    EXPECT_EQ(test::ReadFile(DatabasePath()), once);

    // Same user and server as the imported key, but the other kind. The kind begins the section
    // name, which keeps the two entries apart.
    StoreKey("alice", "CacheServer", "2030/1/2", kStoredKeyText);
    Key key{};
    int length = 0;
    int never = 0;
    COleDateTime expires;
    ASSERT_EQ(store.ReadKey(0, "alice", "buildsrv", key, length, never, expires, message), 1);
    EXPECT_EQ(never, 1);
    ASSERT_EQ(store.ReadKey(1, "alice", "buildsrv", key, length, never, expires, message), 1);
    EXPECT_EQ(never, 0);
    EXPECT_EQ(expires, COleDateTime(2030, 1, 2, 0, 0, 0));

    platform::CIniFile ini;
    ASSERT_EQ(ini.Load(DatabasePath()), 0);
    // Names come back in the order of the file, so the comparison also fixes that the later key
    // follows the earlier one.
    EXPECT_EQ(ini.GetSectionNames(),
              (std::vector<std::string>{"Server_buildsrv_alice", "CacheServer_buildsrv_alice"}));
    EXPECT_EQ(ini.GetKeyNames("Server_buildsrv_alice"),
              (std::vector<std::string>{"User Name", "Server", "Server Name", "Key File Type ID",
                                        "Expires", "Key", "Hash"}));
}

TEST_F(UserKeyStoreTest, DamagedKeyFilesAreRefusedAndStoreNothing) {
    const std::vector<std::string> good = FixtureLines("alice-server.sek");
    // Seven pairs of lines, a marker at each even index and its value at the odd index after it: 0
    // and 1 for the user name, 10 and 11 for the key, 12 and 13 for the hash. The indices below
    // rely on this.
    ASSERT_EQ(good.size(), 14u);
    // Works on a fresh copy each time, so every case has just one damaged line.
    auto with = [&](std::size_t line, const std::string& text) {
        std::vector<std::string> lines = good;
        lines[line] = text;
        return lines;
    };
    auto lowerHash = good[13];
    for (std::size_t i = 2; i < lowerHash.size(); ++i) {
        lowerHash[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerHash[i])));
    }
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* message;
    };
    // A wrong or missing marker gives the format text; intact markers with a changed value give
    // the hash text. Keeping only the first 12 lines removes the hash marker together with its
    // value.
    const Case cases[] = {
        {"marker in another case", with(0, "***username"), kWrongFileFormat},
        {"hash marker missing", std::vector<std::string>(good.begin(), good.begin() + 12),
         kWrongFileFormat},
        {"empty file", {}, kWrongFileFormat},
        {"marker with a blank", with(10, "***Key "), kWrongFileFormat},
        {"hash in lower case", with(13, lowerHash), kFileHashMismatch},
        {"user name changed", with(1, "mallory"), kFileHashMismatch},
        {"hash cut short", with(13, "0x7F"), kFileHashMismatch},
    };
    for (const Case& c : cases) {
        CUserKeyStore store;
        std::string message;
        EXPECT_EQ(store.ReadKeyFile(WriteLines("damaged.sek", c.lines), message), 0) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }

    std::string message;
    CUserKeyStore store;
    const std::string missing = m_dir / "missing.sek";
    EXPECT_EQ(store.ReadKeyFile(missing, message), 0);
    EXPECT_EQ(message, "Error opening Blowfish user key file " + missing);
    // On Linux a directory can often be opened for reading and fails only at the first read, yet
    // the text expected here is the one for opening.
    EXPECT_EQ(store.ReadKeyFile(m_dir.Path(), message), 0);
    EXPECT_EQ(message, "Error opening Blowfish user key file " + m_dir.Path());
    // A single line of 1,048,576 bytes without a break. The file can be opened, so it is refused
    // for its format.
    EXPECT_EQ(store.ReadKeyFile(m_dir.WriteFile("huge.sek", std::string(1 << 20, 'x')), message),
              0);
    EXPECT_EQ(message, kWrongFileFormat);

    // SetUp removed the folder, so a database found here would have been made by one of the
    // refused imports.
    EXPECT_FALSE(std::filesystem::exists(DatabasePath()));
}

TEST_F(UserKeyStoreTest, StoredKeysAreCheckedWhenRead) {
    // Each row stores a key whose hash is valid, then reads it back.
    struct Case {
        const char* expires;
        std::string keyText;
        int result;
        const char* message;
        int never;
        COleDateTime date;
    };
    const std::string goodKey = kStoredKeyText;
    const COleDateTime march5(2012, 3, 5, 0, 0, 0);
    // "Never" must match exactly. In a date, month and day may have one or two digits, and only
    // slashes separate them; 2012/13/5 has the right form but is no real date. The key needs 32
    // upper-case hex digits at its end, and the text in front of them is not checked, as the last
    // row shows.
    const Case cases[] = {
        {"Never", goodKey, 1, kTextCompleted, 1, {}},
        {"never", goodKey, 0, kWrongStoredFormat, 0, {}},
        {"2012/3/5", goodKey, 1, kTextCompleted, 0, march5},
        {"2012/03/05", goodKey, 1, kTextCompleted, 0, march5},
        {"2012-03-05", goodKey, 0, kWrongStoredFormat, 0, {}},
        {"2012/123/5", goodKey, 0, kWrongStoredFormat, 0, {}},
        {"2012/3/512", goodKey, 0, kWrongStoredFormat, 0, {}},
        {"201", goodKey, 0, kWrongStoredFormat, 0, {}},
        {"2012", goodKey, 0, kWrongStoredFormat, 0, {}},
        {"2012/13/5", goodKey, 0, kWrongStoredFormat, 0, {}},
        {"2012//5", goodKey, 0, kWrongStoredFormat, 0, {}},
        {"Never", "0xAB6912DF", 0, kWrongStoredFormat, 0, {}},
        {"Never", "0xab6912df3a384b928386a62d5e1736de", 0, kWrongStoredFormat, 0, {}},
        {"Never", "0xAB6912DF3A384B928386A62D5E1736DG", 0, kWrongStoredFormat, 0, {}},
        {"Never", "any prefix AB6912DF3A384B928386A62D5E1736DE", 1, kTextCompleted, 1, {}},
    };
    for (const Case& c : cases) {
        // Names the row in each failure message, including those raised inside StoreKey.
        SCOPED_TRACE(std::string(c.expires) + " " + c.keyText);
        // User, server and kind are the same in every row, so each row overwrites the section left
        // by the one before.
        StoreKey("alice", "Server", c.expires, c.keyText);
        Key key{};
        int length = 0;
        int never = -1;
        // An arbitrary start value that no row stores, used to see whether ReadKey writes to the
        // date.
        COleDateTime expires(1.5);
        std::string message;
        EXPECT_EQ(
            CUserKeyStore().ReadKey(0, "alice", "buildsrv", key, length, never, expires, message),
            c.result);
        EXPECT_EQ(message, c.message);
        if (c.result == 1) {
            EXPECT_EQ(test::Bytes(key.begin(), key.end()), kPlainKey);
            EXPECT_EQ(never, c.never);
            // With "Never" the caller's date stays as it was, so it means something only when
            // never is 0.
            EXPECT_EQ(expires, c.never ? COleDateTime(1.5) : c.date);
        } else {
            EXPECT_EQ(key, Key{}) << "a refused key leaves nothing behind";
        }
    }
}

TEST_F(UserKeyStoreTest, MissingEntriesAndUnusableTypesAreRefused) {
    std::string message;
    CUserKeyStore store;
    Key key{};
    int length = 0;
    int never = 0;
    COleDateTime expires;
    EXPECT_EQ(store.ReadKey(0, "alice", "buildsrv", key, length, never, expires, message), 0)
        << "no database yet";
    EXPECT_EQ(message, kWrongStoredFormat);

    ASSERT_EQ(store.ReadKeyFile(Fixture("carol-type3.sek"), message), 1)
        << "the type is checked when the key is read";
    // The import went through, so the file's own hash was good. ReadKey accepts type 2 only and
    // reports another type with the hash text, not the format text.
    EXPECT_EQ(store.ReadKey(0, "carol", "buildsrv", key, length, never, expires, message), 0);
    EXPECT_EQ(message, kStoredHashMismatch);

    ASSERT_EQ(store.ReadKeyFile(Fixture("alice-server.sek"), message), 1);
    // Blanking the field also makes the stored hash stale. The format text expected below
    // therefore shows that an empty field is caught before the hash is compared.
    ASSERT_EQ(platform::CIniFile::Update(DatabasePath(),
                                         [](platform::CIniFile& ini) {
                                             return ini.SetValue("Server_buildsrv_alice", "Expires",
                                                                 "");
                                         }),
              0);
    EXPECT_EQ(store.ReadKey(0, "alice", "buildsrv", key, length, never, expires, message), 0);
    EXPECT_EQ(message, kWrongStoredFormat);
}

TEST_F(UserKeyStoreTest, TextsThatCannotBeStoredLeaveTheDatabaseAlone) {
    std::string message;
    CUserKeyStore store;
    ASSERT_EQ(store.ReadKeyFile(Fixture("alice-server.sek"), message), 1);
    const std::string before = test::ReadFile(DatabasePath());
    // Written as it stands, this user name would end its line and open a second section with
    // alice's name. WriteKey must refuse it, and her entry must stay unchanged.
    EXPECT_EQ(store.WriteKey("eve\r\n[Server_buildsrv_alice]", "Server", "buildsrv", "2", "Never",
                             kStoredKeyText, "0x00", message),
              0);
    EXPECT_EQ(message, "Error occurred while writing Blowfish user key into database");
    EXPECT_EQ(test::ReadFile(DatabasePath()), before);
}

TEST(UserKeyStoreExpiry, NeverAndTheExpiryMomentItself) {
    const COleDateTime now(2024, 5, 6, 12, 0, 0);
    // COleDateTime counts in days, so one second is 1/86400.
    const double second = 1.0 / 86400;
    struct Case {
        const char* name;
        int never;
        COleDateTime expires;
        bool expired;
    };
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    // The never flag outweighs even a date long past. Otherwise the key is expired from the expiry
    // moment on, not just after it, and a date that is not valid counts as expired.
    const Case cases[] = {
        {"never", 1, COleDateTime(2000, 1, 1, 0, 0, 0), false},
        {"exactly now", 0, now, true},
        {"a second later", 0, now + second, false},
        {"a day earlier", 0, now - 1.0, true},
        {"invalid date", 0, invalid, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CUserKeyStore::IsExpired(c.never, c.expires, now), c.expired) << c.name;
    }
}

TEST(UserKeyStoreHelpers, PathsAndHexAndDates) {
    std::string folder;
    std::string name;
    CUserKeyStore::SplitPath("/a/b/c.ini", folder, name);
    EXPECT_EQ(folder, "/a/b");
    EXPECT_EQ(name, "c.ini");
    // A file directly under the root keeps "/" as its folder, because an empty folder stands for a
    // path without any slash, as in the next case.
    CUserKeyStore::SplitPath("/c.ini", folder, name);
    EXPECT_EQ(folder, "/");
    CUserKeyStore::SplitPath("c.ini", folder, name);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "c.ini");

    // Beside the program: the folder of the running executable.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe");
    // The constructor argument 1 selects this place; the default is the application-data folder.
    // /proc/self/exe is Linux's link to the running program.
    EXPECT_EQ(CUserKeyStore(1).GetDatabasePath(),
              program.substr(0, program.rfind('/')) + "/Blowfish_Key_DB.ini");

    EXPECT_EQ(CUserKeyStore::HexDigitValue('0'), 0);
    EXPECT_EQ(CUserKeyStore::HexDigitValue('F'), 15);
    // A lower-case digit gives 0, the same as '0' itself, so the value alone does not reveal a bad
    // digit.
    EXPECT_EQ(CUserKeyStore::HexDigitValue('f'), 0);
    const std::uint8_t bytes[] = {0x00, 0x9A, 0xFF};
    EXPECT_EQ(CUserKeyStore::BytesToHex(bytes), "0x009AFF");

    // The date form alone: a date that does not exist still has the form.
    COleDateTime date;
    EXPECT_EQ(CUserKeyStore::ParseExpiryDate("2012/13/5", date), 1);
    EXPECT_FALSE(date.IsValid());
    EXPECT_EQ(CUserKeyStore::ParseExpiryDate("2012/1", date), 0);
    EXPECT_EQ(CUserKeyStore::ParseExpiryDate("", date), 0);
}

// Runs a program with arguments, no shell; its standard output and exit status.
int RunProgram(const std::vector<std::string>& arguments, std::string& output) {
    // Index 0 is the end to read from, index 1 the end to write to. The function returns -1 when
    // the pipe or the spawn fails or the child ends by a signal, otherwise the exit status.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The child needs only the writing end, which the line above has made its standard output.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // posix_spawn wants char* without const. The pointers borrow the strings in arguments,
        // which outlive the call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument must be a usable path to the
    // program, and the list must not be empty.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This must come before the loop: while the parent still holds a writing end, read would never
    // report the end of the output.
    close(pipeEnds[1]);
    char buffer[4096];
    // The output is drained before waitpid. Waiting first could hang, since a child that fills the
    // pipe blocks until somebody reads.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    // Checked only now so that both pipe ends are closed on failure too. Without a child the loop
    // ends at once, as no writer is left.
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(UserKeyStoreTest, PythonsConfigParserReadsTheDatabase) {
    std::string message;
    CUserKeyStore store;
    ASSERT_EQ(store.ReadKeyFile(Fixture("alice-server.sek"), message), 1);
    ASSERT_EQ(store.ReadKeyFile(Fixture("bob-cacheserver.sek"), message), 1);

    // Strict parsing refuses duplicate sections and keys; no interpolation of "%".
    const std::string script = m_dir.WriteFile("dump.py",
                                               "import configparser, sys\n"
                                               "p = configparser.ConfigParser(interpolation=None)\n"
                                               "p.optionxform = str\n"
                                               "p.read(sys.argv[1], encoding='utf-8')\n"
                                               "for s in p.sections():\n"
                                               "    for k, v in p.items(s):\n"
                                               "        print(s + '|' + k + '|' + v)\n");
    std::string output;
    // The script sets optionxform to str because configparser otherwise lower-cases key names, and
    // "User Name" would not match the names that CIniFile gives.
    ASSERT_EQ(RunProgram({"/usr/bin/python3", script, DatabasePath()}, output), 0) << output;

    platform::CIniFile ini;
    ASSERT_EQ(ini.Load(DatabasePath()), 0);
    std::string expected;
    // Builds the same section|key|value lines from CIniFile, so both readers must agree on names,
    // values and order.
    for (const std::string& section : ini.GetSectionNames()) {
        for (const std::string& key : ini.GetKeyNames(section)) {
            std::string value;
            ASSERT_TRUE(ini.GetValue(section, key, value));
            expected += section + "|" + key + "|" + value + "\n";
        }
    }
    EXPECT_EQ(output, expected);
    // Two readers could agree on wrong content, so a few lines are also checked against fixed
    // texts.
    EXPECT_NE(output.find("Server_buildsrv_alice|Server|Server\n"), std::string::npos);
    EXPECT_NE(output.find("CacheServer_buildsrv_bob|Expires|2031/7/4\n"), std::string::npos);
    EXPECT_NE(output.find(std::string("Server_buildsrv_alice|Key|") + kStoredKeyText + "\n"),
              std::string::npos);
    // Two sections with seven keys each give 14 lines.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 14);
}

}  // namespace
}  // namespace qst
