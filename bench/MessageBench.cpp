// Receiving framed messages over a socket pair: one large body (a big listing reply) and a
// run of 64 KiB bodies (a file body's messages), with the sender on its own thread. The
// counter MBps is the body bytes received per second.

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <thread>

#include "client/net/MessageBuffer.h"
#include "client/net/SocketChannel.h"

namespace qst {
namespace {

void ReceiveMessages(benchmark::State& state, std::size_t bodySize, int messages) {
    const std::string body(bodySize, 'q');
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
            state.SkipWithError("socketpair failed");
            return;
        }
        CSocketChannel sender;
        CSocketChannel receiver;
        sender.Attach(fds[0]);
        receiver.Attach(fds[1]);
        std::thread peer([&] {
            const auto length = static_cast<std::int32_t>(body.size());
            const std::int32_t header[3] = {length, length, 0};
            for (int i = 0; i < messages; ++i) {
                if (sender.WriteHeader(header) != 0 ||
                    sender.SendAll(body.data(), body.size()) != 0) {
                    return;
                }
            }
        });
        CReceiveBuffer buffer;
        for (int i = 0; i < messages; ++i) {
            buffer.Reset();
            if (buffer.Receive(receiver) != 0 || buffer.Body().size() != body.size()) {
                state.SkipWithError("receive failed");
                break;
            }
            bytes += body.size();
        }
        peer.join();
    }
    state.counters["MBps"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void MessageReceiveLargeBody(benchmark::State& state) {
    ReceiveMessages(state, std::size_t{64} << 20, 1);
}

void MessageReceiveFileBodies(benchmark::State& state) {
    ReceiveMessages(state, 65536, 1024);
}

BENCHMARK(MessageReceiveLargeBody)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(MessageReceiveFileBodies)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace qst
