/*
 * Builds the paged options sheet, checks what is typed in it and saves the settings once the sheet
 * is confirmed. ShowOptionsSheet loads the settings into an OptionsSheetValues, the constructor
 * turns these into controls through one Build method per page, and Values() reads the controls
 * back into a copy for saving. The line count, time zone offset, proxy and file type pages keep
 * their state in helper objects, which must exist before the pages are built. Pages are known by
 * their index, so the page array, the captions, the help ids and the checks by page number must
 * agree on one order. Leaving a page can warn and put a text back, while OK can refuse and keep
 * the sheet open.
 */
#include "explorer/dialogs/OptionsSheet.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/TextNumbers.h"
#include "client/foundation/ui/FolderBrowser.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/SmallDialogs.h"

namespace qst {
namespace {

std::string TextOf(const wxTextCtrl* edit) {
    return EditText(*edit);
}

// Two columns, labels and controls, with gaps of 6 between rows and 8 between columns. Just the
// control column grows, so a wider sheet lengthens the edits and leaves the labels alone.
wxFlexGridSizer* MakeGrid() {
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1, 1);
    return grid;
}

// Returns the label it creates so that a caller can keep it: the proxy page hands its labels to
// m_proxy, the other pages ignore the result.
wxStaticText* AddRow(wxFlexGridSizer* grid, wxWindow* parent, const char* label,
                     wxWindow* control) {
    auto* text = new wxStaticText(parent, wxID_ANY, label);
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
    return text;
}

// The position of an item is the value that is stored: selected comes from the settings and
// Values() reads GetSelection() back. Reordering or inserting items therefore changes the meaning
// of settings already saved; with "Ask", "View", "Edit", a stored 2 means "Edit".
wxChoice* MakeChoice(wxWindow* parent, std::initializer_list<const char*> items, int selected) {
    auto* choice = new wxChoice(parent, wxID_ANY);
    for (const char* item : items) {
        choice->Append(item);
    }
    choice->SetSelection(selected);
    return choice;
}

// Parent and sizer are separate because a box inside a static box sizer has the static box as its
// parent, not the page.
wxCheckBox* MakeBox(wxWindow* parent, wxSizer* sizer, const char* label, bool value) {
    auto* box = new wxCheckBox(parent, wxID_ANY, label);
    box->SetValue(value);
    sizer->Add(box, 0, wxBOTTOM, 6);
    return box;
}

// A page's controls with the margin every page keeps; proportion 0 leaves them at their
// own height.
void SetPageContent(wxWindow* page, wxSizer* content, int proportion = 1) {
    // The margin comes from an outer sizer, since a sizer's border is set where it is added to
    // another one. SetSizer gives the page ownership of both.
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(content, proportion, wxEXPAND | wxALL, 12);
    page->SetSizer(outer);
}

void Warn(wxWindow* owner, const std::string& text) {
    CHelpMessageBox::Show(owner, text, MessageBoxIcon::warning, MessageBoxButtons::ok);
}

// A program picked with the file-open dialog into the edit.
void BrowseProgram(wxWindow* owner, wxTextCtrl* edit) {
    wxFileDialog dialog(owner, "Open", wxEmptyString, wxEmptyString, "All Files(*.*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) {
        // ChangeValue replaces the text without sending a text event, and a cancelled dialog
        // leaves the edit as it was.
        edit->ChangeValue(dialog.GetPath());
    }
}

}  // namespace

