/*
 * Imports Blowfish user keys from key files into an INI database and reads them back decrypted.
 * Import checks the line layout and a digest over the fields, then stores the values as text with
 * the key still encrypted. Reading finds the section by kind, server and user, checks the digest
 * again, and only then decodes the hex digits and decrypts them with the database key. Both paths
 * share the section name, the digest and the database location, so changing one of these cuts off
 * the keys already stored.
 */
#include "client/foundation/UserKeyStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "client/foundation/Blowfish.h"
#include "client/foundation/Digests.h"
#include "client/foundation/LocalCache.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/TextNumbers.h"
#include "platform/DiskFile.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/SystemError.h"

namespace qst {
namespace {

using platform::COleDateTime;

// A key file is 14 lines: a marker line before each of its seven values.
constexpr const char* kKeyFileMarkers[] = {
    "***UserName", "***IsCacheServer", "***ServerName", "***KeyFileTypeID",
    "***Expires",  "***Key",           "***Hash",
};
constexpr std::size_t kKeyFileLines = 14;
// A real key file is a few hundred bytes; anything far larger is no key file.
constexpr std::size_t kMaxKeyFileSize = 64 * 1024;
// Two hex digits for each key byte; the "0x" that may stand before them is not counted.
constexpr std::size_t kKeyHexLength = 2 * kUserKeyLength;

// These names are used both to write and to look up entries, so renaming one makes the keys
// already stored unreadable. The entry for the kind has no constant, because the kind itself is
// its name.
constexpr char kEntryUserName[] = "User Name";
constexpr char kEntryServerName[] = "Server Name";
constexpr char kEntryTypeId[] = "Key File Type ID";
constexpr char kEntryExpires[] = "Expires";
constexpr char kEntryKey[] = "Key";
constexpr char kEntryHash[] = "Hash";
// Stands in place of a date and is compared exactly: "never" would be parsed as a date and
// rejected.
constexpr char kNeverExpires[] = "Never";

constexpr char kTextOpenKeyFileFailed[] = "Error opening Blowfish user key file ";
constexpr char kTextReadKeyFileFailed[] = "Error reading Blowfish user key file ";
constexpr char kTextWrongKeyFileFormat[] = "Wrong Blowfish user key file format";
constexpr char kTextKeyFileHashMismatch[] = "Unable to verify hash checksum";
constexpr char kTextCreateFolderFailed[] =
    "Error occurred while creating Blowfish user key database folder: ";
constexpr char kTextWriteKeyFailed[] =
    "Error occurred while writing Blowfish user key into database";
constexpr char kTextWrongStoredFormat[] = "Wrong registry Blowfish user key format";
constexpr char kTextStoredHashMismatch[] =
    "Unable to verify hash checksum while importing Blowfish user key";

constexpr mode_t kPrivateFolderMode = 0700;

// Makes a folder that we own private; other folders are left alone.
void MakeFolderPrivate(const std::string& folder) {
    struct stat info {};
    // The mask 07777 takes in the set-id and sticky bits, so a folder at 02700 is brought to 0700
    // as well.
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 07777) != kPrivateFolderMode) {
        chmod(folder.c_str(), kPrivateFolderMode);
    }
}

// Lines of a key file: split at LF, a CR before it dropped. Lines missing at the end of
// the file read as empty.
std::vector<std::string> SplitKeyFileLines(std::string_view bytes) {
    std::vector<std::string> lines;
    // Stops after the last expected line, so text following the hash value is ignored.
    while (!bytes.empty() && lines.size() < kKeyFileLines) {
        const std::size_t newline = bytes.find('\n');
        std::string_view line = bytes.substr(0, newline);
        bytes = newline == std::string_view::npos ? std::string_view{} : bytes.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
    }
    // ReadKeyFile indexes all fourteen lines without checking the count and relies on this size.
    lines.resize(kKeyFileLines);
    return lines;
}

}  // namespace

