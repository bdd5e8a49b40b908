/*
 * Finds the parts of a new file that already exist in a base file, so that a delta holds only
 * block numbers and the bytes found nowhere in the base's blocks. The base is cut into fixed
 * blocks, each with a cheap rolling checksum and an MD4 digest, which are sorted, indexed and
 * looked up as a window moves through the new file. Applying a delta replays its records against
 * the base and compares the MD4 of the result with the one stored at the end. Output files are
 * deleted on destruction unless they were explicitly kept.
 */
#include "client/net/DeltaTransfer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/foundation/CachedFile.h"
#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/StoreFileScope.h"

namespace qst {
namespace {

constexpr std::uint32_t kLowHalf = 0xFFFF;
// Every byte counts 3 more in the checksum, so that runs of zero bytes still move it.
constexpr std::uint32_t kByteBias = 3;

void PutLittle16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLittle32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void PutLittle64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint16_t GetLittle16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

std::uint32_t GetLittle32(const std::uint8_t* in) {
    return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
           std::uint32_t{in[3]} << 24;
}

std::uint64_t GetLittle64(const std::uint8_t* in) {
    return std::uint64_t{GetLittle32(in)} | std::uint64_t{GetLittle32(in + 4)} << 32;
}

std::string WithPath(const char* format, const std::string& path) {
    std::string text = format;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, path);
    }
    return text;
}

[[noreturn]] void ThrowFormatError() {
    throw CQSTException(kTextDeltaFormat, kStatusDeltaFormat);
}

[[noreturn]] void ThrowSignatureShort() {
    throw CQSTException(kTextSignatureShort, kStatusDeltaSignatureShort);
}

// Collects small records and writes them to the file in large pieces.
class COutputBuffer {
public:
    explicit COutputBuffer(CCachedFile& file) : m_file(file) { m_bytes.reserve(kPiece); }

    // Records put straight into the vector bypass the size check, so a caller that writes many of
    // them follows up with FlushIfFull or Append.
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }
    void Append(const std::uint8_t* data, std::size_t count) {
        m_bytes.insert(m_bytes.end(), data, data + count);
        if (m_bytes.size() >= kPiece) {
            Flush();
        }
    }
    void FlushIfFull() {
        if (m_bytes.size() >= kPiece) {
            Flush();
        }
    }
    // Destruction does not write what is left, so the last bytes reach the file only if the owner
    // calls this before keeping the file.
    void Flush() {
        if (!m_bytes.empty()) {
            m_file.Write(m_bytes.data(), m_bytes.size());
            m_bytes.clear();
        }
    }

private:
    static constexpr std::size_t kPiece = 65536;
    CCachedFile& m_file;
    std::vector<std::uint8_t> m_bytes;
};

// A file this routine creates: closed and deleted unless the routine keeps it.
class COutputFile {
public:
    explicit COutputFile(const std::string& path) : m_path(path) {
        StoreOpenFile(path, kOpenCreateWrite, m_file);
    }
    // Runs on early exits too, exceptions included, so that a half-written output is removed. The
    // file is closed first because Windows may refuse to delete an open one.
    ~COutputFile() {
        if (!m_kept) {
            m_file.Close();
            TryStoreDeleteFile(m_path);
        }
    }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    CCachedFile& File() { return m_file; }
    // Closes the file and keeps it.
    void Keep() {
        // Closing comes first: if it throws, m_kept is still false and the destructor removes the
        // file.
        m_file.Close();
        m_kept = true;
    }

private:
    std::string m_path;
    CCachedFile m_file;
    bool m_kept = false;
};

template <typename Container>
void ReserveOrThrow(Container& container, std::size_t count, const char* text) {
    try {
        container.reserve(count);
    } catch (const std::bad_alloc&) {
        throw CQSTException(text, kStatusOutOfMemory);
    } catch (const std::length_error&) {
        throw CQSTException(text, kStatusOutOfMemory);
    }
}

}  // namespace

