#include "explorer/shell/HistoryWindows.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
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

namespace qst {
namespace {

CListWindow::Registry& FileRegistry() {
    static CListWindow::Registry registry;
    return registry;
}

CListWindow::Registry& ProjectRegistry() {
    static CListWindow::Registry registry;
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

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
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

// ---- Shared by both windows ------------------------------------------------------------------

CHistoryWindow::CHistoryWindow(CMainFrame& frame, Registry& registry, bool& closeAllPending,
                               const std::string& caption, const std::vector<Column>& columns,
                               int listWidth, bool pinImages)
    : CListWindow(frame, frame.Controller(), registry, closeAllPending, caption, 0, columns,
                  wxSize(listWidth, 320), true),
      m_frame(frame) {
    m_label = new CTipStatic(this, wxID_ANY, "Histor&y: ");
    m_header->Add(m_label, 0, wxEXPAND);
    // The label comes before the list in the tab order, as the user reads them.
    m_label->MoveBeforeInTabOrder(m_list);
    m_list->AssignImageList(MakeHistoryImages(this, pinImages), wxIMAGE_LIST_SMALL);
}

void CHistoryWindow::ShowCount(std::size_t rows) {
    m_label->SetLabel(Utf8(HistoryCountText(rows)));
    m_label->SetTextWithTip(HistoryCountText(rows));
}

void CHistoryWindow::ViewVersion(const std::string& shownPath, const std::string& project,
                                 const std::string& name, int version) {
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    std::string program;
    std::string arguments;
    if (engine == nullptr || !ChooseViewer(this, shownPath, program, arguments)) {
        return;
    }
    // The copy goes into the engine's private temporary folder only, under a name checked
    // as a local file name: never beside the working copy, never through "..".
    std::string copy;
    std::string message;
    if (engine->GetTempFolder().empty() ||
        JoinLocalItemPath(engine->GetTempFolder(), name, copy, message) != 0) {
        m_frame.AppendOutput(message.empty() ? "No temporary folder" : message, 0);
        return;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    if (RunLocked([&] {
            return engine->GetFiles(project, name, version, copy, false, 2, settings.GetEndOfLine(),
                                    settings.GetLocalFileTimeMode(), message);
        }) != 0) {
        return;
    }
    platform::SetFileAttributes(copy, settings.GetReadOnlyFlagForNotCheckout() != 0
                                          ? platform::kAttributeReadOnly
                                          : platform::kAttributeNormal);
    m_frame.Controller().OpenInViewer(copy, program, arguments);
}

void CHistoryWindow::GetVersion(const std::string& listProject, const std::string& project,
                                const std::string& name, int version, const std::string& folder,
                                bool historyGet) {
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    const CClientSettings settings = CClientSettings::Loaded();
    bool makeWritable = false;
    int replaceWritable = 1;
    int endOfLine = settings.GetEndOfLine();
    int fileTime = settings.GetLocalFileTimeMode();
    std::string target;
    std::string message;
    if (ShowsOptionDialog(EverydayCommand::getLatest, true, CommandSettings::From(settings),
                          wxGetKeyState(WXK_SHIFT))) {
        CDialogGetLatest dialog(this, engine->GetProjectTreeCache());
        OptionDialogInput input;
        input.itemPath = listProject;
        input.listMode = true;
        input.selectedNames = {name};
        input.defaultEndOfLine = endOfLine;
        input.historyGet = historyGet;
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
        // The server's name is not one this system can take as a file name.
        m_frame.AppendOutput(message, 0);
        return;
    }
    if (const std::string failure = PrepareHistoryGetFolder(target, false); !failure.empty()) {
        m_frame.AppendOutput(failure, 0);
        return;
    }
    if (RunLocked([&] {
            return engine->GetFiles(project, name, version, target, makeWritable, replaceWritable,
                                    endOfLine, fileTime, message);
        }) == 0) {
        m_frame.RefillFileList();
    }
}

// ---- File History ----------------------------------------------------------------------------

CDialogFileHistory* CDialogFileHistory::Open(CMainFrame& frame, const std::string& project,
                                             const CFileHistoryEntryArray& entries,
                                             const std::string& serverPath, bool filePinned) {
    auto* window = new CDialogFileHistory(frame, project, entries, serverPath, filePinned);
    Present(FileRegistry(), window);
    return window;
}

bool CDialogFileHistory::CloseAll() {
    return CListWindow::CloseAll(FileRegistry(), CloseAllPending());
}

std::size_t CDialogFileHistory::RegisteredCount() {
    return FileRegistry().Size();
}

std::vector<CDialogFileHistory*> CDialogFileHistory::ShownWindows() {
    return ShownOf<CDialogFileHistory>(FileRegistry());
}

CDialogFileHistory::CDialogFileHistory(CMainFrame& frame, const std::string& project,
                                       const CFileHistoryEntryArray& entries,
                                       const std::string& serverPath, bool filePinned)
    : CHistoryWindow(frame, FileRegistry(), CloseAllPending(),
                     kFileHistoryCaptionStart + serverPath,
                     {{"Version", 10, true},
                      {"User", 15, true},
                      {"Date", 20, true},
                      {"Action", 25},
                      {"Comment", 25}},
                     600, true),
      m_project(project),
      m_serverPath(serverPath),
      m_fileName(serverPath.substr(serverPath.rfind('/') + 1)),
      m_received(entries),
      m_includeLabels(frame.Controller().HistoryOptions().fileIncludeLabels),
      m_labelsOnly(frame.Controller().HistoryOptions().fileLabelsOnly),
      m_filePinned(filePinned) {
    m_shown = ApplyLabelFilter(m_received, m_includeLabels, m_labelsOnly);
    m_view = AddButton("&View");
    m_details = AddButton("De&tails");
    m_get = AddButton("&Get");
    m_pin = AddButton("&Pin");
    m_diff = AddButton("&Diff");
    FinishLayout(kFileHistoryExportName, kFileHistoryHelpId, false);

    FillList();
    if (m_list->GetItemCount() > 0) {
        m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    m_pin->SetLabel(Utf8(PinButtonText(m_filePinned)));
    UpdateButtons();

    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGet(); });
    m_pin->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPin(); });
    m_diff->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDiff(); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDetails(); });
}

