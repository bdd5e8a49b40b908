#pragma once

// The pictures of the commands: the desktop theme's standard icons where one fits, and a
// drawn badge (the caption's first letter on a coloured square) where none does, so no
// button is ever blank.

#include <wx/bitmap.h>

namespace qst {

wxBitmap CommandBitmap(int command, const wxSize& size);

}  // namespace qst
