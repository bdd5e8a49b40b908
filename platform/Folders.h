#pragma once

// Where the clients keep their files. The user's profile folder holds data such as the
// project-tree caches, the application-data folder holds settings, and the machine-wide
// folder holds what an installation records (install paths). Each follows the XDG base
// directory rules: an unset, empty or relative variable falls back to its default.

#include <sys/types.h>

#include <string>

namespace qst::platform {

// $HOME, else the home folder of the user's account, else "/".
std::string HomeFolder();
// $XDG_DATA_HOME, default ~/.local/share.
std::string UserProfileFolder();
// $XDG_CONFIG_HOME, default ~/.config.
std::string AppDataFolder();
// $QST_MACHINE_CONFIG, default /etc/xdg.
std::string MachineConfigFolder();

// Makes every missing folder along the path with the permission bits of mode (0700 for
// anything below the user's folders, which only the user should see); folders already
// there keep theirs. True when the whole path is a folder afterwards.
[[nodiscard]] bool MakeFolderPath(const std::string& path, mode_t mode);

}  // namespace qst::platform
