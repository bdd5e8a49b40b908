/*
 * Checks the rules behind the explorer's frame window as plain functions and small objects, with
 * no window on screen. The command tests walk the menu, toolbar, ribbon and shortcut tables and
 * look their ids up with FindCommand, so the tables are held against one another. The layout test
 * writes through a store in a temporary folder and reads back through a second profile. The output
 * tests mostly drive COutputLog, whose answers depend on the lines it already holds, so their
 * calls must stay in order; ApplyBatch and AppendOne serve them. The rest compare inputs with
 * fixed results.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "explorer/dialogs/rules/SmallDialogs.h"
#include "explorer/shell/rules/CustomizeSheet.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/FrameStyle.h"
#include "explorer/shell/rules/OutputLog.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "explorer/shell/rules/ShellControls.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

// ---- Commands --------------------------------------------------------------------------

TEST(ShellCommands, EveryBarEntryIsACommandAndTheDeltaButtonIsTheFifteenth) {
    for (const MenuInfo& menu : ClassicMenus()) {
        for (const int id : menu.entries) {
            EXPECT_TRUE(id == kSeparator || FindCommand(id) != nullptr) << menu.title << " " << id;
        }
    }
    // Separators are left out of this list, so a position in it counts buttons only.
    std::vector<int> buttons;
    for (const int id : StandardToolbar()) {
        if (id != kSeparator) {
            EXPECT_NE(FindCommand(id), nullptr) << id;
            buttons.push_back(id);
        }
    }
    // ASSERT ends the test here when there are too few buttons; otherwise buttons[14] below would
    // read past the end.
    ASSERT_GE(buttons.size(), 15u);
    EXPECT_EQ(buttons[14], cmd::kDeltaTransfer);
    for (const RibbonTabInfo& tab : RibbonTabs()) {
        for (const RibbonGroupInfo& group : tab.groups) {
            for (const int id : group.entries) {
                EXPECT_TRUE(id == kSeparator || FindCommand(id) != nullptr) << tab.caption;
            }
        }
    }
    EXPECT_STREQ(RibbonTabs().at(1).caption, "Home");
    EXPECT_STREQ(RibbonTabs().back().caption, "Styles");
}

TEST(ShellCommands, KeysAreUniqueAndMenuTextsCarryThem) {
    // A shortcut is the whole combination of key, letter, Ctrl and Shift. emplace reports false in
    // its second member when that combination is already in the set, which is how a key given to
    // two commands shows up.
    std::set<std::tuple<int, char, bool, bool>> keys;
    for (const AcceleratorInfo& key : Accelerators()) {
        EXPECT_TRUE(keys.emplace(static_cast<int>(key.key), key.letter, key.ctrl, key.shift).second)
            << key.command;
        ASSERT_NE(FindCommand(key.command), nullptr);
    }
    // The menu text carries the & mnemonic, the dots and the keys after a tab. CommandCaption
    // gives the same command without these three.
    EXPECT_STREQ(FindCommand(cmd::kConnectToServer)->menuText, "&Connect to Server...\tCtrl+O");
    EXPECT_EQ(CommandCaption(cmd::kConnectToServer), "Connect to Server");
    EXPECT_EQ(CommandCaption(cmd::kCheckOut), "Check Out");
    EXPECT_EQ(FindCommand(12345), nullptr);
}

// Shift shows a skipped option dialog: the option-dialog commands' keys work with it held, and
// a combination that is another command's key stays that command's.
TEST(ShellCommands, OptionDialogKeysWorkWithShiftToo) {
    std::vector<std::tuple<char, bool, int>> shifted;
    for (const AcceleratorInfo& key : OptionDialogShiftKeys()) {
        EXPECT_TRUE(key.shift);
        EXPECT_EQ(key.key, AcceleratorKey::letter);
        shifted.emplace_back(key.letter, key.ctrl, key.command);
    }
    // The comparison is of vectors, so the order of the rows counts as well as their content. Only
    // three commands appear, although more have an option dialog: having one does not by itself
    // give a command a row here.
    EXPECT_EQ(shifted,
              (std::vector<std::tuple<char, bool, int>>{{'G', true, cmd::kGetLatestVersion},
                                                        {'K', true, cmd::kCheckOut},
                                                        {'U', true, cmd::kCheckIn}}));
    for (const int command :
         {cmd::kGetLatestVersion, cmd::kCheckOut, cmd::kCheckIn, cmd::kUndoCheckOut, cmd::kViewFile,
          cmd::kEditFile, cmd::kWebDeploy}) {
        EXPECT_TRUE(HasOptionDialog(command)) << command;
    }
    for (const int command : {cmd::kSelectAll, cmd::kInvertSelection, cmd::kConnectToServer,
                              cmd::kShowHistory, cmd::kRefresh}) {
        EXPECT_FALSE(HasOptionDialog(command)) << command;
    }
}

TEST(ShellCommands, MenuPathsNameTheFirstMenuOrTabThatHoldsTheCommand) {
    struct Case {
        int command;
        bool ribbon;
        const char* path;
    };
    // One command can have a different path in each look: kGetLatestVersion is under SourceSafe in
    // the menus and under Home in the ribbon. A command the look does not hold gives an empty
    // path, as does an unknown number.
    const Case cases[] = {
        {cmd::kImportUserKey, false, "File|Import Blowfish User Key"},
        // The ribbon's File tab carries the file menu; its Tools tab holds the command too.
        {cmd::kImportUserKey, true, "File|Import Blowfish User Key"},
        {cmd::kOptions, false, "Tools|Options"},
        {cmd::kOptions, true, "Tools|Options"},
        {cmd::kConnectToServer, true, "File|Connect to Server"},
        {cmd::kGetLatestVersion, false, "SourceSafe|Get Latest Version"},
        {cmd::kGetLatestVersion, true, "Home|Get Latest Version"},
        {cmd::kStyleRibbon, false, "Styles|Ribbon"},
        // The ribbon has no place for the sleep time; a number no look has is nowhere.
        {cmd::kSetSleepTime, true, ""},
        {12345, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandMenuPath(c.command, c.ribbon), c.path) << c.command << " " << c.ribbon;
    }
}

// ---- Customize sheet ---------------------------------------------------------------------

TEST(CustomizeSheet, PagesCategoriesKeysAndTheToolbarsPlace) {
    using P = std::vector<CustomizePage>;
    EXPECT_EQ(CustomizeSheetPages(false),
              (P{CustomizePage::commands, CustomizePage::toolbars, CustomizePage::keyboard}));
    EXPECT_EQ(CustomizeSheetPages(true), (P{CustomizePage::commands, CustomizePage::keyboard}));

    const std::vector<CommandCategory> categories = CommandCategories();
    ASSERT_EQ(categories.size(), ClassicMenus().size());
    EXPECT_EQ(categories.front().name, "File");
    EXPECT_EQ(categories.front().commands.front(), cmd::kConnectToServer);
    // Every key the shortcut table holds shows as the menu item shows it after its tab.
    std::set<int> keyed;
    for (const CommandCategory& category : categories) {
        for (const int id : category.commands) {
            // The result of FindCommand is used without a null check, so a category may hold only
            // ids of real commands, without separators.
            const std::string menuText = FindCommand(id)->menuText;
            const std::size_t tab = menuText.find('\t');
            const std::string keys = ShortcutKeysOf(id);
            // Items lacking either the tab or a table key are passed over here, so a missing one
            // raises no failure inside the loop. The count after the loop is what catches it.
            if (tab != std::string::npos && !keys.empty()) {
                EXPECT_EQ(keys, menuText.substr(tab + 1)) << menuText;
                // A set counts a command once even when several categories list it.
                keyed.insert(id);
            }
        }
    }
    // Equal counts mean that no shortcut was passed over above. This needs one key per command: a
    // second key for the same command would make the table longer than the set.
    EXPECT_EQ(keyed.size(), Accelerators().size());
    EXPECT_EQ(ShortcutKeysOf(cmd::kInvertSelection), "Ctrl+Shift+L");
    EXPECT_EQ(ShortcutKeysOf(cmd::kDelete), "Del");
    EXPECT_EQ(ShortcutKeysOf(cmd::kAbout), "");

    // A layout saved before the sheet existed (empty) or by the ribbon shows the toolbar.
    for (const bool shown : {true, false}) {
        EXPECT_EQ(ToolbarShownInLayout(ClassicBarsLayout(shown)), shown);
    }
    EXPECT_TRUE(ToolbarShownInLayout("1"));
}

// ---- Style -----------------------------------------------------------------------------

TEST(FrameStyle, FirstRunAndTheSavedStyle) {
    // Either flag alone is enough to make it no first run.
    EXPECT_TRUE(IsFirstRun(false, false));
    EXPECT_FALSE(IsFirstRun(false, true));
    EXPECT_FALSE(IsFirstRun(true, false));
    EXPECT_EQ(FirstRunStyle(true, 32935), (FrameStyle{4, true, 32935}));
    EXPECT_EQ(FirstRunStyle(false, 32936), (FrameStyle{0, false, 32936}));

    // Two zero settings still give a usable style: classic index 0, with colour 32935 standing in
    // for the zero upper half.
    EXPECT_EQ(StyleFromSettings(0, 0), (FrameStyle{0, false, 32935}));
    // The saved number packs two values: the colour command in the upper 16 bits and the style
    // index in the lower 16. The u suffix matters, because 32937 << 16 is 2158559232, which is
    // more than a signed 32-bit int holds.
    EXPECT_EQ(StyleFromSettings((32937u << 16) | 3u, 1), (FrameStyle{3, true, 32937}));
    EXPECT_EQ(StyleSettingValue(3, 32937), (32937u << 16) | 3u);
}

TEST(FrameStyle, StyleCommandsSwitchAtOnceOrAtTheNextStart) {
    const FrameStyle classic{0, false, 32936};
    // A classic style in classic mode: at once, colour kept.
    StyleCommandOutcome outcome = OnStyleCommand(classic, cmd::kStyleWinXP);
    EXPECT_TRUE(outcome.switchNow);
    EXPECT_FALSE(outcome.restartNeeded);
    EXPECT_EQ(outcome.newStyleIndex, 1);
    EXPECT_EQ(outcome.savedStyle, StyleSettingValue(1, 32936));
    // The same style again changes nothing.
    outcome = OnStyleCommand(classic, cmd::kStyleSourceSafe);
    // The three flags are joined so that a single true one fails the check: no switch, no restart
    // and nothing to save.
    EXPECT_FALSE(outcome.switchNow || outcome.restartNeeded || outcome.saveStyle);
    // The ribbon from classic mode: at the next start, the classic index kept.
    outcome = OnStyleCommand(FrameStyle{3, false, 32935}, cmd::kStyleRibbon);
    EXPECT_TRUE(outcome.restartNeeded);
    EXPECT_FALSE(outcome.switchNow);
    EXPECT_TRUE(outcome.savedUseRibbon);
    // The saved value is a bare 3, with a zero upper half, for the colour 32935. The test above
    // shows a zero setting reading back with that same colour.
    EXPECT_EQ(outcome.savedStyle, 3u);
    // A classic style from ribbon mode: back to the menus at the next start.
    outcome = OnStyleCommand(FrameStyle{4, true, 32935}, cmd::kStyleVista);
    // Leaving the ribbon works the other way round: the ribbon flag is saved as false and the
    // chosen style's own index, 3, replaces the 4 that went with the ribbon.
    EXPECT_TRUE(outcome.restartNeeded);
    EXPECT_FALSE(outcome.savedUseRibbon);
    EXPECT_EQ(outcome.savedStyle, 3u);

    EXPECT_TRUE(IsStyleCommandChecked(FrameStyle{4, true, 32935}, cmd::kStyleRibbon));
    EXPECT_FALSE(IsStyleCommandChecked(FrameStyle{4, true, 32935}, cmd::kStyleOffice2007));
    EXPECT_TRUE(IsStyleCommandChecked(classic, cmd::kStyleSourceSafe));
    // Choosing the colour already in use is no change, so there is nothing to save for it.
    EXPECT_FALSE(ColourCommandChangesSetting(classic, 32936));
    EXPECT_TRUE(ColourCommandChangesSetting(classic, 32938));
}

// ---- Layouts and placement -------------------------------------------------------------

TEST(FrameLayout, LayoutsRoundTripThroughTheStoreWhateverTheirLength) {
    // Declared before the store and the profiles, the folder is destroyed after them, so it
    // outlives everything that uses its path.
    test::TempDir folder;
    const platform::CRegistryStore store(folder.Path() + "/registry.txt", 0600, 0700);
    const CFrameProfile profile(store);
    EXPECT_FALSE(profile.HasCommandBarLayout(kClassicBarsSection));
    EXPECT_FALSE(profile.LoadPaneLayout());

    // The text is handed over and compared as a whole. The head has 63 characters and each added
    // entry 65, so the loop stops after 30 entries, at 2013 characters.
    std::string layout = "layout2|name=ProjectTree;caption=Project Tree;state=2044;dir=4|";
    while (layout.size() < 2000) {
        layout += "name=Output;caption=Output;dir=3;layer=0;row=0;pos=0;prop=100000|";
    }
    std::string error;
    ASSERT_TRUE(profile.SavePaneLayout(layout, error)) << error;
    ASSERT_TRUE(profile.SaveCommandBarLayout(kRibbonBarsSection, "1", error)) << error;

    // A second profile over the same store has no memory of the saves, so what it returns must
    // have come through the store.
    const CFrameProfile reread(store);
    EXPECT_EQ(reread.LoadPaneLayout().value_or(""), layout);
    EXPECT_TRUE(reread.HasCommandBarLayout(kRibbonBarsSection));
    // Each section is kept by itself: saving the ribbon's bars must not make the classic bars look
    // saved.
    EXPECT_FALSE(reread.HasCommandBarLayout(kClassicBarsSection));
    EXPECT_EQ(reread.LoadCommandBarLayout(kRibbonBarsSection), "1");
}

TEST(FrameLayout, PlacementOpensMaximisedOrAtTheSavedRectangle) {
    CExplorerState state;
    // The screen size matters only to the default placement checked further down, where no usable
    // rectangle is saved.
    state.SetScreenSize(1200, 900);
    state.m_maxWindow = 0;
    state.m_windowLeft = 10;
    state.m_windowTop = 20;
    state.m_windowWidth = 700;
    state.m_windowHeight = 500;
    FramePlacement placement = PlacementFromState(state);
    EXPECT_FALSE(placement.maximised);
    EXPECT_EQ(placement.left, 10);
    EXPECT_EQ(placement.height, 500);

    state.m_maxWindow = 1;
    EXPECT_TRUE(PlacementFromState(state).maximised);

    state.m_maxWindow = 0;
    // A width of 0 makes the whole saved rectangle void, not just the width: the left edge is no
    // longer 10 but 200, which is half of the 1200 - 800 pixels left over beside the window.
    state.m_windowWidth = 0;
    placement = PlacementFromState(state);
    EXPECT_EQ(placement.left, 200);
    EXPECT_EQ(placement.width, 800);
    EXPECT_EQ(placement.height, 600);

    // Closing records the rectangle when restored, only the flag when maximised, and
    // nothing when minimised.
    RecordPlacementOnClose(state, FrameSizeType::maximised, 1, 2, 3, 4);
    EXPECT_EQ(state.m_maxWindow, 1);
    // The 1 passed as the new left edge is ignored, so a maximised window keeps the rectangle it
    // will be restored to.
    EXPECT_EQ(state.m_windowLeft, 10);
    // The flag is still 1 from the call before, which shows that closing while minimised does not
    // reset it to restored.
    RecordPlacementOnClose(state, FrameSizeType::minimised, 1, 2, 3, 4);
    EXPECT_EQ(state.m_maxWindow, 1);
    RecordPlacementOnClose(state, FrameSizeType::restored, 1, 2, 3, 4);
    EXPECT_EQ(state.m_maxWindow, 0);
    EXPECT_EQ(state.m_windowLeft, 1);
    EXPECT_EQ(state.m_windowHeight, 4);
}

// ---- Output window ---------------------------------------------------------------------

// The window's text after a batch, changed as the window changes it (the texts here are
// ASCII, so characters are bytes).
void ApplyBatch(std::string& shown, const OutputBatch& batch) {
    for (const OutputRun& run : batch.runs) {
        shown += run.text;
    }
    // Erasing must follow the appending. The line break that ends the oldest line may arrive only
    // with the new run: for "one" followed by "\ntwo" under a limit of 1, four characters go, but
    // only three are there before the append.
    shown.erase(0, batch.removeFromStart);
}

OutputBatch AppendOne(COutputLog& log, const std::string& text, int kind, int limit) {
    return log.Append({{text, kind}}, limit);
}

TEST(OutputLog, LinesTakeTheirKindsColourAndTheOldestGoesPastTheLimit) {
    EXPECT_EQ(OutputColourOfKind(0), (OutputColour{255, 0, 0}));
    EXPECT_EQ(OutputColourOfKind(1), (OutputColour{0, 0, 0}));

    COutputLog log;
    const OutputBatch first = AppendOne(log, "one", 1, 3);
    EXPECT_TRUE(first.show);
    // The first line has no line break before it. Each later line brings its own in front, so the
    // text never ends in an empty line.
    EXPECT_EQ(first.runs, (std::vector<OutputRun>{{"one", {0, 0, 0}}}));
    EXPECT_EQ(first.removeFromStart, 0u);
    EXPECT_EQ(AppendOne(log, "two", 0, 3).runs, (std::vector<OutputRun>{{"\ntwo", {255, 0, 0}}}));
    AppendOne(log, "three", 1, 3);
    // The fourth line takes the first with its line break.
    EXPECT_EQ(AppendOne(log, "four", 1, 3).removeFromStart, 4u);
    EXPECT_EQ(log.LineCount(), 3u);
    // A lower limit takes as many as it must: "two\n" and "three\n".
    EXPECT_EQ(log.SetLineLimit(1), 10u);
    EXPECT_EQ(log.LineCount(), 1u);
    // Only one line goes per message, even over a lowered limit.
    AppendOne(log, "five", 1, 3);
    AppendOne(log, "six", 1, 3);
    // The log holds "four", "five" and "six" here. The new line makes four, and only "four" with
    // its break goes, 5 characters, which leaves three lines despite the limit of 2.
    EXPECT_EQ(AppendOne(log, "seven", 1, 2).removeFromStart, 5u);
    EXPECT_EQ(log.LineCount(), 3u);

    log.Clear();
    // Clearing also resets the line break: the next line is again a first line and starts without
    // one.
    EXPECT_EQ(AppendOne(log, "after clear", 1, 3).runs.front().text, "after clear");
    // With a limit of 0 the message is neither shown nor kept, so the count below stays at the one
    // line from before.
    EXPECT_FALSE(AppendOne(log, "hidden", 1, 0).show);
    EXPECT_EQ(log.LineCount(), 1u);
}

// A batch under one limit leaves the window as its messages appended one by one would:
// the same text, colours and line count, with the lines that would go within the batch
// never written.
TEST(OutputLog, ABatchEndsAsItsMessagesOneByOne) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // lines shown before, under a limit of their count
        int limit;
        std::vector<OutputMessage> batch;
        std::string shown;    // the window's text afterwards
        std::string written;  // what the batch writes
    };
    const OutputMessage a{"a", 1};
    const OutputMessage b{"b", 1};
    const OutputMessage c{"c", 0};
    const OutputMessage d{"d", 1};
    // In "more than the limit", x and y are held and four messages come under a limit of 2. The
    // messages a and b would go again within the batch, so only "\nc\nd" is written; "x\ny\n" is
    // then removed from the start, which leaves "c\nd".
    const Case cases[] = {
        {"into an empty window", {}, 3, {a, b}, "a\nb", "a\nb"},
        {"old lines go", {"x", "y"}, 3, {a, b, c}, "a\nb\nc", "\na\nb\nc"},
        {"more than the limit", {"x", "y"}, 2, {a, b, c, d}, "c\nd", "\nc\nd"},
        {"more than the limit into an empty window", {}, 1, {a, b, c}, "c", "c"},
        {"a lowered limit takes one per message",
         {"w", "x", "y", "z"},
         2,
         {a, b},
         "y\nz\na\nb",
         "\na\nb"},
        {"a message of two lines",
         {"x"},
         2,
         {{"one\r\ntwo", 1}, a},
         "one\xE2\x80\xA8two\na",
         "\none\xE2\x80\xA8two\na"},
        {"nothing under a limit of 0", {"x"}, 0, {a, b}, "x", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The two logs get the same lines, one as a batch and one message by message, each with
        // its own copy of the window's text.
        COutputLog batched;
        COutputLog single;
        std::string batchedText;
        std::string singleText;
        for (const std::string& line : test.before) {
            // With the number of lines as the limit, none of them goes while the starting state is
            // built.
            const int limit = static_cast<int>(test.before.size());
            ApplyBatch(batchedText, batched.Append({{line, 1}}, limit));
            ApplyBatch(singleText, single.Append({{line, 1}}, limit));
        }
        // The messages that go again within the batch are never read.
        std::vector<OutputMessage> blanked = test.batch;
        // This must be asked before Append, because the answer depends on the lines the log holds
        // at that moment. The count is of messages from the front of the batch, whose text is then
        // replaced: if Append used one, "never shown" would turn up in the result.
        const std::size_t dropped = batched.DroppedWithin(blanked.size(), test.limit);
        for (std::size_t index = 0; index < dropped; ++index) {
            blanked[index].text = "never shown";
        }
        const OutputBatch batch = batched.Append(blanked, test.limit);
        ApplyBatch(batchedText, batch);
        for (const OutputMessage& message : test.batch) {
            ApplyBatch(singleText, single.Append({message}, test.limit));
        }
        // Both texts are held against the written-out result rather than against each other, so a
        // mistake common to the two ways still fails.
        EXPECT_EQ(batchedText, test.shown);
        EXPECT_EQ(singleText, test.shown);
        EXPECT_EQ(batched.LineCount(), single.LineCount());
        std::string written;
        for (const OutputRun& run : batch.runs) {
            written += run.text;
        }
        EXPECT_EQ(written, test.written);
    }

    // Each run of one kind is written in its colour, each line break in its line's.
    COutputLog log;
    // A limit of 5 drops none of the four. The neighbours a and b share a kind and so become one
    // run, with the line break between them inside it.
    const OutputBatch batch = log.Append({a, b, c, d}, 5);
    EXPECT_EQ(batch.runs, (std::vector<OutputRun>{
                              {"a\nb", {0, 0, 0}}, {"\nc", {255, 0, 0}}, {"\nd", {0, 0, 0}}}));
}

TEST(OutputLog, TextsAreShownAsWrittenAndCountedInCharacters) {
    EXPECT_EQ(OutputLineText("a{b}\\c"), "a{b}\\c");
    // The break inside a message becomes a single U+2028, so the message stays one line of the log
    // and a "\n" marks only the start of a new line.
    EXPECT_EQ(OutputLineText("one\r\ntwo"), "one\xE2\x80\xA8two");
    EXPECT_EQ(CharacterCount("abc"), 3u);
    EXPECT_EQ(CharacterCount("\xC3\xA9t\xC3\xA9"), 3u);
    // The separator takes three bytes but counts as one character: 3 + 1 + 3 = 7.
    EXPECT_EQ(CharacterCount("one\xE2\x80\xA8two"), 7u);
    // Malformed UTF-8 still counts: the stray byte and the lead byte without its continuation are
    // one character each. DecodeCharacters must agree, and gives one U+FFFD for each.
    EXPECT_EQ(CharacterCount("\xFF\xC3"), 2u);

    COutputLog log;
    AppendOne(log, "\xC3\xA9t\xC3\xA9", 1, 1);
    // Three letters and the line break make 4 characters, although they take 6 bytes. A count in
    // bytes would remove too much from the window.
    EXPECT_EQ(AppendOne(log, "x", 1, 1).removeFromStart, 4u);
}

// The log keeps the lines it shows, as the window draws them.
TEST(OutputLog, TheLinesShownAreKeptInTheirColours) {
    EXPECT_EQ(DecodeCharacters("a\xC3\xA9\xE2\x80\xA8z"), U"a\u00E9\u2028z");
    EXPECT_EQ(DecodeCharacters("\xFF\xC3"), U"\uFFFD\uFFFD");
    COutputLog log;
    // Three messages under a limit of 2 push out "one". The message with a break inside still
    // counts as one line.
    log.Append({{"one", 1}, {"two\nlines", 0}, {"three", 1}}, 2);
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].text, U"two\u2028lines");
    EXPECT_EQ(log.Lines()[0].colour, (OutputColour{255, 0, 0}));
    EXPECT_EQ(log.Lines()[1].text, U"three");
    log.SetLineLimit(1);
    EXPECT_EQ(log.Lines().front().text, U"three");
}

TEST(OutputLog, ADoubleClickTakesTheWordAroundIt) {
    struct Case {
        std::u32string line;
        std::size_t position;
        OutputRange word;
    };
    // A range runs from its first character to just past its last. Letters, digits and the
    // underscore form a word, so position 13 finds "file_1" at 12 to 18 and stops at the dot.
    // Between blanks the range is empty and stays at the position clicked.
    const Case cases[] = {
        {U"Getting $/P/file_1.txt...", 3, {0, 7}},
        {U"Getting $/P/file_1.txt...", 7, {0, 7}},  // just after the word
        {U"Getting $/P/file_1.txt...", 13, {12, 18}},
        {U"Getting $/P/file_1.txt...", 9, {8, 10}},  // a run of signs
        {U"a  b", 2, {2, 2}},                        // between blanks
        {U"", 0, {0, 0}},
        {U"caf\u00E9 ok", 1, {0, 4}},
        {U"one\u2028two", 4, {4, 7}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(OutputWordAt(test.line, test.position), test.word) << test.position;
    }
}

// Every character 10 pixels wide, but for 20 of an ideograph.
int TenPixelsEach(char32_t c) {
    return c >= 0x3000 ? 20 : 10;
}

TEST(OutputLog, LongLinesWrapIntoRowsAtTheWidth) {
    struct Case {
        const char* what;
        std::u32string line;
        int width;
        int indent;
        // These are the character positions where the second and later rows begin; the first row's
        // 0 is left out, so an empty list means one row.
        std::vector<std::size_t> rowStarts;
        int widest;
    };
    // In "later rows have the indent's less room", the first row takes "aaaa" and hangs the blank.
    // Later rows have 60 - 20 = 40 pixels, so the six letters split into four and two, at 5 and 9.
    // The widest row counts its indent: 20 + 40 = 60. A width of 0 turns wrapping off and leaves
    // only the separators to end rows.
    const Case cases[] = {
        {"fits", U"alpha beta", 100, 0, {}, 100},
        {"breaks after the last blank", U"alpha beta gamma", 110, 0, {11}, 100},
        {"blanks at the break hang past the edge", U"abc   def", 40, 0, {6}, 30},
        {"a long word breaks inside", U"abcdefghij", 40, 0, {4, 8}, 40},
        {"a word too long after a blank", U"ab cdefghij", 50, 0, {3, 8}, 50},
        {"later rows have the indent's less room", U"aaaa bbbbbb", 60, 20, {5, 9}, 60},
        {"the same without an indent", U"aaaa bbbbbb", 60, 0, {5}, 60},
        {"a separator ends a row", U"ab\u2028cd", 100, 0, {3}, 20},
        {"rows after a separator are indented and wrap", U"ab\u2028cdefgh", 50, 20, {3, 6}, 50},
        {"separator rows break without a width", U"alpha beta\u2028x", 0, 30, {11}, 100},
        {"a width under one character: one each", U"abc", 5, 0, {1, 2}, 10},
        {"the indent is at most half the width", U"abcdefgh", 40, 100, {4, 6}, 40},
        {"an empty line is one row", U"", 40, 20, {}, 0},
        {"a line of blanks is one row", U"      ", 20, 0, {}, 0},
        {"accented letters", U"h\u00E9llo w\u00F6rld", 60, 0, {6}, 50},
        {"ideographs", U"\u6F22\u5B57\u6F22\u5B57", 50, 0, {2}, 40},
    };
    for (const Case& test : cases) {
        const OutputWrap wrap = WrapOutputLine(test.line, test.width, test.indent, TenPixelsEach);
        EXPECT_EQ(wrap.rowStarts, test.rowStarts) << test.what;
        EXPECT_EQ(wrap.widest, test.widest) << test.what;
    }
}

TEST(OutputLog, TheHangingIndentIsAFixedLengthAtTheScreensResolution) {
    EXPECT_EQ(OutputIndentPixels(96), 73);
    EXPECT_EQ(OutputIndentPixels(144), 110);
    // Twice the resolution gives 147, not 2 * 73 = 146: the length is converted afresh for each
    // resolution instead of scaling an already rounded number of pixels.
    EXPECT_EQ(OutputIndentPixels(192), 147);
    EXPECT_EQ(OutputRowIndent(600, 73), 73);
    // The indent is held to half the width, here 50 of 100, so later rows keep room for text. A
    // width of 0 sets no such bound.
    EXPECT_EQ(OutputRowIndent(100, 73), 50);
    EXPECT_EQ(OutputRowIndent(0, 73), 73);
}

TEST(OutputLog, ASelectionStaysOnItsCharacters) {
    EXPECT_EQ(COutputLog::AdjustSelection({10, 14}, 4), (OutputSelection{6, 10}));
    // The start of this selection lies in the removed text, so the whole selection collapses to
    // the start instead of keeping its surviving part.
    EXPECT_EQ(COutputLog::AdjustSelection({2, 8}, 4), (OutputSelection{0, 0}));
    EXPECT_EQ(COutputLog::AdjustSelection({5, 5}, 0), (OutputSelection{5, 5}));
}

// ---- Small controls --------------------------------------------------------------------

TEST(ShellControls, PaneColoursTipsAndRowStates) {
    EXPECT_EQ(StatusPaneColour(0), (OutputColour{0, 0, 255}));
    EXPECT_EQ(StatusPaneColour(1), (OutputColour{255, 0, 0}));
    EXPECT_EQ(StatusPaneColour(2), (OutputColour{0, 155, 0}));
    EXPECT_EQ(StatusPaneColour(3), (OutputColour{0, 0, 0}));

    EXPECT_EQ(TipTextFor("a long path", 120, 80), "a long path");
    EXPECT_EQ(TipTextFor("short", 40, 80), "");
    // Text exactly as wide as its room is not cut off, so it gets no tip.
    EXPECT_EQ(TipTextFor("exact", 80, 80), "");

    EXPECT_EQ(RowStateColours(3), (RowColours{{0, 155, 0}, {200, 200, 200}}));
    // States without colours give an empty result, as the checks on 0 and 4 show, so a caller must
    // test it before using the arrow as this line does.
    EXPECT_EQ(RowStateColours(2)->text, (OutputColour{0, 0, 255}));
    EXPECT_FALSE(RowStateColours(0));
    EXPECT_FALSE(RowStateColours(4));
}

TEST(ShellControls, ScrollReportsAreWholeRowsWithinTheRange) {
    // One row down with 17-pixel rows.
    EXPECT_EQ(ScrollReportPixels(0, 1, 50, 10, 17), 17);
    // Past the end: no more than the rows left beyond the last page.
    EXPECT_EQ(ScrollReportPixels(0, 60, 50, 10, 17), 41 * 17);
    EXPECT_EQ(ScrollReportPixels(5, 2, 50, 10, 17), -3 * 17);
    // One notch of 120 moves seven rows, and its sign is turned round: a positive wheel step
    // scrolls towards the start.
    EXPECT_EQ(WheelScrollPixels(120, 17), -7 * 17);
    EXPECT_EQ(WheelScrollPixels(-120, 17), 7 * 17);
    EXPECT_EQ(WheelScrollPixels(120, 0), 0);
}

TEST(ShellControls, ColumnWidthsRoundTripAndBadBytesAreRefused) {
    const std::vector<int> widths{200, 50, 120, 120, 200};
    const std::string stored = SerializeColumnWidths(widths);
    EXPECT_EQ(stored.size(), 24u);
    EXPECT_EQ(DeserializeColumnWidths(stored), widths);
    EXPECT_FALSE(DeserializeColumnWidths(stored.substr(0, 10)));
    EXPECT_FALSE(DeserializeColumnWidths(std::string("\xFF\xFF\xFF\xFF", 4)));
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // zero byte in front and be empty.
    EXPECT_FALSE(DeserializeColumnWidths(std::string("\x00\x10\x00\x00", 4)));
    // An empty list is a valid stored value and comes back as an empty vector, distinct from the
    // empty result that means refused.
    EXPECT_EQ(DeserializeColumnWidths(SerializeColumnWidths({})), std::vector<int>{});
}

TEST(ShellControls, SplitterDragsClampToTheRangeAndReportTheDistance) {
    CSplitterDrag drag;
    drag.Begin(100);
    // Before a range is set every position clamps to -1.
    EXPECT_EQ(drag.Move(150), -1);
    drag.End();

    drag.SetRange(50, 300);
    drag.Begin(100);
    EXPECT_EQ(drag.Move(400), 300);
    EXPECT_EQ(drag.Move(20), 50);
    EXPECT_EQ(drag.Move(180), 180);
    // End measures from where Begin started to the last clamped position: 300 - 100 = 200, not the
    // 400 that the pointer travelled.
    EXPECT_EQ(drag.Move(500), 300);
    EXPECT_EQ(drag.End(), 200);
    EXPECT_FALSE(drag.IsDragging());
}

// ---- Small dialogs ---------------------------------------------------------------------

TEST(SmallDialogs, FileGroupAndFileTypeNames) {
    struct Case {
        const char* caption;
        const char* text;
        bool accepted;
    };
    // The caption picks the rule. Group names may hold blanks inside and around them but no plus
    // sign; type names refuse a blank inside, a leading dot and an accented letter.
    const Case cases[] = {
        {kAddFileGroupCaption, "My Group 2", true}, {kAddFileGroupCaption, "  My Group 2  ", true},
        {"add file group", "Sources", true},        {kAddFileGroupCaption, "A+B", false},
        {kAddFileTypeCaption, "cpp", true},         {kAddFileTypeCaption, "c p", false},
        {kAddFileTypeCaption, ".cpp", false},       {kAddFileTypeCaption, "\xC3\xA9", false},
    };
    for (const Case& c : cases) {
        const auto refusal = CheckAddFileName(c.text, c.caption);
        EXPECT_EQ(!refusal.has_value(), c.accepted) << c.caption << ": " << c.text;
        if (refusal) {
            // Wrapping the caption in std::string makes == compare the characters; two const char
            // pointers would be compared by address.
            EXPECT_EQ(*refusal, std::string(c.caption) == kAddFileTypeCaption
                                    ? kTypeNameRefusedText
                                    : kGroupNameRefusedText);
        }
    }
    EXPECT_FALSE(IsAddFileNameOkEnabled("   "));
    EXPECT_FALSE(IsAddFileNameOkEnabled(""));
    // Blanks around a name do not keep OK disabled; at least one other character is what counts.
    EXPECT_TRUE(IsAddFileNameOkEnabled(" x "));
}

TEST(SmallDialogs, TheDefaultStyleIsTheRibbonUntilOkReadsTheChoice) {
    CDefaultStyleChoice choice;
    EXPECT_EQ(choice.Chosen(), kDefaultStyleRibbon);
    choice.OnOk(kDefaultStyleClassic);
    EXPECT_EQ(choice.Chosen(), kDefaultStyleClassic);
    EXPECT_EQ(AboutTitleText(), "Orvanta Quillstone for VSS 6.2");
}

}  // namespace
}  // namespace qst