// ---- Weak checksum ----------------------------------------------------------------------

std::uint32_t RollingChecksum(const std::uint8_t* bytes, std::size_t length) {
    // Sums wrap modulo 2^32, which keeps them right modulo 65536.
    std::uint32_t a = 0;
    // Adds up the running values of a, so a byte weighs more the earlier it stands: the first
    // counts length times, the last once. Bytes 1 and 2 become 4 and 5 with the bias, giving a =
    // 9, b = 4 + 9 = 13 and the checksum 0x000D0009.
    std::uint32_t b = 0;
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const std::uint32_t x0 = bytes[i] + kByteBias;
        const std::uint32_t x1 = bytes[i + 1] + kByteBias;
        const std::uint32_t x2 = bytes[i + 2] + kByteBias;
        const std::uint32_t x3 = bytes[i + 3] + kByteBias;
        // Four single steps folded into one: the old a enters b four times, x0 four times, x3
        // once. b has to be updated before a, because it needs the sum from before these four
        // bytes.
        b += 4 * a + 4 * x0 + 3 * x1 + 2 * x2 + x3;
        a += x0 + x1 + x2 + x3;
    }
    for (; i < length; ++i) {
        a += bytes[i] + kByteBias;
        b += a;
    }
    return (b & kLowHalf) << 16 | (a & kLowHalf);
}

// Moves a window of fixed length one byte on without rereading it. The leaving byte had weight
// length in b, and adding the new a gives each remaining byte one more and the new byte its first.
// From bytes 1, 2 to 2, 3: a = 9 - 4 + 6 = 11 and b = 13 - 2 * 4 + 11 = 16, as a fresh
// RollingChecksum gives. Differences below zero wrap, and the masks bring them back into 16 bits.
std::uint32_t RollChecksum(std::uint32_t weak, std::size_t length, std::uint8_t out,
                           std::uint8_t in) {
    const std::uint32_t a = (weak & kLowHalf) - (out + kByteBias) + (in + kByteBias);
    const std::uint32_t b =
        (weak >> 16) - static_cast<std::uint32_t>(length) * (out + kByteBias) + a;
    return (b & kLowHalf) << 16 | (a & kLowHalf);
}

// Drops the first byte with none to follow, for the end of the file. length is the size before the
// drop; the remaining bytes keep their weights, so a is not added to b. Bytes 1, 2 without the 1:
// a = 9 - 4 = 5, b = 13 - 8 = 5.
std::uint32_t ShrinkChecksum(std::uint32_t weak, std::size_t length, std::uint8_t out) {
    const std::uint32_t a = (weak & kLowHalf) - (out + kByteBias);
    const std::uint32_t b = (weak >> 16) - static_cast<std::uint32_t>(length) * (out + kByteBias);
    return (b & kLowHalf) << 16 | (a & kLowHalf);
}

std::int32_t ChooseDeltaBlockSize(std::uint64_t baseSize) {
    if (baseSize < kDeltaSize1MiB) {
        return kDeltaBlockUnder1MiB;
    }
    if (baseSize < kDeltaSize50MiB) {
        return kDeltaBlockUnder50MiB;
    }
    if (baseSize < kDeltaSize100MiB) {
        return kDeltaBlockUnder100MiB;
    }
    return kDeltaBlockLarger;
}

// ---- Lookup -----------------------------------------------------------------------------

void SortSignatureBlocks(std::vector<DeltaBlockEntry>& entries) {
    // Entries with the same upper half end up side by side, which the index relies on, and among
    // equal checksums the lowest block number comes first.
    std::sort(entries.begin(), entries.end(),
              [](const DeltaBlockEntry& left, const DeltaBlockEntry& right) {
                  return left.weak != right.weak ? left.weak < right.weak
                                                 : left.index < right.index;
              });
}

