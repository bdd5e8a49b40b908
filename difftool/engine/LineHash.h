#pragma once

// The first phase of a comparison: each line becomes a key under the ignore options. A
// 32-bit hash per line is computed first; lines whose hashes are equal are then compared
// by their text, and each line's key is the number of its class of equal lines, so two
// lines share a key exactly when they are equal under the options. A hash collision can
// therefore never make two different lines count as equal.
//
// Before any line work, two files whose bytes are identical are recognised by their MD4
// digests.

#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <vector>

#include "client/foundation/Digests.h"

namespace qst::difftool {

class CDynamicTextBuffer;
struct TextLine;

// The comparison flags of the application, in their order.
struct CompareOptions {
    bool ignoreEol = false;   // compare lines without their line ends
    bool ignoreCase = false;  // fold A-Z to a-z
    bool showIdenticalFiles = false;
    bool ignoreWhiteSpace = false;  // drop every space (U+0020)
    bool ignoreTabstop = false;     // drop every tab
    bool showLeftOnlyFiles = false;
    bool showRightOnlyFiles = false;
    bool showDifferentFiles = false;
};

// hash = hash * 33 + unit over the line's compared characters (the text with its stored
// line end, or the text alone with ignoreEol), in unsigned 32-bit arithmetic.
std::uint32_t HashLine(const TextLine& line, const CompareOptions& options);
// Sizes hashes to the buffer's line count and fills it.
void HashBufferLines(const CDynamicTextBuffer& buffer, const CompareOptions& options,
                     std::vector<std::uint32_t>& hashes);
// Whether two lines are equal under the options.
bool LinesEqual(const TextLine& a, const TextLine& b, const CompareOptions& options);

// Gives every line of both buffers the key of its class of equal lines (equal under the
// options); returns the number of classes, every key being below it.
std::uint32_t ClassifyLines(const CDynamicTextBuffer& a, std::span<const std::uint32_t> hashesA,
                            const CDynamicTextBuffer& b, std::span<const std::uint32_t> hashesB,
                            const CompareOptions& options, std::vector<std::uint32_t>& keysA,
                            std::vector<std::uint32_t>& keysB);

// The same classes (and so the same keys) for the lines of two buffers, hashing each line
// as it goes instead of taking hash arrays; returns the number of classes.
std::uint32_t ClassifyBufferLines(const CDynamicTextBuffer& a, const CDynamicTextBuffer& b,
                                  const CompareOptions& options, std::vector<std::uint32_t>& keysA,
                                  std::vector<std::uint32_t>& keysB);

// The same for any number of buffers classified together: keys[i] receives the keys of
// buffers[i]; returns the number of classes. A merge classifies its base once for both
// comparisons this way.
std::uint32_t ClassifyBuffers(std::span<const CDynamicTextBuffer* const> buffers,
                              const CompareOptions& options,
                              std::span<std::vector<std::uint32_t>* const> keys);

// MD4 of a file's bytes, read through the file store; failures throw CQTException with the
// store's code and text.
void FileDigestMD4(const std::string& path, std::span<std::uint8_t, kDigestSize> digest);

// Whether two files hold the same bytes. False (identical false) with the failure's text in
// message when a digest could not be computed. Memory images the digests brought into the
// file store are dropped again; an image that was there before is left alone.
bool FilesIdentical(const std::string& pathA, const std::string& pathB, bool& identical,
                    std::string& message);

// FilesIdentical for several pairs among a few files (the shortcuts of a merge): each
// file's size is read once and its digest computed at most once. The memory images the
// digests brought into the file store are dropped when the object goes.
class CFileIdentity {
public:
    CFileIdentity() = default;
    CFileIdentity(const CFileIdentity&) = delete;
    CFileIdentity& operator=(const CFileIdentity&) = delete;
    ~CFileIdentity();

    bool Identical(const std::string& pathA, const std::string& pathB, bool& identical,
                   std::string& message);

private:
    struct Facts {
        bool hadImage = false;
        bool release = false;  // digested, or a failure met: dropped again at the end
        bool sized = false;
        std::uint64_t size = 0;
        bool digested = false;
        Digest digest{};
    };
    Facts& FactsOf(const std::string& path);

    // Few files, kept in the order they came; a list keeps references to them valid.
    std::list<std::pair<std::string, Facts>> m_files;
};

// Whether two paths name one file: the same text, or the same file reached another way.
bool IsSameFile(const std::string& pathA, const std::string& pathB);

}  // namespace qst::difftool
