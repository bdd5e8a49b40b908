#include "client/foundation/ui/DialogButtons.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace qst {
namespace {

bool IsAnswerId(int id) {
    switch (id) {
    case wxID_OK:
    case wxID_YES:
    case wxID_SAVE:
    case wxID_NO:
    case wxID_CANCEL:
    case wxID_CLOSE:
    case wxID_APPLY:
    case wxID_HELP:
        return true;
    default:
        return false;
    }
}

}  // namespace

wxSizer* CreateButtonRow(std::initializer_list<wxButton*> buttons) {
    auto* answers = new wxStdDialogButtonSizer();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (wxButton* button : buttons) {
        if (IsAnswerId(button->GetId())) {
            answers->AddButton(button);
        } else {
            row->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        }
    }
    answers->Realize();
    if (row->IsEmpty()) {
        delete row;
        return answers;
    }
    row->Add(answers, 1, wxEXPAND);
    return row;
}

}  // namespace qst
