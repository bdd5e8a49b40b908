#pragma once

// The log of the plug-in's "Source Control Status" window: every status and error line of
// the plug-in since it was loaded, each followed by "\r\n". The log lives outside the
// window, so lines appended while the window does not exist or is hidden are kept and
// appear when it is shown; lines are never removed.

#include <string>

#include "plugin/webtool/WebToolUi.h"

namespace qst {

class CStatusLog {
public:
    // Appends the line and shows the whole log in the window when it exists and is
    // visible.
    void Append(IStatusWindow* window, const std::string& text);
    // Shows the log in the window when it exists and is visible.
    void Refresh(IStatusWindow* window) const;
    // Shows a window that exists (a hidden one again) with the whole log.
    void Reveal(IStatusWindow* window) const;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace qst
