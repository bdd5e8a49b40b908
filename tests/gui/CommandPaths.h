#pragma once

// The ways a user gives the explorer's main window a command, as the window tests take them:
// a menu item found by its text in the menu bar and clicked, a tool of the "Standard"
// toolbar clicked, a ribbon button clicked. Each runs the toolkit's enabling pass first, as
// the window does before the user can see the item, and refuses a grey one, which a click
// cannot reach. Shortcut keys are pressed with wxUIActionSimulator where a test needs them
// (PointerTest.cpp, CommandRoutingTest.cpp).

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/toolbar.h>

#include <optional>
#include <string>
#include <vector>

#include "explorer/shell/CommandArt.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/RibbonCommandBar.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst::test {

// The pane the user works in, as a click there makes it: the keyboard focus in the project
// tree or the file list, and the frame told at once (focus events may come later, and they
// then agree).
inline void WorkIn(CMainFrame& frame, bool fileList) {
    wxWindow* pane = fileList ? static_cast<wxWindow*>(frame.GetFileListCtrl())
                              : frame.GetProjectTreeView()->GetTreeCtrl();
    pane->SetFocus();
    frame.SetFileListActive(fileList);
}

// The menu bar's item whose text is the command's menu text, and the menu holding it.
inline wxMenuItem* FindMenuItemOf(wxFrame& frame, int command, wxMenu** holder = nullptr) {
    const CommandRow* info = FindCommand(command);
    wxMenuBar* bar = frame.GetMenuBar();
    if (info == nullptr || bar == nullptr) {
        return nullptr;
    }
    for (size_t index = 0; index < bar->GetMenuCount(); ++index) {
        wxMenu* menu = bar->GetMenu(index);
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (!item->IsSeparator() && item->GetItemLabel().utf8_string() == info->menuText) {
                if (holder != nullptr) {
                    *holder = menu;
                }
                return item;
            }
        }
    }
    return nullptr;
}

// Opens the item's menu (its enabling pass) and clicks the item; false when there is no
// such item or it is grey.
inline bool ChooseMenuItem(wxFrame& frame, int command) {
    wxMenu* menu = nullptr;
    wxMenuItem* item = FindMenuItemOf(frame, command, &menu);
    if (item == nullptr) {
        return false;
    }
    menu->UpdateUI(&frame);
    if (!item->IsEnabled()) {
        return false;
    }
    if (item->IsCheckable()) {
        item->Check(!item->IsChecked());
    }
    menu->SendEvent(item->GetId(), item->IsCheckable() ? int(item->IsChecked()) : -1);
    return true;
}

// The toolbar's tools in order, separators left out.
inline std::vector<const wxToolBarToolBase*> ToolbarTools(wxToolBar& toolbar) {
    std::vector<const wxToolBarToolBase*> tools;
    for (size_t position = 0; position < toolbar.GetToolsCount(); ++position) {
        const wxToolBarToolBase* tool = toolbar.GetToolByPos(static_cast<int>(position));
        if (tool != nullptr && !tool->IsSeparator()) {
            tools.push_back(tool);
        }
    }
    return tools;
}

// Clicks a tool as the toolbar does for a click on it; false when it is grey.
inline bool ClickTool(wxToolBar& toolbar, const wxToolBarToolBase& tool) {
    toolbar.UpdateWindowUI(wxUPDATE_UI_NONE);
    if (!tool.IsEnabled()) {
        return false;
    }
    const bool down = tool.CanBeToggled() ? !tool.IsToggled() : false;
    toolbar.OnLeftClick(tool.GetId(), down);
    return true;
}

// The "Standard" toolbar's tool whose text is the command's caption.
inline const wxToolBarToolBase* FindToolOf(CMainFrame& frame, int command) {
    wxToolBar* toolbar = frame.GetStandardToolbar();
    if (toolbar == nullptr) {
        return nullptr;
    }
    for (const wxToolBarToolBase* tool : ToolbarTools(*toolbar)) {
        if (tool->GetLabel().utf8_string() == CommandCaption(command)) {
            return tool;
        }
    }
    return nullptr;
}

