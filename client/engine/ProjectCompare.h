#pragma once

// The comparison of two locations, each a server project or a local folder, item by item
// through their whole trees: every item is only in the first (compare) location, only in
// the second (to) location, the same on both sides, or different. Files on both sides are
// compared by MD5 digest: a server file by the digest the server stored in the project-tree
// cache, a local file by the digest of its bytes. The result is two parallel lists (one per
// location) for the project difference window, chosen by five options that can change
// without comparing again.
//
// CProjectCompare holds the locations, the options, one DirectoryStruct per location and
// the compared pairs; how a location is loaded is its one virtual operation. A local folder
// loads the same way for every client (LoadLocalFolder); a server project loads from the
// cache of whichever engine owns it, so a client derives its own compare
// (CExplorerProjectCompare for the explorer).
//
// The walk visits both trees at once, names compared without regard to case: the two
// children lists are merged like sorted runs, so a.txt and A.TXT are one pair. A file and a
// folder of one name make two one-sided pairs. Folders on both sides are always descended
// (the options only choose what is listed); a one-sided folder is listed as one pair and
// not descended. Local folder scans never follow a symbolic link to a folder, so they
// never leave the location, and they leave out hidden entries (a leading ".") and the
// "MSSCCPRJ.SCC" files of the IDE bindings.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/ByFieldName.h"
#include "client/foundation/CompareTree.h"
#include "client/records/CompareRecords.h"

namespace qst {

// A compared location: a server project ("$/...") or a local folder.
struct CCompareLocation {
    std::string path;
    std::int32_t kind = kLocationFolder;
};

// The compared pairs of one comparison, each stored under its parent pair.
class CProjectCompareResults {
public:
    // The filter of a collection, built by field name.
    struct COptions {
        [[no_unique_address]] NotByPosition<COptions> notByPosition{};
        bool recursive = false;
        bool showOnlyInCompare = false;
        bool showOnlyInTo = false;
        bool showSame = false;
        bool showDifferent = false;
    };

    // Frees every pair; no root afterwards.
    void Reset();
    // The first pair stored becomes the root; every later one a child of the pair whose
    // items are its items' parents. 0, or 1 when there is no such pair (the pair is
    // dropped).
    int AddResultPair(const CCompareResultItem& left, const CCompareResultItem& right);
    // Appends the pairs the options select to the two lists, in parallel: the root pair
    // when recursive, then the root's children (and, when recursive, each folder pair's
    // contents right after it). count receives the differences listed. 1 with "Result Does
    // not exists" when nothing was compared.
    [[nodiscard]] int GetResults(const COptions& options, CCompareResultItemArray& first,
                                 CCompareResultItemArray& second, int& count,
                                 std::string& message) const;

private:
    struct CComparePairNode {
        std::int32_t type = 0;  // 0 root, 1 folder pair, 2 file pair
        CCompareResultItem left;
        CCompareResultItem right;
        std::vector<CComparePairNode*> children;
    };

    static std::string KeyOf(const std::string& leftPath, const std::string& rightPath);
    void Classify(const CComparePairNode& pair, const COptions& options,
                  CCompareResultItemArray& first, CCompareResultItemArray& second,
                  int& count) const;

    std::map<std::string, std::unique_ptr<CComparePairNode>> m_nodes;
    CComparePairNode* m_root = nullptr;
};

class CProjectCompare {
public:
    CProjectCompare(const CCompareLocation& first, const CCompareLocation& second,
                    const CProjectCompareResults::COptions& options);
    virtual ~CProjectCompare() = default;
    CProjectCompare(const CProjectCompare&) = delete;
    CProjectCompare& operator=(const CProjectCompare&) = delete;

    // Loads both locations and compares them; everything of an earlier comparison goes
    // first. 0, or the status of the failed load with its text in message.
    [[nodiscard]] int Compare(std::string& message);
    // Fills the two lists from the last comparison under the current options: each takes
    // its location's path and kind and the selected items. 0, or 1 when nothing was
    // compared (the lists stay empty).
    [[nodiscard]] int CollectDifferences(CCompareResultList& first, CCompareResultList& second);
    // The differences counted by the last CollectDifferences; 0 after Compare.
    int GetResultCount() const { return m_resultCount; }

    // One option for the next collection.
    void SetRecursive(bool value) { m_options.recursive = value; }
    void SetShowOnlyInCompare(bool value) { m_options.showOnlyInCompare = value; }
    void SetShowOnlyInTo(bool value) { m_options.showOnlyInTo = value; }
    void SetShowDifferent(bool value) { m_options.showDifferent = value; }
    void SetShowSame(bool value) { m_options.showSame = value; }

    const CCompareLocation& FirstLocation() const { return m_first; }
    const CCompareLocation& SecondLocation() const { return m_second; }

    // The entries of one local folder, in the order the file system lists them: a folder
    // item (kind 0) and an entry in subFolders for every folder, a file item (kind 1) for
    // every file or link to a file. An item's name is the server's form of its local name
    // (platform/LocalNames.h), so it pairs with the server's item of that name; its full
    // path is the path on disk. Left out: ".", "..", hidden entries, links to folders
    // and "MSSCCPRJ.SCC" in any case. A folder that cannot be listed gives no entries.
    // Always 0.
    [[nodiscard]] static int ScanLocalFolder(const std::string& folder, CCompareItemArray& items,
                                             std::vector<std::string>& subFolders,
                                             std::string& message);

protected:
    // Loads one location into its (empty) tree: the location's own record as the root, then
    // the children of every node. 0, or a failure with its text in message.
    [[nodiscard]] virtual int LoadLocation(const CCompareLocation& location, DirectoryStruct& tree,
                                           std::string& message) = 0;
    // A local folder's whole tree, whatever the recursive option says.
    [[nodiscard]] static int LoadLocalFolder(const std::string& folder, DirectoryStruct& tree,
                                             std::string& message);

private:
    // The walk: a pair of folders, their merged children, and one name on both sides.
    int CompareFolderPair(CCompareItem left, CCompareItem right, const std::string& leftParent,
                          const std::string& rightParent);
    void MergeChildren(const CCompareItem& left, const CCompareItem& right,
                       const CCompareItemArray& leftChildren,
                       const CCompareItemArray& rightChildren);
    void CompareBothSides(CCompareItem left, CCompareItem right, const CCompareItem& leftParent,
                          const CCompareItem& rightParent);
    void AddOnlyInFirst(CCompareItem item, const CCompareItem& leftParent,
                        const CCompareItem& rightParent);
    void AddOnlyInSecond(CCompareItem item, const CCompareItem& leftParent,
                         const CCompareItem& rightParent);
    void StorePair(const CCompareItem& left, const CCompareItem& right, CompareStatus status);
    // Whether two files' digests are equal; a local file that cannot be read differs.
    bool CompareFileContents(const CCompareItem& left, const CCompareItem& right) const;
    std::string DisplayText(const CCompareItem& item, CompareStatus status, bool rightSide) const;

    CCompareLocation m_first;
    CCompareLocation m_second;
    CProjectCompareResults::COptions m_options;
    int m_resultCount = 0;
    DirectoryStruct m_firstTree;
    DirectoryStruct m_secondTree;
    CProjectCompareResults m_results;
};

// The MD5 digest of a local file's bytes (read through the file layer, then dropped from
// its in-memory store, so comparing a large tree does not fill it). False with the reason
// in message when the file cannot be read.
[[nodiscard]] bool GetLocalFileMD5(const std::string& path, Digest& digest, std::string& message);

}  // namespace qst
