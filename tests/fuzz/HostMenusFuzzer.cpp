// The host's menus file as the host installs it, a user edits it or a damaged disk leaves
// it, patched with the plug-in's two menus.
//
// Input: the file's bytes.
//
// Beyond not crashing: a second patch changes nothing; a menu is inserted only when its
// marker was missing, and taking the inserted blocks out again gives the input back (each
// line then ending with a line feed); a file that had both menus is not touched.

#include <string>

#include "plugin/webtool/HostMenus.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

// Takes the block out once; false when it is not there.
bool TakeOut(std::string& text, const char* block) {
    const std::size_t found = text.find(block);
    if (found == std::string::npos) {
        return false;
    }
    text.erase(found, std::string(block).size());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    static const std::string path = qst::fuzz::PrivatePath("menus.xml");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qst::fuzz::WriteDiskFile(path, bytes);

    int mainBefore = 0;
    int contextBefore = 0;
    HostMenusHavePluginEntries(path, mainBefore, contextBefore);
    Require(PatchHostMenus(path) == 1);
    const std::string once = qst::fuzz::ReadDiskFile(path);
    if (mainBefore != 0 && contextBefore != 0) {
        Require(once == bytes);
        return 0;
    }

    Require(PatchHostMenus(path) == 1);
    Require(qst::fuzz::ReadDiskFile(path) == once);

    int mainAfter = 0;
    int contextAfter = 0;
    HostMenusHavePluginEntries(path, mainAfter, contextAfter);
    std::string back = once;
    if (mainBefore == 0 && mainAfter != 0) {
        Require(TakeOut(back, kMainMenuBlock));
    }
    if (contextBefore == 0 && contextAfter != 0) {
        Require(TakeOut(back, kContextMenuBlock));
    }
    const bool lineEnded = bytes.empty() || bytes.back() == '\n';
    Require(back == (lineEnded ? bytes : bytes + "\n"));
    return 0;
}