CPropertySheetQSTOption::CPropertySheetQSTOption(wxWindow* parent, const OptionsSheetValues& values,
                                                 std::string privateTempFolder,
                                                 std::string sessionTempFolder)
    : m_values(values),
      m_privateTempFolder(std::move(privateTempFolder)),
      m_sessionTempFolder(std::move(sessionTempFolder)) {
    // No close box: the sheet ends through its buttons.
    Create(parent, wxID_ANY, kOptionsSheetCaption, wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxRESIZE_BORDER);
    // These four helpers come before the pages: BuildProxy asks m_proxy for its type and attaches
    // controls to it, and BuildFileTypes fills its lists from m_fileTypes. Building the pages
    // first would dereference null pointers.
    m_proxy = std::make_unique<CProxyFieldControls>(values.proxy.type, values.proxy.fields);
    m_fileTypes = std::make_unique<CFileTypesEditor>(values.fileTypes);
    // Each checked text gets two checks, one for OK and one for leaving the page, because OK can
    // refuse the text while leaving cannot be stopped.
    m_linesText =
        std::make_unique<CCheckedPageText>(values.view.lines, CheckLinesOnOk, CheckLinesOnLeave);
    m_offsetText = std::make_unique<CCheckedPageText>(values.files.offset, CheckOffsetOnOk,
                                                      CheckOffsetOnLeave);

    wxBookCtrlBase* book = GetBookCtrl();
    // The order here is the page number used everywhere else: kOptionPageCaptions, kOptionPageIds
    // and CheckedTextOf are indexed by it, and CheckPageOnOk takes 0 for the General page. A page
    // inserted in the middle shifts them all. Braced initializers run left to right, so the pages
    // are also created in this order.
    wxWindow* pages[] = {BuildGeneral(book),    BuildView(book),          BuildFiles(book),
                         BuildDifference(book), BuildProxy(book),         BuildExternal(book),
                         BuildFileTypes(book),  BuildCommandDialogs(book)};
    // Page 0 is selected as it is added. The page-changing handler is bound further down, so
    // filling the book runs no leave check.
    for (int index = 0; index < kOptionPageCount; ++index) {
        book->AddPage(pages[index], kOptionPageCaptions[index], index == 0);
    }
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    if (wxWindow* ok = FindWindow(wxID_OK)) {
        static_cast<wxButton*>(ok)->SetDefault();
    }
    LayoutDialog();
    // Wide enough for every page's tab: tabs that do not fit would scroll, hiding the last
    // pages behind arrows. A tab is its caption with the toolkit's padding around it.
    int tabsWidth = FromDIP(48);
    // Adds up the room all tabs need. With eight captions of 60 pixels each at 100% scaling this
    // gives 48 + 8 * (60 + 32) = 784 pixels.
    for (const char* caption : kOptionPageCaptions) {
        tabsWidth += book->GetTextExtent(caption).x + FromDIP(32);
    }
    // The larger width wins, so a sheet that the layout already made wider is not narrowed; the
    // height stays as laid out.
    SetClientSize(wxSize(std::max(GetClientSize().x, tabsWidth), GetClientSize().y));
    // Centred at its final size: LayoutDialog centred the narrower sheet.
    CentreOnParent();
    ReadyFirstShowing(*this);

    // Runs while the old page is still the selected one, so its text is checked before it goes out
    // of sight. The event is skipped and not vetoed: the switch goes on even after a warning.
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
        LeavePage(event.GetOldSelection());
        event.Skip();
    });
    // The event is not skipped, so the dialog's own OK handling does not run and the sheet ends
    // just when OnOk() accepts the open page.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // Cancel runs the leave check too, so a warning about the open page's text can appear
            // before the sheet closes.
            LeavePage(CurrentPage());
            EndModal(wxID_CANCEL);
        },
        wxID_CANCEL);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) { SendHelpRequest(kOptionPageIds[CurrentPage()], 0); }, wxID_HELP);
    // Escape confirms, as OK does.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // The char hook sees the key before the focused control does. Returning without Skip()
        // keeps the dialog from turning Escape into a press of Cancel.
        if (event.GetKeyCode() == WXK_ESCAPE) {
            OnOk();
            return;
        }
        // Other keys must be passed on, or typing, Tab and Enter would not reach the controls.
        event.Skip();
    });
}

CPropertySheetQSTOption::~CPropertySheetQSTOption() = default;

// Used directly as an index into the page tables. This holds because the constructor adds the
// pages and selects the first one before the sheet can be shown.
int CPropertySheetQSTOption::CurrentPage() const {
    return GetBookCtrl()->GetSelection();
}

// ChangeSelection sends no page events, so the bound handler stays silent and the leave check is
// called by hand. With SetSelection the handler would run as well and the check would be made
// twice. Asking for the page already open does nothing.
void CPropertySheetQSTOption::ShowPage(int page) {
    if (page != CurrentPage()) {
        LeavePage(CurrentPage());
        GetBookCtrl()->ChangeSelection(static_cast<std::size_t>(page));
    }
}

// ---- Pages -----------------------------------------------------------------------------------

