/*
 * Brings a transfer slot to a usable connection. ConnectTransferSocket describes the connection in
 * a ConnectRequest that points at the slot's own socket and buffers, runs it, then moves the
 * resulting TLS context into the slot. AttachTransferConnection builds on that and, in the
 * Blowfish mode, sends one more request through the same buffers before changing their key. Both
 * answer with a status and a text.
 */
#include "client/net/TransferConnection.h"

#include "client/net/ClientSession.h"
#include "client/net/Handshake.h"
#include "client/net/ProtocolConstants.h"
#include "client/net/ServerRequest.h"
#include "client/net/SslInterface.h"

namespace qst {

int ConnectTransferSocket(CTransferThreadParams& params, int& encryptionMode, std::string& text) {
    CTransferSlot& slot = *params.slot;
    const CConnectionInfo& info = params.connection;
    // Must precede the casts to 16 bits below, which would wrap: 65537 would become port 1. A
    // proxy port of 0 passes, a server port of 0 does not.
    if (info.port <= 0 || info.port > 65535 || info.proxyPort < 0 || info.proxyPort > 65535) {
        slot.Close();
        text = "Error connecting to: " + info.host + ":" + std::to_string(info.port) +
               " (a port number is 1 to 65535)";
        return kStatusSocketError;
    }
    ConnectRequest request;
    request.channel = &slot.socket;
    request.host = info.host;
    request.port = static_cast<std::uint16_t>(info.port);
    request.proxyType = info.proxyType;
    request.proxyHost = info.proxyHost;
    request.proxyPort = static_cast<std::uint16_t>(info.proxyPort);
    request.proxyAuthentication = info.proxyAuthentication;
    request.proxyUser = info.proxyUser;
    request.proxyPassword = info.proxyPassword;
    // The main connection fetched and pinned the CA; this one only uses the file.
    request.haveCertificates = true;
    request.connectionKey = info.connectionKey.empty() ? kDefaultConnectionKey : info.connectionKey;
    // The request takes a pointer to a string, so it gets a local copy that outlives the connect
    // call, and the connection info stays unchanged.
    std::string caFilePath = info.caFilePath;
    request.caFilePath = &caFilePath;
    request.receiveSlot = &slot.receive;
    request.sendSlot = &slot.send;
    ConnectToServer(request, ConnectCaller::transferConnection);

    // The connect closed the slot's old socket first, so its TLS context is free to go.
    CSSLInterface::DestroyCtx(slot.sslContext);
    // Cleared before the status check, so a failed connect leaves no dangling pointer for the next
    // call to destroy again.
    slot.sslContext = nullptr;
    text = request.result.message;
    if (request.result.status != kStatusSuccess) {
        // The slot does not own this context yet, so the failure path has to release it here.
        CSSLInterface::DestroyCtx(request.sslContext);
        slot.socket.Close();
        return request.result.status;
    }
    slot.sslContext = request.sslContext;
    encryptionMode = request.encryptionMode;
    const SessionOptions options =
        params.session != nullptr ? params.session->GetOptions() : ReadSessionOptions();
    // Set up after the connect, since that may replace the buffer objects behind receiveSlot and
    // sendSlot.
    slot.receive->TempFiles().Init(options.compressMessages, options.minimumCompressedSize,
                                   params.tempFolder);
    slot.send->TempFiles().Init(options.compressMessages, options.minimumCompressedSize,
                                params.tempFolder);
    if (params.pool != nullptr) {
        params.pool->CountConnect();
    }
    return kStatusSuccess;
}

int AttachTransferConnection(CTransferThreadParams& params, std::string& text) {
    int mode = kEncryptionNone;
    if (const int status = ConnectTransferSocket(params, mode, text); status != kStatusSuccess) {
        return status;
    }
    // Other modes are ready at this point and keep the text of the connect.
    if (mode != kEncryptionBlowfish) {
        return kStatusSuccess;
    }
    CTransferSlot& slot = *params.slot;
    AttachTransferRequest request;
    request.channel = &slot.socket;
    request.receiveBuffer = slot.receive.get();
    request.sendBuffer = slot.send.get();
    request.loginId = params.loginId;
    request.userKey = params.connection.userKey;
    DispatchRequest(&request);
    text = request.result.message;
    // The connect itself succeeded, so the socket is still open and must be closed here to keep
    // the rule that a failure leaves it closed.
    if (request.result.status != kStatusSuccess) {
        slot.socket.Close();
        return request.result.status;
    }
    // From now on both directions use the user's key.
    slot.receive->SetCipherKey(params.connection.userKey.data());
    slot.send->SetCipherKey(params.connection.userKey.data());
    return kStatusSuccess;
}

}  // namespace qst
