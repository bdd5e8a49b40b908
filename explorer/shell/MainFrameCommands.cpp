// What the main window lends its commands (the rows and handlers are rules/ShellCommands.cpp's)
// and its views' drops: the selection the operation commands act on with their dialogs and
// Shift (CFrameCommandUi), the dialogs of the views' drops and drags (CFrameDropDialogs), and
// the window's own actions with its help and Tools Options (CFrameActions).

#include <wx/frame.h>
#include <wx/utils.h>

#include <variant>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/HelpTopics.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpViewer.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/OptionsSheet.h"
#include "explorer/dialogs/SmallDialogs.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrameBars.h"
#include "explorer/shell/MainFramePanes.h"
#include "explorer/shell/MainFrameParts.h"
#include "explorer/shell/rules/FileList.h"

namespace qst {
namespace {

// The module's name comes back with its folder and is dropped here. The constructor of
// CFrameActions builds the help file's path from the folder.
std::string ProgramFolder() {
    std::string folder;
    std::string name;
    GetModuleFolderAndName(folder, name);
    return folder;
}

}  // namespace

// ---- What the operation commands ask of the window -----------------------------------------

MessageBoxResult CFrameCommandUi::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                 MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(&m_window, text, icon, buttons);
}

// What the operation commands act on. The project is filled in every time, but names, rows and
// projects only when the file list is the active view and its control exists. With the list active
// but no control, listMode stays true and the three lists stay empty, so a caller cannot take
// listMode to mean that something is selected.
CommandSelection CFrameCommandUi::Selection() const {
    CommandSelection selection;
    selection.project = m_explorer.Cache().GetCurrentProject();
    selection.listMode = m_selection.IsFileListActive();
    if (selection.listMode) {
        if (const CFileListCtrl* list = m_views.FileListCtrl()) {
            // Held in a local that is not const, so that its lists can be moved into the result
            // instead of copied.
            FileListSelection collected = list->CollectSelection();
            selection.names = std::move(collected.fileNames);
            selection.rows = std::move(collected.fileRows);
            selection.projects = std::move(collected.projectNames);
        }
    }
    return selection;
}

// Unlike Selection(), this does not ask whether the file list is the active view: a row selected
// there counts even while another view is active. An empty string means that there is no list
// control or no selected row.
std::string CFrameCommandUi::FirstSelectedFile() const {
    const CFileListCtrl* list = m_views.FileListCtrl();
    // A missing control is turned into an empty row list, so the one check below covers both cases
    // and the list is used further down only when it exists.
    const std::vector<int> rows = list != nullptr ? list->SelectedRows() : std::vector<int>();
    if (rows.empty()) {
        return {};
    }
    std::string name;
    // The call hands out name and kind together; the kind is not used.
    std::string kind;
    list->GetRowNameAndKind(rows.front(), name, kind);
    return name;
}

// Returns false unless the dialog ends with OK, and then makeWritable keeps the value the caller
// gave it.
bool CFrameCommandUi::AskDeployOptions(const std::string& project, const std::string& folder,
                                       bool& makeWritable) {
    CDialogDeployWebProject dialog(&m_window, project, folder);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    makeWritable = dialog.GetMakeWritable() != 0;
    return true;
}

// Here view and arguments go both ways: they fill the dialog first and take the user's choice
// after OK, while program is only written. When the dialog is cancelled, all three stay as the
// caller passed them.
bool CFrameCommandUi::AskViewOrEdit(const std::string& serverPath, bool& view, std::string& program,
                                    std::string& arguments) {
    CDialogViewEditChoice dialog(&m_window);
    dialog.SetOptions(serverPath, view, arguments);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    program = dialog.GetOptions().application;
    view = dialog.GetOptions().viewChosen != 0;
    arguments = dialog.GetOptions().arguments;
    return true;
}

// Either source is enough: the flag kept in m_shiftHeld, or the key being down at this moment. The
// keyboard is asked only when the flag is not set.
bool CFrameCommandUi::ShiftDown() {
    return m_shiftHeld || wxGetKeyState(WXK_SHIFT);
}

bool CFrameCommandUi::AskOptions(EverydayCommand command, const OptionDialogInput& input,
                                 OptionDialogResult& result) {
    return AskOperationOptions(&m_window, DialogKindOf(command), m_explorer.Cache(), input, result);
}

bool CFrameCommandUi::ChooseViewer(const std::string& shownPath, std::string& program,
                                   std::string& arguments) {
    // The qualification is needed: inside the class the plain name finds this method, which hides
    // the function of the namespace that takes the owner window first.
    return qst::ChooseViewer(&m_window, shownPath, program, arguments);
}

// ---- The dialogs of the views' drops and project drags -------------------------------------

MessageBoxResult CFrameDropDialogs::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                   MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(&m_window, text, icon, buttons);
}

