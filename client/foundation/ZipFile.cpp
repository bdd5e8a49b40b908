// One-entry ZIP archives, as PKWARE's APPNOTE.TXT describes the format, with the
// entry's data deflated and inflated by zlib in raw mode (RFC 1951, window bits -15).
//
// An archive written by Compress holds, in this order: the local header with the entry's
// name (the source's file name without its folder) and a 32-byte zip64 extended-information
// extra field; the deflated data; the central-directory header with the same name and extra
// field; the zip64 end-of-central-directory record and locator, only when the central
// directory starts at 2^31 or later; the end-of-central-directory record. A size or offset
// of 2^31 or more is written as 0xFFFFFFFF with its true value in the zip64 field. The
// data is deflated at zlib's default level 6; the entry's time and date are the source's
// last-write time in local time, as zip tools stamp them.
//
// Fixed by the transfer format, which the receiving side reads as it is:
// - the zip64 extra field always carries all four of its values (uncompressed size,
//   compressed size, local-header offset, disk number), in the local header too, so a
//   reader taking values in order for the escaped fields only finds the compressed size
//   second; the uncompressed size is escaped whenever the compressed one is, to keep it so;
// - the zip64 end record's size field holds 56, the whole record's length, where APPNOTE
//   counts 44 (the record without its leading 12 bytes); readers locate the record through
//   the locator and do not need the field;
// - versions are 20 throughout, internal attributes 1 and external attributes 0x20.
// The local header is written before the data, when the CRC and sizes are not known yet,
// and written again in place at the end: the file store overwrites bytes under its
// position, so no data descriptor is needed.
//
// Expand reads the local header; where the local CRC or sizes are zero (an archive written
// with a data descriptor, by a streaming writer), it takes them from the central-directory
// header, found by searching backwards from the end of the file. Every length and offset
// read from the file is checked against the file before it is used.

#include "client/foundation/ZipFile.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "platform/DiskFile.h"

