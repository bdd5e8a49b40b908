// File bodies as a peer sends them on a transfer connection: plain, zipped, or as a delta
// exchange against our base.
//
// Input: a mode byte (bit 0 zipped, bit 1 delta, bit 2 a plain body framed here from the
// rest instead of raw wire bytes), the base (a short text), then the wire bytes or the
// body.
//
// Beyond not crashing: a failed receive leaves the target as it was; a body framed here
// arrives as it was sent.

#include <filesystem>
#include <string>

#include "client/foundation/StatusCodes.h"
#include "client/net/FileTransfer.h"
#include "client/net/MessageBuffer.h"
#include "tests/fuzz/FuzzNet.h"
#include "tests/fuzz/FuzzStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

void PutWord(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

void PutFrame(std::string& wire, const std::string& body) {
    PutWord(wire, static_cast<std::uint32_t>(body.size()));
    PutWord(wire, static_cast<std::uint32_t>(body.size()));
    PutWord(wire, 0);
    wire += body;
}

// The wire form of a body: the size and the first piece, then the further pieces.
std::string FrameBody(const std::string& body) {
    std::string wire;
    std::string first;
    PutWord(first, static_cast<std::uint32_t>(body.size()));
    first += body.substr(0, kFirstBodyPiece);
    PutFrame(wire, first);
    for (std::size_t at = kFirstBodyPiece; at < body.size(); at += kBodyPiece) {
        PutFrame(wire, body.substr(at, kBodyPiece));
    }
    return wire;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    static const std::string target = qst::fuzz::PrivatePath("body-target");
    static const std::string base = qst::fuzz::PrivatePath("body-base");
    static const std::string temp = qst::fuzz::PrivatePath("body-temp");
    static const bool made = std::filesystem::create_directories(temp);
    (void)made;
    qst::fuzz::CFuzzInput input(data, size);
    const std::uint8_t mode = input.TakeByte();
    const bool zipped = (mode & 1) != 0;
    const bool delta = (mode & 2) != 0;
    const bool framed = (mode & 4) != 0 && !zipped && !delta;
    qst::fuzz::WriteStoreFile(base, input.TakeShortString());
    const std::string rest = input.TakeRest();
    const std::string wire = framed ? FrameBody(rest) : rest;
    const std::string old = "old target";
    qst::fuzz::WriteStoreFile(target, old);

    qst::fuzz::CMemoryChannel channel(wire);
    CReceiveBuffer receive;
    CSendBuffer send;
    receive.TempFiles().Init(true, 0, temp);
    send.TempFiles().Init(false, 0, temp);
    CFileTransfer transfer;
    std::string text;
    const int status = transfer.Receive(target, channel, receive, send, temp, text,
                                        zipped ? kCompressionZipped : 0, delta, base);
    if (status != kStatusSuccess) {
        Require(qst::fuzz::ReadStoreFile(target) == old);
    } else if (framed) {
        Require(qst::fuzz::ReadStoreFile(target) == rest);
    }
    return 0;
}