wxWindow* CPropertySheetQSTOption::BuildGeneral(wxWindow* book) {
    // Controls take their start values from m_values.general, and Values() reads them back one by
    // one. A control added here needs its line there too, or its change is lost on OK.
    auto* page = new wxPanel(book);
    const OptionsGeneralPage& values = m_values.general;
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_compression = MakeBox(page, top, "Use &compression for data transfer", values.compression);
    m_delta = MakeBox(page, top, "Use D&elta transfer for data transfer", values.deltaTransfer);
    m_recursive = MakeBox(page, top, "&Act on projects recursively", values.recursive);
    m_provider = MakeBox(page, top, "&Make Orvanta Quillstone for VSS your default SCC provider",
                         values.defaultProvider);
    m_checkSocket = MakeBox(page, top, "C&heck if the socket is valid before network operation",
                            values.checkSocket);
    auto* grid = MakeGrid();
    m_doubleClick = MakeChoice(page, {"Ask", "View", "Edit"}, values.doubleClickIndex);
    m_unchanged = MakeChoice(page, {"Ask", "Check In", "Undo Check Out"}, values.unchangedIndex);
    m_connectionType =
        MakeChoice(page, {"Local Connection", "Broad Band Connection", "Narrow Band Connection"},
                   values.connectionTypeIndex);
    m_visualMerge =
        MakeChoice(page, {"Yes", "No", "Only if there are conflicts"}, values.visualMergeIndex);
    AddRow(grid, page, "&Double click on a file:", m_doubleClick);
    AddRow(grid, page, "Check in &unchanged files:", m_unchanged);
    AddRow(grid, page, "Connection &type:", m_connectionType);
    AddRow(grid, page, "Use &visual merge:", m_visualMerge);
    top->Add(grid, 0, wxEXPAND | wxTOP | wxBOTTOM, 6);
    top->Add(new wxStaticText(page, wxID_ANY, "Setting &folder for temporary files:"), 0, wxTOP, 6);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_tempFolder = new wxTextCtrl(page, wxID_ANY, WxText(values.tempFolder));
    KeepEditText(*m_tempFolder, values.tempFolder);
    auto* browse = new wxButton(page, wxID_ANY, "&Browse...");
    row->Add(m_tempFolder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(browse);
    top->Add(row, 0, wxEXPAND | wxTOP, 4);
    m_deleteTemp = new wxButton(page, wxID_ANY, "De&lete all temporary files");
    top->Add(m_deleteTemp, 0, wxTOP, 8);
    SetPageContent(page, top);

    // This box acts at the click and does not wait for OK, unlike the other boxes of the page. Its
    // state still goes into Values() with the rest. Setting the box from code sends no event, so
    // building the page does not trigger it.
    m_provider->Bind(wxEVT_CHECKBOX,
                     [this](wxCommandEvent&) { SetDefaultSccProvider(m_provider->GetValue()); });
    // Browsing starts from the folder now in the edit, even if it was just typed. A cancelled
    // dialog or an empty pick leaves the edit alone.
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        std::string folder;
        if (BrowseForFolder(this, CClientUiTools::BrowseStartFolder(TextOf(m_tempFolder)),
                            folder) &&
            !folder.empty()) {
            SetEditText(*m_tempFolder, folder);
        }
    });
    m_deleteTemp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Deletion happens at once after Yes, whatever button ends the sheet later.
        if (CHelpMessageBox::Show(this, kTextDeleteAllTemporaryFiles, MessageBoxIcon::question,
                                  MessageBoxButtons::yesNo) == MessageBoxResult::yes) {
            // The session folder goes first here, while the constructor takes the private folder
            // first. Both are strings, so the compiler would not notice a swap.
            DeleteOwnTemporaryFiles(m_sessionTempFolder, m_privateTempFolder);
        }
    });
    return page;
}

wxWindow* CPropertySheetQSTOption::BuildView(wxWindow* book) {
    auto* page = new wxPanel(book);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(page, wxID_ANY, "Number of &lines displayed in status window:"), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // The filter merely keeps non-digits from being typed. Whether the number is acceptable is
    // decided by m_linesText, when the page is left and on OK.
    m_lines = new wxTextCtrl(page, wxID_ANY, WxText(m_values.view.lines), wxDefaultPosition,
                             page->FromDIP(wxSize(80, -1)), 0, wxTextValidator(wxFILTER_DIGITS));
    row->Add(m_lines);
    top->Add(row, 0, wxBOTTOM, 12);
    const char* labels[] = {"Auto refresh the project only the &first time being operated on  ",
                            "Auto refresh the project &each time being operated on",
                            "&Never refresh the project unless being refreshed manually"};
    // wxRB_GROUP on the first button starts the group, and the two after it join, so one choice
    // excludes the others. The index is the stored refreshOption: a stored 1 selects the "each
    // time" button.
    for (int index = 0; index < 3; ++index) {
        m_refresh[index] = new wxRadioButton(page, wxID_ANY, labels[index], wxDefaultPosition,
                                             wxDefaultSize, index == 0 ? wxRB_GROUP : 0);
        m_refresh[index]->SetValue(index == m_values.view.refreshOption);
        top->Add(m_refresh[index], 0, wxBOTTOM, 6);
    }
    SetPageContent(page, top);
    return page;
}

