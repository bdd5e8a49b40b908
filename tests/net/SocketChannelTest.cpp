/*
 * Drives a socket channel against peers that are slow, silent, closed or absent, and checks the
 * status, the error text and how long each call waited. Cheap cases run over a socket pair with a
 * channel at both ends; cases about TCP itself run over loopback, where the far end is a bare
 * descriptor that the test can stall or silence. Usually a second thread plays the peer or raises
 * the shared cancel flag while the main thread sits in the blocking call, and it is joined before
 * shared results are compared. Keep-alive timing is global state: a test that shortens it does so
 * before making its sockets and restores it on leaving.
 */
#include "client/net/SocketChannel.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "client/foundation/StatusCodes.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/Bytes.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Two connected channels over a socket pair.
struct ChannelPair {
    // Failures here are reported with EXPECT because gtest's ASSERT macros return from the
    // function, which a constructor does not allow. Both ends get the same flag, so one
    // RequestCancel reaches a wait on either side.
    ChannelPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        near.Attach(fds[0]);
        far.Attach(fds[1]);
        near.SetOwner(&cancel);
        far.SetOwner(&cancel);
    }
    // Declared before the channels, so it is destroyed after them; both are given its address.
    CCancelFlag cancel;
    CSocketChannel near;
    CSocketChannel far;
};

