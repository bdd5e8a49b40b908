/*
 * Builds the dialogs that add, create, rename, delete, label, branch, move and share items, and
 * those that pick a project or a working folder. Dialogs that just gather input check it on OK,
 * copy the fields into members and close; the Ask functions then return those values, or nothing
 * when the user did not confirm. Dialogs derived from CItemOperationDialog instead run their
 * operation from OnOk while still open: OnOk collects the input, names through Ui the controls to
 * lock, and calls an operation function that reports back through the dialog's interface. Trees of
 * local folders and server projects feed some of these dialogs, and their events also arise while
 * code fills a tree or a request runs. The busy, filling and fetching checks in the handlers keep
 * those events from starting work a second time.
 */
#include "explorer/dialogs/ItemDialogs.h"

#include <dirent.h>

#include <sys/stat.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <algorithm>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/TextNumbers.h"
#include "client/foundation/ui/ExplorerImages.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "client/foundation/ui/WxText.h"
#include "client/net/CommentLimit.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/SortListCtrl.h"
#include "explorer/shell/rules/ProjectTree.h"
#include "platform/DisplayText.h"
#include "platform/Folders.h"

namespace qst {
namespace {

std::string Text(const wxTextCtrl* edit) {
    return EditText(*edit);
}

// The box size is given in display-independent pixels and converted through the parent, so it
// follows the scaling of the display the dialog is on.
wxTextCtrl* CommentBox(wxWindow* parent, int id) {
    auto* edit = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition,
                                parent->FromDIP(wxSize(340, 80)), wxTE_MULTILINE);
    return edit;
}

// The whole text of a comment box: the toolkit limits no multi-line box, and a comment a
// request cannot carry is refused on OK, never cut.
std::string Comment(const wxTextCtrl* edit) {
    return EditText(*edit);
}

// The entries go in with the order of kFileTypeChoices, and ReadValues later uses the chosen index
// as a row of kFileTypeRows. The two tables must therefore keep the same order.
wxChoice* FileTypeChoice(wxWindow* parent) {
    auto* choice = new wxChoice(parent, 1174);
    for (const char* item : kFileTypeChoices) {
        choice->Append(item);
    }
    // A wxChoice starts with nothing selected, so the first entry is chosen here to give the
    // dialog a defined file type from the start.
    choice->SetSelection(0);
    return choice;
}

void ErrorBox(wxWindow* owner, const std::string& text) {
    CHelpMessageBox::Show(owner, text, MessageBoxIcon::error, MessageBoxButtons::ok);
}

// The comment of a dialog that hands it on when OK closes it: true when a request can carry
// it; otherwise the reason in a box and the focus back in the comment box.
bool CommentFits(wxWindow* owner, wxTextCtrl* edit) {
    // The refusal text doubles as the result: an empty string means that the comment can be sent.
    const std::string why = CommentRefusal(Comment(edit));
    if (why.empty()) {
        return true;
    }
    ErrorBox(owner, why);
    edit->SetFocus();
    return false;
}

}  // namespace

// ---- Add File comment and Add Folder --------------------------------------------------------

CAddCommentDialog::CAddCommentDialog(wxWindow* parent, const std::string& caption)
    : CDialogBase(parent, wxID_ANY, WxText(caption)) {
    // The handler does not skip the event, so the toolkit's own OK handling never runs. That is
    // why the early return keeps the dialog open with everything the user typed.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (!CommentFits(this, m_commentEdit)) {
                return;
            }
            ReadValues();
            EndModal(wxID_OK);
        },
        wxID_OK);
}

