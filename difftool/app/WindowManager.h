#pragma once

// What the main window needs to know of the display beneath wx: whether a window manager
// will maximise it. Kept apart, as the X11 headers define macros (None, Status) that clash
// with ordinary names.

namespace qst::difftool {

// Whether something will maximise a window asked to be: a window manager that says so, or
// a display that is no X11 one (whose compositor does). Without a window manager nothing
// does.
bool WindowManagerMaximises();

}  // namespace qst::difftool
