/*
 * Supplies random text pairs and several ways to judge the hunks that the engine finds between
 * them. The pairs are drawn from the caller's generator, so a fixed seed repeats them. Peer
 * programs run through a single function that hands back exit code and output, and both the probe
 * for a tool and the count of diff's changed lines rest on it. The hunks can be counted for
 * comparison with that number, replayed to rebuild the second text, or printed for another program
 * to apply. Hunks number lines from 1 and buffers from 0, so every lookup subtracts one.
 */
#include "tests/difftool/DiffTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

#include "difftool/engine/TextEncoding.h"
#include "tests/support/SpawnedProgram.h"

namespace qst::test {
namespace {

// Ignores the returned count of replaced characters; a lone surrogate simply appears as a question
// mark.
std::string Utf8(std::u16string_view text) {
    std::string out;
    difftool::AppendUtf16AsUtf8(text, out);
    return out;
}

// The normal format writes a single line as one number: 3 to 3 gives "3", while 3 to 5 gives
// "3,5".
std::string Range(int first, int last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "," + std::to_string(last);
}

// Ranges are inclusive and start at 1, so a first line of 0, or a last line before the first such
// as 4 to 3, means that the side has no lines.
bool NonEmpty(int first, int last) {
    return first >= 1 && last >= first;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& inputPath) {
    const ProgramResult run = Spawn(argv, "", inputPath);
    return {run.exitCode, run.out};
}

bool HaveTool(const std::string& name) {
    // The name is passed as $0 of the small script and expanded inside quotes, so the shell takes
    // it as plain data and never parses it as a command.
    return RunTool({"sh", "-c", "command -v \"$0\"", name}).exitCode == 0;
}

int GnuDiffChangedLines(const std::string& pathA, const std::string& pathB,
                        const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"diff", "-d"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(pathA);
    argv.push_back(pathB);
    const ToolResult result = RunTool(argv);
    // diff exits with 0 for equal files, 1 for different ones and 2 for trouble. ASSERT_TRUE
    // cannot be used here, since it needs a function that returns void.
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "diff failed on " << pathA;
    int changed = 0;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // Headers of the normal format begin with a digit and the separator with "-", so these two
        // signs mark just the changed lines. Replacing two lines by three counts as five.
        if (!line.empty() && (line[0] == '<' || line[0] == '>')) {
            ++changed;
        }
    }
    return changed;
}

void LoadBuffer(difftool::CDynamicTextBuffer& buffer, const std::string& path) {
    // LoadFile takes no path and reads the one stored here, so the path must be set first.
    buffer.SetPath(path);
    std::string error;
    // A failure leaves only this function; the calling test runs on unless it checks for a fatal
    // failure itself.
    ASSERT_TRUE(buffer.LoadFile(error)) << error;
}

int HunkChangedLines(const difftool::CDiffHunkArray& hunks) {
    int changed = 0;
    for (const difftool::CDiffHunk& hunk : hunks) {
        if (NonEmpty(hunk.changedFirstA, hunk.changedLastA)) {
            changed += hunk.changedLastA - hunk.changedFirstA + 1;
        }
        if (NonEmpty(hunk.changedFirstB, hunk.changedLastB)) {
            changed += hunk.changedLastB - hunk.changedFirstB + 1;
        }
    }
    return changed;
}

std::vector<std::u16string> AllLines(const difftool::CDynamicTextBuffer& buffer) {
    std::vector<std::u16string> lines;
    for (int i = 0; i < buffer.GetLineCount(); ++i) {
        lines.emplace_back(buffer.GetLine(i).chars.view());
    }
    return lines;
}

std::vector<std::u16string> ApplyHunks(const difftool::CDynamicTextBuffer& a,
                                       const difftool::CDynamicTextBuffer& b,
                                       const difftool::CDiffHunkArray& hunks) {
    std::vector<std::u16string> result;
    for (const difftool::CDiffHunk& hunk : hunks) {
        // Within a hunk the changed lines stand before the common run, so B's lines must be added
        // first or the result is out of order.
        if (NonEmpty(hunk.changedFirstB, hunk.changedLastB)) {
            for (int line = hunk.changedFirstB; line <= hunk.changedLastB; ++line) {
                result.emplace_back(b.GetLine(line - 1).chars.view());
            }
        }
        // Copying these lines from A, not B, is what gives the check its force: lines wrongly
        // paired as common appear as a difference.
        if (NonEmpty(hunk.commonFirstA, hunk.commonLastA)) {
            for (int line = hunk.commonFirstA; line <= hunk.commonLastA; ++line) {
                result.emplace_back(a.GetLine(line - 1).chars.view());
            }
        }
    }
    return result;
}

std::string HunksToNormalDiff(const difftool::CDynamicTextBuffer& a,
                              const difftool::CDynamicTextBuffer& b,
                              const difftool::CDiffHunkArray& hunks) {
    std::string diff;
    for (const difftool::CDiffHunk& hunk : hunks) {
        const bool onA = NonEmpty(hunk.changedFirstA, hunk.changedLastA);
        const bool onB = NonEmpty(hunk.changedFirstB, hunk.changedLastB);
        // A hunk that holds only a common run has nothing to print, but later hunks may still
        // refer to it as their previous one.
        if (!onA && !onB) {
            continue;
        }
        // The final row is the empty one after the last line end. It has no line end of its own,
        // so printing it would run into the next line of the diff.
        EXPECT_FALSE(onA && hunk.changedLastA == a.GetLineCount()) << "final line named";
        EXPECT_FALSE(onB && hunk.changedLastB == b.GetLineCount()) << "final line named";
        const difftool::CDiffHunk* previous =
            hunk.previous >= 0 ? &hunks[static_cast<std::size_t>(hunk.previous)] : nullptr;
        const int afterA = previous != nullptr ? previous->commonLastA : 0;
        const int afterB = previous != nullptr ? previous->commonLastB : 0;
        if (onA && onB) {
            diff += Range(hunk.changedFirstA, hunk.changedLastA) + "c" +
                    Range(hunk.changedFirstB, hunk.changedLastB) + "\n";
        } else if (onA) {
            diff +=
                Range(hunk.changedFirstA, hunk.changedLastA) + "d" + std::to_string(afterB) + "\n";
        } else {
            diff +=
                std::to_string(afterA) + "a" + Range(hunk.changedFirstB, hunk.changedLastB) + "\n";
        }
        if (onA) {
            for (int line = hunk.changedFirstA; line <= hunk.changedLastA; ++line) {
                // The row's characters include its line end, so none is added.
                diff += "< " + Utf8(a.GetLine(line - 1).chars);
            }
        }
        if (onA && onB) {
            diff += "---\n";
        }
        if (onB) {
            for (int line = hunk.changedFirstB; line <= hunk.changedLastB; ++line) {
                diff += "> " + Utf8(b.GetLine(line - 1).chars);
            }
        }
    }
    return diff;
}

std::vector<std::string> RandomCodeLines(std::mt19937& random, int count) {
    static const char* const kCommon[] = {
        "}\n",
        "\n",
        "{\n",
        "    }\n",
        "    return 0;\n",
        "        break;\n",
        "    } else {\n",
        "#include <string>\n",
        "    int i = 0;\n",
    };
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int roll = pick(random);
        // Rolls 0 to 54 pick a common line, a little over half of all lines; a roll of 20 gives
        // entry 20 % 9 = 2, the opening brace.
        if (roll < 55) {
            lines.emplace_back(kCommon[static_cast<std::size_t>(roll) % std::size(kCommon)]);
        } else {
            // Numbers from a small range, so some of these repeat too.
            lines.push_back("    value" + std::to_string(pick(random) % 40) + " = f(" +
                            std::to_string(pick(random)) + ");\n");
        }
    }
    return lines;
}

