/*
 * Checks the help topic lookup for dialogs, the help file's path and missing message, the state
 * behind a hyperlink and the trimming of blanks. The lookup takes a dialog number and a variant,
 * and returns the number itself when no row fits. A link keeps its colour and visited state from
 * one mouse call to the next, so the order of calls in its tests matters.
 */
#include "client/foundation/HelpTopics.h"

#include <gtest/gtest.h>

#include "client/foundation/HyperLink.h"
#include "client/foundation/TextNumbers.h"

namespace qst {
namespace {

TEST(HelpTopics, MapsEveryKindOfRowAndLeavesTheRestAsTheyAre) {
    struct Case {
        int number;
        int variant;
        int topic;
    };
    const Case cases[] = {
        // Rows for every variant.
        {131, 0, 354},
        {140, 0, 368},
        {144, 0, 368},
        {147, 0, 3061},
        {148, 5, 3061},
        {142, 0, 32421},
        {1950, 0, 3382},
        {60000, 0, 106},
        // Rows by variant, and variants no row lists.
        {160, 1, 304},
        {160, 2, 3041},
        {160, 0, 160},
        {160, 3, 160},
        {198, 0, 3231},
        {198, 1, 3232},
        {198, 2, 198},
        {199, 2, 3235},
        {199, 3, 199},
        {330, 0, 518},
        {330, 1, 519},
        {330, 2, 521},
        {330, 3, 330},
        // Numbers no row lists.
        {128, 0, 128},
        {0, 0, 0},
        {-1, 0, -1},
        {100000, 0, 100000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetHelpTopicForDialog(c.number, c.variant), c.topic)
            << c.number << " variant " << c.variant;
    }
}

TEST(HelpTopics, TheBookLiesBesideTheProgramAndItsAbsenceNamesTheTopic) {
    EXPECT_EQ(HelpFilePath("/opt/qst"), "/opt/qst/QSTVHelp.htb");
    // The root already ends in a slash, so no second one may be added.
    EXPECT_EQ(HelpFilePath("/"), "/QSTVHelp.htb");
    const std::string message = HelpMissingMessage("/opt/qst/QSTVHelp.htb", 354);
    EXPECT_NE(message.find("354"), std::string::npos);
    EXPECT_NE(message.find("/opt/qst/QSTVHelp.htb"), std::string::npos);
}

TEST(HyperLink, ColoursFollowThePointerAndAClickLeavesItVisited) {
    CHyperLinkState link("https://example.invalid/", "tip");
    EXPECT_EQ(link.Colour(), kLinkNormalColour);
    EXPECT_FALSE(link.OnMouseMove(false, false));
    EXPECT_TRUE(link.OnMouseMove(true, false));
    EXPECT_EQ(link.Colour(), kLinkHoverColour);
    // The visited colour is only passing here: the link is not yet marked as visited, so leaving
    // it brings back the normal colour. OnClick(true) is what makes it last.
    EXPECT_TRUE(link.OnMouseMove(true, true));
    EXPECT_EQ(link.Colour(), kLinkVisitedColour);
    link.OnMouseLeave();
    EXPECT_EQ(link.Colour(), kLinkNormalColour);

    EXPECT_EQ(link.OnClick(false), LinkAction::none);
    EXPECT_FALSE(link.IsVisited());
    EXPECT_EQ(link.OnClick(true), LinkAction::openTarget);
    link.OnMouseLeave();
    EXPECT_EQ(link.Colour(), kLinkVisitedColour);
}

TEST(HyperLink, MessageModeSendsOnEveryClickAndTextsNeedEachOther) {
    CHyperLinkState link("", "");
    EXPECT_EQ(link.OnClick(true), LinkAction::none);
    // Without a target a click does nothing until this call; from then on each one sends, with 523
    // as the argument.
    link.SetMessageMode(1124, 523);
    EXPECT_EQ(link.OnClick(true), LinkAction::sendMessage);
    EXPECT_EQ(link.OnClick(true), LinkAction::sendMessage);
    EXPECT_EQ(link.MessageArgument(), 523);

    // The second text is empty, so the target is dropped as well.
    const CHyperLinkState targetOnly("https://example.invalid/", "");
    EXPECT_EQ(targetOnly.Target(), "");
}

TEST(TextNumbers, TrimBlanksRemovesOnlyTheEnds) {
    EXPECT_EQ(TrimBlanks("  My Group 2 \t\r\n"), "My Group 2");
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimBlanks("a"), "a");
}

}  // namespace
}  // namespace qst
