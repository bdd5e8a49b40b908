#pragma once

// The explorer's main window. It presents the commands as menus and the "Standard"
// toolbar or as a ribbon (chosen once on the first run, switched by the Styles commands
// at the next start), holds the "Source location:" bar, the docking panes "Project Tree"
// and "Output" around the file list, whose arrangement is the saved layout, and the five
// panes of the status bar. It owns the operation engine: engine work runs on a worker
// thread while this window keeps handling events (RunOperation); the engine's progress and
// lines come back as queued events and its questions are asked on this thread.
//
// What it decides is in rules/: the command tables (ShellCommands.h), the presentation and
// its settings (FrameStyle.h), the saved layouts and the window's place (FrameLayout.h).
// Commands whose work has not come yet are disabled rather than doing nothing.

#include <wx/frame.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "explorer/engine/ExplorerSession.h"
#include "explorer/shell/OperationRunner.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/FrameStyle.h"

class wxAuiManager;
class wxPanel;
class wxRibbonBar;
class wxToolBar;
class wxUpdateUIEvent;

namespace qst {

class CHelpViewer;
class CQSTDialogBar;
class CQSTRichEditView;

inline constexpr char kMainWindowTitle[] = "Orvanta Quillstone for VSS";
// Names of the docking panes in the saved layout.
inline constexpr char kProjectTreePaneName[] = "ProjectTree";
inline constexpr char kOutputPaneName[] = "Output";
inline constexpr char kFileListPaneName[] = "FileList";
inline constexpr int kStatusBarPanes = 5;

class CMainFrame final : public wxFrame, private IOperationSink {
public:
    // Loads the settings, asks for the default style on the first run, and builds the
    // window at the saved place (not shown yet).
    CMainFrame();
    ~CMainFrame() override;

    // ---- State ---------------------------------------------------------------------
    bool IsConnected() const { return m_connected; }
    void SetConnected(bool connected) { m_connected = connected; }
    bool IsOperationRunning() const { return m_operationRunning; }
    void SetOperationRunning(bool running);
    const FrameStyle& Style() const { return m_style; }
    // The presentation the window was built with (a switch waits for the next start).
    bool IsRibbonMode() const { return m_ribbonAtCreation; }
    bool IsMaximisedAtStart() const { return m_placement.maximised; }

    // ---- Parts ---------------------------------------------------------------------
    CQSTExplorerSession* GetEngine() const { return m_engine.get(); }
    CQSTRichEditView* GetOutputView() const { return m_outputView; }
    CQSTDialogBar* GetDialogBar() const { return m_dialogBar; }
    wxAuiManager& PaneManager() const { return *m_panes; }
    wxRibbonBar* GetRibbon() const { return m_ribbon; }
    wxToolBar* GetStandardToolbar() const { return m_toolbar; }
    wxWindow* GetProjectTreeWindow() const { return m_treeWindow; }
    wxWindow* GetFileListWindow() const { return m_fileListWindow; }
    CHelpViewer& Help() const { return *m_help; }
    // Where the engine's questions go; the question dialogs plug in here.
    CUiThreadQuestionDialogs& QuestionDialogs() { return m_questions; }

    // ---- Work ----------------------------------------------------------------------
    // Runs work on a worker thread with the operation-running flag set, this window
    // handling events meanwhile; work's result.
    int RunOperation(const std::function<int()>& work);
    // A line of the output window (kind 1 information, 0 failure).
    void AppendOutput(const std::string& text, int kind);
    // The help of a dialog or message number and variant.
    void OpenHelpFor(int number, int variant);
    // Runs a command as its menu item, button or key would.
    void RunCommand(int command);
    // Whether a command is enabled now, and checked.
    bool IsCommandEnabled(int command) const;
    bool IsCommandChecked(int command) const;

    // The engine's last progress position (0 to 100) and whether an operation's progress
    // shows.
    int LastProgress() const { return m_progress; }
    bool IsProgressShown() const { return m_progressShown; }

private:
    // IOperationSink, on this window's thread (the queue replays the engine's reports).
    void ShowProgressPosition(int position) override;
    void BeginProgress() override;
    void EndProgress() override;
    void ShowStatusLines(const CRequestResultArray& lines) override;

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
    void OnClose(wxCloseEvent& event);
    void OnStyle(int command);
    void OnStyleColour(int command);
    void OnRightToLeft();
    void ShowPane(const char* name);
    void SaveLayouts();
    void SaveWindowState();

    // Settings and style.
    FrameStyle m_style;
    bool m_ribbonAtCreation = false;
    FramePlacement m_placement;
    bool m_deltaTransferAtStart = false;

    // State.
    bool m_connected = false;
    bool m_operationRunning = false;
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
    std::unique_ptr<wxAuiManager> m_panes;

    std::map<int, std::function<void()>> m_handlers;
    CFrameProfile m_profile;
    std::unique_ptr<CHelpViewer> m_help;
    CUiThreadQuestionDialogs m_questions;
    std::unique_ptr<CUiOperationSink> m_engineSink;
    std::unique_ptr<CQSTExplorerSession> m_engine;
};

}  // namespace qst
