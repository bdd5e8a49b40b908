#pragma once

// Folder comparison: two folders ("left" and "right") are listed, each list is sorted by
// name, and the sorted lists are walked side by side like a merge. Every item becomes a
// result row that says whether it is a file or a folder, on which sides it exists and, for
// a file on both sides, whether the two files hold the same bytes (by MD4 digest). When the
// run is recursive, a folder present on both sides is compared in turn and its contents
// appear with their folder relative to the roots; otherwise it is one row of its own.
//
// Worth knowing:
// - Names pair up exactly (byte for byte), as the file system tells them apart, and rows
//   come in byte order of their names, folders before files at each level.
// - Walks never follow a symbolic link to a folder: such a link is listed as a folder
//   (with kFolderAttributeSymbolicLink) and never descended into, so a link that points
//   back up the tree cannot make the walk endless. A symbolic link to a file stands for
//   the file.
// - A file that cannot be read, an item that is not a regular file on both sides, and a
//   subfolder that cannot be listed are not guessed at: their row is FC_UNKNOWN ("not
//   compared") and carries the system's reason. Only a root that cannot be listed ends the
//   run.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qst::difftool {

// Status bits of a result row.
inline constexpr std::uint32_t FC_FILE = 0x10;
inline constexpr std::uint32_t FC_FOLDER = 0x20;
inline constexpr std::uint32_t FC_LEFT = 0x100;
inline constexpr std::uint32_t FC_RIGHT = 0x200;
inline constexpr std::uint32_t FC_SAME = 0x1000;       // the same MD4 digest
inline constexpr std::uint32_t FC_DIFFERENT = 0x2000;  // the digests differ
inline constexpr std::uint32_t FC_UNKNOWN = 0x4000;    // not compared; see the row's error

// The attribute bit of an item that is a symbolic link (the value of the reparse-point
// attribute, which the folder attributes otherwise leave unused).
inline constexpr std::uint32_t kFolderAttributeSymbolicLink = 0x400;

inline constexpr char kTextInvalidFolder[] = "The input folder is invalid!";
inline constexpr char kTextSameFolder[] = "The same folder is opened!";

// One listed item.
struct CFolderEntry {
    std::string name;  // without its folder
    // Seconds since 1970-01-01 UTC; 0 for a time before the year 1900. Where the file
    // system keeps no creation time, the last-write time stands in for it.
    std::int64_t lastWriteTime = 0;
    std::int64_t creationTime = 0;
    std::int64_t size = 0;  // the whole size of a file; -1 for a folder
    std::uint32_t attributes = 0;

    bool operator==(const CFolderEntry&) const = default;
};
using CFolderEntryArray = std::vector<CFolderEntry>;

// One result row.
struct CFolderCompareItem {
    std::uint32_t status = 0;
    CFolderEntry left;   // empty name when the item is not on the left
    CFolderEntry right;  // empty name when the item is not on the right
    // The item's folder relative to the roots: empty at the top, else the folder names
    // joined by "/", without a trailing "/".
    std::string relativeFolder;
    // Why an FC_UNKNOWN row was not compared (the system's text with the path).
    std::string errorText;

    // The text after the last "." of the row's name (the left name for a row only on the
    // left, else the right name); empty when the name has no ".".
    std::string GetExtension() const;

    bool operator==(const CFolderCompareItem&) const = default;
};
using CFolderCompareItemArray = std::vector<CFolderCompareItem>;

// One run: its roots, whether it descends, its error text and the caller's result array.
class CFolderComparer {
public:
    // Both roots must be existing folders ("The input folder is invalid!") and the array
    // must be given ("Out of memory."). Stores the roots and the flag and empties the array.
    [[nodiscard]] bool Init(const std::string& left, const std::string& right, bool recursive,
                            CFolderCompareItemArray* results);
    // Appends a row to the result array.
    void AddItem(CFolderCompareItem item);

    const std::string& LeftRoot() const { return m_leftRoot; }
    const std::string& RightRoot() const { return m_rightRoot; }
    bool IsRecursive() const { return m_recursive; }
    const std::string& ErrorText() const { return m_errorText; }
    void SetErrorText(std::string text) { m_errorText = std::move(text); }
    std::string TakeErrorText() { return std::exchange(m_errorText, std::string()); }
    // Whether the last failure was a folder that could not be listed, which the walk of
    // the folder above turns into a row of its own.
    bool ListingFailed() const { return m_listingFailed; }
    void SetListingFailed(bool failed) { m_listingFailed = failed; }

private:
    bool m_recursive = false;
    std::string m_leftRoot;
    std::string m_rightRoot;
    std::string m_errorText;
    bool m_listingFailed = false;
    CFolderCompareItemArray* m_results = nullptr;
};

// The whole run; false with the comparer's error text in message.
[[nodiscard]] bool RunFolderComparison(const std::string& left, const std::string& right,
                                       bool recursive, CFolderCompareItemArray* results,
                                       std::string& message);

// Refuses two roots that are one folder (the same device and inode, whatever the names:
// "The same folder is opened!"), then compares from the roots down.
bool CompareFoldersTop(CFolderComparer& comparer);

// Compares the folder at relativeFolder below both roots. caseSensitive false pairs names
// that differ only in ASCII letter case; the runs above always pair names exactly.
bool CompareFolders(const std::string& relativeFolder, CFolderComparer& comparer,
                    bool caseSensitive);

// Lists a folder in the order the file system gives: subfolders (and symbolic links to
// folders) into folders, everything else into files; "." and ".." are left out. 0, or the
// errno value of the failure (the lists are then empty).
[[nodiscard]] int ListFolder(const std::string& folder, CFolderEntryArray& folders,
                             CFolderEntryArray& files);
// ListFolder, then both lists sorted by name.
[[nodiscard]] int ListAndSortFolder(const std::string& folder, CFolderEntryArray& folders,
                                    CFolderEntryArray& files, bool caseSensitive);

// FC_SAME or FC_DIFFERENT by the MD4 digests of both files. FC_UNKNOWN when a path is
// empty, or, with the reason in errorText, when a file cannot be read or is not a regular
// file. Memory images the digests brought into the file store are dropped again.
std::uint32_t CompareFileDigests(const std::string& leftPath, const std::string& rightPath,
                                 std::string& errorText);

// Appends a row unless both entries are missing.
void AddResultRow(const std::string& relativeFolder, const CFolderEntry* left,
                  const CFolderEntry* right, std::uint32_t status, CFolderComparer& comparer,
                  std::string errorText = {});

}  // namespace qst::difftool
