#pragma once

// The Connect to Server window of both plug-ins over the clients' common one
// (client/foundation/ui/ConnectDialogBase.h): the plug-ins' look, and Connect handed to the
// plug-in's rules as the form typed. What differs between the plug-ins (caption, labels,
// ids, the window disabled while connecting; the web tool's typed server driving Connect,
// help) is in their looks and in the two small classes that derive.

#include <string>
#include <utility>
#include <vector>

#include "client/foundation/ui/ConnectDialogBase.h"
#include "plugin/common/DialogSupport.h"

namespace qst {

// The plug-ins' banner and spacing; caption, labels and ids are each plug-in's to set.
ConnectDialogLook PluginConnectLook();

class CConnectDialogBase : public CConnectToServerBase {
public:
    // The server and port typed, the proxy type and fields shown.
    ConnectForm Form() const;

protected:
    // The history is listed newest first; the initial form's server and port show.
    CConnectDialogBase(wxWindow* parent, const ConnectDialogLook& look, const ConnectForm& initial,
                       const ServerList& history);
    // The plug-in's rules connect: true when the dialog may end with OK.
    virtual bool Connect(const ConnectForm& form) = 0;

private:
    ConnectEnd RunConnect() final {
        return Connect(Form()) ? ConnectEnd::connected : ConnectEnd::retry;
    }
};

}  // namespace qst
