// Walks over the flattened trees of the listing replies (3, 59, 101): links by position
// from the server, and names that become local file and folder names.
//
// Input: the start item, then items of a name and three links each. A link byte of 0xFF is
// the end of a chain; others are taken as they are, so links past the list occur too.
//
// Beyond not crashing or looping: a walk that fails appends nothing; whenever the links
// form a tree every walk succeeds; and every local path a tree walk gives stays below the
// local folder and is made of the names the server sent, each a valid local name.

#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "client/net/ServerTreeWalk.h"
#include "platform/DisplayText.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

std::int32_t Link(std::uint8_t value) {
    return value == 0xFF ? kNoItemLink : static_cast<std::int32_t>(value);
}

using qst::fuzz::Require;

template <typename Walk, typename Items>
void CheckWalk(Walk walk, std::int32_t start, const Items& items, bool tree) {
    std::vector<std::int32_t> indices = {-7};
    std::string message;
    const int status = walk(start, indices, items, message);
    const bool startInside = start >= 0 && static_cast<std::size_t>(start) < items.size();
    if (status != 0) {
        Require(status == kStatusThreadOrBufferError);
        Require(indices.size() == 1 && indices[0] == -7);
        Require(!message.empty());
        Require(!(tree && startInside));
    }
    for (std::size_t i = 1; i < indices.size(); ++i) {
        Require(indices[i] >= 0 && static_cast<std::size_t>(indices[i]) < items.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    qst::fuzz::CFuzzInput input(data, size);
    const std::int32_t start = Link(input.TakeByte());
    CServerItemInfoArray tree;
    CSubItemInfoArray sub;
    while (input.Left() > 0 && tree.size() < 200) {
        CServerItemInfo item;
        item.name = input.TakeShortString(40);
        item.firstFile = Link(input.TakeByte());
        item.firstSubProject = Link(input.TakeByte());
        item.nextSibling = Link(input.TakeByte());
        tree.push_back(item);
        sub.push_back({item.name, false, item.firstFile, item.firstSubProject, item.nextSibling});
    }

    std::string message;
    const bool isTree = CheckTreeLinks(tree, message) == 0;
    Require(isTree == (CheckTreeLinks(sub, message) == 0));
    CheckWalk(CollectTreeProjectIndices, start, tree, isTree);
    CheckWalk(CollectTreeFileIndices, start, tree, isTree);
    CheckWalk(CollectSubItemProjectIndices, start, sub, isTree);
    CheckWalk(CollectSubItemFileIndices, start, sub, isTree);

    const std::string folder = "/work/Fuzz";
    std::vector<CTreeLocalItem> out;
    const int status = CollectTreeLocalItems(tree, start, "$/Fuzz", folder, out, message);
    if (status != 0) {
        Require(out.empty());
        return 0;
    }
    for (const CTreeLocalItem& item : out) {
        Require(item.index >= 0 && static_cast<std::size_t>(item.index) < tree.size());
        if (item.status != 0) {
            Require(item.localPath.empty());
            continue;
        }
        Require(item.localPath.compare(0, folder.size() + 1, folder + "/") == 0);
        // Whatever bytes the server sends, a local name is UTF-8.
        Require(platform::IsValidUtf8(item.localPath));
        // Every component below the folder is a plain name.
        std::size_t at = folder.size() + 1;
        while (at <= item.localPath.size()) {
            const std::size_t end = std::min(item.localPath.find('/', at), item.localPath.size());
            const std::string name = item.localPath.substr(at, end - at);
            Require(!name.empty() && name != "." && name != "..");
            for (const char c : name) {
                Require(static_cast<unsigned char>(c) >= 0x20 && c != '\\' && c != 0x7F);
            }
            at = end + 1;
        }
    }
    return 0;
}
