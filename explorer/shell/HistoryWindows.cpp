#include "explorer/shell/HistoryWindows.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "platform/DiskFile.h"
#include "platform/Process.h"

namespace qst {
namespace {

CHistoryWindowRegistry<CDialogFileHistory>& Registry() {
    static CHistoryWindowRegistry<CDialogFileHistory> registry;
    return registry;
}

CHistoryWindowRegistry<CDialogProjectHistory>& ProjectRegistry() {
    static CHistoryWindowRegistry<CDialogProjectHistory> registry;
    return registry;
}

// Set while a close of every window waits for a running operation to return.
bool& ProjectCloseAllPending() {
    static bool pending = false;
    return pending;
}

bool& CloseAllPending() {
    static bool pending = false;
    return pending;
}

std::function<std::string()>& ExportChooser() {
    static std::function<std::string()> chooser;
    return chooser;
}

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

CClientSettings LoadedSettings() {
    CClientSettings settings;
    std::string message;
    settings.LoadFromRegistry(message);
    return settings;
}

// The row images: a pin (a pinned version; the file history's only), a tag (a labelled
// entry), none.
wxImageList* MakeHistoryImages(wxWindow* window, bool withPin) {
    const wxSize size = window->FromDIP(wxSize(16, 16));
    auto* images = new wxImageList(size.GetWidth(), size.GetHeight(), true, 3);
    const wxColour back = window->GetBackgroundColour();
    const auto draw = [&](const std::function<void(wxDC&, int)>& paint) {
        wxBitmap bitmap(size);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(back));
        dc.Clear();
        paint(dc, std::max(1, size.GetWidth() / 16));
        dc.SelectObject(wxNullBitmap);
        bitmap.SetMask(new wxMask(bitmap, back));
        images->Add(bitmap);
    };
    if (withPin) {
        draw([](wxDC& dc, int unit) {
            dc.SetPen(wxPen(wxColour(90, 90, 90), unit));
            dc.DrawLine(8 * unit, 8 * unit, 8 * unit, 15 * unit);
            dc.SetBrush(wxBrush(wxColour(200, 30, 30)));
            dc.SetPen(wxPen(wxColour(120, 0, 0), unit));
            dc.DrawCircle(8 * unit, 5 * unit, 4 * unit);
        });
    }
    draw([](wxDC& dc, int unit) {
        dc.SetBrush(wxBrush(wxColour(240, 200, 40)));
        dc.SetPen(wxPen(wxColour(140, 100, 0), unit));
        const wxPoint tag[] = {{1 * unit, 4 * unit},
                               {10 * unit, 4 * unit},
                               {15 * unit, 8 * unit},
                               {10 * unit, 12 * unit},
                               {1 * unit, 12 * unit}};
        dc.DrawPolygon(5, tag);
    });
    draw([](wxDC&, int) {});
    return images;
}

}  // namespace

// ---- Registry --------------------------------------------------------------------------------

template <typename Window>
bool CloseAllWindows(CHistoryWindowRegistry<Window>& registry, bool& pending) {
    const std::vector<std::pair<Window*, bool>> windows = registry.Entries();
    const bool busy = std::any_of(windows.begin(), windows.end(),
                                  [](const auto& entry) { return entry.first->IsBusy(); });
    if (busy) {
        // Deleting a window under its running handler would crash it: the operation is
        // cancelled, the windows are hidden, and the main window's close comes again once
        // the handler has returned (RunLocked).
        pending = true;
        for (const auto& [window, shown] : windows) {
            if (window->IsBusy()) {
                if (CQSTExplorerSession* engine = window->m_frame.GetEngine()) {
                    engine->RequestCancel();
                }
            }
            window->Retire();
        }
        return false;
    }
    pending = false;
    for (auto [window, shown] : registry.TakeAll()) {
        if (shown) {
            window->Hide();
        }
        window->Destroy();
    }
    return true;
}

CDialogFileHistory* CDialogFileHistory::Open(CMainFrame& frame, const std::string& project,
                                             const CFileHistoryEntryArray& entries,
                                             const std::string& serverPath, bool filePinned) {
    // The windows closed before this one go now, unless one of their handlers still runs.
    for (CDialogFileHistory* closed :
         Registry().TakeClosed([](CDialogFileHistory* window) { return window->IsBusy(); })) {
        closed->Destroy();
    }
    auto* window = new CDialogFileHistory(frame, project, entries, serverPath, filePinned);
    Registry().Register(window);
    window->Show();
    window->Raise();
    return window;
}

