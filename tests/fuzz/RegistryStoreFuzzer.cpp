// The file-backed registry store: a hive file as a damaged disk or another program may
// leave it, looked up with key paths and value names of the caller's.
//
// Input: a key path, a value name, then the hive file's bytes.
//
// Beyond not crashing: a damaged file is never written over; a value set in a file that
// reads reads back as set, and leaves the value looked up before as it was.

#include <cctype>
#include <cerrno>
#include <string>

#include "platform/RegistryStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst::platform;

using qst::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    qst::fuzz::CFuzzInput input(data, size);
    const std::string key = input.TakeShortString(64);
    const std::string name = input.TakeShortString(32);
    const std::string bytes = input.TakeRest();
    static const std::string path = qst::fuzz::PrivatePath("registry/registry.txt");
    qst::fuzz::RemovePath(qst::fuzz::PrivatePath("registry"));
    const CRegistryStore store(path, 0600, 0700);
    std::string error;
    // The hostile bytes replace the file next; the key only gives it a layout first.
    static_cast<void>(store.CreateKey("Fuzz", error));
    qst::fuzz::WriteDiskFile(path, bytes);

    RegistryValue before;
    const int queried = store.QueryValue(key, name, before, error);
    // Any answer is one; the run must only end and leave the file alone.
    static_cast<void>(store.KeyExists(key, error));

    const RegistryValue set = RegistryValue::Text("value\n\"%\x01\xff");
    const int status = store.SetValue("SOFTWARE\\Fuzz\\Set", "Set Value", set, error);
    if (status == EBADMSG || status == EFBIG) {
        Require(qst::fuzz::ReadDiskFile(path) == bytes);
        return 0;
    }
    if (status != 0) {
        return 0;
    }
    RegistryValue after;
    Require(store.QueryValue("software\\fuzz\\set", "set value", after, error) == 0);
    Require(after == set);
    RegistryValue again;
    const int requeried = store.QueryValue(key, name, again, error);
    // A key path that mentions the key set may name it, in another case or form.
    std::string lowered = key;
    for (char& c : lowered) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lowered.find("fuzz") == std::string::npos && queried == 0) {
        Require(requeried == 0 && again == before);
    }
    return 0;
}
