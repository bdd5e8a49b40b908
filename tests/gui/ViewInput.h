#pragma once

// Keys and clicks sent to the diff tool's windows through the X server (XTest), as a user
// sends them: the window is made active and the pointer moved over it first, and each key or
// click is waited for until the program has received its release, however busy the machine,
// never for a fixed time.

#include <wx/defs.h>

#include "difftool/app/TextViewWindow.h"

class wxWindow;

namespace qst::test {

// Key and button releases the program has received so far.
int InputReleases();
// Waits until count more releases than before arrived, then lets what they started run.
void AwaitReleases(int before, int count);

// Makes the window's top-level window active, moves the pointer to the middle of a character
// cell of a view, or of a window, and waits until it is there.
void PointAt(difftool::CTextViewWindow* window, difftool::TextPosition position);
void PointAtMiddle(wxWindow* window);
void ClickAt(difftool::CTextViewWindow* window, difftool::TextPosition position,
             int button = wxMOUSE_BTN_LEFT);
// Keys go to the active window's focused control.
void Press(int key, int modifiers = wxMOD_NONE);
// ASCII text only.
void Type(const char* text);

}  // namespace qst::test