bool CDialogFileHistory::CloseAll() {
    return CloseAllWindows(Registry(), CloseAllPending());
}

std::size_t CDialogFileHistory::RegisteredCount() {
    return Registry().Size();
}

std::vector<CDialogFileHistory*> CDialogFileHistory::ShownWindows() {
    return Registry().Shown();
}

void CDialogFileHistory::SetExportChooser(std::function<std::string()> chooser) {
    ExportChooser() = std::move(chooser);
}

// ---- Window ----------------------------------------------------------------------------------

CDialogFileHistory::CDialogFileHistory(CMainFrame& frame, const std::string& project,
                                       const CFileHistoryEntryArray& entries,
                                       const std::string& serverPath, bool filePinned)
    : wxDialog(nullptr, wxID_ANY, Utf8(kFileHistoryCaptionStart + serverPath), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX),
      m_frame(frame),
      m_project(project),
      m_serverPath(serverPath),
      m_fileName(serverPath.substr(serverPath.rfind('/') + 1)),
      m_received(entries),
      m_includeLabels(frame.GetFileHistoryIncludeLabels()),
      m_labelsOnly(frame.GetFileHistoryLabelsOnly()),
      m_filePinned(filePinned) {
    m_shown = ApplyLabelFilter(m_received, m_includeLabels, m_labelsOnly);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    m_label = new CTipStatic(this, wxID_ANY, "Histor&y: ");
    left->Add(m_label, 0, wxEXPAND | wxBOTTOM, 4);
    m_list =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(600, 320)), wxLC_REPORT);
    m_list->AssignImageList(MakeHistoryImages(this, true), wxIMAGE_LIST_SMALL);
    const int width = m_list->GetSize().GetWidth();
    const std::pair<const char*, int> columns[] = {
        {"Version", 10}, {"User", 15}, {"Date", 20}, {"Action", 25}, {"Comment", 25}};
    for (const auto& [name, percent] : columns) {
        m_list->AppendColumn(name, wxLIST_FORMAT_LEFT, width * percent / 100);
    }
    left->Add(m_list, 1, wxEXPAND);
    top->Add(left, 1, wxEXPAND | wxALL, 14);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    const auto add = [&](wxWindowID id, const char* label) {
        auto* button = new wxButton(this, id, label);
        buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 6);
        return button;
    };
    m_close = add(wxID_ANY, "Close");
    m_view = add(wxID_ANY, "&View");
    m_details = add(wxID_ANY, "De&tails");
    m_get = add(wxID_ANY, "&Get");
    m_pin = add(wxID_ANY, "&Pin");
    m_diff = add(wxID_ANY, "&Diff");
    m_export = add(wxID_ANY, "&Export");
    m_help = add(wxID_HELP, "&Help");
    m_close->SetDefault();
    top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 14);
    SetSizerAndFit(top);
    SetEscapeId(wxID_NONE);

    FillList();
    if (m_list->GetItemCount() > 0) {
        m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    m_pin->SetLabel(Utf8(PinButtonText(m_filePinned)));
    UpdateButtons();

    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseButton(); });
    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGet(); });
    m_pin->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPin(); });
    m_diff->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDiff(); });
    m_export->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
    m_help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { SendHelpRequest(kFileHistoryHelpId, 0); });
    BindF1ToHelpButton(*this);
    const auto itemChanged = [this](wxListEvent&) {
        if (!m_busy) {
            UpdateButtons();
        }
    };
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, itemChanged);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, itemChanged);
    m_list->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { KeepSelection(); });
    });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDetails(); });
    Bind(wxEVT_CLOSE_WINDOW, &CDialogFileHistory::OnCloseWindow, this);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            OnCloseButton();
            return;
        }
        event.Skip();
    });
}

CDialogFileHistory::~CDialogFileHistory() = default;

void CDialogFileHistory::FillList() {
    m_list->DeleteAllItems();
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        const std::vector<std::string> texts = FileHistoryRowTexts(m_shown[row]);
        const long item = m_list->InsertItem(static_cast<long>(row), Utf8(texts[0]),
                                             FileHistoryRowImage(m_shown[row]));
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), Utf8(texts[column]));
        }
    }
    m_label->SetLabel(Utf8(HistoryCountText(m_shown.size())));
    m_label->SetTextWithTip(HistoryCountText(m_shown.size()));
}

