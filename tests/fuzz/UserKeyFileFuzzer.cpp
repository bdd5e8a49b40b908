// User-key files ("*.sek") a user imports, and the key database they land in.
//
// Input: a mode byte, then by mode: 0, a key file as it stands; 1, the key file's fields
// (user, kind, server, type id, expiry date, key text), written out here with the hash
// they need, so the fuzzer reaches what lies past the hash check; 2, the user and server
// names to look up, then the key database's bytes.
//
// Beyond not crashing: no message ever holds the key text.

#include <array>
#include <string>

#include "client/foundation/UserKeyStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

// The key text appears in no message. Only a key text that holds a byte no text of ours
// holds (and that no field a message may name holds) can be told apart.
void CheckSecret(const std::string& message, const std::string& keyText,
                 const std::string& fields) {
    if (keyText.find('\x01') != std::string::npos && fields.find(keyText) == std::string::npos) {
        Require(message.find(keyText) == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    qst::fuzz::CFuzzInput input(data, size);
    const int mode = input.TakeByte() % 3;
    CUserKeyStore store;
    const std::string database = store.GetDatabasePath();
    qst::fuzz::RemovePath(database);
    static const std::string keyFile = qst::fuzz::PrivatePath("fuzz.sek");

    std::string user;
    std::string kind;
    std::string server;
    std::string keyText;
    std::string message;
    if (mode == 2) {
        user = input.TakeShortString(32);
        server = input.TakeShortString(32);
        std::string folder;
        std::string name;
        CUserKeyStore::SplitPath(database, folder, name);
        // A folder that cannot be made fails the write just below, which says so.
        static_cast<void>(CUserKeyStore::CreateFolderTree(folder));
        qst::fuzz::WriteDiskFile(database, input.TakeRest());
    } else {
        std::string bytes;
        if (mode == 0) {
            bytes = input.TakeRest();
        } else {
            user = input.TakeShortString(64);
            kind = input.TakeBool() ? kUserKeyKindServer : kUserKeyKindCacheServer;
            server = input.TakeShortString(64);
            const std::string typeId = input.TakeShortString(8);
            const std::string expires = input.TakeShortString(16);
            keyText = input.TakeRest();
            const std::array<std::string, 7> fields = {
                user,
                kind,
                server,
                typeId,
                expires,
                keyText,
                CUserKeyStore::MakeKeyHash(user, kind, server, typeId, expires, keyText)};
            const char* markers[] = {"***UserName",      "***IsCacheServer", "***ServerName",
                                     "***KeyFileTypeID", "***Expires",       "***Key",
                                     "***Hash"};
            for (std::size_t i = 0; i < fields.size(); ++i) {
                bytes += std::string(markers[i]) + "\r\n" + fields[i] + "\r\n";
            }
        }
        qst::fuzz::WriteDiskFile(keyFile, bytes);
        const int imported = store.ReadKeyFile(keyFile, message);
        CheckSecret(message, keyText, user + kind + server + keyFile + database);
        if (imported != 1) {
            return 0;
        }
    }

    for (const int cacheServer : {0, 1}) {
        std::array<std::uint8_t, kUserKeyLength> key{};
        int keyLength = 0;
        int neverExpires = 0;
        platform::COleDateTime expires;
        const int read = store.ReadKey(cacheServer, user, server, key, keyLength, neverExpires,
                                       expires, message);
        CheckSecret(message, keyText, user + server + database);
        if (read == 1) {
            Require(keyLength >= 0 && static_cast<std::size_t>(keyLength) <= kUserKeyLength);
        }
    }
    return 0;
}
