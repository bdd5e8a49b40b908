/*
 * Moves the desktop client's remembered state between the members of CExplorerState and named
 * values under one settings key. Load and Save mirror each other: each value must have the same
 * name and the same number, flag or text form in both, and a value that fails is noted in a
 * CRegistryResults while the rest still go through. The window defaults come from the screen size,
 * so SetScreenSize has to run before Load. The password key is read by Load and used again by
 * Save, which ties the stored password to the key seen at the load. The recent servers are two
 * parallel arrays that every change must alter together, and they are stored as one
 * comma-separated text.
 */
#include "client/foundation/ExplorerState.h"

#include <cstdint>
#include <stdexcept>

#include "client/foundation/Blowfish.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr RegistryHive kHive = RegistryHive::currentUser;
// Despite its name, this value holds the whole recent server history as one text, not a login.
constexpr char kHistoryValueName[] = "Success Login";
constexpr char kPasswordValueName[] = "Last Success Password";
constexpr char kLastServerValueName[] = "Last Success Server";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kFallbackScreenWidth = 640;
constexpr int kFallbackScreenHeight = 480;
// Two hex digits a byte, eight bytes a block.
constexpr std::size_t kHexDigitsPerBlock = 2 * CBlowfish::kBlockSize;

// Encrypting and decrypting both get their cipher here, so an empty key falls back to the built-in
// one in both directions and a stored password can be read back.
CBlowfish KeyedCipher(const std::string& key) {
    // The conditional yields a temporary string in either case; binding it to the reference keeps
    // it alive until the function returns, so the data pointer given to SetKey stays valid.
    const std::string& usedKey = key.empty() ? std::string(kDefaultPasswordKey) : key;
    CBlowfish cipher;
    cipher.SetKey(reinterpret_cast<const std::uint8_t*>(usedKey.data()), usedKey.size());
    return cipher;
}

// A number value read as a signed 32-bit value.
struct NumberValue {
    const char* name;
    // A pointer to member, so that one reading routine can check and assign any of the int fields.
    int CExplorerState::*member;
    // Sizes cannot be negative; positions can, since a window may lie left of or above
    // the primary screen.
    bool isSize;
};

}  // namespace

