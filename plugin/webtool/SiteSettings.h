#pragma once

// The web-tool plug-in's site list: for each site of the host, how to reach the server and
// which database, project and user belong to it, so that the connection dialogs open
// prefilled the next time the host connects that site. It lives in memory in the site
// store and on disk in the ini file "QSTMXSCC.ini" in the host's per-user source-control
// folder:
//
//   [Version]   Version=1.0
//   [SiteInfo]  SiteCount=<sites in the list>, SiteName<i>=<name of list entry i>
//   [<site>]    ServerName, ServerPort, ProxyType, ProxyServerName, ProxyServerPort,
//               ProxyUserName, ProxyUserPassword, DatabaseAlias, RemoteProject, UserName,
//               UserPassword, RememberPassword, EncryptionMode
//
// A site lacking its server, port, project, user or name is counted but not written, so
// the numbering may have gaps, which a reader skips. A value the file cannot give back as
// it was (a blank at either end, a line break) is refused with a message when the site is
// saved, so no site is lost silently. The whole file is written
// afresh on every change, beside the old one and renamed over it, mode 0600.
//
// Passwords: the proxy password of a site is always written, the login password only when
// the user asked for it to be remembered (else the value is empty), and never in the
// clear: the text and a zero byte, padded with zeros to a whole number of 16-byte blocks,
// enciphered with Blowfish under the site-list key (the setting "Site List Key", by default
// the key every existing file was written with), as upper-case hexadecimal digits. A
// password of up to 15 characters is one block, 32 digits. A value that is not whole
// blocks of hexadecimal digits reads as no password.

#include <functional>
#include <string>
#include <vector>

#include "client/net/ClientSession.h"
#include "platform/IniFile.h"

namespace qst {

// The setting that holds the key of the site list's passwords, and its built-in value.
inline constexpr char kSiteListKeyValueName[] = "Site List Key";
inline constexpr char kDefaultSiteListKey[] = "qhzx";
inline constexpr char kSettingsFileName[] = "QSTMXSCC.ini";

inline constexpr char kEncryptionStatusNone[] = "Unencrypted";
inline constexpr char kEncryptionStatusBlowfish[] = "Blowfish Encrypted";
inline constexpr char kEncryptionStatusSsl[] = "SSL Encrypted";
// The status text of an encryption mode (0 none, 1 Blowfish, 2 SSL); empty for another.
std::string EncryptionStatusText(int mode);

inline constexpr char kTextSiteNotStorableStart[] = "The site settings cannot be saved: the ";
inline constexpr char kTextSiteNameNotStorableEnd[] =
    " is empty, begins or ends with a blank, or holds a line break or \"]\".";
inline constexpr char kTextSiteValueNotStorableEnd[] =
    " begins or ends with a blank, or holds a line break.";

// One host site's settings.
struct SiteSettingsRecord {
    std::string siteName;
    std::string serverName;
    std::string serverPort;
    // 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP.
    int proxyType = 0;
    std::string proxyServerName;
    std::string proxyPort;
    std::string proxyUserName;
    std::string proxyPassword;
    std::string databaseAlias;
    // The site's root project, "$/...".
    std::string remoteProject;
    std::string userName;
    std::string password;
    std::string encryptionStatus;
    int encryptionMode = 0;
    // Passwords are kept only when the user asks for it; a site stored without the flag
    // keeps them.
    int rememberPassword = 0;
};

// The connection record the host receives as its connection data.
struct SCSConnectionInfo : SiteSettingsRecord {
    // The databases the server offered at connect time.
    std::vector<std::string> databaseAliases;
    // 1 while the connect dialog takes its proxy from the client settings.
    int proxyFromSettings = 1;
    // Non-zero for a server, 0 for a cache server; the handshake's value beside it.
    int serverKind = 0;
    ServerValue serverValue{};
};

// Why the site list's file cannot hold the record (a value it would not give back as it
// is), or empty when it can. The passwords are enciphered and always fit.
std::string UnstorableSiteText(const SiteSettingsRecord& site);

// The folders of the host and of the plug-in, worked out from the host's program file.
struct CSitePaths {
    // The plug-ins' temporary folder under the application-data folder; empty when it
    // cannot be made.
    std::string tempFolder;
    // The site list's file; empty when no usable folder was found.
    std::string settingsFile;
    // The host's per-user configuration folder; empty for a host folder the plug-in does
    // not know.
    std::string hostConfigFolder;
    std::string hostProgramFolder;
};

// Works the paths out for the host program's file and the application-data folder,
// making the plug-in's folders (0700) on the way. False when the plug-in's own folder
// cannot be made.
[[nodiscard]] bool WorkOutSitePaths(const std::string& programPath, const std::string& appData,
                                    CSitePaths& paths);
// The process's program file; empty when unknown.
std::string HostProgramPath();

class CSiteSettingsStore {
public:
    // Works the paths out for the host program (HostProgramPath() when empty), loads the
    // file and patches the host's menus.
    explicit CSiteSettingsStore(std::string programPath = {});
    // Saves the list.
    virtual ~CSiteSettingsStore();
    CSiteSettingsStore(const CSiteSettingsStore&) = delete;
    CSiteSettingsStore& operator=(const CSiteSettingsStore&) = delete;

