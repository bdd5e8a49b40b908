/*
 * Takes a ConnectRequest from a closed channel to one ready for requests: connects directly or
 * through a proxy, exchanges magic number and versions, sets up the encryption mode the server
 * names, and puts matching message buffers in the caller's slots. ConnectToServer drives the steps
 * in that order, and the helpers that return bool have already filled request.result when they
 * return false, so it just returns. The request carries all shared state: input settings, the
 * channel, the values the server sent and the result. Once the channel exists, a failed step
 * closes it, so a failed connect never leaves a half-negotiated connection open.
 */
#include "client/net/Handshake.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/net/CaPins.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ProtocolConstants.h"
#include "client/net/ProxyConnector.h"
#include "client/net/SocketChannel.h"
#include "client/net/SslInterface.h"
#include "platform/Folders.h"
#include "platform/SystemError.h"

namespace qst {
namespace {

constexpr const char kOutOfMemoryText[] =
    "Out of memory: the possible cause could be that the versions of Client and Server are not "
    "compatible.";

// The text of a failed read or write during the handshake.
std::string HandshakeFailureText(int status) {
    switch (status) {
        case kStatusSocketError:
            return "Socket error occurs";
        case kStatusOutOfMemory:
        case kStatusSocketTextTooLong:
            return kOutOfMemoryText;
        case kStatusSocketClosed:
            return "Peer closed down the SOCKET connection";
        case kStatusSocketCanceled:
            return "Canceled";
        default:
            return "Error connecting to server";
    }
}

// "Error connecting to: host:port", and why when the socket layer knows.
std::string ConnectFailureText(const ConnectRequest& request) {
    const std::string& reason = request.channel->GetLastReason();
    return "Error connecting to: " + request.host + ":" + std::to_string(request.port) +
           (reason.empty() ? std::string() : " (" + reason + ")");
}

// A failed read or write: a text too long for memory reports as out of memory. A socket
// error says why (a server that never answers ends here after the wait limit).
void FailStep(ConnectRequest& request, int status) {
    // The text is built before Close, so the socket's reason is read while the channel is still as
    // the failed step left it.
    const std::string text =
        status == kStatusSocketError && !request.channel->GetLastReason().empty()
            ? ConnectFailureText(request)
            : HandshakeFailureText(status);
    request.channel->Close();
    request.result = {status == kStatusSocketTextTooLong ? kStatusOutOfMemory : status, text};
}

// Ends an attempt with a status and text of the caller's choosing; FailStep is the variant that
// derives both from a failed read or write.
void Fail(ConnectRequest& request, int status, std::string text) {
    request.channel->Close();
    request.result = {status, std::move(text)};
}

// The result a connect reports for a tunnel that failed with the proxy's status.
RequestResult ProxyFailureResult(const ConnectRequest& request, int status, ConnectCaller caller) {
    // Most statuses read the same for both kinds of caller; only the default case looks at the
    // caller and gives a transfer connection its own status in place of the proxy's.
    switch (status) {
        case kStatusOutOfMemory:
            return {status, kOutOfMemoryText};
        case kStatusSocketError:
            return {status, "Socket error occured"};
        case kStatusSocketCanceled:
            return {status, "Canceled"};
        case kStatusProxyUnreachable: {
            // The kind may be empty, and then its trailing space is dropped too, giving "Error
            // connecting to proxy server host:port" with single spaces.
            const std::string kind = ProxyTypeName(request.proxyType);
            const std::string& reason = request.channel->GetLastReason();
            return {status, "Error connecting to " + kind + (kind.empty() ? "" : " ") +
                                "proxy server " + request.proxyHost + ":" +
                                std::to_string(request.proxyPort) +
                                (reason.empty() ? std::string() : " (" + reason + ")")};
        }
        case kStatusProxyAuthFailed:
            return {status, "Proxy server authentication failed"};
        case kStatusProxyTargetUnreachable:
            return {status,
                    "Connected to proxy server successfully. But failed to connect to remote "
                    "server " +
                        request.host + ":" + std::to_string(request.port) + "."};
        case kStatusProxyErrorReply:
            return {status, "Error response from proxy server"};
        default:
            return {
                caller == ConnectCaller::transferConnection ? kStatusTransferProxyFailed : status,
                "Error connecting to proxy server"};
    }
}

// Leaves the channel connected to the server, directly or through a tunnel, so the handshake that
// follows is the same for both routes. The channel is closed first, which lets a request reuse one
// that still holds an earlier connection.
bool OpenConnection(ConnectRequest& request, ConnectCaller caller) {
    CSocketChannel& channel = *request.channel;
    channel.Close();
    if (const int status = channel.Create(true, true); status != kStatusSuccess) {
        // Fail is not needed here: the channel was closed just above and no new socket came of
        // Create.
        request.result = {status, "Error creating a TCP/IP SOCKET"};
        return false;
    }
    if (request.proxyType != kProxyNone) {
        ProxyRoute route;
        route.proxyType = request.proxyType;
        route.proxyHost = request.proxyHost;
        route.proxyPort = request.proxyPort;
        route.serverHost = request.host;
        route.serverPort = request.port;
        route.useAuthentication = request.proxyAuthentication != 0;
        route.user = request.proxyUser;
        route.password = request.proxyPassword;
        CProxyConnector connector;
        if (const int status = connector.ConnectThroughProxy(channel, route);
            status != kStatusSuccess) {
            // The result is worked out before Fail closes the channel, because the text for an
            // unreachable proxy includes the channel's last reason.
            const RequestResult result = ProxyFailureResult(request, status, caller);
            Fail(request, result.status, result.message);
            return false;
        }
        return true;
    }
    if (const int status = channel.ConnectWithTimeout(request.host, request.port);
        status != kStatusSuccess) {
        // A connect stopped by the user is no failure of the server's; the socket's last
        // reason is only the "in progress" of the connect that was waited for.
        Fail(request, status,
             status == kStatusSocketCanceled ? HandshakeFailureText(status)
                                             : ConnectFailureText(request));
        return false;
    }
    return true;
}

// Whether a connection may go on with the server's CA as the pin file knows it; false with
// the result filled when the CA is not the one trusted at the first connection.
bool AcceptPin(ConnectRequest& request, PinCheck check, const std::string& pinError) {
    // StartTls comes through here twice, with the outcome of looking the pin up before the
    // handshake and with that of recording it afterwards. A first use and a match both let the
    // connection go on; the other outcomes close the channel and fail with kSslConnectFailed.
    switch (check) {
        case PinCheck::firstUse:
        case PinCheck::matches:
            return true;
        case PinCheck::changed:
            Fail(request, kSslConnectFailed,
                 "The server " + request.host + ":" + std::to_string(request.port) +
                     " sent CA certificates other than those trusted at the first connection; "
                     "the connection was refused. If the server's certificates were replaced "
                     "on purpose, remove its line from \"" +
                     CaPinFilePath() + "\".");
            return false;
        case PinCheck::error:
            Fail(request, kSslConnectFailed, pinError);
            return false;
    }
    return false;
}

// Sets up TLS on the connected channel: the CA text when asked for, its pin, the
// handshake. False with the result filled on failure.
bool StartTls(ConnectRequest& request) {
    CSocketChannel& channel = *request.channel;
    // The first byte is 1 to ask for the CA text and 0 when the caller already has it; the text is
    // read below only in the first case, so the flag sent and the read must stay in step.
    const std::uint8_t ask[4] = {static_cast<std::uint8_t>(request.haveCertificates ? 0 : 1), 0, 0,
                                 0};
    if (const int status = channel.WriteRaw4(ask); status != kStatusSuccess) {
        FailStep(request, status);
        return false;
    }
    if (!request.haveCertificates) {
        std::string certificates;
        if (const int status = channel.ReadString(certificates, kMaxCertificateText);
            status != kStatusSuccess) {
            FailStep(request, status);
            return false;
        }
        std::string text;
        // The path is updated through the request's pointer, so the caller's copy names the new
        // file. With haveCertificates set this is skipped, and the path must already name a CA
        // file from before.
        if (const int status = WriteCaCertificates(certificates, *request.caFilePath, text);
            status != kStatusSuccess) {
            Fail(request, status, text);
            return false;
        }
    }

    // The fingerprint comes from the file on disk, not the received text, so a CA kept from an
    // earlier connection passes the same pin check as a new one, and the file checked is the one
    // the handshake is given.
    const std::string fingerprint = CertificateFileFingerprint(*request.caFilePath);
    if (fingerprint.empty()) {
        Fail(request, kSslConnectFailed,
             "Failed to connect to server through SSL secure port. (The server sent no "
             "usable CA certificate.)");
        return false;
    }
    std::string pinError;
    // AcceptPin takes pinError by reference, so it sees whatever the check wrote there, in
    // whichever order the arguments are evaluated.
    if (!AcceptPin(request, CheckCaPin(request.host, request.port, fingerprint, pinError),
                   pinError)) {
        return false;
    }

    std::string text;
    CSslContext* context = nullptr;
    if (const int status = SslHandshake(*request.caFilePath, request.host, channel, context, text);
        status != kStatusSuccess) {
        Fail(request, status, text);
        return false;
    }
    // Only a CA that verified the server's chain and name is worth remembering: a refused
    // connection must not leave a pin behind that refuses the real server later.
    if (!AcceptPin(request, RecordCaPin(request.host, request.port, fingerprint, pinError),
                   pinError)) {
        // The context has not been handed to the request yet, so it must be released here;
        // AcceptPin has already closed the channel and filled the result.
        CSSLInterface::DestroyCtx(context);
        return false;
    }
    request.sslContext = context;
    return true;
}

// Both buffers are built before either slot is touched, so running out of memory leaves the
// caller's old pair in place rather than one new and one old. Only the Blowfish mode gets
// encrypting buffers; TLS shares the plain ones with the unencrypted mode.
bool ReplaceBuffers(ConnectRequest& request, int mode) {
    std::unique_ptr<CMessageBuffer> receive;
    std::unique_ptr<CMessageBuffer> send;
    try {
        if (mode == kEncryptionBlowfish) {
            receive = std::make_unique<CEncryptedReceiveBuffer>();
            send = std::make_unique<CEncryptedSendBuffer>();
            // The key buffer starts zeroed, so a connection key shorter than kCipherKeySize is
            // padded with zeros and a longer one is cut off. The three bytes "abc" become 61 62 63
            // followed by zeros.
            std::uint8_t key[kCipherKeySize] = {};
            std::memcpy(key, request.connectionKey.data(),
                        std::min(request.connectionKey.size(), kCipherKeySize));
            receive->SetCipherKey(key);
            send->SetCipherKey(key);
        } else {
            receive = std::make_unique<CReceiveBuffer>();
            send = std::make_unique<CSendBuffer>();
        }
    } catch (const std::bad_alloc&) {
        Fail(request, kStatusOutOfMemory, kOutOfMemoryText);
        return false;
    }
    // A null slot means the caller does not want that buffer, which is then freed on return.
    if (request.receiveSlot != nullptr) {
        *request.receiveSlot = std::move(receive);
    }
    if (request.sendSlot != nullptr) {
        *request.sendSlot = std::move(send);
    }
    return true;
}

}  // namespace

// Looks for the client's version as a whole entry in the server's comma-separated list. Client
// "3.1" matches "3.0,3.1,3.2" through the search for ",3.1,", but not "3.10,3.2", since the commas
// are part of each comparison. Blanks are not trimmed, so "3.0, 3.1" does not match.
bool CheckServerVersion(const std::string& clientVersion, const std::string& serverVersions) {
    const std::string& c = clientVersion;
    const std::string& s = serverVersions;
    if (s == c) {
        return true;
    }
    // The length test keeps the subtraction below from wrapping round when the list is shorter
    // than the version plus a comma.
    if (s.size() > c.size() + 1 &&
        (s.compare(0, c.size() + 1, c + ",") == 0 ||
         s.compare(s.size() - c.size() - 1, c.size() + 1, "," + c) == 0)) {
        return true;
    }
    return s.find("," + c + ",") != std::string::npos;
}

// caFilePath works both ways: on entry it names the file to replace, if any, and it takes the new
// path only after the new file is written and flushed. Exceptions are turned into a status and
// text, so callers need only check the return value.
int WriteCaCertificates(const std::string& certificates, std::string& caFilePath,
                        std::string& text) {
    static std::atomic<unsigned> counter{0};
    try {
        if (!caFilePath.empty()) {
            TryStoreDeleteFile(caFilePath);
        }
        // Private like every folder the clients keep under the user's folders.
        const std::string folder = platform::AppDataFolder() + "/Orvanta/Quillstone for VSS/temp";
        if (!platform::MakeFolderPath(folder, 0700)) {
            text = folder + " does not exist.";
            return kStatusCertificateWriteFailed;
        }
        const auto now =
            std::chrono::system_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
        // Time, process id and counter together keep names apart: two connections of one process
        // in the same millisecond still differ in the counter, as in CA_1700000000000_4242_0 and
        // CA_1700000000000_4242_1.
        const std::string path = folder + "/CA_" + std::to_string(now) + "_" +
                                 std::to_string(getpid()) + "_" + std::to_string(counter++);
        // The text may carry a terminating zero, and only what precedes it belongs in the file.
        // Without one, find gives npos and substr copies everything.
        const std::size_t zero = certificates.find('\0');
        const std::string pem = certificates.substr(0, zero);
        {
            // The block ends the file object's life before the flush, which works on the path.
            CCachedFile file;
            StoreOpenFile(path, kModeCreate | kModeWrite | kShareDenyWrite | kTypeBinary, file);
            file.Write(pem.data(), pem.size());
        }
        // TLS reads the file from disk.
        StoreFlushFile(path);
        caFilePath = path;
        text = kTextCompleted;
        return kStatusSuccess;
    } catch (const CQSTException& e) {
        text = e.GetMessage();
        return e.GetCode();
    } catch (const std::bad_alloc&) {
        text = kOutOfMemoryText;
        return kStatusOutOfMemory;
    } catch (...) {
        text = "Unspecified error.";
        return kStatusCertificateWriteFailed;
    }
}

void ConnectToServer(ConnectRequest& request, ConnectCaller caller) {
    if (!OpenConnection(request, caller)) {
        return;
    }
    CSocketChannel& channel = *request.channel;
    // Each step runs only if the ones before it succeeded, so status keeps the first failure and
    // nothing is read after it. The order of the reads is the wire format; the unused fields are
    // read only to bring the stream to the next one.
    int status = channel.WriteInt32(kHandshakeMagic);
    std::int32_t magic = 0;
    std::string versions;
    std::uint8_t raw[4];
    std::int32_t mode = 0;
    std::string unusedText;
    std::int32_t unusedInt = 0;
    if (status == kStatusSuccess)
        status = channel.ReadInt32(magic);
    if (status == kStatusSuccess)
        status = channel.ReadString(versions, kMaxHandshakeText);
    if (status == kStatusSuccess)
        status = channel.ReadRaw4(raw);
    if (status == kStatusSuccess)
        status = channel.ReadInt32(mode);
    if (status == kStatusSuccess)
        status = channel.ReadString(unusedText, kMaxHandshakeText);
    if (status == kStatusSuccess)
        status = channel.ReadRaw4(raw);
    if (status == kStatusSuccess)
        status = channel.ReadInt32(unusedInt);
    if (status != kStatusSuccess) {
        FailStep(request, status);
        return;
    }
    // The magic is compared only after the whole greeting has been read, so a peer that sends too
    // little is reported as a failed read, not with this text.
    if (magic != kHandshakeMagic) {
        Fail(request, kStatusNotProductServer,
             std::string("Connected to a not ") + kProductName + " server");
        return;
    }
    if (!CheckServerVersion(kClientVersion, versions)) {
        Fail(request, kStatusVersionMismatch,
             "This client is not compatible with the server. Please contact your system "
             "administrator.");
        return;
    }

    // The client names its version only once it has found it in the server's list; the server's
    // remaining values follow in answer.
    std::int32_t extension = 0;
    status = channel.WriteString(kClientVersion);
    if (status == kStatusSuccess)
        status = channel.ReadInt32(request.firstServerWord);
    if (status == kStatusSuccess)
        status = channel.ReadInt32(request.secondServerWord);
    if (status == kStatusSuccess)
        status = channel.ReadRaw4(request.serverValue.data());
    if (status == kStatusSuccess)
        status = channel.ReadInt32(extension);
    if (status != kStatusSuccess) {
        FailStep(request, status);
        return;
    }
    request.serverExtensionOut = extension != 0;
    request.encryptionMode = mode;

    // Everything up to here travelled unencrypted, and in TLS mode the channel is switched over
    // before any message buffer is put to use.
    if (mode == kEncryptionSsl && !StartTls(request)) {
        return;
    }
    // An unknown mode is refused before ReplaceBuffers, which would otherwise treat it like the
    // unencrypted one and build plain buffers.
    if (mode != kEncryptionNone && mode != kEncryptionBlowfish && mode != kEncryptionSsl) {
        Fail(request, kStatusUnknownEncryption, "Error connecting to server");
        return;
    }
    if (!ReplaceBuffers(request, mode)) {
        return;
    }
    // Success is written last, when the channel, the encryption and the buffers are all in place.
    request.result = {kStatusSuccess, "Connected to server successfully"};
}

}  // namespace qst