namespace qst {
namespace {

// Record signatures.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t kZip64EndOfDirectorySignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

// Fixed record lengths.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = kZipEntryHeaderSize;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kZip64EndOfDirectorySize = 56;
constexpr std::size_t kZip64LocatorSize = 20;

// Local header fields.
constexpr std::size_t kLocalVersionNeeded = 4;
constexpr std::size_t kLocalFlag = 6;
constexpr std::size_t kLocalMethod = 8;
constexpr std::size_t kLocalTime = 10;
constexpr std::size_t kLocalDate = 12;
constexpr std::size_t kLocalCrc = 14;
constexpr std::size_t kLocalCompressedSize = 18;
constexpr std::size_t kLocalUncompressedSize = 22;
constexpr std::size_t kLocalNameLength = 26;
constexpr std::size_t kLocalExtraLength = 28;

// Central-directory header fields.
constexpr std::size_t kCentralVersionMadeBy = 4;
constexpr std::size_t kCentralVersionNeeded = 6;
constexpr std::size_t kCentralFlag = 8;
constexpr std::size_t kCentralMethod = 10;
constexpr std::size_t kCentralTime = 12;
constexpr std::size_t kCentralDate = 14;
constexpr std::size_t kCentralCrc = 16;
constexpr std::size_t kCentralCompressedSize = 20;
constexpr std::size_t kCentralUncompressedSize = 24;
constexpr std::size_t kCentralNameLength = 28;
constexpr std::size_t kCentralExtraLength = 30;
constexpr std::size_t kCentralLocalHeaderOffset = 42;

// Values written.
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kInternalAttributes = 1;
constexpr std::uint32_t kExternalAttributes = 0x20;
constexpr std::uint64_t kZip64RecordSizeField = 56;

// The zip64 extended-information extra field.
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kZip64ExtraDataSize = 28;
constexpr std::size_t kExtraFieldHeaderSize = 4;
constexpr std::size_t kZip64ExtraSize = kExtraFieldHeaderSize + kZip64ExtraDataSize;

// A 32-bit size or offset field holding this refers to the zip64 field.
constexpr std::uint32_t kEscaped32 = 0xFFFFFFFF;
constexpr std::uint16_t kEscaped16 = 0xFFFF;
// Sizes and offsets from 2^31 on (the limit of a signed 32-bit value) are escaped.
constexpr std::uint64_t kZip64Threshold = 0x80000000;

// The backwards search for the central-directory header.
constexpr std::size_t kSearchWindow = 512;
constexpr std::size_t kSearchOverlap = 3;  // a signature split between two windows is seen

// The engines' buffers.
constexpr std::uint32_t kStreamChunk = 64 * 1024;
// Inflating writes four times as much per call: fewer writes to the output file, which
// for a large entry is on disk.
constexpr std::uint32_t kInflateOutputChunk = 256 * 1024;

// Deflate never expands data by more than this (258 bytes from a code of 2 bits).
constexpr std::uint64_t kLargestDeflateRatio = 1032;

// DOS dates count years from 1980 in 7 bits.
constexpr int kDosFirstYear = 1980;
constexpr int kDosLastYear = 2107;

std::uint16_t Get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint32_t Get32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint64_t Get64(const std::uint8_t* at) {
    return static_cast<std::uint64_t>(Get32(at)) | static_cast<std::uint64_t>(Get32(at + 4)) << 32;
}

void Set16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Set32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Little-endian record builder.
class CRecordWriter {
public:
    void Put16(std::uint16_t value) { PutLittleEndian(value, 2); }
    void Put32(std::uint32_t value) { PutLittleEndian(value, 4); }
    void Put64(std::uint64_t value) { PutLittleEndian(value, 8); }
    void PutBytes(const void* data, std::size_t count) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    void PutLittleEndian(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    std::vector<std::uint8_t> m_bytes;
};

// The 32-bit fields of the two sizes. Readers take zip64 values in field order, and only
// for escaped fields; escaping the uncompressed size whenever the compressed one is
// escaped keeps the compressed size in the second slot, where it is.
struct SizeFields {
    std::uint32_t compressed;
    std::uint32_t uncompressed;
};

SizeFields SizeFieldsOf(std::uint64_t compressed, std::uint64_t uncompressed) {
    const bool compressedEscaped = compressed >= kZip64Threshold;
    const bool uncompressedEscaped = uncompressed >= kZip64Threshold || compressedEscaped;
    return {compressedEscaped ? kEscaped32 : static_cast<std::uint32_t>(compressed),
            uncompressedEscaped ? kEscaped32 : static_cast<std::uint32_t>(uncompressed)};
}

void PutZip64Extra(CRecordWriter& record, std::uint64_t uncompressed, std::uint64_t compressed) {
    record.Put16(kZip64ExtraId);
    record.Put16(kZip64ExtraDataSize);
    record.Put64(uncompressed);
    record.Put64(compressed);
    record.Put64(0);  // the local header's offset: the entry is the archive's first record
    record.Put32(0);  // disk number
}

// The data of the zip64 extended-information field among extra fields, if there is one
// and the fields before it are well formed.
std::optional<std::span<const std::uint8_t>> FindZip64Extra(std::span<const std::uint8_t> extra) {
    std::size_t at = 0;
    while (at + kExtraFieldHeaderSize <= extra.size()) {
        const std::uint16_t id = Get16(&extra[at]);
        const std::size_t length = Get16(&extra[at + 2]);
        if (length > extra.size() - at - kExtraFieldHeaderSize) {
            return std::nullopt;
        }
        if (id == kZip64ExtraId) {
            return extra.subspan(at + kExtraFieldHeaderSize, length);
        }
        at += kExtraFieldHeaderSize + length;
    }
    return std::nullopt;
}

// Takes the 64-bit values of a zip64 field one after the other.
class CZip64Values {
public:
    explicit CZip64Values(std::span<const std::uint8_t> data) : m_data(data) {}
    bool Take(std::uint64_t& value) {
        if (m_data.size() - m_at < 8) {
            return false;
        }
        value = Get64(&m_data[m_at]);
        m_at += 8;
        return true;
    }
    void Skip() { m_at = std::min(m_data.size(), m_at + 8); }
    std::size_t Size() const { return m_data.size(); }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_at = 0;
};

// Reads exactly count bytes at an offset of the file.
bool ReadAt(CCachedFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
    if (file.Seek(static_cast<std::int64_t>(offset), kSeekBegin) !=
        static_cast<std::int64_t>(offset)) {
        return false;
    }
    return file.Read(buffer, count) == count;
}

// The local date and time of a file time in DOS form, within the years DOS dates hold.
void ToDosTime(platform::FileTime fileTime, std::uint16_t& dosTime, std::uint16_t& dosDate) {
    std::time_t seconds = 0;
    long nanoseconds = 0;
    platform::UnixFromFileTime(fileTime, seconds, nanoseconds);
    std::tm local{};
    int year = kDosFirstYear;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (localtime_r(&seconds, &local) != nullptr && local.tm_year + 1900 >= kDosFirstYear) {
        if (local.tm_year + 1900 > kDosLastYear) {
            year = kDosLastYear;
            month = 12;
            day = 31;
            hour = 23;
            minute = 59;
            second = 58;
        } else {
            year = local.tm_year + 1900;
            month = local.tm_mon + 1;
            day = local.tm_mday;
            hour = local.tm_hour;
            minute = local.tm_min;
            second = std::min(local.tm_sec, 59);
        }
    }
    dosDate = static_cast<std::uint16_t>((year - kDosFirstYear) << 9 | month << 5 | day);
    dosTime = static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// A file written beside its destination under a temporary name and moved over it only by
// Commit: a failed or cancelled operation leaves the destination as it was.
class CTemporaryOutput {
public:
    explicit CTemporaryOutput(const std::string& destination)
        : m_destination(destination), m_temporary(NameBeside(destination)) {}
    ~CTemporaryOutput() {
        if (!m_committed) {
            m_file.Close();
            TryStoreDeleteFile(m_temporary);
        }
    }
    CTemporaryOutput(const CTemporaryOutput&) = delete;
    CTemporaryOutput& operator=(const CTemporaryOutput&) = delete;

    void Open() { StoreOpenFile(m_temporary, kOpenMode, m_file); }
    // Goes on on disk while nothing has been written: for an output that would otherwise be
    // held whole in memory only to be written out at the end.
    void MoveToDisk() {
        if (!m_file.IsInMemory()) {
            return;
        }
        m_file.Close();
        TryStoreDiscardFile(m_temporary);
        m_file.Open(m_temporary, kOpenMode, false);
    }
    CCachedFile& File() { return m_file; }
    void Commit() {
        m_file.Close();
        StoreMoveFile(m_temporary, m_destination, kMoveReplaceExisting);
        m_committed = true;
    }

private:
    static constexpr unsigned kOpenMode =
        kModeCreate | kModeReadWrite | kShareDenyWrite | kTypeBinary;

    // A name in the destination's folder, unique within the process and among processes;
    // short, so a long destination name does not make it too long.
    static std::string NameBeside(const std::string& destination) {
        static std::atomic<unsigned> counter{0};
        const std::size_t slash = destination.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
        return folder + ".~qst-zip-" + std::to_string(getpid()) + "-" +
               std::to_string(counter.fetch_add(1)) + ".tmp";
    }

    std::string m_destination;
    std::string m_temporary;
    CCachedFile m_file;
    bool m_committed = false;
};

// Opens a file that is read once from front to back: through its memory image when the
// store holds one (it may hold changes not yet on disk), else on disk, where it is read in
// pieces, so that memory does not grow with the file. Failures are the store's.
void OpenSourceForReading(const std::string& path, CCachedFile& file) {
    constexpr unsigned kReadMode = kModeRead | kShareDenyWrite | kTypeBinary;
    if (StoreHasImage(path)) {
        StoreOpenFile(path, kReadMode, file);
        return;
    }
    // A folder or a missing file fails here as the store would fail it.
    std::uint64_t size = 0;
    if (const int error = platform::GetFileSize(path, size); error != 0) {
        ThrowWin32FileError(error, path);
    }
    file.Open(path, kReadMode, false);
}

// Calls the stream for a read; the status, or kZipStreamFailed for a served length larger
// than asked or an endless stream of empty answers.
int PullFromStream(const ZipStreamRecord& stream, std::uint8_t* buffer, std::uint32_t& length,
                   std::uint64_t offset) {
    const std::uint32_t asked = length;
    int status = kZipStreamFailed;
    stream.callback(kZipStreamRead, buffer, length, offset, stream.context, status);
    if (status == kZipStreamCancelled) {
        return status;
    }
    if ((status != kZipStreamEnd && status != kZipStreamMore) || length > asked ||
        (status == kZipStreamMore && length == 0)) {
        return kZipStreamFailed;
    }
    return status;
}

int PushToStream(const ZipStreamRecord& stream, std::uint8_t* data, std::size_t count,
                 std::uint64_t& offset) {
    std::uint32_t length = static_cast<std::uint32_t>(count);
    int status = kZipStreamFailed;
    stream.callback(kZipStreamWrite, data, length, offset, stream.context, status);
    offset += count;
    if (status == kZipStreamCancelled) {
        return status;
    }
    return status == kZipStreamEnd || status == kZipStreamMore ? kZipStreamMore : kZipStreamFailed;
}

struct DeflateStream {
    z_stream z{};
    bool open = false;
    ~DeflateStream() {
        if (open) {
            deflateEnd(&z);
        }
    }
};

struct InflateStream {
    z_stream z{};
    bool open = false;
    ~InflateStream() {
        if (open) {
            inflateEnd(&z);
        }
    }
};

int DeflateEntry(const ZipStreamRecord& stream, std::uint16_t dosTime, std::uint16_t dosDate) {
    std::vector<std::uint8_t> input(kStreamChunk);
    std::vector<std::uint8_t> output(kStreamChunk);

    DeflateStream deflater;
    const int init = deflateInit2(&deflater.z, kZipDeflateLevel, Z_DEFLATED, -MAX_WBITS,
                                  MAX_MEM_LEVEL - 1, Z_DEFAULT_STRATEGY);
    if (init != Z_OK) {
        return init == Z_MEM_ERROR ? kZipResultOutOfMemory : kZipResultInternalError;
    }
    deflater.open = true;

    // The first write describes the entry; CRC and sizes are not known yet.
    std::array<std::uint8_t, kCentralHeaderSize> header{};
    Set32(&header[0], kCentralHeaderSignature);
    Set16(&header[kCentralVersionMadeBy], kVersion);
    Set16(&header[kCentralVersionNeeded], kVersion);
    Set16(&header[kCentralMethod], kMethodDeflated);
    Set16(&header[kCentralTime], dosTime);
    Set16(&header[kCentralDate], dosDate);
    std::uint64_t outputOffset = 0;
    int status = PushToStream(stream, header.data(), header.size(), outputOffset);
    if (status != kZipStreamMore) {
        return status == kZipStreamCancelled ? kZipResultCancelled : kZipResultWriteFailed;
    }

    std::uint64_t inputOffset = 0;
    bool end = false;
    int result = Z_OK;
    while (!end) {
        std::uint32_t length = kStreamChunk;
        status = PullFromStream(stream, input.data(), length, inputOffset);
        if (status == kZipStreamCancelled) {
            return kZipResultCancelled;
        }
        if (status == kZipStreamFailed) {
            return kZipResultReadFailed;
        }
        inputOffset += length;
        end = status == kZipStreamEnd;
        deflater.z.next_in = input.data();
        deflater.z.avail_in = length;
        do {
            deflater.z.next_out = output.data();
            deflater.z.avail_out = kStreamChunk;
            result = deflate(&deflater.z, end ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                return kZipResultInternalError;
            }
            const std::size_t produced = kStreamChunk - deflater.z.avail_out;
            if (produced > 0) {
                status = PushToStream(stream, output.data(), produced, outputOffset);
                if (status != kZipStreamMore) {
                    return status == kZipStreamCancelled ? kZipResultCancelled
                                                         : kZipResultWriteFailed;
                }
            }
        } while (deflater.z.avail_out == 0);
    }
    return result == Z_STREAM_END ? kZipResultOk : kZipResultInternalError;
}

int InflateEntry(const ZipStreamRecord& stream) {
    std::vector<std::uint8_t> input(kStreamChunk);
    std::vector<std::uint8_t> output(kInflateOutputChunk);

    // The stream starts with the entry header.
    std::uint32_t length = kStreamChunk;
    int status = PullFromStream(stream, input.data(), length, 0);
    if (status == kZipStreamCancelled) {
        return kUnzipResultCancelled;
    }
    if (status == kZipStreamFailed) {
        return kUnzipResultUnexpectedEnd;
    }
    if (length < kCentralHeaderSize || Get32(input.data()) != kCentralHeaderSignature) {
        return kUnzipResultStructureInvalid;
    }
    const std::uint16_t flag = Get16(&input[kCentralFlag]);
    const std::uint16_t method = Get16(&input[kCentralMethod]);
    const std::uint32_t expectedCrc = Get32(&input[kCentralCrc]);
    const std::uint32_t expectedSize = Get32(&input[kCentralUncompressedSize]);
    if ((flag & kFlagEncrypted) != 0) {
        return kUnzipResultEncrypted;
    }
    if (method != kMethodStored && method != kMethodDeflated) {
        return kUnzipResultUnknownMethod;
    }

    std::uint64_t inputOffset = length;
    bool end = status == kZipStreamEnd;
    std::uint8_t* data = input.data() + kCentralHeaderSize;
    std::uint32_t dataLength = length - static_cast<std::uint32_t>(kCentralHeaderSize);
    std::uint64_t outputOffset = 0;
    std::uint32_t crc = crc32(0, nullptr, 0);

    // Reads the next piece of the stream into the input buffer.
    auto pull = [&]() -> int {
        length = kStreamChunk;
        status = PullFromStream(stream, input.data(), length, inputOffset);
        if (status == kZipStreamCancelled) {
            return kUnzipResultCancelled;
        }
        if (status == kZipStreamFailed) {
            return kUnzipResultUnexpectedEnd;
        }
        inputOffset += length;
        end = status == kZipStreamEnd;
        data = input.data();
        dataLength = length;
        return kUnzipResultOk;
    };
    auto push = [&](std::uint8_t* bytes, std::size_t count) -> int {
        crc = crc32(crc, bytes, static_cast<uInt>(count));
        status = PushToStream(stream, bytes, count, outputOffset);
        if (status != kZipStreamMore) {
            return status == kZipStreamCancelled ? kUnzipResultCancelled : kUnzipResultDiskFull;
        }
        return kUnzipResultOk;
    };

    if (method == kMethodStored) {
        for (;;) {
            if (dataLength > 0) {
                if (const int result = push(data, dataLength); result != kUnzipResultOk) {
                    return result;
                }
            }
            if (end) {
                break;
            }
            if (const int result = pull(); result != kUnzipResultOk) {
                return result;
            }
        }
    } else {
        InflateStream inflater;
        const int init = inflateInit2(&inflater.z, -MAX_WBITS);
        if (init != Z_OK) {
            return init == Z_MEM_ERROR ? kUnzipResultOutOfMemory : kUnzipResultStructureInvalid;
        }
        inflater.open = true;
        inflater.z.next_in = data;
        inflater.z.avail_in = dataLength;
        for (;;) {
            if (inflater.z.avail_in == 0 && !end) {
                if (const int result = pull(); result != kUnzipResultOk) {
                    return result;
                }
                inflater.z.next_in = data;
                inflater.z.avail_in = dataLength;
            }
            inflater.z.next_out = output.data();
            inflater.z.avail_out = kInflateOutputChunk;
            const int result = inflate(&inflater.z, Z_NO_FLUSH);
            if (result == Z_MEM_ERROR) {
                return kUnzipResultOutOfMemory;
            }
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                return kUnzipResultStructureInvalid;  // corrupt deflate data
            }
            const std::size_t produced = kInflateOutputChunk - inflater.z.avail_out;
            if (produced > 0) {
                if (const int pushed = push(output.data(), produced); pushed != kUnzipResultOk) {
                    return pushed;
                }
            }
            if (result == Z_STREAM_END) {
                break;
            }
            if (result == Z_BUF_ERROR && inflater.z.avail_in == 0 && end) {
                return kUnzipResultUnexpectedEnd;
            }
        }
        // The deflate data must fill the entry's compressed size exactly.
        if (inflater.z.avail_in != 0 || !end) {
            return kUnzipResultStructureInvalid;
        }
    }

    if (crc != expectedCrc) {
        return kUnzipResultBadCrc;
    }
    if (expectedSize != kEscaped32 && static_cast<std::uint32_t>(outputOffset) != expectedSize) {
        return kUnzipResultStructureInvalid;
    }
    return kUnzipResultOk;
}

ZipStreamContext* StreamContextOf(void* context) {
    auto* stream = static_cast<ZipStreamContext*>(context);
    if (stream == nullptr || stream->zip == nullptr ||
        (stream->input == nullptr && stream->reader == nullptr) ||
        (stream->output == nullptr && stream->memoryOutput == nullptr)) {
        return nullptr;
    }
    return stream;
}

bool MoveTo(CCachedFile& file, std::uint64_t offset) {
    if (static_cast<std::uint64_t>(file.GetPosition()) == offset) {
        return true;
    }
    return file.Seek(static_cast<std::int64_t>(offset), kSeekBegin) ==
           static_cast<std::int64_t>(offset);
}

// The frame of both stream callbacks: a context that can serve, a cancel honoured, the
// bounds of a read, the check of a write's buffer, the count of bytes written, and any
// exception taken as a failed call. read(stream, count) serves count bytes of the stream
// from the call's offset into its buffer; write(stream) takes the call's length bytes.
// Each returns false for a failure, which fails the call with nothing served.
template <typename Read, typename Write>
void RunStreamCall(int operation, const std::uint8_t* buffer, std::uint32_t& length,
                   std::uint64_t offset, void* context, int& status, Read read, Write write) {
    try {
        ZipStreamContext* stream = StreamContextOf(context);
        if (stream == nullptr) {
            status = kZipStreamFailed;
            return;
        }
        if (stream->cancel != nullptr && stream->cancel->IsCancelRequested()) {
            status = kZipStreamCancelled;
            return;
        }
        if (operation == kZipStreamRead) {
            const std::uint64_t left =
                offset < stream->inputLength ? stream->inputLength - offset : 0;
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, left));
            length = 0;
            if (!read(*stream, count)) {
                status = kZipStreamFailed;
                return;
            }
            length = count;
            status = count == left ? kZipStreamEnd : kZipStreamMore;
        } else if (operation == kZipStreamWrite) {
            if ((length > 0 && buffer == nullptr) || !write(*stream)) {
                status = kZipStreamFailed;
                return;
            }
            stream->written += length;
            status = kZipStreamMore;
        } else {
            status = kZipStreamFailed;
        }
    } catch (...) {
        status = kZipStreamFailed;
    }
}

// Reads exactly count bytes; false when the archive ends first.
bool ReadFully(IZipArchiveReader& reader, std::uint8_t* buffer, std::size_t count) {
    while (count > 0) {
        const std::size_t got = reader.Read(buffer, count);
        if (got == 0 || got > count) {
            return false;
        }
        buffer += got;
        count -= got;
    }
    return true;
}

}  // namespace