wxWindow* CPropertySheetQSTOption::BuildFiles(wxWindow* book) {
    auto* page = new wxPanel(book);
    const OptionsFilesPage& values = m_values.files;
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_keep = MakeBox(page, top, "Always &keep files checked out", values.keepCheckedOut);
    m_removeAfterCheckIn =
        MakeBox(page, top, "Remove local copy after &check in", values.removeAfterCheckIn);
    m_removeAfterDelete =
        MakeBox(page, top, "Remove local copy after &delete", values.removeAfterDelete);
    m_readOnly = MakeBox(page, top, "&Use read only flag on files that are not checked out",
                         values.readOnly);
    m_undoWarning = MakeBox(page, top, "Dis&play warning for Undo check out of a modified file",
                            values.undoChangedWarning);
    auto* grid = MakeGrid();
    m_replace = MakeChoice(page, {"Ask", "Replace", "Skip", "Merge"}, values.replaceIndex);
    m_endOfLine =
        MakeChoice(page, {"Mac(\\r)", "Unix(\\n)", "Windows(\\r\\n)"}, values.endOfLineIndex);
    m_fileTime = MakeChoice(page, {"Current", "Modification", "Check In"}, values.fileTimeIndex);
    // No digit filter here, unlike the line count; the text is judged as a whole by m_offsetText
    // on leaving the page and on OK.
    m_offset = new wxTextCtrl(page, wxID_ANY, WxText(values.offset));
    AddRow(grid, page, "&Replace writable files:", m_replace);
    AddRow(grid, page, "&End-of-Line terminator:", m_endOfLine);
    AddRow(grid, page, "&Set date/time on local files:", m_fileTime);
    AddRow(grid, page, "Server-based &time zone offset:", m_offset);
    top->Add(grid, 0, wxEXPAND | wxTOP, 6);
    SetPageContent(page, top);
    return page;
}

wxWindow* CPropertySheetQSTOption::BuildDifference(wxWindow* book) {
    auto* page = new wxPanel(book);
    const OptionsDifferencePage& values = m_values.difference;
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The index in m_difference ties a box to its flag: Values() writes the boxes back through a
    // table in the same order. Index 4, for example, is onlyInTo in both places.
    m_difference[0] = MakeBox(page, top, "Ignore &Case", values.ignoreCase);
    m_difference[1] = MakeBox(page, top, "Ignore &End-of-Line terminator ", values.ignoreEol);
    m_difference[2] = MakeBox(page, top, "Show &Identical Files ", values.showIdentical);
    auto* project = new wxStaticBoxSizer(wxVERTICAL, page, "Project Difference");
    // Boxes placed in the static box sizer are children of the static box, so that they are drawn
    // and handled as part of it.
    wxWindow* box = project->GetStaticBox();
    m_difference[3] = MakeBox(box, project, "Show files that are only in the c&ompare location",
                              values.onlyInCompare);
    m_difference[4] =
        MakeBox(box, project, "Show files that are only in the to loca&tion", values.onlyInTo);
    m_difference[5] =
        MakeBox(box, project, "Show files that are the &same in both places", values.same);
    m_difference[6] =
        MakeBox(box, project, "Show files that are &different in both places", values.different);
    top->Add(project, 0, wxEXPAND | wxTOP, 6);
    SetPageContent(page, top);
    return page;
}

