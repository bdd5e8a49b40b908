#pragma once

// The lines of one text file in memory. Every line keeps its own line end, a flag word that
// the comparison, merge and views read, and a stable line id by which the merge engine and
// undo find it again after lines were inserted or removed around it. Placeholder lines
// (inserted only to align the sides of a comparison) live among the real lines but are never
// saved; a map of runs of real lines turns a row into the line number a user sees.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "difftool/engine/CusFile.h"
#include "difftool/engine/LargePages.h"
#include "difftool/engine/TextEncoding.h"

namespace qst::difftool {

class CBufferView;
class CPaddedRows;
class CUpdateContext;

// Line flag bits.
inline constexpr std::int32_t kLineFlagAdded = 0x01;  // only on this side; marker lines too
inline constexpr std::int32_t kLineFlagMergedView = 0x02;
inline constexpr std::int32_t kLineFlagDeleted = 0x04;  // shown here, belongs to the other
inline constexpr std::int32_t kLineFlagChanged = 0x08;
inline constexpr std::int32_t kLineFlagGhost = 0x10;  // placeholder: never saved or copied
inline constexpr std::int32_t kLineFlagRemovedFromResult = 0x20;
inline constexpr std::int32_t kLineFlagTakenIntoResult = 0x40;
inline constexpr std::int32_t kLineFlagTwoSided = 0x80;  // two-sided change or conflict
inline constexpr std::int32_t kLineFlagHighlighted = 0x10000;
inline constexpr std::int32_t kLineFlagDiffMarks =
    kLineFlagAdded | kLineFlagMergedView | kLineFlagDeleted | kLineFlagChanged;

// Line-end modes of a buffer.
inline constexpr std::int32_t kLineEndUndecided = -1;
inline constexpr std::int32_t kLineEndDos = 0;
inline constexpr std::int32_t kLineEndUnix = 1;
inline constexpr std::int32_t kLineEndMac = 2;
inline constexpr std::int32_t kLineEndKeep = 3;  // each line keeps its own

// View update flags of a changed line's flags alone.
inline constexpr unsigned kUpdateFlagsOnly = 0x0300;

// The characters of one line: its text followed by its line end. Lines loaded from a file
// refer to their buffer's character store, so a million lines are not a million
// allocations; changing a line, and copying it anywhere, gives it characters of its own,
// so a copy never depends on the buffer it came from.
//
// A line of ASCII characters is kept as one byte per character, as the file held it (a
// loaded line then refers to the file's bytes themselves), and any other line as UTF-16
// units followed by a NUL. Size, indexing and comparison see characters either way. The
// UTF-16 accessors (view, data, c_str) give an ASCII line UTF-16 characters of its own the
// first time they are called on it; the comparison, merge, save and text-range paths read
// the bytes through IsAscii and AsciiView, or copy them with AppendTo, so a file is never
// held twice. A view reads the lines it shows; a pass over every line does the same.
// Widening writes to the line: one buffer's lines are not read as UTF-16 from two threads
// at once, as they are not changed from two threads at once.
//
// The record is twelve bytes: the address with two tag bits (owned, ASCII) in its top
// bits, which no user-space address uses, and the size.
class CLineChars {
public:
    CLineChars() = default;
    explicit CLineChars(std::u16string_view text) { assign(text); }
    CLineChars(const CLineChars& other) { CopyFrom(other); }
    CLineChars(CLineChars&& other) noexcept
        : m_address{std::exchange(other.m_address[0], 0), std::exchange(other.m_address[1], 0)},
          m_size(std::exchange(other.m_size, 0)) {}
    CLineChars& operator=(const CLineChars& other);
    CLineChars& operator=(CLineChars&& other) noexcept {
        if (this != &other) {
            Release();
            m_address[0] = std::exchange(other.m_address[0], 0);
            m_address[1] = std::exchange(other.m_address[1], 0);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    ~CLineChars() { Release(); }

    // UTF-16 characters kept elsewhere: chars[size] must be NUL, and the storage must
    // outlive this object and everything it is moved into.
    static CLineChars Refer(const char16_t* chars, std::size_t size) {
        CLineChars referred;
        referred.Set(chars, size, false, false);
        return referred;
    }
    // ASCII characters (every byte below 0x80) kept elsewhere, one byte each, no NUL
    // needed; the storage must outlive this object and everything it is moved into.
    static CLineChars ReferAscii(const char* chars, std::size_t size) {
        CLineChars referred;
        referred.Set(chars, size, false, true);
        return referred;
    }
    // These referred characters (never owned ones) referred to once more.
    CLineChars Alias() const;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Whether the characters are kept as ASCII bytes (AsciiView), else as UTF-16 units
    // (WideView). An empty line is neither kind in particular: both views are empty.
    bool IsAscii() const { return (Address() & kAsciiTag) != 0; }
    std::string_view AsciiView() const {
        return IsAscii() ? std::string_view(static_cast<const char*>(Pointer()), m_size)
                         : std::string_view();
    }
    std::u16string_view WideView() const {
        return !IsAscii() && m_size != 0
                   ? std::u16string_view(static_cast<const char16_t*>(Pointer()), m_size)
                   : std::u16string_view();
    }
    // The address of the characters, whatever their kind (null for none).
    const void* Storage() const { return Pointer(); }
    bool Owns() const { return (Address() & kOwnedTag) != 0; }

    // Appends count characters from from on (as many as there are) to out as UTF-16,
    // without widening: for passes over many lines (copying a range of text).
    void AppendTo(std::u16string& out, std::size_t from = 0,
                  std::size_t count = std::u16string::npos) const;

    // UTF-16 access, NUL-terminated; widens ASCII characters first (see above).
    const char16_t* data() const;
    const char16_t* c_str() const { return data(); }
    std::u16string_view view() const { return {data(), m_size}; }
    operator std::u16string_view() const { return view(); }
    char16_t operator[](std::size_t i) const {
        return IsAscii() ? static_cast<char16_t>(static_cast<const char*>(Pointer())[i])
                         : static_cast<const char16_t*>(Pointer())[i];
    }

    void assign(std::u16string_view text);
    // ASCII characters of its own (every byte must be below 0x80).
    void AssignAscii(std::string_view text);
    void append(std::u16string_view text);
    // Cuts the characters to count (count not above size).
    void truncate(std::size_t count);

    friend bool operator==(const CLineChars& a, const CLineChars& b);
    friend bool operator==(const CLineChars& a, std::u16string_view b);

private:
    friend class CPaddedRows;

    // Takes over other's characters as they are, without releasing this object's own, which
    // must be none or copies taken over already; other is left as it was, a stale copy that
    // must never be released either. For moving the lines of one array within it, each
    // slot written over before anything could release it.
    void RelocateFrom(const CLineChars& other) noexcept {
        m_address[0] = other.m_address[0];
        m_address[1] = other.m_address[1];
        m_size = other.m_size;
    }
    // Lets go of the characters without releasing them: they were taken over.
    void Forget() noexcept {
        m_address[0] = 0;
        m_address[1] = 0;
        m_size = 0;
    }

    static constexpr std::uint64_t kOwnedTag = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kAsciiTag = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kTags = kOwnedTag | kAsciiTag;

    std::uint64_t Address() const {
        return static_cast<std::uint64_t>(m_address[0]) |
               (static_cast<std::uint64_t>(m_address[1]) << 32);
    }
    void SetAddress(std::uint64_t address) const {
        m_address[0] = static_cast<std::uint32_t>(address);
        m_address[1] = static_cast<std::uint32_t>(address >> 32);
    }
    const void* Pointer() const {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(Address() & ~kTags));
    }
    void Set(const void* pointer, std::size_t size, bool owned, bool ascii) const {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
        if ((address & kTags) != 0) {
            TagClash();
        }
        SetAddress(address | (owned ? kOwnedTag : 0) | (ascii ? kAsciiTag : 0));
        m_size = static_cast<std::uint32_t>(size);
    }
    [[noreturn]] static void TagClash();
    void CopyFrom(const CLineChars& other);
    void Release() const {
        if (Owns()) {
            Free();
        }
        m_address[0] = 0;
        m_address[1] = 0;
        m_size = 0;
    }
    // Deletes owned characters.
    void Free() const;
    // Owned UTF-16 characters with room for at least count characters and the NUL,
    // keeping the present ones.
    void Reserve(std::size_t count);
    // Turns ASCII characters into owned UTF-16 ones.
    void Widen() const;

    // Mutable: widening on a UTF-16 read changes how, not what, the line holds.
    mutable std::uint32_t m_address[2] = {0, 0};
    mutable std::uint32_t m_size = 0;
};

// A line's characters read as UTF-16 without widening the line: an ASCII line's characters
// are copied into this object, any other line's are referred to (valid while the line is
// not changed). For readers of one line at a time, such as a view that draws or measures
// the lines it shows: a wide copy kept in each line read would double a large file's
// memory by the time the user has scrolled through it.
class CWideChars {
public:
    CWideChars() = default;
    // The first count characters (all by default).
    explicit CWideChars(const CLineChars& chars, std::size_t count = std::u16string::npos);
    std::u16string_view View() const {
        return m_copied ? std::u16string_view(m_copy) : std::u16string_view(m_chars, m_size);
    }
    std::size_t size() const { return m_copied ? m_copy.size() : m_size; }

private:
    std::u16string m_copy;
    const char16_t* m_chars = nullptr;
    std::size_t m_size = 0;
    bool m_copied = false;
};

struct TextLine {
    // The text followed by its stored line end ("\r\n", "\r", "\n" or nothing). A NUL is an
    // ordinary character of the text.
    CLineChars chars;
    std::int32_t lineEndLength = 0;
    std::int32_t flags = 0;
    std::int32_t lineId = -1;  // -1: none yet

