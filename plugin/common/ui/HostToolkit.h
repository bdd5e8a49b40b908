#pragma once

// The toolkit inside a host program. A plug-in library's windows need wxWidgets running,
// but its host (an IDE, a web-authoring tool, a test program) is rarely a wx program: the
// library starts the toolkit itself on the first window it shows, on the host's thread,
// and cleans it up when the library ends. A host that runs wx itself keeps its own.
//
// The toolkit has one thread: every window of the library belongs to the thread that
// started it (or to the host's wx thread), and calls from any other thread must not reach
// a window. Questions from an operation's worker reach it through CallOnUiThread
// (client/foundation/ui/UiThread.h) while that thread waits in a modal loop.
//
// A host may run GTK's main loop itself and call the library from inside it (from a timer,
// an idle handler or a menu's handler). The toolkit's modal loops are GTK main loops
// nested in the host's, and the toolkit ends the loop around a modal one when that one
// ends; so every call of such a host runs inside a loop level of the library's own
// (KeepHostLoop), which those ends stop instead of the host's.

#include <functional>

namespace qst {

class CHostToolkit {
public:
    // Starts the toolkit when no wx application runs yet. True when this thread may show
    // windows: the toolkit runs (started now or before) and this is its thread. False
    // without a display, or on another thread.
    static bool Ensure();
    // Whether the toolkit runs and this is its thread.
    static bool IsToolkitThread();
    // Whether this library started the toolkit (rather than finding the host's).
    static bool StartedHere();
    // Runs one call of the host's (an export) so that a GTK main loop the host runs on this
    // thread goes on when the call returns, whatever loops the call ran. Runs it plainly when
    // no such loop runs, when the host runs wx itself, or inside another such call.
    static void KeepHostLoop(const std::function<void()>& call);
    // Cleans up a toolkit that Ensure started; nothing for a host's own, nothing off the
    // toolkit's thread. Runs by itself when the process exits; call it before then when the
    // library ends earlier.
    static void Stop();
};

}  // namespace qst
