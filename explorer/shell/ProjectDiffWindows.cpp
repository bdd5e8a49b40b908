/*
 * Compares two locations, each a project or a folder, and lets the user act on what differs. The
 * set-up dialog turns its fields into locations and options, runs the comparison and opens the
 * result window over the same comparison object. That window lists both sides row by row, so row n
 * of either list, of either result array and of the stored row states stands for one item. A
 * change of selection is collected into flags that decide which commands are enabled, and a
 * command that changed something leads to a fresh comparison. The reconcile dialog takes both
 * result arrays and runs the user's four answers over them. While work runs, each window refuses
 * to be closed, where the close can be refused, and offers a way to cancel instead.
 */
#include "explorer/shell/ProjectDiffWindows.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <memory>
#include <optional>

#include "client/engine/ProjectCompare.h"
#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/ExplorerImages.h"
#include "client/foundation/ui/FieldColumns.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/PropertyDialogs.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/ListWindow.h"
#include "explorer/shell/ShellControls.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

// The window's commands.
enum : int {
    // The toolbar buttons and the context menu entries share these ids, so one table of handlers
    // in the constructor and one switch in CommandEnabled serve both. A new command has to be
    // added in each of those places.
    kCmdViewFile = 32988,
    kCmdShowDifference = 32989,
    kCmdAddFiles = 32990,
    kCmdDelete = 32991,
    kCmdGet = 32992,
    kCmdCheckOut = 32993,
    kCmdCheckIn = 32994,
    kCmdUndoCheckOut = 32995,
    kCmdProperties = 32996,
    kCmdRecursive = 33002,
    kCmdOnlyInCompare = 33015,
    kCmdOnlyInTo = 33016,
    kCmdDifferent = 33017,
    kCmdSame = 33018,
    kCmdRefresh = 33022,
    kCmdReconcileAll = 33023,
    kCmdHelp = 33024,
    kCmdReport = 33025,
    kCmdStop = 32920,
};

// The rows take the coloured lists' colours, and the legend the coloured status panes':
// changed red, only in compare blue, only in to green.
static_assert(kDiffRowChanged == kRowStateRed && kDiffRowOnlyInCompare == kRowStateBlue &&
              kDiffRowOnlyInTo == kRowStateGreen);
// Indexes into m_panes, which are also the pane numbers StatusPaneColour takes for the legend
// colours. Pane 4 is outside the legend and holds the difference count that UpdateStatus writes.
constexpr int kOnlyInComparePane = 0;
constexpr int kChangedPane = 1;
constexpr int kOnlyInToPane = 2;

// Holds the one hook for result windows. The static lives inside the function, so it is built on
// the first call, whichever caller comes first. An empty function means there is no hook, which is
// what OnOk tests before it queues the call.
std::function<void(CDialogShowProjectDiff&)>& ResultWindowHook() {
    static std::function<void(CDialogShowProjectDiff&)> hook;
    return hook;
}

// The same holder for the reconcile dialog's hook: empty until SetReconcileHook fills it, and
// tested by ReconcileAll.
std::function<void(CDialogReconcile&)>& ReconcileHook() {
    static std::function<void(CDialogReconcile&)> hook;
    return hook;
}

// A project side's images: the file list's for state codes 0 to 6, then a folder; a folder
// side's: a plain file, a file checked out here, a folder.
wxImageList* MakeCompareImages(bool projectSide) {
    // The file list has the eight file states first, then the plain project folder.
    constexpr int kFileListFolder = 8;
    // The full list is needed just long enough to copy bitmaps out of it, so it is freed when the
    // function returns. The new list goes to the caller as a raw pointer, and the caller has to
    // give it an owner.
    const std::unique_ptr<wxImageList> fileList(CreateFileListImageList());
    // The position in this vector becomes the image number in the new list, and FillList passes a
    // row view's image straight on as that number. On a project side the folder is therefore image
    // 7, not 8; on a folder side a plain file is 0, a checked-out file 1 and the folder 2.
    // Reordering the entries would change the picture of rows already numbered this way.
    const std::vector<int> picked =
        projectSide ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, kFileListFolder}
                    : std::vector<int>{kIconNotCheckedOut, kIconCheckedOut, kFileListFolder};
    const wxSize size = fileList->GetSize();
    auto* images =
        new wxImageList(size.GetWidth(), size.GetHeight(), true, static_cast<int>(picked.size()));
    for (const int index : picked) {
        images->Add(fileList->GetBitmap(index));
    }
    return images;
}

}  // namespace

// ---- Result window -----------------------------------------------------------------------------

