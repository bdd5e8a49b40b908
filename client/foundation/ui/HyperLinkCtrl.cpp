/*
 * Draws a text link and turns mouse events into calls on m_state, which decides the colour,
 * whether the pointer is on the link and what a click does. The handlers here only test the
 * position, set the cursor, repaint and carry out the action returned.
 */
#include "client/foundation/ui/HyperLinkCtrl.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/WxText.h"

namespace qst {
namespace {

wxColour ToColour(const LinkColour& colour) {
    return {colour.red, colour.green, colour.blue};
}

}  // namespace

CHyperLinkStatic::CHyperLinkStatic(wxWindow* parent, wxWindowID id, const std::string& text,
                                   const std::string& target, const std::string& tooltip)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      m_text(text),
      m_state(target, tooltip) {
    // OnPaint fills the background itself, so the system need not erase it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!m_state.Tooltip().empty()) {
        SetToolTip(WxText(m_state.Tooltip()));
    }
    SetLabel(WxText(text));
    // Needs m_text to be set, since the best size is measured from it.
    SetInitialSize(wxDefaultSize);
    Bind(wxEVT_PAINT, &CHyperLinkStatic::OnPaint, this);
    Bind(wxEVT_MOTION, &CHyperLinkStatic::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CHyperLinkStatic::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CHyperLinkStatic::OnLeftDown, this);
}

void CHyperLinkStatic::SetTextAndTarget(const std::string& text) {
    m_text = text;
    m_state.SetTarget(text);
    SetLabel(WxText(text));
    // Drops the cached size, so the next layout measures the new text.
    InvalidateBestSize();
    Refresh();
}

wxFont CHyperLinkStatic::LinkFont() const {
    wxFont font = GetParent() != nullptr ? GetParent()->GetFont() : GetFont();
    font.SetUnderlined(true);
    return font;
}

wxSize CHyperLinkStatic::DoGetBestClientSize() const {
    wxClientDC dc(const_cast<CHyperLinkStatic*>(this));
    dc.SetFont(LinkFont());
    return dc.GetTextExtent(WxText(m_text));
}

bool CHyperLinkStatic::InsideText(const wxPoint& point) const {
    // A sizer may make the control larger than its text; only the text itself reacts.
    return wxRect(wxPoint(0, 0), DoGetBestClientSize()).Contains(point);
}

void CHyperLinkStatic::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(LinkFont());
    dc.SetTextForeground(ToColour(m_state.Colour()));
    dc.DrawText(WxText(m_text), 0, 0);
}

void CHyperLinkStatic::OnMotion(wxMouseEvent& event) {
    const bool inside = m_state.OnMouseMove(InsideText(event.GetPosition()), event.LeftIsDown());
    // The null cursor brings back the default one once the pointer is off the text.
    SetCursor(inside ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    Refresh();
    event.Skip();
}

void CHyperLinkStatic::OnLeave(wxMouseEvent& event) {
    m_state.OnMouseLeave();
    SetCursor(wxNullCursor);
    Refresh();
    event.Skip();
}

void CHyperLinkStatic::OnLeftDown(wxMouseEvent& event) {
    switch (m_state.OnClick(InsideText(event.GetPosition()))) {
        case LinkAction::sendMessage:
            // A handler set by the client takes every message. Without one, only kHelpMessage has
            // an effect, going to the main window with variant 0.
            if (m_messageHandler) {
                m_messageHandler(m_state.Message(), m_state.MessageArgument());
            } else if (m_state.Message() == kHelpMessage) {
                SendHelpRequest(m_state.MessageArgument(), 0);
            }
            break;
        case LinkAction::openTarget:
            wxLaunchDefaultBrowser(WxText(m_state.Target()));
            break;
        case LinkAction::none:
            break;
    }
    Refresh();
    event.Skip();
}

}  // namespace qst
