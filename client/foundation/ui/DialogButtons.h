#pragma once

// A dialog's row of buttons in the platform's order. The answer buttons, known by their ids
// (OK, Yes or Save; No; Cancel or Close; Apply; Help), go through the standard dialog button
// sizer, which orders them as the desktop does; the dialog's further buttons (Change Server,
// Details, Option >>) come first, at the row's start.

#include <initializer_list>
#include <vector>

class wxButton;
class wxSizer;
class wxWindow;

namespace qst {

wxSizer* CreateButtonRow(std::initializer_list<wxButton*> buttons);

// A question's row of more answers than the standard sizer holds (Yes All, No All, Leave,
// Merge), in the desktop's order with the standard sizer's spacing: Help (when given) at the
// row's start, then at its end the answers that decline, the one that dismisses, and those
// that go ahead, each group in the order given.
wxSizer* CreateAnswerRow(wxButton* help, const std::vector<wxButton*>& declining,
                         wxButton* dismissing, const std::vector<wxButton*>& goingAhead);

// Marks an answer of a question as one that throws the user's work away: a button, or a radio
// option that OK answers with. The question's rules say which answers lose work, the dialog
// marks them as it is built, and the layout check holds Enter to an answer that keeps it.
void MarkAnswerLosingWork(wxWindow& answer);
bool IsAnswerLosingWork(const wxWindow& answer);

}  // namespace qst