CDialogShowProjectDiff::CDialogShowProjectDiff(wxWindow* parent, IProjectDiffHost& host,
                                               IFrameForFlows& views, CProjectCompare& compare,
                                               const ProjectDiffOptions& options)
    : CDialogBase(parent, wxID_ANY, kProjectDifferenceCaption, wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX),
      m_host(host),
      m_views(views),
      m_compare(compare),
      m_options(options),
      m_compareIsProject(compare.FirstLocation().kind == kLocationProject),
      m_toIsProject(compare.SecondLocation().kind == kLocationProject) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_toolbar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_FLAT | wxTB_HORIZONTAL);
    // The commands the main window has too take their texts and pictures from its registry,
    // so the two windows show them alike; the window's own two have their own.
    const std::pair<int, int> shared[] = {
        {kCmdAddFiles, cmd::kAddFiles},
        {kCmdDelete, cmd::kDelete},
        {kCmdGet, cmd::kGetLatestVersion},
        {kCmdCheckOut, cmd::kCheckOut},
        {kCmdCheckIn, cmd::kCheckIn},
        {kCmdUndoCheckOut, cmd::kUndoCheckOut},
        {kCmdViewFile, cmd::kViewFile},
        {kCmdShowDifference, cmd::kShowDifferences},
        {kCmdRefresh, cmd::kRefresh},
        {kCmdReconcileAll, 0},
        {kCmdReport, 0},
        {kCmdHelp, cmd::kHelpContents},
        {kCmdStop, cmd::kStopOperation},
    };
    const wxSize size(16, 16);
    for (const auto& [id, command] : shared) {
        // Both the caption and the tooltip come from the registry row, and the greyed picture is
        // made from the normal one. An id whose command has no row falls through to the code
        // below.
        if (const CommandRow* row = FindCommand(command)) {
            const wxBitmap bitmap = CommandBitmap(command, size);
            m_toolbar->AddTool(id, WxText(CommandCaption(command)), bitmap,
                               DisabledCommandBitmap(bitmap), wxITEM_NORMAL, WxText(row->tooltip));
            continue;
        }
        // Everything that is not Reconcile All is labelled "Report" here, so these two are the ids
        // that may arrive without a registry row. A third command of the window's own would need
        // its own text and picture.
        const char* text = id == kCmdReconcileAll ? "Reconcile All" : "Report";
        m_toolbar->AddTool(id, text,
                           wxArtProvider::GetBitmapBundle(
                               id == kCmdReconcileAll ? wxART_EXECUTABLE_FILE : wxART_FILE_SAVE_AS,
                               wxART_TOOLBAR, size),
                           text);
    }
    // wxWidgets needs Realize after the tools have been added; without it they may not be laid out
    // or shown.
    m_toolbar->Realize();
    top->Add(m_toolbar, 0, wxEXPAND);

    auto* sides = new wxBoxSizer(wxHORIZONTAL);
    // A project side's user, date and check-out folder columns as wide as their headers and a
    // date need, the name taking the rest of a list a quarter of the screen wide, or wider
    // when that would cut them; both lists alike wide, without sideways scrolling.
    const auto textWidth = [this](const char* text) {
        return GetTextExtent(text).GetWidth() + FromDIP(16);
    };
    const int userWidth = textWidth("User");
    const int dateWidth = textWidth("0000-00-00 00:00:00");
    const int folderWidth = textWidth("Check Out Folder");
    const int scrollBarRoom = FromDIP(24);
    // With one pixel per DIP, a 1920 pixel wide display and columns of 45, 130 and 110, the
    // quarter is 480 and the sum 120 + 45 + 130 + 110 + 24 is 429, so the list gets 480 and the
    // name column 480 - 24 - 285 = 171. On a display 1280 wide the quarter is 320, the sum wins,
    // and the name column gets its least width of 120.
    const int listWidth =
        std::max(std::max(FromDIP(100), wxGetClientDisplayRect().GetWidth() / 4),
                 FromDIP(120) + userWidth + dateWidth + folderWidth + scrollBarRoom);
    for (int side = 0; side < 2; ++side) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        const CCompareLocation& location =
            side == 0 ? compare.FirstLocation() : compare.SecondLocation();
        column->Add(new wxTextCtrl(this, wxID_ANY, WxText(location.path), wxDefaultPosition,
                                   wxDefaultSize, wxTE_READONLY),
                    0, wxEXPAND | wxBOTTOM, 2);
        m_lists[side] = new wxListCtrl(this, wxID_ANY, wxDefaultPosition,
                                       wxSize(listWidth, FromDIP(360)), wxLC_REPORT);
        // AssignImageList hands the new image list over to the control, which deletes it.
        // SetImageList would leave that to this window.
        m_lists[side]->AssignImageList(MakeCompareImages(location.kind == kLocationProject),
                                       wxIMAGE_LIST_SMALL);
        // A folder side has the name column alone. FillList depends on this: it widens columns 1
        // and 2 for a project side and leaves a folder side as it is.
        if (location.kind == kLocationProject) {
            const int widths[] = {listWidth - scrollBarRoom - userWidth - dateWidth - folderWidth,
                                  userWidth, dateWidth, folderWidth};
            const char* names[] = {"Name", "User", "Date-Time", "Check Out Folder"};
            for (int at = 0; at < 4; ++at) {
                m_lists[side]->AppendColumn(names[at], wxLIST_FORMAT_LEFT, widths[at]);
            }
        } else {
            m_lists[side]->AppendColumn("Name", wxLIST_FORMAT_LEFT, listWidth - scrollBarRoom);
        }
        column->Add(m_lists[side], 1, wxEXPAND);
        sides->Add(column, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);
    }
    top->Add(sides, 1, wxEXPAND | wxTOP, 4);

    // The status bar doubles as the colour legend.
    auto* status = new wxBoxSizer(wxHORIZONTAL);
    const int proportions[] = {2, 1, 2, 1, 4};
    for (int pane = 0; pane < 5; ++pane) {
        m_panes[pane] = new wxStaticText(this, wxID_ANY, wxEmptyString);
        status->Add(m_panes[pane], proportions[pane], wxLEFT | wxRIGHT, 4);
    }
    m_panes[kOnlyInComparePane]->SetLabel(CompareLegendText(m_compareIsProject));
    m_panes[kChangedPane]->SetLabel("Changed");
    m_panes[kOnlyInToPane]->SetLabel(ToLegendText(m_toIsProject));
    for (const int pane : {kOnlyInComparePane, kChangedPane, kOnlyInToPane}) {
        m_panes[pane]->SetForegroundColour(ToColour(StatusPaneColour(pane)));
    }
    top->Add(status, 0, wxEXPAND | wxALL, 3);
    SetSizerAndFit(top);
    // This turns off the dialog's own Escape handling, which would otherwise look for a Cancel
    // button. The key handler below decides instead, because Escape must do nothing while work
    // runs.
    SetEscapeId(wxID_NONE);

    for (int side = 0; side < 2; ++side) {
        wxListCtrl* list = m_lists[side];
        // Selecting or deselecting in a list makes that side the active one. The whole selection
        // is read again rather than adjusted by the one row of the event, so the result does not
        // depend on the order in which events for several rows arrive.
        const auto changed = [this, side](wxListEvent&) {
            m_activeSide = side;
            CollectSelection();
            ApplyFlags();
        };
        list->Bind(wxEVT_LIST_ITEM_SELECTED, changed);
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, changed);
        // A double click or Enter on a row comes here. The selection is collected first so that
        // m_flags describes the row just activated, and ViewFile then makes its own test for
        // running work.
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this, side](wxListEvent&) {
            m_activeSide = side;
            CollectSelection();
            if (m_flags.viewFile) {
                ViewFile();
            }
        });
        list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK,
                   [this, side](wxListEvent&) { ShowContextMenu(side); });
    }
    // The event is skipped so that the idle handling of wxWidgets still runs after the lists have
    // been brought level.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        SyncScroll();
        event.Skip();
    });
    // Refresh, Help and Stop stay out of the table below and its test of CommandEnabled.
    // CompareAgain refuses by itself while work runs, and Stop has to get through at just that
    // time.
    Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { CompareAgain(); }, kCmdRefresh);
    Bind(
        wxEVT_TOOL, [](wxCommandEvent&) { SendHelpRequest(kShowProjectDiffHelpId, 0); }, kCmdHelp);
    Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { m_host.Explorer().CancelOperation(); }, kCmdStop);
    // The toolbar buttons and their context menu entries.
    const std::pair<int, std::function<void()>> commands[] = {
        {kCmdViewFile, [this] { ViewFile(); }},
        {kCmdShowDifference, [this] { ShowDifference(); }},
        {kCmdGet, [this] { RunServerCommand(EverydayCommand::getLatest); }},
        {kCmdCheckOut, [this] { RunServerCommand(EverydayCommand::checkOut); }},
        {kCmdCheckIn, [this] { RunServerCommand(EverydayCommand::checkIn); }},
        {kCmdUndoCheckOut, [this] { RunServerCommand(EverydayCommand::undoCheckOut); }},
        {kCmdAddFiles, [this] { AddFiles(); }},
        {kCmdDelete, [this] { DeleteItems(); }},
        {kCmdProperties, [this] { ShowProperties(); }},
        {kCmdReconcileAll, [this] { ReconcileAll(); }},
        {kCmdReport, [this] { Report(); }},
    };
    // Each handler keeps its own copy of the id and the function, because the table and the loop's
    // bindings are gone once the constructor returns.
    for (const auto& [id, run] : commands) {
        for (const auto type : {wxEVT_TOOL, wxEVT_MENU}) {
            Bind(
                type,
                [this, id = id, run = run](wxCommandEvent&) {
                    // A key or a stale menu may arrive for a command that is disabled.
                    if (CommandEnabled(id)) {
                        run();
                    }
                },
                id);
        }
    }
    const std::pair<int, Option> optionCommands[] = {{kCmdOnlyInCompare, Option::onlyInCompare},
                                                     {kCmdOnlyInTo, Option::onlyInTo},
                                                     {kCmdDifferent, Option::different},
                                                     {kCmdSame, Option::same},
                                                     {kCmdRecursive, Option::recursive}};
    for (const auto& [id, option] : optionCommands) {
        Bind(
            wxEVT_MENU, [this, option = option](wxCommandEvent&) { ToggleOption(option); }, id);
    }
    // While Locked runs its work, the call that started it is still using this window and
    // m_compare, so the close is refused. A close that cannot be vetoed ends the dialog
    // regardless.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (m_busy && event.CanVeto()) {
            event.Veto();
            return;
        }
        EndModal(wxID_CANCEL);
    });
    // Keys are caught here before the focused list sees them. Escape, F5 and Delete end at this
    // handler even when they have no effect, for instance Escape while work runs; the others are
    // skipped and reach the control as usual.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            if (!m_busy) {
                EndModal(wxID_CANCEL);
            }
            return;
        }
        if (event.GetKeyCode() == WXK_F5) {
            CompareAgain();
            return;
        }
        if (event.GetKeyCode() == WXK_DELETE) {
            // The key does not pass through the toolbar's handler, so the enabled state is worked
            // out here from the rows selected now.
            CollectSelection();
            if (CommandEnabled(kCmdDelete)) {
                DeleteItems();
            }
            return;
        }
        event.Skip();
    });
    // The comparison has already been run by whoever opened the window, so filling the lists is
    // enough to start with. This has to come after the controls and the two side flags are set up,
    // since the filling uses both.
    Refilter();
    CentreOnParent();
}

