// One-entry zip archives as a peer sends them for file bodies and compressed messages.
//
// Input: a mode byte (bit 0: also pack the expanded bytes again), an output limit (0: none),
// then the archive's bytes.
//
// Beyond not crashing: a failure throws the zip error and leaves no output; an archive that
// expands writes no more than the limit; what is packed expands to the same bytes; read
// once in order as it would arrive, the archive expands to the same bytes or fails with the
// same text, unless its header sends it to the whole-archive expand having read only the
// header.

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/QSTException.h"
#include "client/foundation/ZipFile.h"
#include "tests/fuzz/FuzzStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

// Hands out the archive in small uneven pieces.
class CPieces : public IZipArchiveReader {
public:
    explicit CPieces(const std::string& bytes) : m_bytes(bytes) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t piece = std::min({count, m_bytes.size() - m_at, 1 + m_at % 977});
        std::copy_n(m_bytes.data() + m_at, piece, buffer);
        m_at += piece;
        return piece;
    }
    std::size_t Taken() const { return m_at; }

private:
    const std::string& m_bytes;
    std::size_t m_at = 0;
};

// What an expand gave: the bytes, or the failure's text.
struct Outcome {
    std::optional<std::string> bytes;
    std::string failure;
    bool operator==(const Outcome&) const = default;
};

// The in-order expand of the archive, to a file or to memory; nothing when the header
// sends the archive to the whole-archive expand.
std::optional<Outcome> ExpandInOrder(const std::string& bytes, std::uint32_t limit,
                                     const std::string& output, bool toMemory) {
    CZipFile zip;
    if (limit != 0) {
        zip.SetOutputLimit(limit);
    }
    CPieces reader(bytes);
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> memory;
    Outcome outcome;
    try {
        const bool done = toMemory ? zip.ExpandInOrder(reader, bytes.size(), memory, header)
                                   : zip.ExpandInOrder(reader, bytes.size(), output, header);
        if (!done) {
            Require(reader.Taken() == header.size());
            Require(bytes.compare(0, header.size(), std::string(header.begin(), header.end())) ==
                    0);
            Require(!qst::fuzz::ReadStoreFile(output));
            return std::nullopt;
        }
        outcome.bytes =
            toMemory ? std::string(memory.begin(), memory.end()) : qst::fuzz::ReadStoreFile(output);
        qst::fuzz::DeleteStoreFile(output);
    } catch (const CQSTException& e) {
        Require(!qst::fuzz::ReadStoreFile(output));
        outcome.failure = e.GetMessage();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    qst::fuzz::CFuzzInput input(data, size);
    const bool repack = input.TakeBool();
    const std::uint32_t limit = input.TakeUint16();
    static const std::string archive = qst::fuzz::PrivatePath("fuzz.zip");
    static const std::string output = qst::fuzz::PrivatePath("fuzz.out");
    static const std::string again = qst::fuzz::PrivatePath("fuzz-again.zip");
    const std::string bytes = input.TakeRest();
    qst::fuzz::WriteStoreFile(archive, bytes);
    qst::fuzz::DeleteStoreFile(output);

    CZipFile zip;
    if (limit != 0) {
        zip.SetOutputLimit(limit);
    }
    Outcome whole;
    try {
        zip.Expand(archive, output);
        whole.bytes = qst::fuzz::ReadStoreFile(output);
        Require(whole.bytes.has_value());
    } catch (const CQSTException& e) {
        Require(!qst::fuzz::ReadStoreFile(output));
        whole.failure = e.GetMessage();
    }
    qst::fuzz::DeleteStoreFile(output);
    for (const bool toMemory : {false, true}) {
        const std::optional<Outcome> inOrder = ExpandInOrder(bytes, limit, output, toMemory);
        Require(!inOrder || *inOrder == whole);
    }
    if (!whole.bytes) {
        return 0;
    }
    const std::optional<std::string>& expanded = whole.bytes;
    Require(limit == 0 || expanded->size() <= limit);
    qst::fuzz::WriteStoreFile(output, *expanded);
    if (repack) {
        CZipFile packer;
        packer.Compress(output, again);
        qst::fuzz::DeleteStoreFile(output);
        CZipFile unpacker;
        unpacker.Expand(again, output);
        Require(qst::fuzz::ReadStoreFile(output) == expanded);
        qst::fuzz::DeleteStoreFile(again);
    }
    qst::fuzz::DeleteStoreFile(output);
    return 0;
}
