#pragma once

// The explorer's main window: the commands as menus and toolbar or as a ribbon, the "Source
// location:" bar, the docking panes around the file list in the saved layout, the status
// bar, and the routing of every command to its handler. Its parts own what they serve: the
// bars and their style (MainFrameBars.h), the docking panes (MainFramePanes.h), and the
// views with the explorer the frame works for (rules/ExplorerForFrame.h's IExplorerForFrame,
// the controller a maker gives), which the explorer, the commands and the views reach the
// window through (MainFrameParts.h). Its rules: ShellCommands.h (the command tables),
// FrameStyle.h, FrameLayout.h, CommandEnabling.h, StatusBar.h and PaneMenu.h.

#include <wx/frame.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer/shell/MainFrameBars.h"
#include "explorer/shell/MainFramePanes.h"
#include "explorer/shell/MainFrameParts.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/CommandHandlers.h"
#include "explorer/shell/rules/ExplorerForFrame.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/FrameStyle.h"

class wxPanel;
class wxUpdateUIEvent;

namespace qst {

class CMainFrame final : public wxFrame {
public:
    // Makes its explorer, loads the settings, asks for the default style on the first run,
    // and builds the window at the saved place (not shown yet).
    explicit CMainFrame(const ExplorerMaker& makeExplorer);
    ~CMainFrame() override;
    // Shows the floating panes of the saved layout after the frame itself.
    bool Show(bool show = true) override;

    // The parts the explorer, the commands and the views reach the window through.
    CFrameViews& Views() const { return *m_views; }
    const FrameStyle& Style() const { return m_bars.Style(); }
    // The presentation the window was built with (a switch waits for the next start).
    bool IsRibbonMode() const { return m_bars.UsesRibbon(); }
    bool IsMaximisedAtStart() const { return m_placement.maximised; }

    // ---- The parts' windows and state, as tests and the program reach them -------------
    // The pane the user works in: the file list (true) or the project tree.
    bool IsFileListActive() const { return m_views->IsFileListActive(); }
    void SetFileListActive(bool active) { m_views->SetFileListActive(active); }
    CQSTRichEditView* GetOutputView() const { return m_views->OutputView(); }
    CQSTDialogBar* GetDialogBar() const { return m_views->DialogBar(); }
    wxAuiManager& PaneManager() const { return m_panes->Manager(); }
    wxRibbonBar* GetRibbon() const { return m_bars.Ribbon(); }
    wxToolBar* GetStandardToolbar() const { return m_bars.Toolbar(); }
    CQSTTreeView* GetProjectTreeView() const { return m_views->ProjectTreeView(); }
    CListFormView* GetListFormView() const { return m_views->ListFormView(); }
    CFileListCtrl* GetFileListCtrl() const { return m_views->FileListCtrl(); }
    CHelpViewer& Help() const { return m_views->Help(); }
    // Where the engine's questions go; the question dialogs plug in here.
    CUiThreadQuestionDialogs& QuestionDialogs() { return m_views->QuestionDialogs(); }
    // Whether an operation's progress shows.
    bool IsProgressShown() const { return m_views->IsProgressShown(); }

    // The views filled after a login, the file list again and the tree filled down to a
    // project from the cache; the location bar showing a server path; a line of the output
    // window (kind 1 information, 0 failure).
    void FillViewsAfterLogin() { m_views->FillViewsAfterLogin(); }
    void RefillFileList() { m_views->RefillFileList(); }
    void FillTreeAt(const std::string& path, bool includeTarget) {
        m_views->FillTreeAt(path, includeTarget);
    }
    void SetLocationBarText(const std::string& path) { m_views->SetLocationBarText(path); }
    void AppendOutput(const std::string& text, int kind) { m_views->AppendOutput(text, kind); }

    // Runs a command if it is enabled, whether one is enabled now, the menu text it shows
    // now ("&Uncloak Project" for a cloaked project), and whether it is checked.
    void RunCommand(int command) { m_views->RunCommand(command); }
    bool IsCommandEnabled(int command) const { return m_views->IsCommandEnabled(command); }
    std::string CommandMenuText(int command) const { return m_views->CommandMenuText(command); }
    bool IsCommandChecked(int command) const;

    // For tests only: where an enabled command goes instead of its handler, which entry of
    // the pane menu is chosen (0 for none) and what the key file's open dialog chooses. An
    // empty seam: the real window.
    using Seams = FrameSeams;
    Seams& TestSeams() { return m_seams; }

private:
    void CreateClientArea();
    void RestoreLayout();
    void BindCommands();

    void OnUpdateUI(wxUpdateUIEvent& event);
    // Tab moves the focus between the panes (PaneAfterTab).
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    // Each gives the failure text for the user, or an empty text when all was saved.
    std::string SaveLayouts();
    std::string SaveWindowState();

    FramePlacement m_placement;
    Seams m_seams;
    CFrameProfile m_profile;

    // Windows (owned by wx as children), and the parts that make the bars, the panes and
    // the views.
    wxPanel* m_client = nullptr;
    CFrameBars m_bars{*this};
    std::unique_ptr<CFramePanes> m_panes;
    std::unique_ptr<CFrameViews> m_views;
};

}  // namespace qst
