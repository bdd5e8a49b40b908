#pragma once

// The help request as windows send it: a dialog's Help button, a message box's Help
// button or a help link asks the application's main window for help with a number (a
// dialog's resource number or a message's context help number) and a variant. The main
// window handles the event, maps the pair to a topic (GetHelpTopicForDialog) and opens
// the help there.

#include <wx/event.h>

namespace qst {

// GetInt() is the number, GetExtraLong() the variant.
wxDECLARE_EVENT(EVT_QST_HELP_REQUEST, wxCommandEvent);

// Sends the request to the application's main window at once, as a message sent to it
// would be; nothing happens without a main window. Call on the window thread.
void SendHelpRequest(int number, int variant);

}  // namespace qst
