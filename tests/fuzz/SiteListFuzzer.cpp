// The web tool's site list as another program, a hand edit or a damaged disk may leave it,
// and the changes the host's site calls make to it.
//
// Input: a count of changes (up to four), each a kind byte (save, remove, rename), a byte
// that picks a stored site's name or takes a new one, and the record's fields; then the
// file's bytes.
//
// Beyond not crashing: every site loaded is complete and its values are ones the file can
// hold; a change refused leaves the list as it was; after the changes a load of the saved
// file gives back every complete site of the list, in order, each value as it was (the
// login password only when it is remembered).

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "plugin/webtool/SiteSettings.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

// A host program in a folder whose name ties it to no host version: the list then lives
// straight in the application-data folder and no menus file is patched.
constexpr char kProgram[] = "/opt/fuzzhost/Host/host";

bool Complete(const SiteSettingsRecord& site) {
    return !site.siteName.empty() && !site.serverName.empty() && !site.serverPort.empty() &&
           !site.remoteProject.empty() && !site.userName.empty();
}

// The site as kept, or with reloaded set as a load of the saved file gives it back.
bool Same(const SiteSettingsRecord& saved, const SiteSettingsRecord& loaded, bool reloaded) {
    const std::string password =
        !reloaded || saved.rememberPassword != 0 ? saved.password : std::string();
    return saved.siteName == loaded.siteName && saved.serverName == loaded.serverName &&
           saved.serverPort == loaded.serverPort && saved.proxyType == loaded.proxyType &&
           saved.proxyServerName == loaded.proxyServerName && saved.proxyPort == loaded.proxyPort &&
           saved.proxyUserName == loaded.proxyUserName &&
           saved.proxyPassword == loaded.proxyPassword &&
           saved.databaseAlias == loaded.databaseAlias &&
           saved.remoteProject == loaded.remoteProject && saved.userName == loaded.userName &&
           password == loaded.password && saved.rememberPassword == loaded.rememberPassword &&
           saved.encryptionMode == loaded.encryptionMode;
}

// A password as the dialogs hand it over: a C string, so no zero byte inside.
std::string Password(qst::fuzz::CFuzzInput& input) {
    std::string text = input.TakeShortString(40);
    return text.substr(0, text.find('\0'));
}

std::string SiteName(qst::fuzz::CFuzzInput& input, const std::vector<SiteSettingsRecord>& sites) {
    const std::uint8_t pick = input.TakeByte();
    if (!sites.empty() && (pick & 1) != 0) {
        return sites[(pick >> 1) % sites.size()].siteName;
    }
    return input.TakeShortString(24);
}

SiteSettingsRecord Record(qst::fuzz::CFuzzInput& input) {
    SiteSettingsRecord site;
    site.serverName = input.TakeShortString(24);
    site.serverPort = input.TakeShortString(8);
    site.proxyType = static_cast<int>(input.TakeByte() % 5);
    site.proxyServerName = input.TakeShortString(24);
    site.proxyPort = input.TakeShortString(8);
    site.proxyUserName = input.TakeShortString(24);
    site.proxyPassword = Password(input);
    site.databaseAlias = input.TakeShortString(24);
    site.remoteProject = input.TakeShortString(24);
    site.userName = input.TakeShortString(24);
    site.password = Password(input);
    site.rememberPassword = input.TakeBool() ? 1 : 0;
    site.encryptionMode = static_cast<int>(input.TakeByte() % 3);
    site.encryptionStatus = EncryptionStatusText(site.encryptionMode);
    return site;
}

bool SameList(const std::vector<SiteSettingsRecord>& a, const std::vector<SiteSettingsRecord>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i], b[i], false)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    static const std::string file = [] {
        std::filesystem::create_directories(platform::AppDataFolder());
        CSitePaths paths;
        Require(WorkOutSitePaths(kProgram, platform::AppDataFolder(), paths));
        Require(!paths.settingsFile.empty());
        return paths.settingsFile;
    }();

    qst::fuzz::CFuzzInput input(data, size);
    const std::size_t changes = input.TakeIndex(5);
    // The changes are read after the load (a name may be a stored site's), so the file's
    // bytes come from the end: the last two bytes of the header give their length.
    const std::size_t fileLength = input.TakeUint16();
    std::string rest = input.TakeRest();
    const std::size_t cut = rest.size() > fileLength ? rest.size() - fileLength : 0;
    qst::fuzz::WriteDiskFile(file, std::string_view(rest).substr(cut));
    rest.resize(cut);
    qst::fuzz::CFuzzInput script(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

    CSiteSettingsStore store(kProgram);
    for (const SiteSettingsRecord& site : store.Sites()) {
        Require(Complete(site) && UnstorableSiteText(site).empty());
    }

    for (std::size_t i = 0; i < changes; ++i) {
        const std::vector<SiteSettingsRecord> before = store.Sites();
        std::string message;
        switch (script.TakeByte() % 3) {
            case 0: {
                // The host saves a site under its own name; an empty one only removes.
                const std::string name = SiteName(script, before);
                SiteSettingsRecord site = Record(script);
                site.siteName = name;
                if (!store.SaveSite(name, site, message)) {
                    Require(!message.empty() && SameList(store.Sites(), before));
                } else if (!site.siteName.empty()) {
                    Require(Same(site, store.Sites().back(), false));
                }
                break;
            }
            case 1:
                if (store.RemoveSite(SiteName(script, before), message)) {
                    Require(store.Sites().size() + 1 >= before.size());
                } else {
                    Require(!message.empty() && SameList(store.Sites(), before));
                }
                break;
            default: {
                const std::string oldName = SiteName(script, before);
                const std::string newName = script.TakeShortString(24);
                if (!store.RenameSite(oldName, newName, message)) {
                    Require(!message.empty() && SameList(store.Sites(), before));
                }
                break;
            }
        }
    }
    std::string saveMessage;
    Require(store.Save(saveMessage) == 0);

    std::vector<SiteSettingsRecord> expected;
    for (const SiteSettingsRecord& site : store.Sites()) {
        if (Complete(site)) {
            expected.push_back(site);
        }
    }
    const CSiteSettingsStore reloaded(kProgram);
    Require(reloaded.Sites().size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Require(Same(expected[i], reloaded.Sites()[i], true));
    }
    return 0;
}
