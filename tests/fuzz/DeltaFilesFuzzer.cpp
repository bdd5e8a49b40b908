// The files of a delta exchange as a peer sends them: the signature of the peer's base
// (which our delta information is built against) and the delta information that rebuilds
// a file from our base.
//
// Input: a mode byte, then by mode: 0, a signature file, against which the delta
// information of a new file (the next short text) is built; 1, our base (a short text),
// then the delta information applied to it; 2, a block size, a base (a short text) and a
// new file, for a whole exchange.
//
// Beyond not crashing: a delta whose digest does not match, or that fails, leaves the
// target as it was and no rebuild file; a whole exchange rebuilds the new file exactly.

#include <string>

#include "client/foundation/QSTException.h"
#include "client/net/DeltaTransfer.h"
#include "tests/fuzz/FuzzStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;
using qst::fuzz::ReadStoreFile;
using qst::fuzz::WriteStoreFile;

using qst::fuzz::Require;

struct Paths {
    std::string base = qst::fuzz::PrivatePath("delta-base");
    std::string newFile = qst::fuzz::PrivatePath("delta-new");
    std::string signature = qst::fuzz::PrivatePath("delta-signature");
    std::string delta = qst::fuzz::PrivatePath("delta-information");
    std::string target = qst::fuzz::PrivatePath("delta-target");
    std::string rebuild = qst::fuzz::PrivatePath("delta-rebuild");
};

// Applies the delta information to the base into the target, which holds "old" before.
// True when the rebuilt file matched; the target is checked either way.
bool Apply(const Paths& paths) {
    const std::string old = "old target";
    WriteStoreFile(paths.target, old);
    qst::fuzz::DeleteStoreFile(paths.rebuild);
    bool matches = false;
    try {
        CDeltaCoder().ApplyDeltaInformation(paths.base, paths.target, paths.delta, paths.rebuild,
                                            matches);
    } catch (const CQSTException&) {
        matches = false;
    }
    if (!matches) {
        Require(ReadStoreFile(paths.target) == old);
    }
    Require(!ReadStoreFile(paths.rebuild));
    return matches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    static const Paths paths;
    qst::fuzz::CFuzzInput input(data, size);
    switch (input.TakeByte() % 3) {
        case 0: {
            WriteStoreFile(paths.newFile, input.TakeShortString());
            WriteStoreFile(paths.signature, input.TakeRest());
            CDeltaBlockTable table;
            try {
                ReadDeltaSignatureFile(paths.signature, table);
                CDeltaCoder().BuildDeltaInformation(paths.newFile, table, paths.delta);
            } catch (const CQSTException&) {
            }
            break;
        }
        case 1: {
            WriteStoreFile(paths.base, input.TakeShortString());
            WriteStoreFile(paths.delta, input.TakeRest());
            Apply(paths);
            break;
        }
        default: {
            const std::int32_t blockSize = 1 + input.TakeByte() % 64;
            const std::string base = input.TakeShortString();
            const std::string changed = input.TakeRest();
            WriteStoreFile(paths.base, base);
            WriteStoreFile(paths.newFile, changed);
            CDeltaSignature signature;
            CDeltaCoder().BuildDeltaSignature(paths.base, signature, blockSize);
            WriteDeltaSignatureFile(signature, paths.signature);
            CDeltaBlockTable table;
            ReadDeltaSignatureFile(paths.signature, table);
            CDeltaCoder().BuildDeltaInformation(paths.newFile, table, paths.delta);
            Require(Apply(paths));
            Require(ReadStoreFile(paths.target) == changed);
            break;
        }
    }
    return 0;
}
