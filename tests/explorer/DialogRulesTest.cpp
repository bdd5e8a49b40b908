// The rules of the explorer's connect, login, password, option, question and choice
// dialogs, without a display: what each opens with, what each press decides, and what is
// saved. Every test starts from empty settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "client/engine/DialogAnswers.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/Blowfish.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/UserKeyStore.h"
#include "explorer/dialogs/rules/LoginDialogs.h"
#include "explorer/dialogs/rules/OperationDialogs.h"
#include "explorer/dialogs/rules/QuestionDialogs.h"
#include "platform/Folders.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

// Reads the stored settings as raw bytes, so a test can look for a password in clear. A missing
// file gives an empty text, in which a search finds nothing, so the tests that use this also check
// that the save took effect.
std::string RegistryFileText() {
    std::ifstream in(platform::AppDataFolder() + "/Orvanta/Quillstone for VSS/registry.txt",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Settings and explorer state live in one folder under AppDataFolder(), and the rules objects of
// these tests hand values to one another through it. Clearing it on both sides of a test keeps a
// saved proxy, login or dialog flag from reaching the next one.
class DialogRulesTest : public testing::Test {
protected:
    // remove_all accepts a path that does not exist, and also a plain file, which is what
    // BlockSettingsFolder leaves at this path.
    void SetUp() override { std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta"); }
    void TearDown() override {
        std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta");
    }

    // A file where the settings folder would be made: every save fails, for root as well.
    static void BlockSettingsFolder() {
        // The folder must go first, because an output stream cannot create a file at a path that
        // is a directory.
        std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta");
        // The parent folder may not exist yet, and without it the blocking file could not be
        // created and later saves would succeed.
        std::filesystem::create_directories(platform::AppDataFolder());
        // The stream is a temporary, closed at the end of this statement, so the file is on disk
        // before the test tries its first save.
        std::ofstream(platform::AppDataFolder() + "/Orvanta") << "in the way";
    }
    // The failure text of a save that found a file in its way, with the system's reason.
    static testing::AssertionResult SaysWhyNotSaved(const char* failureText,
                                                    const std::string& text) {
        // rfind with start position 0 can match at the very beginning and nowhere else, so this
        // asks whether the text starts with the failure text. The second condition looks for the
        // system's wording for a path that runs through a plain file.
        if (text.rfind(std::string(failureText) + ": ", 0) == 0 &&
            text.find("Not a directory") != std::string::npos) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "not a save failure with its reason: " << text;
    }

    // Loads, changes and saves, so settings the callback does not touch keep their stored values.
    // The function returns void because ASSERT_EQ needs that, and a failing assertion leaves this
    // helper but not the test that called it.
    static void SaveSettings(const std::function<void(CClientSettings&)>& change) {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        change(settings);
        ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
    }
    // Loads afresh from the store at each call, so a check made through it sees what was really
    // written and not what a rules object still holds in memory.
    static CClientSettings Settings() {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        return settings;
    }
    // Adds the servers in the given order, so the last pair becomes the newest entry. The state is
    // loaded first, which keeps the entry it holds by default ahead of them.
    static void SaveHistory(const std::vector<std::pair<std::string, std::string>>& servers) {
        CExplorerState state;
        std::string message;
        state.LoadKeepingDefaults();
        for (const auto& [server, port] : servers) {
            state.AddRecentServer(server, port);
        }
        ASSERT_EQ(state.Save(message), 1) << message;
    }
};

// ---- Connect to Server ------------------------------------------------------------------

TEST_F(DialogRulesTest, ConnectListsTheHistoryNewestSelectedAndPortsFollowTheServer) {
    SaveHistory({{"alpha", "8877"}, {"beta", "9000"}, {"gamma", "9100"}});
    CConnectServerRules rules;
    rules.Load();
    // Without a stored history the state holds the loopback entry first.
    ASSERT_GE(rules.Servers().size(), 3u);
    // Servers and ports are two parallel lists: one index must name the same entry in both, which
    // the selection checks below rely on.
    ASSERT_EQ(rules.Servers().size(), rules.Ports().size());
    const int newest = rules.InitialSelection();
    EXPECT_EQ(rules.Servers()[newest], "gamma");
    EXPECT_EQ(rules.Ports()[newest], "9100");

    struct Case {
        const char* typed;
        CConnectServerRules::ServerBox box;
    };
    // The index is looked up and not written as a number, because the default loopback entry
    // stands before the added servers and shifts them.
    const int beta =
        static_cast<int>(std::find(rules.Servers().begin(), rules.Servers().end(), "beta") -
                         rules.Servers().begin());
    // A typed name that matches the history exactly gives its index. "Beta" differs in case and so
    // counts as unknown, like "elsewhere": both answer true with index 0. Empty text answers
    // false.
    for (const Case& c : {Case{"beta", {true, beta}}, Case{"Beta", {true, 0}},
                          Case{"elsewhere", {true, 0}}, Case{"", {false, 0}}}) {
        EXPECT_EQ(rules.OnServerEdited(c.typed), c.box) << c.typed;
    }
    EXPECT_EQ(rules.OnServerSelected(beta), (CConnectServerRules::ServerBox{true, beta}));
    // An index of -1 means that no entry is selected. It comes back unchanged, with the flag
    // false, and must not be used to read the lists.
    EXPECT_EQ(rules.OnServerSelected(-1), (CConnectServerRules::ServerBox{false, -1}));

    // A second connect to a server of the history moves it to the end.
    ServerAddress address;
    // The blanks around both texts are trimmed before use. The port differs from the stored 9000,
    // so the checks below can tell an updated entry from the old one.
    ASSERT_EQ(rules.PrepareConnect("  beta ", " 9001 ", address),
              CConnectServerRules::ConnectStep::connect);
    EXPECT_EQ(address.host, "beta");
    EXPECT_EQ(address.port, 9001);
    std::string message;
    // RememberServer gets no address: it stores the one taken by the PrepareConnect call before
    // it, so the two must be called in this order.
    ASSERT_EQ(rules.RememberServer(message), 1) << message;
    EXPECT_EQ(rules.SettingsFailure(), "");
    // A second object that loads from the store shows that the new order and port were saved and
    // not merely kept in the first object.
    CConnectServerRules again;
    again.Load();
    EXPECT_EQ(again.Servers()[again.InitialSelection()], "beta");
    EXPECT_EQ(again.Ports()[again.InitialSelection()], "9001");
    // The entry was moved, not added again: with two entries for "beta" the older one would still
    // offer port 9000.
    EXPECT_EQ(std::count(again.Servers().begin(), again.Servers().end(), "beta"), 1);
}

TEST_F(DialogRulesTest, ConnectPortChecksAndWhatAFailureShows) {
    struct Case {
        const char* port;
        CConnectServerRules::ConnectStep step;
        int number;
    };
    // Leading digits are read and the rest is ignored, so "8877x" connects to 8877, while "abc"
    // has no digits and is out of range. The limits are 1 and 65535. The fourteen-digit text is
    // too large for a 32-bit number and must be refused, not wrapped into the range. Blanks alone
    // count as no input, which does nothing and reports nothing.
    const Case cases[] = {
        {"0", CConnectServerRules::ConnectStep::portOutOfRange, 0},
        {"65536", CConnectServerRules::ConnectStep::portOutOfRange, 0},
        {"99999999999999", CConnectServerRules::ConnectStep::portOutOfRange, 0},
        {"abc", CConnectServerRules::ConnectStep::portOutOfRange, 0},
        {"8877x", CConnectServerRules::ConnectStep::connect, 8877},
        {"65535", CConnectServerRules::ConnectStep::connect, 65535},
        {"   ", CConnectServerRules::ConnectStep::nothing, 0},
    };
    for (const Case& c : cases) {
        // A new object for each row, so no row sees what an earlier PrepareConnect left behind.
        CConnectServerRules rules;
        rules.Load();
        ServerAddress address;
        EXPECT_EQ(rules.PrepareConnect("server", c.port, address), c.step) << c.port;
        // The address is checked for accepted rows alone; after a refusal the caller has nothing
        // to connect to.
        if (c.step == CConnectServerRules::ConnectStep::connect) {
            EXPECT_EQ(address.port, c.number) << c.port;
        }
    }
    CConnectServerRules rules;
    ServerAddress address;
    // An empty server name stops the connect even with a good port, and without a message.
    EXPECT_EQ(rules.PrepareConnect("", "8877", address), CConnectServerRules::ConnectStep::nothing);

    using Kind = FailureReport::Kind;
    // With the second argument true nothing is shown, although the same status with false leads to
    // the help link below.
    EXPECT_EQ(CConnectServerRules::OnConnectFailed(kStatusSocketError, true, "x").kind, Kind::none);
    const FailureReport socket =
        CConnectServerRules::OnConnectFailed(kStatusSocketError, false, "down");
    // A socket error is shown with a link to a help topic, and the server's text is carried along.
    // Status 12000 below gets a plain error box.
    EXPECT_EQ(socket.kind, Kind::helpLink);
    EXPECT_EQ(socket.topic, kSocketFailureTopic);
    EXPECT_EQ(socket.text, "down");
    const FailureReport other = CConnectServerRules::OnConnectFailed(12000, false, "refused CA");
    EXPECT_EQ(other.kind, Kind::messageBox);
    EXPECT_EQ(other.text, "refused CA");
    EXPECT_EQ(other.icon, MessageBoxIcon::error);

    EXPECT_EQ(GetEncryptionModeName(0), "Unencrypted");
    EXPECT_EQ(GetEncryptionModeName(1), "Blowfish Encrypted");
    EXPECT_EQ(GetEncryptionModeName(2), "SSL Encrypted");
    // A mode past the last known one gives an empty name and not an error.
    EXPECT_EQ(GetEncryptionModeName(3), "");
}

TEST_F(DialogRulesTest, ConnectProxyFieldsPerTypeTheOptionToggleAndTheSavedProxy) {
    SaveSettings([](CClientSettings& settings) {
        settings.SetProxyType(2);
        settings.SetProxyServer("socks.example");
        settings.SetProxyPort(1080);
        settings.SetProxyUser("proxyuser");
        settings.SetProxyPassword("proxy-secret-1");
    });
    CConnectServerRules rules;
    rules.Load();
    // Proxy() is held by reference, so the choices and edits made through it here are the ones
    // that PrepareConnect saves further down.
    CProxyTypeFields& proxy = rules.Proxy();
    EXPECT_EQ(proxy.Type(), 2);
    EXPECT_EQ(proxy.Shown(),
              (ProxyTypeFields{"socks.example", "1080", "proxyuser", "proxy-secret-1"}));

    // Each type keeps its own fields as last typed.
    proxy.ChooseType(3);
    // The store held fields for type 2 alone, so type 3 starts blank and does not take over the
    // host or password of the type shown before.
    EXPECT_EQ(proxy.Shown(), ProxyTypeFields{});
    // The edit belongs to the type chosen at this moment, 3. Switching to 2 and back below shows
    // that neither type overwrites the other.
    proxy.OnEdit({"http.example", "3128", "webuser", "web-secret"});
    proxy.ChooseType(2);
    EXPECT_EQ(proxy.Shown().host, "socks.example");
    proxy.ChooseType(3);
    EXPECT_EQ(proxy.Shown().host, "http.example");
    struct Case {
        int type;
        bool hostEnabled;
        bool userEnabled;
    };
    // Type 0 needs no fields, type 1 takes a host and port but no login, and types 2 and 3 take
    // both. The unknown type 7 enables nothing, like 0.
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true},
                          Case{3, true, true}, Case{7, false, false}}) {
        proxy.ChooseType(c.type);
        EXPECT_EQ(proxy.HostAndPortEnabled(), c.hostEnabled) << c.type;
        EXPECT_EQ(proxy.UserAndPasswordEnabled(), c.userEnabled) << c.type;
    }
    // Type 0 shows blank fields while types 2 and 3 still hold theirs: choosing 3 again below
    // brings back what was typed.
    proxy.ChooseType(0);
    EXPECT_EQ(proxy.Shown(), ProxyTypeFields{});

    EXPECT_EQ(rules.OptionLabel(), "Option >>");
    EXPECT_EQ(rules.HelpVariant(), 1);
    // One toggle changes the label and the help variant together, so the help matches the size the
    // dialog has at that moment.
    rules.ToggleOption();
    EXPECT_EQ(rules.OptionLabel(), "Option <<");
    EXPECT_EQ(rules.HelpVariant(), 2);

    // Only the type chosen at Connect is saved, also when the port is refused; the password
    // is stored enciphered.
    proxy.ChooseType(3);
    ServerAddress address;
    // Port "0" is refused, but the proxy has been saved by then: the checks below read the values
    // of type 3 from the store.
    EXPECT_EQ(rules.PrepareConnect("server", "0", address),
              CConnectServerRules::ConnectStep::portOutOfRange);
    const CClientSettings saved = Settings();
    EXPECT_EQ(saved.GetProxyType(), 3);
    EXPECT_EQ(saved.GetProxyServer(), "http.example");
    // The port is typed as text but stored as a number, hence the unsigned comparison here and the
    // plain text "3128" above.
    EXPECT_EQ(saved.GetProxyPort(), 3128u);
    EXPECT_EQ(saved.GetProxyPassword(), "web-secret");
    // The reads just above have shown that the proxy is stored, so a password not found in the
    // file text is there in another form and not simply missing. The password of the first save
    // must not appear either.
    const std::string file = RegistryFileText();
    EXPECT_EQ(file.find("web-secret"), std::string::npos);
    EXPECT_EQ(file.find("proxy-secret-1"), std::string::npos);

    ASSERT_EQ(rules.PrepareConnect("server", "8877", address),
              CConnectServerRules::ConnectStep::connect);
    // The address carries the whole proxy with it, so the connection does not have to read the
    // settings again.
    EXPECT_EQ(address.proxyType, 3);
    EXPECT_EQ(address.proxyHost, "http.example");
    EXPECT_EQ(address.proxyPort, 3128);
    EXPECT_EQ(address.proxyAuthentication, 1);
    EXPECT_EQ(address.proxyPassword, "web-secret");
}

