#pragma once

// What a get knows of the copies it put in place itself, so that the file list's refill
// after it need not look at each of those files again: per local path, that a file is
// there and the last-write time the get gave it.
//
// Another program may touch such a copy after the rename that put it in place. Each
// folder the get writes into is therefore watched (inotify) from before its first copy
// lands until the reader has its answers. A copy counts as the get left it only when the
// one event its folder showed for its name was that rename, and only while the path of
// the folder still leads to the folder watched. Any other event on the name, a watch that
// lost events, or a folder that went away leaves the path to a look at the disk.
//
// One thread uses an object at a time: the get fills it, then hands it over.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/records/FileItem.h"
#include "platform/OleDateTime.h"

namespace qst {

class CWrittenCopies {
public:
    CWrittenCopies();
    ~CWrittenCopies();
    CWrittenCopies(const CWrittenCopies&) = delete;
    CWrittenCopies& operator=(const CWrittenCopies&) = delete;

    // Starts watching a folder, before any copy is put in place there; false when it cannot
    // be watched, and the copies put there are then never answered for.
    bool WatchFolder(const std::string& folder);
    // A path in a watched folder that a copy may be put at: only such names are followed
    // (a copy written beside its path first shows events under a name of its own). The
    // paths are numbered from 0 in the order they are expected.
    void Expect(const std::string& localPath);
    // The copy put in place at the path expected with that number, with that last-write
    // time; kept by number, since a get of thousands of files records them all at its end.
    void Record(std::size_t expected, platform::FileTime lastWrite);
    // Reads the events gathered so far: called now and then during a long get, so that the
    // watch's queue never overflows, and once before the answers are asked for.
    void TakeEvents();
    // The state of the file named in the folder as the get left it, or nothing when the disk
    // must be asked. The folder is compared without its trailing slashes.
    std::optional<LocalFileState> StateOf(const std::string& folder, const std::string& name);

private:
    struct CName {
        // The number of the first Expect of the path.
        std::size_t number = 0;
        platform::FileTime lastWrite = 0;
        bool recorded = false;
        // Renames onto the name, and whether anything else happened to it.
        int arrivals = 0;
        bool touched = false;
    };
    struct CNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>{}(name);
        }
    };
    struct CFolder {
        int watch = -1;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        // The folder's path was looked at again after the get, and still leads to it.
        bool confirmed = false;
        bool lost = false;
        // Whether an expected name starts with a dot, as the get's temporary files do.
        bool dotNames = false;
        // Looked up by the names the watch reads, without a copy of each.
        std::unordered_map<std::string, CName, CNameHash, std::equal_to<>> names;
    };

    CFolder* FolderOf(std::string_view folder);

    int m_watch = -1;
    bool m_overflowed = false;
    std::unordered_map<std::string, CFolder> m_folders;
    std::unordered_map<int, CFolder*> m_byWatch;
    // Each expected path by its number: its folder, name and entry; null where its folder is
    // not watched.
    struct CExpected {
        CFolder* folder = nullptr;
        const std::string* name = nullptr;
        CName* entry = nullptr;
    };
    std::vector<CExpected> m_expected;
    // The number StateOf looks at first: the list asks in the order the get expected, so
    // most answers need no search.
    std::size_t m_nextAsked = 0;
    // The folder found last: a get asks about thousands of names in one folder in a row.
    std::string m_lastFolder;
    CFolder* m_lastEntry = nullptr;
};

}  // namespace qst