void CDialogFileHistory::RefillList() {
    const std::vector<std::size_t> selected = SelectedRows();
    FillList();
    std::size_t row = selected.empty() ? 0 : selected.front();
    if (row >= m_shown.size()) {
        row = 0;
    }
    if (!m_shown.empty()) {
        SelectRows({row});
    }
}

std::vector<std::size_t> CDialogFileHistory::SelectedRows() const {
    const std::vector<long> items = SelectedItems(*m_list);
    return {items.begin(), items.end()};
}

void CDialogFileHistory::SelectRows(const std::vector<std::size_t>& rows) {
    SelectOnlyItems(*m_list, rows);
}

void CDialogFileHistory::KeepSelection() {
    const std::vector<std::size_t> kept =
        KeptSelection(m_shown.size(), SelectedRows(), m_remembered);
    if (kept != SelectedRows()) {
        SelectRows(kept);
    }
}

void CDialogFileHistory::UpdateButtons() {
    std::optional<int> image;
    if (CQSTExplorerSession* engine = m_frame.GetEngine()) {
        const CProjectTreeCache& cache = engine->GetProjectTreeCache();
        const std::string name = FileNameInProject(m_project, m_serverPath);
        if (cache.HasItem(m_project, name) != 0) {
            image = cache.GetItem(m_project, name).iconCode;
        } else {
            m_frame.AppendOutput("File " + m_serverPath + "  not found", 0);
        }
    }
    const FileHistoryButtons buttons =
        FileHistoryButtonStates(SelectedRows().size(), m_labelsOnly, image);
    m_export->Enable(buttons.exportList);
    m_diff->Enable(buttons.diff);
    m_pin->Enable(buttons.pin);
    m_details->Enable(buttons.details);
    m_get->Enable(buttons.get);
    m_view->Enable(buttons.view);
}

void CDialogFileHistory::EnableControls(bool enable) {
    for (wxButton* button : {m_details, m_help, m_get, m_pin, m_diff, m_view, m_export}) {
        button->Enable(enable);
    }
    m_close->SetLabel(enable ? "Close" : "Cancel");
    if (enable) {
        UpdateButtons();
    }
}

int CDialogFileHistory::RunLocked(const std::function<int()>& work) {
    EnableControls(false);
    m_busy = true;
    const int status = m_frame.RunOperation(work);
    m_busy = false;
    // A window closed meanwhile stays hidden; it is deleted once no handler runs.
    if (Registry().IsShown(this)) {
        EnableControls(true);
    }
    if (CloseAllPending()) {
        CMainFrame* frame = &m_frame;
        frame->CallAfter([frame] { frame->Close(); });
    }
    return status;
}

void CDialogFileHistory::OnCloseButton() {
    if (m_busy) {
        if (CQSTExplorerSession* engine = m_frame.GetEngine()) {
            engine->RequestCancel();
        }
        return;
    }
    Retire();
}

void CDialogFileHistory::OnCloseWindow(wxCloseEvent& event) {
    if (m_busy && event.CanVeto()) {
        event.Veto();
        return;
    }
    Retire();
}

void CDialogFileHistory::Retire() {
    Hide();
    Registry().MarkClosed(this);
}

// ---- Operations ------------------------------------------------------------------------------

void CDialogFileHistory::OnDetails() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (m_busy || rows.empty()) {
        return;
    }
    CDialogHistoryDetails details(this, m_shown, rows.front(), m_serverPath, m_list);
    details.ShowModal();
}

void CDialogFileHistory::OnGet() {
    const std::vector<std::size_t> rows = SelectedRows();
    CQSTExplorerSession* engine = m_frame.GetEngine();
    if (m_busy || rows.empty() || engine == nullptr) {
        return;
    }
    const std::string folder = m_frame.AskWorkingFolder(m_project);
    if (folder.empty()) {
        return;
    }
    const CClientSettings settings = LoadedSettings();
    bool makeWritable = false;
    int replaceWritable = 1;
    int endOfLine = settings.GetEndOfLine();
    int fileTime = settings.GetLocalFileTimeMode();
    std::string target;
    std::string message;
    if (settings.GetListCommandDialogFlags().getLatest != 0 || wxGetKeyState(WXK_SHIFT)) {
        CDialogGetLatest dialog(this, engine->GetProjectTreeCache());
        OptionDialogInput input;
        input.itemPath = m_project;
        input.listMode = true;
        input.selectedNames = {m_fileName};
        input.defaultEndOfLine = endOfLine;
        dialog.SetOptions(input);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        const OptionDialogResult& result = dialog.Result();
        target = result.path;
        makeWritable = result.makeWritable != 0;
        replaceWritable = result.replaceWritable;
        endOfLine = result.endOfLine;
        fileTime = result.fileTime;
    } else if (JoinLocalItemPath(folder, m_fileName, target, message) != 0) {
        // The server's name is not one this system can take as a file name.
        m_frame.AppendOutput(message, 0);
        return;
    }
    const int version = m_shown[rows.front()].version;
    const int status = RunLocked([&] {
        return engine->GetFiles(m_project, m_fileName, version, target, makeWritable,
                                replaceWritable, endOfLine, fileTime, message);
    });
    if (status == 0) {
        m_frame.RefillFileList();
    }
}