// Creates the controls both add dialogs share, with the control ids each of them passes in. The
// result is the extra check box in front of the row, or null when no leadingLabel is given.
// Derived constructors must call it, because the OK handler and ReadValues use the controls made
// here.
wxCheckBox* CAddCommentDialog::LayOut(const std::string& label, int labelId, int commentId,
                                      int latestId, int helpId, const char* leadingLabel,
                                      int leadingId) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_label = new wxStaticText(this, labelId, WxText(label));
    top->Add(m_label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_commentEdit = CommentBox(this, commentId);
    top->Add(m_commentEdit, 1, wxEXPAND | wxALL, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    wxCheckBox* leading = nullptr;
    if (leadingLabel != nullptr) {
        leading = new wxCheckBox(this, leadingId, leadingLabel);
        row->Add(leading, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    }
    m_latestBox = new wxCheckBox(this, latestId, "&Store only latest version");
    row->Add(m_latestBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    row->Add(new wxStaticText(this, wxID_ANY, "File &type:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             6);
    m_typeBox = FileTypeChoice(this);
    row->Add(m_typeBox, 0);
    top->Add(row, 0, wxLEFT | wxRIGHT, 10);
    AddOkCancelHelp(this, top, helpId);
    // The fit comes after the button row has been added, so the buttons count in the size, and
    // centring comes later still because it depends on the final size.
    SetSizerAndFit(top);
    m_commentEdit->SetFocus();
    CentreOnParent();
    return leading;
}

void CAddCommentDialog::ReadValues() {
    m_comment = Comment(m_commentEdit);
    m_storeOnlyLatest = m_latestBox->GetValue();
    // With nothing chosen GetSelection gives wxNOT_FOUND, which is -1 and no row of the table; row
    // 0 is passed along as the value for that case.
    m_fileType = ValueAt(kFileTypeRows, m_typeBox->GetSelection(), kFileTypeRows[0]);
}

CDialogAddFileComment::CDialogAddFileComment(wxWindow* parent, const std::string& fileName,
                                             const std::string& firstServerPath, bool singleFile)
    : CAddCommentDialog(parent, AddFileCommentCaption(fileName, singleFile)) {
    // No leading label is passed, so LayOut returns null here and its result is not kept.
    LayOut(AddFileCommentLabel(firstServerPath), 1188, 1085, 1263, 147);
}

CDialogAddFolder::CDialogAddFolder(wxWindow* parent, const std::string& folder,
                                   const std::string& project, bool plainCaption)
    : CAddCommentDialog(parent, {}), m_texts(AddFolderTextsFor(folder, project, plainCaption)) {
    // The base class is constructed before m_texts, so it gets an empty caption and the real one
    // is set as soon as the texts exist.
    SetTitle(WxText(m_texts.caption));
    // A leading label is passed here, so LayOut returns a real check box and the pointer can be
    // used without a null check.
    m_recursiveBox = LayOut(m_texts.label, 1189, 1190, 1268, 148, "&Recursive", 1043);
    // The stored setting is just the starting state of the box; the user's choice is read into
    // m_recursive and is not written back here.
    m_recursiveBox->SetValue(CClientSettings::Loaded().GetRecursive() != 0);
}

// Reads the one field this dialog adds and leaves the comment, the latest-version box and the file
// type to the base version.
void CDialogAddFolder::ReadValues() {
    m_recursive = m_recursiveBox->GetValue();
    CAddCommentDialog::ReadValues();
}

// ---- The dialogs that run their operation ---------------------------------------------------

CItemOperationDialog::CItemOperationDialog(wxWindow* parent, IExplorerHost& host,
                                           IFrameForFlows& views, const std::string& caption,
                                           int helpId)
    : CRequestDialog(parent, caption, [&host] { host.CancelOperation(); }),
      m_host(host),
      m_views(views),
      m_helpId(helpId) {}

// Lays out the name and comment form used by Create Project and Label. The last two parameters are
// references to the caller's own pointers, so the derived class has its m_name or m_label and its
// m_comment set when this returns.
void CItemOperationDialog::LayOutNameAndComment(const char* nameLabel, int nameId, int maxLength,
                                                int commentId, wxTextCtrl*& name,
                                                wxTextCtrl*& comment) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, nameLabel), 0, wxALIGN_CENTER_VERTICAL);
    name = new wxTextCtrl(this, nameId);
    // The limit holds back what the user types, so a name that is too long cannot be entered in
    // the first place.
    name->SetMaxLength(maxLength);
    grid->Add(name, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Co&mment:"), 0, wxTOP);
    comment = CommentBox(this, commentId);
    grid->Add(comment, 1, wxEXPAND);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    FinishLayout(top);
    // The name starts out empty, so OK starts disabled. This has to follow FinishLayout, which
    // creates m_ok.
    m_ok->Disable();
    // The handler outlives this call, so it captures a plain copy of the pointer and does not
    // depend on the reference parameter.
    wxTextCtrl* edit = name;
    edit->Bind(wxEVT_TEXT, [this, edit](wxCommandEvent&) {
        // The OK button is among the controls the dialogs hand over for locking. Leaving it alone
        // while busy keeps a text change from enabling it in the middle of an operation.
        if (!IsBusy()) {
            m_ok->Enable(!edit->IsEmpty());
        }
    });
    edit->SetFocus();
}

// Call this last, once the dialog's own controls are in the sizer: it adds the button row, fits
// the window and centres it. m_ok and m_help do not exist before this call, so a derived
// constructor may change them just after it.
void CItemOperationDialog::FinishLayout(wxSizer* top) {
    m_ok = new wxButton(this, wxID_OK, "OK");
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    m_help = new wxButton(this, wxID_HELP, "&Help");
    AddButtonRow(top, {m_ok, close, m_help});
    m_ok->SetDefault();
    // CRequestDialog takes over the Close button; it was also given the callback that cancels the
    // host's operation.
    SetCloseButton(close);
    // A local copy lets the help handler work without capturing the dialog.
    const int helpId = m_helpId;
    m_help->Bind(wxEVT_BUTTON, [helpId](wxCommandEvent&) { SendHelpRequest(helpId, 0); });
    BindF1ToHelpButton(*this);
    // The event is not skipped, so pressing OK does not close the dialog by itself; each OnOk
    // decides that. The busy check stops a second press from starting another operation on top of
    // the first.
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (!IsBusy()) {
            OnOk();
        }
    });
    SetSizerAndFit(top);
    CentreOnParent();
}

// Connects a project tree to a dialog. onSelected and onExpanded get a server path when the user
// selects or opens an item, and neither is called while an operation runs or while the tree is
// being filled by code.
void CItemOperationDialog::BindServerTree(CServerProjectTree& tree,
                                          std::function<void(const std::string&)> onSelected,
                                          std::function<void(const std::string&)> onExpanded) {
    // Vetoing the events that come before a change keeps selection and open branches as they were
    // while an operation runs, so the tree cannot drift away from the project the operation was
    // started for.
    const auto refuseWhileBusy = [this](wxTreeEvent& event) {
        if (IsBusy()) {
            event.Veto();
        } else {
            event.Skip();
        }
    };
    tree.Bind(wxEVT_TREE_SEL_CHANGING, refuseWhileBusy);
    tree.Bind(wxEVT_TREE_ITEM_EXPANDING, refuseWhileBusy);
    tree.Bind(wxEVT_TREE_ITEM_COLLAPSING, refuseWhileBusy);
    tree.Bind(wxEVT_TREE_SEL_CHANGED, [this, &tree, onSelected](wxTreeEvent& event) {
        // Filling a tree also changes its selection. Without the filling check each such change
        // would look like a choice by the user and could start a load.
        if (IsBusy() || tree.IsFilling()) {
            return;
        }
        const std::string path = tree.ProjectPathOf(event.GetItem());
        // An item without a project path, for instance when the selection was cleared, is not
        // reported, so the last chosen project stays in force.
        if (!path.empty()) {
            onSelected(path);
        }
    });
    tree.Bind(wxEVT_TREE_ITEM_EXPANDED, [this, &tree, onExpanded](wxTreeEvent& event) {
        if (!IsBusy() && !tree.IsFilling()) {
            onExpanded(tree.ProjectPathOf(event.GetItem()));
        }
    });
}

// Stores what the next operation needs and returns the dialog as the interface the operation talks
// to. Each call replaces the previous list and name field, so a dialog calls it right before every
// operation and never relies on an earlier list.
IItemDialogUi& CItemOperationDialog::Ui(std::vector<wxWindow*> locked, wxTextCtrl* nameField) {
    m_locked = std::move(locked);
    m_nameField = nameField;
    return *this;
}

MessageBoxResult CItemOperationDialog::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                      MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

// The focus moves just when Ui was given a name field; otherwise the user sees the message and the
// focus is not directed anywhere.
void CItemOperationDialog::RefuseName(const std::string& message) {
    ErrorBox(this, message);
    if (m_nameField != nullptr) {
        m_nameField->SetFocus();
    }
}

// Runs the work with the controls from the latest Ui call, so a dialog that skipped Ui would lock
// the controls of its previous operation, or none.
int CItemOperationDialog::Locked(const std::function<int()>& work) {
    return RunLocked(m_locked, work);
}

// ---- Add File -------------------------------------------------------------------------------

namespace {

// Where Add File was when it last closed, for the rest of the process; an empty rectangle
// until then.
struct AddFilePlacement {
    wxRect rect;
    bool maximized = false;
};
AddFilePlacement& LastAddFilePlacement() {
    static AddFilePlacement placement;
    return placement;
}

}  // namespace

CDialogAddFile::CDialogAddFile(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                               const std::string& project)
    : CItemOperationDialog(parent, host, views, AddFileCaption(project), 190), m_project(project) {
    // The base constructor takes no window style, so the resize border and the maximize button are
    // added once the window exists.
    SetWindowStyleFlag(GetWindowStyleFlag() | wxRESIZE_BORDER | wxMAXIMIZE_BOX);
    CProjectTreeCache& cache = host.Cache();
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panes = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, 1272, "&Folders:"), 0, wxBOTTOM, 4);
    m_tree = new CLocalFolderTree(this, 1031, FromDIP(wxSize(240, 300)));
    left->Add(m_tree, 1, wxEXPAND);
    panes->Add(left, 2, wxEXPAND | wxRIGHT, 12);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, 1203, "F&iles:"), 0, wxBOTTOM, 4);
    m_list = new CAddFileListCtrl(this, 1028);
    // The size the list was created with becomes its minimum; otherwise fitting the dialog could
    // squeeze the list.
    m_list->SetMinSize(m_list->GetSize());
    right->Add(m_list, 1, wxEXPAND);
    right->Add(new wxStaticText(this, 1266, "List of file &type:"), 0, wxTOP | wxBOTTOM, 4);
    m_types = new wxChoice(this, 1183);
    right->Add(m_types, 0, wxEXPAND);
    panes->Add(right, 3, wxEXPAND);
    top->Add(panes, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 14);
    FinishLayout(top);
    // FinishLayout creates the button as OK, so it can be renamed just after that call.
    m_ok->SetLabel("&Add");

    // m_filters holds the filters in the order of the choice's entries, and OnFileTypeChosen uses
    // the selected index to look up the filter here.
    m_filters = AddFileFilterEntries(CClientSettings::Loaded().GetFileTypeGroups());
    for (const std::string& filter : m_filters) {
        m_types->Append(WxText(filter));
    }
    m_types->SetSelection(0);
    m_types->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFileTypeChosen(); });

    // SetSelection sends no choice event, so OnFileTypeChosen has not run and the list has to be
    // given its first filter directly.
    m_list->SetFilterText("*.*");
    m_list->SetTargetProject(project, &cache);
    // Linking needs the finished tree, which is why the tree is created before the list.
    m_list->SetLinkedTree(m_tree);
    // Add acts on the pane that had the focus last: the files, or the folder.
    m_list->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        m_listHasFocus = true;
        event.Skip();
    });
    m_tree->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        m_listHasFocus = false;
        event.Skip();
    });
    // Activating a file in the list counts as pressing Add for the files, so the flag is set
    // first; OnOk would otherwise act on the folder if the tree had the focus last.
    Bind(EVT_QST_ADD_FILE_LIST_ACTIVATED, [this](wxCommandEvent&) {
        if (!IsBusy() && m_list->GetSelectedItemCount() > 0) {
            m_listHasFocus = true;
            OnOk();
        }
    });
    // The hook sees a key before the focused control does, so Ctrl+A selects all files even from
    // the tree. The modifiers must be exactly Ctrl, so Ctrl+Shift+A passes through, as does every
    // key that is skipped below.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == 'A' && event.GetModifiers() == wxMOD_CONTROL && !IsBusy()) {
            m_list->SetFocus();
            // The flag is set here as well as in the focus handler, so Add takes the files without
            // depending on when the focus event arrives.
            m_listHasFocus = true;
            for (long item = 0; item < m_list->GetItemCount(); ++item) {
                // The first value is the new state and the second is the mask, so just the
                // selected bit changes and each item keeps its other states.
                m_list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            }
            // Returning without Skip uses up the key, so the focused control does not handle
            // Ctrl+A a second time.
            return;
        }
        event.Skip();
    });

    // An empty start folder means there is none to open; the tree and the list are then left as
    // they were created.
    if (const std::string folder = AddFileStartFolder(cache, project); !folder.empty()) {
        ShowFolder(folder);
    }
    const AddFilePlacement& placement = LastAddFilePlacement();
    if (!placement.rect.IsEmpty()) {
        // The normal rectangle is restored before maximizing, so that it is the size the window
        // goes back to when the user ends the maximized state.
        RestorePlacement(*this, placement.rect);
    }
    if (placement.maximized) {
        Maximize();
    }
    // Starting in the tree means that Add refers to the folder until the user moves to the file
    // list.
    m_tree->SetFocus();
}

