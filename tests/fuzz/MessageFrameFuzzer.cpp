// Message frames and bodies as a peer sends them: the 12-byte header, the body enciphered
// or not, compressed or not, then the typed reads a reply routine makes.
//
// Input: a mode byte (bit 0 the Blowfish kinds, bit 1 a frame built here from a plain body
// instead of raw wire bytes, bit 2 the compressed flag of a built frame), the uncompressed
// length of a built frame, up to 32 read operations, then the wire bytes or the body.
//
// Beyond not crashing: a body cut short has not made the buffer reserve what its header
// announced.

#include <cstdint>
#include <memory>
#include <string>

#include "client/foundation/Blowfish.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/MessageBuffer.h"
#include "tests/fuzz/FuzzNet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

constexpr std::uint8_t kKey[kCipherKeySize] = {'F', 'u', 'z', 'z', 'K', 'e', 'y', '-',
                                               '0', '1', '2', '3', '4', '5', '6', '7'};

void PutWord(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// The wire bytes of one frame around the body, enciphered like a peer of that kind would.
std::string BuildFrame(std::string body, bool encipher, std::uint32_t uncompressed,
                       bool compressed) {
    if (encipher) {
        body.resize(CBlowfish::GetPaddedLength(body.size()), '\0');
        CBlowfish cipher;
        cipher.SetKey(kKey, kCipherKeySize);
        auto* bytes = reinterpret_cast<std::uint8_t*>(body.data());
        cipher.Encrypt(bytes, bytes, body.size());
    }
    std::string wire;
    PutWord(wire, static_cast<std::uint32_t>(body.size()));
    PutWord(wire, compressed ? uncompressed : static_cast<std::uint32_t>(body.size()));
    PutWord(wire, compressed ? 1 : 0);
    return wire + body;
}

void ReadFields(CMessageBuffer& buffer, const std::string& operations) {
    for (const char op : operations) {
        switch (static_cast<std::uint8_t>(op) % 6) {
            case 0:
                buffer.GetByte();
                break;
            case 1:
                buffer.GetInt32();
                break;
            case 2:
                buffer.GetBool();
                break;
            case 3:
                buffer.GetDate();
                break;
            case 4:
                buffer.GetString();
                break;
            default: {
                std::uint8_t bytes[64];
                buffer.ReadBytes(bytes, static_cast<std::uint8_t>(op) % sizeof(bytes));
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    qst::fuzz::CFuzzInput input(data, size);
    const std::uint8_t mode = input.TakeByte();
    const bool encipher = (mode & 1) != 0;
    const bool build = (mode & 2) != 0;
    const bool compressed = (mode & 4) != 0;
    const std::uint32_t uncompressed = input.TakeUint32();
    const std::string operations = input.TakeShortString(32);
    const std::string wire =
        build ? BuildFrame(input.TakeRest(), encipher, uncompressed, compressed) : input.TakeRest();

    std::unique_ptr<CMessageBuffer> buffer;
    if (encipher) {
        buffer = std::make_unique<CEncryptedReceiveBuffer>();
    } else {
        buffer = std::make_unique<CReceiveBuffer>();
    }
    buffer->SetCipherKey(kKey);
    qst::fuzz::CMemoryChannel channel(wire);
    // A raw stream may hold several frames; each is read like the next reply.
    for (int frame = 0; frame < 4; ++frame) {
        try {
            if (buffer->Receive(channel) != kStatusSuccess) {
                // A body grows only as its bytes arrive: a header that announces more than
                // the peer sends reserves little more than what came.
                if (buffer->Body().capacity() > (std::size_t{1} << 20) + 8 * wire.size()) {
                    __builtin_trap();
                }
                break;
            }
            if (buffer->Body().size() > static_cast<std::size_t>(kMaxMessageBody)) {
                __builtin_trap();
            }
            ReadFields(*buffer, operations);
        } catch (const CCancelableSocketBufferException&) {
            // A malformed frame or a read past the body: the request's status 12008.
        }
        buffer->Reset();
    }
    return 0;
}
