#include "client/net/ProxyConnector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/net/ClientSession.h"
#include "client/net/Handshake.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ParallelTransfer.h"
#include "client/net/ProtocolConstants.h"
#include "client/net/SslInterface.h"
#include "client/net/TransferConnection.h"
#include "tests/net/ProxyPeers.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::RunningProxy;
using test::TestServer;
using test::TestServerOptions;

// How a connect goes through a proxy.
struct Tunnel {
    Tunnel(int proxyType, int proxyPort = 0, bool authentication = false, std::string userName = {},
           std::string userPassword = {})
        : type(proxyType),
          port(proxyPort),
          useAuthentication(authentication),
          user(std::move(userName)),
          password(std::move(userPassword)) {}

    int type;
    int port;
    bool useAuthentication;
    std::string user;
    std::string password;
};

// The session's side of one connect: channel, buffers and TLS state.
struct Connection {
    CCancelFlag cancel;
    CSocketChannel channel{&cancel};
    std::unique_ptr<CMessageBuffer> receive;
    std::unique_ptr<CMessageBuffer> send;
    std::string caFile;
    CSslContext* context = nullptr;

    ~Connection() {
        channel.Close();
        CSSLInterface::DestroyCtx(context);
    }

    RequestResult Connect(const std::string& host, int port, const Tunnel& tunnel,
                          ConnectCaller caller = ConnectCaller::session) {
        ConnectRequest request;
        request.channel = &channel;
        request.host = host;
        request.port = static_cast<std::uint16_t>(port);
        request.proxyType = tunnel.type;
        request.proxyHost = "127.0.0.1";
        request.proxyPort = static_cast<std::uint16_t>(tunnel.port);
        request.proxyAuthentication = tunnel.useAuthentication ? 1 : 0;
        request.proxyUser = tunnel.user;
        request.proxyPassword = tunnel.password;
        request.connectionKey = kDefaultConnectionKey;
        request.caFilePath = &caFile;
        request.receiveSlot = &receive;
        request.sendSlot = &send;
        ConnectToServer(request, caller);
        CSSLInterface::DestroyCtx(context);
        context = request.sslContext;
        return request.result;
    }
};

ServerAddress AddressThrough(const TestServer& server, const Tunnel& tunnel,
                             const std::string& host = "127.0.0.1") {
    ServerAddress address = test::AddressOf(server, host);
    address.proxyType = tunnel.type;
    address.proxyHost = "127.0.0.1";
    address.proxyPort = tunnel.port;
    address.proxyAuthentication = tunnel.useAuthentication ? 1 : 0;
    address.proxyUser = tunnel.user;
    address.proxyPassword = tunnel.password;
    return address;
}

test::LoginOutcome LoginThrough(CQSTClientSession& session, const TestServer& server,
                                const Tunnel& tunnel, const std::string& host = "127.0.0.1") {
    test::LoginOutcome outcome;
    int mode = -1;
    ServerValue value{};
    bool cancelled = false;
    outcome.status = session.ConnectRequestingCertificates(AddressThrough(server, tunnel, host),
                                                           mode, value, cancelled, outcome.message);
    if (outcome.status == kStatusSuccess) {
        outcome.status = session.ConnectAndLogin(
            "admin", "admin", "Main", test::DefaultTestUserKey(), outcome.mustChangePassword,
            outcome.passwordDaysLeft, cancelled, outcome.message);
    }
    return outcome;
}

std::size_t Logins(const TestServer& server) {
    return server.FindLogLines({"\"event\": \"request\"", "\"password_ok\": true"}).size();
}

// Replaces every "{SERVER}" of the text by the server's "127.0.0.1:port".
std::string WithServer(std::string text, int serverPort) {
    const std::string target = "127.0.0.1:" + std::to_string(serverPort);
    for (std::size_t at = text.find("{SERVER}"); at != std::string::npos;
         at = text.find("{SERVER}", at)) {
        text.replace(at, 8, target);
    }
    return text;
}

