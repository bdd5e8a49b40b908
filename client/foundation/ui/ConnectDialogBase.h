#pragma once

// The Connect to Server window of every client: a banner, the server and port boxes over the
// history, the proxy part the Option button shows, and Connect, Close, Option and Help (F1
// too). The caption, labels, ids, help topics, banner and spacing of each client are its look; its rules decide
// what Connect does. How Connect runs is the one real difference between the clients, and
// it is chosen here with ConnectRun.

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "client/foundation/ui/ProxyFieldControls.h"

class wxButton;
class wxChoice;
class wxComboBox;
class wxSizer;
class wxStaticBoxSizer;
class wxTextCtrl;

namespace qst {

// How Connect runs.
enum class ConnectRun {
    // The host's rules connect; the window takes input meanwhile (they show their own
    // progress).
    byHost,
    // The same with the whole window disabled until they answer.
    byHostDisabled,
    // The window runs the request itself and stays open while it runs: its controls locked,
    // its Close button reading "Cancel" and cancelling the request, its close box refused.
    lockedRequest,
};

// Where a part of the window sits in the window's sizer.
struct SizerPlace {
    int flags = 0;
    int border = 0;
};

struct ConnectDialogLook {
    const char* caption = "";
    // The band or title above the boxes.
    std::function<wxWindow*(wxWindow* parent)> makeBanner;
    SizerPlace banner;
    const char* proxyTypeLabel = "Pro&xy type:";
    const char* proxyPortLabel = "Por&t:";
    const char* optionCollapsed = "&Option >>";
    const char* optionExpanded = "&Option <<";
    // Server and port boxes, proxy type, host, port, user, password, the Option button.
    int serverId = wxID_ANY;
    int portId = wxID_ANY;
    int proxyIds[5] = {wxID_ANY, wxID_ANY, wxID_ANY, wxID_ANY, wxID_ANY};
    int optionId = wxID_ANY;
    // The help of the window with the proxy part hidden and shown, and how the client opens
    // a help topic.
    struct HelpTopic {
        int number = 0;
        int variant = 0;
    };
    HelpTopic help[2];
    std::function<void(wxWindow& dialog, HelpTopic topic)> showHelp;
    // The spacing (DIP): the labels' least width, the server box's width, the gaps between
    // rows and between a label and its control, in the window and in the proxy part.
    int labelMinWidth = -1;
    int serverWidth = -1;
    int rowGap = 6;
    int labelGap = 8;
    int proxyRowGap = 6;
    int proxyLabelGap = 8;
    int proxyBorder = 8;
    SizerPlace boxes;
    SizerPlace proxy;
    SizerPlace buttons;
    // Only digits go into the proxy port.
    bool proxyPortDigitsOnly = true;
    // Hiding the proxy part centres the window on the screen again.
    bool centredWhenCollapsed = false;
    ConnectRun run = ConnectRun::byHost;
};

class CConnectToServerBase : public CDialogBase {
public:
    // Servers and their ports.
    using ServerList = std::vector<std::pair<std::string, std::string>>;

    ~CConnectToServerBase() override;

    bool IsProxyPartShown() const { return m_proxyShown; }
    // The Option button.
    void ToggleProxyPart();
    // A type chosen in the list, as the list's selection event does.
    void ChooseProxyType(int type) { m_proxy->ChooseType(type); }
    // Connect: the client's RunConnect as the look says; the window ends with OK once
    // connected, and shows the proxy fields again after a refusal.
    void OnConnect();
    // While a locked request runs.
    bool IsBusy() const { return m_busy; }
    // The help the Help button and F1 open now.
    ConnectDialogLook::HelpTopic Help() const { return m_look.help[m_proxyShown ? 1 : 0]; }

    wxComboBox* ServerCombo() const { return m_server; }
    wxComboBox* PortCombo() const { return m_port; }
    wxChoice* ProxyTypeChoice() const { return m_proxyType; }
    wxTextCtrl* ProxyEdit(int field) const { return m_proxyEdits[field]; }
    wxTextCtrl* ProxyHostEdit() const { return m_proxyEdits[0]; }
    wxTextCtrl* ProxyPortEdit() const { return m_proxyEdits[1]; }
    wxTextCtrl* ProxyUserEdit() const { return m_proxyEdits[2]; }
    wxTextCtrl* ProxyPasswordEdit() const { return m_proxyEdits[3]; }
    wxButton* ConnectButton() const { return m_connect; }
    wxButton* OptionButton() const { return m_option; }
    wxButton* CloseButton() const { return m_close; }
    wxButton* HelpButton() const { return m_help; }

protected:
    // The history listed as given; selected >= 0 selects that entry in both boxes, else the
    // server and port texts show. cancel stops a locked request.
    CConnectToServerBase(wxWindow* parent, const ConnectDialogLook& look,
                         std::unique_ptr<CProxyFieldControls> proxy, const ServerList& history,
                         int selected, const std::string& server, const std::string& port,
                         std::function<void()> cancel = {});

    enum class ConnectEnd { nothing, retry, connected };
    virtual ConnectEnd RunConnect() = 0;
    // A server chosen in the list (its port is already selected).
    virtual void OnServerChosen(int /*index*/) {}
    virtual void OnProxyPartToggled(bool /*shown*/) {}
    // The request of a lockedRequest window, run locked; its status.
    [[nodiscard]] int RunLocked(const std::function<int()>& request);
    CProxyFieldControls& Proxy() { return *m_proxy; }
    const CProxyFieldControls& Proxy() const { return *m_proxy; }

private:
    ConnectDialogLook m_look;
    std::unique_ptr<CProxyFieldControls> m_proxy;
    std::function<void()> m_cancel;
    bool m_proxyShown = false;
    bool m_busy = false;
    wxComboBox* m_server = nullptr;
    wxComboBox* m_port = nullptr;
    wxButton* m_connect = nullptr;
    wxButton* m_option = nullptr;
    wxButton* m_close = nullptr;
    wxButton* m_help = nullptr;
    wxStaticBoxSizer* m_proxyBox = nullptr;
    wxChoice* m_proxyType = nullptr;
    wxTextCtrl* m_proxyEdits[4] = {};
};

}  // namespace qst
