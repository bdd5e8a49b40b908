/*
 * Keeps the list of web sites and their connection values in an ini file shared between processes.
 * CSiteSettingsStore finds the file from the host program's folder name and holds the list in
 * m_sites. Changes go through ChangeSites, which reads the file again under its lock, applies the
 * change to what it finds and writes the result, so that m_sites is never written over another
 * process's work. SitesIn and IniOf are the two directions of the format and must stay in step.
 * Incomplete sites live in memory alone, and without a settings file the whole list does.
 */
#include "plugin/webtool/SiteSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "client/foundation/Blowfish.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/LocalCache.h"
#include "client/foundation/RegistryKey.h"
#include "platform/AsciiCase.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/SystemError.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/webtool/HostMenus.h"

namespace qst {
namespace {

// These names are the file format: SitesIn reads and IniOf writes with the same constants, and a
// changed one makes values in existing files unfindable.
constexpr char kSectionVersion[] = "Version";
constexpr char kKeyVersion[] = "Version";
constexpr char kVersionText[] = "1.0";
constexpr char kSectionSiteInfo[] = "SiteInfo";
constexpr char kKeySiteCount[] = "SiteCount";
constexpr char kKeySiteName[] = "SiteName";
constexpr char kKeyServerName[] = "ServerName";
constexpr char kKeyServerPort[] = "ServerPort";
constexpr char kKeyProxyType[] = "ProxyType";
constexpr char kKeyProxyServerName[] = "ProxyServerName";
constexpr char kKeyProxyServerPort[] = "ProxyServerPort";
constexpr char kKeyProxyUserName[] = "ProxyUserName";
constexpr char kKeyProxyUserPassword[] = "ProxyUserPassword";
constexpr char kKeyDatabaseAlias[] = "DatabaseAlias";
constexpr char kKeyRemoteProject[] = "RemoteProject";
constexpr char kKeyUserName[] = "UserName";
constexpr char kKeyUserPassword[] = "UserPassword";
constexpr char kKeyRememberPassword[] = "RememberPassword";
constexpr char kKeyEncryptionMode[] = "EncryptionMode";

// These are parts of paths on disk, so changing one makes the store look in a new, empty place.
constexpr char kMakerFolder[] = "Orvanta";
constexpr char kProductFolder[] = "Orvanta Quillstone for VSS";
constexpr char kPluginFolder[] = "QSTMXSCC";
// Passwords are padded to a multiple of this many bytes. In hex that is 32 characters a block,
// which DecodePassword checks.
constexpr std::size_t kPasswordBlock = 16;
// Owner access only, as the folder holds the file with the encoded passwords.
constexpr mode_t kPrivateFolderMode = 0700;

// The size check keeps a lone "/" from becoming empty. "/opt/host//" gives "/opt/host", so that a
// following rfind('/') finds the last real name.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Text after the number is ignored: "12ab" gives 12. Text with no number at its start, or one
// outside the int range such as "99999999999", gives the fallback. errno is cleared first because
// strtol sets it on overflow but does not reset it.
int DecimalOr(const std::string& text, int fallback) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return fallback;
    }
    return static_cast<int>(value);
}

// A missing key and an empty value look the same to the caller; for the required fields IsComplete
// then turns the site away.
std::string ReadText(const platform::CIniFile& ini, const std::string& section, const char* key) {
    std::string value;
    return ini.GetValue(section, key, value) ? value : std::string();
}

int ReadNumber(const platform::CIniFile& ini, const std::string& section, const char* key,
               int fallback) {
    std::string value;
    return ini.GetValue(section, key, value) ? DecimalOr(value, fallback) : fallback;
}

// The fields a site must have to be written to the file. Proxy values, database alias and
// passwords may be empty.
bool IsComplete(const SiteSettingsRecord& site) {
    return !site.serverName.empty() && !site.userName.empty() && !site.serverPort.empty() &&
           !site.remoteProject.empty() && !site.siteName.empty();
}

// The empty check comes first because front() and back() need at least one character. An empty
// text counts as having no blank edge.
bool IsBlankEdged(const std::string& text) {
    return !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                             text.back() == '\t');
}

