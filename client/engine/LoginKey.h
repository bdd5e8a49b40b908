#pragma once

// The user key a login needs. On a Blowfish port every body after the login goes under
// the user's own Blowfish key, which the user imported into the user-key store for that
// server (or cache server); without it, or with an expired one, no login is tried and no
// password is sent. Every client checks this the same way before it logs in.

#include <string>

#include "client/net/ClientSession.h"
#include "client/net/RequestRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

class CClientSettings;

// Why a login through the Blowfish port cannot go on without a key, for a server or a
// cache server (two sentences, the second on its own line).
std::string BlowfishKeyRequiredMessage(bool cacheServer);
inline constexpr char kTextBlowfishKeyExpired[] =
    "The Blowfish user key has expired. Please let your system administrator issue another "
    "Blowfish user key file for you, and you can import the Blowfish user key file in "
    "\"Tools|Import Blowfish User Key\" menu.";

// The key to log in with, for the user on the server whose handshake gave the encryption
// mode and the server value. The store is the one in the application-data folder, under
// the settings' key-database key; the server value tells whether a server's or a cache
// server's key is looked up. Status 0 with "Completed" and the stored key when it exists
// and has not expired, or with the key zeroed when the mode is not Blowfish;
// kStatusUserKeyMissing with BlowfishKeyRequiredMessage, or kStatusUserKeyExpired with
// kTextBlowfishKeyExpired, and the key zeroed.
[[nodiscard]] int ReadLoginUserKey(const CClientSettings& settings, int encryptionMode,
                                   const ServerValue& serverValue, const std::string& user,
                                   const std::string& server, UserKey& key, std::string& message);
// The same with the time the expiry is judged at (local time; the key's date counts as
// expired from that moment on, "exactly now" included).
[[nodiscard]] int ReadLoginUserKey(const CClientSettings& settings, int encryptionMode,
                                   const ServerValue& serverValue, const std::string& user,
                                   const std::string& server, const platform::COleDateTime& now,
                                   UserKey& key, std::string& message);

}  // namespace qst
