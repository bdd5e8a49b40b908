/*
 * Runs the console client's commands by handing each one to its driver, and contains the
 * connection and login steps plus the commands that work without a project. RunCommand first
 * points the shared engine at the running command's verbosity and report lists, then calls one
 * driver, which leaves its outcome in the parameter object. ConnectAndLogin settles the proxy and
 * temp folder, sets up the engine, connects, reads the user key and logs in, in that order,
 * because each step uses what the earlier ones produced. The engine member outlives single
 * commands, so a connection opened by the interactive command can serve those that follow.
 */
#include "cli/CmdDrivers.h"

#include <ostream>
#include <vector>

#include "cli/CmdCommon.h"
#include "cli/TextHelpers.h"
#include "client/engine/LoginKey.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/ClientVersion.h"
#include "client/net/ConnectionOptions.h"
#include "client/net/UserAction.h"
#include "plugin/common/PluginChecks.h"

namespace qst {
namespace {

// The blanks at both ends separate the product name from the version, since CmdAbout prints the
// three pieces with nothing between them.
constexpr char kProgramKind[] = " Command Line Client ";

// What follows a login refused because the server could not open the database.
constexpr char kTextDatabaseOpenHelp[] =
    "The server could not open the database. The Orvanta Quillstone for VSS online help "
    "explains the errors of opening a database and what to do about them.";

}  // namespace

// Compares without regard to case, so "SOCKS5" and "socks5" give the same code. An empty word
// matches none of the four and is therefore unknown, not "None".
int GetProxyType(const std::string& word) {
    if (EqualsNoCase(word, "None")) {
        return kProxyNone;
    }
    if (EqualsNoCase(word, "socks4")) {
        return kProxySocks4;
    }
    if (EqualsNoCase(word, "socks5")) {
        return kProxySocks5;
    }
    if (EqualsNoCase(word, "HTTP")) {
        return kProxyHttp;
    }
    return kUnknownProxyType;
}

// An empty result stands both for a folder that could not be determined and for one that could not
// be prepared; ConnectAndLogin treats it as the end of its fallbacks.
std::string GetDefaultTempFolder() {
    const std::string folder = PluginFallbackTempFolder();
    if (folder.empty() || !EnsurePluginFallbackTempFolder(folder)) {
        return {};
    }
    return folder;
}

CCmdDrivers::CCmdDrivers(CConsoleIo io) : m_engine(io) {}

CCmdDrivers::~CCmdDrivers() = default;

// Holds only until the next login: ConnectAndLogin sets the engine's folder again from the
// command's parameters, and does the same with the time zone offset.
void CCmdDrivers::SetTempFolder(const std::string& folder) {
    m_engine.SetTempFolder(folder);
}

void CCmdDrivers::SetServerTimeZoneOffset(float hours) {
    m_engine.SetTimeZoneOffset(hours);
}

void CCmdDrivers::RequestCancel() {
    m_engine.RequestCancel();
}

// The engine is given pointers to lists inside params and keeps them after the driver returns,
// until the next call replaces them. The parameter object must therefore stay alive as long as the
// engine may still report something.
void CCmdDrivers::RunCommand(CmdCommand command, CCmdLineParams& params) {
    // One command is one action of the user's: a connection it loses under a request is not
    // made again for it, however many requests it still has to send.
    const CUserAction action;
    m_engine.SetVerbose(params.Values().verbose != 0);
    m_engine.SetFailureReports(&params.FailureReports(), &params.CacheSaveFailures());
    switch (command) {
        case CmdCommand::about:
            CmdAbout(params);
            break;
        case CmdCommand::getDatabases:
            CmdGetDatabases(params);
            break;
        case CmdCommand::interactive:
            CmdInteractive(params);
            break;
        case CmdCommand::getProjectTree:
            CmdGetProjectTree(params);
            break;
        case CmdCommand::getFileList:
            CmdGetFileList(params);
            break;
        case CmdCommand::dir:
            CmdDir(params);
            break;
        case CmdCommand::getFileInfo:
            CmdGetFileInfo(params);
            break;
        case CmdCommand::getFileHistory:
            CmdGetFileHistory(params);
            break;
        case CmdCommand::getProjectHistory:
            CmdGetProjectHistory(params);
            break;
        case CmdCommand::createProject:
            CmdCreateProject(params);
            break;
        case CmdCommand::deleteItem:
            CmdDelete(params);
            break;
        case CmdCommand::shareProject:
            CmdShareProject(params);
            break;
        case CmdCommand::addLabel:
            CmdAddLabel(params);
            break;
        case CmdCommand::addFolder:
            CmdAddFolder(params);
            break;
        case CmdCommand::addFile:
            CmdAddFile(params);
            break;
        case CmdCommand::rename:
            CmdRename(params);
            break;
        case CmdCommand::shareFile:
            CmdShareFile(params);
            break;
        case CmdCommand::branchFile:
            CmdBranchFile(params);
            break;
        case CmdCommand::getFile:
            CmdGetFile(params);
            break;
        case CmdCommand::getProject:
            CmdGetProject(params);
            break;
        case CmdCommand::checkOutProject:
            CmdCheckOutProject(params);
            break;
        case CmdCommand::checkOutFile:
            CmdCheckOutFile(params);
            break;
        case CmdCommand::checkInProject:
            CmdCheckInProject(params);
            break;
        case CmdCommand::checkInFile:
            CmdCheckInFile(params);
            break;
        case CmdCommand::undoCheckOutProject:
            CmdUndoCheckOutProject(params);
            break;
        case CmdCommand::undoCheckOutFile:
            CmdUndoCheckOutFile(params);
            break;
        // Reached by a command value without a case above, so a new command needs its own case
        // here before its driver can run.
        default:
            CmdNotAvailable(command, params);
            break;
    }
}

// Expects a proxy code the caller has already checked, because an unknown one would go to the
// engine as it is. On success encryptionMode and serverValue hold what the handshake gave, which
// the key lookup of the login needs.
int CCmdDrivers::Connect(CCmdLineParams& params, int proxyCode, int& encryptionMode,
                         ServerValue& serverValue) {
    const CmdLineValues& v = params.Values();
    // The label has no line end, so the result completes the same line, and the flush makes it
    // visible while the connection is still being made. With verbose set, the engine prints its
    // own status lines instead.
    if (v.verbose == 0) {
        params.Out() << "Connect to server...: ";
        params.Out().flush();
    }
    ServerAddress address;
    address.host = v.server;
    address.port = TextToInt(v.port);
    address.proxyType = proxyCode;
    address.proxyHost = v.proxyServer;
    address.proxyPort = TextToInt(v.proxyPort);
    // The user name alone decides: a proxy password given without a user leaves authentication at
    // 0.
    address.proxyAuthentication = v.proxyUser.empty() ? 0 : 1;
    address.proxyUser = v.proxyUser;
    address.proxyPassword = v.proxyPassword;
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    const int status =
        m_engine.ConnectToServer(address, encryptionMode, serverValue, cancelled, message);
    NoteCancel(params, cancelled);
    params.PrintResult(message);
    return status;
}

// Returns 1 for success, the reverse of Connect and the engine calls, where 0 is success. A
// refusal leaves the command's status untouched.
int CCmdDrivers::ConnectAndLogin(CCmdLineParams& params) {
    CmdLineValues& v = params.MutableValues();
    const int proxyCode = GetProxyType(v.proxyType);
    if (proxyCode == kUnknownProxyType) {
        params.Out() << "Invalid -ptype value \"" << v.proxyType
                     << "\": use None, Socks4, Socks5 or HTTP.\n";
        return 0;
    }
    if (proxyCode != kProxyNone && (v.proxyServer.empty() || v.proxyPort.empty())) {
        params.Out() << "Using Proxy requires \"-pserver\" and \"-pport\" parameters!\n";
        return 0;
    }

    // A damaged store reads as the defaults, which serve as well here.
    const CClientSettings settings = CClientSettings::Loaded();

    // The command's own folder wins, then the stored setting, then the default folder. The choice
    // is written back into the parameters, so later readers of them see the folder the engine
    // uses.
    if (v.tempFolder.empty()) {
        v.tempFolder = settings.GetTempDirectory();
    }
    if (v.tempFolder.empty()) {
        v.tempFolder = GetDefaultTempFolder();
    }
    if (v.tempFolder.empty()) {
        params.Out() << "Unable to get default temp directory!\n";
        return 0;
    }
    v.tempFolderCopy = v.tempFolder;

    m_engine.SetTempFolder(v.tempFolder);
    m_engine.SetTimeZoneOffset(static_cast<float>(v.zoneOffset));
    // The parameters say what to switch off and the engine takes what to switch on, hence the
    // inversion: noZip 0 passes 1, and noZip 1 passes 0.
    m_engine.SetTransferOptions(v.noZip == 0 ? 1 : 0, v.noDelta == 0 ? 1 : 0);
    // The broadband profile, whatever the settings say.
    m_engine.SetConnectionType(kConnectionBroadband);
    m_engine.SetPreOperation(settings.GetSendPackageBeforeOperation());

    int encryptionMode = kEncryptionNone;
    ServerValue serverValue{};
    if (Connect(params, proxyCode, encryptionMode, serverValue) != 0) {
        return 0;
    }

    UserKey key{};
    // Must follow Connect, which fills in the mode and server value used here. A failure is
    // written straight to the output, so it appears with verbose set too.
    if (ReadLoginUserKey(settings, encryptionMode, serverValue, v.userName, v.server, key,
                         params.ResultMessage()) != kStatusSuccess) {
        params.Out() << params.ResultMessage() << "\n";
        return 0;
    }

    if (v.verbose == 0) {
        params.Out() << "Login...: ";
        params.Out().flush();
    }
    bool mustChangePassword = false;
    int passwordDaysLeft = 0;
    bool cancelled = false;
    const int status = m_engine.LoginDatabase(
        {.user = v.userName, .password = v.password, .database = v.alias}, key, mustChangePassword,
        passwordDaysLeft, cancelled, params.ResultMessage());
    // The key is wiped before the status is looked at, so a refused login clears it as well as a
    // successful one.
    key.fill(0);
    NoteCancel(params, cancelled);
    params.PrintResult(params.ResultMessage());
    if (status != 0) {
        if (status == kStatusLoginHelpLink) {
            params.Out() << kTextDatabaseOpenHelp << "\n";
        }
        return 0;
    }
    return 1;
}

void CCmdDrivers::CmdAbout(CCmdLineParams& params) {
    // The version the client announces to servers.
    params.Out() << kProductName << kProgramKind << kClientVersion << "\n";
    params.SetStatus(0);
}

// The session is marked interactive only after a successful login; from then on CmdGetDatabases
// uses the open connection instead of making its own.
void CCmdDrivers::CmdInteractive(CCmdLineParams& params) {
    if (params.Prepare() == 0 || params.RejectParametersOutside(CmdCommand::interactive) != 0) {
        return;
    }
    if (ConnectAndLogin(params) != 0) {
        params.SetInteractive(1);
        params.SetStatus(0);
    }
}

// Needs a connection but no login, so it calls Connect directly and reads neither a user key nor a
// temp folder.
void CCmdDrivers::CmdGetDatabases(CCmdLineParams& params) {
    const CmdLineValues& v = params.Values();
    const int proxyCode = GetProxyType(v.proxyType);
    if (params.Prepare() == 0 || params.RejectParametersOutside(CmdCommand::getDatabases) != 0) {
        return;
    }
    if (params.IsInteractive() == 0) {
        if (proxyCode == kUnknownProxyType) {
            params.Out() << "Invalid -ptype value \"" << v.proxyType
                         << "\": use None, Socks4, Socks5 or HTTP.\n";
            return;
        }
        m_engine.SetTransferOptions(v.noZip == 0 ? 1 : 0, v.noDelta == 0 ? 1 : 0);
        m_engine.SetConnectionType(kConnectionBroadband);
        int encryptionMode = kEncryptionNone;
        ServerValue serverValue{};
        if (Connect(params, proxyCode, encryptionMode, serverValue) != 0) {
            return;
        }
    }
    // Cleared after connecting, so the mark read afterwards tells of the alias request.
    params.Cancelled() = 0;
    std::vector<std::string> aliases;
    bool cancelled = false;
    const int status = m_engine.GetDatabaseAlias(aliases, cancelled, params.ResultMessage());
    NoteCancel(params, cancelled);
    // Only a successful request prints the heading and sets the status to 0; an empty list still
    // counts as success. The engine's message follows in both cases.
    if (status == 0) {
        params.Out() << "All Databases Alias:\n";
        for (const std::string& alias : aliases) {
            params.Out() << "\t" << ShownText(alias) << "\n";
        }
        params.SetStatus(0);
    }
    params.PrintResult(params.ResultMessage());
}

void CCmdDrivers::CmdNotAvailable(CmdCommand command, CCmdLineParams& params) {
    // A command line that fails these checks ends here, without the notice below.
    if (params.CheckCommandParameters(command) == 0) {
        return;
    }
    params.Out() << "The command \"" << CommandInfo(command).name
                 << "\" is not available in this version yet.\n";
}

}  // namespace qst
