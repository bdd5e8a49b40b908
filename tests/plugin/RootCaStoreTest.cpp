// The root-CA store in a private application-data folder per test: listing, import,
// lookup, preparing a certificate file, and the identifiers that must never become a path
// outside the store.

#include "plugin/common/RootCaStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/TempDir.h"

namespace qst {
namespace {

// Runs the root-CA store against real files and checks both the returned results and what is left
// on disk. The fixture points XDG_CONFIG_HOME at a temporary folder before each test, so every
// store call resolves its folder below that. Source files start with a 36-character identifier,
// and the store names its copy after that identifier, which is why much of the checking is about
// which identifiers are accepted. Error texts are compared with the store's own constants, either
// whole or as a prefix.
constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr char kOtherId[] = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr char kPem[] = "-----BEGIN CERTIFICATE-----\r\nMIIB\r\n-----END CERTIFICATE-----\r\n";

// A failed stat is recorded as a test failure but does not stop the test; the zeroed struct then
// makes the result 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits, so a
    // regular file with st_mode 0100600 gives 0600.
    return info.st_mode & 07777;
}

// GoogleTest builds a new fixture object for each test, so both temporary folders start out empty
// and no stored certificate carries over.
class RootCaStore : public testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        // Copied into a string before setenv runs, because changing the variable may invalidate
        // the pointer that getenv returned.
        m_previousConfig = previous != nullptr ? previous : "";
        setenv("XDG_CONFIG_HOME", m_appData.Path().c_str(), 1);
    }
    void TearDown() override { setenv("XDG_CONFIG_HOME", m_previousConfig.c_str(), 1); }

    std::string StoreFolder() const {
        return m_appData.Path() + "/Orvanta/Quillstone for VSS/CADatabase";
    }

    // A certificate file outside the store.
    std::string Certificate(const std::string& name, const std::string& contents) {
        return m_sources.WriteFile(name, contents);
    }

    // Starts from an empty array because LoadRootCaFiles appends. A failed load is recorded here,
    // and the caller still gets whatever was listed.
    CRootCaFileArray List() {
        CRootCaFileArray list;
        std::string error;
        EXPECT_TRUE(LoadRootCaFiles(list, error)) << error;
        return list;
    }

    test::TempDir m_appData;
    test::TempDir m_sources;
    std::string m_previousConfig;
};

TEST_F(RootCaStore, ListingANewStoreMakesItsPrivateFolder) {
    // Without this precondition, the later checks could not show that listing is what made the
    // folder.
    ASSERT_FALSE(std::filesystem::exists(StoreFolder()));
    EXPECT_TRUE(List().empty());
    EXPECT_TRUE(std::filesystem::is_directory(StoreFolder()));
    EXPECT_EQ(ModeOf(StoreFolder()), 0700u);

    std::string folder;
    std::string error;
    ASSERT_TRUE(GetCaDatabaseFolder(folder, error));
    EXPECT_EQ(folder, StoreFolder());
}

