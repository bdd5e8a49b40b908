/*
 * Reads text files into memory and hands out their lines, and writes text through a buffer to an
 * output that is committed only by a successful close. The memory reader is opened first, then its
 * encoding mark is detected, since the text starts after that mark; then lines are taken either
 * all at once through a sink or one by one. Both ways add to the same line and line-end counters.
 * The stdio class writes, and when reading yields a file's status and mark but no lines. Failures
 * are kept in one error record that outlives the resetting of the other fields.
 */
#include "difftool/engine/CusFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "client/foundation/FileErrors.h"
#include "client/foundation/StatusCodes.h"
#include "difftool/engine/CodePage1252.h"

namespace qst::difftool {
namespace {

// Bytes gathered before one write call.
constexpr std::size_t kWriteChunk = 65536;
// A UCS-2 unit is two bytes.
constexpr std::size_t kUnitSize = 2;
// Says that m_nextLf has not been searched yet. As a number it lies past every offset, so
// ReadBytes has to test for it separately before comparing positions.
constexpr std::size_t kUnknownPosition = static_cast<std::size_t>(-1);

// Makes the path absolute and removes "." and ".." by text alone: "a/../b" becomes "b" under the
// current directory, without following links. If the current directory cannot be had, the path is
// returned as given.
std::string FullPathOf(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

std::string UnsupportedCodePageText(int codePage) {
    return "The code page " + std::to_string(codePage) + " is not supported";
}

// Bytes read at once, about what a cache holds.
constexpr std::uint64_t kReadPiece = 256 * 1024;
// ASCII lines handed to a sink at once.
constexpr std::size_t kLineBatch = 256;
// Bytes looked at together when searching for line ends, and in one step of the search.
constexpr std::ptrdiff_t kScanBlock = 16;
// Has to stay a multiple of kScanBlock and at most 64, because DecodeAllLines keeps one bit per
// byte of a span in a 64-bit mask.
constexpr std::size_t kScanSpan = 64;

// Of the sixteen bytes at p, one bit each: the line-end bytes (CR, LF) and the bytes above
// 0x7F.
struct ByteMasks {
    // Bit k stands for the byte at p + k, so the lowest set bit is the earliest byte.
    std::uint32_t ends;
    std::uint32_t high;
};

// Sixteen bytes have to be readable at p; no alignment is needed. Both branches return the same
// masks.
ByteMasks MasksOf(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lf = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
    const __m128i cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
    // The mask takes the top bit of each byte. A compare result is all ones or zero, and the top
    // bit of the raw bytes is exactly the test for values above 0x7F.
    return {static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(lf, cr))),
            static_cast<std::uint32_t>(_mm_movemask_epi8(bytes))};
#else
    ByteMasks masks{0, 0};
    for (int k = 0; k < kScanBlock; ++k) {
        masks.ends |= static_cast<std::uint32_t>(p[k] == '\n' || p[k] == '\r') << k;
        masks.high |= static_cast<std::uint32_t>(p[k] >> 7) << k;
    }
    return masks;
#endif
}

// The CR and LF bytes among length bytes at p.
std::size_t CountLineEndBytes(const std::uint8_t* p, std::size_t length) {
    const std::uint8_t* const end = p + length;
    std::size_t lineEnds = 0;
#if defined(__SSE2__)
    // Per byte lane, minus one for every CR or LF, summed up before a lane can overflow.
    constexpr std::ptrdiff_t kLaneLimit = 255 * kScanBlock;
    // Each block adds at most one to a lane, because a byte cannot be both CR and LF. So 255
    // blocks, 4080 bytes, fit a lane of eight bits before the sums have to be taken out.
    while (end - p >= kScanBlock) {
        // Rounded down to whole blocks: with 50 bytes left, 48 are counted here and the last 2 by
        // the plain loop below.
        const std::uint8_t* const stop =
            p + std::min(kLaneLimit, (end - p) / kScanBlock * kScanBlock);
        __m128i counts = _mm_setzero_si128();
        for (; p < stop; p += kScanBlock) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // A match compares to 0xFF, which is minus one, so subtracting it adds one to the
            // lane.
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
        }
        // Adds up the eight lanes of each half. The two sums stand in 16-bit words 0 and 4; each
        // is at most 8 * 255 = 2040.
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        lineEnds += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                    static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; p < end; ++p) {
        lineEnds += *p == '\n' || *p == '\r' ? 1 : 0;
    }
    return lineEnds;
}

// Jumps from one NUL to the next with memchr, so text without any costs a single search.
int CountNuls(const std::uint8_t* p, std::size_t length) {
    int count = 0;
    const std::uint8_t* end = p + length;
    while (p < end) {
        const void* found = std::memchr(p, 0, static_cast<std::size_t>(end - p));
        if (found == nullptr) {
            break;
        }
        ++count;
        p = static_cast<const std::uint8_t*>(found) + 1;
    }
    return count;
}

}  // namespace

// A text set by SetErrorText wins; otherwise the system's wording of the error number is used.
std::string FileErrorInfo::Describe() const {
    if (!message.empty()) {
        return message;
    }
    return FormatSystemErrorText(systemError);
}

// ---- CCusFile ----------------------------------------------------------------------------

CCusFile::CCusFile() = default;
CCusFile::~CCusFile() = default;

// Keeps m_charSize in step with the encoding: two bytes for the UCS-2 forms, one for the rest.
void CCusFile::SetEncoding(TextEncoding encoding) {
    m_encoding = encoding;
    m_charSize =
        encoding == TextEncoding::Ucs2Le || encoding == TextEncoding::Ucs2Be ? kUnitSize : 1;
}

