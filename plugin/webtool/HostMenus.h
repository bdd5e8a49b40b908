#pragma once

// The two menus of the plug-in's extra features in the host's menus file: one in the main
// window's menu bar (before its Window menu) and one in the context menu of the remote
// site's files (before its Cloaking menu). At start the plug-in copies the host's
// installed menus file to the user's configuration folder when the user has none, and
// inserts the menus there when they are missing. A menu whose anchor line is not found is
// not inserted; the next start tries again. The file is rewritten beside itself and
// renamed over the old one.

#include <string>
#include <string_view>

namespace qst {

struct CSitePaths;

inline constexpr char kMainMenuMarker[] = "DWMenu_MainSite_Site_SourceControl";
inline constexpr char kContextMenuMarker[] = "DWContext_RemoteSite_SourceControl";
inline constexpr char kMainMenuBlock[] =
    "\n\t<menu name=\"SourceControl\" id=\"DWMenu_MainSite_Site_SourceControl\">\n\t\t<menuitem "
    "dynamic name=\"None\"file=\"Menus/MM/File_SCSItems.htm\" "
    "id=\"DWMenu_MainSite_Site_NewFeatures_Default\">\n\t</menu>\n";
inline constexpr char kContextMenuBlock[] =
    "\n\t\t<menu name=\"Source Control\" "
    "id=\"DWContext_RemoteSite_SourceControl\">\n\t\t\t<menuitem "
    "dynamic name=\"None\"file=\"Menus/MM/File_SCSItems.htm\" "
    "id=\"DWContext_RemoteSite_NewFeatures_Default\">\n\t\t</menu>\n\t\t<separator />\n";

// Sets each flag to 1 when the file holds that menu's marker; flags not found stay as
// they were (also when the file cannot be read).
void HostMenusHavePluginEntries(const std::string& path, int& mainEntry, int& contextEntry);
// The text with the missing menus inserted before their anchor lines; every line ends
// with "\n" afterwards (a carriage return before it stays part of the line). The flags say
// which menus are present, before and after.
std::string InsertPluginMenus(std::string_view text, int& mainEntry, int& contextEntry);
// Non-zero when the file holds both menus (it is then not touched) or was patched; 0 when
// it could not be read or written.
[[nodiscard]] int PatchHostMenus(const std::string& path);
// The user's menus file for the host's folders (copied from the installed one when
// missing) and its patch; nothing when the host's configuration folder is unknown.
void PatchHostMenusOf(const CSitePaths& paths);

}  // namespace qst
