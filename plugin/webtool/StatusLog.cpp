#include "plugin/webtool/StatusLog.h"

namespace qst {

void CStatusLog::Append(IStatusWindow* window, const std::string& text) {
    m_text += text;
    m_text += "\r\n";
    WebToolUi().NoteStatusLine(text);
    Refresh(window);
}

void CStatusLog::Refresh(IStatusWindow* window) const {
    if (window != nullptr && window->IsVisible()) {
        window->ShowLog(m_text);
    }
}

void CStatusLog::Reveal(IStatusWindow* window) const {
    if (window == nullptr) {
        return;
    }
    window->Reveal();
    Refresh(window);
}

}  // namespace qst
