// The project file list "MSSCCPRJ.SCC" as an IDE, a user's editor or a damaged disk may
// leave it in a working folder.
//
// Input: the name of a project file to set an entry for, the binding's project, then the
// file's bytes.
//
// Beyond not crashing: what is written reads back to the same entries.

#include <filesystem>
#include <string>

#include "client/foundation/SccFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using qst::CSccFile;

using qst::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    qst::fuzz::CFuzzInput input(data, size);
    const std::string name = input.TakeShortString(64);
    const std::string project = input.TakeShortString(64);
    static const std::string folder = qst::fuzz::PrivatePath("scc");
    static const std::string path = folder + "/MSSCCPRJ.SCC";
    qst::fuzz::RemovePath(folder);
    std::filesystem::create_directories(folder);
    qst::fuzz::WriteDiskFile(path, input.TakeRest());

    CSccFile file;
    file.SetPath(path);
    file.SetBinding("server", 2121, "db", project);
    std::string result;
    if (file.Read(result) != 1) {
        return 0;
    }
    file.Parse();
    // A name refused leaves the entries as parsed, which the write below takes.
    static_cast<void>(file.SetEntry(name, result));
    if (file.Write(result) != 1 || file.GetEntries().empty()) {
        return 0;
    }
    CSccFile reread;
    reread.SetPath(path);
    Require(reread.Read(result) == 1);
    reread.Parse();
    Require(reread.GetEntries() == file.GetEntries());
    return 0;
}