// Needs the entries already sorted. Each used bucket holds the position of the first entry whose
// checksum has that upper half; the others of the group follow it directly in the table.
void BuildSignatureIndex(std::vector<std::uint32_t>& buckets, const CDeltaBlockTable& table) {
    buckets.assign(kBucketCount, kNoBucket);
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        std::uint32_t& bucket = buckets[table.entries[i].weak >> 16];
        if (bucket == kNoBucket) {
            bucket = static_cast<std::uint32_t>(i);
        }
    }
}

// Narrows down in three steps: the bucket gives the group, the full weak checksum filters it, and
// the MD4 digest, computed at most once per call, decides. If several blocks have the same
// content, the lowest number is returned. blockIndex is left untouched when nothing matches.
bool FindMatchingSignatureBlock(const std::uint8_t* window, std::size_t length, std::uint32_t weak,
                                const std::vector<std::uint32_t>& buckets,
                                const CDeltaBlockTable& table, std::int32_t& blockIndex) {
    const std::uint32_t high = weak >> 16;
    const std::uint32_t first = buckets[high];
    if (first == kNoBucket) {
        return false;
    }
    Digest digest{};
    bool digested = false;
    for (std::size_t i = first; i < table.entries.size() && table.entries[i].weak >> 16 == high;
         ++i) {
        const DeltaBlockEntry& entry = table.entries[i];
        if (entry.weak != weak) {
            continue;
        }
        if (!digested) {
            ComputeMD4Digest(digest, window, length);
            digested = true;
        }
        if (entry.digest == digest) {
            blockIndex = entry.index;
            return true;
        }
    }
    return false;
}

// ---- Input window -----------------------------------------------------------------------

CDeltaInputWindow::CDeltaInputWindow(CCachedFile& file, CMD4Context* digest)
    : m_file(file), m_digest(digest), m_fileLength(file.GetLength()) {}

CDeltaInputWindow::~CDeltaInputWindow() = default;

// Has to run before the first Require, with a capacity no smaller than the largest count that will
// be asked for, since Require does not enlarge the buffer.
void CDeltaInputWindow::AllocateBuffer(std::size_t capacity, const char* outOfMemoryText) {
    try {
        m_buffer.assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        throw CQSTException(outOfMemoryText, kStatusOutOfMemory);
    }
    m_start = 0;
    m_unread = 0;
    m_fed = 0;
}

// Hands the digest the bytes consumed since the last call, those from m_fed to m_start. Bytes
// still unread are held back until they are consumed.
void CDeltaInputWindow::FlushDigest() {
    if (m_digest != nullptr && m_start > m_fed) {
        m_digest->Update(m_buffer.data() + m_fed, m_start - m_fed);
    }
    m_fed = m_start;
}

// Returns a pointer to the next unread bytes, refilling only when fewer than count are buffered.
// Near the end of the file fewer may be there, so a caller that cannot be sure checks Available. A
// refill moves the data, which makes pointers from earlier calls stale.
const std::uint8_t* CDeltaInputWindow::Require(std::size_t count) {
    if (m_unread < count && m_readFromFile < m_fileLength) {
        // The consumed bytes are about to be overwritten, so they must reach the digest now.
        FlushDigest();
        if (m_unread > 0 && m_start > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_unread);
        }
        m_start = 0;
        m_fed = 0;
        while (m_unread < m_buffer.size() && m_readFromFile < m_fileLength) {
            const std::size_t got =
                m_file.Read(m_buffer.data() + m_unread, m_buffer.size() - m_unread);
            if (got == 0) {
                // The file is shorter than it was when it was opened.
                ThrowFileError(kStatusEndOfFile, m_file.GetFilePath());
            }
            m_unread += got;
            m_readFromFile += static_cast<std::int64_t>(got);
        }
    }
    return m_buffer.data() + m_start;
}

void CDeltaInputWindow::Consume(std::size_t count) {
    count = std::min(count, m_unread);
    m_start += count;
    m_unread -= count;
}

// ---- Signature --------------------------------------------------------------------------