// Remembers the placement for the next Add File dialog. A maximized window leaves the stored
// rectangle alone: after one close at 800 by 600 and another while maximized, the next dialog gets
// the 800 by 600 rectangle and is then maximized.
CDialogAddFile::~CDialogAddFile() {
    AddFilePlacement& placement = LastAddFilePlacement();
    placement.maximized = IsMaximized();
    if (!placement.maximized) {
        placement.rect = GetRect();
    }
}

// Moves both panes to the same folder, because OnOk takes the folder for files from the list and
// the folder to add from the tree.
void CDialogAddFile::ShowFolder(const std::string& folder) {
    m_tree->SelectPath(folder);
    m_list->ShowFolder(folder);
}

// Showing the same folder again makes the new filter take effect on the files already listed. An
// index outside m_filters, such as -1 for no selection, keeps the previous filter.
void CDialogAddFile::OnFileTypeChosen() {
    const int index = m_types->GetSelection();
    if (index >= 0 && index < static_cast<int>(m_filters.size())) {
        m_list->SetFilterText(m_filters[index]);
    }
    m_list->ShowFolder(m_list->Folder());
}

// Everything but an explicit yes counts as a refusal, and the box is opened with No as the default
// button.
bool CDialogAddFile::OfferWorkingFolder(const std::string& folder, const std::string& project) {
    return CHelpMessageBox::AskDefaultNo(this, WorkingFolderOfferText(folder, project)) ==
           MessageBoxResult::yes;
}

// Runs the comment dialog and returns its values, or nullopt for every way of closing other than
// OK. Callers must take nullopt as "do not add", which differs from an empty comment.
std::optional<AddFilesChoices> AskAddFilesChoices(wxWindow* parent, const std::string& lastName,
                                                  const std::string& firstServerPath,
                                                  bool singleFile) {
    CDialogAddFileComment dialog(parent, lastName, firstServerPath, singleFile);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    // ReadValues ran before the dialog closed with OK, and the dialog object lives until this
    // function returns, so its values can still be read here.
    return AddFilesChoices{.byFieldName = ByFieldName{},
                           .comment = dialog.GetComment(),
                           .storeOnlyLatest = dialog.GetStoreOnlyLatest(),
                           .fileType = dialog.GetFileType()};
}

// The folder counterpart of AskAddFilesChoices: nullopt again means that the user backed out. The
// target project comes from the dialog, not straight from the project argument.
std::optional<AddFolderChoices> AskAddFolderChoices(wxWindow* parent, const std::string& folder,
                                                    const std::string& project) {
    CDialogAddFolder dialog(parent, folder, project);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return AddFolderChoices{.byFieldName = ByFieldName{},
                            .comment = dialog.GetComment(),
                            .recursive = dialog.GetRecursive(),
                            .storeOnlyLatest = dialog.GetStoreOnlyLatest(),
                            .fileType = dialog.GetFileType(),
                            .targetProject = dialog.GetTargetProject()};
}

std::optional<AddFilesChoices> CDialogAddFile::AskAddFiles(const std::string& lastName,
                                                           const std::string& firstServerPath,
                                                           bool singleFile) {
    return AskAddFilesChoices(this, lastName, firstServerPath, singleFile);
}

std::optional<AddFolderChoices> CDialogAddFile::AskAddFolder(const std::string& folder,
                                                             const std::string& project) {
    return AskAddFolderChoices(this, folder, project);
}

// The busy cursor lasts exactly as long as the work: its destructor puts the normal cursor back on
// return and also when an exception leaves the function.
int CDialogAddFile::Locked(const std::function<int()>& work) {
    wxBusyCursor wait;
    return CItemOperationDialog::Locked(work);
}

// Shows the list's current folder once more, leaving both folder and filter unchanged.
void CDialogAddFile::RelistFolder() {
    m_list->ShowFolder(m_list->Folder());
}

// Adds the selected files or the tree's folder. There is no EndModal here, so several additions
// can be made one after another from the same dialog.
void CDialogAddFile::OnOk() {
    const std::vector<std::string> files = m_list->GetSelectedPaths();
    // The returned interface is not needed, since the dialog is passed directly below; the call is
    // made for its effect of setting the controls to lock.
    Ui({m_ok, m_help, m_types});
    // Both conditions must hold. With three files selected but the tree focused last the folder is
    // added, and the same happens when the list has the focus but nothing in it is selected.
    if (m_listHasFocus && !files.empty()) {
        AddFilesOnOk(m_project, m_list->Folder(), files, m_host, *this, *this);
    } else {
        AddFolderOnOk(m_project, m_tree->GetPath(), m_host, *this, *this);
    }
}

// ---- Create Project -------------------------------------------------------------------------

CDialogCreateProject::CDialogCreateProject(wxWindow* parent, IExplorerHost& host,
                                           IFrameForFlows& views, const std::string& parentProject)
    : CItemOperationDialog(parent, host, views, "Create Project", 156), m_parent(parentProject) {
    LayOutNameAndComment("&Name:", 1124, kItemNameMaxLength, 1125, m_name, m_comment);
}

// Blanks around the name are trimmed before the request, while the comment goes as typed. An empty
// result keeps the dialog open so that the user can correct the input.
void CDialogCreateProject::OnOk() {
    const std::optional<std::string> created =
        CreateProjectOnOk({m_parent, TrimBlanks(Text(m_name)), Comment(m_comment)}, m_host,
                          Ui({m_name, m_ok, m_help, m_comment}));
    if (created) {
        // The created name has to be stored before the modal loop ends, because the caller reads
        // it once the dialog has closed.
        m_created = *created;
        EndModal(wxID_OK);
    }
}

