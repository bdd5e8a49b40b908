/*
 * Runs the modal folder dialog and the day-count check, leaving the start folder and the validity
 * rule to CClientUiTools.
 */
#include "client/foundation/ui/FolderBrowser.h"

#include <wx/dirdlg.h>
#include <wx/textctrl.h>

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ui/WxText.h"

namespace qst {

bool BrowseForFolder(wxWindow* owner, const std::string& initialFolder, std::string& folder) {
    folder.clear();
    wxDirDialog dialog(owner, kBrowseFolderTitle,
                       WxText(CClientUiTools::BrowseStartFolder(initialFolder)),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) {
        // Cancelling is no failure: the caller tells it from a choice by the folder, cleared
        // above.
        return true;
    }
    folder = dialog.GetPath().utf8_string();
    return !folder.empty();
}

bool IsInvalidDayCount(const wxTextCtrl& field) {
    return CClientUiTools::IsInvalidDayCount(field.GetLineText(0).utf8_string());
}

}  // namespace qst
