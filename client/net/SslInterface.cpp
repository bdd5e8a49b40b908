/*
 * Runs the client's TLS connections over OpenSSL on sockets that are already connected.
 * SslHandshake drives the set-up: a context is made, the CA file is loaded into it, the handshake
 * runs on the channel's descriptor, and the finished connection is attached to the channel.
 * Sending and receiving then go through calls that return a byte count or -1. A failure leaves its
 * code and detail in per-thread storage, from which the error texts are built, so they must be
 * read on the thread that failed and before its next failure. Separately, a fingerprint can be
 * computed over the certificates in a PEM file.
 */
#include "client/net/SslInterface.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "client/foundation/StatusCodes.h"
#include "client/net/SocketChannel.h"
#include "platform/SystemError.h"

namespace qst {

// Owns the SSL_CTX and frees it on destruction, so copying is deleted: two owners would free it
// twice.
class CSslContext {
public:
    explicit CSslContext(SSL_CTX* context) : m_context(context) {}
    ~CSslContext() { SSL_CTX_free(m_context); }
    CSslContext(const CSslContext&) = delete;
    CSslContext& operator=(const CSslContext&) = delete;
    SSL_CTX* Get() const { return m_context; }

private:
    SSL_CTX* m_context;
};

// Owns one SSL object. Freeing it does not close the socket, because SSL_set_fd attaches the
// descriptor without taking ownership.
class CSslConnection {
public:
    explicit CSslConnection(SSL* ssl) : m_ssl(ssl) {}
    ~CSslConnection() { SSL_free(m_ssl); }
    CSslConnection(const CSslConnection&) = delete;
    CSslConnection& operator=(const CSslConnection&) = delete;
    SSL* Get() const { return m_ssl; }

private:
    SSL* m_ssl;
};

namespace {

// The library writes to the socket without MSG_NOSIGNAL, so a peer that reset or vanished
// would end the whole program with SIGPIPE (a host program of a plug-in among them). While
// a library call runs, the signal stays blocked on this thread, and one that it raised is
// taken off before the mask is put back: the call reports the broken connection instead.
class CNoBrokenPipeSignal {
public:
    CNoBrokenPipeSignal() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // A SIGPIPE already pending before the library call belongs to someone else, so the
        // destructor must leave it in place.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    }
    ~CNoBrokenPipeSignal() {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{0, 0};
            // The zero time-out makes this take the pending signal without waiting; only an
            // interruption by another signal repeats it. It has to come before the mask is
            // restored, or the signal would be delivered at that moment.
            while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    CNoBrokenPipeSignal(const CNoBrokenPipeSignal&) = delete;
    CNoBrokenPipeSignal& operator=(const CNoBrokenPipeSignal&) = delete;

private:
    sigset_t m_old{};
    bool m_wasPending = false;
};

struct LastError {
    unsigned code = 0;
    std::string detail;
};

// Each thread has its own record, so connections on different threads do not overwrite each
// other's failure. Successful calls do not reset it; the code means something only right after a
// call has reported failure.
LastError& ThreadError() {
    thread_local LastError error;
    return error;
}

// The library's reason for its newest queued failure, emptying this thread's queue.
std::string TakeLibraryDetail() {
    std::string detail;
    // The queue hands out its oldest entry first, so overwriting detail on each pass leaves the
    // newest. An empty queue gives an empty string. Emptying it also matters to later calls, since
    // SSL_get_error looks at this queue and a leftover entry could distort its answer.
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof(text));
        const char* reason = ERR_reason_error_string(code);
        detail = reason != nullptr ? reason : text;
    }
    return detail;
}

bool IsAddress(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

}  // namespace

unsigned CSSLInterface::GetError() {
    return ThreadError().code;
}

void CSSLInterface::SetError(unsigned code, std::string detail) {
    // Code and detail are replaced together, so a detail from an earlier failure never appears
    // beside a newer code.
    ThreadError() = {code, std::move(detail)};
}

const std::string& CSSLInterface::GetErrorDetail() {
    return ThreadError().detail;
}

CSslContext* CSSLInterface::CreateCtx(int type) {
    if (type != kSslClientContext) {
        SetError(kSslInvalidContextType);
        return nullptr;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
        SetError(kSslContextFailed, TakeLibraryDetail());
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // With peer verification on and no callback to overrule it, a certificate chain that does not
    // verify makes the handshake itself fail.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return new CSslContext(context);
}

bool CSSLInterface::SetCtx(CSslContext* context, int type, const std::string& value) {
    if (context == nullptr) {
        SetError(kSslInvalidContext);
        return false;
    }
    if (type != kSslSettingCaFile) {
        SetError(kSslInvalidContextType);
        return false;
    }
    // The default trust locations are not loaded here, so the server's chain has to lead to a
    // certificate loaded from the given file.
    if (SSL_CTX_load_verify_locations(context->Get(), value.c_str(), nullptr) != 1) {
        SetError(kSslCallFailed, TakeLibraryDetail());
        return false;
    }
    return true;
}

// Performs the client handshake on a connected socket. On success the caller receives the
// connection and must end it with Disconnect; on failure the output stays null and the thread's
// error is set. There is no overall time limit: only success, a failure or the cancel flag ends
// the wait.
bool CSSLInterface::Connect(CSslContext* context, int socket, const std::string& host,
                            const CCancelFlag* cancel, CSslConnection** connection) {
    *connection = nullptr;
    if (context == nullptr) {
        SetError(kSslInvalidContext);
        return false;
    }
    SSL* ssl = SSL_new(context->Get());
    if (ssl == nullptr) {
        SetError(kSslHandleFailed, TakeLibraryDetail());
        return false;
    }
    // Holds the SSL object through the early exits below, until release hands it to the caller.
    auto owned = std::make_unique<CSslConnection>(ssl);
    SSL_set_fd(ssl, socket);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // An address is checked against the certificate's IP entries and is not sent as the server
    // name, which TLS reserves for host names. A name is both sent, so that a server with several
    // certificates can pick one, and checked against the certificate.
    if (IsAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str()));
        // A wildcard must fill a whole label: *.example.com can match, www*.example.com cannot.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(ssl, host.c_str());
    }

