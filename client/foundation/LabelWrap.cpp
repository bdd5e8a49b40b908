#include "client/foundation/LabelWrap.h"

#include <vector>

namespace qst {
namespace {

// Where the UTF-8 character that starts at offset ends.
std::size_t NextCharacter(const std::string& text, std::size_t offset) {
    ++offset;
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
        ++offset;
    }
    return offset;
}

// The longest start of word that fits in room and ends with a '/'; 0 when none does (a '/'
// alone at the start does not count).
std::size_t SlashPrefix(const std::string& word, int room, const TextMeasure& measure) {
    std::size_t best = 0;
    for (std::size_t slash = word.find('/', 1); slash != std::string::npos;
         slash = word.find('/', slash + 1)) {
        if (measure(word.substr(0, slash + 1)) > room) {
            break;
        }
        best = slash + 1;
    }
    return best;
}

// The longest start of word that fits in a line of its own: up to and with a '/' when one
// fits, else whole characters, and one character at least.
std::size_t LinePrefix(const std::string& word, int width, const TextMeasure& measure) {
    if (const std::size_t slash = SlashPrefix(word, width, measure); slash > 0) {
        return slash;
    }
    std::size_t fits = NextCharacter(word, 0);
    for (std::size_t end = NextCharacter(word, fits); end <= word.size();
         end = NextCharacter(word, end)) {
        if (measure(word.substr(0, end)) > width) {
            break;
        }
        fits = end;
        if (end == word.size()) {
            break;
        }
    }
    return fits;
}

std::vector<std::string> Words(const std::string& paragraph) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= paragraph.size()) {
        const std::size_t space = paragraph.find(' ', start);
        const std::size_t end = space == std::string::npos ? paragraph.size() : space;
        if (end > start) {
            words.push_back(paragraph.substr(start, end - start));
        }
        if (space == std::string::npos) {
            break;
        }
        start = space + 1;
    }
    return words;
}

void WrapParagraph(const std::string& paragraph, int width, const TextMeasure& measure,
                   std::vector<std::string>& lines) {
    const std::size_t first = lines.size();
    std::string line;
    for (std::string word : Words(paragraph)) {
        const std::string joined = line.empty() ? word : line + " " + word;
        if (measure(joined) <= width) {
            line = joined;
            continue;
        }
        if (measure(word) <= width) {
            // A word that fits a line of its own starts the next line.
            lines.push_back(line);
            line = word;
            continue;
        }
        // Wider than any line: it starts here when a piece of it fits after what the line
        // holds, and goes on over as many lines as it needs.
        if (!line.empty()) {
            const std::string lead = line + " ";
            const std::size_t fits = SlashPrefix(word, width - measure(lead), measure);
            if (fits > 0) {
                lines.push_back(lead + word.substr(0, fits));
                word.erase(0, fits);
            } else {
                lines.push_back(line);
            }
            line.clear();
        }
        while (!word.empty() && measure(word) > width) {
            const std::size_t fits = LinePrefix(word, width, measure);
            lines.push_back(word.substr(0, fits));
            word.erase(0, fits);
        }
        line = word;
    }
    if (!line.empty() || lines.size() == first) {
        lines.push_back(line);
    }
}

}  // namespace

std::string WrapLabelText(const std::string& source, int width, const TextMeasure& measure) {
    // The engine's texts end their lines as Windows does; a label knows one line end.
    std::string text;
    for (std::size_t at = 0; at < source.size(); ++at) {
        if (source[at] == '\r') {
            text += '\n';
            if (at + 1 < source.size() && source[at + 1] == '\n') {
                ++at;
            }
        } else {
            text += source[at];
        }
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        WrapParagraph(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start), width,
            measure, lines);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    std::string wrapped;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            wrapped += '\n';
        }
        wrapped += lines[index];
    }
    return wrapped;
}

}  // namespace qst
