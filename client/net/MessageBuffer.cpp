/*
 * Builds, sends, receives and takes apart the messages exchanged with the server. Put calls append
 * fields to one byte vector, and Get calls read them back in the same order from a moving
 * position, throwing when the bytes run out. Send compresses the body if that pays, then enciphers
 * it, and writes a header of three words before it; Receive undoes the steps in reverse order.
 * Compression goes through pairs of temporary files, while expansion tries memory first. Transport
 * and memory trouble mostly comes back as a status, whereas a malformed message raises an
 * exception, so callers have to handle both.
 */
#include "client/net/MessageBuffer.h"

#include <ctime>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "client/foundation/Blowfish.h"
#include "client/foundation/CachedFile.h"
#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ZipFile.h"
#include "client/net/SocketChannel.h"
#include "platform/TempFolder.h"

namespace qst {
namespace {

// 24 * 60 * 60 * 1000, the unit in which the time of day travels beside the day number.
constexpr std::int64_t kMsPerDay = 86400000;
// Allocation a buffer keeps across messages.
constexpr std::size_t kKeptCapacity = 1 << 20;
// The first piece of a body received; each later piece is at most seven times what arrived
// before it, so the room a body takes never passes eight times what came (or 1 MiB).
constexpr std::size_t kFirstBodyPiece = kKeptCapacity;
constexpr unsigned kTempWrite = kModeCreate | kModeReadWrite | kShareDenyWrite | kTypeBinary;
constexpr unsigned kTempRead = kModeRead | kShareDenyWrite | kTypeBinary;

// The most significant byte goes first whatever the machine's own order: 0x12345678 becomes 12 34
// 56 78. GetInt32 is the inverse.
void PutBigEndian(std::uint32_t value, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// Compression of message bodies is never cancelled.
class CNeverCancelled : public CCancelSource {
public:
    bool IsCancelRequested() const override { return false; }
};

void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t length) {
    CCachedFile file;
    StoreOpenFile(path, kTempWrite, file);
    file.Write(data, length);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    CCachedFile file;
    StoreOpenFile(path, kTempRead, file);
    const std::int64_t length = file.GetLength();
    // The length is checked before the vector is allocated, so a file larger than a message body
    // may be costs no memory.
    if (length < 0 || length > kMaxMessageBody) {
        ThrowFileError(kStatusOutOfMemory, path);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    // A short read is treated as an error, because the rest of the vector would otherwise pass as
    // zero bytes of content.
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
        ThrowFileError(kStatusEndOfFile, path);
    }
    return bytes;
}

// Removes the two temporary files whatever happened.
class CTempPair {
public:
    // Only the names are stored; the files are created later by whoever uses them. The destructor
    // may therefore meet a name that never became a file, for instance when writing the first one
    // failed.
    CTempPair(std::string first, std::string second)
        : m_first(std::move(first)), m_second(std::move(second)) {}
    ~CTempPair() {
        TryStoreDeleteFile(m_first);
        TryStoreDeleteFile(m_second);
    }
    // A copy would delete the same two files at the end of its own life, while the original might
    // still be using them.
    CTempPair(const CTempPair&) = delete;
    CTempPair& operator=(const CTempPair&) = delete;
    const std::string& First() const { return m_first; }
    const std::string& Second() const { return m_second; }

private:
    std::string m_first;
    std::string m_second;
};

// A body held in memory, read in order by the zip expand.
class CMemoryArchive final : public IZipArchiveReader {
public:
    // The bytes are borrowed, not copied, so they must outlive the reader.
    CMemoryArchive(const std::uint8_t* data, std::size_t length) : m_data(data), m_left(length) {}
    // Hands out at most what is left, and zero once all is read. With 10 bytes held, two requests
    // for 8 yield 8 and then 2, and a third yields 0.
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t part = std::min(count, m_left);
        if (part > 0) {
            std::memcpy(buffer, m_data, part);
        }
        m_data += part;
        m_left -= part;
        return part;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
};

}  // namespace

// Days and milliseconds carry the same sign, as trunc cuts towards zero: 1.25 gives 1 and
// 21600000, and -1.25 gives -1 and -21600000. GetDate adds the two parts again, so both signs come
// back unchanged.
void SplitOleDate(double value, std::int32_t& days, std::int32_t& milliseconds) {
    // To the nearest millisecond: a date read from the wire goes back out unchanged, where
    // truncating the fraction's binary error would move it a millisecond earlier.
    double whole = std::trunc(value);
    std::int64_t ms = std::llround((value - whole) * static_cast<double>(kMsPerDay));
    // Rounding can fill up a whole day: 2.9999999999 leaves a fraction that rounds to 86400000 ms.
    // The day is then carried, giving 3 and 0, so the milliseconds stay below one day in size; the
    // next branch does the same for negative dates.
    if (ms >= kMsPerDay) {
        whole += 1;
        ms -= kMsPerDay;
    } else if (ms <= -kMsPerDay) {
        whole -= 1;
        ms += kMsPerDay;
    }
    days = static_cast<std::int32_t>(whole);
    milliseconds = static_cast<std::int32_t>(ms);
}

// ---- CMessageTempFiles --------------------------------------------------------------------

void CMessageTempFiles::Init(bool enabled, int minimumSize, const std::string& folder) {
    m_enabled = enabled;
    // Zero stands for "not set" and selects the default.
    m_minimumSize = minimumSize == 0 ? kDefaultMinimumCompressed : minimumSize;
    std::string trimmed = folder;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!trimmed.empty() && blank(trimmed.back())) {
        trimmed.pop_back();
    }
    std::size_t first = 0;
    while (first < trimmed.size() && blank(trimmed[first])) {
        ++first;
    }
    trimmed.erase(0, first);
    // Trailing slashes go because MakeTempFileName adds its own; a lone "/" is kept, since
    // stripping it would turn the root into an empty name. "/tmp// " ends up as "/tmp".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    // A folder that is empty after trimming does not overwrite one set earlier. If none was ever
    // set, MakeTempFileName falls back to the process's temporary folder.
    if (!trimmed.empty()) {
        m_folder = trimmed;
    }
}

