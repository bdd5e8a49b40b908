#pragma once

// The explorer's main window: the commands as menus and the "Standard" toolbar or as a
// ribbon (chosen on the first run, switched at the next start), the "Source location:" bar,
// the docking panes "Project Tree" and "Output" around the file list in the saved layout, and
// the status bar. It owns the controller (rules/ExplorerController.h), which holds the
// engine and the explorer's state, and lends it the event loop its workers run under, the
// views and the message boxes; the engine's reports come back as queued events.
// What it decides is in rules/: the command tables (ShellCommands.h), the presentation
// (FrameStyle.h), the layouts (FrameLayout.h), the enabling (FrameState.h).

#include <wx/frame.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "explorer/shell/OperationRunner.h"
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/FrameState.h"
#include "explorer/shell/rules/FrameStyle.h"
#include "explorer/shell/rules/LoginCommands.h"
#include "explorer/shell/rules/Views.h"

class wxAuiManager;
class wxMenu;
class wxPanel;
class wxRibbonBar;
class wxToolBar;
class wxUpdateUIEvent;

namespace qst {

class CFileListCtrl;
class CHelpViewer;
class CListFormView;
class CQSTDialogBar;
class CQSTRichEditView;
class CQSTTreeView;

inline constexpr char kMainWindowTitle[] = "Orvanta Quillstone for VSS";
// Names of the docking panes in the saved layout.
inline constexpr char kProjectTreePaneName[] = "ProjectTree";
inline constexpr char kOutputPaneName[] = "Output";
inline constexpr char kFileListPaneName[] = "FileList";
inline constexpr int kStatusBarPanes = 5;

class CMainFrame final : public wxFrame {
public:
    // Loads the settings, asks for the default style on the first run, and builds the
    // window at the saved place (not shown yet).
    CMainFrame();
    ~CMainFrame() override;

    // The explorer's state and work apart from the windows.
    CExplorerController& Controller() { return *m_controller; }
    const CExplorerController& Controller() const { return *m_controller; }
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
    wxAuiManager& PaneManager() const { return *m_panes; }
    wxRibbonBar* GetRibbon() const { return m_ribbon; }
    wxToolBar* GetStandardToolbar() const { return m_toolbar; }
    CQSTTreeView* GetProjectTreeView() const { return m_treeView; }
    CListFormView* GetListFormView() const { return m_listView; }
    CFileListCtrl* GetFileListCtrl() const;

    // The location bar shows a server path.
    void SetLocationBarText(const std::string& path);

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
    // Tests only: an enabled command goes to the recorder instead of its handler, which shows
    // which command a click or a key reached.
    void SetCommandRecorder(std::function<void(int command)> recorder) {
        m_commandRecorder = std::move(recorder);
    }
    // Tests only: the pane menu goes to the chooser, which answers with the entry's id (0 for
    // none), instead of popping up.
    void SetPopupMenuChooser(std::function<int(wxMenu& menu)> chooser) {
        m_popupMenuChooser = std::move(chooser);
    }
    // Whether a command is enabled now, and checked.
    bool IsCommandEnabled(int command) const;
    // The menu text a command shows now ("&Uncloak Project" for a cloaked project).
    std::string CommandMenuText(int command) const;
    bool IsCommandChecked(int command) const;

    // ---- Operation and view commands (MainFrameCommands.cpp) -------------------------

    // What OK in the working-folder question opens: it sets the project's working folder in
    // the cache and tells whether it did. The Set Working Folder dialog, unless a test
    // chooses instead.
    using WorkingFolderChooser = std::function<bool(const std::string& project)>;
    void SetWorkingFolderChooser(WorkingFolderChooser chooser) {
        m_workingFolderChooser = std::move(chooser);
    }
    // What Import Blowfish User Key's file-open dialog would choose, for tests.
    void SetFileChooser(std::function<std::string(const std::string& filter)> chooser) {
        m_fileChooser = std::move(chooser);
    }