wxWindow* CPropertySheetQSTOption::BuildProxy(wxWindow* book) {
    auto* page = new wxPanel(book);
    auto* grid = MakeGrid();
    // The type shown is the one m_proxy holds, not m_values directly, so control and helper start
    // in agreement.
    m_proxyType = MakeChoice(page, {"None", "Socks4", "Socks5", "Http"}, m_proxy->Type());
    // The four proxy edits are created empty. Their stored texts went to m_proxy in the
    // constructor, and this page sets none of them itself.
    m_proxyServer = new wxTextCtrl(page, wxID_ANY);
    m_proxyPort =
        new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition,
                       page->FromDIP(wxSize(80, -1)), 0, wxTextValidator(wxFILTER_DIGITS));
    m_proxyUser = new wxTextCtrl(page, wxID_ANY);
    m_proxyPassword = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, wxTE_PASSWORD);
    AddRow(grid, page, "&Proxy type:", m_proxyType);
    m_proxyLabels[0] = AddRow(grid, page, "&Server name:", m_proxyServer);
    m_proxyLabels[1] = AddRow(grid, page, "Por&t:", m_proxyPort);
    m_proxyLabels[2] = AddRow(grid, page, "User &name:", m_proxyUser);
    m_proxyLabels[3] = AddRow(grid, page, "Pass&word:", m_proxyPassword);
    SetPageContent(page, grid, 0);
    // Comes last because it hands over pointers to the finished controls and labels. The order of
    // the list matters: server, port, user and password are all text controls, so a swapped pair
    // would still compile.
    m_proxy->Attach({m_proxyType,
                     m_proxyServer,
                     m_proxyPort,
                     m_proxyUser,
                     m_proxyPassword,
                     {m_proxyLabels[0], m_proxyLabels[1], m_proxyLabels[2], m_proxyLabels[3]}});
    return page;
}

wxWindow* CPropertySheetQSTOption::BuildExternal(wxWindow* book) {
    auto* page = new wxPanel(book);
    const OptionsExternalPage& values = m_values.external;
    auto* top = new wxBoxSizer(wxVERTICAL);
    const char* labels[] = {"Application for &viewing and editing files:",
                            "&Arguments for viewing and editing files:",
                            "Application for &diff/merge:",
                            "Arguments for diff &files: ",
                            "Arguments for diff d&irectories: ",
                            "Arguments for Three-&way merge:"};
    // labels, texts and m_external share one index, and Values() repeats the same order when it
    // reads the edits back. A new field has to go into all of them at the same place, and the loop
    // bounds of 6 must follow.
    const std::string* texts[] = {&values.viewer,           &values.viewerArguments,
                                  &values.compareTool,      &values.diffFileArguments,
                                  &values.diffDirArguments, &values.mergeArguments};
    for (int index = 0; index < 6; ++index) {
        top->Add(new wxStaticText(page, wxID_ANY, labels[index]), 0, wxTOP, index == 0 ? 0 : 6);
        m_external[index] = new wxTextCtrl(page, wxID_ANY, WxText(*texts[index]));
        KeepEditText(*m_external[index], *texts[index]);
        // Indexes 0 and 2 name programs, the viewer and the diff/merge tool, so they share their
        // row with a Browse button. The other four are argument strings and take the full width.
        if (index == 0 || index == 2) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(m_external[index], 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
            auto* browse = new wxButton(page, wxID_ANY, index == 0 ? "&Browse..." : "B&rowse...");
            row->Add(browse);
            top->Add(row, 0, wxEXPAND | wxTOP, 2);
            // Each button's handler captures its own edit by value. The loop index is gone by the
            // time a button is pressed, so it cannot be used there.
            wxTextCtrl* edit = m_external[index];
            browse->Bind(wxEVT_BUTTON,
                         [this, edit](wxCommandEvent&) { BrowseProgram(this, edit); });
        } else {
            top->Add(m_external[index], 0, wxEXPAND | wxTOP, 2);
        }
    }
    SetPageContent(page, top);
    return page;
}

