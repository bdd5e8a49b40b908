#include "plugin/webtool/StatusLog.h"

#include "plugin/common/PluginChecks.h"

namespace qst {

void CStatusLog::Append(IStatusWindow* window, const std::string& text) {
    // A line break that ends a message (a socket error's text has one) would show as an
    // empty line after it.
    const std::string line = WithoutLineEnd(text);
    m_text += line;
    m_text += "\r\n";
    WebToolUi().NoteStatusLine(line);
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
