#pragma once

// The explorer's main window: the commands as menus and toolbar or as a ribbon, the "Source
// location:" bar, the docking panes around the file list in the saved layout, the status
// bar, and the routing of every command to its handler. It owns the explorer it works for
// (rules/ExplorerForFrame.h's IExplorerForFrame, the controller a maker gives), and lends it,
// the views and the commands what only a window has through parts it owns
// (MainFrameParts.h); its bars (MainFrameBars.h) and docking panes (MainFramePanes.h) are
// parts too. Its rules: ShellCommands.h (the command tables), FrameStyle.h, FrameLayout.h,
// CommandEnabling.h, StatusBar.h and PaneMenu.h.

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

class wxMenu;
class wxPanel;
class wxUpdateUIEvent;

namespace qst {

class CFileListCtrl;
class CHelpViewer;
class CListFormView;
class CQSTDialogBar;
class CQSTRichEditView;
class CQSTTreeView;

// Makes the explorer the main window works for, over the window, the question dialogs the
// engine asks through and the sink its reports go to (the program's main gives it).
using ExplorerMaker = std::function<std::unique_ptr<IExplorerForFrame>(
    IFrameForExplorer& window, IQuestionDialogs* questions, IOperationSink* reports)>;

class CMainFrame final : public wxFrame {
public:
    // Makes its explorer, loads the settings, asks for the default style on the first run,
    // and builds the window at the saved place (not shown yet).
    explicit CMainFrame(const ExplorerMaker& makeExplorer);
    ~CMainFrame() override;
    // Shows the floating panes of the saved layout after the frame itself.
    bool Show(bool show = true) override;

    // The pane the user works in: the file list (true) or the project tree.
    bool IsFileListActive() const { return m_fileListActive; }
    void SetFileListActive(bool active);
    const FrameStyle& Style() const { return m_style; }
    // The presentation the window was built with (a switch waits for the next start).
    bool IsRibbonMode() const { return m_ribbonAtCreation; }
    bool IsMaximisedAtStart() const { return m_placement.maximised; }

    // ---- Parts ---------------------------------------------------------------------
    CQSTRichEditView* GetOutputView() const { return m_outputView; }
    CQSTDialogBar* GetDialogBar() const { return m_dialogBar; }
    wxAuiManager& PaneManager() const { return m_panes->Manager(); }
    wxRibbonBar* GetRibbon() const { return m_bars.Ribbon(); }
    wxToolBar* GetStandardToolbar() const { return m_bars.Toolbar(); }
    CQSTTreeView* GetProjectTreeView() const { return m_treeView; }
    CListFormView* GetListFormView() const { return m_listView; }
    CFileListCtrl* GetFileListCtrl() const;

    // The location bar shows a server path.
    void SetLocationBarText(const std::string& path);
    // A status-bar pane after the first shows a text; the panes are sized to what they show.
    void ShowPaneText(int pane, const std::string& text);

    CHelpViewer& Help() const { return *m_help; }
    // Where the engine's questions go; the question dialogs plug in here.
    CUiThreadQuestionDialogs& QuestionDialogs() { return m_questions; }

    // ---- The views -----------------------------------------------------------------

    // The user logged in: the tree shows "$/" with the cache's tree, down to the cache's
    // current project, which it selects; the file list shows that project's working folder
    // and takes its remembered sort order.
    void FillViewsAfterLogin();
    // The file list again from the cache (PopulateFileList).
    void RefillFileList();
    // The project's tree item rebuilt from the cache, and the tree filled down to the cache's
    // current project.
    void RebuildProjectItem(const std::string& path);
    void FillTreeAt(const std::string& path, bool includeTarget);
    // A line of the output window (kind 1 information, 0 failure).
    void AppendOutput(const std::string& text, int kind);
    // The help of a dialog or message number and variant.
    void OpenHelpFor(int number, int variant);
    // Runs a command if it is enabled: every menu item, tool, ribbon button and key of a
    // command ends here.
    void RunCommand(int command);
    // Whether Shift is down for the command that runs: held now, or part of the key that
    // gave the command.
    bool IsShiftDownForCommand() const;
    // Whether a command is enabled now, and checked.
    bool IsCommandEnabled(int command) const;
    // The menu text a command shows now ("&Uncloak Project" for a cloaked project).
    std::string CommandMenuText(int command) const;
    bool IsCommandChecked(int command) const;