void CDialogFileHistory::OnView() {
    const std::vector<std::size_t> rows = SelectedRows();
    CQSTExplorerSession* engine = m_frame.GetEngine();
    if (m_busy || rows.empty() || engine == nullptr) {
        return;
    }
    const CClientSettings settings = LoadedSettings();
    std::string program = settings.GetEditorAndViewer();
    std::string arguments = settings.GetViewFileArguments();
    if (settings.GetListCommandDialogFlags().editAndView != 0 || wxGetKeyState(WXK_SHIFT)) {
        CDialogViewEditChoice dialog(this);
        dialog.SetOptions(m_serverPath, true, arguments, true);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        program = dialog.GetOptions().application;
        arguments = dialog.GetOptions().arguments;
    }
    if (program.size() >= kMaxViewerPathLength) {
        CHelpMessageBox::Show(this, ViewerPathTooLongText(program), MessageBoxIcon::error,
                              MessageBoxButtons::ok);
        return;
    }
    // The copy goes into the engine's private temporary folder only, under a name checked
    // as a local file name: never beside the working copy, never through "..".
    std::string copy;
    std::string message;
    if (engine->GetTempFolder().empty() ||
        JoinLocalItemPath(engine->GetTempFolder(), m_fileName, copy, message) != 0) {
        m_frame.AppendOutput(message.empty() ? "No temporary folder" : message, 0);
        return;
    }
    const int version = m_shown[rows.front()].version;
    const int status = RunLocked([&] {
        return engine->GetFiles(m_project, m_fileName, version, copy, false, 2,
                                settings.GetEndOfLine(), settings.GetLocalFileTimeMode(), message);
    });
    if (status != 0) {
        return;
    }
    platform::SetFileAttributes(copy, settings.GetReadOnlyFlagForNotCheckout() != 0
                                          ? platform::kAttributeReadOnly
                                          : platform::kAttributeNormal);
    platform::CProcessLauncher systemLauncher;
    platform::IProcessLauncher* launcher = m_frame.ProcessLauncher();
    std::string launchMessage;
    if (CClientUiTools::LaunchViewer(copy, program, arguments,
                                     launcher != nullptr ? *launcher : systemLauncher,
                                     launchMessage) == 0) {
        m_frame.AppendOutput(launchMessage, 0);
    }
}

void CDialogFileHistory::OnDiff() {
    const std::vector<std::size_t> rows = SelectedRows();
    CQSTExplorerSession* engine = m_frame.GetEngine();
    if (m_busy || rows.empty() || engine == nullptr) {
        return;
    }
    std::string message;
    if (rows.size() != 2) {
        const int version = m_shown[rows.front()].version;
        bool shown = false;
        RunLocked([&] {
            shown = engine->ShowFileDifference(m_serverPath, version, message);
            return shown ? 0 : 1;
        });
        if (!shown) {
            m_frame.AppendOutput(message, 0);
        }
        return;
    }
    const int first = m_shown[rows[0]].version;
    const int second = m_shown[rows[1]].version;
    bool binary = false;
    if (RunLocked([&] { return engine->CheckBinaryFile(m_serverPath, binary, message); }) != 0) {
        return;
    }
    const CClientSettings settings = LoadedSettings();
    RunLocked([&] {
        if (binary) {
            return engine->CompareBinaryFiles(m_serverPath, first, m_serverPath, second,
                                              settings.GetEndOfLine(), message);
        }
        return engine->ShowVersionDifference(
            m_serverPath, first, m_serverPath, second, settings.GetEndOfLine(),
            settings.GetLocalFileTimeMode(), settings.GetCompareTool(), message);
    });
}

