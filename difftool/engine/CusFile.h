#pragma once

// The files the diff tool compares and merges are read through CCusMemFile, which holds a
// whole file in memory and hands out its lines with the line-end characters that ended
// them, and written through CCusStdioFile, which writes text in the file's encoding with or
// without a byte-order mark. Both keep the record of their last failure instead of throwing;
// callers build their own message from it.
//
// Reading takes the whole file in one read and walks the bytes, no read call per line. The
// file is not mapped: a mapped file that another program shortens kills the reader on the
// next access, while a read sees the shortening and reports it. Writing goes to a temporary
// file beside the destination that replaces it only once everything was written, so a
// failed save leaves the old file as it was.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "client/foundation/QSTException.h"
#include "difftool/engine/LargePages.h"
#include "difftool/engine/TextEncoding.h"
#include "platform/DiskFile.h"

namespace qst::difftool {

// The exception of the file store and the error texts, shared with the client library.
using CQTException = CQSTException;

// The last failure of a file object: the system operation that failed with its errno value
// and the matching client-library status, or a message of the file object's own.
struct FileErrorInfo {
    std::string operation;
    int systemError = 0;
    std::string message;
    int status = 0;  // status code of the client library; 0 while there is no failure

    bool IsSet() const { return status != 0; }
    void Clear() { *this = FileErrorInfo(); }
    // One line for the user: the message, or the system's text of the error.
    std::string Describe() const;
};

// Line ends and other notable characters met since the last reset.
struct LineEndCounts {
    std::int32_t loneCr = 0;  // "\r" not followed by "\n"
    std::int32_t loneLf = 0;
    std::int32_t crLf = 0;
    std::int32_t nulChars = 0;
    // Characters that had to be replaced; reading keeps every character, so only a
    // caller's own conversions count here.
    std::int32_t unrepresentable = 0;
};

class CCusFile {
public:
    CCusFile();
    virtual ~CCusFile();
    CCusFile(const CCusFile&) = delete;
    CCusFile& operator=(const CCusFile&) = delete;

    [[nodiscard]] virtual bool OpenForRead(const std::string& path) = 0;
    // Ends the work on the file; false when a write or its completion failed.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    const std::string& GetPath() const { return m_path; }
    // The path as given to the open.
    const std::string& GetGivenPath() const { return m_givenPath; }
    const FileErrorInfo& GetErrorInfo() const { return m_error; }

    // Looks for a byte-order mark at the start and takes its encoding; true when one was
    // found. Without one the encoding keeps its value.
    virtual bool DetectEncoding() = 0;
    TextEncoding GetEncoding() const { return m_encoding; }
    void SetEncoding(TextEncoding encoding);
    int GetCodePage() const { return m_codePage; }
    void SetCodePage(int codePage) { m_codePage = codePage; }

    // The next line and the line end that ended it ("\r\n", "\r", "\n", or empty for a last
    // line without one). False when no line is left or the text cannot be read; the error
    // record then tells which.
    [[nodiscard]] virtual bool ReadString(std::u16string& text, std::u16string& lineEnd) = 0;
    [[nodiscard]] virtual bool ReadLineText(std::u16string& text) = 0;
    // Line ends read so far; -1 while the file is not open.
    int GetLineNumber() const { return m_lineNumber; }
    virtual std::int64_t GetPosition() const = 0;
    [[nodiscard]] virtual bool WriteString(std::u16string_view text) = 0;
    const LineEndCounts& GetLineEndCounts() const { return m_counts; }

    // The size and full path of the file, through the open descriptor when one is given.
    bool QueryStatus(int descriptor = -1);
    std::uint64_t GetSize() const { return m_size; }

    void SetError(std::string operation, int systemError);
    void SetErrorText(std::string message, int status);

protected:
    // Back to the state after construction, the error record excepted.
    void ResetFields();