std::string CMessageTempFiles::MakeTempFileName(const std::string& tag) {
    // One counter is shared by all objects and threads of the process, hence atomic; the process
    // id in the name separates it from other processes using the same folder.
    static std::atomic<unsigned> counter{0};
    std::string folder = m_folder;
    if (folder.empty()) {
        folder = platform::ProcessTempFolder();
    }
    const auto ticks = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch() /
                                             std::chrono::milliseconds(1));
    const auto thread =
        static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    // The counter keeps names apart when one thread makes two in the same millisecond.
    return folder + "/sp" + tag + std::to_string(getpid()) + "_" + std::to_string(thread) + "_" +
           std::to_string(ticks) + "_" + std::to_string(counter++) + ".tmp";
}

// An empty result means "send the body as it is" and covers both a body below the minimum and any
// failure. Compression is only a saving, so an error here must not stop the message.
std::optional<std::vector<std::uint8_t>> CMessageTempFiles::Compress(const std::uint8_t* data,
                                                                     std::size_t length) {
    if (length < static_cast<std::size_t>(m_minimumSize)) {
        return std::nullopt;
    }
    try {
        // The pair is declared first and so destroyed last. The return value below is read in full
        // before the files are removed.
        const CTempPair files(MakeTempFileName("orgs"), MakeTempFileName("dsts"));
        WriteWholeFile(files.First(), data, length);
        // Declared before the zip object, which is given its address, so that it is still alive
        // when the zip object is destroyed.
        CNeverCancelled never;
        CZipFile zip;
        zip.SetCancelSource(&never);
        zip.Compress(files.First(), files.Second());
        return ReadWholeFile(files.Second());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> CMessageTempFiles::Decompress(const std::uint8_t* data,
                                                                       std::size_t length,
                                                                       std::size_t expectedLength,
                                                                       std::string& error) {
    try {
        CZipFile zip;
        // A body never expands past what its header says: anything more is refused
        // before it is written.
        zip.SetOutputLimit(expectedLength);
        // Expanded from memory into memory, with the checks and texts of an expand of files.
        CMemoryArchive archive(data, length);
        std::vector<std::uint8_t> expanded;
        std::vector<std::uint8_t> header;
        // A false answer means that the archive cannot be expanded front to back, not that it is
        // damaged; only then are temporary files used.
        if (zip.ExpandInOrder(archive, length, expanded, header)) {
            return expanded;
        }
        // CRC and sizes left to the central directory: the archive is expanded whole.
        const CTempPair files(MakeTempFileName("orgr"), MakeTempFileName("dstr"));
        // The file is written from the original pointer, as the memory reader may already have
        // moved on. The output limit set above stays in force for this second attempt.
        WriteWholeFile(files.First(), data, length);
        zip.Expand(files.First(), files.Second());
        return ReadWholeFile(files.Second());
    } catch (const CQSTException& e) {
        // Unlike Compress, this keeps the reason for a failure, since a body that cannot be
        // expanded is lost to the caller. The text is set only on the failing paths.
        error = e.GetMessage();
    } catch (const std::bad_alloc&) {
        error = kTextOutOfMemory;
    } catch (...) {
        error = "Unknow exception " + std::to_string(errno);
    }
    return std::nullopt;
}

// ---- CMessageBuffer -----------------------------------------------------------------------

void CMessageBuffer::Reset() {
    // Clearing sets the size to zero but keeps the allocation, which is why the capacity is looked
    // at separately.
    m_data.clear();
    // Keeping a modest allocation spares every message of a transfer a fresh one; a large
    // one goes back.
    if (m_data.capacity() > kKeptCapacity) {
        m_data.shrink_to_fit();
    }
    m_position = 0;
}

// All Put methods end up here, so this is where a failed allocation turns into a status and the
// code composing a message needs no handler of its own.
int CMessageBuffer::PutBytes(const void* data, std::size_t count) {
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_data.insert(m_data.end(), bytes, bytes + count);
        // The position follows the end, so a message being written has nothing left to read.
        m_position = m_data.size();
        return kStatusSuccess;
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
}

int CMessageBuffer::PutByte(std::uint8_t value) {
    return PutBytes(&value, 1);
}

int CMessageBuffer::PutInt32(std::int32_t value) {
    std::uint8_t bytes[4];
    PutBigEndian(static_cast<std::uint32_t>(value), bytes);
    return PutBytes(bytes, 4);
}

// The low word goes first, although the bytes within each word run from high to low:
// 0x0000000100000002 is sent as 00 00 00 02 00 00 00 01. GetInt64 relies on this order.
int CMessageBuffer::PutInt64(std::int32_t low, std::int32_t high) {
    if (const int status = PutInt32(low); status != 0) {
        return status;
    }
    return PutInt32(high);
}

int CMessageBuffer::PutFileTime(platform::FileTime fileTime) {
    std::time_t seconds = 0;
    long nanoseconds = 0;
    platform::UnixFromFileTime(fileTime, seconds, nanoseconds);
    std::tm fields{};
    // A zero time, or one that gmtime_r cannot express, is replaced by the current time, so the
    // eight fields always name a real moment.
    if (fileTime == 0 || gmtime_r(&seconds, &fields) == nullptr) {
        platform::UnixFromFileTime(platform::GetCurrentFileTime(), seconds, nanoseconds);
        gmtime_r(&seconds, &fields);
    }
    // Year, month, day of the week, day, hour, minute, second, milliseconds, as 16-bit words of 16
    // bytes in all. tm counts years from 1900 and months from 0, hence the additions: Tuesday 5
    // March 2024 starts with 2024, 3, 2, 5.
    const int values[8] = {fields.tm_year + 1900, fields.tm_mon + 1,
                           fields.tm_wday,        fields.tm_mday,
                           fields.tm_hour,        fields.tm_min,
                           fields.tm_sec,         static_cast<int>(nanoseconds / 1000000)};
    for (const int value : values) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>((value >> 8) & 0xFF),
                                       static_cast<std::uint8_t>(value & 0xFF)};
        if (const int status = PutBytes(bytes, 2); status != 0) {
            return status;
        }
    }
    return 0;
}