// ---- Rename ---------------------------------------------------------------------------------

CDialogRename::CDialogRename(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                             bool listMode, const std::string& oldName, bool itemIsProject)
    : CItemOperationDialog(parent, host, views, "Rename ", 155),
      m_listMode(listMode),
      m_oldName(oldName),
      m_itemIsProject(itemIsProject) {
    // The project is taken once, when the dialog opens. OnOk uses this stored value, so the rename
    // stays with the project the dialog was opened for.
    m_project = host.Cache().GetCurrentProject();
    // m_parent and m_ownName are outputs: the call splits the project path into them.
    SplitItemPath(m_project, m_parent, m_ownName);
    // An empty oldName means that the current project itself is being renamed, so the field starts
    // with the project's own name; otherwise it starts with the given item name.
    const std::string start = oldName.empty() ? m_ownName : oldName;
    SetTitle(WxText(RenameCaption(start)));
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "&To:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_name = new wxTextCtrl(this, 1171, WxText(start));
    KeepEditText(*m_name, start);
    m_name->SetMaxLength(kItemNameMaxLength);
    m_name->SetMinSize(FromDIP(wxSize(300, -1)));
    row->Add(m_name, 1, wxEXPAND);
    top->Add(row, 0, wxEXPAND | wxALL, 10);
    FinishLayout(top);
    // The field is already filled at this point, so OK follows the starting text; when that is
    // empty, OK stays off until something is typed.
    m_ok->Enable(!start.empty());
    m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (!IsBusy()) {
            m_ok->Enable(!m_name->IsEmpty());
        }
    });
    m_name->SetFocus();
}

// Passes both the names found at opening and the trimmed new one. A false result leaves the dialog
// open for another try.
void CDialogRename::OnOk() {
    RenameInput input;
    input.listMode = m_listMode;
    input.oldName = m_oldName;
    input.itemIsProject = m_itemIsProject;
    input.project = m_project;
    input.parent = m_parent;
    input.ownName = m_ownName;
    input.name = TrimBlanks(Text(m_name));
    // The name edit is passed a second time as the name field, so that RefuseName can put the
    // focus back there after its message.
    if (RenameOnOk(input, m_host, Ui({m_ok, m_help, m_name}, m_name))) {
        EndModal(wxID_OK);
    }
}

// ---- Delete ---------------------------------------------------------------------------------

CDialogDelete::CDialogDelete(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                             const std::vector<std::string>& names, bool itemsAreProjects,
                             const std::string& project)
    : CItemOperationDialog(parent, host, views, "Delete", 138),
      m_names(names),
      m_projects(itemsAreProjects),
      m_project(project) {
    const std::string current = host.Cache().GetCurrentProject();
    // Chooses what the Item field shows: the names when there are some, otherwise the given
    // project, and the current project when that is empty too. With no names and an empty project,
    // a current project of $/app is therefore shown as $/app.
    const std::string text =
        names.empty() ? (project.empty() ? current : project) : DeleteItemText(names);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Item:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_item =
        new wxTextCtrl(this, 1041, WxText(text), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    KeepEditText(*m_item, text);
    m_item->SetMinSize(FromDIP(wxSize(340, -1)));
    row->Add(m_item, 1, wxEXPAND);
    top->Add(row, 0, wxEXPAND | wxALL, 10);
    m_destroy = new wxCheckBox(this, 1040, "&Destroy Permanently");
    top->Add(m_destroy, 0, wxLEFT | wxRIGHT, 10);
    FinishLayout(top);
    // Text made of blanks alone counts as no item, so OK stays disabled for it.
    m_ok->Enable(!TrimBlanks(text).empty());
    m_item->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (!IsBusy()) {
            m_ok->Enable(!TrimBlanks(Text(m_item)).empty());
        }
    });
    m_item->SetFocus();
}

// Gives the operation both the original names and the trimmed text of the field, together with the
// choice to destroy permanently.
void CDialogDelete::OnOk() {
    DeleteInput input;
    input.names = m_names;
    input.itemsAreProjects = m_projects;
    input.project = m_project;
    input.text = TrimBlanks(Text(m_item));
    input.destroy = m_destroy->GetValue();
    const DeleteOutcome outcome = DeleteOnOk(input, m_host, Ui({m_ok, m_help}));
    // Closing and deleting are separate answers: the dialog may close without a deletion, and
    // m_deleted tells the caller which it was. It is set before the modal loop ends.
    if (outcome.close) {
        m_deleted = outcome.deleted;
        EndModal(wxID_OK);
    }
}

// ---- Label ----------------------------------------------------------------------------------

CDialogLabel::CDialogLabel(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                           const std::vector<std::string>& names, bool itemsAreProjects)
    : CItemOperationDialog(parent, host, views,
                           LabelCaption(host.Cache().GetCurrentProject(), names), 158),
      m_names(names),
      m_projects(itemsAreProjects) {
    LayOutNameAndComment("&Label:", 1128, kLabelMaxLength, 1157, m_label, m_comment);
}

// Unlike a new project name, the label is passed on exactly as typed, with any blanks around it.
void CDialogLabel::OnOk() {
    LabelInput input;
    input.names = m_names;
    input.itemsAreProjects = m_projects;
    input.label = Text(m_label);
    input.comment = Comment(m_comment);
    if (LabelOnOk(input, m_host, Ui({m_ok, m_help, m_label, m_comment}))) {
        EndModal(wxID_OK);
    }
}

// ---- Branch ---------------------------------------------------------------------------------

CDialogBranch::CDialogBranch(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views)
    : CItemOperationDialog(parent, host, views, "Branch", 137) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Co&mment:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_comment = CommentBox(this, 1157);
    top->Add(m_comment, 1, wxEXPAND | wxALL, 10);
    // OK is left enabled after this, because the comment is the single input and may stay empty.
    FinishLayout(top);
    m_comment->SetFocus();
}

// Must be called before the user can press OK: the constructor does not take the items, and OnOk
// sends whatever was stored here.
void CDialogBranch::SetItems(const std::vector<std::string>& paths, const std::string& project) {
    m_paths = paths;
    m_project = project;
}

void CDialogBranch::OnOk() {
    if (BranchOnOk({m_paths, m_project, Comment(m_comment)}, m_host,
                   Ui({m_comment, m_help, m_ok}))) {
        EndModal(wxID_OK);
    }
}

// ---- Share under a new name ----------------------------------------------------------------

CDialogShareNewName::CDialogShareNewName(wxWindow* parent)
    : CDialogBase(parent, wxID_ANY, "Share") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "New &name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_nameEdit = new wxTextCtrl(this, 1171);
    m_nameEdit->SetMaxLength(kItemNameMaxLength);
    grid->Add(m_nameEdit, 1, wxEXPAND);
    // The empty cell fills the label column of this row, which puts the check box under the name
    // edit in the second column.
    grid->AddSpacer(0);
    m_recursiveBox = new wxCheckBox(this, 1043, "&Recursive");
    grid->Add(m_recursiveBox, 0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Co&mment:"), 0, wxTOP);
    m_commentEdit = CommentBox(this, 1157);
    grid->Add(m_commentEdit, 1, wxEXPAND);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    AddOkCancelHelp(this, top, 136);
    SetSizerAndFit(top);
    m_recursiveBox->SetValue(CClientSettings::Loaded().GetRecursive() != 0);
    // Checks everything before storing anything, so a refused name or comment leaves the members
    // as they were and the dialog open.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            const std::string name = TrimBlanks(Text(m_nameEdit));
            std::string refusal;
            // On failure the call puts the reason into refusal, which is then shown to the user as
            // it is.
            if (!CClientUiTools::IsValidProjectName(name, refusal)) {
                ErrorBox(this, refusal);
                return;
            }
            if (!CommentFits(this, m_commentEdit)) {
                return;
            }
            m_name = name;
            m_comment = Comment(m_commentEdit);
            m_recursive = m_recursiveBox->GetValue();
            // The field is set to the trimmed name too, so that the edit and m_name agree if the
            // dialog is used again.
            SetEditText(*m_nameEdit, name);
            EndModal(wxID_OK);
        },
        wxID_OK);
    // The proposed name is put in after construction, so selecting it has to wait until the dialog
    // is shown. With the whole name selected, typing replaces the proposal at once.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) {
            m_nameEdit->SetFocus();
            m_nameEdit->SelectAll();
        }
        event.Skip();
    });
    CentreOnParent();
}

