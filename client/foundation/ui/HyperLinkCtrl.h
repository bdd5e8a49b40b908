#pragma once

// A text drawn as an underlined link (CHyperLinkState holds its rules): the hand pointer
// over the text, its colours as the pointer moves and clicks, and a click that opens its
// target in the desktop's browser or, in message mode, sends the main window its message
// (the help request for the explorer's links). The control takes the size of its text.

#include <wx/control.h>

#include <functional>
#include <string>

#include "client/foundation/HyperLink.h"

namespace qst {

class CHyperLinkStatic final : public wxControl {
public:
    CHyperLinkStatic(wxWindow* parent, wxWindowID id, const std::string& text,
                     const std::string& target = "", const std::string& tooltip = "");

    CHyperLinkState& State() { return m_state; }
    const std::string& Text() const { return m_text; }
    // Shows another text, which is also the target a click opens.
    void SetTextAndTarget(const std::string& text);
    // Message mode with the help request: a click asks for help with number.
    void SetHelpRequest(int number) { m_state.SetMessageMode(kHelpMessage, number); }
    // Where a click in message mode goes (message, argument) instead of the main window:
    // a library inside a host has no main window of its own.
    void SetMessageHandler(std::function<void(int, int)> handler) {
        m_messageHandler = std::move(handler);
    }

    static constexpr int kHelpMessage = 1124;

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    bool InsideText(const wxPoint& point) const;
    wxFont LinkFont() const;

    std::string m_text;
    CHyperLinkState m_state;
    std::function<void(int, int)> m_messageHandler;
};

}  // namespace qst