// Location mode 0 puts the database under the application data folder, any other value beside the
// running program. An empty database key selects the default one.
CUserKeyStore::CUserKeyStore(int locationMode, std::string_view databaseKey)
    : m_locationMode(locationMode),
      m_databaseKey(databaseKey.empty() ? std::string_view(kDefaultKeyDatabaseKey) : databaseKey) {}

CUserKeyStore::~CUserKeyStore() = default;

// Checks the size, the markers and the digest before handing the values to WriteKey, so a file
// that fails one of them never touches the database. The key is not decoded here; bad hex digits
// or a bad date show up only in ReadKey.
int CUserKeyStore::ReadKeyFile(const std::string& path, std::string& message) {
    platform::CDiskFile file;
    if (file.OpenRegularForReading(path) != 0) {
        message = kTextOpenKeyFileFailed + path;
        return 0;
    }
    // One byte past the cap tells an oversized file from one that just fits.
    std::string bytes(kMaxKeyFileSize + 1, '\0');
    std::size_t got = 0;
    if (file.Read(bytes.data(), bytes.size(), got) != 0) {
        message = kTextReadKeyFileFailed + path;
        return 0;
    }
    // Read to the end already: the close of a file only read has nothing to report.
    static_cast<void>(file.Close());
    if (got > kMaxKeyFileSize) {
        message = kTextWrongKeyFileFormat;
        return 0;
    }
    bytes.resize(got);

    const std::vector<std::string> lines = SplitKeyFileLines(bytes);
    for (std::size_t i = 0; i < std::size(kKeyFileMarkers); ++i) {
        if (lines[2 * i] != kKeyFileMarkers[i]) {
            message = kTextWrongKeyFileFormat;
            return 0;
        }
    }
    const std::string& userName = lines[1];
    // This text becomes part of the section name and also names an entry, so ReadKey finds the key
    // only if it equals one of the two kinds ReadKey looks for.
    const std::string& kind = lines[3];
    const std::string& serverName = lines[5];
    const std::string& typeId = lines[7];
    const std::string& expires = lines[9];
    const std::string& keyText = lines[11];
    const std::string& hashText = lines[13];
    // The type id is hashed as the file has it; whether it gives a usable key is checked
    // when the key is read.
    if (MakeKeyHash(userName, kind, serverName, typeId, expires, keyText) != hashText) {
        message = kTextKeyFileHashMismatch;
        return 0;
    }
    if (!WriteKey(userName, kind, serverName, typeId, expires, keyText, hashText, message)) {
        return 0;
    }
    message = kTextCompleted;
    return 1;
}

// Stores the values as given, without checking or decrypting them; ReadKeyFile has verified the
// digest by then. Importing again for the same kind, server and user goes to the same section.
int CUserKeyStore::WriteKey(const std::string& userName, const std::string& kind,
                            const std::string& serverName, const std::string& typeId,
                            const std::string& expires, const std::string& keyText,
                            const std::string& hashText, std::string& message) {
    const std::string path = GetDatabasePath();
    std::string folder;
    std::string name;
    SplitPath(path, folder, name);
    // An empty path means that no location could be determined. The folder is then empty too, and
    // the message ends without a name.
    if (path.empty() || !CreateFolderTree(folder)) {
        message = kTextCreateFolderFailed + folder;
        return 0;
    }
    // The folder beside the program is not ours to change; the file is private anyway.
    if (m_locationMode == 0) {
        MakeFolderPrivate(folder);
    }
    const std::string section = MakeSectionName(kind, serverName, userName);
    // All seven entries go into the file in one replacement, so a failure leaves the
    // database as it was.
    const int error = platform::CIniFile::Update(path, [&](platform::CIniFile& ini) {
        // The chain is true only if every entry was accepted. The second entry has the kind as
        // both its name and its value, and ReadKey looks it up the same way.
        return ini.SetValue(section, kEntryUserName, userName) &&
               ini.SetValue(section, kind, kind) &&
               ini.SetValue(section, kEntryServerName, serverName) &&
               ini.SetValue(section, kEntryTypeId, typeId) &&
               ini.SetValue(section, kEntryExpires, expires) &&
               ini.SetValue(section, kEntryKey, keyText) &&
               ini.SetValue(section, kEntryHash, hashText);
    });
    if (error != 0) {
        message = kTextWriteKeyFailed;
        return 0;
    }
    message = kTextCompleted;
    return 1;
}

