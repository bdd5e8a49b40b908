// The rules of the windows both plug-ins share, without windows: the progress dialog, the
// answers of the question dialogs, the proxy fields, the project tree filled from the
// cache, and the folders a dialog accepts.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/engine/DialogAnswers.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ProjectTreeCache.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/PluginDialogRules.h"
#include "plugin/common/ProjectTreeLookup.h"
#include "tests/plugin/MemoryTreeNodes.h"

namespace qst {
namespace {

TEST(ProgressDialogRules, ThePercentShowsTheBarAndOnlyTheEndAllowsClosing) {
    CProgressDialogState state({"Source Control Status", false, true});
    EXPECT_FALSE(state.IsBarShown());
    state.OnPercent(0);
    EXPECT_FALSE(state.IsBarShown());
    state.OnPercent(40);
    EXPECT_TRUE(state.IsBarShown());
    EXPECT_EQ(state.BarPosition(), 40);
    state.OnPercent(140);
    EXPECT_EQ(state.BarPosition(), 100);
    state.OnPercent(0);
    EXPECT_FALSE(state.IsBarShown());

    state.OnStatusText("Getting a.txt");
    state.OnStatusText("Getting b.txt");
    EXPECT_EQ(state.StatusText(), "Getting b.txt");
    EXPECT_FALSE(state.MayClose());
    state.OnOperationEnded();
    EXPECT_TRUE(state.MayClose());

    // A look without a bar (the web-tool plug-in's).
    CProgressDialogState processing({"Processing...", true, false});
    processing.OnPercent(50);
    EXPECT_FALSE(processing.IsBarShown());
}

TEST(QuestionDialogRules, ButtonsAndOptionsGiveTheEnginesChoices) {
    // Leave or replace a writable file: OK without touching anything leaves it.
    const CRadioQuestionRules writable(EngineQuestion::writableFile, kAnswerNo, kAnswerYes);
    // Recover or purge a deleted copy: OK without touching anything recovers it.
    const CRadioQuestionRules deleted(EngineQuestion::deletedCopy, kAnswerYes, kAnswerNo);
    struct RadioCase {
        const CRadioQuestionRules* rules;
        int option;
        bool all;
        DialogAnswer answer;
    };
    for (const RadioCase& c : {RadioCase{&writable, 0, false, {kAnswerNo, 0, false}},
                               RadioCase{&writable, 1, true, {kAnswerYes, 1, false}},
                               RadioCase{&writable, -1, false, {kAnswerNo, 0, false}},
                               RadioCase{&deleted, 0, false, {kAnswerYes, 0, false}},
                               RadioCase{&deleted, 1, true, {kAnswerNo, 1, false}}}) {
        EXPECT_EQ(c.rules->OnOk(c.option, c.all), c.answer) << c.option;
    }
    // Whatever the caller preset, the dialog opens on the first option with the box clear.
    EXPECT_EQ(writable.InitialOption(), 0);
    EXPECT_EQ(writable.InitialApplyToAll(), 0);

    struct YesNoCase {
        YesNoAllPress button;
        DialogAnswer answer;
    };
    for (const YesNoCase& c : {YesNoCase{YesNoAllPress::yes, {kAnswerYes, 0, false}},
                               YesNoCase{YesNoAllPress::yesAll, {kAnswerYes, 1, false}},
                               YesNoCase{YesNoAllPress::no, {kAnswerNo, 0, false}},
                               YesNoCase{YesNoAllPress::noAll, {kAnswerNo, 1, false}}}) {
        EXPECT_EQ(AnswerOfYesNoAll(c.button), c.answer);
    }

    // The merge dialog keeps a preset box and takes the box's state with each button.
    const CChoiceButtonsRules merge(EngineQuestion::writableFileMerge, 1);
    EXPECT_EQ(merge.InitialApplyToAll(), 1);
    EXPECT_EQ(merge.OnButton(kAnswerMerge, true), (DialogAnswer{kAnswerMerge, 1, false}));
    EXPECT_EQ(merge.OnButton(kAnswerNo, false), (DialogAnswer{kAnswerNo, 0, false}));

    // Enter gives the answer that loses nothing: leaving the local file, wherever its button
    // is, or without Leave the first that keeps the local file's edits (Merge), never Replace.
    struct DefaultCase {
        std::vector<int> choices;
        std::size_t chosen;
    };
    for (const DefaultCase& c : {DefaultCase{{kAnswerYes, kAnswerMerge, kAnswerNo}, 2},
                                 DefaultCase{{kAnswerYes, kAnswerNo, kAnswerMerge}, 1},
                                 DefaultCase{{kAnswerNo, kAnswerYes}, 0},
                                 DefaultCase{{kAnswerYes, kAnswerMerge}, 1}, DefaultCase{{}, 0}}) {
        EXPECT_EQ(merge.DefaultChoice(c.choices), c.chosen);
    }

    // The row in the desktop's order: leaving before Cancel, the main answer at the end.
    struct RowCase {
        std::vector<int> choices;
        std::vector<std::size_t> declining;
        std::vector<std::size_t> goingAhead;
    };
    for (const RowCase& c : {RowCase{{kAnswerYes, kAnswerMerge, kAnswerNo}, {2}, {1, 0}},
                             RowCase{{kAnswerYes, kAnswerNo, kAnswerMerge}, {1}, {2, 0}},
                             RowCase{{kAnswerNo, kAnswerYes}, {0}, {1}},
                             RowCase{{kAnswerYes}, {}, {0}}, RowCase{{}, {}, {}}}) {
        const ChoiceRow row = CChoiceButtonsRules::RowOf(c.choices);
        EXPECT_EQ(row.declining, c.declining);
        EXPECT_EQ(row.goingAhead, c.goingAhead);
    }
}

// Every question of the engine whose answers include one that throws the user's work away,
// that answer, and the default Enter gives, which keeps the work.
TEST(QuestionDialogRules, EveryQuestionDefaultsToTheAnswerThatKeepsTheWork) {
    using Q = EngineQuestion;
    const struct {
        EngineQuestion question;
        std::vector<int> losing;
        int byDefault;
    } questions[] = {
        {Q::writableFile, {kAnswerYes}, kAnswerNo},       // replace the changed local copy
        {Q::writableFileMerge, {kAnswerYes}, kAnswerNo},  // the same; merging keeps the edits
        {Q::changedFile, {kAnswerYes}, kAnswerNo},        // undo the check-out, changes gone
        {Q::deletedCopy, {}, kAnswerYes},                 // the local file is added either way
        {Q::unchangedFile, {}, kAnswerYes},
        {Q::continueCheckedOut, {}, kAnswerYes},
    };
    for (const auto& c : questions) {
        SCOPED_TRACE(static_cast<int>(c.question));
        for (const int choice : {kAnswerYes, kAnswerNo, kAnswerMerge}) {
            EXPECT_EQ(LosesWork(c.question, choice),
                      std::find(c.losing.begin(), c.losing.end(), choice) != c.losing.end())
                << choice;
        }
        EXPECT_EQ(DefaultChoiceOf(c.question), c.byDefault);
        EXPECT_FALSE(LosesWork(c.question, DefaultChoiceOf(c.question)));
    }

    // The plug-ins' windows of these questions as their rules open them: the writable file's
    // leave or replace, the deleted copy's recover or purge.
    struct RadioCase {
        CRadioQuestionRules rules;
        std::vector<bool> losing;
    };
    for (const RadioCase& c :
         {RadioCase{{Q::writableFile, kAnswerNo, kAnswerYes}, {false, true}},
          RadioCase{{Q::deletedCopy, kAnswerYes, kAnswerNo}, {false, false}}}) {
        EXPECT_EQ(c.rules.OptionLosesWork(0), c.losing[0]);
        EXPECT_EQ(c.rules.OptionLosesWork(1), c.losing[1]);
        EXPECT_FALSE(c.rules.OptionLosesWork(c.rules.InitialOption()));
    }
    using P = YesNoAllPress;
    struct YesNoCase {
        EngineQuestion question;
        YesNoAllPress byDefault;
        std::vector<YesNoAllPress> losing;
    };
    for (const YesNoCase& c :
         {YesNoCase{Q::changedFile, P::no, {P::yes, P::yesAll}},
          YesNoCase{Q::unchangedFile, P::yes, {}}, YesNoCase{Q::continueCheckedOut, P::yes, {}}}) {
        SCOPED_TRACE(static_cast<int>(c.question));
        const CYesNoAllRules rules(c.question);
        EXPECT_EQ(rules.DefaultPress(), c.byDefault);
        for (const YesNoAllPress press : {P::yes, P::yesAll, P::no, P::noAll}) {
            EXPECT_EQ(rules.LosesWork(press),
                      std::find(c.losing.begin(), c.losing.end(), press) != c.losing.end())
                << static_cast<int>(press);
        }
    }
    // The merge question's row: Replace is the one to mark.
    const CChoiceButtonsRules merge(Q::writableFileMerge);
    EXPECT_TRUE(merge.LosesWork(kAnswerYes));
    EXPECT_FALSE(merge.LosesWork(kAnswerMerge));
    EXPECT_FALSE(merge.LosesWork(kAnswerNo));
}

TEST(ProxyTypeFields, EachTypeKeepsItsOwnValuesAndNoneEmptiesEverything) {
    CProxyTypeFields proxy(2, {"socks.example", "1080", "sam", "pw"});
    EXPECT_EQ(proxy.Shown(), (ProxyTypeFields{"socks.example", "1080", "sam", "pw"}));
    EXPECT_TRUE(proxy.UserAndPasswordEnabled());

    proxy.ChooseType(3);
    EXPECT_EQ(proxy.Shown(), ProxyTypeFields{});
    proxy.OnEdit({"http.example", "3128", "hal", "pw2"});
    proxy.ChooseType(2);
    EXPECT_EQ(proxy.Shown(), (ProxyTypeFields{"socks.example", "1080", "sam", "pw"}));
    proxy.ChooseType(3);
    EXPECT_EQ(proxy.Shown(), (ProxyTypeFields{"http.example", "3128", "hal", "pw2"}));

    proxy.ChooseType(1);
    EXPECT_TRUE(proxy.HostAndPortEnabled());
    EXPECT_FALSE(proxy.UserAndPasswordEnabled());
    proxy.ChooseType(0);
    EXPECT_EQ(proxy.Shown(), ProxyTypeFields{});
    EXPECT_FALSE(proxy.HostAndPortEnabled());
    // Typing while None is chosen keeps nothing.
    proxy.OnEdit({"x", "1", "y", "z"});
    EXPECT_EQ(proxy.Shown(), ProxyTypeFields{});
    proxy.ChooseType(9);
    EXPECT_EQ(proxy.Type(), 0);

    // A stored type outside the list opens as None.
    EXPECT_EQ(CProxyTypeFields(7, {"h", "1", "", ""}).Type(), 0);
}

// A tree control kept in memory, as the helper fills a window's tree.
class MemoryFillTree : public test::MemoryTreeNodes<IProjectTreeFillTarget> {
public:
    void DeleteAllItems() override {
        m_root.reset();
        m_selected = nullptr;
    }
    TreeControlItemId GetRootItem() const override { return m_root.get(); }
    TreeControlItemId GetParentItem(TreeControlItemId item) const override {
        return static_cast<const Node*>(item)->parent;
    }
    TreeControlItemId InsertItem(TreeControlItemId parent, const std::string& text, int /*image*/,
                                 int /*selectedImage*/, bool mayHaveChildren) override {
        auto node = std::make_unique<Node>();
        node->text = text;
        node->mayHaveChildren = mayHaveChildren;
        if (parent == nullptr) {
            m_root = std::move(node);
            return m_root.get();
        }
        Node* owner = static_cast<Node*>(const_cast<void*>(parent));
        node->parent = owner;
        owner->children.push_back(std::move(node));
        return owner->children.back().get();
    }
    void Expand(TreeControlItemId item) override {
        Node* node = static_cast<Node*>(const_cast<void*>(item));
        node->expanded = true;
        // What the expand events of a window would ask of the cache meanwhile.
        if (m_cache != nullptr) {
            m_loadedWhileExpanding.push_back(m_cache->IsProjectTreeLoaded(
                CProjectTreeHelper::GetProjectPathOfTreeItem(item, *this)));
        }
    }
    void SelectItem(TreeControlItemId item) override { m_selected = item; }

