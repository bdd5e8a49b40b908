#pragma once

// The proxy part of both plug-ins' connect dialogs and of the provider's proxy options page:
// a type list and four edits that show, enable and keep each proxy type's fields as
// CProxyTypeFields says. Each window builds and lays out its own controls (their labels
// and ids differ) and hands them over here.

#include <string>

#include "client/engine/DialogAnswers.h"
#include "plugin/common/DialogSupport.h"

class wxChoice;
class wxTextCtrl;

namespace qst {

class CProxyFieldControls {
public:
    struct Controls {
        wxChoice* type = nullptr;
        wxTextCtrl* host = nullptr;
        wxTextCtrl* port = nullptr;
        wxTextCtrl* user = nullptr;
        wxTextCtrl* password = nullptr;
    };

    // The type and fields as loaded (see CProxyTypeFields).
    CProxyFieldControls(int type, const ProxyTypeFields& fields) : m_proxy(type, fields) {}
    // The proxy part of a connect dialog's form.
    explicit CProxyFieldControls(const ConnectForm& form)
        : CProxyFieldControls(form.proxyType, {form.proxyHost, form.proxyPort, form.proxyUser,
                                               form.proxyPassword}) {}

    // Takes the window's controls, shows the current type's fields in them and follows the
    // user's choices and edits from now on.
    void Attach(const Controls& controls);
    // Shows the current type's fields again (after a failed connect, say).
    void Show();
    // A type chosen in the list, as the list's selection event does.
    void ChooseType(int type);

    int Type() const { return m_proxy.Type(); }
    ProxyTypeFields Shown() const { return m_proxy.Shown(); }
    // A connect dialog's form: the server and port given, the type and fields shown.
    ConnectForm Form(const std::string& server, const std::string& port) const;

private:
    void OnEdited();

    CProxyTypeFields m_proxy;
    Controls m_controls;
    // Set while Show fills the edits, whose changes are no user's edits.
    bool m_filling = false;
};

}  // namespace qst
