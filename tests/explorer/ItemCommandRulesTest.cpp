// What the frame's item commands open for each selection, read from a log a stand-in for the
// explorer and the dialogs writes, and how Properties reads what its dialogs show.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/ProjectTreeCache.h"
#include "explorer/shell/rules/ItemCommands.h"
#include "tests/explorer/ExplorerHostDouble.h"

namespace qst {
namespace {

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

// The explorer and the dialogs, as a log of what a command asked.
class CCommandLog final : public test::CExplorerHostDouble,
                          public IFrameHost,
                          public IItemCommandDialogs {
public:
    ItemCommandSelection selection{"$/p", false, {}, {}};
    // The shared files among the selected ones.
    std::vector<std::string> shared;
    std::optional<std::string> created;

    void Command(ItemCommand command) { RunItemCommand(command, selection, *this, *this); }

    bool IsConnected() const override { return true; }
    bool IsOperationRunning() const override { return false; }
    std::vector<SelectedFileFacts> FileFactsOf(
        const std::vector<std::string>& names) const override {
        std::vector<SelectedFileFacts> facts(names.size());
        for (std::size_t index = 0; index < names.size(); ++index) {
            facts[index].shared =
                std::find(shared.begin(), shared.end(), names[index]) != shared.end();
        }
        return facts;
    }
    bool CanTakeDrops() const override { return false; }
    bool HandleDroppedPaths(const std::vector<std::string>&, const std::string&,
                            const std::string&, IViewsWindow&) override {
        return false;
    }

    void AddFiles(const std::string& project) override { log.push_back("AddFiles " + project); }
    std::optional<std::string> CreateProject() override {
        log.push_back("CreateProject");
        return created;
    }
    void Rename(bool listMode, const std::string& oldName, bool itemIsProject) override {
        log.push_back(std::string("Rename ") + (listMode ? "list " : "tree ") + oldName +
                      (itemIsProject ? " project" : ""));
    }
    void Delete(const std::vector<std::string>& names, bool projects) override {
        log.push_back("Delete " + Joined(names) + (projects ? " projects" : ""));
    }
    void Label(const std::vector<std::string>& names, bool projects) override {
        log.push_back("Label " + Joined(names) + (projects ? " projects" : ""));
    }
    void Branch(const std::vector<std::string>& paths, const std::string& project) override {
        log.push_back("Branch " + Joined(paths) + " in " + project);
    }
    void Move(const std::vector<std::string>& paths, bool projects) override {
        log.push_back("Move " + Joined(paths) + (projects ? " projects" : ""));
    }
    void FileProperties(const FilePropertiesData& data, const std::string& project) override {
        log.push_back("FileProperties " + data.path + " in " + project);
    }
    void ProjectProperties(const ProjectPropertiesData& data) override {
        log.push_back("ProjectProperties " + data.path);
    }
    void Share(const std::string& project) override { log.push_back("Share " + project); }
    bool SetWorkingFolder(const std::string& project) override {
        log.push_back("SetWorkingFolder " + project);
        return true;
    }
};

using Log = std::vector<std::string>;

TEST(ItemCommandRulesTest, WhatEachCommandOpensForTheSelection) {
    const ItemCommandSelection tree{"$/p", false, {"ignored"}, {"ignored"}};
    const ItemCommandSelection files{"$/p", true, {"a.txt", "b.txt"}, {"sub"}};
    const ItemCommandSelection oneFile{"$/p", true, {"a.txt"}, {}};
    const ItemCommandSelection oneProject{"$/p", true, {}, {"sub"}};
    const ItemCommandSelection twoProjects{"$/p", true, {}, {"s1", "s2"}};
    const ItemCommandSelection nothing{"$/p", true, {}, {}};
    struct Case {
        ItemCommand command;
        ItemCommandSelection selection;
        Log log;
    };
    const Case cases[] = {
        {ItemCommand::addFiles, files, {"AddFiles $/p"}},
        {ItemCommand::addFiles, tree, {"AddFiles $/p"}},
        {ItemCommand::share, tree, {"Share $/p"}},
        {ItemCommand::setWorkingFolder, nothing, {"SetWorkingFolder $/p"}},
        {ItemCommand::rename, tree, {"Rename tree "}},
        {ItemCommand::rename, oneFile, {"Rename list a.txt"}},
        {ItemCommand::rename, oneProject, {"Rename list sub project"}},
        {ItemCommand::rename, files, {"Rename list "}},
        {ItemCommand::deleteItems, tree, {"Delete "}},
        {ItemCommand::deleteItems, files, {"Delete a.txt,b.txt"}},
        {ItemCommand::deleteItems, oneProject, {"Delete sub projects"}},
        {ItemCommand::deleteItems, twoProjects, {}},
        {ItemCommand::deleteItems, nothing, {}},
        {ItemCommand::label, tree, {"Label "}},
        {ItemCommand::label, files, {"Label a.txt,b.txt"}},
        {ItemCommand::label, oneProject, {"Label sub projects"}},
        {ItemCommand::label, nothing, {}},
        {ItemCommand::move, tree, {"Move "}},
        {ItemCommand::move, files, {"Move $/p/a.txt,$/p/b.txt"}},
        {ItemCommand::move, oneProject, {"Move $/p/sub projects"}},
        {ItemCommand::move, nothing, {}},
        {ItemCommand::properties,
         tree,
         {"info Getting $/p properties...", "info Completed", "ProjectProperties $/p"}},
        {ItemCommand::properties,
         oneFile,
         {"info Getting $/p/a.txt properties...", "info Completed",
          "FileProperties $/p/a.txt in $/p"}},
        {ItemCommand::properties,
         oneProject,
         {"info Getting $/p/sub properties...", "info Completed", "ProjectProperties $/p/sub"}},
        {ItemCommand::properties, files, {}},
        {ItemCommand::properties, nothing, {}},
    };
    for (const Case& c : cases) {
        CCommandLog log;
        log.selection = c.selection;
        log.Command(c.command);
        EXPECT_EQ(log.log, c.log) << static_cast<int>(c.command) << " " << Joined(c.selection.files)
                                  << "/" << Joined(c.selection.projects)
                                  << (c.selection.listMode ? " list" : " tree");
    }
}

TEST(ItemCommandRulesTest, PropertiesOpenOnlyWhatWasRead) {
    CCommandLog log;
    test::CRecordedCalls::Answer refused(1);
    refused.message = "gone";
    log.calls.script = {refused, refused};
    log.Command(ItemCommand::properties);
    log.selection = {"$/p", true, {"a.txt"}, {}};
    log.Command(ItemCommand::properties);
    EXPECT_EQ(log.log, (Log{"info Getting $/p properties...", "failure gone",
                            "info Getting $/p/a.txt properties...", "failure gone"}));
}

TEST(ItemCommandRulesTest, BranchOffersTheSharedFilesOnly) {
    CCommandLog log;
    log.selection = {"$/p", true, {"a.txt", "b.txt", "c.txt"}, {}};
    log.shared = {"a.txt", "c.txt"};
    log.Command(ItemCommand::branch);
    log.shared.clear();
    log.Command(ItemCommand::branch);
    log.selection = {"$/p", false, {}, {}};
    log.Command(ItemCommand::branch);
    EXPECT_EQ(log.log, (Log{"Branch $/p/a.txt,$/p/c.txt in $/p"}));
}

TEST(ItemCommandRulesTest, TheViewsFollowOnlyAProjectCreated) {
    CCommandLog log;
    log.Command(ItemCommand::createProject);
    log.created = "$/p/new";
    log.Command(ItemCommand::createProject);
    // The new project's parent rebuilt, the tree at the current project, the list refilled.
    EXPECT_EQ(log.log, (Log{"CreateProject", "CreateProject", "rebuild $/p", "fill $/ above",
                            "refill"}));
}

ItemCall Read(ItemCallKind kind, const std::string& path) {
    ItemCall call;
    call.kind = kind;
    call.path = path;
    return call;
}

// The reads run in one run of the worker between their two lines; the first failure ends
// them with the engine's reason as a failure line.
TEST(ItemCommandRulesTest, PropertiesAreReadInOneRunUpToTheFirstFailure) {
    const std::string file = "$/p/a.txt";
    struct Case {
        bool ofFile;
        // The read that fails, if any.
        std::size_t failing;
        std::vector<ItemCall> calls;
        Log log;
    };
    const std::size_t none = 9;
    const Case cases[] = {
        {true,
         none,
         {Read(ItemCallKind::fileProperties, file), Read(ItemCallKind::checkOutStatus, file),
          Read(ItemCallKind::sharingProjects, file)},
         {"info Getting $/p/a.txt properties...", "info Completed"}},
        {true,
         1,
         {Read(ItemCallKind::fileProperties, file), Read(ItemCallKind::checkOutStatus, file)},
         {"info Getting $/p/a.txt properties...", "failure gone"}},
        {true,
         2,
         {Read(ItemCallKind::fileProperties, file), Read(ItemCallKind::checkOutStatus, file),
          Read(ItemCallKind::sharingProjects, file)},
         {"info Getting $/p/a.txt properties...", "failure gone"}},
        {false,
         none,
         {Read(ItemCallKind::projectProperties, "$/p"), Read(ItemCallKind::deletedItems, "$/p")},
         {"info Getting $/p properties...", "info Completed"}},
        {false,
         0,
         {Read(ItemCallKind::projectProperties, "$/p")},
         {"info Getting $/p properties...", "failure gone"}},
        {false,
         1,
         {Read(ItemCallKind::projectProperties, "$/p"), Read(ItemCallKind::deletedItems, "$/p")},
         {"info Getting $/p properties...", "failure gone"}},
    };
    for (const Case& c : cases) {
        test::CExplorerHostDouble host;
        for (std::size_t index = 0; index < 3; ++index) {
            test::CRecordedCalls::Answer answer(index == c.failing ? 1 : 0);
            answer.message = index == c.failing ? "gone" : "";
            host.calls.script.push_back(answer);
        }
        FilePropertiesData fileData;
        ProjectPropertiesData projectData;
        const bool read = c.ofFile ? LoadFileProperties(host, file, fileData)
                                   : LoadProjectProperties(host, "$/p", projectData);
        const std::string what =
            (c.ofFile ? "file, failing " : "project, failing ") + std::to_string(c.failing);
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
    properties.gives = [](ItemCallResult& result) { result.file.properties.comment = "first"; };
    Answer checkOuts;
    checkOuts.gives = [&](ItemCallResult& result) { result.file.checkOuts = {checkOut}; };
    Answer sharing;
    sharing.gives = [](ItemCallResult& result) { result.file.sharingProjects = {"$/q"}; };
    host.calls.script = {properties, checkOuts, sharing};
    FilePropertiesData file;
    ASSERT_TRUE(LoadFileProperties(host, "$/p/a.txt", file));
    FilePropertiesData expectedFile;
    expectedFile.path = "$/p/a.txt";
    expectedFile.properties.comment = "first";
    expectedFile.checkOuts = {checkOut};
    expectedFile.sharingLabel = "Projects sharing a.txt";
    expectedFile.sharingProjects = {"$/q"};
    EXPECT_EQ(file, expectedFile);

    // The project's cloak is the cache's.
    host.cache.AddProject("$/", "p");
    ASSERT_NE(host.cache.CloakProject("$/p"), 0);
    Answer projectProperties;
    projectProperties.gives = [](ItemCallResult& result) { result.project.properties.files = 2; };
    Answer deleted;
    deleted.gives = [](ItemCallResult& result) {
        result.project.deletedNames = {"old.txt"};
        result.project.deletedKinds = {0};
    };
    host.calls.script = {projectProperties, deleted};
    ProjectPropertiesData project;
    ASSERT_TRUE(LoadProjectProperties(host, "$/p", project));
    ProjectPropertiesData expectedProject;
    expectedProject.path = "$/p";
    expectedProject.cloaked = true;
    expectedProject.properties.files = 2;
    expectedProject.deletedNames = {"old.txt"};
    expectedProject.deletedKinds = {0};
    EXPECT_EQ(project, expectedProject);
}

}  // namespace
}  // namespace qst