// Gives the context menu its check marks. The last return is reached just for a value outside the
// enumeration.
bool CDialogShowProjectDiff::OptionValue(Option option) const {
    switch (option) {
        case Option::onlyInCompare:
            return m_options.showOnlyInCompare;
        case Option::onlyInTo:
            return m_options.showOnlyInTo;
        case Option::different:
            return m_options.showDifferent;
        case Option::same:
            return m_options.showSame;
        case Option::recursive:
            return m_options.recursive;
    }
    return false;
}

// Each option is held twice, in m_options for the menu's check marks and in m_compare for the
// collecting, so a case has to change both. Refilter then collects the differences again from the
// comparison object; CompareProjectDifference is not run for a changed option.
void CDialogShowProjectDiff::ToggleOption(Option option) {
    switch (option) {
        case Option::onlyInCompare:
            m_options.showOnlyInCompare = !m_options.showOnlyInCompare;
            m_compare.SetShowOnlyInCompare(m_options.showOnlyInCompare);
            break;
        case Option::onlyInTo:
            m_options.showOnlyInTo = !m_options.showOnlyInTo;
            m_compare.SetShowOnlyInTo(m_options.showOnlyInTo);
            break;
        case Option::different:
            m_options.showDifferent = !m_options.showDifferent;
            m_compare.SetShowDifferent(m_options.showDifferent);
            break;
        case Option::same:
            m_options.showSame = !m_options.showSame;
            m_compare.SetShowSame(m_options.showSame);
            break;
        case Option::recursive:
            m_options.recursive = !m_options.recursive;
            m_compare.SetRecursive(m_options.recursive);
            break;
    }
    Refilter();
}

// Both result arrays have to be collected before either list is filled, because each row's texts
// also depend on its partner on the other side. The selection comes last: the refill has removed
// the old rows, and the flags must describe the new ones.
void CDialogShowProjectDiff::Refilter() {
    // Nothing compared leaves the lists empty, which is what the window then shows.
    static_cast<void>(m_compare.CollectDifferences(m_results[0], m_results[1]));
    // FillList(0) appends to this vector without clearing it, so a missing clear here would leave
    // the rows of the previous fill in the report.
    m_differing.clear();
    FillList(0);
    FillList(1);
    UpdateStatus(m_compare.GetResultCount());
    CollectSelection();
    ApplyFlags();
}

// Shows one side's results, with list row n taken from item n. The partner is read at the same
// index of the other array without a check, so both arrays must have the same length; an item
// missing on one side still needs its entry there.
void CDialogShowProjectDiff::FillList(int side) {
    wxListCtrl* list = m_lists[side];
    list->DeleteAllItems();
    m_rowStates[side].clear();
    const bool project = (side == 0 ? m_compareIsProject : m_toIsProject);
    const std::string user = m_host.Explorer().LoggedInUser();
    const bool anyProject = m_compareIsProject || m_toIsProject;
    const CCompareResultItemArray& items = m_results[side].items;
    for (std::size_t row = 0; row < items.size(); ++row) {
        const CCompareResultItem& item = items[row];
        const long at = static_cast<long>(row);
        const ProjectDiffRowView view = ProjectDiffRowViewOf(item, m_results[1 - side].items[row],
                                                             side == 0, project, anyProject, user);
        // Inserting sets column 0, and the loop below sets the rest from column 1 on. The view
        // must therefore hold at least one text, and no more texts than the side has columns.
        list->InsertItem(at, WxText(view.texts.front()), view.image);
        for (std::size_t column = 1; column < view.texts.size(); ++column) {
            list->SetItem(at, static_cast<int>(column), WxText(view.texts[column]));
        }
        const int state = view.state;
        // Kept so that RowState can answer from the row number without reading colours back from
        // the control.
        m_rowStates[side][row] = state;
        // A state without colours gives no value, and the row then keeps the list's own colours.
        if (const std::optional<RowColours> colours = RowStateColours(state)) {
            list->SetItemTextColour(at, ToColour(colours->text));
            list->SetItemBackgroundColour(at, ToColour(colours->background));
        }
        // Collected from side 0 alone, because both lists have the same rows and a second pass
        // would enter each one twice. If rows 1 and 3 of four differ, the vector becomes {1, 3},
        // in ascending order, and Report hands it on with both arrays.
        if (side == 0 && item.status != CompareStatus::CompareSame) {
            m_differing.push_back(row);
        }
    }
    if (project) {
        // The user and the date shown whole.
        WidenColumnsToText(*list, {1, 2});
    }
}

