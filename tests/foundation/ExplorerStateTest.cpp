/*
 * Checks how CExplorerState loads, defaults and saves the client's settings: window layout, last
 * login, recent servers and the remembered password. The fixture points XDG_CONFIG_HOME at a
 * temporary folder, so a test sees just the values it stored itself. Store and Stored go straight
 * to the registry store, past the class under test, to plant raw values and to look at what was
 * saved. Password texts are compared with a reference built on OpenSSL's Blowfish.
 */
#include "client/foundation/ExplorerState.h"

#include <gtest/gtest.h>

// The low-level Blowfish calls are deprecated in OpenSSL 3 but remain the plainest
// independent reference for the stored password's cipher.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/RegistryStore.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using platform::CRegistryStore;
using platform::RegistryValue;

constexpr RegistryHive kUser = RegistryHive::currentUser;

// Every test gets an application-data folder of its own.
class ExplorerStateTest : public testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // returned.
        m_oldConfigHome = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_CONFIG_HOME", m_home.Path().c_str(), 1);
    }
    void TearDown() override {
        // A variable that was not set before is removed again, not set to an empty text, so later
        // tests in the process find the environment as it was.
        m_oldConfigHome ? setenv("XDG_CONFIG_HOME", m_oldConfigHome->c_str(), 1)
                        : unsetenv("XDG_CONFIG_HOME");
    }

    // ASSERT in a helper returns from the helper only. The failure is recorded, but the calling
    // test goes on to its next line.
    static void Store(const std::string& name, const RegistryValue& value) {
        std::string error;
        ASSERT_EQ(CRegistryStore::ForHive(kUser).SetValue(kSettingsKeyPath, name, value, error), 0)
            << error;
    }
    // Gives nullopt when the query fails, which keeps a value that cannot be read apart from one
    // stored as an empty text.
    static std::optional<RegistryValue> Stored(const std::string& name) {
        std::string error;
        RegistryValue value;
        if (CRegistryStore::ForHive(kUser).QueryValue(kSettingsKeyPath, name, value, error) != 0) {
            return std::nullopt;
        }
        return value;
    }
    // Pairs servers and ports by index, from the oldest entry to the newest, so that whole
    // histories can be compared at once.
    static std::vector<std::pair<std::string, std::string>> History(const CExplorerState& state) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < state.GetRecentServerCount(); ++i) {
            entries.emplace_back(state.GetRecentServer(i), state.GetRecentPort(i));
        }
        return entries;
    }

    // Lives as long as the fixture object, so the folder still exists while TearDown runs.
    test::TempDir m_home;
    std::optional<std::string> m_oldConfigHome;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST_F(ExplorerStateTest, FirstRunGivesTheDefaults) {
    CExplorerState state;
    // Set before loading, because the default window position and size are worked out from the
    // screen.
    state.SetScreenSize(1920, 1080);
    std::string message;
    // With nothing stored, Load reports 0 and a message but still fills in the defaults checked
    // below. After a Save has written the values, the same call returns 1.
    EXPECT_EQ(state.Load(message), 0);
    EXPECT_EQ(message, "Not all registry values are read");

    EXPECT_EQ(state.m_connectAutomatically, 0);
    EXPECT_EQ(state.m_sortAscending, 1);
    EXPECT_EQ(state.m_maxWindow, 1);
    EXPECT_EQ(state.m_rememberPassword, 0);
    EXPECT_EQ(state.m_lastUserName, "");
    EXPECT_EQ(state.m_lastPassword, "");
    EXPECT_EQ(state.m_lastDatabaseAlias, "");
    const std::vector<int> widths = {
        state.m_columnFileWidth,          state.m_columnUserWidth,
        state.m_columnDateWidth,          state.m_columnLocalModificationWidth,
        state.m_columnCheckOutDirWidth,   state.m_columnLocalVersionWidth,
        state.m_columnRemoteVersionWidth, state.m_columnStatusWidth};
    EXPECT_EQ(widths, (std::vector<int>{200, 50, 120, 120, 200, 50, 50, 100}));
    EXPECT_EQ(state.m_projectTreeWidth, 300);
    EXPECT_EQ(state.m_projectTreeHeight, 480);
    EXPECT_EQ(state.m_fileListSortColumn, 0);
    // The middle two thirds of the screen.
    EXPECT_EQ(state.m_windowLeft, 320);
    // A margin of one sixth on each side leaves two thirds: 1080 / 6 = 180 for the top and 1080 *
    // 2 / 3 = 720 for the height; across, 1920 gives 320 and 1280.
    EXPECT_EQ(state.m_windowTop, 180);
    EXPECT_EQ(state.m_windowWidth, 1280);
    EXPECT_EQ(state.m_windowHeight, 720);
    EXPECT_EQ(History(state), (Entries{{"127.0.0.1", "8877"}}));

    // An unknown screen counts as 640 by 480.
    CExplorerState unknownScreen;
    WindowRect rect;
    unknownScreen.GetDefaultWindowRect(rect);
    // The rectangle holds edges, not sizes. Left is 640 / 6 = 106 and top 480 / 6 = 80; right is
    // 640 * 5 / 6 = 533 and bottom 480 * 5 / 6 = 400, with fractions cut off.
    EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}),
              (std::vector<int>{106, 80, 533, 400}));

    // Once saved, every value is there.
    EXPECT_EQ(state.Save(message), 1);
    EXPECT_EQ(message, "Completed");
    CExplorerState again;
    EXPECT_EQ(again.Load(message), 1);
    EXPECT_EQ(message, "Completed");
}