// Takes the size from an open descriptor, or opens the given path itself when descriptor is
// negative. It clears the previous error first, and m_statusValid becomes true only when every
// step succeeded.
bool CCusFile::QueryStatus(int descriptor) {
    m_error.Clear();
    m_statusValid = false;
    m_path = FullPathOf(m_givenPath);
    int fd = descriptor;
    if (fd < 0) {
        fd = open(m_givenPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            SetError("open", errno);
            return false;
        }
    }
    struct stat info {};
    const int result = fstat(fd, &info);
    // errno is saved before close, which may change it.
    const int error = result == 0 ? 0 : errno;
    // Closes only what was opened here; a descriptor passed in remains the caller's.
    if (fd != descriptor) {
        close(fd);
    }
    if (error != 0) {
        SetError("fstat", error);
        return false;
    }
    // A directory can be opened for reading without an error, so it has to be refused here.
    if (S_ISDIR(info.st_mode)) {
        SetError("open", EISDIR);
        return false;
    }
    m_size = static_cast<std::uint64_t>(info.st_size);
    m_statusValid = true;
    return true;
}

void CCusFile::SetError(std::string operation, int systemError) {
    m_error.operation = std::move(operation);
    m_error.systemError = systemError;
    m_error.message.clear();
    // An error number that maps to success is still recorded as a general error, so a failure
    // never carries a success status.
    const int status = MapWin32ErrorToFileError(systemError);
    m_error.status = status == kStatusSuccess ? kStatusGeneralError : status;
}

// Clears the operation and the system error, so a caller that wants an operation named has to set
// it afterwards, as OpenForRead does for a short read.
void CCusFile::SetErrorText(std::string message, int status) {
    m_error.operation.clear();
    m_error.systemError = 0;
    m_error.message = std::move(message);
    m_error.status = status;
}

// Does not touch m_error: failure paths call this after recording their cause, and Close must
// leave the cause of a failed save readable.
void CCusFile::ResetFields() {
    m_statusValid = false;
    m_size = 0;
    m_lineNumber = -1;
    m_markChecked = false;
    m_encoding = TextEncoding::None;
    m_charSize = 1;
    m_codePage = kCodePageSystemAnsi;
    m_counts = LineEndCounts();
}

// Returns 0 or an errno value; binary has a meaning only with 0. Just the first 256 KB are judged,
// so a NUL further on is not noticed here, while CCusMemFile::OpenForRead looks at every piece.
int ReadsAsBinary(const std::string& path, bool& binary) {
    binary = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    int error = fstat(fd, &info) == 0 ? 0 : errno;
    if (error == 0 && S_ISDIR(info.st_mode)) {
        error = EISDIR;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kReadPiece));
    std::size_t got = 0;
    // A read may return less than asked or be interrupted by a signal, so it is repeated until the
    // block is full or the file ends.
    while (error == 0 && got < block.size()) {
        const ssize_t count = read(fd, block.data() + got, block.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = errno;
        } else if (count == 0) {
            break;
        } else {
            got += static_cast<std::size_t>(count);
        }
    }
    close(fd);
    if (error != 0) {
        return error;
    }
    // Cuts off the unread rest of the block. It is filled with zeros, which would otherwise make
    // every file shorter than the block look binary.
    block.resize(got);
    std::size_t markLength = 0;
    const TextEncoding mark = DetectEncodingMark(block, markLength);
    // In UCS-2 every ASCII character has a zero byte, so a file with such a mark is not judged by
    // its NULs.
    binary = mark != TextEncoding::Ucs2Le && mark != TextEncoding::Ucs2Be &&
             std::memchr(block.data(), 0, block.size()) != nullptr;
    return 0;
}

// ---- CCusMemFile -------------------------------------------------------------------------

CCusMemFile::~CCusMemFile() {
    Close();
}