// A port on which nobody listens.
std::uint16_t ClosedPort() {
    // The port in the address stays 0, so bind makes the kernel pick an unused one and getsockname
    // reads back which. The socket is closed without ever listening, so a connect to that port is
    // refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Checks that SendAll carries on after partial writes until everything is out. The content is
// random, so a lost, repeated or swapped stretch shows up in the comparison.
TEST(SocketChannel, LargeSendArrivesWhole) {
    ChannelPair pair;
    const test::Bytes data = test::RandomBytes(200000, 1);
    test::Bytes received(data.size());
    std::thread reader([&] {
        // A slow reader keeps the sender waiting for room several times.
        std::size_t at = 0;
        while (at < received.size()) {
            // The last piece is cut to what is left: 28 pieces of 7000 make 196000, then 4000
            // remain. Asking for a full 7000 there would wait for bytes that nobody sends.
            const std::size_t piece = std::min<std::size_t>(7000, received.size() - at);
            ASSERT_EQ(pair.far.RecvAll(received.data() + at, piece), kStatusSuccess);
            at += piece;
            std::this_thread::sleep_for(1ms);
        }
    });
    EXPECT_EQ(pair.near.SendAll(data.data(), data.size()), kStatusSuccess);
    // The reader writes into received, so the comparison has to wait for the join.
    reader.join();
    EXPECT_EQ(received, data);
}

// Runs the same check for a blocked receive and a blocked send. The receive blocks because the far
// end never sends, the send because the far end never reads.
TEST(SocketChannel, CancelEndsABlockedWaitWithinOneSlice) {
    for (const bool sending : {false, true}) {
        ChannelPair pair;
        std::thread canceller([&] {
            std::this_thread::sleep_for(100ms);
            pair.cancel.RequestCancel();
        });
        const auto start = Clock::now();
        int status;
        if (sending) {
            // Fills the socket's buffers so the send must wait.
            const test::Bytes data(8 << 20, 'x');
            status = pair.near.SendAll(data.data(), data.size());
        } else {
            char byte;
            status = pair.near.RecvAll(&byte, 1);
        }
        const auto waited = Clock::now() - start;
        // The canceller refers to pair, which dies at the end of this round, and destroying a
        // thread that is still joinable would end the process.
        canceller.join();
        EXPECT_EQ(status, kStatusSocketCanceled) << (sending ? "send" : "receive");
        // The bound is the 100 ms before the cancel, one slice for the wait to notice the flag,
        // and one more slice of slack for scheduling.
        EXPECT_LT(waited, 100ms + 2 * std::chrono::milliseconds(kWaitSliceMs));
        EXPECT_TRUE(pair.near.IsOpen()) << "the caller closes it";
        EXPECT_EQ(pair.near.GetResultText(status), "Canceled");
    }
}

TEST(SocketChannel, PeerCloseAndClosedChannels) {
    ChannelPair pair;
    EXPECT_TRUE(pair.near.IsConnected());
    // Close answers kStatusSocketClosed as its normal result, not kStatusSuccess, both for an open
    // channel and for one closed before.
    EXPECT_EQ(pair.far.Close(), kStatusSocketClosed);
    char byte;
    const int status = pair.near.RecvAll(&byte, 1);
    EXPECT_EQ(status, kStatusSocketClosed);
    EXPECT_EQ(pair.near.GetResultText(status), "Socket is closed by server");
    // The test has not closed near itself; IsConnected answers false because the peer is gone.
    EXPECT_FALSE(pair.near.IsConnected());
    EXPECT_EQ(pair.far.Close(), kStatusSocketClosed) << "closing a closed channel changes nothing";
    EXPECT_EQ(pair.far.SendAll("x", 1), kStatusSocketClosed);
    EXPECT_FALSE(pair.far.IsConnected());
}

TEST(SocketChannel, RefusedConnectFailsAtOnce) {
    CCancelFlag cancel;
    CSocketChannel channel(&cancel);
    ASSERT_EQ(channel.Create(), kStatusSuccess);
    const auto start = Clock::now();
    // Loopback answers a connect to a port without a listener with a reset, so the failure must
    // come from that answer and not from running into the connect timeout.
    const int status = channel.ConnectWithTimeout("127.0.0.1", ClosedPort());
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(status, kStatusSocketError);
    EXPECT_EQ(channel.GetResultText(status), "Error at connect(): Connection refused\r\n");

    // Create is called again on the same object, which shows that a channel can be reused after a
    // failed connect.
    ASSERT_EQ(channel.Create(), kStatusSuccess);
    // A label longer than 63 is refused by the resolver itself, without a name server.
    EXPECT_EQ(channel.ConnectWithTimeout(std::string(70, 'a') + ".invalid", 1), kStatusSocketError);
    // rfind with position 0 tests for a prefix. What follows is the resolver's own wording, which
    // differs between systems, so it is not compared.
    EXPECT_EQ(channel.GetLastErrorText().rfind("Error at getaddrinfo(): ", 0), 0u);
    EXPECT_EQ(channel.GetLastReason().rfind("host not found: ", 0), 0u);
}

// A TCP connection over loopback: the near end made and connected as the clients make
// theirs, the far end accepted here.
struct TcpPair {
    // Sets up the whole connection on one thread. The listener binds to port 0, and getsockname
    // tells which port the kernel chose for near to connect to.
    TcpPair() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(listen(listener, 1), 0);
        EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        near.SetOwner(&cancel);
        EXPECT_EQ(near.Create(), kStatusSuccess);
        // This returns before accept is called, because the kernel finishes the handshake by
        // itself and parks the connection in the listener's backlog. The listen call must
        // therefore come first.
        EXPECT_EQ(near.ConnectWithTimeout("127.0.0.1", ntohs(address.sin_port)), kStatusSuccess);
        far = accept(listener, nullptr, nullptr);
        EXPECT_GE(far, 0);
    }
    // Closes the bare descriptors only; near is a member and is destroyed after this body has run.
    ~TcpPair() {
        close(far);
        close(listener);
    }
    // A copy would close the same two descriptors a second time.
    TcpPair(const TcpPair&) = delete;
    TcpPair& operator=(const TcpPair&) = delete;

    // The far end goes silent as a machine that lost power: every segment reaching it is
    // dropped before TCP sees it, so nothing is acknowledged and nothing is closed.
    void Vanish() const {
        // A socket filter returns how many bytes of a packet to keep, so this single instruction
        // returning 0 drops each one. The kernel takes its own copy of the program, so the locals
        // may go out of scope. Bytes already in the receive queue stay readable.
        sock_filter dropAll = BPF_STMT(BPF_RET | BPF_K, 0);
        const sock_fprog program{1, &dropAll};
        EXPECT_EQ(setsockopt(far, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof(program)), 0);
    }

    CCancelFlag cancel;
    CSocketChannel near;
    int listener = -1;
    int far = -1;
};