    // The handshake runs without blocking so that a silent server cannot hold the thread
    // past a cancel.
    const int flags = fcntl(socket, F_GETFL);
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    bool done = false;
    while (true) {
        int result = 0;
        {
            const CNoBrokenPipeSignal noSignal;
            result = SSL_connect(ssl);
        }
        if (result == 1) {
            done = true;
            break;
        }
        // The two WANT results mean that the handshake is merely waiting for the socket; any other
        // reason ends it.
        const int reason = SSL_get_error(ssl, result);
        if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
            std::string detail = TakeLibraryDetail();
            // When certificate verification failed, its own message says more than the library's
            // general one, so it replaces the detail.
            const long verify = SSL_get_verify_result(ssl);
            if (verify != X509_V_OK) {
                detail = X509_verify_cert_error_string(verify);
            }
            SetError(kSslConnectFailed, detail);
            break;
        }
        // The library names the direction it is blocked on, and it may want to write while
        // connecting, so the poll event follows the reason.
        pollfd waiting{socket, static_cast<short>(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT),
                       0};
        int ready = 0;
        // The flag is checked before each slice, including the first, so a cancel is noticed
        // within about 300 ms. A poll result of 0 only means that a slice passed empty.
        while (ready == 0) {
            if (cancel != nullptr && cancel->IsCancelRequested()) {
                SetError(kSslConnectFailed, "Canceled");
                break;
            }
            ready = poll(&waiting, 1, kWaitSliceMs);
        }
        // Zero can only mean a cancel here, and its error is already set. A positive result goes
        // round again to continue the same handshake.
        if (ready <= 0) {
            if (ready < 0) {
                SetError(kSslConnectFailed, "poll failed");
            }
            break;
        }
    }
    // The socket gets its earlier flags back on success and failure alike.
    fcntl(socket, F_SETFL, flags);
    if (!done) {
        return false;
    }
    *connection = owned.release();
    return true;
}

