#pragma once

// The main window's Customize sheet: its commands by menu, whether the "Standard" toolbar
// shows (classic presentation), and the shortcut keys (CustomizeSheet rules).

#include <wx/dialog.h>

#include <cstddef>
#include <functional>

#include "client/foundation/ui/DialogBase.h"

class wxCheckListBox;
class wxListBox;
class wxListCtrl;
class wxNotebook;
class wxStaticText;

namespace qst {

class CCustomizeSheet final : public CDialogBase {
public:
    // showToolbar is empty in the ribbon presentation, which has no Toolbars page; otherwise
    // it shows or hides the toolbar at once.
    CCustomizeSheet(wxWindow* parent, std::size_t firstPage, bool toolbarShown,
                    std::function<void(bool shown)> showToolbar);

    wxNotebook* Pages() const { return m_pages; }
    wxListBox* Categories() const { return m_categories; }
    wxListBox* Commands() const { return m_commands; }
    wxCheckListBox* Toolbars() const { return m_toolbars; }
    wxListCtrl* Keys() const { return m_keys; }

private:
    wxWindow* MakeCommandsPage();
    wxWindow* MakeToolbarsPage(bool toolbarShown);
    wxWindow* MakeKeyboardPage();
    void ShowCategory(int index);
    void ShowDescription();

    wxNotebook* m_pages = nullptr;
    wxListBox* m_categories = nullptr;
    wxListBox* m_commands = nullptr;
    wxStaticText* m_description = nullptr;
    wxCheckListBox* m_toolbars = nullptr;
    wxListCtrl* m_keys = nullptr;
    std::function<void(bool)> m_showToolbar;
};

}  // namespace qst