std::string ScriptOf(const std::string& connections) {
    return "{\"kind\": \"script\", \"connections\": " + connections + "}";
}

std::string PortHex(int port) {
    char hex[8];
    std::snprintf(hex, sizeof(hex), "%04x", port);
    return hex;
}

constexpr const char* kConnected = "Connected to server successfully";

TEST(ProxyTunnel, RealProxiesCarryASessionToItsLogin) {
    struct Case {
        const char* name;
        std::unique_ptr<RunningProxy> (*start)();
        Tunnel tunnel;
        int mode;
        const char* host;
    };
    const Case cases[] = {
        {"dante, SOCKS4", [] { return RunningProxy::Dante(); }, {kProxySocks4}, 0, "127.0.0.1"},
        {"dante, SOCKS5 without authentication",
         [] { return RunningProxy::Dante(); },
         {kProxySocks5},
         1,
         "localhost"},
        {"dante, SOCKS5 offering credentials it does not ask for",
         [] { return RunningProxy::Dante(); },
         {kProxySocks5, 0, true, "nobody-asked", "unused"},
         0,
         "127.0.0.1"},
        {"microsocks, SOCKS5 with user name and password, TLS inside",
         [] { return RunningProxy::Microsocks("tunnel-user", "Pa55:w0rd"); },
         {kProxySocks5, 0, true, "tunnel-user", "Pa55:w0rd"},
         2,
         "localhost"},
        {"tinyproxy, HTTP CONNECT with Basic",
         [] { return RunningProxy::Tinyproxy("proxyuser", "s3cret-Pw"); },
         {kProxyHttp, 0, false, "proxyuser", "s3cret-Pw"},
         1,
         "127.0.0.1"},
    };
    for (const Case& c : cases) {
        TestServerOptions options;
        options.mode = c.mode;
        TestServer server(options);
        const std::unique_ptr<RunningProxy> proxy = c.start();
        Tunnel tunnel = c.tunnel;
        tunnel.port = proxy->Port();
        CQSTClientSession session;
        const test::LoginOutcome login = LoginThrough(session, server, tunnel, c.host);
        EXPECT_EQ(login.status, 0) << c.name << ": " << login.message;
        EXPECT_EQ(session.GetEncryptionMode(), c.mode) << c.name;
        EXPECT_EQ(Logins(server), 1u) << c.name;
    }
}

