// One-entry zip archives as a peer sends them for file bodies and compressed messages.
//
// Input: a mode byte (bit 0: also pack the expanded bytes again), an output limit (0: none),
// then the archive's bytes.
//
// Beyond not crashing: a failure throws the zip error and leaves no output; an archive that
// expands writes no more than the limit; what is packed expands to the same bytes.

#include <limits>
#include <string>

#include "client/foundation/QSTException.h"
#include "client/foundation/ZipFile.h"
#include "tests/fuzz/FuzzStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    qst::fuzz::CFuzzInput input(data, size);
    const bool repack = input.TakeBool();
    const std::uint32_t limit = input.TakeUint16();
    static const std::string archive = qst::fuzz::PrivatePath("fuzz.zip");
    static const std::string output = qst::fuzz::PrivatePath("fuzz.out");
    static const std::string again = qst::fuzz::PrivatePath("fuzz-again.zip");
    qst::fuzz::WriteStoreFile(archive, input.TakeRest());
    qst::fuzz::DeleteStoreFile(output);

    CZipFile zip;
    if (limit != 0) {
        zip.SetOutputLimit(limit);
    }
    try {
        zip.Expand(archive, output);
    } catch (const CQSTException&) {
        Require(!qst::fuzz::ReadStoreFile(output));
        return 0;
    }
    const std::optional<std::string> expanded = qst::fuzz::ReadStoreFile(output);
    Require(expanded.has_value());
    Require(limit == 0 || expanded->size() <= limit);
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
