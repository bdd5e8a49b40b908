#pragma once

// The private display of a window test process: an Xvfb of its own with the openbox window
// manager on it, as every user's desktop has one (QST_GUI_WINDOW_MANAGER=0 leaves it bare, to
// tell a fault of the window manager's from one of ours). Free of the toolkit, so that a host
// program that must not link it (tests/scc) starts its display the same way.

namespace qst::test {

// Starts Xvfb on a display it chooses, sets DISPLAY (and drops XAUTHORITY, which names
// another server's cookie), then starts the window manager unless asked not to. The server
// ends with its last client, also when this process dies; the window manager ends with the
// thread that started it. False, with the reason on standard error, when either fails.
bool StartOwnDisplay();

// Ends the window manager and the server StartOwnDisplay started, if any.
void StopOwnDisplay();

// Whether the tests run under a window manager (QST_GUI_WINDOW_MANAGER is not 0).
bool WindowManagerWanted();

}  // namespace qst::test
