#pragma once

// Helpers of the transfer tests: files read and written through the in-memory file store
// (where the transfer code leaves them), a connected pair of socket channels with message
// buffers on both ends, and a peer thread whose wait is bounded.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryStore.h"
#include "client/net/MessageBuffer.h"
#include "client/net/SocketChannel.h"
#include "client/net/StoreFileScope.h"
#include "tests/support/Bytes.h"

namespace qst::test {

// The file's bytes as the store sees them (its memory image, else the disk).
inline std::string StoreRead(const std::string& path) {
    CCachedFile file;
    StoreOpenFile(path, kOpenShareRead, file);
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    if (!bytes.empty()) {
        ReadExactly(file, bytes.data(), bytes.size());
    }
    return bytes;
}

inline bool StoreExists(const std::string& path) {
    return TryStoreCheckFileExists(path);
}

inline std::string AsString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Files on disk inside a folder, by name.
inline std::vector<std::string> DiskFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Two connected channels, each with its message buffers. Either end's waits watch its own
// cancel flag, so a test can always end a stuck peer.
struct ChannelPair {
    ChannelPair() : client(&clientCancel), peer(&peerCancel) {
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client.Attach(fds[0]);
        peer.Attach(fds[1]);
    }
    ~ChannelPair() {
        peerCancel.RequestCancel();
        clientCancel.RequestCancel();
    }

    CCancelFlag clientCancel;
    CCancelFlag peerCancel;
    CSocketChannel client;
    CSocketChannel peer;
    CReceiveBuffer clientReceive;
    CSendBuffer clientSend;
    CReceiveBuffer peerReceive;
    CSendBuffer peerSend;
};

// Runs the peer's side on a thread of its own.
template <typename Function>
auto RunPeer(Function function) {
    return std::async(std::launch::async, std::move(function));
}

// The peer's result, waiting at most the bound; a peer still running fails the test.
template <typename Result>
Result PeerResult(std::future<Result>& peer, ChannelPair& pair,
                  std::chrono::seconds bound = std::chrono::seconds(20)) {
    if (peer.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "the peer did not finish in time";
        pair.peerCancel.RequestCancel();
    }
    return peer.get();
}

}  // namespace qst::test
