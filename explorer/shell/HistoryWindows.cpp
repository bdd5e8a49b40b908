/*
 * Builds the file history and project history windows and the commands that open them.
 * CHistoryWindow adds a row-count label and an image list to the shared CListWindow frame; the two
 * windows derived from it filter the received entries into m_shown, fill the list from that and
 * act on the selected rows. A list row's number is its index in m_shown, so list and vector have
 * to stay in step. The button handlers pass the chosen entry to rule functions or modal dialogs,
 * with the window itself as their user interface. CHistoryCommandUi asks for the options and opens
 * the windows, which are tracked in one registry per kind.
 */
#include "explorer/shell/HistoryWindows.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/HistoryImages.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/rules/FileList.h"

namespace qst {
namespace {

// Holds the file history windows. The static is built on first call and shared by the constructor,
// Open, CloseAll, RegisteredCount and ShownWindows, so they work on the same set.
CListWindow::Registry& FileRegistry() {
    static CListWindow::Registry registry;
    return registry;
}

// Kept apart from the file histories' registry, so that closing or counting one kind of window
// leaves the other alone.
CListWindow::Registry& ProjectRegistry() {
    static CListWindow::Registry registry;
    return registry;
}

// Set while a close of every window waits for a running operation to return.
bool& ProjectCloseAllPending() {
    // Returned by reference because the windows' constructor and CloseAll must see the same flag:
    // what one sets, the other reads.
    static bool pending = false;
    return pending;
}

// The file histories' counterpart of ProjectCloseAllPending. With a flag for each kind, a pending
// close of the file histories does not carry over to the project histories.
bool& CloseAllPending() {
    static bool pending = false;
    return pending;
}

}  // namespace

// ---- Shared by both windows ------------------------------------------------------------------

CHistoryWindow::CHistoryWindow(wxWindow& owner, IHistoryWindowHost& host, IFrameForFlows& views,
                               Registry& registry, bool& closeAllPending,
                               const std::string& caption, const std::vector<Column>& columns,
                               int listWidth, bool pinImages)
    : CListWindow(owner, host.Explorer(), views, registry, closeAllPending, caption, 0, columns,
                  wxSize(listWidth, 320), true),
      m_host(host) {
    // The base constructor has already made m_header and m_list by now; the label is put into the
    // first and ordered before the second.
    m_label = new CTipStatic(this, wxID_ANY, "Histor&y: ");
    m_header->Add(m_label, 0, wxEXPAND);
    // The label comes before the list in the tab order, as the user reads them.
    m_label->MoveBeforeInTabOrder(m_list);
    // The pin is the file history's only; the tag marks a labelled entry.
    m_list->AssignImageList(
        pinImages ? MakeHistoryImageList(
                        *this, {HistoryRowImage::pin, HistoryRowImage::tag, HistoryRowImage::blank})
                  : MakeHistoryImageList(*this, {HistoryRowImage::tag, HistoryRowImage::blank}),
        wxIMAGE_LIST_SMALL);
}

// Callers pass the size of m_shown, so the number is of the entries left after the label filter,
// not of those received: 12 received with 5 kept shows the text for 5.
void CHistoryWindow::ShowCount(std::size_t rows) {
    m_label->SetLabel(WxText(HistoryCountText(rows)));
    m_label->SetTextWithTip(HistoryCountText(rows));
}

// ---- File History ----------------------------------------------------------------------------

CDialogFileHistory* CDialogFileHistory::Open(wxWindow& owner, IHistoryWindowHost& host,
                                             IFrameForFlows& views, const std::string& project,
                                             const CFileHistoryEntryArray& entries,
                                             const std::string& serverPath, bool filePinned) {
    // Made on the heap because the window outlives this call. Nothing here deletes it; the pointer
    // returned is for reaching the window, not for owning it.
    auto* window =
        new CDialogFileHistory(owner, host, views, project, entries, serverPath, filePinned);
    Present(FileRegistry(), window);
    return window;
}

// Has to pass the same registry and flag that the constructor gave the base class, or the windows
// waiting to close would not be found.
bool CDialogFileHistory::CloseAll() {
    return CListWindow::CloseAll(FileRegistry(), CloseAllPending());
}

std::size_t CDialogFileHistory::RegisteredCount() {
    return FileRegistry().Size();
}

std::vector<CDialogFileHistory*> CDialogFileHistory::ShownWindows() {
    return ShownOf<CDialogFileHistory>(FileRegistry());
}

// The label options are read from the host once, here, so a later change of them does not alter an
// open window. The file name is what follows the last slash: for "a/b.c" rfind gives 1 and
// substr(2) gives "b.c". Without a slash, npos + 1 wraps to 0 and the whole path is the name.
CDialogFileHistory::CDialogFileHistory(wxWindow& owner, IHistoryWindowHost& host,
                                       IFrameForFlows& views, const std::string& project,
                                       const CFileHistoryEntryArray& entries,
                                       const std::string& serverPath, bool filePinned)
    : CHistoryWindow(owner, host, views, FileRegistry(), CloseAllPending(),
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
      m_includeLabels(host.HistoryOptions().fileIncludeLabels),
      m_labelsOnly(host.HistoryOptions().fileLabelsOnly),
      m_filePinned(filePinned) {
    // From here on rows are counted in the filtered list; m_received keeps the entries as they
    // came.
    m_shown = ApplyLabelFilter(m_received, m_includeLabels, m_labelsOnly);
    m_view = AddButton("&View");
    m_details = AddButton("De&tails");
    m_get = AddButton("&Get");
    m_pin = AddButton("&Pin");
    m_diff = AddButton("&Diff");
    FinishLayout(kFileHistoryExportName, kFileHistoryHelpId, false);

    // Filling and selecting come before UpdateButtons, which works from the number of selected
    // rows. With the first row selected, the buttons start out for one entry rather than for none.
    FillList();
    if (m_list->GetItemCount() > 0) {
        m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // The text depends on whether the file is pinned, not on which row is selected, so it is set
    // here and after a successful OnPin, and not in UpdateButtons.
    m_pin->SetLabel(WxText(PinButtonText(m_filePinned)));
    UpdateButtons();

    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGet(); });
    m_pin->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPin(); });
    m_diff->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDiff(); });
    // A double click or Enter on a row does the same as the Details button; OnDetails makes its
    // own checks, since this path does not depend on the button being enabled.
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDetails(); });
}

