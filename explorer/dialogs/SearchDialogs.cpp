/*
 * Runs the two search dialogs, one for checked-out files and one for a wildcard. Each opens with a
 * choice derived from its search memory, shows it in the controls, and on OK reads the controls
 * back and passes the choice to its Keep function before closing. Cancel has no handler here, so
 * wxDialog closes the dialog and nothing is kept. Both share the area radios, whose index from 0
 * to 2 is the area value, and the answer row.
 */
#include "explorer/dialogs/SearchDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/LoginDialogs.h"

namespace qst {
namespace {

// The order is the meaning: the index of a label is the area number stored in the choice.
const char* const kAreaLabels[] = {"Search in &current project only",
                                   "Search in current project and all &subprojects",
                                   "Search in a&ll projects"};
constexpr char kRefreshLabel[] = "&Refresh file lists(Synchronize with server) before searching";

// The three area radios as one group, in a "Search Area" box.
wxSizer* AddAreaBox(wxDialog* dialog, std::array<wxRadioButton*, 3>& areas) {
    // The radios are children of the dialog, not of the box, so wxRB_GROUP on the first is what
    // separates them from radios created earlier, such as the two modes of the status search.
    auto* box = new wxStaticBoxSizer(wxVERTICAL, dialog, "Search Area");
    for (int area = 0; area < 3; ++area) {
        areas[area] = new wxRadioButton(dialog, wxID_ANY, kAreaLabels[area], wxDefaultPosition,
                                        wxDefaultSize, area == 0 ? wxRB_GROUP : 0);
        box->Add(areas[area], 0, wxALL, 4);
    }
    return box;
}

// Falls back to current when no radio is set, so the area already in the choice survives.
int ChosenArea(const std::array<wxRadioButton*, 3>& areas, int current) {
    for (int area = 0; area < 3; ++area) {
        if (areas[area]->GetValue()) {
            return area;
        }
    }
    return current;
}

// Sets each radio in turn; chosen 1 gives false, true, false.
void ShowArea(const std::array<wxRadioButton*, 3>& areas, int chosen) {
    for (int area = 0; area < 3; ++area) {
        areas[area]->SetValue(area == chosen);
    }
}

// OK (the default), Cancel and Help in the platform's order under top's controls; Help and F1
// ask for helpId's topic. The OK button.
wxButton* AddAnswerButtons(wxDialog* dialog, wxSizer* top, int helpId) {
    // Callers run this after creating their other controls, which puts the buttons last in the tab
    // order. OK is returned unbound, because each dialog attaches its own OnOk.
    auto* ok = new wxButton(dialog, wxID_OK, "OK");
    auto* cancel = new wxButton(dialog, wxID_CANCEL, "Cancel");
    auto* help = new wxButton(dialog, wxID_HELP, "&Help");
    help->Bind(wxEVT_BUTTON, [helpId](wxCommandEvent&) { SendHelpRequest(helpId, 0); });
    BindF1ToHelpButton(*dialog);
    top->Add(CreateButtonRow({ok, cancel, help}), 0, wxEXPAND | wxALL, 10);
    ok->SetDefault();
    return ok;
}

}  // namespace

// ---- Search for Status -------------------------------------------------------------------

CDialogStatusSearch::CDialogStatusSearch(wxWindow* parent, StatusSearchMemory& memory,
                                         const std::string& loggedInUser)
    : CDialogBase(parent, wxID_ANY, kStatusSearchCaption),
      m_memory(memory),
      m_choice(OpenStatusSearch(memory, loggedInUser)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* status = new wxStaticBoxSizer(wxVERTICAL, this, "Status Search");
    m_modes[0] = new wxRadioButton(this, wxID_ANY, "Display &all checked out files",
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_modes[1] = new wxRadioButton(this, wxID_ANY, "Display &files checked out to:");
    m_user = new wxTextCtrl(this, wxID_ANY);
    m_refresh = new wxCheckBox(this, wxID_ANY, kRefreshLabel);
    status->Add(m_modes[0], 0, wxALL, 4);
    auto* userRow = new wxBoxSizer(wxHORIZONTAL);
    userRow->Add(m_modes[1], 0, wxALIGN_CENTER_VERTICAL);
    userRow->Add(m_user, 1, wxLEFT, 8);
    status->Add(userRow, 0, wxEXPAND | wxALL, 4);
    status->Add(m_refresh, 0, wxALL, 4);
    top->Add(status, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(AddAreaBox(this, m_areas), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    wxButton* ok = AddAnswerButtons(this, top, kStatusSearchHelpId);
    SetSizerAndFit(top);
    CentreOnParent();

    // Tested against the one mode, so a mode of another value falls on the first radio and one of
    // the two is set.
    m_modes[0]->SetValue(m_choice.mode != kStatusSearchCheckedOutTo);
    m_modes[1]->SetValue(m_choice.mode == kStatusSearchCheckedOutTo);
    SetEditText(*m_user, m_choice.user);
    m_refresh->SetValue(m_choice.refresh);
    ShowArea(m_areas, m_choice.area);
    // Needs m_choice.mode, which OpenStatusSearch has filled, to set the field's first state.
    EnableUser();

    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    for (wxRadioButton* mode : m_modes) {
        // ReadControls must run first, since EnableUser goes by m_choice.mode and not by the
        // radios. Only the choice changes here; the memory waits for OK.
        mode->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            ReadControls();
            EnableUser();
        });
    }
}

void CDialogStatusSearch::ReadControls() {
    m_choice.mode = m_modes[1]->GetValue() ? kStatusSearchCheckedOutTo : kStatusSearchAllCheckedOut;
    // Read even while the field is disabled, so a typed name stays in the choice when the user
    // switches to all checked-out files.
    m_choice.user = EditText(*m_user);
    m_choice.refresh = m_refresh->GetValue();
    m_choice.area = ChosenArea(m_areas, m_choice.area);
}

void CDialogStatusSearch::EnableUser() {
    m_user->Enable(IsStatusSearchUserEnabled(m_choice.mode));
}

// The handler does not skip the event, so wxDialog's own OK handling does not run and this method
// must end the modal loop itself.
void CDialogStatusSearch::OnOk() {
    // Any user text is taken, an empty one too: it searches for every checked-out file.
    ReadControls();
    KeepStatusSearch(m_choice, m_memory);
    EndModal(wxID_OK);
}

// ---- Search for Wildcard -----------------------------------------------------------------

CDialogWildcardSearch::CDialogWildcardSearch(wxWindow* parent, WildcardSearchMemory& memory)
    : CDialogBase(parent, wxID_ANY, kWildcardSearchCaption),
      m_memory(memory),
      m_choice(OpenWildcardSearch(memory)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* patternRow = new wxBoxSizer(wxHORIZONTAL);
    patternRow->Add(new wxStaticText(this, wxID_ANY, "&Wildcard"), 0, wxALIGN_CENTER_VERTICAL);
    m_pattern = new wxTextCtrl(this, wxID_ANY);
    patternRow->Add(m_pattern, 1, wxLEFT, 8);
    top->Add(patternRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(AddAreaBox(this, m_areas), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_refresh = new wxCheckBox(this, wxID_ANY, kRefreshLabel);
    top->Add(m_refresh, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_quickSearch = new wxCheckBox(this, wxID_ANY, "&Quick Search");
    // Hidden, disabled and left out of the sizer, the box takes no room and the user can't change
    // it. It only carries the quickSearch value from the opening choice to OnOk.
    m_quickSearch->Hide();
    m_quickSearch->Disable();
    wxButton* ok = AddAnswerButtons(this, top, kWildcardSearchHelpId);
    SetSizerAndFit(top);
    CentreOnParent();

    SetEditText(*m_pattern, m_choice.pattern);
    ShowArea(m_areas, m_choice.area);
    m_refresh->SetValue(m_choice.refresh);
    m_quickSearch->SetValue(m_choice.quickSearch);
    // The pattern takes the keys, not the OK button.
    m_pattern->SetFocus();
    // Selected whole, so typing replaces the pattern shown at opening.
    m_pattern->SelectAll();

    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
}

void CDialogWildcardSearch::OnOk() {
    // Area, refresh and quickSearch are read before KeepWildcardSearch, which is given m_choice as
    // it stands at that call.
    m_choice.area = ChosenArea(m_areas, m_choice.area);
    m_choice.refresh = m_refresh->GetValue();
    m_choice.quickSearch = m_quickSearch->GetValue();
    KeepWildcardSearch(m_choice, m_memory);
    m_choice.pattern = NormaliseWildcardPattern(EditText(*m_pattern));
    // Writes the normalised pattern back, so the field and m_choice.pattern are set from the same
    // text when the dialog closes.
    SetEditText(*m_pattern, m_choice.pattern);
    EndModal(wxID_OK);
}

}  // namespace qst
