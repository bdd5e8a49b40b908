#pragma once

// Peers for the fuzz targets of the network code.
//
// CMemoryChannel stands where a connected socket would: what the code under test sends is
// dropped, what it receives comes from the fuzzer's bytes, and the end of those bytes is a
// peer that closed the connection. Nothing waits, so a run costs no system call.
//
// CHostilePeer is a real peer on loopback for code that opens its own connection (the
// proxy tunnels, the connect handshake, TLS): it accepts one connection, writes the
// fuzzer's bytes, closes its sending side and reads until the client goes away.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/net/SocketChannel.h"

namespace qst::fuzz {

class CMemoryChannel : public CSocketChannel {
public:
    explicit CMemoryChannel(std::string_view incoming);

    int SendAll(const void* data, std::size_t count) override;
    int RecvAll(void* buffer, std::size_t count) override;

    std::size_t Sent() const { return m_sent; }

private:
    std::string_view m_incoming;
    std::size_t m_sent = 0;
};

class CHostilePeer {
public:
    // Listens on 127.0.0.1 at a port of the system's choice.
    CHostilePeer();
    ~CHostilePeer();
    CHostilePeer(const CHostilePeer&) = delete;
    CHostilePeer& operator=(const CHostilePeer&) = delete;

    std::uint16_t Port() const { return m_port; }

    // Serves the connections the client makes until Finish, on a thread of its own: the
    // n-th connection gets replies[n] (nothing once they run out), then the end of the
    // stream. Connections stay open until Finish, so a client that keeps one (NTLM's
    // keep-alive) sees no reset.
    void Serve(std::vector<std::string> replies);
    void Finish();

private:
    void Run(std::vector<std::string> replies);

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

}  // namespace qst::fuzz