// Takes the engine's output, within the output limit, to the output file or to memory.
bool CZipFile::WriteExpanded(ZipStreamContext& stream, const std::uint8_t* buffer,
                             std::uint32_t length) {
    CZipFile& zip = *stream.zip;
    // Nothing past the size the entry declares is written either: an archive that lies
    // about it stops here, not at the end of what it inflates to.
    const std::uint64_t most = std::min(zip.m_outputLimit, zip.m_entry.uncompressedSize);
    if (length > most - std::min(stream.written, most)) {
        zip.m_outputLimitReached = true;
        return false;
    }
    if (stream.memoryOutput != nullptr) {
        stream.memoryOutput->insert(stream.memoryOutput->end(), buffer, buffer + length);
    } else {
        stream.output->Write(buffer, length);
    }
    return true;
}

int ZipDeflateEntry(const ZipStreamRecord& stream, std::uint16_t dosTime, std::uint16_t dosDate) {
    if (stream.callback == nullptr) {
        return kZipResultInternalError;
    }
    try {
        return DeflateEntry(stream, dosTime, dosDate);
    } catch (const std::bad_alloc&) {
        return kZipResultOutOfMemory;
    }
}

int ZipInflateEntry(const ZipStreamRecord& stream) {
    if (stream.callback == nullptr) {
        return kUnzipResultStructureInvalid;
    }
    try {
        return InflateEntry(stream);
    } catch (const std::bad_alloc&) {
        return kUnzipResultOutOfMemory;
    }
}

