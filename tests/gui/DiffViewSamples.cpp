/*
 * Builds source-like sample texts as lists of lines, writes them to disk and runs the diff tool's
 * file comparison on them, so that tests start from a finished diff or merge. BaseLines is the
 * common ancestor, and each other version is a copy of it edited by Replace, InsertAfter and
 * Remove, which find a line by its exact text. The CSampleComparison constructor joins the
 * versions, writes them, sets the merge mode and then runs the compare, in that order. An edit
 * whose line is not found fails the running test but lets it go on.
 */
#include "tests/gui/DiffViewSamples.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qst::test {
namespace {

// Ends every line with a newline, the last one too, so an empty entry becomes a blank line and an
// empty list gives an empty text.
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::vector<std::string> BaseLines() {
    std::vector<std::string> lines = {
        "// Orders: totals, labels and the report.",
        "#include <string>",
        "#include <vector>",
        "",
        "struct Line {",
        "\tint price = 0;",
        "\tint count = 0;",
        "};",
        "",
        "int Total(const std::vector<Line>& lines) {",
        "\tint sum = 0;",
        "\tfor (const Line& line : lines) {",
        "\t\tsum += line.price * line.count;",
        "\t}",
        "\treturn sum;",
        "}",
        "",
        "// A needle for the search.",
        "void Obsolete() {",
        "\t// kept only for old callers",
        "}",
        "",
        "std::string Label(int code) {",
        "\treturn \"code \" + std::to_string(code);",
        "}",
    };
    for (int line = 1; line <= 30; ++line) {
        lines.push_back("// report line " + std::to_string(line) + ": totals by customer");
    }
    lines.insert(lines.end(),
                 {"// The second needle, far below.", "int Last() {", "\treturn 0;", "}"});
    return lines;
}

// Only the first line equal to from as a whole, tabs included, is changed; without a match the
// list stays as it was.
void Replace(std::vector<std::string>& lines, const std::string& from, const std::string& to) {
    for (std::string& line : lines) {
        if (line == from) {
            line = to;
            return;
        }
    }
    ADD_FAILURE() << "no line " << from;
}

void InsertAfter(std::vector<std::string>& lines, const std::string& after,
                 const std::vector<std::string>& added) {
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (lines[index] == after) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index) + 1, added.begin(),
                         added.end());
            return;
        }
    }
    ADD_FAILURE() << "no line " << after;
}

// Counts the matched line itself, so a count of 3 takes it and the two after it. At least count
// lines must be left from the match on, as the range is not checked.
void Remove(std::vector<std::string>& lines, const std::string& first, int count) {
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (lines[index] == first) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index),
                        lines.begin() + static_cast<std::ptrdiff_t>(index) + count);
            return;
        }
    }
    ADD_FAILURE() << "no line " << first;
}

// The second file of a two-file comparison: an addition, a change with a wide character, a
// removed function, a long line and a function added at the end.
std::vector<std::string> SecondLines() {
    std::vector<std::string> lines = BaseLines();
    InsertAfter(lines, "#include <vector>", {"#include <map>"});
    // The space after the last escape matters: a hex escape takes in every hex digit that follows
    // it.
    Replace(lines, "\t\tsum += line.price * line.count;",
            "\t\tsum += line.price * line.count; // \xE6\xB3\xA8\xE6\x96\x87 (orders)");
    Remove(lines, "void Obsolete() {", 3);
    Replace(lines, "\treturn \"code \" + std::to_string(code);",
            "\treturn \"code \" + std::to_string(code) + \" of the customer's order book, "
            "written in full so that the line runs past the edge of the pane\";");
    lines.insert(lines.end(), {"", "int Extra() {", "\treturn 1;", "}"});
    return lines;
}

}  // namespace

CSampleComparison::CSampleComparison(SampleKind kind, const std::string& sampleName) {
    if (!sampleName.empty()) {
        sampleFolder = std::make_unique<CSampleFolder>(sampleName);
    }
    const std::string where = sampleFolder != nullptr ? sampleFolder->Path() : folder.Path();
    std::vector<std::string> texts;
    const std::vector<std::string> base = BaseLines();
    if (kind == SampleKind::threeWayMerge) {
        std::vector<std::string> theirs = base;
        InsertAfter(theirs, "#include <vector>", {"#include <map>"});
        Replace(theirs, "\t\tsum += line.price * line.count;",
                "\t\tsum += line.price * line.count * line.rate;");
        // Yours changes this same line differently below, which makes the conflict; the other
        // edits each touch lines that only one side changes.
        Replace(theirs, "\treturn sum;", "\treturn sum / 100;");
        std::vector<std::string> yours = base;
        Replace(yours, "\treturn sum;", "\treturn sum * 2;");
        Remove(yours, "void Obsolete() {", 3);
        Replace(yours, "\treturn \"code \" + std::to_string(code);",
                "\treturn \"order \" + std::to_string(code);");
        InsertAfter(yours, "int Last() {", {"\t// nothing left to add"});
        texts = {Join(base), Join(theirs), Join(yours)};
    } else {
        texts = {Join(base), Join(SecondLines())};
    }
    // Matched to texts by index, so a two-file sample writes only the first two names.
    static const char* const names[] = {"orders-base.cpp", "orders-theirs.cpp", "orders-yours.cpp"};
    for (std::size_t index = 0; index < texts.size(); ++index) {
        const std::string path = where + "/" + names[index];
        // The temporary stream closes at the end of the statement, so each file is complete before
        // the compare reads it.
        std::ofstream(path, std::ios::binary) << texts[index];
        app.Paths().push_back(path);
    }
    // Comes after all the writes, since writing a file renews its modification time.
    if (sampleFolder != nullptr) {
        sampleFolder->SetTimes();
    }
    app.SetTwoWayMerge(kind != SampleKind::diff);
    if (kind == SampleKind::threeWayMerge) {
        app.SetModeBits(difftool::kModeThreeWayMerge);
    }
    bool conflicts = false;
    ok = app.RunFileCompare(&conflicts);
    // A constructor cannot use the ASSERT macros, which return from the function, so tests check
    // ok themselves before going on.
    EXPECT_TRUE(ok) << (frontEnd.messages.empty() ? "" : frontEnd.messages.back());
}

// Copies each line into its own string, so a list taken before an edit can be compared with the
// buffer afterwards.
std::vector<std::u16string> AllLines(const difftool::CDynamicTextBuffer& buffer) {
    std::vector<std::u16string> lines;
    for (int row = 0; row < buffer.GetLineCount(); ++row) {
        lines.emplace_back(buffer.GetLine(row).chars.view());
    }
    return lines;
}

}  // namespace qst::test
