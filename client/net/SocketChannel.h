#pragma once

// TCP connections of the clients. CSocketBase owns the socket, an optional TLS connection
// and the text of the last failure; CSocketChannel waits in 300 ms slices that watch a
// cancel flag, so a user's Cancel stops a connect, a send or a receive within one slice.
// Every operation returns a status (0 or one of 11001-11004); nothing here throws.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/foundation/CancelSource.h"

struct sockaddr_in;

namespace qst {

class CSslConnection;

// The cancel flag that waits poll. The user-interface thread raises it, the waiting thread
// reads it; a raised flag is seen within one wait slice.
class CCancelFlag : public CCancelSource {
public:
    void RequestCancel() { m_cancel.store(true); }
    void ClearCancel() { m_cancel.store(false); }
    bool IsCancelRequested() const override { return m_cancel.load(); }

private:
    std::atomic<bool> m_cancel{false};
};

// Length of one wait slice, and of the connect time-out in slices. Once connected, a send
// or receive waits for as long as the peer lives: a server may take minutes over a reply,
// or over reading what is sent to it. A peer that vanished without closing is found by
// TCP keep-alive probes while nothing of ours is outstanding, and by the wait itself while
// the peer leaves what was sent unacknowledged (see KeepAliveTiming).
inline constexpr int kWaitSliceMs = 300;
inline constexpr int kConnectWaitSlices = 180;

// When an idle connection's peer is probed, and how many unanswered probes end it: about
// two minutes by default. Every socket made by Create takes the timing current then.
//
// The same two minutes of silence end a wait while something sent is outstanding, where
// the kernel sends no keep-alive probes and would retransmit for about fifteen minutes: a
// peer that has neither acknowledged data in flight nor answered the probes of its closed
// window for that long is given up with ETIMEDOUT. A live peer acknowledges what arrives
// within a round trip, and answers every window probe however full its buffer is, so a
// server that reads slowly is never cut off. (TCP_USER_TIMEOUT would also end a closed
// window that a live peer keeps answering, so it is not used.)
struct KeepAliveTiming {
    int idleSeconds = 60;
    int intervalSeconds = 10;
    int probes = 6;

    constexpr int SilenceLimitSeconds() const { return idleSeconds + intervalSeconds * probes; }
};
KeepAliveTiming GetKeepAliveTiming();
// Process-wide; tests shorten it so that a vanished peer is found in seconds.
void SetKeepAliveTiming(const KeepAliveTiming& timing);
// Largest piece handed to one send call.
inline constexpr std::size_t kSendPiece = 65536;
// Longest string accepted by ReadString unless the caller gives its own cap.
inline constexpr std::int32_t kDefaultStringCap = 1 << 20;

class CSocketBase {
public:
    CSocketBase() = default;
    virtual ~CSocketBase();
    CSocketBase(const CSocketBase&) = delete;
    CSocketBase& operator=(const CSocketBase&) = delete;

    // A new IPv4 stream socket with the client's options; keep-alive probes as
    // GetKeepAliveTiming gives them.
    [[nodiscard]] int Create(bool keepAlive = true, bool dontLinger = true);
    // A blocking connect to a dotted address or a resolved host name.
    [[nodiscard]] int Connect(const std::string& host, std::uint16_t port);
    // 11001 when the socket was or is now closed; 11002 when closing failed. Callers drop
    // it: a socket's descriptor is gone after close() whatever it reports, and nothing
    // written through it waits on the close.
    int Close();

    // The listening side and the socket's own addresses; each fails with 11002 and the
    // call's error text. An empty host binds to any local address.
    [[nodiscard]] int Bind(std::uint16_t port);
    [[nodiscard]] int Bind(const std::string& host, std::uint16_t port);
    // Listens with the system's largest backlog.
    [[nodiscard]] int Listen();
    // Dotted address and port of the peer, and of this end.
    [[nodiscard]] int GetPeerName(std::string& host, std::uint16_t& port);
    [[nodiscard]] int GetSockName(std::string& host, std::uint16_t& port);
    // Sets a 4-byte option at the level (SOL_SOCKET, IPPROTO_TCP, ...).
    [[nodiscard]] int SetOption(int option, int value, int level);
    // Takes over a connected socket made elsewhere, with the keep-alive timing's silence
    // limit current then.
    void Attach(int socket);
    bool IsOpen() const { return m_socket >= 0; }
    // Whether the peer is still there: nothing waiting, or data waiting to be read.
    bool IsConnected() const;
    int Descriptor() const { return m_socket; }

    // Whether a message has gone out whose reply has not been read whole, or a message was
    // broken off half-way: the stream is then out of step with the peer, and only a new
    // connection puts it right. Close clears it.
    void SetExchangeOpen(bool open) { m_exchangeOpen = open; }
    bool IsExchangeOpen() const { return m_exchangeOpen; }

