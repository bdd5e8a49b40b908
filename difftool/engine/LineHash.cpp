#include "difftool/engine/LineHash.h"

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/StatusCodes.h"
#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/DynamicTextBuffer.h"

namespace qst::difftool {
namespace {

constexpr std::uint32_t kHashFactor = 33;
// Fibonacci hashing spreads the line hash (whose low bits follow the last characters) over
// the buckets.
constexpr std::uint32_t kBucketMix = 2654435769u;
constexpr std::size_t kFewestBuckets = 16;

// The compared characters of a line (the text with its stored line end, or the text alone
// with ignoreEol), read where they are, whichever kind the line keeps.
struct ComparedUnits {
    const void* data = nullptr;
    std::size_t size = 0;
    bool ascii = false;

    char16_t operator[](std::size_t i) const {
        return ascii ? static_cast<char16_t>(static_cast<const unsigned char*>(data)[i])
                     : static_cast<const char16_t*>(data)[i];
    }
    std::size_t Bytes() const { return size * (ascii ? 1 : sizeof(char16_t)); }
};

inline ComparedUnits Compared(const TextLine& line, const CompareOptions& options) {
    return ComparedUnits{
        line.chars.Storage(),
        static_cast<std::size_t>(options.ignoreEol ? line.Length() : line.FullLength()),
        line.chars.IsAscii()};
}

// Whether size bytes at a and b are equal; inline for the short lines of source text,
// which a call to memcmp would cost more than comparing.
inline bool BytesEqual(const void* a, const void* b, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(a);
    const auto* q = static_cast<const std::uint8_t*>(b);
    if (size > 64) {
        return std::memcmp(p, q, size) == 0;
    }
#if defined(__SSE2__)
    if (size >= 16) {
        // Sixteen bytes at a time, the last block overlapping the one before.
        const auto same = [](const std::uint8_t* x, const std::uint8_t* y) {
            const __m128i bytesX = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
            const __m128i bytesY = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(bytesX, bytesY)) == 0xFFFF;
        };
        for (std::size_t at = 0; at + 16 < size; at += 16) {
            if (!same(p + at, q + at)) {
                return false;
            }
        }
        return same(p + size - 16, q + size - 16);
    }
#endif
    const auto load64 = [](const std::uint8_t* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (size >= 8) {
        // Whole words, the last one overlapping the one before.
        std::uint64_t differ = load64(p + size - 8) ^ load64(q + size - 8);
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            differ |= load64(p + at) ^ load64(q + at);
        }
        return differ == 0;
    }
    std::uint64_t differ = 0;
    for (std::size_t at = 0; at < size; ++at) {
        differ |= static_cast<std::uint64_t>(p[at] ^ q[at]);
    }
    return differ == 0;
}

inline bool UnitsEqual(const ComparedUnits& a, const ComparedUnits& b) {
    if (a.size != b.size) {
        return false;
    }
    if (a.size == 0) {
        return true;
    }
    if (a.ascii == b.ascii) {
        return BytesEqual(a.data, b.data, a.Bytes());
    }
    for (std::size_t i = 0; i < a.size; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

bool IsIgnored(char16_t c, const CompareOptions& options) {
    return (c == u' ' && options.ignoreWhiteSpace) || (c == u'\t' && options.ignoreTabstop);
}

char16_t Fold(char16_t c, const CompareOptions& options) {
    // Only A-Z change, as the C locale's lower-casing does.
    return options.ignoreCase && c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A'))
                                                        : c;
}

bool HasCharacterOptions(const CompareOptions& options) {
    return options.ignoreCase || options.ignoreWhiteSpace || options.ignoreTabstop;
}

struct LineClass {
    std::uint32_t hash;
    std::int32_t next;  // next class in the same bucket, -1 at the end
    const TextLine* line;
};

}  // namespace

std::uint32_t HashLine(const TextLine& line, const CompareOptions& options) {
    const ComparedUnits part = Compared(line, options);
    std::uint32_t hash = 0;
    if (!HasCharacterOptions(options)) {
        for (std::size_t i = 0; i < part.size; ++i) {
            hash = hash * kHashFactor + part[i];
        }
        return hash;
    }
    for (std::size_t i = 0; i < part.size; ++i) {
        const char16_t c = part[i];
        if (!IsIgnored(c, options)) {
            hash = hash * kHashFactor + Fold(c, options);
        }
    }
    return hash;
}

void HashBufferLines(const CDynamicTextBuffer& buffer, const CompareOptions& options,
                     std::vector<std::uint32_t>& hashes) {
    const int count = buffer.GetLineCount();
    hashes.reserve(static_cast<std::size_t>(count));
    hashes.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        hashes[static_cast<std::size_t>(i)] = HashLine(buffer.GetLine(i), options);
    }
}

bool LinesEqual(const TextLine& a, const TextLine& b, const CompareOptions& options) {
    const ComparedUnits partA = Compared(a, options);
    const ComparedUnits partB = Compared(b, options);
    if (!HasCharacterOptions(options)) {
        return UnitsEqual(partA, partB);
    }
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < partA.size && IsIgnored(partA[i], options)) {
            ++i;
        }
        while (j < partB.size && IsIgnored(partB[j], options)) {
            ++j;
        }
        if (i == partA.size || j == partB.size) {
            return i == partA.size && j == partB.size;
        }
        if (Fold(partA[i], options) != Fold(partB[j], options)) {
            return false;
        }
        ++i;
        ++j;
    }
}

