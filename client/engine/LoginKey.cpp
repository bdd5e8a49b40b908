/*
 * Decides whether a login may go ahead and hands out the user key it needs. The shorter overload
 * supplies the current time; the longer one does the work: it lets modes other than Blowfish
 * through with a zeroed key, otherwise looks the key up in the store and then checks its expiry.
 * On failure the caller's buffer is zeroed and the message says why.
 */
#include "client/engine/LoginKey.h"

#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/UserKeyStore.h"
#include "platform/OleDateTime.h"

namespace qst {

std::string BlowfishKeyRequiredMessage(bool cacheServer) {
    if (cacheServer) {
        return "A Blowfish user key file is required to login into the cache server through the "
               "Blowfish port.\nThe Blowfish user key can be issued on the cache server side with "
               "Cache Server Manager and imported into the client side in \"Tools|Import Blowfish "
               "User Key\" menu.";
    }
    return "A Blowfish user key file is required to login into the server through the Blowfish "
           "port.\nThe Blowfish user key can be issued on the server side with Server Manager and "
           "imported into the client side in \"Tools|Import Blowfish User Key\" menu.";
}

int ReadLoginUserKey(const CClientSettings& settings, int encryptionMode,
                     const ServerValue& serverValue, const std::string& user,
                     const std::string& server, UserKey& key, std::string& message) {
    return ReadLoginUserKey(settings, encryptionMode, serverValue, user, server,
                            platform::COleDateTime::GetCurrentTime(), key, message);
}

int ReadLoginUserKey(const CClientSettings& settings, int encryptionMode,
                     const ServerValue& serverValue, const std::string& user,
                     const std::string& server, const platform::COleDateTime& now, UserKey& key,
                     std::string& message) {
    // Cleared first, so the early return below cannot hand back what the caller's buffer held
    // before.
    key.fill(0);
    if (encryptionMode != kEncryptionBlowfish) {
        message = kTextCompleted;
        return kStatusSuccess;
    }
    const bool cacheServer = IsCacheServer(serverValue);
    const CUserKeyStore store(0, settings.GetKeyDatabaseKey());
    int keyLength = 0;
    int neverExpires = 0;
    platform::COleDateTime expires;
    std::string storeMessage;
    // ReadKey returns 0 when it yields no key, the reverse of the status codes, where 0 is
    // success. Its storeMessage is not passed on; the text is chosen below.
    if (store.ReadKey(cacheServer ? 1 : 0, user, server, key, keyLength, neverExpires, expires,
                      storeMessage) == 0) {
        // The store was given the caller's own buffer, so it is cleared again.
        key.fill(0);
        // A database that cannot be read is named: the user's key may well be in it.
        const std::string unreadable = store.UnreadableDatabaseText();
        message = unreadable.empty() ? BlowfishKeyRequiredMessage(cacheServer) : unreadable;
        return kStatusUserKeyMissing;
    }
    if (CUserKeyStore::IsExpired(neverExpires, expires, now)) {
        // The buffer holds the expired key by now, so it is wiped before returning.
        key.fill(0);
        message = kTextBlowfishKeyExpired;
        return kStatusUserKeyExpired;
    }
    message = kTextCompleted;
    return kStatusSuccess;
}

}  // namespace qst