// Asks the control itself which image the row has, counted as in MakeCompareImages. The answer is
// -1 when the control has no such row.
int CDialogShowProjectDiff::RowImage(bool left, std::size_t row) const {
    wxListItem item;
    item.SetId(static_cast<long>(row));
    item.SetMask(wxLIST_MASK_IMAGE);
    return m_lists[left ? 0 : 1]->GetItem(item) ? item.GetImage() : -1;
}

// Row n of both lists stands for the same item, so the lists keep the same top row: the one
// the user scrolled (by bar, wheel, keys or a selection) leads, the other follows. Checked
// when the window goes idle, which every kind of scrolling ends in; the follower's own
// move is recorded with the leader's, so it does not lead back.
void CDialogShowProjectDiff::SyncScroll() {
    // Say both lists were level at row 0 and the user scrolls the left one to row 5: the tops are
    // {5, 0}, the left list leads, and with rows 20 pixels high the right one is scrolled by (5 -
    // 0) * 20 = 100. If both moved since the last check, the left one leads; if neither did, the
    // leader is -1 and nothing is scrolled.
    const std::array<long, 2> tops{m_lists[0]->GetTopItem(), m_lists[1]->GetTopItem()};
    const int leader = tops[0] != m_syncedTop[0] ? 0 : (tops[1] != m_syncedTop[1] ? 1 : -1);
    if (leader >= 0 && tops[0] != tops[1]) {
        wxListCtrl* follower = m_lists[1 - leader];
        wxRect rect;
        // The row height is measured on row 0, so an empty list is left alone, as is one whose
        // first row has no rectangle or no height yet.
        if (follower->GetItemCount() > 0 && follower->GetItemRect(0, rect) &&
            rect.GetHeight() > 0) {
            follower->ScrollList(
                0, static_cast<int>(tops[leader] - tops[1 - leader]) * rect.GetHeight());
        }
    }
    // The tops are read again instead of being copied from the leader, because a list near its end
    // may stop short of the row asked for. Recording where it really stopped keeps the next idle
    // check from taking that as a scroll by the user.
    m_syncedTop = {m_lists[0]->GetTopItem(), m_lists[1]->GetTopItem()};
}

// Gives the state stored by the last fill, or -1 for a row that fill did not have.
int CDialogShowProjectDiff::RowState(bool left, std::size_t row) const {
    const auto& states = m_rowStates[left ? 0 : 1];
    const auto found = states.find(row);
    return found == states.end() ? -1 : found->second;
}

// The at() call throws for a pane number out of range instead of reading past the array.
std::string CDialogShowProjectDiff::StatusText(int pane) const {
    return m_panes.at(pane)->GetLabel().utf8_string();
}

void CDialogShowProjectDiff::UpdateStatus(int count) {
    m_panes[4]->SetLabel(WxText(DifferenceCountText(count)));
}

// Selects rows from code rather than by mouse. If the selection is already as asked, no event
// needs to come from the list, so the active side, the selection and the toolbar are brought up to
// date here directly.
void CDialogShowProjectDiff::SelectRows(bool left, const std::vector<std::size_t>& rows) {
    SelectOnlyItems(*m_lists[left ? 0 : 1], rows);
    m_activeSide = left ? 0 : 1;
    CollectSelection();
    ApplyFlags();
}

// Rebuilds m_selectedRows, m_selection, m_flags and m_enabled together from the active list, so
// that they describe the same rows. The commands that act on selected rows call it first, because
// they pass m_selection on to their flow.
void CDialogShowProjectDiff::CollectSelection() {
    const std::vector<long> items = SelectedItems(*m_lists[m_activeSide]);
    m_selectedRows.assign(items.begin(), items.end());
    ProjectDiffSelection selection;
    selection.compareIsProject = m_compareIsProject;
    selection.toIsProject = m_toIsProject;
    selection.leftActive = m_activeSide == 0;
    selection.leftRows = static_cast<std::size_t>(m_lists[0]->GetItemCount());
    selection.rightRows = static_cast<std::size_t>(m_lists[1]->GetItemCount());
    selection.loggedInUser = m_host.Explorer().LoggedInUser();
    for (std::size_t row : m_selectedRows) {
        // Selected rows come from the control and items from the results, so a row past the end of
        // the results is passed over. The partner is read at the same index, which keeps items[i]
        // and partners[i] a pair.
        if (row < m_results[m_activeSide].items.size()) {
            selection.items.push_back(m_results[m_activeSide].items[row]);
            selection.partners.push_back(m_results[1 - m_activeSide].items[row]);
        }
    }
    // The order matters: the enabled commands are worked out from the selection and the flags, and
    // the selection is moved away last, when both have read it.
    m_flags = ComputeProjectDiffFlags(selection);
    m_enabled = EnabledProjectDiffCommands(selection, m_flags);
    m_selection = std::move(selection);
}

// While work runs, Stop is the one command allowed. At rest Stop has no case of its own and falls
// to the default, so it is disabled exactly when there is nothing to stop. An id that is not
// listed counts as disabled too.
bool CDialogShowProjectDiff::CommandEnabled(int id) const {
    if (m_busy) {
        return id == kCmdStop;
    }
    switch (id) {
        case kCmdAddFiles:
            return m_enabled.addFiles;
        case kCmdDelete:
            return m_enabled.deleteItems;
        case kCmdGet:
            return m_enabled.get;
        case kCmdCheckOut:
            return m_enabled.checkOut;
        case kCmdCheckIn:
            return m_enabled.checkIn;
        case kCmdUndoCheckOut:
            return m_enabled.undoCheckOut;
        case kCmdViewFile:
            return m_enabled.viewFile;
        case kCmdShowDifference:
            return m_enabled.showDifference;
        case kCmdProperties:
            return m_enabled.properties;
        case kCmdReport:
            return m_enabled.report;
        case kCmdReconcileAll:
            return m_enabled.reconcileAll;
        case kCmdRefresh:
        case kCmdHelp:
            return true;
        default:
            return false;
    }
}

// Brings the toolbar in line with CommandEnabled and has to be called after each change of m_busy
// or m_enabled. Properties is left out because it has no button; the context menu tests it when it
// opens.
void CDialogShowProjectDiff::ApplyFlags() {
    for (const int id : {kCmdAddFiles, kCmdDelete, kCmdGet, kCmdCheckOut, kCmdCheckIn,
                         kCmdUndoCheckOut, kCmdViewFile, kCmdShowDifference, kCmdReport,
                         kCmdReconcileAll, kCmdRefresh, kCmdHelp, kCmdStop}) {
        m_toolbar->EnableTool(id, CommandEnabled(id));
    }
}

