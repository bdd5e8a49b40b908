#pragma once

// Answers the dialogs a plug-in operation opens with a function, on their own loop, and
// notes where each opened; the operation's progress dialogs run untouched. Progress is the
// plug-in's own progress dialog, over which its questions are to open.

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "client/foundation/ui/UiThread.h"
#include "plugin/common/ui/PluginProgressDialog.h"
#include "tests/gui/GuiTestSupport.h"

namespace qst::test {

template <typename Progress = CPluginProgressDialog>
class CDialogDriver {
public:
    explicit CDialogDriver(std::function<void(wxDialog&)> drive)
        : m_hook([this, drive](wxDialog& dialog) {
              if (dynamic_cast<CPluginProgressDialog*>(&dialog) == nullptr) {
                  onWindowThread = onWindowThread && IsUiThread();
                  overProgress.push_back(dynamic_cast<Progress*>(dialog.GetParent()) != nullptr);
                  dialog.CallAfter([&dialog, drive] { drive(dialog); });
              }
              return wxID_NONE;
          }) {}

    const std::vector<std::string>& Titles() const { return m_hook.titles; }
    // Whether each dialog opened over an operation's progress dialog.
    std::vector<bool> overProgress;
    // Whether every dialog opened on the window thread.
    bool onWindowThread = true;

private:
    CModalAnswerer m_hook;
};

}  // namespace qst::test