wxWindow* CPropertySheetQSTOption::BuildFileTypes(wxWindow* book) {
    auto* page = new wxPanel(book);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    // Builds one list with its two buttons and stores the new controls through the reference
    // parameters, which are the sheet's members. Both calls must be made before FillFileTypes()
    // and the Bind calls, which use those members.
    auto column = [&](const char* label, wxListBox*& list, wxButton*& add, const char* addText,
                      wxButton*& remove, const char* removeText) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(page, wxID_ANY, label), 0, wxBOTTOM, 4);
        list = new wxListBox(page, wxID_ANY, wxDefaultPosition, page->FromDIP(wxSize(180, 200)));
        sizer->Add(list, 1, wxEXPAND);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        add = new wxButton(page, wxID_ANY, addText);
        remove = new wxButton(page, wxID_ANY, removeText);
        buttons->Add(add, 0, wxRIGHT, 6);
        buttons->Add(remove);
        sizer->Add(buttons, 0, wxTOP, 6);
        columns->Add(sizer, 1, wxEXPAND | wxRIGHT, 12);
    };
    column("File groups:", m_groups, m_groupAdd, "&Add...", m_groupDelete, "D&elete");
    column("File types", m_types, m_typeAdd, "A&dd...", m_typeDelete, "De&lete");
    SetPageContent(page, columns);
    FillFileTypes();

    m_groups->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        // The editor learns of the selection first, since the refill takes the current group and
        // its patterns from it. The refill clears and reselects this same list, but changes made
        // from code send no list event, so the handler does not call itself.
        m_fileTypes->SelectGroup(m_groups->GetSelection());
        FillFileTypes();
    });
    m_types->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        m_fileTypes->SelectType(m_types->GetSelection());
        // Only the Delete button is updated. A full refill would empty the type list and lose the
        // selection just made.
        m_typeDelete->Enable(m_fileTypes->TypeDeleteEnabled());
    });
    m_groupAdd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        CDialogAddFileGroup dialog(this, true);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        // A value returned by AddGroup is the reason for refusing the name. It is shown and the
        // lists stay as they are; without one, the refill brings in the new group.
        if (const auto refusal = m_fileTypes->AddGroup(dialog.GetNameText())) {
            CHelpMessageBox::Show(this, *refusal, MessageBoxIcon::error, MessageBoxButtons::ok);
            return;
        }
        FillFileTypes();
    });
    m_groupDelete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_fileTypes->DeleteGroup(m_groups->GetSelection());
        FillFileTypes();
    });
    m_typeAdd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        CDialogAddFileGroup dialog(this, false);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        if (const auto refusal = m_fileTypes->AddType(dialog.GetNameText())) {
            CHelpMessageBox::Show(this, *refusal, MessageBoxIcon::error, MessageBoxButtons::ok);
            return;
        }
        FillFileTypes();
        // The refill leaves no type selected, so the last row is selected here: with five types
        // after the add, that is row 4. SetSelection sends no event, so the Delete button is
        // updated by hand.
        m_types->SetSelection(static_cast<int>(m_types->GetCount()) - 1);
        m_typeDelete->Enable(m_fileTypes->TypeDeleteEnabled());
    });
    m_typeDelete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_fileTypes->DeleteType(m_types->GetSelection());
        FillFileTypes();
    });
    return page;
}

// Redraws both lists and the button states from m_fileTypes, which holds the real data; the lists
// are just its picture. Call it after each change to groups or types. The group selection is
// restored, the type selection is not.
void CPropertySheetQSTOption::FillFileTypes() {
    m_groups->Clear();
    for (const CFileTypeGroup& group : m_fileTypes->Groups()) {
        m_groups->Append(WxText(group.name));
    }
    if (m_fileTypes->CurrentGroup() >= 0) {
        m_groups->SetSelection(m_fileTypes->CurrentGroup());
    }
    m_types->Clear();
    // A negative current group means none is selected. The type list then stays empty and
    // Patterns() is not asked.
    if (m_fileTypes->CurrentGroup() >= 0) {
        for (const std::string& pattern : m_fileTypes->Patterns()) {
            m_types->Append(WxText(pattern));
        }
    }
    m_groupDelete->Enable(m_fileTypes->GroupDeleteEnabled());
    m_typeAdd->Enable(m_fileTypes->TypeAddEnabled());
    m_typeDelete->Enable(m_fileTypes->TypeDeleteEnabled());
}