// ---- Login --------------------------------------------------------------------------------

class LoginRulesTest : public DialogRulesTest {
protected:
    // Puts a key into the key store in its stored form: 16 bytes enciphered with Blowfish under
    // the key database's key, then written as hexadecimal text. The expiry is a date text such as
    // "2030/6/1", or "Never".
    static void StoreKey(const std::string& user, const std::string& server,
                         const std::string& expires) {
        CBlowfish cipher;
        // sizeof also counts the zero that ends the character array. One is taken off because with
        // that zero the cipher key would be a byte longer and the stored text would not decipher
        // to the same user key.
        cipher.SetKey(reinterpret_cast<const std::uint8_t*>(kDefaultKeyDatabaseKey),
                      sizeof kDefaultKeyDatabaseKey - 1);
        // The bytes must not all be zero: the tests tell a key that was found from none at all by
        // comparing with an empty UserKey{}.
        const UserKey key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        std::array<std::uint8_t, kUserKeyLength> stored{};
        // Blowfish works on blocks of 8 bytes, so the 16 bytes of a key fill two blocks and need
        // no padding.
        cipher.Encrypt(key.data(), stored.data(), stored.size());
        const std::string keyText = CUserKeyStore::BytesToHex(stored);
        // The hash is made over the same user, server, expiry and key text that WriteKey gets
        // below. A change to one of these calls has to be made in the other too.
        const std::string hash =
            CUserKeyStore::MakeKeyHash(user, kUserKeyKindServer, server, "2", expires, keyText);
        std::string message;
        ASSERT_EQ(CUserKeyStore().WriteKey(user, kUserKeyKindServer, server, "2", expires, keyText,
                                           hash, message),
                  1)
            << message;
    }
    // A login target with one server value set, which stands for a main server; the key test puts
    // all zeros there for a cache server. The aliases are unsorted, mixed in case and include an
    // empty one, so the list rules have something to sort and drop.
    static LoginTarget Target(const std::string& status) {
        LoginTarget target;
        target.encryptionStatus = status;
        target.host = "buildsrv";
        target.port = 8877;
        target.serverValue = {1, 0, 0, 0};
        target.databaseAliases = {"Main", "archive", "", "Legacy"};
        return target;
    }
};

