/*
 * Feeds scripted bytes to client network code, either straight from memory or over a loopback
 * socket. For the socket, the constructor opens the listener and a wake pipe once, each Serve
 * starts a thread in Run, and Finish stops it by writing one byte to the pipe. Listener and port
 * outlive these threads, so one object can serve many runs in turn. A failed system call in setup
 * or in Finish aborts the process.
 */
#include "tests/fuzz/FuzzNet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/foundation/StatusCodes.h"

namespace qst::fuzz {

// Only a view is kept, so the caller's bytes must outlive the channel.
CMemoryChannel::CMemoryChannel(std::string_view incoming) : m_incoming(incoming) {}

int CMemoryChannel::SendAll(const void* /*data*/, std::size_t count) {
    m_sent += count;
    return kStatusSuccess;
}

// A request is met whole or not at all: with 3 bytes left, asking for 4 drops the 3 and reports a
// closed socket.
int CMemoryChannel::RecvAll(void* buffer, std::size_t count) {
    if (count > m_incoming.size()) {
        // Whatever arrived is consumed; then the peer has gone.
        m_incoming = {};
        return kStatusSocketClosed;
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (count > 0) {
        std::memcpy(buffer, m_incoming.data(), count);
    }
    m_incoming.remove_prefix(count);
    return kStatusSuccess;
}

namespace {

[[noreturn]] void Die(const char* call) {
    std::perror(call);
    std::abort();
}

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, sending to a client that has closed would raise SIGPIPE and kill
        // the process.
        const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            return;  // the client has gone
        }
        done += static_cast<std::size_t>(sent);
    }
}

}  // namespace

CHostilePeer::CHostilePeer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        Die("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is still zero here, so bind picks a free one and getsockname writes it back into
    // address.
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 16) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Die("listen");
    }
    m_port = ntohs(address.sin_port);
    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        Die("pipe2");
    }
}

CHostilePeer::~CHostilePeer() {
    Finish();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

void CHostilePeer::Serve(std::vector<std::string> replies) {
    // Assigning over a thread that is still joinable would call std::terminate.
    Finish();
    m_thread = std::thread(&CHostilePeer::Run, this, std::move(replies));
}

void CHostilePeer::Finish() {
    if (!m_thread.joinable()) {
        return;
    }
    const char stop = 0;
    if (write(m_wake[1], &stop, 1) != 1) {
        Die("write");
    }
    m_thread.join();
    // The stop byte must leave the pipe, or the next Run would see it and end before accepting
    // anything.
    char drained = 0;
    if (read(m_wake[0], &drained, 1) != 1) {
        Die("read");
    }
}

void CHostilePeer::Run(std::vector<std::string> replies) {
    std::vector<int> connections;
    for (;;) {
        pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            continue;
        }
        // Checked before the listener, so a stop request wins over connections still waiting.
        if ((waits[1].revents & POLLIN) != 0) {
            break;
        }
        if ((waits[0].revents & POLLIN) == 0) {
            continue;
        }
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        const std::size_t index = connections.size();
        connections.push_back(fd);
        if (index < replies.size()) {
            WriteAll(fd, replies[index]);
        }
        // Closes the sending side only: the client reads the end of the stream but can still
        // write.
        shutdown(fd, SHUT_WR);
    }
    for (const int fd : connections) {
        close(fd);
    }
}

}  // namespace qst::fuzz
