// What Rename, Delete, Label, Branch and Move do on OK: the questions, the engine calls with
// their arguments, where the current project goes and which views are filled again, read
// from a log a stand-in dialog writes.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/ClientUiTools.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/dialogs/rules/ItemOperations.h"

namespace qst {
namespace {

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

std::string Describe(const ItemCall& call) {
    static const char* const kinds[] = {
        "renameItem", "renameProject", "deleteProjects", "deleteItems", "labelItem",
        "labelItems", "branchItem",    "moveProject",    "moveFile",    "refreshFileList"};
    std::string text = kinds[static_cast<int>(call.kind)];
    const auto add = [&](const std::string& value) {
        if (!value.empty()) {
            text += " " + value;
        }
    };
    add(call.path);
    add(Joined(call.paths));
    add(call.name.empty() ? "" : call.name + ">" + call.newName);
    add(call.destination.empty() ? "" : "to " + call.destination);
    add(call.label.empty() ? "" : "label=" + call.label);
    add(call.comment.empty() ? "" : "comment=" + call.comment);
    add(call.destroy ? "destroy" : "");
    add(call.removeLocal ? "removeLocal" : "");
    return text;
}

// The dialog and the views, as a log of what the flow asked of them.
class CLoggingHost final : public IItemOperationHost {
public:
    std::string current = "$/a";
    bool answerYes = true;
    bool removeLocal = false;
    // The status and the cancellation of the engine calls, in order; then 0 and none.
    std::deque<std::pair<int, bool>> results;
    std::vector<std::string> log;

