#pragma once

// The main window's command bars, a part the frame owns: the classic menus and "Standard"
// toolbar, or the ribbon, both built from the command tables, and the Customize sheet that
// shows or hides the toolbar. The frame routes what they send (BindCommands).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class wxFrame;
class wxRibbonBar;
class wxRibbonPage;
class wxToolBar;
class wxWindow;

namespace qst {

class CRibbonCommandBar;

class CFrameBars final {
public:
    // The bars go on `frame`, whose update-UI events enable the ribbon's buttons too.
    explicit CFrameBars(wxFrame& frame) : m_frame(frame) {}

    // The menu bar and the toolbar, shown or not as the saved layout says.
    void CreateClassic(bool toolbarShown);
    // The ribbon at the top of `parent`, its Home tab in view.
    void CreateRibbon(wxWindow& parent);
    wxRibbonBar* Ribbon() const { return m_ribbon; }
    wxToolBar* Toolbar() const { return m_toolbar; }

    // The ribbon tab in view takes the enabling: the toolkit's idle pass leaves its buttons
    // alone.
    void UpdateRibbonButtons();
    // The bars' layout to save: the ribbon's tab in view, or whether the toolbar shows.
    std::string LayoutToSave() const;
    void ShowCustomizeSheet(std::size_t firstPage);

private:
    void ShowStandardToolbar(bool shown);

    wxFrame& m_frame;
    wxRibbonBar* m_ribbon = nullptr;
    // Every row of ribbon buttons and its tab.
    std::vector<std::pair<wxRibbonPage*, CRibbonCommandBar*>> m_ribbonBars;
    wxToolBar* m_toolbar = nullptr;
};

}  // namespace qst
