// The button a message box answers with when the user presses Enter.

#include <gtest/gtest.h>

#include "client/foundation/MessageBoxPrompt.h"

namespace qst {
namespace {

// Enter goes on with what the user asked for: OK, or Yes; No only where a question says that
// its Yes cannot be undone or loses the user's work.
TEST(MessageBoxPrompt, EnterGivesTheDefaultAnswerOfEachSetOfButtons) {
    struct Case {
        MessageBoxButtons buttons;
        bool defaultNo;
        MessageBoxResult answer;
    };
    const Case cases[] = {
        {MessageBoxButtons::ok, false, MessageBoxResult::ok},
        {MessageBoxButtons::okCancel, false, MessageBoxResult::ok},
        {MessageBoxButtons::yesNo, false, MessageBoxResult::yes},
        {MessageBoxButtons::yesNo, true, MessageBoxResult::no},
        {MessageBoxButtons::yesNoCancel, false, MessageBoxResult::yes},
        // A question whose Yes loses the user's work (a local file deleted) keeps it.
        {MessageBoxButtons::yesNoYesLosesWork, false, MessageBoxResult::no},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultMessageBoxAnswer(c.buttons, c.defaultNo), c.answer)
            << static_cast<int>(c.buttons) << " " << c.defaultNo;
        EXPECT_FALSE(LosesWork(c.buttons, c.answer)) << static_cast<int>(c.buttons);
    }
    EXPECT_TRUE(LosesWork(MessageBoxButtons::yesNoYesLosesWork, MessageBoxResult::yes));
    EXPECT_FALSE(LosesWork(MessageBoxButtons::yesNo, MessageBoxResult::yes));
    EXPECT_TRUE(IsYesNo(MessageBoxButtons::yesNoYesLosesWork));
}

}  // namespace
}  // namespace qst