void ZipCompressCallback(int operation, std::uint8_t* buffer, std::uint32_t& length,
                         std::uint64_t offset, void* context, int& status) {
    RunStreamCall(
        operation, buffer, length, offset, context, status,
        [&](ZipStreamContext& stream, std::uint32_t count) {
            if (count > 0) {
                if (buffer == nullptr || !MoveTo(*stream.input, offset) ||
                    stream.input->Read(buffer, count) != count) {
                    return false;
                }
                stream.zip->UpdateCrc(buffer, count);
                stream.zip->m_bytesRead += count;
            }
            return true;
        },
        [&](ZipStreamContext& stream) {
            if (stream.written == 0) {
                if (!stream.zip->TakeEntryHeader(buffer, length, stream)) {
                    return false;
                }
                if (length > kCentralHeaderSize) {
                    stream.output->Write(buffer + kCentralHeaderSize, length - kCentralHeaderSize);
                }
            } else {
                stream.output->Write(buffer, length);
            }
            return true;
        });
}

void ZipStreamCallback(int operation, std::uint8_t* buffer, std::uint32_t& length,
                       std::uint64_t offset, void* context, int& status) {
    RunStreamCall(
        operation, buffer, length, offset, context, status,
        [&](ZipStreamContext& stream, std::uint32_t count) {
            CZipFile& zip = *stream.zip;
            // The entry header is served whole, at the stream's start only.
            if ((offset == 0 && count < kCentralHeaderSize) ||
                (offset > 0 && offset < kCentralHeaderSize) || (count > 0 && buffer == nullptr)) {
                return false;
            }
            std::uint32_t served = 0;
            if (offset == 0) {
                zip.CopyEntryHeader(buffer);
                served = kCentralHeaderSize;
            }
            const std::uint32_t fromZip = count - served;
            if (fromZip > 0) {
                const std::uint64_t at = zip.m_dataOffset + offset + served - kCentralHeaderSize;
                if (!MoveTo(*stream.input, at) ||
                    stream.input->Read(buffer + served, fromZip) != fromZip) {
                    return false;
                }
            }
            return true;
        },
        [&](ZipStreamContext& stream) { return CZipFile::WriteExpanded(stream, buffer, length); });
}

