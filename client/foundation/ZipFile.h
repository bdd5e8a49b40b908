#pragma once

// One-entry ZIP archives for file bodies in transfer. CZipFile::Compress packs a file into
// an archive holding it as one deflated entry; CZipFile::Expand unpacks the entry at the
// start of an archive. CZipFile writes and reads the archive's records itself; the entry's
// data goes through a small deflate engine and a small inflate engine (zlib underneath),
// each of which pulls its input and pushes its output through a stream callback, so the
// files are touched only by the callbacks, through the in-memory file store. The archive
// layout and its surprises are described in ZipFile.cpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "client/foundation/CancelSource.h"

namespace qst {

class CCachedFile;
class CZipFile;

// Stream callback operations.
inline constexpr int kZipStreamRead = 0;
inline constexpr int kZipStreamWrite = 1;

// Stream callback status values.
inline constexpr int kZipStreamEnd = 0;  // served, and the input ends with this request
inline constexpr int kZipStreamFailed = 1;
inline constexpr int kZipStreamCancelled = 2;
inline constexpr int kZipStreamMore = 3;  // served, more to come

// Result codes of the engines, from the tables of GetZipErrorText and GetUnzipErrorText.
inline constexpr int kZipResultOk = 0;
inline constexpr int kZipResultStructureInvalid = 3;
inline constexpr int kZipResultOutOfMemory = 4;
inline constexpr int kZipResultInternalError = 5;
inline constexpr int kZipResultCancelled = 9;
inline constexpr int kZipResultReadFailed = 11;
inline constexpr int kZipResultWriteFailed = 14;
inline constexpr int kUnzipResultOk = 0;
inline constexpr int kUnzipResultUnexpectedEnd = 2;
inline constexpr int kUnzipResultStructureInvalid = 3;
inline constexpr int kUnzipResultOutOfMemory = 4;
inline constexpr int kUnzipResultBadCrc = 39;
inline constexpr int kUnzipResultCancelled = 40;
inline constexpr int kUnzipResultEncrypted = 41;
inline constexpr int kUnzipResultUnknownMethod = 42;
inline constexpr int kUnzipResultDiskFull = 50;

// zlib's default level, the one zip and gzip use unless told otherwise.
inline constexpr int kZipDeflateLevel = 6;

// The fixed part of a central-directory header: the entry's description the engines
// exchange with CZipFile at the start of their streams.
inline constexpr std::size_t kZipEntryHeaderSize = 46;

// A stream callback: operation kZipStreamRead fills up to `length` bytes of `buffer` with
// the stream's bytes from `offset` and sets `length` to the count served; kZipStreamWrite
// takes `length` bytes of output. `status` receives one of the status values.
using ZipStreamFunction = void (*)(int operation, std::uint8_t* buffer, std::uint32_t& length,
                                   std::uint64_t offset, void* context, int& status);

// What an engine is given: the callback and the context it passes back on every call.
struct ZipStreamRecord {
    ZipStreamFunction callback = nullptr;
    void* context = nullptr;
};

// The bytes of an archive in order from its start, as they arrive. Read fills up to count
// bytes of the buffer and returns how many, 0 only at the end of the archive; a failure
// throws, and the exception passes through the expand that reads unchanged.
class IZipArchiveReader {
public:
    virtual ~IZipArchiveReader() = default;
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
};

// The context of one operation's stream callbacks. An expand in order reads the reader
// instead of an input file, and may write to memory instead of an output file.
struct ZipStreamContext {
    CZipFile* zip = nullptr;
    CCachedFile* input = nullptr;
    IZipArchiveReader* reader = nullptr;
    std::uint64_t inputLength = 0;  // compress: the source's length; expand: the stream's
    std::uint64_t taken = 0;        // expand in order: the entry's data bytes read so far
    std::exception_ptr readerFailure;
    CCachedFile* output = nullptr;
    std::vector<std::uint8_t>* memoryOutput = nullptr;
    std::uint64_t written = 0;  // bytes taken by the write callback so far
    const CCancelSource* cancel = nullptr;
};

// The deflate engine: writes the entry header (method 8, the given DOS time and date),
// then the raw deflate data of everything it reads, until a read reports the end.
// Returns 0 or a code of the zip table.
[[nodiscard]] int ZipDeflateEntry(const ZipStreamRecord& stream, std::uint16_t dosTime,
                                  std::uint16_t dosDate);

// The inflate engine: reads the entry header and the entry's data (stored or deflated),
// writes the expanded bytes, and checks their CRC-32 and size against the header.
// Returns 0 or a code of the unzip table.
[[nodiscard]] int ZipInflateEntry(const ZipStreamRecord& stream);

// The stream callbacks of Compress and Expand; context is a ZipStreamContext.
void ZipCompressCallback(int operation, std::uint8_t* buffer, std::uint32_t& length,
                         std::uint64_t offset, void* context, int& status);
void ZipStreamCallback(int operation, std::uint8_t* buffer, std::uint32_t& length,
                       std::uint64_t offset, void* context, int& status);

// Texts of the engines' result codes; an empty text for a code outside the tables.
const char* GetZipErrorText(int code);
const char* GetUnzipErrorText(int code);

// Packs and unpacks one-entry archives. One object serves one operation at a time, on one
// thread; parallel transfers use separate objects. Each operation writes its result beside
// the destination as ".~qst-zip-<process id>-<n>.tmp" and moves it over the destination
// only when it succeeds.
class CZipFile {
public:
    CZipFile() = default;
    CZipFile(const CZipFile&) = delete;
    CZipFile& operator=(const CZipFile&) = delete;

