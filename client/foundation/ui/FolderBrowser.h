#pragma once

// The window halves of two small routines of the explorer's dialogs: the folder browser
// ("Please select a folder") and the check of a day count typed into a field.

#include <string>

class wxTextCtrl;
class wxWindow;

namespace qst {

inline constexpr char kBrowseFolderTitle[] = "Please select a folder";

// Shows the folder browser over owner, starting in initialFolder (see
// CClientUiTools::BrowseStartFolder). folder is the chosen folder, or empty when the user
// cancelled; false only when a folder was chosen but its path could not be had.
[[nodiscard]] bool BrowseForFolder(wxWindow* owner, const std::string& initialFolder,
                                   std::string& folder);

// CClientUiTools::IsInvalidDayCount of the field's first line.
bool IsInvalidDayCount(const wxTextCtrl& field);

}  // namespace qst
