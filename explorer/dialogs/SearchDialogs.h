#pragma once

// The explorer's two search dialogs: Search for Status (all checked-out files, or those of
// one user) and Search for Wildcard (file names matching a pattern), each with the area to
// search and whether to read the file lists from the server first. Both start from and
// keep the choices of the run (explorer/shell/rules/SearchRules.h).

#include <wx/dialog.h>

#include <array>
#include <string>

#include "client/foundation/ui/DialogBase.h"
#include "explorer/shell/rules/SearchRules.h"

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

namespace qst {

class CDialogStatusSearch final : public CDialogBase {
public:
    CDialogStatusSearch(wxWindow* parent, StatusSearchMemory& memory,
                        const std::string& loggedInUser);

    // After OK.
    const StatusSearchChoice& Choice() const { return m_choice; }

    // OK with the controls as they stand.
    void OnOk();

    wxRadioButton* ModeRadio(int mode) const { return m_modes.at(mode); }
    wxRadioButton* AreaRadio(int area) const { return m_areas.at(area); }
    wxTextCtrl* UserEdit() const { return m_user; }
    wxCheckBox* RefreshBox() const { return m_refresh; }

private:
    void ReadControls();
    void EnableUser();

    StatusSearchMemory& m_memory;
    StatusSearchChoice m_choice;
    std::array<wxRadioButton*, 2> m_modes{};
    std::array<wxRadioButton*, 3> m_areas{};
    wxTextCtrl* m_user = nullptr;
    wxCheckBox* m_refresh = nullptr;
};

class CDialogWildcardSearch final : public CDialogBase {
public:
    CDialogWildcardSearch(wxWindow* parent, WildcardSearchMemory& memory);

    // After OK: the pattern as the search takes it.
    const WildcardSearchChoice& Choice() const { return m_choice; }

    void OnOk();

    wxTextCtrl* PatternEdit() const { return m_pattern; }
    wxRadioButton* AreaRadio(int area) const { return m_areas.at(area); }
    wxCheckBox* RefreshBox() const { return m_refresh; }

private:
    WildcardSearchMemory& m_memory;
    WildcardSearchChoice m_choice;
    wxTextCtrl* m_pattern = nullptr;
    std::array<wxRadioButton*, 3> m_areas{};
    wxCheckBox* m_refresh = nullptr;
    // Kept for the remembered value; never shown.
    wxCheckBox* m_quickSearch = nullptr;
};

}  // namespace qst