void CDialogShareNewName::SetNewName(const std::string& name) {
    SetEditText(*m_nameEdit, name);
}

// ---- The local folder tree -------------------------------------------------------------------

namespace {

// The data attached to each folder item. The tree control owns these objects and deletes them with
// their items. The item's label is text for display, so the real path is kept here and used for
// all disk access and comparisons.
class CFolderPath final : public wxTreeItemData {
public:
    explicit CFolderPath(std::string folder) : path(std::move(folder)) {}
    std::string path;
    // Set once the children have been listed, so that opening the item again does not read the
    // disk again.
    bool read = false;
};

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined, such as a dangling link, counts as none.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The root already ends in a slash, so it gets no second one: "/" and "home" give "/home", while
// "/home" and "docs" give "/home/docs".
std::string ChildPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

CLocalFolderTree::CLocalFolderTree(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTreeCtrl(parent, id, wxDefaultPosition, size,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE) {
    const wxTreeItemId root = AddRoot("/", -1, -1, new CFolderPath("/"));
    // Shows the expand button without reading the disk; the folders are listed when the item is
    // opened for the first time.
    SetItemHasChildren(root, true);
    // The event arrives before the item opens, so its children are in place by the time the
    // control shows them. Skipping lets the normal opening go on.
    Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& event) {
        const auto* data = static_cast<CFolderPath*>(GetItemData(event.GetItem()));
        if (data != nullptr && !data->read) {
            FillChildren(event.GetItem());
        }
        event.Skip();
    });
}

// An invalid item or one without data gives an empty string, which callers take to mean that there
// is no folder.
std::string CLocalFolderTree::PathOf(const wxTreeItemId& item) const {
    const auto* data = item.IsOk() ? static_cast<CFolderPath*>(GetItemData(item)) : nullptr;
    return data != nullptr ? data->path : std::string();
}

// Lists the subfolders of one item afresh. Since the old children are deleted first, a repeated
// call brings the branch up to date without duplicates, but ids of items below it are no longer
// valid afterwards.
void CLocalFolderTree::FillChildren(const wxTreeItemId& item) {
    const std::string folder = PathOf(item);
    if (auto* data = static_cast<CFolderPath*>(GetItemData(item))) {
        data->read = true;
    }
    DeleteChildren(item);
    std::vector<std::string> names;
    // A folder that cannot be opened leaves names empty, so it ends up looking like a folder
    // without subfolders and raises no error.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // The entries for the folder itself and its parent would make the tree endless. Other
            // names that begin with a dot are kept as long as they are folders.
            if (name == "." || name == ".." || !IsFolder(ChildPath(folder, name))) {
                continue;
            }
            names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir returns entries in no particular order. The sort compares bytes, so "Zeta" comes
    // before "alpha".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const wxTreeItemId child =
            AppendItem(item, WxText(name), -1, -1, new CFolderPath(ChildPath(folder, name)));
        // Each child gets an expand button without a look inside it, which saves reading a whole
        // further level of the disk.
        SetItemHasChildren(child, true);
    }
    // Takes the expand button away again when the listing turned out to be empty.
    SetItemHasChildren(item, !names.empty());
}

// Walks down from the root by growing prefixes of the path. For "/home/docs" the first slash after
// position 1 is at 5, giving "/home"; the next search finds none, so the end is the full length of
// 10 and the prefix is "/home/docs". Each prefix is looked up among the children of the item
// before.
void CLocalFolderTree::SelectPath(const std::string& path) {
    wxTreeItemId item = GetRootItem();
    std::size_t start = 1;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string next = path.substr(0, end);
        start = end + 1;
        if (next.size() == 1 || next.back() == '/') {
            continue;
        }
        // Every level is read again even if it was listed before, so that a folder made a moment
        // ago is found. Showing a newly created folder depends on this.
        FillChildren(item);
        wxTreeItemIdValue cookie;
        wxTreeItemId found;
        for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
             child = GetNextChild(item, cookie)) {
            if (PathOf(child) == next) {
                found = child;
                break;
            }
        }
        // The walk stops at the first part that is not found, and the deepest folder reached is
        // selected. For a path that does not exist at all this is the root.
        if (!found.IsOk()) {
            break;
        }
        // FillChildren has already marked this item as read, so expanding it does not list it
        // again. A second listing would delete the child that found refers to.
        Expand(item);
        item = found;
    }
    SelectItem(item);
    EnsureVisible(item);
}

std::string CLocalFolderTree::GetPath() const {
    return PathOf(GetSelection());
}

// ---- Set Working Folder ---------------------------------------------------------------------

CDialogSetWorkingFolder::CDialogSetWorkingFolder(wxWindow* parent, IExplorerHost& host,
                                                 IFrameForFlows& views)
    : CDialogBase(parent, wxID_ANY, "Set Working Folder", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_host(host),
      m_views(views) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    // Rows count from 0, so this is the third row, the one with the folder tree, which takes up
    // the extra height when the dialog is enlarged.
    grid->AddGrowableRow(2);
    grid->Add(new wxStaticText(this, wxID_ANY, "N&ame:"), 0, wxALIGN_CENTER_VERTICAL);
    m_name = new wxTextCtrl(this, 1172);
    m_name->SetMinSize(FromDIP(wxSize(340, -1)));
    grid->Add(m_name, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Folder:"), 0, wxALIGN_CENTER_VERTICAL);
    m_folder = new wxStaticText(this, 1187, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxST_ELLIPSIZE_MIDDLE);
    grid->Add(m_folder, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Folders:"), 0, wxTOP);
    m_tree = new CLocalFolderTree(this, 1083, FromDIP(wxSize(340, 260)));
    grid->Add(m_tree, 1, wxEXPAND);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    m_ok = new wxButton(this, wxID_OK, "OK");
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    m_newFolder = new wxButton(this, 1201, "&New Folder");
    auto* help = new wxButton(this, wxID_HELP, "&Help");
    AddButtonRow(top, {m_newFolder, m_ok, close, help});
    m_ok->SetDefault();
    SetEscapeId(wxID_CANCEL);
    help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { SendHelpRequest(157, 0); });
    BindF1ToHelpButton(*this);
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
    m_newFolder->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNewFolder(); });
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) {
        // While ShowFolder moves the selection, the handler must not act: the tree may stop at a
        // parent of the wanted folder, and that parent would then replace the text in the name
        // field.
        if (m_showingFolder) {
            return;
        }
        const std::string folder = m_tree->GetPath();
        // The label holds text made for display, so the path behind it is kept separately for
        // OnOk.
        m_shownFolder = folder;
        m_folder->SetLabel(WxText(folder));
        m_folder->SetToolTip(WxText(folder));
        SetEditText(*m_name, folder);
    });
    SetSizerAndFit(top);
    CentreOnParent();
}