    bool m_statusValid = false;
    std::uint64_t m_size = 0;
    std::string m_path;
    std::string m_givenPath;
    int m_lineNumber = -1;
    FileErrorInfo m_error;
    bool m_markChecked = false;
    TextEncoding m_encoding = TextEncoding::None;
    int m_charSize = 1;
    int m_codePage = kCodePageSystemAnsi;
    LineEndCounts m_counts;
};

// Where the reader ends lines. everyEnd: at CR LF, a lone CR and a lone LF, as a comparison
// shows them. atLf: at LF (after a CR or alone) only, as diff3 reads lines, so that a CR
// inside a line (a "\r" in a script's string) stays one of its characters and a merge that
// takes the line takes it whole; a text without any LF still ends its lines at its lone CRs,
// so that a file of CR line ends is merged line by line.
enum class LineBreaks { everyEnd, atLf };

// Files of 4 GB or more are refused: line positions and lengths are 32-bit.
inline constexpr std::uint64_t kLargestTextFile = 0xFFFFFFFFull;

class CCusMemFile final : public CCusFile {
public:
    CCusMemFile() = default;
    ~CCusMemFile() override;

    bool OpenForRead(const std::string& path) override;
    bool Close() override;
    bool IsOpen() const override { return m_lineNumber >= 0; }
    bool DetectEncoding() override;
    bool ReadString(std::u16string& text, std::u16string& lineEnd) override;
    bool ReadLineText(std::u16string& text) override;
    std::int64_t GetPosition() const override { return static_cast<std::int64_t>(m_position); }
    bool WriteString(std::u16string_view text) override;

    // Whether the text after any byte-order mark is valid UTF-8; the loader reads a file
    // without a mark as UTF-8 when it is.
    bool IsTextValidUtf8() const;
    // Whether any byte of the file is NUL (seen while it was read).
    bool HasNulBytes() const { return m_nulBytes; }
    // With refuse, OpenForRead fails as soon as a piece read holds a NUL byte in a file that
    // is not UCS-2 text (HasNulBytes then tells so), before the rest is read or held.
    void SetRefuseNulBytes(bool refuse) { m_refuseNulBytes = refuse; }
    // Where the reads end lines (everyEnd unless set); set before the first read.
    void SetLineBreaks(LineBreaks breaks) { m_lineBreaks = breaks; }

    // A line of ASCII characters among the file's bytes: where it starts, its length (its
    // line end included) and its line end's length.
    struct AsciiLine {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t lineEndLength;
    };
    // Receives the lines of ReadAllLines in order, each with its line end. Lines of ASCII
    // characters come in runs, as the file's own bytes (valid while the file's data is: see
    // ReleaseData); any other line comes alone, as UTF-16 units in the wide store followed
    // by a NUL. An empty line is an ASCII line of length 0. False stops the read.
    class ILineSink {
    public:
        virtual bool OnAsciiLines(const char* bytes, std::span<const AsciiLine> lines) = 0;
        virtual bool OnWideLine(const char16_t* chars, std::size_t length,
                                std::size_t lineEndLength) = 0;
        // Every line handed out so far is void: the text is read again from its start.
        virtual void OnRestart() = 0;

    protected:
        ~ILineSink() = default;
    };
    // Reads every line of a file of bytes (no UCS-2 mark) at once, as ReadString would hand
    // them out one by one. Lines of ASCII characters are not converted at all; the others
    // are converted into wideStore, which is allocated when the first one comes (with room
    // for GetTextSize() + GetLineCountBound() units). Without a mark the text is read as
    // UTF-8 and, when it turns out not to be valid UTF-8, read again in the 8-bit code page:
    // the code page is then set accordingly and the lines are handed out again after
    // OnRestart. Counts line ends like ReadString, not NUL characters. False when the text
    // cannot be read (the error record tells why) or the sink stopped.
    bool ReadAllLines(CLargeBlock& wideStore, ILineSink& sink);
    // Bytes of text after any byte-order mark.
    std::size_t GetTextSize() const;
    // At least the number of lines ReadString will hand out: the CR and LF bytes plus one.
    std::size_t GetLineCountBound() const;
    // Hands the file's bytes over (the lines of ReadAllLines refer to them); the file is
    // closed afterwards.
    CLargeBlock ReleaseData();

private:
    // One pass of ReadAllLines in the code page; invalid tells that a UTF-8 pass met bytes
    // that are not UTF-8.
    bool DecodeAllLines(int codePage, CLargeBlock& wideStore, ILineSink& sink, bool& invalid);
    // Converts the line from start to stop and its line end into the wide store and hands
    // it to the sink.
    bool DecodeWideLine(bool utf8, std::size_t start, std::size_t stop, std::size_t endLength,
                        CLargeBlock& wideStore, std::size_t& wideUsed, ILineSink& sink,
                        bool& invalid);
    // Counts the CR and LF bytes, unless the read counted them.
    void ScanText() const;
    bool ReadUnits(std::u16string& text, std::u16string& lineEnd);
    bool ReadBytes(std::u16string& text, std::u16string& lineEnd);
    // Takes the line end at the read position (the "\r" or "\n" byte just found).
    void TakeLineEnd(bool crFollowedByLf, char16_t first, std::u16string& lineEnd);
    // Whether a CR not followed by LF ends a line in this file (see LineBreaks).
    bool LoneCrEndsLine() const;

