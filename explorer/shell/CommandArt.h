#pragma once

// The pictures and toolkit ids of the commands: the desktop theme's standard icons where one fits,
// and a drawn badge (the caption's first letter on a coloured square) where none does, so no button
// is ever blank.

#include <wx/bitmap.h>

namespace qst {

wxBitmap CommandBitmap(int command, const wxSize& size);
// The picture of a command that cannot be used now: grey and faded into the background, so
// even a grey picture looks out of reach.
wxBitmap DisabledCommandBitmap(const wxBitmap& bitmap);

// The ids the menus, tools, ribbon buttons and keys carry: the toolkit takes ids below 32767
// only, so the commands from 32768 on are moved down to 10000 and up (clear of the toolkit's
// stock ids); the others keep their number. Every command handler is bound to these ids.
int WxIdOfCommand(int command);
int CommandOfWxId(int id);

}  // namespace qst