// Shows a folder chosen by code. The label gets the requested path even when the tree could not
// reach it, and the name field is left alone, so callers set that themselves.
void CDialogSetWorkingFolder::ShowFolder(const std::string& folder) {
    m_showingFolder = true;
    m_tree->SelectPath(folder);
    m_showingFolder = false;
    m_shownFolder = folder;
    m_folder->SetLabel(WxText(folder));
    m_folder->SetToolTip(WxText(folder));
}

// Call this before showing the dialog: OnOk uses the project stored here. When no start folder can
// be given, the reason is shown and the name and folder fields keep their contents.
void CDialogSetWorkingFolder::SetProjectPath(const std::string& project) {
    m_project = project;
    std::string refusal;
    const std::string folder =
        WorkingFolderDialogStart(m_host.Cache(), project, platform::HomeFolder(), refusal);
    if (!refusal.empty()) {
        ErrorBox(this, refusal);
        return;
    }
    SetEditText(*m_name, folder);
    ShowFolder(folder);
}

// Creates a folder below the one selected in the tree and makes it the current choice. Every
// failure ends with a message and leaves the dialog's fields unchanged.
void CDialogSetWorkingFolder::OnNewFolder() {
    CDialogNewFolder dialog(this);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const std::string name = TrimBlanks(dialog.GetFolderName());
    const std::string refusal = CheckNewFolderName(name);
    if (!refusal.empty()) {
        ErrorBox(this, refusal);
        return;
    }
    const std::string folder = m_tree->GetPath();
    // A slash goes in between unless the folder already ends with one: "/" and "src" give "/src",
    // "/home" and "src" give "/home/src".
    const std::string path = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
    // mkdir makes a single level and fails if the name already exists. The process umask takes its
    // bits away from the 0777 mode.
    if (::mkdir(path.c_str(), 0777) != 0) {
        ErrorBox(this, "Error creating local directory.");
        return;
    }
    ShowFolder(path);
    // Needed as a separate step, because ShowFolder suppresses the tree handler that would
    // otherwise fill in the name.
    SetEditText(*m_name, path);
}

// Checks the typed name against the shown folder, then sets the working folder, and closes when
// both steps succeed.
void CDialogSetWorkingFolder::OnOk() {
    const std::string folder =
        platform::TextBehindShown(m_folder->GetLabel().utf8_string(), m_shownFolder);
    // The callback lets the check put a yes or no question to the user; anything but yes counts as
    // no.
    const WorkingFolderCheck check =
        CheckWorkingFolderName(Text(m_name), folder, [this](const std::string& question) {
            return CHelpMessageBox::Show(this, question, MessageBoxIcon::question,
                                         MessageBoxButtons::yesNo) == MessageBoxResult::yes;
        });
    if (!check.accepted) {
        // A rejection without a message keeps the dialog open silently, with no empty box shown.
        if (!check.message.empty()) {
            ErrorBox(this, check.message);
        }
        return;
    }
    // An empty string is the sign of success here; other text is the reason to show.
    const std::string refusal = SetWorkingFolderOnOk(m_project, check.path, m_host, m_views);
    if (!refusal.empty()) {
        ErrorBox(this, refusal);
        return;
    }
    EndModal(wxID_OK);
}

// ---- The server project tree ---------------------------------------------------------------

namespace {}  // namespace

CServerProjectTree::CServerProjectTree(wxWindow* parent, wxWindowID id,
                                       const CProjectTreeCache& cache)
    : wxTreeCtrl(parent, id, wxDefaultPosition, parent->FromDIP(wxSize(300, 280)),
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE),
      m_items(std::make_unique<CWxProjectTreeItems>(*this, [&cache] { return &cache; })) {
    // Without its pictures the control still lists everything by name.
    static_cast<void>(InitProjectTreeImageList(*this));
}

CServerProjectTree::~CServerProjectTree() {
    // The adapter's items go before the adapter.
    DeleteAllItems();
}

IEditableProjectTree& CServerProjectTree::Items() {
    return *m_items;
}

std::string CServerProjectTree::ProjectPathOf(const wxTreeItemId& item) const {
    return GetProjectPathOfTreeItem(*m_items, ToTreeItem(item));
}

// Selecting goes through RevealProjectItem and uses the item it returns, while deselecting takes
// the item as given. An invalid result changes nothing.
void CServerProjectTree::SelectItem(const wxTreeItemId& item, bool select) {
    const wxTreeItemId shown = select ? RevealProjectItem(*this, *m_items, item) : item;
    if (shown.IsOk()) {
        // The qualified call reaches the toolkit's version; an unqualified one would call this
        // method again without end.
        wxTreeCtrl::SelectItem(shown, select);
    }
}

void CServerProjectTree::EnsureVisible(const wxTreeItemId& item) {
    if (const wxTreeItemId shown = RevealProjectItem(*this, *m_items, item); shown.IsOk()) {
        wxTreeCtrl::EnsureVisible(shown);
    }
}

// Rebuilds the whole tree from the cache. m_filling stays set throughout, so handlers that ask
// IsFilling can ignore the selection and expansion events the rebuild sets off.
void CServerProjectTree::FillFromCache(CProjectTreeCache& cache) {
    m_filling = true;
    DeleteAllItems();
    AddRoot("$/", 0, 1);
    RefreshProjectTreeItem(*m_items, cache, "$/");
    FillProjectTreeCtrl(cache, *m_items, false, kAutoRefreshFirstTime);
    m_filling = false;
}

void CServerProjectTree::SelectProject(CProjectTreeCache& cache, const std::string& path) {
    m_filling = true;
    FillProjectTreeCtrlAt(cache, *m_items, path, false, kAutoRefreshFirstTime);
    const TreeItemId item = FindProjectTreeItem(path, ToTreeItem(GetRootItem()), *m_items);
    // Clearing the selection while m_filling is still set keeps that change quiet. It also makes
    // the selection below a real change, even if the same project was selected before.
    UnselectAll();
    m_filling = false;
    // The selection is made with m_filling off, so the handlers treat it like a choice by the
    // user. A path that is not in the tree leaves nothing selected.
    if (item != kNoTreeItem) {
        SelectItem(ToWxTreeItem(item));
    }
}

// ---- Move ----------------------------------------------------------------------------------

CDialogMove::CDialogMove(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                         const std::vector<std::string>& items, bool projectMode)
    : CItemOperationDialog(parent, host, views,
                           MoveCaption(host.Cache().GetCurrentProject(), items), 159),
      m_items(items),
      m_projectMode(projectMode) {
    CProjectTreeCache& cache = host.Cache();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "&To:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_tree = new CServerProjectTree(this, 1170, cache);
    top->Add(m_tree, 1, wxEXPAND | wxALL, 10);
    FinishLayout(top);
    m_ok->Disable();
    // The tree is filled before its handlers are bound, so the project selected at opening does
    // not become the destination; OK stays off until a selection by the user has been handled.
    m_tree->FillFromCache(cache);
    BindServerTree(
        *m_tree,
        [this](const std::string& path) {
            m_destination = path;
            LoadProject(m_destination, false);
            // Comes after the load, because the answer depends on the host as well as on the
            // destination, and the load may have changed both the host's data and the button.
            UpdateOk();
        },
        [this](const std::string& path) {
            LoadProject(path, true);
            UpdateOk();
        });
}

void CDialogMove::UpdateOk() {
    m_ok->Enable(IsMoveOkEnabled(m_destination, m_host));
}

// Brings one project's item in the tree in line with the cache, so that what a load has fetched
// shows up.
void CDialogMove::RebuildDialogItem(const std::string& path) {
    RefreshProjectTreeItem(m_tree->Items(), m_host.Cache(), path);
}