// Gives up any file held before, even when the new one then fails to open. On success the whole
// file is in m_data, the descriptor is closed and reading stands at byte 0, mark included, until
// DetectEncoding moves it.
bool CCusMemFile::OpenForRead(const std::string& path) {
    Close();
    m_error.Clear();
    m_givenPath = path;
    m_path = path;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError("open", errno);
        return false;
    }
    // Cleanup for every failure after the open. The cause has to be recorded first; it survives,
    // because ResetFields keeps m_error.
    auto fail = [&] {
        close(fd);
        m_data.Free();
        ResetFields();
        return false;
    };
    if (!QueryStatus(fd)) {
        return fail();
    }
    if (m_size > kLargestTextFile) {
        SetErrorText("CCusMemFile cannot handle files over 4 gigabytes", kStatusGeneralError);
        return fail();
    }
    const std::uint64_t size = m_size;
    // The length taken above is what the file holds; one that ends early was shortened
    // while it was read, and its text cannot be trusted.
    // Read in pieces, each searched for line-end bytes while the cache still holds it:
    // their count bounds the lines (GetLineCountBound), and the mark at the start holds
    // none.
    std::uint64_t done = 0;
    std::size_t lineEndBytes = 0;
    bool nulBytes = false;
    bool ucs2 = false;
    // Reads at most want bytes and takes them into the running totals; it may return with fewer,
    // so both callers loop on done. False means that the error is already set.
    const auto readPiece = [&](std::uint8_t* piece, std::uint64_t want) {
        for (;;) {
            const ssize_t got = read(fd, piece, want);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                SetError("read", errno);
                return false;
            }
            if (got == 0) {
                SetErrorText(GetInternalErrorText(kStatusEndOfFile), kStatusEndOfFile);
                // Set after SetErrorText, which clears the operation.
                m_error.operation = "read";
                return false;
            }
            done += static_cast<std::uint64_t>(got);
            lineEndBytes += CountLineEndBytes(piece, static_cast<std::size_t>(got));
            nulBytes = nulBytes || std::memchr(piece, 0, static_cast<std::size_t>(got)) != nullptr;
            return true;
        }
    };
    // Depends on ucs2, so it may be asked only after the mark was looked at: before that, a UCS-2
    // file would be refused for its zero bytes.
    const auto refused = [&] {
        if (!m_refuseNulBytes || !nulBytes || ucs2) {
            return false;
        }
        // Stays set through the failure path, which does not reset it, so that this refusal can be
        // told from other errors. The next Close clears it.
        m_nulBytes = true;
        SetErrorText(kTextNotText, kStatusGeneralError);
        return true;
    };
    // The first piece is read before the whole file is given room: binary content is
    // refused from it without holding the rest.
    std::vector<std::uint8_t> first(static_cast<std::size_t>(std::min(size, kReadPiece)));
    while (done < first.size()) {
        if (!readPiece(first.data() + done, first.size() - done)) {
            return fail();
        }
    }
    std::size_t markLength = 0;
    const TextEncoding mark = DetectEncodingMark(first, markLength);
    ucs2 = mark == TextEncoding::Ucs2Le || mark == TextEncoding::Ucs2Be;
    if (refused()) {
        return fail();
    }
    try {
        m_data.Allocate(static_cast<std::size_t>(size), true);
    } catch (const std::bad_alloc&) {
        SetErrorText(kTextOutOfMemory, kStatusOutOfMemory);
        return fail();
    }
    // An empty file leaves the vector without storage, and memcpy may not be given a null pointer
    // even for zero bytes.
    if (!first.empty()) {
        std::memcpy(m_data.Data(), first.data(), first.size());
    }
    // Swapping with an empty vector gives the memory back; clear would keep it allocated.
    std::vector<std::uint8_t>().swap(first);
    // With full reads, a file of 600 KB comes as 256 KB above, then 256 KB and 88 KB here.
    while (done < size) {
        auto* const piece = static_cast<std::uint8_t*>(m_data.Data()) + done;
        if (!readPiece(piece, std::min<std::uint64_t>(size - done, kReadPiece))) {
            return fail();
        }
        if (refused()) {
            return fail();
        }
    }
    close(fd);
    m_size = size;
    m_textStart = 0;
    m_position = 0;
    m_nextLf = kUnknownPosition;
    m_lineEndBytes = lineEndBytes;
    // The line-end bytes were counted while reading, so ScanText need not go over the text again.
    m_scanned = true;
    m_nulBytes = nulBytes;
    m_lineNumber = 0;
    return true;
}

bool CCusMemFile::Close() {
    m_data.Free();
    m_scanned = false;
    m_loneCrEnds = -1;
    m_nulBytes = false;
    m_textStart = 0;
    m_position = 0;
    ResetFields();
    return true;
}

// Looks for a mark and puts the start of the text behind it, which also moves reading back to the
// first line. False means no file or no mark; without a mark an encoding set earlier is kept.
bool CCusMemFile::DetectEncoding() {
    if (!IsOpen()) {
        return false;
    }
    m_charSize = 1;
    std::size_t markLength = 0;
    const TextEncoding found =
        DetectEncodingMark({Bytes(), static_cast<std::size_t>(m_size)}, markLength);
    if (found != TextEncoding::None) {
        SetEncoding(found);
    }
    m_textStart = markLength;
    m_position = m_textStart;
    m_markChecked = true;
    // The cached answer depends on the encoding and on where the text starts, and both may have
    // just changed.
    m_loneCrEnds = -1;
    return found != TextEncoding::None;
}

// The mark is left out of the check, so only the text itself decides.
bool CCusMemFile::IsTextValidUtf8() const {
    if (!IsOpen()) {
        return false;
    }
    return IsValidUtf8({Bytes() + m_textStart, GetTextSize()});
}

// Unless every end counts, a lone CR ends a line only in text that holds no LF at all: "a\rb" is
// two lines, but in "a\rb\n" the CR is a character of the one line. The search is done once and
// kept in m_loneCrEnds, where -1 means not yet known.
bool CCusMemFile::LoneCrEndsLine() const {
    if (m_lineBreaks == LineBreaks::everyEnd) {
        return true;
    }
    if (m_loneCrEnds < 0) {
        const std::uint8_t* text = Bytes() + m_textStart;
        const std::size_t size = GetTextSize();
        bool lf = false;
        if (m_encoding == TextEncoding::Ucs2Le || m_encoding == TextEncoding::Ucs2Be) {
            // A byte 0x0A may be half of another unit.
            const std::size_t low = m_encoding == TextEncoding::Ucs2Le ? 0 : 1;
            // Compares whole units: U+0A41 has a byte 0x0A but is no line end, so the other byte
            // has to be zero too.
            for (std::size_t at = 0; at + kUnitSize <= size && !lf; at += kUnitSize) {
                lf = text[at + low] == '\n' && text[at + 1 - low] == 0;
            }
        } else {
            lf = size > 0 && std::memchr(text, '\n', size) != nullptr;
        }
        m_loneCrEnds = lf ? 0 : 1;
    }
    return m_loneCrEnds == 1;
}

