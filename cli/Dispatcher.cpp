// The dispatcher of the console client: runs one parsed command.
//
// The order matters to what a user sees. The working folder is settled and made first,
// so a folder that cannot be made fails even a help request. Then interactive mode's
// per-command settings and refusals, then the help text or the checks of the command's
// kind (server, login, required parameters), each stopping the command with one message,
// and finally the driver. Every refusal leaves the status at 1; drivers set it to 0 when
// their operation succeeds.

#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <ostream>

#include "cli/CmdLineParams.h"
#include "cli/TextHelpers.h"
#include "plugin/common/PluginChecks.h"

namespace qst {
namespace {

// The parameters that make the connection of interactive mode, which later commands
// cannot change.
constexpr int kConnectionParams[] = {
    kParamProxyType, kParamServer,        kParamPort,  kParamProxyServer, kParamProxyPort,
    kParamProxyUser, kParamProxyPassword, kParamAlias, kParamUserName,    kParamPassword};

}  // namespace

std::string CurrentFolder() {
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}

int EnsureFolderExists(const std::string& path) {
    std::string folder = TrimRight(path, "/");
    if (folder.empty()) {
        folder = path.empty() ? std::string() : std::string("/");
    }
    if (folder.empty()) {
        return 0;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? 1 : 0;
    }
    return EnsureFolderPathAnyLength(folder) ? 1 : 0;
}

void CCmdLineParams::SettleWorkDir() {
    m_values.userWorkDir = m_values.workDir;
    if (m_values.workDir.empty()) {
        m_values.workDir = CurrentFolder();
    }
}

int CCmdLineParams::Execute() {
    SettleWorkDir();
    if (EnsureFolderExists(m_values.workDir) == 0) {
        m_io.out << "Error creating folder " << ShownText(m_values.workDir) << "\n";
        return 1;
    }
    m_status = 1;
    m_operationRunning = 1;

    if (Prepare() != 0) {
        const bool help = IsGiven(kParamHelp) != 0;
        const CmdCommandInfo* info = FindCommand(m_values.command);
        // The message of an unrecognized command has no line end of its own: at the prompt
        // the line end the loop prints after every command ends it; the single command of
        // a run ends it here, as the program's last line.
        const char* const unrecognizedEnd = m_interactive != 0 ? "" : "\n";
        if (info == nullptr) {
            if (m_values.command.empty()) {
                m_io.out << "No Orvanta Quillstone for VSS command was entered.\n";
            } else {
                m_io.out << "Unrecognized command \"" << m_values.command << "\"."
                         << unrecognizedEnd;
            }
            // Asking for the help of a command that does not exist is no success.
            m_status = 1;
        } else if (help) {
            m_io.out << HelpText(info->id, m_interactive != 0);
            m_status = 0;
        } else if (info->id == CmdCommand::interactive && m_interactive != 0) {
            // The prompt already runs on the one connection interactive mode allows.
            m_io.out << "Unrecognized command \"" << m_values.command << "\"." << unrecognizedEnd;
        } else {
            const unsigned checks = info->checks;
            const bool passed = ((checks & kCheckServer) == 0 || ValidateServerParams() != 0) &&
                                ((checks & kCheckLogin) == 0 || ValidateLoginParams() != 0) &&
                                ((checks & kCheckProject) == 0 || RequireProjectParam() == 0) &&
                                ((checks & kCheckFile) == 0 || RequireFileParam() == 0);
            bool ready = passed;
            if (ready && (checks & kCheckWorkDir) != 0 && m_values.userWorkDir.empty()) {
                m_io.out << "The command requires parameter \"-workdir\".\n";
                ready = false;
            }
            if (ready && (checks & kCheckShareTo) != 0 && m_values.shareTo.empty()) {
                m_io.out << "The command requires parameter \"-shareto\"!\n";
                ready = false;
            }
            if (ready && (checks & kCheckNewName) != 0 && m_values.newName.empty()) {
                m_io.out << "The command requires parameter \"-newname\".\n";
                ready = false;
            }
            if (ready) {
                if (info->id == CmdCommand::interactive) {
                    m_values.interactiveRequested = 1;
                }
                if (m_drivers != nullptr) {
                    m_drivers->RunCommand(info->id, *this);
                }
            }
        }
    }

    m_cancelled = 0;
    m_operationRunning = 0;
    return m_status;
}

int CCmdLineParams::Prepare() {
    if (m_interactive == 0) {
        // One command per run applies these when it connects.
        return 1;
    }
    if (m_drivers != nullptr) {
        if (!m_values.tempFolder.empty()) {
            m_drivers->SetTempFolder(m_values.tempFolder);
        }
        if (IsGiven(kParamZoneOffset) != 0) {
            m_drivers->SetServerTimeZoneOffset(static_cast<float>(m_values.zoneOffset));
        }
    }
    for (const int param : kConnectionParams) {
        if (RejectParameter(param) != 0) {
            return 0;
        }
    }
    return 1;
}

int CCmdLineParams::RejectParameter(int index) {
    if (IsGiven(index) == 0) {
        return 0;
    }
    m_io.out << "Invalid parameter \"-" << ParamTableName(index) << "\".\n";
    return 1;
}

int CCmdLineParams::RejectParametersOutside(CmdCommand command) {
    const int refused = FirstRefusedParameter(command, GivenParameters());
    return refused >= 0 ? RejectParameter(refused) : 0;
}

int CCmdLineParams::RejectConflictingParameters(CmdCommand command) {
    for (const CmdExclusionGroup* group : ExclusionGroups(command)) {
        int given = 0;
        for (const int param : group->params) {
            given += IsGiven(param) != 0 ? 1 : 0;
        }
        if (given >= 2) {
            m_io.out << group->message;
            return 1;
        }
    }
    return 0;
}

int CCmdLineParams::CheckCommandParameters(CmdCommand command) {
    return Prepare() != 0 && RejectParametersOutside(command) == 0 &&
                   RejectConflictingParameters(command) == 0
               ? 1
               : 0;
}

int CCmdLineParams::ValidateServerParams() {
    const CmdLineValues& v = m_values;
    const char* refusal = nullptr;
    if (v.server.empty()) {
        refusal = "Server name can't be empty.\n";
    } else if (v.port.empty()) {
        refusal = "Server port can't be empty.\n";
    } else if (EqualsNoCase(v.proxyType, "None")) {
        return 1;
    } else if (v.proxyServer.empty()) {
        refusal = "Proxy server name can't be empty.\n";
    } else if (v.proxyPort.empty()) {
        refusal = "Proxy server port can't be empty.\n";
    } else if ((EqualsNoCase(v.proxyType, "Socks5") || EqualsNoCase(v.proxyType, "HTTP")) &&
               v.proxyUser.empty()) {
        refusal = "Proxy user name can't be empty.\n";
    }
    if (refusal != nullptr) {
        m_io.out << refusal;
        return 0;
    }
    return 1;
}

int CCmdLineParams::ValidateLoginParams() {
    if (ValidateServerParams() == 0) {
        return 0;
    }
    if (m_values.alias.empty()) {
        m_io.out << "QST database alias can't be empty.\n";
        return 0;
    }
    if (m_values.userName.empty()) {
        m_io.out << "User name can't be empty.\n";
        return 0;
    }
    return 1;
}

int CCmdLineParams::RequireProjectParam() {
    if (!m_values.project.empty()) {
        return 0;
    }
    m_io.out << "The command requires parameter \"-prj\"!\n";
    return 1;
}

int CCmdLineParams::RequireFileParam() {
    if (!m_values.file.empty()) {
        return 0;
    }
    m_io.out << "The command requires parameter \"-file\"!\n";
    return 1;
}

}  // namespace qst
