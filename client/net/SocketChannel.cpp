/*
 * Opens IPv4 stream sockets, plain or with TLS on top, and moves whole values over them:
 * big-endian numbers, counted strings and three-word headers. The value methods rest on SendAll
 * and RecvAll, which loop until the full count has gone or come. The base class waits there
 * without a limit of its own, while the channel waits in short poll slices, so that it notices a
 * cancel or a peer that stopped acknowledging. A socket is created or attached first, then
 * connected or bound, and gets its TLS connection last; Close ends both and may be repeated.
 * Failures come back as status codes, with the readable cause in m_lastError and m_lastReason.
 */
#include "client/net/SocketChannel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "client/net/SslInterface.h"
#include "platform/SystemError.h"

namespace qst {
namespace {

// Asked for in each direction. Linux doubles the value for its own bookkeeping, so reading the
// option back gives 65536.
constexpr int kSocketBufferSize = 32768;

// Process-wide timing, starting from the defaults of KeepAliveTiming. Create and Attach read it
// once per socket, so a later change leaves sockets already open as they were.
std::atomic<int> g_keepAliveIdle{KeepAliveTiming{}.idleSeconds};
std::atomic<int> g_keepAliveInterval{KeepAliveTiming{}.intervalSeconds};
std::atomic<int> g_keepAliveProbes{KeepAliveTiming{}.probes};
constexpr const char kOutOfMemoryText[] =
    "Out of memory: the possible cause could be that the versions of Client and Server are not "
    "compatible";

// The cast to unsigned makes the shifts well defined for negative values too: 258 becomes 00 00 01
// 02 and -1 becomes FF FF FF FF.
void PutBigEndian(std::int32_t value, std::uint8_t* out) {
    const auto bits = static_cast<std::uint32_t>(value);
    out[0] = static_cast<std::uint8_t>(bits >> 24);
    out[1] = static_cast<std::uint8_t>(bits >> 16);
    out[2] = static_cast<std::uint8_t>(bits >> 8);
    out[3] = static_cast<std::uint8_t>(bits);
}

// Each byte is widened to 32 unsigned bits before its shift; as a plain int, a first byte of 80 or
// more would run into the sign bit. FF FF FF FE gives -2.
std::int32_t GetBigEndian(const std::uint8_t* in) {
    return static_cast<std::int32_t>(std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 |
                                     std::uint32_t{in[2]} << 8 | std::uint32_t{in[3]});
}

}  // namespace

KeepAliveTiming GetKeepAliveTiming() {
    return {g_keepAliveIdle.load(), g_keepAliveInterval.load(), g_keepAliveProbes.load()};
}

void SetKeepAliveTiming(const KeepAliveTiming& timing) {
    g_keepAliveIdle.store(timing.idleSeconds);
    g_keepAliveInterval.store(timing.intervalSeconds);
    g_keepAliveProbes.store(timing.probes);
}

CSocketBase::~CSocketBase() {
    Close();
}

// Builds both error texts: m_lastError names the call, m_lastReason holds the bare cause for use
// in other sentences. An error of 0 means that no cause is known, so the reason is emptied instead
// of keeping that of an earlier failure.
void CSocketBase::FormatSocketError(const char* call, int error) {
    if (error == 0) {
        m_lastError = std::string("Error at ") + call + "()";
        m_lastReason.clear();
        return;
    }
    const std::string text = platform::SystemErrorText(error);
    // An error number without a text is shown as the number itself, while m_lastReason stays
    // empty.
    m_lastError = text.empty() ? "Error at " + std::string(call) + "(): " + std::to_string(error)
                               : "Error at " + std::string(call) + "(): " + text;
    m_lastReason = text;
}

// Reads errno, so it must come right after the failed call, before anything else can change it.
void CSocketBase::FormatSocketError(const char* call) {
    FormatSocketError(call, errno);
}

// The TLS layer's error calls take no connection, so this belongs right after the TLS call that
// failed. The detail goes in parentheses behind the general text when there is one.
void CSocketBase::FormatSslSocketError(const char* call) {
    m_lastReason = GetSSLErrorText();
    if (!CSSLInterface::GetErrorDetail().empty()) {
        m_lastReason += " (" + CSSLInterface::GetErrorDetail() + ")";
    }
    m_lastError = std::string("Error at ") + call + "(): " + m_lastReason;
}

// Replaces whatever socket the object held. The new descriptor stays in a local variable until all
// its options are set, so a failure leaves the object closed. SOCK_CLOEXEC keeps the descriptor
// out of programs that the process starts.
int CSocketBase::Create(bool keepAlive, bool dontLinger) {
    Close();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FormatSocketError("socket");
        return kStatusSocketError;
    }
    const int bufferSize = kSocketBufferSize;
    const int one = 1;
    // The first 0 turns lingering off: close returns at once and the system goes on sending what
    // is queued. With {1, 0} it would drop that data and reset the connection.
    const linger noLinger{0, 0};
    const KeepAliveTiming timing = GetKeepAliveTiming();
    const auto setInt = [fd](int level, int option, int value) {
        return setsockopt(fd, level, option, &value, sizeof(value)) == 0;
    };
    // The probes are what ends a wait on a peer that vanished without closing: the waits
    // themselves have no limit.
    const bool ok =
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof(bufferSize)) == 0 &&
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof(bufferSize)) == 0 &&
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) == 0 &&
        (!keepAlive || (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one)) == 0 &&
                        setInt(IPPROTO_TCP, TCP_KEEPIDLE, timing.idleSeconds) &&
                        setInt(IPPROTO_TCP, TCP_KEEPINTVL, timing.intervalSeconds) &&
                        setInt(IPPROTO_TCP, TCP_KEEPCNT, timing.probes))) &&
        (!dontLinger || setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof(noLinger)) == 0);
    if (!ok) {
        // The chain of options stops at the first that fails, so errno still belongs to it. The
        // text is made before close, which could change errno.
        FormatSocketError("setsockopt");
        close(fd);
        return kStatusSocketError;
    }
    m_socket = fd;
    // Comes from the same copy of the timing as the probe options above, so a change made
    // meanwhile cannot set the two apart.
    m_silenceLimitSeconds = timing.SilenceLimitSeconds();
    return kStatusSuccess;
}