std::uint32_t ClassifyLines(const CDynamicTextBuffer& a, std::span<const std::uint32_t> hashesA,
                            const CDynamicTextBuffer& b, std::span<const std::uint32_t> hashesB,
                            const CompareOptions& options, std::vector<std::uint32_t>& keysA,
                            std::vector<std::uint32_t>& keysB) {
    const std::size_t total = hashesA.size() + hashesB.size();
    const std::size_t bucketCount = std::bit_ceil(std::max(total, kFewestBuckets));
    const int shift = 32 - std::countr_zero(bucketCount);
    std::vector<std::int32_t> heads;
    heads.reserve(bucketCount);
    heads.assign(bucketCount, -1);
    std::vector<LineClass> classes;
    classes.reserve(total);

    const auto classify = [&](const CDynamicTextBuffer& buffer,
                              std::span<const std::uint32_t> hashes,
                              std::vector<std::uint32_t>& keys) {
        keys.reserve(hashes.size());
        keys.resize(hashes.size());
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            const std::uint32_t hash = hashes[i];
            const TextLine& line = buffer.GetLine(static_cast<int>(i));
            const auto bucket = static_cast<std::size_t>(
                shift >= 32 ? 0 : static_cast<std::uint32_t>(hash * kBucketMix) >> shift);
            std::int32_t found = heads[bucket];
            // Equal hashes are only a hint: the texts decide.
            while (found != -1 &&
                   !(classes[static_cast<std::size_t>(found)].hash == hash &&
                     LinesEqual(*classes[static_cast<std::size_t>(found)].line, line, options))) {
                found = classes[static_cast<std::size_t>(found)].next;
            }
            if (found == -1) {
                found = static_cast<std::int32_t>(classes.size());
                classes.push_back(LineClass{hash, heads[bucket], &line});
                heads[bucket] = found;
            }
            keys[i] = static_cast<std::uint32_t>(found);
        }
    };
    classify(a, hashesA, keysA);
    classify(b, hashesB, keysB);
    return static_cast<std::uint32_t>(classes.size());
}