// Every read is given a default and none stops the load, so one bad value costs only itself. The
// order matters in two places: the window rectangle is computed before the four window values that
// default to it, and the password key is read before the password is deciphered.
int CExplorerState::Load(std::string& message) {
    using S = CExplorerState;
    // One stat of the store for the whole load, and values that belong together.
    const platform::CRegistryReadScope readScope;
    CRegistryResults results(m_registry);
    const auto readFlag = [&](const char* name, int& member, int defaultValue) {
        results.Note(m_registry.ReadBool(kHive, kSettingsKeyPath, name, member, defaultValue));
    };
    // The store holds unsigned 32-bit numbers, so the value goes through a local and is
    // reinterpreted as signed. A stored 0xFFFFFFFF reads as -1: as a column width it is replaced
    // by the default, as a window position it stays -1.
    const auto readNumber = [&](const NumberValue& value, int defaultValue) {
        std::uint32_t stored = 0;
        results.Note(m_registry.ReadDword(kHive, kSettingsKeyPath, value.name, stored,
                                          static_cast<std::uint32_t>(defaultValue)));
        const auto number = static_cast<std::int32_t>(stored);
        this->*value.member = value.isSize && number < 0 ? defaultValue : number;
    };
    const auto readText = [&](const char* name, std::string& member) {
        results.Note(m_registry.ReadString(kHive, kSettingsKeyPath, name, member, ""));
    };

    readFlag("Connect Automatically", m_connectAutomatically, 0);
    readFlag("Sort Ascending", m_sortAscending, 1);
    readNumber({"Column File Width", &S::m_columnFileWidth, true}, 200);
    readNumber({"Column User Width", &S::m_columnUserWidth, true}, 50);
    readNumber({"Column Date Width", &S::m_columnDateWidth, true}, 120);
    readNumber({"Column Local Modification Width", &S::m_columnLocalModificationWidth, true}, 120);
    readNumber({"Column Check Out Dir Width", &S::m_columnCheckOutDirWidth, true}, 200);
    readNumber({"Column Local Version Width", &S::m_columnLocalVersionWidth, true}, 50);
    readNumber({"Column Remote Version Width", &S::m_columnRemoteVersionWidth, true}, 50);
    readNumber({"Column Status Width", &S::m_columnStatusWidth, true}, 100);
    readNumber({"Project Tree Width", &S::m_projectTreeWidth, true}, 300);
    readNumber({"Project Tree Height", &S::m_projectTreeHeight, true}, 480);
    // The rectangle has edges, while the store has an origin and a size. On a 1920 by 1200 screen
    // the edges are 320, 200, 1600 and 1000, so the defaults are left 320, top 200, width 1280 and
    // height 800.
    WindowRect rect;
    GetDefaultWindowRect(rect);
    readNumber({"Window Height", &S::m_windowHeight, true}, rect.bottom - rect.top);
    readNumber({"Window Width", &S::m_windowWidth, true}, rect.right - rect.left);
    readNumber({"Window Top", &S::m_windowTop, false}, rect.top);
    readNumber({"Window left", &S::m_windowLeft, false}, rect.left);
    readNumber({"File List Sorted By", &S::m_fileListSortColumn, false}, 0);
    readFlag("Max Window", m_maxWindow, 1);
    readText("Last Success Database Alias", m_lastDatabaseAlias);
    readText("Last Success User Name", m_lastUserName);
    // Stores written before the server was noted lack it: not a failed read, and a login
    // remembered there belongs to no server.
    static_cast<void>(m_registry.ReadString(kHive, kSettingsKeyPath, kLastServerValueName,
                                            m_lastLoginServer, ""));

    // The key belongs to the client settings, which report it; a missing key only means
    // the built-in one.
    static_cast<void>(m_registry.ReadString(kHive, kSettingsKeyPath, kPasswordKeyValueName,
                                            m_passwordKey, kDefaultPasswordKey));
    // Kept in a local because only the deciphered text may reach m_lastPassword. Deciphering needs
    // m_passwordKey, so this has to stay below the read of the key.
    std::string stored;
    readText(kPasswordValueName, stored);
    m_lastPassword = DecryptPassword(stored, m_passwordKey);
    readFlag("Remember Password", m_rememberPassword, 0);

    // This gives 1 even when the history cannot be read, so an unreadable history does not turn
    // the load into a failure.
    results.Note(LoadServerHistory());
    message = results.Message(kStateLoadFailedText);
    return results.Result();
}

// The result and the message can be dropped because Load has already put a default in each member
// whose value failed.
void CExplorerState::LoadKeepingDefaults() {
    std::string message;
    static_cast<void>(Load(message));
}

// Each write is noted and the next one follows whatever its result, so a failure leaves the other
// values up to date.
int CExplorerState::Save(std::string& message) {
    CRegistryResults results(m_registry);
    const auto writeFlag = [&](const char* name, int value) {
        results.Note(m_registry.WriteBool(kHive, kSettingsKeyPath, name, value));
    };
    // A negative position survives the unsigned store: -8 is written as 4294967288, and the signed
    // conversion in Load turns it back into -8.
    const auto writeNumber = [&](const char* name, int value) {
        results.Note(m_registry.WriteDword(kHive, kSettingsKeyPath, name,
                                           static_cast<std::uint32_t>(value)));
    };
    const auto writeText = [&](const char* name, const std::string& value) {
        results.Note(m_registry.WriteString(kHive, kSettingsKeyPath, name, value));
    };

    writeFlag("Connect Automatically", m_connectAutomatically);
    writeFlag("Sort Ascending", m_sortAscending);
    writeNumber("Column File Width", m_columnFileWidth);
    writeNumber("Column User Width", m_columnUserWidth);
    writeNumber("Column Date Width", m_columnDateWidth);
    writeNumber("Column Check Out Dir Width", m_columnCheckOutDirWidth);
    writeNumber("Column Remote Version Width", m_columnRemoteVersionWidth);
    writeNumber("Column Local Version Width", m_columnLocalVersionWidth);
    writeNumber("Column Local Modification Width", m_columnLocalModificationWidth);
    writeNumber("Column Status Width", m_columnStatusWidth);
    writeNumber("Project Tree Width", m_projectTreeWidth);
    writeNumber("Project Tree Height", m_projectTreeHeight);
    writeNumber("Window Height", m_windowHeight);
    writeNumber("Window Width", m_windowWidth);
    writeNumber("Window Top", m_windowTop);
    writeNumber("Window left", m_windowLeft);
    writeNumber("File List Sorted By", m_fileListSortColumn);
    writeFlag("Max Window", m_maxWindow);
    writeText("Last Success Database Alias", m_lastDatabaseAlias);
    writeText("Last Success User Name", m_lastUserName);
    writeText(kLastServerValueName, m_lastLoginServer);
    writeFlag("Remember Password", m_rememberPassword);
    // The value is written even when nothing is to be remembered, since skipping it would leave an
    // earlier password in the store. The key is the one from the last Load, or the built-in key if
    // there was none.
    writeText(kPasswordValueName,
              m_rememberPassword ? EncryptPassword(m_lastPassword, m_passwordKey) : "");

    results.Note(SaveServerHistory());
    message = results.Message(kStateSaveFailedText);
    return results.Result();
}