namespace {

// Each reason is worded to follow the path directly, so that the parts join into one sentence.
std::string DatabaseUnreadableText(const std::string& path, int error) {
    std::string why;
    switch (error) {
        case EISDIR:
            why = " is a folder, not a file of keys";
            break;
        case ENXIO:
            why = " is a pipe, a socket or a device, not a file of keys";
            break;
        case EFBIG:
            // Shifting right by 20 turns bytes into MiB: 1048576 becomes 1.
            why = " is over " + std::to_string(platform::CIniFile::kMaxFileSize >> 20) +
                  " MiB, far beyond any file of keys";
            break;
        default:
            why = " cannot be read: " + platform::SystemErrorText(error);
            break;
    }
    return "The Blowfish user key database " + path + why +
           "; it was left unchanged, and no key was read from it";
}

}  // namespace

// Tries to load the database just to learn whether it can be read. The result is empty when it
// loads or when there is no path. Nothing is kept, so a later ReadKey loads the file afresh and
// may meet a different state.
std::string CUserKeyStore::UnreadableDatabaseText() const {
    const std::string path = GetDatabasePath();
    platform::CIniFile ini;
    const int error = path.empty() ? 0 : ini.Load(path);
    return error == 0 ? std::string() : DatabaseUnreadableText(path, error);
}

// Finds, verifies and decrypts one key. The outputs other than the message change only on success,
// and expires only for a key with a date, so callers look at neverExpires first. An expired key
// still gives 1; IsExpired makes that decision.
int CUserKeyStore::ReadKey(int cacheServer, const std::string& userName,
                           const std::string& serverName,
                           std::span<std::uint8_t, kUserKeyLength> key, int& keyLength,
                           int& neverExpires, COleDateTime& expires, std::string& message) const {
    const std::string kind = cacheServer != 0 ? kUserKeyKindCacheServer : kUserKeyKindServer;
    const std::string section = MakeSectionName(kind, serverName, userName);
    platform::CIniFile ini;
    const std::string path = GetDatabasePath();
    if (path.empty()) {
        message = kTextWrongStoredFormat;
        return 0;
    }
    // A load failure names the file and the cause, which sets it apart from the general format
    // text that a missing entry gives.
    if (const int error = ini.Load(path); error != 0) {
        message = DatabaseUnreadableText(path, error);
        return 0;
    }
    std::string entries[7];
    // The order must match the structured binding below, which names the entries by position.
    const char* const names[7] = {kEntryUserName, kind.c_str(), kEntryServerName, kEntryTypeId,
                                  kEntryExpires,  kEntryKey,    kEntryHash};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        // A missing section shows as a missing first entry, so an unknown user and an incomplete
        // record give the same message. An empty value counts as missing.
        if (!ini.GetValue(section, names[i], entries[i]) || entries[i].empty()) {
            message = kTextWrongStoredFormat;
            return 0;
        }
    }
    const auto& [storedUser, storedKind, storedServer, typeText, expiryText, keyText, hashText] =
        entries;
    if (!ComputeKeyHash(storedUser, storedKind, storedServer, TextToInt(typeText), expiryText,
                        keyText, hashText)) {
        message = kTextStoredHashMismatch;
        return 0;
    }

    // Decoding goes into a local array, so a bad expiry found afterwards leaves the caller's key
    // untouched.
    std::array<std::uint8_t, kUserKeyLength> bytes{};
    if (!HexToBytes(keyText, bytes)) {
        message = kTextWrongStoredFormat;
        return 0;
    }
    COleDateTime date;
    const bool never = expiryText == kNeverExpires;
    // A date that does not exist cannot be compared with now, so it is no usable expiry.
    if (!never && (!ParseExpiryDate(expiryText, date) || !date.IsValid())) {
        message = kTextWrongStoredFormat;
        return 0;
    }

    CBlowfish cipher;
    cipher.SetKey(reinterpret_cast<const std::uint8_t*>(m_databaseKey.data()),
                  m_databaseKey.size());
    // Decryption comes after every check, because it writes straight into the caller's buffer and
    // no later step returns failure.
    cipher.Decrypt(bytes.data(), key.data(), kUserKeyLength);
    neverExpires = never ? 1 : 0;
    if (!never) {
        expires = date;
    }
    keyLength = static_cast<int>(kUserKeyLength);
    message = kTextCompleted;
    return 1;
}