    std::string CurrentProject() override { return current; }
    void SetCurrentProject(const std::string& path) override {
        current = path;
        log.push_back("current=" + path);
    }
    void ForgetProjectTreeLoaded(const std::string& path) override {
        log.push_back("forget " + path);
    }
    bool RemoveLocalAfterDelete() override { return removeLocal; }
    bool Confirm(const std::string& question) override {
        log.push_back("ask " + question);
        return answerYes;
    }
    void RefuseName(const std::string& message) override { log.push_back("refuse " + message); }
    void ShowFailureLine(const std::string& text) override { log.push_back("failure " + text); }
    int RunWhileLocked(const std::function<int()>& work) override {
        log.push_back("{");
        const int status = work();
        log.push_back("}");
        return status;
    }
    int Call(const ItemCall& call, bool& cancelled) override {
        EXPECT_FALSE(log.empty() || log.back() == "}") << "an engine call outside a lock";
        log.push_back(Describe(call));
        if (results.empty()) {
            return 0;
        }
        const auto [status, cancel] = results.front();
        results.pop_front();
        cancelled = cancel;
        return status;
    }
    void RebuildProjectItem(const std::string& path) override { log.push_back("rebuild " + path); }
    void FillTreeAt(const std::string& path, bool includeTarget) override {
        log.push_back("fill " + path + (includeTarget ? "" : " above"));
    }
    void RefillFileList() override { log.push_back("refill"); }
};

using Log = std::vector<std::string>;

TEST(ItemOperationRulesTest, Rename) {
    const std::string longName(260, 'n');
    std::string projectRefusal;
    ASSERT_FALSE(CClientUiTools::IsValidProjectName("a/b", projectRefusal));
    struct Case {
        const char* what;
        RenameInput input;
        int status;
        bool closes;
        Log log;
    };
    const RenameInput file{true, "old.txt", false, "$/a", "$/", "a", "new.txt"};
    const RenameInput sub{true, "sub", true, "$/a", "$/", "a", "sub2"};
    const RenameInput project{false, "", false, "$/a/b", "$/a", "b", "c"};
    const auto with = [](RenameInput input, const std::string& name) {
        input.name = name;
        return input;
    };
    const Case cases[] = {
        {"a file", file, 0, true, {"{", "renameItem $/a old.txt>new.txt", "}", "refill"}},
        {"a file the server refused",
         file,
         1,
         true,
         {"{", "renameItem $/a old.txt>new.txt", "}", "refill"}},
        {"a sub-project",
         sub,
         0,
         true,
         {"{", "renameProject $/a sub>sub2", "}", "rebuild $/a", "refill"}},
        {"a sub-project the server refused",
         sub,
         1,
         true,
         {"{", "renameProject $/a sub>sub2", "}", "refill"}},
        {"a bad file name", with(file, "b."), 0, false, {"refuse Invalid file name: b."}},
        {"a file path too long",
         with(file, longName),
         0,
         false,
         {"failure " + RenameTooLongText("$/a/" + longName)}},
        {"the current project",
         project,
         0,
         true,
         {"{", "renameProject $/a b>c", "}", "current=$/a/c", "rebuild $/a", "fill $/a/c",
          "refill"}},
        {"the current project, refused by the server",
         project,
         1,
         true,
         {"{", "renameProject $/a b>c", "}"}},
        {"a bad project name", with(project, "a/b"), 0, false, {"refuse " + projectRefusal}},
        {"a project path too long",
         with(project, longName),
         0,
         false,
         {"failure " + RenameTooLongText("$/a/" + longName)}},
    };
    for (const Case& c : cases) {
        CLoggingHost host;
        host.results = {{c.status, false}};
        EXPECT_EQ(RenameOnOk(c.input, host), c.closes) << c.what;
        EXPECT_EQ(host.log, c.log) << c.what;
    }
}

TEST(ItemOperationRulesTest, Delete) {
    const std::string ask = std::string("ask ") + kDeleteQuestion;
    struct Case {
        const char* what;
        DeleteInput input;
        std::string current;
        bool yes;
        int status;
        bool closes;
        Log deleted;
        Log log;
    };
    const DeleteInput files{{"x", "y"}, false, "", "\"x\" \"y\"", false};
    const DeleteInput sub{{"p"}, true, "$/b", "\"p\"", false};
    const DeleteInput project{{}, false, "", "$/a/b", false};
    DeleteInput destroyed = project;
    destroyed.destroy = true;
    DeleteInput root = sub;
    root.project = "$";
    DeleteInput bare = project;
    bare.text = "$/";
    const Case cases[] = {
        {"declined", files, "$/a", false, 0, false, {}, {ask}},
        {"files of the current project",
         files,
         "$/a",
         true,
         1,
         true,
         {"$/a/x", "$/a/y"},
         {ask, "{", "deleteItems $/a/x,$/a/y removeLocal", "}", "refill"}},
        {"a sub-project of a project given",
         sub,
         "$/a",
         true,
         0,
         true,
         {"$/b/p"},
         {ask, "{", "deleteProjects $/b/p", "}", "rebuild $/b", "refill"}},
        {"a sub-project the server kept",
         sub,
         "$/a",
         true,
         1,
         true,
         {"$/b/p"},
         {ask, "{", "deleteProjects $/b/p", "}"}},
        {"a sub-project of the root",
         root,
         "$/a",
         true,
         0,
         true,
         {ChildServerPath("$", "p")},
         {ask, "{", "deleteProjects " + ChildServerPath("$", "p"), "}", "rebuild $/", "refill"}},
        {"the project the views are in",
         project,
         "$/a/b/c",
         true,
         0,
         true,
         {"$/a/b"},
         {ask, "current=$/a", "fill $/a", "{", "deleteProjects $/a/b", "}", "rebuild $/a",
          "refill"}},
        {"a project the views are not in",
         project,
         "$/z",
         true,
         0,
         true,
         {"$/a/b"},
         {ask, "{", "deleteProjects $/a/b", "}", "rebuild $/a", "refill"}},
        {"a project the server kept",
         project,
         "$/z",
         true,
         1,
         true,
         {"$/a/b"},
         {ask, "{", "deleteProjects $/a/b", "}"}},
        {"destroyed",
         destroyed,
         "$/z",
         true,
         0,
         true,
         {"$/a/b"},
         {std::string("ask ") + kDestroyQuestion, "{", "deleteProjects $/a/b destroy", "}",
          "rebuild $/a", "refill"}},
        {"the root alone", bare, "$/z", true, 0, false, {}, {ask}},
    };
    for (const Case& c : cases) {
        CLoggingHost host;
        host.current = c.current;
        host.answerYes = c.yes;
        host.removeLocal = true;
        host.results = {{c.status, false}};
        const DeleteOutcome outcome = DeleteOnOk(c.input, host);
        EXPECT_EQ(outcome.close, c.closes) << c.what;
        EXPECT_EQ(outcome.deleted, c.deleted) << c.what;
        EXPECT_EQ(host.log, c.log) << c.what;
    }
}

TEST(ItemOperationRulesTest, Label) {
    struct Case {
        const char* what;
        LabelInput input;
        int status;
        bool closes;
        Log log;
    };
    const Case cases[] = {
        {"no label", {{"x"}, false, "", "why"}, 0, false, {}},
        {"the current project",
         {{}, false, "v1", "why"},
         0,
         true,
         {"{", "labelItem $/a label=v1 comment=why", "}"}},
        {"files",
         {{"x", "y"}, false, " v1", ""},
         0,
         true,
         {"{", "labelItems $/a/x,$/a/y label= v1", "}", "refill"}},
        {"files the server refused",
         {{"x", "y"}, false, "v1", ""},
         1,
         true,
         {"{", "labelItems $/a/x,$/a/y label=v1", "}"}},
        {"a sub-project",
         {{"p"}, true, "v1", ""},
         0,
         true,
         {"{", "labelItem $/a/p label=v1", "}", "refill"}},
    };
    for (const Case& c : cases) {
        CLoggingHost host;
        host.results = {{c.status, false}};
        EXPECT_EQ(LabelOnOk(c.input, host), c.closes) << c.what;
        EXPECT_EQ(host.log, c.log) << c.what;
    }
}

TEST(ItemOperationRulesTest, BranchStopsAtTheFirstFailureOrCancel) {
    const BranchInput input{{"$/a/x", "$/a/y", "$/a/z"}, "$/a", "why"};
    struct Case {
        const char* what;
        std::deque<std::pair<int, bool>> results;
        Log log;
    };
    const Case cases[] = {
        {"all branched",
         {},
         {"{", "branchItem $/a/x comment=why", "branchItem $/a/y comment=why",
          "branchItem $/a/z comment=why", "}", "{", "refreshFileList $/a", "}", "refill"}},
        {"the second failed",
         {{0, false}, {1, false}},
         {"{", "branchItem $/a/x comment=why", "branchItem $/a/y comment=why", "}"}},
        {"the first cancelled", {{0, true}}, {"{", "branchItem $/a/x comment=why", "}"}},
    };
    for (const Case& c : cases) {
        CLoggingHost host;
        host.results = c.results;
        BranchOnOk(input, host);
        EXPECT_EQ(host.log, c.log) << c.what;
    }
}

TEST(ItemOperationRulesTest, Move) {
    struct Case {
        const char* what;
        MoveInput input;
        std::deque<std::pair<int, bool>> results;
        Log log;
    };
    const MoveInput files{{"$/a/x", "$/a/y"}, false, "$/d"};
    const Case cases[] = {
        {"files, one refused",
         files,
         {{1, false}},
         {"{", "moveFile $/a/x to $/d", "moveFile $/a/y to $/d", "}", "forget $/d", "{",
          "refreshFileList $/a", "}", "refill"}},
        {"files, the first cancelled",
         files,
         {{1, true}},
         {"{", "moveFile $/a/x to $/d", "}", "forget $/d", "{", "refreshFileList $/a", "}",
          "refill"}},
        {"a sub-project",
         {{"$/a/p"}, true, "$/d"},
         {},
         {"{", "moveProject $/a/p to $/d", "}", "rebuild $/a", "rebuild $/d", "current=$/d",
          "fill $/d", "forget $/d", "{", "refreshFileList $/a", "}", "refill"}},
        {"the current project",
         {{}, false, "$/d"},
         {},
         {"{", "moveProject $/a to $/d", "}", "rebuild $/", "rebuild $/d", "current=$/d",
          "fill $/d", "refill"}},
        {"the current project, refused",
         {{}, false, "$/d"},
         {{1, false}},
         {"{", "moveProject $/a to $/d", "}"}},
    };
    for (const Case& c : cases) {
        CLoggingHost host;
        host.results = c.results;
        MoveOnOk(c.input, host);
        EXPECT_EQ(host.log, c.log) << c.what;
    }
}

}  // namespace
}  // namespace qst