    // For tests only: where an enabled command goes instead of its handler, which entry of
    // the pane menu is chosen (0 for none) and what the key file's open dialog chooses. An
    // empty seam: the real window.
    struct Seams {
        std::function<void(int command)> commandRecorder;
        std::function<int(wxMenu& menu)> popupMenuChooser;
        std::function<std::string(const std::string& filter)> fileChooser;
    };
    Seams& TestSeams() { return m_seams; }
    // Whether an operation's progress shows.
    bool IsProgressShown() const { return m_reports->IsProgressShown(); }

private:
    void CreateController(const ExplorerMaker& makeExplorer);

    FrameCommandState CommandState(int command) const;

    void ChooseStyle();
    void CreateStatusPanes();
    void FitStatusPanes();
    void CreateClientArea();
    void RestoreLayout();
    // The parts the command handlers act on (MainFrameCommands.cpp).
    void CreateCommandParts();
    void BindCommands();

    // A command from its key pressed with Shift (an option dialog's command).
    void RunShiftedCommand(int command);
    void OnUpdateUI(wxUpdateUIEvent& event);
    // Tab moves the focus between the panes (PaneAfterTab).
    void OnCharHook(wxKeyEvent& event);
    FramePane PaneOf(wxWindow* window) const;
    void OnClose(wxCloseEvent& event);
    void OnStyle(int command);
    void OnStyleColour(int command);
    void OnRightToLeft();
    void OpenOptionsSheet();
    // Each gives the failure text for the user, or an empty text when all was saved.
    std::string SaveLayouts();
    std::string SaveWindowState();

    FrameStyle m_style;
    bool m_ribbonAtCreation = false;
    FramePlacement m_placement;
    bool m_fileListActive = false;
    Seams m_seams;
    bool m_shiftedCommand = false;
    std::vector<std::string> m_paneTexts;

    // Windows (owned by wx as children), and the parts that make the bars and the panes.
    wxPanel* m_client = nullptr;
    CFrameBars m_bars{*this};
    std::unique_ptr<CFramePanes> m_panes;
    CQSTDialogBar* m_dialogBar = nullptr;
    CQSTRichEditView* m_outputView = nullptr;
    wxWindow* m_treeWindow = nullptr;
    CQSTTreeView* m_treeView = nullptr;
    CListFormView* m_listView = nullptr;

    mutable std::optional<std::vector<SelectedFileFacts>> m_selectionFacts;
    CFrameProfile m_profile;
    std::unique_ptr<CHelpViewer> m_help;
    CUiThreadQuestionDialogs m_questions;
    // The sides the explorer, the commands and the views reach this window through.
    CFrameCommandSide m_commandSide{*this};
    CFrameViewsSide m_viewsSide{*this};
    std::unique_ptr<CFrameReports> m_reports;
    // The engine's reports queued for this window's thread; a drain still queued when the
    // window goes is dropped with it.
    std::unique_ptr<CUiOperationSink> m_engineSink;
    std::unique_ptr<IExplorerForFrame> m_controller;
    // What the command handlers act on (CreateCommandParts), and their context over it.
    std::unique_ptr<IItemCommandDialogs> m_itemDialogs;
    std::unique_ptr<IHistoryCommandUi> m_historyUi;
    std::unique_ptr<ISearchCommandUi> m_searchUi;
    std::unique_ptr<CFrameLoginUi> m_loginUi;
    std::unique_ptr<FrameCommandContext> m_commandContext;

    friend class CFrameCommandSide;
    friend class CFrameViewsSide;
    friend class CFrameReports;
    friend class CFrameLoginUi;
};

}  // namespace qst
