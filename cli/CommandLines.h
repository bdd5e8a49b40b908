#pragma once

// The two ways the prompt loop of the console client reads a command line: typed at the
// console, or taken from a command file that another process keeps appending to.
//
// A console line is read word by word, as formatted input reads whitespace-delimited
// words; a word that opens a double quote runs on to the closing quote, blanks included,
// and keeps both quotes (the parser strips them from the values that take quoted text).
// A command-file line is split by SplitCommandLine, which drops the quotes itself.
//
// Both keep at most kMaxCommandArguments words of at most kMaxArgumentLength characters
// each; further words of a line are dropped and longer words are cut. The value after
// -comment alone keeps all its bytes: the parser refuses a comment too long to send rather
// than send its start.

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace qst {

// Splits one command-file line. Runs of blanks separate arguments; a double-quoted part
// is one argument without its quotes (text between the previous blank and the opening
// quote is dropped); an opening quote without a closing one makes the rest of the line
// the last argument; the last argument of a line that ends without a blank is taken as it
// stands, quotes included.
std::vector<std::string> SplitCommandLine(const std::string& line);

// The command-file line as the loop echoes it: the values of -pwd and -ppwd are replaced
// by asterisks, so a password never reaches the console or a log of it.
std::string MaskCommandLineEcho(const std::string& line);

// Reads the words of one console line. False when the input ended before a word was read
// (the caller ends the loop then); a line end before any word is skipped.
[[nodiscard]] bool ReadConsoleCommandLine(std::istream& in, std::vector<std::string>& words);

// Follows a command file: opened the first time a line is wanted and kept open, it is
// read line by line; at its end the follower waits and looks again, so lines appended
// later are read in order. A missing file is waited for the same way, without limit.
//
// A line counts only once its line end has arrived, so a line that the other process has
// written only in part is never run half; a CR before the line end is dropped.
class CCommandFileFollower {
public:
    explicit CCommandFileFollower(
        std::chrono::milliseconds pollInterval = std::chrono::milliseconds(300));
    ~CCommandFileFollower();
    CCommandFileFollower(const CCommandFileFollower&) = delete;
    CCommandFileFollower& operator=(const CCommandFileFollower&) = delete;

    // The next line of the file, without its line end.
    std::string ReadLine(const std::string& path);

private:
    // Moves one complete line out of the buffer; false when none is complete.
    [[nodiscard]] bool TakeLine(std::string& line);

    std::chrono::milliseconds m_pollInterval;
    int m_fd = -1;
    std::string m_buffer;
    // Length of the line the buffer ends with.
    std::size_t m_lineLength = 0;
    // Bytes of an over-long line are dropped until its line end.
    bool m_skippingToLineEnd = false;
};

}  // namespace qst