// Sets the keep-alive timing for the sockets made in its scope.
class ScopedKeepAlive {
public:
    // The old timing is read before the new one is set. The destructor puts it back even when a
    // failed ASSERT leaves the test early.
    explicit ScopedKeepAlive(const KeepAliveTiming& timing) : m_old(GetKeepAliveTiming()) {
        SetKeepAliveTiming(timing);
    }
    ~ScopedKeepAlive() { SetKeepAliveTiming(m_old); }
    ScopedKeepAlive(const ScopedKeepAlive&) = delete;
    ScopedKeepAlive& operator=(const ScopedKeepAlive&) = delete;

private:
    KeepAliveTiming m_old;
};

// Reads the options back from the kernel through the descriptor, so it sees what the socket really
// has. It relies on the default timing being in force, hence no ScopedKeepAlive here, and a test
// that changes the timing has to restore it.
TEST(SocketChannel, EveryConnectionProbesItsPeerAfterAMinuteIdle) {
    TcpPair pair;
    const auto option = [&](int level, int name) {
        int value = 0;
        socklen_t length = sizeof(value);
        EXPECT_EQ(getsockopt(pair.near.Descriptor(), level, name, &value, &length), 0);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    // Together these give a dead peer about two minutes: 60 s of idle time, then 6 unanswered
    // probes 10 s apart, 60 + 6 * 10 = 120 s.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 6);
}

// The connect limit bounds the connect alone: on an open connection a peer slower than it
// is waited for, sending and receiving.
TEST(SocketChannel, AnOpenConnectionWaitsForASlowPeerPastTheConnectLimit) {
    for (const bool sending : {false, true}) {
        SCOPED_TRACE(sending ? "send" : "receive");
        TcpPair pair;
        // Set after TcpPair has already connected, so the limit can show only in the send or
        // receive below, where it must have no effect.
        pair.near.SetConnectWaitLimit(2);
        // Four times the limit of 2, counted in wait slices, so a limit wrongly applied to the
        // open connection would run out well before the peer acts.
        const auto slow = 4 * 2 * std::chrono::milliseconds(kWaitSliceMs);
        // Sending uses 1 MiB so that the call has to wait for the peer to read; receiving needs
        // just the one byte the peer answers with.
        const test::Bytes data(sending ? 1 << 20 : 1, 'x');
        std::thread peer([&] {
            // The peer takes its time, then reads everything or answers.
            std::this_thread::sleep_for(slow);
            if (sending) {
                test::Bytes received(data.size());
                std::size_t at = 0;
                while (at < received.size()) {
                    const ssize_t got =
                        recv(pair.far, received.data() + at, received.size() - at, 0);
                    ASSERT_GT(got, 0);
                    at += static_cast<std::size_t>(got);
                }
            } else {
                ASSERT_EQ(send(pair.far, "y", 1, 0), 1);
            }
        });
        const auto start = Clock::now();
        test::Bytes buffer(data);
        const int status = sending ? pair.near.SendAll(data.data(), data.size())
                                   : pair.near.RecvAll(buffer.data(), buffer.size());
        peer.join();
        EXPECT_EQ(status, kStatusSuccess) << pair.near.GetResultText(status);
        // The lower bound shows that the call really sat through the peer's pause. A send that
        // fitted into the socket's buffers would return early and say nothing about slow peers.
        EXPECT_GE(Clock::now() - start, slow);
    }
}

// A peer gone without closing is found by the keep-alive probes (shortened here from about
// two minutes), and Stop ends that wait at once too.
TEST(SocketChannel, APeerThatVanishedEndsTheWaitThroughKeepAliveOrStop) {
    // Must come before TcpPair is made, since the timing goes to sockets as they are created.
    const ScopedKeepAlive shortened({1, 1, 2});
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "probed");
        TcpPair pair;
        pair.Vanish();
        // The thread is started in both rounds and does nothing in the probed one, so the join
        // below fits both. Its 500 ms end before a keep-alive timed in whole seconds can give up,
        // so the stopped round cannot end through the probes.
        std::thread stopper([&] {
            if (stop) {
                std::this_thread::sleep_for(500ms);
                pair.cancel.RequestCancel();
            }
        });
        const auto start = Clock::now();
        char byte;
        const int status = pair.near.RecvAll(&byte, 1);
        const auto waited = Clock::now() - start;
        stopper.join();
        if (stop) {
            EXPECT_EQ(status, kStatusSocketCanceled);
            EXPECT_LT(waited, 500ms + 2 * std::chrono::milliseconds(kWaitSliceMs));
        } else {
            EXPECT_EQ(status, kStatusSocketError);
            // Nothing was sent on this connection, so no retransmission is running, and the
            // unanswered probes are what makes recv report the timeout.
            EXPECT_EQ(pair.near.GetResultText(status), "Error at recv(): Connection timed out\r\n");
            EXPECT_EQ(pair.near.GetLastReason(), "Connection timed out");
            EXPECT_LT(waited, 15s);
        }
    }
}