void CDialogMove::LoadProject(const std::string& path, bool expanded) {
    // The option is read once and decides this load: nothing is written to the settings.
    LoadMoveTreeProject(path, expanded, CClientSettings::Loaded().GetAutoRefreshOption(), m_host,
                        Ui({m_ok, m_help}));
}

// The dialog closes whatever the operation did, as its result is not looked at here.
void CDialogMove::OnOk() {
    MoveOnOk({m_items, m_projectMode, m_destination}, m_host, Ui({m_ok, m_help}));
    EndModal(wxID_OK);
}

// ---- Select project ----------------------------------------------------------------------

CDialogSelectProject::CDialogSelectProject(wxWindow* parent, IExplorerHost& host,
                                           IFrameForFlows& views)
    : CDialogBase(parent, wxID_ANY, "Please select a project"), m_host(host), m_views(views) {
    CProjectTreeCache& cache = host.Cache();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "SourceSafe project to use:"), 0,
             wxLEFT | wxRIGHT | wxTOP, 10);
    m_path =
        new wxTextCtrl(this, 1010, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    top->Add(m_path, 0, wxEXPAND | wxALL, 10);
    m_tree = new CServerProjectTree(this, 1031, cache);
    top->Add(m_tree, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    // The help button has no topic of its own: it stays hidden.
    m_help = new wxButton(this, wxID_HELP, "&Help");
    m_help->Hide();
    AddButtonRow(top, {m_ok, cancel, m_help});
    m_ok->SetDefault();
    SetEscapeId(wxID_CANCEL);
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The result is the text of the path field, not the tree's selection, so the handler that
        // fills that field decides what is returned.
        m_selected = Text(m_path);
        EndModal(wxID_OK);
    });
    // Cancel has two meanings: during a fetch it cancels the request and leaves the dialog open,
    // and at other times it closes the dialog.
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_fetching) {
            m_host.CancelOperation();
        } else {
            EndModal(wxID_CANCEL);
        }
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // Closing during a fetch is refused, since the code that runs the fetch still uses this
        // dialog. A close that cannot be vetoed goes ahead.
        if (m_fetching && event.CanVeto()) {
            event.Veto();
            return;
        }
        EndModal(wxID_CANCEL);
    });
    // Holds selection and branches still during a fetch, in the same way as BindServerTree does
    // for the dialogs that run operations.
    const auto refuseWhileFetching = [this](wxTreeEvent& event) {
        if (m_fetching) {
            event.Veto();
        } else {
            event.Skip();
        }
    };
    m_tree->Bind(wxEVT_TREE_SEL_CHANGING, refuseWhileFetching);
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING, refuseWhileFetching);
    m_tree->Bind(wxEVT_TREE_ITEM_COLLAPSING, refuseWhileFetching);
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
        const std::string path = m_tree->ProjectPathOf(event.GetItem());
        if (path.empty()) {
            return;
        }
        // The decision takes into account whether the subprojects are already in the cache,
        // whether a fetch is running and whether the tree is being filled. The path text is set
        // either way; the fetch is a separate answer.
        const SelectProjectStep step =
            SelectProjectOnSelection(path, m_host.Cache().GetProjectInfo(path).subProjectsFetched,
                                     m_fetching, m_tree->IsFilling());
        SetEditText(*m_path, step.pathText);
        if (step.fetch) {
            Fetch(path, false);
        }
    });
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDED, [this](wxTreeEvent& event) {
        if (!m_tree->IsFilling()) {
            Fetch(m_tree->ProjectPathOf(event.GetItem()), true);
        }
    });
    // Here the handlers are bound before the tree is filled, so the project selected at opening
    // reaches the selection handler and its path can appear in the field.
    m_tree->FillFromCache(cache);
    SetSizerAndFit(top);
    CentreOnParent();
}

// Locked turns the fetching state on and this method turns it off. The state at entry is
// remembered: a nested call finds busy true and leaves the reset to the outer one, and a call that
// needed no request finds m_fetching still false and has nothing to undo.
void CDialogSelectProject::Fetch(const std::string& path, bool expanded) {
    const bool busy = m_fetching;
    FetchSelectProjectTree(path, expanded, busy, m_host, *this);
    // The buttons come back once both trees show what the read gave.
    if (!busy && m_fetching) {
        m_fetching = false;
        m_ok->Enable();
        m_help->Enable();
    }
}

// Disables the buttons and runs the work but does not undo either step, so it must be reached
// through Fetch, which does.
int CDialogSelectProject::Locked(const std::function<int()>& work) {
    m_fetching = true;
    m_ok->Disable();
    m_help->Disable();
    return work();
}

void CDialogSelectProject::RebuildDialogItem(const std::string& path) {
    RefreshProjectTreeItem(m_tree->Items(), m_host.Cache(), path);
}

MessageBoxResult CDialogSelectProject::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                      MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

// There is no name to correct in this dialog, so the focus is not moved after the message.
void CDialogSelectProject::RefuseName(const std::string& message) {
    ErrorBox(this, message);
}

// ---- Share ---------------------------------------------------------------------------------

namespace {

// Where Share was when it last closed, for the rest of the process.
struct SharePlacement {
    wxRect rect;
    bool maximized = false;
};
SharePlacement& LastSharePlacement() {
    static SharePlacement placement;
    return placement;
}

}  // namespace

CDialogShare::CDialogShare(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                           const std::string& target)
    : CItemOperationDialog(parent, host, views, ShareCaption(target, {}), 135), m_target(target) {
    Build();
}

CDialogShare::CDialogShare(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                           const ShareVersionSource& source)
    : CItemOperationDialog(parent, host, views, ShareCaption({}, source.project), 135),
      m_version(source),
      m_versionMode(true) {
    // In this mode the source project and version are fixed by the caller, and the tree picks the
    // project to share into.
    Build();
}

// Keeps the last rectangle that was not maximized, as Add File does, so that leaving the maximized
// state in a later dialog returns to a sensible size.
CDialogShare::~CDialogShare() {
    SharePlacement& placement = LastSharePlacement();
    placement.maximized = IsMaximized();
    if (!placement.maximized) {
        placement.rect = GetRect();
    }
}

// The list is the same in both modes. In version mode m_types is hidden but still exists, so its
// pointer stays usable.
std::vector<wxWindow*> CDialogShare::Controls() const {
    return {m_ok, m_help, m_types, m_branch};
}

