#pragma once

// How both plug-ins' user interfaces reach their windows: every window runs on the
// toolkit's thread (CHostToolkit), so a call from an operation's worker is handed over to
// it, and without a display a window ends as its Cancel or Close would.

#include <wx/app.h>

#include <functional>
#include <string>

#include "client/foundation/MessageBoxPrompt.h"
#include "client/foundation/ui/UiThread.h"
#include "plugin/common/ui/HostToolkit.h"

class wxWindow;

namespace qst {

class IOperationProgressView;

// Runs show on the window thread and returns its result: at once on that thread (starting
// the toolkit on first need), handed over from an operation's worker while the window
// thread runs a modal loop, and fallback when no window can be shown.
template <typename Result, typename Show>
Result OnWindowThread(Show show, Result fallback) {
    if (wxTheApp != nullptr && !CHostToolkit::IsToolkitThread()) {
        return CallOnUiThread([&] { return show(); });
    }
    if (!CHostToolkit::Ensure()) {
        return fallback;
    }
    return show();
}

inline void OnWindowThread(const std::function<void()>& show) {
    OnWindowThread<bool>(
        [&] {
            show();
            return true;
        },
        false);
}

// The window of a running operation's progress view: the owner of its questions.
wxWindow* WindowOfView(IOperationProgressView* view);

// A message box owned by our newest window; without a display, the answer of its close box.
MessageBoxResult ShowOwnMessageBox(const std::string& text, MessageBoxIcon icon,
                                   MessageBoxButtons buttons);

}  // namespace qst