// A value the ini file gives back as it was written: no line break or NUL inside (the line
// would end there) and no blank at either end (the reader trims them).
bool IsStorableValue(const std::string& value) {
    // The length 3 is given explicitly because the literal would otherwise end at its NUL, and NUL
    // would not be searched for.
    return !IsBlankEdged(value) &&
           value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// A site name that can head an ini section of its own.
bool IsStorableName(const std::string& name) {
    // A ']' would close the section header early, and the site's values would then be looked up
    // under a different name.
    return !name.empty() && IsStorableValue(name) && name.find(']') == std::string::npos;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string ReadSiteListKey() {
    CRegistryKey registry;
    std::string key;
    // A key that cannot be read gives the built-in one, with which the list was written.
    static_cast<void>(registry.ReadString(RegistryHive::currentUser, kSettingsKeyPath,
                                          kSiteListKeyValueName, key, kDefaultSiteListKey));
    return key.empty() ? std::string(kDefaultSiteListKey) : key;
}

// Encoding and decoding both get their cipher here, so an empty key falls back to the built-in one
// in both directions alike.
CBlowfish CipherFor(const std::string& key) {
    CBlowfish cipher;
    const std::string bytes = key.empty() ? std::string(kDefaultSiteListKey) : key;
    cipher.SetKey(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return cipher;
}

// "SiteName<i>" with i written as the writer writes it: -1 for any other key.
long long SiteNameIndex(const std::string& key) {
    // sizeof counts the terminating NUL, so 1 is taken off to get the 8 characters of the prefix.
    const std::size_t prefix = sizeof(kKeySiteName) - 1;
    // Ten digits are enough for every int, and SiteCount is read as one; the limit also keeps
    // std::stoll below from overflowing. "SiteName12" gives 12, while "SiteName" and "SiteName007"
    // give -1.
    if (key.size() <= prefix || key.size() > prefix + 10 ||
        !platform::EqualsNoCaseAscii(key.substr(0, prefix), kKeySiteName)) {
        return -1;
    }
    const std::string digits = key.substr(prefix);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (digits.size() > 1 && digits.front() == '0')) {
        return -1;
    }
    return std::stoll(digits);
}

// The first site of the name (ASCII case ignored).
template <typename Sites>
auto Find(Sites& sites, const std::string& name) {
    return std::find_if(sites.begin(), sites.end(), [&](const SiteSettingsRecord& site) {
        return platform::EqualsNoCaseAscii(site.siteName, name);
    });
}

}  // namespace

// Returns an empty text for a site that can be stored, otherwise a message about the first field
// that cannot. SaveSite and RenameSite show it to the user, while SitesIn and IniOf only ask
// whether it is empty.
std::string UnstorableSiteText(const SiteSettingsRecord& site) {
    // An empty site name passes, because SaveSite accepts a record without a name as a request to
    // remove the site.
    if (!site.siteName.empty() && !IsStorableName(site.siteName)) {
        return std::string(kTextSiteNotStorableStart) + "site name \"" + site.siteName + "\"" +
               kTextSiteNameNotStorableEnd;
    }
    // The two passwords are not listed: they are written as hex digits, so whatever characters
    // they contain fit on an ini line.
    const std::pair<const char*, const std::string*> fields[] = {
        {"server name", &site.serverName},        {"server port", &site.serverPort},
        {"proxy server", &site.proxyServerName},  {"proxy port", &site.proxyPort},
        {"proxy user name", &site.proxyUserName}, {"database", &site.databaseAlias},
        {"project", &site.remoteProject},         {"user name", &site.userName},
    };
    for (const auto& [label, value] : fields) {
        if (!IsStorableValue(*value)) {
            return std::string(kTextSiteNotStorableStart) + label + kTextSiteValueNotStorableEnd;
        }
    }
    return {};
}

// The text is derived from the mode and is not stored itself. An unknown mode gives an empty text,
// which matches none of the named states.
std::string EncryptionStatusText(int mode) {
    switch (mode) {
        case 0:
            return kEncryptionStatusNone;
        case 1:
            return kEncryptionStatusBlowfish;
        case 2:
            return kEncryptionStatusSsl;
        default:
            return {};
    }
}

// True does not promise a settings file: when the host's source control folder does not exist,
// settingsFile stays empty and the result is still true. False means there is no app data folder
// or the plugin's own folder could not be made.
bool WorkOutSitePaths(const std::string& programPath, const std::string& appDataFolder,
                      CSitePaths& paths) {
    const std::string program = WithoutTrailingSlashes(programPath);
    // For "/opt/Host 8/host" the program folder is "/opt/Host 8" and the host folder name "Host
    // 8", which selects the branch below.
    const std::size_t slash = program.rfind('/');
    paths.hostProgramFolder = slash == std::string::npos
                                  ? std::string()
                                  : WithoutTrailingSlashes(program.substr(0, slash));
    const std::size_t nameStart = paths.hostProgramFolder.rfind('/');
    const std::string hostFolderName = nameStart == std::string::npos
                                           ? paths.hostProgramFolder
                                           : paths.hostProgramFolder.substr(nameStart + 1);

    const std::string appData = WithoutTrailingSlashes(appDataFolder);
    if (appData.empty()) {
        return false;
    }
    paths.tempFolder = appData + "/" + kMakerFolder + "/" + kProductFolder + "/temp";
    // A temp folder that cannot be used is not fatal; its path is cleared and the work goes on.
    if (!EnsurePluginFallbackTempFolder(paths.tempFolder)) {
        paths.tempFolder.clear();
    }

    std::string sourceControlFolder;
    // The first match wins, so the order matters: a folder named "Host 2004 v8" is treated as 2004
    // and never reaches the test for '8'.
    if (hostFolderName.find("2004") != std::string::npos) {
        paths.hostConfigFolder = appData + "/Macromedia/" + hostFolderName;
        sourceControlFolder = appData + "/Macromedia/Common/2004/SourceControl";
    } else if (hostFolderName.find('8') != std::string::npos) {
        paths.hostConfigFolder = appData + "/Macromedia/" + hostFolderName;
        sourceControlFolder = appData + "/Macromedia/Common/8/SourceControl";
    } else if (hostFolderName.find("CS3") != std::string::npos) {
        paths.hostConfigFolder = appData + "/Adobe/Dreamweaver 9";
        sourceControlFolder = appData + "/Adobe/Common/9/SourceControl";
    } else {
        // An unrecognised host gets no config folder, and the plugin folder goes directly under
        // the app data folder.
        sourceControlFolder = appData;
    }
    // The host's folder is never created here, just the plugin's folder inside it.
    if (FolderExists(sourceControlFolder)) {
        const std::string folder = sourceControlFolder + "/" + kPluginFolder;
        if (!platform::MakeFolderPath(folder, kPrivateFolderMode)) {
            return false;
        }
        paths.settingsFile = folder + "/" + kSettingsFileName;
    }
    return true;
}

std::string HostProgramPath() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no NUL and cuts a long path without an error, so a result that fills the whole
    // buffer is treated as cut off and rejected.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return {};
    }
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