TEST_F(RootCaStore, ImportListAndLookUp) {
    const std::string source = Certificate("server.pem", std::string(kId) + "\r\n" + kPem);
    EXPECT_FALSE(IsRootCaImported(source));
    std::string error;
    ASSERT_TRUE(ImportRootCaFile(source, error)) << error;
    // The stored name comes from the identifier, so a second import lands on the same file instead
    // of adding another.
    ASSERT_TRUE(ImportRootCaFile(source, error)) << "twice: " << error;

    // The source's own name, server.pem, plays no part in the stored name.
    const std::string stored = StoreFolder() + "/" + kId + ".CRT";
    EXPECT_EQ(test::ReadFile(stored), test::ReadFile(source));
    EXPECT_EQ(ModeOf(stored), 0600u);
    EXPECT_TRUE(IsRootCaImported(source));
    EXPECT_EQ(List(), (CRootCaFileArray{{stored, kId}})) << "one file after two imports";

    // The listing appends to what the caller has.
    CRootCaFileArray list = {{"earlier", "entry"}};
    ASSERT_TRUE(LoadRootCaFiles(list, error));
    // One entry was there before the call and one certificate is stored, which makes two.
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(RootCaStore, ListingTakesCrtFilesByNameAndSkipsUnreadableOnes) {
    std::string folder;
    std::string error;
    // This call also creates the folder, so files can be put into it directly without going
    // through import.
    ASSERT_TRUE(GetCaDatabaseFolder(folder, error));
    test::TempDir unused;
    const auto put = [&](const std::string& name, const std::string& contents) {
        std::filesystem::copy_file(unused.WriteFile("x", contents), folder + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    };
    put("b.CRT", std::string(kOtherId) + "\r\n");
    put("a.crt", std::string(kId) + "\r\n");
    put("c.Crt", std::string("short.crt\r\n"));                   // fewer than 36 bytes
    // 7 characters plus 29 dashes make exactly 36, so the length is fine and only the content can
    // get the file skipped.
    put("d.crt", std::string("../../x") + std::string(29, '-'));  // would leave the folder
    put("e.pem", std::string(kId));                               // not a certificate file name
    std::filesystem::create_directory(folder + "/f.crt");         // a folder, not a file
    std::string shorter = kId;
    shorter[8] = '\0';  // a zero byte ends the identifier early
    put("g.crt", shorter + "\r\n");

    CRootCaFileArray list;
    ASSERT_TRUE(LoadRootCaFiles(list, error));
    // The arrays are compared position by position, so a.crt has to come before b.CRT although
    // b.CRT was written first. The zero byte at index 8 leaves g.crt with just the first 8
    // characters.
    EXPECT_EQ(list, (CRootCaFileArray{{folder + "/a.crt", kId},
                                      {folder + "/b.CRT", kOtherId},
                                      {folder + "/g.crt", "0f8fad5b"}}));
    EXPECT_FALSE(error.empty()) << "the last skipped file's reason is left in the error";
}

TEST_F(RootCaStore, AShortOrMissingFileIsNotImported) {
    std::string error;
    EXPECT_FALSE(ImportRootCaFile(Certificate("short.pem", "0f8fad5b-d9cb"), error));
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // the error starts with the general text; the next check finds the specific reason inside it.
    EXPECT_EQ(error.rfind(kTextRootCaImportFailed, 0), 0u) << error;
    EXPECT_NE(error.find(kTextUnknownCertificateFile), std::string::npos) << error;

    EXPECT_FALSE(ImportRootCaFile(m_sources / "missing.pem", error));
    EXPECT_EQ(error, kTextRootCaMissing);
    // A folder is reported with the same text as a missing file.
    EXPECT_FALSE(ImportRootCaFile(m_sources.Path(), error)) << "a folder";
    EXPECT_EQ(error, kTextRootCaMissing);

    // A pipe is never opened: reading it would wait for a writer that never comes.
    const std::string pipe = m_sources / "pipe.pem";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(ImportRootCaFile(pipe, error));
    EXPECT_FALSE(IsRootCaImported(pipe));
    std::string identifier;
    EXPECT_FALSE(CRootCAStore::ReadCertificateId(pipe, identifier, error));
    // None of the refused imports may leave a partial file behind in the store.
    EXPECT_TRUE(List().empty());
}

TEST_F(RootCaStore, AnIdentifierNeverBecomesAPathOutsideTheStore) {
    // Each value is padded to 36 bytes, for example 19 + 17 for the first. The last three rely on
    // a zero byte ending the identifier, which leaves ".", ".." and no characters at all.
    const std::string cases[] = {
        std::string("../../../../escaped") + std::string(17, 'x'),
        std::string("sub/dir-") + std::string(28, 'y'),
        std::string("back\\slash") + std::string(26, 'z'),
        std::string("line\r\nbreak") + std::string(25, 'w'),
        std::string(".") + std::string(35, '\0'),
        std::string("..") + std::string(34, '\0'),
        std::string(36, '\0'),
    };
    for (const std::string& identifier : cases) {
        SCOPED_TRACE(testing::PrintToString(identifier));
        // Guards the table itself: a value of the wrong length would be refused for its length and
        // prove nothing about its characters.
        ASSERT_EQ(identifier.size(), kCertificateIdLength);
        const std::string source = Certificate("odd.pem", identifier + "\r\n" + kPem);
        std::string error;
        EXPECT_FALSE(ImportRootCaFile(source, error));
        EXPECT_EQ(error.rfind(kTextRootCaImportFailed, 0), 0u) << error;
        EXPECT_FALSE(IsRootCaImported(source));
        // A refused identifier yields an empty path, not a cleaned-up one.
        EXPECT_EQ(MakeCaCertificatePath(source, StoreFolder()), "");
    }
    EXPECT_TRUE(List().empty());
    // The store lies three levels below the application-data folder, so the four "../" steps of
    // the first case would end in that folder's parent.
    const std::filesystem::path above = std::filesystem::path(m_appData.Path()).parent_path();
    EXPECT_FALSE(std::filesystem::exists(above / ("escaped" + std::string(17, 'x') + ".CRT")));
    // Counts every directory entry, so it also catches files that the listing would pass over. The
    // List call above has made sure the folder exists, without which the iterator would throw.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(StoreFolder()),
                            std::filesystem::directory_iterator()),
              0);
}

