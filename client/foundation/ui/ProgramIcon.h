#pragma once

// The programs' icons on their windows: the pictures installed for the desktop's menu,
// built into the program, given to every top-level window (main windows, dialogs, the
// file choosers) as the toolkit makes it, so the window manager shows them in title bars
// and task lists.

#include <wx/iconbndl.h>

namespace qst {

enum class ProgramIcon { explorer, seamwright };

// The icon at the sizes window managers ask for (16 to 128 pixels).
wxIconBundle ProgramIconBundle(ProgramIcon icon);

// From now on every top-level window of this program (or, in a plug-in, of the plug-in's
// own toolkit) that has no icon of its own takes the program's icon. Call once, on the
// window thread, after the toolkit started.
void GiveWindowsProgramIcon(ProgramIcon icon);

}  // namespace qst