// An invalid date on either side counts as expired, so a comparison that has no meaning never lets
// a key through.
bool CUserKeyStore::IsExpired(int neverExpires, const COleDateTime& expires,
                              const COleDateTime& now) {
    if (neverExpires != 0) {
        return false;
    }
    if (!expires.IsValid() || !now.IsValid()) {
        return true;
    }
    // ParseExpiryDate sets the time to 0:00, so a key dated 2030/05/01 is already expired from the
    // first moment of that day.
    return expires <= now;
}

// Gives 1 when the digest matches and the type is the usable one. Another type gives 0 before
// anything is hashed, and ReadKey reports it with the same text as a mismatch.
int CUserKeyStore::ComputeKeyHash(const std::string& userName, const std::string& kind,
                                  const std::string& serverName, int typeId,
                                  const std::string& expires, const std::string& keyText,
                                  const std::string& storedHash) {
    if (typeId != kUsableKeyFileTypeId) {
        return 0;
    }
    // The number is hashed in its plain decimal form, while import hashes the text of the file.
    // The two digests agree only for a type id written without leading zeros, blanks or a plus
    // sign.
    const std::string typeText = std::to_string(kUsableKeyFileTypeId);
    return MakeKeyHash(userName, kind, serverName, typeText, expires, keyText) == storedHash ? 1
                                                                                             : 0;
}

// Joins the fields directly between the prefix and the suffix and returns their MD4 digest as "0x"
// and 32 uppercase digits. Callers compare it as text, so a hash in lowercase does not match. The
// order of the fields is part of the format: changing it invalidates every stored hash.
std::string CUserKeyStore::MakeKeyHash(const std::string& userName, const std::string& kind,
                                       const std::string& serverName, const std::string& typeId,
                                       const std::string& expires, const std::string& keyText) {
    const std::string text = kUserKeyHashPrefix + userName + kind + serverName + typeId + expires +
                             keyText + kUserKeyHashSuffix;
    Digest digest{};
    ComputeMD4Digest(digest, text.data(), text.size());
    return BytesToHex(digest);
}

// For kind "K", server "srv" and user "ann" the section is "K_srv_ann". Import and lookup must
// both build it here, or they would miss each other's sections.
std::string CUserKeyStore::MakeSectionName(const std::string& kind, const std::string& serverName,
                                           const std::string& userName) {
    return kind + "_" + serverName + "_" + userName;
}

// Works out the path anew on each call. An empty result means that no location was found, and
// callers must test for it before using the path.
std::string CUserKeyStore::GetDatabasePath() const {
    if (m_locationMode == 0) {
        std::string folder;
        if (!GetAppDataFolder(folder)) {
            return {};
        }
        // "/data/" and "/data" lead to the same path, without a doubled slash.
        while (!folder.empty() && folder.back() == '/') {
            folder.pop_back();
        }
        return folder + "/" + kMakerFolderName + "/" + kProductFolderName + "/" +
               kKeyDatabaseFileName;
    }
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink adds no terminating zero, so the text is built from the returned length, which is
    // -1 on failure.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return {};
    }
    const std::string program(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return program.substr(0, slash) + "/" + kKeyDatabaseFileName;
}

int CUserKeyStore::GetAppDataFolder(std::string& folder) {
    folder = platform::AppDataFolder();
    return folder.empty() ? 0 : 1;
}