TEST_F(RootCaStore, ReadOnlySourceAndStoredCopy) {
    const std::string source = Certificate("server.pem", std::string(kId) + "\r\nnew\r\n");
    ASSERT_EQ(chmod(source.c_str(), 0400), 0);

    // A read-only copy of an older certificate with the same identifier is in the store.
    std::string folder;
    std::string error;
    ASSERT_TRUE(GetCaDatabaseFolder(folder, error));
    const std::string stored = folder + "/" + kId + ".CRT";
    test::TempDir unused;
    std::filesystem::copy_file(unused.WriteFile("old", std::string(kId) + "\r\nold\r\n"), stored);
    // Mode 0400 denies writing even to the owner, so the import has to replace the copy despite
    // its permissions.
    ASSERT_EQ(chmod(stored.c_str(), 0400), 0);

    ASSERT_TRUE(ImportRootCaFile(source, error)) << error;
    EXPECT_EQ(test::ReadFile(stored), std::string(kId) + "\r\nnew\r\n");
    // The stored copy ends up with the store's own mode, taken neither from the 0400 source nor
    // from the 0400 file it replaces.
    EXPECT_EQ(ModeOf(stored), 0600u);
    EXPECT_EQ(ModeOf(source), 0400u) << "the source is only read";
    EXPECT_EQ(test::ReadFile(source), std::string(kId) + "\r\nnew\r\n");
}

TEST_F(RootCaStore, StoredPathIgnoresTrailingSlashesOfTheFolder) {
    // No line break follows the identifier here: the first 36 bytes alone decide the name, even
    // with the PEM text directly behind them.
    const std::string source = Certificate("server.pem", std::string(kId) + kPem);
    const std::string expected = std::string("/some/folder/") + kId + ".CRT";
    EXPECT_EQ(MakeCaCertificatePath(source, "/some/folder"), expected);
    EXPECT_EQ(MakeCaCertificatePath(source, "/some/folder///"), expected);
}

// Follows the whole preparation in order: make an identifier, create an empty temporary file,
// write the PEM text, put the identifier in front, then import.
TEST_F(RootCaStore, PreparedCertificateFileImports) {
    std::string identifier;
    std::string other;
    std::string error;
    ASSERT_TRUE(NewCertificateId(identifier, error)) << error;
    ASSERT_TRUE(NewCertificateId(other, error)) << error;
    EXPECT_NE(identifier, other);
    // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b. Its 32 digits and 4 dashes give the 36 characters that the store
    // expects.
    EXPECT_TRUE(std::regex_match(
        identifier,
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << identifier;

    std::string temporary;
    ASSERT_TRUE(CreateTempCertificateFile(temporary, error)) << error;
    EXPECT_EQ(std::filesystem::path(temporary).filename().string().rfind("~OrvanCA", 0), 0u)
        << temporary;
    EXPECT_EQ(test::ReadFile(temporary), "");
    std::string second;
    ASSERT_TRUE(CreateTempCertificateFile(second, error));
    EXPECT_NE(second, temporary);

    {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(kPem, file);
        // Closing flushes the text to disk; PrependCertificateId opens the file by path and would
        // otherwise miss buffered bytes.
        std::fclose(file);
    }
    ASSERT_TRUE(CRootCAStore::PrependCertificateId(temporary, identifier, error)) << error;
    EXPECT_EQ(test::ReadFile(temporary), identifier + "\r\n" + kPem);

    ASSERT_TRUE(ImportRootCaFile(temporary, error)) << error;
    EXPECT_TRUE(IsRootCaImported(temporary));
    EXPECT_EQ(test::ReadFile(StoreFolder() + "/" + identifier + ".CRT"),
              identifier + "\r\n" + kPem);
    // Import leaves its source in place, so the test deletes both temporary files itself.
    std::filesystem::remove(temporary);
    std::filesystem::remove(second);
}

TEST_F(RootCaStore, PrependRefusesABadIdentifierAndKeepsTheFile) {
    const std::string path = Certificate("plain.pem", kPem);
    std::string error;
    // Only the first value has the wrong length. The other two are 36 characters long and are
    // refused for the slash and the line feed.
    for (const std::string& identifier :
         {std::string("short"), std::string("../") + std::string(33, 'a'),
          std::string(35, 'a') + "\n"}) {
        EXPECT_FALSE(CRootCAStore::PrependCertificateId(path, identifier, error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(CRootCAStore::PrependCertificateId(m_sources / "missing", kId, error));
    // A refusal must come before anything is written, so the file still holds exactly its first
    // contents.
    EXPECT_EQ(test::ReadFile(path), kPem);
}

TEST_F(RootCaStore, AFolderThatCannotBeMadeIsReported) {
    // A regular file used as the configuration folder makes creating anything below it fail,
    // whatever rights the test runs with.
    const std::string blocker = m_sources.WriteFile("not-a-folder", "x");
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    std::string folder;
    std::string error;
    EXPECT_FALSE(GetCaDatabaseFolder(folder, error));
    EXPECT_EQ(error, kTextCaFolderMissing);
    CRootCaFileArray list;
    EXPECT_FALSE(LoadRootCaFiles(list, error));
    // The source is valid, so the failure can come only from the store's folder.
    EXPECT_FALSE(ImportRootCaFile(Certificate("server.pem", std::string(kId) + kPem), error));
    EXPECT_EQ(error, kTextCaFolderMissing);
}

}  // namespace
}  // namespace qst