void CDialogFileHistory::FillList() {
    m_list->DeleteAllItems();
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        const std::vector<std::string> texts = FileHistoryRowTexts(m_shown[row], kExplorerHistoryRow);
        const long item = m_list->InsertItem(static_cast<long>(row), Utf8(texts[0]),
                                             FileHistoryRowImage(m_shown[row]));
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), Utf8(texts[column]));
        }
    }
    FitColumns();
    ShowCount(m_shown.size());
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

void CDialogFileHistory::UpdateButtons() {
    std::optional<int> image;
    if (CQSTExplorerSession* engine = (&m_frame.Controller().Session())) {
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
    if (m_busy || rows.empty() || (&m_frame.Controller().Session()) == nullptr) {
        return;
    }
    const std::string folder = m_frame.Controller().AskWorkingFolder(m_project);
    if (!folder.empty()) {
        GetVersion(m_project, m_project, m_fileName, m_shown[rows.front()].version, folder, false);
    }
}

void CDialogFileHistory::OnView() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (!m_busy && !rows.empty()) {
        ViewVersion(m_serverPath, m_project, m_fileName, m_shown[rows.front()].version);
    }
}

void CDialogFileHistory::OnDiff() {
    const std::vector<std::size_t> rows = SelectedRows();
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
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
    const CClientSettings settings = CClientSettings::Loaded();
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
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    if (m_busy || rows.empty() || engine == nullptr) {
        return;
    }
    std::string message;
    const std::size_t row = rows.front();
    if (!m_filePinned) {
        const int version = m_shown[row].version;
        if (RunLocked([&] { return engine->PinItem(m_serverPath, version, message); }) != 0) {
            return;
        }
        m_filePinned = true;
        MarkPinnedVersion(m_shown, row);
    } else {
        if (RunLocked([&] { return engine->UnpinItem(m_serverPath, message); }) != 0) {
            return;
        }
        m_filePinned = false;
        ClearPinnedMarks(m_shown);
    }
    m_pin->SetLabel(Utf8(PinButtonText(m_filePinned)));
    RefillList();
    m_frame.RefillFileList();
}

// ---- Project History -------------------------------------------------------------------------

CDialogProjectHistory* CDialogProjectHistory::Open(CMainFrame& frame, const std::string& project,
                                                   const CProjectHistoryEntryArray& entries) {
    auto* window = new CDialogProjectHistory(frame, project, entries);
    Present(ProjectRegistry(), window);
    return window;
}

bool CDialogProjectHistory::CloseAll() {
    return CListWindow::CloseAll(ProjectRegistry(), ProjectCloseAllPending());
}

std::size_t CDialogProjectHistory::RegisteredCount() {
    return ProjectRegistry().Size();
}