TEST_F(ExplorerStateTest, TheRememberedLoginKeepsItsServer) {
    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    EXPECT_EQ(state.m_lastLoginServer, "");
    state.m_lastUserName = "admin";
    state.m_rememberPassword = 1;
    state.m_lastPassword = "pw";
    state.m_lastLoginServer = "vss.example:8877";
    ASSERT_EQ(state.Save(message), 1) << message;
    // Read from the store directly, which fixes the name and the form of the saved value and not
    // just that the class can read back its own output.
    EXPECT_EQ(Stored("Last Success Server"), RegistryValue::Text("vss.example:8877"));
    CExplorerState again;
    EXPECT_EQ(again.Load(message), 1) << message;
    EXPECT_EQ(again.m_lastLoginServer, "vss.example:8877");

    // One key for every client: a login the explorer remembered is the plug-ins' too.
    EXPECT_EQ(LoginServerKey("vss.example", 8877), again.m_lastLoginServer);
    // The host is compared without regard to case, while the port must be equal. A host that is
    // merely the beginning of the stored one does not match, and neither does an empty host.
    struct Case {
        const char* host;
        int port;
        bool same;
    };
    for (const Case c : {Case{"vss.example", 8877, true}, Case{"VSS.Example", 8877, true},
                         Case{"vss.example", 8878, false}, Case{"vss.exampl", 8877, false},
                         Case{"", 8877, false}}) {
        EXPECT_EQ(IsLoginServer(again.m_lastLoginServer, c.host, c.port), c.same)
            << c.host << ":" << c.port;
    }
}