    std::int32_t Length() const { return static_cast<std::int32_t>(chars.size()) - lineEndLength; }
    std::int32_t FullLength() const { return static_cast<std::int32_t>(chars.size()); }
    std::u16string_view Text() const {
        return chars.view().substr(0, static_cast<std::size_t>(Length()));
    }
    std::u16string_view LineEnd() const {
        return chars.view().substr(static_cast<std::size_t>(Length()));
    }
};
// A million-line file has a million of these, in each of the four panes.
static_assert(sizeof(TextLine) == 24);

// One entry of the id sequence: ids in document order, including ids of lines that are
// gone; counted is 1 for an id registered for a real position, 0 for a reserved one.
struct LineIdEntry {
    std::int32_t id = -1;
    std::int32_t counted = 0;

    bool operator==(const LineIdEntry&) const = default;
};

// A stretch of consecutive lines none of which is a placeholder.
struct RealLineRun {
    std::int32_t firstReal = 0;   // real lines before it
    std::int32_t firstIndex = 0;  // its first row
    std::int32_t length = 0;

    bool operator==(const RealLineRun&) const = default;
};

// Difference counts of a buffer, set by the comparison and merge engine; saving a merged
// result is refused while the conflict count is not 0.
struct BufferCounts {
    std::int32_t added = 0;
    std::int32_t deleted = 0;
    std::int32_t changed = 0;
    std::int32_t merged = 0;
    std::int32_t conflict = 0;
};

// The line-end mode of a text with these line ends: the most frequent kind, ties going to
// CR LF before LF and CR, and to LF before CR; CR LF for a text without any.
int LineEndModeOf(const LineEndCounts& counts);

// Rows given to LoadFile at first; the array doubles from there.
inline constexpr int kInitialLineRoom = 500;


class CDynamicTextBuffer {
public:
    CDynamicTextBuffer();
    explicit CDynamicTextBuffer(std::string path);
    virtual ~CDynamicTextBuffer();
    CDynamicTextBuffer(const CDynamicTextBuffer&) = delete;
    CDynamicTextBuffer& operator=(const CDynamicTextBuffer&) = delete;