void CDialogFileHistory::OnPin() {
    const std::vector<std::size_t> rows = SelectedRows();
    CQSTExplorerSession* engine = m_frame.GetEngine();
    if (m_busy || rows.empty() || engine == nullptr) {
        return;
    }
    std::string message;
    const std::size_t row = rows.front();
    if (m_pin->GetLabel().Lower() == "&pin") {
        const int version = m_shown[row].version;
        if (RunLocked([&] { return engine->PinItem(m_serverPath, version, message); }) != 0) {
            return;
        }
        m_filePinned = true;
        for (std::size_t at = row; at < m_shown.size(); ++at) {
            if (m_shown[at].version == version && !m_shown[at].noVersion) {
                m_shown[at].pinned = true;
                break;
            }
        }
    } else {
        if (RunLocked([&] { return engine->UnpinItem(m_serverPath, message); }) != 0) {
            return;
        }
        m_filePinned = false;
        for (CFileHistoryEntry& entry : m_shown) {
            entry.pinned = false;
        }
    }
    m_pin->SetLabel(Utf8(PinButtonText(m_filePinned)));
    RefillList();
    m_frame.RefillFileList();
}

void CDialogFileHistory::OnExport() {
    std::string path;
    if (ExportChooser()) {
        path = ExportChooser()();
    } else {
        wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, kFileHistoryExportName,
                            "Text Documents (*.txt)|*.txt|All Files (*.*)|*.*",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() == wxID_OK) {
            path = dialog.GetPath().utf8_string();
        }
    }
    if (path.empty()) {
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (long item = 0; item < m_list->GetItemCount(); ++item) {
        std::vector<std::string> texts;
        for (int column = 0; column < m_list->GetColumnCount(); ++column) {
            texts.push_back(m_list->GetItemText(item, column).utf8_string());
        }
        rows.push_back(std::move(texts));
    }
    std::string message;
    if (!WriteHistoryExport(path, HistoryExportText(rows), message)) {
        CHelpMessageBox::Show(this, message, MessageBoxIcon::error, MessageBoxButtons::ok);
    }
}

// ---- Project History -------------------------------------------------------------------------

CDialogProjectHistory* CDialogProjectHistory::Open(CMainFrame& frame, const std::string& project,
                                                   const CProjectHistoryEntryArray& entries) {
    for (CDialogProjectHistory* closed : ProjectRegistry().TakeClosed(
             [](CDialogProjectHistory* window) { return window->IsBusy(); })) {
        closed->Destroy();
    }
    auto* window = new CDialogProjectHistory(frame, project, entries);
    ProjectRegistry().Register(window);
    window->Show();
    window->Raise();
    return window;
}

bool CDialogProjectHistory::CloseAll() {
    return CloseAllWindows(ProjectRegistry(), ProjectCloseAllPending());
}

std::size_t CDialogProjectHistory::RegisteredCount() {
    return ProjectRegistry().Size();
}

std::vector<CDialogProjectHistory*> CDialogProjectHistory::ShownWindows() {
    return ProjectRegistry().Shown();
}