void CZipFile::InOrderCallback(int operation, std::uint8_t* buffer, std::uint32_t& length,
                               std::uint64_t offset, void* context, int& status) {
    RunStreamCall(
        operation, buffer, length, offset, context, status,
        [&](ZipStreamContext& stream, std::uint32_t count) {
            CZipFile& zip = *stream.zip;
            // The entry header is served whole, at the stream's start only.
            if ((offset == 0 && count < kCentralHeaderSize) ||
                (offset > 0 && offset < kCentralHeaderSize) || (count > 0 && buffer == nullptr) ||
                stream.reader == nullptr) {
                return false;
            }
            std::uint32_t served = 0;
            if (offset == 0) {
                zip.CopyEntryHeader(buffer);
                served = kCentralHeaderSize;
            }
            const std::uint32_t fromReader = count - served;
            if (fromReader == 0) {
                return true;
            }
            // The archive passes once: each read takes up where the last one ended.
            if (offset + served - kCentralHeaderSize != stream.taken) {
                return false;
            }
            try {
                if (!ReadFully(*stream.reader, buffer + served, fromReader)) {
                    return false;
                }
            } catch (...) {
                // The reader's own failure is the operation's; the engine only stops.
                stream.readerFailure = std::current_exception();
                return false;
            }
            stream.taken += fromReader;
            return true;
        },
        [&](ZipStreamContext& stream) { return WriteExpanded(stream, buffer, length); });
}

const char* GetZipErrorText(int code) {
    static constexpr const char* kTexts[] = {
        "File Zipped successfully",
        "Error zipping file: Busy, can't enter now",
        "Error zipping file: Unexpected end of ZIP file",
        "Error zipping file: ZIP file structure invalid",
        "Error zipping file: Out of memory",
        "Error zipping file: Internal logic error",
        "Error zipping file: Entry too big to split",
        "Error zipping file: Invalid comment format",
        "Error zipping file: ZIP file invalid or insufficient memory",
        "Error zipping file: Application canceled operation",
        "Error zipping file: Temporary file failure",
        "Error zipping file: Input file read failure",
        "Error zipping file: Nothing to do or failed to open file",
        "Error zipping file: Missing or empty ZIP file",
        "Error zipping file: Output file write failure, possible disk full",
        "Error zipping file: Could not create output file",
        "Error zipping file: Invalid combination of control parameters",
        "Error zipping file: Could not complete operation",
        "Error zipping file: File not found or no read permission",
        "Error zipping file: Media error, disk not ready, or hardware error",
        "Error zipping file: Invalid combination of multi-volume control parameters",
        "Error zipping file: Improper use of a multi-volume ZIP file",
    };
    if (code < 0 || static_cast<std::size_t>(code) >= std::size(kTexts)) {
        return "";
    }
    return kTexts[code];
}

const char* GetUnzipErrorText(int code) {
    switch (code) {
        case 0:
            return "File unzipped successfully";
        case 2:
            return "Error unzipping file: Unexpected end of ZIP file";
        case 3:
            return "Error unzipping file: ZIP file structure invalid";
        case 4:
        case 5:
            return "Error unzipping file: Out of memory";
        case 9:
            return "Error unzipping file: File not found";
        case 11:
            return "Error unzipping file: No files to test, extract, etc";
        case 12:
            // "unziping" is the system's own spelling of this text.
            return "Error unziping file: This error occurs when you specify a Destination that "
                   "is the same as the drive on which the ZIP file is located";
        case 25:
            return "Error unzipping file: Index out of bounds";
        case 28:
            return "Error unzipping file: Error creating output file";
        case 29:
            return "Error unzipping file: Error opening archive";
        case 39:
            return "Error unzipping file: Bad CRC";
        case 40:
            return "Error unzipping file: Application canceled operation";
        case 41:
            return "Error unzipping file: File skipped, encrypted";
        case 42:
            return "Error unzipping file: File skipped, unknown compression method";
        case 44:
            return "Error unzipping file: Bad or missing decrypt code";
        case 45:
            return "Error unzipping file: Busy, can't enter now";
        case 46:
            return "Error unzipping file: Can't extract a Volume ID item";
        case 47:
            return "Error unzipping file: Bad command structure";
        case 48:
            return "Error unzipping file: Operation canceled";
        case 49:
            return "Error unzipping file: Operation skipped";
        case 50:
            return "Error unzipping file: Disk full";
        default:
            return "";
    }
}

void CZipFile::ResetOperation() {
    m_entryHeader.fill(0);
    m_entry = EntryFields{};
    m_entryName.clear();
    m_crc = crc32(0, nullptr, 0);
    m_bytesRead = 0;
    m_dataOffset = 0;
    m_outputLimitReached = false;
}

void CZipFile::Compress(const std::string& sourcePath, const std::string& zipPath) {
    ResetOperation();
    CCachedFile source;
    OpenSourceForReading(sourcePath, source);
    CTemporaryOutput zip(zipPath);
    zip.Open();
    source.SeekToBegin();
    const auto sourceLength = static_cast<std::uint64_t>(source.GetLength());
    // The archive of a large source is about as large: in memory it would only wait to be
    // written out.
    if (sourceLength >= kLargeFileOnDisk) {
        zip.MoveToDisk();
    }
    // The entry is stamped with the source's last-write time, as zip tools do, so the
    // receiver may restore it.
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    ToDosTime(StoreGetFileTime(sourcePath), dosTime, dosDate);

    ZipStreamContext stream;
    stream.zip = this;
    stream.input = &source;
    stream.inputLength = sourceLength;
    stream.output = &zip.File();
    stream.cancel = m_cancel;
    const int result = ZipDeflateEntry({ZipCompressCallback, &stream}, dosTime, dosDate);
    if (result != kZipResultOk) {
        throw CQSTException(GetZipErrorText(result), kStatusZipFailed);
    }
    if (!WriteDirectory(zip.File(), stream.written)) {
        throw CQSTException(GetZipErrorText(kZipResultStructureInvalid), kStatusZipFailed);
    }
    source.Close();
    zip.Commit();
}

