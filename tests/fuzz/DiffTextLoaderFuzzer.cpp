// The diff tool's text loader: any file a user compares or merges, in any encoding, with
// or without a byte-order mark, any mix of line ends, binary or not.
//
// Input: the file's bytes.
//
// Beyond not crashing: a file loads, or fails with a message; the lines' lengths and ends
// are consistent; and a file loaded is saved and loads again to the same lines (saving
// writes the buffer's line-end style, so the line ends may change).

#include <string>

#include "difftool/engine/DynamicTextBuffer.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using qst::difftool::CDynamicTextBuffer;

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
    return 0;
}
