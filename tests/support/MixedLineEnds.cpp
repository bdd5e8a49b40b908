/*
 * Keeps a table of three-way merges, each with its three input texts and the exact bytes expected,
 * and the helpers that set a result beside that of GNU diff3. The table is built on the first call
 * and handed out by reference afterwards. RunDiff3Merge writes three texts into a temporary
 * folder, runs diff3 on them and returns its exit code and output. MarkersReduced then takes the
 * labels off the conflict markers, so that two outputs whose labels differ can be compared byte
 * for byte.
 */
#include "tests/support/MixedLineEnds.h"

#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst::test {
namespace {

// The UCS-2 little-endian file of a text of ASCII and two-byte UTF-8 characters, with its
// byte-order mark.
std::string Ucs2Le(const std::string& utf8) {
    // The two mark bytes hold no zero, so a plain literal does. The units after it are added byte
    // by byte, since an ASCII character has a zero high byte.
    std::string bytes = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned unit = static_cast<unsigned char>(utf8[i]);
        // A lead byte takes the next byte with it: C3 A9 gives (03 << 6) | 29 = E9 in hex, written
        // as E9 00. Only two-byte sequences are joined, so the texts must stay below U+0800.
        if (unit >= 0xC0 && i + 1 < utf8.size()) {
            unit = ((unit & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        }
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::vector<MixedLineEndMerge> MakeMerges() {
    // Kept in a variable because the UCS-2 entry is converted from the same four texts, so the two
    // cases cannot drift apart. Theirs changes the first line and yours the last, which merges
    // without a conflict.
    const MixedLineEndMerge utf8 = {"UTF-8 text with a CR inside a line and a CR LF line",
                                    "caf\xC3\xA9\nsay -n \"copying\r\"\nthree\r\nfour\n",
                                    "CAF\xC3\x89\nsay -n \"copying\r\"\nthree\r\nfour\n",
                                    "caf\xC3\xA9\nsay -n \"copying\r\"\nthree\r\nFOUR\n",
                                    false,
                                    "CAF\xC3\x89\nsay -n \"copying\r\"\nthree\r\nFOUR\n"};
    // Each entry gives name, base, theirs, yours, conflict and merged in that order. An entry that
    // stops there keeps asDiff3 at true; a final false marks a text diff3 reads otherwise.
    return {
        {"a CR inside a line that neither side changed",
         "#!/bin/sh\nsay -n \"copying\r\"\ncp a b\nsay \"done\"\nexit 0\n",
         "#!/bin/bash\nsay -n \"copying\r\"\ncp a b\nsay \"done\"\nexit 0\n",
         "#!/bin/sh\nsay -n \"copying\r\"\ncp a b\nsay \"done\"\nexit 1\n", false,
         "#!/bin/bash\nsay -n \"copying\r\"\ncp a b\nsay \"done\"\nexit 1\n"},
        {"a CR LF line in an LF file", "one\ntwo\r\nthree\nfour\n", "ONE\ntwo\r\nthree\nfour\n",
         "one\ntwo\r\nthree\nFOUR\n", false, "ONE\ntwo\r\nthree\nFOUR\n"},
        {"an LF line in a CR LF file", "one\r\ntwo\nthree\r\nfour\r\n",
         "ONE\r\ntwo\nthree\r\nfour\r\n", "one\r\ntwo\nthree\r\nFOUR\r\n", false,
         "ONE\r\ntwo\nthree\r\nFOUR\r\n"},
        {"theirs changes only a line end", "one\ntwo\r\nthree\nfour\n", "one\ntwo\nthree\nfour\n",
         "one\ntwo\r\nthree\nFOUR\n", false, "one\ntwo\nthree\nFOUR\n"},
        {"no line end after the last line, which yours changes", "one\r\ntwo\nthree\r\nfour",
         "ONE\r\ntwo\nthree\r\nfour", "one\r\ntwo\nthree\r\nFOUR", false,
         "ONE\r\ntwo\nthree\r\nFOUR"},
        {"a CR as the last byte, no line end after it", "a\nb\nc\nd\r", "A\nb\nc\nd\r",
         "a\nb\nC\nd\r", false, "A\nb\nC\nd\r"},
        // diff3 reads such a file as one line and asks; its lines are merged one by one.
        {"a file of CR line ends", "a\rb\rc\rd\r", "A\rb\rc\rd\r", "a\rb\rc\rD\r", false,
         "A\rb\rc\rD\r", false},
        utf8,
        // The same in UCS-2: the units are kept as the bytes are.
        {"UCS-2 text with a CR inside a line and a CR LF line", Ucs2Le(utf8.base),
         Ucs2Le(utf8.theirs), Ucs2Le(utf8.yours), false, Ucs2Le(utf8.merged), false},
        // Conflicts: the markers end as most of yours' lines do, every line taken keeps its
        // own line end.
        {"a conflict amid mixed line ends, yours mostly CR LF", "a\r\nX\r\nc\nd\r\n",
         "a\r\nT\nc\nd\r\n", "a\r\nY\r\nc\nd\r\n", true,
         "a\r\n<<<<<< Server version\r\nT\n|||||| Original version\r\nX\r\n======\r\nY\r\n"
         ">>>>>> Local version\r\nc\nd\r\n"},
        {"a conflict over CR LF lines, yours mostly LF", "a\nX\r\nc\n", "a\nT\r\nc\n", "a\nY\nc\n",
         true,
         "a\n<<<<<< Server version\nT\r\n|||||| Original version\nX\r\n======\nY\n"
         ">>>>>> Local version\nc\n"},
        {"a conflict over lines holding a CR", "a\nsay \"x\r\"\nc\n", "a\nsay \"T\r\"\nc\n",
         "a\nsay \"Y\r\"\nc\n", true,
         "a\n<<<<<< Server version\nsay \"T\r\"\n|||||| Original version\nsay \"x\r\"\n"
         "======\nsay \"Y\r\"\n>>>>>> Local version\nc\n"},
        // Each last line without a line end is ended before the marker after it, which
        // diff3 joins to it instead.
        {"a conflict over last lines without a line end", "a\r\nX", "a\r\nT", "a\r\nY", true,
         "a\r\n<<<<<< Server version\r\nT\r\n|||||| Original version\r\nX\r\n======\r\nY\r\n"
         ">>>>>> Local version\r\n",
         false},
    };
}

}  // namespace

const std::vector<MixedLineEndMerge>& MixedLineEndMerges() {
    // A function-local static is initialised once, even with several threads calling, and lives to
    // the end of the process, so callers may keep references into it.
    static const std::vector<MixedLineEndMerge> merges = MakeMerges();
    return merges;
}

Diff3Written RunDiff3Merge(const std::string& base, const std::string& theirs,
                           const std::string& yours) {
    TempDir dir;
    // The argument order decides the order of the conflict sections: theirs first, then the base,
    // then yours, as in the expected texts. The output is captured in the result before the folder
    // goes at the return.
    const ProgramResult run =
        RunProgram({"diff3", "-m", dir.WriteFile("theirs", theirs), dir.WriteFile("base", base),
                    dir.WriteFile("yours", yours)});
    return {run.exitCode, run.out};
}

// Lines are split at LF alone, so a lone CR stays inside its line. Both "<<<<<< Server
// version\r\n" and a seven-character diff3 marker with a file name after it become "<<<\n".
std::string MarkersReduced(const std::string& text) {
    std::string out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        // A last line without an LF runs to the end of the text, and next then equals the size,
        // which ends the loop.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(from, next - from);
        for (const char* marker : {"<<<<<<", "||||||", "======", ">>>>>>"}) {
            // Six characters at the start of a line are enough to count as a marker, so a text
            // line that begins this way is reduced too.
            if (line.rfind(marker, 0) == 0) {
                line = std::string(marker, 3) + "\n";
                break;
            }
        }
        out += line;
        from = next;
    }
    return out;
}

}  // namespace qst::test