std::vector<CDialogProjectHistory*> CDialogProjectHistory::ShownWindows() {
    return ShownOf<CDialogProjectHistory>(ProjectRegistry());
}

CDialogProjectHistory::CDialogProjectHistory(CMainFrame& frame, const std::string& project,
                                             const CProjectHistoryEntryArray& entries)
    : CHistoryWindow(
          frame, ProjectRegistry(), ProjectCloseAllPending(), kProjectHistoryCaptionStart + project,
          {{"Name", 22}, {"User", 13, true}, {"Date", 20, true}, {"Action", 25}, {"Comment", 20}},
          640, false),
      m_project(project),
      m_received(entries) {
    m_shown = ApplyLabelFilter(m_received, frame.Controller().HistoryOptions().projectIncludeLabels,
                               frame.Controller().HistoryOptions().projectLabelsOnly);
    m_view = AddButton("&View");
    m_details = AddButton("De&tails");
    m_get = AddButton("&Get");
    m_share = AddButton("&Share");
    FinishLayout(kProjectHistoryExportName, kProjectHistoryHelpId, true);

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
    FitColumns();
    ShowCount(m_shown.size());
    if (!m_shown.empty()) {
        m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    UpdateButtons();

    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGet(); });
    m_share->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShare(); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDetails(); });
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
        this, m_frame.Controller().ItemDialogHost(),
        ShareVersionSource{share.project, share.byVersion, share.version, share.date});
    dialog.ShowModal();
    UpdateButtons();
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
    if (m_busy || rows.empty() || m_shown[rows.front()].isProject) {
        return;
    }
    const CProjectHistoryEntry& entry = m_shown[rows.front()];
    std::string project;
    std::string name;
    SplitItemPath(entry.itemPath, project, name);
    ViewVersion(entry.itemPath, project, name, entry.version);
}

void CDialogProjectHistory::OnGet() {
    const std::vector<std::size_t> rows = SelectedRows();
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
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
    } else if (!GetEntireProjectIfAsked(row, current)) {
        GetProjectAtDate(row, false);
    }
    UpdateButtons();
}

bool CDialogProjectHistory::GetEntireProjectIfAsked(std::size_t row, const std::string& current) {
    if (CHelpMessageBox::Show(this, kGetEntireProjectQuestion, MessageBoxIcon::information,
                              MessageBoxButtons::yesNo) != MessageBoxResult::yes) {
        return false;
    }
    if (!CanGetProjectAt(m_shown, row, current)) {
        CHelpMessageBox::Show(this, kProjectNotCreatedThenText, MessageBoxIcon::information,
                              MessageBoxButtons::ok);
    } else {
        GetProjectAtDate(row, true);
    }
    return true;
}

void CDialogProjectHistory::GetFileVersion(std::size_t row) {
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    const std::string current = engine->GetProjectTreeCache().GetCurrentProject();
    if (current.empty()) {
        return;
    }
    if (GetEntireProjectIfAsked(row, current)) {
        return;
    }
    const CProjectHistoryEntry entry = m_shown[row];
    std::string project;
    std::string name;
    SplitItemPath(entry.itemPath, project, name);
    const std::string folder = m_frame.Controller().AskWorkingFolder(current);
    if (!folder.empty()) {
        GetVersion(current, project, name, entry.version, folder, true);
    }
}

void CDialogProjectHistory::GetProjectAtDate(std::size_t row, bool whole) {
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    const std::string project =
        whole ? engine->GetProjectTreeCache().GetCurrentProject() : m_shown[row].itemPath;
    const platform::COleDateTime date = m_shown[row].date;
    const std::string folder = m_frame.Controller().AskWorkingFolder(project);
    if (folder.empty()) {
        return;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    std::string target = folder;
    bool recursive = settings.GetRecursive() != 0;
    bool makeWritable = false;
    int replaceWritable = 1;
    int endOfLine = settings.GetEndOfLine();
    int fileTime = settings.GetLocalFileTimeMode();
    if (ShowsOptionDialog(EverydayCommand::getLatest, false, CommandSettings::From(settings),
                          wxGetKeyState(WXK_SHIFT))) {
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
    if (const std::string failure = PrepareHistoryGetFolder(target, true); !failure.empty()) {
        m_frame.AppendOutput(failure, 0);
        return;
    }
    std::string message;
    if (RunLocked([&] {
            return engine->GetVersion(project, target, date, recursive, makeWritable,
                                      replaceWritable, endOfLine, fileTime, message);
        }) == 0) {
        m_frame.RefillFileList();
    }
}

}  // namespace qst
