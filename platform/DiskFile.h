#pragma once

// Plain disk files and their attributes, times and sizes, with errno results (0 is
// success) so the caller decides how to report a failure.
//
// Attributes use the bit values the client library passes around. On Linux a file is
// read-only when its owner may not write it; the folder bit comes from the file type, and
// a file with neither bit reports the normal attribute alone. Only the read-only bit can
// be set. Creation times are not kept by every file system: where none is known, the
// last-write time stands in for it, and setting it has no effect.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/OleDateTime.h"

namespace qst::platform {

inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeHidden = 0x02;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFF;

// True when the path names a folder (or a link to one).
bool FolderExists(const std::string& path);

// The path a chain of symbolic links ends at (the path itself when it is no link; the last
// link's target, which may not exist, otherwise). ELOOP for a chain that does not end.
[[nodiscard]] int FollowLinks(const std::string& path, std::string& target);

[[nodiscard]] int GetFileAttributes(const std::string& path, std::uint32_t& attributes);
// Sets or clears the read-only state; other bits are ignored.
[[nodiscard]] int SetFileAttributes(const std::string& path, std::uint32_t attributes);

struct FileTimes {
    FileTime creation = 0;
    FileTime lastAccess = 0;
    FileTime lastWrite = 0;
};
[[nodiscard]] int GetFileTimes(const std::string& path, FileTimes& times);
[[nodiscard]] int SetLastWriteTime(const std::string& path, FileTime lastWrite);
// Size of a file (a folder is refused with EISDIR).
[[nodiscard]] int GetFileSize(const std::string& path, std::uint64_t& size);

enum class Access { read, write, readWrite };

// What a written file's write bits become, beyond the bits it starts with (an old file's, or
// those given for a new one): kept, all taken (read-only), or the owner's added (writable).
enum class WriteBits { keep, clear, ownerWrite };

// The bits after that change.
mode_t ApplyWriteBits(mode_t mode, WriteBits bits);

class CDiskFile {
public:
    CDiskFile() = default;
    // A writer closes first to learn the result; a file still open here was only read or
    // is given up.
    ~CDiskFile() { static_cast<void>(Close()); }
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    // create: make the file when missing, with the permission bits of mode (less the
    // umask); truncate: empty it when it exists.
    [[nodiscard]] int Open(const std::string& path, Access access, bool create, bool truncate,
                           mode_t mode = 0666);
    // Opens an existing file for reading, only when it is a regular file (or a link to
    // one): a folder gives EISDIR and a pipe, socket or device ENXIO, and the open never
    // waits, as one of a pipe without a writer would for ever. For files the program reads
    // as its own data (settings, key and site lists, pins, caches).
    [[nodiscard]] int OpenRegularForReading(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }

    // Reads up to count bytes; fewer only at the end of the file.
    [[nodiscard]] int Read(void* buffer, std::size_t count, std::size_t& got);
    // Writes all count bytes at the position.
    [[nodiscard]] int Write(const void* data, std::size_t count);
    [[nodiscard]] int Seek(std::int64_t offset, int origin, std::int64_t& position);
    [[nodiscard]] int GetPosition(std::int64_t& position) const;
    [[nodiscard]] int GetLength(std::int64_t& length) const;
    [[nodiscard]] int Close();
    // Takes over an open descriptor.
    void Adopt(int fd);

private:
    int m_fd = -1;
};

// Writes a file beside its destination under a temporary name and renames it over the
// destination on Commit, so a failure never leaves a half-written file and never touches
// the destination: a file that replaces another keeps that file's permission bits, and
// what else the new file carries (its last-write time) goes onto it before the rename.
//
// The temporary name is ".<name>.~qst~<process id>~XXXXXX" (Leftovers.h): the first writer
// of a process in a folder removes what writers killed before their commit left there.
// The process's umask is never changed: the kernel applies it (or the folder's default
// ACL) to a new file.
class CAtomicFileWriter {
public:
    CAtomicFileWriter() = default;
    ~CAtomicFileWriter() { Abort(); }
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    // mode: permission bits of a new file, less the umask (an existing file keeps its own;
    // a pipe or device in the way does not lend its bits). bits then changes the write bits
    // of either, so a file lands read-only or writable in the same rename.
    [[nodiscard]] int Begin(const std::string& destination, mode_t mode = 0666,
                            WriteBits bits = WriteBits::keep);
    // Begin for the file a destination that is a symbolic link names (through every link
    // of a chain), as an editor writes through a link: the link stays, its target is
    // replaced beside itself and keeps its own permission bits. A destination that is no
    // link is taken as it is.
    [[nodiscard]] int BeginThroughLinks(const std::string& destination, mode_t mode = 0666);
    CDiskFile& File() { return m_file; }
    // The new file's last-write time, set on Commit; otherwise the time of the writing.
    void SetLastWriteTime(FileTime lastWrite);
    // Whether Begin found a file there, whose permission bits the new one keeps.
    bool Replaces() const { return m_replaces; }
    [[nodiscard]] int Commit();
    // Removes the temporary file; nothing happens to the destination.
    void Abort();

    // The folder part of a temporary name's stem, for tests: ".<name>.~qst".
    static constexpr char kTemporaryTag[] = ".~qst";

private:
    std::string m_destination;
    std::string m_temporary;
    mode_t m_mode = 0;
    bool m_replaces = false;
    bool m_hasLastWrite = false;
    FileTime m_lastWrite = 0;
    CDiskFile m_file;
};

}  // namespace qst::platform
