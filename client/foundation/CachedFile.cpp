/*
 * Gives callers one set of file operations over either a file on disk or an image held in memory.
 * Open chooses between the two, and the later reads, writes and seeks follow that choice. A view
 * adds a position to an image it only points to, and the image has to be attached before a file is
 * opened in memory. Writes to an image are charged to the store's shared memory budget; one that
 * does not fit moves the file to disk, where it carries on from the same position.
 */
#include "client/foundation/CachedFile.h"

#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryFileEntry.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"

namespace qst {
namespace {

// Offsets at or past this are refused for memory images.
constexpr std::int64_t kLargestMemorySeek = 0xF0000000;

// Any access value other than the two listed opens for reading.
platform::Access AccessOf(unsigned mode) {
    switch (mode & kAccessMask) {
        case kModeWrite:
            return platform::Access::write;
        case kModeReadWrite:
            return platform::Access::readWrite;
        default:
            return platform::Access::read;
    }
}

}  // namespace

// ---- CMemoryFileView --------------------------------------------------------------------

CMemoryFileEntry& CMemoryFileView::Image() const {
    // The other operations reach the image through here, so a view without one throws instead of
    // following a null pointer.
    if (m_image == nullptr) {
        ThrowFileError(kStatusAccessDenied);
    }
    return *m_image;
}

// The position belongs to the old image and could lie past the end of the new one, so it starts
// again at 0.
void CMemoryFileView::SetImage(CMemoryFileEntry* image) {
    m_image = image;
    m_position = 0;
}

void CMemoryFileView::Open(unsigned mode) {
    Image().Load(mode);
    m_position = 0;
}

std::size_t CMemoryFileView::Read(void* buffer, std::size_t count) {
    const std::size_t got = Image().ReadAt(m_position, buffer, count);
    // Advances by what was read, not by what was asked for, so a short read leaves the position
    // where the data stopped.
    m_position += static_cast<std::int64_t>(got);
    return got;
}

std::int64_t CMemoryFileView::Write(const void* data, std::size_t count) {
    const std::int64_t growth = Image().WriteAt(m_position, data, count);
    // Reached only when WriteAt has not thrown. After a failure the position is still the start of
    // the write, and SpillToDisk depends on that to repeat the whole write.
    m_position += static_cast<std::int64_t>(count);
    return growth;
}

// Fails in two ways: an offset at the limit or above throws whatever the origin, while an unknown
// origin or a target outside the image returns -1 and leaves the position alone. With a length of
// 100, -10 from the end gives 90, 0 gives 100, and 1 gives -1.
std::int64_t CMemoryFileView::Seek(std::int64_t offset, int origin) {
    CMemoryFileEntry& image = Image();
    if (offset >= kLargestMemorySeek) {
        ThrowFileError(kStatusSeekError);
    }
    std::int64_t target;
    switch (origin) {
        case kSeekBegin:
            target = offset;
            break;
        case kSeekCurrent:
            target = m_position + offset;
            break;
        case kSeekEnd:
            target = image.GetLength() + offset;
            break;
        default:
            return -1;
    }
    if (target < 0 || target > image.GetLength()) {
        return -1;
    }
    m_position = target;
    return target;
}

std::int64_t CMemoryFileView::SeekToEnd() {
    m_position = Image().GetLength();
    return m_position;
}

std::int64_t CMemoryFileView::GetPosition() const {
    // Called only for its check that an image is attached.
    Image();
    return m_position;
}

std::int64_t CMemoryFileView::GetLength() const {
    return Image().GetLength();
}

void CMemoryFileView::WriteToDisk() {
    Image().WriteToDisk();
}

void CMemoryFileView::CopyFrom(CMemoryFileView& source) {
    Image().CopyFrom(source.Image());
    m_position = 0;
}

// Drops the pointer without deleting the image.
void CMemoryFileView::Reset() {
    m_position = 0;
    m_image = nullptr;
}

// ---- CCachedFile ------------------------------------------------------------------------

CCachedFile::~CCachedFile() {
    try {
        Close();
    } catch (...) {
        // A destructor has nobody to report to; the store has already released the image.
    }
}

void CCachedFile::Open(const std::string& path, unsigned mode, bool inMemory) {
    m_path = path;
    m_mode = mode;
    if (inMemory) {
        m_view.Open(mode);
        m_inMemory = true;
    } else {
        const bool create = (mode & kModeCreate) != 0;
        // Creating empties an existing file unless kModeNoTruncate is given too; without
        // kModeCreate that flag has no effect here.
        const bool truncate = create && (mode & kModeNoTruncate) == 0;
        if (const int error = m_disk.Open(path, AccessOf(mode), create, truncate); error != 0) {
            // ClearState empties m_path, so the path for the error is copied first.
            const std::string failed = m_path;
            ClearState();
            ThrowWin32FileError(error, failed);
        }
        m_inMemory = false;
    }
    // Set last, so that after a failed open the file counts as closed and Close does nothing.
    m_open = true;
}

void CCachedFile::ClearState() {
    m_path.clear();
    m_open = false;
    m_inMemory = false;
    m_mode = 0;
    m_view.Reset();
    // Writes go through Flush, which reports their failure; closing adds nothing to lose.
    static_cast<void>(m_disk.Close());
}

void CCachedFile::Close() {
    if (!m_open) {
        return;
    }
    // The store gets the file while its path, mode and image are still set; ClearState wipes them.
    StoreCloseFile(*this);
    ClearState();
}

void CCachedFile::CheckOpen() const {
    if (!m_open) {
        ThrowFileError(kStatusInvalidHandle, m_path);
    }
}

void CCachedFile::CheckReadAccess() const {
    // Comes first so that a closed file reports an invalid handle rather than denied access.
    CheckOpen();
    const unsigned access = m_mode & kAccessMask;
    if (access == kModeWrite || access == kAccessMask) {
        ThrowFileError(kStatusAccessDenied, m_path);
    }
}

void CCachedFile::CheckWriteAccess() const {
    CheckOpen();
    const unsigned access = m_mode & kAccessMask;
    if (access == kModeRead || access == kAccessMask) {
        ThrowFileError(kStatusAccessDenied, m_path);
    }
}

std::size_t CCachedFile::Read(void* buffer, std::size_t count) {
    CheckReadAccess();
    if (m_inMemory) {
        return m_view.Read(buffer, count);
    }
    std::size_t got = 0;
    if (const int error = m_disk.Read(buffer, count, got); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
    return got;
}

void CCachedFile::Write(const void* data, std::size_t count) {
    CheckWriteAccess();
    if (!m_inMemory) {
        ClearReadOnlyAttribute(m_path);
        if (const int error = m_disk.Write(data, count); error != 0) {
            ThrowWin32FileError(error, m_path);
        }
        return;
    }
    if (count == 0) {
        return;
    }
    CMemoryFileEntry& image = *m_view.GetImage();
    const std::int64_t end = m_view.GetPosition() + static_cast<std::int64_t>(count);
    // Only bytes past the current end count as new. With a length of 100, 30 bytes written at
    // position 90 end at 120 and need 20; overwriting needs none.
    const auto newBytes =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, end - image.GetLength()));
    if (StoreGetMemoryUsed() + newBytes > StoreGetMemoryBudget()) {
        SpillToDisk(data, count);
        return;
    }
    // The charge is the change in allocated size, which need not equal the number of bytes
    // written.
    const std::int64_t before = image.GetAllocated();
    try {
        m_view.Write(data, count);
        StoreAddMemoryUsed(image.GetAllocated() - before);
    } catch (const CQSTException&) {
        // Memory ran out part of the way: what the image holds is accounted, and the file
        // carries on on disk.
        StoreAddMemoryUsed(image.GetAllocated() - before);
        SpillToDisk(data, count);
    }
}

