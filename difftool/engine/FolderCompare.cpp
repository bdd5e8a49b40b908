#include "difftool/engine/FolderCompare.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <tuple>
#include <utility>

#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/LineHash.h"
#include "platform/AsciiCase.h"
#include "platform/DiskFile.h"

namespace qst::difftool {
namespace {

// 1900-01-01 00:00:00 UTC in seconds since 1970: earlier times are shown as none.
constexpr std::int64_t kFirstShownTime = -2208988800;

constexpr char kTextNotRegularFile[] = "The item is not a regular file.";

std::int64_t ShownTime(const struct statx_timestamp& time) {
    return time.tv_sec < kFirstShownTime ? 0 : time.tv_sec;
}

std::string TrimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

CFolderEntry MakeEntry(const char* name, const struct statx& info, bool link) {
    CFolderEntry entry;
    entry.name = name;
    entry.lastWriteTime = ShownTime(info.stx_mtime);
    entry.creationTime =
        (info.stx_mask & STATX_BTIME) != 0 ? ShownTime(info.stx_btime) : entry.lastWriteTime;
    const bool folder = S_ISDIR(info.stx_mode);
    entry.size = folder ? -1 : static_cast<std::int64_t>(info.stx_size);
    if (folder) {
        entry.attributes |= platform::kAttributeDirectory;
    }
    if ((info.stx_mode & S_IWUSR) == 0) {
        entry.attributes |= platform::kAttributeReadOnly;
    }
    if (entry.attributes == 0) {
        entry.attributes = platform::kAttributeNormal;
    }
    if (link) {
        entry.attributes |= kFolderAttributeSymbolicLink;
    }
    return entry;
}

bool NameLess(const std::string& a, const std::string& b, bool caseSensitive) {
    if (caseSensitive) {
        return a < b;
    }
    return platform::CompareNoCaseAscii(a, b) < 0;
}

// Walks two sorted lists side by side; each callback gets the entries of one step.
template <typename LeftOnly, typename Both, typename RightOnly>
bool WalkSorted(const CFolderEntryArray& left, const CFolderEntryArray& right, bool caseSensitive,
                LeftOnly leftOnly, Both both, RightOnly rightOnly) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (NameLess(left[i].name, right[j].name, caseSensitive)) {
            leftOnly(left[i++]);
        } else if (NameLess(right[j].name, left[i].name, caseSensitive)) {
            rightOnly(right[j++]);
        } else {
            if (!both(left[i], right[j])) {
                return false;
            }
            ++i;
            ++j;
        }
    }
    for (; i < left.size(); ++i) {
        leftOnly(left[i]);
    }
    for (; j < right.size(); ++j) {
        rightOnly(right[j]);
    }
    return true;
}

}  // namespace

