/*
 * Opens a connection to a server through a SOCKS4, SOCKS5 or HTTP proxy, so that after success the
 * socket carries the server's own bytes. ConnectThroughProxy runs a state machine: Step calls the
 * handler of the current state, and the handler talks to the proxy and returns the next state or
 * Fail with a status. The HTTP path first asks without credentials and, on a 407, reconnects and
 * logs in with Basic or with the two rounds of NTLM. Socket, route, scheme and NTLM challenge are
 * members shared by the handlers, so an object serves one call at a time. Replies are read exactly
 * to their end, because a byte too many would be lost to the tunnel and a byte too few would be
 * taken for server data.
 */
#include "client/net/ProxyConnector.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "client/foundation/Base64Coder.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/RequestRecords.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

// SOCKS4: request version, command, port, address, empty user id; the reply's second byte
// says whether the request was granted.
constexpr std::uint8_t kSocks4Version = 4;
constexpr std::uint8_t kSocksCommandConnect = 1;
constexpr std::uint8_t kSocks4Granted = 90;
constexpr std::size_t kSocks4ReplySize = 8;

// SOCKS5 (RFC 1928) and its user name/password method (RFC 1929).
constexpr std::uint8_t kSocks5Version = 5;
constexpr std::uint8_t kSocks5MethodNone = 0;
constexpr std::uint8_t kSocks5MethodUserPassword = 2;
constexpr std::uint8_t kSocks5UserPasswordVersion = 1;
constexpr std::uint8_t kSocks5UserPasswordAccepted = 0;
constexpr std::uint8_t kSocks5Succeeded = 0;
constexpr std::uint8_t kSocks5Reserved = 0;
constexpr std::uint8_t kSocks5AddressIpv4 = 1;
constexpr std::uint8_t kSocks5AddressDomain = 3;
constexpr std::uint8_t kSocks5AddressIpv6 = 4;
// Version, reply code, reserved byte and address type: the part of the reply whose size is fixed.
// The type decides how much follows.
constexpr std::size_t kSocks5ReplyHeadSize = 4;
constexpr std::size_t kPortSize = 2;

constexpr int kHttpOk = 200;
constexpr int kHttpProxyAuthenticationRequired = 407;
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kProxyAuthenticate = "Proxy-Authenticate";
constexpr std::string_view kContentLength = "Content-Length";
// A host name longer than DNS allows cannot be meant, and keeps every request well inside
// the reply buffer's size.
constexpr std::size_t kHostNameLimit = 255;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The result is a view into the same text, so it is valid only as long as that text. Text of
// blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Calls visit with the value of every header field of that name (any case), in order,
// until visit returns false. The status line is not a field.
template <typename Visit>
void ForEachField(std::string_view reply, std::string_view name, Visit visit) {
    // Starting at the first line end is what skips the status line.
    std::size_t start = reply.find(kLineEnd);
    while (start != std::string_view::npos) {
        start += kLineEnd.size();
        const std::size_t end = reply.find(kLineEnd, start);
        // A line without its line end is incomplete and is not visited.
        if (end == std::string_view::npos) {
            return;
        }
        const std::string_view line = reply.substr(start, end - start);
        const std::size_t colon = line.find(':');
        // The name must fill everything before the colon. The blank line that ends the header has
        // no colon and is passed over.
        if (colon != std::string_view::npos &&
            platform::EqualsNoCaseAscii(line.substr(0, colon), name) &&
            !visit(Trim(line.substr(colon + 1)))) {
            return;
        }
        // end stands on the line end itself; the next round steps over it, just as the first round
        // did after the status line.
        start = end;
    }
}

// The scheme of a challenge ("NTLM" in "NTLM TlRMTVNT...") and what follows it.
std::string_view SchemeOf(std::string_view challenge) {
    // With no separator find_first_of gives npos and the whole text is the scheme, so a bare
    // "NTLM" works too.
    return challenge.substr(0, challenge.find_first_of(" \t,"));
}

