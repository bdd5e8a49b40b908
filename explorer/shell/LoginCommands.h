#pragma once

// The main frame's Connect to Server and Change Password commands: the Connect to Server
// dialog, the server's database list, the Login dialog, a password that must change now or
// expires within a week, and the views filled for the new login.

#include <string>

namespace qst {

class CMainFrame;

// 1 when logged in afterwards.
int RunConnectToServer(CMainFrame& frame);
// 1 when the password was changed.
int RunChangePassword(CMainFrame& frame);
// Import Blowfish User Key: a key file chosen with the file-open dialog into the user-key
// store the Blowfish login reads. 1 when a key was imported.
int RunImportUserKey(CMainFrame& frame);
// The import itself, with the store's key database key from the settings: 1 with
// "Completed", or 0 with the store's reason.
int ImportUserKeyFile(const std::string& path, std::string& message);

inline constexpr char kTextUserKeyImported[] = "The Blowfish user key is imported successfully!";
inline constexpr char kUserKeyFileFilter[] = "Blowfish User Key(*.sek)|*.sek|All Files(*.*)|*";

// The question a password that expires within days (0 to 7) asks.
inline constexpr char kPasswordExpiresQuestion[] =
    "Your password will be expired in %d days.Do you want to change it now?";

}  // namespace qst
