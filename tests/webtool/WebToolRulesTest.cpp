// The web-tool plug-in's rules that need no server: the site list file and its folders,
// the host menus patch, the item cache with a clock the test sets, the server path
// functions, the host's slots, the help topics and the folder comparison's arguments.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/foundation/ProjectPaths.h"
#include "plugin/webtool/HostMenus.h"
#include "plugin/webtool/ItemCache.h"
#include "plugin/webtool/ScsHandler.h"
#include "plugin/webtool/SiteSettings.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/WebToolHelpers.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

// Needs XDG_CONFIG_HOME set before the tests run, since getenv gives a null pointer for an unset
// variable and a std::string cannot be built from one.
std::string AppData() {
    return std::getenv("XDG_CONFIG_HOME");
}

// Fills in a site that counts as complete, varying only what the tests care about. An empty
// project makes it incomplete, which is how the tests below produce gaps in the numbering. The
// server name is derived from the site name, so "A" gives "host-A", and a mix-up between two sites
// shows in the file.
SiteSettingsRecord Site(const std::string& name, const std::string& project,
                        const std::string& password = {}, int remember = 0) {
    SiteSettingsRecord site;
    site.siteName = name;
    site.serverName = "host-" + name;
    site.serverPort = "8877";
    site.proxyType = 2;
    site.proxyServerName = "proxy";
    site.proxyPort = "1080";
    site.proxyUserName = "pu";
    site.proxyPassword = "proxy-secret";
    site.databaseAlias = "Main";
    site.remoteProject = project;
    site.userName = "jsmith";
    site.password = password;
    site.rememberPassword = remember;
    site.encryptionMode = 1;
    return site;
}

// ---- Site list ----------------------------------------------------------------------------

