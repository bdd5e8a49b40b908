#pragma once

// A combo box whose drop-down list leaves the dialog's keys working. GTK's list holds the
// keyboard while it shows and does nothing with Tab; a click on the box's arrow leaves the
// keyboard on the arrow, where Enter opens the list again instead of pressing the dialog's
// default button. With this, Tab closes the list and moves on to the next (Shift+Tab the
// previous) control, and a list closed in any way hands the keyboard back to the box's text.
// Escape and Enter in the list stay GTK's: Escape closes only the list, Enter takes the
// highlighted entry.

class wxComboBox;

namespace qst {

void KeepDialogKeysWithDropDown(wxComboBox& box);

}  // namespace qst
