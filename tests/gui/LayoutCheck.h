#pragma once

// The layout check of a window as the user sees it: every visible control inside its parent's
// client area, no two visible siblings overlapping, buttons, check boxes, radio buttons and
// fields at least their best height (one-line text fields not much more), no label, column
// header, status-bar field, group-box caption or tab label cut, fields as wide as their
// values, every column as wide as its widest cell; dialogs centred on their
// owner (or the screen), on the screen, above their owner and the program's main window, never
// below their best size nor far above it; answer buttons in the desktop's order whatever their
// ids, and a default button in every dialog that answers, never one the dialog marked as
// losing the user's work (MarkAnswerLosingWork) where another answer keeps it, nor OK with
// such a marked option selected. Run on a ready window
// (WaitUntilReady), since GTK sizes controls only once a window is on screen.

#include <string>
#include <vector>

class wxWindow;
typedef struct _GtkWidget GtkWidget;

namespace qst::test {

// When the check runs: as the window opens, or after the user changed it (a toggle that
// shows or hides rows, a page chosen), when a dialog may have grown away from the centre.
enum class LayoutMoment { opening, afterChange };

// What is wrong with the window and what lies inside it, a line each naming the control.
std::vector<std::string> FindLayoutFaults(wxWindow& window,
                                          LayoutMoment moment = LayoutMoment::opening);

// The same check of a message box that is GTK's own dialog (a wxMessageDialog as GTK runs
// it), which has no controls of wx's to read: its texts and buttons not cut, its answers in the
// desktop's order, a default answer that GTK holds, and not one that loses something where
// another answer does not: GTK builds the box as it runs it, so no answer carries a mark of
// ours, and the loss is read from its question's words and a Replace answer. Its place is for
// the caller to check against its owner's.
std::vector<std::string> FindMessageBoxFaults(GtkWidget* box);

// The space a list draws around a cell's text and a header's label: a text wider than its
// column less these is cut with an ellipsis.
inline constexpr int kListCellMargin = 8;
// The padding a drop-down keeps on either side of its chosen text.
inline constexpr int kChoiceCellPadding = 2;
// The room between the picture a list draws before a row's first cell and its text.
inline constexpr int kListPictureMargin = 5;
inline constexpr int kListHeaderMargin = 10;
// How much taller than its best height a one-line text field may be drawn.
inline constexpr int kFieldStretchTolerance = 2;
// The room a status-bar field keeps around its text.
inline constexpr int kStatusFieldMargin = 8;
// A dialog may be this much wider or higher than its controls need (or, larger, as much again
// as they need) before it is far larger than its contents.
inline constexpr int kDialogSpareWidth = 300;
inline constexpr int kDialogSpareHeight = 240;

}  // namespace qst::test