std::optional<AddFolderChoices> CFrameDropDialogs::AskAddFolder(const std::string& folder,
                                                                const std::string& project) {
    return AskAddFolderChoices(&m_window, folder, project);
}

std::optional<AddFilesChoices> CFrameDropDialogs::AskAddFiles(const std::string& lastFileName,
                                                              const std::string& firstServerPath,
                                                              bool singleFile) {
    return AskAddFilesChoices(&m_window, lastFileName, firstServerPath, singleFile);
}

// An empty optional means that the user did not confirm. The folder takes no part in the question,
// only the project does, as the item's path.
std::optional<CCheckInOptions> CFrameDropDialogs::AskCheckIn(const std::string& project,
                                                             const std::string& /*folder*/) {
    OptionDialogInput input;
    input.itemPath = project;
    input.listMode = true;
    // The dropped files come from where they lie.
    input.fixedLocation = true;
    OptionDialogResult result;
    if (!AskOperationOptions(&m_window, OptionDialogKind::checkIn, m_explorer.Cache(), input,
                             result)) {
        return std::nullopt;
    }
    // get_if gives null when the result holds another kind of options. Default options are
    // returned then, so a confirmed dialog is not mistaken by the caller for a cancelled one.
    const auto* options = std::get_if<CCheckInOptions>(&result.options);
    return options != nullptr ? *options : CCheckInOptions{};
}

std::optional<ShareNameChoices> CFrameDropDialogs::AskShareRename(const std::string& proposedName) {
    return AskShareNewName(&m_window, proposedName);
}

// ---- The window's own actions ----------------------------------------------------------------

CFrameActions::CFrameActions(wxFrame& window, CFrameBars& bars, CFramePanes& panes,
                             CFrameOutput& output, IExplorerForFrame& explorer)
    : m_window(window),
      m_bars(bars),
      m_panes(panes),
      m_output(output),
      m_explorer(explorer),
      m_help(std::make_unique<CHelpViewer>(HelpFilePath(ProgramFolder()))) {}

// Defined here, where HelpViewer.h is included, because destroying the owned help viewer needs its
// complete type.
CFrameActions::~CFrameActions() = default;

// Close() without force sends a close event that a handler may veto, so the window can still be
// open when this returns.
void CFrameActions::CloseWindow() {
    m_window.Close();
}

void CFrameActions::ShowFrameDialog(FrameDialog dialog) {
    switch (dialog) {
        case FrameDialog::about:
            // The temporary dialog lives until the end of the statement, so it is destroyed once
            // ShowModal() returns.
            CDialogAbout(&m_window).ShowModal();
            break;
        case FrameDialog::customize:
            // The sheet opens at its first page, index 0.
            m_bars.ShowCustomizeSheet(0);
            break;
        case FrameDialog::sleepTime:
            CDialogSetSleepTime(&m_window).ShowModal();
            break;
        case FrameDialog::options:
            OpenOptionsSheet();
            break;
        case FrameDialog::helpContents:
            // The three help entries and OpenHelpFor share the one viewer made in the constructor.
            m_help->ShowContents(&m_window);
            break;
        case FrameDialog::helpIndex:
            m_help->ShowIndex(&m_window);
            break;
        case FrameDialog::helpSearch:
            m_help->ShowSearch(&m_window);
            break;
    }
}

// Any value other than output leads to the project tree. ShowAndFocus shows the pane and updates
// the layout before it gives the pane's window the focus.
void CFrameActions::ShowPane(FramePane which) {
    m_panes.ShowAndFocus(which == FramePane::output ? kOutputPaneName : kProjectTreePaneName);
}

void CFrameActions::ClearOutput() {
    m_output.Clear();
}

void CFrameActions::ApplyStyle(int command) {
    m_bars.ApplyStyle(command);
}

void CFrameActions::OpenFolder(const std::string& folder) {
    // A failure shows nothing.
    wxLaunchDefaultApplication(WxText(folder));
}

void CFrameActions::OpenHelpFor(int number, int variant) {
    m_help->ShowTopic(&m_window, GetHelpTopicForDialog(number, variant));
}

// The order matters: the sheet runs first, then the settings are read, handed to the output and
// the explorer, and the command states are refreshed last so that they reflect what was applied.
void CFrameActions::OpenOptionsSheet() {
    // A save that failed was told by the sheet; the settings as they are now apply, whether
    // the sheet saved them or not.
    static_cast<void>(
        ShowOptionsSheet(&m_window, m_explorer.PrivateTempFolder(), m_explorer.TempFolder()));
    const CClientSettings settings = CClientSettings::Loaded();
    m_output.SetLineLimit(static_cast<int>(settings.GetLinesInStatusWindow()));
    m_explorer.ApplySettings();
    // Sends the update-UI events to the window and its children at once instead of leaving them to
    // the next idle time.
    m_window.UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

}  // namespace qst