void CDialogShowProjectDiff::SetBusy(bool busy) {
    m_busy = busy;
    ApplyFlags();
}

// Runs the work with all commands but Stop disabled and returns its status unchanged. The busy
// state is a plain flag and not a count, so work must not call Locked again: the inner call would
// clear the flag while the outer work still runs.
int CDialogShowProjectDiff::Locked(const std::function<int()>& work) {
    SetBusy(true);
    const int status = work();
    SetBusy(false);
    return status;
}

// Runs the whole comparison again with the same locations and the options now set in m_compare. It
// returns false both when other work is running and when the comparison fails; a failure is also
// shown to the user here, so callers need no message of their own.
bool CDialogShowProjectDiff::CompareAgain() {
    if (m_busy) {
        return false;
    }
    std::string message;
    const int status = Locked([&] { return CompareProjectDifference(m_host, m_compare, message); });
    if (status != 0) {
        CHelpMessageBox::Show(this, message, MessageBoxIcon::error, MessageBoxButtons::ok);
        m_lists[0]->DeleteAllItems();
        m_lists[1]->DeleteAllItems();
        // The failure was shown above; what was compared before (or nothing) is listed.
        static_cast<void>(m_compare.CollectDifferences(m_results[0], m_results[1]));
        CollectSelection();
        ApplyFlags();
        return false;
    }
    Refilter();
    return true;
}

// Ends a command: the comparison is repeated if the flow asked for it, and the command's own
// status is returned, whatever the new comparison gave. It has to run after the flow has finished,
// since CompareAgain refuses while the window is busy.
int CDialogShowProjectDiff::Follow(const ProjectDiffOutcome& outcome) {
    if (outcome.compareAgain) {
        CompareAgain();
    }
    return outcome.status;
}

// Returns -1 if other work is running, otherwise the flow's status. The enabled state is not
// tested here: the toolbar and menu handler does that before calling, and a direct caller has to
// do it itself.
int CDialogShowProjectDiff::RunServerCommand(EverydayCommand command) {
    CollectSelection();
    if (m_busy) {
        return -1;
    }
    return Follow(RunProjectDiffServerCommand(command, m_selection, m_host, *this));
}

// Returns -1 when the command is refused, just as when work is running, so a caller cannot tell
// the two apart.
int CDialogShowProjectDiff::AddFiles() {
    CollectSelection();
    if (m_busy || !CommandEnabled(kCmdAddFiles)) {
        return -1;
    }
    return Follow(RunProjectDiffAdd(m_selection, m_host, *this));
}

bool CDialogShowProjectDiff::ViewFile() {
    CollectSelection();
    if (m_busy || !m_flags.viewFile) {
        return false;
    }
    return RunProjectDiffView(m_selection, m_host, *this);
}

bool CDialogShowProjectDiff::ShowDifference() {
    CollectSelection();
    if (m_busy || !m_flags.showDifference) {
        return false;
    }
    return RunProjectDiffDifference(m_selection, m_host, *this);
}

// The result says whether the flow asked for a new comparison, not whether the deletion succeeded.
// It is taken from the outcome and holds even if the comparison that followed failed.
bool CDialogShowProjectDiff::DeleteItems() {
    CollectSelection();
    if (m_busy || !m_flags.deleteItems) {
        return false;
    }
    const ProjectDiffOutcome outcome = RunProjectDiffDelete(m_selection, m_host, *this);
    Follow(outcome);
    return outcome.compareAgain;
}

// The flow reports through compareAgain whether something changed. The new comparison waits until
// the flow has returned, because it replaces the rows on which the properties were opened.
bool CDialogShowProjectDiff::ShowProperties() {
    CollectSelection();
    if (m_busy || !m_flags.properties) {
        return false;
    }
    bool compareAgain = false;
    const bool shown = RunProjectDiffProperties(m_selection, m_host, *this, compareAgain);
    if (compareAgain) {
        CompareAgain();
    }
    return shown;
}

// ---- What the flows ask of the window ----------------------------------------------------------

