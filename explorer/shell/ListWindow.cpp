#include "explorer/shell/ListWindow.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {
namespace {

std::function<std::string()>& ExportChooser() {
    static std::function<std::string()> chooser;
    return chooser;
}

// The width a column needs to show its header whole, with the room GTK draws around the
// label and a little to spare.
int HeaderWidth(wxListCtrl& list, int column) {
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(column, header);
    return list.GetTextExtent(header.GetText()).GetWidth() + list.FromDIP(16);
}

// A vertical scroll bar's width, which a long list takes from its columns' room.
int ScrollBarWidth(const wxListCtrl& list) {
    return std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &list));
}

}  // namespace

void WidenColumnsToText(wxListCtrl& list, const std::vector<int>& wholeColumns) {
    // The room GTK draws around a cell's text, with a little to spare.
    const int cellMargin = list.FromDIP(12);
    int imageWidth = 0;
    if (const wxImageList* images = list.GetImageList(wxIMAGE_LIST_SMALL);
        images != nullptr && images->GetImageCount() > 0) {
        imageWidth = images->GetSize().GetWidth() + list.FromDIP(4);
    }
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        int needed = HeaderWidth(list, column);
        if (std::find(wholeColumns.begin(), wholeColumns.end(), column) != wholeColumns.end()) {
            // The first column's cells draw their image in front of the text.
            const int image = column == 0 ? imageWidth : 0;
            for (long row = 0; row < list.GetItemCount(); ++row) {
                const wxString text = list.GetItemText(row, column);
                if (!text.empty()) {
                    needed =
                        std::max(needed, list.GetTextExtent(text).GetWidth() + cellMargin + image);
                }
            }
        }
        if (list.GetColumnWidth(column) < needed) {
            list.SetColumnWidth(column, needed);
        }
    }
}

bool CListWindow::CloseAll(Registry& registry, bool& pending) {
    const std::vector<std::pair<CListWindow*, bool>> windows = registry.Entries();
    const bool busy = std::any_of(windows.begin(), windows.end(),
                                  [](const auto& entry) { return entry.first->IsBusy(); });
    if (busy) {
        // Deleting a window under its running handler would crash it: the operation is
        // cancelled, the windows are hidden, and the main window's close comes again once
        // the handler has returned (Locked).
        pending = true;
        for (const auto& [window, shown] : windows) {
            if (window->IsBusy()) {
                window->m_explorer.CancelOperation();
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

void CListWindow::SetExportChooser(std::function<std::string()> chooser) {
    ExportChooser() = std::move(chooser);
}

void CListWindow::Present(Registry& registry, CListWindow* window) {
    // The windows closed before this one go now, unless one of their handlers still runs.
    for (CListWindow* closed :
         registry.TakeClosed([](CListWindow* shown) { return shown->IsBusy(); })) {
        closed->Destroy();
    }
    registry.Register(window);
    window->Show();
    window->Raise();
}

CListWindow::CListWindow(wxWindow& owner, IExplorerHost& explorer, IFrameForFlows& views,
                         Registry& registry, bool& closeAllPending, const std::string& caption,
                         long extraStyle, const std::vector<Column>& columns, wxSize listSize,
                         bool withHeader)
    : CDialogBase(&owner, wxID_ANY, WxText(caption), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | extraStyle),
      m_owner(owner),
      m_explorer(explorer),
      m_views(views),
      m_registry(registry),
      m_closeAllPending(closeAllPending) {
    m_top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    if (withHeader) {
        m_header = new wxBoxSizer(wxVERTICAL);
        left->Add(m_header, 0, wxEXPAND | wxBOTTOM, 4);
    }
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(listSize), wxLC_REPORT);
    // The columns share the room inside the list's border, less a vertical scroll bar's, so
    // that a long list scrolls down without scrolling sideways.
    const int width = std::max(0, m_list->GetClientSize().GetWidth() - ScrollBarWidth(*m_list));
    for (const Column& column : columns) {
        if (column.wholeCells) {
            m_wholeColumns.push_back(m_list->GetColumnCount());
        }
        m_list->AppendColumn(WxText(column.name), wxLIST_FORMAT_LEFT, width * column.percent / 100);
    }
    left->Add(m_list, 1, wxEXPAND);
    m_top->Add(left, 1, wxEXPAND | wxALL, 14);
    m_buttonColumn = new wxBoxSizer(wxVERTICAL);
    m_close = new wxButton(this, wxID_ANY, "Close");
    m_buttonColumn->Add(m_close, 0, wxEXPAND | wxBOTTOM, 6);
    m_close->SetDefault();
}

CListWindow::~CListWindow() {
    // Destroyed with the main window rather than by CloseAll: the registry forgets it.
    m_registry.Forget(this);
}

wxButton* CListWindow::AddButton(const char* label) {
    auto* button = new wxButton(this, wxID_ANY, label);
    m_buttonColumn->Add(button, 0, wxEXPAND | wxBOTTOM, 6);
    m_buttons.push_back(button);
    return button;
}

void CListWindow::FinishLayout(const std::string& exportName, int helpId,
                               bool closeBoxHidesWhileBusy) {
    m_exportName = exportName;
    m_export = AddButton("&Export");
    m_help = new wxButton(this, wxID_HELP, "&Help");
    // Help is an answer button: the platform's button sizer places it, as wide as the
    // column's other buttons.
    wxSizer* helpRow = CreateButtonRow({m_help});
    for (auto node = helpRow->GetChildren().GetFirst(); node != nullptr; node = node->GetNext()) {
        wxSizerItem* item = node->GetData();
        if (item->IsSpacer()) {
            // The row's margins and gap are the column's to give.
            item->AssignSpacer(0, 0);
            item->SetProportion(0);
        } else {
            item->SetProportion(1);
            item->SetBorder(0);
        }
    }
    m_buttonColumn->Add(helpRow, 0, wxEXPAND | wxBOTTOM, 6);
    m_buttons.push_back(m_help);
    m_top->Add(m_buttonColumn, 0, wxTOP | wxRIGHT | wxBOTTOM, 14);
    SetSizerAndFit(m_top);
    // Opened over the main window, as its other windows are.
    CentreOnParent();
    // Escape presses Close: it closes the window, or cancels the operation it runs.
    SetEscapeId(m_close->GetId());

    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseButton(); });
    m_export->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
    m_help->Bind(wxEVT_BUTTON, [helpId](wxCommandEvent&) { SendHelpRequest(helpId, 0); });
    BindF1ToHelpButton(*this);
    const auto itemChanged = [this](wxListEvent&) {
        if (!m_busy) {
            UpdateButtons();
        }
    };
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, itemChanged);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, itemChanged);
    // Clicks of either button, single or double, keep the selection.
    const auto clicked = [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { KeepSelection(); });
    };
    for (const auto type : {wxEVT_LEFT_UP, wxEVT_RIGHT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DCLICK}) {
        m_list->Bind(type, clicked);
    }
    Bind(wxEVT_CLOSE_WINDOW, [this, closeBoxHidesWhileBusy](wxCloseEvent& event) {
        if (m_busy && !closeBoxHidesWhileBusy && event.CanVeto()) {
            event.Veto();
            return;
        }
        Retire();
    });
}

