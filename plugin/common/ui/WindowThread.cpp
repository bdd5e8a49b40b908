/*
 * Finds the owner window for an operation's questions and shows message boxes on the window
 * thread.
 */
#include "plugin/common/ui/WindowThread.h"

#include "client/foundation/ui/HelpMessageBox.h"
#include "plugin/common/ui/PluginProgressDialog.h"
#include "plugin/common/ui/PluginWindows.h"

namespace qst {

// A null view or one of another type falls through to the active window, as dynamic_cast gives
// null for both.
wxWindow* WindowOfView(IOperationProgressView* view) {
    if (auto* own = dynamic_cast<CPluginProgressView*>(view)) {
        if (CPluginProgressDialog* dialog = own->Dialog()) {
            return dialog;
        }
    }
    return ActiveOwnWindow();
}

MessageBoxResult ShowOwnMessageBox(const std::string& text, MessageBoxIcon icon,
                                   MessageBoxButtons buttons) {
    const MessageBoxResult closed = IsYesNo(buttons)                   ? MessageBoxResult::no
                                    : buttons == MessageBoxButtons::ok ? MessageBoxResult::ok
                                                                       : MessageBoxResult::cancel;
    // ActiveOwnWindow is called inside the lambda, so it runs on the window thread too.
    return OnWindowThread(
        [&] { return CHelpMessageBox::Show(ActiveOwnWindow(), text, icon, buttons); }, closed);
}

}  // namespace qst