void CDeltaCoder::BuildDeltaSignature(const std::string& basePath, CDeltaSignature& signature,
                                      std::int32_t blockSize) {
    signature.blocks.clear();
    try {
        CStoreReadFile base(basePath);
        const std::int64_t length = base.File().GetLength();
        const std::int32_t size =
            blockSize != 0 ? blockSize : ChooseDeltaBlockSize(static_cast<std::uint64_t>(length));
        if (size <= 0 || size > kDeltaMaxBlockSize) {
            throw CQSTException("Invalid delta block size " + std::to_string(size) + ".",
                                kStatusGeneralError);
        }
        const auto blockLength = static_cast<std::uint64_t>(size);
        // Rounds up, so a short last block counts: 10 bytes in blocks of 4 give (10 + 3) / 4 = 3
        // blocks of 4, 4 and 2 bytes.
        const std::uint64_t count =
            (static_cast<std::uint64_t>(length) + blockLength - 1) / blockLength;
        if (count > kDeltaMaxBlocks) {
            throw CQSTException(WithPath(kTextDeltaHugeFile, basePath), kStatusDeltaFileTooLarge);
        }
        ReserveOrThrow(signature.blocks, static_cast<std::size_t>(count), kTextDeltaOutOfMemory);
        CDeltaInputWindow window(base.File());
        window.AllocateBuffer(kDeltaWindowBuffer);
        std::uint64_t left = static_cast<std::uint64_t>(length);
        while (left > 0) {
            const auto piece = static_cast<std::size_t>(std::min(left, blockLength));
            const std::uint8_t* bytes = window.Require(piece);
            DeltaBlockChecksum block;
            block.weak = RollingChecksum(bytes, piece);
            ComputeMD4Digest(block.digest, bytes, piece);
            signature.blocks.push_back(block);
            window.Consume(piece);
            left -= piece;
        }
        // Set only after the last block is in, so a failure leaves these two fields as they were
        // and the block list empty.
        signature.baseSize = length;
        signature.blockSize = size;
    } catch (...) {
        signature.blocks.clear();
        signature.blocks.shrink_to_fit();
        throw;
    }
}

// The layout is 8 bytes of base size, 4 bytes of block size, then for each block 4 bytes of weak
// checksum and the digest. Neither a count nor block numbers are stored; the reader derives them
// from the sizes and the order.
void WriteDeltaSignatureFile(const CDeltaSignature& signature, const std::string& path) {
    COutputFile output(path);
    COutputBuffer buffer(output.File());
    PutLittle64(buffer.Bytes(), static_cast<std::uint64_t>(signature.baseSize));
    PutLittle32(buffer.Bytes(), static_cast<std::uint32_t>(signature.blockSize));
    for (const DeltaBlockChecksum& block : signature.blocks) {
        PutLittle32(buffer.Bytes(), block.weak);
        buffer.Append(block.digest.data(), block.digest.size());
    }
    buffer.Flush();
    output.Keep();
}