MessageBoxResult CDialogShowProjectDiff::ShowMessageBox(const std::string& text,
                                                        MessageBoxIcon icon,
                                                        MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

// Reads the key's state at the moment of the call, not at the click that started the command, so
// it matters how early a flow asks.
bool CDialogShowProjectDiff::ShiftDown() {
    return wxGetKeyState(WXK_SHIFT);
}

bool CDialogShowProjectDiff::AskOptions(EverydayCommand command, const OptionDialogInput& input,
                                        OptionDialogResult& result) {
    return AskOperationOptions(this, DialogKindOf(command), m_host.Explorer().Cache(), input,
                               result);
}

std::optional<AddFolderChoices> CDialogShowProjectDiff::AskAddFolder(const std::string& localFolder,
                                                                     const std::string& project) {
    return AskAddFolderChoices(this, localFolder, project);
}

std::optional<AddFilesChoices> CDialogShowProjectDiff::AskAddFiles(
    const std::string& lastName, const std::string& firstServerPath, bool singleFile) {
    return AskAddFilesChoices(this, lastName, firstServerPath, singleFile);
}

bool CDialogShowProjectDiff::ChooseViewer(const std::string& path, std::string& program,
                                          std::string& arguments) {
    // The qualification is needed: without it the name would find this member function and hide
    // the free function with the extra window argument.
    return qst::ChooseViewer(this, path, program, arguments);
}

bool CDialogShowProjectDiff::DeleteOnServer(const std::vector<std::string>& names,
                                            const std::string& project) {
    // Any way out of the dialog other than OK counts as not deleted.
    CDialogDelete dialog(this, m_host.Explorer(), m_views, names, false, project);
    return dialog.ShowModal() == wxID_OK;
}

// Only an explicit yes permits the local deletion; every other answer, including closing the box,
// comes back as false.
bool CDialogShowProjectDiff::AskDeleteLocal(const std::string& question) {
    return CHelpMessageBox::Show(this, question, MessageBoxIcon::question,
                                 MessageBoxButtons::yesNoYesLosesWork) == MessageBoxResult::yes;
}

void CDialogShowProjectDiff::ShowFileProperties(const FilePropertiesData& data,
                                                const std::string& project) {
    CDialogFileProperties(this, data, project).ShowModal();
}

bool CDialogShowProjectDiff::ShowProjectProperties(const ProjectPropertiesData& data) {
    CDialogProjectProperties dialog(this, m_host.Explorer(), m_views, data);
    dialog.ShowModal();
    // The answer is whether something was changed, independent of the button that closed the
    // dialog.
    return dialog.Changed();
}

// Takes a path from the caller or, if that is empty, asks for one; the question about overwriting
// belongs to the file dialog, so a given path goes without it. False stands for a refused command,
// a cancelled choice and a failed save, and of these the failed save alone shows a message.
bool CDialogShowProjectDiff::Report(const std::string& chosenPath) {
    if (m_busy || !m_flags.report) {
        return false;
    }
    std::string path = chosenPath;
    if (path.empty()) {
        wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, kReportDefaultName,
                            "Text Documents (*.txt)|*.txt|All Files (*.*)|*.*",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        path = dialog.GetPath().utf8_string();
    }
    std::string error;
    if (!SaveProjectDiffReport(path, m_results[0], m_results[1], m_differing, error)) {
        CHelpMessageBox::Show(this, error, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    return true;
}

int CDialogShowProjectDiff::ReconcileAll() {
    if (m_busy || !m_flags.reconcileAll) {
        return -1;
    }
    // The dialog wants the project's items first, whichever side they were compared on. With a
    // folder on the left and a project on the right, m_compareIsProject is false, so project is 1
    // and the folder's items come from 1 - 1 = 0. This holds as long as exactly one side is a
    // project.
    const int project = m_compareIsProject ? 0 : 1;
    CDialogReconcile dialog(this, m_host, m_views, m_results[project].items,
                            m_results[1 - project].items, m_compareIsProject);
    if (ReconcileHook()) {
        // ShowModal below does not return until the dialog ends, so the hook is queued and runs
        // from the dialog's own event loop. The reference stays valid because the dialog lives on
        // this stack frame for all that time.
        dialog.CallAfter([&dialog] { ReconcileHook()(dialog); });
    }
    const int answer = dialog.ShowModal();
    // A run that ended with an error may have changed some files already, so wxID_ABORT leads to a
    // new comparison just as wxID_OK does.
    if (answer != wxID_CANCEL) {
        CompareAgain();
    }
    return answer;
}

void CDialogShowProjectDiff::ShowContextMenu(int side) {
    // The side has to be set before the selection is collected, or the entries would be enabled
    // for the other list's rows.
    m_activeSide = side;
    CollectSelection();
    wxMenu menu;
    const std::pair<int, const char*> items[] = {{kCmdViewFile, "&View File..."},
                                                 {kCmdShowDifference, "&Show Difference..."},
                                                 {0, nullptr},
                                                 {kCmdAddFiles, "&Add Files..."},
                                                 {kCmdDelete, "Dele&te"},
                                                 {0, nullptr},
                                                 {kCmdGet, "&Get..."},
                                                 {kCmdCheckOut, "&Check Out"},
                                                 {kCmdCheckIn, "Chec&k In..."},
                                                 {kCmdUndoCheckOut, "&Undo Check Out"},
                                                 {0, nullptr},
                                                 {kCmdProperties, "P&roperties..."}};
    for (const auto& [id, text] : items) {
        // A null text marks a separator, and its id of 0 is not used.
        if (text == nullptr) {
            menu.AppendSeparator();
        } else {
            menu.Append(id, text)->Enable(CommandEnabled(id));
        }
    }
    const std::pair<int, std::pair<const char*, Option>> checks[] = {
        {kCmdOnlyInCompare,
         {"Show files that are only in the c&ompare location", Option::onlyInCompare}},
        {kCmdOnlyInTo, {"Show files that are only in the to &location", Option::onlyInTo}},
        {kCmdDifferent, {"Show files that are &different in both places", Option::different}},
        {kCmdSame, {"Show files that are the same in both &places", Option::same}},
        {kCmdRecursive, {"R&ecursive", Option::recursive}}};
    for (const auto& [id, check] : checks) {
        menu.AppendCheckItem(id, check.first)->Check(OptionValue(check.second));
    }
    PopupMenu(&menu);
    // A right click can change the active side without any selection event, so the toolbar is
    // brought in line with it here.
    ApplyFlags();
}

// ---- Set-up dialog -----------------------------------------------------------------------------

void CDialogShowProjectDiff::SetReconcileHook(std::function<void(CDialogReconcile&)> hook) {
    // The hook applies to every result window that opens its reconcile dialog afterwards; an empty
    // function takes it away again.
    ReconcileHook() = std::move(hook);
}

void CDialogProjectDifference::SetResultWindowHook(
    std::function<void(CDialogShowProjectDiff&)> hook) {
    // Replaces the hook that was there, if any. OnOk looks at it each time it opens a result
    // window.
    ResultWindowHook() = std::move(hook);
}

CDialogProjectDifference::CDialogProjectDifference(wxWindow* parent, IProjectDiffHost& host,
                                                   IFrameForFlows& views)
    : CDialogBase(parent, wxID_ANY, kProjectDifferenceCaption), m_host(host), m_views(views) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    const char* groups[] = {"Compare", "To"};
    const char* radioLabels[] = {
        "&SourceSafe Projects:", "W&indows Folders:", "SourceSafe &Projects:", "Windows &Folders:"};
    const char* browseLabels[] = {"&Browse...", "Br&owse...", "Bro&wse...", "Brows&e..."};
    std::vector<IndentedGrid> grids;
    for (int group = 0; group < 2; ++group) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, groups[group]);
        auto* grid = new wxFlexGridSizer(3, 4, 6);
        grids.emplace_back(grid, 0);
        grid->AddGrowableCol(1, 1);
        for (int row = 0; row < 2; ++row) {
            // Radios, fields and Browse buttons share this index, and the other methods count on
            // it: 0 is the compare project, 1 the compare folder, 2 the to project and 3 the to
            // folder. The second group's second row, for instance, is 1 * 2 + 1 = 3.
            const int at = group * 2 + row;
            // wxRB_GROUP on the first button of each pair starts a new group. Without it on the
            // third button all four would exclude one another, and choosing the To side would
            // clear the Compare side.
            m_radios[at] = new wxRadioButton(this, wxID_ANY, radioLabels[at], wxDefaultPosition,
                                             wxDefaultSize, row == 0 ? wxRB_GROUP : 0);
            m_edits[at] = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                         FromDIP(wxSize(260, -1)));
            m_browse[at] = new wxButton(this, wxID_ANY, browseLabels[at]);
            grid->Add(m_radios[at], 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(m_edits[at], 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
            grid->Add(m_browse[at], 0);
        }
        box->Add(grid, 0, wxEXPAND | wxALL, 4);
        top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    }
    // The two groups' fields in one column.
    AlignFieldColumns(grids);
    auto* view = new wxStaticBoxSizer(wxVERTICAL, this, "View Options");
    const char* checkLabels[] = {"&Recursive", "Show files that are only in the co&mpare location",
                                 "Show files that are only in the to loca&tion",
                                 "Show files that are &different in both places",
                                 "Show files that are the s&ame in both places"};
    for (int check = 0; check < 5; ++check) {
        m_checks[check] = new wxCheckBox(this, wxID_ANY, checkLabels[check]);
        view->Add(m_checks[check], 0, wxALL, 3);
    }
    top->Add(view, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    // OK and Close are bound below: neither ends the dialog by its id alone.
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_close = new wxButton(this, wxID_CANCEL, "Close");
    auto* help = new wxButton(this, wxID_HELP, "&Help");
    top->Add(CreateButtonRow({m_ok, m_close, help}), 0, wxEXPAND | wxALL, 10);
    m_ok->SetDefault();
    SetSizerAndFit(top);
    CentreOnParent();
    help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { SendHelpRequest(kProjectDifferenceHelpId, 0); });
    BindF1ToHelpButton(*this);
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    // While the comparison runs, Close reads "Cancel" and cancels it; the dialog stays.
    const auto close = [this] {
        // The button's label is itself the record that a comparison is running; there is no
        // separate flag. OnOk sets "Cancel" and "Close" around the comparison, so the texts there
        // and in these tests have to be changed together.
        if (m_close->GetLabel() == "Cancel") {
            m_host.Explorer().CancelOperation();
            return;
        }
        EndModal(wxID_CANCEL);
    };
    m_close->Bind(wxEVT_BUTTON, [close](wxCommandEvent&) { close(); });
    // Escape presses Close, whatever it reads.
    SetEscapeId(wxID_CANCEL);
    // During a comparison the close is refused and, unlike the button, does not cancel. If it
    // cannot be refused, close() still sees the "Cancel" label and cancels the operation.
    Bind(wxEVT_CLOSE_WINDOW, [this, close](wxCloseEvent& event) {
        if (m_close->GetLabel() == "Cancel" && event.CanVeto()) {
            event.Veto();
            return;
        }
        close();
    });
    for (wxRadioButton* radio : m_radios) {
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableSides(); });
    }
    for (int at : {1, 3}) {
        m_browse[at]->Bind(wxEVT_BUTTON, [this, at](wxCommandEvent&) {
            wxDirDialog dialog(this, wxDirSelectorPromptStr, m_edits[at]->GetValue());
            if (dialog.ShowModal() == wxID_OK) {
                m_edits[at]->ChangeValue(dialog.GetPath());
            }
        });
    }
    // The project rows open the project chooser instead of the folder dialog. Pressing OK there
    // without a project leaves the field as it was.
    for (int at : {0, 2}) {
        m_browse[at]->Bind(wxEVT_BUTTON, [this, at](wxCommandEvent&) {
            CDialogSelectProject dialog(this, m_host.Explorer(), m_views);
            if (dialog.ShowModal() == wxID_OK && !dialog.GetSelectedProject().empty()) {
                SetEditText(*m_edits[at], dialog.GetSelectedProject());
                EnableSides();
            }
        });
    }
    m_edits[3]->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { EnableSides(); });
    Initialise();
}

