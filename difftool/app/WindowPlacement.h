#pragma once

// What the main window needs of the toolkit beneath wx to be shown as a desktop user sees
// it: realised at its own size before it is first shown, and whether a window manager will
// maximise it. Kept apart, as the X11 headers define macros (None, Status) that clash with
// ordinary names.

class wxWindow;

namespace qst::difftool {

// Realises a top-level window at its own size. Under a window manager, wx shows a
// program's first window only once the manager has told the size of its frame, and
// meanwhile realises it at a 2 by 1 pixel allocation, which lays the toolbar and the fields
// out below their least size (GTK warns of it); realised first, it is never laid out so
// small.
void RealiseAtOwnSize(wxWindow& window);

// Whether something will maximise a window asked to be: a window manager that says so, or
// a display that is no X11 one (whose compositor does). Without a window manager nothing
// does.
bool WindowManagerMaximises();

}  // namespace qst::difftool
