/*
 * Turns lists of lines into texts and buffers and back, and gives the merge tests three ways to
 * run a merge: in memory on line buffers, on files in a temporary folder, and through the diff3
 * tool as a peer. The in-memory path fills one buffer per text, merges them and reads the real
 * rows back, returning the same outcome type as the brute-force judge, so the two compare
 * directly. The diff3 path passes everything through numbered files, so one shell can serve a
 * whole batch. The hand-made triples are ready texts for either file-based path.
 */
#include "tests/difftool/MergeTestSupport.h"

#include "tests/difftool/DiffTestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "difftool/engine/TextEncoding.h"
#include "difftool/engine/ThreeWayMerge.h"

namespace qst::test {

// A braced list of literals picks this overload over the vector one. An empty string in the list
// still makes a line: {"a", ""} gives "a\n\n".
std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text.append(line);
        text.push_back('\n');
    }
    return text;
}

// No lines give an empty text, not a text with one empty line.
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
        // A placeholder is shown as "~" alone, so its text and its other flags never reach an
        // expected value.
        if ((line.flags & difftool::kLineFlagGhost) != 0) {
            rows.emplace_back("~");
            continue;
        }
        std::string text;
        difftool::AppendUtf16AsUtf8(line.Text(), text);
        if (line.flags != 0) {
            // Sixteen bytes are ample: a slash, up to eight hex digits of a 32-bit value and the
            // terminator. Flags of 0x12 on a line "a" give "a/12".
            char flags[16];
            std::snprintf(flags, sizeof flags, "/%x", static_cast<unsigned>(line.flags));
            text += flags;
        }
        rows.push_back(text);
    }
    return rows;
}

// The empty line after the last line end is a real row too, so it comes back as a last "" that
// callers must expect.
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
    // Built once, on the first call, so the returned reference stays valid until the program ends.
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
        // Each side's own edit next to a change both made among repeated lines: a reading
        // that sets the shared change against the edit makes them touch.
        {"a brace both inserted into a run of braces, theirs also adding a line after them",
         Lines({"x3", "{", "a", "}", "a", "}", "}", "}", "}"}),
         Lines({"x3", "{", "a", "}", "return;", "}", "}", "}", "}", "}", "x1"}),
         Lines({"x3", "{", "a", "}", "return;", "}", "}", "}", "}", "}"})},
        {"a line both replaced, theirs' own lines among the braces after it",
         Lines({"return;", "}", "}", "}", "}", "", "{", "", "}", "a"}),
         Lines({"}", "b", "}", "}", "}", "return;", "", "}", "", "{", "", "}", "a"}),
         Lines({"}", "b", "}", "}", "}", "}", "", "{", "", "}", "a"})},
        {"lines both inserted, theirs' own lines before them",
         Lines({"}", "b", "", "return;", "a", "{", "a", "}", "a", "return;", "a", "}", ""}),
         Lines({"}", "b", "", "return;", "a", "{", "a", "}", "a", "b", "}", "return;", "return;",
                "a", "return;", "{", "a", "}", ""}),
         Lines({"}", "b", "", "return;", "a", "{", "a", "}", "a", "return;", "a", "return;", "{",
                "a", "}", ""})},
        {"a blank line both inserted beside blank lines, each side editing a line of its own",
         Lines({"x", "", "", "y", "z"}), Lines({"x", "", "", "", "y", "Z"}),
         Lines({"X", "", "", "", "y", "z"})},
    };
    return triples;
}

std::optional<std::string> ReadIfExists(const std::string& path) {
    // Binary mode keeps line ends as they are on disk, so tests can compare exact bytes.
    std::ifstream in(path, std::ios::binary);
    // An existing but empty file passes this check and gives an empty string, which stays distinct
    // from none.
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// A buffer as loading the lines, each ended by "\n", would fill it: the text after the last
// line end is a last, empty line.
void FillBuffer(difftool::CDiffTextBuffer& buffer, const std::vector<std::string>& lines) {
    buffer.Init(difftool::kLineEndUnix);
    for (const std::string& line : lines) {
        // Each char is widened to one UTF-16 unit without decoding, so the lines must be ASCII; a
        // multi-byte UTF-8 character would become several units.
        buffer.InsertLine(std::u16string(line.begin(), line.end()) + u"\n");
    }
    // So n lines fill n + 1 rows, and no lines at all still give one empty row.
    buffer.InsertLine(u"");
}

}  // namespace

