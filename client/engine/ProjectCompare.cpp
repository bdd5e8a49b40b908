// The comparison of two locations: the walk over their trees, the store of compared pairs
// and the collection of the lists the options select.

#include "client/engine/ProjectCompare.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/net/ClientSession.h"
#include "platform/AsciiCase.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

using LocalFiles = CQSTClientSession;

constexpr char kBindingFileName[] = "MSSCCPRJ.SCC";
constexpr char kTextNoResult[] = "Result Does not exists";

// The root folder needs its own case: joining "/" and "etc" with a slash between them would give
// "//etc". Any other folder is expected without a trailing slash, which ScanLocalFolder sees to
// before it calls this.
std::string JoinLocal(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsFolder(const CCompareItem& item) {
    return item.kind == kCompareKindFolder;
}

// A placeholder for the side where an item is missing: no name and no path, the real
// item's kind, and the folder where it would be.
CCompareItem Placeholder(const CCompareItem& real, const std::string& parentPath) {
    CCompareItem item;
    item.kind = real.kind;
    item.parentPath = parentPath;
    return item;
}

}  // namespace

// ---- The store of compared pairs --------------------------------------------------------

std::string CProjectCompareResults::KeyOf(const std::string& leftPath,
                                          const std::string& rightPath) {
    // A NUL cannot be part of a path, so no two pairs of paths make one key.
    return leftPath + '\0' + rightPath;
}

// m_root points into m_nodes, so the two go together. AddResultPair takes a null root as the sign
// that the next pair is the root.
void CProjectCompareResults::Reset() {
    m_nodes.clear();
    m_root = nullptr;
}

// The map owns the nodes, while m_root and the children lists hold plain pointers to them. Those
// pointers stay good as the map grows, because each node is its own heap object. A parent pair
// must be stored before its children, an order CompareFolderPair keeps.
int CProjectCompareResults::AddResultPair(const CCompareResultItem& left,
                                          const CCompareResultItem& right) {
    auto node = std::make_unique<CComparePairNode>();
    // The left side's kind is enough even for a pair that exists only on the right, because
    // Placeholder copies the real item's kind.
    node->type = m_root == nullptr ? 0 : (IsFolder(left) ? 1 : 2);
    node->left = left;
    node->right = right;
    CComparePairNode* stored = node.get();
    if (m_root != nullptr) {
        const auto parent = m_nodes.find(KeyOf(left.parentPath, right.parentPath));
        if (parent == m_nodes.end()) {
            // The node is still owned by the local pointer here and nothing refers to it yet, so
            // returning frees it.
            return 1;
        }
        parent->second->children.push_back(stored);
    } else {
        m_root = stored;
    }
    m_nodes[KeyOf(left.fullPath, right.fullPath)] = std::move(node);
    return 0;
}

// The lists are appended to, not emptied, and count is left untouched when there is no root.
// CollectDifferences prepares both before it calls.
int CProjectCompareResults::GetResults(const COptions& options, CCompareResultItemArray& first,
                                       CCompareResultItemArray& second, int& count,
                                       std::string& message) const {
    if (m_root == nullptr) {
        message = kTextNoResult;
        return 1;
    }
    if (options.recursive) {
        first.push_back(m_root->left);
        second.push_back(m_root->right);
    }
    // Zeroed here and not in Classify, which calls itself and keeps adding to the same counter.
    count = 0;
    Classify(*m_root, options, first, second, count);
    return 0;
}

