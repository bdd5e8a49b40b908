/*
 * Supplies the shared pieces of dialogs: a base that stays open while a request runs, button rows,
 * a label with a tooltip, and a list of the files in a local folder. A request dialog needs its
 * close button set before RunLocked, because both share the busy flag that decides whether the
 * button cancels or closes. The file list follows a linked tree: a selection change reloads the
 * folder, and the names kept beside the rows later turn selected rows into full paths.
 */
#include "explorer/dialogs/DialogControls.h"

#include <dirent.h>
#include <sys/stat.h>
#include <wx/tooltip.h>

#include <algorithm>

#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/rules/ListControls.h"
#include "explorer/shell/rules/ShellControls.h"
#include "platform/LocalNames.h"

namespace qst {

wxDEFINE_EVENT(EVT_QST_ADD_FILE_LIST_ACTIVATED, wxCommandEvent);

CRequestDialog::CRequestDialog(wxWindow* parent, const std::string& caption,
                               std::function<void()> cancel)
    : CDialogBase(parent, wxID_ANY, WxText(caption)), m_cancel(std::move(cancel)) {
    // Closing the window while a request runs would end the dialog under the engine.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // A forced close cannot be vetoed and goes through even while busy.
        if (m_busy && event.CanVeto()) {
            event.Veto();
            return;
        }
        event.Skip();
    });
}

void CRequestDialog::SetCloseButton(wxButton* button) {
    m_close = button;
    // Escape acts as this button, so the key also cancels a running request instead of closing the
    // dialog.
    SetEscapeId(button->GetId());
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_busy) {
            // Only asks for the cancel; the dialog stays open until work returns and a later press
            // closes it.
            m_cancel();
        } else {
            EndModal(wxID_CANCEL);
        }
    });
}

// Runs work on the calling thread and returns its status. Each control should be listed once: a
// second entry would be recorded as already disabled and leave the control disabled afterwards.
int CRequestDialog::RunLocked(const std::vector<wxWindow*>& controls,
                              const std::function<int()>& work) {
    std::vector<std::pair<wxWindow*, bool>> before;
    for (wxWindow* control : controls) {
        before.emplace_back(control, control->IsEnabled());
        control->Disable();
    }
    m_busy = true;
    m_close->SetLabel("Cancel");
    const int status = work();
    m_busy = false;
    m_close->SetLabel("Close");
    // A control that was disabled before the request stays disabled.
    for (const auto& [control, enabled] : before) {
        control->Enable(enabled);
    }
    return status;
}

void AddButtonRow(wxSizer* top, std::initializer_list<wxButton*> buttons) {
    wxSizer* row = CreateButtonRow(buttons);
    // The standard sizer keeps a margin of its own at the sides; buttons before it need one.
    const bool leading = dynamic_cast<wxStdDialogButtonSizer*>(row) == nullptr;
    top->Add(row, 0, wxEXPAND | wxTOP | wxBOTTOM | (leading ? wxLEFT : 0), 10);
}

// A helpId of 0 leaves out the Help button and its F1 binding.
wxButton* AddOkCancelHelp(wxDialog* dialog, wxSizer* top, int helpId, const char* cancelLabel) {
    auto* ok = new wxButton(dialog, wxID_OK, "OK");
    auto* cancel = new wxButton(dialog, wxID_CANCEL, cancelLabel);
    if (helpId != 0) {
        auto* help = new wxButton(dialog, wxID_HELP, "&Help");
        help->Bind(wxEVT_BUTTON, [helpId](wxCommandEvent&) { SendHelpRequest(helpId, 0); });
        BindF1ToHelpButton(*dialog);
        AddButtonRow(top, {ok, cancel, help});
    } else {
        AddButtonRow(top, {ok, cancel});
    }
    ok->SetDefault();
    return ok;
}

CTipStatic::CTipStatic(wxWindow* parent, wxWindowID id, const wxString& label, long style)
    : wxStaticText(parent, id, label, wxDefaultPosition, wxDefaultSize, style) {
    // A label laid out again may now fit, or no longer.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        UpdateTip();
        event.Skip();
    });
}

// Sets only the text the tip is made from; the visible label is not changed here.
void CTipStatic::SetTextWithTip(const std::string& text) {
    m_fullText = text;
    UpdateTip();
}

