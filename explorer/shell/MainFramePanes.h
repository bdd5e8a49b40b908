#pragma once

// The main window's docking panes, a part the frame owns: the panel they dock in, the file list
// in the middle with the project tree and the output window around it in the saved layout, the
// panes' own menu on a right click on a caption, and the floating panes held back until the
// frame shows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxAuiManager;
class wxMenu;
class wxMouseEvent;
class wxPoint;
class wxString;
class wxWindow;

namespace qst {

class CFramePanes final {
public:
    // The dock panel inside `parent`; `menuChooser`, when set, chooses from a pane menu (tests).
    CFramePanes(wxWindow& parent, const std::function<int(wxMenu& menu)>& menuChooser);
    // The manager lets go of the dock before the panes' windows go.
    ~CFramePanes();
    CFramePanes(const CFramePanes&) = delete;
    CFramePanes& operator=(const CFramePanes&) = delete;

    // The window the panes' views are made in.
    wxWindow& Dock() const { return m_dock; }
    wxAuiManager& Manager() const { return *m_manager; }

    // The views at their first places and sizes.
    void AddViews(wxWindow& fileList, wxWindow& projectTree, wxWindow& output);
    // A saved layout over the first one; a floating pane waits for ShowHeldBack.
    void ApplyLayout(const std::optional<std::string>& saved);
    // The floating panes of the saved layout, once the frame shows.
    void ShowHeldBack();
    // The layout to save; the held-back panes count as shown.
    std::string LayoutToSave();

    bool IsPaneShown(const char* name) const;
    // Shows a pane and gives its view the focus.
    void ShowAndFocus(const char* name);

private:
    void OnDockRightDown(wxMouseEvent& event);
    void ShowPaneMenu(const wxString& paneName, wxWindow& over, const wxPoint& at);
    int ChooseFromMenu(wxMenu& menu, wxWindow& over, const wxPoint& at);

    wxWindow& m_dock;
    const std::function<int(wxMenu& menu)>& m_menuChooser;
    std::unique_ptr<wxAuiManager> m_manager;
    std::vector<std::string> m_floatingHeldBack;
};

}  // namespace qst
