#pragma once

// The store of personal Blowfish user keys. A server in Blowfish mode gives each user a
// 16-byte key in a key file ("*.sek"); the user imports it once and the clients read it
// back for every encrypted login. The keys live in a small ini database,
// "Blowfish_Key_DB.ini", one section per kind, server and user.
//
// Key files and database entries carry an integrity hash: MD4 over a fixed prefix, the
// key's fields and a fixed suffix, written "0x" + 32 upper-case hex digits. Inside the
// database the key bytes stay enciphered with the database key, a short Blowfish key
// that every client shares; it is a setting whose default is the built-in value, so
// databases written before keep working.
//
// The database holds secrets: it is written 0600 into a 0700 folder, and no key bytes
// or key texts ever reach a message.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/OleDateTime.h"

namespace qst {

// The two fixed texts around the hashed fields of a user key. Every client and whatever
// produces the key files (the servers' key tools, the test server) must use the same.
inline constexpr char kUserKeyHashPrefix[] = "Qv7#uK";
inline constexpr char kUserKeyHashSuffix[] = "zB4!x";

// The built-in Blowfish key that enciphers the key bytes inside the key database.
inline constexpr char kDefaultKeyDatabaseKey[] = "qhzx";

// The maker's and the product's folder, nested, under the user's folders.
inline constexpr char kMakerFolderName[] = "Orvanta";
inline constexpr char kProductFolderName[] = "Quillstone for VSS";

inline constexpr char kKeyDatabaseFileName[] = "Blowfish_Key_DB.ini";
inline constexpr char kUserKeyKindServer[] = "Server";
inline constexpr char kUserKeyKindCacheServer[] = "CacheServer";
// Only key files of this type give a usable key.
inline constexpr int kUsableKeyFileTypeId = 2;
inline constexpr std::size_t kUserKeyLength = 16;

class CUserKeyStore {
public:
    // locationMode 0 keeps the database in the application-data folder; any other value
    // keeps it beside the program file. databaseKey enciphers the stored key bytes; an
    // empty text means the built-in key.
    explicit CUserKeyStore(int locationMode = 0,
                           std::string_view databaseKey = kDefaultKeyDatabaseKey);
    virtual ~CUserKeyStore();

    // Imports a key file into the database. 1 with "Completed", or 0 with the reason.
    [[nodiscard]] int ReadKeyFile(const std::string& path, std::string& message);

    // Writes the seven entries of one key in one step: either all of them or none.
    [[nodiscard]] int WriteKey(const std::string& userName, const std::string& kind,
                               const std::string& serverName, const std::string& typeId,
                               const std::string& expires, const std::string& keyText,
                               const std::string& hashText, std::string& message);

    // Reads and deciphers the stored key of a (kind, server, user). neverExpires is 1 for
    // "Never"; otherwise expires holds the date at midnight (and is left alone for "Never").
    // Whether a dated key has expired is for the caller (see IsExpired).
    [[nodiscard]] int ReadKey(int cacheServer, const std::string& userName,
                              const std::string& serverName,
                              std::span<std::uint8_t, kUserKeyLength> key, int& keyLength,
                              int& neverExpires, platform::COleDateTime& expires,
                              std::string& message) const;

    // Why the database cannot be read, naming it, when something other than a readable
    // file of keys stands in its place (a pipe, a device, a folder, an oversized or
    // unreadable file); empty when it reads or does not exist.
    std::string UnreadableDatabaseText() const;

    // A dated key counts as expired from its expiry moment on, "exactly now" included; a
    // date that is not valid counts as expired.
    static bool IsExpired(int neverExpires, const platform::COleDateTime& expires,
                          const platform::COleDateTime& now);

    // 1 when typeId is 2 and the hash of the fields equals storedHash exactly.
    static int ComputeKeyHash(const std::string& userName, const std::string& kind,
                              const std::string& serverName, int typeId, const std::string& expires,
                              const std::string& keyText, const std::string& storedHash);
    // The hash text of the fields, with the type id as it stands in a key file.
    static std::string MakeKeyHash(const std::string& userName, const std::string& kind,
                                   const std::string& serverName, const std::string& typeId,
                                   const std::string& expires, const std::string& keyText);

    static std::string MakeSectionName(const std::string& kind, const std::string& serverName,
                                       const std::string& userName);
    // The database path for the object's mode; empty when the program's or the user's
    // application-data folder is unknown.
    std::string GetDatabasePath() const;
    // The user's application-data folder; 1 when found.
    [[nodiscard]] static int GetAppDataFolder(std::string& folder);
    // Splits at the last "/"; a path directly under the root keeps "/" as its folder.
    static void SplitPath(const std::string& path, std::string& folder, std::string& name);
    // 1 when the folder exists afterwards; missing folders are made 0700.
    [[nodiscard]] static int CreateFolderTree(const std::string& folder);
    // 1 when the text has the form year/month/day (4-digit year, 1-2 digit month and day);
    // the date is set at midnight and may be invalid (month 13). A text shorter than four
    // characters has no date form.
    [[nodiscard]] static int ParseExpiryDate(const std::string& text, platform::COleDateTime& date);

    // '1'-'9' and 'A'-'F' give 1-15; every other character gives 0.
    static int HexDigitValue(char digit);
    static char HexDigitChar(int value);
    // "0x" followed by two upper-case digits a byte.
    static std::string BytesToHex(std::span<const std::uint8_t> bytes);
    // The 16 bytes of the last 32 characters; false when the text is shorter or one of
    // them is no upper-case hex digit.
    [[nodiscard]] static bool HexToBytes(std::string_view text,
                                         std::span<std::uint8_t, kUserKeyLength> bytes);

private:
    int m_locationMode;
    std::string m_databaseKey;
};

}  // namespace qst
