#pragma once

// Delta transfer: when both ends hold a version of a file, the new version travels as the
// differences against the old one (the base).
//
// The end holding the base describes it by a signature: a weak rolling checksum and an MD4
// digest of every fixed-size block. The end holding the new version slides a window over
// its file, looks each window's weak checksum up among the base's blocks, confirms a hit
// with MD4 and writes delta information: runs of literal bytes and runs of base blocks,
// closed by the MD4 digest of the whole new file. The base's end rebuilds the new file and
// checks it against that digest. This is the rsync algorithm (A. Tridgell and
// P. Mackerras, "The rsync algorithm", 1996); the checksum adds 3 to every byte.
//
// Both file formats are the protocol's, byte for byte, all integers little-endian:
//   signature file  : int64 base size, int32 block size, then per block uint32 weak
//                     checksum and 16-byte MD4 digest; nothing else.
//   delta information: int32 block size, records, 16-byte MD4 digest of the new file. A
//                     record is a uint16 N: bit 15 clear, N literal bytes follow; bit 15
//                     set, an int32 first block index follows and the record stands for
//                     N & 0x7FFF consecutive base blocks. N is never 0.
//
// Every routine throws CQSTException; the files go through the in-memory file store. What
// comes from a peer is checked before use: a signature or delta file that does not hold
// what it claims is refused (11103 or 304) without reading or writing past any buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/foundation/Digests.h"

namespace qst {

class CCachedFile;

// ---- Format numbers ---------------------------------------------------------------------

// Block sizes by base size.
inline constexpr std::int32_t kDeltaBlockUnder1MiB = 2048;
inline constexpr std::int32_t kDeltaBlockUnder50MiB = 4096;
inline constexpr std::int32_t kDeltaBlockUnder100MiB = 10240;
inline constexpr std::int32_t kDeltaBlockLarger = 30720;
inline constexpr std::uint64_t kDeltaSize1MiB = 1048576;
inline constexpr std::uint64_t kDeltaSize50MiB = 52428800;
inline constexpr std::uint64_t kDeltaSize100MiB = 104857600;

// The largest block size a signature may use: a window must fit the reader's buffer.
inline constexpr std::size_t kDeltaWindowBuffer = 65536;
inline constexpr std::int32_t kDeltaMaxBlockSize = static_cast<std::int32_t>(kDeltaWindowBuffer);
// The most blocks a signature may have.
inline constexpr std::uint64_t kDeltaMaxBlocks = 2147483647;

inline constexpr std::size_t kSignatureHeaderSize = 12;  // int64 size, int32 block size
inline constexpr std::size_t kSignatureRecordSize = 20;  // uint32 weak, 16-byte digest
inline constexpr std::size_t kDeltaHeaderSize = 4;       // int32 block size
inline constexpr std::size_t kDeltaTrailerSize = kDigestSize;
inline constexpr std::uint16_t kDeltaBlockRunFlag = 0x8000;
inline constexpr std::uint16_t kDeltaRunMask = 0x7FFF;
// The longest literal run and the longest block run of one record.
inline constexpr std::size_t kDeltaMaxRun = 32767;

// Codes and texts of the delta routines' own failures.
inline constexpr char kTextDeltaHugeFile[] = "Exception: Not supported so huge size file %s.";
inline constexpr char kTextDeltaFormat[] = "Error format of delta information file.";
inline constexpr char kTextDeltaOutOfMemory[] = "Out of memory.";
inline constexpr char kTextSignatureShort[] = "Error reading temp file while sending file";

// ---- Records ----------------------------------------------------------------------------

// The weak checksum and digest of one base block.
struct DeltaBlockChecksum {
    std::uint32_t weak = 0;
    Digest digest{};
};

// The signature of a local base file, in block order.
struct CDeltaSignature {
    std::int64_t baseSize = 0;
    std::int32_t blockSize = 0;
    std::vector<DeltaBlockChecksum> blocks;
};

// One base block as the delta builder looks it up.
struct DeltaBlockEntry {
    std::int32_t index = 0;
    std::uint32_t weak = 0;
    Digest digest{};
};

// A signature as the delta builder uses it; the builder sorts the entries.
struct CDeltaBlockTable {
    std::int64_t baseSize = 0;
    std::int32_t blockSize = 0;
    std::vector<DeltaBlockEntry> entries;
};

// ---- Weak checksum ----------------------------------------------------------------------

// A = sum of (x + 3), B = sum over the prefixes of their A, both modulo 65536; B << 16 | A.
std::uint32_t RollingChecksum(const std::uint8_t* bytes, std::size_t length);
// The checksum of a window of `length` bytes moved on by one byte: `out` leaves, `in` comes.
std::uint32_t RollChecksum(std::uint32_t weak, std::size_t length, std::uint8_t out,
                           std::uint8_t in);
// The checksum of a window of `length` bytes that loses its first byte `out`.
std::uint32_t ShrinkChecksum(std::uint32_t weak, std::size_t length, std::uint8_t out);

// The block size for a base of this many bytes.
std::int32_t ChooseDeltaBlockSize(std::uint64_t baseSize);

// ---- Helpers of the builder -------------------------------------------------------------

// Ascending by weak checksum, equal checksums by block index, so that of several identical
// base blocks the first one is referenced.
void SortSignatureBlocks(std::vector<DeltaBlockEntry>& entries);

// For each value of a checksum's high half, the position of the first sorted entry with
// that high half, or kNoBucket.
inline constexpr std::uint32_t kNoBucket = 0xFFFFFFFF;
inline constexpr std::size_t kBucketCount = 65536;
void BuildSignatureIndex(std::vector<std::uint32_t>& buckets, const CDeltaBlockTable& table);

// Whether a base block has the window's bytes: the first sorted entry whose weak checksum
// equals and whose digest equals the window's. The window's digest is computed once, and
// only when some entry's weak checksum is equal.
bool FindMatchingSignatureBlock(const std::uint8_t* window, std::size_t length, std::uint32_t weak,
                                const std::vector<std::uint32_t>& buckets,
                                const CDeltaBlockTable& table, std::int32_t& blockIndex);

// A buffered sequential reader over one open file. Require(n) makes at least n unread
// bytes (fewer only at the end of the file) available at the returned address; Consume
// takes bytes off the front. With a digest attached, every byte consumed is fed to it in
// file order, in large pieces.
class CDeltaInputWindow {
public:
    explicit CDeltaInputWindow(CCachedFile& file, CMD4Context* digest = nullptr);
    ~CDeltaInputWindow();
    CDeltaInputWindow(const CDeltaInputWindow&) = delete;
    CDeltaInputWindow& operator=(const CDeltaInputWindow&) = delete;

