#include <gtest/gtest.h>

#include "client/foundation/LabelWrap.h"

namespace qst {
namespace {

// Every character one unit wide, so the widths below read as character counts.
int Characters(const std::string& text) {
    int count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

TEST(LabelWrap, BreaksAtSpacesAndInsideOnlyWhatNoLineHolds) {
    struct Case {
        const char* name;
        const char* text;
        int width;
        const char* wrapped;
    };
    const Case cases[] = {
        {"fits", "Leave this file?", 40, "Leave this file?"},
        {"at spaces", "one two three four", 9, "one two\nthree\nfour"},
        {"exactly the width", "abc def", 7, "abc def"},
        // A path that fits a line of its own is never broken: it goes to the next line whole.
        {"a path moves whole", "A writable copy of /home/alice/web/index.html.", 30,
         "A writable copy of\n/home/alice/web/index.html."},
        // Wider than a line: it fills the line after a '/' and goes on after a '/' again.
        {"a long path breaks after slashes", "Copy of /srv/projects/orders/client/main.cpp is", 20,
         "Copy of /srv/\nprojects/orders/\nclient/main.cpp is"},
        {"no slash fits after the words", "A copy of /averylongfolder/x.txt", 20,
         "A copy of\n/averylongfolder/\nx.txt"},
        // A name wider than the line with no '/' to break at breaks where it must.
        {"one long word", "xxxxxxxxxxxxxxxxxxxxxxxxx", 10, "xxxxxxxxxx\nxxxxxxxxxx\nxxxxx"},
        {"wide characters stay whole", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2,
         "\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9\n\xC3\xA9"},
        {"own line ends stay", "First line.\nSecond line is long", 12,
         "First line.\nSecond line\nis long"},
        {"Windows line ends", "One.\r\nTwo.\rThree.", 20, "One.\nTwo.\nThree."},
        {"runs of spaces", "a  b", 10, "a b"},
        {"empty", "", 10, ""},
        {"narrower than one character", "ab", 0, "a\nb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapLabelText(c.text, c.width, Characters), c.wrapped) << c.name;
    }
}

// Whatever the width, no line is wider than it unless one character is, and nothing but the
// spaces at the breaks is lost.
TEST(LabelWrap, NoLineOverflowsAndNoTextIsLost) {
    const std::string text =
        "Your working folder contains a writable copy of "
        "/home/alice/projects/quillstone/orders/client/src/main.cpp. Replace it?";
    for (int width = 1; width <= 80; ++width) {
        const std::string wrapped = WrapLabelText(text, width, Characters);
        std::string rejoined;
        std::size_t start = 0;
        while (start <= wrapped.size()) {
            const std::size_t end = wrapped.find('\n', start);
            const std::string line = wrapped.substr(start, end - start);
            EXPECT_LE(Characters(line), std::max(width, 1)) << width << ": " << line;
            rejoined += line;
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        std::string words;
        for (const char c : text) {
            if (c != ' ') {
                words += c;
            }
        }
        std::string rejoinedWords;
        for (const char c : rejoined) {
            if (c != ' ') {
                rejoinedWords += c;
            }
        }
        EXPECT_EQ(rejoinedWords, words) << width;
    }
}

}  // namespace
}  // namespace qst