// Returns the bytes written, or -1 with the reason in the thread's error. After the would-block
// code the same data and count must be passed again, because OpenSSL may already have encrypted
// part of them into a record.
int CSSLInterface::Send(CSslConnection* connection, const void* data, int count) {
    if (connection == nullptr) {
        SetError(kSslInvalidHandle);
        return -1;
    }
    int sent = 0;
    {
        const CNoBrokenPipeSignal noSignal;
        sent = SSL_write(connection->Get(), data, count);
    }
    if (sent > 0) {
        return sent;
    }
    const int reason = SSL_get_error(connection->Get(), sent);
    if (reason == SSL_ERROR_WANT_WRITE || reason == SSL_ERROR_WANT_READ) {
        SetError(kSslWouldBlockWrite);
    } else {
        SetError(kSslSendFailed, TakeLibraryDetail());
    }
    return -1;
}

// Returns the bytes read, 0 when the peer has closed, or -1 with the thread's error set. With peek
// the bytes stay in place for the next read.
int CSSLInterface::Recv(CSslConnection* connection, void* buffer, int count, bool peek) {
    if (connection == nullptr) {
        SetError(kSslInvalidHandle);
        return -1;
    }
    int got = 0;
    int systemError = 0;
    {
        // A read may write too (a key update's answer).
        const CNoBrokenPipeSignal noSignal;
        // Cleared first so that an errno left by some earlier call is not taken for this read's
        // failure.
        errno = 0;
        got = peek ? SSL_peek(connection->Get(), buffer, count)
                   : SSL_read(connection->Get(), buffer, count);
        // Saved inside the block, since the signal guard's destructor makes system calls that may
        // change errno.
        systemError = errno;
    }
    if (got > 0) {
        return got;
    }
    const int reason = SSL_get_error(connection->Get(), got);
    // The peer sent a proper TLS close, so this is an orderly end of the stream.
    if (reason == SSL_ERROR_ZERO_RETURN) {
        return 0;
    }
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
        SetError(kSslWouldBlockRead);
        return -1;
    }
    // The library has no reason of its own, so errno decides: a reset, for example, fails with the
    // system's text, while 0 or EAGAIN counts as a close.
    if (reason == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
        if (systemError != 0 && systemError != EAGAIN) {
            // The connection failed under TLS (a peer that stopped answering the keep-alive
            // probes, a reset): the system's words say what happened.
            SetError(kSslReceiveFailed, platform::SystemErrorText(systemError));
            return -1;
        }
        // The peer closed the socket without a TLS close: a closed connection all the same.
        return 0;
    }
    SetError(kSslReceiveFailed, TakeLibraryDetail());
    return -1;
}

// Tells of decrypted bytes still held in the library, which poll on the socket cannot see. If a
// 100-byte record arrives and 12 bytes are read, the other 88 wait here, and a reader that only
// polled could wait for data it already has.
bool CSSLInterface::HasPending(CSslConnection* connection) {
    return connection != nullptr && SSL_pending(connection->Get()) > 0;
}

void CSSLInterface::Disconnect(CSslConnection* connection) {
    if (connection == nullptr) {
        return;
    }
    {
        const CNoBrokenPipeSignal noSignal;
        // Called once, this sends our close notice without waiting for the peer's. The descriptor
        // stays open for its owner to close.
        SSL_shutdown(connection->Get());
    }
    // A failed shutdown may leave entries in the thread's queue, which could mislead the next
    // SSL_get_error on another connection.
    ERR_clear_error();
    delete connection;
}

void CSSLInterface::DestroyCtx(CSslContext* context) {
    // Connections made from the context hold their own reference to the SSL_CTX, so they stay
    // usable after this.
    delete context;
}