namespace {

// A hash of bytes for the classification alone: a line's key is the number of its class,
// never its hash, so any hash that equal lines share will do. Eight bytes at a time,
// without the serial multiply per character of HashLine.
inline std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t seed) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    constexpr std::uint64_t kOtherMultiplier = 0xC2B2AE3D27D4EB4Full;
    const auto* p = static_cast<const std::uint8_t*>(data);
    const auto load64 = [](const std::uint8_t* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    const auto load32 = [](const std::uint8_t* at) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return std::uint64_t{word};
    };
    // Two lanes of eight bytes each, which the processor multiplies side by side.
    std::uint64_t first = (size + seed) * kMultiplier;
    std::uint64_t second = (size ^ seed) * kOtherMultiplier;
    const std::uint8_t* const end = p + size;
    for (; end - p > 16; p += 16) {
        first = (std::rotl(first, 23) ^ load64(p)) * kMultiplier;
        second = (std::rotl(second, 29) ^ load64(p + 8)) * kOtherMultiplier;
    }
    // The last bytes in whole loads (the size is in the hash, so overlapping bytes read
    // twice are no ambiguity): copying a ragged tail byte by byte would stall the load that
    // reads it back.
    std::uint64_t tailFirst = 0;
    std::uint64_t tailSecond = 0;
    if (size >= 16) {
        tailFirst = load64(end - 16);
        tailSecond = load64(end - 8);
    } else if (size >= 8) {
        tailFirst = load64(p);
        tailSecond = load64(end - 8);
    } else if (size >= 4) {
        tailFirst = (load32(p) << 32) | load32(end - 4);
    } else if (size > 0) {
        tailFirst = (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[size / 2]} << 8) | end[-1];
    }
    first = (std::rotl(first, 23) ^ tailFirst) * kMultiplier;
    second = (std::rotl(second, 29) ^ tailSecond) * kOtherMultiplier;
    // Every input bit must reach every output bit: callers take the high half, and a
    // product's low half (where second's last bytes land after the rotation) never reaches
    // it otherwise, so lines differing only in their last bytes would share a hash.
    std::uint64_t hash = first ^ std::rotl(second, 32);
    hash ^= hash >> 32;
    hash *= kMultiplier;
    return hash ^ (hash >> 29);
}

// The same hash for the same characters whichever kind a line keeps them in: UTF-16
// characters that are all ASCII are hashed as the bytes they would be.
inline std::uint32_t PlainHash(const ComparedUnits& part) {
    if (part.ascii || part.size == 0) {
        return static_cast<std::uint32_t>(HashBytes(part.data, part.size, 0) >> 32);
    }
    const auto* units = static_cast<const char16_t*>(part.data);
    if (std::all_of(units, units + part.size, [](char16_t c) { return c < 0x80; })) {
        std::string narrow(part.size, '\0');
        std::copy(units, units + part.size, narrow.begin());
        return static_cast<std::uint32_t>(HashBytes(narrow.data(), narrow.size(), 0) >> 32);
    }
    return static_cast<std::uint32_t>(HashBytes(part.data, part.Bytes(), 1) >> 32);
}

// The classes of equal lines as an open-addressing table: each slot holds a class's hash
// and number, so a line that repeats one costs one look into the table and one compare of
// its characters with the class's first line, which a class keeps as where they are.
class CLineClassifier {
public:
    CLineClassifier(std::size_t lines, const CompareOptions& options)
        : m_options(options), m_plain(!HasCharacterOptions(options)) {
        // Room for half as many classes as lines without growing; source text has far fewer.
        Resize(std::bit_ceil(std::max<std::size_t>(lines, kFewestBuckets)) / 2);
        m_classes.reserve(lines / 2 + kFewestBuckets);
    }

    // The table is far larger than a cache, so nearly every look into it would wait for
    // memory: the lines are hashed kAhead lines ahead of their look-up, and their slots
    // fetched meanwhile.
    void Classify(const CDynamicTextBuffer& buffer, std::vector<std::uint32_t>& keys) {
        const std::span<const TextLine> lines = buffer.Lines();
        const std::size_t count = lines.size();
        keys.resize(count);
        std::uint32_t hashes[kAhead];
        const auto hashOf = [&](const TextLine& line) {
            return m_plain ? PlainHash(Compared(line, m_options)) : HashLine(line, m_options);
        };
        for (std::size_t i = 0; i < count && i < kAhead; ++i) {
            hashes[i] = hashOf(lines[i]);
            __builtin_prefetch(&m_slots[SlotOf(hashes[i])]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t hash = hashes[i % kAhead];
            if (i + kAhead < count) {
                const std::uint32_t ahead = hashOf(lines[i + kAhead]);
                hashes[i % kAhead] = ahead;
                __builtin_prefetch(&m_slots[SlotOf(ahead)]);
            }
            keys[i] = ClassOf(lines[i], hash);
        }
    }

    std::uint32_t ClassCount() const { return static_cast<std::uint32_t>(m_classes.size()); }

private:
    // A class's first line, its characters as ComparedUnits has them.
    struct ClassEntry {
        const void* data;
        std::uint32_t size;
        std::uint32_t ascii;
    };

    static constexpr std::uint64_t kEmpty = 0;
    static constexpr std::size_t kAhead = 16;  // a power of two

    std::size_t SlotOf(std::uint32_t hash) const {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(hash * kBucketMix) >> m_shift) &
               m_mask;
    }