int CMessageBuffer::PutBool(bool value) {
    // A bool fills a whole 32-bit word, which matters when the size of a record is added up.
    return PutInt32(value ? 1 : 0);
}

int CMessageBuffer::PutDate(const platform::COleDateTime& date) {
    std::int32_t days = 0;
    std::int32_t milliseconds = 0;
    // The date goes out as two words: 1.25 becomes day 1 and 21600000 ms, the bytes 00 00 00 01 01
    // 49 97 00.
    SplitOleDate(date.GetValue(), days, milliseconds);
    std::uint8_t bytes[8];
    PutBigEndian(static_cast<std::uint32_t>(days), bytes);
    PutBigEndian(static_cast<std::uint32_t>(milliseconds), bytes + 4);
    return PutBytes(bytes, 8);
}

// Writes the length and then the bytes, with no terminator: "abc" takes 7 bytes, 00 00 00 03 61 62
// 63.
int CMessageBuffer::PutString(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(kMaxMessageBody)) {
        return kStatusOutOfMemory;
    }
    const std::size_t start = m_data.size();
    if (const int status = PutInt32(static_cast<std::int32_t>(text.size())); status != 0) {
        return status;
    }
    if (const int status = PutBytes(text.data(), text.size()); status != 0) {
        // Without this step back, a length whose text is missing would stay in the message, and
        // the receiver would take the following fields for the text.
        m_data.resize(start);
        m_position = start;
        return status;
    }
    return kStatusSuccess;
}