TEST_F(LoginRulesTest, TheRememberedLoginAndTheDatabaseList) {
    struct Case {
        const char* name;
        const char* lastDatabase;
        bool remember;
        const char* lastServer;
        const char* password;
        int database;
    };
    // Sorted: "Legacy", "Main", "archive".
    const Case cases[] = {
        {"remembered here", "Main", true, "buildsrv:8877", "pw-1", 1},
        {"remembered before servers were kept", "archive", true, "", "pw-1", 2},
        {"remembered on another server", "Main", true, "othersrv:8877", "", 1},
        {"not remembered", "Main", false, "buildsrv:8877", "", 1},
        {"database differs in case", "main", true, "buildsrv:8877", "pw-1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExplorerState state;
        std::string message;
        state.LoadKeepingDefaults();
        state.m_lastUserName = "alice";
        state.m_rememberPassword = c.remember ? 1 : 0;
        // The password is set even in the row that is not to be remembered, and InitialPassword
        // must still come back empty there.
        state.m_lastPassword = "pw-1";
        state.m_lastDatabaseAlias = c.lastDatabase;
        state.m_lastLoginServer = c.lastServer;
        ASSERT_EQ(state.Save(message), 1);
        // The rules read the state that was just saved, so the Save above has to come first, and
        // Load before the Initial values are asked for.
        CLoginRules rules(Target("Unencrypted"));
        rules.Load();
        EXPECT_EQ(rules.InitialUser(), "alice");
        EXPECT_EQ(rules.InitialRemember(), c.remember);
        EXPECT_EQ(rules.InitialPassword(), c.password);
        EXPECT_EQ(rules.Databases(), (std::vector<std::string>{"Legacy", "Main", "archive"}));
        EXPECT_EQ(rules.InitialDatabase(), c.database);
    }
    // Without aliases there is no entry to fall back to, so the index is -1 and not 0, and must
    // not be used to read the list.
    CLoginRules empty(LoginTarget{});
    empty.Load();
    EXPECT_EQ(empty.InitialDatabase(), -1);
    // OK is enabled by one blank, since this check looks for text of any kind. PrepareLogin trims
    // later and answers nothing for a blank user.
    EXPECT_TRUE(CLoginRules::IsOkEnabled(" "));
    EXPECT_FALSE(CLoginRules::IsOkEnabled(""));
    // With a user name already filled in, the password is the field still to be typed, so it gets
    // the focus.
    EXPECT_TRUE(CLoginRules::FocusesPassword("alice"));
    EXPECT_FALSE(CLoginRules::FocusesPassword(""));
}

TEST_F(LoginRulesTest, UserKeysOfABlowfishPortMissingExpiredOrGood) {
    StoreKey("alice", "buildsrv", "2030/6/1");
    StoreKey("carol", "buildsrv", "2001/1/1");
    StoreKey("neve", "buildsrv", "Never");
    // The stored expiry has a date and no time, so it stands for midnight at the start of that
    // day. The two times lie one second apart, on either side of that limit.
    const platform::COleDateTime expiry(2030, 6, 1, 0, 0, 0);
    const platform::COleDateTime before(2030, 5, 31, 23, 59, 59);
    const ServerValue mainServer{1, 0, 0, 0};
    // All zeros mark a cache server. Its keys are looked up apart from those of the main server,
    // so alice's key stored above does not help her there.
    const ServerValue cacheServer{0, 0, 0, 0};
    using Kind = CLoginRules::LoginStep::Kind;
    struct Case {
        const char* name;
        const char* status;
        ServerValue server;
        const char* user;
        const char* database;
        platform::COleDateTime now;
        Kind kind;
        MessageBoxIcon icon;
        std::string message;
    };
    // The refusals are the explorer's own texts, not the console's.
    const std::string noKey =
        "A key file is needed to login into the server through an encrypted port.\nThe Blowfish "
        "user key can be issued on server side with Server Manager and imported into client "
        "side in \"File|Import Blowfish User Key\" menu.";
    const std::string noCacheKey =
        "A key file is needed to login into the cache server through an encrypted port.\nThe "
        "Blowfish user key can be issued on cache server side with Cache Server Manager and "
        "imported into client side in \"File|Import Blowfish User Key\" menu.";
    const std::string expired =
        "The key is expired.\nPlease let your system administrator issue another key file for "
        "you, and you can import the key file in \"File|Import Blowfish User Key\" menu.";
    // A key is good while the time is before its expiry: 2030/5/31 23:59:59 logs in, 2030/6/1
    // 00:00:00 is refused. A missing key is an error and an expired one a warning, with different
    // texts. Blank input does nothing, silently. SSL and clear ports never look at the key, so
    // dave without one and carol with an expired one both get through.
    const Case cases[] = {
        {"blank user", "Blowfish Encrypted", mainServer, "  ", "Main", before, Kind::nothing,
         MessageBoxIcon::error, ""},
        {"blank database", "Blowfish Encrypted", mainServer, "alice", " ", before, Kind::nothing,
         MessageBoxIcon::error, ""},
        {"a second before expiry", "Blowfish Encrypted", mainServer, " alice ", "Main", before,
         Kind::login, MessageBoxIcon::error, ""},
        {"expiry exactly now", "Blowfish Encrypted", mainServer, "alice", "Main", expiry,
         Kind::refused, MessageBoxIcon::warning, expired},
        {"old key never expiring", "Blowfish Encrypted", mainServer, "neve", "Main", expiry,
         Kind::login, MessageBoxIcon::error, ""},
        {"long expired", "Blowfish Encrypted", mainServer, "carol", "Main", before, Kind::refused,
         MessageBoxIcon::warning, expired},
        {"no key", "Blowfish Encrypted", mainServer, "dave", "Main", before, Kind::refused,
         MessageBoxIcon::error, noKey},
        {"no key for the cache server", "Blowfish Encrypted", cacheServer, "alice", "Main", before,
         Kind::refused, MessageBoxIcon::error, noCacheKey},
        {"no key, SSL", "SSL Encrypted", mainServer, "dave", "Main", before, Kind::login,
         MessageBoxIcon::error, ""},
        {"expired key, clear port", "Unencrypted", mainServer, "carol", "Main", before, Kind::login,
         MessageBoxIcon::error, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginTarget target = Target(c.status);
        target.serverValue = c.server;
        CLoginRules rules(target);
        // The time is passed in and not read from the clock, so the expiry rows give the same
        // answer on whatever day the test runs.
        const CLoginRules::LoginStep step = rules.PrepareLogin(c.user, c.database, c.now);
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.message, c.message);
        // A refused step must not hand out a key, not even the expired one that was found. The
        // icon is compared for refusals alone, since the other outcomes show no message.
        if (c.kind == Kind::refused) {
            EXPECT_EQ(step.icon, c.icon);
            EXPECT_EQ(step.key, UserKey{});
        }
        if (c.kind == Kind::login) {
            // The typed " alice " has to come back without its blanks. The names of the other
            // users are not compared.
            EXPECT_EQ(step.user,
                      std::string(c.user).find("alice") != std::string::npos ? "alice" : step.user);
            const bool blowfish = std::string(c.status) == "Blowfish Encrypted";
            // The key is filled in for a Blowfish port and stays empty for the others, so the
            // caller can pass it on without asking for the port's mode.
            EXPECT_EQ(step.key != UserKey{}, blowfish);
        }
    }
}

TEST_F(LoginRulesTest, FailuresAndTheLoginRememberedWithoutAClearPassword) {
    using Kind = FailureReport::Kind;
    EXPECT_EQ(CLoginRules::OnLoginFailed(16000, true, "x").kind, Kind::none);
    // Status 16000 leads to the login help topic, while 16001 below gets a plain message box.
    const FailureReport faq = CLoginRules::OnLoginFailed(16000, false, "Invalid user or password");
    EXPECT_EQ(faq.kind, Kind::helpLink);
    EXPECT_EQ(faq.topic, kLoginFailureTopic);
    EXPECT_EQ(CLoginRules::OnLoginFailed(16001, false, "other").kind, Kind::messageBox);

    CLoginRules rules(Target("Unencrypted"));
    std::string message;
    // The save must succeed before the file is searched, or a missing file would pass for an
    // enciphered password.
    ASSERT_EQ(rules.RememberLogin("alice", "Secret-Pw-42", "Main", true, message), 1) << message;
    EXPECT_EQ(RegistryFileText().find("Secret-Pw-42"), std::string::npos);
    // The password comes back in clear through Load, so what is stored can be deciphered and is
    // not a one-way hash.
    rules.Load();
    EXPECT_EQ(rules.InitialPassword(), "Secret-Pw-42");
    // The password is passed in again but not to be remembered. User and database are still saved,
    // and the password stored by the call before must go.
    ASSERT_EQ(rules.RememberLogin("alice", "Secret-Pw-42", "archive", false, message), 1)
        << message;
    // The same target as before: with another server the password would be held back anyway, and
    // the check below would show nothing about remembering.
    CLoginRules next(Target("Unencrypted"));
    next.Load();
    EXPECT_EQ(next.InitialUser(), "alice");
    EXPECT_EQ(next.InitialPassword(), "");
    EXPECT_EQ(next.Databases()[next.InitialDatabase()], "archive");
}

// A login or a proxy that cannot be saved is used all the same, and the user is told why it
// was not kept: a password remembered before might still be stored.
TEST_F(LoginRulesTest, ALoginOrProxyThatCannotBeSavedSaysWhy) {
    BlockSettingsFolder();
    std::string message;
    CLoginRules rules(Target("Unencrypted"));
    // The login is not to be remembered, and its save is the one that would clear an older
    // password, which is why a failure here has to be reported.
    EXPECT_EQ(rules.RememberLogin("alice", "Secret-Pw-42", "Main", false, message), 0);
    EXPECT_TRUE(SaysWhyNotSaved(kStateSaveFailedText, message));

    CConnectServerRules connect;
    connect.Load();
    ServerAddress address;
    // The proxy could not be saved, yet the step is still connect and the address is filled. The
    // reason is kept for SettingsFailure and does not stop the connect.
    ASSERT_EQ(connect.PrepareConnect("server", "8877", address),
              CConnectServerRules::ConnectStep::connect);
    EXPECT_TRUE(SaysWhyNotSaved(kSettingsSaveFailedText, connect.SettingsFailure()));
    EXPECT_EQ(address.host, "server");
    // The server history belongs to the explorer state and not to the client settings, so this
    // failure starts with another text than the proxy's.
    EXPECT_EQ(connect.RememberServer(message), 0);
    EXPECT_TRUE(SaysWhyNotSaved(kStateSaveFailedText, message));
    // An empty server stops before the proxy is saved, and the call also clears the failure of the
    // one before, so an old reason is not shown twice.
    EXPECT_EQ(connect.PrepareConnect("", "8877", address),
              CConnectServerRules::ConnectStep::nothing);
    EXPECT_EQ(connect.SettingsFailure(), "");
}

// ---- Change Password --------------------------------------------------------------------

TEST(ChangePasswordRules, ChecksBeforeTheRequestAndTheSixthRefusal) {
    using Step = CChangePasswordRules::Step;
    struct Case {
        const char* oldText;
        const char* newText;
        const char* verify;
        Step step;
    };
    // The old password is compared first, and exactly: "secret" is not "Secret". Next the two new
    // texts must agree, and only then is an empty one asked about. So "" against "x" is a
    // mismatch, while "" against "" asks for confirmation.
    const Case cases[] = {
        {"Secret", "n1", "n1", Step::send},     {"secret", "n1", "n1", Step::invalidOld},
        {"Secret", "n1", "n2", Step::mismatch}, {"Secret", "", "", Step::confirmEmpty},
        {"Secret", "", "x", Step::mismatch},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CChangePasswordRules::OnOk(c.oldText, c.newText, c.verify, "Secret"), c.step)
            << c.oldText << "/" << c.newText << "/" << c.verify;
    }

    using After = CChangePasswordRules::After;
    CChangePasswordRules rules;
    EXPECT_EQ(rules.OnResult(11003, true), After::stay);  // cancelled: no refusal
    // The cancelled call above must not count. If it did, the fifth pass of this loop would be the
    // sixth refusal and would already close the dialog.
    for (int refusal = 1; refusal <= 5; ++refusal) {
        EXPECT_EQ(rules.OnResult(16001, false), After::stay) << refusal;
    }
    EXPECT_EQ(rules.OnResult(16001, false), After::close);
    // The count belongs to the object, so a dialog opened anew starts again with no refusals.
    CChangePasswordRules fresh;
    EXPECT_EQ(fresh.OnResult(0, false), After::done);
}

