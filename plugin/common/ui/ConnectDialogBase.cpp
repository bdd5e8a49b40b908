/*
 * Gives the plug-ins' connect window its banner and spacing, and turns what its controls hold into
 * a ConnectForm. The base class's RunConnect calls Form on each attempt, so a retry picks up
 * whatever the user has changed since.
 */
#include "plugin/common/ui/ConnectDialogBase.h"

#include <wx/combobox.h>

#include <memory>

#include "plugin/common/ui/PluginWindows.h"

namespace qst {

ConnectDialogLook PluginConnectLook() {
    ConnectDialogLook look;
    look.makeBanner = [](wxWindow* parent) {
        return MakeBanner(parent, "Orvanta Quillstone for VSS");
    };
    look.banner = {wxEXPAND, 0};
    look.serverWidth = 240;
    look.boxes = {wxEXPAND | wxALL, 12};
    look.proxy = {wxEXPAND | wxLEFT | wxRIGHT, 12};
    look.buttons = {wxEXPAND | wxALL, 12};
    return look;
}

// The proxy controls are created here from the initial form and handed over to the base class.
CConnectDialogBase::CConnectDialogBase(wxWindow* parent, const ConnectDialogLook& look,
                                       const ConnectForm& initial, const ServerList& history)
    : CConnectToServerBase(
          parent, look,
          std::make_unique<CProxyFieldControls>(initial.proxyType, ProxyFieldsOf(initial)),
          history, -1, initial.server, initial.port) {}

// The port is passed on as typed text, without a check here that it is a number.
ConnectForm CConnectDialogBase::Form() const {
    return MakeConnectForm(ServerCombo()->GetValue().utf8_string(),
                           PortCombo()->GetValue().utf8_string(), Proxy().Type(),
                           Proxy().Shown());
}

}  // namespace qst