// Empty for a bare "NTLM", which only offers the scheme; "NTLM abc" gives "abc". The NTLM step
// relies on this to tell an offer from a real challenge.
std::string_view ParameterOf(std::string_view challenge) {
    const std::size_t end = challenge.find_first_of(" \t");
    return end == std::string_view::npos ? std::string_view{} : Trim(challenge.substr(end));
}

// Whether the text can stand in a request line as it is: no white space or control
// character that could end the line or add a header.
bool FitsRequestLine(std::string_view host) {
    if (host.empty() || host.size() > kHostNameLimit) {
        return false;
    }
    for (const char c : host) {
        // Where char is signed, a byte such as 0xC3 would be -61 and fall under the 0x20 test; as
        // unsigned it is 195 and passes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The results are string literals: they live as long as the program and the caller must not free
// them. An unknown type still gives a non-null pointer.
const char* ProxyTypeName(int proxyType) {
    switch (proxyType) {
        case kProxySocks4:
            return "SOCKS4";
        case kProxySocks5:
            return "SOCKS5";
        case kProxyHttp:
            return "HTTP";
        default:
            return "";
    }
}

// The first connect uses the socket as the caller hands it over; only HttpReconnect creates one
// anew. On failure the socket is not closed here, so that is left to the caller.
int CProxyConnector::ConnectThroughProxy(CSocketChannel& socket, const ProxyRoute& route) {
    m_socket = &socket;
    m_route = &route;
    // Everything an earlier call left behind is reset, so a scheme or challenge from another proxy
    // cannot leak into this run.
    m_status = kStatusSuccess;
    m_scheme = kProxySchemeNone;
    m_challenge = {};
    State state = State::connectingToProxy;
    try {
        while (state != State::open && state != State::failed) {
            state = Step(state);
        }
    } catch (const std::bad_alloc&) {
        // The handlers build strings and vectors; running out of memory in any of them ends up
        // here as a status instead of an exception.
        return kStatusOutOfMemory;
    }
    return state == State::open ? kStatusSuccess : m_status;
}

// Runs one handler and hands back its successor state. The two end states are returned unchanged,
// though the loop stops before passing them in.
CProxyConnector::State CProxyConnector::Step(State state) {
    switch (state) {
        case State::connectingToProxy:
            return ConnectToProxy();
        case State::socks4Request:
            return Socks4Connect();
        case State::socks5Greeting:
            return Socks5Greeting();
        case State::socks5Credentials:
            return Socks5Credentials();
        case State::socks5Request:
            return Socks5Connect();
        case State::httpProbe:
            return HttpProxyProbeAuthScheme();
        case State::httpReconnect:
            return HttpReconnect();
        case State::httpBasic:
            return HttpProxyConnectBasic();
        case State::httpNtlmNegotiate:
            return HttpProxyConnectNtlmNegotiate();
        case State::httpNtlmAuthenticate:
            return HttpProxyConnectNtlmAuthenticate();
        case State::open:
        case State::failed:
            break;
    }
    return state;
}

// Lets a handler end with a single return: the status is kept for ConnectThroughProxy, and the
// failed state stops its loop.
CProxyConnector::State CProxyConnector::Fail(int status) {
    m_status = status;
    return State::failed;
}

CProxyConnector::State CProxyConnector::ConnectToProxy() {
    // Whatever stopped it, cancellation included, the proxy was not reached.
    if (m_socket->ConnectWithTimeout(m_route->proxyHost, m_route->proxyPort) != kStatusSuccess) {
        return Fail(kStatusProxyUnreachable);
    }
    // The type is looked at only after the connect, so an unknown type is reported only when the
    // proxy could be reached.
    switch (m_route->proxyType) {
        case kProxySocks4:
            return State::socks4Request;
        case kProxySocks5:
            return State::socks5Greeting;
        case kProxyHttp:
            return State::httpProbe;
        default:
            return Fail(kStatusProxyUnknownType);
    }
}

// Finds the server's IPv4 address on this machine, for the SOCKS requests, which carry four
// address bytes. The HTTP path does not need it, since it sends the name for the proxy to resolve.
bool CProxyConnector::ResolveServer(std::uint8_t address[4]) const {
    in_addr found{};
    if (inet_pton(AF_INET, m_route->serverHost.c_str(), &found) != 1) {
        addrinfo hints{};
        // Only IPv4 results are asked for, which is why the cast to sockaddr_in below holds. A
        // server without an IPv4 address gives false.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* results = nullptr;
        if (getaddrinfo(m_route->serverHost.c_str(), nullptr, &hints, &results) != 0 ||
            results == nullptr) {
            return false;
        }
        // The first result is taken, and copied before the list that holds it is freed.
        found = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr;
        freeaddrinfo(results);
    }
    std::memcpy(address, &found.s_addr, 4);  // already in network order
    return true;
}

// One request and one reply of fixed size. The route's user and password play no part here.
CProxyConnector::State CProxyConnector::Socks4Connect() {
    std::uint8_t address[4];
    if (!ResolveServer(address)) {
        return Fail(kStatusProxyTargetUnreachable);
    }
    const std::uint16_t port = m_route->serverPort;
    // The port goes high byte first: 8080 is 0x1F90 and is sent as 0x1F, 0x90. The closing 0 ends
    // the empty user id; without it the proxy would keep waiting for the rest of the request.
    const std::uint8_t request[9] = {kSocks4Version,
                                     kSocksCommandConnect,
                                     static_cast<std::uint8_t>(port >> 8),
                                     static_cast<std::uint8_t>(port),
                                     address[0],
                                     address[1],
                                     address[2],
                                     address[3],
                                     0};
    if (const int status = m_socket->SendAll(request, sizeof(request)); status != kStatusSuccess) {
        return Fail(status);
    }
    // All eight bytes are read although only the second is examined, so that the next byte on the
    // socket is the server's.
    std::uint8_t reply[kSocks4ReplySize];
    if (const int status = m_socket->RecvAll(reply, sizeof(reply)); status != kStatusSuccess) {
        return Fail(status);
    }
    return reply[1] == kSocks4Granted ? State::open : Fail(kStatusProxyErrorReply);
}

// Agrees on a login method. The second byte of the greeting counts the methods that follow it, so
// it must change together with the list.
CProxyConnector::State CProxyConnector::Socks5Greeting() {
    const bool offerCredentials = m_route->useAuthentication;
    const std::uint8_t withCredentials[4] = {kSocks5Version, 2, kSocks5MethodNone,
                                             kSocks5MethodUserPassword};
    const std::uint8_t withoutCredentials[3] = {kSocks5Version, 1, kSocks5MethodNone};
    const int sent = offerCredentials
                         ? m_socket->SendAll(withCredentials, sizeof(withCredentials))
                         : m_socket->SendAll(withoutCredentials, sizeof(withoutCredentials));
    if (sent != kStatusSuccess) {
        return Fail(sent);
    }
    std::uint8_t reply[2];
    if (const int status = m_socket->RecvAll(reply, sizeof(reply)); status != kStatusSuccess) {
        return Fail(status);
    }
    // Without credentials only "no login" was offered, so any other choice cannot be followed.
    if (!offerCredentials) {
        return reply[0] == kSocks5Version && reply[1] == kSocks5MethodNone
                   ? State::socks5Request
                   : Fail(kStatusProxyAuthFailed);
    }
    if (reply[0] != kSocks5Version) {
        return Fail(kStatusProxyErrorReply);
    }
    // Both methods were offered, so the proxy may waive the login; the credentials step is then
    // skipped and the password is never sent.
    switch (reply[1]) {
        case kSocks5MethodUserPassword:
            return State::socks5Credentials;
        case kSocks5MethodNone:
            return State::socks5Request;
        default:
            return Fail(kStatusProxyAuthFailed);
    }
}

CProxyConnector::State CProxyConnector::Socks5Credentials() {
    const std::string& user = m_route->user;
    const std::string& password = m_route->password;
    // Each length is one byte on the wire; a longer text cannot be sent whole.
    if (user.size() > kSocks5CredentialLimit || password.size() > kSocks5CredentialLimit) {
        return Fail(kStatusProxyAuthFailed);
    }
    std::vector<std::uint8_t> request;
    // The 3 covers the version and the two length bytes. User "abc" with password "de" gives 1, 3,
    // a, b, c, 2, d, e: eight bytes.
    request.reserve(3 + user.size() + password.size());
    request.push_back(kSocks5UserPasswordVersion);
    request.push_back(static_cast<std::uint8_t>(user.size()));
    request.insert(request.end(), user.begin(), user.end());
    request.push_back(static_cast<std::uint8_t>(password.size()));
    request.insert(request.end(), password.begin(), password.end());
    if (const int status = m_socket->SendAll(request.data(), request.size());
        status != kStatusSuccess) {
        return Fail(status);
    }
    std::uint8_t reply[2];
    if (const int status = m_socket->RecvAll(reply, sizeof(reply)); status != kStatusSuccess) {
        return Fail(status);
    }
    return reply[1] == kSocks5UserPasswordAccepted ? State::socks5Request
                                                   : Fail(kStatusProxyAuthFailed);
}

// Asks for the server by IPv4 address, whichever way the greeting and login went. The reply has a
// variable length and is therefore read in two or three pieces.
CProxyConnector::State CProxyConnector::Socks5Connect() {
    std::uint8_t address[4];
    if (!ResolveServer(address)) {
        return Fail(kStatusProxyTargetUnreachable);
    }
    const std::uint16_t port = m_route->serverPort;
    const std::uint8_t request[10] = {kSocks5Version,
                                      kSocksCommandConnect,
                                      kSocks5Reserved,
                                      kSocks5AddressIpv4,
                                      address[0],
                                      address[1],
                                      address[2],
                                      address[3],
                                      static_cast<std::uint8_t>(port >> 8),
                                      static_cast<std::uint8_t>(port)};
    if (const int status = m_socket->SendAll(request, sizeof(request)); status != kStatusSuccess) {
        return Fail(status);
    }
    std::uint8_t head[kSocks5ReplyHeadSize];
    if (const int status = m_socket->RecvAll(head, sizeof(head)); status != kStatusSuccess) {
        return Fail(status);
    }
    if (head[0] != kSocks5Version || head[1] != kSocks5Succeeded) {
        return Fail(kStatusProxyErrorReply);
    }
    // The bound address is not used, but all of it must leave the socket before the
    // server's bytes: its length follows its type.
    std::size_t rest = 0;
    // Sizes with the port included: IPv4 4 + 2 = 6, IPv6 16 + 2 = 18. A domain has its length in a
    // byte of its own, which must be read first.
    switch (head[3]) {
        case kSocks5AddressIpv4:
            rest = 4 + kPortSize;
            break;
        case kSocks5AddressIpv6:
            rest = 16 + kPortSize;
            break;
        case kSocks5AddressDomain: {
            std::uint8_t length = 0;
            if (const int status = m_socket->RecvAll(&length, 1); status != kStatusSuccess) {
                return Fail(status);
            }
            // The sum is made in size_t, so a length of 255 gives 257 and does not wrap at 8 bits.
            rest = length + kPortSize;
            break;
        }
        default:
            // With an unknown address type the end of the reply cannot be found, so the tunnel's
            // start would be unknown as well.
            return Fail(kStatusProxyErrorReply);
    }
    // Sized for the longest case, a domain of 255 bytes and the port, so rest always fits.
    std::array<std::uint8_t, 255 + kPortSize> bound;
    if (const int status = m_socket->RecvAll(bound.data(), rest); status != kStatusSuccess) {
        return Fail(status);
    }
    return State::open;
}

// Sends a request and reads the reply up to its blank line. Success means only that a header
// arrived: the caller must still judge the status code, and a body, if there is one, is still in
// the socket.
int CProxyConnector::Exchange(const std::string& request, std::string& reply) {
    if (const int status = m_socket->SendAll(request.data(), request.size());
        status != kStatusSuccess) {
        return status;
    }
    return ReadHttpHeader(*m_socket, reply);
}

// Tries CONNECT without credentials. A proxy that needs no login answers 200 and the tunnel is
// open at once; a 407 names the schemes to choose from. The later HTTP steps put the same host
// name in their requests and rely on the check made here.
CProxyConnector::State CProxyConnector::HttpProxyProbeAuthScheme() {
    // The name goes into the request line as text; it must not end the line early.
    if (!FitsRequestLine(m_route->serverHost)) {
        return Fail(kStatusProxyTargetUnreachable);
    }
    const std::string target = m_route->serverHost + ":" + std::to_string(m_route->serverPort);
    std::string reply;
    if (const int status = Exchange("CONNECT " + target + " HTTP/1.0\r\n\r\n", reply);
        status != kStatusSuccess) {
        return Fail(status);
    }
    switch (HttpStatusCode(reply)) {
        case kHttpOk:
            return State::open;
        case kHttpProxyAuthenticationRequired:
            m_scheme = ParseProxyAuthScheme(reply);
            return State::httpReconnect;
        default:
            return Fail(kStatusProxyErrorReply);
    }
}

// Also drops whatever body the 407 had, so the login starts on a connection with nothing left to
// read.
CProxyConnector::State CProxyConnector::HttpReconnect() {
    // The probe spoke HTTP/1.0: the proxy may close that connection after its 407.
    m_socket->Close();
    if (const int status = m_socket->Create(true, true); status != kStatusSuccess) {
        return Fail(status);
    }
    if (const int status = m_socket->ConnectWithTimeout(m_route->proxyHost, m_route->proxyPort);
        status != kStatusSuccess) {
        return Fail(status);
    }
    return HttpProxyAuthenticate();
}

// Called by HttpReconnect rather than by Step, once the new connection stands. A 407 that named no
// scheme at all is answered with Basic; one that named only unknown schemes ends the attempt.
CProxyConnector::State CProxyConnector::HttpProxyAuthenticate() {
    switch (m_scheme) {
        case kProxySchemeNone:
        case kProxySchemeBasic:
            return State::httpBasic;
        case kProxySchemeNtlm:
            return State::httpNtlmNegotiate;
        default:
            return Fail(kStatusProxyAuthUnsupported);
    }
}

CProxyConnector::State CProxyConnector::HttpProxyConnectBasic() {
    CBase64Coder coder;
    coder.EncodeString(m_route->user + ":" + m_route->password);
    // The limit applies to the encoded text, which is a third longer than the input: "abc:de" is 6
    // bytes and becomes 8 characters.
    if (coder.GetText().size() > kBasicCredentialsLimit) {
        return Fail(kStatusProxyAuthFailed);
    }
    const std::string target = m_route->serverHost + ":" + std::to_string(m_route->serverPort);
    std::string reply;
    if (const int status =
            Exchange("CONNECT " + target + " HTTP/1.0\r\nProxy-Authorization: Basic " +
                         coder.GetText() + "\r\n\r\n",
                     reply);
        status != kStatusSuccess) {
        return Fail(status);
    }
    // A refused login is an error reply like any other.
    return HttpStatusCode(reply) == kHttpOk ? State::open : Fail(kStatusProxyErrorReply);
}

// First NTLM round: sends the type 1 message, takes the type 2 challenge from the reply into
// m_challenge and leaves the connection ready for the second round. NTLM ties the login to the
// connection, so there must be no reconnect between the rounds.
CProxyConnector::State CProxyConnector::HttpProxyConnectNtlmNegotiate() {
    const auto type1 = BuildNtlmType1Message();
    CBase64Coder coder;
    coder.Encode(type1.data(), type1.size());
    const std::string target = m_route->serverHost + ":" + std::to_string(m_route->serverPort);
    std::string reply;
    if (const int status = Exchange("CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                                        "\r\nProxy-Authorization: NTLM " + coder.GetText() +
                                        "\r\nConnection: Keep-Alive\r\n\r\n",
                                    reply);
        status != kStatusSuccess) {
        return Fail(status);
    }

    // A view into reply, so reply must stay unchanged until the decoding below is done.
    std::string_view encoded;
    // Takes the first NTLM field that carries a message; other schemes and a bare "NTLM" are
    // passed over.
    ForEachField(reply, kProxyAuthenticate, [&encoded](std::string_view value) {
        if (platform::EqualsNoCaseAscii(SchemeOf(value), "NTLM") && !ParameterOf(value).empty()) {
            encoded = ParameterOf(value);
            return false;
        }
        return true;
    });
    // The order matters: the size is checked before decoding, and the parser sees only what was
    // decoded. No challenge, one too long and one that is malformed all count as a failed login.
    if (encoded.empty() || encoded.size() > kNtlmMessageLimit ||
        !coder.Decode(encoded.data(), encoded.size()) ||
        !ParseNtlmType2Message(coder.GetBinary(), m_challenge)) {
        return Fail(kStatusProxyAuthFailed);
    }

    // The connection carries the next request: the 407's body must leave it first.
    std::size_t bodyLength = 0;
    // Stays true when the field is absent; bodyLength is then 0 and nothing is skipped.
    bool lengthValid = true;
    ForEachField(reply, kContentLength, [&](std::string_view value) {
        // At most nine digits keep the value below 1,000,000,000, which unsigned long holds on
        // every platform. With the digit check, stoul therefore cannot throw, which matters
        // because ConnectThroughProxy catches only bad_alloc.
        lengthValid = !value.empty() && value.size() <= 9;
        for (const char c : value) {
            lengthValid = lengthValid && IsDigit(c);
        }
        if (lengthValid) {
            bodyLength = std::stoul(std::string(value));
        }
        // Ends the search, so the first Content-Length field decides.
        return false;
    });
    // The limit bounds how much is read merely to be thrown away.
    if (!lengthValid || bodyLength > kSkippedBodyLimit) {
        return Fail(kStatusProxyErrorReply);
    }
    std::array<std::uint8_t, 1024> discard;
    while (bodyLength > 0) {
        // Never asks for more than the body still holds, as that would wait for bytes that do not
        // come. A body of 2500 bytes, if the limit admits it, goes in pieces of 1024, 1024 and
        // 452.
        const std::size_t piece = std::min(bodyLength, discard.size());
        if (const int status = m_socket->RecvAll(discard.data(), piece); status != kStatusSuccess) {
            return Fail(status);
        }
        bodyLength -= piece;
    }
    return State::httpNtlmAuthenticate;
}

// Second NTLM round: answers the challenge in m_challenge with a type 3 message made from user and
// password. It depends on the negotiate step having filled the challenge and emptied the socket of
// the 407's body.
CProxyConnector::State CProxyConnector::HttpProxyConnectNtlmAuthenticate() {
    std::vector<std::uint8_t> type3;
    if (!BuildNtlmType3Message(m_route->user, m_route->password, m_challenge, type3)) {
        return Fail(kStatusProxyAuthFailed);
    }
    CBase64Coder coder;
    coder.Encode(type3.data(), type3.size());
    if (coder.GetText().size() > kNtlmMessageLimit) {
        return Fail(kStatusProxyAuthFailed);
    }
    const std::string target = m_route->serverHost + ":" + std::to_string(m_route->serverPort);
    std::string reply;
    if (const int status = Exchange("CONNECT " + target + " HTTP/1.0\r\nHost: " + target +
                                        "\r\nProxy-Authorization: NTLM " + coder.GetText() +
                                        "\r\nConnection: Keep-Alive\r\n\r\n",
                                    reply);
        status != kStatusSuccess) {
        return Fail(status);
    }
    return HttpStatusCode(reply) == kHttpOk ? State::open : Fail(kStatusProxyErrorReply);
}

int CProxyConnector::ReadHttpHeader(CSocketChannel& socket, std::string& reply) {
    reply.clear();
    // reply never grows past the limit, so this one allocation is enough.
    reply.reserve(kHttpHeaderLimit);
    // One byte at a time: whatever follows the blank line belongs to the tunnel.
    while (reply.size() < kHttpHeaderLimit) {
        char byte = 0;
        if (const int status = socket.RecvAll(&byte, 1); status != kStatusSuccess) {
            return status;
        }
        reply.push_back(byte);
        // The size test comes first, since with fewer than four bytes the subtraction would wrap
        // around. The blank line stays part of reply, which ForEachField needs to see the last
        // field's line end.
        if (reply.size() >= kHeaderEnd.size() &&
            reply.compare(reply.size() - kHeaderEnd.size(), kHeaderEnd.size(), kHeaderEnd) == 0) {
            return kStatusSuccess;
        }
    }
    // The limit was reached without a blank line. A header whose last byte exactly fills the limit
    // is still accepted above.
    return kStatusProxyErrorReply;
}

// Picks one scheme from all the challenges of a 407. Basic wins over NTLM whatever their order, as
// it needs a single round: fields "NTLM" and "Basic realm=x" give Basic.
int CProxyConnector::ParseProxyAuthScheme(std::string_view reply) {
    bool named = false;
    bool basic = false;
    bool ntlm = false;
    ForEachField(reply, kProxyAuthenticate, [&](std::string_view value) {
        named = true;
        const std::string_view scheme = SchemeOf(value);
        basic = basic || platform::EqualsNoCaseAscii(scheme, "Basic");
        ntlm = ntlm || platform::EqualsNoCaseAscii(scheme, "NTLM");
        return true;
    });
    if (basic) {
        return kProxySchemeBasic;
    }
    if (ntlm) {
        return kProxySchemeNtlm;
    }
    // named separates a 407 offering only unknown schemes, which is refused later, from one
    // without a challenge, which is tried with Basic.
    return named ? kProxySchemeOther : kProxySchemeNone;
}

// Returns -1 for anything that is not a well-formed status line; no caller compares with -1, it
// simply matches none of the expected codes.
int CProxyConnector::HttpStatusCode(std::string_view reply) {
    // "HTTP/" 1*DIGIT "." 1*DIGIT SP 3DIGIT, then a space or the end of the line.
    constexpr std::string_view kName = "http/";
    if (reply.size() < kName.size() ||
        !platform::EqualsNoCaseAscii(reply.substr(0, kName.size()), kName)) {
        return -1;
    }
    // For "HTTP/1.0 407 X" i starts at 5, stands on the dot at 6 and on the space at 8, and the
    // code is read from 9 to 11.
    std::size_t i = kName.size();
    // Moves i past a run of digits and tells whether there was at least one; it shares i with the
    // code around it.
    auto digits = [&reply, &i] {
        const std::size_t start = i;
        while (i < reply.size() && IsDigit(reply[i])) {
            ++i;
        }
        return i > start;
    };
    if (!digits() || i >= reply.size() || reply[i] != '.') {
        return -1;
    }
    ++i;
    if (!digits() || i >= reply.size() || reply[i] != ' ') {
        return -1;
    }
    ++i;
    // Guarantees that the three reads of the loop stay inside the text.
    if (i + 3 > reply.size()) {
        return -1;
    }
    int code = 0;
    for (std::size_t k = i; k < i + 3; ++k) {
        if (!IsDigit(reply[k])) {
            return -1;
        }
        // Builds the number digit by digit: 4, 40, 407.
        code = code * 10 + (reply[k] - '0');
    }
    i += 3;
    // Rejects a longer number: in "2000" the first three digits would otherwise pass as 200.
    if (i < reply.size() && reply[i] != ' ' && reply[i] != '\r') {
        return -1;
    }
    return code;
}

}  // namespace qst
