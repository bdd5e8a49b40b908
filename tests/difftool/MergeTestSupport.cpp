#include "tests/difftool/MergeTestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "difftool/engine/TextEncoding.h"

namespace qst::test {

std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text.append(line);
        text.push_back('\n');
    }
    return text;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text.append(line);
        text.push_back('\n');
    }
    return text;
}

std::vector<std::string> Rows(const difftool::CDynamicTextBuffer& buffer) {
    std::vector<std::string> rows;
    for (int row = 0; row < buffer.GetLineCount(); ++row) {
        const difftool::TextLine& line = buffer.GetLine(row);
        if ((line.flags & difftool::kLineFlagGhost) != 0) {
            rows.emplace_back("~");
            continue;
        }
        std::string text;
        difftool::AppendUtf16AsUtf8(line.Text(), text);
        if (line.flags != 0) {
            char flags[16];
            std::snprintf(flags, sizeof flags, "/%x", static_cast<unsigned>(line.flags));
            text += flags;
        }
        rows.push_back(text);
    }
    return rows;
}

std::vector<std::string> RealTexts(const difftool::CDynamicTextBuffer& buffer) {
    std::vector<std::string> texts;
    for (int row = 0; row < buffer.GetLineCount(); ++row) {
        const difftool::TextLine& line = buffer.GetLine(row);
        if ((line.flags & difftool::kLineFlagGhost) == 0) {
            std::string text;
            difftool::AppendUtf16AsUtf8(line.Text(), text);
            texts.push_back(text);
        }
    }
    return texts;
}

const std::vector<MergeTriple>& UnclearMergeTriples() {
    static const std::vector<MergeTriple> triples = {
        {"a pair both inserted beside equal lines, each also editing a line of its own",
         Lines({"a", "a", "x = 1;", "a", "a", "return;", "a", "}", "a", "b", "{", "a"}),
         Lines({"a", "a", "}", "a", "x = 1;", "a", "a", "return;", "a", "}", "a", "b", "{T", "a"}),
         Lines({"aY", "a", "}", "a", "x = 1;", "a", "a", "return;", "a", "}", "a", "b", "{", "a"})},
        {"yours inserts a call where theirs inserts a block and the same call",
         Lines({"if (a) {", "    x();", "}", "return;"}),
         Lines({"if (a) {", "    x();", "}", "if (b) {", "    y();", "}", "cleanup();", "return;"}),
         Lines({"if (a) {", "    x();", "}", "cleanup();", "return;"})},
        {"yours deletes a return and a brace, theirs turns a brace around",
         Lines({"int f()", "{", "    g();", "    return;", "    return;", "{", "{", "}"}),
         Lines({"int f()", "{", "    g();", "    return;", "    return;", "}", "{", "}"}),
         Lines({"int f()", "{", "    h();", "    return;", "{", "}"})},
        {"lines both added at the end, yours' own block right before them",
         Lines({"a", "a", "b", "{", "a", "return;", "a", "}", "}", "}"}),
         Lines({"a", "a", "b", "{", "a", "return;", "a", "}", "}", "", "}", "a", "}"}),
         Lines(
             {"a", "a", "b", "{", "a", "return;", "a", "}", "{", "", "}", "}", "", "}", "a", "}"})},
    };
    return triples;
}

std::optional<std::string> ReadIfExists(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CMergedFiles::CMergedFiles(const std::string& baseText, const std::string& theirsText,
                           const std::string& yoursText, int mergeType,
                           const std::optional<std::string>& resultBefore)
    : base(m_dir.WriteFile("base", baseText)),
      theirs(m_dir.WriteFile("theirs", theirsText)),
      yours(m_dir.WriteFile("yours", yoursText)),
      result(m_dir / "result") {
    if (resultBefore) {
        m_dir.WriteFile("result", *resultBefore);
    }
    ok = blocks.MergeThreeBuffers(base, theirs, yours, result, mergeType, conflicts, message);
}

}  // namespace qst::test