    // ---- Line access. A row outside the buffer throws std::out_of_range except where a
    // value is named.
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    int GetLineLength(int line) const;
    int GetFullLineLength(int line) const;
    const char16_t* GetLineChars(int line) const;
    // The stored line end, empty when the line has none.
    const char16_t* GetLineEndChars(int line) const;
    const TextLine& GetLine(int line) const;
    // Every row at once, for passes over all of them.
    std::span<const TextLine> Lines() const { return m_lines; }
    // 0 outside the buffer.
    int GetLineFlags(int line) const;
    // -1 for a negative row, the next line id at or past the end.
    int GetLineId(int line) const;
    // 1 "\n", 2 "\r", anything else "\r\n".
    static const char16_t* GetLineEndString(int mode);

    // ---- Line editing.
    // New flags = replace ? bits : bits | (old & ~mask). Returns them; 0 for a negative row
    // and the line count at or past the end, changing nothing.
    int SetLineFlags(int line, int bits, int mask, bool replace);
    // line -1: the first line with the flag. With exclusive and set, the flag is taken from
    // the first line that had it first; notify reports each changed line to the views.
    void SetLineFlag(int line, int flag, bool set, bool exclusive, bool notify);
    int FindLineWithFlags(int mask) const;
    // Replaces the stored line end; false when it already was that.
    bool SetLineEnd(int line, std::u16string_view lineEnd);
    // Appends text after the line's text (callers append only to lines without a line end)
    // and recognises a line end at the end of the result. A line without an id gets one.
    void AppendToLine(int line, std::u16string_view text);
    // Inserts a line made from text (line end recognised) at row at (-1: after the last),
    // then copies - 1 more copies after it; each gets its own new id.
    void InsertLine(std::u16string_view text, int at = -1, int copies = 1);
    // Inserts count placeholder lines before row at (-1: at the end); returns count.
    int InsertGhostLines(int at, int count);
    // Copies the source's characters, line end and flags over the line. keepId takes the
    // source's id; otherwise a line without an id gets a new one. 0 when out of range.
    int ReplaceLine(int line, const TextLine& source, bool keepId);
    void SetLineId(int line, int id);
    static void CopyLine(TextLine& dest, const TextLine& source, bool copyId);
    // Removes every line whose id is in firstId .. firstId + count - 1. The ids of removed
    // lines stay in the id sequence, no longer counted, so each still finds its former place
    // and rows inserted later are registered in document order.
    void RemoveLinesById(int firstId, int count);
    // Removes rows first .. first + count - 1, their ids kept as RemoveLinesById keeps them.
    void RemoveLines(int first, int count);
    // The row of the line with the id; for an id whose line is gone, the row after the
    // nearest earlier line of the id sequence that still exists (0 when none does).
    int FindLineOfId(int id) const;
    // FindLineOfId of each id, from one pass over the lines and at most one over the id
    // sequence, however many ids are asked for.
    std::vector<int> FindLinesOfIds(std::span<const int> ids) const;