TEST(SitePaths, TheHostFolderNameChoosesTheSourceControlFolder) {
    struct Case {
        const char* program;
        const char* settingsFile;  // below AppData; empty: none
        const char* configFolder;  // below AppData; empty: none
    };
    // The rows are told apart by the program's folder name. "MX 2004 8" also ends in 8 yet must
    // choose Common/2004, so the year has to win over the final digit. "CS3" leads to the Adobe
    // folders numbered 9, where the configuration folder no longer repeats the program folder's
    // name. "Editor" matches nothing and falls back to a folder directly below AppData.
    const Case cases[] = {
        {"/opt/Web Editor 8/webed", "Macromedia/Common/8/SourceControl/QSTMXSCC/QSTMXSCC.ini",
         "Macromedia/Web Editor 8"},
        {"/opt/MX 2004 8/webed", "Macromedia/Common/2004/SourceControl/QSTMXSCC/QSTMXSCC.ini",
         "Macromedia/MX 2004 8"},
        {"/opt/Suite CS3/webed", "Adobe/Common/9/SourceControl/QSTMXSCC/QSTMXSCC.ini",
         "Adobe/Dreamweaver 9"},
        {"/opt/Editor/webed", "QSTMXSCC/QSTMXSCC.ini", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const TempDir appData;
        // The three source-control folders are made for every row, so the choice must come from
        // the program path and not from which folder happens to exist.
        for (const char* folder :
             {"Macromedia/Common/8/SourceControl", "Macromedia/Common/2004/SourceControl",
              "Adobe/Common/9/SourceControl"}) {
            fs::create_directories(appData / folder);
        }
        CSitePaths paths;
        // The AppData folder is passed with a trailing slash here and without one in the last
        // check of this test; both spellings must be accepted.
        ASSERT_TRUE(WorkOutSitePaths(c.program, appData.Path() + "/", paths));
        EXPECT_EQ(paths.settingsFile, appData / c.settingsFile);
        EXPECT_EQ(paths.hostConfigFolder, *c.configFolder ? appData / c.configFolder : "");
        EXPECT_EQ(paths.tempFolder, appData / "Orvanta/Orvanta Quillstone for VSS/temp");
        EXPECT_TRUE(fs::is_directory(paths.tempFolder));
        struct stat info {};
        // Only the SourceControl folders were made above, so the QSTMXSCC folder that holds the
        // file must come from WorkOutSitePaths itself. The mask drops the file type bits and
        // leaves the permissions, which must admit the owner alone.
        ASSERT_EQ(stat(fs::path(paths.settingsFile).parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700U);
    }
    // A source-control folder the host has not made yet gives no file.
    const TempDir empty;
    CSitePaths paths;
    // The call still succeeds: an empty settingsFile is a valid outcome that callers have to check
    // for, not a failure.
    ASSERT_TRUE(WorkOutSitePaths("/opt/Web Editor 8/webed", empty.Path(), paths));
    EXPECT_EQ(paths.settingsFile, "");
}

// The store is given only a program path and works out the file's place itself, so these tests
// share one real folder below AppData(). They must not run at the same time against the same
// XDG_CONFIG_HOME, and each has to leave the folder gone for the next.
class SiteStoreTest : public ::testing::Test {
protected:
    // A host whose folder matches none of the known versions: the file is below AppData.
    std::string program = "/opt/Editor/webed";
    // Must agree with the fallback row of the site path test; the tests that write the file by
    // hand depend on the store looking exactly here.
    std::string file = AppData() + "/QSTMXSCC/QSTMXSCC.ini";
    void TearDown() override { fs::remove_all(AppData() + "/QSTMXSCC"); }
};

TEST_F(SiteStoreTest, TheFileHoldsCompleteSitesWithGapsAndTheLoginPasswordWhenRemembered) {
    {
        CSiteSettingsStore store(program);
        std::string message;
        EXPECT_TRUE(store.SaveSite("A", Site("A", "$/a", "secret", 1), message));
        // No project: counted, not written.
        EXPECT_TRUE(store.SaveSite("B", Site("B", ""), message));
        EXPECT_TRUE(store.SaveSite("C", Site("C", "$/c", "typed", 0), message));
    }
    const std::string bytes = ReadFile(file);
    // The expected text is computed with the same key the store uses, which works because encoding
    // the same password twice gives the same digits. A change of the store's key has to be made
    // here too.
    const std::string encoded = CSiteSettingsStore::EncodePassword("secret", "qhzx");
    const std::string proxyEncoded = CSiteSettingsStore::EncodePassword("proxy-secret", "qhzx");
    // The comparison below is byte for byte, so the order of the keys and the CRLF line ends are
    // part of the format. Site B shows up only in the numbering: it takes index 1, hence
    // SiteCount=3 with SiteName0 and SiteName2 but no SiteName1.
    const std::string siteA =
        "[A]\r\nServerName=host-A\r\nServerPort=8877\r\nProxyType=2\r\nProxyServerName=proxy\r\n"
        "ProxyServerPort=1080\r\nProxyUserName=pu\r\nProxyUserPassword=" +
        proxyEncoded +
        "\r\nDatabaseAlias=Main\r\nRemoteProject=$/a\r\nUserName=jsmith\r\nUserPassword=" +
        encoded + "\r\nRememberPassword=1\r\nEncryptionMode=1\r\n";
    // RememberPassword=0 concerns only the user's password: its key stays with an empty value, so
    // "typed" is lost, while the proxy password is written encoded all the same.
    const std::string siteC =
        "[C]\r\nServerName=host-C\r\nServerPort=8877\r\nProxyType=2\r\nProxyServerName=proxy\r\n"
        "ProxyServerPort=1080\r\nProxyUserName=pu\r\nProxyUserPassword=" +
        proxyEncoded +
        "\r\nDatabaseAlias=Main\r\nRemoteProject=$/c\r\nUserName=jsmith\r\nUserPassword=\r\n"
        "RememberPassword=0\r\nEncryptionMode=1\r\n";
    // A new section follows a blank line, as the system's profile routines write it.
    EXPECT_EQ(bytes,
              "[Version]\r\nVersion=1.0\r\n\r\n[SiteInfo]\r\nSiteCount=3\r\nSiteName0=A\r\n"
              "SiteName2=C\r\n\r\n" +
                  siteA + "\r\n" + siteC);
    // This search also covers the proxy password, because "proxy-secret" contains "secret".
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    EXPECT_EQ(bytes.find("typed"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    // Read back: the gap and the incomplete site are gone, the rest as stored.
    const CSiteSettingsStore reloaded(program);
    ASSERT_EQ(reloaded.Sites().size(), 2U);
    const SiteSettingsRecord& a = reloaded.Sites()[0];
    EXPECT_EQ(a.siteName, "A");
    EXPECT_EQ(a.password, "secret");
    EXPECT_EQ(a.proxyPassword, "proxy-secret");
    // The status text was never set by the test; it is derived on loading from EncryptionMode=1. A
    // mode that is not known gives an empty text, as the hostile file test shows with 7.
    EXPECT_EQ(a.encryptionStatus, "Blowfish Encrypted");
    EXPECT_EQ(a.proxyType, 2);
    const SiteSettingsRecord& c = reloaded.Sites()[1];
    EXPECT_EQ(c.siteName, "C");
    EXPECT_EQ(c.password, "");
    EXPECT_EQ(c.proxyPassword, "proxy-secret");
    EXPECT_EQ(c.rememberPassword, 0);
}

// Two incomplete sites leave two gaps in the numbering; the complete sites after them are
// read all the same, through any number of saves and loads.
TEST_F(SiteStoreTest, GapsInTheNumberingLoseNoCompleteSite) {
    {
        CSiteSettingsStore store(program);
        std::string message;
        // The two incomplete sites use up indexes 0 and 1, so A and B are numbered 2 and 3. A
        // reader that stopped at the first missing SiteName would find no site at all.
        for (const SiteSettingsRecord& site :
             {Site("Gap1", ""), Site("Gap2", ""), Site("A", "$/a"), Site("B", "$/b")}) {
            EXPECT_TRUE(store.SaveSite(site.siteName, site, message));
        }
    }
    // One search string spans the count and both names, which also proves that nothing is written
    // between SiteCount and SiteName2 for the two gaps.
    EXPECT_NE(ReadFile(file).find("SiteCount=4\r\nSiteName2=A\r\nSiteName3=B\r\n"),
              std::string::npos);
    for (int round = 0; round < 2; ++round) {
        const CSiteSettingsStore reloaded(program);
        ASSERT_EQ(reloaded.Sites().size(), 2U) << round;
        EXPECT_EQ(reloaded.Sites()[0].siteName, "A");
        EXPECT_EQ(reloaded.Sites()[1].siteName, "B");
    }
}

// A site stored before the flag existed keeps its passwords through the next save.
TEST_F(SiteStoreTest, ASiteWithoutTheRememberFlagKeepsItsPasswords) {
    fs::create_directories(AppData() + "/QSTMXSCC");
    // The section deliberately has no RememberPassword line. The stream is a temporary, closed at
    // the end of this statement, so the text is on disk before a store opens the file.
    std::ofstream(file) << "[SiteInfo]\r\nSiteCount=1\r\nSiteName0=Old\r\n[Old]\r\n"
                           "ServerName=h\r\nServerPort=1\r\nRemoteProject=$/\r\nUserName=u\r\n"
                           "UserPassword="
                        << CSiteSettingsStore::EncodePassword("kept", "qhzx") << "\r\n";
    {
        const CSiteSettingsStore store(program);
        ASSERT_EQ(store.Sites().size(), 1U);
        // A missing flag has to read as 1 and not as 0, because a save with 0 writes an empty
        // UserPassword and the stored one would be gone.
        EXPECT_EQ(store.Sites()[0].rememberPassword, 1);
    }
    const CSiteSettingsStore reloaded(program);
    ASSERT_EQ(reloaded.Sites().size(), 1U);
    EXPECT_EQ(reloaded.Sites()[0].password, "kept");
}

// A value the file would not give back as it was is refused with a message, and the list
// and the file keep what they had.
TEST_F(SiteStoreTest, AValueTheFileCannotHoldIsRefusedAndLosesNothing) {
    CSiteSettingsStore store(program);
    std::string message;
    ASSERT_TRUE(store.SaveSite("S", Site("S", "$/s"), message));
    const std::string before = ReadFile(file);
    struct Case {
        const char* what;
        // Damages one field of an otherwise valid record, so the refusal can only be about that
        // field and the message must name it.
        std::function<void(SiteSettingsRecord&)> spoil;
        const char* message;
    };
    // The NUL case gives the length 5 explicitly; without it the string would end at the NUL and
    // become the valid value "Ma". A NUL is reported with the same words as a line break. A bad
    // site name has its own message, which quotes the name and also forbids "]", the character
    // that closes a section header.
    const Case cases[] = {
        {"user blank-edged", [](SiteSettingsRecord& s) { s.userName = "jsmith "; },
         "The site settings cannot be saved: the user name begins or ends with a blank, or "
         "holds a line break."},
        {"project with a line break", [](SiteSettingsRecord& s) { s.remoteProject = "$/a\nb"; },
         "The site settings cannot be saved: the project begins or ends with a blank, or holds "
         "a line break."},
        {"database with a NUL",
         [](SiteSettingsRecord& s) { s.databaseAlias = std::string("Ma\0in", 5); },
         "The site settings cannot be saved: the database begins or ends with a blank, or "
         "holds a line break."},
        {"site name with a bracket", [](SiteSettingsRecord& s) { s.siteName = "S]"; },
         "The site settings cannot be saved: the site name \"S]\" is empty, begins or ends "
         "with a blank, or holds a line break or \"]\"."},
    };
    for (const Case& c : cases) {
        // The project differs from the stored "$/s", so a refused save that had still changed the
        // list or the file would be noticed below.
        SiteSettingsRecord site = Site("S", "$/changed");
        c.spoil(site);
        EXPECT_FALSE(store.SaveSite("S", site, message)) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        ASSERT_EQ(store.Sites().size(), 1U) << c.what;
        EXPECT_EQ(store.Sites()[0].remoteProject, "$/s") << c.what;
        EXPECT_EQ(ReadFile(file), before) << c.what;
    }
    EXPECT_FALSE(store.RenameSite("S", " S", message));
    EXPECT_EQ(store.Sites()[0].siteName, "S");
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(SiteStoreTest, AChangedSiteMovesToTheEndAndARemovedOneLeavesNothingBehind) {
    fs::create_directories(AppData() + "/QSTMXSCC");
    // The file is written by hand to include a section the store does not know, and without blank
    // lines between sections, which the reader must accept.
    std::ofstream(file) << "[Version]\r\nVersion=1.0\r\n[Other]\r\nKey=kept?\r\n[SiteInfo]\r\n"
                           "SiteCount=2\r\nSiteName0=One\r\nSiteName1=Two\r\n"
                           "[One]\r\nServerName=h1\r\nServerPort=1\r\nRemoteProject=$/1\r\n"
                           "UserName=u\r\n[Two]\r\nServerName=h2\r\nServerPort=2\r\n"
                           "RemoteProject=$/2\r\nUserName=u\r\n";
    CSiteSettingsStore store(program);
    ASSERT_EQ(store.Sites().size(), 2U);
    std::string message;
    // The name to replace is given in another case than the stored "One". It must still match:
    // otherwise the list would grow to three sites instead of keeping two.
    EXPECT_TRUE(store.SaveSite("one", Site("One", "$/x"), message));
    ASSERT_EQ(store.Sites().size(), 2U);
    EXPECT_EQ(store.Sites()[0].siteName, "Two");
    EXPECT_EQ(store.Sites()[1].remoteProject, "$/x");
    EXPECT_TRUE(store.RemoveSite("TWO", message)) << message;
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(bytes.find("[Two]"), std::string::npos);
    // A section that belongs to no listed site does not survive, since what the store writes is
    // made from its own list. Nothing else should be kept in this file.
    EXPECT_EQ(bytes.find("[Other]"), std::string::npos);
    // A rename keeps the site's own values under the new name.
    EXPECT_TRUE(store.RenameSite("One", "Renamed", message));
    ASSERT_EQ(store.Sites().size(), 1U);
    EXPECT_EQ(store.Sites()[0].siteName, "Renamed");
    EXPECT_EQ(store.Sites()[0].remoteProject, "$/x");
    // Renaming a site that is not in the list counts as success and changes nothing, so the result
    // alone does not tell a caller that a site was renamed.
    EXPECT_TRUE(store.RenameSite("Missing", "Whatever", message));
    EXPECT_EQ(store.Sites().size(), 1U);
    // Prefill by name without regard to case.
    SCSConnectionInfo record;
    record.siteName = "renamed";
    store.FillConnectionInfo(record);
    EXPECT_EQ(record.remoteProject, "$/x");
    // The record was asked for as "renamed" and comes back with the stored spelling, so the lookup
    // also corrects the name.
    EXPECT_EQ(record.siteName, "Renamed");
    EXPECT_EQ(record.proxyFromSettings, 0);
}

// Two hosts' stores change the list one after the other, each loaded before the other's
// change: each change is made on what the file holds then, so neither undoes the other's,
// and each store then holds the list as written.
TEST_F(SiteStoreTest, StoresOfTwoHostsKeepEachOthersChanges) {
    {
        CSiteSettingsStore setup(program);
        std::string message;
        for (const char* name : {"A", "B", "C"}) {
            ASSERT_TRUE(setup.SaveSite(name, Site(name, std::string("$/") + name), message));
        }
    }
    // Both stores now hold A, B, C in memory, and that copy goes stale with the other's first
    // change. If the second store wrote its old copy when renaming B, A1 would turn back into A.
    // The file goes A1 B C, then A1 B1 C, then gains D, loses C, and ends as A1 B1 D1.
    CSiteSettingsStore first(program);
    CSiteSettingsStore second(program);
    std::string message;
    EXPECT_TRUE(first.RenameSite("A", "A1", message)) << message;
    EXPECT_TRUE(second.RenameSite("B", "B1", message)) << message;
    EXPECT_TRUE(first.SaveSite("D", Site("D", "$/d"), message)) << message;
    EXPECT_TRUE(second.RemoveSite("C", message)) << message;
    // A change of the other's, seen only in the file, is what a change applies to.
    EXPECT_TRUE(second.RenameSite("D", "D1", message)) << message;
    const auto names = [](const CSiteSettingsStore& store) {
        std::vector<std::string> list;
        for (const SiteSettingsRecord& site : store.Sites()) {
            list.push_back(site.siteName);
        }
        return list;
    };
    const std::vector<std::string> expected = {"A1", "B1", "D1"};
    // The second store made the last change, so its memory must equal the file without a reload.
    // The first store is not compared, as it has not touched the file since C was removed.
    EXPECT_EQ(names(second), expected);
    EXPECT_EQ(names(CSiteSettingsStore(program)), expected);
    // The prefill reads the file as it is now.
    SCSConnectionInfo record;
    // When the first store last changed the list this site was still called D, so "d1" can be
    // found only by reading the file again.
    record.siteName = "d1";
    first.FillConnectionInfo(record);
    EXPECT_EQ(record.remoteProject, "$/d");
}

TEST_F(SiteStoreTest, AHostileFileNeitherFailsTheLoadNorLoopsOnItsCount) {
    fs::create_directories(AppData() + "/QSTMXSCC");
    // The count is the largest 32-bit signed value, so a loop that trusted it would run for about
    // two billion steps. "Bad]" cannot be a section name and is dropped. "XYZ" is not hexadecimal
    // and "0123" is no whole block, so both passwords read as empty without losing site S. The
    // lines end in a bare LF, which must be read too.
    std::ofstream(file) << "[SiteInfo]\nSiteCount=2147483647\nSiteName0=S\nSiteName1=Bad]\n"
                           "[S]\nServerName=h\nServerPort=1\nRemoteProject=$/\nUserName=u\n"
                           "UserPassword=XYZ\nProxyUserPassword=0123\nRememberPassword=1\n"
                           "EncryptionMode=7\n";
    const CSiteSettingsStore store(program);
    ASSERT_EQ(store.Sites().size(), 1U);
    EXPECT_EQ(store.Sites()[0].password, "");
    EXPECT_EQ(store.Sites()[0].proxyPassword, "");
    EXPECT_EQ(store.Sites()[0].encryptionStatus, "");
}

TEST(SitePasswords, RoundTripInWholeBlocksOfUpperCaseHex) {
    // The lengths sit around the 16-byte block: nothing, one byte, one short of a block and
    // exactly a block. The last has characters outside ASCII and runs over several blocks.
    for (const std::string& password :
         {std::string(), std::string("a"), std::string(15, 'x'), std::string(16, 'y'),
          std::string("pässwörd with blanks and more than thirty-two bytes")}) {
        const std::string stored = CSiteSettingsStore::EncodePassword(password, "qhzx");
        EXPECT_EQ(stored.size() % 32, 0U) << password;
        // One block is 16 bytes, or 32 hex digits, and the text always takes one more block than
        // it fills completely. So 15 bytes give 32 digits and 16 bytes give 64. An empty password
        // still gives 32 digits, not an empty value. Both arms follow this rule, as a size below
        // 16 divides to 0.
        EXPECT_EQ(stored.size(), password.size() < 16 ? 32U : 32U * (password.size() / 16 + 1));
        EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(CSiteSettingsStore::DecodePassword(stored, "qhzx"), password);
        // Lower-case digits (a hand-edited file) read the same.
        std::string lower = stored;
        for (char& ch : lower) {
            // The cast matters because tolower is undefined for a negative char other than EOF.
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        EXPECT_EQ(CSiteSettingsStore::DecodePassword(lower, "qhzx"), password);
    }
    // Another key reads something else; a broken value reads nothing.
    EXPECT_NE(CSiteSettingsStore::DecodePassword(
                  CSiteSettingsStore::EncodePassword("secret", "qhzx"), "other"),
              "secret");
    // In order: nothing, too short, the right length of 32 but with a G that is no hex digit, and
    // 33 digits, one more than a block. Each must decode to an empty string and not to part of a
    // password.
    for (const char* broken :
         {"", "ABC", "0123456789ABCDEF0123456789ABCDEG", "0123456789ABCDEF0123456789ABCDEF0"}) {
        EXPECT_EQ(CSiteSettingsStore::DecodePassword(broken, "qhzx"), "") << broken;
    }
}

// ---- Host menus ---------------------------------------------------------------------------

TEST(HostMenus, TheMissingMenusGoBeforeTheirAnchorsInsideTheirMenuBars) {
    // The menu bars and anchors are recognised by their id, not their name: the context bar has an
    // empty name, and a later case uses an anchor with no name at all.
    const std::string mainBar = "<menubar name=\"Main\" id=\"DWMainWindow\">\n";
    const std::string contextBar = "<menubar name=\"\" id=\"DWRemoteSiteFilesContext\">\n";
    const std::string window = "\t<menu name=\"Window\" id=\"DWMenu_Window\">\n";
    const std::string cloaking =
        "\t\t<menu name=\"Cloaking\" id=\"DWContext_RemoteSite_Cloaking\">\n";
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    // The expected texts also fix the finer rules. A last line without a line end gets one, as the
    // first case shows with "</menubar>". An anchor counts only once its menu bar has begun, so in
    // the third case nothing is inserted. In the fourth, the entry's id inside a comment is enough
    // to count as present, so only the main menu is added.
    const std::vector<Case> cases = {
        {"both anchors", mainBar + window + contextBar + cloaking + "</menubar>",
         mainBar + kMainMenuBlock + window + contextBar + kContextMenuBlock + cloaking +
             "</menubar>\n"},
        {"a menu item is no anchor",
         mainBar + "<menuitem name=\"W\" id=\"DWMenu_Window\"/>\n" + window,
         mainBar + "<menuitem name=\"W\" id=\"DWMenu_Window\"/>\n" + kMainMenuBlock + window},
        {"an anchor before the menu bar is none", window + mainBar, window + mainBar},
        {"only the context entry present",
         std::string("<!-- DWContext_RemoteSite_SourceControl -->\n") + mainBar + window +
             contextBar + cloaking,
         std::string("<!-- DWContext_RemoteSite_SourceControl -->\n") + mainBar + kMainMenuBlock +
             window + contextBar + cloaking},
        {"carriage returns stay in the line",
         mainBar.substr(0, mainBar.size() - 1) + "\r\n" + "\t<menu id=\"DWMenu_Window\">\r\n",
         mainBar.substr(0, mainBar.size() - 1) + "\r\n" + kMainMenuBlock +
             "\t<menu id=\"DWMenu_Window\">\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int mainEntry = 0;
        int contextEntry = 0;
        const TempDir folder;
        const std::string path = folder.WriteFile("menus.xml", c.input);
        // Sets both flags from the text of the file; a nonzero flag means that menu is already
        // there and keeps InsertPluginMenus from adding it again.
        HostMenusHavePluginEntries(path, mainEntry, contextEntry);
        // The same insertion is checked twice, first on the text alone and then through
        // PatchHostMenus on the file, so a difference between the two points to the file handling.
        EXPECT_EQ(InsertPluginMenus(c.input, mainEntry, contextEntry), c.output);
        // The result is 1 even in the case where no anchor is found and the text stays the same,
        // so it does not mean that a menu was added.
        EXPECT_EQ(PatchHostMenus(path), 1);
        EXPECT_EQ(ReadFile(path), c.output);
        // Patched once, the file is left alone afterwards whenever both menus are in.
        int again = 0;
        int againContext = 0;
        HostMenusHavePluginEntries(path, again, againContext);
        // Cases without both anchors end with a menu still missing and are left out here; the
        // repeat is checked where both flags are set, as in the first and fourth cases.
        if (again != 0 && againContext != 0) {
            EXPECT_EQ(PatchHostMenus(path), 1);
            EXPECT_EQ(ReadFile(path), c.output);
        }
    }
}

TEST(HostMenus, AnInstalledMenusFileGetsBothMenusInsideItsBars) {
    const TempDir folder;
    // The patch runs on a copy in the temporary folder, so the test data stays as it is for the
    // next run.
    const std::string path =
        folder.WriteFile("menus.xml", ReadFile(QST_TEST_DATA_DIR "/webtool/menus.xml"));
    EXPECT_EQ(PatchHostMenus(path), 1);
    EXPECT_EQ(ReadFile(path), ReadFile(QST_TEST_DATA_DIR "/webtool/menus.patched.xml"));
    // The second call must find both menus and add nothing; without that check every start would
    // add another pair.
    EXPECT_EQ(PatchHostMenus(path), 1);
    EXPECT_EQ(ReadFile(path), ReadFile(QST_TEST_DATA_DIR "/webtool/menus.patched.xml"));
}

TEST(HostMenus, AFileWithBothMenusIsNotTouchedAndAReadOnlyOneIsStillReplaced) {
    const TempDir folder;
    // The two ids stand here as bare text, not as menu elements, and that is enough for the file
    // to count as patched.
    const std::string both = std::string("DWMenu_MainSite_Site_SourceControl\n") +
                             "DWContext_RemoteSite_SourceControl\n<menubar id=\"DWMainWindow\">";
    const std::string path = folder.WriteFile("menus.xml", both);
    const auto before = fs::last_write_time(path);
    EXPECT_EQ(PatchHostMenus(path), 1);
    EXPECT_EQ(ReadFile(path), both);
    // Equal bytes alone would not show whether the file was rewritten; the unchanged time does.
    // The count of one folder entry below shows that no copy or temporary file is left either.
    EXPECT_EQ(fs::last_write_time(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

    const std::string readOnly =
        folder.WriteFile("ro.xml", "<menubar id=\"DWMainWindow\">\n<menu id=\"DWMenu_Window\">\n");
    fs::permissions(readOnly, fs::perms::owner_read);
    EXPECT_EQ(PatchHostMenus(readOnly), 1);
    EXPECT_NE(ReadFile(readOnly).find(kMainMenuMarker), std::string::npos);
    // A file that is not there is the one case in these tests that gives 0.
    EXPECT_EQ(PatchHostMenus(folder / "missing.xml"), 0);
}

TEST(HostMenus, TheInstalledFileIsCopiedToTheUsersFolderOnceAndPatchedThere) {
    const TempDir root;
    CSitePaths paths;
    // The configuration folder is only named, not made, so PatchHostMenusOf has to create it with
    // its Configuration/Menus levels before it can copy the file.
    paths.hostProgramFolder = root / "program";
    paths.hostConfigFolder = root / "config";
    fs::create_directories(paths.hostProgramFolder + "/Configuration/Menus");
    const std::string installed = paths.hostProgramFolder + "/Configuration/Menus/menus.xml";
    std::ofstream(installed) << "<menubar id=\"DWMainWindow\">\n<menu id=\"DWMenu_Window\">\n";
    PatchHostMenusOf(paths);
    const std::string own = paths.hostConfigFolder + "/Configuration/Menus/menus.xml";
    EXPECT_NE(ReadFile(own).find(kMainMenuMarker), std::string::npos);
    // The installed file serves only as the source of the copy and must stay unpatched.
    EXPECT_EQ(ReadFile(installed).find(kMainMenuMarker), std::string::npos);
    // Without a known configuration folder nothing is made anywhere.
    paths.hostConfigFolder.clear();
    // The folder from the first call has to go, or the last check could not tell an old folder
    // from a newly made one.
    fs::remove_all(root / "config");
    PatchHostMenusOf(paths);
    EXPECT_FALSE(fs::exists(root / "config"));
}

// ---- Item cache ---------------------------------------------------------------------------

class CSetTickClock : public ITickClock {
public:
    std::uint32_t Ticks() const override { return now; }
    std::uint32_t now = 5;
};

TEST(ItemCache, AStampIsFreshForTwoMinutesAcrossTheWrapAndNeverWhenZero) {
    CSetTickClock clock;
    // The cache keeps a pointer to the clock and reads it at each check, so the test moves time by
    // setting now. The clock is declared first so that it outlives the cache.
    const CItemCache cache(&clock);
    struct Case {
        std::uint32_t now;
        std::uint32_t stamp;
        bool fresh;
    };
    // The age is now minus stamp in unsigned 32-bit arithmetic and must be below 120000 ms. 120999
    // - 1000 is 119999 and fresh; one tick later it is not. Across the wrap, 100 - 0xFFFFFFF0 is
    // 116, still fresh, while 120000 gives 120016. A stamp one tick ahead of the clock wraps to a
    // huge age and is stale. Stamp 0 means not loaded, whatever the clock says.
    for (const Case c :
         {Case{1000, 1000, true}, Case{120999, 1000, true}, Case{121000, 1000, false},
          Case{5, 0, false}, Case{0, 0, false}, Case{100, 0xFFFFFFF0U, true},
          Case{120000, 0xFFFFFFF0U, false}, Case{999, 1000, false}}) {
        clock.now = c.now;
        EXPECT_EQ(cache.IsFresh(c.stamp), c.fresh) << c.now << " " << c.stamp;
    }
}

TEST(ItemCache, RemovingAFolderDropsEverythingBelowItAndTouchesItsParent) {
    CSetTickClock clock;
    CItemCache cache(&clock);
    CItemCacheEntry parent;
    parent.isFolder = 1;
    // A nonzero value, so that a stamp the cache clears can be told from one it leaves alone.
    parent.infoStamp = parent.folderListStamp = parent.deletedItemsStamp = 7;
    parent.AddChild("$/P/F");
    parent.AddChild("$/p/f/");  // the same child, other case
    parent.AddChild("$/P/x.txt");
    // Children are compared without regard to case or a trailing slash, and the first spelling is
    // the one kept.
    EXPECT_EQ(parent.children, (std::vector<std::string>{"$/P/F", "$/P/x.txt"}));
    cache.SetAt("$/P/", parent);
    CItemCacheEntry folder;
    folder.isFolder = 1;
    cache.SetAt("$/P/F", folder);
    cache.SetAt("$/P/F/deep/a.txt", CItemCacheEntry{});  // cached, though no listing named it
    // Shares the text "$/P/F" with the removed folder but is not below it; a plain prefix
    // comparison without the slash would drop it by mistake.
    cache.SetAt("$/P/Fx", CItemCacheEntry{});
    cache.SetAt("$/P/x.txt", CItemCacheEntry{});

    cache.RemoveItem(" $/p/f ");  // not cached under that key: nothing happens
    EXPECT_EQ(cache.Count(), 5U);
    // The trailing slash is normalised away, as it was for "$/P/" in SetAt. Case is not: cache
    // keys are case-sensitive, unlike the names in a child list.
    cache.RemoveItem("$/P/F/");
    EXPECT_FALSE(cache.Contains("$/P/F"));
    EXPECT_FALSE(cache.Contains("$/P/F/deep/a.txt"));
    EXPECT_TRUE(cache.Contains("$/P/Fx"));
    CItemCacheEntry after;
    ASSERT_TRUE(cache.Lookup("$/P", after));
    EXPECT_EQ(after.children, (std::vector<std::string>{"$/P/x.txt"}));
    EXPECT_EQ(after.infoStamp, 0U);
    EXPECT_EQ(after.deletedItemsStamp, 0U);
    // The child list was corrected in place, as checked above, and its stamp keeps the 7; the
    // other two stamps are cleared so that they no longer count as fresh.
    EXPECT_EQ(after.folderListStamp, 7U);

    // The middle flag is the one for folderListStamp. The other two stamps are already 0 at this
    // point, so their flags are not put to the test here.
    cache.ClearParentStamps("$/P/x.txt", false, true, false);
    ASSERT_TRUE(cache.Lookup("$/P", after));
    EXPECT_EQ(after.folderListStamp, 0U);
}

TEST(ServerPaths, NormaliseSplitAndJoin) {
    struct Case {
        const char* path;
        const char* normalised;
        const char* name;
        const char* parent;
    };
    // The root keeps its slash as "$/", and is also the parent of "$/a" in that form. The root
    // itself is named "$" and has an empty parent, which is where a walk upwards ends.
    // SplitServerPath takes the raw path, so callers need not normalise it first.
    for (const Case c :
         {Case{" $/a/b/ ", "$/a/b", "b", "$/a"}, Case{"$/a", "$/a", "a", "$/"},
          Case{"$", "$/", "$", ""}, Case{"$//", "$/", "$", ""}, Case{"$/a//", "$/a", "a", "$/"}}) {
        EXPECT_EQ(NormalizeServerPath(c.path), c.normalised) << c.path;
        std::string name;
        std::string parent;
        SplitServerPath(c.path, &name, &parent);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(parent, c.parent) << c.path;
    }
    EXPECT_EQ(JoinServerPath(" $/a/ ", "/b/"), "$/a/b");
    EXPECT_EQ(JoinServerPath("$/", "b"), "$/b");
}

// ---- Host slots, help topics, tools --------------------------------------------------------

TEST(HostSlots, PathsStopAtTheirSlotAndCopiesStopInsideOneWithANul) {
    // Every byte starts as 'x', so the middle slot has no NUL at all. Reading it must stop at the
    // slot's end and yield exactly QSTMXSCC_PATH_SLOT_SIZE characters, without running on into
    // "$/c" in the third slot.
    std::vector<char> list(3 * QSTMXSCC_PATH_SLOT_SIZE, 'x');
    std::snprintf(list.data(), QSTMXSCC_PATH_SLOT_SIZE, "$/a.txt");
    std::snprintf(list.data() + 2 * QSTMXSCC_PATH_SLOT_SIZE, QSTMXSCC_PATH_SLOT_SIZE, "$/c");
    const std::vector<std::string> paths = ReadPathSlots(list.data(), 3);
    ASSERT_EQ(paths.size(), 3U);
    EXPECT_EQ(paths[0], "$/a.txt");
    EXPECT_EQ(paths[1], std::string(QSTMXSCC_PATH_SLOT_SIZE, 'x'));
    EXPECT_EQ(paths[2], "$/c");
    EXPECT_TRUE(ReadPathSlots(nullptr, 3).empty());
    EXPECT_TRUE(ReadPathSlots(list.data(), 0).empty());

    struct Case {
        std::string text;
        std::size_t size;
        std::string copied;
    };
    // The size includes the NUL, so a slot of 4 holds three characters and a slot of 1 only the
    // NUL. The accented text is two characters of two bytes each: three bytes would fit, but that
    // would cut the second character in half, so just the first is copied.
    for (const Case& c : {Case{"abc", 4, "abc"}, Case{"abcd", 4, "abc"}, Case{"", 1, ""},
                          Case{"\xC3\xA9\xC3\xA9", 4, "\xC3\xA9"},
                          Case{std::string(300, 'n'), 256, std::string(255, 'n')}}) {
        // One byte more than the slot is allocated as a guard; it must still be '#' after the
        // copy.
        std::vector<char> slot(c.size + 1, '#');
        CopyToSlot(slot.data(), c.size, c.text);
        EXPECT_EQ(std::string(slot.data()), c.copied) << c.text;
        EXPECT_EQ(slot[c.size], '#') << "written past the slot";
    }
}

TEST(HelpTopics, EachDialogHasItsTopicAndOthersTheDefault) {
    struct Case {
        unsigned id;
        int subKind;
        int topic;
    };
    // The sub-kind matters for dialog 1000: 0 and 1 have topics of their own, while 2 falls back
    // to the default 101, just as the unknown dialog 9999 does.
    for (const Case c : {Case{1000, 0, 304}, Case{1000, 1, 3041}, Case{1000, 2, 101},
                         Case{1001, 0, 417}, Case{6018, 0, 3243}, Case{1061, 0, 32421},
                         Case{6014, 0, 369}, Case{56222, 0, 106}, Case{9999, 0, 101}}) {
        EXPECT_EQ(WebToolHelpTopic(c.id, c.subKind), c.topic) << c.id;
    }
}

TEST(ProjectDifference, SeamwrightSwitchesOrTheFolderTemplateAsSeparateArguments) {
    struct Case {
        const char* tool;
        bool recursive;
        std::vector<std::string> arguments;
    };
    // The tool is recognised by its file name, without regard to case or the .EXE ending, and an
    // empty tool counts as Seamwright as well. Another tool gets the template instead, where the
    // recursive flag has no effect and the second label is absent because the template does not
    // use it. The blank and quotes in the second folder's name must survive inside one argument.
    const std::vector<Case> cases = {
        {"/opt/q/Seamwright",
         true,
         {"-r", "/tmp/one", "/tmp/two \"x\"", "-LeftLabel", "$/a", "-RightLabel", "/w/b"}},
        {"", false, {"/tmp/one", "/tmp/two \"x\"", "-LeftLabel", "$/a", "-RightLabel", "/w/b"}},
        {"/usr/bin/SEAMWRIGHT.EXE",
         false,
         {"/tmp/one", "/tmp/two \"x\"", "-LeftLabel", "$/a", "-RightLabel", "/w/b"}},
        {"/usr/bin/meld", true, {"--label", "$/a", "/tmp/one", "/tmp/two \"x\""}},
    };
    for (const Case& c : cases) {
        // The first folder comes with blanks and a trailing slash and the second label with a
        // trailing slash; the expected arguments have neither.
        EXPECT_EQ(CQSTIDEShowLevel::BuildProjectDiffArguments(
                      c.tool, "--label \"%FIRST_LABEL%\" %FIRST_DIR% \"%SECOND_DIR%\"", c.recursive,
                      " /tmp/one/ ", "/tmp/two \"x\"", "$/a", "/w/b/"),
                  c.arguments)
            << c.tool;
    }
}

TEST(FolderChecks, AMissingFolderIsNamedInQuotesWithTheSystemsReason) {
    const TempDir folder;
    std::string error;
    EXPECT_EQ(CheckFolderExists(folder.Path() + "/", error), 1);
    // An empty path gives 0 like a missing folder but leaves the error empty, so a caller cannot
    // count on having a message to show.
    EXPECT_EQ(CheckFolderExists("", error), 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(CheckFolderExists(folder / "missing", error), 0);
    EXPECT_EQ(error, "\"" + folder / "missing" + "\" No such file or directory");
    // None of the three levels exists yet, so each one has to be made in turn before the next can
    // be.
    EXPECT_EQ(EnsureFolderPathByLevels(folder / "a/b/c"), 1);
    EXPECT_TRUE(fs::is_directory(folder / "a/b/c"));
}

}  // namespace
}  // namespace qst