CDialogProjectHistory::CDialogProjectHistory(CMainFrame& frame, const std::string& project,
                                             const CProjectHistoryEntryArray& entries)
    : wxDialog(nullptr, wxID_ANY, Utf8(kProjectHistoryCaptionStart + project), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX),
      m_frame(frame),
      m_project(project),
      m_received(entries) {
    m_shown = ApplyLabelFilter(m_received, frame.GetProjectHistoryIncludeLabels(),
                               frame.GetProjectHistoryLabelsOnly());
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    m_label = new CTipStatic(this, wxID_ANY, "Histor&y: ");
    left->Add(m_label, 0, wxEXPAND | wxBOTTOM, 4);
    m_list =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(640, 320)), wxLC_REPORT);
    m_list->AssignImageList(MakeHistoryImages(this, false), wxIMAGE_LIST_SMALL);
    const int width = m_list->GetSize().GetWidth();
    const std::pair<const char*, int> columns[] = {
        {"Name", 20}, {"User", 15}, {"Date", 20}, {"Action", 30}, {"Comment", 25}};
    for (const auto& [name, percent] : columns) {
        m_list->AppendColumn(name, wxLIST_FORMAT_LEFT, width * percent / 100);
    }
    left->Add(m_list, 1, wxEXPAND);
    top->Add(left, 1, wxEXPAND | wxALL, 14);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    const auto add = [&](wxWindowID id, const char* label) {
        auto* button = new wxButton(this, id, label);
        buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 6);
        return button;
    };
    m_close = add(wxID_ANY, "Close");
    m_view = add(wxID_ANY, "&View");
    m_details = add(wxID_ANY, "De&tails");
    m_get = add(wxID_ANY, "&Get");
    m_share = add(wxID_ANY, "&Share");
    m_export = add(wxID_ANY, "&Export");
    m_help = add(wxID_HELP, "&Help");
    m_close->SetDefault();
    top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 14);
    SetSizerAndFit(top);
    SetEscapeId(wxID_NONE);

    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        const std::vector<std::string> texts = ProjectHistoryRowTexts(m_shown[row]);
        // An unlabelled row shows the blank image: with no image at all the list control
        // draws the first one.
        const long item = m_list->InsertItem(static_cast<long>(row), Utf8(texts[0]),
                                             ProjectHistoryRowImage(m_shown[row]));
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), Utf8(texts[column]));
        }
    }
    m_label->SetLabel(Utf8(HistoryCountText(m_shown.size())));
    m_label->SetTextWithTip(HistoryCountText(m_shown.size()));
    if (!m_shown.empty()) {
        m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    UpdateButtons();

    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseButton(); });
    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGet(); });
    m_share->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShare(); });
    m_export->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
    m_help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { SendHelpRequest(kProjectHistoryHelpId, 0); });
    BindF1ToHelpButton(*this);
    const auto itemChanged = [this](wxListEvent&) { UpdateButtons(); };
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, itemChanged);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, itemChanged);
    m_list->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { KeepSelection(); });
    });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDetails(); });
    // The close box hides the window even while an operation runs; the operation goes on
    // and the window is deleted once its handler has returned.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Retire(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            OnCloseButton();
            return;
        }
        event.Skip();
    });
}

CDialogProjectHistory::~CDialogProjectHistory() = default;

std::vector<std::size_t> CDialogProjectHistory::SelectedRows() const {
    const std::vector<long> items = SelectedItems(*m_list);
    return {items.begin(), items.end()};
}

void CDialogProjectHistory::SelectRows(const std::vector<std::size_t>& rows) {
    SelectOnlyItems(*m_list, rows);
}

void CDialogProjectHistory::KeepSelection() {
    const std::vector<std::size_t> kept =
        KeptSelection(m_shown.size(), SelectedRows(), m_remembered);
    if (kept != SelectedRows()) {
        SelectRows(kept);
    }
}

void CDialogProjectHistory::UpdateButtons() {
    if (m_busy) {
        return;
    }
    const std::vector<std::size_t> rows = SelectedRows();
    const ProjectHistoryButtons buttons =
        ProjectHistoryButtonStates(rows.size(), !rows.empty() && m_shown[rows[0]].isProject);
    m_details->Enable(buttons.details);
    m_get->Enable(buttons.get);
    m_view->Enable(buttons.view);
    m_share->Enable(buttons.share);
    m_export->Enable(buttons.exportList);
}

void CDialogProjectHistory::OnShare() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (m_busy || rows.empty() || m_project.empty()) {
        return;
    }
    // The history's own project: the explorer may show another one by now.
    const ProjectHistoryShare share = ProjectHistoryShareOf(m_shown[rows.front()], m_project);
    CDialogShare dialog(
        this, m_frame.ViewHost(),
        ShareVersionSource{share.project, share.byVersion, share.version, share.date});
    dialog.ShowModal();
    UpdateButtons();
}

void CDialogProjectHistory::EnableControls(bool enable) {
    for (wxButton* button : {m_help, m_details, m_get, m_view, m_export, m_share}) {
        button->Enable(enable);
    }
    m_close->SetLabel(enable ? "Close" : "Cancel");
}

int CDialogProjectHistory::RunLocked(const std::function<int()>& work) {
    EnableControls(false);
    m_busy = true;
    const int status = m_frame.RunOperation(work);
    m_busy = false;
    if (ProjectRegistry().IsShown(this)) {
        EnableControls(true);
        UpdateButtons();
    }
    if (ProjectCloseAllPending()) {
        CMainFrame* frame = &m_frame;
        frame->CallAfter([frame] { frame->Close(); });
    }
    return status;
}

void CDialogProjectHistory::OnCloseButton() {
    if (m_close->GetLabel().Lower() == "cancel") {
        if (CQSTExplorerSession* engine = m_frame.GetEngine()) {
            engine->RequestCancel();
        }
        return;
    }
    Retire();
}

