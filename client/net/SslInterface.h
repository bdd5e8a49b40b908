#pragma once

// TLS for connections in the SSL encryption mode, over OpenSSL. The calls keep the shape
// the socket channel and the handshake rely on: a context made once per connect and
// given the CA file, a connection made over a connected socket, sends and receives that
// answer -1 with 20012 or 20013 when a non-blocking call would block, 0 for a closed peer.
//
// Unlike a bare TLS session, a connection verifies the server's chain against the CA file
// and its certificate against the host name (or, for a dotted address, the address).

#include <cstdint>
#include <string>

namespace qst {

class CCancelFlag;
class CSocketChannel;

// Error codes of the TLS layer; their texts come from GetSSLErrorText.
inline constexpr unsigned kSslOutOfMemory = 20001;
inline constexpr unsigned kSslTimeOut = 20002;
inline constexpr unsigned kSslInitFailed = 20003;
inline constexpr unsigned kSslContextFailed = 20004;
inline constexpr unsigned kSslHandleFailed = 20005;
inline constexpr unsigned kSslInvalidContext = 20006;
inline constexpr unsigned kSslInvalidHandle = 20007;
inline constexpr unsigned kSslInvalidContextType = 20008;
inline constexpr unsigned kSslConnectFailed = 20009;
inline constexpr unsigned kSslSendFailed = 20010;
inline constexpr unsigned kSslReceiveFailed = 20011;
inline constexpr unsigned kSslWouldBlockWrite = 20012;
inline constexpr unsigned kSslWouldBlockRead = 20013;
inline constexpr unsigned kSslAcceptFailed = 20014;
inline constexpr unsigned kSslCallFailed = 20015;
inline constexpr unsigned kSslKernelObjectFailed = 20016;
inline constexpr unsigned kSslUnspecified = 20100;

inline constexpr int kSslClientContext = 1;
inline constexpr int kSslSettingCaFile = 2;

class CSslContext;
class CSslConnection;

class CSSLInterface {
public:
    // A client context; null on failure.
    static CSslContext* CreateCtx(int type);
    // Type kSslSettingCaFile: the file of CA certificates the server's chain must lead to.
    [[nodiscard]] static bool SetCtx(CSslContext* context, int type, const std::string& value);
    // The TLS handshake over a connected socket, checking the server's certificate for
    // host. Waits in slices that watch the cancel flag (when given); the socket is left
    // in the blocking state it had.
    [[nodiscard]] static bool Connect(CSslContext* context, int socket, const std::string& host,
                                      const CCancelFlag* cancel, CSslConnection** connection);
    [[nodiscard]] static int Send(CSslConnection* connection, const void* data, int count);
    [[nodiscard]] static int Recv(CSslConnection* connection, void* buffer, int count, bool peek);
    // Whether the connection holds received bytes not yet read.
    static bool HasPending(CSslConnection* connection);
    static void Disconnect(CSslConnection* connection);
    static void DestroyCtx(CSslContext* context);

    // The code of this thread's last failure, and the library's own words for it.
    static unsigned GetError();
    static void SetError(unsigned code, std::string detail = {});
    static const std::string& GetErrorDetail();
};

// The text of this thread's last TLS error code.
std::string GetSSLErrorText();

// Makes the context with the CA file, runs the TLS handshake over the channel's socket and
// attaches the channel to the connection. 0 and "Completed", or the error code and its
// text; on failure the context is destroyed and the place cleared.
[[nodiscard]] int SslHandshake(const std::string& caFile, const std::string& host,
                               CSocketChannel& channel, CSslContext*& context, std::string& text);

// Fingerprint of the certificates in a PEM file (SHA-256 over their DER forms in order),
// as lower-case hex; empty when the file holds no certificate.
std::string CertificateFileFingerprint(const std::string& path);

}  // namespace qst
