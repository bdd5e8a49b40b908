#pragma once

// A command of Seamwright's main window chosen as a user clicks it: the menu bar's item that
// carries the command's menu id, after the enabling pass its menu runs when it opens, or for
// a command only the toolbar holds, its tool after the toolbar's enabling pass. A grey item
// or tool cannot be clicked, so it is refused.

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include "difftool/app/FrameCommands.h"
#include "difftool/app/MainFrame.h"

namespace qst::test {

// False when neither a menu item nor a tool carries the command, or it is grey.
inline bool ChooseMenuCommand(difftool::CMainFrame& frame, int command) {
    wxMenuBar* bar = frame.GetMenuBar();
    const int id = difftool::WxIdOfFrameCommand(command);
    wxMenu* menu = nullptr;
    wxMenuItem* item = bar != nullptr && id != 0 ? bar->FindItem(id, &menu) : nullptr;
    if (item == nullptr) {
        wxToolBar* toolbar = frame.Toolbar();
        const wxToolBarToolBase* tool =
            toolbar != nullptr && id != 0 ? toolbar->FindById(id) : nullptr;
        if (tool == nullptr) {
            ADD_FAILURE() << "no menu item or tool for command " << command;
            return false;
        }
        toolbar->UpdateWindowUI(wxUPDATE_UI_NONE);
        if (!tool->IsEnabled()) {
            return false;
        }
        toolbar->OnLeftClick(id, false);
        return true;
    }
    menu->UpdateUI(&frame);
    if (!item->IsEnabled()) {
        return false;
    }
    int checked = -1;
    if (item->IsCheckable()) {
        item->Check(!item->IsChecked());
        checked = item->IsChecked() ? 1 : 0;
    }
    menu->SendEvent(id, checked);
    return true;
}

}  // namespace qst::test
