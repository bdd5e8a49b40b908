#pragma once

// The message box of the explorer and its dialogs: the product caption, an icon, the
// text, the buttons asked for and, when a context help number is given, a Help button
// that asks the main window for help (SendHelpRequest with the number and 0) and leaves
// the box open. CWxMessageBoxPrompt is the same box behind the library's message-box
// interface; asked on another thread, it shows the box on the window thread.

#include <functional>
#include <string>

#include "client/foundation/MessageBoxPrompt.h"

class wxWindow;

namespace qst {

inline constexpr int kNoHelpId = -1;

class CHelpMessageBox {
public:
    // The button the user chose. Escape and the close box give cancel where the box has a
    // Cancel button, no where it has only Yes and No, else ok.
    static MessageBoxResult Show(wxWindow* owner, const std::string& text, MessageBoxIcon icon,
                                 MessageBoxButtons buttons, int contextHelpId = kNoHelpId);
    // The same with the Help button's request going to onHelp (with the number) instead
    // of the main window.
    static MessageBoxResult Show(wxWindow* owner, const std::string& text, MessageBoxIcon icon,
                                 MessageBoxButtons buttons, int contextHelpId,
                                 std::function<void(int)> onHelp);
    // A Yes/No question with No preselected, for what cannot be undone.
    static MessageBoxResult AskDefaultNo(wxWindow* owner, const std::string& text);
};

class CWxMessageBoxPrompt final : public IMessageBoxPrompt {
public:
    explicit CWxMessageBoxPrompt(wxWindow* owner) : m_owner(owner) {}
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;

private:
    wxWindow* m_owner;
};

}  // namespace qst
