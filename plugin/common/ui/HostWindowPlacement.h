#pragma once

// The plug-in's windows over the host's own. A top-level window of ours that has no owner of
// its own (the first dialog of a call, a message box asked without one) is made transient
// for the host's window, so that the window manager keeps it above that window, stacks and
// minimises it with it; and one that would stand in the middle of the screen is centred over
// that window instead. A window that places itself (one that opens where the last of its kind
// was) keeps its place. The host's window is the one the host named (NotedHostWindow, an X11
// window id), else, for a host that names none, the window of this process the user works in.
// A host window that is not there any more changes nothing. Each time such a window shows, it
// comes to the front, over whatever other program's window was.

namespace qst {

// Places the toolkit's new top-level windows so from now on, and no longer; on the
// toolkit's thread, while the library runs a toolkit it started itself (a host that runs wx
// gives our windows owners of its own).
void PlaceWindowsOverHost();
void StopPlacingWindowsOverHost();

}  // namespace qst