// The path and the key must both be set before Load runs: the path leads to the file, and the key
// decodes the passwords in it.
CSiteSettingsStore::CSiteSettingsStore(std::string programPath)
    : m_programPath(programPath.empty() ? HostProgramPath() : std::move(programPath)),
      m_key(ReadSiteListKey()) {
    Load();
}

// Nothing may escape from here, because an exception leaving a destructor ends the process.
CSiteSettingsStore::~CSiteSettingsStore() {
    // Every change was saved when made, and a failure then was told.
    try {
        std::string message;
        static_cast<void>(Save(message));
    } catch (...) {
        // A list that cannot be written at the end stays as the last save left it.
    }
}

// Works the paths out afresh on each call, starting from an empty CSitePaths so that no earlier
// value lingers. ChangeSites and Save call it first, so a folder that has appeared or gone since
// then is noticed.
bool CSiteSettingsStore::GetSettingsPath() {
    CSitePaths paths;
    const bool usable = WorkOutSitePaths(m_programPath, platform::AppDataFolder(), paths);
    m_paths = paths;
    if (!usable) {
        m_paths.settingsFile.clear();
    }
    return usable;
}

void CSiteSettingsStore::Load() {
    if (!GetSettingsPath() || m_paths.settingsFile.empty()) {
        return;
    }
    // The menus are patched here and not in Reload, so it happens once per store and not on each
    // later read.
    PatchHostMenusOf(m_paths);
    Reload();
}

void CSiteSettingsStore::Reload() {
    if (m_paths.settingsFile.empty()) {
        return;
    }
    platform::CIniFile ini;
    // When the file cannot be loaded, m_sites keeps what it had instead of becoming empty.
    if (ini.Load(m_paths.settingsFile) == 0) {
        m_sites = WithOwnIncompleteSites(SitesIn(ini, m_key));
    }
}

