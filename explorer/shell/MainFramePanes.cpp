// The docking panes' own menu: a right click on a docked pane's caption offers Floating,
// Dockable, Auto Hide and Hide (PaneMenuEntries decides what shows). And the Customize sheet,
// whose Toolbars page shows or hides the "Standard" toolbar.

#include <wx/aui/framemanager.h>
// After the manager, which it needs declared.
#include <wx/aui/dockart.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

#include "client/foundation/ui/WxText.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/CustomizeSheet.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/FrameState.h"

namespace qst {

std::unique_ptr<wxAuiManager> CMainFrame::MakePaneManager(wxWindow& managed) {
    auto manager = std::make_unique<wxAuiManager>(&managed, wxAUI_MGR_DEFAULT);
    managed.Bind(wxEVT_RIGHT_DOWN, &CMainFrame::OnDockRightDown, this);
    return manager;
}

void CMainFrame::OnDockRightDown(wxMouseEvent& event) {
    // The caption is the strip the manager draws above a docked pane's window.
    const int caption = m_panes->GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
    for (const char* name : {kProjectTreePaneName, kOutputPaneName}) {
        const wxAuiPaneInfo& pane = m_panes->GetPane(name);
        if (!pane.IsOk() || !pane.IsShown() || pane.IsFloating()) {
            continue;
        }
        const wxRect window = pane.window->GetRect();
        const wxRect strip(window.GetLeft(), window.GetTop() - caption - 1, window.GetWidth(),
                           caption + 1);
        if (strip.Contains(event.GetPosition())) {
            ShowPaneMenu(name, *m_dock, event.GetPosition());
            return;
        }
    }
    event.Skip();
}

void CMainFrame::ShowPaneMenu(const wxString& paneName, wxWindow& over, const wxPoint& at) {
    wxAuiPaneInfo& pane = m_panes->GetPane(paneName);
    if (!pane.IsOk()) {
        return;
    }
    PaneMenuFacts facts;
    facts.projectTree = paneName == kProjectTreePaneName;
    facts.floating = pane.IsFloating();
    facts.noDocking = !pane.IsDockable();
    // The docking manager cannot fold a pane to its caption at a frame's edge.
    facts.canAutoHide = false;

    wxMenu menu;
    for (const PaneMenuEntry& entry : PaneMenuEntries(facts)) {
        wxMenuItem* item = menu.AppendCheckItem(WxIdOfCommand(entry.command), WxText(entry.text));
        item->Check(entry.checked);
        item->Enable(entry.enabled);
    }
    const int chosen = ChooseFromMenu(menu, over, at);
    const wxMenuItem* item = chosen > 0 ? menu.FindItem(chosen) : nullptr;
    if (item == nullptr || !item->IsEnabled()) {
        return;
    }
    const PaneMenuAction action = PaneMenuActionOf(CommandOfWxId(chosen), facts);
    if (action.floatPane) {
        pane.Float();
    }
    if (action.noDocking) {
        pane.Dockable(!*action.noDocking);
    }
    if (action.hide) {
        pane.Hide();
    }
    m_panes->Update();
}

int CMainFrame::ChooseFromMenu(wxMenu& menu, wxWindow& over, const wxPoint& at) {
    return m_seams.popupMenuChooser ? m_seams.popupMenuChooser(menu)
                                    : over.GetPopupMenuSelectionFromUser(menu, at);
}

void CMainFrame::ShowCustomizeSheet(std::size_t firstPage) {
    std::function<void(bool)> showToolbar;
    if (m_toolbar != nullptr) {
        showToolbar = [this](bool shown) { ShowStandardToolbar(shown); };
    }
    CCustomizeSheet sheet(this, firstPage, m_toolbar != nullptr && m_toolbar->IsShown(),
                          std::move(showToolbar));
    sheet.ShowModal();
}

void CMainFrame::ShowStandardToolbar(bool shown) {
    if (m_toolbar == nullptr || m_toolbar->IsShown() == shown) {
        return;
    }
    m_toolbar->Show(shown);
    // The frame gives the toolbar's place back to its client area, or takes it again.
    SendSizeEvent();
}

}  // namespace qst