TEST_F(ExplorerStateTest, NegativeSizesFallBackAndNegativePositionsStay) {
    // The store holds unsigned 32-bit numbers, so a negative setting is planted as its two's
    // complement: 0xFFFFFFFF reads back as -1 and 0x80000000 as the lowest int.
    Store("Column Status Width", RegistryValue::Number(0xFFFFFFFFu));
    Store("Project Tree Height", RegistryValue::Number(0x80000000u));
    Store("Window Width", RegistryValue::Number(static_cast<std::uint32_t>(-10)));
    Store("Window left", RegistryValue::Number(static_cast<std::uint32_t>(-256)));
    Store("Window Top", RegistryValue::Number(static_cast<std::uint32_t>(-3)));
    Store("File List Sorted By", RegistryValue::Number(static_cast<std::uint32_t>(-1)));
    CExplorerState state;
    // The fallback width of 1280 is two thirds of this 1920; with no screen size given it would
    // come from 640 instead.
    state.SetScreenSize(1920, 1080);
    std::string message;
    state.LoadKeepingDefaults();
    EXPECT_EQ(state.m_columnStatusWidth, 100);
    EXPECT_EQ(state.m_projectTreeHeight, 480);
    EXPECT_EQ(state.m_windowWidth, 1280);
    // Positions may be negative, as on a monitor to the left of the main one, so -256 is kept
    // where a width of -10 was replaced.
    EXPECT_EQ(state.m_windowLeft, -256);
    EXPECT_EQ(state.m_windowTop, -3);
    // The sort column is not a size either, and -1 comes through unchanged.
    EXPECT_EQ(state.m_fileListSortColumn, -1);
}