// ---- Question dialogs ---------------------------------------------------------------------

TEST(QuestionAnswers, EachButtonOfEachDialogAndEscape) {
    struct Case {
        QuestionDialog dialog;
        CQuestionOutcome outcome;
        int choice;
        std::optional<bool> applyToAll;
    };
    using B = QuestionButton;
    // An outcome holds the button, the selected radio button and the state of the apply-to-all
    // box. The yes/no dialogs take "all" from the button, the others from the box. Radio 0 means
    // no for a writable file but yes for recover or purge. Cancel leaves applyToAll without a
    // value even if the box is ticked, and so does a button the dialog does not have, such as yes
    // in the merge dialog.
    const Case cases[] = {
        {QuestionDialog::yesNoAll, {B::yes, 0, false}, kAnswerYes, false},
        {QuestionDialog::yesNoAll, {B::yesAll, 0, false}, kAnswerYes, true},
        {QuestionDialog::yesNoAllCompact, {B::no, 0, false}, kAnswerNo, false},
        {QuestionDialog::yesNoAllWithTopic, {B::noAll, 0, false}, kAnswerNo, true},
        {QuestionDialog::yesNoAll, {B::cancel, 0, false}, 0, std::nullopt},
        {QuestionDialog::writableFile, {B::ok, 0, true}, kAnswerNo, true},
        {QuestionDialog::writableFile, {B::ok, 1, false}, kAnswerYes, false},
        {QuestionDialog::writableFile, {B::cancel, 1, true}, 0, std::nullopt},
        {QuestionDialog::recoverPurge, {B::ok, 0, false}, kAnswerYes, false},
        {QuestionDialog::recoverPurge, {B::ok, 1, true}, kAnswerNo, true},
        {QuestionDialog::threeWayMerge, {B::replace, 0, false}, kAnswerYes, false},
        {QuestionDialog::threeWayMerge, {B::merge, 0, true}, kAnswerMerge, true},
        {QuestionDialog::threeWayMerge, {B::leave, 0, false}, kAnswerNo, false},
        {QuestionDialog::threeWayMerge, {B::cancel, 0, true}, 0, std::nullopt},
        {QuestionDialog::threeWayMerge, {B::yes, 0, true}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const CQuestionAnswer answer = AnswerOfQuestion(c.dialog, c.outcome);
        EXPECT_EQ(answer.choice, c.choice) << static_cast<int>(c.dialog);
        EXPECT_EQ(answer.applyToAll, c.applyToAll) << static_cast<int>(c.dialog);
    }
    // Pins the numbers behind the answers. 0 stays free for a cancelled question, which the rows
    // above expect as the choice.
    EXPECT_EQ(kAnswerYes, 2);
    EXPECT_EQ(kAnswerNo, 3);
    EXPECT_EQ(kAnswerMerge, 4);
    // An index of -1 means neither radio button is selected. That counts as cancelled and not as
    // one of the two answers, although the box is ticked.
    EXPECT_TRUE(AnswerOfRadioPair(-1, 2, 3, true).cancelled);
}

// ---- Option dialogs -----------------------------------------------------------------------

class OptionRulesTest : public DialogRulesTest {
protected:
    // The base class must run first, since it clears the stored settings. The tree is then built
    // from the top down, as a project is added under its parent's path.
    void SetUp() override {
        DialogRulesTest::SetUp();
        m_cache.AddProject("$/", "Web");
        m_cache.AddProject("$/Web", "Site");
        // The working folder is set on the parent alone, so Site gets its local path from there:
        // the parent's folder with "/Site" added, which is what Work() returns.
        m_cache.SetWorkingFolder("$/Web", m_dir.Path() + "/work");
        // This folder really exists on disk, because completing a typed path asks whether it names
        // an existing folder.
        std::filesystem::create_directories(m_dir.Path() + "/work/Site/pages");
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
            m_cache.AddItem("$/Web/Site", name);
        }
        SetCheckOutFolder("a.txt", "/co/one");
        SetCheckOutFolder("b.txt", "/co/one");
        SetCheckOutFolder("c.txt", "/co/two");
        // Checked out on another computer: its folder names nothing here.
        SetCheckOutFolder("e.txt", "/mnt/other/co");
        // The whole record is read, changed and put back, so the check-out folder set just before
        // is kept.
        CFileItemInfo other = m_cache.GetItem("$/Web/Site", "e.txt");
        other.checkOutComputer = "another-pc-name";
        m_cache.UpdateItem("$/Web/Site", "e.txt", other);
    }
    // d.txt is never passed here, so it stands for a file without a check-out folder.
    void SetCheckOutFolder(const std::string& name, const std::string& folder) {
        CFileItemInfo item = m_cache.GetItem("$/Web/Site", name);
        item.checkOutFolder = folder;
        m_cache.UpdateItem("$/Web/Site", name, item);
    }
    std::string Work() const { return m_dir.Path() + "/work/Site"; }

    test::TempDir m_dir;
    CProjectTreeCache m_cache;
};