TEST(ProxyTunnel, RealProxiesRefuseAndTheConnectSaysWhy) {
    struct Case {
        const char* name;
        std::unique_ptr<RunningProxy> (*start)();
        Tunnel tunnel;
        std::string host;
        bool serverPort;  // false: a port where nothing listens
        int status;
        std::string text;
    };
    const std::string wrongPassword = "Wr0ng-Secret";
    const std::string unresolvable = "no-such-host.invalid";
    const std::vector<Case> cases = {
        {"microsocks, wrong password",
         [] { return RunningProxy::Microsocks("tunnel-user", "Pa55:w0rd"); },
         {kProxySocks5, 0, true, "tunnel-user", wrongPassword},
         "127.0.0.1",
         true,
         kStatusProxyAuthFailed,
         "Proxy server authentication failed"},
        {"microsocks, no credentials offered",
         [] { return RunningProxy::Microsocks("tunnel-user", "Pa55:w0rd"); },
         {kProxySocks5, 0, false, "tunnel-user", wrongPassword},
         "127.0.0.1",
         true,
         kStatusProxyAuthFailed,
         "Proxy server authentication failed"},
        {"tinyproxy, wrong password",
         [] { return RunningProxy::Tinyproxy("proxyuser", "s3cret-Pw"); },
         {kProxyHttp, 0, false, "proxyuser", wrongPassword},
         "127.0.0.1",
         true,
         kStatusProxyErrorReply,
         "Error response from proxy server"},
        {"dante, SOCKS4 to a closed port",
         [] { return RunningProxy::Dante(); },
         {kProxySocks4},
         "127.0.0.1",
         false,
         kStatusProxyErrorReply,
         "Error response from proxy server"},
        {"dante, SOCKS5 to a closed port",
         [] { return RunningProxy::Dante(); },
         {kProxySocks5},
         "127.0.0.1",
         false,
         kStatusProxyErrorReply,
         "Error response from proxy server"},
        {"dante, SOCKS4 to an unknown name",
         [] { return RunningProxy::Dante(); },
         {kProxySocks4},
         unresolvable,
         true,
         kStatusProxyTargetUnreachable,
         "Connected to proxy server successfully. But failed to connect to remote server " +
             unresolvable + ":{PORT}."},
        {"dante, SOCKS5 to an unknown name",
         [] { return RunningProxy::Dante(); },
         {kProxySocks5},
         unresolvable,
         true,
         kStatusProxyTargetUnreachable,
         "Connected to proxy server successfully. But failed to connect to remote server " +
             unresolvable + ":{PORT}."},
    };
    TestServer server;
    const int closedPort = test::FreeLoopbackPort();
    for (const Case& c : cases) {
        const std::unique_ptr<RunningProxy> proxy = c.start();
        Tunnel tunnel = c.tunnel;
        tunnel.port = proxy->Port();
        const int port = c.serverPort ? server.Port() : closedPort;
        Connection connection;
        const RequestResult result = connection.Connect(c.host, port, tunnel);
        std::string text = c.text;
        if (const std::size_t at = text.find("{PORT}"); at != std::string::npos) {
            text.replace(at, 6, std::to_string(port));
        }
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.message;
        EXPECT_EQ(result.message, text) << c.name;
        EXPECT_FALSE(connection.channel.IsOpen()) << c.name;
        EXPECT_EQ(result.message.find(wrongPassword), std::string::npos) << c.name;
    }
}