void CMessageBuffer::Need(std::size_t count) const {
    // The position is compared first because the subtraction is unsigned and would wrap.
    // Subtracting, instead of adding count to the position, keeps a huge count from overflowing.
    if (m_position > m_data.size() || count > m_data.size() - m_position) {
        throw CCancelableSocketBufferException();
    }
}

void CMessageBuffer::ReadBytes(void* destination, std::size_t count) {
    // The check comes before the copy, so a read that fails changes neither the destination nor
    // the position.
    Need(count);
    if (count > 0) {
        std::memcpy(destination, m_data.data() + m_position, count);
    }
    m_position += count;
}

std::uint8_t CMessageBuffer::GetByte() {
    std::uint8_t value = 0;
    ReadBytes(&value, 1);
    return value;
}

std::int32_t CMessageBuffer::GetInt32() {
    std::uint8_t bytes[4];
    ReadBytes(bytes, 4);
    // Each byte is widened to an unsigned word before the shift, since a byte of 0x80 or more
    // moved up by 24 would not fit a signed int. FF FF FF FE comes out as -2.
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                     std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]});
}

bool CMessageBuffer::GetBool() {
    return GetInt32() != 0;
}

platform::COleDateTime CMessageBuffer::GetDate() {
    // The two words are read in separate statements because the order of calls within one
    // expression is not fixed, and days come first on the wire.
    const std::int32_t days = GetInt32();
    const std::int32_t milliseconds = GetInt32();
    return platform::COleDateTime(static_cast<double>(days) + static_cast<double>(milliseconds) /
                                                                  static_cast<double>(kMsPerDay));
}

std::int64_t CMessageBuffer::GetInt64() {
    // Both halves pass through an unsigned type so that the sign of the low one does not spread
    // into the high one: low 0x80000000 with high 1 gives 6442450944.
    const auto low = static_cast<std::uint32_t>(GetInt32());
    const auto high = static_cast<std::uint32_t>(GetInt32());
    return static_cast<std::int64_t>(std::uint64_t{high} << 32 | low);
}

// Takes 16 bytes, high byte first in each word, and checks no ranges; GetFileTime does that for
// its own use.
std::array<std::uint16_t, 8> CMessageBuffer::GetSystemTime() {
    std::array<std::uint16_t, 8> fields{};
    for (std::uint16_t& field : fields) {
        std::uint8_t bytes[2];
        ReadBytes(bytes, 2);
        field = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    }
    return fields;
}

