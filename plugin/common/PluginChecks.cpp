/*
 * Checks and locates what the plug-ins need on the local machine: a temp folder that can be
 * written to, an acceptable project name and the installed program files. The temp folder is the
 * configured one if it passes a write probe, otherwise one under the application data folder.
 * Program files are looked for in the stored install path first, then beside the library whose
 * path SetPluginLibraryPath has stored, so that call must come before a search that relies on it.
 * Failure is reported as false or an empty text.
 */
#include "plugin/common/PluginChecks.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/LocalCache.h"
#include "client/foundation/MessageBoxPrompt.h"
#include "client/foundation/RegistryKey.h"
#include "client/foundation/StatusCodes.h"
#include "platform/Folders.h"

namespace qst {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kForbiddenProjectCharacters = "%$\\/:;*?\"<>|";
constexpr mode_t kProbeFolderMode = 0700;
constexpr mode_t kPrivateFolderMode = 0700;

// Puts exactly one slash between the parts when the folder ends in at most one: "/tmp" and "/tmp/"
// with "x" both give "/tmp/x". An empty folder gives "/x".
std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// lstat does not follow links, so a link whose target is gone still counts as present and is not
// mistaken for a missing folder that could be made.
bool PathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Whether a configured temp folder can serve: made when missing, else probed for writing.
// Only absolute folders count, as the process's private temp folder is made only in one.
bool IsUsableTempFolder(const std::string& folder) {
    // front() needs at least one character; the caller tests for an empty setting first.
    if (folder.front() != '/') {
        return false;
    }
    if (!PathExists(folder)) {
        return EnsureFolderPathAnyLength(folder);
    }
    if (!FolderExists(folder)) {
        return false;
    }
    const std::string probe = JoinPath(folder, kPluginTempProbeFolderName);
    if (mkdir(probe.c_str(), kProbeFolderMode) != 0) {
        return false;
    }
    // The probe must go again at once: mkdir fails on a name that exists, so one left behind would
    // make the next check refuse this folder.
    rmdir(probe.c_str());
    return true;
}

std::string ReadInstallPath(const char* valueName) {
    CRegistryKey registry;
    std::string value;
    // No install path stored gives the empty text, which callers take as none.
    static_cast<void>(
        registry.ReadString(RegistryHive::localMachine, kInstallPathKey, valueName, value, ""));
    return value;
}

}  // namespace

// Removes every trailing CR and LF, not just one pair: "a\r\n\n" becomes "a". Breaks inside the
// text stay.
std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

bool EnsureFolderPathAnyLength(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ignored;
    // The error code only keeps this overload from throwing; whether the folder exists afterwards
    // decides the result.
    std::filesystem::create_directories(path, ignored);
    return FolderExists(path);
}

bool GetAppDataPath(std::string& path) {
    path = platform::AppDataFolder();
    return !path.empty();
}

std::string PluginFallbackTempFolder() {
    std::string appData;
    if (!GetAppDataPath(appData)) {
        return {};
    }
    return JoinPath(appData, "Orvanta/Orvanta Quillstone for VSS/temp");
}

bool EnsurePluginFallbackTempFolder(const std::string& folder) {
    return platform::MakeFolderPath(folder, kPrivateFolderMode);
}

bool ValidateTempFolderAnyLength(std::string& folder, IMessageBoxPrompt* prompt) {
    // Cleared first, so that a caller who gets false also gets an empty folder.
    folder.clear();
    // A damaged store reads as the defaults.
    const CClientSettings settings = CClientSettings::Loaded();
    const std::string configured = settings.GetTempDirectory();
    if (!configured.empty() && IsUsableTempFolder(configured)) {
        folder = configured;
        return true;
    }

    const std::string fallback = PluginFallbackTempFolder();
    if (fallback.empty()) {
        return false;
    }
    if (!PathExists(fallback)) {
        if (!EnsurePluginFallbackTempFolder(fallback)) {
            return false;
        }
    } else if (!FolderExists(fallback)) {
        return false;
    }
    folder = fallback;
    // The notice is shown only when a configured folder was passed over; with no setting, or
    // without a prompt, the fallback is used silently.
    if (!configured.empty() && prompt != nullptr) {
        prompt->ShowMessageBox("The folder " + configured +
                                   " for temp files specified in options is not available.\n"
                                   "The system uses " +
                                   fallback + " as the temp folder.",
                               MessageBoxIcon::information, MessageBoxButtons::ok);
    }
    return true;
}

