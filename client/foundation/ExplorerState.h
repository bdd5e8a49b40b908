#pragma once

// What the desktop client remembers between runs about its window and its last
// connection: the main window's place and size, the file list's column widths and sort
// order, the project tree pane's size, whether to connect automatically, the last
// successful login (user, database alias and, when asked for, the password) and the last
// five servers connected to. It lives in the settings key beside the client settings,
// under value names of its own, and is plain data: the windows read and assign the
// members and place themselves.
//
// The remembered password is stored enciphered: Blowfish with the password key (a
// setting whose default is the built-in key), zero-padded to whole 8-byte blocks, written
// as upper-case hex without prefix or separator. No password is ever logged or shown.

#include <string>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/RegistryKey.h"

namespace qst {

inline constexpr char kStateLoadFailedText[] = "Not all registry values are read";
inline constexpr char kStateSaveFailedText[] = "Not all registry values are written";
inline constexpr char kDefaultRecentServer[] = "127.0.0.1";
inline constexpr char kDefaultRecentPort[] = "8877";
inline constexpr int kMaxRecentServers = 5;

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CExplorerState {
public:
    CExplorerState() = default;
    virtual ~CExplorerState() = default;

    // 1 with "Completed" when every value loaded, else 0 with the load failure text; when
    // the store itself failed, ": " and its reason follow. Members whose value failed hold
    // their defaults; a negative size becomes its default, a negative position stays.
    [[nodiscard]] int Load(std::string& message);
    // Load for a reader whom the defaults serve as well as the values that failed (a first
    // run has none stored yet): the window's place, the recent servers, the last login.
    void LoadKeepingDefaults();
    // 1 with "Completed" when every value was written, else 0 with the save failure text
    // (and the store's reason as for the load). Every write is tried. Without remember
    // password, an empty text replaces any password remembered before.
    [[nodiscard]] int Save(std::string& message);

    // Records a successful connection: a server already listed (exact comparison) moves to
    // the end with the new port; otherwise the oldest entry makes room when five are held.
    void AddRecentServer(const std::string& server, const std::string& port);
    int GetRecentServerCount() const { return static_cast<int>(m_recentServers.size()); }
    // Index 0 is the oldest entry. An index of 5 or more gives an empty text; a negative
    // index or one from the count up to 4 throws std::invalid_argument.
    std::string GetRecentServer(int index) const;
    std::string GetRecentPort(int index) const;
    // The history halves of the load and the save. The load always gives 1: a history that
    // cannot be read is the local default server's, as a missing one is.
    int LoadServerHistory();
    [[nodiscard]] int SaveServerHistory();
    // The same with Save's message: "Completed", or the save failure text and the store's
    // reason.
    [[nodiscard]] int SaveServerHistory(std::string& message);

    // The stored form of a password and back, with the given Blowfish key (empty means
    // the built-in key). A stored text that is empty or not whole blocks gives an empty
    // password; deciphering ends at the first zero byte.
    static std::string EncryptPassword(const std::string& password,
                                       const std::string& key = kDefaultPasswordKey);
    static std::string DecryptPassword(const std::string& stored,
                                       const std::string& key = kDefaultPasswordKey);

    // The screen the default window rectangle is measured on; the front end sets it
    // before the load. A size of 0 counts as 640 wide or 480 high.
    void SetScreenSize(int width, int height);
    // The middle two thirds of the screen.
    void GetDefaultWindowRect(WindowRect& rect) const;

    // '0'-'9' and 'A'-'F' give 0-15; any other character gives 0.
    static int HexDigitValue(char digit);
    // Each pair of digits gives one byte; a last lone digit is ignored.
    static std::string HexToBytes(const std::string& hex);
    // Two upper-case digits a byte, high nibble first.
    static std::string BytesToHex(const std::string& bytes);

    int m_connectAutomatically = 0;
    std::string m_lastUserName;
    int m_rememberPassword = 0;
    // The password in the clear; only its enciphered form is stored.
    std::string m_lastPassword;
    std::string m_lastDatabaseAlias;
    // The server (LoginServerKey) on which the last login succeeded: the remembered password
    // belongs to it, and a client logs in with it unasked only there. Empty when unknown.
    std::string m_lastLoginServer;

    int m_columnFileWidth = 200;
    int m_columnUserWidth = 50;
    int m_columnDateWidth = 120;
    int m_columnLocalModificationWidth = 120;
    int m_columnCheckOutDirWidth = 200;
    int m_columnLocalVersionWidth = 50;
    int m_columnRemoteVersionWidth = 50;
    int m_columnStatusWidth = 100;

    int m_windowLeft = 0;
    int m_windowTop = 0;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_projectTreeWidth = 300;
    int m_projectTreeHeight = 480;
    int m_fileListSortColumn = 0;
    int m_maxWindow = 1;
    int m_sortAscending = 1;

private:
    CRegistryKey m_registry;
    // Parallel arrays, oldest first, at most five entries.
    std::vector<std::string> m_recentServers;
    std::vector<std::string> m_recentPorts;
    // The key of the stored password, as the settings hold it at the load.
    std::string m_passwordKey = kDefaultPasswordKey;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
};

// The key of a server in m_lastLoginServer, "host:port", one for the explorer and both
// plug-ins so that a login remembered by one is known to the others.
std::string LoginServerKey(const std::string& host, int port);
// Whether the key names that server; a host name is the same in any ASCII case.
bool IsLoginServer(const std::string& key, const std::string& host, int port);

}  // namespace qst
