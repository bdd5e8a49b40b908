#include "explorer/shell/LoginCommands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "client/engine/DialogAnswers.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/UserKeyStore.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

class CFrameLoginHost final : public ILoginDialogsHost {
public:
    explicit CFrameLoginHost(CMainFrame& frame) : m_frame(frame) {}
    void ClearViewsBeforeConnect() override {
        m_frame.ClearViews();
        m_frame.Controller().SetConnected(false);
    }
    void SetMainServer(bool) override {}
    std::string CurrentPassword() const override { return m_frame.Controller().Connection().password; }
    void SetCurrentPassword(const std::string& password) override {
        ConnectionTexts texts = m_frame.Controller().Connection();
        WipeSecret(texts.password);
        texts.password = password;
        m_frame.Controller().SetConnection(texts);
        WipeSecret(texts.password);
    }

private:
    CMainFrame& m_frame;
};

}  // namespace

int ImportUserKeyFile(const std::string& path, std::string& message) {
    return CUserKeyStore(0, CClientSettings::Loaded().GetKeyDatabaseKey())
        .ReadKeyFile(path, message);
}

int RunImportUserKey(CMainFrame& frame) {
    const std::string path = frame.ChooseFileToOpen(kUserKeyFileFilter);
    if (path.empty()) {
        return 0;
    }
    std::string message;
    if (ImportUserKeyFile(path, message) == 0) {
        CHelpMessageBox::Show(&frame, message, MessageBoxIcon::warning, MessageBoxButtons::ok);
        return 0;
    }
    CHelpMessageBox::Show(&frame, kTextUserKeyImported, MessageBoxIcon::information,
                          MessageBoxButtons::ok);
    return 1;
}

int RunChangePassword(CMainFrame& frame) {
    CQSTExplorerSession* engine = (&frame.Controller().Session());
    if (engine == nullptr) {
        return 0;
    }
    CFrameLoginHost host(frame);
    CDialogChangePassword dialog(&frame, *engine, host);
    return dialog.ShowModal() == wxID_OK ? 1 : 0;
}

int RunConnectToServer(CMainFrame& frame) {
    CQSTExplorerSession* engine = (&frame.Controller().Session());
    if (engine == nullptr) {
        return 0;
    }
    // A reconnect first writes what the cache of the login so far holds.
    if (frame.Controller().IsConnected()) {
        frame.Controller().SyncCacheFile();
    }
    CFrameLoginHost host(frame);
    LoginTarget target;
    {
        CDialogConnectServer connect(&frame, *engine, host);
        if (connect.ShowModal() != wxID_OK) {
            if (!frame.Controller().IsConnected()) {
                frame.ShowLoggedOut();
                return 0;
            }
            return 1;
        }
        target.encryptionStatus = GetEncryptionModeName(connect.GetEncryptionMode());
        target.host = connect.GetServerText();
        target.port = PortOfText(connect.GetPortText());
        target.serverValue = connect.GetServerValue();
    }
    bool cancelled = false;
    std::string message;
    frame.Controller().SetOperationRunning(true);
    const int status = engine->GetDatabaseAlias(target.databaseAliases, cancelled, message);
    frame.Controller().SetOperationRunning(false);
    if (status != 0) {
        frame.ShowLoggedOut();
        return 0;
    }
    const std::string host_ = target.host;
    const int port = target.port;
    const std::string encryptionName = target.encryptionStatus;
    CDialogLogin login(&frame, *engine, std::move(target));
    if (login.ShowModal() != wxID_OK) {
        // The connection is a new one now: the login before it, its database and cache, no
        // longer stand. The explorer is logged out until the user logs in again.
        frame.ShowLoggedOut();
        return 0;
    }
    ConnectionTexts texts;
    texts.userName = login.GetUserName();
    texts.password = login.TakePassword();
    texts.serverHost = host_;
    texts.serverPort = std::to_string(port);
    texts.database = login.GetDatabase();
    frame.Controller().SetConnection(texts);
    WipeSecret(texts.password);
    frame.Controller().SetConnected(true);
    if (login.MustChangePassword()) {
        CHelpMessageBox::Show(&frame, login.GetMessage(), MessageBoxIcon::warning,
                              MessageBoxButtons::ok);
        if (RunChangePassword(frame) == 0) {
            // Logged out: the title and status bar must not go on naming the login before.
            frame.ShowLoggedOut();
            return 0;
        }
    } else if (const int days = login.DaysUntilPasswordExpires(); days >= 0 && days <= 7) {
        char question[128];
        std::snprintf(question, sizeof question, kPasswordExpiresQuestion, days);
        if (CHelpMessageBox::Show(&frame, question, MessageBoxIcon::question,
                                  MessageBoxButtons::yesNo) == MessageBoxResult::yes) {
            RunChangePassword(frame);
        }
    }
    frame.SetUpLogin(host_ + ":" + std::to_string(port), encryptionName);
    return 1;
}

}  // namespace qst
