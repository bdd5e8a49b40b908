#include "difftool/engine/LineHash.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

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

std::u16string_view ComparedPart(const TextLine& line, const CompareOptions& options) {
    return options.ignoreEol ? line.Text() : std::u16string_view(line.chars);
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
    const std::u16string_view part = ComparedPart(line, options);
    std::uint32_t hash = 0;
    if (!HasCharacterOptions(options)) {
        for (const char16_t c : part) {
            hash = hash * kHashFactor + c;
        }
        return hash;
    }
    for (const char16_t c : part) {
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
    const std::u16string_view partA = ComparedPart(a, options);
    const std::u16string_view partB = ComparedPart(b, options);
    if (!HasCharacterOptions(options)) {
        return partA.size() == partB.size() &&
               std::memcmp(partA.data(), partB.data(), partA.size() * sizeof(char16_t)) == 0;
    }
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < partA.size() && IsIgnored(partA[i], options)) {
            ++i;
        }
        while (j < partB.size() && IsIgnored(partB[j], options)) {
            ++j;
        }
        if (i == partA.size() || j == partB.size()) {
            return i == partA.size() && j == partB.size();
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

// A hash of a line's compared part for the classification alone: a line's key is the
// number of its class, never its hash, so any hash that equal lines share will do. Four
// units at a time, without the serial multiply of HashLine.
std::uint64_t FastLineHash(std::u16string_view part) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = part.size() * kMultiplier;
    const char16_t* p = part.data();
    std::size_t left = part.size();
    for (; left >= 4; left -= 4, p += 4) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        hash = (std::rotl(hash, 23) ^ word) * kMultiplier;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, left * sizeof(char16_t));
    hash = (std::rotl(hash, 23) ^ tail) * kMultiplier;
    return hash ^ (hash >> 29);
}

}  // namespace

std::uint32_t ClassifyBufferLines(const CDynamicTextBuffer& a, const CDynamicTextBuffer& b,
                                  const CompareOptions& options, std::vector<std::uint32_t>& keysA,
                                  std::vector<std::uint32_t>& keysB) {
    const bool plain = !HasCharacterOptions(options);
    const auto hashOf = [&](const TextLine& line) {
        return plain ? static_cast<std::uint32_t>(FastLineHash(ComparedPart(line, options)) >> 32)
                     : HashLine(line, options);
    };
    const auto countA = static_cast<std::size_t>(a.GetLineCount());
    const auto countB = static_cast<std::size_t>(b.GetLineCount());
    const std::size_t bucketCount = std::bit_ceil(std::max(countA + countB, kFewestBuckets));
    const int shift = 32 - std::countr_zero(bucketCount);
    std::vector<std::int32_t> heads(bucketCount, -1);
    std::vector<LineClass> classes;
    const auto classify = [&](const CDynamicTextBuffer& buffer, std::size_t count,
                              std::vector<std::uint32_t>& keys) {
        keys.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const TextLine& line = buffer.GetLine(static_cast<int>(i));
            const std::uint32_t hash = hashOf(line);
            const auto bucket = static_cast<std::size_t>(
                shift >= 32 ? 0 : static_cast<std::uint32_t>(hash * kBucketMix) >> shift);
            std::int32_t found = heads[bucket];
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
    classify(a, countA, keysA);
    classify(b, countB, keysB);
    return static_cast<std::uint32_t>(classes.size());
}

void FileDigestMD4(const std::string& path, std::span<std::uint8_t, kDigestSize> digest) {
    ComputeFileMD4(path, digest);
}

bool FilesIdentical(const std::string& pathA, const std::string& pathB, bool& identical,
                    std::string& message) {
    identical = false;
    // An image that was in the store before may hold the only copy of changes; only the
    // images this comparison brought in are dropped again.
    const bool hadImageA = StoreHasImage(pathA);
    const bool hadImageB = StoreHasImage(pathB);
    const auto release = [&] {
        if (!hadImageA) {
            TryStoreDiscardFile(pathA);
        }
        if (!hadImageB) {
            TryStoreDiscardFile(pathB);
        }
    };
    try {
        // Files of different sizes differ; their bytes need not be read.
        if (StoreGetFileSize(pathA) != StoreGetFileSize(pathB)) {
            return true;
        }
        Digest digestA{};
        Digest digestB{};
        FileDigestMD4(pathA, digestA);
        FileDigestMD4(pathB, digestB);
        identical = digestA == digestB;
    } catch (const CQSTException& e) {
        message = e.GetMessage();
        release();
        return false;
    } catch (const std::bad_alloc&) {
        message = kTextOutOfMemory;
        release();
        return false;
    }
    release();
    return true;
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

bool CDiffHunkArray::CompareTwoFiles(const CDynamicTextBuffer& left,
                                     const CDynamicTextBuffer& right, const CompareOptions& options,
                                     bool& identical, std::string& message, bool useMyers) {
    clear();
    identical = false;
    if (IsSameFile(left.GetPath(), right.GetPath())) {
        message = "The same file is opened!";
        return false;
    }
    if (!FilesIdentical(left.GetPath(), right.GetPath(), identical, message)) {
        return false;
    }
    if (identical) {
        message = "The selected files are identical!";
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
