#include "difftool/engine/DynamicTextBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "client/foundation/StatusCodes.h"

namespace qst::difftool {
namespace {

// Owned characters are allocated in steps of this many.
constexpr std::uint32_t kCharStep = 16;

// Ids up to this far beyond those in use still count as dense.
constexpr std::size_t kDenseIdSlack = 4096;

constexpr std::size_t kMostLines = std::numeric_limits<std::int32_t>::max() - 1;
constexpr char kTextTooManyLines[] =
    "The file has more lines, or a longer line, than the program can hold";

// Length of the line end at the end of chars after `appended` characters were added.
std::int32_t RecogniseLineEnd(std::u16string_view chars, std::size_t appended,
                              std::int32_t previous) {
    const std::size_t size = chars.size();
    if (appended > 1 && size >= 2 && chars[size - 2] == u'\r' && chars[size - 1] == u'\n') {
        return 2;
    }
    if (appended > 0 && size >= 1 && IsLineEndChar(chars[size - 1])) {
        return 1;
    }
    return previous;
}

TextLine MakeLine(std::u16string_view text, std::int32_t id) {
    TextLine line;
    line.chars.assign(text);
    line.lineEndLength = RecogniseLineEnd(text, text.size(), 0);
    line.lineId = id;
    return line;
}

}  // namespace

// ---- CLineChars -------------------------------------------------------------------------

static_assert(sizeof(void*) == 8, "line characters keep their tags in a 64-bit address");

CLineChars& CLineChars::operator=(const CLineChars& other) {
    if (this != &other) {
        // other may be referred characters of this very line's store: copy first.
        CLineChars copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void CLineChars::TagClash() {
    throw std::logic_error("an address with its top bits set");
}

CLineChars CLineChars::Alias() const {
    if (Owns()) {
        throw std::logic_error("owned characters have one owner");
    }
    CLineChars alias;
    alias.SetAddress(Address());
    alias.m_size = m_size;
    return alias;
}

void CLineChars::Free() const {
    if (IsAscii()) {
        delete[] static_cast<const char*>(Pointer());
    } else {
        delete[] static_cast<const char16_t*>(Pointer());
    }
}

void CLineChars::CopyFrom(const CLineChars& other) {
    if (other.IsAscii()) {
        AssignAscii(other.AsciiView());
    } else {
        assign(other.WideView());
    }
}

const char16_t* CLineChars::data() const {
    if (IsAscii()) {
        Widen();
    }
    const void* pointer = Pointer();
    return pointer != nullptr ? static_cast<const char16_t*>(pointer) : u"";
}

void CLineChars::Widen() const {
    const std::string_view ascii = AsciiView();
    auto* chars = new char16_t[(ascii.size() + kCharStep) / kCharStep * kCharStep];
    std::copy(ascii.begin(), ascii.end(), chars);
    chars[ascii.size()] = 0;
    Release();
    Set(chars, ascii.size(), true, false);
}

CWideChars::CWideChars(const CLineChars& chars, std::size_t count) {
    count = std::min(count, chars.size());
    if (chars.IsAscii()) {
        m_copied = true;
        chars.AppendTo(m_copy, 0, count);
    } else {
        m_chars = chars.WideView().data();
        m_size = count;
    }
}

void CLineChars::Reserve(std::size_t count) {
    // Owned UTF-16 characters are allocated in whole steps, so the room of an allocation
    // follows from its size.
    const auto room = [](std::size_t size) { return (size + kCharStep) / kCharStep * kCharStep; };
    if (Owns() && !IsAscii() && count < room(m_size)) {
        return;
    }
    if (count >= 0xFFFFFFF0u) {
        throw std::length_error("line too long");
    }
    const std::size_t size = m_size;
    auto* chars = new char16_t[room(count)];
    for (std::size_t i = 0; i < size; ++i) {
        chars[i] = (*this)[i];
    }
    chars[size] = 0;
    Release();
    Set(chars, size, true, false);
}

void CLineChars::assign(std::u16string_view text) {
    // The text may lie in these characters: copy it before anything is released.
    CLineChars fresh;
    if (!text.empty()) {
        fresh.Reserve(text.size());
        auto* chars = const_cast<char16_t*>(static_cast<const char16_t*>(fresh.Pointer()));
        std::copy(text.begin(), text.end(), chars);
        chars[text.size()] = 0;
        fresh.m_size = static_cast<std::uint32_t>(text.size());
    }
    *this = std::move(fresh);
}

void CLineChars::AssignAscii(std::string_view text) {
    CLineChars fresh;
    if (!text.empty()) {
        if (text.size() >= 0xFFFFFFF0u) {
            throw std::length_error("line too long");
        }
        auto* chars = new char[text.size()];
        std::copy(text.begin(), text.end(), chars);
        fresh.Set(chars, text.size(), true, true);
    }
    *this = std::move(fresh);
}

void CLineChars::append(std::u16string_view text) {
    if (text.empty()) {
        return;
    }
    const std::u16string copy(text);  // the text may lie in these characters
    Reserve(m_size + copy.size());
    auto* chars = const_cast<char16_t*>(static_cast<const char16_t*>(Pointer()));
    std::copy(copy.begin(), copy.end(), chars + m_size);
    m_size += static_cast<std::uint32_t>(copy.size());
    chars[m_size] = 0;
}

void CLineChars::truncate(std::size_t count) {
    if (count >= m_size) {
        return;
    }
    if (count == 0) {
        Release();
        return;
    }
    Reserve(m_size);
    auto* chars = const_cast<char16_t*>(static_cast<const char16_t*>(Pointer()));
    m_size = static_cast<std::uint32_t>(count);
    chars[m_size] = 0;
}

void CLineChars::AppendTo(std::u16string& out, std::size_t from, std::size_t count) const {
    from = std::min(from, size());
    count = std::min(count, size() - from);
    if (IsAscii()) {
        const std::string_view ascii = AsciiView().substr(from, count);
        out.append(ascii.begin(), ascii.end());
    } else {
        out.append(WideView().substr(from, count));
    }
}

bool operator==(const CLineChars& a, const CLineChars& b) {
    if (a.size() != b.size()) {
        return false;
    }
    if (a.IsAscii() == b.IsAscii() || a.empty()) {
        return a.size() == 0 ||
               std::memcmp(a.Pointer(), b.Pointer(), a.size() * (a.IsAscii() ? 1 : 2)) == 0;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

bool operator==(const CLineChars& a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

CDynamicTextBuffer::CDynamicTextBuffer() = default;

CDynamicTextBuffer::CDynamicTextBuffer(std::string path)
    : m_path(std::move(path)), m_encoding(TextEncoding::None) {}

CDynamicTextBuffer::~CDynamicTextBuffer() = default;

// ---- Line access --------------------------------------------------------------------------

void CDynamicTextBuffer::CheckLine(int line) const {
    if (line < 0 || line >= GetLineCount()) {
        throw std::out_of_range("line " + std::to_string(line) + " is outside the buffer");
    }
}

const TextLine& CDynamicTextBuffer::GetLine(int line) const {
    CheckLine(line);
    return m_lines[static_cast<std::size_t>(line)];
}

int CDynamicTextBuffer::GetLineLength(int line) const {
    return GetLine(line).Length();
}

int CDynamicTextBuffer::GetFullLineLength(int line) const {
    return GetLine(line).FullLength();
}

const char16_t* CDynamicTextBuffer::GetLineChars(int line) const {
    return GetLine(line).chars.c_str();
}

const char16_t* CDynamicTextBuffer::GetLineEndChars(int line) const {
    const TextLine& entry = GetLine(line);
    return entry.chars.c_str() + entry.Length();
}

int CDynamicTextBuffer::GetLineFlags(int line) const {
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    return m_lines[static_cast<std::size_t>(line)].flags;
}

int CDynamicTextBuffer::GetLineId(int line) const {
    if (line < 0) {
        return -1;
    }
    if (line >= GetLineCount()) {
        return m_nextLineId;
    }
    return m_lines[static_cast<std::size_t>(line)].lineId;
}

const char16_t* CDynamicTextBuffer::GetLineEndString(int mode) {
    switch (mode) {
        case kLineEndUnix:
            return u"\n";
        case kLineEndMac:
            return u"\r";
        default:
            return u"\r\n";
    }
}

// ---- Line editing -------------------------------------------------------------------------

int CDynamicTextBuffer::SetLineFlags(int line, int bits, int mask, bool replace) {
    if (line < 0) {
        return 0;
    }
    if (line >= GetLineCount()) {
        return GetLineCount();
    }
    TextLine& entry = m_lines[static_cast<std::size_t>(line)];
    entry.flags = replace ? bits : bits | (entry.flags & ~mask);
    return entry.flags;
}

void CDynamicTextBuffer::SetLineFlag(int line, int flag, bool set, bool exclusive, bool notify) {
    if (line == -1) {
        line = FindLineWithFlags(flag);
        if (line < 0) {
            return;
        }
        exclusive = false;
    }
    CheckLine(line);
    TextLine& entry = m_lines[static_cast<std::size_t>(line)];
    const int newFlags = set ? (flag != 0 ? entry.flags | flag : 0) : entry.flags & ~flag;
    if (newFlags == entry.flags) {
        return;
    }
    if (exclusive && set) {
        const int previous = FindLineWithFlags(flag);
        if (previous >= 0) {
            m_lines[static_cast<std::size_t>(previous)].flags &= ~flag;
            if (notify) {
                UpdateViews(nullptr, nullptr, kUpdateFlagsOnly, previous);
            }
        }
    }
    entry.flags = newFlags;
    if (notify) {
        UpdateViews(nullptr, nullptr, kUpdateFlagsOnly, line);
    }
}

int CDynamicTextBuffer::FindLineWithFlags(int mask) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if ((m_lines[i].flags & mask) != 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CDynamicTextBuffer::SetLineEnd(int line, std::u16string_view lineEnd) {
    CheckLine(line);
    TextLine& entry = m_lines[static_cast<std::size_t>(line)];
    if (entry.LineEnd() == lineEnd) {
        return false;
    }
    entry.chars.truncate(static_cast<std::size_t>(entry.Length()));
    entry.chars.append(lineEnd);
    entry.lineEndLength = static_cast<std::int32_t>(lineEnd.size());
    return true;
}

void CDynamicTextBuffer::AppendToLine(int line, std::u16string_view text) {
    CheckLine(line);
    if (text.empty()) {
        return;
    }
    TextLine& entry = m_lines[static_cast<std::size_t>(line)];
    entry.chars.append(text);
    entry.lineEndLength = RecogniseLineEnd(entry.chars, text.size(), entry.lineEndLength);
    if (entry.lineId == -1) {
        entry.lineId = TakeNextLineId();
        RegisterLineId(line, entry.lineId, true);
    }
}

void CDynamicTextBuffer::InsertLine(std::u16string_view text, int at, int copies) {
    if (at < 0 || at > GetLineCount()) {
        at = GetLineCount();
    }
    copies = std::max(copies, 1);
    TextLine model = MakeLine(text, -1);
    m_lines.insert(m_lines.begin() + at, static_cast<std::size_t>(copies), model);
    for (int i = 0; i < copies; ++i) {
        TextLine& entry = m_lines[static_cast<std::size_t>(at + i)];
        entry.lineId = TakeNextLineId();
        RegisterLineId(at + i, entry.lineId, true);
    }
}

int CDynamicTextBuffer::InsertGhostLines(int at, int count) {
    if (count < 1) {
        return count;
    }
    if (at < 0 || at > GetLineCount()) {
        at = GetLineCount();
    }
    TextLine ghost;
    ghost.flags = kLineFlagGhost;
    m_lines.insert(m_lines.begin() + at, static_cast<std::size_t>(count), ghost);
    for (int i = 0; i < count; ++i) {
        TextLine& entry = m_lines[static_cast<std::size_t>(at + i)];
        entry.lineId = TakeNextLineId();
        RegisterLineId(at + i, entry.lineId, true);
    }
    return count;
}

int CDynamicTextBuffer::ReplaceLine(int line, const TextLine& source, bool keepId) {
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    TextLine& entry = m_lines[static_cast<std::size_t>(line)];
    CopyLine(entry, source, false);
    if (keepId) {
        entry.lineId = source.lineId;
        ReassignLineId(line, source.lineId);
    } else if (entry.lineId == -1) {
        entry.lineId = TakeNextLineId();
        RegisterLineId(line, entry.lineId, true);
    }
    return 1;
}

void CDynamicTextBuffer::ShareStoresOf(const CDynamicTextBuffer& other) {
    if (&other == this) {
        return;
    }
    for (const std::shared_ptr<CLargeBlock>& store : other.m_stores) {
        if (std::find(m_stores.begin(), m_stores.end(), store) == m_stores.end()) {
            m_stores.push_back(store);
        }
    }
}

bool CDynamicTextBuffer::InStores(const void* address) const {
    const auto* byte = static_cast<const std::uint8_t*>(address);
    for (const std::shared_ptr<CLargeBlock>& store : m_stores) {
        const auto* first = static_cast<const std::uint8_t*>(store->Data());
        if (first != nullptr && byte >= first && byte < first + store->Size()) {
            return true;
        }
    }
    return false;
}

void CDynamicTextBuffer::ReserveCharacters(std::size_t units) {
    if (!m_lines.empty()) {
        throw std::logic_error("characters are reserved for an emptied buffer only");
    }
    if (m_room != nullptr) {
        std::erase_if(m_stores, [&](const std::shared_ptr<CLargeBlock>& store) {
            return store.get() == m_room;
        });
        m_room = nullptr;
    }
    m_roomUsed = 0;
    try {
        auto room = std::make_shared<CLargeBlock>();
        room->Allocate(units * sizeof(char16_t));
        m_room = room.get();
        m_stores.push_back(std::move(room));
    } catch (const std::bad_alloc&) {
        // Without the room every line gets characters of its own, as ReplaceLine gives.
    }
}

int CDynamicTextBuffer::SetLineFromSource(int line, const TextLine& source) {
    if (line < 0 || line >= GetLineCount()) {
        return 0;
    }
    const CLineChars& chars = source.chars;
    const std::size_t size = chars.size();
    CLineChars placed;
    if (size != 0 && !chars.Owns() && InStores(chars.Storage())) {
        placed = chars.Alias();
    } else if (size != 0 && m_room != nullptr) {
        // ASCII characters take a byte each; UTF-16 ones start on an even byte and end
        // with a NUL.
        auto* room = static_cast<std::uint8_t*>(m_room->Data());
        if (chars.IsAscii() && m_roomUsed + size <= m_room->Size()) {
            const std::string_view ascii = chars.AsciiView();
            std::copy(ascii.begin(), ascii.end(), room + m_roomUsed);
            placed = CLineChars::ReferAscii(reinterpret_cast<const char*>(room + m_roomUsed), size);
            m_roomUsed += size;
        } else if (!chars.IsAscii()) {
            const std::size_t at = (m_roomUsed + 1) / 2 * 2;
            if (at + (size + 1) * sizeof(char16_t) <= m_room->Size()) {
                auto* units = reinterpret_cast<char16_t*>(room + at);
                const std::u16string_view wide = chars.WideView();
                std::copy(wide.begin(), wide.end(), units);
                units[size] = 0;
                placed = CLineChars::Refer(units, size);
                m_roomUsed = at + (size + 1) * sizeof(char16_t);
            }
        }
    }
    if (size != 0 && placed.empty()) {
        return ReplaceLine(line, source, false);
    }
    TextLine& entry = m_lines[static_cast<std::size_t>(line)];
    entry.chars = std::move(placed);
    entry.lineEndLength = source.lineEndLength;
    entry.flags = source.flags;
    if (entry.lineId == -1) {
        entry.lineId = TakeNextLineId();
        RegisterLineId(line, entry.lineId, true);
    }
    return 1;
}

void CDynamicTextBuffer::SetLineId(int line, int id) {
    if (line < 0 || line >= GetLineCount()) {
        return;
    }
    m_lines[static_cast<std::size_t>(line)].lineId = id;
    ReassignLineId(line, id);
}

void CDynamicTextBuffer::CopyLine(TextLine& dest, const TextLine& source, bool copyId) {
    dest.chars = source.chars;
    dest.lineEndLength = source.lineEndLength;
    dest.flags = source.flags;
    if (copyId) {
        dest.lineId = source.lineId;
    }
}

void CDynamicTextBuffer::RemoveLinesById(int firstId, int count) {
    if (count < 1) {
        return;
    }
    const auto inRange = [&](const TextLine& line) {
        return line.lineId >= firstId &&
               static_cast<std::int64_t>(line.lineId) - firstId < static_cast<std::int64_t>(count);
    };
    std::vector<int> removed;
    for (const TextLine& line : m_lines) {
        if (inRange(line)) {
            removed.push_back(line.lineId);
        }
    }
    m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(), inRange), m_lines.end());
    UncountRemovedIds(std::move(removed));
}

void CDynamicTextBuffer::RemoveLines(int first, int count) {
    if (count < 1) {
        return;
    }
    CheckLine(first);
    CheckLine(first + count - 1);
    std::vector<int> removed;
    for (int i = first; i < first + count; ++i) {
        removed.push_back(m_lines[static_cast<std::size_t>(i)].lineId);
    }
    m_lines.erase(m_lines.begin() + first, m_lines.begin() + first + count);
    UncountRemovedIds(std::move(removed));
}

void CDynamicTextBuffer::UncountRemovedIds(std::vector<int> ids) {
    // A counted entry stands for a live row: rows are registered before the n-th counted
    // entry, so an entry left counted for a removed line would put later rows out of order.
    std::erase_if(ids, [&](int id) { return !HasCountedEntry(id); });
    if (ids.empty()) {
        return;
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // An id that a remaining line still carries keeps its entry.
    for (const TextLine& line : m_lines) {
        const auto found = std::lower_bound(ids.begin(), ids.end(), line.lineId);
        if (found != ids.end() && *found == line.lineId) {
            ids.erase(found);
        }
    }
    for (LineIdEntry& entry : m_idSequence) {
        if (entry.counted != 0 && std::binary_search(ids.begin(), ids.end(), entry.id)) {
            entry.counted = 0;
            ++m_uncountedEntries;
            NoteCounted(entry.id, -1);
        }
    }
}

int CDynamicTextBuffer::FindLineOfId(int id) const {
    return FindLinesOfIds({&id, 1}).front();
}

std::vector<int> CDynamicTextBuffer::FindLinesOfIds(std::span<const int> ids) const {
    // One pass finds the row of every live id: in an array when the ids are the buffer's
    // own dense ones, in a hash map when a caller set ids far beyond them.
    int highest = -1;
    for (const TextLine& line : m_lines) {
        highest = std::max(highest, line.lineId);
    }
    const bool dense =
        static_cast<std::size_t>(highest) < m_lines.size() * 2 + kDenseIdSlack || highest < 0;
    std::vector<int> rowOfId;
    std::unordered_map<int, int> rowOfFarId;
    if (dense) {
        rowOfId.assign(static_cast<std::size_t>(highest + 1), -1);
    }
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const int lineId = m_lines[i].lineId;
        if (lineId < 0) {
            continue;
        }
        if (dense) {
            rowOfId[static_cast<std::size_t>(lineId)] = static_cast<int>(i);
        } else {
            rowOfFarId.emplace(lineId, static_cast<int>(i));
        }
    }
    const auto rowOf = [&](int lineId) {
        if (lineId < 0 || lineId > highest) {
            return -1;
        }
        if (dense) {
            return rowOfId[static_cast<std::size_t>(lineId)];
        }
        const auto found = rowOfFarId.find(lineId);
        return found != rowOfFarId.end() ? found->second : -1;
    };
    // A gone id (or one the sequence lacks, which finds 0) stands after the nearest earlier
    // entry of the sequence whose line still exists.
    std::vector<int> rows(ids.size(), 0);
    std::unordered_map<int, std::vector<std::size_t>> gone;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const int row = rowOf(ids[i]); row >= 0) {
            rows[i] = row;
        } else {
            gone[ids[i]].push_back(i);
        }
    }
    int lastLiveRow = -1;
    for (auto entry = m_idSequence.begin(); !gone.empty() && entry != m_idSequence.end(); ++entry) {
        if (const auto found = gone.find(entry->id); found != gone.end()) {
            for (const std::size_t i : found->second) {
                rows[i] = lastLiveRow + 1;
            }
            gone.erase(found);
        }
        if (const int row = rowOf(entry->id); row >= 0) {
            lastLiveRow = row;
        }
    }
    return rows;
}

void CDynamicTextBuffer::SetLineArraySize(int count) {
    m_lines.resize(static_cast<std::size_t>(std::max(count, 0)));
}

void CDynamicTextBuffer::ReserveLines(int count) {
    m_lines.reserve(static_cast<std::size_t>(std::max(count, 0)));
    m_idSequence.reserve(static_cast<std::size_t>(std::max(count, 0)));
}

std::vector<TextLine> CDynamicTextBuffer::TakeLines() {
    std::vector<TextLine> lines = std::move(m_lines);
    m_lines.clear();
    return lines;
}

bool CDynamicTextBuffer::AdoptLinesInOrder(std::vector<TextLine>& lines) {
    // The case of padding: the buffer's lines in their order with new lines (without an id)
    // among them, and an id sequence of counted entries only, one per line in row order. A
    // new line is registered right before the entry of the line after it, so the sequence
    // becomes the ids in row order, written over the old one.
    if (m_uncountedEntries != 0 || lines.size() < m_idSequence.size()) {
        return false;
    }
    std::size_t old = 0;
    for (const TextLine& line : lines) {
        if (line.lineId < 0) {
            continue;
        }
        if (old == m_idSequence.size() || m_idSequence[old].id != line.lineId) {
            return false;
        }
        // An id that two entries carry (set twice by a caller) takes the general path.
        const auto index = static_cast<std::size_t>(line.lineId);
        if (index < m_countedById.size()
                ? m_countedById[index] != 1
                : m_countedFarIds.find(line.lineId) == m_countedFarIds.end() ||
                      m_countedFarIds.at(line.lineId) != 1) {
            return false;
        }
        ++old;
    }
    if (old != m_idSequence.size()) {
        return false;
    }
    m_idSequence.resize(lines.size());
    for (std::size_t row = 0; row < lines.size(); ++row) {
        TextLine& line = lines[row];
        if (line.lineId < 0) {
            line.lineId = TakeNextLineId();
            NoteCounted(line.lineId, 1);
        }
        m_idSequence[row] = LineIdEntry{line.lineId, 1};
    }
    m_lines = std::move(lines);
    return true;
}

void CDynamicTextBuffer::AdoptLines(std::vector<TextLine> lines) {
    if (AdoptLinesInOrder(lines)) {
        return;
    }
    // Where each id's counted entry stands now: in an array for the buffer's own dense ids,
    // in a map for ids a caller set far beyond them.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> entryOfId(static_cast<std::size_t>(m_nextLineId), kNone);
    std::unordered_map<int, std::size_t> entryOfFarId;
    for (std::size_t i = 0; i < m_idSequence.size(); ++i) {
        const LineIdEntry& entry = m_idSequence[i];
        if (entry.counted == 0 || entry.id < 0) {
            continue;
        }
        if (entry.id < m_nextLineId) {
            std::size_t& slot = entryOfId[static_cast<std::size_t>(entry.id)];
            slot = std::min(slot, i);
        } else {
            entryOfFarId.emplace(entry.id, i);
        }
    }
    const auto entryOf = [&](int id) {
        if (id < 0) {
            return kNone;
        }
        if (id < static_cast<int>(entryOfId.size())) {
            return entryOfId[static_cast<std::size_t>(id)];
        }
        const auto found = entryOfFarId.find(id);
        return found != entryOfFarId.end() ? found->second : kNone;
    };

    // One merge of the rows with the present sequence. A new line's entry goes right before
    // the entry of the next old line, after the entries (gone or reserved ids) in between:
    // where registering it before the counted entry of its row would put it.
    std::vector<LineIdEntry> sequence;
    sequence.reserve(m_idSequence.size() + lines.size());
    std::vector<int> waiting;
    std::size_t next = 0;
    const auto copyUpTo = [&](std::size_t end) {
        for (; next < end; ++next) {
            sequence.push_back(m_idSequence[next]);
        }
    };
    const auto flushWaiting = [&] {
        for (const int id : waiting) {
            sequence.push_back(LineIdEntry{id, 1});
        }
        waiting.clear();
    };
    for (TextLine& line : lines) {
        const std::size_t at = entryOf(line.lineId);
        if (at == kNone) {
            if (line.lineId < 0) {
                line.lineId = TakeNextLineId();
            }
            waiting.push_back(line.lineId);
            continue;
        }
        if (at < next) {
            // Already passed (rows out of the sequence's order): its entry stays where it is.
            continue;
        }
        copyUpTo(at);
        flushWaiting();
        copyUpTo(at + 1);
    }
    copyUpTo(m_idSequence.size());
    flushWaiting();

    m_lines = std::move(lines);
    m_idSequence = std::move(sequence);
    m_countedById.clear();
    m_countedFarIds.clear();
    m_uncountedEntries = 0;
    for (const LineIdEntry& entry : m_idSequence) {
        if (entry.counted != 0) {
            NoteCounted(entry.id, 1);
        } else {
            ++m_uncountedEntries;
        }
    }
}

// ---- The id sequence ----------------------------------------------------------------------

void CDynamicTextBuffer::NoteCounted(int id, int delta) {
    if (id < 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(id);
    // Ids handed out by the buffer are dense; an id far beyond them (set by a caller) is
    // kept apart rather than growing the array to it, and stays apart once it is.
    const auto far = m_countedFarIds.empty() ? m_countedFarIds.end() : m_countedFarIds.find(id);
    if (far != m_countedFarIds.end()) {
        if ((far->second += delta) <= 0) {
            m_countedFarIds.erase(far);
        }
        return;
    }
    const std::size_t denseEnd = static_cast<std::size_t>(m_nextLineId) + kDenseIdSlack;
    if (index >= m_countedById.size() && index < denseEnd) {
        // Grown in steps, not one id at a time.
        m_countedById.resize(std::max(index + 1, std::min(denseEnd, m_countedById.size() +
                                                                        m_countedById.size() / 2)),
                             0);
    }
    if (index < m_countedById.size()) {
        // An id has at most one counted entry; the count saturates rather than wraps.
        std::uint8_t& count = m_countedById[index];
        count = static_cast<std::uint8_t>(std::clamp(count + delta, 0, 255));
    } else if ((m_countedFarIds[id] += delta) <= 0) {
        m_countedFarIds.erase(id);
    }
}

bool CDynamicTextBuffer::HasCountedEntry(int id) const {
    if (id < 0) {
        return false;
    }
    const auto index = static_cast<std::size_t>(id);
    return (index < m_countedById.size() && m_countedById[index] != 0) ||
           m_countedFarIds.contains(id);
}

std::size_t CDynamicTextBuffer::CountedEntryIndex(int n) const {
    if (m_uncountedEntries == 0) {
        return std::min(static_cast<std::size_t>(n), m_idSequence.size());
    }
    // Appending, the common case of building a buffer row by row, needs no scan.
    if (static_cast<std::size_t>(n) >= m_idSequence.size() - m_uncountedEntries) {
        return m_idSequence.size();
    }
    int seen = 0;
    for (std::size_t i = 0; i < m_idSequence.size(); ++i) {
        if (m_idSequence[i].counted != 0) {
            if (seen == n) {
                return i;
            }
            ++seen;
        }
    }
    return m_idSequence.size();
}

void CDynamicTextBuffer::RemoveFirstCountedEntry(int id) {
    if (!HasCountedEntry(id)) {
        return;
    }
    const auto entry = std::find_if(m_idSequence.begin(), m_idSequence.end(),
                                    [&](const LineIdEntry& e) { return e.id == id && e.counted; });
    if (entry != m_idSequence.end()) {
        m_idSequence.erase(entry);
        NoteCounted(id, -1);
    }
}

int CDynamicTextBuffer::RegisterLineId(int line, int id, bool counted) {
    if (line < 0) {
        return 0;
    }
    RemoveFirstCountedEntry(id);
    const std::size_t at = CountedEntryIndex(line);
    m_idSequence.insert(m_idSequence.begin() + static_cast<std::ptrdiff_t>(at),
                        LineIdEntry{id, counted ? 1 : 0});
    if (counted) {
        NoteCounted(id, 1);
    } else {
        ++m_uncountedEntries;
    }
    return 1;
}

int CDynamicTextBuffer::ReassignLineId(int line, int id) {
    RemoveFirstCountedEntry(id);
    std::size_t at = CountedEntryIndex(line);
    if (line < 0 || at >= m_idSequence.size()) {
        return -1;
    }
    // The id now stands at this row only: an entry left from a former place of its line
    // (removed, or reserved) would make a search for a neighbour stop at the wrong place.
    if (m_uncountedEntries > 0) {
        const LineIdEntry target = m_idSequence[at];
        const auto stale = [&](const LineIdEntry& entry) {
            return entry.id == id && entry.counted == 0;
        };
        const std::size_t removed = std::erase_if(m_idSequence, stale);
        if (removed > 0) {
            m_uncountedEntries -= removed;
            at = static_cast<std::size_t>(
                std::find(m_idSequence.begin(), m_idSequence.end(), target) - m_idSequence.begin());
        }
    }
    NoteCounted(m_idSequence[at].id, -1);
    m_idSequence[at].id = id;
    NoteCounted(id, 1);
    return static_cast<int>(at);
}

void CDynamicTextBuffer::AddRemovedLineIds(int line, int count) {
    // The reserved ids go, in order, right before the entry of row `line`, so that a search
    // for one of them walks back to the line before that row.
    std::size_t at = CountedEntryIndex(std::max(line, 0));
    for (int i = 0; i < count; ++i) {
        m_idSequence.insert(m_idSequence.begin() + static_cast<std::ptrdiff_t>(at),
                            LineIdEntry{TakeNextLineId(), 0});
        ++m_uncountedEntries;
        ++at;
    }
}

void CDynamicTextBuffer::UnregisterLineId(int id) {
    RemoveFirstCountedEntry(id);
}

// ---- Text -------------------------------------------------------------------------------

void CDynamicTextBuffer::GetTextRange(int startLine, int startChar, int endLine, int endChar,
                                      std::u16string& out, std::u16string_view lineEnd) const {
    out.clear();
    CheckLine(startLine);
    CheckLine(endLine);
    const auto part = [&](int line, int from, int to) {
        const TextLine& entry = m_lines[static_cast<std::size_t>(line)];
        const auto length = static_cast<std::size_t>(entry.Length());
        const auto first =
            std::clamp<std::size_t>(static_cast<std::size_t>(std::max(from, 0)), 0, length);
        const auto last =
            std::clamp<std::size_t>(static_cast<std::size_t>(std::max(to, 0)), first, length);
        entry.chars.AppendTo(out, first, last - first);
    };
    if (startLine == endLine) {
        part(startLine, startChar, endChar);
        return;
    }
    part(startLine, startChar, GetLineLength(startLine));
    out.append(lineEnd);
    for (int line = startLine + 1; line < endLine; ++line) {
        const TextLine& entry = m_lines[static_cast<std::size_t>(line)];
        entry.chars.AppendTo(out, 0, static_cast<std::size_t>(entry.Length()));
        out.append(lineEnd);
    }
    part(endLine, 0, endChar);
}

void CDynamicTextBuffer::GetText(int startLine, int startChar, int endLine, int endChar,
                                 std::u16string& out, int mode) const {
    GetTextRange(startLine, startChar, endLine, endChar, out, GetLineEndString(mode));
}

void CDynamicTextBuffer::UpdateViews(CBufferView*, CUpdateContext*, unsigned, int) {}

// ---- Life cycle and files ---------------------------------------------------------------

void CDynamicTextBuffer::ClearLines() {
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_stores.clear();
    m_room = nullptr;
    m_roomUsed = 0;
    m_idSequence.clear();
    m_countedById.clear();
    m_countedFarIds.clear();
    m_uncountedEntries = 0;
    m_realLineMap.clear();
    m_nextLineId = 0;
}

void CDynamicTextBuffer::Init(int mode) {
    m_idSequence.clear();
    m_countedById.clear();
    m_countedFarIds.clear();
    m_uncountedEntries = 0;
    m_ready = true;
    m_readOnly = true;
    m_modified = false;
    m_lineEndMode = mode;
    m_newLineEndMode = kLineEndUndecided;
    m_nextLineId = 0;
}

void CDynamicTextBuffer::ResetContent() {
    ClearLines();
    m_newLineEndMode = kLineEndUndecided;
    m_ready = false;
    m_readOnly = true;
    m_modified = false;
    m_binary = false;
    m_counts = BufferCounts();
}

bool CDynamicTextBuffer::LoadFile(std::string& error, LineBreaks breaks) {
    ResetContent();
    m_lastFileError.Clear();
    std::string path = m_path;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }

    CCusMemFile file;
    const auto fail = [&] {
        m_lastFileError = file.GetErrorInfo();
        file.Close();
        ClearLines();
        Init(kLineEndDos);
        error = "Failed to load file. " + m_path + ": " + m_lastFileError.Describe();
        return false;
    };
    // UCS-2 text holds NUL bytes as a matter of course; in any other file one means binary
    // content, whose bytes (line ends) a line merge would change. The reader stops at the
    // first piece that shows it.
    const auto refuseBinary = [&] {
        m_binary = true;
        file.SetErrorText(kTextNotText, kStatusGeneralError);
        m_lastFileError = file.GetErrorInfo();
        file.Close();
        ClearLines();
        Init(kLineEndDos);
        error = "\"" + m_path + "\" " + kTextNotText;
        return false;
    };
    file.SetRefuseNulBytes(m_textOnly);
    file.SetLineBreaks(breaks);
    if (!file.OpenForRead(path)) {
        return m_textOnly && file.HasNulBytes() ? refuseBinary() : fail();
    }
    const bool marked = file.DetectEncoding();
    if (!marked) {
        // Without a mark the bytes are UTF-8 when they are valid UTF-8, else the 8-bit code
        // page; either way they are saved back the same, without a mark. The bulk read below
        // tries UTF-8 and falls back by itself.
        file.SetCodePage(m_unmarkedCodePage);
    }
    const bool units =
        file.GetEncoding() == TextEncoding::Ucs2Le || file.GetEncoding() == TextEncoding::Ucs2Be;
    if (m_textOnly && !units && file.HasNulBytes()) {
        return refuseBinary();
    }

    // A line never holds more units than its bytes, and there are no more lines than
    // line-end bytes plus one.
    const std::size_t lineBound = file.GetLineCountBound();
    // Rows and line lengths are ints.
    const auto tooLarge = [&] {
        file.SetErrorText(kTextTooManyLines, kStatusGeneralError);
        return fail();
    };
    if (lineBound > kMostLines) {
        return tooLarge();
    }
    auto wideStore = std::make_shared<CLargeBlock>();
    try {
        // Room beyond the lines for the placeholders a comparison pads them with, so that
        // the padding moves them within the array (see CPaddedRows); room never written
        // costs no memory.
        m_lines.reserve(std::max<std::size_t>(lineBound + lineBound / 8 + 64, kInitialLineRoom));
        if (units) {
            // Every line's units, NUL-terminated.
            wideStore->Allocate((file.GetTextSize() + lineBound) * sizeof(char16_t));
        }
    } catch (const std::bad_alloc&) {
        file.SetErrorText(kTextOutOfMemory, kStatusOutOfMemory);
        return fail();
    }
    if (!units) {
        // The lines of a file of bytes: ASCII lines stay the file's bytes, the others are
        // converted into the wide store.
        class CLineCollector final : public CCusMemFile::ILineSink {
        public:
            explicit CLineCollector(std::vector<TextLine>& lines) : m_lines(lines) {}
            bool OnAsciiLines(const char* bytes,
                              std::span<const CCusMemFile::AsciiLine> lines) override {
                for (const CCusMemFile::AsciiLine& line : lines) {
                    if (line.length > kMostLines) {
                        tooLong = true;
                        return false;
                    }
                }
                // Each row made in place, within the room reserved for every line.
                for (const CCusMemFile::AsciiLine& line : lines) {
                    m_lines.push_back(TextLine{
                        CLineChars::ReferAscii(bytes + line.offset, line.length),
                        static_cast<std::int32_t>(line.lineEndLength), 0, -1});
                }
                return true;
            }
            bool OnWideLine(const char16_t* chars, std::size_t length,
                            std::size_t lineEndLength) override {
                if (length > kMostLines) {
                    tooLong = true;
                    return false;
                }
                TextLine& line = m_lines.emplace_back();
                line.chars = CLineChars::Refer(chars, length);
                line.lineEndLength = static_cast<std::int32_t>(lineEndLength);
                return true;
            }
            void OnRestart() override { m_lines.clear(); }

            bool tooLong = false;

        private:
            std::vector<TextLine>& m_lines;
        };
        CLineCollector collector(m_lines);
        if (!file.ReadAllLines(*wideStore, collector)) {
            return collector.tooLong ? tooLarge() : fail();
        }
    } else {
        auto* store = static_cast<char16_t*>(wideStore->Data());
        const std::size_t storeUnits = wideStore->Size() / sizeof(char16_t);
        std::size_t used = 0;
        std::u16string text;
        std::u16string lineEnd;
        for (;;) {
            const bool got = file.ReadString(text, lineEnd);
            if (!got && file.GetErrorInfo().IsSet()) {
                return fail();
            }
            const std::size_t length = text.size() + lineEnd.size();
            if (length > kMostLines) {
                return tooLarge();
            }
            // A file that ends with a line end gets a final empty line; an empty file has
            // one.
            TextLine& line = m_lines.emplace_back();
            if (length > 0 && used + length + 1 <= storeUnits) {
                char16_t* chars = store + used;
                std::copy(text.begin(), text.end(), chars);
                std::copy(lineEnd.begin(), lineEnd.end(), chars + text.size());
                chars[length] = 0;
                line.chars = CLineChars::Refer(chars, length);
                used += length + 1;
            } else if (length > 0) {
                line.chars.assign(text + lineEnd);
            }
            line.lineEndLength = static_cast<std::int32_t>(lineEnd.size());
            if (!got || lineEnd.empty()) {
                break;
            }
        }
    }
    if (wideStore->Data() != nullptr) {
        m_stores.push_back(std::move(wideStore));
    }

    // Every line, the final empty one included, gets its id in order.
    const int count = GetLineCount();
    // With the room the line array has for placeholders (see above).
    m_idSequence.reserve(m_lines.capacity());
    m_countedById.reserve(m_lines.capacity());
    m_idSequence.resize(static_cast<std::size_t>(count));
    m_countedById.assign(static_cast<std::size_t>(count), 1);
    for (int i = 0; i < count; ++i) {
        m_lines[static_cast<std::size_t>(i)].lineId = i;
        m_idSequence[static_cast<std::size_t>(i)] = LineIdEntry{i, 1};
    }
    m_nextLineId = count;

    if (m_lineEndMode == kLineEndUndecided) {
        m_lineEndMode = LineEndModeOf(file.GetLineEndCounts());
    }
    m_ready = true;
    RebuildRealLineMap();
    m_encoding = file.GetEncoding();
    m_codePage = file.GetCodePage();
    if (!units) {
        // The ASCII lines refer to the file's bytes, which the buffer keeps.
        m_stores.push_back(std::make_shared<CLargeBlock>(file.ReleaseData()));
    }
    file.Close();
    return true;
}

std::optional<int> CDynamicTextBuffer::UsualLineEndMode() const {
    LineEndCounts counts;
    for (const TextLine& line : m_lines) {
        if (line.lineEndLength == 2) {
            ++counts.crLf;
        } else if (line.lineEndLength == 1) {
            ++(line.chars[static_cast<std::size_t>(line.Length())] == u'\r' ? counts.loneCr
                                                                            : counts.loneLf);
        }
    }
    if (counts.crLf + counts.loneLf + counts.loneCr == 0) {
        return std::nullopt;
    }
    return LineEndModeOf(counts);
}

bool CDynamicTextBuffer::SaveToFile(const std::string& path, std::string& error) {
    m_path = path;
    m_lastFileError.Clear();
    CCusStdioFile file;
    if (!file.OpenForWrite(path)) {
        m_lastFileError = file.GetErrorInfo();
        error = "Failed to open file. " + path + ": " + m_lastFileError.Describe();
        return false;
    }
    file.SetEncoding(m_encoding == TextEncoding::Unknown ? TextEncoding::None : m_encoding);
    file.SetCodePage(m_codePage);
    file.WriteEncodingMark();
    RebuildRealLineMap();

    const bool ownLineEnds = m_lineEndMode == kLineEndUndecided || m_lineEndMode == kLineEndKeep;
    const std::u16string_view modeLineEnd = GetLineEndString(m_lineEndMode);
    const std::string modeLineEndAscii(modeLineEnd.begin(), modeLineEnd.end());
    const std::size_t last = m_lines.size() - (m_lines.empty() ? 0 : 1);
    // Lines that keep their own line ends, in a buffer that ends new lines otherwise: a line
    // with text but without a line end (a file's last line, taken into the middle) gets the
    // new lines' one when text follows it, so that it is not joined to the next line.
    const bool endOpenLines = ownLineEnds && m_newLineEndMode != kLineEndUndecided;
    const std::u16string_view newLineEnd = GetLineEndString(m_newLineEndMode);
    const std::string newLineEndAscii(newLineEnd.begin(), newLineEnd.end());
    std::size_t lastWithText = 0;  // the last line that writes anything, when that matters
    for (std::size_t i = m_lines.size(); endOpenLines && i-- > 0;) {
        if ((m_lines[i].flags & kLineFlagGhost) == 0 && m_lines[i].FullLength() > 0) {
            lastWithText = i;
            break;
        }
    }
    bool written = true;
    for (std::size_t i = 0; i < m_lines.size() && written; ++i) {
        const TextLine& line = m_lines[i];
        if ((line.flags & kLineFlagGhost) != 0) {
            continue;
        }
        // The last line never gets a line end: the final empty line of a loaded file stands
        // for the file's closing line end.
        const bool lineEnd = i != last;
        const bool endOpen = endOpenLines && lineEnd && line.lineEndLength == 0 &&
                             line.Length() > 0 && i < lastWithText;
        if (endOpen) {
            written = (line.chars.IsAscii() ? file.WriteAscii(line.chars.AsciiView())
                                            : file.WriteString(line.Text())) &&
                      file.WriteAscii(newLineEndAscii);
            continue;
        }
        if (line.chars.IsAscii() || line.chars.empty()) {
            // The line's own bytes, with its own line end when that is the one to write.
            const std::string_view ascii = line.chars.AsciiView();
            const std::string_view text = ascii.substr(0, static_cast<std::size_t>(line.Length()));
            const std::string_view end = !lineEnd      ? std::string_view()
                                         : ownLineEnds ? ascii.substr(text.size())
                                                       : std::string_view(modeLineEndAscii);
            if (ascii.size() == text.size() + end.size() && ascii.ends_with(end)) {
                written = file.WriteAscii(ascii.substr(0, text.size() + end.size()));
            } else {
                written = file.WriteAscii(text) && file.WriteAscii(end);
            }
            continue;
        }
        written = file.WriteString(line.Text());
        if (written && lineEnd) {
            written = file.WriteString(ownLineEnds ? line.LineEnd() : modeLineEnd);
        }
    }
    if (!written) {
        m_lastFileError = file.GetErrorInfo();
        file.Abort();
        error = "Failed to save file. " + path + ": " + m_lastFileError.Describe();
        return false;
    }
    if (!file.Close()) {
        m_lastFileError = file.GetErrorInfo();
        error = "Failed to save file. " + path + ": " + m_lastFileError.Describe();
        return false;
    }
    SetModified(false);
    return true;
}

int LineEndModeOf(const LineEndCounts& counts) {
    if (counts.crLf >= counts.loneLf) {
        return counts.crLf >= counts.loneCr ? kLineEndDos : kLineEndMac;
    }
    return counts.loneLf < counts.loneCr ? kLineEndMac : kLineEndUnix;
}

// ---- Real lines ---------------------------------------------------------------------------

void CDynamicTextBuffer::RebuildRealLineMap() {
    m_realLineMap.clear();
    std::int32_t real = 0;
    const auto count = static_cast<std::int32_t>(m_lines.size());
    for (std::int32_t i = 0; i < count;) {
        if ((m_lines[static_cast<std::size_t>(i)].flags & kLineFlagGhost) != 0) {
            ++i;
            continue;
        }
        const std::int32_t first = i;
        while (i < count && (m_lines[static_cast<std::size_t>(i)].flags & kLineFlagGhost) == 0) {
            ++i;
        }
        m_realLineMap.push_back(RealLineRun{real, first, i - first});
        real += i - first;
    }
}

int CDynamicTextBuffer::GetLastRealLine() const {
    if (m_realLineMap.empty()) {
        return -1;
    }
    const RealLineRun& last = m_realLineMap.back();
    return last.firstIndex + last.length - 1;
}

int CDynamicTextBuffer::GetRealLineNumber(int line) const {
    if (m_realLineMap.empty()) {
        return 0;
    }
    const RealLineRun& last = m_realLineMap.back();
    if (line >= last.firstIndex + last.length) {
        return last.firstReal + last.length;
    }
    // The first run that starts after the line; the line is in the run before it or in
    // the placeholders just before it.
    const auto next =
        std::upper_bound(m_realLineMap.begin(), m_realLineMap.end(), line,
                         [](int row, const RealLineRun& run) { return row < run.firstIndex; });
    if (next != m_realLineMap.begin()) {
        const RealLineRun& run = *(next - 1);
        if (line < run.firstIndex + run.length) {
            return run.firstReal + (line - run.firstIndex);
        }
    }
    return next->firstReal;
}

}  // namespace qst::difftool