void CZipFile::Expand(const std::string& zipPath, const std::string& outputPath) {
    ResetOperation();
    CCachedFile zip;
    const unsigned readMode = kModeRead | kShareDenyWrite | kTypeBinary;
    // A large archive without an image is read from disk as it is: loading it into memory
    // first would only copy it.
    if (std::uint64_t size = 0; !StoreHasImage(zipPath) &&
                                platform::GetFileSize(zipPath, size) == 0 &&
                                size >= kLargeFileOnDisk) {
        zip.Open(zipPath, readMode, false);
    } else {
        StoreOpenFile(zipPath, readMode, zip);
    }
    CTemporaryOutput output(outputPath);
    output.Open();
    zip.SeekToBegin();
    if (!ReadEntryHeader(zip)) {
        throw CQSTException(GetUnzipErrorText(kUnzipResultStructureInvalid), kStatusUnzipFailed);
    }
    CheckDeclaredSize();
    if (m_entry.uncompressedSize >= kLargeFileOnDisk) {
        output.MoveToDisk();
    }

    ZipStreamContext stream;
    stream.zip = this;
    stream.input = &zip;
    stream.inputLength = m_entry.compressedSize + kCentralHeaderSize;
    stream.output = &output.File();
    stream.cancel = m_cancel;
    const int result = ZipInflateEntry({ZipStreamCallback, &stream});
    if (result != kUnzipResultOk) {
        ThrowExpandFailure(result);
    }
    zip.Close();
    output.Commit();
}

void CZipFile::CheckDeclaredSize() const {
    if (m_entry.uncompressedSize > m_outputLimit) {
        throw CQSTException(TooLargeText(m_entry.uncompressedSize), kStatusUnzipFailed);
    }
}

std::string CZipFile::TooLargeText(std::uint64_t size) const {
    return "Error unzipping file: the entry of " + std::to_string(size) +
           " bytes is larger than the " + std::to_string(m_outputLimit) + " bytes expected";
}

void CZipFile::ThrowExpandFailure(int result) const {
    // A write refused at the size the entry declares fails the engine's push, which the
    // engine would call a full disk: the entry does not hold together.
    throw CQSTException(
        GetUnzipErrorText(m_outputLimitReached ? kUnzipResultStructureInvalid : result),
        kStatusUnzipFailed);
}

bool CZipFile::ReadEntryHeaderInOrder(IZipArchiveReader& reader, std::uint64_t zipLength,
                                      std::vector<std::uint8_t>& header) {
    const auto invalid = [] {
        return CQSTException(GetUnzipErrorText(kUnzipResultStructureInvalid), kStatusUnzipFailed);
    };
    // The checks and their order are those of ReadEntryHeader, on the bytes as they come.
    header.resize(kLocalHeaderSize);
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    if (zipLength < kLocalHeaderSize || !ReadFully(reader, header.data(), kLocalHeaderSize) ||
        !TakeLocalFixed(header.data(), zipLength, nameLength, extraLength)) {
        throw invalid();
    }
    header.resize(kLocalHeaderSize + nameLength + extraLength);
    if (!ReadFully(reader, header.data() + kLocalHeaderSize, nameLength + extraLength) ||
        !TakeLocalExtra(
            std::span<const std::uint8_t>(header).subspan(kLocalHeaderSize + nameLength))) {
        throw invalid();
    }
    if (NeedsDirectory()) {
        return false;
    }
    if (!MakeEntryHeader(zipLength)) {
        throw invalid();
    }
    CheckDeclaredSize();
    return true;
}

void CZipFile::InflateInOrder(ZipStreamContext& stream) {
    stream.zip = this;
    stream.inputLength = m_entry.compressedSize + kCentralHeaderSize;
    stream.cancel = m_cancel;
    const int result = ZipInflateEntry({InOrderCallback, &stream});
    if (stream.readerFailure) {
        std::rethrow_exception(stream.readerFailure);
    }
    if (result != kUnzipResultOk) {
        ThrowExpandFailure(result);
    }
}

bool CZipFile::ExpandInOrder(IZipArchiveReader& reader, std::uint64_t zipLength,
                             const std::string& outputPath, std::vector<std::uint8_t>& header) {
    ResetOperation();
    header.clear();
    CTemporaryOutput output(outputPath);
    output.Open();
    if (!ReadEntryHeaderInOrder(reader, zipLength, header)) {
        return false;
    }
    if (m_entry.uncompressedSize >= kLargeFileOnDisk) {
        output.MoveToDisk();
    }
    ZipStreamContext stream;
    stream.reader = &reader;
    stream.output = &output.File();
    InflateInOrder(stream);
    output.Commit();
    return true;
}

bool CZipFile::ExpandInOrder(IZipArchiveReader& reader, std::uint64_t zipLength,
                             std::vector<std::uint8_t>& output, std::vector<std::uint8_t>& header) {
    ResetOperation();
    header.clear();
    output.clear();
    if (!ReadEntryHeaderInOrder(reader, zipLength, header)) {
        return false;
    }
    // Room for the size the header names, checked against the limit above, but never more
    // than the archive's data can inflate to: a header that lies about a tiny archive
    // does not make memory be taken for nothing.
    output.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
        m_entry.uncompressedSize, m_entry.compressedSize * kLargestDeflateRatio + 1)));
    ZipStreamContext stream;
    stream.reader = &reader;
    stream.memoryOutput = &output;
    try {
        InflateInOrder(stream);
    } catch (...) {
        output.clear();
        throw;
    }
    return true;
}

void CZipFile::UpdateCrc(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(count, kStreamChunk));
        m_crc = crc32(m_crc, data, piece);
        data += piece;
        count -= piece;
    }
}

bool CZipFile::TakeEntryHeader(const std::uint8_t* header, std::size_t length,
                               ZipStreamContext& stream) {
    if (header == nullptr || length < kCentralHeaderSize ||
        Get32(header) != kCentralHeaderSignature) {
        return false;
    }
    std::copy_n(header, kCentralHeaderSize, m_entryHeader.begin());
    m_entry.versionNeeded = Get16(header + kCentralVersionNeeded);
    m_entry.flag = Get16(header + kCentralFlag);
    m_entry.method = Get16(header + kCentralMethod);
    m_entry.time = Get16(header + kCentralTime);
    m_entry.date = Get16(header + kCentralDate);
    m_entry.crc = 0;
    m_entry.compressedSize = 0;
    m_entry.uncompressedSize = stream.inputLength;
    m_entryName = stream.input->GetFileName();
    if (m_entryName.size() > kEscaped16) {
        return false;
    }
    WriteLocalHeader(*stream.output);
    return true;
}