    // The cancel source asked during the operations; null for none. Not owned.
    void SetCancelSource(const CCancelSource* cancel) { m_cancel = cancel; }

    // The most bytes Expand may write. An entry that declares more is refused before
    // anything is inflated, with a text that names both sizes; one that inflates past what
    // it declares is refused as an invalid structure at the first byte past it. So an
    // archive from a peer can neither fill the disk nor memory. No limit unless set.
    void SetOutputLimit(std::uint64_t bytes) { m_outputLimit = bytes; }

    // Writes an archive of the source at zipPath. A failure throws CQSTException with a
    // text of the zip table and code 401 and leaves whatever was at zipPath untouched;
    // file-store errors while opening pass through unchanged. A source without a memory
    // image is read on disk in pieces, and the archive of a source of kLargeFileOnDisk or
    // more is written on disk, so memory does not grow with the file.
    void Compress(const std::string& sourcePath, const std::string& zipPath);

    // Writes the first entry of the archive to outputPath. A failure throws CQSTException
    // with a text of the unzip table and code 402 and leaves whatever was at outputPath
    // untouched; file-store errors while opening pass through unchanged. An entry of
    // kLargeFileOnDisk or more is written on disk, and an archive that large without a
    // memory image is read on disk, so memory does not grow with the file.
    void Expand(const std::string& zipPath, const std::string& outputPath);

    // Expand for an archive of zipLength bytes read once from its start as it arrives: the
    // entry is inflated while its data comes in, with the results, texts and output rules
    // of Expand, and the reader is left after the entry's data. A local header that leaves
    // CRC or sizes to the central directory cannot be checked before the data has passed:
    // then nothing is written, the result is false and `header` holds the bytes read, for
    // the caller to expand the whole archive with Expand.
    [[nodiscard]] bool ExpandInOrder(IZipArchiveReader& reader, std::uint64_t zipLength,
                                     const std::string& outputPath,
                                     std::vector<std::uint8_t>& header);
    // The same with the expanded bytes in memory, in `output`.
    [[nodiscard]] bool ExpandInOrder(IZipArchiveReader& reader, std::uint64_t zipLength,
                                     std::vector<std::uint8_t>& output,
                                     std::vector<std::uint8_t>& header);

private:
    friend void ZipCompressCallback(int, std::uint8_t*, std::uint32_t&, std::uint64_t, void*, int&);
    friend void ZipStreamCallback(int, std::uint8_t*, std::uint32_t&, std::uint64_t, void*, int&);
    static void InOrderCallback(int operation, std::uint8_t* buffer, std::uint32_t& length,
                                std::uint64_t offset, void* context, int& status);
    [[nodiscard]] static bool WriteExpanded(ZipStreamContext& stream, const std::uint8_t* buffer,
                                            std::uint32_t length);

