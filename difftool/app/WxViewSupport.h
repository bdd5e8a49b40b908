#pragma once

// What the diff tool's windows share: UTF-16 text to and from the toolkit's strings, the
// views' colours resolved against the system's, the toolkit's keys as the views' keys, and
// the fixed-width font the text views draw with.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include <optional>
#include <string>

#include "difftool/app/rules/ViewTypes.h"

namespace qst::difftool {

wxString ToWx(std::u16string_view text);
std::u16string FromWx(const wxString& text);
wxString Utf8ToWx(const std::string& text);

wxColour ResolveColour(const ViewColour& colour);
ViewColour FromWxColour(const wxColour& colour);

// The view key of a toolkit key code; none for the others.
std::optional<ViewKey> ViewKeyOfKeyCode(int keyCode);

// The system's fixed-width font.
wxFont ViewFont();

}  // namespace qst::difftool