// Check In's dialog is the last step before the check-in: its way out reads "Cancel".
TEST(OptionDialogLabels, TheButtonThatLeavesReadsCloseButCancelInCheckIn) {
    const std::pair<OptionDialogKind, const char*> cases[] = {
        {OptionDialogKind::getLatest, "Close"},
        {OptionDialogKind::checkOut, "Close"},
        {OptionDialogKind::checkIn, "Cancel"},
        {OptionDialogKind::undoCheckOut, "Close"},
    };
    for (const auto& [kind, label] : cases) {
        EXPECT_EQ(OptionDialogCancelLabel(kind), label) << static_cast<int>(kind);
    }
}

TEST_F(OptionRulesTest, CaptionsAndPathsForTheTreeAndForZeroOneOrSeveralFiles) {
    struct Case {
        const char* name;
        OptionDialogKind kind;
        bool list;
        std::vector<std::string> names;
        std::string caption;
        std::string path;
    };
    const std::string w = Work();
    // One selected file is named in the caption and in the path; none or several give "Multiple"
    // and the folder. Check In prefers the folder a file was checked out to on this computer:
    // a.txt and b.txt share "/co/one", a.txt and c.txt differ and leave the path empty, and files
    // without such a folder use the working folder. For the tree it shows the full project path
    // where the others show the last name.
    const Case cases[] = {
        {"get tree", OptionDialogKind::getLatest, false, {}, "Get Site", w},
        {"get none", OptionDialogKind::getLatest, true, {}, "Get Multiple", w},
        {"get one", OptionDialogKind::getLatest, true, {"a.txt"}, "Get a.txt", w + "/a.txt"},
        {"get two", OptionDialogKind::getLatest, true, {"a.txt", "b.txt"}, "Get Multiple", w},
        {"check out tree", OptionDialogKind::checkOut, false, {}, "Check Out Site", w},
        {"check out none", OptionDialogKind::checkOut, true, {}, "Check Out Multiple", w},
        {"check out one",
         OptionDialogKind::checkOut,
         true,
         {"d.txt"},
         "Check Out d.txt",
         w + "/d.txt"},
        {"check out two",
         OptionDialogKind::checkOut,
         true,
         {"a.txt", "d.txt"},
         "Check Out Multiple",
         w},
        {"check in tree", OptionDialogKind::checkIn, false, {}, "Check in $/Web/Site", w},
        {"check in one checked out",
         OptionDialogKind::checkIn,
         true,
         {"a.txt"},
         "Check in a.txt",
         "/co/one/a.txt"},
        {"check in one without folder",
         OptionDialogKind::checkIn,
         true,
         {"d.txt"},
         "Check in d.txt",
         w + "/d.txt"},
        {"check in one checked out on another computer",
         OptionDialogKind::checkIn,
         true,
         {"e.txt"},
         "Check in e.txt",
         w + "/e.txt"},
        {"check in same folders",
         OptionDialogKind::checkIn,
         true,
         {"a.txt", "b.txt"},
         "Check in Multiple",
         "/co/one"},
        {"check in differing folders",
         OptionDialogKind::checkIn,
         true,
         {"a.txt", "c.txt"},
         "Check in Multiple",
         ""},
        {"check in no folders",
         OptionDialogKind::checkIn,
         true,
         {"d.txt", "d.txt"},
         "Check in Multiple",
         w},
        {"undo tree", OptionDialogKind::undoCheckOut, false, {}, "Undo Check Out Site", w},
        {"undo one",
         OptionDialogKind::undoCheckOut,
         true,
         {"a.txt"},
         "Undo Check Out for a.txt",
         ""},
        {"undo two",
         OptionDialogKind::undoCheckOut,
         true,
         {"a.txt", "b.txt"},
         "Undo Check Out Multiple",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionDialogInput input;
        input.itemPath = "$/Web/Site";
        input.listMode = c.list;
        input.selectedNames = c.names;
        // singleFile and fileName must agree with the selected names: set for exactly one file of
        // the list, otherwise false and empty.
        input.singleFile = c.list && c.names.size() == 1;
        input.fileName = input.singleFile ? c.names.front() : "";
        COperationOptionsRules rules(c.kind, input, m_cache);
        const OptionDialogView view = rules.Open();
        EXPECT_EQ(view.caption, c.caption);
        // The path given in the undo rows is not compared.
        if (c.kind != OptionDialogKind::undoCheckOut) {
            EXPECT_EQ(view.path, c.path);
        }
        // The recursive box is offered for a project of the tree and hidden for files picked from
        // the list.
        EXPECT_EQ(view.recursiveShown, !c.list);
    }
    // Check In with a fixed location.
    OptionDialogInput fixed;
    fixed.itemPath = "$/Web/Site";
    // This flag alone gives the caption "Check in Multiple", an empty and disabled path and no
    // recursive box, although the project path is set as in the tree rows above.
    fixed.fixedLocation = true;
    const OptionDialogView view =
        COperationOptionsRules(OptionDialogKind::checkIn, fixed, m_cache).Open();
    EXPECT_EQ(view.caption, "Check in Multiple");
    EXPECT_EQ(view.path, "");
    EXPECT_FALSE(view.recursiveShown);
    EXPECT_FALSE(view.pathEnabled);
}

TEST_F(OptionRulesTest, DefaultsFromTheSettings) {
    SaveSettings([](CClientSettings& settings) {
        settings.SetRecursive(1);
        settings.SetAlwaysKeepCheckout(1);
        settings.SetRemoveLocalAfterCheckin(1);
        settings.SetWritableFileAnswer(0);
        settings.SetLocalFileTimeMode(2);
        settings.SetReadOnlyFlagForNotCheckout(0);
        // A stored 0 means the dialog opens with Shift only. The second value belongs to Check Out
        // of the list, as the check further down shows. The flags of the tree are kept apart and
        // stay at 1.
        settings.SetListCommandDialogFlags({1, 0, 1, 1});
    });
    OptionDialogInput input;
    input.itemPath = "$/Web/Site";
    OptionDialogView view =
        COperationOptionsRules(OptionDialogKind::checkIn, input, m_cache).Open();
    EXPECT_TRUE(view.keepCheckedOut);
    // Both settings were stored as 1, but a file cannot stay checked out and lose its local copy,
    // so keeping it wins.
    EXPECT_FALSE(view.removeLocalCopy);
    EXPECT_TRUE(view.recursive);
    EXPECT_TRUE(view.secondBoxShown);
    COperationOptionsRules get(OptionDialogKind::getLatest, input, m_cache);
    view = get.Open();
    // The stored 0 reads as Cancel, and the stored time mode 2 as the check-in time. The read-only
    // flag works the other way round: stored as 0, it ticks the box that makes files writable.
    EXPECT_EQ(view.replaceWritable, Answer::cancel);
    EXPECT_EQ(view.fileTime, FileTimeMode::checkIn);
    EXPECT_TRUE(view.makeWritable);
    EXPECT_FALSE(view.shiftOnly);
    EXPECT_FALSE(get.SecondBoxShownFor(false));
    // The same project, now in list mode: the flags of the list apply, and the one for Check Out
    // was stored as 0.
    input.listMode = true;
    view = COperationOptionsRules(OptionDialogKind::checkOut, input, m_cache).Open();
    EXPECT_TRUE(view.shiftOnly);
    EXPECT_FALSE(view.secondBoxShown);

    // A stored Cancel left unselected hands back Ask.
    std::string refusal;
    OptionDialogControls controls;
    controls.replaceWritable = Answer::cancel;
    ASSERT_TRUE(get.OnOk(controls, refusal)) << refusal;
    EXPECT_EQ(std::get<CGetLatestOptions>(get.Result().options).writableFile, Answer::ask);
    // An answer other than Cancel is handed on as selected, so the change to Ask concerns Cancel
    // alone.
    controls.replaceWritable = Answer::merge;
    ASSERT_TRUE(get.OnOk(controls, refusal));
    EXPECT_EQ(std::get<CGetLatestOptions>(get.Result().options).writableFile, Answer::merge);
}

TEST_F(OptionRulesTest, TypedPathsCompletedAndCheckedAsLocalPaths) {
    OptionDialogInput one;
    one.itemPath = "$/Web/Site";
    one.listMode = true;
    one.singleFile = true;
    one.fileName = "d.txt";
    COperationOptionsRules checkOut(OptionDialogKind::checkOut, one, m_cache);
    checkOut.Open();
    const std::string w = Work();
    struct Case {
        const char* typed;
        std::string completed;
        bool accepted;
    };
    // Typed text is trimmed, loses a closing slash and, if relative, is put under the working
    // folder. Empty text and an existing folder get the file's name added. Refused are "*", "|",
    // control characters, empty parts as in "a//b", and the parts "." and "..", so a typed path
    // cannot climb out of its folder. A colon or backslash is an ordinary character here, which
    // makes "C:\work" a relative name.
    const Case cases[] = {
        {"", w + "/d.txt", true},
        {"  sub/dir ", w + "/sub/dir", true},
        {"/abs/path/", "/abs/path", true},
        {"pages", w + "/pages/d.txt", true},  // an existing folder takes the file's name
        {"/tmp/a*b", "/tmp/a*b", false},
        {"/tmp/a|b", "/tmp/a|b", false},
        {"a//b", w + "/a//b", false},
        {"../../etc", w + "/../../etc", false},
        {"/x/./y", "/x/./y", false},
        {"/x/\x01y", "/x/\x01y", false},
        {"/dir:with:colons/f", "/dir:with:colons/f", true},
        {"C:\\work", w + "/C:\\work", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(checkOut.CompletePath(c.typed), c.completed);
        std::string refusal;
        OptionDialogControls controls;
        controls.pathText = c.typed;
        EXPECT_EQ(checkOut.OnOk(controls, refusal), c.accepted);
        if (c.accepted) {
            // OnOk has to take the same path that CompletePath shows, so the user gets the one
            // that was displayed.
            EXPECT_EQ(checkOut.Result().path, c.completed);
        } else {
            // The refusal names the completed path and not the typed one: for "a//b" it shows the
            // working folder in front.
            EXPECT_EQ(refusal, kTextInvalidFilePath + c.completed);
        }
    }
    // Without a working folder a relative path has nothing to stand under.
    OptionDialogInput orphan;
    // This project is not in the tree and has no working folder, so "relative" stays as typed and
    // is refused, since it is not absolute.
    orphan.itemPath = "$/Elsewhere";
    COperationOptionsRules get(OptionDialogKind::getLatest, orphan, m_cache);
    std::string refusal;
    OptionDialogControls controls;
    controls.pathText = "relative";
    EXPECT_FALSE(get.OnOk(controls, refusal));
    EXPECT_EQ(refusal, "Invalid file path relative");
    // A folder picked by browsing does not have to exist: for a single file its name is added
    // without looking at the disk.
    EXPECT_EQ(checkOut.PathOfBrowsedFolder("/picked"), "/picked/d.txt");
}

TEST_F(OptionRulesTest, TheShowDialogFlagsAreSavedWhenEachDialogSavesThem) {
    struct Case {
        const char* name;
        OptionDialogKind kind;
        bool list;
        const char* path;
        bool accepted;
        int savedFlag;  // -1: unchanged (1)
    };
    // Get saves its flag before it checks the path, Check Out afterwards, so the same refused
    // "/a*b" leaves 0 for the first and the default 1 for the second. Check In has no such flag
    // and changes nothing.
    const Case cases[] = {
        {"get, path refused, still saved", OptionDialogKind::getLatest, false, "/a*b", false, 0},
        {"check out, path refused, not saved", OptionDialogKind::checkOut, true, "/a*b", false, -1},
        {"check out accepted", OptionDialogKind::checkOut, true, "/ok", true, 0},
        {"undo", OptionDialogKind::undoCheckOut, false, "", true, 0},
        {"check in has none", OptionDialogKind::checkIn, true, "/ok", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row saved. Otherwise a 0 written by an earlier row could be
        // taken for the result of a later one.
        std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta");
        OptionDialogInput input;
        input.itemPath = "$/Web/Site";
        input.listMode = c.list;
        COperationOptionsRules rules(c.kind, input, m_cache);
        rules.Open();
        OptionDialogControls controls;
        controls.pathText = c.path;
        // The ticked box is stored the other way round: true is saved as 0, which differs from the
        // default 1 and so shows whether a save took place.
        controls.shiftOnly = true;
        controls.localCopy = UndoLocalCopy::remove;
        std::string refusal;
        EXPECT_EQ(rules.OnOk(controls, refusal), c.accepted);
        const CClientSettings settings = Settings();
        const ListCommandDialogFlags list = settings.GetListCommandDialogFlags();
        const TreeCommandDialogFlags tree = settings.GetTreeCommandDialogFlags();
        // Picks the flag by dialog and by list or tree, which are stored separately. Check In has
        // none and falls to the last branch, where the undo flag must still read 1.
        const int flag = c.kind == OptionDialogKind::getLatest
                             ? (c.list ? list.getLatest : tree.getLatest)
                         : c.kind == OptionDialogKind::checkOut
                             ? (c.list ? list.checkOut : tree.checkOut)
                             : (c.list ? list.undoCheckOut : tree.undoCheckOut);
        EXPECT_EQ(flag, c.savedFlag < 0 ? 1 : c.savedFlag);
        if (c.kind == OptionDialogKind::undoCheckOut) {
            EXPECT_EQ(std::get<CUndoCheckOutOptions>(rules.Result().options).localCopy,
                      UndoLocalCopy::remove);
        }
    }
}

// The string constructor can repeat a single char, not a sequence of bytes such as the three of
// one euro sign.
std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// A comment goes into the options whole or the dialog refuses it whole, counted in the bytes
// a request carries (4096), not in characters: Check Out's 63 characters of its one-line box
// go whole even where they take more than 63 bytes.
TEST_F(OptionRulesTest, CommentsGoWholeOrAreRefusedWhole) {
    struct Case {
        const char* name;
        OptionDialogKind kind;
        std::string comment;
        bool accepted;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
    // The limit of 4096 bytes is inclusive. 1365 euros take 1365 x 3 = 4095 bytes and pass, while
    // 1366 take 4098 and are refused, although 1366 characters would be far below the limit. 63
    // euros take 189 bytes, which must not be cut down to 63.
    const Case cases[] = {
        {"check in, 4096 bytes", OptionDialogKind::checkIn, std::string(4096, 'c'), true},
        {"check in, 4097 bytes", OptionDialogKind::checkIn, std::string(4097, 'c'), false},
        {"check in, 5000 bytes", OptionDialogKind::checkIn, std::string(5000, 'c'), false},
        {"check in, 1365 euros: 4095 bytes", OptionDialogKind::checkIn, Repeated(euro, 1365), true},
        {"check in, 1366 euros: 4098 bytes in 1366 characters", OptionDialogKind::checkIn,
         Repeated(euro, 1366), false},
        {"check in, lines kept", OptionDialogKind::checkIn, "first\nsecond\r\nthird", true},
        {"check out, 63 euros: 189 bytes", OptionDialogKind::checkOut, Repeated(euro, 63), true},
        {"check out, 4097 bytes", OptionDialogKind::checkOut, std::string(4097, 'c'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta");
        OptionDialogInput input;
        input.itemPath = "$/Web/Site";
        input.listMode = true;
        COperationOptionsRules rules(c.kind, input, m_cache);
        rules.Open();
        OptionDialogControls controls;
        // The path is a good one, so a refusal in this test can come from the comment alone.
        controls.pathText = "/ok";
        controls.comment = c.comment;
        // A save would store 0, so the flag still being 1 after a refused Check Out shows that
        // nothing was written.
        controls.shiftOnly = true;
        std::string refusal;
        ASSERT_EQ(rules.OnOk(controls, refusal), c.accepted) << refusal;
        if (c.accepted) {
            const std::string& taken =
                c.kind == OptionDialogKind::checkIn
                    ? std::get<CCheckInOptions>(rules.Result().options).comment
                    : std::get<CCheckOutOptions>(rules.Result().options).comment;
            // The comparison covers the whole text, so a shortened comment or a changed line break
            // such as "\r\n" would fail here.
            EXPECT_EQ(taken, c.comment);
            continue;
        }
        // The text must name both the size in bytes and the limit, because a user who counts
        // characters could not see why the comment is too long.
        EXPECT_NE(refusal.find("it takes " + std::to_string(c.comment.size()) + " bytes"),
                  std::string::npos)
            << refusal;
        EXPECT_NE(refusal.find("4096"), std::string::npos) << refusal;
        if (c.kind == OptionDialogKind::checkOut) {
            // Refused before anything was remembered.
            EXPECT_EQ(Settings().GetListCommandDialogFlags().checkOut, 1);
        }
    }
}

// A settings folder that cannot be made (a file stands in its way, which stops root as well):
// every choice that is saved says why it was not, and the run goes on with it.
TEST_F(OptionRulesTest, AChoiceThatCannotBeSavedSaysWhy) {
    BlockSettingsFolder();

    OptionDialogInput input;
    input.itemPath = "$/Web/Site";
    COperationOptionsRules undo(OptionDialogKind::undoCheckOut, input, m_cache);
    undo.Open();
    OptionDialogControls controls;
    controls.shiftOnly = true;
    controls.localCopy = UndoLocalCopy::remove;
    std::string refusal;
    // The failed save does not refuse the dialog: the options are taken, and the reason is read
    // from SettingsFailure.
    EXPECT_TRUE(undo.OnOk(controls, refusal));
    EXPECT_TRUE(SaysWhyNotSaved(kSettingsSaveFailedText, undo.SettingsFailure()));
    EXPECT_EQ(std::get<CUndoCheckOutOptions>(undo.Result().options).localCopy,
              UndoLocalCopy::remove);
    COperationOptionsRules checkIn(OptionDialogKind::checkIn, input, m_cache);
    checkIn.Open();
    controls.pathText = "/ok";
    // Check In saves no flag, so even with the folder blocked and the Shift box ticked there is no
    // failure to report.
    EXPECT_TRUE(checkIn.OnOk(controls, refusal));
    EXPECT_EQ(checkIn.SettingsFailure(), "");

    std::string message;
    EXPECT_EQ(SaveDeployShiftOnly(true, message), 0);
    EXPECT_TRUE(SaysWhyNotSaved(kSettingsSaveFailedText, message));
    // The result carries the failure next to the arguments, so the chosen program can still be
    // started.
    const ViewEditResult viewEdit = OnViewEditOk(true, false, "", "-x", true);
    EXPECT_TRUE(SaysWhyNotSaved(kSettingsSaveFailedText, viewEdit.settingsFailure));
    EXPECT_EQ(viewEdit.arguments, "-x");

    // With the blocking file gone the settings load as defaults. Both flags read 1, so neither of
    // the unsaved choices reached the store.
    std::filesystem::remove(platform::AppDataFolder() + "/Orvanta");
    EXPECT_EQ(Settings().GetTreeCommandDialogFlags().undoCheckOut, 1);
    EXPECT_EQ(Settings().GetTreeCommandDialogFlags().deploy, 1);
}

// ---- New Folder, Deploy, View/Edit ----------------------------------------------------------

TEST_F(DialogRulesTest, TheSmallChoiceDialogs) {
    EXPECT_FALSE(IsNewFolderOkEnabled("   "));
    EXPECT_TRUE(IsNewFolderOkEnabled(" x "));

    // The caption holds the last part of the project path, followed by the whole path.
    EXPECT_EQ(DeployCaption("$/Web"), "Deploy Web Project $/Web");
    EXPECT_FALSE(DeployShiftOnlyAtOpen());
    std::string message;
    ASSERT_EQ(SaveDeployShiftOnly(true, message), 1) << message;
    EXPECT_TRUE(DeployShiftOnlyAtOpen());
    // Saving the Deploy flag must leave the other flags of the tree alone; this one keeps its
    // default of 1.
    EXPECT_EQ(Settings().GetTreeCommandDialogFlags().getLatest, 1);

    ViewEditView view = OpenViewEdit("a.txt", true, "-r", true);
    EXPECT_EQ(view.caption, "File a.txt");
    EXPECT_TRUE(view.viewSelected);
    EXPECT_FALSE(view.editEnabled);
    EXPECT_FALSE(view.useApplication);
    // With no editor set the application is empty whatever was typed.
    ViewEditResult result = OnViewEditOk(true, false, "/usr/bin/typed", "-x", true);
    EXPECT_EQ(result.application, "");
    EXPECT_EQ(result.viewChosen, 1);
    EXPECT_EQ(result.settingsFailure, "");
    // The last argument was true and is stored as 0. The call below passes false and brings the
    // flag back to 1.
    EXPECT_EQ(Settings().GetListCommandDialogFlags().editAndView, 0);
    // Here the second argument is true, and the typed program is kept. It was false in the call
    // above, which gave an empty application.
    result = OnViewEditOk(false, true, "/usr/bin/vi", "", false);
    EXPECT_EQ(result.application, "/usr/bin/vi");
    EXPECT_EQ(Settings().GetListCommandDialogFlags().editAndView, 1);

    // Once an editor is stored, the dialog opens with it filled in and the application box
    // selected.
    SaveSettings([](CClientSettings& settings) { settings.SetEditorAndViewer("/usr/bin/less"); });
    view = OpenViewEdit("b.txt", false, "", false);
    EXPECT_TRUE(view.useApplication);
    EXPECT_EQ(view.application, "/usr/bin/less");
    EXPECT_FALSE(view.viewSelected);
}

}  // namespace
}  // namespace qst
