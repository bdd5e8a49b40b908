#pragma once

// The main window connected and logged in as the window tests' user (admin, database
// "Main"): Connect to Server chosen from the menu (or the ribbon), and its dialogs filled as a
// user fills them.

#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <string>

#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestServer.h"

namespace qst::test {

// Runs Connect to Server against the server on loopback; any other dialog is cancelled.
// The frame tells whether it connected.
inline void ConnectAndLogInAsAdmin(CMainFrame& frame, const TestServer& server) {
    const std::string port = std::to_string(server.Port());
    CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* connect = dynamic_cast<CDialogConnectServer*>(&dialog)) {
            connect->CallAfter([connect, port] {
                connect->ServerBox()->SetValue("127.0.0.1");
                connect->PortBox()->SetValue(port);
                PressButton(connect->ConnectButton());
            });
            return wxID_NONE;
        }
        if (auto* login = dynamic_cast<CDialogLogin*>(&dialog)) {
            login->CallAfter([login] {
                login->UserEdit()->SetValue("admin");
                login->PasswordEdit()->SetValue("admin");
                login->DatabaseBox()->SetStringSelection("Main");
                PressButton(login->OkButton());
            });
            return wxID_NONE;
        }
        return wxID_CANCEL;
    });
    ChooseCommand(frame, cmd::kConnectToServer);
}

}  // namespace qst::test