// Stores the preset and fills the dialog from the start again, so whatever was typed or ticked
// before the call is lost.
void CDialogProjectDifference::SetOptions(bool compareIsProject, const std::string& comparePath,
                                          bool toIsProject, const std::string& toPath) {
    m_preset = ProjectDiffLocations{compareIsProject, comparePath, toIsProject, toPath};
    Initialise();
}

void CDialogProjectDifference::Initialise() {
    const ProjectDiffLocations locations =
        InitialProjectDiffLocations(m_preset, m_host.Explorer().Cache());
    // All four fields are emptied first, so that a second call leaves no old path in a field that
    // is not chosen now. ChangeValue sends no text event, so this clearing does not set off
    // EnableSides half way; the call at the end does that work once.
    for (wxTextCtrl* edit : m_edits) {
        edit->ChangeValue(wxEmptyString);
    }
    // Turns the two choices into the shared index: a project compared to a folder gives 0 and 3, a
    // folder compared to a project gives 1 and 2.
    const int compare = locations.compareIsProject ? 0 : 1;
    const int to = locations.toIsProject ? 2 : 3;
    m_radios[compare]->SetValue(true);
    SetEditText(*m_edits[compare], locations.comparePath);
    m_radios[to]->SetValue(true);
    SetEditText(*m_edits[to], locations.toPath);
    const ProjectDiffOptions options = ProjectDiffOptionsFrom(m_host.Explorer().Settings());
    m_checks[0]->SetValue(options.recursive);
    m_checks[1]->SetValue(options.showOnlyInCompare);
    m_checks[2]->SetValue(options.showOnlyInTo);
    m_checks[3]->SetValue(options.showDifferent);
    m_checks[4]->SetValue(options.showSame);
    EnableSides();
}

// A field and its Browse button can be used only while their radio button is chosen. OK needs text
// in both chosen fields; what stands in the two others does not count. OnOk also calls this after
// a comparison, to give OK back by the same rule.
void CDialogProjectDifference::EnableSides() {
    for (int at = 0; at < 4; ++at) {
        m_edits[at]->Enable(m_radios[at]->GetValue());
        m_browse[at]->Enable(m_radios[at]->GetValue());
    }
    const int compare = m_radios[0]->GetValue() ? 0 : 1;
    const int to = m_radios[2]->GetValue() ? 2 : 3;
    m_ok->Enable(!m_edits[compare]->GetValue().empty() && !m_edits[to]->GetValue().empty());
}