wxWindow* CPropertySheetQSTOption::BuildCommandDialogs(wxWindow* book) {
    auto* page = new wxPanel(book);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(page, wxID_ANY, kCommandDialogsText);
    // Wrapping at a fixed width keeps the long text from setting the width of the whole sheet.
    text->Wrap(page->FromDIP(420));
    top->Add(text, 0, wxBOTTOM, 10);
    const ListCommandDialogFlags& list = m_values.listDialogs;
    const TreeCommandDialogFlags& tree = m_values.treeDialogs;
    auto* files = new wxStaticBoxSizer(wxVERTICAL, page, "Commands used on files");
    wxWindow* filesBox = files->GetStaticBox();
    // Boxes 0 to 3 belong to commands on files and 4 to 7 to those on projects; Values() relies on
    // these numbers. The flags are integers: any nonzero value ticks the box, and a ticked box is
    // read back as 1.
    m_commandBoxes[0] = MakeBox(filesBox, files, "&Get Latest Version", list.getLatest != 0);
    m_commandBoxes[1] = MakeBox(filesBox, files, "Chec&k Out", list.checkOut != 0);
    m_commandBoxes[2] = MakeBox(filesBox, files, "&Undo Check Out", list.undoCheckOut != 0);
    m_commandBoxes[3] = MakeBox(filesBox, files, "Edit and &View", list.editAndView != 0);
    auto* projects = new wxStaticBoxSizer(wxVERTICAL, page, "Commands used on projects");
    wxWindow* projectsBox = projects->GetStaticBox();
    m_commandBoxes[4] = MakeBox(projectsBox, projects, "Ge&t Latest Version", tree.getLatest != 0);
    m_commandBoxes[5] = MakeBox(projectsBox, projects, "Check &Out", tree.checkOut != 0);
    m_commandBoxes[6] = MakeBox(projectsBox, projects, "U&ndo Check Out", tree.undoCheckOut != 0);
    m_commandBoxes[7] = MakeBox(projectsBox, projects, "&Deploy", tree.deploy != 0);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(files, 1, wxEXPAND | wxRIGHT, 12);
    row->Add(projects, 1, wxEXPAND);
    top->Add(row, 0, wxEXPAND);
    SetPageContent(page, top);
    return page;
}

// ---- Values and checks -------------------------------------------------------------------------

OptionsSheetValues CPropertySheetQSTOption::Values() const {
    // Starts from a copy of the loaded values, so whatever no control overwrites below keeps its
    // loaded value. The method changes nothing in the sheet and reads the controls, so the sheet
    // must still exist when it is called.
    OptionsSheetValues values = m_values;
    OptionsGeneralPage& general = values.general;
    general.compression = m_compression->GetValue();
    general.deltaTransfer = m_delta->GetValue();
    general.recursive = m_recursive->GetValue();
    general.defaultProvider = m_provider->GetValue();
    general.checkSocket = m_checkSocket->GetValue();
    general.doubleClickIndex = m_doubleClick->GetSelection();
    general.unchangedIndex = m_unchanged->GetSelection();
    general.connectionTypeIndex = m_connectionType->GetSelection();
    general.visualMergeIndex = m_visualMerge->GetSelection();
    general.tempFolder = TextOf(m_tempFolder);

    values.view.lines = m_linesText->Kept(TextOf(m_lines));
    // If no button is set, refreshOption keeps the value it was loaded with.
    for (int index = 0; index < 3; ++index) {
        if (m_refresh[index]->GetValue()) {
            values.view.refreshOption = index;
        }
    }

    OptionsFilesPage& files = values.files;
    files.keepCheckedOut = m_keep->GetValue();
    files.removeAfterCheckIn = m_removeAfterCheckIn->GetValue();
    files.removeAfterDelete = m_removeAfterDelete->GetValue();
    files.readOnly = m_readOnly->GetValue();
    files.undoChangedWarning = m_undoWarning->GetValue();
    files.replaceIndex = m_replace->GetSelection();
    files.endOfLineIndex = m_endOfLine->GetSelection();
    files.fileTimeIndex = m_fileTime->GetSelection();
    files.offset = m_offsetText->Kept(TextOf(m_offset));

    OptionsDifferencePage& difference = values.difference;
    // Same order as the indexes given to the boxes in BuildDifference; a mismatch would silently
    // store one option under another.
    bool* flags[] = {&difference.ignoreCase,    &difference.ignoreEol, &difference.showIdentical,
                     &difference.onlyInCompare, &difference.onlyInTo,  &difference.same,
                     &difference.different};
    for (int index = 0; index < 7; ++index) {
        *flags[index] = m_difference[index]->GetValue();
    }

    // Type and fields are taken from m_proxy and not from the edits, as the helper was given the
    // controls in BuildProxy.
    values.proxy.type = m_proxy->Type();
    values.proxy.fields = m_proxy->Shown();

    OptionsExternalPage& external = values.external;
    std::string* texts[] = {&external.viewer,           &external.viewerArguments,
                            &external.compareTool,      &external.diffFileArguments,
                            &external.diffDirArguments, &external.mergeArguments};
    for (int index = 0; index < 6; ++index) {
        *texts[index] = TextOf(m_external[index]);
    }

    values.fileTypes = m_fileTypes->Groups();
    auto flag = [this](int index) { return m_commandBoxes[index]->GetValue() ? 1 : 0; };
    // Filled by position, so the field order of both structs has to match the box numbers: the
    // fourth flag is editAndView for files and deploy for projects.
    values.listDialogs = {flag(0), flag(1), flag(2), flag(3)};
    values.treeDialogs = {flag(4), flag(5), flag(6), flag(7)};
    return values;
}