// Splits the children into four groups and appends them in a fixed order: files, folders only in
// the first location, folders only in the second, folders in both. Each group is sorted by name.
// With every option on, the children b.txt, z (first only), m (both) and a.txt come out as a.txt,
// b.txt, z, m, and then the contents of m.
void CProjectCompareResults::Classify(const CComparePairNode& pair, const COptions& options,
                                      CCompareResultItemArray& first,
                                      CCompareResultItemArray& second, int& count) const {
    std::vector<const CComparePairNode*> files;
    std::vector<const CComparePairNode*> onlyFirst;
    std::vector<const CComparePairNode*> onlySecond;
    std::vector<const CComparePairNode*> both;
    for (const CComparePairNode* child : pair.children) {
        if (child->type == 2) {
            // The left side's status decides for the whole pair, since StorePair writes one status
            // to both sides.
            files.push_back(child);
        } else if (child->left.status == CompareStatus::CompareOnlyInCompareLocation) {
            onlyFirst.push_back(child);
        } else if (child->left.status == CompareStatus::CompareOnlyInToLocation) {
            onlySecond.push_back(child);
        } else {
            both.push_back(child);
        }
    }
    const auto sortByName = [](std::vector<const CComparePairNode*>& group) {
        const auto nameOf = [](const CComparePairNode* node) -> const std::string& {
            // An empty key text marks a placeholder, whose name is empty too. Without the switch
            // to the right side, items that exist only there would all sort as nameless.
            return node->left.keyText.empty() ? node->right.name : node->left.name;
        };
        // A stable sort keeps names that differ only in case in the order they were stored.
        std::stable_sort(group.begin(), group.end(), [&](const auto* a, const auto* b) {
            return platform::CompareNoCaseAscii(nameOf(a), nameOf(b)) < 0;
        });
    };
    // Both lists grow by one in the same step, so row n of one always faces row n of the other.
    const auto append = [&](const CComparePairNode* node) {
        first.push_back(node->left);
        second.push_back(node->right);
    };
    sortByName(files);
    for (const CComparePairNode* node : files) {
        const CompareStatus status = node->left.status;
        const bool shown =
            status == CompareStatus::CompareSame                    ? options.showSame
            : status == CompareStatus::CompareOnlyInCompareLocation ? options.showOnlyInCompare
            : status == CompareStatus::CompareOnlyInToLocation      ? options.showOnlyInTo
                                                                    : options.showDifferent;
        if (shown) {
            append(node);
            // Counted only inside the shown branch: three differing files with showDifferent off
            // add nothing to the count.
            count += status != CompareStatus::CompareSame ? 1 : 0;
        }
    }
    if (options.showOnlyInCompare) {
        sortByName(onlyFirst);
        for (const CComparePairNode* node : onlyFirst) {
            append(node);
            // A one-sided folder adds one to the count however much it holds, because the walk
            // stored no pairs below it.
            ++count;
        }
    }
    if (options.showOnlyInTo) {
        sortByName(onlySecond);
        for (const CComparePairNode* node : onlySecond) {
            append(node);
            ++count;
        }
    }
    // A folder pair on both sides carries CompareSame even when its contents differ, so
    // showDifferent does not bring it in. When recursive it is listed regardless of showSame,
    // ahead of its contents, and it never adds to the count itself.
    if (options.showSame || options.recursive) {
        sortByName(both);
        for (const CComparePairNode* node : both) {
            // A cloaked project is neither listed nor descended.
            if (node->left.cloaked || node->right.cloaked) {
                continue;
            }
            append(node);
            if (options.recursive) {
                // Called after the append, so the contents follow their folder. The group vectors
                // are local to each call, so the nested one cannot disturb the loop that is
                // running.
                Classify(*node, options, first, second, count);
            }
        }
    }
}

// ---- The comparison -----------------------------------------------------------------------

CProjectCompare::CProjectCompare(const CCompareLocation& first, const CCompareLocation& second,
                                 const CProjectCompareResults::COptions& options)
    : m_first(first), m_second(second), m_options(options) {}

// Pairs are stored only after both trees have loaded. A failed load therefore leaves the results
// without a root, and CollectDifferences then returns 1 instead of showing an earlier comparison.
int CProjectCompare::Compare(std::string& message) {
    m_firstTree.RemoveAll();
    m_secondTree.RemoveAll();
    m_results.Reset();
    m_resultCount = 0;
    if (const int status = LoadLocation(m_first, m_firstTree, message); status != 0) {
        return status;
    }
    if (const int status = LoadLocation(m_second, m_secondTree, message); status != 0) {
        return status;
    }
    CCompareItem left;
    CCompareItem right;
    if (m_firstTree.GetRoot(left, message) != 0 || m_secondTree.GetRoot(right, message) != 0) {
        return 1;
    }
    // The roots get empty parent paths. Theirs is the first pair stored, so no parent is looked up
    // for it.
    return CompareFolderPair(left, right, {}, {});
}

int CProjectCompare::CollectDifferences(CCompareResultList& first, CCompareResultList& second) {
    first.locationPath = m_first.path;
    first.locationKind = m_first.kind;
    second.locationPath = m_second.path;
    second.locationKind = m_second.kind;
    first.items.clear();
    second.items.clear();
    std::string message;
    // GetResults does not set the count when there is nothing to list, so this zero is what
    // GetResultCount then returns.
    int count = 0;
    const int status = m_results.GetResults(m_options, first.items, second.items, count, message);
    m_resultCount = count;
    return status;
}

// The items are taken by value because their parent paths are filled in here. The parents are
// empty for the root pair only.
int CProjectCompare::CompareFolderPair(CCompareItem left, CCompareItem right,
                                       const std::string& leftParent,
                                       const std::string& rightParent) {
    left.parentPath = leftParent;
    right.parentPath = rightParent;
    // Stored before the children are merged, since AddResultPair drops a pair whose parent it
    // cannot find. The status says only that the folder exists on both sides, not that its
    // contents match.
    StorePair(left, right, CompareStatus::CompareSame);
    CCompareItemArray leftChildren;
    CCompareItemArray rightChildren;
    // Both folders were read into their trees, so their nodes are there.
    std::string message;
    static_cast<void>(m_firstTree.GetSubItems(left.fullPath, leftChildren, message));
    static_cast<void>(m_secondTree.GetSubItems(right.fullPath, rightChildren, message));
    MergeChildren(left, right, leftChildren, rightChildren);
    return 0;
}