void ReadDeltaSignatureFile(const std::string& path, CDeltaBlockTable& table) {
    table.entries.clear();
    CStoreReadFile file(path);
    const std::int64_t length = file.File().GetLength();
    if (length < static_cast<std::int64_t>(kSignatureHeaderSize)) {
        ThrowSignatureShort();
    }
    CDeltaInputWindow window(file.File());
    window.AllocateBuffer(kDeltaWindowBuffer);
    const std::uint8_t* header = window.Require(kSignatureHeaderSize);
    const auto baseSize = static_cast<std::int64_t>(GetLittle64(header));
    const auto blockSize = static_cast<std::int32_t>(GetLittle32(header + 8));
    window.Consume(kSignatureHeaderSize);
    if (baseSize < 0 || blockSize <= 0 || blockSize > kDeltaMaxBlockSize) {
        ThrowSignatureShort();
    }
    // The count follows from the size; the file must hold that many records before
    // anything is allocated for them.
    const std::uint64_t count =
        (static_cast<std::uint64_t>(baseSize) + static_cast<std::uint64_t>(blockSize) - 1) /
        static_cast<std::uint64_t>(blockSize);
    const std::uint64_t room =
        static_cast<std::uint64_t>(length - static_cast<std::int64_t>(kSignatureHeaderSize)) /
        kSignatureRecordSize;
    // With a base size of 10 and a block size of 4, three records must fit after the header. Bytes
    // beyond the last record are ignored and cause no error.
    if (count > room || count > kDeltaMaxBlocks) {
        ThrowSignatureShort();
    }
    ReserveOrThrow(table.entries, static_cast<std::size_t>(count), kTextDeltaOutOfMemory);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* record = window.Require(kSignatureRecordSize);
        if (window.Available() < kSignatureRecordSize) {
            ThrowSignatureShort();
        }
        DeltaBlockEntry entry;
        // The position in the file is the block's number; it is stored because sorting will
        // reorder the entries.
        entry.index = static_cast<std::int32_t>(i);
        entry.weak = GetLittle32(record);
        std::memcpy(entry.digest.data(), record + 4, kDigestSize);
        table.entries.push_back(entry);
        window.Consume(kSignatureRecordSize);
    }
    table.baseSize = baseSize;
    table.blockSize = blockSize;
}

CDeltaBlockTable MakeBlockTable(const CDeltaSignature& signature) {
    CDeltaBlockTable table;
    table.baseSize = signature.baseSize;
    table.blockSize = signature.blockSize;
    table.entries.reserve(signature.blocks.size());
    for (std::size_t i = 0; i < signature.blocks.size(); ++i) {
        table.entries.push_back(
            {static_cast<std::int32_t>(i), signature.blocks[i].weak, signature.blocks[i].digest});
    }
    return table;
}

// ---- Delta information ------------------------------------------------------------------

