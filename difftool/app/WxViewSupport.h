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

class wxMessageDialog;

namespace qst::difftool {

wxString ToWx(std::u16string_view text);
std::u16string FromWx(const wxString& text);
wxString Utf8ToWx(const std::string& text);

wxColour ResolveColour(const ViewColour& colour);
ViewColour FromWxColour(const wxColour& colour);

// The view key of a toolkit key code; none for the others.
std::optional<ViewKey> ViewKeyOfKeyCode(int keyCode);

// Menu ids of the views' commands: the toolkit's stock ids where one fits (copy, cut, paste,
// undo, redo, select all, find), ids of our own above wxID_HIGHEST for the others (menu ids
// stay below 0x7fff, the commands' own numbers do not). None for a number that is no view
// command, and 0 for an id that is none.
std::optional<int> WxIdOfCommand(int command);
int CommandOfWxId(int id);

// The system's fixed-width font.
wxFont ViewFont();

// Runs a message box and returns its answer, the box kept centred over its window while it is
// up. GTK centres a box over its window's place and size as they are when the box shows, and
// a window just shown has neither from the window manager yet: a box that comes with its
// window (the folder summary, or any answer asked at once) would stand over where the window
// was first put, for the size it was first given.
int RunMessageBox(wxMessageDialog& box);

}  // namespace qst::difftool