void CDialogProjectHistory::Retire() {
    Hide();
    ProjectRegistry().MarkClosed(this);
}

void CDialogProjectHistory::OnDetails() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (rows.empty()) {
        return;
    }
    CDialogHistoryDetails details(this, m_shown, rows.front(), m_list);
    details.ShowModal();
}

void CDialogProjectHistory::OnView() {
    const std::vector<std::size_t> rows = SelectedRows();
    CQSTExplorerSession* engine = m_frame.GetEngine();
    if (m_busy || rows.empty() || engine == nullptr || m_shown[rows.front()].isProject) {
        return;
    }
    const CProjectHistoryEntry& entry = m_shown[rows.front()];
    const CClientSettings settings = LoadedSettings();
    std::string program = settings.GetEditorAndViewer();
    std::string arguments = settings.GetViewFileArguments();
    if (settings.GetListCommandDialogFlags().editAndView != 0 || wxGetKeyState(WXK_SHIFT)) {
        CDialogViewEditChoice dialog(this);
        dialog.SetOptions(entry.itemPath, true, arguments, true);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        program = dialog.GetOptions().application;
        arguments = dialog.GetOptions().arguments;
    }
    if (program.size() >= kMaxViewerPathLength) {
        CHelpMessageBox::Show(this, ViewerPathTooLongText(program), MessageBoxIcon::error,
                              MessageBoxButtons::ok);
        return;
    }
    std::string project;
    std::string name;
    SplitItemPath(entry.itemPath, project, name);
    // As in the file history: the private temporary folder only, the name checked.
    std::string copy;
    std::string message;
    if (engine->GetTempFolder().empty() ||
        JoinLocalItemPath(engine->GetTempFolder(), name, copy, message) != 0) {
        m_frame.AppendOutput(message.empty() ? "No temporary folder" : message, 0);
        return;
    }
    const int version = entry.version;
    if (RunLocked([&] {
            return engine->GetFiles(project, name, version, copy, false, 2, settings.GetEndOfLine(),
                                    settings.GetLocalFileTimeMode(), message);
        }) != 0) {
        return;
    }
    platform::SetFileAttributes(copy, settings.GetReadOnlyFlagForNotCheckout() != 0
                                          ? platform::kAttributeReadOnly
                                          : platform::kAttributeNormal);
    platform::CProcessLauncher systemLauncher;
    platform::IProcessLauncher* launcher = m_frame.ProcessLauncher();
    std::string launchMessage;
    if (CClientUiTools::LaunchViewer(copy, program, arguments,
                                     launcher != nullptr ? *launcher : systemLauncher,
                                     launchMessage) == 0) {
        m_frame.AppendOutput(launchMessage, 0);
    }
}

void CDialogProjectHistory::OnGet() {
    const std::vector<std::size_t> rows = SelectedRows();
    CQSTExplorerSession* engine = m_frame.GetEngine();
    if (m_busy || rows.empty() || engine == nullptr) {
        UpdateButtons();
        return;
    }
    const std::size_t row = rows.front();
    const std::string current = engine->GetProjectTreeCache().GetCurrentProject();
    if (!m_shown[row].isProject) {
        GetFileVersion(row);
    } else if (ProjectHistoryGetKind(m_shown[row], current) == ProjectHistoryGet::currentProject) {
        GetProjectAtDate(row, true);
    } else if (CHelpMessageBox::Show(this, kGetEntireProjectQuestion, MessageBoxIcon::information,
                                     MessageBoxButtons::yesNo) == MessageBoxResult::yes) {
        if (!CanGetProjectAt(m_shown, row, current)) {
            CHelpMessageBox::Show(this, kProjectNotCreatedThenText, MessageBoxIcon::information,
                                  MessageBoxButtons::ok);
        } else {
            GetProjectAtDate(row, true);
        }
    } else {
        GetProjectAtDate(row, false);
    }
    UpdateButtons();
}