// Rebuilds the list from m_shown without filtering again. Deleting the items also drops the
// selection, so a caller that wants to keep it must read it first, as RefillList does.
void CDialogFileHistory::FillList() {
    m_list->DeleteAllItems();
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        const std::vector<std::string> texts =
            FileHistoryRowTexts(m_shown[row], kExplorerHistoryRow);
        // Inserting the item sets its first column and image; the remaining columns can be set
        // only once the item exists, hence the loop from 1.
        const long item = m_list->InsertItem(static_cast<long>(row), WxText(texts[0]),
                                             FileHistoryRowImage(m_shown[row]));
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), WxText(texts[column]));
        }
    }
    // Fitted after the rows are in, so that the widths can take their texts into account.
    FitColumns();
    ShowCount(m_shown.size());
}

// Refills and brings back one selected row, the first of those selected before. With rows 3 and 5
// selected, row 3 is selected afterwards; if only 3 entries were left, 3 would be past the end and
// row 0 is taken instead.
void CDialogFileHistory::RefillList() {
    const std::vector<std::size_t> selected = SelectedRows();
    FillList();
    std::size_t row = selected.empty() ? 0 : selected.front();
    if (row >= m_shown.size()) {
        row = 0;
    }
    // With no entries, row is still 0 but there is no such row to select.
    if (!m_shown.empty()) {
        SelectRows({row});
    }
}

// The decision is made in FileHistoryButtonsNow from the host, the view, the selection count and
// the labels-only option; this method only applies it. It has to run again whenever one of these
// changes.
void CDialogFileHistory::UpdateButtons() {
    const FileHistoryButtons buttons = FileHistoryButtonsNow(
        m_host, Views(), m_project, m_serverPath, SelectedRows().size(), m_labelsOnly);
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

// Works on the first selected row; further selected rows are ignored. The version comes from
// m_shown, not from the text in the list.
void CDialogFileHistory::OnGet() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (!m_busy && !rows.empty()) {
        GetFileHistoryVersion(m_host, *this, m_project, m_fileName, m_shown[rows.front()].version);
    }
}

void CDialogFileHistory::OnView() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (!m_busy && !rows.empty()) {
        ViewHistoryVersion(m_host, *this, m_serverPath, m_project, m_fileName,
                           m_shown[rows.front()].version);
    }
}