// Fills address from a dotted address or, failing that, from the first IPv4 result of a name
// lookup. The lookup blocks until the resolver answers.
int CSocketBase::ResolveAddress(const std::string& host, std::uint16_t port, sockaddr_in& address) {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // A result of 1 means that the text is a complete dotted address, which needs no lookup; a
    // host name gives 0 and goes on to getaddrinfo.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) {
        return kStatusSuccess;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
        // EAI_SYSTEM only says that a system call failed; the cause is then in errno.
        const std::string text = error == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(error);
        m_lastError = "Error at getaddrinfo(): " + text;
        m_lastReason = "host not found: " + text;
        return kStatusSocketError;
    }
    // Only the address is taken, since the lookup was given no service and knows no port. The cast
    // holds because the hints admit AF_INET alone, and the copy must be made before the list is
    // freed.
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return kStatusSuccess;
}

int CSocketBase::Connect(const std::string& host, std::uint16_t port) {
    // Stays 0 when the name lookup fails, which lets ConnectWithTimeout tell that case from a
    // connect that is under way.
    m_connectError = 0;
    m_lastReason.clear();
    sockaddr_in address{};
    if (ResolveAddress(host, port, address) != kStatusSuccess) {
        return kStatusSocketError;
    }
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Saved at once, because making the text may change errno. On a non-blocking socket this
        // is normally EINPROGRESS: the status is an error although the connect has only begun.
        m_connectError = errno;
        FormatSocketError("connect", m_connectError);
        return kStatusSocketError;
    }
    return kStatusSuccess;
}