// Pairs a page with its checked text and the edit that shows it: 1 is View and 2 is Files, by
// their place in the constructor's page array. Other pages give two nulls, which callers must test
// for. The pointers stay owned by the sheet.
std::pair<CCheckedPageText*, wxTextCtrl*> CPropertySheetQSTOption::CheckedTextOf(int page) const {
    switch (page) {
        case 1:
            return {m_linesText.get(), m_lines};
        case 2:
            return {m_offsetText.get(), m_offset};
        default:
            return {nullptr, nullptr};
    }
}

// Called on a tab change, by ShowPage and on Cancel. It cannot hold the user on the page: a text
// that draws a message is replaced by the last accepted one after the warning, so a page out of
// sight does not keep a rejected text.
void CPropertySheetQSTOption::LeavePage(int page) {
    const auto [checked, edit] = CheckedTextOf(page);
    if (checked == nullptr) {
        return;
    }
    if (const auto message = checked->Leave(TextOf(edit))) {
        Warn(this, *message);
        SetEditText(*edit, checked->LastAccepted());
    }
}

// True lets the sheet close. On View and Files a refused text is left as typed, so that it can be
// corrected, where LeavePage would replace it. On General the temporary folder is checked, and the
// remaining pages have nothing to check.
bool CPropertySheetQSTOption::CheckPageOnOk(int page) {
    if (const auto [checked, edit] = CheckedTextOf(page); checked != nullptr) {
        if (const auto refusal = checked->Confirm(TextOf(edit))) {
            Warn(this, *refusal);
            return false;
        }
        return true;
    }
    if (page != 0) {
        return true;
    }
    const std::string folder = TrimBlanks(TextOf(m_tempFolder));
    // Just one outcome leads to a question, a folder that could be created; with any other result
    // the sheet may close.
    if (CheckTempFolderOnOk(folder) != TempFolderCheck::askToCreate) {
        return true;
    }
    if (CHelpMessageBox::Show(this, TempFolderCreateQuestion(folder), MessageBoxIcon::question,
                              MessageBoxButtons::okCancel) != MessageBoxResult::ok) {
        // Declining to create the folder returns to the open sheet, with the path still in the
        // edit.
        return false;
    }
    // A result of 0 means the folder could not be made; the sheet then stays open after the
    // warning.
    if (EnsureFolderPath(folder) == 0) {
        Warn(this, TempFolderCreateFailed(folder));
        return false;
    }
    return true;
}

// Shared by the OK button and Escape. Only the open page is checked: the View and Files texts had
// their leave check when the user moved away from them. Returns true when the sheet has ended and
// false when it stays open.
bool CPropertySheetQSTOption::OnOk() {
    if (!CheckPageOnOk(CurrentPage())) {
        return false;
    }
    EndModal(wxID_OK);
    return true;
}

// True means the settings were saved. False covers both a cancelled sheet and a failed save, the
// latter after its message was shown.
bool ShowOptionsSheet(wxWindow* parent, const std::string& privateTempFolder,
                      const std::string& sessionTempFolder) {
    CClientSettings settings = CClientSettings::Loaded();
    // The provider state is asked for separately and passed in beside the settings, so the box
    // starts from what IsDefaultSccProvider() reports now.
    CPropertySheetQSTOption sheet(parent, LoadOptionsSheet(settings, IsDefaultSccProvider()),
                                  privateTempFolder, sessionTempFolder);
    if (sheet.ShowModal() != wxID_OK) {
        return false;
    }
    // The sheet has been closed but not destroyed, so Values() can still read its controls. Saving
    // goes into the settings object loaded above. The error box belongs to parent, because the
    // sheet is no longer on screen.
    if (std::string message; SaveOptionsSheet(sheet.Values(), settings, message) == 0) {
        CHelpMessageBox::Show(parent, message, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    return true;
}

}  // namespace qst