// Odd proxies, scripted byte for byte. "{SERVER}" in a script is the test server's
// address; a row whose status is 0 reaches the server through the tunnel and shakes hands,
// which also shows that the tunnel left no byte of the proxy's reply unread.
TEST(ProxyTunnel, ScriptedProxiesGiveTheirStatuses) {
    struct Case {
        const char* name;
        Tunnel tunnel;
        std::string connections;  // the script's list of connections, as JSON
        int status;
        std::string text;
        // Texts the proxy's log must hold (one line each), and how many connections it saw.
        std::vector<std::string> logged = {};
        std::size_t accepts = 1;
        std::string host = "127.0.0.1";
    };
    const std::string error = "Error response from proxy server";
    const std::string authFailed = "Proxy server authentication failed";
    const std::string proxyError = "Error connecting to proxy server";
    const std::string socks4Granted = R"([[{"recv": 9}, {"send_hex": "ff5affffffffffff"},)"
                                      R"( {"tunnel": "{SERVER}"}]])";
    // Version 5, succeeded, IPv4 bound address 127.0.0.1:8080.
    const std::string ipv4Bound = "050000017f0000011f90";
    auto socks5 = [](const std::string& greetingReply, const std::string& connectReply,
                     bool tunnel) {
        return R"([[{"recv": 3}, {"send_hex": ")" + greetingReply +
               R"("}, {"recv": 10}, {"send_hex": ")" + connectReply + "\"}" +
               (tunnel ? R"(, {"tunnel": "{SERVER}"})" : "") + "]]";
    };
    auto http = [](const std::string& reply) {
        return R"([[{"recv_header": true}, {"send": )" + test::JsonString(reply) + "}]]";
    };
    const std::string probe407 = R"({"recv_header": true}, {"send": )";
    const std::string long200 =
        "HTTP/1.1 200 Connection established\r\nX-Padding: " + std::string(2100, 'a') + "\r\n\r\n";
    const std::string longUser(800, 'u');

    const std::vector<Case> cases = {
        // SOCKS4: only the second reply byte counts.
        {"SOCKS4 request refused (91)",
         {kProxySocks4},
         R"([[{"recv": 9}, {"send_hex": "005b000000000000"}]])",
         kStatusProxyErrorReply,
         error,
         {"\"hex\": \"0401{PORTHEX}7f00000100\""}},
        {"SOCKS4 granted, other reply bytes ignored",
         {kProxySocks4},
         socks4Granted,
         0,
         kConnected,
         {"\"event\": \"tunnel\""}},
        // SOCKS5 greeting and method choice.
        {"SOCKS5 offering credentials, proxy picks no authentication",
         {kProxySocks5, 0, true, "user", "never-sent"},
         R"([[{"recv": 4}, {"send_hex": "0500"}, {"recv": 10}, {"send_hex": ")" + ipv4Bound +
             R"("}, {"tunnel": "{SERVER}"}]])",
         0,
         kConnected,
         {"\"hex\": \"05020002\"", "\"hex\": \"050100017f000001{PORTHEX}\""}},
        {"SOCKS5 offering credentials, no acceptable method",
         {kProxySocks5, 0, true, "user", "Pw-8-unlisted"},
         R"([[{"recv": 4}, {"send_hex": "05ff"}]])",
         kStatusProxyAuthFailed,
         authFailed},
        {"SOCKS5 without credentials, answer of version 4",
         {kProxySocks5},
         R"([[{"recv": 3}, {"send_hex": "0400"}]])",
         kStatusProxyAuthFailed,
         authFailed},
        {"SOCKS5 offering credentials, answer of version 4",
         {kProxySocks5, 0, true, "u", "Pw-7-unlisted"},
         R"([[{"recv": 4}, {"send_hex": "0402"}]])",
         kStatusProxyErrorReply,
         error},
        {"SOCKS5 credentials refused",
         {kProxySocks5, 0, true, "alice", "Secret-1"},
         R"([[{"recv": 4}, {"send_hex": "0502"}, {"recv": 16}, {"send_hex": "0101"}]])",
         kStatusProxyAuthFailed,
         authFailed,
         {"\"hex\": \"0105616c696365085365637265742d31\""}},
        {"SOCKS5 user name longer than a length byte",
         {kProxySocks5, 0, true, longUser, "Pw-8-unlisted"},
         R"([[{"recv": 4}, {"send_hex": "0502"}, {"recv": 1}]])",
         kStatusProxyAuthFailed,
         authFailed},
        {"SOCKS5 connection refused by the proxy (5)",
         {kProxySocks5},
         socks5("0500", "05050001000000000000", false),
         kStatusProxyErrorReply,
         error},
        {"SOCKS5 bound address given as a name",
         {kProxySocks5},
         socks5("0500",
                "0500000309"
                "6c6f63616c686f7374"
                "1f90",
                true),
         0,
         kConnected},
        {"SOCKS5 bound address in IPv6",
         {kProxySocks5},
         socks5("0500",
                "05000004"
                "00000000000000000000000000000001"
                "1f90",
                true),
         0,
         kConnected},
        {"SOCKS5 unknown name, resolved after the greeting",
         {kProxySocks5},
         R"([[{"recv": 3}, {"send_hex": "0500"}, {"recv": 10}]])",
         kStatusProxyTargetUnreachable,
         "Connected to proxy server successfully. But failed to connect to remote server "
         "no-such-host.invalid:{PORT}.",
         {"\"hex\": \"050100\""},
         1,
         "no-such-host.invalid"},
        // HTTP replies.
        {"HTTP reply without a status line",
         {kProxyHttp},
         http("Hello there\r\n\r\n"),
         kStatusProxyErrorReply,
         error,
         {"CONNECT 127.0.0.1:{PORT} HTTP/1.0\\r\\n\\r\\n"}},
        {"HTTP 403",
         {kProxyHttp},
         http("HTTP/1.1 403 Forbidden\r\n\r\n"),
         kStatusProxyErrorReply,
         error},
        {"HTTP header past the reply buffer",
         {kProxyHttp},
         http(long200),
         kStatusProxyErrorReply,
         error},
        {"HTTP status line in lower case",
         {kProxyHttp},
         R"([[{"recv_header": true}, {"send": "http/1.1 200 connection established\r\n\r\n"},)"
         R"( {"tunnel": "{SERVER}"}]])",
         0,
         kConnected},
        {"HTTP proxy closes without a reply",
         {kProxyHttp},
         R"([[{"recv_header": true}]])",
         kStatusSocketClosed,
         proxyError},
        {"HTTP host name that would end the request line",
         {kProxyHttp},
         R"([[{"recv_header": true}]])",
         kStatusProxyTargetUnreachable,
         "Connected to proxy server successfully. But failed to connect to remote server "
         "bad\r\nX-Injected: 1:{PORT}.",
         {},
         1,
         "bad\r\nX-Injected: 1"},
        // HTTP authentication schemes.
        {"407 offering Basic and NTLM is answered with Basic",
         {kProxyHttp, 0, false, "proxy user", "Pa55:word"},
         "[[" + probe407 +
             R"("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n)"
             R"(Proxy-Authenticate: Basic realm=\"corp\"\r\nContent-Length: 0\r\n\r\n"}],)"
             R"( [{"recv_header": true}, {"send": "HTTP/1.0 200 OK\r\n\r\n"},)"
             R"( {"tunnel": "{SERVER}"}]])",
         0,
         kConnected,
         {"Proxy-Authorization: Basic cHJveHkgdXNlcjpQYTU1OndvcmQ="},
         2},
        {"407 naming no scheme is answered with Basic, empty credentials included",
         {kProxyHttp},
         "[[" + probe407 +
             R"("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"}],)"
             R"( [{"recv_header": true}, {"send": "HTTP/1.0 200 OK\r\n\r\n"},)"
             R"( {"tunnel": "{SERVER}"}]])",
         0,
         kConnected,
         {"Proxy-Authorization: Basic Og==\\r\\n"},
         2},
        {"407 naming only Negotiate",
         {kProxyHttp, 0, false, "u", "Pw-7-unlisted"},
         "[[" + probe407 +
             R"("HTTP/1.1 407 Proxy Authentication Required\r\n)"
             R"(Proxy-Authenticate: Negotiate\r\n\r\n"}], []])",
         kStatusProxyAuthUnsupported,
         proxyError,
         {},
         2},
        {"Basic refused",
         {kProxyHttp, 0, false, "u", "Wr0ng-Pw-9"},
         "[[" + probe407 +
             R"("HTTP/1.1 407 Proxy Authentication Required\r\n)"
             R"(Proxy-Authenticate: Basic realm=\"x\"\r\n\r\n"}],)"
             R"( [{"recv_header": true}, {"send": "HTTP/1.1 407 Proxy Authentication )"
             R"(Required\r\n\r\n"}]])",
         kStatusProxyErrorReply,
         error,
         {},
         2},
        {"Basic credentials too long to send",
         {kProxyHttp, 0, false, longUser, "Pw-8-unlisted"},
         "[[" + probe407 + R"("HTTP/1.1 407 Denied\r\n\r\n"}], [{"recv_header": true}]])",
         kStatusProxyAuthFailed,
         authFailed,
         {},
         2},
        {"NTLM: no challenge in the reply to the negotiate message",
         {kProxyHttp, 0, false, "User", "Password"},
         "[[" + probe407 +
             R"("HTTP/1.1 407 Denied\r\nProxy-Authenticate: NTLM\r\n\r\n"}],)"
             R"( [{"recv_header": true}, {"send": "HTTP/1.1 407 Denied\r\n)"
             R"(Proxy-Authenticate: NTLM\r\n\r\n"}]])",
         kStatusProxyAuthFailed,
         authFailed,
         {"Proxy-Authorization: NTLM TlRMTVNTUAABAAAAA7IAAAAAAAAAAAAAAAAAAAAAAAA=\\r\\n"},
         2},
        {"NTLM: challenge message too short",
         {kProxyHttp, 0, false, "User", "Password"},
         "[[" + probe407 +
             R"("HTTP/1.1 407 Denied\r\nProxy-Authenticate: NTLM\r\n\r\n"}],)"
             R"( [{"recv_header": true}, {"send": "HTTP/1.1 407 Denied\r\n)"
             R"(Proxy-Authenticate: NTLM TlRMTVNTUAACAAAAAAAAAAAAAAAAAAAA\r\n\r\n"}]])",
         kStatusProxyAuthFailed,
         authFailed,
         {},
         2},
        {"NTLM: challenge that is not base64",
         {kProxyHttp, 0, false, "User", "Password"},
         "[[" + probe407 +
             R"("HTTP/1.1 407 Denied\r\nProxy-Authenticate: NTLM\r\n\r\n"}],)"
             R"( [{"recv_header": true}, {"send": "HTTP/1.1 407 Denied\r\n)"
             R"(Proxy-Authenticate: NTLM !!not*base64!!\r\n\r\n"}]])",
         kStatusProxyAuthFailed,
         authFailed,
         {},
         2},
        // Type 4 is no proxy kind, but the proxy is connected first.
        {"unknown proxy type", {4}, "[]", kStatusProxyUnknownType, proxyError},
    };

    TestServer server;
    for (const Case& c : cases) {
        auto fill = [&](std::string text) {
            text = WithServer(std::move(text), server.Port());
            for (const auto& [name, value] :
                 {std::pair<std::string, std::string>{"{PORTHEX}", PortHex(server.Port())},
                  {"{PORT}", std::to_string(server.Port())}}) {
                for (std::size_t at = text.find(name); at != std::string::npos;
                     at = text.find(name, at + value.size())) {
                    text.replace(at, name.size(), value);
                }
            }
            return text;
        };
        const std::unique_ptr<RunningProxy> proxy =
            RunningProxy::Scripted(ScriptOf(fill(c.connections)));
        Tunnel tunnel = c.tunnel;
        tunnel.port = proxy->Port();
        Connection connection;
        const RequestResult result = connection.Connect(c.host, server.Port(), tunnel);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.message;
        EXPECT_EQ(result.message, fill(c.text)) << c.name;
        EXPECT_EQ(connection.channel.IsOpen(), c.status == 0) << c.name;
        if (!tunnel.password.empty()) {
            EXPECT_EQ(result.message.find(tunnel.password), std::string::npos) << c.name;
        }
        for (const std::string& logged : c.logged) {
            EXPECT_EQ(proxy->FindLogLines({fill(logged)}).size(), 1u)
                << c.name << ": the proxy's log lacks " << fill(logged);
        }
        // The proxy logs each accept before it serves the connection; wait for the last.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (proxy->FindLogLines({"\"event\": \"accept\""}).size() < c.accepts &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(proxy->FindLogLines({"\"event\": \"accept\""}).size(), c.accepts) << c.name;
    }
}