    void Resize(std::size_t slots) {
        std::vector<std::uint64_t> old = std::move(m_slots);
        m_slots.assign(slots, kEmpty);
        m_mask = slots - 1;
        m_shift = 32 - std::countr_zero(slots);
        if (m_shift >= 32) {
            m_shift = 31;
        }
        for (const std::uint64_t slot : old) {
            if (slot != kEmpty) {
                std::size_t at = SlotOf(static_cast<std::uint32_t>(slot >> 32));
                while (m_slots[at] != kEmpty) {
                    at = (at + 1) & m_mask;
                }
                m_slots[at] = slot;
            }
        }
    }

    bool Equal(std::uint32_t key, const ComparedUnits& units, const TextLine& line) const {
        if (!m_plain) {
            return LinesEqual(*m_classLines[key], line, m_options);
        }
        const ClassEntry& entry = m_classes[key];
        return UnitsEqual(ComparedUnits{entry.data, entry.size, entry.ascii != 0}, units);
    }

    std::uint32_t ClassOf(const TextLine& line, std::uint32_t hash) {
        const ComparedUnits units = Compared(line, m_options);
        std::size_t at = SlotOf(hash);
        for (;; at = (at + 1) & m_mask) {
            const std::uint64_t slot = m_slots[at];
            if (slot == kEmpty) {
                break;
            }
            // Equal hashes are only a hint: the texts decide.
            const auto key = static_cast<std::uint32_t>(slot) - 1;
            if (static_cast<std::uint32_t>(slot >> 32) == hash && Equal(key, units, line)) {
                return key;
            }
        }
        const auto key = static_cast<std::uint32_t>(m_classes.size());
        m_classes.push_back(
            ClassEntry{units.data, static_cast<std::uint32_t>(units.size), units.ascii ? 1u : 0u});
        if (!m_plain) {
            m_classLines.push_back(&line);
        }
        m_slots[at] = (static_cast<std::uint64_t>(hash) << 32) | (std::uint64_t{key} + 1);
        // At most seven tenths full, so a search ends soon at an empty slot.
        if (m_classes.size() * 10 > m_slots.size() * 7) {
            Resize(m_slots.size() * 2);
        }
        return key;
    }

    const CompareOptions& m_options;
    bool m_plain;
    std::vector<std::uint64_t> m_slots;
    std::size_t m_mask = 0;
    int m_shift = 0;
    std::vector<ClassEntry> m_classes;
    std::vector<const TextLine*> m_classLines;  // with the ignore options only
};

}  // namespace

std::uint32_t ClassifyBufferLines(const CDynamicTextBuffer& a, const CDynamicTextBuffer& b,
                                  const CompareOptions& options, std::vector<std::uint32_t>& keysA,
                                  std::vector<std::uint32_t>& keysB) {
    CLineClassifier classifier(
        static_cast<std::size_t>(a.GetLineCount()) + static_cast<std::size_t>(b.GetLineCount()),
        options);
    classifier.Classify(a, keysA);
    classifier.Classify(b, keysB);
    return classifier.ClassCount();
}

std::uint32_t ClassifyBuffers(std::span<const CDynamicTextBuffer* const> buffers,
                              const CompareOptions& options,
                              std::span<std::vector<std::uint32_t>* const> keys) {
    std::size_t lines = 0;
    for (const CDynamicTextBuffer* buffer : buffers) {
        lines += static_cast<std::size_t>(buffer->GetLineCount());
    }
    CLineClassifier classifier(lines, options);
    for (std::size_t i = 0; i < buffers.size() && i < keys.size(); ++i) {
        classifier.Classify(*buffers[i], *keys[i]);
    }
    return classifier.ClassCount();
}