// What the near end has sent that the far end has not acknowledged, and whether all of it
// waits behind the far end's closed window, none of it in flight.
struct Outstanding {
    int owed = 0;
    bool behindClosedWindow = false;
};

// SIOCOUTQ counts the bytes not yet acknowledged, including those not yet sent, while tcpi_unacked
// counts the segments in flight. For example, 300000 bytes owed with 0 segments in flight means
// the window holds them back; with 3 in flight they are merely on their way, and with 0 owed
// nothing is waiting.
Outstanding OutstandingOf(int socket) {
    Outstanding outstanding;
    tcp_info info{};
    socklen_t length = sizeof(info);
    EXPECT_EQ(ioctl(socket, SIOCOUTQ, &outstanding.owed), 0);
    EXPECT_EQ(getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length), 0);
    outstanding.behindClosedWindow = outstanding.owed > 0 && info.tcpi_unacked == 0;
    return outstanding;
}

// Reads what has arrived at the far end, waiting at most a slice for it.
std::size_t ReadArrived(int far, test::Bytes& into, std::size_t most) {
    // The poll bounds each call to about one slice, so the loops around it get to check their exit
    // condition even when nothing arrives. Timeout, error and end of stream all give 0; callers go
    // by the size of into or by their own flags.
    pollfd waiting{far, POLLIN, 0};
    if (poll(&waiting, 1, kWaitSliceMs) <= 0) {
        return 0;
    }
    std::uint8_t piece[65536];
    const ssize_t got = recv(far, piece, std::min(most, sizeof piece), MSG_DONTWAIT);
    if (got <= 0) {
        return 0;
    }
    into.insert(into.end(), piece, piece + got);
    return static_cast<std::size_t>(got);
}

