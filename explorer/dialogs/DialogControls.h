#pragma once

// Two small controls of the operation and history dialogs: CTipStatic, a label that shows
// its whole text as a tooltip when the text does not fit, and CAddFileListCtrl, the file
// list of the Add File dialog, which shows the files of the folder chosen in its linked
// folder tree, filtered by the dialog's file type, leaving out the source-control files of
// a working folder and the files the target project already holds (rules/ListControls.h).
// Also the row of buttons the dialogs end with, in the platform's order, the OK, Cancel and
// Help row most of them have, the return of a dialog to the place it last closed at, and
// CRequestDialog, the locked state of a dialog whose request runs while it stays open.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"

namespace qst {

// The row of a choice whose rows stand for the values in order; wxNOT_FOUND for a value no
// row stands for.
template <typename Value, std::size_t kRows>
int RowOf(const Value (&rows)[kRows], Value value) {
    const auto found = std::find(std::begin(rows), std::end(rows), value);
    return found != std::end(rows) ? static_cast<int>(found - std::begin(rows)) : wxNOT_FOUND;
}
// The value a choice's row stands for; outside for no row (wxNOT_FOUND) or one past them.
template <typename Value, std::size_t kRows>
Value ValueAt(const Value (&rows)[kRows], int row, Value outside) {
    return row >= 0 && row < static_cast<int>(kRows) ? rows[row] : outside;
}

class CLocalFolderTree;
class CProjectTreeCache;

// A dialog whose requests run while it stays open. While one runs, the controls named for it
// are disabled, the Close button reads "Cancel" and cancels the request, and the window's
// close box is ignored; afterwards every control is as it was. cancel asks the running request
// to stop.
class CRequestDialog : public CDialogBase {
public:
    CRequestDialog(wxWindow* parent, const std::string& caption, std::function<void()> cancel);
    bool IsBusy() const { return m_busy; }
    wxButton* CloseButton() const { return m_close; }

protected:
    // The Close/Cancel button (made by the dialog, with its own id); Escape presses it, so
    // it cancels a running request instead of leaving.
    void SetCloseButton(wxButton* button);
    // Runs work locked as above; work's status.
    [[nodiscard]] int RunLocked(const std::vector<wxWindow*>& controls,
                                const std::function<int()>& work);

private:
    std::function<void()> m_cancel;
    bool m_busy = false;
    wxButton* m_close = nullptr;
};

// The dialog's buttons in a row under top's controls, in the platform's order: the answer
// buttons (OK, Cancel, Help... known by their ids) through the standard button sizer, the
// others first at the row's start.
void AddButtonRow(wxSizer* top, std::initializer_list<wxButton*> buttons);

// OK (wxID_OK, the default button), Cancel (wxID_CANCEL, cancelLabel) and Help in the row
// under top's controls; Help and F1 ask for helpId's topic, and a helpId of 0 leaves Help
// out. The OK button.
wxButton* AddOkCancelHelp(wxDialog* dialog, wxSizer* top, int helpId,
                          const char* cancelLabel = "Cancel");

class CTipStatic final : public wxStaticText {
public:
    CTipStatic(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
               long style = wxST_ELLIPSIZE_MIDDLE);

    // Keeps the full text and makes it the tooltip whenever it is wider than the label; the
    // label's own text is set by its owner.
    void SetTextWithTip(const std::string& text);
    const std::string& FullText() const { return m_fullText; }
    // The tooltip now shown; empty for none.
    std::string TipText() const;

private:
    void UpdateTip();

    std::string m_fullText;
};

// Sent to the Add File dialog when a file of the list is double-clicked.
wxDECLARE_EVENT(EVT_QST_ADD_FILE_LIST_ACTIVATED, wxCommandEvent);

class CAddFileListCtrl final : public wxListCtrl {
public:
    CAddFileListCtrl(wxWindow* parent, wxWindowID id);

    // The folder tree whose chosen folder the list shows (null: no filtering but folders).
    void SetLinkedTree(CLocalFolderTree* tree);
    // The file-type filter, such as "Sources (*.cpp;*.h)".
    void SetFilterText(const std::string& filter) { m_filter = filter; }
    // The project the files go to, and the cache that says which files it holds.
    void SetTargetProject(const std::string& project, const CProjectTreeCache* cache);

    // Shows the files of the linked tree's chosen folder.
    void SyncWithTree();
    // Shows the files of a folder.
    void ShowFolder(const std::string& folder);
    const std::string& Folder() const { return m_folder; }
    // The full paths of the selected files.
    std::vector<std::string> GetSelectedPaths() const;

private:
    bool ProjectHolds(const std::string& name) const;

    CLocalFolderTree* m_linkedTree = nullptr;
    std::string m_filter;
    std::string m_targetProject;
    const CProjectTreeCache* m_cache = nullptr;
    std::string m_folder;
    // The names of the rows, as the folder holds them: a label may show a name that is not
    // UTF-8 in another form.
    std::vector<std::string> m_names;
};

}  // namespace qst
