#pragma once

// The main frame's Connect to Server and Change Password commands: the Connect to Server
// dialog, the server's database list, the Login dialog, a password that must change now or
// expires within a week, and the views filled for the new login.

namespace qst {

class CMainFrame;

// 1 when logged in afterwards.
int RunConnectToServer(CMainFrame& frame);
// 1 when the password was changed.
int RunChangePassword(CMainFrame& frame);

// The question a password that expires within days (0 to 7) asks.
inline constexpr char kPasswordExpiresQuestion[] =
    "Your password will be expired in %d days.Do you want to change it now?";

}  // namespace qst
