/*
 * Builds button rows around wxStdDialogButtonSizer and marks answers that lose work. Both builders
 * let Realize set the desktop's order; CreateAnswerRow then inserts the extra answers around the
 * dismissing one. The caller gets a sizer to place in its own.
 */
#include "client/foundation/ui/DialogButtons.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

namespace qst {
namespace {

// Kept on the answer's widget, where any check of the window can read it.
constexpr char kLosesWorkKey[] = "qst-answer-loses-work";

// The ids that AddButton has a place for; it would leave a button with another id out of the row.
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
        // Nothing owns the unused row yet, so it is deleted here.
        delete row;
        return answers;
    }
    row->Add(answers, 1, wxEXPAND);
    return row;
}

wxSizer* CreateAnswerRow(wxButton* help, const std::vector<wxButton*>& declining,
                         wxButton* dismissing, const std::vector<wxButton*>& goingAhead) {
    auto* answers = new wxStdDialogButtonSizer();
    if (help != nullptr) {
        answers->AddButton(help);
    }
    answers->SetCancelButton(dismissing);
    answers->Realize();
    // The other answers beside the dismissing one, spaced as the sizer spaced it.
    std::size_t at = 0;
    for (const wxSizerItem* item : answers->GetChildren()) {
        if (item->GetWindow() == dismissing) {
            break;
        }
        ++at;
    }
    const wxSizerItem* placed = answers->GetItem(dismissing);
    const int flag = placed->GetFlag();
    const int border = placed->GetBorder();
    for (wxButton* button : declining) {
        answers->Insert(at++, button, 0, flag, border);
    }
    // Steps over the dismissing button: if it was at 3, two declining answers take 3 and 4 and
    // push it to 5, so the next goes in at 6.
    ++at;
    for (wxButton* button : goingAhead) {
        answers->Insert(at++, button, 0, flag, border);
    }
    return answers;
}

void MarkAnswerLosingWork(wxWindow& answer) {
    if (GtkWidget* widget = answer.GetHandle()) {
        // Any non-null value serves as the mark, since a missing key reads as null.
        g_object_set_data(G_OBJECT(widget), kLosesWorkKey, GINT_TO_POINTER(1));
    }
}

bool IsAnswerLosingWork(const wxWindow& answer) {
    GtkWidget* widget = answer.GetHandle();
    return widget != nullptr && g_object_get_data(G_OBJECT(widget), kLosesWorkKey) != nullptr;
}

}  // namespace qst