void CExplorerState::AddRecentServer(const std::string& server, const std::string& port) {
    // The index is tested before it is decremented, so the unsigned counter ends cleanly at 0 and
    // an empty list is never entered. The search compares servers only: connecting to a listed
    // server on another port replaces its port instead of adding an entry.
    for (std::size_t i = m_recentServers.size(); i-- > 0;) {
        if (m_recentServers[i] == server) {
            m_recentServers.erase(m_recentServers.begin() + static_cast<std::ptrdiff_t>(i));
            m_recentPorts.erase(m_recentPorts.begin() + static_cast<std::ptrdiff_t>(i));
            m_recentServers.push_back(server);
            m_recentPorts.push_back(port);
            return;
        }
    }
    // Both arrays lose their first, oldest entry, so the same index still means the same server in
    // each.
    if (m_recentServers.size() >= kMaxRecentServers) {
        m_recentServers.erase(m_recentServers.begin());
        m_recentPorts.erase(m_recentPorts.begin());
    }
    m_recentServers.push_back(server);
    m_recentPorts.push_back(port);
}

std::string CExplorerState::GetRecentServer(int index) const {
    // This test comes before the one against the count, which would otherwise throw for these
    // indexes too. With two servers held, index 1 gives the newest, 2 to 4 throw, and 5 gives an
    // empty text.
    if (index >= kMaxRecentServers) {
        return {};
    }
    if (index < 0 || index >= GetRecentServerCount()) {
        throw std::invalid_argument("recent server index " + std::to_string(index) +
                                    " is outside the history");
    }
    return m_recentServers[static_cast<std::size_t>(index)];
}

std::string CExplorerState::GetRecentPort(int index) const {
    if (index >= kMaxRecentServers) {
        return {};
    }
    if (index < 0 || index >= GetRecentServerCount()) {
        throw std::invalid_argument("recent port index " + std::to_string(index) +
                                    " is outside the history");
    }
    return m_recentPorts[static_cast<std::size_t>(index)];
}

// The history is stored as "server,port," for each entry, oldest first. A text without
// the last comma still loads; a server without a port field gets an empty port; pairs
// past the fifth are ignored. An empty history becomes the local default server.
int CExplorerState::LoadServerHistory() {
    m_recentServers.clear();
    m_recentPorts.clear();
    std::string text;
    // A history that cannot be read leaves the text empty: the default server follows.
    static_cast<void>(m_registry.ReadString(kHive, kSettingsKeyPath, kHistoryValueName, text, ""));
    if (!text.empty()) {
        // The loop below takes a field only when it meets a comma, so without this one the last
        // field would be lost.
        if (text.back() != ',') {
            text += ',';
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma = text.find(','); comma != std::string::npos;
             comma = text.find(',', start)) {
            fields.push_back(text.substr(start, comma - start));
            start = comma + 1;
        }
        // Each step takes a server and the port after it. "a,1,b" becomes the fields a, 1 and b,
        // which give server a with port 1 and server b with an empty port.
        for (std::size_t i = 0; i < fields.size() && m_recentServers.size() < kMaxRecentServers;
             i += 2) {
            m_recentServers.push_back(fields[i]);
            m_recentPorts.push_back(i + 1 < fields.size() ? fields[i + 1] : std::string());
        }
    }
    if (m_recentServers.empty()) {
        m_recentServers.push_back(kDefaultRecentServer);
        m_recentPorts.push_back(kDefaultRecentPort);
    }
    return 1;
}