TEST(ProxyTunnel, AProxyThatIsNotThereIsNamedInTheMessage) {
    const int port = test::FreeLoopbackPort();
    const std::pair<int, std::string> kinds[] = {
        {kProxySocks4, "SOCKS4"}, {kProxySocks5, "SOCKS5"}, {kProxyHttp, "HTTP"}};
    for (const auto& [type, name] : kinds) {
        Connection connection;
        const RequestResult result = connection.Connect("127.0.0.1", 1, {type, port});
        EXPECT_EQ(result.status, kStatusProxyUnreachable) << name;
        EXPECT_EQ(result.message, "Error connecting to " + name + " proxy server 127.0.0.1:" +
                                      std::to_string(port) + " (Connection refused)");
        EXPECT_FALSE(connection.channel.IsOpen());
    }
}

TEST(ProxyTunnel, CancelEndsAWaitOnASilentProxy) {
    const std::unique_ptr<RunningProxy> proxy =
        RunningProxy::Scripted(ScriptOf(R"([[{"recv_header": true}, {"sleep": 20}]])"));
    Connection connection;
    std::thread canceller([&connection] {
        std::this_thread::sleep_for(300ms);
        connection.cancel.RequestCancel();
    });
    const auto started = std::chrono::steady_clock::now();
    const RequestResult result = connection.Connect("127.0.0.1", 1, {kProxyHttp, proxy->Port()});
    canceller.join();
    EXPECT_EQ(result.status, kStatusSocketCanceled);
    EXPECT_EQ(result.message, "Canceled");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// A 407 carrying the NTLM challenge, with a body that must be skipped: it holds a blank
// line and a status line of its own.
std::string NtlmProxyScript() {
    return R"({"kind": "http-auth", "offers": ["NTLM"],)"
           R"( "body": "<html>\r\n\r\nHTTP/1.1 200 not a reply</html>",)"
           R"( "ntlm": {"challenge": "0123456789abcdef", "user": "User",)"
           R"( "lm": "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13",)"
           R"( "nt": "67c43011f30298a2ad35ece64f16331c44bdbed927841f94"}})";
}

TEST(ProxyTunnel, NtlmLetsTheSessionAndFiveTransferConnectionsThrough) {
    TestServer server;
    const std::unique_ptr<RunningProxy> proxy = RunningProxy::Scripted(NtlmProxyScript());
    const Tunnel tunnel{kProxyHttp, proxy->Port(), false, "User", "Password"};
    CQSTClientSession session;
    const test::LoginOutcome login = LoginThrough(session, server, tunnel);
    ASSERT_EQ(login.status, 0) << login.message;
    EXPECT_EQ(Logins(server), 1u);

    // Transfer connections authenticate on their own threads, all at once.
    CConnectionInfo info;
    session.GetConnectionInfo(info);
    constexpr int kThreads = 5;
    std::vector<std::unique_ptr<CTransferSlot>> slots;
    std::vector<CTransferThreadParams> params(kThreads);
    std::vector<int> statuses(kThreads, -1);
    std::vector<std::string> texts(kThreads);
    std::vector<std::thread> threads;
    test::TempDir temp;
    for (int i = 0; i < kThreads; ++i) {
        slots.push_back(std::make_unique<CTransferSlot>());
        params[i].slot = slots.back().get();
        params[i].connection = info;
        params[i].tempFolder = temp.Path();
    }
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            int mode = -1;
            statuses[i] = ConnectTransferSocket(params[i], mode, texts[i]);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(statuses[i], 0) << "transfer connection " << i << ": " << texts[i];
        EXPECT_TRUE(slots[i]->socket.IsOpen());
    }
    EXPECT_EQ(proxy->FindLogLines({"\"event\": \"ntlm\"", "\"accepted\": true"}).size(),
              1u + kThreads);
}

