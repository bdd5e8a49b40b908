#pragma once

// The main window's command bars, a part the frame owns: the style they show (classic menus
// or the ribbon, its colour theme, the layout direction), the classic menus and "Standard"
// toolbar, or the ribbon, both built from the command tables, and the Customize sheet that
// shows or hides the toolbar. The frame routes what they send (BindCommands).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "explorer/shell/rules/FrameStyle.h"

class wxFrame;
class wxRibbonBar;
class wxRibbonPage;
class wxToolBar;
class wxWindow;

namespace qst {

class CFrameProfile;
class CRibbonCommandBar;

// What the frame remembers could not be written: the user learns why, as the choice will not
// outlast this run.
void ShowSaveFailure(wxWindow* owner, const std::string& message);
// The explorer state's failure text for a layout the frame's profile could not store.
std::string LayoutSaveFailure(const std::string& error);

class CFrameBars final {
public:
    // The bars go on `frame`, whose update-UI events enable the ribbon's buttons too.
    explicit CFrameBars(wxFrame& frame) : m_frame(frame) {}

    // The style of the settings; on the first run (no bar layout saved) the user chooses
    // classic menus or the ribbon, and the choice is written at once.
    void ChooseStyle(const CFrameProfile& profile);
    const FrameStyle& Style() const { return m_style; }
    // The presentation the window is built with (a switch waits for the next start).
    bool UsesRibbon() const { return m_usesRibbon; }
    // A style, a colour theme or the layout direction command.
    void ApplyStyle(int command);
    // Whether a style, colour theme or layout direction command shows checked.
    bool IsStyleChecked(int command) const;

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
    void OnStyle(int command);
    void OnStyleColour(int command);
    void OnRightToLeft();

    wxFrame& m_frame;
    FrameStyle m_style;
    bool m_usesRibbon = false;
    wxRibbonBar* m_ribbon = nullptr;
    // Every row of ribbon buttons and its tab.
    std::vector<std::pair<wxRibbonPage*, CRibbonCommandBar*>> m_ribbonBars;
    wxToolBar* m_toolbar = nullptr;
};

}  // namespace qst