// A ribbon button: the row it is in and its id.
struct RibbonButtonRef {
    wxRibbonPage* page = nullptr;
    wxRibbonPanel* panel = nullptr;
    CRibbonCommandBar* bar = nullptr;
    int id = 0;
};

// Every button of the ribbon, tab by tab, group by group, in order.
inline std::vector<RibbonButtonRef> RibbonButtons(wxRibbonBar& ribbon) {
    std::vector<RibbonButtonRef> buttons;
    for (size_t index = 0; index < ribbon.GetPageCount(); ++index) {
        wxRibbonPage* page = ribbon.GetPage(static_cast<int>(index));
        for (wxWindow* child : page->GetChildren()) {
            auto* panel = dynamic_cast<wxRibbonPanel*>(child);
            if (panel == nullptr) {
                continue;
            }
            for (wxWindow* inner : panel->GetChildren()) {
                auto* bar = dynamic_cast<CRibbonCommandBar*>(inner);
                if (bar == nullptr) {
                    continue;
                }
                for (size_t n = 0; n < bar->GetButtonCount(); ++n) {
                    buttons.push_back({page, panel, bar, bar->GetItemId(bar->GetItem(n))});
                }
            }
        }
    }
    return buttons;
}

// Shows the button's tab, runs its row's enabling pass and clicks it as the ribbon does for a
// click; false when it is grey.
inline bool ClickRibbonButton(wxRibbonBar& ribbon, const RibbonButtonRef& button) {
    ribbon.SetActivePage(button.page);
    static_cast<wxWindow*>(button.bar)->UpdateWindowUI(wxUPDATE_UI_NONE);
    if (!button.bar->IsButtonEnabled(button.id)) {
        return false;
    }
    wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, button.id, button.bar,
                                 button.bar->GetItemById(button.id));
    click.SetEventObject(button.bar);
    button.bar->ProcessWindowEvent(click);
    return true;
}

// The first ribbon button that carries the command.
inline std::optional<RibbonButtonRef> FindRibbonButtonOf(CMainFrame& frame, int command) {
    if (frame.GetRibbon() == nullptr) {
        return std::nullopt;
    }
    for (const RibbonButtonRef& button : RibbonButtons(*frame.GetRibbon())) {
        if (button.id == WxIdOfCommand(command)) {
            return button;
        }
    }
    return std::nullopt;
}

// Whether the command's menu item (in the classic presentation) or ribbon button can be
// clicked now, after the enabling pass.
inline bool CanChoose(CMainFrame& frame, int command) {
    if (frame.GetMenuBar() != nullptr) {
        wxMenu* menu = nullptr;
        wxMenuItem* item = FindMenuItemOf(frame, command, &menu);
        if (item == nullptr) {
            return false;
        }
        menu->UpdateUI(&frame);
        return item->IsEnabled();
    }
    const std::optional<RibbonButtonRef> button = FindRibbonButtonOf(frame, command);
    if (!button) {
        return false;
    }
    static_cast<wxWindow*>(button->bar)->UpdateWindowUI(wxUPDATE_UI_NONE);
    return button->bar->IsButtonEnabled(button->id);
}

// The command as the presentation offers it: its menu item in the classic one, its ribbon
// button in the ribbon. Fails the test when neither can be clicked.
inline void ChooseCommand(CMainFrame& frame, int command) {
    if (frame.GetMenuBar() != nullptr) {
        ASSERT_NE(FindMenuItemOf(frame, command), nullptr)
            << "no menu item for " << CommandCaption(command);
        ASSERT_TRUE(ChooseMenuItem(frame, command)) << CommandCaption(command) << " is grey";
        return;
    }
    const std::optional<RibbonButtonRef> button = FindRibbonButtonOf(frame, command);
    ASSERT_TRUE(button.has_value()) << "no ribbon button for " << CommandCaption(command);
    ASSERT_TRUE(ClickRibbonButton(*frame.GetRibbon(), *button))
        << CommandCaption(command) << " is grey";
}

}  // namespace qst::test
