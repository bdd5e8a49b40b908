#pragma once

// The message box as the client library asks for one. The library has no windows: a
// routine that must tell the user something at once (a cache folder that cannot be
// made, for example) calls this interface, which each front end implements with its own
// dialog or console text, and tests answer from a script. A front end that gets the call
// on a worker thread hands it to its user-interface thread and waits for the answer.

#include <string>

namespace qst {

enum class MessageBoxIcon { none, error, warning, question, information };
enum class MessageBoxButtons {
    ok,
    okCancel,
    yesNo,
    yesNoCancel,
    // Yes and No where Yes throws the user's work away for good (deletes their local files):
    // Enter answers No, and the box marks Yes as the answer that loses work.
    yesNoYesLosesWork,
};
enum class MessageBoxResult { ok, cancel, yes, no };

// Whether the box offers Yes and No without Cancel.
constexpr bool IsYesNo(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::yesNo || buttons == MessageBoxButtons::yesNoYesLosesWork;
}

// Whether the answer throws the user's work away.
constexpr bool LosesWork(MessageBoxButtons buttons, MessageBoxResult answer) {
    return buttons == MessageBoxButtons::yesNoYesLosesWork && answer == MessageBoxResult::yes;
}

// The answer a box gives for Enter: its default button, which also holds the keyboard
// focus, so Enter never takes the button that abandons what the user just asked for. OK
// where there is one, else Yes; No for a question whose Yes loses the user's work, or
// (defaultNo) cannot be undone.
constexpr MessageBoxResult DefaultMessageBoxAnswer(MessageBoxButtons buttons,
                                                   bool defaultNo = false) {
    switch (buttons) {
        case MessageBoxButtons::ok:
        case MessageBoxButtons::okCancel:
            return MessageBoxResult::ok;
        case MessageBoxButtons::yesNo:
            return defaultNo ? MessageBoxResult::no : MessageBoxResult::yes;
        case MessageBoxButtons::yesNoYesLosesWork:
            return MessageBoxResult::no;
        case MessageBoxButtons::yesNoCancel:
            return MessageBoxResult::yes;
    }
    return MessageBoxResult::ok;
}

class IMessageBoxPrompt {
public:
    virtual ~IMessageBoxPrompt() = default;

    // Shows the text and returns the button the user chose.
    virtual MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                            MessageBoxButtons buttons) = 0;
};

}  // namespace qst
