#pragma once

// What the Customize sheet of the main window shows and keeps: its pages for the presentation,
// the commands by the menu they sit in, each command's shortcut keys, and whether the
// "Standard" toolbar shows (kept in the classic presentation's command-bar layout).

#include <cstddef>
#include <string>
#include <vector>

namespace qst {

enum class CustomizePage { commands, toolbars, keyboard };

// The classic presentation's sheet: Commands, Toolbars, Keyboard; the ribbon has no toolbars.
std::vector<CustomizePage> CustomizeSheetPages(bool ribbon);
const char* CustomizePageTitle(CustomizePage page);

// A menu's commands under its title without the mnemonic mark.
struct CommandCategory {
    std::string name;
    std::vector<int> commands;
};
std::vector<CommandCategory> CommandCategories();

// The keys that run a command ("Ctrl+Shift+L", "Del"), empty when none.
std::string ShortcutKeysOf(int command);

// The classic command-bar layout: empty, or the toolbar said hidden.
std::string ClassicBarsLayout(bool toolbarShown);
bool ToolbarShownInLayout(const std::string& layout);

}  // namespace qst