std::vector<SiteSettingsRecord> CSiteSettingsStore::SitesIn(const platform::CIniFile& ini,
                                                            const std::string& passwordKey) {
    std::vector<SiteSettingsRecord> sites;
    // The entries 0 to SiteCount - 1 that have a name; a gap left by an incomplete site
    // is skipped, and a count far beyond the names present costs nothing.
    const long long count = ReadNumber(ini, kSectionSiteInfo, kKeySiteCount, 0);
    std::vector<long long> indices;
    for (const std::string& name : ini.GetKeyNames(kSectionSiteInfo)) {
        const long long index = SiteNameIndex(name);
        // With SiteCount 3 and the keys SiteName0, SiteName2 and SiteName7, the indices 0 and 2
        // are kept and 7 is dropped.
        if (index >= 0 && index < count) {
            indices.push_back(index);
        }
    }
    // Sorting restores list order and puts equal indices side by side, as std::unique needs.
    // "SiteName1" and "sitename1" both give 1 and must count once.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (const long long i : indices) {
        SiteSettingsRecord site;
        site.siteName = ReadText(ini, kSectionSiteInfo, (kKeySiteName + std::to_string(i)).c_str());
        // The first entry of a name counts, as the file's sections do.
        if (!IsStorableName(site.siteName) || Find(sites, site.siteName) != sites.end()) {
            continue;
        }
        const std::string& section = site.siteName;
        site.serverName = ReadText(ini, section, kKeyServerName);
        site.serverPort = ReadText(ini, section, kKeyServerPort);
        site.proxyType = ReadNumber(ini, section, kKeyProxyType, 0);
        site.proxyServerName = ReadText(ini, section, kKeyProxyServerName);
        site.proxyPort = ReadText(ini, section, kKeyProxyServerPort);
        site.proxyUserName = ReadText(ini, section, kKeyProxyUserName);
        // A stored password that cannot be decoded becomes empty; the site itself is still listed.
        site.proxyPassword =
            DecodePassword(ReadText(ini, section, kKeyProxyUserPassword), passwordKey);
        site.databaseAlias = ReadText(ini, section, kKeyDatabaseAlias);
        site.remoteProject = ReadText(ini, section, kKeyRemoteProject);
        site.userName = ReadText(ini, section, kKeyUserName);
        site.password = DecodePassword(ReadText(ini, section, kKeyUserPassword), passwordKey);
        // A missing entry counts as 1, so a site without this key keeps its stored password when
        // the file is next written.
        site.rememberPassword = ReadNumber(ini, section, kKeyRememberPassword, 1);
        site.encryptionMode = ReadNumber(ini, section, kKeyEncryptionMode, 0);
        site.encryptionStatus = EncryptionStatusText(site.encryptionMode);
        // A value the writer could not give back (a hand-edited file) makes no site.
        if (IsComplete(site) && UnstorableSiteText(site).empty()) {
            sites.push_back(site);
        }
    }
    return sites;
}

// A list just read from the file lacks the sites IniOf left out as incomplete, and taking it over
// as it is would lose them. A name the file already holds wins over the incomplete one in memory.
std::vector<SiteSettingsRecord> CSiteSettingsStore::WithOwnIncompleteSites(
    std::vector<SiteSettingsRecord> sites) const {
    for (std::size_t i = 0; i < m_sites.size(); ++i) {
        const SiteSettingsRecord& own = m_sites[i];
        if (!IsComplete(own) && Find(sites, own.siteName) == sites.end()) {
            // The site goes back to its old position, limited to the end of a shorter list. With
            // A, B, C in memory, B incomplete, and A, C in the file, B is inserted at 1 and the
            // order is A, B, C again.
            sites.insert(sites.begin() + static_cast<std::ptrdiff_t>(std::min(i, sites.size())),
                         own);
        }
    }
    return sites;
}

