#pragma once

// Starts the Python test server of the wire protocol (tests/server/qst_test_server.py) for
// one test and stops it again. The server listens on a free loopback port, writes one JSON
// line per request to a log in the test's private folder, and exits by itself when this
// process dies (its standard input is a pipe that only this object holds open).
//
// For file transfer the server hands out prepared bodies (request 65), builds deltas of
// request 64 against given bases, and writes every body it receives to ReceivedFolder().

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace qst::test {

// The certificate a TLS (mode 2) server presents. The CA text it sends on request is always
// the test CA's, so the last two make the client's verification fail.
enum class ServerCertificate {
    Trusted,      // CN localhost, SAN localhost and 127.0.0.1, signed by the test CA
    WrongHost,    // signed by the test CA, but for "wrong-host.invalid" only
    UnrelatedCa,  // for localhost, but signed by a second, unrelated CA
};

// A file body the server holds for a transfer connection, keyed by login id and job index.
struct TransferBody {
    std::string login = "*";  // a login id, or "*": any logged-in session
    int index = 0;            // the job index the client sends
    std::string bytes;        // the body
    std::string name;         // the body name the client must ask for; empty: any name
};

struct TestServerOptions {
    int mode = 0;                     // 0 plain, 1 Blowfish bodies, 2 TLS
    std::vector<std::string> faults;  // "NAME" or "NAME=ARG", as --fault takes them
    std::string versions;             // accepted client versions; empty: "6.2"
    std::vector<std::string> users;   // "NAME:PASSWORD[:KEY]"; empty: admin/admin
    std::string dataPath;             // a JSON fixture or a folder; empty: empty store
    ServerCertificate certificate = ServerCertificate::Trusted;
    std::vector<TransferBody> prepared;  // bodies handed out with request 65
    std::vector<TransferBody> bases;     // the server's copies for deltas of request 64
    int serverExtension = 0;             // the handshake's server-extension flag
    std::string now;                     // fixed server time, ISO 8601; empty: the clock
    std::vector<std::string> extraArgs;  // further command-line arguments
    // For the "PORT <n>" line: a server starts in well under a second on an idle machine and
    // in 8 to 12 s on one loaded many times over.
    int startTimeoutMs = 60000;
};

class TestServer {
public:
    explicit TestServer(TestServerOptions options = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    // The server's JSON-lines log of what clients sent.
    const std::string& LogPath() const { return m_logPath; }
    // A private folder for the test, removed with the server object.
    const std::string& Folder() const { return m_folder.Path(); }
    // Where the server writes the bodies of request 64, one file per login id and index.
    std::string ReceivedFolder() const { return m_folder / "received"; }
    std::string ReceivedPath(int loginId, int index) const;
    // Lines of the log written so far.
    std::vector<std::string> LogLines() const;
    // Log lines that contain every one of the given texts (e.g. "\"event\": \"request\"").
    std::vector<std::string> FindLogLines(const std::vector<std::string>& texts) const;
    // As FindLogLines, waiting up to the timeout until at least `count` lines match: the server
    // writes a request's line after its reply, which may be after the client has moved on.
    std::vector<std::string> WaitForLogLines(
        const std::vector<std::string>& texts, std::size_t count,
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The connections the server has accepted so far (the log's "connect" lines).
    std::size_t Connections() const;
    // Requests of the code the server has read and logged so far.
    std::size_t Requests(int code) const;

    // Sends every reply that the fault "hold" keeps back now (SIGUSR1 to the server).
    void ReleaseHeldReplies();

    bool IsRunning();
    // Stops the server: SIGTERM, then SIGKILL after a short grace. Returns its wait status
    // (also when it had ended before), -1 when unknown. The destructor calls it.
    int Stop();

    // The certificates of the TLS tests, made once per test process: ca.pem (the test CA),
    // server.pem/.key, wronghost.pem/.key, other-ca.pem, other-server.pem/.key.
    static const std::string& CertificateFolder();
    static std::string CaPath() { return CertificateFolder() + "/ca.pem"; }
    static std::string OtherCaPath() { return CertificateFolder() + "/other-ca.pem"; }

    // Where the server's files are: $QST_TEST_SERVER_DIR, else the source folder.
    static std::string ServerDirectory();

private:
    void ReadPort(int timeoutMs);

    TempDir m_folder;
    std::string m_host = "127.0.0.1";
    std::string m_logPath;
    std::string m_stderrPath;
    pid_t m_pid = -1;
    int m_stdinFd = -1;
    int m_stdoutFd = -1;
    int m_port = 0;
    int m_status = -1;
};

}  // namespace qst::test
