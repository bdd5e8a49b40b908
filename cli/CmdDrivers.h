#pragma once

// The drivers of the console client's commands, over the console engine: the connect and
// login that every database command needs, and the commands that need no project
// (Interactive, GetDatabases, About).
//
// A connect reads the user's stored settings (temp folder, the pre-operation notice, the
// user-key database's key) but never writes them. On a Blowfish port the login needs the
// user's Blowfish key from the user-key store; a missing or expired key stops the login
// before any password is sent. Passwords go only to the engine: nothing here prints them.

#include <string>

#include "cli/CmdEngine.h"
#include "cli/CmdLineParams.h"

namespace qst {

// The proxy codes of the -ptype words.
inline constexpr int kUnknownProxyType = -1;
// "None", "Socks4", "Socks5" or "HTTP" (any case) give 0 to 3; any other word
// kUnknownProxyType, which the commands refuse rather than connect without the proxy the
// user asked for.
int GetProxyType(const std::string& word);

// <application-data folder>/Orvanta/Orvanta Quillstone for VSS/temp, made private (0700,
// with the missing folders above it) when missing; empty when it cannot be had.
std::string GetDefaultTempFolder();

class CCmdDrivers : public ICommandDrivers {
public:
    explicit CCmdDrivers(CConsoleIo io);
    ~CCmdDrivers() override;

    void RunCommand(CmdCommand command, CCmdLineParams& params) override;
    void SetTempFolder(const std::string& folder) override;
    void SetServerTimeZoneOffset(float hours) override;
    void RequestCancel() override;

    CQSTCmdEngine& Engine() { return m_engine; }
    void SetInputGuard(IConsoleInputGuard* guard) { m_engine.SetInputGuard(guard); }

    // Connects and logs in with the command's parameters; 1 when logged in, else 0 after
    // printing why.
    [[nodiscard]] int ConnectAndLogin(CCmdLineParams& params);

    void CmdAbout(CCmdLineParams& params);
    void CmdGetDatabases(CCmdLineParams& params);
    void CmdInteractive(CCmdLineParams& params);
    // A command whose driver this build does not have: after the parameter checks every
    // driver runs, it says so, and the status stays 1.
    void CmdNotAvailable(CmdCommand command, CCmdLineParams& params);

    // The database commands (CmdListing.cpp, CmdTransactions.cpp, CmdProjectEditing.cpp).
    void CmdGetProjectTree(CCmdLineParams& params);
    void CmdGetFileList(CCmdLineParams& params);
    void CmdDir(CCmdLineParams& params);
    void CmdGetFileInfo(CCmdLineParams& params);
    void CmdGetFileHistory(CCmdLineParams& params);
    void CmdGetProjectHistory(CCmdLineParams& params);
    void CmdGetFile(CCmdLineParams& params);
    void CmdGetProject(CCmdLineParams& params);
    void CmdCheckOutProject(CCmdLineParams& params);
    void CmdCheckOutFile(CCmdLineParams& params);
    void CmdCheckInProject(CCmdLineParams& params);
    void CmdCheckInFile(CCmdLineParams& params);
    void CmdUndoCheckOutProject(CCmdLineParams& params);
    void CmdUndoCheckOutFile(CCmdLineParams& params);
    void CmdCreateProject(CCmdLineParams& params);
    void CmdAddFolder(CCmdLineParams& params);
    void CmdAddFile(CCmdLineParams& params);
    void CmdDelete(CCmdLineParams& params);
    void CmdRename(CCmdLineParams& params);
    void CmdShareFile(CCmdLineParams& params);
    void CmdShareProject(CCmdLineParams& params);
    void CmdBranchFile(CCmdLineParams& params);
    void CmdAddLabel(CCmdLineParams& params);

private:
    // The frame of a database command (CmdCommon.cpp): in one-command mode connect and log
    // in, then the project check, Prepare, the refused parameters and the exclusion checks.
    // 1 when the command may go on. CheckThenConnect runs the checks before connecting.
    [[nodiscard]] int BeginDatabaseCommand(CmdCommand command, CCmdLineParams& params);
    [[nodiscard]] int CheckThenConnect(CmdCommand command, CCmdLineParams& params);

    // The connect step shared by ConnectAndLogin and GetDatabases: 0 on success, else the
    // status after the message was printed (unless verbose). serverValue is the
    // handshake's, which tells a server from a cache server.
    [[nodiscard]] int Connect(CCmdLineParams& params, int proxyCode, int& encryptionMode,
                              ServerValue& serverValue);

    CQSTCmdEngine m_engine;
};

}  // namespace qst