    // A buffer filled line by line from others (a merge result) shares their character
    // stores (ShareStoresOf), so a line taken from them refers to the characters they hold
    // instead of copying them, and the stores live as long as either buffer refers to them.
    // Lines whose characters lie in no shared store (edited ones) are copied into a room of
    // this buffer's own: ReserveCharacters gives an emptied buffer (no line) room for units
    // characters; SetLineFromSource is ReplaceLine(line, source, false) with the characters
    // referred to or put into that room while it lasts.
    void ShareStoresOf(const CDynamicTextBuffer& other);
    void ReserveCharacters(std::size_t units);
    int SetLineFromSource(int line, const TextLine& source);

    // Sizes the line array: new rows are empty lines without an id; rows past the size go.
    void SetLineArraySize(int count);
    // Room for count lines and their ids, so that a buffer filled row by row is not moved as it
    // grows.
    void ReserveLines(int count);
    // For rebuilding the rows front to back instead of inserting in the middle, which moves
    // every later row each time: TakeLines hands the lines out (their characters stay
    // valid), AdoptLines takes them back in their new order. Every line taken must come back;
    // lines without an id (-1) among them are new and get ids in row order, each registered
    // as InsertLine would register it at its row.
    std::vector<TextLine> TakeLines();
    void AdoptLines(std::vector<TextLine> lines);

    // ---- The id sequence.
    int RegisterLineId(int line, int id, bool counted);
    int ReassignLineId(int line, int id);
    void AddRemovedLineIds(int line, int count);
    void UnregisterLineId(int id);
    const std::vector<LineIdEntry>& GetLineIdSequence() const { return m_idSequence; }
    int GetNextLineId() const { return m_nextLineId; }

    // ---- Text and files.
    // The text of a range; lines are joined by lineEnd.
    void GetTextRange(int startLine, int startChar, int endLine, int endChar, std::u16string& out,
                      std::u16string_view lineEnd = u"\r\n") const;
    virtual void GetText(int startLine, int startChar, int endLine, int endChar,
                         std::u16string& out, int mode) const;
    virtual void SetModified(bool modified) { m_modified = modified; }
    virtual void UpdateViews(CBufferView* view, CUpdateContext* context, unsigned flags, int line);

    // Empties the id sequence and marks the buffer ready, read-only and unmodified with the
    // line-end mode; the lines stay (callers empty them first).
    void Init(int mode);
    void ResetContent();
    // Loads the buffer's file. On failure the buffer is empty, ready and read-only, error
    // holds "Failed to load file. <path>: <reason>" and GetLastFileError the details.
    // A text-only buffer refuses a file that holds a NUL byte outside UCS-2 text (IsBinary
    // then tells so), with the error "\"<path>\" " and kTextNotText. Lines end where breaks
    // says.
    [[nodiscard]] bool LoadFile(std::string& error, LineBreaks breaks = LineBreaks::everyEnd);
    void SetTextOnly(bool textOnly) { m_textOnly = textOnly; }
    bool IsTextOnly() const { return m_textOnly; }
    // The code page LoadFile reads a file without a byte-order mark in: UTF-8 (the default,
    // falling back to Windows-1252 for a file that is not valid UTF-8) or Windows-1252.
    void SetUnmarkedCodePage(int codePage) { m_unmarkedCodePage = codePage; }
    // Writes every line that is not a placeholder, with the mode's line end or, in modes -1
    // and kLineEndKeep, its own; the buffer's last line never gets one. A buffer with a
    // line end of its own for new lines (SetNewLineEndMode) also gives that one to a line that
    // has text but no line end when text follows it: it stands on a row of its own. The file
    // at path is replaced only when everything was written.
    [[nodiscard]] bool SaveToFile(const std::string& path, std::string& error);
    [[nodiscard]] bool Save(std::string& error) { return SaveToFile(m_path, error); }
    const FileErrorInfo& GetLastFileError() const { return m_lastFileError; }