// A peer that stops acknowledging while something sent is outstanding gets no keep-alive
// probe, and the kernel alone would retransmit to it for about fifteen minutes: the wait
// ends once the peer has been silent for the keep-alive's limit (shortened here from two
// minutes). A live peer that reads slowly, its window closed far longer than that limit,
// is waited for and gets everything.
TEST(SocketChannel, APeerSilentOnWhatWasSentIsGivenUpButASlowReaderIsNot) {
    const ScopedKeepAlive shortened({1, 1, 2});
    // Read after the timing was shortened, so this is the short limit and not the default one.
    const auto limit = std::chrono::seconds(GetKeepAliveTiming().SilenceLimitSeconds());
    enum class Peer {
        vanishesWhileReading,
        vanishesWithItsWindowFull,
        vanishedBeforeARequest,
        readsSlowly
    };
    struct Case {
        Peer peer;
        const char* name;
        std::size_t size;
        // Empty when the transfer must complete.
        std::string failure;
    };
    const Case cases[] = {
        {Peer::vanishesWhileReading, "vanishes while reading", 8 << 20,
         "Error at send(): Connection timed out\r\n"},
        {Peer::vanishesWithItsWindowFull, "vanishes with its window full", 8 << 20,
         "Error at send(): Connection timed out\r\n"},
        // The next request of a long session, its reply awaited.
        {Peer::vanishedBeforeARequest, "vanished before a request", 100,
         "Error at recv(): Connection timed out\r\n"},
        {Peer::readsSlowly, "reads slowly", 4 << 20, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPair pair;
        const test::Bytes data = test::RandomBytes(c.size, 7);
        test::Bytes received;
        // These two flags are read by the peer thread while the send runs, so they are atomic. The
        // peer alone writes received and sawClosedWindow, and they are read here only after the
        // join, so they need no lock.
        std::atomic<bool> sendEnded{false};
        std::atomic<bool> sendFailed{false};
        bool sawClosedWindow = false;
        // Silenced before the first byte is sent, so that nothing of the request is ever
        // acknowledged.
        if (c.peer == Peer::vanishedBeforeARequest) {
            pair.Vanish();
        }
        std::thread peer([&] {
            switch (c.peer) {
                case Peer::vanishesWhileReading:
                    // Reading 1 MiB of the 8 first makes sure that the transfer is in full flow
                    // when the far end goes silent.
                    while (received.size() < (1u << 20)) {
                        ReadArrived(pair.far, received, data.size());
                    }
                    pair.Vanish();
                    // What got past the filter is read, so the window stays open.
                    while (!sendEnded) {
                        ReadArrived(pair.far, received, data.size());
                    }
                    break;
                case Peer::vanishesWithItsWindowFull: {
                    // The peer reads nothing, so its receive buffer fills and the window closes.
                    // The deadline turns a window that never closes into a failed check instead of
                    // an endless loop.
                    const auto deadline = Clock::now() + 30s;
                    while (!OutstandingOf(pair.near.Descriptor()).behindClosedWindow &&
                           Clock::now() < deadline) {
                        std::this_thread::sleep_for(10ms);
                    }
                    EXPECT_TRUE(OutstandingOf(pair.near.Descriptor()).behindClosedWindow)
                        << "the window never closed";
                    pair.Vanish();
                    break;
                }
                case Peer::vanishedBeforeARequest:
                    break;
                case Peer::readsSlowly: {
                    // A little at a time, for several times the limit.
                    const auto slowUntil = Clock::now() + 3 * limit;
                    // Taking 256 bytes a second frees too little room for the window to reopen.
                    // The live peer's kernel still acknowledges the sender's window probes, which
                    // sets it apart from a vanished one.
                    while (Clock::now() < slowUntil) {
                        std::this_thread::sleep_for(1s);
                        // Sampled before the read and kept once true, as one sighting is enough to
                        // show that the sender was held back.
                        sawClosedWindow = sawClosedWindow ||
                                          OutstandingOf(pair.near.Descriptor()).behindClosedWindow;
                        ReadArrived(pair.far, received, 256);
                    }
                    // The rest is read at full speed. The loop cannot stop on sendEnded, because
                    // SendAll may succeed while data is still in the socket buffers; only a failed
                    // send means that the rest will not come.
                    while (received.size() < data.size() && !sendFailed) {
                        ReadArrived(pair.far, received, data.size() - received.size());
                    }
                    break;
                }
            }
        });
        int status;
        {
            // If the wait does not end by itself, the cancel after 60 s ends it with
            // kStatusSocketCanceled, which neither branch below accepts. The block ends the guard,
            // and joins its thread, as soon as the calls are done.
            const test::CStopAfter bound(60s, [&] { pair.cancel.RequestCancel(); });
            status = pair.near.SendAll(data.data(), data.size());
            // The 100 bytes fit into the socket's buffer, so SendAll succeeds though nobody
            // acknowledges them. The loss shows up in the wait for the reply, which is why this
            // case expects the recv() text.
            if (status == kStatusSuccess && c.peer == Peer::vanishedBeforeARequest) {
                std::uint8_t reply;
                status = pair.near.RecvAll(&reply, 1);
            }
        }
        // Both flags must be set before the join, since the peer's loops run until they see them.
        sendFailed = status != kStatusSuccess;
        sendEnded = true;
        peer.join();
        if (c.failure.empty()) {
            EXPECT_EQ(status, kStatusSuccess) << pair.near.GetResultText(status);
            EXPECT_TRUE(sawClosedWindow) << "the reader was never behind";
            EXPECT_TRUE(received == data) << "what arrived differs from what was sent";
        } else {
            EXPECT_EQ(status, kStatusSocketError);
            EXPECT_EQ(pair.near.GetResultText(status), c.failure);
            EXPECT_EQ(pair.near.GetLastReason(), "Connection timed out");
        }
    }
}

// Integers go out with the highest byte first: 0x01020304 becomes 01 02 03 04 and -1 becomes ff ff
// ff ff. WriteRaw4 sends its four bytes as they stand, and a string is preceded by its length,
// with an empty one being just four zero bytes.
TEST(SocketChannel, FramingHelpersUseTheWireOrder) {
    ChannelPair pair;
    ASSERT_EQ(pair.near.WriteInt32(0x01020304), kStatusSuccess);
    const std::uint8_t raw[4] = {1, 2, 3, 4};
    ASSERT_EQ(pair.near.WriteRaw4(raw), kStatusSuccess);
    ASSERT_EQ(pair.near.WriteString(""), kStatusSuccess);
    // The explicit length keeps the zero byte, which a plain literal would end at. The wire
    // carries length 4 and then 61 62 00 63.
    ASSERT_EQ(pair.near.WriteString(std::string("ab\0c", 4)), kStatusSuccess);
    const std::int32_t header[3] = {7, -1, 1};
    ASSERT_EQ(pair.near.WriteHeader(header), kStatusSuccess);

    std::uint8_t bytes[4 + 4 + 4 + 8 + 12];
    // All 32 bytes fit into the socket pair's buffers, so the writes above finish before anyone
    // reads.
    ASSERT_EQ(pair.far.RecvAll(bytes, sizeof(bytes)), kStatusSuccess);
    const test::Bytes expected = test::FromHex(
        "01020304"
        "01020304"
        "00000000"
        "0000000461620063"
        "00000007ffffffff00000001");
    EXPECT_EQ(test::Bytes(bytes, bytes + sizeof(bytes)), expected);
}

TEST(SocketChannel, ReadStringChecksItsLength) {
    struct Case {
        const char* wire;
        int status;
        std::string text;
    };
    // In the third case length 3 takes 61 00 63, and the text stops at the zero byte, giving "a".
    // The last two lengths have no text behind them, so they must be refused from the length
    // alone; trying to read the text would wait for bytes that never come.
    const Case cases[] = {
        {"00000000", kStatusSuccess, ""},           {"00000003616263", kStatusSuccess, "abc"},
        {"0000000361006300", kStatusSuccess, "a"},  // ends at the zero byte
        {"ffffffff", kStatusSocketTextTooLong, ""}, {"7fffffff", kStatusSocketTextTooLong, ""},
    };
    for (const Case& c : cases) {
        ChannelPair pair;
        const test::Bytes wire = test::FromHex(c.wire);
        ASSERT_EQ(pair.far.SendAll(wire.data(), wire.size()), kStatusSuccess);
        // Starting from a non-empty text makes the empty case count: ReadString has to clear it,
        // not just leave it alone.
        std::string text = "unchanged";
        EXPECT_EQ(pair.near.ReadString(text, 1 << 20), c.status) << c.wire;
        if (c.status == kStatusSuccess) {
            EXPECT_EQ(text, c.text) << c.wire;
        }
    }
}

// A listener on loopback, a client connected to it and the accepted end: each names the
// other's address, and the calls that cannot work fail with their own call's text.
TEST(SocketChannel, ListenerAndClientNameEachOtherOnLoopback) {
    CSocketBase listener;
    ASSERT_EQ(listener.Create(), kStatusSuccess);
    // SetOption takes the option, the value and then the level, unlike setsockopt, which starts
    // with the level. The value is read back from the kernel to show that the arguments landed in
    // the right places.
    ASSERT_EQ(listener.SetOption(SO_REUSEADDR, 1, SOL_SOCKET), kStatusSuccess);
    int reuse = 0;
    socklen_t size = sizeof(reuse);
    ASSERT_EQ(getsockopt(listener.Descriptor(), SOL_SOCKET, SO_REUSEADDR, &reuse, &size), 0);
    EXPECT_EQ(reuse, 1);
    ASSERT_EQ(listener.Bind("localhost", 0), kStatusSuccess) << listener.GetLastErrorText();
    ASSERT_EQ(listener.Listen(), kStatusSuccess);
    std::string host;
    std::uint16_t port = 0;
    ASSERT_EQ(listener.GetSockName(host, port), kStatusSuccess);
    EXPECT_EQ(host, "127.0.0.1");
    ASSERT_NE(port, 0);

    CSocketBase client;
    ASSERT_EQ(client.Create(), kStatusSuccess);
    ASSERT_EQ(client.Connect("127.0.0.1", port), kStatusSuccess);
    CSocketBase accepted;
    accepted.Attach(accept(listener.Descriptor(), nullptr, nullptr));
    ASSERT_TRUE(accepted.IsOpen());
    std::string peer;
    std::uint16_t peerPort = 0;
    ASSERT_EQ(client.GetPeerName(peer, peerPort), kStatusSuccess);
    EXPECT_EQ(peer + ":" + std::to_string(peerPort), "127.0.0.1:" + std::to_string(port));
    std::string own;
    std::uint16_t ownPort = 0;
    ASSERT_EQ(client.GetSockName(own, ownPort), kStatusSuccess);
    ASSERT_EQ(accepted.GetPeerName(peer, peerPort), kStatusSuccess);
    // Compares crosswise: the address the accepted end sees as its peer must be the one the client
    // has as its own.
    EXPECT_EQ(peer + ":" + std::to_string(peerPort), own + ":" + std::to_string(ownPort));

    struct Failure {
        const char* call;
        std::function<int(CSocketBase&)> run;
    };
    // Each call fails for its own reason: the port is still held by listener, which must stay open
    // through the loop; names under .invalid never resolve, so Bind fails before it reaches bind
    // itself; the socket has no peer; and -1 is not an option.
    const Failure failures[] = {
        {"bind", [&](CSocketBase& s) { return s.Bind(port); }},
        {"getaddrinfo", [](CSocketBase& s) { return s.Bind("no-such-host.invalid", 0); }},
        {"getpeername",
         [](CSocketBase& s) {
             std::string h;
             std::uint16_t p = 0;
             return s.GetPeerName(h, p);
         }},
        {"setsockopt", [](CSocketBase& s) { return s.SetOption(-1, 1, SOL_SOCKET); }},
    };
    for (const Failure& f : failures) {
        // A new socket for each case, so an error text left by an earlier failure cannot satisfy
        // the check.
        CSocketBase socket;
        ASSERT_EQ(socket.Create(), kStatusSuccess);
        EXPECT_EQ(f.run(socket), kStatusSocketError) << f.call;
        EXPECT_EQ(socket.GetLastErrorText().rfind(std::string("Error at ") + f.call + "()", 0), 0U)
            << socket.GetLastErrorText();
    }
    // Create is never called on this one, so Listen has no socket to work on and must still report
    // the failure under its own name.
    CSocketBase closed;
    EXPECT_EQ(closed.Listen(), kStatusSocketError);
    EXPECT_EQ(closed.GetLastErrorText().rfind("Error at listen()", 0), 0U);
}

}  // namespace
}  // namespace qst