// Moves the image to disk and repeats the pending write there in full, covering any part of it
// that already reached the image. The order matters: path and position are saved before Close
// clears them, and the image is written out while it is still attached. If reopening fails, the
// file stays closed.
void CCachedFile::SpillToDisk(const void* data, std::size_t count) {
    const std::string path = m_path;
    const std::int64_t position = m_view.GetPosition();
    m_view.WriteToDisk();
    Close();
    StoreDiscardFile(path);
    ClearReadOnlyAttribute(path);
    // Without kModeCreate the contents just written out are kept. A file opened only for writing
    // can be read as well from here on.
    Open(path, kTypeBinary | kShareDenyWrite | kModeReadWrite, false);
    std::int64_t at = 0;
    if (const int error = m_disk.Seek(position, kSeekBegin, at); error != 0) {
        ThrowWin32FileError(error, path);
    }
    if (const int error = m_disk.Write(data, count); error != 0) {
        ThrowWin32FileError(error, path);
    }
}

// Callers have to expect both kinds of failure: the image can answer -1, while a disk error
// throws.
std::int64_t CCachedFile::Seek(std::int64_t offset, int origin) {
    CheckOpen();
    if (m_inMemory) {
        return m_view.Seek(offset, origin);
    }
    std::int64_t position = 0;
    if (const int error = m_disk.Seek(offset, origin, position); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
    return position;
}

void CCachedFile::SeekToBegin() {
    Seek(0, kSeekBegin);
}

std::int64_t CCachedFile::SeekToEnd() {
    CheckOpen();
    return m_inMemory ? m_view.SeekToEnd() : Seek(0, kSeekEnd);
}

std::int64_t CCachedFile::GetPosition() const {
    CheckOpen();
    if (m_inMemory) {
        return m_view.GetPosition();
    }
    std::int64_t position = 0;
    if (const int error = m_disk.GetPosition(position); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
    return position;
}

std::int64_t CCachedFile::GetLength() const {
    CheckOpen();
    if (m_inMemory) {
        return m_view.GetLength();
    }
    std::int64_t length = 0;
    if (const int error = m_disk.GetLength(length); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
    return length;
}

std::string CCachedFile::GetFilePath() const {
    CheckOpen();
    return m_path;
}

// Spaces and slashes are trimmed from both ends before the last slash is looked for, so
// "/docs/a.txt " gives "a.txt".
std::string CCachedFile::GetFileName() const {
    CheckOpen();
    const auto keep = [](char c) { return c != ' ' && c != '/'; };
    std::size_t first = 0;
    std::size_t last = m_path.size();
    while (first < last && !keep(m_path[first])) {
        ++first;
    }
    while (last > first && !keep(m_path[last - 1])) {
        --last;
    }
    const std::string trimmed = m_path.substr(first, last - first);
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? m_path : trimmed.substr(slash + 1);
}

// Works on the two views alone, without checking that either file is open; a side with no image
// attached throws access denied.
void CCachedFile::CopyContentsFrom(CCachedFile& other) {
    m_view.CopyFrom(other.m_view);
}

}  // namespace qst