    // Throws 2 "Out of memory." (or the given text) when the buffer cannot be had.
    void AllocateBuffer(std::size_t capacity, const char* outOfMemoryText = kTextDeltaOutOfMemory);
    const std::uint8_t* Require(std::size_t count);
    void Consume(std::size_t count);
    // Unread bytes in the buffer.
    std::size_t Available() const { return m_unread; }
    // Feeds the digest with what was consumed and not yet fed.
    void FlushDigest();

private:
    CCachedFile& m_file;
    CMD4Context* m_digest;
    std::int64_t m_fileLength = 0;
    std::int64_t m_readFromFile = 0;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0;   // first unread byte
    std::size_t m_unread = 0;  // unread bytes from m_start
    std::size_t m_fed = 0;     // bytes before this offset were fed to the digest
};

// ---- The routines -----------------------------------------------------------------------

class CDeltaCoder {
public:
    virtual ~CDeltaCoder() = default;

    // The signature of the base file. blockSize 0 chooses it by the base's size.
    void BuildDeltaSignature(const std::string& basePath, CDeltaSignature& signature,
                             std::int32_t blockSize = 0);

    // Writes the delta information of the new file against the table to outputPath (made
    // anew). Sorts the table's entries. A failure deletes the output.
    void BuildDeltaInformation(const std::string& newPath, CDeltaBlockTable& table,
                               const std::string& outputPath);

    // Rebuilds the new file from the base and the delta information into rebuildPath;
    // matches tells whether the rebuilt file has the digest the delta information closes
    // with. Only a matching file is moved over targetPath (unless the two paths are the
    // same); a mismatch deletes it and leaves the target as it was. A failure deletes the
    // rebuild file.
    void ApplyDeltaInformation(const std::string& basePath, const std::string& targetPath,
                               const std::string& deltaPath, const std::string& rebuildPath,
                               bool& matches);

    // The most bytes a rebuild may come to: delta information that would rebuild more (its
    // block runs may repeat the base any number of times) fails with 304 at the first
    // record past it. No limit unless set.
    void SetLargestRebuild(std::uint64_t bytes) { m_largestRebuild = bytes; }

private:
    std::uint64_t m_largestRebuild = UINT64_MAX;
};

// The signature file of a signature (made anew).
void WriteDeltaSignatureFile(const CDeltaSignature& signature, const std::string& path);

// Reads a signature file into a table, entries numbered in file order. A file shorter
// than its header or its blocks, or with a block size outside 1 to kDeltaMaxBlockSize,
// throws 11103 "Error reading temp file while sending file"; bytes after the last block
// are ignored.
void ReadDeltaSignatureFile(const std::string& path, CDeltaBlockTable& table);

// The table of a signature, entries in block order.
CDeltaBlockTable MakeBlockTable(const CDeltaSignature& signature);

}  // namespace qst