    std::string SelectedPath() const {
        return CProjectTreeHelper::GetProjectPathOfTreeItem(m_selected, *this);
    }
    // The paths of the expanded items, root first.
    std::vector<std::string> ExpandedPaths() const {
        std::vector<std::string> paths;
        Collect(m_root.get(), paths);
        return paths;
    }

    const CProjectTreeCache* m_cache = nullptr;
    std::vector<int> m_loadedWhileExpanding;

private:
    void Collect(const Node* node, std::vector<std::string>& paths) const {
        if (node == nullptr) {
            return;
        }
        if (node->expanded) {
            paths.push_back(CProjectTreeHelper::GetProjectPathOfTreeItem(node, *this));
        }
        for (const auto& child : node->children) {
            Collect(child.get(), paths);
        }
    }

    std::unique_ptr<Node> m_root;
    TreeControlItemId m_selected = nullptr;
};

TEST(ProjectTreeFill, OpensTheTreeDownToTheProjectOrItsNearestCachedAncestor) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "App");
    cache.AddProject("$/App", "src");
    cache.AddProject("$/App/src", "lib");
    cache.AddProject("$/", "Docs");
    cache.SetProjectTreeLoaded("$/App/src");

    struct Case {
        const char* project;
        const char* selected;
        std::vector<std::string> expanded;
    };
    for (const Case& c : {
             // The root alone opens only the root.
             Case{"$/", "$/", {"$/"}},
             // A fetched project opens itself too; one never fetched stays closed.
             Case{"$/App/src", "$/App/src", {"$/", "$/App", "$/App/src"}},
             Case{"$/App/src/lib", "$/App/src/lib", {"$/", "$/App", "$/App/src"}},
             // A project the cache lacks selects its nearest cached ancestor.
             Case{"$/App/src/gone/deeper", "$/App/src", {"$/", "$/App", "$/App/src"}},
             Case{"$/Nowhere", "$/", {"$/"}},
         }) {
        MemoryFillTree tree;
        tree.m_cache = &cache;
        CProjectTreeHelper::FillProjectTreeCtrl(cache, tree, c.project);
        EXPECT_EQ(tree.SelectedPath(), c.selected) << c.project;
        EXPECT_EQ(tree.ExpandedPaths(), c.expanded) << c.project;
        // While opening, every item opened counts as fetched: nothing asks the server.
        for (const int loaded : tree.m_loadedWhileExpanding) {
            EXPECT_EQ(loaded, 1) << c.project;
        }
        // Afterwards the flags are as they were.
        EXPECT_EQ(cache.IsProjectTreeLoaded("$/"), 0) << c.project;
        EXPECT_EQ(cache.IsProjectTreeLoaded("$/App"), 0) << c.project;
        EXPECT_EQ(cache.IsProjectTreeLoaded("$/App/src"), 1) << c.project;
    }
}