    // Runs the channel over TLS from now on; the socket becomes non-blocking.
    [[nodiscard]] int AttachSsl(CSslConnection* connection);
    bool IsSsl() const { return m_ssl != nullptr; }

    [[nodiscard]] int SetNonBlocking(bool nonBlocking);

    std::string GetResultText(int status) const;
    const std::string& GetLastErrorText() const { return m_lastError; }
    // Why the last call failed in the user's words ("Connection refused", "host not found
    // (...)", "no answer within 54 seconds"); empty when the system gave no reason.
    const std::string& GetLastReason() const { return m_lastReason; }

    [[nodiscard]] virtual int SendAll(const void* data, std::size_t count);
    [[nodiscard]] virtual int RecvAll(void* buffer, std::size_t count);

    // Framing helpers: big-endian int32, four raw bytes in little-endian order, strings as
    // an int32 length and bytes, and the 12-byte frame header.
    [[nodiscard]] int WriteInt32(std::int32_t value);
    [[nodiscard]] int ReadInt32(std::int32_t& value);
    [[nodiscard]] int WriteRaw4(const std::uint8_t bytes[4]);
    [[nodiscard]] int ReadRaw4(std::uint8_t bytes[4]);
    [[nodiscard]] int WriteString(const std::string& text);
    // A length below 0 or above the cap fails with 11004 and reads nothing more.
    [[nodiscard]] int ReadString(std::string& text, std::int32_t cap = kDefaultStringCap);
    [[nodiscard]] int WriteHeader(const std::int32_t words[3]);
    [[nodiscard]] int ReadHeader(std::int32_t words[3]);

protected:
    // Stores "Error at <call>(): <system text>" for the thread's last errno.
    void FormatSocketError(const char* call);
    void FormatSocketError(const char* call, int error);
    void FormatSslSocketError(const char* call);
    void SetLastErrorText(std::string text, std::string reason = {}) {
        m_lastError = std::move(text);
        m_lastReason = std::move(reason);
    }
    CSslConnection* Ssl() const { return m_ssl; }
    // errno of the last connect call that failed (EINPROGRESS for one still under way).
    int ConnectError() const { return m_connectError; }
    std::chrono::seconds SilenceLimit() const {
        return std::chrono::seconds(m_silenceLimitSeconds);
    }

private:
    // A dotted address or the first IPv4 address of the name; 11002 with the resolver's text.
    [[nodiscard]] int ResolveAddress(const std::string& host, std::uint16_t port,
                                     sockaddr_in& address);

    int m_socket = -1;
    // The silence limit of the keep-alive timing the socket was made or taken over with.
    int m_silenceLimitSeconds = KeepAliveTiming{}.SilenceLimitSeconds();
    int m_connectError = 0;
    CSslConnection* m_ssl = nullptr;
    bool m_exchangeOpen = false;
    std::string m_lastError;
    std::string m_lastReason;
};

class CSocketChannel : public CSocketBase {
public:
    explicit CSocketChannel(const CCancelFlag* owner = nullptr) : m_owner(owner) {}
    void SetOwner(const CCancelFlag* owner) { m_owner = owner; }
    const CCancelFlag* GetOwner() const { return m_owner; }

    // Connects without blocking longer than one slice at a time: 11003 when cancelled,
    // 11002 for a refused connect or after the connect limit of empty slices.
    [[nodiscard]] int ConnectWithTimeout(const std::string& host, std::uint16_t port);
    // 0 when ready, 11003 when cancelled, 11002 after a failed wait (a peer that stopped
    // answering the keep-alive probes, or left what was sent unacknowledged for the
    // silence limit, among them). No overall limit while the peer answers.
    [[nodiscard]] int WaitWritable();
    [[nodiscard]] int WaitReadable();
    // Empty slices a connect waits before it gives up; tests shorten it.
    void SetConnectWaitLimit(int slices) { m_connectWaitLimit = slices; }

    [[nodiscard]] int SendAll(const void* data, std::size_t count) override;
    [[nodiscard]] int RecvAll(void* buffer, std::size_t count) override;

private:
    bool Cancelled() const { return m_owner != nullptr && m_owner->IsCancelRequested(); }
    [[nodiscard]] int WaitFor(short events);
    // Whether the peer has left what was sent unacknowledged, through the whole wait so far
    // and for the silence limit.
    bool PeerStoppedAnswering(std::chrono::milliseconds waited) const;
    // The connect limit in seconds, for the time-out texts.
    std::string WaitSeconds() const;

    const CCancelFlag* m_owner;
    int m_connectWaitLimit = kConnectWaitSlices;
};

}  // namespace qst