std::size_t CCusMemFile::GetTextSize() const {
    return IsOpen() ? static_cast<std::size_t>(m_size) - m_textStart : 0;
}

void CCusMemFile::ScanText() const {
    if (!m_scanned) {
        m_lineEndBytes = CountLineEndBytes(Bytes() + m_textStart, GetTextSize());
        m_scanned = true;
    }
}

// An upper bound, not the count: "a\r\nb" has two line-end bytes and gives 3 for its two lines.
// DecodeWideLine sizes its store by it, so it must never be too low.
std::size_t CCusMemFile::GetLineCountBound() const {
    if (!IsOpen()) {
        return 1;
    }
    ScanText();
    return m_lineEndBytes + 1;
}

// Hands the file's bytes to the caller and leaves this object closed. They have to be moved out
// first, as Close frees whatever m_data still holds.
CLargeBlock CCusMemFile::ReleaseData() {
    CLargeBlock data = std::move(m_data);
    Close();
    return data;
}

// Passes the whole text to the sink, from its start wherever m_position stands. UCS-2 is turned
// away without an error being set; such files are read with ReadString.
bool CCusMemFile::ReadAllLines(CLargeBlock& wideStore, ILineSink& sink) {
    if (!IsOpen() || m_encoding == TextEncoding::Ucs2Le || m_encoding == TextEncoding::Ucs2Be) {
        return false;
    }
    // Only an encoding set to UTF-8 is binding. Where UTF-8 comes merely from the code page, a bad
    // sequence leads to a second pass instead of an error.
    const bool guessed = m_encoding != TextEncoding::Utf8;
    const int codePage =
        m_encoding == TextEncoding::Utf8 || (guessed && m_codePage == kCodePageUtf8)
            ? kCodePageUtf8
            : ResolveCodePage(m_codePage);
    if (codePage != kCodePageUtf8 && codePage != kCodePageWindows1252) {
        SetErrorText(UnsupportedCodePageText(m_codePage), kStatusGeneralError);
        return false;
    }
    bool invalid = false;
    if (DecodeAllLines(codePage, wideStore, sink, invalid)) {
        return true;
    }
    // False without invalid means that the sink stopped or memory ran out. Neither would be helped
    // by another code page.
    if (!invalid || !guessed) {
        if (invalid) {
            SetError("ReadString", EILSEQ);
        }
        return false;
    }
    // Not UTF-8 after all: the same bytes in the 8-bit code page, which reads any byte.
    m_codePage = kCodePageWindows1252;
    // The first pass has already stored its counts up to the bad line; they have to go, or those
    // lines would be counted twice.
    m_counts = LineEndCounts();
    m_lineNumber = 0;
    m_position = m_textStart;
    m_nextLf = kUnknownPosition;
    // The sink has to drop the lines it got from the first pass. The second pass fills wideStore
    // from its beginning again and overwrites their text.
    sink.OnRestart();
    return DecodeAllLines(kCodePageWindows1252, wideStore, sink, invalid);
}

// Converts the line from start to stop into wideStore, appends its line end and a NUL, and passes
// it to the sink. The store is allocated once, at the first line that needs it, and never grows,
// so pointers to earlier lines stay good throughout a pass.
bool CCusMemFile::DecodeWideLine(bool utf8, std::size_t start, std::size_t stop,
                                 std::size_t endLength, CLargeBlock& wideStore,
                                 std::size_t& wideUsed, ILineSink& sink, bool& invalid) {
    const std::uint8_t* data = Bytes();
    const std::size_t length = stop - start + endLength;
    const std::size_t room = wideStore.Size() / sizeof(char16_t);
    if (wideStore.Data() == nullptr || wideUsed + length + 1 > room) {
        // Never more units than bytes, and a NUL per line: the room below always
        // suffices, so a store too small is one that could not be had.
        if (wideStore.Data() != nullptr) {
            SetErrorText(kTextOutOfMemory, kStatusOutOfMemory);
            return false;
        }
        try {
            // Four UTF-8 bytes become two units and shorter sequences one, so units never exceed
            // bytes. For "é\n", 3 bytes and a bound of 2 lines give room for 5 units; the line
            // uses 3 with its NUL.
            wideStore.Allocate((GetTextSize() + GetLineCountBound()) * sizeof(char16_t));
        } catch (const std::bad_alloc&) {
            SetErrorText(kTextOutOfMemory, kStatusOutOfMemory);
            return false;
        }
    }
    char16_t* const first = static_cast<char16_t*>(wideStore.Data()) + wideUsed;
    char16_t* out = first;
    const std::uint8_t* p = data + start;
    const std::uint8_t* const end = data + stop;
    if (utf8) {
        while (p < end) {
            if (*p < 0x80) {
                *out++ = *p++;
                continue;
            }
            const std::size_t decoded =
                DecodeUtf8Sequence(p, static_cast<std::size_t>(end - p), out);
            if (decoded == 0) {
                // Tells ReadAllLines that the bytes are at fault, not the sink or memory. The sink
                // never sees the broken line.
                invalid = true;
                return false;
            }
            p += decoded;
        }
    } else {
        for (; p < end; ++p) {
            *out++ = Windows1252ToUnicode(*p);
        }
    }
    for (std::size_t k = 0; k < endLength; ++k) {
        *out++ = static_cast<char16_t>(data[stop + k]);
    }
    *out = 0;
    // Steps over the NUL as well, while the length given to the sink counts the line end but not
    // the NUL.
    wideUsed += static_cast<std::size_t>(out - first) + 1;
    return sink.OnWideLine(first, static_cast<std::size_t>(out - first), endLength);
}

