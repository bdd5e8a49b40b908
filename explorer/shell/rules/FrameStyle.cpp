#include "explorer/shell/rules/FrameStyle.h"

#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

bool IsFirstRun(bool classicLayoutSaved, bool ribbonLayoutSaved) {
    return !classicLayoutSaved && !ribbonLayoutSaved;
}

FrameStyle FirstRunStyle(bool ribbonChosen, int colourCommand) {
    return {ribbonChosen ? kRibbonStyleIndex : 0, ribbonChosen, colourCommand};
}

FrameStyle StyleFromSettings(std::uint32_t style, int useRibbon) {
    const int colour = static_cast<int>(style >> 16);
    return {static_cast<int>(style & 0xFFFF), useRibbon != 0,
            colour == 0 ? kDefaultColourCommand : colour};
}

std::uint32_t StyleSettingValue(int styleIndex, int colourCommand) {
    return (static_cast<std::uint32_t>(colourCommand & 0xFFFF) << 16) |
           static_cast<std::uint32_t>(styleIndex & 0xFFFF);
}

StyleCommandOutcome OnStyleCommand(const FrameStyle& current, int command) {
    StyleCommandOutcome outcome;
    const bool ribbonTarget = command == cmd::kStyleRibbon ? !current.useRibbon : false;
    // The ribbon switch keeps the classic index, so that a later return to the menus
    // comes back to the style left.
    const int index =
        command == cmd::kStyleRibbon ? current.styleIndex : command - cmd::kStyleFirst;
    if (ribbonTarget == current.useRibbon) {
        // A classic style chosen in classic mode: at once, saved with the colour kept.
        if (index != current.styleIndex) {
            outcome.switchNow = true;
            outcome.newStyleIndex = index;
            outcome.saveStyle = true;
            outcome.savedStyle = StyleSettingValue(index, current.colourCommand);
        }
        return outcome;
    }
    outcome.restartNeeded = true;
    outcome.savedUseRibbon = ribbonTarget;
    // The style index alone: the colour's bits are cleared, as the first run saves it.
    outcome.savedStyle = StyleSettingValue(index, 0);
    outcome.saveStyle = true;
    return outcome;
}

bool IsStyleCommandChecked(const FrameStyle& current, int command) {
    if (command == cmd::kStyleRibbon) {
        return current.useRibbon;
    }
    return !current.useRibbon && command - cmd::kStyleFirst == current.styleIndex;
}

bool ColourCommandChangesSetting(const FrameStyle& current, int command) {
    return command != current.colourCommand;
}

}  // namespace qst