std::string GetSSLErrorText() {
    switch (CSSLInterface::GetError()) {
        case 20001:
            return "Out of memory.";
        case 20002:
            return "Time out.";
        case 20003:
            return "Error initializing inner method.";
        case 20004:
            return "Failed to apply handle of CTX.";
        case 20005:
            return "Failed to apply handle of SSL.";
        case 20006:
            return "Invalid handle of CTX.";
        case 20007:
            return "Invalid handle of SSL";
        case 20008:
            return "Invalid type of CTX ";
        case 20009:
            return "Failed to connect to server through SSL secure port.";
        case 20010:
            return "Failed to send data.";
        case 20011:
            return "Failed to receive data.";
        case 20012:
            return "When trying to write data to buffer which is full, return immediately when "
                   "SOCKET processes in non-block way.";
        case 20013:
            return "When trying to read data from buffer which is empty, return immediately when "
                   "SOCKET processes in non-block way.";
        case 20014:
            return "Failed to receive client SSL connection.";
        case 20015:
            return "Error calling SSL functions.";
        case 20016:
        case 20099:
            return "Failed to create kernel object.";
        case 20100:
            return "An unspecified SSL error occurred.";
        default:
            return "Unspecified SSL error.";
    }
}

namespace {

// The table text, with the library's reason when it gave one.
std::string ErrorTextWithDetail() {
    // A cancelled handshake, for example, has the detail Canceled, which is appended in brackets
    // after the table text.
    std::string text = GetSSLErrorText();
    if (!CSSLInterface::GetErrorDetail().empty()) {
        text += " (" + CSSLInterface::GetErrorDetail() + ")";
    }
    return text;
}

}  // namespace

// Returns 0 with the channel running over TLS and the context handed to the caller, who must
// destroy it. If creating the context, loading the CA file or the handshake fails, the context
// comes back null, the text explains the failure and the result is the TLS error code. A failure
// to attach returns the channel's own status and text instead.
int SslHandshake(const std::string& caFile, const std::string& host, CSocketChannel& channel,
                 CSslContext*& context, std::string& text) {
    auto fail = [&]() {
        text = ErrorTextWithDetail();
        CSSLInterface::DestroyCtx(context);
        context = nullptr;
        return static_cast<int>(CSSLInterface::GetError());
    };
    context = CSSLInterface::CreateCtx(kSslClientContext);
    if (context == nullptr) {
        text = ErrorTextWithDetail();
        return static_cast<int>(CSSLInterface::GetError());
    }
    if (!CSSLInterface::SetCtx(context, kSslSettingCaFile, caFile)) {
        return fail();
    }
    CSslConnection* connection = nullptr;
    if (!CSSLInterface::Connect(context, channel.Descriptor(), host, channel.GetOwner(),
                                &connection)) {
        return fail();
    }
    if (const int status = channel.AttachSsl(connection); status != 0) {
        text = channel.GetResultText(status);
        return status;
    }
    text = kTextCompleted;
    return 0;
}

// SHA-256 over the binary form of the file's certificates, in file order, as 64 lowercase hex
// digits. Comments and line breaks in the PEM text do not affect it, but adding, removing or
// reordering certificates does. An empty string means that no fingerprint could be made.
std::string CertificateFileFingerprint(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
        return {};
    }
    int certificates = 0;
    while (X509* certificate = PEM_read_X509(file.get(), nullptr, nullptr, nullptr)) {
        unsigned char* der = nullptr;
        // Given a null pointer, the library allocates the buffer itself, which is why it is
        // released with OPENSSL_free.
        const int length = i2d_X509(certificate, &der);
        if (length > 0) {
            EVP_DigestUpdate(digest.get(), der, static_cast<std::size_t>(length));
            ++certificates;
        }
        OPENSSL_free(der);
        X509_free(certificate);
    }
    // The loop ends on a read that finds no further certificate, and that leaves an error in the
    // queue even for a good file.
    ERR_clear_error();
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashLength = 0;
    // Without this check a file holding no certificates would yield the hash of empty input, which
    // looks like a real fingerprint.
    if (certificates == 0 || EVP_DigestFinal_ex(digest.get(), hash, &hashLength) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < hashLength; ++i) {
        // High half first: the byte 0x3f becomes 3 and then f.
        hex += kHex[hash[i] >> 4];
        hex += kHex[hash[i] & 0xf];
    }
    return hex;
}

}  // namespace qst