void FileDigestMD4(const std::string& path, std::span<std::uint8_t, kDigestSize> digest) {
    ComputeFileMD4(path, digest);
}

CFileIdentity::~CFileIdentity() {
    // An image that was in the store before may hold the only copy of changes; only the
    // images this object brought in are dropped again.
    for (const auto& [path, facts] : m_files) {
        if (facts.release && !facts.hadImage) {
            TryStoreDiscardFile(path);
        }
    }
}

CFileIdentity::Facts& CFileIdentity::FactsOf(const std::string& path) {
    for (auto& [known, facts] : m_files) {
        if (known == path) {
            return facts;
        }
    }
    Facts facts;
    facts.hadImage = StoreHasImage(path);
    return m_files.emplace_back(path, facts).second;
}

bool CFileIdentity::Identical(const std::string& pathA, const std::string& pathB, bool& identical,
                              std::string& message) {
    identical = false;
    Facts& a = FactsOf(pathA);
    Facts& b = FactsOf(pathB);
    try {
        // Files of different sizes differ; their bytes need not be read.
        for (Facts* facts : {&a, &b}) {
            if (!facts->sized) {
                facts->size = StoreGetFileSize(facts == &a ? pathA : pathB);
                facts->sized = true;
            }
        }
        if (a.size != b.size) {
            return true;
        }
        a.release = b.release = true;
        for (Facts* facts : {&a, &b}) {
            if (!facts->digested) {
                FileDigestMD4(facts == &a ? pathA : pathB, facts->digest);
                facts->digested = true;
            }
        }
        identical = a.digest == b.digest;
    } catch (const CQSTException& e) {
        a.release = b.release = true;
        message = e.GetMessage();
        return false;
    } catch (const std::bad_alloc&) {
        a.release = b.release = true;
        message = kTextOutOfMemory;
        return false;
    }
    return true;
}

bool FilesIdentical(const std::string& pathA, const std::string& pathB, bool& identical,
                    std::string& message) {
    CFileIdentity files;
    return files.Identical(pathA, pathB, identical, message);
}

bool IsSameFile(const std::string& pathA, const std::string& pathB) {
    if (pathA == pathB) {
        return true;
    }
    struct stat infoA {};
    struct stat infoB {};
    return stat(pathA.c_str(), &infoA) == 0 && stat(pathB.c_str(), &infoB) == 0 &&
           infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

bool CheckFilesToCompare(const CDynamicTextBuffer& left, const CDynamicTextBuffer& right,
                         bool& identical, std::string& message, bool bytesKnownToDiffer) {
    identical = false;
    if (IsSameFile(left.GetPath(), right.GetPath())) {
        message = "The same file is opened!";
        return false;
    }
    if (bytesKnownToDiffer) {
        return true;
    }
    if (!FilesIdentical(left.GetPath(), right.GetPath(), identical, message)) {
        return false;
    }
    if (identical) {
        message = "The selected files are identical!";
    }
    return true;
}

bool CDiffHunkArray::CompareTwoFiles(const CDynamicTextBuffer& left,
                                     const CDynamicTextBuffer& right, const CompareOptions& options,
                                     bool& identical, std::string& message, bool useMyers,
                                     bool bytesKnownToDiffer) {
    clear();
    if (!CheckFilesToCompare(left, right, identical, message, bytesKnownToDiffer)) {
        return false;
    }
    if (identical) {
        return true;
    }
    try {
        std::vector<std::uint32_t> keysA;
        std::vector<std::uint32_t> keysB;
        const std::uint32_t classCount = ClassifyBufferLines(left, right, options, keysA, keysB);
        return DiffLineHashes(keysA, keysB, *this, message, useMyers, classCount);
    } catch (const std::bad_alloc&) {
        clear();
        message = kTextOutOfMemoryShort;
        return false;
    }
}

}  // namespace qst::difftool
