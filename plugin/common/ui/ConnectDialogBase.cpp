#include "plugin/common/ui/ConnectDialogBase.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "client/foundation/ui/DialogButtons.h"
#include "plugin/common/ui/PluginWindows.h"

namespace qst {

CConnectDialogBase::CConnectDialogBase(wxWindow* parent, const ConnectDialogLook& look,
                                       const ConnectForm& initial, const ServerList& history)
    : wxDialog(parent, wxID_ANY, look.caption),
      m_disabledWhileConnecting(look.disabledWhileConnecting),
      m_proxy(initial.proxyType, ProxyFieldsOf(initial)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(MakeBanner(this, "Orvanta Quillstone for VSS"), 0, wxEXPAND);

    auto* grid = MakeGrid();
    m_server = new wxComboBox(this, look.serverId, wxEmptyString, wxDefaultPosition,
                              FromDIP(wxSize(240, -1)));
    m_port = new wxComboBox(this, look.portId);
    AddRow(grid, this, "&Server:", m_server);
    AddRow(grid, this, "&Port:", m_port);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);

    m_proxyBox = new wxStaticBoxSizer(wxVERTICAL, this, "Proxy Information");
    wxWindow* box = m_proxyBox->GetStaticBox();
    auto* proxyGrid = MakeGrid();
    m_proxyType = new wxChoice(box, look.proxyIds[0]);
    for (const char* type : {"None", "Socks4", "Socks5", "Http"}) {
        m_proxyType->Append(type);
    }
    m_proxyEdits[0] = new wxTextCtrl(box, look.proxyIds[1]);
    m_proxyEdits[1] = new wxTextCtrl(box, look.proxyIds[2], wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, 0, wxTextValidator(wxFILTER_DIGITS));
    m_proxyEdits[2] = new wxTextCtrl(box, look.proxyIds[3]);
    m_proxyEdits[3] = new wxTextCtrl(box, look.proxyIds[4], wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, wxTE_PASSWORD);
    AddRow(proxyGrid, box, look.proxyTypeLabel, m_proxyType);
    AddRow(proxyGrid, box, "Server &name:", m_proxyEdits[0]);
    AddRow(proxyGrid, box, look.proxyPortLabel, m_proxyEdits[1]);
    AddRow(proxyGrid, box, "&User name:", m_proxyEdits[2]);
    AddRow(proxyGrid, box, "Pass&word:", m_proxyEdits[3]);
    m_proxyBox->Add(proxyGrid, 1, wxEXPAND | wxALL, 8);
    top->Add(m_proxyBox, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);

    m_connect = new wxButton(this, wxID_OK, "&Connect");
    m_connect->SetDefault();
    m_option = new wxButton(this, look.optionId, "&Option >>");
    top->Add(CreateButtonRow({m_connect, new wxButton(this, wxID_CANCEL, "Close"), m_option,
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxALL, 12);
    SetSizer(top);

    for (const auto& [server, port] : history) {
        m_server->Append(Utf8(server));
        m_port->Append(Utf8(port));
    }
    m_server->SetValue(Utf8(initial.server));
    m_port->SetValue(Utf8(initial.port));
    m_proxy.Attach(
        {m_proxyType, m_proxyEdits[0], m_proxyEdits[1], m_proxyEdits[2], m_proxyEdits[3]});
    // The proxy part starts collapsed.
    m_proxyBox->ShowItems(false);
    top->Hide(m_proxyBox);
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
    m_server->SetFocus();

    m_server->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        const int index = m_server->GetSelection();
        if (index != wxNOT_FOUND && static_cast<unsigned>(index) < m_port->GetCount()) {
            m_port->SetSelection(index);
        }
        OnServerChosen(index);
    });
    m_option->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleProxyPart(); });
    m_connect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnect(); });
}

void CConnectDialogBase::ToggleProxyPart() {
    m_proxyShown = !m_proxyShown;
    m_proxyBox->ShowItems(m_proxyShown);
    GetSizer()->Show(m_proxyBox, m_proxyShown);
    m_option->SetLabel(m_proxyShown ? "&Option <<" : "&Option >>");
    if (m_proxyShown) {
        m_proxy.Show();
    }
    GetSizer()->SetSizeHints(this);
    Layout();
}

ConnectForm CConnectDialogBase::Form() const {
    return MakeConnectForm(m_server->GetValue().utf8_string(), m_port->GetValue().utf8_string(),
                           m_proxy.Type(), m_proxy.Shown());
}

void CConnectDialogBase::OnConnect() {
    if (m_disabledWhileConnecting) {
        Disable();
    }
    const bool connected = Connect(Form());
    if (m_disabledWhileConnecting) {
        Enable();
    }
    if (connected) {
        EndModal(wxID_OK);
        return;
    }
    m_proxy.Show();
}

}  // namespace qst
