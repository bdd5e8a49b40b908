#pragma once

// The rules of "Processing...", the modal dialog every server operation of the plug-in
// shows on the host's thread while it runs on a worker thread: a status text, a progress
// bar that stays hidden, and Cancel. The dialog cannot be closed by the user (Esc and the
// Close item do nothing): it ends only when the operation has returned, and Cancel only
// asks the connection to cancel, so that the operation ends with the cancel status. The
// window (or a test's view) forwards its events here.

#include <string>

#include "client/net/SocketChannel.h"

namespace qst {

inline constexpr char kProcessingCaption[] = "Processing...";

class CProcessingDialogRules {
public:
    explicit CProcessingDialogRules(std::string firstText) : m_text(std::move(firstText)) {}

    // A percent: the bar stays hidden; its position follows a percent other than 0.
    void OnPercent(int percent);
    // A status text replaces the one shown.
    void OnStatusText(const std::string& text) { m_text = text; }
    // The operation has returned: closing is allowed now.
    void OnFinished() { m_closeAllowed = true; }
    // Whether a close request (Esc, the Close item, the end) closes the dialog.
    bool MayClose() const { return m_closeAllowed; }
    // Cancel: the running request ends with the cancel status; the dialog stays.
    void OnCancel(CCancelFlag& connection) const { connection.RequestCancel(); }

    const std::string& Text() const { return m_text; }
    int Position() const { return m_position; }
    bool IsBarVisible() const { return false; }

private:
    std::string m_text;
    int m_position = 0;
    bool m_closeAllowed = false;
};

}  // namespace qst