// The name is taken by value because it is trimmed here; the caller's copy keeps its blanks. The
// message is set on every path, to the completed text on success.
bool ValidateSccProjectName(std::string name, std::string& message) {
    const std::size_t first = name.find_first_not_of(kBlanks);
    // For "  ab " first is 2 and the last non-blank is at 3, so 3 - 2 + 1 = 2 characters are kept.
    // A name of blanks alone becomes empty and is refused below.
    name = first == std::string::npos
               ? std::string()
               : name.substr(first, name.find_last_not_of(kBlanks) - first + 1);
    if (name.empty()) {
        message = kTextInvalidSccProjectName;
        return false;
    }
    // "app." is refused by this test, while "app.." passes it; a leading dot is refused
    // separately.
    const bool endsWithSingleDot =
        name.back() == '.' && !(name.size() >= 2 && name[name.size() - 2] == '.');
    // A control character would end up inside a server path and the records that carry it.
    const bool hasControl = std::any_of(name.begin(), name.end(), [](char c) {
        // char may be signed, and a byte of a UTF-8 letter would then be negative and compare as
        // below 0x20. The cast keeps such names valid.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (name.front() == '.' || endsWithSingleDot || hasControl) {
        message = kTextInvalidSccProjectName + name;
        return false;
    }
    // The slash is in the set, so a name is a single path component: "a/b" is refused.
    if (name.find_first_of(kForbiddenProjectCharacters) != std::string::npos) {
        message = kTextInvalidProjectCharacter;
        return false;
    }
    message = kTextCompleted;
    return true;
}

std::string ReadExplorerInstallPath() {
    return ReadInstallPath(kExplorerInstallPathValue);
}

namespace {
// Empty until SetPluginLibraryPath is called; FindExplorerInstallFile then searches the stored
// install path alone.
std::string g_pluginLibraryPath;
}  // namespace

void SetPluginLibraryPath(std::string path) {
    g_pluginLibraryPath = std::move(path);
}

std::string LoadedFileOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    // Made absolute without following links: "<prefix>/lib" is where the host found it.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
    return error ? std::string() : path.lexically_normal().string();
}

std::string FindExplorerInstallFile(const std::string& name) {
    std::vector<std::filesystem::path> folders;
    std::string configured = ReadExplorerInstallPath();
    // Drops trailing slashes but keeps a lone "/", which is the root folder.
    while (configured.size() > 1 && configured.back() == '/') {
        configured.pop_back();
    }
    if (!configured.empty()) {
        folders.emplace_back(configured);
    }
    if (!g_pluginLibraryPath.empty()) {
        // A library at "/opt/q/lib/x.so" gives "/opt/q/bin" first and then "/opt/q/lib". The order
        // matters, as the first folder that holds the file wins.
        const std::filesystem::path libraryFolder =
            std::filesystem::path(g_pluginLibraryPath).parent_path();
        folders.push_back(libraryFolder.parent_path() / "bin");
        folders.push_back(libraryFolder);
    }
    for (const std::filesystem::path& folder : folders) {
        const std::string path = JoinPath(folder.string(), name);
        struct stat info {};
        // stat follows links, so a link to a regular file is accepted, while a folder of the same
        // name is passed over.
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            return path;
        }
    }
    return {};
}

std::string ReadCacheServerInstallPath() {
    return ReadInstallPath(kCacheServerInstallPathValue);
}

std::string ReadServerInstallPath() {
    return ReadInstallPath(kServerInstallPathValue);
}

}  // namespace qst