std::vector<std::string> MutateLines(std::mt19937& random, const std::vector<std::string>& lines,
                                     int changes) {
    std::vector<std::string> result = lines;
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> span(1, 4);
    for (int c = 0; c < changes; ++c) {
        const auto size = static_cast<int>(result.size());
        // The upper bound must not fall below the lower one, so an empty list uses the range 0 to
        // 0.
        std::uniform_int_distribution<int> where(0, std::max(size, 1) - 1);
        const int at = size == 0 ? 0 : where(random);
        // Cuts the block at the end of the list: with 10 lines, position 8 and a drawn span of 4,
        // only 2 lines remain.
        const int length = std::min(span(random), size - at);
        // An empty list has nothing to delete, replace or move, so it can only grow.
        switch (size == 0 ? 1 : kind(random)) {
            case 0:
                result.erase(result.begin() + at, result.begin() + at + length);
                break;
            case 1: {
                const auto inserted = RandomCodeLines(random, span(random));
                result.insert(result.begin() + at, inserted.begin(), inserted.end());
                break;
            }
            case 2:
                // The drawn line may equal the old one, so the number of operations says nothing
                // exact about how many lines differ.
                result[static_cast<std::size_t>(at)] = RandomCodeLines(random, 1).front();
                break;
            default: {
                // Move a block elsewhere: its lines exist on both sides, out of order.
                std::vector<std::string> block(result.begin() + at, result.begin() + at + length);
                result.erase(result.begin() + at, result.begin() + at + length);
                // The target is drawn after the erase, from the shortened list, and its size is a
                // valid choice: the block then goes to the very end. Drawing the old position
                // again leaves the text as it was.
                std::uniform_int_distribution<int> to(0, static_cast<int>(result.size()));
                const int target = to(random);
                result.insert(result.begin() + target, block.begin(), block.end());
                break;
            }
        }
    }
    return result;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // Each line brings its own line end, so nothing is put between them.
        text += line;
    }
    return text;
}

}  // namespace qst::test
