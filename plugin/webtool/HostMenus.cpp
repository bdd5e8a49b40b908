/*
 * Adds the plug-in's two menus to the user's copy of the host's menus file. PatchHostMenusOf makes
 * sure that copy exists and hands it to PatchHostMenus, which looks for the markers, reads the
 * file and writes back the text built by InsertPluginMenus. A pair of flags, one for each menu,
 * runs through these steps and keeps a menu that is already present from being inserted again. The
 * file is treated as lines of text, not parsed as XML, so a marker or an anchor counts only when
 * it stands within a single line.
 */
#include "plugin/webtool/HostMenus.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "client/foundation/LocalCache.h"
#include "platform/DiskFile.h"
#include "platform/Folders.h"
#include "plugin/webtool/SiteSettings.h"

namespace qst {
namespace {

// A menus file is a few hundred kilobytes; anything far larger is not one.
constexpr std::size_t kMaxMenusFileSize = 32 * 1024 * 1024;
// Folders are created with access for their owner only.
constexpr mode_t kFolderMode = 0700;

bool Contains(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}

// On false the contents of bytes must not be used, since the buffer is sized before the read. An
// empty file counts as read.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // A failed tellg gives -1, so the sign is tested before the cast, which would otherwise turn
    // it into a huge size.
    if (size < 0 || static_cast<std::size_t>(size) > kMaxMenusFileSize) {
        return false;
    }
    file.seekg(0, std::ios::beg);
    bytes.assign(static_cast<std::size_t>(size), '\0');
    return static_cast<bool>(file.read(bytes.data(), size)) || size == 0;
}

// The file at path is replaced only by Commit; an earlier failure abandons the new data and leaves
// the old file alone.
bool WriteBeside(const std::string& path, const std::string& bytes) {
    platform::CAtomicFileWriter writer;
    if (writer.Begin(path) != 0 || writer.File().Write(bytes.data(), bytes.size()) != 0) {
        writer.Abort();
        return false;
    }
    return writer.Commit() == 0;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

// The flags are only ever raised, so the caller must set them to 0 first.
void HostMenusHavePluginEntries(const std::string& path, int& mainEntry, int& contextEntry) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (Contains(line, kMainMenuMarker)) {
            mainEntry = 1;
        }
        if (Contains(line, kContextMenuMarker)) {
            contextEntry = 1;
        }
    }
}

std::string InsertPluginMenus(std::string_view text, int& mainEntry, int& contextEntry) {
    std::string out;
    // Both sizeof values include a terminating null, which leaves room for the newline that an
    // unfinished last line gains, so the text never outgrows the reservation.
    out.reserve(text.size() + sizeof kMainMenuBlock + sizeof kContextMenuBlock);
    bool inMainMenuBar = false;
    bool inContextMenuBar = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text and gets one on output: "a\nb"
        // becomes "a\nb\n", while "a\n" stays the same.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Once both menus are present the remaining lines are copied without being searched.
        if (mainEntry == 0 || contextEntry == 0) {
            if (Contains(line, "DWRemoteSiteFilesContext") && Contains(line, "<menubar")) {
                inContextMenuBar = true;
            }
            if (Contains(line, "DWMainWindow") && Contains(line, "<menubar")) {
                inMainMenuBar = true;
            }
            // "<menu" is also the start of "<menuitem", so items are excluded; otherwise an item
            // whose id contains the anchor text could draw the block into the middle of a menu.
            const bool opensMenu = Contains(line, "<menu") && !Contains(line, "<menuitem");
            if (inContextMenuBar && contextEntry == 0 && opensMenu &&
                Contains(line, "DWContext_RemoteSite_Cloaking")) {
                out += kContextMenuBlock;
                contextEntry = 1;
            }
            // The block goes out before the anchor line, which is appended below. Raising the flag
            // limits it to the first anchor found after the menu bar's opening line.
            if (inMainMenuBar && mainEntry == 0 && opensMenu && Contains(line, "DWMenu_Window")) {
                out += kMainMenuBlock;
                mainEntry = 1;
            }
        }
        out.append(line);
        out += '\n';
    }
    return out;
}

// Success means that the file was written or needed no change. A missing anchor does not make it
// fail, because the flags are not examined after the insertion.
int PatchHostMenus(const std::string& path) {
    int mainEntry = 0;
    int contextEntry = 0;
    HostMenusHavePluginEntries(path, mainEntry, contextEntry);
    if (mainEntry != 0 && contextEntry != 0) {
        return 1;
    }
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        return 0;
    }
    return WriteBeside(path, InsertPluginMenus(bytes, mainEntry, contextEntry)) ? 1 : 0;
}

void PatchHostMenusOf(const CSitePaths& paths) {
    if (paths.hostConfigFolder.empty() || paths.hostProgramFolder.empty()) {
        return;
    }
    const std::string installed = paths.hostProgramFolder + "/Configuration/Menus/menus.xml";
    const std::string folder = paths.hostConfigFolder + "/Configuration/Menus";
    // A folder that cannot be made is found missing below, and the menus stay the host's.
    static_cast<void>(platform::MakeFolderPath(folder, kFolderMode));
    if (!FolderExists(folder) || !Exists(installed)) {
        return;
    }
    const std::string own = folder + "/menus.xml";
    // An existing user file is never replaced by the installed one, so changes made to it survive.
    // If the copy fails, there is nothing to patch.
    if (!Exists(own)) {
        std::string bytes;
        if (!ReadWholeFile(installed, bytes) || !WriteBeside(own, bytes)) {
            return;
        }
    }
    // A menus file that cannot be patched leaves the host's menus as they were.
    static_cast<void>(PatchHostMenus(own));
}

}  // namespace qst
