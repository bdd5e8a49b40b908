// What an IDE hands the source-control provider: the auxiliary project path it stored, the
// names of its project folder and files, and the buffers the provider writes into.
//
// Input: the aux path text, the server project, the project folder, a file path, a buffer
// size and a text for it, then a list of names (a byte each: 0 stands for a null entry).
//
// Beyond not crashing: a parsed aux path has a port of 1 to 65535 and reads back the same
// from its own text; a file that maps has a server path below "$/" whose every step below
// the server project is one valid name, and one inside the project folder maps below the
// server project; a text goes into a buffer only when it fits with its zero, and nothing
// past the buffer changes; the IDE's list keeps one name per entry.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/ProjectTreeCache.h"
#include "plugin/common/SccStatusCache.h"
#include "plugin/scc/FileOperations.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderCore.h"
#include "plugin/scc/SccEngine.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

constexpr char kGuard = '\x5A';

// The steps of the server path after the given number of leading steps.
std::vector<std::string> StepsAfter(const std::string& path, std::size_t skip) {
    std::vector<std::string> steps;
    SplitString(path, '/', steps);
    return std::vector<std::string>(
        steps.begin() + static_cast<std::ptrdiff_t>(std::min(skip, steps.size())), steps.end());
}

void CheckAuxPath(const std::string& text) {
    AuxProjectPath aux;
    if (!ParseAuxProjPath(text, aux)) {
        return;
    }
    Require(aux.port >= 1 && aux.port <= 65535);
    AuxProjectPath again;
    Require(
        ParseAuxProjPath(aux.host + ":" + std::to_string(aux.port) + ":" + aux.database, again));
    Require(again.host == aux.host && again.port == aux.port && again.database == aux.database);
}

void CheckMapping(const std::string& project, const std::string& folder, const std::string& file) {
    static CQSTSccEngine engine;
    CSccStatusCache cache;
    const std::string serverProject = "$/" + project;
    std::string serverPath;
    if (!MapLocalFileToServerPath(nullptr, folder, file, serverProject, serverPath, engine, cache,
                                  false)) {
        return;
    }
    Require(serverPath.rfind("$/", 0) == 0);
    std::vector<std::string> projectSteps;
    SplitString(serverProject, '/', projectSteps);
    const std::string root = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    const bool inside = file.size() > root.size() && file.compare(0, root.size(), root) == 0 &&
                        file.find("/./") == std::string::npos &&
                        file.find("/../") == std::string::npos;
    if (inside) {
        // A project named with several trailing "/" (the IDE hands back any text) counts
        // as the one without them.
        const std::string below =
            serverProject.substr(0, serverProject.find_last_not_of('/') + 1) + "/";
        Require(serverPath.compare(0, below.size(), below) == 0);
        for (const std::string& step : StepsAfter(serverPath, projectSteps.size())) {
            Require(IsValidCachedName(step));
        }
    }
}

void CheckBuffer(std::size_t size, const std::string& text) {
    std::array<char, 300> buffer;
    buffer.fill(kGuard);
    const bool copied = CopyToBuffer(buffer.data(), size, text);
    Require(copied == (text.size() + 1 <= size));
    if (copied) {
        Require(std::memcmp(buffer.data(), text.data(), text.size()) == 0 &&
                buffer[text.size()] == '\0');
    }
    for (std::size_t i = copied ? text.size() + 1 : 0; i < buffer.size(); ++i) {
        Require(buffer[i] == kGuard);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    qst::fuzz::CFuzzInput input(data, size);
    CheckAuxPath(input.TakeShortString(64));
    const std::string project = input.TakeShortString(40);
    const std::string folder = input.TakeShortString(40);
    const std::string file = input.TakeShortString(80);
    CheckMapping(project, folder, file);
    const std::size_t bufferSize = input.TakeIndex(280);
    CheckBuffer(bufferSize, input.TakeShortString());

    std::vector<std::string> names;
    std::vector<const char*> entries;
    while (input.Left() > 0 && entries.size() < 16) {
        names.push_back(input.TakeShortString(16));
        names.back() = names.back().substr(0, names.back().find('\0'));
    }
    for (const std::string& name : names) {
        entries.push_back(name.empty() ? nullptr : name.c_str());
    }
    const std::vector<std::string> list =
        IdeFileList(static_cast<std::int32_t>(entries.size()), entries.data());
    Require(list.size() == names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Require(list[i] == names[i]);
    }
    return 0;
}
