#pragma once

// Proxy tunnels: a client behind a firewall reaches the server through a SOCKS4, SOCKS5 or
// HTTP CONNECT proxy. The tunnel connects the socket to the proxy, asks the proxy to
// connect it on to the server, and from then on the socket carries the server's bytes as if
// it were connected directly: the server handshake, and TLS in the SSL mode, run over it.
//
// Sources: the SOCKS4 protocol description (CONNECT with an empty user id); RFC 1928 (SOCKS
// version 5) with RFC 1929 (its user name/password method); RFC 7230, 7231 and 7235 for the
// HTTP CONNECT exchange and proxy authentication, RFC 7617 for Basic; MS-NLMP for NTLM
// (see Ntlm.h).
//
// The HTTP path first sends a CONNECT without credentials. When the proxy asks for
// authentication (407), it opens a new connection and answers the scheme the 407 names:
// Basic when Basic is offered at all (also when NTLM is offered beside it, and when no
// scheme is named), else NTLM, whose two requests share one keep-alive connection.
//
// Things worth knowing:
// - Hosts are IPv4. For SOCKS the server's name is resolved here, after the SOCKS5
//   greeting; for HTTP it goes to the proxy as text.
// - A reply header is read one byte at a time up to its blank line, so no byte of the
//   tunnel is taken from the socket. Headers longer than kHttpHeaderLimit are refused; the
//   body of the 407 that carries the NTLM challenge is skipped by its Content-Length
//   before the connection is used again.
// - A reply counts by its status line (any case): 200 opens the tunnel, 407 asks for
//   credentials, anything else is an error reply.
// - The SOCKS5 reply is read as long as its address type says, so no stray byte of a
//   domain or IPv6 bound address reaches the server handshake.
// - The proxy password never goes into a message or a log.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/net/Ntlm.h"
#include "client/net/SocketChannel.h"

namespace qst {

// Schemes a 407 reply can name, as ParseProxyAuthScheme reports them.
inline constexpr int kProxySchemeOther = 0;
inline constexpr int kProxySchemeNone = 1;
inline constexpr int kProxySchemeBasic = 2;
inline constexpr int kProxySchemeNtlm = 3;

// Longest reply header read from an HTTP proxy, its blank line included.
inline constexpr std::size_t kHttpHeaderLimit = 2048;
// Longest user name and password of the SOCKS5 user name/password method.
inline constexpr std::size_t kSocks5CredentialLimit = 255;
// Longest base64 form of Basic credentials.
inline constexpr std::size_t kBasicCredentialsLimit = 1024;
// Longest 407 body skipped on the NTLM connection.
inline constexpr std::size_t kSkippedBodyLimit = 65536;

// Where one tunnel goes and how it authenticates.
struct ProxyRoute {
    int proxyType = 0;  // kProxySocks4, kProxySocks5 or kProxyHttp
    std::string proxyHost;
    std::uint16_t proxyPort = 0;
    std::string serverHost;
    std::uint16_t serverPort = 0;
    // SOCKS5 only: also offer the user name/password method.
    bool useAuthentication = false;
    std::string user;
    std::string password;
};

// The name of a proxy type in messages: "SOCKS4", "SOCKS5", "HTTP", or empty.
const char* ProxyTypeName(int proxyType);

// One tunnel negotiation. Construct one on the stack for each connect and call
// ConnectThroughProxy once; the object holds that call's state and nothing outlives it.
//
// Results: 0 with the socket connected and the tunnel open; 11303 the proxy could not be
// reached (cancellation included); 11304 authentication refused or impossible (SOCKS5
// method or credentials refused, credentials too long, NTLM challenge missing or bad);
// 11305 the server's name cannot be resolved, or is unfit for a request line; 11306 the
// proxy refused or answered something unexpected; 11308 the 407 names only schemes other
// than Basic and NTLM; 11309 unknown proxy type; 2 out of memory; otherwise the socket
// channel's own status (11001, 11002, 11003). On failure the socket may still be open.
class CProxyConnector {
public:
    CProxyConnector() = default;
    virtual ~CProxyConnector() = default;
    CProxyConnector(const CProxyConnector&) = delete;
    CProxyConnector& operator=(const CProxyConnector&) = delete;

    [[nodiscard]] int ConnectThroughProxy(CSocketChannel& socket, const ProxyRoute& route);

    // Receives a reply header up to and including its blank line. 11306 when none ends
    // within kHttpHeaderLimit bytes; the socket's status when receiving fails.
    [[nodiscard]] static int ReadHttpHeader(CSocketChannel& socket, std::string& reply);
    // The scheme the 407 reply asks for: Basic when any Proxy-Authenticate field offers
    // it, else NTLM when one offers that, else kProxySchemeOther when the field is there,
    // else kProxySchemeNone.
    static int ParseProxyAuthScheme(std::string_view reply);
    // The status code of the reply's status line ("HTTP/x.y NNN", any case), or -1.
    static int HttpStatusCode(std::string_view reply);

private:
    // The steps of a negotiation; each handler does its exchange and names the next step.
    enum class State {
        connectingToProxy,
        socks4Request,
        socks5Greeting,
        socks5Credentials,
        socks5Request,
        httpProbe,
        httpReconnect,
        httpBasic,
        httpNtlmNegotiate,
        httpNtlmAuthenticate,
        open,
        failed,
    };

    State Step(State state);
    State Fail(int status);
    State ConnectToProxy();
    State Socks4Connect();
    State Socks5Greeting();
    State Socks5Credentials();
    State Socks5Connect();
    State HttpProxyProbeAuthScheme();
    State HttpReconnect();
    State HttpProxyAuthenticate();
    State HttpProxyConnectBasic();
    State HttpProxyConnectNtlmNegotiate();
    State HttpProxyConnectNtlmAuthenticate();
    // The server's IPv4 address in network byte order; false when it cannot be resolved.
    [[nodiscard]] bool ResolveServer(std::uint8_t address[4]) const;
    // Sends a CONNECT request (its text built by the caller) and reads the reply header.
    [[nodiscard]] int Exchange(const std::string& request, std::string& reply);

    CSocketChannel* m_socket = nullptr;
    const ProxyRoute* m_route = nullptr;
    int m_status = 0;
    int m_scheme = kProxySchemeNone;
    NtlmChallenge m_challenge{};
};

}  // namespace qst