// Returns true once the result window has been shown and closed. It returns false if no comparison
// could be set up or if the comparison failed, and the dialog then stays open with its entries.
bool CDialogProjectDifference::OnOk() {
    const bool compareProject = m_radios[0]->GetValue();
    const bool toProject = m_radios[2]->GetValue();
    const ProjectDiffLocations locations{compareProject, EditText(*m_edits[compareProject ? 0 : 1]),
                                         toProject, EditText(*m_edits[toProject ? 2 : 3])};
    ProjectDiffOptions options;
    options.recursive = m_checks[0]->GetValue();
    options.showOnlyInCompare = m_checks[1]->GetValue();
    options.showOnlyInTo = m_checks[2]->GetValue();
    options.showDifferent = m_checks[3]->GetValue();
    options.showSame = m_checks[4]->GetValue();
    const std::unique_ptr<CProjectCompare> compare =
        MakeProjectDifference(m_host, locations, options);
    if (!compare) {
        return false;
    }
    // OK is disabled so that the comparison cannot be started a second time while it runs, and the
    // label turns Close into a cancel button for that time. Both are put back before the status is
    // looked at, so the failure path gets a usable dialog too.
    m_ok->Disable();
    m_close->SetLabel("Cancel");
    std::string message;
    const int status = CompareProjectDifference(m_host, *compare, message);
    m_close->SetLabel("Close");
    EnableSides();
    if (status != 0) {
        CHelpMessageBox::Show(this, message, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    // The result window works on this same comparison object for its filters and repeats. The
    // object is declared earlier in this function, so it is destroyed after the window that refers
    // to it.
    CDialogShowProjectDiff result(this, m_host, m_views, *compare, options);
    if (ResultWindowHook()) {
        // With a hook the window closes by itself afterwards, so that ShowModal returns without a
        // user. The hook may already have ended the window, hence the test before EndModal.
        result.CallAfter([&result] {
            ResultWindowHook()(result);
            if (result.IsModal()) {
                result.EndModal(wxID_CANCEL);
            }
        });
    }
    result.ShowModal();
    // EndModal is valid only on a dialog shown with ShowModal, and this method can also be called
    // on one that is not.
    if (IsModal()) {
        EndModal(wxID_OK);
    }
    return true;
}

// ---- Reconcile ---------------------------------------------------------------------------------

CDialogReconcile::CDialogReconcile(wxWindow* parent, IProjectDiffHost& host, IFrameForFlows& views,
                                   const CCompareResultItemArray& projectSide,
                                   const CCompareResultItemArray& folderSide, bool projectIsCompare)
    : CDialogBase(parent, wxID_ANY,
                  WxText(kReconcileCaptionStart +
                         (projectSide.empty() ? std::string() : projectSide[0].name))),
      m_host(host),
      m_views(views),
      m_project(projectSide),
      m_folder(folderSide),
      m_projectIsCompare(projectIsCompare) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    const char* labels[] = {
        "&Files that are not in your working folder:", "Files that are not in the &project:",
        "Files that you have &checked out:", "Files that you do &not have checked out:"};
    // The row order here is the same as in the labels, in the values at the end of the constructor
    // and in ReadTexts: not in the working folder, not in the project, checked out, not checked
    // out. All four tables have to change together, or an answer would be applied to the wrong
    // kind of file.
    const std::vector<std::vector<const char*>> items = {
        {kAnswerGet, kAnswerIgnore},
        {kAnswerAdd, kAnswerDelete, kAnswerIgnore},
        {kAnswerCheckIn, kAnswerUndo, kAnswerGet, kAnswerIgnore},
        {kAnswerGet, kAnswerIgnore}};
    const char* groups[] = {"Reconcile files that appear in only one list...",
                            "Reconcile files that appear in both lists..."};
    std::vector<IndentedGrid> grids;
    for (int group = 0; group < 2; ++group) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, groups[group]);
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        grids.emplace_back(grid, 0);
        grid->AddGrowableCol(1, 1);
        for (int row = 0; row < 2; ++row) {
            const int at = group * 2 + row;
            grid->Add(new wxStaticText(this, wxID_ANY, labels[at]), 0, wxALIGN_CENTER_VERTICAL);
            m_combos[at] = new wxChoice(this, wxID_ANY);
            for (const char* item : items[at]) {
                m_combos[at]->Append(item);
            }
            grid->Add(m_combos[at], 1, wxEXPAND);
        }
        box->Add(grid, 0, wxEXPAND | wxALL, 4);
        top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    }
    // The two groups' choices in one column.
    AlignFieldColumns(grids);
    // OK and Cancel are bound below: neither ends the dialog by its id alone.
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    auto* help = new wxButton(this, wxID_HELP, "Help");
    top->Add(CreateButtonRow({ok, cancel, help}), 0, wxEXPAND | wxALL, 10);
    ok->SetDefault();
    SetSizerAndFit(top);
    CentreOnParent();
    // Escape presses Cancel.
    SetEscapeId(wxID_CANCEL);
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelButton(); });
    help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { SendHelpRequest(kReconcileHelpId, 0); });
    BindF1ToHelpButton(*this);
    // While the run goes on, closing the window is refused and does not cancel; the Cancel button
    // does that. A close that cannot be refused goes on to OnCancelButton, which then asks for the
    // cancel.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (m_running && event.CanVeto()) {
            event.Veto();
            return;
        }
        OnCancelButton();
    });

    const ReconcileTexts texts =
        ReconcileTextsFor(StoredReconcileAnswers(m_host.Explorer().Settings()));
    const std::string* values[] = {&texts.notInWorkingFolder, &texts.notInProject,
                                   &texts.checkedOutByMe, &texts.notCheckedOutByMe};
    for (int at = 0; at < 4; ++at) {
        // The choice is made by text, so a stored answer has to match an item of that row. If it
        // matches none, the choice stays without a selection, and ReadTexts then gives an empty
        // text for it.
        m_combos[at]->SetStringSelection(WxText(*values[at]));
    }
}

ReconcileTexts CDialogReconcile::ReadTexts() const {
    ReconcileTexts texts;
    // The pointers lead into the local result, so the loop fills its four fields in the order of
    // the choices.
    std::string* values[] = {&texts.notInWorkingFolder, &texts.notInProject, &texts.checkedOutByMe,
                             &texts.notCheckedOutByMe};
    for (int at = 0; at < 4; ++at) {
        *values[at] = m_combos[at]->GetStringSelection().utf8_string();
    }
    return texts;
}

// During a run this only asks for the end: it notes the request, cancels the operation and leaves
// the dialog open, since OnOk is still on the stack. With nothing running it closes the dialog.
void CDialogReconcile::OnCancelButton() {
    if (m_running) {
        m_cancelRequested = true;
        m_host.Explorer().CancelOperation();
        return;
    }
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    }
}

// Runs the four answers over both sides and returns the run's status, or -1 if a run is already
// under way or nothing was run. The first test is needed because OK stays enabled during a run and
// can be pressed again.
int CDialogReconcile::OnOk() {
    if (m_running) {
        return -1;
    }
    m_running = true;
    m_cancelRequested = false;
    // Cleared before the run so that failures of an earlier one are not taken for this one's; the
    // new ones are stored as soon as the run returns.
    m_deleteFailures.clear();
    const ReconcileRunResult result = RunReconcile(
        ReadTexts(), m_project, m_folder, m_projectIsCompare, m_host, *this, m_cancelRequested);
    m_running = false;
    m_deleteFailures = result.deleteFailures;
    // Nothing was done, so the dialog ends as cancelled, and ReconcileAll then does without a new
    // comparison.
    if (!result.ran) {
        if (IsModal()) {
            EndModal(wxID_CANCEL);
        }
        return -1;
    }
    // A cancelled run leaves the dialog open so that the user can choose again. Otherwise status 0
    // ends it with wxID_OK and any other status with wxID_ABORT, which ReconcileAll can tell apart
    // from a plain cancel.
    if (!m_cancelRequested && IsModal()) {
        EndModal(result.status == 0 ? wxID_OK : wxID_ABORT);
    }
    return result.status;
}

// The result is written only after OK; on a cancel it keeps what the caller had in it, and false
// is returned.
bool CDialogReconcile::AskCheckIn(const OptionDialogInput& input, OptionDialogResult& result) {
    CDialogCheckIn dialog(this, m_host.Explorer().Cache());
    dialog.SetOptions(input);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    result = dialog.Result();
    return true;
}

MessageBoxResult CDialogReconcile::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                  MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

}  // namespace qst