    void RebuildRealLineMap();
    int GetLastRealLine() const;
    int GetRealLineNumber(int line) const;
    const std::vector<RealLineRun>& GetRealLineMap() const { return m_realLineMap; }

    // ---- State.
    const std::string& GetPath() const { return m_path; }
    void SetPath(std::string path) { m_path = std::move(path); }
    bool IsReady() const { return m_ready; }
    bool GetReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsModified() const { return m_modified; }
    bool IsBinary() const { return m_binary; }
    TextEncoding GetEncoding() const { return m_encoding; }
    void SetEncoding(TextEncoding encoding) { m_encoding = encoding; }
    int GetCodePage() const { return m_codePage; }
    void SetCodePage(int codePage) { m_codePage = codePage; }
    int GetLineEndMode() const { return m_lineEndMode; }
    void SetLineEndMode(int mode) { m_lineEndMode = mode; }
    // The line end of the lines made here rather than read (typed lines, conflict markers):
    // the mode's, unless a buffer whose lines keep their own line ends (a merge result) was
    // given one of its own. Init, ResetContent and LoadFile take that back.
    int GetNewLineEndMode() const {
        return m_newLineEndMode != kLineEndUndecided ? m_newLineEndMode : m_lineEndMode;
    }
    void SetNewLineEndMode(int mode) { m_newLineEndMode = mode; }
    // The mode of the line end most of the lines end with (LineEndModeOf); none when no line
    // has one.
    std::optional<int> UsualLineEndMode() const;
    BufferCounts& Counts() { return m_counts; }
    const BufferCounts& Counts() const { return m_counts; }

protected:
    void CheckLine(int line) const;
    int TakeNextLineId() { return m_nextLineId++; }
    // Index in the id sequence of the n-th counted entry; the sequence size when there are
    // fewer.
    std::size_t CountedEntryIndex(int n) const;
    void RemoveFirstCountedEntry(int id);
    void NoteCounted(int id, int delta);
    bool HasCountedEntry(int id) const;
    // The counted entries of ids no live line has any more become uncounted.
    void UncountRemovedIds(std::vector<int> ids);
    void ClearLines();
    // AdoptLines for lines in the buffer's own order with new lines among them: one pass,
    // no copy of the id sequence. False, changing nothing, for any other lines.
    bool AdoptLinesInOrder(std::vector<TextLine>& lines);

    // Whether characters at this address lie in a store this buffer holds or shares.
    bool InStores(const void* address) const;

    // The character stores the lines refer to: a loaded file's bytes and its converted
    // lines, the room of SetLineFromSource, and stores shared with other buffers. Declared
    // first so that they go last.
    std::vector<std::shared_ptr<CLargeBlock>> m_stores;
    // The room of SetLineFromSource (one of the stores), and the bytes of it taken.
    CLargeBlock* m_room = nullptr;
    std::size_t m_roomUsed = 0;
    std::vector<TextLine> m_lines;
    bool m_ready = false;
    bool m_readOnly = true;
    BufferCounts m_counts;
    std::vector<LineIdEntry> m_idSequence;
    // Entries of the sequence with counted 0, and per id the number of counted entries:
    // they let the common cases (appending, registering a fresh id) skip a scan.
    std::size_t m_uncountedEntries = 0;
    std::vector<std::uint8_t> m_countedById;
    std::unordered_map<int, int> m_countedFarIds;
    std::vector<RealLineRun> m_realLineMap;
    int m_nextLineId = 0;
    std::string m_path;
    TextEncoding m_encoding = TextEncoding::Unknown;
    int m_lineEndMode = kLineEndUndecided;
    int m_newLineEndMode = kLineEndUndecided;  // undecided: the line-end mode
    // New text is saved as UTF-8 until a file says otherwise.
    int m_codePage = kCodePageUtf8;
    bool m_modified = false;
    bool m_binary = false;
    bool m_textOnly = false;
    int m_unmarkedCodePage = kCodePageUtf8;
    FileErrorInfo m_lastFileError;
};

}  // namespace qst::difftool