// Shared by both constructors, so m_versionMode has to be set before it runs. The tree is built in
// either mode, while the file list gets its contents and handlers just when a project is shared in
// the ordinary way.
void CDialogShare::Build() {
    CProjectTreeCache& cache = m_host.Cache();
    SetWindowStyleFlag(GetWindowStyleFlag() | wxRESIZE_BORDER | wxMAXIMIZE_BOX);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panes = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* project = new wxBoxSizer(wxHORIZONTAL);
    project->Add(new wxStaticText(this, wxID_ANY, "&Project:"), 0, wxRIGHT, 6);
    m_chosenLabel =
        new wxStaticText(this, 1030, "$/", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_MIDDLE);
    project->Add(m_chosenLabel, 1);
    left->Add(project, 0, wxEXPAND | wxBOTTOM, 4);
    m_tree = new CServerProjectTree(this, 1031, cache);
    left->Add(m_tree, 1, wxEXPAND);
    panes->Add(left, 1, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, 1277, "&File to share:"), 0, wxBOTTOM, 4);
    m_list = new CSortListCtrl(this, 1028);
    m_list->SetMinSize(FromDIP(wxSize(220, 240)));
    m_list->InsertColumn(0, "Name", kSortTypeText, wxLIST_FORMAT_LEFT, FromDIP(150));
    // Without its pictures the control still lists everything by name.
    static_cast<void>(InitFileListImageList(*m_list));
    right->Add(m_list, 1, wxEXPAND);
    right->Add(new wxStaticText(this, 1276, "List files of &type"), 0, wxTOP | wxBOTTOM, 4);
    m_types = new wxChoice(this, 1174);
    right->Add(m_types, 0, wxEXPAND);
    panes->Add(right, 1, wxEXPAND | wxLEFT, 12);
    top->Add(panes, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_branch = new wxCheckBox(this, 1036, "&Branch after share");
    top->Add(m_branch, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    if (m_versionMode) {
        // The tree takes the list's room.
        right->ShowItems(false);
        // Detached before it is deleted; otherwise panes would still hold the sizer and delete it
        // again with itself.
        panes->Detach(right);
        // Deleting a sizer does not destroy the windows it arranged. m_list and m_types stay
        // hidden children of the dialog and are destroyed with it.
        delete right;
    } else {
        m_filters = FileTypeChoiceTexts(CClientSettings::Loaded().GetFileTypeGroups());
        for (const std::string& filter : m_filters) {
            m_types->Append(WxText(filter));
        }
        m_types->SetSelection(0);
        m_types->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillFileList(); });
    }
    FinishLayout(top);
    m_ok->SetLabel("&Share");
    // FinishLayout makes the fitted size the minimum as well. Setting a smaller one afterwards
    // allows the user to shrink the dialog below that size.
    SetMinClientSize(FromDIP(wxSize(250, 200)));

    // No handlers are bound yet, so the selection made by filling is read directly below and
    // causes no load.
    m_tree->FillFromCache(cache);
    // The tree opens at the explorer's project: that is the one chosen until another is.
    if (const std::string selected = m_tree->ProjectPathOf(m_tree->GetSelection());
        !selected.empty()) {
        m_chosen = selected;
        m_chosenLabel->SetLabel(WxText(selected));
    }
    BindServerTree(
        *m_tree,
        [this](const std::string& path) {
            m_chosen = path;
            m_chosenLabel->SetLabel(WxText(path));
            LoadProject(path, false);
            // The list comes after the load, so that it can show files the load has just brought
            // into the cache.
            FillFileList();
        },
        [this](const std::string& path) { LoadProject(path, true); });
    m_tree->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        // Moving to the tree makes Share apply to the whole project, even if files are still
        // selected in the list.
        m_filesMode = false;
        event.Skip();
    });
    if (!m_versionMode) {
        // Whether Share takes the list's files follows the list whenever the user works in it.
        const auto followList = [this](auto& event) {
            // While an operation runs the mode stays as it was. The lambda takes any event type,
            // because it serves both focus and list events.
            if (!IsBusy()) {
                m_filesMode = m_list->GetSelectedItemCount() > 0;
            }
            event.Skip();
        };
        m_list->Bind(wxEVT_SET_FOCUS, followList);
        m_list->Bind(wxEVT_LIST_ITEM_SELECTED, followList);
        m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, followList);
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
            if (!IsBusy() && m_list->GetSelectedItemCount() > 0) {
                m_filesMode = true;
                OnOk();
            }
        });
        FillFileList();
    }
    const SharePlacement& placement = LastSharePlacement();
    if (!placement.rect.IsEmpty()) {
        RestorePlacement(*this, placement.rect);
    }
    if (placement.maximized) {
        Maximize();
    }
}

std::vector<std::string> CDialogShare::ListedNames() const {
    std::vector<std::string> names;
    for (long item = 0; item < m_list->GetItemCount(); ++item) {
        names.push_back(m_list->CellText(item, 0));
    }
    return names;
}

// Selects the named files and drops the rest of the selection; names that are not listed are
// ignored. The mode follows the result, so with no match at all Share applies to the project.
void CDialogShare::SelectFiles(const std::vector<std::string>& names) {
    std::vector<std::size_t> rows;
    for (long item = 0; item < m_list->GetItemCount(); ++item) {
        const std::string name = m_list->CellText(item, 0);
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            rows.push_back(static_cast<std::size_t>(item));
        }
    }
    SelectOnlyItems(*m_list, rows);
    m_filesMode = !rows.empty();
}

// expanded tells a load caused by opening a branch from one caused by selecting a project; the
// rest of the work is the same for both.
void CDialogShare::LoadProject(const std::string& path, bool expanded) {
    // The option is read once and decides this load: nothing is written to the settings.
    const bool busy = IsBusy();
    LoadShareTreeProject(path, expanded, CClientSettings::Loaded().GetAutoRefreshOption(), busy,
                         m_host, Ui(Controls()));
}

void CDialogShare::RebuildDialogItem(const std::string& path) {
    RefreshProjectTreeItem(m_tree->Items(), m_host.Cache(), path);
}

// Lists the files of the chosen project that pass the selected filter. Version mode has neither a
// visible list nor filters, so nothing is done there.
void CDialogShare::FillFileList() {
    if (m_versionMode) {
        return;
    }
    // With nothing selected the index is -1, and the filter for all files is used in its place.
    const int selection = m_types->GetSelection();
    const std::string filter = selection >= 0 && selection < static_cast<int>(m_filters.size())
                                   ? m_filters[static_cast<std::size_t>(selection)]
                                   : std::string(kAllFilesFilter);
    const std::vector<ShareListEntry> shown =
        ShareListEntries(m_host.Cache(), m_target, m_chosen, filter);
    m_list->DeleteAllItems();
    // The number of rows is set first, because the loop below addresses the rows by index.
    m_list->SetItemCount(static_cast<int>(shown.size()));
    for (std::size_t row = 0; row < shown.size(); ++row) {
        m_list->SetRowSortKey(static_cast<int>(row), shown[row].name, shown[row].iconCode);
    }
    m_list->SortByColumn(-1, m_list->IsSortAscending());
    // The new rows have no selection, so Share goes back to meaning the project until files are
    // selected again.
    m_filesMode = false;
}

void CDialogShare::OnOk() {
    // Called for the list of controls it stores; the dialog itself is passed to the operations
    // below.
    Ui(Controls());
    // Files are shared when the list was used last and still has a selection. In every other case
    // the project is shared, and version mode has no other choice.
    if (!m_versionMode && m_filesMode && m_list->GetSelectedItemCount() > 0) {
        std::vector<std::string> names;
        for (const long item : SelectedItems(*m_list)) {
            names.push_back(m_list->CellText(item, 0));
        }
        ShareFilesOnOk({m_target, m_chosen, names, m_branch->GetValue()}, m_host, *this, *this);
        return;
    }
    ShareProjectInput input;
    // The tree's project changes sides between the modes. Opened for $/app with $/lib chosen in
    // the tree, the dialog shares $/lib into $/app; opened for a version of $/lib with $/app
    // chosen, it does the same from the other end.
    input.source = m_versionMode ? m_version.project : m_chosen;
    input.target = m_versionMode ? m_chosen : m_target;
    input.branch = m_branch->GetValue();
    input.versionMode = m_versionMode;
    input.byVersion = m_version.byVersion;
    input.version = m_version.version;
    input.date = m_version.date;
    ShareProjectOnOk(input, m_host, *this, *this);
}

// The proposed name goes in before the dialog is shown, so that it appears selected and can be
// typed over. nullopt means that the user backed out.
std::optional<ShareNameChoices> AskShareNewName(wxWindow* parent, const std::string& proposed) {
    CDialogShareNewName dialog(parent);
    dialog.SetNewName(proposed);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return ShareNameChoices{dialog.GetNewName(), dialog.GetComment(), dialog.GetRecursive()};
}

std::optional<ShareNameChoices> CDialogShare::AskShareName(const std::string& proposed) {
    return AskShareNewName(this, proposed);
}

}  // namespace qst
