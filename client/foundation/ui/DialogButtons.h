#pragma once

// A dialog's row of buttons in the platform's order. The answer buttons, known by their ids
// (OK, Yes or Save; No; Cancel or Close; Apply; Help), go through the standard dialog button
// sizer, which orders them as the desktop does; the dialog's further buttons (Change Server,
// Details, Option >>) come first, at the row's start.

#include <initializer_list>

class wxButton;
class wxSizer;

namespace qst {

wxSizer* CreateButtonRow(std::initializer_list<wxButton*> buttons);

}  // namespace qst
