#pragma once

// The explorer's main window: the commands as menus and toolbar or as a ribbon, the "Source
// location:" bar, the docking panes around the file list in the saved layout, the status
// bar, and the routing of every command to its handler. Its parts own what they serve
// (MainFrameBars.h, MainFramePanes.h, MainFrameParts.h): the bars and their style, the docking
// panes, the output window, the status panes, the location bar, the pane in use with the
// selection's facts, the views with the explorer the frame works for (rules/ExplorerForFrame.h's
// IExplorerForFrame, the controller a maker gives), and what the commands and the views' drops
// ask. The frame itself routes the commands (gathering the state their enabling reads), moves
// the focus between the panes with Tab, is the window around the views (rules/Views.h's
// IFrameForViews), and places itself and saves both layouts. Its rules: ShellCommands.h (the
// command tables), FrameStyle.h, FrameLayout.h, CommandEnabling.h, StatusBar.h and PaneMenu.h.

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

class CMainFrame final : public wxFrame, public IFrameForViews {
public:
    // Makes its explorer, loads the settings, asks for the default style on the first run,
    // and builds the window at the saved place (not shown yet).
    explicit CMainFrame(const ExplorerMaker& makeExplorer);
    ~CMainFrame() override;
    // Shows the floating panes of the saved layout after the frame itself.
    bool Show(bool show = true) override;

    const FrameStyle& Style() const { return m_bars.Style(); }
    // The presentation the window was built with (a switch waits for the next start).
    bool IsRibbonMode() const { return m_bars.UsesRibbon(); }
    bool IsMaximisedAtStart() const { return m_placement.maximised; }

    // ---- The parts' windows and state, as tests and the program reach them -------------
    // The pane the user works in: the file list (true) or the project tree.
    bool IsFileListActive() const { return m_selection.IsFileListActive(); }
    CQSTRichEditView* GetOutputView() const { return m_output.View(); }
    CQSTDialogBar* GetDialogBar() const { return m_location.Bar(); }
    wxAuiManager& PaneManager() const { return m_panes->Manager(); }
    wxRibbonBar* GetRibbon() const { return m_bars.Ribbon(); }
    wxToolBar* GetStandardToolbar() const { return m_bars.Toolbar(); }
    CQSTTreeView* GetProjectTreeView() const { return m_views->ProjectTreeView(); }
    CListFormView* GetListFormView() const { return m_views->ListFormView(); }
    CFileListCtrl* GetFileListCtrl() const { return m_views->FileListCtrl(); }
    CHelpViewer& Help() const { return m_actions->Help(); }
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
    void SetLocationBarText(const std::string& path) { m_location.Show(path); }
    void AppendOutput(const std::string& text, int kind) { m_output.AppendLine(text, kind); }

    // The menu text a command shows now ("&Uncloak Project" for a cloaked project), and
    // whether it is checked.
    std::string CommandMenuText(int command) const;
    bool IsCommandChecked(int command) const;

    // ---- The window around the views (IFrameForViews) ----------------------------------
    // Boxes over the frame.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void SetFileListActive(bool active) override { m_selection.SetFileListActive(active); }
    void ShowStatusPane(int pane, const std::string& text) override {
        m_status.ShowPane(pane, text);
    }
    // Whether a command is enabled now, and running it if it is: every menu item, tool,
    // ribbon button and key of a command ends here.
    bool IsCommandEnabled(int command) const override;
    void RunCommand(int command) override;
    // The View/Edit choice for the file list's first selected file.
    void AskViewOrEdit() override;
    // The enabling keeps the selected files' facts until the views say the selection, the
    // list or the state changed.
    void ForgetSelectionFacts() const override { m_selection.ForgetFacts(); }
    void FocusPane(bool fileList) override;
    // The views the views' own flows fill.
    IFrameForFlows& Views() override { return *m_views; }

    // For tests only: where an enabled command goes instead of its handler, which entry of
    // the pane menu is chosen (0 for none) and what the key file's open dialog chooses. An
    // empty seam: the real window.
    using Seams = FrameSeams;
    Seams& TestSeams() { return m_seams; }

private:
    void CreateClientArea();
    void CreateCommandParts();
    void RestoreLayout();
    // Binds each command's id (menus, tools, keys and the ribbon's buttons) to RunCommand, the
    // option-dialog keys with Shift, the location bar's Enter, and the commands' enabling.
    void BindCommands();
    // A command from its key pressed with Shift (an option dialog's command).
    void RunShiftedCommand(int command);
    // The server path typed in the location bar gone to.
    void GoToTypedLocation();
    // What a command's enabling rule reads now.
    FrameCommandState CommandState(int command) const;

    void OnUpdateUI(wxUpdateUIEvent& event);
    // Tab moves the focus between the panes (PaneAfterTab).
    void OnCharHook(wxKeyEvent& event);
    // Which pane a window belongs to.
    FramePane PaneOf(wxWindow* window) const;
    void OnClose(wxCloseEvent& event);
    // Each gives the failure text for the user, or an empty text when all was saved.
    std::string SaveLayouts();
    std::string SaveWindowState();

    FramePlacement m_placement;
    Seams m_seams;
    CFrameProfile m_profile;

    // Windows (owned by wx as children), and the parts the frame is made of: those the
    // explorer's side reaches first, the views with the explorer, and what the commands and
    // the views' drops ask.
    wxPanel* m_client = nullptr;
    CFrameBars m_bars{*this};
    CFrameOutput m_output;
    CFrameStatus m_status{*this};
    CFrameLocationBar m_location;
    CFrameSelection m_selection{*this};
    std::unique_ptr<CFrameViews> m_views;
    std::unique_ptr<CFrameCommandUi> m_commandUi;
    std::unique_ptr<CFrameDropDialogs> m_dropDialogs;
    std::unique_ptr<CFramePanes> m_panes;

    // What the command handlers act on (CreateCommandParts), and their context over it.
    std::unique_ptr<CFrameActions> m_actions;
    std::unique_ptr<IItemCommandDialogs> m_itemDialogs;
    std::unique_ptr<IHistoryCommandUi> m_historyUi;
    std::unique_ptr<ISearchCommandUi> m_searchUi;
    std::unique_ptr<CFrameLoginUi> m_loginUi;
    std::unique_ptr<FrameCommandContext> m_commandContext;
};

}  // namespace qst
