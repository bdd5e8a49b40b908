#pragma once

// The pictures and toolkit ids of the commands: the desktop theme's standard icons where one fits,
// and a drawn badge (the caption's first letter on a coloured square) where none does, so no button
// is ever blank.

#include <wx/bitmap.h>

namespace qst {

wxBitmap CommandBitmap(int command, const wxSize& size);

// The toolkit takes ids below 32767 only: the commands from 32768 on are moved down by
// 30000 (to 2768 and up, clear of the toolkit's own ids), the others keep their number.
int WxIdOfCommand(int command);
int CommandOfWxId(int id);

}  // namespace qst
