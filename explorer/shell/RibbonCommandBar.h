#pragma once

// A ribbon group's row of command buttons that knows which of its buttons are enabled and
// checked. The frame's enabling pass (update-UI events, on idle and when the state changes)
// sets them; a button is repainted only when its state really changes, so the idle passes
// cost no drawing.

#include <wx/ribbon/buttonbar.h>

#include <set>

namespace qst {

class CRibbonCommandBar final : public wxRibbonButtonBar {
public:
    // The handler answers the buttons' update-UI events: the frame.
    CRibbonCommandBar(wxWindow* parent, wxEvtHandler& commands);

    // A toggle button flips itself when clicked: its remembered check follows.
    void AddCommandButton(int buttonId, const wxString& label, const wxBitmap& bitmap,
                          const wxString& help, bool toggle);
    void EnableButton(int buttonId, bool enable = true) override;
    void ToggleButton(int buttonId, bool checked) override;
    bool IsButtonEnabled(int buttonId) const { return m_disabled.count(buttonId) == 0; }
    bool IsButtonChecked(int buttonId) const { return m_checked.count(buttonId) != 0; }
    // Asks the handler for each button's state, also while the row is hidden in a folded
    // group or lent to its pop-up, where the toolkit's own pass leaves it alone.
    void UpdateWindowUI(long flags = wxUPDATE_UI_NONE) override;

private:
    wxEvtHandler& m_commands;
    std::set<int> m_disabled;
    std::set<int> m_checked;
    std::set<int> m_toggles;
};

}  // namespace qst