LineMergeOutcome MergeLinesInProcess(const std::vector<std::string>& base,
                                     const std::vector<std::string>& theirs,
                                     const std::vector<std::string>& yours) {
    difftool::CDiffTextBuffer buffers[4];
    FillBuffer(buffers[0], base);
    FillBuffer(buffers[1], theirs);
    FillBuffer(buffers[2], yours);
    difftool::CDiffBlockArray blocks;
    difftool::MergeLoadedBuffers(buffers[0], buffers[1], buffers[2], buffers[3], blocks);
    LineMergeOutcome outcome;
    outcome.conflict = buffers[3].Counts().conflict != 0;
    // On a conflict the merged lines stay empty, as the judge leaves them, so comparing two
    // outcomes never depends on a half-merged text.
    if (!outcome.conflict) {
        outcome.merged = RealTexts(buffers[3]);
        // For a merge that yields "a\n" the rows are "a" and "", and dropping the last leaves just
        // "a", the form the judge returns.
        outcome.merged.pop_back();  // the empty line after the last line end
    }
    return outcome;
}

std::vector<Diff3Merge> Diff3MergeBatch(const std::vector<std::array<std::string, 3>>& triples) {
    TempDir dir;
    for (std::size_t i = 0; i < triples.size(); ++i) {
        const std::string name = std::to_string(i);
        dir.WriteFile(name + ".b", triples[i][0]);
        dir.WriteFile(name + ".t", triples[i][1]);
        dir.WriteFile(name + ".y", triples[i][2]);
    }
    // The triple's folder and count arrive as $1 and $2, the second "sh" being $0. diff3 takes
    // theirs before base, unlike the triple's own order. Its exit code is saved at once, before
    // another command replaces $?, and a conflict doesn't stop the loop, so the shell itself fails
    // only for reasons such as a failed cd.
    const ToolResult run =
        RunTool({"sh", "-c",
                 "cd \"$1\" && i=0; while [ \"$i\" -lt \"$2\" ]; do "
                 "diff3 -m -E $i.t $i.b $i.y > $i.m; echo $? > $i.rc; i=$((i+1)); done",
                 "sh", dir.Path(), std::to_string(triples.size())});
    std::vector<Diff3Merge> results(triples.size());
    if (run.exitCode != 0) {
        return results;  // every exit code stays -1
    }
    for (std::size_t i = 0; i < triples.size(); ++i) {
        const std::string name = std::to_string(i);
        // The file holds the number and a newline, at which stoi stops.
        results[i].exitCode = std::stoi(ReadFile(dir / (name + ".rc")));
        results[i].merged = ReadFile(dir / (name + ".m"));
    }
    return results;
}

// The folder is declared first in the class and so is made before the buffers, whose initializers
// already write into it; moving its declaration below them would break this.
CMergedFiles::CMergedFiles(const std::string& baseText, const std::string& theirsText,
                           const std::string& yoursText, int mergeType,
                           const std::optional<std::string>& resultBefore)
    : base(m_dir.WriteFile("base", baseText)),
      theirs(m_dir.WriteFile("theirs", theirsText)),
      yours(m_dir.WriteFile("yours", yoursText)),
      result(m_dir / "result") {
    // An earlier result must be on disk before the merge runs, so that a test can see what the
    // merge does with it.
    if (resultBefore) {
        m_dir.WriteFile("result", *resultBefore);
    }
    ok = blocks.MergeThreeBuffers(base, theirs, yours, result, mergeType, conflicts, message);
}

}  // namespace qst::test