void CDeltaCoder::BuildDeltaInformation(const std::string& newPath, CDeltaBlockTable& table,
                                        const std::string& outputPath) {
    if (table.blockSize <= 0 || table.blockSize > kDeltaMaxBlockSize) {
        ThrowSignatureShort();
    }
    SortSignatureBlocks(table.entries);
    std::vector<std::uint32_t> buckets;
    try {
        BuildSignatureIndex(buckets, table);
    } catch (const std::bad_alloc&) {
        throw CQSTException(kTextDeltaOutOfMemory, kStatusOutOfMemory);
    }
    std::vector<std::uint8_t> literal;
    ReserveOrThrow(literal, kDeltaMaxRun, kTextDeltaOutOfMemory);

    CStoreReadFile input(newPath);
    COutputFile output(outputPath);
    COutputBuffer out(output.File());
    PutLittle32(out.Bytes(), static_cast<std::uint32_t>(table.blockSize));
    CMD4Context whole;
    CDeltaInputWindow window(input.File(), &whole);
    window.AllocateBuffer(kDeltaWindowBuffer, "Out of memory");

    // Pending output is either a run of consecutive base blocks or literal bytes, not both,
    // because each is written out before the other starts. That keeps the records in the order of
    // the new file.
    std::int32_t runStart = 0;
    std::size_t runLength = 0;
    const auto writeRun = [&] {
        PutLittle16(out.Bytes(), static_cast<std::uint16_t>(kDeltaBlockRunFlag | runLength));
        PutLittle32(out.Bytes(), static_cast<std::uint32_t>(runStart));
        out.FlushIfFull();
        runLength = 0;
    };
    const auto flushLiteral = [&] {
        if (!literal.empty()) {
            PutLittle16(out.Bytes(), static_cast<std::uint16_t>(literal.size()));
            out.Append(literal.data(), literal.size());
            literal.clear();
        }
    };

    const auto blockSize = static_cast<std::uint64_t>(table.blockSize);
    std::uint64_t remaining = static_cast<std::uint64_t>(input.File().GetLength());
    auto length = static_cast<std::size_t>(std::min(blockSize, remaining));
    std::uint32_t weak = length > 0 ? RollingChecksum(window.Require(length), length) : 0;
    // With blocks of 4 and a base of abcd, the new file Xabcd finds no match for Xabc, stores X as
    // a literal and rolls on to abcd, which matches block 0. The records are a literal of one
    // byte, then a run of one block from 0.
    while (remaining > 0) {
        // The window and, when there is one, the byte after it.
        const std::uint8_t* bytes = window.Require(
            static_cast<std::size_t>(std::min<std::uint64_t>(length + 1, remaining)));
        std::int32_t matched = 0;
        if (FindMatchingSignatureBlock(bytes, length, weak, buckets, table, matched)) {
            flushLiteral();
            // Matches 5, 6, 7 grow one run from 5 with length 3. A following match of 9 is not 5 +
            // 3 = 8, so that run is written and a new one starts at 9.
            if (runLength == 0) {
                runStart = matched;
                runLength = 1;
            } else if (static_cast<std::int64_t>(runStart) + static_cast<std::int64_t>(runLength) ==
                       matched) {
                if (++runLength == kDeltaMaxRun) {
                    writeRun();
                }
            } else {
                writeRun();
                runStart = matched;
                runLength = 1;
            }
            window.Consume(length);
            remaining -= length;
            length = static_cast<std::size_t>(std::min(blockSize, remaining));
            if (length > 0) {
                weak = RollingChecksum(window.Require(length), length);
            }
            continue;
        }
        if (runLength != 0) {
            writeRun();
        }
        literal.push_back(bytes[0]);
        if (literal.size() == kDeltaMaxRun) {
            flushLiteral();
        }
        // While a byte follows the window, it slides at full length. At the end it shrinks from
        // the front instead, so that a short tail can still match the base's short last block.
        if (remaining > length) {
            weak = RollChecksum(weak, length, bytes[0], bytes[length]);
        } else {
            weak = ShrinkChecksum(weak, length, bytes[0]);
            --length;
        }
        window.Consume(1);
        --remaining;
    }
    if (!literal.empty()) {
        flushLiteral();
    } else if (runLength != 0) {
        writeRun();
    }
    // Bytes consumed since the last refill have not been digested yet; without this the trailer
    // would cover only part of the file.
    window.FlushDigest();
    Digest digest{};
    whole.Final(digest);
    out.Append(digest.data(), digest.size());
    out.Flush();
    output.Keep();
}

