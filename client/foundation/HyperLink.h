#pragma once

// The rules of a text link on a dialog: the colour it is drawn in as the pointer moves
// over it, leaves it and clicks it, and what a click does. A link opens its target (a web
// address or a file, handed to the desktop) or, in message mode, asks the main window for
// something: the help topic of a number, for the explorer's links. Once clicked, a link
// keeps its visited colour.

#include <cstdint>
#include <string>

namespace qst {

struct LinkColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const LinkColour&) const = default;
};

inline constexpr LinkColour kLinkNormalColour{0, 0, 255};
inline constexpr LinkColour kLinkHoverColour{0, 0, 255};
inline constexpr LinkColour kLinkVisitedColour{0x84, 0, 0x84};

enum class LinkAction { none, openTarget, sendMessage };

class CHyperLinkState {
public:
    // Both texts are taken only when both are given.
    CHyperLinkState(const std::string& target, const std::string& tooltip);

    // A click sends message with argument instead of opening the target.
    void SetMessageMode(int message, int argument);
    bool IsMessageMode() const { return m_messageMode; }
    int Message() const { return m_message; }
    int MessageArgument() const { return m_argument; }
    const std::string& Target() const { return m_target; }
    const std::string& Tooltip() const { return m_tooltip; }

    // The pointer moved: inside the text it shows the hand (true) and the link its hover
    // colour, or the visited colour while the button is held.
    bool OnMouseMove(bool insideText, bool buttonDown);
    // The pointer left: the visited colour when the link was clicked before, else normal.
    void OnMouseLeave();
    // A click: what it does (nothing outside the text); the link is visited afterwards.
    LinkAction OnClick(bool insideText);

    LinkColour Colour() const { return m_colour; }
    bool IsVisited() const { return m_visited; }

private:
    std::string m_target;
    std::string m_tooltip;
    LinkColour m_colour = kLinkNormalColour;
    bool m_visited = false;
    bool m_messageMode = false;
    int m_message = 0;
    int m_argument = 0;
};

}  // namespace qst
