/*
 * Derives the state of a pane's caption menu from the pane's facts and turns a chosen id into an
 * action; nothing is changed here, so the caller has to carry the action out.
 */
#include "explorer/shell/rules/PaneMenu.h"

namespace qst {

std::vector<PaneMenuEntry> PaneMenuEntries(const PaneMenuFacts& pane) {
    const bool docking = !pane.autoHidden;
    const bool mayFold = !pane.projectTree && pane.canAutoHide;
    return {{kPaneFloating, "&Floating", docking, docking && pane.noDocking},
            {kPaneDockable, "Doc&kable", docking, docking && !pane.noDocking},
            {kPaneAutoHide, "&Auto Hide", mayFold || (pane.autoHidden && !pane.projectTree),
             pane.autoHidden},
            {kPaneHide, "&Hide", !pane.projectTree, false}};
}

PaneMenuAction PaneMenuActionOf(int command, const PaneMenuFacts& pane) {
    PaneMenuAction action;
    switch (command) {
        case kPaneFloating:
            // A pane that already forbids docking gets the empty action. One that floats with
            // docking allowed only gets noDocking set, since floatPane is for a pane not yet
            // floating.
            if (!pane.noDocking) {
                action.floatPane = !pane.floating;
                action.noDocking = true;
            }
            break;
        case kPaneDockable:
            action.noDocking = false;
            break;
        case kPaneAutoHide:
            action.toggleAutoHide = !pane.projectTree;
            break;
        case kPaneHide:
            action.hide = !pane.projectTree;
            break;
        default:
            break;
    }
    return action;
}

}  // namespace qst
