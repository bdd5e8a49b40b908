/*
 * Joins a proxy type list and its four edits to a CProxyTypeFields, either owned here or kept by
 * the window. A choice in the list goes to that object and Show then refills the controls from it,
 * while typing flows back through OnEdited. Attach must come before Show, ChooseType or Typed,
 * which use the controls it stores.
 */
#include "client/foundation/ui/ProxyFieldControls.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "client/foundation/ui/WxText.h"

namespace qst {
namespace {

std::string TextOfEdit(const wxTextCtrl* edit) {
    return EditText(*edit);
}

}  // namespace

CProxyFieldControls::CProxyFieldControls(int type, const std::array<ProxyTypeFields, 3>& eachType,
                                         bool keepsEdits)
    : m_keepsEdits(keepsEdits) {
    m_owned.emplace();
    m_proxy = &*m_owned;
    // OnEdit applies to the type chosen just before it, so each type is chosen in turn to load its
    // fields: type 2 takes eachType[1]. The last ChooseType then sets the type to start with.
    for (int shown = 1; shown <= 3; ++shown) {
        m_proxy->ChooseType(shown);
        m_proxy->OnEdit(eachType[shown - 1]);
    }
    m_proxy->ChooseType(type);
}

void CProxyFieldControls::Attach(const Controls& controls) {
    m_controls = controls;
    // Filled before the handlers are bound; those capture this, so the object must outlive the
    // controls' events.
    Show();
    m_controls.type->Bind(wxEVT_CHOICE,
                          [this](wxCommandEvent&) { ChooseType(m_controls.type->GetSelection()); });
    for (wxTextCtrl* edit :
         {m_controls.host, m_controls.port, m_controls.user, m_controls.password}) {
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEdited(); });
    }
}

void CProxyFieldControls::Show() {
    m_filling = true;
    const ProxyTypeFields shown = m_proxy->Shown();
    m_controls.type->SetSelection(m_proxy->Type());
    // ChangeValue, unlike SetValue, sends no wxEVT_TEXT.
    m_controls.host->ChangeValue(WxText(shown.host));
    m_controls.port->ChangeValue(WxText(shown.port));
    m_controls.user->ChangeValue(WxText(shown.user));
    m_controls.password->ChangeValue(WxText(shown.password));
    const bool hostAndPort = m_proxy->HostAndPortEnabled();
    const bool userAndPassword = m_proxy->UserAndPasswordEnabled();
    const std::array<wxWindow*, 4> edits = {m_controls.host, m_controls.port, m_controls.user,
                                            m_controls.password};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        // Edits 0 and 1 are host and port, 2 and 3 user and password, the same order as labels.
        const bool enabled = i < 2 ? hostAndPort : userAndPassword;
        edits[i]->Enable(enabled);
        if (m_controls.labels[i] != nullptr) {
            m_controls.labels[i]->Enable(enabled);
        }
    }
    m_filling = false;
}

void CProxyFieldControls::ChooseType(int type) {
    m_proxy->ChooseType(type);
    Show();
}

ProxyTypeFields CProxyFieldControls::Typed() const {
    return {TextOfEdit(m_controls.host), TextOfEdit(m_controls.port), TextOfEdit(m_controls.user),
            TextOfEdit(m_controls.password)};
}

void CProxyFieldControls::OnEdited() {
    // Without m_keepsEdits the typed text stays in the edits alone, and the next Show overwrites
    // it.
    if (m_keepsEdits && !m_filling) {
        m_proxy->OnEdit(Typed());
    }
}

}  // namespace qst
