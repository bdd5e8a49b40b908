/*
 * Builds the connect window, then carries its events between the client's rules and the proxy
 * controls. The constructor lays out the parts, fills the two lists from the history and binds the
 * events last. A press on Connect goes through OnConnect to the client's RunConnect, whose
 * ConnectEnd decides whether the window ends. RunLocked holds m_busy for as long as a request
 * runs, and the Close button and the close box read it to tell cancelling from closing.
 * m_proxyShown ties the layout, the Option label and the help topic together.
 */
#include "client/foundation/ui/ConnectDialogBase.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/DropDownKeys.h"
#include "client/foundation/ui/WxText.h"

namespace qst {
namespace {

void AddRow(wxFlexGridSizer* grid, wxWindow* parent, const char* label, wxWindow* control,
            int labelMinWidth) {
    auto* text = new wxStaticText(parent, wxID_ANY, label);
    // Zero or less keeps the label's natural width; the -1 height is left to the label.
    if (labelMinWidth > 0) {
        text->SetMinSize(parent->FromDIP(wxSize(labelMinWidth, -1)));
    }
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
}

wxFlexGridSizer* MakeGrid(int rowGap, int labelGap) {
    auto* grid = new wxFlexGridSizer(2, rowGap, labelGap);
    // Column 1 holds the controls, so they take the spare width while the labels keep theirs.
    grid->AddGrowableCol(1, 1);
    return grid;
}

}  // namespace

// The look is copied, but its texts are plain pointers: the Option labels are read again at each
// toggle, so they must outlive the window. makeBanner and proxy must be set, since both are used
// here unchecked.
CConnectToServerBase::CConnectToServerBase(wxWindow* parent, const ConnectDialogLook& look,
                                           std::unique_ptr<CProxyFieldControls> proxy,
                                           const ServerList& history, int selected,
                                           const std::string& server, const std::string& port,
                                           std::function<void()> cancel)
    : CDialogBase(parent, wxID_ANY, WxText(look.caption)),
      m_look(look),
      m_proxy(std::move(proxy)),
      m_cancel(std::move(cancel)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_look.makeBanner(this), 0, m_look.banner.flags, m_look.banner.border);

    auto* grid = MakeGrid(m_look.rowGap, m_look.labelGap);
    m_server = new wxComboBox(this, m_look.serverId, wxEmptyString, wxDefaultPosition,
                              FromDIP(wxSize(m_look.serverWidth, -1)));
    m_port = new wxComboBox(this, m_look.portId);
    KeepDialogKeysWithDropDown(*m_server);
    KeepDialogKeysWithDropDown(*m_port);
    AddRow(grid, this, "&Server:", m_server, m_look.labelMinWidth);
    AddRow(grid, this, "&Port:", m_port, m_look.labelMinWidth);
    top->Add(grid, 0, m_look.boxes.flags, m_look.boxes.border);

    m_proxyBox = new wxStaticBoxSizer(wxVERTICAL, this, "Proxy Information");
    // The proxy controls are children of the box, not of the dialog, so RunLocked locks them all
    // by disabling the box alone.
    wxWindow* box = m_proxyBox->GetStaticBox();
    auto* proxyGrid = MakeGrid(m_look.proxyRowGap, m_look.proxyLabelGap);
    m_proxyType = new wxChoice(box, m_look.proxyIds[0]);
    // The order gives the indexes of the choice: None 0, Socks4 1, Socks5 2, Http 3.
    for (const char* type : {"None", "Socks4", "Socks5", "Http"}) {
        m_proxyType->Append(type);
    }
    m_proxyEdits[0] = new wxTextCtrl(box, m_look.proxyIds[1]);
    m_proxyEdits[1] = new wxTextCtrl(
        box, m_look.proxyIds[2], wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
        m_look.proxyPortDigitsOnly ? wxTextValidator(wxFILTER_DIGITS) : wxDefaultValidator);
    m_proxyEdits[2] = new wxTextCtrl(box, m_look.proxyIds[3]);
    m_proxyEdits[3] = new wxTextCtrl(box, m_look.proxyIds[4], wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, wxTE_PASSWORD);
    // Label 0 belongs to the type and label i + 1 to edit i: edit 1, the port, takes labels[2] and
    // was made with proxyIds[2].
    const char* labels[5] = {m_look.proxyTypeLabel, "Server &name:", m_look.proxyPortLabel,
                             "&User name:", "Pass&word:"};
    AddRow(proxyGrid, box, labels[0], m_proxyType, m_look.labelMinWidth);
    for (int i = 0; i < 4; ++i) {
        AddRow(proxyGrid, box, labels[i + 1], m_proxyEdits[i], m_look.labelMinWidth);
    }
    m_proxyBox->Add(proxyGrid, 1, wxEXPAND | wxALL, m_look.proxyBorder);
    top->Add(m_proxyBox, 0, m_look.proxy.flags, m_look.proxy.border);

    m_connect = new wxButton(this, wxID_OK, "&Connect");
    m_connect->SetDefault();
    m_close = new wxButton(this, wxID_CANCEL, "Close");
    m_option = new wxButton(this, m_look.optionId, m_look.optionCollapsed);
    m_help = new wxButton(this, wxID_HELP, "&Help");
    top->Add(CreateButtonRow({m_connect, m_close, m_option, m_help}), 0, m_look.buttons.flags,
             m_look.buttons.border);
    SetSizer(top);