TEST(ProjectTreeFill, TheCachesCurrentProjectIsSelected) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "App");
    cache.AddProject("$/App", "src");
    MemoryFillTree tree;
    CProjectTreeHelper::FillProjectTreeCtrl(cache, tree, "$/App/src");
    for (const auto& [current, selected] : std::vector<std::pair<std::string, std::string>>{
             {"$/App", "$/App"}, {"$/", "$/"}, {"$/App/gone", ""}, {"", ""}}) {
        cache.SetCurrentProject(current);
        CProjectTreeHelper::SelectCurrentProjectItem(cache, tree);
        EXPECT_EQ(tree.SelectedPath(), selected) << current;
    }
}

TEST(DialogFolders, StartFoldersAndTypedFoldersAsPosixPaths) {
    struct StartCase {
        const char* start;
        const char* folder;
    };
    for (const StartCase c : {StartCase{"  /home/u/work//  ", "/home/u/work"}, StartCase{"/", "/"},
                              StartCase{"///", "/"}, StartCase{" ", ""}}) {
        EXPECT_EQ(NormalisePickStartFolder(c.start), c.folder) << c.start;
    }
    struct FolderCase {
        const char* folder;
        bool accepted;
    };
    for (const FolderCase c :
         {FolderCase{"/home/u/work", true}, FolderCase{"/", true}, FolderCase{"work", false},
          FolderCase{"C:\\work", false}, FolderCase{"", false}, FolderCase{"/a\tb", false},
          FolderCase{"~/work", false}}) {
        std::string message;
        EXPECT_EQ(CheckLocalFolderPath(c.folder, message), c.accepted) << c.folder;
        if (!c.accepted) {
            EXPECT_EQ(message, kTextFolderNotFullPath);
        }
    }
}

}  // namespace
}  // namespace qst
