// The connect handshake against a hostile server: the magic number, the versions it
// accepts, the encryption mode, and in the SSL mode the CA certificates it sends in the
// clear and the TLS handshake over the same connection, the server on loopback answering
// with the fuzzer's bytes.
//
// Input: a flags byte (bit 0: the CA file is kept from an earlier connect), then what the
// server sends.
//
// Beyond not crashing or hanging: a failure closes the connection and leaves the session's
// buffers as they were; a success sets buffers of the announced mode.

#include <unistd.h>

#include <memory>
#include <string>

#include "client/foundation/StatusCodes.h"
#include "client/net/CaPins.h"
#include "client/net/Handshake.h"
#include "client/net/MessageBuffer.h"
#include "client/net/SocketChannel.h"
#include "client/net/SslInterface.h"
#include "tests/fuzz/FuzzNet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    static qst::fuzz::CHostilePeer peer;
    // A CA file of an earlier connect: the peer's certificates are no use for TLS anyway.
    static const std::string keptCa = [] {
        const std::string path = qst::fuzz::PrivatePath("kept-ca.pem");
        qst::fuzz::WriteDiskFile(path,
                                 "-----BEGIN CERTIFICATE-----\nAAAA\n"
                                 "-----END CERTIFICATE-----\n");
        return path;
    }();
    qst::fuzz::CFuzzInput input(data, size);
    const bool haveCertificates = input.TakeBool();
    peer.Serve({input.TakeRest()});
    // Every run is a first connection to this server, so its CA is pinned anew.
    unlink(CaPinFilePath().c_str());

    CSocketChannel channel;
    std::string caFile = haveCertificates ? keptCa : std::string();
    std::unique_ptr<CMessageBuffer> receive;
    std::unique_ptr<CMessageBuffer> send;
    ConnectRequest request;
    request.channel = &channel;
    request.host = "127.0.0.1";
    request.port = peer.Port();
    request.haveCertificates = haveCertificates;
    request.connectionKey = "FuzzConnectionKey";
    request.caFilePath = &caFile;
    request.receiveSlot = &receive;
    request.sendSlot = &send;
    ConnectToServer(request);

    if (request.result.status == kStatusSuccess) {
        Require(receive != nullptr && send != nullptr);
    } else {
        Require(!channel.IsOpen());
        Require(receive == nullptr && send == nullptr);
        Require(!request.result.message.empty());
    }
    channel.Close();
    if (request.sslContext != nullptr) {
        CSSLInterface::DestroyCtx(request.sslContext);
    }
    peer.Finish();
    if (caFile != keptCa && !caFile.empty()) {
        unlink(caFile.c_str());
    }
    return 0;
}
