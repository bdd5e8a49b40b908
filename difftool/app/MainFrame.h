#pragma once

// Seamwright's main window: the menus, the toolbar and the status bar with the colour
// legend, and one comparison at a time inside it (a file comparison, CChildFrame, or a
// folder comparison, CDirFrame). It starts every comparison asked for through the File
// menu or by dropping files on it, owns the Options menu's flags (kept by the
// application) and opens what the command line compared. Before it closes the open
// comparison for another one or for good, the comparison is asked whether it may go (an
// unsaved merge result is offered for saving). What it decides is in rules/MainFrameRules.h.

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

#include "difftool/app/rules/MainFrameRules.h"

class wxPanel;
class wxStaticText;
class wxToolBar;
class wxUpdateUIEvent;

namespace qst::difftool {

class CChildFrame;
class CComparisonFrameRules;
class CDirFrame;
class CSeamwrightApp;

// The status bar: the message pane, the legend of the side views' colours and three panes
// the comparison windows write.
class CColorStatusBar final : public wxStatusBar, public IStatusPanes {
public:
    explicit CColorStatusBar(wxWindow* parent);
    void SetPaneText(int pane, const std::string& text) override;
    // The pane widths for a window this wide.
    void FitPanes(int frameWidth);
    std::string PaneText(int pane) const;

private:
    void PlaceLegend();
    std::vector<wxStaticText*> m_legend;
};

class CMainFrame final : public wxFrame {
public:
    explicit CMainFrame(CSeamwrightApp& app);
    ~CMainFrame() override;

    // Shows the window maximised, as the program starts.
    void ShowMaximised();
    // After a start from the command line: shows what the application compared. A folder
    // comparison's summary comes once the window stands where it was asked to (maximised by
    // a window manager, when one runs), so the box is centred over it.
    void OpenCommandLineResult(const std::string& title);
    // Whether the open comparison may close (it asks about an unsaved result).
    bool CanCloseComparison();
    void ClearStatusPanes();
    // Files dropped on the window (also the drop target's way in).
    void DropFiles(const std::vector<std::string>& names);

    // A command as its menu item, button or key runs it.
    void RunCommand(int command);
    CommandState QueryCommand(int command) const;

    CChildFrame* Comparison() const { return m_comparison; }
    CDirFrame* FolderWindow() const { return m_folders; }
    CColorStatusBar* ColorStatusBar() const { return m_statusBar; }
    wxToolBar* Toolbar() const { return m_toolbar; }

private:
    void BuildMenus();
    void BuildToolbar();
    void StartComparison(int command);
    void OnOption(int command);
    void CloseAll();
    CChildFrame* OpenFileWindow();
    // Opens a file comparison of the paths in a new comparison window: open runs it, and
    // the window closes again when it fails.
    void OpenFiles(std::vector<std::string> paths,
                   const std::function<bool(CComparisonFrameRules&)>& open);
    CDirFrame* OpenFolderWindow();
    void ShowChild(wxWindow* child);
    void CompareFolders(const std::string& first, const std::string& second, bool recursive);
    void OnMenu(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnClose(wxCloseEvent& event);
    // Runs then once the window stands as it was asked to: maximised, when a window manager
    // will maximise it (or after a bound, should it never say so), else at once.
    void WhenPlaced(std::function<void()> then);

    CSeamwrightApp& m_app;
    CColorStatusBar* m_statusBar = nullptr;
    wxToolBar* m_toolbar = nullptr;
    wxPanel* m_client = nullptr;
    CChildFrame* m_comparison = nullptr;
    CDirFrame* m_folders = nullptr;
    // The folders of the last comparison from the menu, offered again.
    std::string m_lastFirstFolder;
    std::string m_lastSecondFolder;
    bool m_maximiseAsked = false;
    wxTimer m_placementBound;
};

}  // namespace qst::difftool