platform::FileTime CMessageBuffer::GetFileTime() {
    // All eight fields are consumed before any is judged, so a refused time still leaves the
    // position at the next field. The day of the week is not used.
    const std::array<std::uint16_t, 8> f = GetSystemTime();
    // Year, month, day of the week, day, hour, minute, second, milliseconds.
    if (f[0] < 1601 || f[1] < 1 || f[1] > 12 || f[3] < 1 || f[3] > 31 || f[4] > 23 || f[5] > 59 ||
        f[6] > 59 || f[7] > 999) {
        return platform::GetCurrentFileTime();
    }
    std::tm fields{};
    fields.tm_year = f[0] - 1900;
    fields.tm_mon = f[1] - 1;
    fields.tm_mday = f[3];
    fields.tm_hour = f[4];
    fields.tm_min = f[5];
    fields.tm_sec = f[6];
    // timegm normalizes the fields it is given: 31 April becomes 1 May and tm_mday changes from 31
    // to 1, which is what the test below looks for.
    const std::time_t seconds = timegm(&fields);
    // A day past the month's end does not name a moment.
    if (fields.tm_mday != f[3]) {
        return platform::GetCurrentFileTime();
    }
    return platform::FileTimeFromUnix(seconds, static_cast<long>(f[7]) * 1000000L);
}

// Returns a view into the message, not a copy, so it is valid only until the buffer changes.
// GetString and GetName copy what they need at once.
std::string_view CMessageBuffer::TakeStringBytes() {
    const std::int32_t length = GetInt32();
    if (length < 0) {
        throw CCancelableSocketBufferException();
    }
    Need(static_cast<std::size_t>(length));
    const auto* start = reinterpret_cast<const char*>(m_data.data() + m_position);
    m_position += static_cast<std::size_t>(length);
    return {start, static_cast<std::size_t>(length)};
}

// The text ends at the first NUL, but the position moves past the full announced length: "ab",
// NUL, "cd" yields "ab" and uses up all 5 bytes.
std::string CMessageBuffer::GetString() {
    const std::string_view bytes = TakeStringBytes();
    return std::string(bytes.substr(0, bytes.find('\0')));
}

std::string CMessageBuffer::GetName() {
    const std::string_view bytes = TakeStringBytes();
    const std::size_t zero = bytes.find('\0');
    // NULs that merely pad the end are accepted, so "ab" with two NULs reads as "ab". Anything
    // after a NUL is refused, because cutting there would silently turn one name into another.
    if (zero != std::string_view::npos &&
        bytes.find_first_not_of('\0', zero) != std::string_view::npos) {
        throw CCancelableSocketBufferException("Malformed reply: a name holds a NUL byte.");
    }
    return std::string(bytes.substr(0, zero));
}

// Compression has to precede the cipher, as enciphered bytes hardly compress. A body of 1000 bytes
// that compresses to 301 and is then padded to 304 goes out with the header 304, 1000, 1.
int CMessageBuffer::Send(CSocketChannel& channel, bool noCompression) {
    m_uncompressedLength = static_cast<std::int32_t>(m_data.size());
    m_compressed = noCompression ? 0 : (m_tempFiles.IsEnabled() ? 1 : 0);
    // The body goes out as written unless compression or the cipher make a new one.
    const std::vector<std::uint8_t>* body = &m_data;
    std::vector<std::uint8_t> transformed;
    if (m_compressed != 0) {
        auto compressed = m_tempFiles.Compress(m_data.data(), m_data.size());
        // The compressed form is used only when strictly smaller; otherwise the flag is reset, so
        // that the receiver does not try to expand a plain body.
        if (compressed && compressed->size() < m_data.size()) {
            transformed = std::move(*compressed);
            body = &transformed;
        } else {
            m_compressed = 0;
        }
    }
    if (Enciphers()) {
        // An uncompressed body is copied first, because EncipherBody works in place and would
        // otherwise overwrite the message held in m_data.
        if (body != &transformed) {
            transformed = m_data;
            body = &transformed;
        }
        EncipherBody(transformed);
    }
    // Taken only now, since both compression and the padding of the cipher change the length.
    m_wireLength = static_cast<std::int32_t>(body->size());
    const std::int32_t header[3] = {m_wireLength, m_uncompressedLength, m_compressed};
    if (const int status = channel.WriteHeader(header); status != kStatusSuccess) {
        return status;
    }
    return channel.SendAll(body->data(), body->size());
}

