#pragma once

// The one road from the clients' texts to a window's. Texts are bytes: the client's own and
// the user's are UTF-8, the server's are whatever it keeps (platform/DisplayText.h), and the
// toolkit turns bytes that are not UTF-8 into an empty text. Every label, cell and message
// a window shows is made here, so a name in another encoding shows readably. A window that
// hands a shown name back to a request keeps the name's bytes beside it and never reads
// them back from the label: an edit through SetEditText and EditText, a list box or choice
// through AppendText and TextAt, a tree or list in its items' data.

#include <wx/string.h>

#include <string>
#include <string_view>

#include "platform/DisplayText.h"

class wxItemContainer;
class wxTextCtrl;

namespace qst {

inline wxString WxText(std::string_view text) {
    const std::string shown = platform::DisplayText(text);
    return wxString::FromUTF8(shown.data(), shown.size());
}

// Shows the text in the edit and keeps its bytes there.
void SetEditText(wxTextCtrl& edit, std::string_view text);
// Keeps the bytes of the text an edit was made with.
void KeepEditText(wxTextCtrl& edit, std::string_view text);
// The edit's text as the client sends it: the text kept by SetEditText or KeepEditText
// while the edit still shows it, else what the user typed.
std::string EditText(const wxTextCtrl& edit);
// The edit's text as a server name or path: the kept bytes while the edit still shows them,
// else what the user typed in the server's Windows-1252. False, with the refusal in
// message, when what was typed holds a character the server's names cannot hold.
[[nodiscard]] bool EditServerName(const wxTextCtrl& edit, std::string& name, std::string& message);

// Appends an entry that shows the text and keeps its bytes to a list box or choice (also a
// sorted one); its index.
int AppendText(wxItemContainer& box, std::string_view text);
// The bytes of the entry at index, as AppendText kept them (the shown text of an entry
// appended otherwise); empty for no such entry.
std::string TextAt(const wxItemContainer& box, int index);

}  // namespace qst
