/*
 * Tracks a text link's colour and visited flag through pointer events and returns the action a
 * click calls for, leaving the caller to carry it out.
 */
#include "client/foundation/HyperLink.h"

namespace qst {

CHyperLinkState::CHyperLinkState(const std::string& target, const std::string& tooltip) {
    if (!target.empty() && !tooltip.empty()) {
        m_target = target;
        m_tooltip = tooltip;
    }
}

void CHyperLinkState::SetMessageMode(int message, int argument) {
    m_messageMode = true;
    m_message = message;
    m_argument = argument;
}

bool CHyperLinkState::OnMouseMove(bool insideText, bool buttonDown) {
    // Moving off the text does not restore the colour; OnMouseLeave does that.
    if (!insideText) {
        return false;
    }
    m_colour = buttonDown ? kLinkVisitedColour : kLinkHoverColour;
    return true;
}

void CHyperLinkState::OnMouseLeave() {
    m_colour = m_visited ? kLinkVisitedColour : kLinkNormalColour;
}

LinkAction CHyperLinkState::OnClick(bool insideText) {
    if (!insideText) {
        return LinkAction::none;
    }
    m_visited = true;
    m_colour = kLinkVisitedColour;
    // Tested before the target, so a link whose target is empty still acts in message mode.
    if (m_messageMode) {
        return LinkAction::sendMessage;
    }
    return m_target.empty() ? LinkAction::none : LinkAction::openTarget;
}

}  // namespace qst