void CDeltaCoder::ApplyDeltaInformation(const std::string& basePath, const std::string& targetPath,
                                        const std::string& deltaPath,
                                        const std::string& rebuildPath, bool& matches) {
    matches = false;
    CStoreReadFile base(basePath);
    CStoreReadFile delta(deltaPath);
    const std::int64_t deltaLength = delta.File().GetLength();
    if (deltaLength < static_cast<std::int64_t>(kDeltaHeaderSize + kDeltaTrailerSize)) {
        ThrowFormatError();
    }
    COutputFile rebuild(rebuildPath);
    std::vector<std::uint8_t> copy;
    try {
        copy.resize(kDeltaMaxRun);
    } catch (const std::bad_alloc&) {
        throw CQSTException(kTextDeltaOutOfMemory, kStatusOutOfMemory);
    }
    CDeltaInputWindow records(delta.File());
    records.AllocateBuffer(kDeltaWindowBuffer);
    const std::int32_t blockSize =
        static_cast<std::int32_t>(GetLittle32(records.Require(kDeltaHeaderSize)));
    records.Consume(kDeltaHeaderSize);

    const std::int64_t baseLength = base.File().GetLength();
    // Guards the division against a block size that is not positive. The size is fully checked
    // only when a block run turns up, so a delta of literals alone does not depend on it.
    const std::int64_t blockCount = blockSize > 0 ? (baseLength + blockSize - 1) / blockSize : 0;
    const std::int64_t recordsEnd = deltaLength - static_cast<std::int64_t>(kDeltaTrailerSize);
    std::int64_t position = static_cast<std::int64_t>(kDeltaHeaderSize);
    CMD4Context digest;
    COutputBuffer out(rebuild.File());
    std::uint64_t length = 0;
    const auto grow = [&](std::uint64_t count) {
        // Compares with what is left instead of adding first, so the sum cannot overflow and
        // length stays at or below m_largestRebuild.
        if (count > m_largestRebuild - length) {
            throw CQSTException(std::string(kTextDeltaFormat) + " It rebuilds more than the " +
                                    std::to_string(m_largestRebuild) + " bytes announced.",
                                kStatusDeltaFormat);
        }
        length += count;
    };
    while (position < recordsEnd) {
        if (recordsEnd - position < 2) {
            ThrowFormatError();
        }
        const std::uint16_t head = GetLittle16(records.Require(2));
        records.Consume(2);
        position += 2;
        const std::size_t count = head & kDeltaRunMask;
        if (count == 0) {
            ThrowFormatError();
        }
        if ((head & kDeltaBlockRunFlag) == 0) {
            if (recordsEnd - position < static_cast<std::int64_t>(count)) {
                ThrowFormatError();
            }
            grow(count);
            const std::uint8_t* bytes = records.Require(count);
            digest.Update(bytes, count);
            out.Append(bytes, count);
            records.Consume(count);
            position += static_cast<std::int64_t>(count);
            continue;
        }
        if (recordsEnd - position < 4) {
            ThrowFormatError();
        }
        const auto start = static_cast<std::int32_t>(GetLittle32(records.Require(4)));
        records.Consume(4);
        position += 4;
        if (blockSize <= 0 || blockSize > kDeltaMaxBlockSize || start < 0 ||
            static_cast<std::int64_t>(start) + static_cast<std::int64_t>(count) > blockCount) {
            ThrowFormatError();
        }
        std::int64_t offset = static_cast<std::int64_t>(start) * blockSize;
        if (base.File().Seek(offset, kSeekBegin) != offset) {
            ThrowFormatError();
        }
        // Block data goes straight to the file, so buffered literals must be written first to keep
        // the order.
        out.Flush();
        // The last block may be short. With a base of 10 bytes and blocks of 4, a run of 2 from
        // block 1 starts at offset 4 and ends at min(10, 12) = 10, so 6 bytes are copied.
        const std::int64_t end =
            std::min(baseLength, offset + static_cast<std::int64_t>(count) * blockSize);
        grow(static_cast<std::uint64_t>(end - offset));
        while (offset < end) {
            const auto piece =
                static_cast<std::size_t>(std::min<std::int64_t>(end - offset, kDeltaMaxRun));
            ReadExactly(base.File(), copy.data(), piece);
            digest.Update(copy.data(), piece);
            rebuild.File().Write(copy.data(), piece);
            offset += static_cast<std::int64_t>(piece);
        }
    }
    out.Flush();
    Digest rebuilt{};
    digest.Final(rebuilt);
    const std::uint8_t* expected = records.Require(kDeltaTrailerSize);
    if (records.Available() < kDeltaTrailerSize) {
        ThrowFormatError();
    }
    matches = std::memcmp(rebuilt.data(), expected, kDigestSize) == 0;
    // Both inputs are closed before the move: the target path may be the base file itself, and on
    // Windows an open handle can block its replacement.
    base.Close();
    delta.Close();
    if (!matches) {
        // A rebuild that is not the sender's file never replaces anything.
        return;
    }
    // Keep closes the rebuild before it is moved and switches off the destructor's delete, so from
    // here a failed move has to delete the file itself.
    rebuild.Keep();
    if (rebuildPath != targetPath) {
        try {
            StoreMoveFile(rebuildPath, targetPath, kMoveReplaceExisting | kMoveCopyAllowed);
        } catch (...) {
            TryStoreDeleteFile(rebuildPath);
            throw;
        }
    }
}

}  // namespace qst
