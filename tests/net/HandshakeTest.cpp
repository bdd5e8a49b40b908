/*
 * Runs the client's connection handshake against in-process test servers and raw loopback sockets,
 * and checks the status, the message and what is left in the session. The tests that connect go
 * through Session, which passes its channel, buffer slots, CA file path and TLS context to
 * ConnectToServer and keeps them for a later request or reconnect. PreOperation needs a successful
 * Connect first, because it uses the buffers that the handshake put into the slots. The TLS tests
 * also read or overwrite the CA pin file, which outlives a single session. The last two tests call
 * the version check and the CA file writer directly, without a server.
 */
#include "client/net/Handshake.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/net/CaPins.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ProtocolConstants.h"
#include "client/net/SocketChannel.h"
#include "client/net/SslInterface.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using test::TestServer;
using test::TestServerOptions;

// What a session keeps between connects.
struct Session {
    CCancelFlag cancel;
    // The flag is declared before the channel that holds its address, so it is constructed first
    // and destroyed last.
    CSocketChannel channel{&cancel};
    std::unique_ptr<CMessageBuffer> receive;
    std::unique_ptr<CMessageBuffer> send;
    std::string caFile;
    CSslContext* context = nullptr;

    // Closes the channel before releasing the context, so that the TLS connection is ended while
    // the context it was made from still exists.
    ~Session() {
        channel.Close();
        CSSLInterface::DestroyCtx(context);
    }

    // Runs one handshake and can be called again on the same session. The request points at this
    // object's own members, so buffers and the CA file path from an earlier call are what the next
    // handshake starts with.
    RequestResult Connect(const std::string& host, int port, bool haveCertificates = false) {
        ConnectRequest request;
        request.channel = &channel;
        request.host = host;
        request.port = static_cast<std::uint16_t>(port);
        request.connectionKey = kDefaultConnectionKey;
        request.caFilePath = &caFile;
        request.haveCertificates = haveCertificates;
        request.receiveSlot = &receive;
        request.sendSlot = &send;
        ConnectToServer(request);
        // The context of the previous connect is released only after the new handshake has
        // returned, and before the pointer is overwritten, which would otherwise leak it. On the
        // first call the pointer is still null.
        CSSLInterface::DestroyCtx(context);
        context = request.sslContext;
        mode = request.encryptionMode;
        return request.result;
    }

    // The pre-operation request: the simplest exchange that proves the buffers work.
    RequestResult PreOperation() {
        // The send buffer is reused between requests, so it is reset before the one-byte request
        // code 82 is written.
        send->Reset();
        EXPECT_EQ(send->PutByte(82), 0);
        RequestResult result;
        result.status = send->Send(channel, false);
        if (result.status == 0) {
            result.status = receive->Receive(channel);
        }
        // The reply is read in wire order, the status integer and then the text. Its status
        // replaces the transport status, so a non-zero result can come from either; a failed send
        // or receive leaves the message empty.
        if (result.status == 0) {
            result.status = receive->GetInt32();
            result.message = receive->GetString();
        }
        return result;
    }

    // Stays -1, which is none of the modes tested, until Connect stores the mode the handshake
    // reported.
    int mode = -1;
};

// Returns the whole pin file, or an empty string when it cannot be opened, so searching for a pin
// before one was written just finds nothing.
std::string PinFileText() {
    std::ifstream in(CaPinFilePath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Handshake, ConnectsInEveryModeAndTheBuffersWork) {
    for (const int mode : {0, 1, 2}) {
        TestServerOptions options;
        options.mode = mode;
        TestServer server(options);
        Session session;
        const RequestResult result = session.Connect("localhost", server.Port());
        // Must stop the test on failure, because PreOperation below dereferences the buffers
        // without checking them.
        ASSERT_EQ(result.status, 0) << "mode " << mode << ": " << result.message;
        EXPECT_EQ(result.message, "Connected to server successfully");
        EXPECT_EQ(session.mode, mode);
        // Each mode leaves its own trace: 1 puts an encrypting buffer in the send slot, 2 turns
        // the channel into TLS and leaves a CA file path, and 0 does neither.
        EXPECT_EQ(dynamic_cast<CEncryptedSendBuffer*>(session.send.get()) != nullptr, mode == 1);
        EXPECT_EQ(session.channel.IsSsl(), mode == 2);
        EXPECT_EQ(session.caFile.empty(), mode != 2);
        const RequestResult reply = session.PreOperation();
        EXPECT_EQ(reply.status, 0) << "mode " << mode << ": " << reply.message;
        // In mode 1 the server's log must show request 82 exactly once together with the
        // connection key, so a reply alone is not enough to pass.
        if (mode == 1) {
            EXPECT_EQ(server.FindLogLines({"\"code\": 82", "\"key\": \"connection\""}).size(), 1u);
        }
    }
}

TEST(Handshake, ScriptedServersAreRefused) {
    struct Case {
        const char* name;
        TestServerOptions options;
        int status;
        std::string text;
    };
    // Builds the options for a server that misbehaves in exactly one way and is otherwise at its
    // defaults.
    auto withFault = [](const char* fault) {
        TestServerOptions options;
        options.faults = {fault};
        return options;
    };
    TestServerOptions wrongVersion;
    wrongVersion.versions = "6.21";
    const Case cases[] = {
        {"wrong magic", withFault("bad-magic"), 12001,
         "Connected to a not Orvanta Quillstone for VSS server"},
        {"version not accepted", wrongVersion, 12002,
         "This client is not compatible with the server. Please contact your system "
         "administrator."},
        {"unknown encryption mode", withFault("mode=3"), 12004, "Error connecting to server"},
        {"closed after the magic", withFault("close-after-magic"), 11001,
         "Peer closed down the SOCKET connection"},
    };
    for (const Case& c : cases) {
        TestServer server(c.options);
        Session session;
        const RequestResult result = session.Connect(server.Host(), server.Port());
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.message, c.text) << c.name;
        EXPECT_FALSE(session.channel.IsOpen()) << c.name << ": the channel is closed";
    }
}