    // The entry's fields as the local and central headers carry them.
    struct EntryFields {
        std::uint16_t versionNeeded = 0;
        std::uint16_t flag = 0;
        std::uint16_t method = 0;
        std::uint16_t time = 0;
        std::uint16_t date = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
    };

    void ResetOperation();
    // Refuses an entry that declares more than the output limit.
    void CheckDeclaredSize() const;
    std::string TooLargeText(std::uint64_t size) const;
    // The exception of an inflate that ended with a result other than success.
    [[noreturn]] void ThrowExpandFailure(int result) const;

    // Compress: keeps the engine's entry header, fills the local header from it and from
    // the source, and writes the local header at the start of the zip.
    [[nodiscard]] bool TakeEntryHeader(const std::uint8_t* header, std::size_t length,
                                       ZipStreamContext& stream);
    // Writes the local header, name and extra field at the zip's position.
    void WriteLocalHeader(CCachedFile& zip);
    // Appends the central directory and its end records, then rewrites the local header
    // in place with the final CRC and sizes.
    [[nodiscard]] bool WriteDirectory(CCachedFile& zip, std::uint64_t bytesWritten);

    // Expand: reads the local header at the zip's position and prepares the entry header
    // for the inflate engine; leaves the zip positioned at the entry's data.
    [[nodiscard]] bool ReadEntryHeader(CCachedFile& zip);
    // The steps of reading the local header: its fixed part (which sets where the data
    // starts, and gives the lengths of the name and the extra field), the zip64 values
    // of its extra field, whether the central directory must supply CRC and sizes, and the
    // entry header for the inflate engine once the data is known to fit the archive.
    [[nodiscard]] bool TakeLocalFixed(const std::uint8_t* fixed, std::uint64_t zipLength,
                                      std::uint16_t& nameLength, std::uint16_t& extraLength);
    [[nodiscard]] bool TakeLocalExtra(std::span<const std::uint8_t> extra);
    bool NeedsDirectory() const;
    [[nodiscard]] bool MakeEntryHeader(std::uint64_t zipLength);
    // ExpandInOrder up to the inflate engine: the entry header read and checked; false
    // when the directory is needed. Throws the failures of Expand.
    [[nodiscard]] bool ReadEntryHeaderInOrder(IZipArchiveReader& reader, std::uint64_t zipLength,
                                              std::vector<std::uint8_t>& header);
    // Runs the inflate engine on the reader; throws the failures of Expand.
    void InflateInOrder(ZipStreamContext& stream);
    // Takes the CRC and sizes from the central-directory header of the entry, searching
    // backwards from the end of the zip.
    [[nodiscard]] bool FindCentralDirectory(CCachedFile& zip);
    [[nodiscard]] bool TakeCentralHeader(CCachedFile& zip, std::uint64_t position,
                                         std::uint64_t zipLength);
    void CopyEntryHeader(std::uint8_t* buffer) const;

    // Adds a piece of the data handed to the deflate engine to the running CRC-32.
    void UpdateCrc(const std::uint8_t* data, std::size_t count);

    const CCancelSource* m_cancel = nullptr;
    std::array<std::uint8_t, kZipEntryHeaderSize> m_entryHeader{};
    EntryFields m_entry;
    std::string m_entryName;
    std::uint32_t m_crc = 0;
    std::uint64_t m_bytesRead = 0;   // compress: bytes handed to the engine
    std::uint64_t m_dataOffset = 0;  // expand: the entry's data in the zip
    std::uint64_t m_outputLimit = std::numeric_limits<std::uint64_t>::max();
    bool m_outputLimitReached = false;
};

}  // namespace qst
