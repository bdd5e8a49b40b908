/*
 * Packs the number and variant into a command event and has the main window's handler process it
 * before returning, so the caller waits for the handling.
 */
#include "client/foundation/ui/HelpRequest.h"

#include <wx/app.h>
#include <wx/window.h>

namespace qst {

wxDEFINE_EVENT(EVT_QST_HELP_REQUEST, wxCommandEvent);

void SendHelpRequest(int number, int variant) {
    wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    if (main == nullptr) {
        return;
    }
    wxCommandEvent request(EVT_QST_HELP_REQUEST);
    request.SetInt(number);
    request.SetExtraLong(variant);
    request.SetEventObject(main);
    main->GetEventHandler()->ProcessEvent(request);
}

}  // namespace qst