// The line ends are found in blocks of sixteen bytes, together with the bytes above 0x7F that
// tell which lines need converting: a line without any is handed out as the file's bytes.
// CR and LF never occur inside a UTF-8 sequence or a code-page character, so a line is
// found on the bytes before anything is decoded.
bool CCusMemFile::DecodeAllLines(int codePage, CLargeBlock& wideStore, ILineSink& sink,
                                 bool& invalid) {
    invalid = false;
    const std::uint8_t* data = Bytes();
    const auto size = static_cast<std::size_t>(m_size);
    const bool utf8 = codePage == kCodePageUtf8;
    const bool loneCrEnds = LoneCrEndsLine();
    std::size_t wideUsed = 0;
    std::size_t lineStart = m_textStart;
    bool high = false;  // the line begun at lineStart holds a byte above 0x7F
    // Counted here and stored once at the end.
    LineEndCounts counts;
    int lineEnds = 0;
    // Every way out goes through here, so the members are right after a stopped pass too.
    const auto store = [&](bool result) {
        m_counts.crLf += counts.crLf;
        m_counts.loneCr += counts.loneCr;
        m_counts.loneLf += counts.loneLf;
        m_lineNumber += lineEnds;
        return result;
    };
    // ASCII lines go to the sink in runs, not one call each.
    AsciiLine batch[kLineBatch];
    std::size_t batched = 0;
    // An empty batch succeeds without calling the sink. False from the sink ends the pass.
    const auto flush = [&] {
        const bool go = batched == 0 ||
                        sink.OnAsciiLines(reinterpret_cast<const char*>(data), {batch, batched});
        batched = 0;
        return go;
    };

    // The line from lineStart to stop, then its line end of endLength bytes.
    const auto emit = [&](std::size_t stop, std::size_t endLength) {
        // The last line comes with endLength 0 and stop at the end of the data, where data[stop]
        // must not be read.
        if (endLength == 2) {
            ++counts.crLf;
        } else if (endLength == 1) {
            ++(data[stop] == '\r' ? counts.loneCr : counts.loneLf);
        }
        lineEnds += endLength > 0 ? 1 : 0;
        if (!high) {
            if (batched == kLineBatch && !flush()) {
                return false;
            }
            // Offsets count from the first byte of the file, mark included. They are narrowed to
            // 32 bits, so this relies on the size limit checked in OpenForRead.
            batch[batched++] = AsciiLine{static_cast<std::uint32_t>(lineStart),
                                         static_cast<std::uint32_t>(stop - lineStart + endLength),
                                         static_cast<std::uint32_t>(endLength)};
            return true;
        }
        high = false;
        // The waiting ASCII lines go out first; otherwise the sink would get this line ahead of
        // earlier ones.
        return flush() &&
               DecodeWideLine(utf8, lineStart, stop, endLength, wideStore, wideUsed, sink, invalid);
    };
    const auto lineEndAt = [&](std::size_t stop) -> std::size_t {
        return data[stop] == '\r' && stop + 1 < size && data[stop + 1] == '\n' ? 2 : 1;
    };
    // A CR that ends no line here is a character of the line.
    const auto endsNoLine = [&](std::size_t stop, std::size_t endLength) {
        return !loneCrEnds && endLength == 1 && data[stop] == '\r';
    };

    // Sixty-four bytes at a time: about two lines of source text.
    std::size_t pos = lineStart;
    while (pos < size && size - pos >= kScanSpan) {
        // Every span starts at or after the line being read: a CR LF across two spans
        // moves the next one past its LF.
        std::uint64_t ends = 0;
        std::uint64_t highBytes = 0;
        for (std::size_t block = 0; block < kScanSpan / kScanBlock; ++block) {
            const ByteMasks masks = MasksOf(data + pos + block * kScanBlock);
            ends |= std::uint64_t{masks.ends} << (block * kScanBlock);
            highBytes |= std::uint64_t{masks.high} << (block * kScanBlock);
        }
        while (ends != 0) {
            // The lowest set bit is the next line end in file order.
            const auto k = static_cast<unsigned>(std::countr_zero(ends));
            const std::size_t stop = pos + k;
            const std::size_t endLength = lineEndAt(stop);
            if (endsNoLine(stop, endLength)) {
                // Clears just this bit: the CR stays in the line and the search goes on behind it.
                ends &= ends - 1;
                continue;
            }
            // Looks only at the bytes before the line end. For "é\n" at the start of a span, bits
            // 0 and 1 are high and k is 2, so the mask 0b11 finds them and the line is converted.
            if ((highBytes & ((std::uint64_t{1} << k) - 1)) != 0) {
                high = true;
            }
            if (!emit(stop, endLength)) {
                return store(false);
            }
            lineStart = stop + endLength;
            const std::size_t consumed = lineStart - pos;
            // A CR in byte 63 with its LF in the next span gives 65 here, and a line end in byte
            // 63 alone gives 64. Shifting a 64-bit value that far is undefined, so the span is
            // left first.
            if (consumed >= kScanSpan) {
                ends = 0;
                highBytes = 0;
                break;
            }
            const std::uint64_t keep = ~std::uint64_t{0} << consumed;
            // Drops the bits of the finished line, including the LF of a CR LF, which would
            // otherwise end a second, empty line.
            ends &= keep;
            highBytes &= keep;
        }
        // What is left belongs to a line that goes on in the next span, so the flag has to be
        // carried over.
        if (highBytes != 0) {
            high = true;
        }
        pos = std::max(pos + kScanSpan, lineStart);
    }
    // The last bytes, fewer than a span, are taken one by one, since a full span would read past
    // the data.
    for (pos = std::max(pos, lineStart); pos < size; ++pos) {
        const std::uint8_t c = data[pos];
        if ((c == '\n' || c == '\r') && !endsNoLine(pos, lineEndAt(pos))) {
            const std::size_t endLength = lineEndAt(pos);
            if (!emit(pos, endLength)) {
                return store(false);
            }
            lineStart = pos + endLength;
            // The loop's own step then lands on lineStart.
            pos = lineStart - 1;
        } else if (c >= 0x80) {
            high = true;
        }
    }
    if (lineStart >= size) {
        // After a final line end, and in an empty file: one empty line.
        high = false;
        return store(emit(size, 0) && flush());
    }
    // The text ends without a line end, so the rest is the last line.
    if (!emit(size, 0) || !flush()) {
        return store(false);
    }
    m_position = size;
    return store(true);
}

