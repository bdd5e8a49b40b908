#pragma once

// The proxies the tunnel tests talk to, each started by the test on a free loopback port
// with its files in a private folder, in the foreground, and stopped when the object goes:
// dante (SOCKS4 and SOCKS5 without authentication), microsocks (SOCKS5 with a user name and
// password), tinyproxy (HTTP CONNECT with Basic authentication) and the scripted proxy of
// tests/proxy (NTLM and odd replies).

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace qst::test {

class RunningProxy {
public:
    ~RunningProxy();
    RunningProxy(const RunningProxy&) = delete;
    RunningProxy& operator=(const RunningProxy&) = delete;

    int Port() const { return m_port; }
    const std::string& Folder() const { return m_folder.Path(); }
    // The scripted proxy's JSON-lines log so far; other proxies' output as lines.
    std::vector<std::string> LogLines() const;
    // Lines of the log that contain every one of the texts.
    std::vector<std::string> FindLogLines(const std::vector<std::string>& texts) const;

    // Starts a proxy; throws std::runtime_error with the proxy's output when it does not
    // come up within a few seconds (a missing program names its Debian package).
    static std::unique_ptr<RunningProxy> Dante();
    static std::unique_ptr<RunningProxy> Microsocks(const std::string& user,
                                                    const std::string& password);
    static std::unique_ptr<RunningProxy> Tinyproxy(const std::string& user,
                                                   const std::string& password);
    // The scripted proxy with this script (JSON text; see tests/proxy/scripted_proxy.py).
    static std::unique_ptr<RunningProxy> Scripted(const std::string& scriptJson);

private:
    RunningProxy() = default;
    void Start(const std::vector<std::string>& args, bool readsPortLine);
    void WaitUntilListening();
    void ReadPortLine();
    std::string Output() const;
    void Stop();

    TempDir m_folder;
    std::string m_outputPath;
    std::string m_logPath;
    pid_t m_pid = -1;
    int m_stdinFd = -1;
    int m_stdoutFd = -1;
    int m_port = 0;
};

// A free TCP port on 127.0.0.1 when asked.
int FreeLoopbackPort();

// The text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace qst::test