int CSocketBase::Bind(std::uint16_t port) {
    return Bind(std::string(), port);
}

int CSocketBase::Bind(const std::string& host, std::uint16_t port) {
    sockaddr_in address{};
    // An empty host stands for every local interface. With port 0 the system picks a free port,
    // which GetSockName then tells.
    if (host.empty()) {
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (ResolveAddress(host, port, address) != kStatusSuccess) {
        return kStatusSocketError;
    }
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        FormatSocketError("bind");
        return kStatusSocketError;
    }
    return kStatusSuccess;
}

int CSocketBase::Listen() {
    if (listen(m_socket, SOMAXCONN) != 0) {
        FormatSocketError("listen");
        return kStatusSocketError;
    }
    return kStatusSuccess;
}

namespace {

// INET_ADDRSTRLEN is 16: the 15 characters of the longest dotted form and the closing NUL. The
// port is turned from network to host byte order.
void DottedAddress(const sockaddr_in& address, std::string& host, std::uint16_t& port) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    host = text;
    port = ntohs(address.sin_port);
}

}  // namespace

// Fails while the socket is not connected; host and port are then left as they were.
int CSocketBase::GetPeerName(std::string& host, std::uint16_t& port) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getpeername(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        FormatSocketError("getpeername");
        return kStatusSocketError;
    }
    DottedAddress(address, host, port);
    return kStatusSuccess;
}

int CSocketBase::GetSockName(std::string& host, std::uint16_t& port) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        FormatSocketError("getsockname");
        return kStatusSocketError;
    }
    DottedAddress(address, host, port);
    return kStatusSuccess;
}

int CSocketBase::SetOption(int option, int value, int level) {
    if (setsockopt(m_socket, level, option, &value, sizeof(value)) != 0) {
        FormatSocketError("setsockopt");
        return kStatusSocketError;
    }
    return kStatusSuccess;
}

// Takes over the descriptor: Close or the destructor will close it. No option is set on it here;
// only the silence limit is taken from the current timing.
void CSocketBase::Attach(int socket) {
    Close();
    m_socket = socket;
    m_silenceLimitSeconds = GetKeepAliveTiming().SilenceLimitSeconds();
}