void CTipStatic::UpdateTip() {
    const int textWidth = GetTextExtent(WxText(m_fullText)).GetWidth();
    const std::string tip = TipTextFor(m_fullText, textWidth, GetClientSize().GetWidth());
    // A tip that is already right is left alone, since this runs on every resize.
    if (tip.empty()) {
        UnsetToolTip();
    } else if (TipText() != tip) {
        SetToolTip(WxText(tip));
    }
}

std::string CTipStatic::TipText() const {
    const wxToolTip* tip = GetToolTip();
    return tip != nullptr ? tip->GetTip().utf8_string() : std::string();
}

// Made at the size the Add File dialog shows it: at the toolkit's default size the list is
// smaller than its own scroll bars once its items overflow, which GTK cannot lay out.
CAddFileListCtrl::CAddFileListCtrl(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, parent->FromDIP(wxSize(300, 240)), wxLC_LIST) {
    // The parent gets the notice under this list's id, and its handler runs before ProcessEvent
    // returns.
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        if (GetParent() != nullptr) {
            wxCommandEvent notice(EVT_QST_ADD_FILE_LIST_ACTIVATED, GetId());
            notice.SetEventObject(this);
            GetParent()->GetEventHandler()->ProcessEvent(notice);
        }
    });
}

// Does not fill the list by itself; that waits for the next selection change or SyncWithTree call.
// The handler captures this list, so the tree must not send selection changes after the list is
// gone.
void CAddFileListCtrl::SetLinkedTree(CLocalFolderTree* tree) {
    m_linkedTree = tree;
    if (tree != nullptr) {
        tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
            SyncWithTree();
            event.Skip();
        });
    }
}

// The cache is kept as a pointer and must outlive its use here. Rows already shown are not
// filtered again until the next ShowFolder.
void CAddFileListCtrl::SetTargetProject(const std::string& project,
                                        const CProjectTreeCache* cache) {
    m_targetProject = project;
    m_cache = cache;
}

bool CAddFileListCtrl::ProjectHolds(const std::string& name) const {
    // The project holds the file under the server's form of its name.
    std::string serverName;
    // The order matters: serverName is filled by ToServerName before HasItem reads it. Without a
    // cache, no file counts as held.
    return m_cache != nullptr && m_cache->HasProject(m_targetProject) &&
           platform::ToServerName(name, serverName) &&
           m_cache->HasItem(m_targetProject, serverName);
}

void CAddFileListCtrl::SyncWithTree() {
    if (m_linkedTree != nullptr) {
        ShowFolder(m_linkedTree->GetPath());
    }
}

void CAddFileListCtrl::ShowFolder(const std::string& folder) {
    m_folder = folder;
    DeleteAllItems();
    m_names.clear();
    DIR* dir = opendir(folder.c_str());
    // An unreadable folder leaves the list and m_names both empty.
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        // An entry that stat cannot read, such as a broken link, is treated as a folder; a link to
        // a folder counts as one too.
        const bool isFolder =
            ::stat((folder + "/" + name).c_str(), &info) != 0 || S_ISDIR(info.st_mode);
        if (!IsAddFileListEntryHidden(name, isFolder, m_linkedTree != nullptr, m_filter,
                                      ProjectHolds(name))) {
            names.push_back(name);
        }
    }
    closedir(dir);
    // Sorted by byte value, so "Zoo" comes before "apple".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        InsertItem(GetItemCount(), WxText(name));
    }
    // Row i must stay m_names[i]: entries read as "b", "a" become row 0 "a" and row 1 "b" in both.
    // Sorting or removing rows elsewhere would make GetSelectedPaths return the wrong files.
    m_names = std::move(names);
}

std::vector<std::string> CAddFileListCtrl::GetSelectedPaths() const {
    std::vector<std::string> paths;
    for (const long item : SelectedItems(*this)) {
        // The cast turns a negative index into a huge one, so this single test rejects both ends.
        if (static_cast<std::size_t>(item) < m_names.size()) {
            paths.push_back(m_folder + "/" + m_names[static_cast<std::size_t>(item)]);
        }
    }
    return paths;
}

}  // namespace qst
