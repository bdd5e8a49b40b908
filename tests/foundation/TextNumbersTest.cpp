// Numbers typed by users (ports, offsets) and read from key files: atoi's reading, with
// the values past the int range clamped instead of overflowing.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "client/foundation/TextNumbers.h"

namespace qst {
namespace {

TEST(TextToInt, ReadsAsAtoiAndClampsOverflow) {
    const struct {
        std::string text;
        int value;
    } cases[] = {
        {"8080", 8080},
        {"  \t-42", -42},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {" - 5", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace qst