// Unlike the other operations, this one passes on the whole selection, in the order SelectedRows
// gives it: rows 0 and 2 holding versions 9 and 6 become {9, 6}.
void CDialogFileHistory::OnDiff() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (m_busy || rows.empty()) {
        return;
    }
    std::vector<int> versions;
    for (const std::size_t row : rows) {
        versions.push_back(m_shown[row].version);
    }
    DiffFileHistoryVersions(m_host, *this, m_serverPath, versions);
}

void CDialogFileHistory::OnPin() {
    const std::vector<std::size_t> rows = SelectedRows();
    // The order of the tests matters: rows.front() is evaluated only after the empty test has
    // passed, and nothing is pinned while another operation runs. A false result leaves the label
    // and the list as they were.
    if (m_busy || rows.empty() ||
        !PinOrUnpinVersion(m_host, *this, m_serverPath, m_shown, rows.front(), m_filePinned)) {
        return;
    }
    m_pin->SetLabel(WxText(PinButtonText(m_filePinned)));
    // RefillList rather than FillList, so that the user's row stays selected while the images and
    // texts are drawn anew.
    RefillList();
}

// ---- Project History -------------------------------------------------------------------------

CDialogProjectHistory* CDialogProjectHistory::Open(wxWindow& owner, IHistoryWindowHost& host,
                                                   IFrameForFlows& views,
                                                   const std::string& project,
                                                   const CProjectHistoryEntryArray& entries) {
    auto* window = new CDialogProjectHistory(owner, host, views, project, entries);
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

// The label options are used for the filter and not kept, because the button states here do not
// depend on them. The list is filled once, in this constructor, so there is no refill method as in
// the file history.
CDialogProjectHistory::CDialogProjectHistory(wxWindow& owner, IHistoryWindowHost& host,
                                             IFrameForFlows& views, const std::string& project,
                                             const CProjectHistoryEntryArray& entries)
    : CHistoryWindow(
          owner, host, views, ProjectRegistry(), ProjectCloseAllPending(),
          kProjectHistoryCaptionStart + project,
          {{"Name", 22}, {"User", 13, true}, {"Date", 20, true}, {"Action", 25}, {"Comment", 20}},
          640, false),
      m_project(project),
      m_received(entries) {
    m_shown = ApplyLabelFilter(m_received, host.HistoryOptions().projectIncludeLabels,
                               host.HistoryOptions().projectLabelsOnly);
    m_view = AddButton("&View");
    m_details = AddButton("De&tails");
    m_get = AddButton("&Get");
    m_share = AddButton("&Share");
    FinishLayout(kProjectHistoryExportName, kProjectHistoryHelpId, true);

    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        const std::vector<std::string> texts = ProjectHistoryRowTexts(m_shown[row]);
        // An unlabelled row shows the blank image: with no image at all the list control
        // draws the first one.
        const long item = m_list->InsertItem(static_cast<long>(row), WxText(texts[0]),
                                             ProjectHistoryRowImage(m_shown[row]));
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), WxText(texts[column]));
        }
    }
    FitColumns();
    ShowCount(m_shown.size());
    if (!m_shown.empty()) {
        m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Comes after the first row is selected, because the states depend on the selection count and
    // on whether that entry is a project.
    UpdateButtons();

    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGet(); });
    m_share->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShare(); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDetails(); });
}

// While an operation runs the buttons keep their present state; OnGet and OnShare therefore call
// this again when they are done.
void CDialogProjectHistory::UpdateButtons() {
    if (m_busy) {
        return;
    }
    const std::vector<std::size_t> rows = SelectedRows();
    // The empty test guards rows[0]: with nothing selected, isProject is passed as false without
    // touching m_shown.
    const ProjectHistoryButtons buttons =
        ProjectHistoryButtonStates(rows.size(), !rows.empty() && m_shown[rows[0]].isProject);
    m_details->Enable(buttons.details);
    m_get->Enable(buttons.get);
    m_view->Enable(buttons.view);
    m_share->Enable(buttons.share);
    m_export->Enable(buttons.exportList);
}

