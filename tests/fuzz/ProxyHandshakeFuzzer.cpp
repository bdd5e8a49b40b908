// Proxy tunnels against a hostile proxy: SOCKS4, SOCKS5 (with and without its user name and
// password method) and HTTP CONNECT (with Basic and NTLM), the proxy on loopback answering
// with the fuzzer's bytes.
//
// Input: the proxy type, a flags byte (bit 0: offer SOCKS5 authentication; bit 1: the
// server's name instead of its address; bit 2: a password marked so that the check below
// can find it), the user name and the password, the number of connections the proxy
// answers (1-3), then the replies: each but the last a 16-bit length and its bytes, the
// last what is left.
//
// Beyond not crashing or hanging: the result is one of the tunnel's statuses, and the
// password shows in no error text.

#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "client/net/ConnectionOptions.h"
#include "client/net/ProxyConnector.h"
#include "tests/fuzz/FuzzNet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    static qst::fuzz::CHostilePeer peer;
    qst::fuzz::CFuzzInput input(data, size);
    const int types[] = {kProxySocks4, kProxySocks5, kProxyHttp};
    ProxyRoute route;
    route.proxyType = types[input.TakeIndex(3)];
    const std::uint8_t flags = input.TakeByte();
    route.useAuthentication = (flags & 1) != 0;
    route.user = input.TakeShortString(64);
    route.password = input.TakeShortString(64);
    // A password that no text of ours can hold by chance, so the check below means it.
    const bool marked = (flags & 4) != 0;
    if (marked) {
        route.password = "\x01pw\x02" + route.password;
    }
    route.proxyHost = "127.0.0.1";
    route.proxyPort = peer.Port();
    route.serverHost = (flags & 2) != 0 ? "localhost" : "127.0.0.1";
    route.serverPort = 2121;
    const std::size_t connections = 1 + input.TakeIndex(3);
    std::vector<std::string> replies;
    for (std::size_t i = 0; i + 1 < connections; ++i) {
        const std::size_t length = input.TakeUint16();
        std::string reply;
        for (std::size_t j = 0; j < length && input.Left() > 0; ++j) {
            reply.push_back(static_cast<char>(input.TakeByte()));
        }
        replies.push_back(reply);
    }
    replies.push_back(input.TakeRest());

    // The parsers of a reply header on their own, as the tunnel uses them.
    CProxyConnector::HttpStatusCode(replies.front());
    CProxyConnector::ParseProxyAuthScheme(replies.front());

    peer.Serve(replies);
    int status = 0;
    std::string errorText;
    {
        CSocketChannel socket;
        CProxyConnector connector;
        status = connector.ConnectThroughProxy(socket, route);
        errorText = socket.GetLastErrorText();
    }
    peer.Finish();
    const int known[] = {kStatusSuccess,         kStatusOutOfMemory,
                         kStatusSocketClosed,    kStatusSocketError,
                         kStatusSocketCanceled,  kStatusProxyUnreachable,
                         kStatusProxyAuthFailed, kStatusProxyTargetUnreachable,
                         kStatusProxyErrorReply, kStatusProxyAuthUnsupported,
                         kStatusProxyUnknownType};
    Require(std::find(std::begin(known), std::end(known), status) != std::end(known));
    if (marked) {
        Require(errorText.find(route.password) == std::string::npos);
    }
    return 0;
}