std::string CFolderCompareItem::GetExtension() const {
    const std::string& name = (status & FC_RIGHT) == 0 ? left.name : right.name;
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool CFolderComparer::Init(const std::string& left, const std::string& right, bool recursive,
                           CFolderCompareItemArray* results) {
    m_errorText.clear();
    m_listingFailed = false;
    struct stat info {};
    for (const std::string* root : {&left, &right}) {
        if (root->empty() || stat(root->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            m_errorText = kTextInvalidFolder;
            return false;
        }
    }
    if (results == nullptr) {
        m_errorText = kTextOutOfMemoryShort;
        return false;
    }
    m_leftRoot = TrimTrailingSlashes(left);
    m_rightRoot = TrimTrailingSlashes(right);
    m_recursive = recursive;
    m_results = results;
    m_results->clear();
    return true;
}

void CFolderComparer::AddItem(CFolderCompareItem item) {
    m_results->push_back(std::move(item));
}

bool RunFolderComparison(const std::string& left, const std::string& right, bool recursive,
                         CFolderCompareItemArray* results, std::string& message) {
    CFolderComparer comparer;
    try {
        if (comparer.Init(left, right, recursive, results) && CompareFoldersTop(comparer)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        comparer.SetErrorText(kTextOutOfMemoryShort);
    }
    message = comparer.ErrorText();
    return false;
}

bool CompareFoldersTop(CFolderComparer& comparer) {
    // Two names can reach one folder (letter case aside, through links or "..");
    // comparing it with itself would report everything identical and read every file
    // twice, so the identity of the folders decides, not their names.
    struct stat leftInfo {};
    struct stat rightInfo {};
    if (stat(comparer.LeftRoot().c_str(), &leftInfo) == 0 &&
        stat(comparer.RightRoot().c_str(), &rightInfo) == 0 &&
        leftInfo.st_dev == rightInfo.st_dev && leftInfo.st_ino == rightInfo.st_ino) {
        comparer.SetErrorText(kTextSameFolder);
        return false;
    }
    return CompareFolders(std::string(), comparer, true);
}

bool CompareFolders(const std::string& relativeFolder, CFolderComparer& comparer,
                    bool caseSensitive) {
    const std::string leftFolder = JoinPath(comparer.LeftRoot(), relativeFolder);
    const std::string rightFolder = JoinPath(comparer.RightRoot(), relativeFolder);
    const std::string prefix = relativeFolder.empty() ? std::string() : relativeFolder + "/";

    CFolderEntryArray leftFolders;
    CFolderEntryArray leftFiles;
    CFolderEntryArray rightFolders;
    CFolderEntryArray rightFiles;
    for (auto [folder, folders, files] : {std::tuple{&leftFolder, &leftFolders, &leftFiles},
                                          std::tuple{&rightFolder, &rightFolders, &rightFiles}}) {
        const int error = ListAndSortFolder(*folder, *folders, *files, caseSensitive);
        if (error != 0) {
            comparer.SetErrorText(FormatSystemErrorText(error, *folder));
            comparer.SetListingFailed(true);
            return false;
        }
    }

    const auto oneSided = [&](std::uint32_t status) {
        return [&comparer, &relativeFolder, status](const CFolderEntry& entry) {
            const bool left = (status & FC_LEFT) != 0;
            AddResultRow(relativeFolder, left ? &entry : nullptr, left ? nullptr : &entry, status,
                         comparer);
        };
    };

    const auto bothFolders = [&](const CFolderEntry& left, const CFolderEntry& right) {
        constexpr std::uint32_t kStatus = FC_FOLDER | FC_LEFT | FC_RIGHT;
        const bool linked =
            ((left.attributes | right.attributes) & kFolderAttributeSymbolicLink) != 0;
        if (!comparer.IsRecursive() || linked) {
            AddResultRow(relativeFolder, &left, &right, kStatus, comparer);
            return true;
        }
        if (CompareFolders(prefix + left.name, comparer, caseSensitive)) {
            return true;
        }
        if (!comparer.ListingFailed()) {
            return false;
        }
        // A subfolder that cannot be listed is reported on its own row; its siblings are
        // still compared.
        comparer.SetListingFailed(false);
        AddResultRow(relativeFolder, &left, &right, kStatus | FC_UNKNOWN, comparer,
                     comparer.TakeErrorText());
        return true;
    };
    if (!WalkSorted(leftFolders, rightFolders, caseSensitive, oneSided(FC_FOLDER | FC_LEFT),
                    bothFolders, oneSided(FC_FOLDER | FC_RIGHT))) {
        return false;
    }

    const auto bothFiles = [&](const CFolderEntry& left, const CFolderEntry& right) {
        std::string errorText;
        const std::uint32_t result = CompareFileDigests(
            JoinPath(leftFolder, left.name), JoinPath(rightFolder, right.name), errorText);
        AddResultRow(relativeFolder, &left, &right, FC_FILE | FC_LEFT | FC_RIGHT | result, comparer,
                     std::move(errorText));
        return true;
    };
    return WalkSorted(leftFiles, rightFiles, caseSensitive, oneSided(FC_FILE | FC_LEFT), bothFiles,
                      oneSided(FC_FILE | FC_RIGHT));
}

int ListFolder(const std::string& folder, CFolderEntryArray& folders, CFolderEntryArray& files) {
    folders.clear();
    files.clear();
    const int fd = open(TrimTrailingSlashes(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        close(fd);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* item = readdir(dir);
        if (item == nullptr) {
            error = errno;
            break;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct statx info {};
        if (statx(fd, item->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                  STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
            if (errno == ENOENT) {
                continue;  // removed since the folder was read
            }
            error = errno;
            break;
        }
        const bool link = S_ISLNK(info.stx_mode);
        if (link) {
            // The item stands for what the link reaches; a link that reaches nothing stays
            // a file, which then cannot be read.
            struct statx target {};
            if (statx(fd, item->d_name, AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME,
                      &target) == 0) {
                info = target;
            }
        }
        CFolderEntry entry = MakeEntry(item->d_name, info, link);
        (S_ISDIR(info.stx_mode) ? folders : files).push_back(std::move(entry));
    }
    closedir(dir);
    if (error != 0) {
        folders.clear();
        files.clear();
    }
    return error;
}

int ListAndSortFolder(const std::string& folder, CFolderEntryArray& folders,
                      CFolderEntryArray& files, bool caseSensitive) {
    const int error = ListFolder(folder, folders, files);
    if (error != 0) {
        return error;
    }
    const auto less = [caseSensitive](const CFolderEntry& a, const CFolderEntry& b) {
        return NameLess(a.name, b.name, caseSensitive);
    };
    std::stable_sort(folders.begin(), folders.end(), less);
    std::stable_sort(files.begin(), files.end(), less);
    return 0;
}

std::uint32_t CompareFileDigests(const std::string& leftPath, const std::string& rightPath,
                                 std::string& errorText) {
    errorText.clear();
    if (leftPath.empty() || rightPath.empty()) {
        return FC_UNKNOWN;
    }
    // Only regular files are read: opening a pipe or a device could wait forever or
    // have effects, and neither has contents to compare.
    for (const std::string* path : {&leftPath, &rightPath}) {
        struct stat info {};
        if (stat(path->c_str(), &info) != 0) {
            errorText = FormatSystemErrorText(errno, *path);
            return FC_UNKNOWN;
        }
        if (!S_ISREG(info.st_mode)) {
            errorText = std::string(kTextNotRegularFile) + " File: " + *path;
            return FC_UNKNOWN;
        }
    }
    // An image that was in the store before may hold the only copy of changes; only the
    // images the digests brought in are dropped again.
    const bool hadLeftImage = StoreHasImage(leftPath);
    const bool hadRightImage = StoreHasImage(rightPath);
    std::uint32_t result = FC_UNKNOWN;
    try {
        Digest leftDigest{};
        Digest rightDigest{};
        FileDigestMD4(leftPath, leftDigest);
        FileDigestMD4(rightPath, rightDigest);
        result = leftDigest == rightDigest ? FC_SAME : FC_DIFFERENT;
    } catch (const CQSTException& e) {
        // A file that cannot be read is not known to differ: the row says why instead.
        errorText = e.GetMessage();
    } catch (const std::bad_alloc&) {
        errorText = kTextOutOfMemoryShort;
    }
    if (!hadLeftImage) {
        TryStoreDiscardFile(leftPath);
    }
    if (!hadRightImage) {
        TryStoreDiscardFile(rightPath);
    }
    return result;
}

void AddResultRow(const std::string& relativeFolder, const CFolderEntry* left,
                  const CFolderEntry* right, std::uint32_t status, CFolderComparer& comparer,
                  std::string errorText) {
    if (left == nullptr && right == nullptr) {
        return;
    }
    CFolderCompareItem item;
    item.status = status;
    if (left != nullptr) {
        item.left = *left;
    }
    if (right != nullptr) {
        item.right = *right;
    }
    item.relativeFolder = relativeFolder;
    item.errorText = std::move(errorText);
    comparer.AddItem(std::move(item));
}

}  // namespace qst::difftool