// Writes the format LoadServerHistory reads, a comma after the last port included. Indexing
// m_recentPorts by the server's position relies on both arrays having the same length.
int CExplorerState::SaveServerHistory() {
    std::string text;
    for (std::size_t i = 0; i < m_recentServers.size(); ++i) {
        text += m_recentServers[i] + "," + m_recentPorts[i] + ",";
    }
    return m_registry.WriteString(kHive, kSettingsKeyPath, kHistoryValueName, text);
}

int CExplorerState::SaveServerHistory(std::string& message) {
    CRegistryResults results(m_registry);
    results.Note(SaveServerHistory());
    message = results.Message(kStateSaveFailedText);
    return results.Result();
}

std::string CExplorerState::EncryptPassword(const std::string& password, const std::string& key) {
    if (password.empty()) {
        return {};
    }
    // The buffer has the padded length, while Encrypt is told the real one. A five-letter password
    // fills one 8-byte block and is stored as 16 hex digits.
    std::string cipher(CBlowfish::GetPaddedLength(password.size()), '\0');
    KeyedCipher(key).Encrypt(reinterpret_cast<const std::uint8_t*>(password.data()),
                             reinterpret_cast<std::uint8_t*>(cipher.data()), password.size());
    return BytesToHex(cipher);
}

std::string CExplorerState::DecryptPassword(const std::string& stored, const std::string& key) {
    // Blowfish works on whole blocks, so a length that is not a multiple of 16 digits cannot come
    // from EncryptPassword and is not deciphered.
    if (stored.empty() || stored.size() % kHexDigitsPerBlock != 0) {
        return {};
    }
    std::string bytes = HexToBytes(stored);
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    // Deciphers in place, with the same buffer as input and output.
    KeyedCipher(key).Decrypt(data, data, bytes.size());
    // Cuts off the zero padding. A password that fills its blocks has no zero byte; find then
    // gives npos and substr keeps the whole text.
    return bytes.substr(0, bytes.find('\0'));
}

void CExplorerState::SetScreenSize(int width, int height) {
    m_screenWidth = width;
    m_screenHeight = height;
}

void CExplorerState::GetDefaultWindowRect(WindowRect& rect) const {
    const int width = m_screenWidth == 0 ? kFallbackScreenWidth : m_screenWidth;
    const int height = m_screenHeight == 0 ? kFallbackScreenHeight : m_screenHeight;
    // Integer division rounds down: at the fallback size of 640 by 480 the edges are left 106,
    // right 533, top 80 and bottom 400.
    rect.left = width / 6;
    rect.right = width * 5 / 6;
    rect.top = height / 6;
    rect.bottom = height * 5 / 6;
}

int CExplorerState::HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return 0;
}

std::string CExplorerState::HexToBytes(const std::string& hex) {
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The first digit is the high nibble: "4A" gives 4 << 4 | 10, which is 74.
        bytes[i] =
            static_cast<char>(HexDigitValue(hex[2 * i]) << 4 | HexDigitValue(hex[2 * i + 1]));
    }
    return bytes;
}

std::string CExplorerState::BytesToHex(const std::string& bytes) {
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (char byte : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index before the digit
        // table; as unsigned, 0xE9 gives 14 and 9, written "E9".
        const auto value = static_cast<unsigned char>(byte);
        hex += kHexDigits[value >> 4];
        hex += kHexDigits[value & 0x0F];
    }
    return hex;
}

std::string LoginServerKey(const std::string& host, int port) {
    return host + ":" + std::to_string(port);
}

bool IsLoginServer(const std::string& key, const std::string& host, int port) {
    // An empty key matches no server, because the text it is compared with always contains the
    // colon.
    return platform::EqualsNoCaseAscii(key, LoginServerKey(host, port));
}

}  // namespace qst