// Applies one change to the list and saves it. The callback returns false when it changed nothing,
// and the file is then not written; that still counts as success. On a real failure m_sites keeps
// its old contents and message says why.
bool CSiteSettingsStore::ChangeSites(
    const std::function<bool(std::vector<SiteSettingsRecord>&)>& change, std::string& message) {
    message.clear();
    GetSettingsPath();
    std::vector<SiteSettingsRecord> sites;
    if (m_paths.settingsFile.empty()) {
        // No file to share: the list lives in this store alone.
        sites = m_sites;
        // The result can be ignored here: it decides only whether a file is written.
        change(sites);
        m_sites = std::move(sites);
        return true;
    }
    // The change is made on what the file holds under its lock, so that another process's
    // change made since this store last looked is kept.
    const int error =
        platform::CIniFile::Update(m_paths.settingsFile, [&](platform::CIniFile& ini) {
            // The list is built inside the callback because the lock is held only there; a list
            // read earlier could already be out of date.
            sites = WithOwnIncompleteSites(SitesIn(ini, m_key));
            if (!change(sites)) {
                return false;
            }
            ini = IniOf(sites, m_key);
            return true;
        });
    // ECANCELED is let through because a callback that declines to write is no failure. The list
    // it read is still taken over below, so m_sites is up to date either way.
    if (error != 0 && error != ECANCELED) {
        message = "The site settings cannot be written to " + m_paths.settingsFile + ": " +
                  platform::SystemErrorText(error);
        return false;
    }
    m_sites = std::move(sites);
    return true;
}

std::string CSiteSettingsStore::Serialize() const {
    return IniOf(m_sites, m_key).Serialize();
}

platform::CIniFile CSiteSettingsStore::IniOf(const std::vector<SiteSettingsRecord>& sites,
                                             const std::string& passwordKey) {
    platform::CIniFile ini;
    // Only storable sites enter the list (and only those are written below), so every
    // value is one an ini line can hold.
    const auto put = [&ini](std::string_view section, std::string_view key,
                            std::string_view value) {
        static_cast<void>(ini.SetValue(section, key, value));
    };
    put(kSectionVersion, kKeyVersion, kVersionText);
    // The count covers the whole list, incomplete sites included, because the entries keep their
    // list positions as numbers. With three sites and the middle one incomplete, the file gets
    // SiteCount 3, SiteName0 and SiteName2, and SitesIn skips the gap.
    put(kSectionSiteInfo, kKeySiteCount, std::to_string(sites.size()));
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const SiteSettingsRecord& site = sites[i];
        // Only storable sites enter the list, so every value below is taken.
        if (!IsComplete(site) || !UnstorableSiteText(site).empty()) {
            continue;
        }
        const std::string& section = site.siteName;
        put(kSectionSiteInfo, kKeySiteName + std::to_string(i), site.siteName);
        put(section, kKeyServerName, site.serverName);
        put(section, kKeyServerPort, site.serverPort);
        put(section, kKeyProxyType, std::to_string(site.proxyType));
        put(section, kKeyProxyServerName, site.proxyServerName);
        put(section, kKeyProxyServerPort, site.proxyPort);
        put(section, kKeyProxyUserName, site.proxyUserName);
        put(section, kKeyProxyUserPassword, EncodePassword(site.proxyPassword, passwordKey));
        put(section, kKeyDatabaseAlias, site.databaseAlias);
        put(section, kKeyRemoteProject, site.remoteProject);
        put(section, kKeyUserName, site.userName);
        // A login password the user did not ask to remember is never written.
        put(section, kKeyUserPassword,
            site.rememberPassword != 0 ? EncodePassword(site.password, passwordKey)
                                       : std::string());
        put(section, kKeyRememberPassword, std::to_string(site.rememberPassword));
        put(section, kKeyEncryptionMode, std::to_string(site.encryptionMode));
    }
    return ini;
}

// Returns 0 or the system error number, and 0 too when there is no settings file.
int CSiteSettingsStore::Save(std::string& message) {
    message.clear();
    GetSettingsPath();
    if (m_paths.settingsFile.empty()) {
        return 0;
    }
    // The whole file is written afresh from what it holds: no section of the old file
    // survives, and no change of another process is undone.
    std::vector<SiteSettingsRecord> sites;
    const int error =
        platform::CIniFile::Update(m_paths.settingsFile, [&](platform::CIniFile& ini) {
            // Complete sites are taken from the file and not from m_sites, so this call does not
            // bring a new site into the file; ChangeSites does that.
            sites = WithOwnIncompleteSites(SitesIn(ini, m_key));
            ini = IniOf(sites, m_key);
            return true;
        });
    if (error != 0) {
        message = "The site settings cannot be written to " + m_paths.settingsFile + ": " +
                  platform::SystemErrorText(error);
        return error;
    }
    m_sites = std::move(sites);
    return 0;
}

