#pragma once

// The menu a docking pane's caption opens, apart from its window: its entries for the pane
// as it stands and what choosing each does.

#include <optional>
#include <vector>

namespace qst {

// The entries' ids.
inline constexpr int kPaneFloating = 32940;
inline constexpr int kPaneDockable = 32941;
inline constexpr int kPaneAutoHide = 32942;
inline constexpr int kPaneHide = 32943;

struct PaneMenuFacts {
    // The Project Tree can be neither hidden nor folded away: the frame needs it.
    bool projectTree = false;
    bool floating = false;
    // Docking forbidden: the pane stays floating when dragged over the frame.
    bool noDocking = false;
    bool autoHidden = false;
    // Whether the docking manager can fold a pane away at all.
    bool canAutoHide = false;
};

struct PaneMenuEntry {
    int command;
    const char* text;
    bool enabled;
    bool checked;
};
std::vector<PaneMenuEntry> PaneMenuEntries(const PaneMenuFacts& pane);

// What choosing an entry does to the pane. Floating, unless the pane already stays floating,
// floats it and forbids docking, so that a drag over the frame leaves it floating; Dockable
// allows docking again (the floating pane's caption opens this same menu).
struct PaneMenuAction {
    bool floatPane = false;
    std::optional<bool> noDocking;
    bool toggleAutoHide = false;
    bool hide = false;
};
PaneMenuAction PaneMenuActionOf(int command, const PaneMenuFacts& pane);

}  // namespace qst
