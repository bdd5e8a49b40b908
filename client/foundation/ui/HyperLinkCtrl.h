#pragma once

// A text drawn as an underlined link (CHyperLinkState holds its rules): the hand pointer
// over the text, its colours as the pointer moves and clicks, and a click that opens its
// target in the desktop's browser or, in message mode, sends the main window its message
// (the help request for the explorer's links). The control takes the size of its text.

#include <wx/control.h>

#include <string>

#include "client/foundation/HyperLink.h"

namespace qst {

class CHyperLinkStatic final : public wxControl {
public:
    CHyperLinkStatic(wxWindow* parent, wxWindowID id, const std::string& text,
                     const std::string& target = "", const std::string& tooltip = "");

    CHyperLinkState& State() { return m_state; }
    // Message mode with the help request: a click asks for help with number.
    void SetHelpRequest(int number) { m_state.SetMessageMode(kHelpMessage, number); }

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
};

}  // namespace qst