int CMessageBuffer::Receive(CSocketChannel& channel) {
    std::int32_t header[3] = {};
    if (const int status = channel.ReadHeader(header); status != kStatusSuccess) {
        return status;
    }
    m_wireLength = header[0];
    m_uncompressedLength = header[1];
    m_compressed = header[2];
    m_data.clear();
    m_position = 0;
    // Both lengths come from the peer and are checked before they are used as sizes; a negative
    // one would turn into a huge unsigned number.
    if (m_wireLength < 0 || m_wireLength > kMaxMessageBody || m_uncompressedLength < 0 ||
        m_uncompressedLength > kMaxMessageBody) {
        throw CCancelableSocketBufferException("Malformed message: body length out of range.");
    }
    // The body grows as its bytes arrive: a header may announce up to kMaxMessageBody, and
    // a peer that then sends little or nothing must not make the client reserve it all.
    // Growing eightfold copies a seventh of the body at most, which costs no measurable
    // speed against one allocation of the whole body.
    const auto wireLength = static_cast<std::size_t>(m_wireLength);
    std::size_t received = 0;
    while (received < wireLength) {
        // A body of 20 MiB arrives in pieces of 1, 7 and 12 MiB: the second is seven times the
        // first, and the third is only what remains.
        const std::size_t piece =
            std::min(wireLength - received, std::max(kFirstBodyPiece, received * 7));
        try {
            m_data.resize(received + piece);
        } catch (const std::bad_alloc&) {
            m_data.clear();
            return kStatusOutOfMemory;
        }
        if (const int status = channel.RecvAll(m_data.data() + received, piece);
            status != kStatusSuccess) {
            // Clearing drops the part already received, so that no caller reads fields from half a
            // body.
            m_data.clear();
            return status;
        }
        received += piece;
    }
    // Deciphering undoes the sender's last step and so comes before expansion; the archive cannot
    // be recognized until then.
    DecipherBody(m_data);
    if (m_compressed != 0) {
        std::string error;
        auto expanded = m_tempFiles.Decompress(
            m_data.data(), m_data.size(), static_cast<std::size_t>(m_uncompressedLength), error);
        // The size must match the header exactly. The limit within Decompress stops a body that is
        // too long, and this test also catches one that is too short, for which there is no error
        // text.
        if (!expanded || expanded->size() != static_cast<std::size_t>(m_uncompressedLength)) {
            m_data.clear();
            throw CCancelableSocketBufferException(expanded ? std::string() : error);
        }
        m_data = std::move(*expanded);
    }
    return kStatusSuccess;
}

// The plain buffer has no cipher and ignores the key.
void CMessageBuffer::SetCipherKey(const std::uint8_t* /*key*/) {}

void CEncryptedReceiveBuffer::SetCipherKey(const std::uint8_t key[kCipherKeySize]) {
    // The key is copied, so the caller's array need not outlive the call.
    std::memcpy(m_key, key, kCipherKeySize);
}

void CEncryptedReceiveBuffer::DecipherBody(std::vector<std::uint8_t>& body) const {
    // The cipher takes only whole blocks, so a body of any other length cannot have come from
    // EncipherBody and is refused before decryption.
    if (body.size() % CBlowfish::kBlockSize != 0) {
        throw CCancelableSocketBufferException(
            "Malformed message: an enciphered body must be whole blocks.");
    }
    // The cipher is set up anew for each body, so nothing carries over from one message to the
    // next.
    CBlowfish cipher;
    cipher.SetKey(m_key, kCipherKeySize);
    cipher.Decrypt(body.data(), body.data(), body.size());
}

void CEncryptedSendBuffer::SetCipherKey(const std::uint8_t key[kCipherKeySize]) {
    std::memcpy(m_key, key, kCipherKeySize);
}

void CEncryptedSendBuffer::EncipherBody(std::vector<std::uint8_t>& body) const {
    CBlowfish cipher;
    cipher.SetKey(m_key, kCipherKeySize);
    // The body is extended with zeros before the cipher runs, because the result is written over
    // the input and needs the full last block: 13 bytes become 16. The header's uncompressed
    // length still tells the size before padding and compression.
    body.resize(CBlowfish::GetPaddedLength(body.size()), 0);
    cipher.Encrypt(body.data(), body.data(), body.size());
}

}  // namespace qst
