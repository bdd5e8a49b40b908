#pragma once

// How the main frame presents its commands, and what it remembers of that: a classic menu
// bar with the "Standard" toolbar, or a ribbon, chosen once by the Default Style dialog on
// the first run and later by the Styles commands; a style index (the classic skins) and a
// colour theme, kept in the "Style" setting (low 16 bits the index, high 16 bits the
// colour command). Skins and colour themes have no equivalent in the native toolkit, so
// the window keeps the native theme; the choices are still remembered and checked in the
// menus, so a user sees what was chosen and the setting stays what other clients read.
// A change between menus and ribbon takes effect at the next start.

#include <cstdint>

namespace qst {

inline constexpr int kRibbonStyleIndex = 4;
inline constexpr int kDefaultColourCommand = 32935;
inline constexpr char kRestartForStyleText[] =
    "You need to restart the client to implement the new style.";

struct FrameStyle {
    int styleIndex = 0;
    bool useRibbon = false;
    int colourCommand = kDefaultColourCommand;

    bool operator==(const FrameStyle&) const = default;
};

// The first run is the one before any presentation saved its command-bar layout.
bool IsFirstRun(bool classicLayoutSaved, bool ribbonLayoutSaved);

// The style the Default Style dialog's choice gives: the ribbon with index 4, or the
// classic menus with index 0. The colour command stays as given.
FrameStyle FirstRunStyle(bool ribbonChosen, int colourCommand);

// The style of the saved settings: index and colour from "Style" (a colour of 0 means
// 32935), the presentation from "UseRibbon".
FrameStyle StyleFromSettings(std::uint32_t style, int useRibbon);
std::uint32_t StyleSettingValue(int styleIndex, int colourCommand);

// What a style command (32927 to 32934) does to a frame in the given style.
struct StyleCommandOutcome {
    // The frame switches to newStyleIndex at once (a classic style in classic mode).
    bool switchNow = false;
    int newStyleIndex = 0;
    // The presentation changes at the next start: the restart message is shown and the
    // settings take savedUseRibbon and savedStyle.
    bool restartNeeded = false;
    bool savedUseRibbon = false;
    std::uint32_t savedStyle = 0;
    // The switch changes the index, so "Style" is saved as savedStyle.
    bool saveStyle = false;
};
StyleCommandOutcome OnStyleCommand(const FrameStyle& current, int command);

// Whether a style command shows its radio mark.
bool IsStyleCommandChecked(const FrameStyle& current, int command);

// What a colour command (32935 to 32938) saves: the "Style" value, when it changes.
bool ColourCommandChangesSetting(const FrameStyle& current, int command);

}  // namespace qst
