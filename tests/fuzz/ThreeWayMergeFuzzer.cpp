// The diff tool's three-way merge: base, theirs and yours made of lines that repeat, as
// braces, blank lines and "return;" repeat in every C-like file, which is where a merge can
// read a side's change in more than one place.
//
// Input: the three texts one byte per line, bytes 0xF0 and up ending a text; every other
// byte is one of eight lines by its low three bits.
//
// Beyond not crashing: swapping theirs and yours gives the same verdict and, when clean,
// the same bytes; a clean result holds only lines of the three texts and is no farther
// from either side than the other side is from the base; merged with itself, or with the
// base on one side, a text comes back as it is.

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "difftool/engine/ThreeWayMerge.h"
#include "tests/difftool/LineDistance.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst::difftool;

using qst::fuzz::Require;

using Lines = std::vector<std::string>;

// Longer texts are merged but not measured.
constexpr std::size_t kMeasuredLines = 200;

std::array<Lines, 3> TextsOf(const std::uint8_t* data, std::size_t size) {
    static const char* const kLines[] = {"{", "}", "", "return;", "a", "b", "x = 1;", "}"};
    std::array<Lines, 3> texts;
    std::size_t text = 0;
    for (std::size_t i = 0; i < size && text < texts.size(); ++i) {
        if (data[i] >= 0xF0) {
            ++text;
        } else {
            texts[text].emplace_back(kLines[data[i] & 7]);
        }
    }
    return texts;
}

std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

Lines Split(const std::string& text) {
    Lines lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        lines.push_back(text.substr(from, end - from));
    }
    return lines;
}

struct Merged {
    bool conflicts = false;
    std::optional<std::string> written;  // automatic: only when clean
    Lines result;                        // visual: the result buffer's lines
};

Merged Merge(const Lines& base, const Lines& theirs, const Lines& yours, int mergeType) {
    static const std::string paths[] = {
        qst::fuzz::PrivatePath("merge-base.txt"), qst::fuzz::PrivatePath("merge-theirs.txt"),
        qst::fuzz::PrivatePath("merge-yours.txt"), qst::fuzz::PrivatePath("merge-result.txt")};
    qst::fuzz::WriteDiskFile(paths[0], Joined(base));
    qst::fuzz::WriteDiskFile(paths[1], Joined(theirs));
    qst::fuzz::WriteDiskFile(paths[2], Joined(yours));
    qst::fuzz::RemovePath(paths[3]);
    CDiffTextBuffer b(paths[0]);
    CDiffTextBuffer t(paths[1]);
    CDiffTextBuffer y(paths[2]);
    CDiffTextBuffer r(paths[3]);
    CDiffBlockArray blocks;
    Merged merged;
    std::string message;
    Require(blocks.MergeThreeBuffers(b, t, y, r, mergeType, merged.conflicts, message));
    if (mergeType == kMergeVisual) {
        Require(merged.conflicts == (r.Counts().conflict != 0));
        for (int row = 0; row < r.GetLineCount(); ++row) {
            // The lines are ASCII.
            const std::u16string_view chars(r.GetLineChars(row),
                                            static_cast<std::size_t>(r.GetLineLength(row)));
            merged.result.emplace_back(chars.begin(), chars.end());
        }
    } else {
        FILE* file = std::fopen(paths[3].c_str(), "rb");
        Require((file != nullptr) == !merged.conflicts);
        if (file != nullptr) {
            std::fclose(file);
            merged.written = qst::fuzz::ReadDiskFile(paths[3]);
        }
    }
    return merged;
}

// The lines of a text as the result buffer of a visual merge holds them (the buffer of a
// text that ends with a line end has an empty last line).
Lines AsBuffer(const Lines& lines) {
    Lines rows = lines;
    rows.emplace_back();
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    const std::array<Lines, 3> texts = TextsOf(data, size);
    const Lines& base = texts[0];
    const Lines& theirs = texts[1];
    const Lines& yours = texts[2];

    const Merged forth = Merge(base, theirs, yours, kMergeAutomatic);
    const Merged back = Merge(base, yours, theirs, kMergeAutomatic);
    Require(forth.conflicts == back.conflicts);
    Require(forth.written == back.written);
    if (forth.written && base.size() + theirs.size() + yours.size() <= kMeasuredLines) {
        const Lines merged = Split(*forth.written);
        for (const std::string& line : merged) {
            Require(std::any_of(texts.begin(), texts.end(), [&](const Lines& text) {
                return std::find(text.begin(), text.end(), line) != text.end();
            }));
        }
        Require(qst::test::LineDistance(theirs, merged) <= qst::test::LineDistance(base, yours));
        Require(qst::test::LineDistance(yours, merged) <= qst::test::LineDistance(base, theirs));
    }

    // Without the whole-file shortcuts, so the lines themselves are merged.
    const Merged same = Merge(base, theirs, theirs, kMergeVisual);
    Require(!same.conflicts && same.result == AsBuffer(theirs));
    const Merged onlyTheirs = Merge(base, theirs, base, kMergeVisual);
    Require(!onlyTheirs.conflicts && onlyTheirs.result == AsBuffer(theirs));
    const Merged onlyYours = Merge(base, base, yours, kMergeVisual);
    Require(!onlyYours.conflicts && onlyYours.result == AsBuffer(yours));
    return 0;
}