// The line end is dropped, so a caller cannot tell whether the last line had one.
bool CCusMemFile::ReadLineText(std::u16string& text) {
    std::u16string lineEnd;
    return ReadString(text, lineEnd);
}

bool CCusMemFile::WriteString(std::u16string_view) {
    return false;
}

// Returns one line and its end separately. Unlike ReadAllLines it gives no empty line after a
// final line end: "a\n" is one line, then false. False also stands for a failed conversion.
bool CCusMemFile::ReadString(std::u16string& text, std::u16string& lineEnd) {
    text.clear();
    lineEnd.clear();
    if (!IsOpen() || m_position >= m_size) {
        return false;
    }
    if (m_encoding == TextEncoding::Ucs2Le || m_encoding == TextEncoding::Ucs2Be) {
        return ReadUnits(text, lineEnd);
    }
    return ReadBytes(text, lineEnd);
}

// Counts one line end and advances m_lineNumber, which thus holds the number of ends passed. The
// caller moves the position itself.
void CCusMemFile::TakeLineEnd(bool crFollowedByLf, char16_t first, std::u16string& lineEnd) {
    lineEnd.push_back(first);
    if (crFollowedByLf) {
        lineEnd.push_back(u'\n');
        ++m_counts.crLf;
    } else if (first == u'\r') {
        ++m_counts.loneCr;
    } else {
        ++m_counts.loneLf;
    }
    ++m_lineNumber;
}

bool CCusMemFile::ReadUnits(std::u16string& text, std::u16string& lineEnd) {
    // A trailing half unit would be lost on saving; such a file is refused whole.
    if ((m_size - m_textStart) % kUnitSize != 0) {
        SetError("ReadString", EILSEQ);
        return false;
    }
    const bool bigEndian = m_encoding == TextEncoding::Ucs2Be;
    const std::uint8_t* data = Bytes();
    auto unitAt = [&](std::size_t at) {
        const unsigned first = data[at];
        const unsigned second = data[at + 1];
        // The bytes 0D 00 give U+000D in little-endian order; big-endian files hold it as 00 0D.
        return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    const bool loneCrEnds = LoneCrEndsLine();
    std::size_t at = m_position;
    while (at + kUnitSize <= m_size) {
        const char16_t c = unitAt(at);
        at += kUnitSize;
        // The second unit is looked at only if it lies whole within the file.
        const bool crLf = c == u'\r' && at + kUnitSize <= m_size && unitAt(at) == u'\n';
        if (c == u'\n' || crLf || (c == u'\r' && loneCrEnds)) {
            if (crLf) {
                at += kUnitSize;
            }
            TakeLineEnd(crLf, c, lineEnd);
            break;
        }
        if (c == 0) {
            ++m_counts.nulChars;
        }
        text.push_back(c);
    }
    m_position = at;
    return true;
}

// Finds the end of the line on the raw bytes, then decodes only the text before it. m_position
// moves only on success, so a line that fails to decode fails again on the next call.
bool CCusMemFile::ReadBytes(std::u16string& text, std::u16string& lineEnd) {
    const std::uint8_t* data = Bytes();
    const std::uint8_t* start = data + m_position;
    const std::size_t remaining = static_cast<std::size_t>(m_size) - m_position;
    // CR and LF never occur inside a UTF-8 sequence or a code-page character, so the line
    // end is found on the bytes before anything is decoded.
    if (m_nextLf == kUnknownPosition || m_nextLf < m_position) {
        const void* lf = std::memchr(start, '\n', remaining);
        // When no LF is left, the file size is remembered instead. Without that, a file with CR
        // ends would be searched to its end again for every line.
        m_nextLf = lf != nullptr
                       ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - data)
                       : static_cast<std::size_t>(m_size);
    }
    const std::size_t beforeLf = m_nextLf - m_position;
    const std::uint8_t* stop = start + beforeLf;
    if (LoneCrEndsLine()) {
        // Searching only up to the LF is enough, and it finds the CR of a CR LF as well; which of
        // the two it is gets decided below.
        if (const void* cr = std::memchr(start, '\r', beforeLf); cr != nullptr) {
            stop = static_cast<const std::uint8_t*>(cr);
        }
    } else if (beforeLf > 0 && m_nextLf < m_size && stop[-1] == '\r') {
        --stop;  // the CR of a CR LF
    }
    const std::size_t length = static_cast<std::size_t>(stop - start);
    m_counts.nulChars += CountNuls(start, length);

    const int codePage =
        m_encoding == TextEncoding::Utf8 ? kCodePageUtf8 : ResolveCodePage(m_codePage);
    if (codePage == kCodePageUtf8) {
        if (!AppendUtf8AsUtf16({start, length}, text)) {
            // The caller gets no part of a line that failed.
            text.clear();
            SetError("ReadString", EILSEQ);
            return false;
        }
    } else if (codePage == kCodePageWindows1252) {
        AppendWindows1252AsUtf16({start, length}, text);
    } else {
        SetErrorText(UnsupportedCodePageText(m_codePage), kStatusGeneralError);
        return false;
    }

    // For "ab\r\ncd" the length is 2, so at points to the CR; the LF behind it makes the end two
    // bytes and the next line starts at 4. At the end of the file there is no line end to take.
    std::size_t at = m_position + length;
    if (at < m_size) {
        const auto c = static_cast<char16_t>(data[at]);
        const bool crLf = c == u'\r' && at + 1 < m_size && data[at + 1] == '\n';
        at += crLf ? 2 : 1;
        TakeLineEnd(crLf, c, lineEnd);
    }
    m_position = at;
    return true;
}

