// The user-key check before a login: which key a Blowfish login goes with, and the
// messages that stop a login without one.

#include "client/engine/LoginKey.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "client/foundation/Blowfish.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/UserKeyStore.h"
#include "platform/Folders.h"

namespace qst {
namespace {

// Not the built-in key: a check that reads the store with another key reads other bytes.
constexpr char kDatabaseKey[] = "login-key-test";
// The server value decides which kind of key is looked up. The cases below expect a user-key kind
// of server for the value that starts with 1 and the cache-server kind for the one that holds only
// zeros.
constexpr ServerValue kServer = {1, 0, 0, 0};
constexpr ServerValue kCacheServer = {0, 0, 0, 0};
constexpr UserKey kServerKey = {0x5A, 0xA5, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
                                0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA};
constexpr UserKey kCacheServerKey = {0xC0, 0xFF, 0xEE, 0x00, 0x11, 0x22, 0x33, 0x44,
                                     0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
constexpr UserKey kNoKey{};

// The three messages are written out in full, line break and quotation marks included, so a change
// to the wording a user sees fails the comparison.
const std::string kServerMessage =
    "A Blowfish user key file is required to login into the server through the Blowfish "
    "port.\nThe Blowfish user key can be issued on the server side with Server Manager and "
    "imported into the client side in \"Tools|Import Blowfish User Key\" menu.";
const std::string kCacheServerMessage =
    "A Blowfish user key file is required to login into the cache server through the "
    "Blowfish port.\nThe Blowfish user key can be issued on the cache server side with "
    "Cache Server Manager and imported into the client side in \"Tools|Import Blowfish "
    "User Key\" menu.";
const std::string kExpiredMessage =
    "The Blowfish user key has expired. Please let your system administrator issue another "
    "Blowfish user key file for you, and you can import the Blowfish user key file in "
    "\"Tools|Import Blowfish User Key\" menu.";

class LoginKeyTest : public testing::Test {
protected:
    // Tests of one process share the application-data folder; each starts without a
    // key database.
    void SetUp() override {
        // Removing the whole folder also works when it does not exist yet, so the first test needs
        // no special case. A key left by an earlier test could otherwise satisfy a "no key" case.
        std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta");
        // The settings must hold the same key that StoreKey enciphers with, or the reads below
        // would succeed with the wrong bytes.
        m_settings.SetKeyDatabaseKey(kDatabaseKey);
    }

    // Stores a key as an import would: enciphered with the database key, with its hash.
    static void StoreKey(const std::string& user, const std::string& kind,
                         const std::string& server, const std::string& expires,
                         const UserKey& key) {
        CBlowfish cipher;
        // The array's size counts the terminating zero, so one is taken off: 15 - 1 = 14 bytes of
        // key. With the zero included, this would be a different Blowfish key.
        cipher.SetKey(reinterpret_cast<const std::uint8_t*>(kDatabaseKey), sizeof kDatabaseKey - 1);
        std::array<std::uint8_t, kUserKeyLength> stored{};
        cipher.Encrypt(key.data(), stored.data(), stored.size());
        const std::string keyText = CUserKeyStore::BytesToHex(stored);
        // The hash is made over the enciphered hex text and not over the plain key. It takes the
        // same user, kind, server, "2" and expiry that WriteKey gets next, so the two calls must
        // be changed together.
        const std::string hash =
            CUserKeyStore::MakeKeyHash(user, kind, server, "2", expires, keyText);
        std::string message;
        // A failed ASSERT returns from StoreKey only. The test that called it goes on and then
        // fails at its own checks, so the message printed here is the one to read first.
        ASSERT_EQ(CUserKeyStore(0, kDatabaseKey)
                      .WriteKey(user, kind, server, "2", expires, keyText, hash, message),
                  1)
            << message;
    }

    CClientSettings m_settings;
};

TEST_F(LoginKeyTest, TheKeyOfTheUserForTheKindOfServerThatAnswered) {
    // Bob's two keys are both past their date and spell it with and without leading zeros. Carol's
    // cache-server key is stored under the name of the ordinary server, so in her case only the
    // kind can make the lookup fail.
    StoreKey("alice", kUserKeyKindServer, "buildsrv", "Never", kServerKey);
    StoreKey("alice", kUserKeyKindCacheServer, "cachesrv", "2999/12/31", kCacheServerKey);
    StoreKey("bob", kUserKeyKindServer, "buildsrv", "2001/1/1", kServerKey);
    StoreKey("bob", kUserKeyKindCacheServer, "cachesrv", "2001/01/01", kCacheServerKey);
    StoreKey("carol", kUserKeyKindCacheServer, "buildsrv", "Never", kCacheServerKey);

    struct Case {
        const char* name;
        int mode;
        ServerValue value;
        const char* user;
        const char* server;
        int status;
        // The message and the key are references, so the rows share the named strings and
        // constants, which outlive the array.
        const std::string& message;
        const UserKey& key;
    };
    // A successful check also writes its message, even on the ports where no key is read.
    const std::string completed = kTextCompleted;
    const Case cases[] = {
        {"plain port: no key is read", kEncryptionNone, kServer, "nobody", "buildsrv",
         kStatusSuccess, completed, kNoKey},
        {"SSL port: a stored key is not used", kEncryptionSsl, kServer, "alice", "buildsrv",
         kStatusSuccess, completed, kNoKey},
        {"never expires", kEncryptionBlowfish, kServer, "alice", "buildsrv", kStatusSuccess,
         completed, kServerKey},
        {"dated and valid", kEncryptionBlowfish, kCacheServer, "alice", "cachesrv", kStatusSuccess,
         completed, kCacheServerKey},
        {"no key for the user", kEncryptionBlowfish, kServer, "dave", "buildsrv",
         kStatusUserKeyMissing, kServerMessage, kNoKey},
        {"no key for the server", kEncryptionBlowfish, kServer, "alice", "othersrv",
         kStatusUserKeyMissing, kServerMessage, kNoKey},
        {"no key for a cache server", kEncryptionBlowfish, kCacheServer, "dave", "cachesrv",
         kStatusUserKeyMissing, kCacheServerMessage, kNoKey},
        // The server value picks the kind: a cache server's key never serves a server.
        {"only a cache-server key", kEncryptionBlowfish, kServer, "carol", "buildsrv",
         kStatusUserKeyMissing, kServerMessage, kNoKey},
        {"only a server key", kEncryptionBlowfish, kCacheServer, "alice", "buildsrv",
         kStatusUserKeyMissing, kCacheServerMessage, kNoKey},
        {"expired", kEncryptionBlowfish, kServer, "bob", "buildsrv", kStatusUserKeyExpired,
         kExpiredMessage, kNoKey},
        {"expired, cache server", kEncryptionBlowfish, kCacheServer, "bob", "cachesrv",
         kStatusUserKeyExpired, kExpiredMessage, kNoKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserKey key;
        // A call that leaves the buffer alone would keep these bytes and fail the comparison with
        // kNoKey, so each outcome without a key must clear it.
        key.fill(0xEE);  // whatever the caller's buffer held
        std::string message = "before";
        EXPECT_EQ(ReadLoginUserKey(m_settings, c.mode, c.value, c.user, c.server, key, message),
                  c.status);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(key, c.key);
    }
}

TEST_F(LoginKeyTest, TheStoreIsReadWithTheSettingsDatabaseKey) {
    StoreKey("alice", kUserKeyKindServer, "buildsrv", "Never", kServerKey);
    // These settings never get the test's database key, so they read the store with the built-in
    // one.
    CClientSettings builtIn;
    UserKey key{};
    std::string message;
    // Success is expected even with the wrong database key: the hash covers the enciphered text,
    // which is the same whichever key deciphers it. Only the resulting bytes show the difference.
    ASSERT_EQ(
        ReadLoginUserKey(builtIn, kEncryptionBlowfish, kServer, "alice", "buildsrv", key, message),
        kStatusSuccess);
    EXPECT_NE(key, kServerKey) << "deciphered with the built-in key instead";
    // The same buffer is used again, so the second read must replace the bytes left by the first.
    ASSERT_EQ(ReadLoginUserKey(m_settings, kEncryptionBlowfish, kServer, "alice", "buildsrv", key,
                               message),
              kStatusSuccess);
    EXPECT_EQ(key, kServerKey);
}

TEST(LoginKeyMessages, OneTextForAServerAndOneForACacheServer) {
    // The flag is true for a cache server. The table above expects these same strings from
    // ReadLoginUserKey, so a failure here points to the wording and not to the lookup.
    EXPECT_EQ(BlowfishKeyRequiredMessage(false), kServerMessage);
    EXPECT_EQ(BlowfishKeyRequiredMessage(true), kCacheServerMessage);
    EXPECT_EQ(std::string(kTextBlowfishKeyExpired), kExpiredMessage);
}

}  // namespace
}  // namespace qst