// A loopback socket whose queue of connections waiting to be accepted is full: the kernel
// drops a new connect's opening segment, so the connect never completes.
class FullListener {
public:
    // Binds to port 0, so the kernel picks a free port, and getsockname writes that port back into
    // the address. Both Port() and the filler connects depend on this updated address.
    FullListener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_fd, 0) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listening socket";
        }
        m_port = ntohs(address.sin_port);
        // Nothing ever accepts, and the backlog is 0, so three connects are more than the queue
        // holds. The fillers are non-blocking so that a connect left pending does not hang the
        // constructor; their return values are ignored because "in progress" is expected.
        for (int& filler : m_fillers) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~FullListener() {
        for (const int filler : m_fillers) {
            close(filler);
        }
        close(m_fd);
    }
    // The object owns raw descriptors; a copy would close the same numbers a second time.
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    int m_fillers[3] = {-1, -1, -1};
};

TEST(Handshake, AConnectionThatFailsSaysWhy) {
    // A port just released by a server that stopped.
    int freePort = 0;
    {
        // The inner scope destroys the server, which leaves a port number that was valid a moment
        // ago but has no listener.
        TestServer server;
        freePort = server.Port();
    }
    const FullListener full;
    // A name the resolver refuses without asking any name server (a label is at most 63).
    const std::string badName = std::string(70, 'a') + ".invalid";
    struct Case {
        const char* name;
        std::string host;
        int port;
        std::string reason;
    };
    // The three rows fail at different stages: the peer refuses, the name does not resolve, or the
    // wait runs out. In the last, 4 slices give 1.2 seconds, so one slice is 0.3 seconds and the
    // usual 54 seconds are 180 slices.
    const Case cases[] = {
        {"nothing listens", "127.0.0.1", freePort, "Connection refused"},
        {"no such host", badName, 1, "host not found: Name or service not known"},
        {"never answers", "127.0.0.1", full.Port(), "no answer within 1.2 seconds"},
    };
    for (const Case& c : cases) {
        Session session;
        // Four slices instead of the 54 seconds a client waits.
        session.channel.SetConnectWaitLimit(4);
        const RequestResult result = session.Connect(c.host, c.port);
        EXPECT_EQ(result.status, kStatusSocketError) << c.name;
        EXPECT_EQ(result.message, "Error connecting to: " + c.host + ":" + std::to_string(c.port) +
                                      " (" + c.reason + ")")
            << c.name;
        EXPECT_FALSE(session.channel.IsOpen()) << c.name;
    }
    // Stopped while the connect waits: cancelled, not a failure with the wait's "in progress".
    Session stopped;
    // The flag is raised before Connect is called, so it is already set when the wait starts and
    // no second thread is needed. This session keeps the default wait limit, and the full listener
    // ensures that the connect cannot finish first.
    stopped.cancel.RequestCancel();
    const RequestResult result = stopped.Connect("127.0.0.1", full.Port());
    EXPECT_EQ(result.status, kStatusSocketCanceled);
    EXPECT_EQ(result.message, "Canceled");
    EXPECT_FALSE(stopped.channel.IsOpen());
}