// Both lists must be sorted by the same comparison that is used here. Left a, c against right b, c
// gives a only in the first, b only in the second, and c on both sides. With left c, a against
// right a, the right a would be passed over first and both would wrongly come out one-sided.
void CProjectCompare::MergeChildren(const CCompareItem& left, const CCompareItem& right,
                                    const CCompareItemArray& leftChildren,
                                    const CCompareItemArray& rightChildren) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < leftChildren.size() && j < rightChildren.size()) {
        const int order = platform::CompareNoCaseAscii(leftChildren[i].name, rightChildren[j].name);
        if (order < 0) {
            AddOnlyInFirst(leftChildren[i++], left, right);
        } else if (order > 0) {
            AddOnlyInSecond(rightChildren[j++], left, right);
        } else {
            // One entry is used up on each side. If the left holds A.TXT and a.txt and the right
            // only a.txt, the first left entry is paired and the other ends up only in the first
            // location.
            CompareBothSides(leftChildren[i++], rightChildren[j++], left, right);
        }
    }
    // At most one of the two closing loops has work, as the merge stops when either list runs out.
    // An empty list on one side sends the whole other list through here.
    for (; i < leftChildren.size(); ++i) {
        AddOnlyInFirst(leftChildren[i], left, right);
    }
    for (; j < rightChildren.size(); ++j) {
        AddOnlyInSecond(rightChildren[j], left, right);
    }
}

void CProjectCompare::CompareBothSides(CCompareItem left, CCompareItem right,
                                       const CCompareItem& leftParent,
                                       const CCompareItem& rightParent) {
    if (IsFolder(left) && IsFolder(right)) {
        CompareFolderPair(std::move(left), std::move(right), leftParent.fullPath,
                          rightParent.fullPath);
        return;
    }
    if (!IsFolder(left) && !IsFolder(right)) {
        left.parentPath = leftParent.fullPath;
        right.parentPath = rightParent.fullPath;
        StorePair(left, right,
                  CompareFileContents(left, right) ? CompareStatus::CompareSame
                                                   : CompareStatus::CompareDifferent);
        return;
    }
    // A file and a folder of one name are two different items.
    AddOnlyInFirst(std::move(left), leftParent, rightParent);
    AddOnlyInSecond(std::move(right), leftParent, rightParent);
}

// The placeholder gets the right parent's path, which lets AddResultPair find the parent pair. A
// folder stored this way is not walked, because only CompareFolderPair reads children.
void CProjectCompare::AddOnlyInFirst(CCompareItem item, const CCompareItem& leftParent,
                                     const CCompareItem& rightParent) {
    item.parentPath = leftParent.fullPath;
    StorePair(item, Placeholder(item, rightParent.fullPath),
              CompareStatus::CompareOnlyInCompareLocation);
}

void CProjectCompare::AddOnlyInSecond(CCompareItem item, const CCompareItem& leftParent,
                                      const CCompareItem& rightParent) {
    item.parentPath = rightParent.fullPath;
    StorePair(Placeholder(item, leftParent.fullPath), item, CompareStatus::CompareOnlyInToLocation);
}

// An empty full path identifies a placeholder, and the empty text returned for it is what the sort
// in Classify tests. Files show their name, folders normally their whole path.
std::string CProjectCompare::DisplayText(const CCompareItem& item, CompareStatus status,
                                         bool rightSide) const {
    if (item.fullPath.empty()) {
        return {};
    }
    if (!IsFolder(item)) {
        return item.name;
    }
    // A folder only in a to location that is a project shows its name.
    if (rightSide && status == CompareStatus::CompareOnlyInToLocation &&
        m_second.kind == kLocationProject) {
        return item.name;
    }
    return item.fullPath;
}

void CProjectCompare::StorePair(const CCompareItem& left, const CCompareItem& right,
                                CompareStatus status) {
    CCompareResultItem leftResult;
    // Copies only the CCompareItem part. The key text and the status belong to the derived record
    // and are set separately for each side.
    static_cast<CCompareItem&>(leftResult) = left;
    leftResult.keyText = DisplayText(left, status, false);
    leftResult.status = status;
    CCompareResultItem rightResult;
    static_cast<CCompareItem&>(rightResult) = right;
    rightResult.keyText = DisplayText(right, status, true);
    rightResult.status = status;
    // The result can be ignored because the walk stores every folder pair before anything below
    // it.
    m_results.AddResultPair(leftResult, rightResult);
}

