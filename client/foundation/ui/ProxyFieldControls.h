#pragma once

// The proxy part of every client's windows: a type list and four edits (and, where a
// window greys them too, their labels) that show, enable and keep each proxy type's fields
// as CProxyTypeFields says. Each window builds and lays out its own controls (their labels
// and ids differ) and hands them over here; what to save is read back here too.

#include <array>
#include <optional>

#include "client/engine/DialogAnswers.h"

class wxChoice;
class wxTextCtrl;
class wxWindow;

namespace qst {

class CProxyFieldControls {
public:
    struct Controls {
        wxChoice* type = nullptr;
        wxTextCtrl* host = nullptr;
        wxTextCtrl* port = nullptr;
        wxTextCtrl* user = nullptr;
        wxTextCtrl* password = nullptr;
        // The labels of host, port, user and password, enabled with their edits; null
        // where a window leaves its labels as they are.
        std::array<wxWindow*, 4> labels{};
    };

    // The type and fields as loaded, kept here.
    CProxyFieldControls(int type, const ProxyTypeFields& fields) {
        m_owned.emplace(type, fields);
        m_proxy = &*m_owned;
    }
    // Fields that a window's rules keep.
    explicit CProxyFieldControls(CProxyTypeFields& proxy) : m_proxy(&proxy) {}
    // The type and the fields each type shows (SOCKS4, SOCKS5, HTTP). Without keepsEdits
    // switching types shows these again, never what was typed; what to save is then read
    // back with Typed.
    CProxyFieldControls(int type, const std::array<ProxyTypeFields, 3>& eachType,
                        bool keepsEdits);
    CProxyFieldControls(const CProxyFieldControls&) = delete;
    CProxyFieldControls& operator=(const CProxyFieldControls&) = delete;

    // Takes the window's controls, shows the current type's fields in them and follows the
    // user's choices and edits from now on.
    void Attach(const Controls& controls);
    // Shows the current type's fields again (after a failed connect, say).
    void Show();
    // A type chosen in the list, as the list's selection event does.
    void ChooseType(int type);

    int Type() const { return m_proxy->Type(); }
    ProxyTypeFields Shown() const { return m_proxy->Shown(); }
    // The four edits' texts as they stand.
    ProxyTypeFields Typed() const;

private:
    void OnEdited();

    std::optional<CProxyTypeFields> m_owned;
    CProxyTypeFields* m_proxy = nullptr;
    Controls m_controls;
    bool m_keepsEdits = true;
    // Set while Show fills the edits, whose changes are no user's edits.
    bool m_filling = false;
};

}  // namespace qst