void CListWindow::FitColumns() {
    WidenColumnsToText(*m_list, m_wholeColumns);
    if (m_columnsOpened || m_list->GetColumnCount() == 0) {
        return;
    }
    // As the window opens, the last column gives back what the widened ones took, down to its
    // header's width, so that the columns end inside the list; later fills keep the widths the
    // user chose.
    m_columnsOpened = true;
    const int last = m_list->GetColumnCount() - 1;
    int others = 0;
    for (int column = 0; column < last; ++column) {
        others += m_list->GetColumnWidth(column);
    }
    const int room = m_list->GetClientSize().GetWidth() - ScrollBarWidth(*m_list) - others;
    if (room < m_list->GetColumnWidth(last)) {
        m_list->SetColumnWidth(last, std::max(room, HeaderWidth(*m_list, last)));
    }
}

std::vector<std::size_t> CListWindow::SelectedRows() const {
    const std::vector<long> items = SelectedItems(*m_list);
    return {items.begin(), items.end()};
}

void CListWindow::SelectRows(const std::vector<std::size_t>& rows) {
    SelectOnlyItems(*m_list, rows);
}

void CListWindow::KeepSelection() {
    if (RowCount() == 0) {
        return;
    }
    const std::vector<std::size_t> kept = KeptSelection(RowCount(), SelectedRows(), m_remembered);
    if (kept != SelectedRows()) {
        SelectRows(kept);
    }
}

void CListWindow::Lock(bool locked) {
    for (wxButton* button : m_buttons) {
        button->Enable(!locked);
    }
    m_close->SetLabel(locked ? "Cancel" : "Close");
    if (!locked) {
        UpdateButtons();
    }
}

int CListWindow::Locked(const std::function<int()>& work) {
    m_busy = true;
    Lock(true);
    const int status = work();
    m_busy = false;
    // A window closed meanwhile stays hidden; it is deleted once no handler runs.
    if (m_registry.IsShown(this)) {
        Lock(false);
    }
    if (m_closeAllPending) {
        wxWindow* owner = &m_owner;
        owner->CallAfter([owner] { owner->Close(); });
    }
    return status;
}

MessageBoxResult CListWindow::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                             MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

bool CListWindow::ShiftDown() {
    return wxGetKeyState(WXK_SHIFT);
}

bool CListWindow::AskOptions(EverydayCommand command, const OptionDialogInput& input,
                             OptionDialogResult& result) {
    return AskOperationOptions(this, DialogKindOf(command), m_explorer.Cache(), input, result);
}

bool CListWindow::ChooseViewer(const std::string& shownPath, std::string& program,
                               std::string& arguments) {
    return qst::ChooseViewer(this, shownPath, program, arguments);
}

void CListWindow::OnCloseButton() {
    if (m_busy) {
        m_explorer.CancelOperation();
        return;
    }
    Retire();
}

void CListWindow::Retire() {
    Hide();
    m_registry.MarkClosed(this);
}

void CListWindow::OnExport() {
    if (m_busy) {
        return;
    }
    std::string path;
    if (ExportChooser()) {
        path = ExportChooser()();
    } else {
        wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, WxText(m_exportName),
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
    // Written under a temporary name and renamed: a failed write leaves no half file.
    std::string message;
    if (!WriteHistoryExport(path, HistoryExportText(rows), message)) {
        CHelpMessageBox::Show(this, message, MessageBoxIcon::error, MessageBoxButtons::ok);
    }
}

}  // namespace qst
