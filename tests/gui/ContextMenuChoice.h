#pragma once

// An entry of one of the explorer's context menus chosen as the user chooses it: the menu the
// view opens for its selection, the entry found by its label, and what the view does with the
// chosen entry.

#include <wx/menu.h>

#include <memory>
#include <string>

#include "explorer/shell/CommandArt.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/ProjectTreeView.h"

namespace qst::test {

// False when the menu has no such entry or shows it greyed.
template <typename View>
bool ChooseFromContextMenu(View& view, const std::string& label) {
    const std::unique_ptr<wxMenu> menu = view.BuildContextMenu();
    if (!menu) {
        return false;
    }
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (!item->IsSeparator() && item->GetItemLabelText().utf8_string() == label) {
            if (!item->IsEnabled()) {
                return false;
            }
            view.RunContextEntry(CommandOfWxId(item->GetId()));
            return true;
        }
    }
    return false;
}

inline bool ChooseFromFileListMenu(CMainFrame& frame, const std::string& label) {
    return ChooseFromContextMenu(*frame.GetListFormView(), label);
}

inline bool ChooseFromProjectTreeMenu(CMainFrame& frame, const std::string& label) {
    return ChooseFromContextMenu(*frame.GetProjectTreeView()->GetTreeCtrl(), label);
}

}  // namespace qst::test
