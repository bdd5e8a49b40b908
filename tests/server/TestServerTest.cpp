// The C++ launcher of the test server: start, options on the command line, port, log,
// stop. Talks to the server with bare sockets, so it needs nothing of the client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst::test {
namespace {

// Sent and expected most significant byte first, so on the wire it is 51 53 54 56; a server
// without a fault answers with the same word.
constexpr std::uint32_t kMagic = 0x51535456;

// A blocking TCP connection to the loopback address that closes with the object. The constructor
// doesn't throw when the connection fails: a test that cares asks Connected(), and otherwise the
// first Send or Receive shows the failure. Copying is deleted because two owners would close the
// same descriptor twice.
class Socket {
public:
    explicit Socket(int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Ten seconds without data make recv fail, so a silent server fails the test instead of
        // hanging it.
        timeval timeout{10, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { close(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Connected() const { return m_connected; }

    void Send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would
        // end the whole test program. ASSERT_EQ leaves only this method, so the calling test runs
        // on after a failed send.
        ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    void SendInt32(std::uint32_t value) {
        std::uint32_t wire = htonl(value);
        Send(std::string(reinterpret_cast<const char*>(&wire), sizeof wire));
    }
    // Length first, then the bytes without a terminator: "6.2" goes out as 00 00 00 03 36 2e 32.
    void SendString(const std::string& text) {
        SendInt32(static_cast<std::uint32_t>(text.size()));
        Send(text);
    }
    // Returns exactly count bytes, however TCP splits them. Asking recv for no more than what is
    // still lacking leaves the next field in the socket for the next call; a count of 0 returns an
    // empty string without reading.
    std::string Receive(std::size_t count) {
        std::string bytes;
        while (bytes.size() < count) {
            char buffer[4096];
            ssize_t got = recv(m_fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            // Zero means the peer closed and a negative result is an error, the timeout included;
            // both end in the same exception, which fails the test.
            if (got <= 0) {
                throw std::runtime_error("connection closed");
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    std::uint32_t ReceiveInt32() {
        std::string bytes = Receive(4);
        std::uint32_t wire;
        std::memcpy(&wire, bytes.data(), sizeof wire);
        return ntohl(wire);
    }
    std::string ReceiveString() { return Receive(ReceiveInt32()); }

private:
    int m_fd;
    bool m_connected = false;
};

struct Greeting {
    std::uint32_t magic = 0;
    std::string versions;
    std::uint32_t mode = 0;
};

// Reads the server's opening fields in wire order and keeps three of them; the others are read
// just to move past them. It stops where the server waits for the client's version, so the caller
// sends that next and then takes the 16-byte answer.
Greeting Greet(Socket& socket) {
    socket.SendInt32(kMagic);
    Greeting greeting;
    greeting.magic = socket.ReceiveInt32();
    greeting.versions = socket.ReceiveString();
    socket.Receive(4);
    greeting.mode = socket.ReceiveInt32();
    socket.ReceiveString();
    socket.Receive(8);
    return greeting;
}

TEST(TestServerTest, StartsOnAFreePortAndLogsTheHandshake) {
    TestServer server;
    ASSERT_GT(server.Port(), 0);
    EXPECT_EQ(server.Host(), "127.0.0.1");
    EXPECT_TRUE(server.IsRunning());
    Socket socket(server.Port());
    ASSERT_TRUE(socket.Connected());
    Greeting greeting = Greet(socket);
    EXPECT_EQ(greeting.magic, kMagic);
    EXPECT_EQ(greeting.versions, "6.2");
    EXPECT_EQ(greeting.mode, 0u);
    socket.SendString("6.2");
    socket.Receive(16);
    EXPECT_EQ(
        server.FindLogLines({"\"event\": \"handshake\"", "\"client_version\": \"6.2\""}).size(),
        1u);
}

// The options are checked from both sides: by what the server says in its greeting and by the
// start event in its log.
TEST(TestServerTest, PassesOptionsOnTheCommandLine) {
    TestServerOptions options;
    options.mode = 1;
    options.versions = "5.3,6.2,6.3";
    options.faults = {"bad-magic=0x01020304"};
    options.users = {"alice:secret"};
    TestServer server(options);
    Socket socket(server.Port());
    Greeting greeting = Greet(socket);
    EXPECT_EQ(greeting.magic, 0x01020304u);
    EXPECT_EQ(greeting.versions, "5.3,6.2,6.3");
    EXPECT_EQ(greeting.mode, 1u);
    EXPECT_EQ(server.FindLogLines({"\"event\": \"start\"", "bad-magic"}).size(), 1u);
}

TEST(TestServerTest, TlsModeSendsTheTestCaOnRequest) {
    TestServerOptions options;
    options.mode = 2;
    TestServer server(options);
    Socket socket(server.Port());
    ASSERT_EQ(Greet(socket).mode, 2u);
    socket.SendString("6.2");
    socket.Receive(16);
    // The explicit length keeps the three zero bytes; built from the literal alone, the string
    // would end after the first byte. This word is little-endian, so SendInt32, which sends 00 00
    // 00 01, doesn't fit here.
    socket.Send(std::string("\x01\x00\x00\x00", 4));  // four little-endian bytes: 1
    EXPECT_EQ(socket.ReceiveString(), ReadFile(TestServer::CaPath()));
    EXPECT_NE(ReadFile(TestServer::CaPath()), ReadFile(TestServer::OtherCaPath()));
}

// Stop returns a wait status, hence the WIFEXITED check before the exit code is read. A second
// Stop must return the same status, and the port must refuse connections afterwards.
TEST(TestServerTest, StopEndsTheServerCleanly) {
    auto server = std::make_unique<TestServer>();
    int port = server->Port();
    int status = server->Stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(server->IsRunning());
    EXPECT_EQ(server->Stop(), status);
    EXPECT_FALSE(Socket(port).Connected());
}

// A bad option surfaces as an exception from the TestServer constructor, and its text must carry
// the server's own complaint.
TEST(TestServerTest, ReportsAServerThatDoesNotStart) {
    TestServerOptions options;
    options.faults = {"no-such-fault"};
    try {
        TestServer server(options);
        FAIL() << "the server started";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("unknown fault"), std::string::npos)
            << error.what();
    }
}

TEST(TestServerTest, ServesAFixtureFromTheDataPath) {
    // Declared before the server, so it is destroyed after it and the fixture outlives the process
    // that reads it.
    TempDir data;
    std::string fixture =
        data.WriteFile("fixture.json", R"({"databases": {"Main": {}, "Archive": {}}})");
    TestServerOptions options;
    options.dataPath = fixture;
    TestServer server(options);
    Socket socket(server.Port());
    Greet(socket);
    socket.SendString("6.2");
    socket.Receive(16);
    // Request 44 (database aliases): header (wire length, length, flag) and the code byte.
    socket.SendInt32(1);
    socket.SendInt32(1);
    socket.SendInt32(0);
    socket.Send(std::string(1, '\x2c'));
    // Skips the reply's header, the same three words as in the request.
    socket.Receive(12);
    EXPECT_EQ(socket.ReceiveInt32(), 0u);  // status
    EXPECT_EQ(socket.ReceiveString(), "Completed");
    // The number of names, which then follow in the fixture's order; sorted, "Archive" would come
    // first.
    EXPECT_EQ(socket.ReceiveInt32(), 2u);
    EXPECT_EQ(socket.ReceiveString(), "Main");
    EXPECT_EQ(socket.ReceiveString(), "Archive");
}

// One framed message, uncompressed, on a plain connection.
void SendMessage(Socket& socket, const std::string& body) {
    socket.SendInt32(static_cast<std::uint32_t>(body.size()));
    socket.SendInt32(static_cast<std::uint32_t>(body.size()));
    socket.SendInt32(0);
    socket.Send(body);
}

// The first word, the length on the wire, decides how many bytes are read. The flag is checked
// with EXPECT because ASSERT can't be used in a function that returns a value.
std::string ReceiveMessage(Socket& socket) {
    std::uint32_t wire = socket.ReceiveInt32();
    socket.ReceiveInt32();
    EXPECT_EQ(socket.ReceiveInt32(), 0u);  // small replies travel uncompressed
    return socket.Receive(wire);
}

// Int32 and Text build a body in memory instead of sending it piece by piece, since SendMessage
// needs the whole length before the first byte goes out.
std::string Int32(std::uint32_t value) {
    std::uint32_t wire = htonl(value);
    return std::string(reinterpret_cast<const char*>(&wire), sizeof wire);
}

std::string Text(const std::string& text) {
    return Int32(static_cast<std::uint32_t>(text.size())) + text;
}

// The offset must leave four bytes in the string. It may be unaligned, which is why the word is
// copied out and not read through a pointer.
std::uint32_t Int32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t wire;
    std::memcpy(&wire, bytes.data() + offset, sizeof wire);
    return ntohl(wire);
}

// Leaves the connection at the point where framed messages begin; SendMessage and ReceiveMessage
// need this done first.
void Handshake(Socket& socket) {
    Greet(socket);
    socket.SendString("6.2");
    socket.Receive(16);
}

TEST(TestServerTest, FixesTheTimeAndAnnouncesTheExtension) {
    TestServerOptions options;
    options.now = "2024-07-01T12:00:00";
    options.serverExtension = 1;
    TestServer server(options);
    Socket main(server.Port());
    Greet(main);
    main.SendString("6.2");
    std::string words = main.Receive(16);
    EXPECT_EQ(Int32At(words, 12), 1u);  // the server-extension flag, after three words

    SendMessage(main, "\x01" + Text("Main") + Text("admin") + Text("admin"));
    ASSERT_EQ(Int32At(ReceiveMessage(main), 0), 0u);
    // Request 33 (label $/): the label's date is the fixed time, 2024-07-01 12:00.
    SendMessage(main, "\x21" + Text("$/") + Text("L1") + Text(""));
    std::string reply = ReceiveMessage(main);
    ASSERT_EQ(Int32At(reply, 0), 0u);
    // A date is two words at the end of the reply: days since 1899-12-30, then milliseconds of the
    // day. 2024-07-01 is day 45474, and noon is 12 * 3600 * 1000 = 43200000.
    EXPECT_EQ(Int32At(reply, reply.size() - 8), 45474u);
    EXPECT_EQ(Int32At(reply, reply.size() - 4), 43200000u);
    // The raw request in hexadecimal: code 21, the length 00000002 of "$/", and the first digit of
    // '$' (24).
    EXPECT_EQ(server.FindLogLines({"\"code\": 33", "\"raw\": \"21000000022"}).size(), 1u);
}

TEST(TestServerTest, HandsOutPreparedBodiesAndKeepsReceivedOnes) {
    TestServerOptions options;
    // The length is given because of the zero byte inside: 4 + 1 + 5 = 10.
    options.prepared = {{"*", 3, std::string("body\0three", 10), "name-3"}};
    TestServer server(options);

    Socket main(server.Port());
    Handshake(main);
    SendMessage(main, "\x01" + Text("Main") + Text("admin") + Text("admin"));
    std::string reply = ReceiveMessage(main);
    ASSERT_EQ(Int32At(reply, 0), 0u);
    // The login reply ends with the id that ties the second connection to this login; that
    // connection only shakes hands and names the id in its requests.
    std::uint32_t loginId = Int32At(reply, reply.size() - 4);

    // Request 65: no compression, no delta, the login id, one member (index, name).
    Socket transfer(server.Port());
    Handshake(transfer);
    SendMessage(transfer, "\x41" + Int32(0) + Int32(0) + Int32(loginId) + Int32(1) + Int32(3) +
                              Text("name-3"));
    std::string body = ReceiveMessage(transfer);
    EXPECT_EQ(body, Int32(10) + std::string("body\0three", 10));
    // This second message has to be read here, or it would be taken for the answer to the next
    // request.
    EXPECT_EQ(ReceiveMessage(transfer).size(), 8u);  // one date

    // Request 64: one member (index 5, 4 bytes, a date), then its body.
    SendMessage(transfer, "\x40" + Int32(0) + Int32(0) + Int32(loginId) + Int32(1) + Int32(5) +
                              Int32(4) + Int32(45400) + Int32(0));
    SendMessage(transfer, Int32(4) + "sent");
    reply = ReceiveMessage(transfer);
    // Here 1 means success, unlike the login reply, whose status is 0.
    EXPECT_EQ(Int32At(reply, 0), 1u);  // accepted
    EXPECT_EQ(ReadFile(server.ReceivedPath(static_cast<int>(loginId), 5)), "sent");
    EXPECT_EQ(server.FindLogLines({"\"event\": \"received\"", "\"index\": 5"}).size(), 1u);
    EXPECT_EQ(server.FindLogLines({"\"event\": \"start\"", "\"name\": \"name-3\""}).size(), 1u);
}

}  // namespace
}  // namespace qst::test