// Shares the first selected entry. Without a project of its own the window has nothing to share
// from, so it returns before the dialog is built.
void CDialogProjectHistory::OnShare() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (m_busy || rows.empty() || m_project.empty()) {
        return;
    }
    // The history's own project: the explorer may show another one by now.
    const ProjectHistoryShare share = ProjectHistoryShareOf(m_shown[rows.front()], m_project);
    CDialogShare dialog(
        this, m_host.Explorer(), Views(),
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

// Entries for projects are turned away here as well as through the buttons, since viewing needs a
// file's version.
void CDialogProjectHistory::OnView() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (m_busy || rows.empty() || m_shown[rows.front()].isProject) {
        return;
    }
    const CProjectHistoryEntry& entry = m_shown[rows.front()];
    std::string project;
    std::string name;
    // Project and name are taken from the entry's own path instead of m_project, because an entry
    // may belong to a different project than the one the window was opened for.
    SplitItemPath(entry.itemPath, project, name);
    ViewHistoryVersion(m_host, *this, entry.itemPath, project, name, entry.version);
}

void CDialogProjectHistory::OnGet() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (!m_busy && !rows.empty()) {
        // The helper gets the whole shown list with the row's index, so the index must refer to
        // m_shown and not to m_received.
        GetProjectHistoryEntry(m_host, *this, m_shown, rows.front());
    }
    UpdateButtons();
}

// ---- The commands ------------------------------------------------------------------------------

CHistoryCommandUi::CHistoryCommandUi(wxWindow& parent, IHistoryWindowHost& host,
                                     IFrameForFlows& views,
                                     std::function<void(const std::string&)> showProjectDifference)
    : m_parent(parent),
      m_host(host),
      m_views(views),
      m_showProjectDifference(std::move(showProjectDifference)) {}

// Returns false when the dialog is not confirmed, with query untouched. The user and the dates are
// filled in for both forms.
bool CHistoryCommandUi::AskHistoryOptions(bool projectForm, FrameHistoryOptions& remembered,
                                          bool recursiveSetting, HistoryQuery& query) {
    CDialogHistoryOptions options(&m_parent, projectForm, remembered, recursiveSetting);
    if (options.ShowModal() != wxID_OK) {
        return false;
    }
    query.user = options.State().user;
    query.from = options.GetStartDate();
    query.to = options.GetEndDate();
    // For a file's history the two project settings are not written, so query keeps whatever the
    // caller put there.
    if (projectForm) {
        query.recursive = options.State().recursive;
        query.includeFileHistory = options.State().includeFileHistory;
    }
    return true;
}

void CHistoryCommandUi::ShowFileHistory(const std::string& project,
                                        const CFileHistoryEntryArray& entries,
                                        const std::string& serverPath, bool filePinned) {
    // Keeps a plain pointer to the window opened last, which OpenFileHistory fetches once the flow
    // has returned. It does not keep the window alive.
    m_fileHistory = CDialogFileHistory::Open(m_parent, m_host, m_views, project, entries,
                                             serverPath, filePinned);
}

void CHistoryCommandUi::ShowProjectHistory(const std::string& project,
                                           const CProjectHistoryEntryArray& entries) {
    m_projectHistory = CDialogProjectHistory::Open(m_parent, m_host, m_views, project, entries);
}

void CHistoryCommandUi::ShowProjectDifference(const std::string& project) {
    // Calling an empty std::function would throw std::bad_function_call, and the two functions
    // below build this class without passing one.
    if (m_showProjectDifference) {
        m_showProjectDifference(project);
    }
}

// Runs the flow of the same name with a temporary user interface and returns the window it opened,
// or null when the flow reports false. The window outlives ui, which holds just a pointer to it.
CDialogFileHistory* OpenFileHistory(wxWindow& owner, IHistoryWindowHost& host,
                                    IFrameForFlows& views, const std::string& project,
                                    const HistoryQuery& query) {
    CHistoryCommandUi ui(owner, host, views);
    return OpenFileHistory(host, ui, project, query) ? ui.LastFileHistory() : nullptr;
}

CDialogProjectHistory* OpenProjectHistory(wxWindow& owner, IHistoryWindowHost& host,
                                          IFrameForFlows& views, const HistoryQuery& query) {
    CHistoryCommandUi ui(owner, host, views);
    return OpenProjectHistory(host, ui, query) ? ui.LastProjectHistory() : nullptr;
}

// Both calls are made before the results are combined. Written as one && expression, a false from
// the file histories would skip closing the project histories.
bool CloseHistoryWindows() {
    const bool files = CDialogFileHistory::CloseAll();
    const bool projects = CDialogProjectHistory::CloseAll();
    return files && projects;
}

}  // namespace qst
