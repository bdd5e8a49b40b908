#pragma once

// What the main frame keeps between runs besides the client settings: the layouts of its
// command bars and of its docking panes, in the frame's profile (a key of the current
// user's registry store with one section per layout), and the window's place, in the
// explorer state.
//
// A presentation's command-bar section holds "AcceleratorsVersion" (non-zero once that
// presentation has saved itself, which is how the first run is told) and its bar layout;
// the pane section holds the docking layout as the pane manager writes it (a perspective
// text, far longer than the settings' 254-character texts, so the profile talks to the
// store directly).

#include <cstdint>
#include <optional>
#include <string>

#include "client/foundation/ExplorerState.h"
#include "platform/RegistryStore.h"

namespace qst {

inline constexpr char kMainWindowTitle[] = "Orvanta Quillstone for VSS";
// Names of the docking panes in the saved layout.
inline constexpr char kProjectTreePaneName[] = "ProjectTree";
inline constexpr char kOutputPaneName[] = "Output";
inline constexpr char kFileListPaneName[] = "FileList";
inline constexpr int kStatusBarPanes = 5;

inline constexpr char kFrameProfileKey[] =
    "Software\\Local AppWizard-Generated Applications\\Orvanta Quillstone for VSS";
inline constexpr char kClassicBarsSection[] = "orvanta_qstv_CommandBars";
inline constexpr char kRibbonBarsSection[] = "orvanta_qstv_CommandBars_ribbons";
inline constexpr char kPaneLayoutSection[] = "orvanta_qstv_NormalLayout";
inline constexpr char kAcceleratorsVersionValue[] = "AcceleratorsVersion";
inline constexpr char kLayoutValue[] = "Layout";
// The version of the accelerator table written with a command-bar layout.
inline constexpr std::uint32_t kAcceleratorsVersion = 1;

class CFrameProfile {
public:
    // The current user's store.
    CFrameProfile();
    explicit CFrameProfile(platform::CRegistryStore store);

    // Whether the presentation's section says it saved itself.
    bool HasCommandBarLayout(const std::string& section) const;
    // The bar layout text of a section; empty when none was saved.
    std::string LoadCommandBarLayout(const std::string& section) const;
    // Writes the accelerator version and the layout text; false with the store's reason.
    [[nodiscard]] bool SaveCommandBarLayout(const std::string& section, const std::string& layout,
                                            std::string& error) const;

    // The docking layout, when one was saved.
    std::optional<std::string> LoadPaneLayout() const;
    [[nodiscard]] bool SavePaneLayout(const std::string& layout, std::string& error) const;

private:
    std::string SectionKey(const std::string& section) const;

    platform::CRegistryStore m_store;
};

// Where the window opens: maximised (the saved rectangle is ignored), or at the saved
// rectangle; a state that never held a size opens in the middle two thirds of the screen.
struct FramePlacement {
    bool maximised = false;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
FramePlacement PlacementFromState(const CExplorerState& state);

// How the window was last sized, and what closing it records: a restored window its
// rectangle (and not maximised), a maximised one the flag alone, a minimised one nothing.
enum class FrameSizeType { restored, minimised, maximised };
void RecordPlacementOnClose(CExplorerState& state, FrameSizeType sizeType, int left, int top,
                            int width, int height);

// Where the keyboard focus is in the frame.
enum class FramePane { none, projectTree, fileList, output, other };

// Where Tab takes the focus: between the project tree and the file list, from the output
// window back to the tree, and to the tree from anywhere else in the frame (the location bar
// included), so the keyboard always finds its way back to the panes.
FramePane PaneAfterTab(FramePane from);

}  // namespace qst
