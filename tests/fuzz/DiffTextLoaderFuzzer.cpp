// The diff tool's text loader: any file a user compares or merges, in any encoding, with
// or without a byte-order mark, any mix of line ends, binary or not.
//
// Input: the file's bytes.
//
// Beyond not crashing: a file loads, or fails with a message; the lines' lengths and ends
// are consistent; and a file loaded is saved and loads again to the same lines (saving
// writes the buffer's line-end style, so the line ends may change). Read as a merge reads
// it, with lines ending at LF only, every line but the last ends at an LF (at a CR in a
// text without any LF), and the lines saved with their own line ends are the file's bytes.

#include <string>

#include "difftool/engine/DynamicTextBuffer.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using qst::difftool::CDynamicTextBuffer;
using qst::difftool::LineBreaks;

using qst::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    static const std::string path = qst::fuzz::PrivatePath("text.txt");
    static const std::string saved = qst::fuzz::PrivatePath("text-saved.txt");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qst::fuzz::WriteDiskFile(path, bytes);

    CDynamicTextBuffer buffer(path);
    std::string error;
    if (!buffer.LoadFile(error)) {
        Require(!error.empty());
        return 0;
    }
    for (int line = 0; line < buffer.GetLineCount(); ++line) {
        const int length = buffer.GetLineLength(line);
        Require(length >= 0 && length <= buffer.GetFullLineLength(line));
        std::u16string_view end(buffer.GetLineEndChars(line));
        Require(static_cast<int>(end.size()) == buffer.GetFullLineLength(line) - length);
        // Only the last line may lack a line end.
        Require(!end.empty() || line == buffer.GetLineCount() - 1);
    }
    qst::fuzz::RemovePath(saved);
    Require(buffer.SaveToFile(saved, error));
    CDynamicTextBuffer again(saved);
    Require(again.LoadFile(error));
    Require(again.GetLineCount() == buffer.GetLineCount());
    for (int line = 0; line < buffer.GetLineCount(); ++line) {
        Require(std::u16string_view(again.GetLineChars(line), again.GetLineLength(line)) ==
                std::u16string_view(buffer.GetLineChars(line), buffer.GetLineLength(line)));
    }

    CDynamicTextBuffer merged(path);
    Require(merged.LoadFile(error, LineBreaks::atLf));
    bool anyLf = false;
    for (int line = 0; line < merged.GetLineCount(); ++line) {
        anyLf = anyLf || std::u16string_view(merged.GetLineEndChars(line)).ends_with(u'\n');
    }
    for (int line = 0; line + 1 < merged.GetLineCount(); ++line) {
        const std::u16string_view end(merged.GetLineEndChars(line));
        Require(end == u"\n" || end == u"\r\n" || (end == u"\r" && !anyLf));
        const std::u16string_view text(merged.GetLineChars(line), merged.GetLineLength(line));
        Require(anyLf || text.find(u'\r') == std::u16string_view::npos);
    }
    merged.SetLineEndMode(qst::difftool::kLineEndKeep);
    qst::fuzz::RemovePath(saved);
    Require(merged.SaveToFile(saved, error));
    Require(qst::fuzz::ReadDiskFile(saved) == bytes);
    return 0;
}
