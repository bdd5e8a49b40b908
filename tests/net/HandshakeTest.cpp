#include "client/net/Handshake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    CSocketChannel channel{&cancel};
    std::unique_ptr<CMessageBuffer> receive;
    std::unique_ptr<CMessageBuffer> send;
    std::string caFile;
    CSslContext* context = nullptr;

    ~Session() {
        channel.Close();
        CSSLInterface::DestroyCtx(context);
    }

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
        CSSLInterface::DestroyCtx(context);
        context = request.sslContext;
        mode = request.encryptionMode;
        return request.result;
    }

    // The pre-operation request: the simplest exchange that proves the buffers work.
    RequestResult PreOperation() {
        send->Reset();
        send->PutByte(82);
        RequestResult result;
        result.status = send->Send(channel, false);
        if (result.status == 0) {
            result.status = receive->Receive(channel);
        }
        if (result.status == 0) {
            result.status = receive->GetInt32();
            result.message = receive->GetString();
        }
        return result;
    }

    int mode = -1;
};

TEST(Handshake, ConnectsInEveryModeAndTheBuffersWork) {
    for (const int mode : {0, 1, 2}) {
        TestServerOptions options;
        options.mode = mode;
        TestServer server(options);
        Session session;
        const RequestResult result = session.Connect("localhost", server.Port());
        ASSERT_EQ(result.status, 0) << "mode " << mode << ": " << result.message;
        EXPECT_EQ(result.message, "Connected to server successfully");
        EXPECT_EQ(session.mode, mode);
        EXPECT_EQ(dynamic_cast<CEncryptedSendBuffer*>(session.send.get()) != nullptr, mode == 1);
        EXPECT_EQ(session.channel.IsSsl(), mode == 2);
        EXPECT_EQ(session.caFile.empty(), mode != 2);
        const RequestResult reply = session.PreOperation();
        EXPECT_EQ(reply.status, 0) << "mode " << mode << ": " << reply.message;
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

TEST(Handshake, UnreachableServer) {
    Session session;
    // A port just released by a server that stopped.
    int port = 0;
    {
        TestServer server;
        port = server.Port();
    }
    const RequestResult result = session.Connect("127.0.0.1", port);
    EXPECT_EQ(result.status, kStatusSocketError);
    EXPECT_EQ(result.message, "Error connecting to: 127.0.0.1:" + std::to_string(port));
}

TEST(Handshake, TlsChecksTheServerAgainstTheCaItSent) {
    struct Case {
        const char* name;
        test::ServerCertificate certificate;
        const char* host;
        bool connects;
    };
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
        if (c.connects) {
            EXPECT_EQ(result.status, 0) << c.name << ": " << result.message;
            EXPECT_EQ(session.PreOperation().status, 0) << c.name;
        } else {
            EXPECT_EQ(result.status, static_cast<int>(kSslConnectFailed)) << c.name;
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
    const RequestResult changed = session.Connect("localhost", server.Port());
    EXPECT_EQ(changed.status, static_cast<int>(kSslConnectFailed));
    EXPECT_NE(changed.message.find("other than those trusted at the first connection"),
              std::string::npos)
        << changed.message;
    EXPECT_FALSE(session.channel.IsOpen());
}

TEST(Handshake, ServerVersionLists) {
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
    ASSERT_EQ(WriteCaCertificates(std::string("PEM TEXT\0ignored", 16), path, text), 0);
    EXPECT_EQ(text, "Completed");
    EXPECT_EQ(test::ReadFile(path), "PEM TEXT");
    const std::string first = path;
    ASSERT_EQ(WriteCaCertificates("NEXT", path, text), 0);
    EXPECT_NE(path, first);
    EXPECT_FALSE(std::filesystem::exists(first)) << "the previous file is deleted";
    EXPECT_EQ(test::ReadFile(path), "NEXT");
}

}  // namespace
}  // namespace qst
