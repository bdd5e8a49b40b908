#pragma once

// The Connect to Server window of both plug-ins: the server and port boxes over the
// history, the proxy part that "&Option >>" shows, and Connect handed to the plug-in's
// rules. What differs between the plug-ins (caption, labels, ids, locking while connecting;
// the web tool's typed server driving Connect, help) is in ConnectDialogLook and in the two small classes that derive.

#include <wx/dialog.h>

#include <string>
#include <utility>
#include <vector>

#include "client/foundation/ui/ProxyFieldControls.h"
#include "plugin/common/DialogSupport.h"

class wxButton;
class wxChoice;
class wxComboBox;
class wxStaticBoxSizer;
class wxTextCtrl;

namespace qst {

struct ConnectDialogLook {
    const char* caption;
    const char* proxyTypeLabel;
    const char* proxyPortLabel;
    // Server and port boxes, proxy type, host, port, user, password, the Option button.
    int serverId = wxID_ANY;
    int portId = wxID_ANY;
    int proxyIds[5] = {wxID_ANY, wxID_ANY, wxID_ANY, wxID_ANY, wxID_ANY};
    int optionId = wxID_ANY;
    // The window takes no input while the rules connect.
    bool disabledWhileConnecting = false;
};

class CConnectDialogBase : public wxDialog {
public:
    using ServerList = std::vector<std::pair<std::string, std::string>>;

    bool IsProxyPartShown() const { return m_proxyShown; }
    // "&Option >>" / "&Option <<".
    void ToggleProxyPart();
    // A type chosen in the list, as the list's selection event does.
    void ChooseProxyType(int type) { m_proxy.ChooseType(type); }
    // The server and port typed, the proxy type and fields shown.
    ConnectForm Form() const;
    // "&Connect": ends with OK once the rules connected; else shows the proxy again.
    void OnConnect();

    wxComboBox* ServerCombo() const { return m_server; }
    wxComboBox* PortCombo() const { return m_port; }
    wxChoice* ProxyTypeChoice() const { return m_proxyType; }
    wxTextCtrl* ProxyHostEdit() const { return m_proxyEdits[0]; }
    wxTextCtrl* ProxyPortEdit() const { return m_proxyEdits[1]; }
    wxTextCtrl* ProxyUserEdit() const { return m_proxyEdits[2]; }
    wxTextCtrl* ProxyPasswordEdit() const { return m_proxyEdits[3]; }
    wxButton* ConnectButton() const { return m_connect; }
    wxButton* OptionButton() const { return m_option; }

protected:
    // The history is listed newest first; the initial form's server and port show.
    CConnectDialogBase(wxWindow* parent, const ConnectDialogLook& look, const ConnectForm& initial,
                       const ServerList& history);
    // The plug-in's rules connect: true when the dialog may end with OK.
    virtual bool Connect(const ConnectForm& form) = 0;
    // A server chosen in the list (its port is already selected).
    virtual void OnServerChosen(int /*index*/) {}

private:
    bool m_disabledWhileConnecting;
    CProxyFieldControls m_proxy;
    bool m_proxyShown = false;
    wxComboBox* m_server = nullptr;
    wxComboBox* m_port = nullptr;
    wxButton* m_connect = nullptr;
    wxButton* m_option = nullptr;
    wxStaticBoxSizer* m_proxyBox = nullptr;
    wxChoice* m_proxyType = nullptr;
    wxTextCtrl* m_proxyEdits[4] = {};
};

}  // namespace qst