// Splits at the last slash: "/a/b.ini" gives "/a" and "b.ini", while "/b.ini" keeps "/" as its
// folder. Text without a slash is all name, and CreateFolderTree refuses the empty folder that
// results.
void CUserKeyStore::SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
        return;
    }
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// Makes the missing folders from the top down, since mkdir creates one level at a time. Success
// means that the folder exists at the end, whoever made it.
int CUserKeyStore::CreateFolderTree(const std::string& folder) {
    if (folder.empty()) {
        return 0;
    }
    if (FolderExists(folder)) {
        return 1;
    }
    // Every prefix that ends before a "/", then the whole path; failures show in the
    // final check.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        // For "/a/b/c" the loop makes "/a" and "/a/b"; the search starts at index 1 to pass over
        // the root. For a folder that already exists mkdir fails and leaves its mode alone.
        mkdir(folder.substr(0, slash).c_str(), kPrivateFolderMode);
    }
    mkdir(folder.c_str(), kPrivateFolderMode);
    return FolderExists(folder) ? 1 : 0;
}

// Accepts a four-character year, then a month and a day of at most two characters each. A result
// of 1 means only that the layout fits: a part without leading digits reads as 0, and callers must
// still ask whether the date is valid.
int CUserKeyStore::ParseExpiryDate(const std::string& text, COleDateTime& date) {
    constexpr std::size_t kYearLength = 4;
    constexpr std::size_t kMaxPartLength = 2;
    if (text.size() <= kYearLength || text[kYearLength] != '/') {
        return 0;
    }
    const std::size_t monthStart = kYearLength + 1;
    // In "2030/5/17" the second slash is at 6, so the month is the one character at 5 and the day
    // starts at 7.
    const std::size_t secondSlash = text.find('/', monthStart);
    if (secondSlash == std::string::npos || secondSlash - monthStart > kMaxPartLength) {
        return 0;
    }
    const std::size_t dayStart = secondSlash + 1;
    // dayStart is at most the text's size, so the subtraction cannot wrap. The limit also rejects
    // a time written after the day.
    if (text.size() - dayStart > kMaxPartLength) {
        return 0;
    }
    const std::string_view view(text);
    // A date out of range (month 13) leaves the date invalid, which the caller checks.
    static_cast<void>(date.SetDateTime(TextToInt(view.substr(0, kYearLength)),
                                       TextToInt(view.substr(monthStart, secondSlash - monthStart)),
                                       TextToInt(view.substr(dayStart)), 0, 0, 0));
    return 1;
}

// Both '0' and a character that is no uppercase hex digit give 0, so the characters must be
// checked beforehand, as HexToBytes does.
int CUserKeyStore::HexDigitValue(char digit) {
    if (digit >= '1' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return 0;
}

char CUserKeyStore::HexDigitChar(int value) {
    // The mask keeps the index within the sixteen digits for any value.
    return "0123456789ABCDEF"[value & 0x0F];
}

// Writes the high half of each byte first: the bytes 10 and 243 give "0x0AF3". An empty span gives
// "0x" alone.
std::string CUserKeyStore::BytesToHex(std::span<const std::uint8_t> bytes) {
    std::string text = "0x";
    for (const std::uint8_t byte : bytes) {
        text += HexDigitChar(byte >> 4);
        text += HexDigitChar(byte & 0x0F);
    }
    return text;
}

// All digits are checked before the first byte is written, so a false result leaves the bytes as
// they were. Lowercase digits are refused.
bool CUserKeyStore::HexToBytes(std::string_view text,
                               std::span<std::uint8_t, kUserKeyLength> bytes) {
    if (text.size() < kKeyHexLength) {
        return false;
    }
    // Counting from the end passes over a leading "0x" without requiring it.
    const std::string_view digits = text.substr(text.size() - kKeyHexLength);
    for (const char digit : digits) {
        const bool isHex = (digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F');
        if (!isHex) {
            return false;
        }
    }
    for (std::size_t i = 0; i < kUserKeyLength; ++i) {
        // For "A7" the first digit gives 10, shifted to 160, and the second adds 7, which makes
        // 167.
        bytes[i] = static_cast<std::uint8_t>(HexDigitValue(digits[2 * i]) << 4 |
                                             HexDigitValue(digits[2 * i + 1]));
    }
    return true;
}

}  // namespace qst