    // Both lists grow in step, so one index names a server and its own port; sorting or merging
    // duplicates in one of them would break the pairs.
    for (const auto& [historyServer, historyPort] : history) {
        m_server->Append(WxText(historyServer));
        m_port->Append(WxText(historyPort));
    }
    // With three entries, 0 to 2 select; -1 or 3 falls back to the given texts. SetSelection sends
    // no event, so OnServerChosen is not called for this first choice.
    if (selected >= 0 && static_cast<unsigned>(selected) < m_server->GetCount()) {
        m_server->SetSelection(selected);
        m_port->SetSelection(selected);
    } else {
        m_server->SetValue(WxText(server));
        m_port->SetValue(WxText(port));
    }
    m_proxy->Attach(
        {m_proxyType, m_proxyEdits[0], m_proxyEdits[1], m_proxyEdits[2], m_proxyEdits[3]});
    // The proxy part starts collapsed.
    m_proxyBox->ShowItems(false);
    top->Hide(m_proxyBox);
    // Fitted after the proxy part is hidden, so the size is that of the collapsed window, and
    // before centring, which needs the final size.
    top->SetSizeHints(this);
    CentreOnParent();
    m_server->SetFocus();

    if (m_look.run == ConnectRun::lockedRequest) {
        // Escape acts as the Close button, so during a request it cancels instead of closing.
        SetEscapeId(wxID_CANCEL);
        m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (m_busy) {
                // A window with lockedRequest needs a cancel function: the default is empty, and
                // calling an empty std::function throws.
                m_cancel();
            } else {
                EndModal(wxID_CANCEL);
            }
        });
        // Closing the window while the request runs would end the dialog under it.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            // A close that cannot be vetoed goes through even during a request.
            if (m_busy && event.CanVeto()) {
                event.Veto();
                return;
            }
            event.Skip();
        });
    }
    m_server->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        const int index = m_server->GetSelection();
        if (index != wxNOT_FOUND && static_cast<unsigned>(index) < m_port->GetCount()) {
            m_port->SetSelection(index);
        }
        // Called even when the index is wxNOT_FOUND, so an override must be ready for -1.
        OnServerChosen(index);
    });
    m_option->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleProxyPart(); });
    // Help is not asked for while a locked request runs.
    const auto help = [this] {
        if (m_help->IsEnabled() && m_look.showHelp) {
            m_look.showHelp(*this, Help());
        }
    };
    m_help->Bind(wxEVT_BUTTON, [help](wxCommandEvent&) { help(); });
    Bind(wxEVT_CHAR_HOOK, [help](wxKeyEvent& event) {
        // Plain F1 is consumed even when help does not open; other keys must be skipped on, or the
        // controls would never get them.
        if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers()) {
            help();
            return;
        }
        event.Skip();
    });
    // The event is not skipped: wxDialog's own handling of wxID_OK would end the window before the
    // connection is made.
    m_connect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnect(); });
}

// ChangeValue sends no text event, so no handler runs on a window half torn down. The edit still
// exists here, as child windows go in the base destructor.
CConnectToServerBase::~CConnectToServerBase() {
    // The toolkit's copy of the proxy password goes with the text.
    m_proxyEdits[3]->ChangeValue(wxString());
}

void CConnectToServerBase::ToggleProxyPart() {
    m_proxyShown = !m_proxyShown;
    m_proxyBox->ShowItems(m_proxyShown);
    GetSizer()->Show(m_proxyBox, m_proxyShown);
    m_option->SetLabel(m_proxyShown ? m_look.optionExpanded : m_look.optionCollapsed);
    // Comes after the sizer calls, which change the visibility of the whole part, so they cannot
    // undo what it sets on the fields.
    if (m_proxyShown) {
        m_proxy->Show();
    }
    OnProxyPartToggled(m_proxyShown);
    // Measured after OnProxyPartToggled, so a change the client makes there counts in the new
    // size.
    GetSizer()->SetSizeHints(this);
    Layout();
    if (!m_proxyShown && m_look.centredWhenCollapsed) {
        CentreOnScreen();
    }
}

// Only byHostDisabled disables the window here; a lockedRequest window does its locking in
// RunLocked. ConnectEnd::nothing leaves the window open as it is.
void CConnectToServerBase::OnConnect() {
    const bool disable = m_look.run == ConnectRun::byHostDisabled;
    if (disable) {
        Disable();
    }
    const ConnectEnd end = RunConnect();
    if (disable) {
        Enable();
    }
    if (end == ConnectEnd::connected) {
        EndModal(wxID_OK);
    } else if (end == ConnectEnd::retry) {
        m_proxy->Show();
    }
}

// Runs the request on the calling thread and returns its status unread. Close is left out of the
// locked controls so that it can cancel, which works only if the request lets events be handled
// while it runs.
int CConnectToServerBase::RunLocked(const std::function<int()>& request) {
    // Locking the field that has the keyboard leaves the window without one.
    wxWindow* focus = FindFocus();
    std::vector<std::pair<wxWindow*, bool>> before;
    for (wxWindow* control :
         {static_cast<wxWindow*>(m_connect), static_cast<wxWindow*>(m_server),
          static_cast<wxWindow*>(m_port), static_cast<wxWindow*>(m_help),
          static_cast<wxWindow*>(m_option), static_cast<wxWindow*>(m_proxyBox->GetStaticBox())}) {
        // The state is kept per control, so one that was disabled before the request stays
        // disabled after it.
        before.emplace_back(control, control->IsEnabled());
        control->Disable();
    }
    m_busy = true;
    m_close->SetLabel("Cancel");
    const int status = request();
    m_busy = false;
    m_close->SetLabel("Close");
    for (const auto& [control, enabled] : before) {
        control->Enable(enabled);
    }
    // The focus goes back only if nothing has it now, so a user who has moved on to Close is not
    // pulled away.
    if (focus != nullptr && FindFocus() == nullptr && focus->IsEnabled() &&
        wxGetTopLevelParent(focus) == this) {
        focus->SetFocus();
    }
    return status;
}

}  // namespace qst