TEST(ProxyTunnel, NtlmWithAWrongPasswordIsAnErrorReply) {
    TestServer server;
    const std::unique_ptr<RunningProxy> proxy = RunningProxy::Scripted(NtlmProxyScript());
    const Tunnel tunnel{kProxyHttp, proxy->Port(), false, "User", "Passw0rd"};
    Connection connection;
    const RequestResult result = connection.Connect("127.0.0.1", server.Port(), tunnel);
    EXPECT_EQ(result.status, kStatusProxyErrorReply);
    EXPECT_EQ(result.message, "Error response from proxy server");
    EXPECT_EQ(proxy->FindLogLines({"\"event\": \"ntlm\"", "\"accepted\": false"}).size(), 1u);
}

// A transfer connection reports a proxy failure outside the named ones as 11310; the named
// ones come through as the session's connection reports them.
TEST(ProxyTunnel, TransferConnectionsReportOtherProxyFailuresAs11310) {
    struct Case {
        const char* name;
        int type;
        std::string connections;
        int sessionStatus;
        int transferStatus;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"only Negotiate offered", kProxyHttp,
         R"([[{"recv_header": true}, {"send": "HTTP/1.1 407 Denied\r\n)"
         R"(Proxy-Authenticate: Negotiate\r\n\r\n"}], []])",
         kStatusProxyAuthUnsupported, kStatusTransferProxyFailed,
         "Error connecting to proxy server"},
        {"proxy closes the connection", kProxySocks5, R"([[{"recv": 3}]])", kStatusSocketClosed,
         kStatusTransferProxyFailed, "Error connecting to proxy server"},
        {"SOCKS4 refusal", kProxySocks4, R"([[{"recv": 9}, {"send_hex": "005c000000000000"}]])",
         kStatusProxyErrorReply, kStatusProxyErrorReply, "Error response from proxy server"},
    };
    for (const Case& c : cases) {
        for (const bool transfer : {false, true}) {
            const std::unique_ptr<RunningProxy> proxy =
                RunningProxy::Scripted(ScriptOf(c.connections));
            RequestResult result;
            if (transfer) {
                CTransferSlot slot;
                CTransferThreadParams params;
                params.slot = &slot;
                params.connection.host = "127.0.0.1";
                params.connection.port = 1;
                params.connection.proxyType = c.type;
                params.connection.proxyHost = "127.0.0.1";
                params.connection.proxyPort = proxy->Port();
                int mode = -1;
                result.status = ConnectTransferSocket(params, mode, result.message);
                EXPECT_FALSE(slot.socket.IsOpen()) << c.name;
            } else {
                Connection connection;
                result = connection.Connect("127.0.0.1", 1, {c.type, proxy->Port()});
            }
            EXPECT_EQ(result.status, transfer ? c.transferStatus : c.sessionStatus)
                << c.name << (transfer ? ", transfer connection" : ", session");
            EXPECT_EQ(result.message, c.text) << c.name;
        }
    }
}