TEST_F(ExplorerStateTest, ServerHistoryLoads) {
    struct Case {
        const char* stored;
        Entries entries;
    };
    const Case cases[] = {
        {"srv1,8877,srv2,9000,", {{"srv1", "8877"}, {"srv2", "9000"}}},
        // At most five pairs.
        {"a,1,b,2,c,3,d,4,e,5,f,6,", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}},
        // Without the last comma, and with a missing port.
        {"onlyserver", {{"onlyserver", ""}}},
        {"a,1,b", {{"a", "1"}, {"b", ""}}},
        {"a,,b,2", {{"a", ""}, {"b", "2"}}},
        // Nothing stored: the local server.
        {"", {{"127.0.0.1", "8877"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("Success Login", RegistryValue::Text(c.stored));
        // A new object for each row, so that no entries are carried over from the row before.
        CExplorerState state;
        // Returns 1 in all these cases, including the empty text that leads to the default server.
        EXPECT_EQ(state.LoadServerHistory(), 1);
        EXPECT_EQ(History(state), c.entries);
    }
}

TEST_F(ExplorerStateTest, RecentServersMoveToTheEndAndKeepFive) {
    // Adding a server first takes out an entry of the same name, then appends the new pair. Adding
    // b with port 7 to a, b, c gives a, c, b, and b has the new port. Only when five other names
    // are listed does the oldest go: adding x to a to e drops a.
    struct Case {
        const char* stored;
        std::pair<const char*, const char*> added;
        Entries entries;
    };
    const Case cases[] = {
        {"a,1,b,2,c,3,", {"b", "7"}, {{"a", "1"}, {"c", "3"}, {"b", "7"}}},
        {"a,1,b,2,c,3,d,4,e,5,",
         {"x", "1"},
         {{"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"x", "1"}}},
        // A server already listed never pushes out the oldest.
        {"a,1,b,2,c,3,d,4,e,5,",
         {"a", "9"},
         {{"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"a", "9"}}},
        // Names compare exactly.
        {"a,1,b,2,c,3,", {"B", "7"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"B", "7"}}},
        {"e,5,", {"e", "5"}, {{"e", "5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("Success Login", RegistryValue::Text(c.stored));
        CExplorerState state;
        state.LoadServerHistory();
        state.AddRecentServer(c.added.first, c.added.second);
        EXPECT_EQ(History(state), c.entries);
        // Saved as "server,port," for each entry, and read back the same.
        ASSERT_EQ(state.SaveServerHistory(), 1);
        std::string expected;
        for (const auto& [server, port] : c.entries) {
            expected += server + "," + port + ",";
        }
        EXPECT_EQ(Stored("Success Login"), RegistryValue::Text(expected));
    }

    // The store still holds the last row's result, "e,5,", so this history has one entry and index
    // 0 is its only filled place.
    CExplorerState state;
    state.LoadServerHistory();
    // Indexes from 5 up lie past the five places a history can have, and give an empty text
    // instead of an exception.
    EXPECT_EQ(state.GetRecentServer(5), "");
    EXPECT_EQ(state.GetRecentPort(17), "");
    // A negative index throws, and so does one below five that has no entry yet, here 1 and 4.
    // Callers should therefore stay below GetRecentServerCount.
    EXPECT_THROW(state.GetRecentServer(-1), std::invalid_argument);
    EXPECT_THROW(state.GetRecentServer(1), std::invalid_argument);
    EXPECT_THROW(state.GetRecentPort(4), std::invalid_argument);
}

// The stored password against an independent Blowfish: OpenSSL reads each 32-bit word
// big-endian where the clients read it little-endian, so the bytes of every word are
// reversed on the way in and out.
std::string ReferenceStoredForm(const std::string& password, const std::string& key) {
    std::string padded = password;
    // Rounds up to whole 8-byte blocks and fills with zero bytes: 9 characters give (9 + 7) / 8 *
    // 8 = 16, 8 stay 8, and an empty password stays empty.
    padded.resize((password.size() + 7) / 8 * 8, '\0');
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.size()),
               reinterpret_cast<const unsigned char*>(key.data()));
    std::string hex;
    // Each block is enciphered on its own, with nothing carried over from the one before.
    for (std::size_t at = 0; at < padded.size(); at += 8) {
        unsigned char block[8];
        for (int i = 0; i < 8; ++i) {
            // Mirrors the bytes inside each half of the block: i = 0 to 3 take bytes 3, 2, 1, 0,
            // and i = 4 to 7 take bytes 7, 6, 5, 4.
            block[i] = static_cast<unsigned char>(padded[at + (i / 4) * 4 + 3 - i % 4]);
        }
        BF_ecb_encrypt(block, block, &schedule, BF_ENCRYPT);
        for (int i = 0; i < 8; ++i) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            // The same index mapping undoes the reversal, since mirroring twice restores the
            // order.
            const unsigned char byte = block[(i / 4) * 4 + 3 - i % 4];
            // High half of the byte first, in upper case, the only form of letters HexToBytes
            // counts.
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0x0F];
        }
    }
    return hex;
}

TEST_F(ExplorerStateTest, RememberedPasswordIsStoredEnciphered) {
    // Two digits are stored per padded byte: 8 characters give 16 digits, 9 are padded to 16 bytes
    // and give 32, and 120 give 240. With 121 the padding reaches 128 bytes and so 256 digits.
    struct Case {
        std::string password;
        std::size_t storedDigits;
        bool readsBack;
    };
    const Case cases[] = {
        {"Pw345678", 16, true},
        {"Pw3456789", 32, true},
        {"Zq", 16, true},
        {std::string(120, 'x'), 240, true},
        // 256 digits exceed what a text read returns: the next load has no password.
        {std::string(121, 'x'), 256, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.size());
        CExplorerState state;
        std::string message;
        // Loaded before the fields are set, since loading afterwards would overwrite them.
        state.LoadKeepingDefaults();
        state.m_rememberPassword = 1;
        state.m_lastPassword = c.password;
        ASSERT_EQ(state.Save(message), 1);

        const auto stored = Stored("Last Success Password");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text.size(), c.storedDigits);
        EXPECT_EQ(stored->text, ReferenceStoredForm(c.password, "Tq5gKbz3Ajq9NvOu"));
        // Searches the hive file itself, so the plain password must not appear under any value
        // name.
        EXPECT_EQ(test::ReadFile(CRegistryStore::HiveFilePath(kUser)).find(c.password),
                  std::string::npos);

        CExplorerState loaded;
        loaded.LoadKeepingDefaults();
        // A stored text too long to be read back counts as no password, and the load goes on
        // without it.
        EXPECT_EQ(loaded.m_lastPassword, c.readsBack ? c.password : "");
    }

    // Without remember password, the stored password is emptied.
    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    state.m_rememberPassword = 0;
    // The member is filled on purpose: the flag, not an empty member, has to be what keeps the
    // password out of the store.
    state.m_lastPassword = "still in memory";
    ASSERT_EQ(state.Save(message), 1);
    // The loop above left a long stored password behind, so an empty text here shows that Save
    // overwrites the old value and does not just skip it.
    EXPECT_EQ(Stored("Last Success Password"), RegistryValue::Text(""));
    CExplorerState loaded;
    loaded.LoadKeepingDefaults();
    EXPECT_EQ(loaded.m_lastPassword, "");
}

TEST_F(ExplorerStateTest, PasswordKeySettingReplacesTheBuiltInKey) {
    Store("Password Key", RegistryValue::Text("site key 42"));
    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    state.m_rememberPassword = 1;
    state.m_lastPassword = "secret";
    EXPECT_EQ(state.Save(message), 1) << message;
    // The reference is computed with the setting's text as key, so a Save that still used the
    // built-in key would fail here.
    EXPECT_EQ(Stored("Last Success Password"),
              RegistryValue::Text(ReferenceStoredForm("secret", "site key 42")));
    CExplorerState loaded;
    loaded.LoadKeepingDefaults();
    EXPECT_EQ(loaded.m_lastPassword, "secret");

    // Data written with the built-in key reads as long as the setting is absent or empty.
    Store("Password Key", RegistryValue::Text(""));
    // Planted directly in its enciphered form, so the load is tested without a Save by the same
    // class.
    Store("Last Success Password",
          RegistryValue::Text(ReferenceStoredForm("older", "Tq5gKbz3Ajq9NvOu")));
    CExplorerState builtIn;
    builtIn.LoadKeepingDefaults();
    EXPECT_EQ(builtIn.m_lastPassword, "older");
}

TEST_F(ExplorerStateTest, StoredPasswordTexts) {
    const std::string stored = CExplorerState::EncryptPassword("abc");
    EXPECT_EQ(CExplorerState::DecryptPassword(stored), "abc");
    // No characters means no blocks, and so no digits.
    EXPECT_EQ(CExplorerState::EncryptPassword(""), "");
    // Not whole blocks, or empty: no password.
    EXPECT_EQ(CExplorerState::DecryptPassword(""), "");
    // One block is 16 digits. With 15 the last byte is incomplete, and with the 18 of the next
    // check one byte is left over after the block; both count as no password.
    EXPECT_EQ(CExplorerState::DecryptPassword(stored.substr(0, 15)), "");
    EXPECT_EQ(CExplorerState::DecryptPassword(stored + "00"), "");
    // Only upper-case digits count; a lower-cased text deciphers to something else.
    std::string lower = stored;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    // A stored text made up of decimal digits alone has no letter to change, and would then still
    // decipher to "abc".
    if (lower != stored) {
        EXPECT_NE(CExplorerState::DecryptPassword(lower), "abc");
    }
    // The password ends at its first zero byte.
    EXPECT_EQ(
        CExplorerState::DecryptPassword(CExplorerState::EncryptPassword(std::string("ab\0cd", 5))),
        "ab");

    // The explicit length is needed because the first byte is zero, where a plain C string would
    // end.
    EXPECT_EQ(CExplorerState::BytesToHex(std::string("\x00\x0f\xa0\xff", 4)), "000FA0FF");
    EXPECT_EQ(CExplorerState::HexToBytes("000FA0FF"), std::string("\x00\x0f\xa0\xff", 4));
    // Characters that are not upper-case hex digits count as 0 and are not rejected: "0f" becomes
    // 0x00 and "G1" becomes 0x01.
    EXPECT_EQ(CExplorerState::HexToBytes("0fG1"), std::string("\x00\x01", 2));
    EXPECT_EQ(CExplorerState::HexDigitValue('F'), 15);
    EXPECT_EQ(CExplorerState::HexDigitValue('f'), 0);
}

}  // namespace
}  // namespace qst