    const std::uint8_t* Bytes() const { return static_cast<const std::uint8_t*>(m_data.Data()); }

    CLargeBlock m_data;
    std::size_t m_textStart = 0;
    std::size_t m_position = 0;
    // Where the next LF byte is (the text size when there is none), kept between lines so
    // that a file of CR line ends is not searched to its end for every line.
    std::size_t m_nextLf = static_cast<std::size_t>(-1);
    // What ScanText found; valid while m_scanned.
    mutable bool m_scanned = false;
    mutable std::size_t m_lineEndBytes = 0;
    bool m_nulBytes = false;
    bool m_refuseNulBytes = false;
    LineBreaks m_lineBreaks = LineBreaks::everyEnd;
    // LoneCrEndsLine, decided at the first read.
    mutable int m_loneCrEnds = -1;
};

// Why a text-only reader refused a file, after its quoted path.
inline constexpr char kTextNotText[] =
    "is not a text file (it holds binary content); Seamwright compares and merges text files "
    "only.";

// Whether the file reads as binary content: its first block (what a reader reads at once)
// holds a NUL byte and does not start with a UCS-2 byte-order mark. An errno value when the
// file cannot be read (EISDIR for a folder).
int ReadsAsBinary(const std::string& path, bool& binary);

class CCusStdioFile final : public CCusFile {
public:
    CCusStdioFile() = default;
    ~CCusStdioFile() override;

    bool OpenForRead(const std::string& path) override;
    // Commits a file opened for writing (false, and the old file left as it was, when a
    // write failed) or closes one opened for reading.
    bool Close() override;
    bool IsOpen() const override { return m_reading || m_writing; }
    bool DetectEncoding() override;
    bool ReadString(std::u16string& text, std::u16string& lineEnd) override;
    bool ReadLineText(std::u16string& text) override;
    std::int64_t GetPosition() const override;
    bool WriteString(std::u16string_view text) override;

    // Creates or replaces the file (the file a symbolic link names, when the path is one);
    // nothing reaches the path before Close.
    [[nodiscard]] bool OpenForWrite(const std::string& path);
    [[nodiscard]] bool OpenForWriteUtf8(const std::string& path);
    // WriteString for ASCII characters (every byte below 0x80), given as bytes.
    [[nodiscard]] bool WriteAscii(std::string_view text);
    // Writes the mark of the encoding; returns its length (0 for None).
    std::size_t WriteEncodingMark();
    // Drops everything written; the path keeps its old content.
    void Abort();

private:
    [[nodiscard]] bool WriteBytes(const void* data, std::size_t count);
    [[nodiscard]] bool FlushPending();

    platform::CDiskFile m_reader;
    platform::CAtomicFileWriter m_writer;
    bool m_reading = false;
    bool m_writing = false;
    bool m_writeFailed = false;
    std::uint64_t m_markLength = 0;
    std::uint64_t m_written = 0;
    std::string m_pending;
};

}  // namespace qst::difftool
