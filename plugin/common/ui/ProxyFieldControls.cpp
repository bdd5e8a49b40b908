/*
 * Keeps a proxy type list and four edits in step with the fields held in m_proxy. A chosen type
 * goes to m_proxy first and Show then rewrites the controls from it, while a user's edit goes from
 * the controls to m_proxy. Attach must run before the other calls that touch the controls, whose
 * pointers are null until then.
 */
#include "plugin/common/ui/ProxyFieldControls.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "plugin/common/ui/PluginWindows.h"

namespace qst {
void CProxyFieldControls::Attach(const Controls& controls) {
    m_controls = controls;
    Show();
    // The handlers hold this object's address, so it must live as long as the controls can send
    // events.
    m_controls.type->Bind(wxEVT_CHOICE,
                          [this](wxCommandEvent&) { ChooseType(m_controls.type->GetSelection()); });
    for (wxTextCtrl* edit :
         {m_controls.host, m_controls.port, m_controls.user, m_controls.password}) {
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEdited(); });
    }
}

void CProxyFieldControls::Show() {
    m_filling = true;
    const ProxyTypeFields shown = m_proxy.Shown();
    // The type number is also the position in the list, so each window must add its types in that
    // order.
    m_controls.type->SetSelection(m_proxy.Type());
    m_controls.host->ChangeValue(wxString::FromUTF8(shown.host));
    m_controls.port->ChangeValue(wxString::FromUTF8(shown.port));
    m_controls.user->ChangeValue(wxString::FromUTF8(shown.user));
    m_controls.password->ChangeValue(wxString::FromUTF8(shown.password));
    m_controls.host->Enable(m_proxy.HostAndPortEnabled());
    m_controls.port->Enable(m_proxy.HostAndPortEnabled());
    m_controls.user->Enable(m_proxy.UserAndPasswordEnabled());
    m_controls.password->Enable(m_proxy.UserAndPasswordEnabled());
    m_filling = false;
}

void CProxyFieldControls::ChooseType(int type) {
    m_proxy.ChooseType(type);
    Show();
}

void CProxyFieldControls::OnEdited() {
    if (!m_filling) {
        // All four texts go over together, whichever edit changed.
        m_proxy.OnEdit({TextOf(m_controls.host), TextOf(m_controls.port), TextOf(m_controls.user),
                        TextOf(m_controls.password)});
    }
}

ConnectForm CProxyFieldControls::Form(const std::string& server, const std::string& port) const {
    ConnectForm form;
    form.server = server;
    form.port = port;
    form.proxyType = Type();
    const ProxyTypeFields fields = Shown();
    form.proxyHost = fields.host;
    form.proxyPort = fields.port;
    form.proxyUser = fields.user;
    form.proxyPassword = fields.password;
    return form;
}

}  // namespace qst