// ---- CCusStdioFile -----------------------------------------------------------------------

CCusStdioFile::~CCusStdioFile() {
    // A file never closed is never committed: an interrupted save changes nothing.
    Abort();
    // A file only read has nothing to lose at its close.
    static_cast<void>(m_reader.Close());
}

// Close commits an output that is still open; to discard it, Abort has to be called before this.
bool CCusStdioFile::OpenForRead(const std::string& path) {
    Close();
    m_error.Clear();
    m_givenPath = path;
    m_path = path;
    if (const int error = m_reader.Open(path, platform::Access::read, false, false); error != 0) {
        SetError("open", error);
        return false;
    }
    if (!QueryStatus(m_reader.Descriptor())) {
        // The failure already reported is the one that counts.
        static_cast<void>(m_reader.Close());
        ResetFields();
        return false;
    }
    if (m_size > kLargestTextFile) {
        static_cast<void>(m_reader.Close());
        ResetFields();
        SetErrorText("CCusStdioFile cannot handle files over 4 gigabytes", kStatusGeneralError);
        return false;
    }
    m_reading = true;
    m_lineNumber = 0;
    return true;
}

// Reads the first bytes and then places the reader behind the mark, or back at 0 without one.
// False can mean no mark or a failure; m_markChecked is set only when every step worked.
bool CCusStdioFile::DetectEncoding() {
    if (!m_reading) {
        return false;
    }
    std::uint8_t start[3] = {};
    std::size_t got = 0;
    std::int64_t position = 0;
    if (const int error = m_reader.Seek(0, SEEK_SET, position); error != 0) {
        SetError("lseek", error);
        return false;
    }
    if (const int error = m_reader.Read(start, sizeof start, got); error != 0) {
        SetError("read", error);
        return false;
    }
    std::size_t markLength = 0;
    // Only the bytes really read are judged, as a file may be shorter than three.
    const TextEncoding found = DetectEncodingMark({start, got}, markLength);
    if (found != TextEncoding::None) {
        SetEncoding(found);
    }
    m_markLength = markLength;
    if (const int error = m_reader.Seek(static_cast<std::int64_t>(markLength), SEEK_SET, position);
        error != 0) {
        SetError("lseek", error);
        return false;
    }
    m_markChecked = true;
    return found != TextEncoding::None;
}

// Lines are not read through this class; the outputs are just emptied.
bool CCusStdioFile::ReadString(std::u16string& text, std::u16string& lineEnd) {
    text.clear();
    lineEnd.clear();
    return false;
}

bool CCusStdioFile::ReadLineText(std::u16string& text) {
    text.clear();
    return false;
}

// While writing, the bytes still in the buffer count too. When reading, -1 means that the position
// could not be had.
std::int64_t CCusStdioFile::GetPosition() const {
    if (m_writing) {
        return static_cast<std::int64_t>(m_written + m_pending.size());
    }
    std::int64_t position = 0;
    return m_reader.GetPosition(position) == 0 ? position : -1;
}

// Starts a new output; the target changes only when Close commits. Close resets the encoding and
// code page, so they have to be set after this call and before the first text, as OpenForWriteUtf8
// does.
bool CCusStdioFile::OpenForWrite(const std::string& path) {
    Close();
    m_error.Clear();
    m_givenPath = path;
    m_path = FullPathOf(path);
    // A path that is a symbolic link is written through: the link stays a link.
    if (const int error = m_writer.BeginThroughLinks(path); error != 0) {
        SetError("open", error);
        return false;
    }
    m_writing = true;
    m_writeFailed = false;
    m_written = 0;
    m_markLength = 0;
    m_pending.clear();
    m_lineNumber = 0;
    return true;
}

bool CCusStdioFile::OpenForWriteUtf8(const std::string& path) {
    if (!OpenForWrite(path)) {
        return false;
    }
    SetEncoding(TextEncoding::Utf8);
    return true;
}

// Appends the mark wherever the output stands, so it has to come before any text. Zero means a
// failed write or an encoding without a mark.
std::size_t CCusStdioFile::WriteEncodingMark() {
    const auto mark = GetEncodingMark(m_encoding);
    if (!WriteBytes(mark.data(), mark.size())) {
        return 0;
    }
    m_markLength = mark.size();
    return mark.size();
}