int CSocketBase::SetNonBlocking(bool nonBlocking) {
    const int flags = fcntl(m_socket, F_GETFL);
    // The flags are read first and written back with one bit changed, so that the other status
    // flags survive.
    if (flags < 0 ||
        fcntl(m_socket, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) {
        FormatSocketError("fcntl");
        return kStatusSocketError;
    }
    return kStatusSuccess;
}

// The normal result is kStatusSocketClosed, not kStatusSuccess, and a socket that is already
// closed gives the same, so repeated calls do no harm.
int CSocketBase::Close() {
    m_exchangeOpen = false;
    if (m_socket < 0) {
        return kStatusSocketClosed;
    }
    if (m_ssl != nullptr) {
        // TLS ends first, while the socket below it is still open.
        CSSLInterface::Disconnect(m_ssl);
        m_ssl = nullptr;
    }
    const int fd = m_socket;
    // Cleared before close runs: were the number kept after a failure, a later Close could close a
    // descriptor that the system has since given to something else.
    m_socket = -1;
    // The descriptor is released even when close reports an error.
    if (close(fd) != 0 && errno != EINTR) {
        FormatSocketError("close");
        return kStatusSocketError;
    }
    return kStatusSocketClosed;
}

// Looks without waiting and tells only what this side has learned so far: a peer that vanished
// without a word still counts as connected.
bool CSocketBase::IsConnected() const {
    if (m_socket < 0) {
        return false;
    }
    pollfd waiting{m_socket, POLLIN, 0};
    const int ready = poll(&waiting, 1, 0);
    if (ready < 0) {
        return false;
    }
    // Neither data nor an end of the stream is waiting, so nothing speaks against the connection.
    if (ready == 0) {
        return true;
    }
    // Readable means either data or the end of the stream, and a look at one byte tells which. On
    // a plain socket MSG_PEEK leaves that byte for the next receive.
    char byte;
    if (m_ssl != nullptr) {
        const int got = CSSLInterface::Recv(m_ssl, &byte, 1, true);
        // The waiting bytes may be only part of a TLS record, which yields no data yet but shows
        // that the peer is there.
        return got > 0 || (got < 0 && CSSLInterface::GetError() == kSslWouldBlockRead);
    }
    return recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Non-blocking mode makes the TLS calls return a would-block error, on which SendAll and RecvAll
// poll. The connection is stored first, so Close disconnects it even if the mode change fails.
int CSocketBase::AttachSsl(CSslConnection* connection) {
    m_ssl = connection;
    return SetNonBlocking(true);
}

std::string CSocketBase::GetResultText(int status) const {
    switch (status) {
        case kStatusSuccess:
            return kTextCompleted;
        case kStatusOutOfMemory:
        case kStatusSocketTextTooLong:
            return kOutOfMemoryText;
        case kStatusSocketClosed:
            return "Socket is closed by server";
        case kStatusSocketError:
            // Only the stored error text ends in a line break; the other texts come without one.
            return m_lastError.empty() ? "Socket error occured" : m_lastError + "\r\n";
        case kStatusSocketCanceled:
            return "Canceled";
        default:
            return "Unspecified error";
    }
}

// Returns success only when all bytes were handed over. After a failure some may already have
// gone, and how many is not reported. A count of 0 on an open socket succeeds at once.
int CSocketBase::SendAll(const void* data, std::size_t count) {
    if (m_socket < 0) {
        return kStatusSocketClosed;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        if (m_ssl != nullptr) {
            // The TLS call takes an int, so a larger count goes in pieces of at most 1 GiB: 3 GiB
            // need at least three calls.
            const int sent = CSSLInterface::Send(
                m_ssl, bytes, static_cast<int>(std::min<std::size_t>(count, 1 << 30)));
            if (sent < 0) {
                if (CSSLInterface::GetError() == kSslWouldBlockWrite) {
                    pollfd waiting{m_socket, POLLOUT, 0};
                    poll(&waiting, 1, -1);
                    continue;
                }
                FormatSslSocketError("Send");
                return kStatusSocketError;
            }
            bytes += sent;
            count -= static_cast<std::size_t>(sent);
            continue;
        }
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an EPIPE error;
        // otherwise SIGPIPE would by default end the process.
        const ssize_t sent = send(m_socket, bytes, count, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            FormatSocketError("send");
            return kStatusSocketError;
        }
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return kStatusSuccess;
}

// Fills the buffer with exactly count bytes, however the stream splits them. If the peer closes
// midway the result is kStatusSocketClosed, with the buffer partly filled.
int CSocketBase::RecvAll(void* buffer, std::size_t count) {
    if (m_socket < 0) {
        return kStatusSocketClosed;
    }
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        if (m_ssl != nullptr) {
            const int got = CSSLInterface::Recv(
                m_ssl, bytes, static_cast<int>(std::min<std::size_t>(count, 1 << 30)), false);
            if (got == 0) {
                return kStatusSocketClosed;
            }
            if (got < 0) {
                if (CSSLInterface::GetError() == kSslWouldBlockRead) {
                    pollfd waiting{m_socket, POLLIN, 0};
                    poll(&waiting, 1, -1);
                    continue;
                }
                FormatSslSocketError("Recv");
                return kStatusSocketError;
            }
            bytes += got;
            count -= static_cast<std::size_t>(got);
            continue;
        }
        const ssize_t got = recv(m_socket, bytes, count, 0);
        if (got == 0) {
            return kStatusSocketClosed;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            FormatSocketError("recv");
            return kStatusSocketError;
        }
        bytes += got;
        count -= static_cast<std::size_t>(got);
    }
    return kStatusSuccess;
}

int CSocketBase::WriteInt32(std::int32_t value) {
    std::uint8_t bytes[4];
    PutBigEndian(value, bytes);
    return SendAll(bytes, 4);
}

// value changes only when all four bytes have arrived.
int CSocketBase::ReadInt32(std::int32_t& value) {
    std::uint8_t bytes[4];
    const int status = RecvAll(bytes, 4);
    if (status == kStatusSuccess) {
        value = GetBigEndian(bytes);
    }
    return status;
}

// Sends the bytes in the order given, without the byte-order step of WriteInt32.
int CSocketBase::WriteRaw4(const std::uint8_t bytes[4]) {
    return SendAll(bytes, 4);
}

int CSocketBase::ReadRaw4(std::uint8_t bytes[4]) {
    return RecvAll(bytes, 4);
}

// Sends the length in bytes, then the text without a terminator: "abc" goes as 00 00 00 03 61 62
// 63, and an empty text as four zero bytes alone.
int CSocketBase::WriteString(const std::string& text) {
    const int status = WriteInt32(static_cast<std::int32_t>(text.size()));
    if (status != kStatusSuccess || text.empty()) {
        return status;
    }
    return SendAll(text.data(), text.size());
}

// cap is the largest length accepted, itself included. text changes only on success. After a
// refused length the body is still unread in the stream, so the next read would not start at a new
// value.
int CSocketBase::ReadString(std::string& text, std::int32_t cap) {
    std::int32_t length = 0;
    if (const int status = ReadInt32(length); status != kStatusSuccess) {
        return status;
    }
    if (length < 0 || length > cap) {
        // A length the peer cannot mean: nothing is allocated for it.
        return kStatusSocketTextTooLong;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (const int status = RecvAll(bytes.data(), bytes.size()); status != kStatusSuccess) {
        return status;
    }
    // The text ends at its first NUL, but the whole counted length has been read, so the stream
    // stands at the next value: six bytes "ab", NUL, "cd", NUL give "ab".
    const std::size_t zero = bytes.find('\0');
    text = zero == std::string::npos ? std::move(bytes) : bytes.substr(0, zero);
    return kStatusSuccess;
}

// The three words, at offsets 0, 4 and 8, go out in one send. As TCP_NODELAY is set by Create,
// separate sends could each leave as a small packet.
int CSocketBase::WriteHeader(const std::int32_t words[3]) {
    std::uint8_t bytes[12];
    for (int i = 0; i < 3; ++i) {
        PutBigEndian(words[i], bytes + 4 * i);
    }
    return SendAll(bytes, sizeof(bytes));
}

// words is filled only after all 12 bytes have come, so a failure leaves it untouched.
int CSocketBase::ReadHeader(std::int32_t words[3]) {
    std::uint8_t bytes[12];
    const int status = RecvAll(bytes, sizeof(bytes));
    if (status == kStatusSuccess) {
        for (int i = 0; i < 3; ++i) {
            words[i] = GetBigEndian(bytes + 4 * i);
        }
    }
    return status;
}

// ---- CSocketChannel ---------------------------------------------------------------------

int CSocketChannel::ConnectWithTimeout(const std::string& host, std::uint16_t port) {
    // On a failed connect the failure being returned is the one to report: a socket that
    // did not connect is of no further use, whatever its blocking mode.
    const auto restoreBlocking = [this] { static_cast<void>(SetNonBlocking(false)); };
    // A non-blocking connect returns at once, which lets the wait below be cut into slices,
    // limited and cancelled. The name lookup inside Connect comes before those slices and is not
    // counted in their limit.
    if (const int status = SetNonBlocking(true); status != kStatusSuccess) {
        return status;
    }
    const int started = Connect(host, port);
    if (started == kStatusSuccess) {
        return SetNonBlocking(false);
    }
    // Covers a failed lookup, where ConnectError is 0, and a connect refused at once. Connect has
    // already set the error text for both.
    if (ConnectError() != EINPROGRESS) {
        restoreBlocking();
        return kStatusSocketError;
    }
    for (int slice = 0; slice < m_connectWaitLimit; ++slice) {
        pollfd waiting{Descriptor(), POLLOUT, 0};
        const int ready = poll(&waiting, 1, kWaitSliceMs);
        // Asked before the result of poll is looked at, so a cancel wins even over a connect that
        // finished in the same slice.
        if (Cancelled()) {
            restoreBlocking();
            return kStatusSocketCanceled;
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            FormatSocketError("select");
            restoreBlocking();
            return kStatusSocketError;
        }
        if (ready > 0) {
            // A finished connect may have failed: the socket's own error tells.
            int error = 0;
            socklen_t length = sizeof(error);
            if (getsockopt(Descriptor(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
            if (error != 0) {
                FormatSocketError("connect", error);
                restoreBlocking();
                return kStatusSocketError;
            }
            return SetNonBlocking(false);
        }
    }
    restoreBlocking();
    SetLastErrorText("No answer within " + WaitSeconds() + " seconds",
                     "no answer within " + WaitSeconds() + " seconds");
    return kStatusSocketError;
}

// Counts in whole tenths and drops the rest: a limit of 2500 ms gives 25 tenths and "2.5", 2550 ms
// also "2.5", and 2000 ms plain "2".
std::string CSocketChannel::WaitSeconds() const {
    const int tenths = m_connectWaitLimit * kWaitSliceMs / 100;
    std::string seconds = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        seconds.append(1, '.').append(std::to_string(tenths % 10));
    }
    return seconds;
}

// Has no limit on the total time; the slices exist so that a cancel is noticed after about one of
// them at the latest.
int CSocketChannel::WaitFor(short events) {
    // A live server may take its time; a dead one is found by the keep-alive probes, whose
    // failure wakes the wait and shows in the send or receive that follows, or, while it
    // owes an acknowledgement and so gets no keep-alive probes, here.
    const auto start = std::chrono::steady_clock::now();
    while (!Cancelled()) {
        pollfd waiting{Descriptor(), events, 0};
        const int ready = poll(&waiting, 1, kWaitSliceMs);
        // poll also reports errors and hang-ups that were not asked for, so success here means
        // only that the next send or receive will not wait in vain; that call finds the error.
        if (ready > 0) {
            return kStatusSuccess;
        }
        if (ready < 0 && errno != EINTR) {
            FormatSocketError("select");
            return kStatusSocketError;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        // Asked only after a slice that passed quietly; an interrupted poll just starts the next
        // one.
        if (ready == 0 && PeerStoppedAnswering(waited)) {
            // ETIMEDOUT is also what the system reports when keep-alive probes run out, so both
            // ways of losing a peer read alike.
            FormatSocketError((events & POLLOUT) != 0 ? "send" : "recv", ETIMEDOUT);
            return kStatusSocketError;
        }
    }
    return kStatusSocketCanceled;
}

bool CSocketChannel::PeerStoppedAnswering(std::chrono::milliseconds waited) const {
    int owed = 0;
    tcp_info info{};
    socklen_t length = sizeof(info);
    // Not a TCP socket, or nothing sent that is not acknowledged yet.
    if (ioctl(Descriptor(), SIOCOUTQ, &owed) != 0 || owed <= 0 ||
        getsockopt(Descriptor(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        // Without sent data awaiting an acknowledgement, silence proves nothing here, and the wait
        // goes on.
        return false;
    }
    // Segments in flight, or a closed window whose probes went unanswered: a live peer
    // acknowledges the first within a round trip and answers each probe, so one probe may
    // be on its way but never two.
    if (info.tcpi_unacked == 0 && info.tcpi_probes < 2) {
        // The unsent bytes are held back by the peer's full receive window, and the peer still
        // answers the probes: it is slow, not gone.
        return false;
    }
    // The last acknowledgement may be older than what this wait is owed.
    const std::chrono::milliseconds silent =
        std::min(waited, std::chrono::milliseconds(info.tcpi_last_ack_recv));
    // The smaller time counts. On a connection idle for 600 s, a wait of 5 s gives 5 s of silence;
    // after a wait of 90 s with the last acknowledgement 40 s ago, it is 40 s.
    return silent >= SilenceLimit();
}

int CSocketChannel::WaitWritable() {
    return WaitFor(POLLOUT);
}

int CSocketChannel::WaitReadable() {
    return WaitFor(POLLIN);
}

// Waits before each piece, so a cancel takes effect between pieces. Part of the data may have gone
// by then, which leaves the peer in the middle of a message.
int CSocketChannel::SendAll(const void* data, std::size_t count) {
    if (!IsOpen()) {
        return kStatusSocketClosed;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        if (const int status = WaitWritable(); status != kStatusSuccess) {
            return status;
        }
        const std::size_t piece = std::min(count, kSendPiece);
        if (Ssl() != nullptr) {
            const int sent = CSSLInterface::Send(Ssl(), bytes, static_cast<int>(piece));
            if (sent < 0) {
                if (CSSLInterface::GetError() == kSslWouldBlockWrite) {
                    // Neither bytes nor count has moved, so after the next wait the same piece is
                    // offered again.
                    continue;
                }
                FormatSslSocketError("Send");
                return kStatusSocketError;
            }
            bytes += sent;
            count -= static_cast<std::size_t>(sent);
            continue;
        }
        // ConnectWithTimeout leaves the socket blocking, and a send larger than the free buffer
        // space would then hang beyond the reach of a cancel. MSG_DONTWAIT makes it take what fits
        // and return that count.
        const ssize_t sent = send(Descriptor(), bytes, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            FormatSocketError("send");
            return kStatusSocketError;
        }
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return kStatusSuccess;
}

int CSocketChannel::RecvAll(void* buffer, std::size_t count) {
    if (!IsOpen()) {
        return kStatusSocketClosed;
    }
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        // Bytes the TLS layer already holds are not seen by a wait on the socket.
        const bool buffered = Ssl() != nullptr && CSSLInterface::HasPending(Ssl());
        // If a record of 100 bytes was decrypted and 12 of them were read as a header, the other
        // 88 are in the TLS layer and the socket may be empty: waiting on it could last until the
        // peer sends something new.
        if (!buffered) {
            if (const int status = WaitReadable(); status != kStatusSuccess) {
                return status;
            }
        }
        if (Ssl() != nullptr) {
            const int got = CSSLInterface::Recv(
                Ssl(), bytes, static_cast<int>(std::min<std::size_t>(count, 1 << 30)), false);
            if (got == 0) {
                return kStatusSocketClosed;
            }
            if (got < 0) {
                // The socket was readable but held no complete record yet; the loop waits for the
                // rest.
                if (CSSLInterface::GetError() == kSslWouldBlockRead) {
                    continue;
                }
                FormatSslSocketError("recv");
                return kStatusSocketError;
            }
            bytes += got;
            count -= static_cast<std::size_t>(got);
        } else {
            // Readiness is only a hint. If nothing is there after all, EAGAIN leads back to the
            // wait that can be cancelled, where a blocking receive could not be.
            const ssize_t got = recv(Descriptor(), bytes, count, MSG_DONTWAIT);
            if (got == 0) {
                return kStatusSocketClosed;
            }
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                FormatSocketError("recv");
                return kStatusSocketError;
            }
            bytes += got;
            count -= static_cast<std::size_t>(got);
        }
    }
    return kStatusSuccess;
}

}  // namespace qst