void CZipFile::WriteLocalHeader(CCachedFile& zip) {
    const SizeFields sizes = SizeFieldsOf(m_entry.compressedSize, m_entry.uncompressedSize);
    CRecordWriter record;
    record.Put32(kLocalHeaderSignature);
    record.Put16(m_entry.versionNeeded);
    record.Put16(m_entry.flag);
    record.Put16(m_entry.method);
    record.Put16(m_entry.time);
    record.Put16(m_entry.date);
    record.Put32(m_entry.crc);
    record.Put32(sizes.compressed);
    record.Put32(sizes.uncompressed);
    record.Put16(static_cast<std::uint16_t>(m_entryName.size()));
    record.Put16(static_cast<std::uint16_t>(kZip64ExtraSize));
    record.PutBytes(m_entryName.data(), m_entryName.size());
    PutZip64Extra(record, m_entry.uncompressedSize, m_entry.compressedSize);
    zip.Write(record.Bytes().data(), record.Size());
}

bool CZipFile::WriteDirectory(CCachedFile& zip, std::uint64_t bytesWritten) {
    try {
        // The engine's first write was the entry header; the rest is the entry's data.
        // Everything of the source must have gone to the engine, and the zip must hold
        // exactly the local header and the data.
        if (bytesWritten < kCentralHeaderSize || m_bytesRead != m_entry.uncompressedSize) {
            return false;
        }
        m_entry.compressedSize = bytesWritten - kCentralHeaderSize;
        m_entry.crc = m_crc;
        const std::uint64_t localRecordSize =
            kLocalHeaderSize + m_entryName.size() + kZip64ExtraSize;
        const std::uint64_t directoryOffset = localRecordSize + m_entry.compressedSize;
        if (static_cast<std::uint64_t>(zip.SeekToEnd()) != directoryOffset) {
            return false;
        }

        const SizeFields sizes = SizeFieldsOf(m_entry.compressedSize, m_entry.uncompressedSize);
        CRecordWriter record;
        record.Put32(kCentralHeaderSignature);
        record.Put16(kVersion);  // made by
        record.Put16(kVersion);  // needed
        record.Put16(m_entry.flag);
        record.Put16(m_entry.method);
        record.Put16(m_entry.time);
        record.Put16(m_entry.date);
        record.Put32(m_entry.crc);
        record.Put32(sizes.compressed);
        record.Put32(sizes.uncompressed);
        record.Put16(static_cast<std::uint16_t>(m_entryName.size()));
        record.Put16(static_cast<std::uint16_t>(kZip64ExtraSize));
        record.Put16(0);  // comment length
        record.Put16(0);  // disk number start
        record.Put16(kInternalAttributes);
        record.Put32(kExternalAttributes);
        record.Put32(0);  // the local header's offset
        record.PutBytes(m_entryName.data(), m_entryName.size());
        PutZip64Extra(record, m_entry.uncompressedSize, m_entry.compressedSize);
        const std::uint64_t directorySize = record.Size();

        const bool zip64 = directoryOffset >= kZip64Threshold;
        if (zip64) {
            const std::uint64_t zip64RecordOffset = directoryOffset + directorySize;
            record.Put32(kZip64EndOfDirectorySignature);
            record.Put64(kZip64RecordSizeField);
            record.Put16(kVersion);  // made by
            record.Put16(kVersion);  // needed
            record.Put32(0);         // this disk
            record.Put32(0);         // the disk where the directory starts
            record.Put64(1);         // entries on this disk
            record.Put64(1);         // entries in all
            record.Put64(directorySize);
            record.Put64(directoryOffset);

            record.Put32(kZip64LocatorSignature);
            record.Put32(0);  // the disk holding the zip64 end record
            record.Put64(zip64RecordOffset);
            record.Put32(1);  // disks in all
        }
        record.Put32(kEndOfDirectorySignature);
        record.Put16(0);  // this disk
        record.Put16(0);  // the disk where the directory starts
        record.Put16(1);  // entries on this disk
        record.Put16(1);  // entries in all
        record.Put32(static_cast<std::uint32_t>(directorySize));
        record.Put32(zip64 ? kEscaped32 : static_cast<std::uint32_t>(directoryOffset));
        record.Put16(0);  // comment length
        if (record.Size() != directorySize + kEndOfDirectorySize +
                                 (zip64 ? kZip64EndOfDirectorySize + kZip64LocatorSize : 0)) {
            return false;
        }
        zip.Write(record.Bytes().data(), record.Size());

        if (zip.Seek(0, kSeekBegin) != 0) {
            return false;
        }
        WriteLocalHeader(zip);
        zip.SeekToEnd();
        return true;
    } catch (...) {
        return false;
    }
}

bool CZipFile::ReadEntryHeader(CCachedFile& zip) {
    try {
        const auto zipLength = static_cast<std::uint64_t>(zip.GetLength());
        std::uint8_t fixed[kLocalHeaderSize];
        std::uint16_t nameLength = 0;
        std::uint16_t extraLength = 0;
        if (zip.Read(fixed, sizeof fixed) != sizeof fixed ||
            !TakeLocalFixed(fixed, zipLength, nameLength, extraLength)) {
            return false;
        }
        std::vector<std::uint8_t> extra(extraLength);
        if (!ReadAt(zip, kLocalHeaderSize + nameLength, extra.data(), extra.size()) ||
            !TakeLocalExtra(extra)) {
            return false;
        }
        if (NeedsDirectory() && !FindCentralDirectory(zip)) {
            return false;
        }
        return MakeEntryHeader(zipLength) && MoveTo(zip, m_dataOffset);
    } catch (...) {
        return false;
    }
}

bool CZipFile::TakeLocalFixed(const std::uint8_t* fixed, std::uint64_t zipLength,
                              std::uint16_t& nameLength, std::uint16_t& extraLength) {
    if (Get32(fixed) != kLocalHeaderSignature) {
        return false;
    }
    m_entry.versionNeeded = Get16(&fixed[kLocalVersionNeeded]);
    m_entry.flag = Get16(&fixed[kLocalFlag]);
    m_entry.method = Get16(&fixed[kLocalMethod]);
    m_entry.time = Get16(&fixed[kLocalTime]);
    m_entry.date = Get16(&fixed[kLocalDate]);
    m_entry.crc = Get32(&fixed[kLocalCrc]);
    m_entry.compressedSize = Get32(&fixed[kLocalCompressedSize]);
    m_entry.uncompressedSize = Get32(&fixed[kLocalUncompressedSize]);
    nameLength = Get16(&fixed[kLocalNameLength]);
    extraLength = Get16(&fixed[kLocalExtraLength]);
    m_dataOffset = kLocalHeaderSize + nameLength + extraLength;
    return m_dataOffset <= zipLength;
}