void CSiteSettingsStore::FillConnectionInfo(SCSConnectionInfo& record) {
    if (record.siteName.empty()) {
        return;
    }
    // What the file holds now: another process may have stored the site meanwhile.
    Reload();
    // A site that is not found leaves the record as the caller passed it.
    const auto found = Find(m_sites, record.siteName);
    if (found != m_sites.end()) {
        // The cast limits the assignment to the stored part of the record; members that
        // SCSConnectionInfo adds are left alone. The site name is overwritten as well, with the
        // spelling in the store.
        static_cast<SiteSettingsRecord&>(record) = *found;
        record.proxyFromSettings = 0;
    }
}

// The old entry is looked up by siteName, but the new one is listed under record.siteName.
// Replacing means erasing and appending, so a saved site moves to the end of the list. An
// incomplete record is accepted but stays in memory.
bool CSiteSettingsStore::SaveSite(const std::string& siteName, const SiteSettingsRecord& record,
                                  std::string& message) {
    message = UnstorableSiteText(record);
    if (!message.empty()) {
        return false;
    }
    return ChangeSites(
        [&](std::vector<SiteSettingsRecord>& sites) {
            if (const auto found = Find(sites, siteName); found != sites.end()) {
                sites.erase(found);
            }
            if (!record.siteName.empty()) {
                sites.push_back(record);
            }
            return true;
        },
        message);
}

// An unknown name is no error: the callback returns false, nothing is written and the result is
// true.
bool CSiteSettingsStore::RemoveSite(const std::string& siteName, std::string& message) {
    return ChangeSites(
        [&](std::vector<SiteSettingsRecord>& sites) {
            const auto found = Find(sites, siteName);
            if (found == sites.end()) {
                return false;
            }
            sites.erase(found);
            return true;
        },
        message);
}

bool CSiteSettingsStore::RenameSite(const std::string& oldName, const std::string& newName,
                                    std::string& message) {
    message.clear();
    if (newName.empty()) {
        return true;
    }
    // Just the name is set in the probe. Its other fields are empty and so storable, which means a
    // message can come from the new name alone.
    SiteSettingsRecord probe;
    probe.siteName = newName;
    message = UnstorableSiteText(probe);
    if (!message.empty()) {
        // The site stays under its old name rather than being lost.
        return false;
    }
    return ChangeSites(
        [&](std::vector<SiteSettingsRecord>& sites) {
            const auto found = Find(sites, oldName);
            if (found == sites.end()) {
                return false;
            }
            // The copy must be made before the erase, which invalidates found.
            SiteSettingsRecord renamed = *found;
            renamed.siteName = newName;
            sites.erase(found);
            // The search runs after the old entry has gone, so changing "shop" to "Shop" does not
            // find the site itself. Another site that already has the new name is replaced, which
            // keeps names unique.
            if (const auto taken = Find(sites, newName); taken != sites.end()) {
                sites.erase(taken);
            }
            sites.push_back(std::move(renamed));
            return true;
        },
        message);
}

std::string CSiteSettingsStore::EncodePassword(const std::string& password,
                                               const std::string& key) {
    // The extra block when the size is an exact multiple ensures at least one NUL after the
    // password, and DecodePassword uses it as the end. Sizes 0 and 15 give 16 bytes, size 16 gives
    // 32.
    const std::size_t length = (password.size() / kPasswordBlock + 1) * kPasswordBlock;
    std::string bytes(length, '\0');
    std::memcpy(bytes.data(), password.data(), password.size());
    const CBlowfish cipher = CipherFor(key);
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    cipher.Encrypt(data, data, bytes.size());
    return CExplorerState::BytesToHex(bytes);
}

std::string CSiteSettingsStore::DecodePassword(const std::string& stored, const std::string& key) {
    // EncodePassword gives at least 32 hex digits and multiples of that, even for an empty
    // password. Text of another form gives an empty password instead of reaching the cipher.
    if (stored.empty() || stored.size() % (2 * kPasswordBlock) != 0 ||
        !std::all_of(stored.begin(), stored.end(), IsHexDigit)) {
        return {};
    }
    std::string upper = stored;
    // EncodePassword's digits pass through BytesToHex, but a hand-edited file may hold lower case
    // ones. Subtracting 32 turns 'a' (97) into 'A' (65); digits are left as they are.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    std::string bytes = CExplorerState::HexToBytes(upper);
    const CBlowfish cipher = CipherFor(key);
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    cipher.Decrypt(data, data, bytes.size());
    // The padding starts at the first NUL, so the password ends there. If there is none, find
    // gives npos and substr returns all the bytes.
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace qst