// Starts from the digests in the two items and replaces that of each side which is not a server
// project with one computed from disk. With a project on both sides no file is read. If the first
// local file cannot be read, the second is not tried.
bool CProjectCompare::CompareFileContents(const CCompareItem& left,
                                          const CCompareItem& right) const {
    Digest digests[2] = {left.digest, right.digest};
    const CCompareItem* items[2] = {&left, &right};
    const CCompareLocation* locations[2] = {&m_first, &m_second};
    for (int side = 0; side < 2; ++side) {
        if (locations[side]->kind == kLocationProject) {
            continue;
        }
        std::string message;
        if (!GetLocalFileMD5(items[side]->fullPath, digests[side], message)) {
            return false;
        }
    }
    return digests[0] == digests[1];
}

// ---- Local folders ------------------------------------------------------------------------

int CProjectCompare::ScanLocalFolder(const std::string& folder, CCompareItemArray& items,
                                     std::vector<std::string>& subFolders, std::string& message) {
    message.clear();
    const std::string path = folder.size() > 1 ? WithoutTrailingSlashes(folder) : folder;
    DIR* listing = opendir(path.c_str());
    if (listing == nullptr) {
        // A folder that cannot be opened counts as empty and not as an error, so one unreadable
        // folder does not end the load of the whole tree.
        return 0;
    }
    while (const dirent* entry = readdir(listing)) {
        // Copied at once, since the entry's storage may be reused by the next readdir.
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.' ||
            platform::CompareNoCaseAscii(name, kBindingFileName) == 0) {
            continue;
        }
        const std::string full = JoinLocal(path, name);
        struct stat info {};
        // lstat describes the link itself. With stat, a link to a folder would pass the S_ISDIR
        // test below and the scan could leave the location or run in a circle. An entry that
        // cannot be examined, for instance because it has just been deleted, is skipped.
        if (lstat(full.c_str(), &info) != 0) {
            continue;
        }
        bool isFile = S_ISREG(info.st_mode);
        if (S_ISLNK(info.st_mode)) {
            // A link to a file compares as the file; a link to a folder is never walked.
            struct stat target {};
            isFile = stat(full.c_str(), &target) == 0 && S_ISREG(target.st_mode);
        }
        CCompareItem item;
        // Paired with a server item by the name it has there; a name the server cannot hold
        // stays as it is and pairs with nothing.
        if (!platform::ToServerName(name, item.name)) {
            item.name = name;
        }
        item.fullPath = full;
        if (S_ISDIR(info.st_mode)) {
            item.kind = kCompareKindFolder;
            // The path on disk, not the server's form of the name, because LoadLocalFolder opens
            // this folder later.
            subFolders.push_back(full);
        } else if (isFile) {
            item.kind = kCompareKindFile;
        } else {
            // Links to folders, broken links, sockets and pipes end here without being added.
            continue;
        }
        items.push_back(std::move(item));
    }
    closedir(listing);
    return 0;
}

int CProjectCompare::LoadLocalFolder(const std::string& folder, DirectoryStruct& tree,
                                     std::string& message) {
    // The same stripped text serves as the root's full path and as the first pending folder.
    // AddSubItems names the parent by path, so the two must agree.
    const std::string root = folder.size() > 1 ? WithoutTrailingSlashes(folder) : folder;
    CCompareItem record;
    record.kind = kCompareKindFolder;
    record.fullPath = root;
    std::string parent;
    SplitLocalPath(root, parent, record.name);
    if (tree.AddRoot(record, message) != 0) {
        return 1;
    }
    // Depth first with an explicit list, so a deep tree cannot exhaust the stack.
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        CCompareItemArray items;
        std::vector<std::string> subFolders;
        if (const int status = ScanLocalFolder(current, items, subFolders, message); status != 0) {
            return status;
        }
        // The items go in before their subfolders are scanned, so a folder's node exists by the
        // time its own children are added.
        if (tree.AddSubItems(current, items, message) != 0) {
            return 1;
        }
        // Added in reverse because the list is taken from the back: for subfolders a, b it
        // receives b, a, and a is scanned next, with all below it, before b.
        pending.insert(pending.end(), subFolders.rbegin(), subFolders.rend());
    }
    return 0;
}

bool GetLocalFileMD5(const std::string& path, Digest& digest, std::string& message) {
    const bool read = GetLocalChecksum(path, digest, message) == kStatusSuccess;
    // Done whether or not the read succeeded, so a failure leaves nothing behind either.
    LocalFiles::DiscardCachedFiles({path});
    if (read) {
        message = "Completed!";
    }
    return read;
}

}  // namespace qst
