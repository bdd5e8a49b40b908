/*
 * Supplies the Customize sheet with its pages, its command lists and the shortcut texts, all
 * derived from the menu and accelerator tables of the command registry, so a change there shows up
 * here by itself. Toolbar visibility is kept apart from these as a small layout text that one
 * function writes and another reads back.
 */
#include "explorer/shell/rules/CustomizeSheet.h"

#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

// Written by ClassicBarsLayout and compared whole by ToolbarShownInLayout; a changed text would
// make layouts stored with this one read as shown.
constexpr char kToolbarHidden[] = "Standard=0";

}  // namespace

std::vector<CustomizePage> CustomizeSheetPages(bool ribbon) {
    if (ribbon) {
        return {CustomizePage::commands, CustomizePage::keyboard};
    }
    return {CustomizePage::commands, CustomizePage::toolbars, CustomizePage::keyboard};
}

const char* CustomizePageTitle(CustomizePage page) {
    switch (page) {
        case CustomizePage::commands:
            return "Commands";
        case CustomizePage::toolbars:
            return "Toolbars";
        case CustomizePage::keyboard:
            return "Keyboard";
    }
    // Reached only by a value outside the enumeration; the switch has no default, which lets a
    // compiler warn when a new page lacks a title.
    return "";
}

std::vector<CommandCategory> CommandCategories() {
    std::vector<CommandCategory> categories;
    for (const MenuInfo& menu : ClassicMenus()) {
        CommandCategory category;
        for (const char* c = menu.title; *c != '\0'; ++c) {
            // Each mark is dropped, so a title "&File" becomes "File".
            if (*c != '&') {
                category.name += *c;
            }
        }
        for (const int id : menu.entries) {
            // Separators and ids without a registry row are left out. A menu left with no commands
            // still gives a category, with an empty list.
            if (id != kSeparator && FindCommand(id) != nullptr) {
                category.commands.push_back(id);
            }
        }
        categories.push_back(std::move(category));
    }
    return categories;
}

std::string ShortcutKeysOf(int command) {
    for (const AcceleratorInfo& key : Accelerators()) {
        // The first accelerator row with a usable key wins; further keys of the same command are
        // not listed.
        if (key.command != command) {
            continue;
        }
        std::string text = key.ctrl ? "Ctrl+" : "";
        if (key.shift) {
            text += "Shift+";
        }
        switch (key.key) {
            case AcceleratorKey::letter:
                return text + key.letter;
            case AcceleratorKey::del:
                return text + "Del";
            case AcceleratorKey::f1:
                return text + "F1";
            case AcceleratorKey::f2:
                return text + "F2";
            case AcceleratorKey::f5:
                return text + "F5";
            case AcceleratorKey::none:
                // Leaves the switch but not the loop, so a row without a key is passed over and a
                // later row of the command can still give the text.
                break;
        }
    }
    return {};
}

std::string ClassicBarsLayout(bool toolbarShown) {
    return toolbarShown ? std::string() : std::string(kToolbarHidden);
}

bool ToolbarShownInLayout(const std::string& layout) {
    // Anything but the exact hidden text counts as shown, the empty layout included.
    return layout != kToolbarHidden;
}

}  // namespace qst