TEST(ProxyTunnel, StatusLinesAndSchemes) {
    struct StatusCase {
        const char* reply;
        int code;
    };
    const StatusCase statuses[] = {
        {"HTTP/1.0 200 Connection established\r\n\r\n", 200},
        {"http/1.1 407\r\n\r\n", 407},
        {"HTTP/1.1 200\r\n\r\n", 200},
        {"HTTP/1.1 2000 Too long\r\n\r\n", -1},
        {"HTTP/1.1  200 extra space\r\n\r\n", -1},
        {"HTTP/1 200 no minor version\r\n\r\n", -1},
        {"X-Status: HTTP/1.1 200\r\n\r\n", -1},
        {"", -1},
    };
    for (const StatusCase& c : statuses) {
        EXPECT_EQ(CProxyConnector::HttpStatusCode(c.reply), c.code) << c.reply;
    }

    struct SchemeCase {
        const char* fields;
        int scheme;
    };
    const SchemeCase schemes[] = {
        {"Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Basic realm=\"a\"\r\n", 2},
        {"proxy-authenticate:ntlm\r\n", 3},
        {"Proxy-Authenticate: Negotiate\r\n", 0},
        {"Proxy-Authenticate: Basicish\r\n", 0},
        {"X-Note: Proxy-Authenticate: Basic\r\n", 1},
        {"", 1},
    };
    for (const SchemeCase& c : schemes) {
        const std::string reply = std::string("HTTP/1.1 407 Denied\r\n") + c.fields + "\r\n";
        EXPECT_EQ(CProxyConnector::ParseProxyAuthScheme(reply), c.scheme) << c.fields;
    }
}

}  // namespace
}  // namespace qst
