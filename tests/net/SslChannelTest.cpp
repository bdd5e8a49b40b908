/*
 * Runs the TLS client handshake against a real openssl server in a child process and checks which
 * certificates are accepted, then checks the texts for the error codes. For each case a server is
 * started on a free port and probed until it accepts; a channel connects in plain TCP,
 * SslHandshake secures it, and from then on the channel's usual send and receive calls carry the
 * encrypted traffic. The handshake hands back a context that the caller destroys after closing the
 * channel.
 */
#include "client/net/SslInterface.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "client/net/SocketChannel.h"
#include "tests/support/TestServer.h"

// POSIX leaves this declaration to the program. The child is given the test's own environment
// through it.
extern char** environ;

namespace qst {
namespace {

using namespace std::chrono_literals;

// The port has to be known before the server starts, as it goes on the command line, so the kernel
// picks one through a bind to port 0 and the socket is closed again.
std::uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// `openssl s_server -www` on a free port, answering every request with a status page.
class OpenSslServer {
public:
    OpenSslServer(const std::string& certificate, const std::string& key) : m_port(FreePort()) {
        std::vector<std::string> args = {
            "openssl", "s_server",  "-quiet", "-www", "-accept", std::to_string(m_port),
            "-cert",   certificate, "-key",   key};
        // The pointers lead into the strings of args, which must stay unchanged until the spawn.
        // The list ends with a null pointer, as posix_spawnp requires.
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "openssl", &actions, nullptr, argv.data(), environ) != 0) {
            // After a failed spawn the pid is unspecified, so it is set back to -1, the value that
            // the loop below, Started and the destructor test for.
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Ready once it accepts connections.
        for (int attempt = 0; attempt < 100 && m_pid > 0; ++attempt) {
            CSocketChannel probe;
            if (probe.Create() == 0 && probe.ConnectWithTimeout("127.0.0.1", m_port) == 0) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    ~OpenSslServer() {
        // The guard matters: kill with -1 would signal every process the user may signal. Waiting
        // for the child reaps it and makes sure that it is gone before the next case starts.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    OpenSslServer(const OpenSslServer&) = delete;
    OpenSslServer& operator=(const OpenSslServer&) = delete;
    std::uint16_t Port() const { return m_port; }
    // Tells that the process was spawned, not that it accepts connections.
    bool Started() const { return m_pid > 0; }

private:
    std::uint16_t m_port;
    pid_t m_pid = -1;
};

TEST(SslChannel, AgainstOpenSslServer) {
    const std::string folder = test::TestServer::CertificateFolder();
    struct Case {
        const char* name;
        std::string certificate;
        std::string key;
        std::string caFile;
        std::string host;
        bool connects;
    };
    const Case cases[] = {
        {"right CA and host", folder + "/server.pem", folder + "/server.key", folder + "/ca.pem",
         "localhost", true},
        {"right CA, by address", folder + "/server.pem", folder + "/server.key", folder + "/ca.pem",
         "127.0.0.1", true},
        {"wrong CA", folder + "/server.pem", folder + "/server.key", folder + "/other-ca.pem",
         "localhost", false},
        {"wrong host name", folder + "/wronghost.pem", folder + "/wronghost.key",
         folder + "/ca.pem", "localhost", false},
    };
    for (const Case& c : cases) {
        OpenSslServer server(c.certificate, c.key);
        ASSERT_TRUE(server.Started()) << "openssl is needed for this test";
        CCancelFlag cancel;
        CSocketChannel channel(&cancel);
        ASSERT_EQ(channel.Create(), 0);
        ASSERT_EQ(channel.ConnectWithTimeout("127.0.0.1", server.Port()), 0) << c.name;
        CSslContext* context = nullptr;
        std::string text;
        const int status = SslHandshake(c.caFile, c.host, channel, context, text);
        if (!c.connects) {
            EXPECT_EQ(status, static_cast<int>(kSslConnectFailed)) << c.name;
            EXPECT_EQ(text.rfind("Failed to connect to server through SSL secure port.", 0), 0u)
                << c.name << ": " << text;
            // A failed handshake leaves no context behind, so there is none to destroy on this
            // path.
            EXPECT_EQ(context, nullptr);
            continue;
        }
        ASSERT_EQ(status, 0) << c.name << ": " << text;
        EXPECT_EQ(text, "Completed");
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        ASSERT_EQ(channel.SendAll(request.data(), request.size()), 0);
        char reply[8];
        ASSERT_EQ(channel.RecvAll(reply, sizeof(reply)), 0);
        // The reply buffer has no terminating zero, so its length is passed along; "HTTP/1.0" is
        // exactly its 8 bytes.
        EXPECT_EQ(std::string(reply, sizeof(reply)), "HTTP/1.0");
        EXPECT_TRUE(channel.IsConnected());
        channel.Close();
        CSSLInterface::DestroyCtx(context);
    }
}

TEST(SslChannel, ErrorTexts) {
    // Covers the edges of the shared texts: 20016 and 20099 give the same one, 20100 has its own,
    // and 20017 and 0 fall back to the general text.
    const std::pair<unsigned, const char*> cases[] = {
        {20001, "Out of memory."},
        {20008, "Invalid type of CTX "},
        {20009, "Failed to connect to server through SSL secure port."},
        {20016, "Failed to create kernel object."},
        {20099, "Failed to create kernel object."},
        {20100, "An unspecified SSL error occurred."},
        {20017, "Unspecified SSL error."},
        {0, "Unspecified SSL error."},
    };
    for (const auto& [code, text] : cases) {
        CSSLInterface::SetError(code);
        EXPECT_EQ(GetSSLErrorText(), text) << code;
    }
    // The loop left the code at 0, so the 20008 read next can only come from this refused type.
    EXPECT_EQ(CSSLInterface::CreateCtx(7), nullptr);
    EXPECT_EQ(CSSLInterface::GetError(), 20008u);
}

}  // namespace
}  // namespace qst