    // The engine's last progress position (0 to 100) and whether an operation's progress
    // shows.
    int LastProgress() const { return m_progress; }
    bool IsProgressShown() const { return m_progressShown; }

private:
    // What only this window has, lent to the controller, the views and the engine's
    // reports (MainFrameSide.cpp).
    class CWindowSide;
    void CreateController();
    IViewsWindow& ViewsSide();
    ILoginFrame& LoginSide();
    void ForgetSelectionFacts() const { m_selectionFacts.reset(); }
    bool HasHandler(int command) const { return m_handlers.count(command) != 0; }
    void FocusPane(bool fileList);

    // What the login commands ask of this window (ILoginFrame, through the side object).
    void ClearViews();
    void SetUpLogin(const std::string& address, const std::string& encryptionName);
    void ShowLoggedOut();
    std::string ChooseFileToOpen(const std::string& filter);

    FrameCommandState CommandState(int command) const;

    // The commands of MainFrameCommands.cpp.
    void InstallOperationCommands();
    void OnExploreWorkingFolder();
    void OnOptions();

    void ChooseStyle();
    void CreateStatusPanes();
    void CreateClassicBars();
    void CreateRibbon();
    void CreateClientArea();
    void RestoreLayout();
    void InstallHandlers();
    void BindCommands();
    void AddHandler(int command, std::function<void()> handler);

    void OnUpdateUI(wxUpdateUIEvent& event);
    void UpdateRibbonButtons();
    // Tab moves the focus between the panes (PaneAfterTab).
    void OnCharHook(wxKeyEvent& event);
    FramePane PaneOf(wxWindow* window) const;
    void OnClose(wxCloseEvent& event);
    void OnStyle(int command);
    void OnStyleColour(int command);
    void OnRightToLeft();
    void ShowPane(const char* name);
    // A right click on a docked pane's caption opens its pane menu.
    void OnDockRightDown(wxMouseEvent& event);
    void ShowPaneMenu(const wxString& paneName, wxWindow& over, const wxPoint& at);
    std::unique_ptr<wxAuiManager> MakePaneManager(wxWindow& managed);
    void ShowCustomizeSheet(std::size_t firstPage);
    void ShowStandardToolbar(bool shown);
    int ChooseFromMenu(wxMenu& menu, wxWindow& over, const wxPoint& at);
    void SaveLayouts();
    void SaveWindowState();

    // Settings and style.
    FrameStyle m_style;
    bool m_ribbonAtCreation = false;
    FramePlacement m_placement;

    // State.
    bool m_fileListActive = false;
    WorkingFolderChooser m_workingFolderChooser;
    std::function<std::string(const std::string&)> m_fileChooser;
    int m_progress = 0;
    bool m_progressShown = false;

    // Windows (owned by wx as children).
    wxPanel* m_client = nullptr;
    wxPanel* m_dock = nullptr;
    wxRibbonBar* m_ribbon = nullptr;
    wxToolBar* m_toolbar = nullptr;
    CQSTDialogBar* m_dialogBar = nullptr;
    CQSTRichEditView* m_outputView = nullptr;
    wxWindow* m_treeWindow = nullptr;
    wxWindow* m_fileListWindow = nullptr;
    CQSTTreeView* m_treeView = nullptr;
    CListFormView* m_listView = nullptr;
    std::unique_ptr<wxAuiManager> m_panes;

    mutable std::optional<std::vector<SelectedFileFacts>> m_selectionFacts;
    std::map<int, std::function<void()>> m_handlers;
    std::function<void(int)> m_commandRecorder;
    std::function<int(wxMenu&)> m_popupMenuChooser;
    CFrameProfile m_profile;
    std::unique_ptr<CHelpViewer> m_help;
    CUiThreadQuestionDialogs m_questions;
    std::shared_ptr<CWindowSide> m_side;
    std::unique_ptr<CUiOperationSink> m_engineSink;
    std::unique_ptr<CExplorerController> m_controller;
    // The dialogs of the operation commands (MainFrameCommands.cpp).
    std::unique_ptr<IOperationCommandWindow> m_commandDialogs;
    std::unique_ptr<IViewsHost> m_viewsHost;
};

}  // namespace qst
