// The client's zipped bodies as whole processes, for scripts/bench-peers to time beside
// gzip and to measure their peak memory:
//
//   qst_get_probe compress SOURCE ZIP    an archive as a client sends it.
//   qst_get_probe get-zipped ZIP TARGET  the client's receive of a zipped body: a child
//       process serves the archive's bytes as body messages over a socket pair, this one
//       receives, expands and moves the result to TARGET with the store's default memory
//       budget, as a get does.
//
// Exit code 0 when the work succeeded.

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/ZipFile.h"
#include "client/net/FileTransfer.h"
#include "client/net/MessageBuffer.h"
#include "client/net/SocketChannel.h"

namespace qst {
namespace {

// Sends the archive as one body: the size and the first piece, then the rest in pieces,
// each framed as the server frames them.
bool ServeBody(int socket, const std::string& zipPath) {
    CSocketChannel channel;
    channel.Attach(socket);
    FILE* file = std::fopen(zipPath.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fseek(file, 0, SEEK_END);
    const auto size = static_cast<std::uint64_t>(std::ftell(file));
    std::fseek(file, 0, SEEK_SET);
    std::vector<char> piece(kBodyPiece);
    std::uint64_t sent = 0;
    bool first = true;
    bool ok = true;
    while (ok && (first || sent < size)) {
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(size - sent, first ? kFirstBodyPiece : kBodyPiece));
        ok = std::fread(piece.data(), 1, count, file) == count;
        const auto length = static_cast<std::int32_t>(count + (first ? 4 : 0));
        const std::int32_t header[3] = {length, length, 0};
        ok = ok && channel.WriteHeader(header) == 0 &&
             (!first || channel.WriteInt32(static_cast<std::int32_t>(size)) == 0) &&
             channel.SendAll(piece.data(), count) == 0;
        sent += count;
        first = false;
    }
    std::fclose(file);
    return ok;
}

int GetZipped(const std::string& zipPath, const std::string& target) {
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
        std::perror("socketpair");
        return 1;
    }
    const pid_t server = fork();
    if (server == 0) {
        close(sockets[0]);
        _exit(ServeBody(sockets[1], zipPath) ? 0 : 1);
    }
    close(sockets[1]);
    CSocketChannel channel;
    channel.Attach(sockets[0]);
    CReceiveBuffer receiveBuffer;
    CFileTransfer transfer;
    std::string text;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const int status = transfer.ReceiveZipped(target, channel, receiveBuffer, folder, text);
    // What the store still holds of the file reaches the disk, as it does when a get ends.
    if (status == 0 && StoreHasImage(target)) {
        StoreFlushFile(target);
    }
    int serverStatus = 0;
    waitpid(server, &serverStatus, 0);
    if (status != 0) {
        std::fprintf(stderr, "%d %s\n", status, text.c_str());
        return 1;
    }
    return WIFEXITED(serverStatus) && WEXITSTATUS(serverStatus) == 0 ? 0 : 1;
}

int Run(const std::vector<std::string>& arguments) {
    if (arguments.size() == 3 && arguments[0] == "compress") {
        CZipFile().Compress(arguments[1], arguments[2]);
        if (StoreHasImage(arguments[2])) {
            StoreFlushFile(arguments[2]);
        }
        return 0;
    }
    if (arguments.size() == 3 && arguments[0] == "get-zipped") {
        return GetZipped(arguments[1], arguments[2]);
    }
    std::fprintf(stderr, "usage: qst_get_probe compress SOURCE ZIP | get-zipped ZIP TARGET\n");
    return 2;
}

}  // namespace
}  // namespace qst

int main(int argc, char** argv) {
    try {
        return qst::Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const qst::CQSTException& e) {
        std::fprintf(stderr, "%s\n", e.GetMessage().c_str());
    }
    return 1;
}