// Converts the text to the file's encoding and adds it to the buffer as it is, so line ends have
// to be part of the text. Characters the encoding cannot hold do not fail the write; they are
// counted in m_counts.unrepresentable.
bool CCusStdioFile::WriteString(std::u16string_view text) {
    if (!m_writing || m_writeFailed) {
        return false;
    }
    const std::size_t before = m_pending.size();
    switch (m_encoding) {
        case TextEncoding::Ucs2Le:
        case TextEncoding::Ucs2Be: {
            const bool bigEndian = m_encoding == TextEncoding::Ucs2Be;
            m_pending.resize(before + text.size() * kUnitSize);
            char* out = m_pending.data() + before;
            for (char16_t c : text) {
                // U+20AC is written as 20 AC in big-endian order and as AC 20 in little-endian
                // order.
                const auto high = static_cast<char>(c >> 8);
                const auto low = static_cast<char>(c & 0xFF);
                *out++ = bigEndian ? high : low;
                *out++ = bigEndian ? low : high;
            }
            break;
        }
        case TextEncoding::Utf8:
            m_counts.unrepresentable +=
                static_cast<std::int32_t>(AppendUtf16AsUtf8(text, m_pending));
            break;
        default:
            switch (ResolveCodePage(m_codePage)) {
                case kCodePageUtf8:
                    m_counts.unrepresentable +=
                        static_cast<std::int32_t>(AppendUtf16AsUtf8(text, m_pending));
                    break;
                case kCodePageWindows1252:
                    m_counts.unrepresentable +=
                        static_cast<std::int32_t>(AppendUtf16AsWindows1252(text, m_pending));
                    break;
                default:
                    SetErrorText(UnsupportedCodePageText(m_codePage), kStatusGeneralError);
                    // Makes the failure lasting: later writes are refused and Close discards the
                    // output instead of committing a file with a gap.
                    m_writeFailed = true;
                    return false;
            }
    }
    return m_pending.size() < kWriteChunk || FlushPending();
}

// A shortcut past the conversion. The text has to be pure ASCII: bytes above 0x7F are not checked
// and would come out wrong.
bool CCusStdioFile::WriteAscii(std::string_view text) {
    if (!m_writing || m_writeFailed) {
        return false;
    }
    switch (m_encoding) {
        case TextEncoding::Ucs2Le:
        case TextEncoding::Ucs2Be: {
            const bool bigEndian = m_encoding == TextEncoding::Ucs2Be;
            const std::size_t before = m_pending.size();
            m_pending.resize(before + text.size() * kUnitSize);
            char* out = m_pending.data() + before;
            for (const char c : text) {
                *out++ = bigEndian ? '\0' : c;
                *out++ = bigEndian ? c : '\0';
            }
            break;
        }
        case TextEncoding::Utf8:
            m_pending.append(text);
            break;
        default:
            // ASCII is the same bytes in both code pages.
            if (const int codePage = ResolveCodePage(m_codePage);
                codePage != kCodePageUtf8 && codePage != kCodePageWindows1252) {
                SetErrorText(UnsupportedCodePageText(m_codePage), kStatusGeneralError);
                m_writeFailed = true;
                return false;
            }
            m_pending.append(text);
    }
    return m_pending.size() < kWriteChunk || FlushPending();
}

// Adds bytes without converting them. True may only mean that they are in the buffer; a write
// error can show up in a later call or at Close.
bool CCusStdioFile::WriteBytes(const void* data, std::size_t count) {
    if (!m_writing || m_writeFailed) {
        return false;
    }
    m_pending.append(static_cast<const char*>(data), count);
    return m_pending.size() < kWriteChunk || FlushPending();
}

// On failure the buffer and m_written stay as they were, and m_writeFailed blocks every later
// write.
bool CCusStdioFile::FlushPending() {
    if (m_pending.empty()) {
        return true;
    }
    if (const int error = m_writer.File().Write(m_pending.data(), m_pending.size()); error != 0) {
        SetError("write", error);
        m_writeFailed = true;
        return false;
    }
    m_written += m_pending.size();
    m_pending.clear();
    return true;
}

// Ends writing or reading; for an output this is the step that makes it real, so its result has to
// be checked. False means that a write or the commit failed, with the cause left in m_error.
bool CCusStdioFile::Close() {
    bool ok = true;
    if (m_writing) {
        if (!m_writeFailed) {
            // A failure sets m_writeFailed, read next.
            static_cast<void>(FlushPending());
        }
        if (m_writeFailed) {
            // Part of the text is missing, so the output is dropped.
            m_writer.Abort();
            ok = false;
        } else if (const int error = m_writer.Commit(); error != 0) {
            SetError("rename", error);
            ok = false;
        }
        m_writing = false;
    }
    if (m_reading) {
        // A file only read has nothing to lose at its close.
        static_cast<void>(m_reader.Close());
        m_reading = false;
    }
    m_pending.clear();
    // clear keeps the capacity, which may be a whole write chunk or more; this asks for it to be
    // given back.
    m_pending.shrink_to_fit();
    m_written = 0;
    m_markLength = 0;
    ResetFields();
    return ok;
}

// Drops an output that was not closed; without one it does nothing, so the destructor can call it
// after Close as well.
void CCusStdioFile::Abort() {
    if (m_writing) {
        m_writer.Abort();
        m_writing = false;
        m_pending.clear();
    }
}

}  // namespace qst::difftool
