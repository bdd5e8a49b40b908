#pragma once

// An entry of the explorer's file list menu chosen as the user chooses it: the menu the list
// opens for its selection, the entry found by its label, and what the list does with the
// chosen entry.

#include <wx/menu.h>

#include <memory>
#include <string>

#include "explorer/shell/CommandArt.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"

namespace qst::test {

// False when the menu has no such entry or shows it greyed.
inline bool ChooseFromFileListMenu(CMainFrame& frame, const std::string& label) {
    CListFormView* view = frame.GetListFormView();
    const std::unique_ptr<wxMenu> menu = view->BuildContextMenu();
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (!item->IsSeparator() && item->GetItemLabelText().utf8_string() == label) {
            if (!item->IsEnabled()) {
                return false;
            }
            view->RunContextEntry(CommandOfWxId(item->GetId()));
            return true;
        }
    }
    return false;
}

}  // namespace qst::test