bool CZipFile::TakeLocalExtra(std::span<const std::uint8_t> extra) {
    const bool compressedEscaped = m_entry.compressedSize == kEscaped32;
    const bool uncompressedEscaped = m_entry.uncompressedSize == kEscaped32;
    if (!compressedEscaped && !uncompressedEscaped) {
        return true;
    }
    const auto field = FindZip64Extra(extra);
    if (!field) {
        return false;
    }
    CZip64Values values(*field);
    if (uncompressedEscaped) {
        if (!values.Take(m_entry.uncompressedSize)) {
            return false;
        }
    } else if (values.Size() >= 16) {
        values.Skip();  // a local header's zip64 field carries both sizes
    }
    return !compressedEscaped || values.Take(m_entry.compressedSize);
}

// A writer that streams leaves CRC and sizes to a data descriptor; the central directory
// repeats them.
bool CZipFile::NeedsDirectory() const {
    return m_entry.compressedSize == 0 || m_entry.uncompressedSize == 0 || m_entry.crc == 0;
}

bool CZipFile::MakeEntryHeader(std::uint64_t zipLength) {
    if (m_entry.compressedSize > zipLength - m_dataOffset) {
        return false;
    }
    m_entryHeader.fill(0);
    Set32(&m_entryHeader[0], kCentralHeaderSignature);
    Set16(&m_entryHeader[kCentralVersionMadeBy], kVersion);
    Set16(&m_entryHeader[kCentralVersionNeeded], m_entry.versionNeeded);
    Set16(&m_entryHeader[kCentralFlag], m_entry.flag);
    Set16(&m_entryHeader[kCentralMethod], m_entry.method);
    Set16(&m_entryHeader[kCentralTime], m_entry.time);
    Set16(&m_entryHeader[kCentralDate], m_entry.date);
    Set32(&m_entryHeader[kCentralCrc], m_entry.crc);
    // Sizes of 4 GiB or more do not fit; the engine then checks the CRC alone.
    Set32(&m_entryHeader[kCentralCompressedSize],
          static_cast<std::uint32_t>(std::min<std::uint64_t>(m_entry.compressedSize, kEscaped32)));
    Set32(
        &m_entryHeader[kCentralUncompressedSize],
        static_cast<std::uint32_t>(std::min<std::uint64_t>(m_entry.uncompressedSize, kEscaped32)));
    return true;
}

bool CZipFile::FindCentralDirectory(CCachedFile& zip) {
    static constexpr std::uint8_t kSignature[] = {0x50, 0x4b, 0x01, 0x02};
    try {
        const auto zipLength = static_cast<std::uint64_t>(zip.GetLength());
        std::vector<std::uint8_t> window(kSearchWindow);
        std::uint64_t end = zipLength;
        for (;;) {
            const std::uint64_t start = end > kSearchWindow ? end - kSearchWindow : 0;
            const auto size = static_cast<std::size_t>(end - start);
            if (!ReadAt(zip, start, window.data(), size)) {
                return false;
            }
            for (std::size_t at = 0; at + sizeof kSignature <= size; ++at) {
                if (std::memcmp(&window[at], kSignature, sizeof kSignature) == 0 &&
                    TakeCentralHeader(zip, start + at, zipLength)) {
                    return true;
                }
            }
            if (start == 0) {
                return false;
            }
            end = start + kSearchOverlap;
        }
    } catch (...) {
        return false;
    }
}

// Takes CRC and sizes from a central-directory header candidate. Bytes that only look like
// a signature (inside deflated data, or another entry's header) are refused: the header
// must describe the entry at the archive's start, and its data must fit between the local
// header and the directory.
bool CZipFile::TakeCentralHeader(CCachedFile& zip, std::uint64_t position,
                                 std::uint64_t zipLength) {
    std::uint8_t fixed[kCentralHeaderSize];
    if (position > zipLength || zipLength - position < kCentralHeaderSize ||
        !ReadAt(zip, position, fixed, sizeof fixed) || Get32(fixed) != kCentralHeaderSignature) {
        return false;
    }
    const std::uint32_t compressed = Get32(&fixed[kCentralCompressedSize]);
    const std::uint32_t uncompressed = Get32(&fixed[kCentralUncompressedSize]);
    const std::uint32_t localOffset = Get32(&fixed[kCentralLocalHeaderOffset]);
    const std::uint16_t nameLength = Get16(&fixed[kCentralNameLength]);
    const std::uint16_t extraLength = Get16(&fixed[kCentralExtraLength]);
    if (zipLength - position - kCentralHeaderSize <
        static_cast<std::uint64_t>(nameLength) + extraLength) {
        return false;
    }

    std::uint64_t compressedSize = compressed;
    std::uint64_t uncompressedSize = uncompressed;
    std::uint64_t localHeaderOffset = localOffset;
    if (compressed == kEscaped32 || uncompressed == kEscaped32 || localOffset == kEscaped32) {
        std::vector<std::uint8_t> extra(extraLength);
        if (!ReadAt(zip, position + kCentralHeaderSize + nameLength, extra.data(), extra.size())) {
            return false;
        }
        const auto field = FindZip64Extra(extra);
        if (!field) {
            return false;
        }
        // The zip64 field holds the escaped values only, in field order.
        CZip64Values values(*field);
        if ((uncompressed == kEscaped32 && !values.Take(uncompressedSize)) ||
            (compressed == kEscaped32 && !values.Take(compressedSize)) ||
            (localOffset == kEscaped32 && !values.Take(localHeaderOffset))) {
            return false;
        }
    }
    if (localHeaderOffset != 0 || position < m_dataOffset ||
        compressedSize > position - m_dataOffset) {
        return false;
    }
    m_entry.crc = Get32(&fixed[kCentralCrc]);
    m_entry.compressedSize = compressedSize;
    m_entry.uncompressedSize = uncompressedSize;
    return true;
}

void CZipFile::CopyEntryHeader(std::uint8_t* buffer) const {
    std::copy(m_entryHeader.begin(), m_entryHeader.end(), buffer);
}

}  // namespace qst
