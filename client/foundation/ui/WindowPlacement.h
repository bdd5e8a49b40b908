#pragma once

// Putting a window back where it was when it last closed.

class wxRect;
class wxTopLevelWindow;

namespace qst {

// The window at the stored place and size, yet never smaller than its controls need (its
// best and its minimum size) and wholly on the screen that holds the place's middle (else
// its parent's screen).
void RestorePlacement(wxTopLevelWindow& window, const wxRect& stored);

}  // namespace qst
