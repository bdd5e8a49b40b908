#pragma once

// Putting a window back where it was when it last closed, and a window's first showing.

class wxRect;
class wxTopLevelWindow;

namespace qst {

// The window at the stored place and size, yet never smaller than its controls need (its
// best and its minimum size) and wholly on the screen that holds the place's middle (else
// its parent's screen).
void RestorePlacement(wxTopLevelWindow& window, const wxRect& stored);

// Keeps a window, not yet shown, at the size it has now, frame and all, once the window manager
// has framed it (RestorePlacement does so itself). wx sizes a window readied by
// ReadyFirstShowing with its guess of the frame and, told the real one, keeps the window's
// inside: a size remembered when the window closed would else come back larger or smaller by
// the difference at every start. A size the program or the user gives the window before then
// stays.
void KeepSizeOnceFramed(wxTopLevelWindow& window);

// Readies a main window, with its controls made, for its first showing before it is shown. Under a
// window manager wx holds back a window's first showing until it learns the size of the frame drawn
// around it, and GTK lays the window out meanwhile at a guessed size, where a toolbar or a scroll
// bar is squeezed to nothing (and GTK warns so). A window readied here is shown at once at its own
// size; wx fits the frame around it when the window manager tells it.
void ReadyFirstShowing(wxTopLevelWindow& window);

// Measures the controls of a window readied by ReadyFirstShowing again once it shows, and grows
// the window (and the least size fitted to them before) when they need more room than when it
// was fitted: GTK styles controls anew as their window first shows, and wx measures them again
// itself only for a window it realizes as it shows it.
void FitAfterFirstShowing(wxTopLevelWindow& window);

// Keeps a dialog just shown centred over its owner until the window manager has placed the
// owner, when the owner was shown a moment before: wx centres a dialog over its owner's place
// and size as wx knows them, and until the window manager has placed the owner those are where
// wx first put it, and the size it first gave it. A dialog that has a place of its own (not
// centred on its owner), or that the user moves, stays where it is.
void CentreUntilOwnerPlaced(wxTopLevelWindow& dialog);

// Tells wx again where each of its top-level windows stands when the window manager maps it: a
// place GDK read before the window manager placed a new window would else stay wrong for good.
// Called after the toolkit has started; the stop before it is cleaned up.
void FollowWindowPlaces();
void StopFollowingWindowPlaces();

// Whether something will maximise a window asked to be: a window manager that says so, or a
// display that is no X11 one (whose compositor does). Without a window manager nothing does.
bool WindowManagerMaximises();

// Handles events until the window manager has maximised a window just shown maximised, for a
// few seconds at most: it does so only once the window is on the screen, and a dialog opened
// over the window before that is centred on the window's earlier place. Returns at once when no
// window manager that maximises windows runs.
void WaitUntilMaximised(wxTopLevelWindow& window);

}  // namespace qst