    // Works the folders out again (a source-control folder the host made later counts).
    bool GetSettingsPath();
    void Load();
    // Writes the list afresh from what the file holds now: 0 (also when there is no
    // settings folder to write to), or the error of the write with the reason in message,
    // the file then as it was.
    [[nodiscard]] int Save(std::string& message);

    // The stored site of the record's name (ASCII case ignored), as the file holds it now,
    // into the record; its proxy then comes from there.
    void FillConnectionInfo(SCSConnectionInfo& record);
    // Each change below is made under the file's lock on what the file holds at that
    // moment, so that processes changing the list at once lose none of each other's changes;
    // the list then holds what was written.
    //
    // Replaces the stored site of the name by the record (moved to the end of the list),
    // or adds it; a record without a site name only removes. Saves. False, with the list
    // unchanged and the reason in message, for a record the file cannot hold or a file
    // that cannot be written.
    [[nodiscard]] bool SaveSite(const std::string& siteName, const SiteSettingsRecord& record,
                                std::string& message);
    // Removes the stored site of the name; saves when there was one. False, with the list
    // unchanged and the reason in message, when the file cannot be written.
    [[nodiscard]] bool RemoveSite(const std::string& siteName, std::string& message);
    // Gives the stored site of oldName the new name (replacing a site stored under that
    // name); saves when there was one. False, the site kept under its old name, for a new
    // name the file cannot hold or a file that cannot be written.
    [[nodiscard]] bool RenameSite(const std::string& oldName, const std::string& newName,
                                  std::string& message);

    const std::vector<SiteSettingsRecord>& Sites() const { return m_sites; }
    const CSitePaths& Paths() const { return m_paths; }
    const std::string& TempFolder() const { return m_paths.tempFolder; }

    // The stored form of a password and back.
    static std::string EncodePassword(const std::string& password, const std::string& key);
    static std::string DecodePassword(const std::string& stored, const std::string& key);
    // The bytes of a file with the list as Save writes it.
    std::string Serialize() const;

private:
    // The complete, storable sites of a file.
    static std::vector<SiteSettingsRecord> SitesIn(const platform::CIniFile& ini,
                                                   const std::string& passwordKey);
    static platform::CIniFile IniOf(const std::vector<SiteSettingsRecord>& sites,
                                    const std::string& passwordKey);
    // The sites of the file with this store's own incomplete ones (counted in the file but
    // never written) kept at their places in the list.
    std::vector<SiteSettingsRecord> WithOwnIncompleteSites(
        std::vector<SiteSettingsRecord> sites) const;
    // Reads the list from the file again.
    void Reload();
    // Runs change on the list as the file holds it, under the file's lock, and writes the
    // result unless change returns false. False, with the reason in message, when the file
    // cannot be written.
    [[nodiscard]] bool ChangeSites(
        const std::function<bool(std::vector<SiteSettingsRecord>&)>& change, std::string& message);

    std::string m_programPath;
    std::string m_key;
    std::vector<SiteSettingsRecord> m_sites;
    CSitePaths m_paths;
};

}  // namespace qst
