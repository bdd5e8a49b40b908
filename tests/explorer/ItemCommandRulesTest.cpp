// What the frame's item commands open for each selection, recorded by a stand-in for the
// explorer and the dialogs, and how Properties reads what its dialogs show.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/foundation/ProjectTreeCache.h"
#include "explorer/shell/rules/ItemCommands.h"
#include "tests/explorer/ExplorerHostDouble.h"

namespace qst {
namespace {

using test::EngineCall;
using test::EngineOutput;

// Runs the frame's item commands and the Properties reads against doubles and compares what they
// asked for with written expectations. A command gets a selection, and CCommandDouble plays
// explorer, views and dialogs at once, so the dialog requests, the engine calls and the log lines
// all end up in one object. Engine answers come from a script that must be set before the command
// or load that uses it. The text helpers turn requests into lines for failure messages; the
// comparisons themselves are made on the request values.
std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

// Marks a list of projects with a trailing word, since the names alone do not tell files from
// projects: {"sub"} with projects set gives "sub projects".
std::string Items(const std::vector<std::string>& names, bool projects) {
    return Joined(names) + (projects ? " projects" : "");
}

// A request as a line.
struct Describe {
    // std::visit needs an overload here for each alternative of ItemDialogRequest, so a new kind
    // of dialog needs its line here before the tests build again.
    std::string operator()(const AddFilesDialog& r) const { return "AddFiles " + r.project; }
    std::string operator()(const CreateProjectDialog&) const { return "CreateProject"; }
    // The mode is part of the line because an empty oldName is expected in both modes: "Rename
    // tree " and "Rename list " would otherwise look alike in a failure.
    std::string operator()(const RenameDialog& r) const {
        return std::string("Rename ") + (r.listMode ? "list " : "tree ") + r.oldName +
               (r.itemIsProject ? " project" : "");
    }
    std::string operator()(const DeleteDialog& r) const {
        return "Delete " + Items(r.names, r.projects);
    }
    std::string operator()(const LabelDialog& r) const {
        return "Label " + Items(r.names, r.projects);
    }
    // Paths are full server paths here, while the Delete and Label requests carry bare names.
    std::string operator()(const BranchDialog& r) const {
        return "Branch " + Joined(r.paths) + " in " + r.project;
    }
    std::string operator()(const MoveDialog& r) const {
        return "Move " + Items(r.paths, r.projects);
    }
    std::string operator()(const FilePropertiesDialog& r) const {
        return "FileProperties " + r.data.path + " in " + r.project;
    }
    std::string operator()(const ProjectPropertiesDialog& r) const {
        return "ProjectProperties " + r.data.path;
    }
    std::string operator()(const ShareDialog& r) const { return "Share " + r.project; }
    std::string operator()(const SetWorkingFolderDialog& r) const {
        return "SetWorkingFolder " + r.project;
    }
};

// The dialogs opened, one line each, for a failure's message.
std::string Lines(const std::vector<ItemDialogRequest>& opened) {
    std::string text;
    for (const ItemDialogRequest& request : opened) {
        text += std::visit(Describe{}, request) + "\n";
    }
    return text;
}

// The explorer and the dialogs: the dialogs opened, and what the explorer was asked.
class CCommandDouble final : public test::CExplorerHostDouble,
                             public IExplorerForViews,
                             public IItemCommandDialogs {
public:
    IExplorerHost& Explorer() override { return *this; }
    // The members are the current project, list mode, the selected files and the selected
    // projects. The default is the tree mode at $/p, which tests rely on when they run a command
    // without setting a selection.
    ItemCommandSelection selection{"$/p", false, {}, {}};
    // The shared files among the selected ones.
    std::vector<std::string> shared;
    // Create Project's answer.
    std::optional<std::string> created;
    // Grows with each command run on the same double and is not cleared between them, so a test
    // that runs several commands compares the whole sequence.
    std::vector<ItemDialogRequest> opened;
    // Handed out by reference through CommandMemory, so what a command stores in it is still there
    // for the next command on the same double.
    FrameCommandMemory memory;

    // Passes this object three times because the command takes its collaborators as separate
    // interfaces; all their effects can then be checked on one double.
    void Command(ItemCommand command) { RunItemCommand(command, selection, *this, *this, *this); }

    bool IsOperationRunning() const override { return false; }
    // Gives one entry per name in the order of the names, so that the caller can match them by
    // index. With shared {"a.txt", "c.txt"} and names a.txt, b.txt, c.txt the flags are true,
    // false, true.
    std::vector<SelectedFileFacts> FileFactsOf(
        const std::vector<std::string>& names) const override {
        std::vector<SelectedFileFacts> facts(names.size());
        for (std::size_t index = 0; index < names.size(); ++index) {
            facts[index].shared =
                std::find(shared.begin(), shared.end(), names[index]) != shared.end();
        }
        return facts;
    }
    FrameCommandMemory& CommandMemory() override { return memory; }
    bool CanTakeDrops() const override { return false; }
    bool HandleDroppedPaths(const std::vector<std::string>&, const std::string&, const std::string&,
                            IFrameForDrops&) override {
        return false;
    }

    // Keeps a copy of the request, which can be compared after the command has returned, and
    // answers at once without any window. The first member of the answer is the created project,
    // empty unless a test sets it.
    ItemDialogAnswer Open(const ItemDialogRequest& request) override {
        opened.push_back(request);
        return {created, true};
    }
};

using Log = std::vector<std::string>;
using Requests = std::vector<ItemDialogRequest>;

// What the reads give when the server says nothing more.
FilePropertiesData FileRead(const std::string& path, const std::string& name) {
    FilePropertiesData data;
    data.path = path;
    // The label is expected even when no project shares the file, so it must be set here for the
    // comparison with an otherwise empty read to hold.
    data.sharingLabel = "Projects sharing " + name;
    return data;
}
ProjectPropertiesData ProjectRead(const std::string& path) {
    ProjectPropertiesData data;
    data.path = path;
    return data;
}

// Covers tree mode, list mode with files, with one project, with two projects and with nothing
// selected. When nothing fits, the expected list of requests is empty, which means the command
// opens no dialog rather than an empty one.
TEST(ItemCommandRulesTest, WhatEachCommandOpensForTheSelection) {
    // The lists are filled on purpose: in tree mode the command must act on the current project,
    // so "ignored" may not turn up in any request.
    const ItemCommandSelection tree{"$/p", false, {"ignored"}, {"ignored"}};
    // Files and a project are selected together. Delete, Label and Move then take the two files
    // and leave "sub" out, Rename opens with an empty old name, and Properties opens nothing.
    const ItemCommandSelection files{"$/p", true, {"a.txt", "b.txt"}, {"sub"}};
    const ItemCommandSelection oneFile{"$/p", true, {"a.txt"}, {}};
    const ItemCommandSelection oneProject{"$/p", true, {}, {"sub"}};
    // Two projects without files: Delete is expected to open nothing, whereas a single project is
    // offered with projects set.
    const ItemCommandSelection twoProjects{"$/p", true, {}, {"s1", "s2"}};
    const ItemCommandSelection nothing{"$/p", true, {}, {}};
    struct Case {
        ItemCommand command;
        ItemCommandSelection selection;
        Requests opened;
    };
    const Case cases[] = {
        {ItemCommand::addFiles,
         files,
         {AddFilesDialog{.byFieldName = ByFieldName{}, .project = "$/p"}}},
        {ItemCommand::addFiles,
         tree,
         {AddFilesDialog{.byFieldName = ByFieldName{}, .project = "$/p"}}},
        {ItemCommand::share, tree, {ShareDialog{.byFieldName = ByFieldName{}, .project = "$/p"}}},
        {ItemCommand::setWorkingFolder,
         nothing,
         {SetWorkingFolderDialog{.byFieldName = ByFieldName{}, .project = "$/p"}}},
        {ItemCommand::rename,
         tree,
         {RenameDialog{.byFieldName = ByFieldName{},
                       .listMode = false,
                       .oldName = "",
                       .itemIsProject = false}}},
        {ItemCommand::rename,
         oneFile,
         {RenameDialog{.byFieldName = ByFieldName{},
                       .listMode = true,
                       .oldName = "a.txt",
                       .itemIsProject = false}}},
        {ItemCommand::rename,
         oneProject,
         {RenameDialog{.byFieldName = ByFieldName{},
                       .listMode = true,
                       .oldName = "sub",
                       .itemIsProject = true}}},
        {ItemCommand::rename,
         files,
         {RenameDialog{.byFieldName = ByFieldName{},
                       .listMode = true,
                       .oldName = "",
                       .itemIsProject = false}}},
        {ItemCommand::deleteItems,
         tree,
         {DeleteDialog{.byFieldName = ByFieldName{}, .names = {}, .projects = false}}},
        {ItemCommand::deleteItems,
         files,
         {DeleteDialog{
             .byFieldName = ByFieldName{}, .names = {"a.txt", "b.txt"}, .projects = false}}},
        {ItemCommand::deleteItems,
         oneProject,
         {DeleteDialog{.byFieldName = ByFieldName{}, .names = {"sub"}, .projects = true}}},
        {ItemCommand::deleteItems, twoProjects, {}},
        {ItemCommand::deleteItems, nothing, {}},
        {ItemCommand::label,
         tree,
         {LabelDialog{.byFieldName = ByFieldName{}, .names = {}, .projects = false}}},
        {ItemCommand::label,
         files,
         {LabelDialog{
             .byFieldName = ByFieldName{}, .names = {"a.txt", "b.txt"}, .projects = false}}},
        {ItemCommand::label,
         oneProject,
         {LabelDialog{.byFieldName = ByFieldName{}, .names = {"sub"}, .projects = true}}},
        {ItemCommand::label, nothing, {}},
        {ItemCommand::move,
         tree,
         {MoveDialog{.byFieldName = ByFieldName{}, .paths = {}, .projects = false}}},
        {ItemCommand::move,
         files,
         {MoveDialog{.byFieldName = ByFieldName{},
                     .paths = {"$/p/a.txt", "$/p/b.txt"},
                     .projects = false}}},
        {ItemCommand::move,
         oneProject,
         {MoveDialog{.byFieldName = ByFieldName{}, .paths = {"$/p/sub"}, .projects = true}}},
        {ItemCommand::move, nothing, {}},
        {ItemCommand::properties,
         tree,
         {ProjectPropertiesDialog{.byFieldName = ByFieldName{}, .data = ProjectRead("$/p")}}},
        {ItemCommand::properties,
         oneFile,
         {FilePropertiesDialog{.byFieldName = ByFieldName{},
                               .data = FileRead("$/p/a.txt", "a.txt"),
                               .project = "$/p"}}},
        {ItemCommand::properties,
         oneProject,
         {ProjectPropertiesDialog{.byFieldName = ByFieldName{}, .data = ProjectRead("$/p/sub")}}},
        {ItemCommand::properties, files, {}},
        {ItemCommand::properties, nothing, {}},
    };
    for (const Case& c : cases) {
        // A fresh double for each case, because the opened requests would otherwise pile up and a
        // later case would be compared with those of earlier ones.
        CCommandDouble frame;
        frame.selection = c.selection;
        frame.Command(c.command);
        // The requests are compared as values; the text after it names the case by the command's
        // number and its selection, since the table has no names.
        EXPECT_EQ(frame.opened, c.opened)
            << Lines(frame.opened) << static_cast<int>(c.command) << " "
            << Joined(c.selection.files) << "/" << Joined(c.selection.projects)
            << (c.selection.listMode ? " list" : " tree");
    }
}

TEST(ItemCommandRulesTest, PropertiesOpenOnlyWhatWasRead) {
    CCommandDouble frame;
    // A nonzero status makes the scripted call fail, and its message is what appears after
    // "failure" in the log.
    test::CRecordedCalls::Answer refused(1);
    refused.message = "gone";
    // One refusal per command is enough: the first read of each fails and no second read follows.
    // If a command read on after its failure, an extra call would show in the comparison below.
    frame.calls.script = {refused, refused};
    frame.Command(ItemCommand::properties);
    // Switches the same double from the tree to one selected file, so the second command reads
    // $/p/a.txt instead of the project $/p.
    frame.selection = {"$/p", true, {"a.txt"}, {}};
    frame.Command(ItemCommand::properties);
    EXPECT_EQ(frame.opened, Requests{}) << Lines(frame.opened);
    EXPECT_EQ(frame.calls.items,
              (std::vector<EngineCall>{
                  ProjectPropertiesCall{.byFieldName = ByFieldName{}, .project = "$/p"},
                  FilePropertiesCall{.byFieldName = ByFieldName{}, .file = "$/p/a.txt"}}));
    EXPECT_EQ(frame.log, (Log{"info Getting $/p properties...", "failure gone",
                              "info Getting $/p/a.txt properties...", "failure gone"}));
}

// Three commands, but one request: b.txt is not shared and is dropped from the first, the second
// has no shared file left, and the third runs in tree mode. The last two must open nothing.
TEST(ItemCommandRulesTest, BranchOffersTheSharedFilesOnly) {
    CCommandDouble frame;
    frame.selection = {"$/p", true, {"a.txt", "b.txt", "c.txt"}, {}};
    frame.shared = {"a.txt", "c.txt"};
    frame.Command(ItemCommand::branch);
    frame.shared.clear();
    frame.Command(ItemCommand::branch);
    frame.selection = {"$/p", false, {}, {}};
    frame.Command(ItemCommand::branch);
    EXPECT_EQ(frame.opened, (Requests{BranchDialog{.byFieldName = ByFieldName{},
                                                   .paths = {"$/p/a.txt", "$/p/c.txt"},
                                                   .project = "$/p"}}))
        << Lines(frame.opened);
}

TEST(ItemCommandRulesTest, TheViewsFollowOnlyAProjectCreated) {
    CCommandDouble frame;
    // No created project is set yet, as if the dialog had been cancelled. The dialog is still
    // opened, but the views must not be touched.
    frame.Command(ItemCommand::createProject);
    EXPECT_TRUE(frame.log.empty());
    frame.created = "$/p/new";
    frame.Command(ItemCommand::createProject);
    EXPECT_EQ(frame.opened, (Requests{CreateProjectDialog{}, CreateProjectDialog{}}))
        << Lines(frame.opened);
    // The new project's parent rebuilt, the tree at the current project, the list refilled.
    EXPECT_EQ(frame.log, (Log{"rebuild $/p", "fill $/ above", "refill"}));
}

// The reads run in one run of the worker between their two lines; the first failure ends
// them with the engine's reason as a failure line.
TEST(ItemCommandRulesTest, PropertiesAreReadInOneRunUpToTheFirstFailure) {
    const std::string file = "$/p/a.txt";
    struct Case {
        // Chooses between LoadFileProperties and LoadProjectProperties, and with it how many reads
        // a full run has: three for a file, two for a project.
        bool ofFile;
        // The read that fails, if any.
        std::size_t failing;
        std::vector<EngineCall> calls;
        Log log;
    };
    // Any index beyond the three scripted answers would do; 9 is never reached by the loop below,
    // so every answer succeeds.
    const std::size_t none = 9;
    const Case cases[] = {
        {true,
         none,
         {FilePropertiesCall{.byFieldName = ByFieldName{}, .file = file},
          CheckOutStatusCall{.byFieldName = ByFieldName{}, .file = file},
          SharingProjectsCall{.byFieldName = ByFieldName{}, .file = file}},
         {"info Getting $/p/a.txt properties...", "info Completed"}},
        {true,
         1,
         {FilePropertiesCall{.byFieldName = ByFieldName{}, .file = file},
          CheckOutStatusCall{.byFieldName = ByFieldName{}, .file = file}},
         {"info Getting $/p/a.txt properties...", "failure gone"}},
        {true,
         2,
         {FilePropertiesCall{.byFieldName = ByFieldName{}, .file = file},
          CheckOutStatusCall{.byFieldName = ByFieldName{}, .file = file},
          SharingProjectsCall{.byFieldName = ByFieldName{}, .file = file}},
         {"info Getting $/p/a.txt properties...", "failure gone"}},
        {false,
         none,
         {ProjectPropertiesCall{.byFieldName = ByFieldName{}, .project = "$/p"},
          DeletedItemsCall{.byFieldName = ByFieldName{}, .project = "$/p"}},
         {"info Getting $/p properties...", "info Completed"}},
        {false,
         0,
         {ProjectPropertiesCall{.byFieldName = ByFieldName{}, .project = "$/p"}},
         {"info Getting $/p properties...", "failure gone"}},
        {false,
         1,
         {ProjectPropertiesCall{.byFieldName = ByFieldName{}, .project = "$/p"},
          DeletedItemsCall{.byFieldName = ByFieldName{}, .project = "$/p"}},
         {"info Getting $/p properties...", "failure gone"}},
    };
    for (const Case& c : cases) {
        test::CExplorerHostDouble host;
        // Scripts three answers, enough for the longer file sequence; a project needs two. With
        // failing at 1 the statuses are 0, 1, 0: for a file the properties read succeeds, the
        // check-out read fails, and the sharing read must not be called.
        for (std::size_t index = 0; index < 3; ++index) {
            test::CRecordedCalls::Answer answer(index == c.failing ? 1 : 0);
            answer.message = index == c.failing ? "gone" : "";
            host.calls.script.push_back(answer);
        }
        FilePropertiesData fileData;
        ProjectPropertiesData projectData;
        // The host is passed twice because the load takes two of the interfaces it implements. The
        // data read is not looked at here, just the result, the calls and the log.
        const bool read = c.ofFile ? LoadFileProperties(host, host, file, fileData)
                                   : LoadProjectProperties(host, host, "$/p", projectData);
        const std::string what =
            (c.ofFile ? "file, failing " : "project, failing ") + std::to_string(c.failing);
        // The load reports success only if no read failed, even when earlier reads had already
        // succeeded.
        EXPECT_EQ(read, c.failing == none) << what;
        EXPECT_EQ(host.calls.items, c.calls) << what;
        EXPECT_EQ(host.runs, 1) << what;
        EXPECT_EQ(host.log, c.log) << what;
    }
}

TEST(ItemCommandRulesTest, TheDialogsShowWhatEachReadGave) {
    test::CExplorerHostDouble host;
    using Answer = test::CRecordedCalls::Answer;
    CCheckOutStatusEntry checkOut;
    checkOut.user = "bob";
    checkOut.version = 2;
    Answer properties;
    // Fills the output of the call in place of the server. std::get throws if the output is of
    // another kind, so an answer given to the wrong call ends the test instead of passing
    // unnoticed.
    properties.gives = [](EngineOutput& out) {
        std::get<FilePropertiesOutput>(out).properties.comment = "first";
    };
    Answer checkOuts;
    // Captures checkOut by reference, so that entry has to outlive the load; it is also reused in
    // the expected data below.
    checkOuts.gives = [&](EngineOutput& out) {
        std::get<CheckOutsOutput>(out).checkOuts = {checkOut};
    };
    Answer sharing;
    sharing.gives = [](EngineOutput& out) {
        std::get<SharingProjectsOutput>(out).projects = {"$/q"};
    };
    // The order must be that of the reads: properties, check-outs, sharing projects.
    host.calls.script = {properties, checkOuts, sharing};
    FilePropertiesData file;
    ASSERT_TRUE(LoadFileProperties(host, host, "$/p/a.txt", file));
    FilePropertiesData expectedFile;
    expectedFile.path = "$/p/a.txt";
    expectedFile.properties.comment = "first";
    expectedFile.checkOuts = {checkOut};
    // The label uses the last part of the path, a.txt from $/p/a.txt.
    expectedFile.sharingLabel = "Projects sharing a.txt";
    expectedFile.sharingProjects = {"$/q"};
    EXPECT_EQ(file, expectedFile);

    // The project's cloak is the cache's.
    host.cache.AddProject("$/", "p");
    // The project has to be in the cache before it can be cloaked, and without the cloak the
    // expectation below would fail for a reason that has nothing to do with the load.
    ASSERT_NE(host.cache.CloakProject("$/p"), 0);
    Answer projectProperties;
    projectProperties.gives = [](EngineOutput& out) {
        std::get<ProjectPropertiesOutput>(out).properties.files = 2;
    };
    Answer deleted;
    deleted.gives = [](EngineOutput& out) {
        // Names and kinds are separate lists that belong together by index, so both get one
        // element.
        std::get<DeletedItemsOutput>(out).names = {"old.txt"};
        std::get<DeletedItemsOutput>(out).kinds = {0};
    };
    // Replaces the file's script with the two answers of a project load, properties first and
    // deleted items second.
    host.calls.script = {projectProperties, deleted};
    ProjectPropertiesData project;
    ASSERT_TRUE(LoadProjectProperties(host, host, "$/p", project));
    ProjectPropertiesData expectedProject;
    expectedProject.path = "$/p";
    // No scripted answer sets this; it can only come from the cache prepared above, which shows
    // that the load combines the server's answers with local state.
    expectedProject.cloaked = true;
    expectedProject.properties.files = 2;
    expectedProject.deletedNames = {"old.txt"};
    expectedProject.deletedKinds = {0};
    EXPECT_EQ(project, expectedProject);
}

}  // namespace
}  // namespace qst