TEST(Handshake, TlsChecksTheServerAgainstTheCaItSent) {
    struct Case {
        const char* name;
        test::ServerCertificate certificate;
        const char* host;
        bool connects;
    };
    // The trusted certificate has to be valid for both the name and the address of the loopback
    // host. The refused rows differ in one point each: the host in the certificate, or the CA that
    // signed it.
    const Case cases[] = {
        {"trusted, by name", test::ServerCertificate::Trusted, "localhost", true},
        {"trusted, by address", test::ServerCertificate::Trusted, "127.0.0.1", true},
        {"certificate for another host", test::ServerCertificate::WrongHost, "localhost", false},
        {"certificate of another CA", test::ServerCertificate::UnrelatedCa, "localhost", false},
    };
    for (const Case& c : cases) {
        TestServerOptions options;
        options.mode = 2;
        options.certificate = c.certificate;
        TestServer server(options);
        Session session;
        const RequestResult result = session.Connect(c.host, server.Port());
        // The pin is written only once the handshake verified the server with the CA: a
        // refused connection leaves none behind that would refuse the real server later.
        const std::string pin = std::string(c.host) + ":" + std::to_string(server.Port()) + " ";
        EXPECT_EQ(PinFileText().find(pin) != std::string::npos, c.connects) << c.name;
        if (c.connects) {
            EXPECT_EQ(result.status, 0) << c.name << ": " << result.message;
            EXPECT_EQ(session.PreOperation().status, 0) << c.name;
        } else {
            EXPECT_EQ(result.status, static_cast<int>(kSslConnectFailed)) << c.name;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; the detail that follows the fixed sentence may vary.
            EXPECT_EQ(
                result.message.rfind("Failed to connect to server through SSL secure port.", 0), 0u)
                << c.name << ": " << result.message;
            EXPECT_FALSE(session.channel.IsOpen()) << c.name;
        }
    }
}

TEST(Handshake, ReconnectReusesTheCaFileAndAChangedCaIsRefused) {
    TestServerOptions options;
    options.mode = 2;
    TestServer server(options);
    Session session;
    ASSERT_EQ(session.Connect("localhost", server.Port()).status, 0);
    const std::string caFile = session.caFile;
    ASSERT_TRUE(std::filesystem::exists(caFile));

    // With the certificates kept, the client asks for none and keeps its file.
    const RequestResult again = session.Connect("localhost", server.Port(), true);
    EXPECT_EQ(again.status, 0) << again.message;
    EXPECT_EQ(session.caFile, caFile);

    // Another CA for the same server is refused, whatever the server says.
    std::ofstream(CaPinFilePath(), std::ios::trunc)
        << "localhost:" << server.Port() << " " << std::string(64, '0') << "\n";
    // Here haveCertificates is left at false, unlike in the reconnect above, so the server sends
    // its CA again and it is compared with the replaced pin.
    const RequestResult changed = session.Connect("localhost", server.Port());
    EXPECT_EQ(changed.status, static_cast<int>(kSslConnectFailed));
    EXPECT_NE(changed.message.find("other than those trusted at the first connection"),
              std::string::npos)
        << changed.message;
    EXPECT_FALSE(session.channel.IsOpen());
}

TEST(Handshake, ServerVersionLists) {
    // The version has to match a whole list element: "6.21" and "16.2" contain "6.2" but are
    // refused. A stray comma beside a lone version also refuses it, as in "6.2," and ",6.2", while
    // "x,6.2," is accepted because the version stands between two commas.
    const std::pair<const char*, bool> cases[] = {
        {"6.2", true},       {"5.3,6.2", true}, {"6.2,6.3", true}, {"5.3,6.2,6.3", true},
        {"6.21", false},     {"6.2,", false},   {",6.2", false},   {"", false},
        {"5.3,6.21", false}, {"16.2", false},   {"x,6.2,", true},
    };
    for (const auto& [versions, accepted] : cases) {
        EXPECT_EQ(CheckServerVersion("6.2", versions), accepted) << versions;
    }
}

TEST(Handshake, CaCertificatesGoToANewFile) {
    std::string path;
    std::string text;
    // The explicit length of 16 (8 characters, the NUL, 7 more) keeps the embedded NUL in the
    // string; without it the constructor would stop there and the test would prove nothing. The
    // file must hold only the 8 characters before the NUL.
    ASSERT_EQ(WriteCaCertificates(std::string("PEM TEXT\0ignored", 16), path, text), 0);
    EXPECT_EQ(text, "Completed");
    EXPECT_EQ(test::ReadFile(path), "PEM TEXT");
    const std::string first = path;
    // The path is both input and output: it names the file from the previous call, which gets
    // deleted, and comes back naming the new one. The old name is therefore copied first.
    ASSERT_EQ(WriteCaCertificates("NEXT", path, text), 0);
    EXPECT_NE(path, first);
    EXPECT_FALSE(std::filesystem::exists(first)) << "the previous file is deleted";
    EXPECT_EQ(test::ReadFile(path), "NEXT");
}

}  // namespace
}  // namespace qst