void CDialogProjectHistory::GetFileVersion(std::size_t row) {
    CQSTExplorerSession* engine = m_frame.GetEngine();
    const std::string current = engine->GetProjectTreeCache().GetCurrentProject();
    if (current.empty()) {
        return;
    }
    if (CHelpMessageBox::Show(this, kGetEntireProjectQuestion, MessageBoxIcon::information,
                              MessageBoxButtons::yesNo) == MessageBoxResult::yes) {
        if (!CanGetProjectAt(m_shown, row, current)) {
            CHelpMessageBox::Show(this, kProjectNotCreatedThenText, MessageBoxIcon::information,
                                  MessageBoxButtons::ok);
            return;
        }
        GetProjectAtDate(row, true);
        return;
    }
    const CProjectHistoryEntry entry = m_shown[row];
    std::string project;
    std::string name;
    SplitItemPath(entry.itemPath, project, name);
    const std::string folder = m_frame.AskWorkingFolder(current);
    if (folder.empty()) {
        return;
    }
    const CClientSettings settings = LoadedSettings();
    bool makeWritable = false;
    int replaceWritable = 1;
    int endOfLine = settings.GetEndOfLine();
    int fileTime = settings.GetLocalFileTimeMode();
    std::string target;
    std::string message;
    if (settings.GetListCommandDialogFlags().getLatest != 0 || wxGetKeyState(WXK_SHIFT)) {
        CDialogGetLatest dialog(this, engine->GetProjectTreeCache());
        OptionDialogInput input;
        input.itemPath = current;
        input.listMode = true;
        input.selectedNames = {name};
        input.defaultEndOfLine = endOfLine;
        input.historyGet = true;
        dialog.SetOptions(input);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        const OptionDialogResult& result = dialog.Result();
        target = result.path;
        makeWritable = result.makeWritable != 0;
        replaceWritable = result.replaceWritable;
        endOfLine = result.endOfLine;
        fileTime = result.fileTime;
    } else if (JoinLocalItemPath(folder, name, target, message) != 0) {
        m_frame.AppendOutput(message, 0);
        return;
    }
    if (RunLocked([&] {
            return engine->GetFiles(project, name, entry.version, target, makeWritable,
                                    replaceWritable, endOfLine, fileTime, message);
        }) == 0) {
        m_frame.RefillFileList();
    }
}

void CDialogProjectHistory::GetProjectAtDate(std::size_t row, bool whole) {
    CQSTExplorerSession* engine = m_frame.GetEngine();
    const std::string project =
        whole ? engine->GetProjectTreeCache().GetCurrentProject() : m_shown[row].itemPath;
    const platform::COleDateTime date = m_shown[row].date;
    const std::string folder = m_frame.AskWorkingFolder(project);
    if (folder.empty()) {
        return;
    }
    const CClientSettings settings = LoadedSettings();
    std::string target = folder;
    bool recursive = settings.GetRecursive() != 0;
    bool makeWritable = false;
    int replaceWritable = 1;
    int endOfLine = settings.GetEndOfLine();
    int fileTime = settings.GetLocalFileTimeMode();
    if (settings.GetTreeCommandDialogFlags().getLatest != 0 || wxGetKeyState(WXK_SHIFT)) {
        CDialogGetLatest dialog(this, engine->GetProjectTreeCache());
        OptionDialogInput input;
        input.itemPath = project;
        input.defaultEndOfLine = endOfLine;
        input.historyGet = true;
        dialog.SetOptions(input);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        const OptionDialogResult& result = dialog.Result();
        target = result.path;
        recursive = result.recursive != 0;
        makeWritable = result.makeWritable != 0;
        replaceWritable = result.replaceWritable;
        endOfLine = result.endOfLine;
        fileTime = result.fileTime;
    }
    std::string message;
    if (RunLocked([&] {
            return engine->GetVersion(project, target, date, recursive, makeWritable,
                                      replaceWritable, endOfLine, fileTime, message);
        }) == 0) {
        m_frame.RefillFileList();
    }
}

void CDialogProjectHistory::OnExport() {
    std::string path;
    if (ExportChooser()) {
        path = ExportChooser()();
    } else {
        wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, kProjectHistoryExportName,
                            "Text Documents (*.txt)|*.txt|All Files (*.*)|*.*",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() == wxID_OK) {
            path = dialog.GetPath().utf8_string();
        }
    }
    if (path.empty()) {
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (long item = 0; item < m_list->GetItemCount(); ++item) {
        std::vector<std::string> texts;
        for (int column = 0; column < m_list->GetColumnCount(); ++column) {
            texts.push_back(m_list->GetItemText(item, column).utf8_string());
        }
        rows.push_back(std::move(texts));
    }
    std::string message;
    if (!WriteHistoryExport(path, HistoryExportText(rows), message)) {
        CHelpMessageBox::Show(this, message, MessageBoxIcon::error, MessageBoxButtons::ok);
    }
}

}  // namespace qst
