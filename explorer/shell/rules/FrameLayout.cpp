/*
 * Reads and writes the frame's saved layouts in the registry store, and turns the window's place
 * into explorer-state fields and back. Each profile method builds its key from the section name
 * and goes to the store at once, keeping no copy of a value between calls; a store result of 0 is
 * success. A load treats a failed read and a value of the wrong kind alike, as nothing saved,
 * while a save hands the store's error text to its caller. The placement functions change only the
 * state record passed in.
 */
#include "explorer/shell/rules/FrameLayout.h"

#include <utility>

namespace qst {

CFrameProfile::CFrameProfile()
    : m_store(platform::CRegistryStore::ForHive(platform::RegistryHive::currentUser)) {}

CFrameProfile::CFrameProfile(platform::CRegistryStore store) : m_store(std::move(store)) {}

std::string CFrameProfile::SectionKey(const std::string& section) const {
    return std::string(kFrameProfileKey) + "\\" + section;
}

bool CFrameProfile::HasCommandBarLayout(const std::string& section) const {
    platform::RegistryValue value;
    // The error text is dropped, since a section that cannot be read simply counts as never saved.
    std::string error;
    return m_store.QueryValue(SectionKey(section), kAcceleratorsVersionValue, value, error) == 0 &&
           value.kind == platform::RegistryValueKind::number && value.number != 0;
}

std::string CFrameProfile::LoadCommandBarLayout(const std::string& section) const {
    platform::RegistryValue value;
    std::string error;
    if (m_store.QueryValue(SectionKey(section), kLayoutValue, value, error) != 0 ||
        value.kind != platform::RegistryValueKind::text) {
        return {};
    }
    return value.text;
}

bool CFrameProfile::SaveCommandBarLayout(const std::string& section, const std::string& layout,
                                         std::string& error) const {
    // The version goes first and && stops at a failure, so a failed version write leaves the
    // stored layout text as it was.
    const std::string key = SectionKey(section);
    return m_store.SetValue(key, kAcceleratorsVersionValue,
                            platform::RegistryValue::Number(kAcceleratorsVersion), error) == 0 &&
           m_store.SetValue(key, kLayoutValue, platform::RegistryValue::Text(layout), error) == 0;
}

std::optional<std::string> CFrameProfile::LoadPaneLayout() const {
    platform::RegistryValue value;
    std::string error;
    // An empty text counts as no layout too, so a returned value holds at least one character.
    if (m_store.QueryValue(SectionKey(kPaneLayoutSection), kLayoutValue, value, error) != 0 ||
        value.kind != platform::RegistryValueKind::text || value.text.empty()) {
        return std::nullopt;
    }
    return value.text;
}

bool CFrameProfile::SavePaneLayout(const std::string& layout, std::string& error) const {
    return m_store.SetValue(SectionKey(kPaneLayoutSection), kLayoutValue,
                            platform::RegistryValue::Text(layout), error) == 0;
}

FramePlacement PlacementFromState(const CExplorerState& state) {
    FramePlacement placement;
    placement.maximised = state.m_maxWindow != 0;
    // Both sizes must be positive: a width of 800 with a height of 0 falls through to the default
    // rectangle. The maximised flag is set before this and holds either way.
    if (state.m_windowWidth > 0 && state.m_windowHeight > 0) {
        placement.left = state.m_windowLeft;
        placement.top = state.m_windowTop;
        placement.width = state.m_windowWidth;
        placement.height = state.m_windowHeight;
        return placement;
    }
    WindowRect rect;
    state.GetDefaultWindowRect(rect);
    // The default comes as edges, so left 200 and right 1000 give a width of 800.
    placement.left = rect.left;
    placement.top = rect.top;
    placement.width = rect.right - rect.left;
    placement.height = rect.bottom - rect.top;
    return placement;
}

void RecordPlacementOnClose(CExplorerState& state, FrameSizeType sizeType, int left, int top,
                            int width, int height) {
    switch (sizeType) {
        case FrameSizeType::restored:
            state.m_windowLeft = left;
            state.m_windowTop = top;
            state.m_windowWidth = width;
            state.m_windowHeight = height;
            state.m_maxWindow = 0;
            break;
        case FrameSizeType::maximised:
            // The rectangle fields keep the last restored place for a later run that opens
            // unmaximised.
            state.m_maxWindow = 1;
            break;
        case FrameSizeType::minimised:
            break;
    }
}

FramePane PaneAfterTab(FramePane from) {
    return from == FramePane::projectTree ? FramePane::fileList : FramePane::projectTree;
}

}  // namespace qst
