// What the frame's item commands open for each selection, read from a log a stand-in for the
// explorer and the dialogs writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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
    bool loads = true;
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
    bool LoadFileProperties(const std::string& path, FilePropertiesData& data) override {
        log.push_back("read file " + path);
        data.path = path;
        return loads;
    }
    bool LoadProjectProperties(const std::string& path, ProjectPropertiesData& data) override {
        log.push_back("read project " + path);
        data.path = path;
        return loads;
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
        {ItemCommand::properties, tree, {"read project $/p", "ProjectProperties $/p"}},
        {ItemCommand::properties,
         oneFile,
         {"read file $/p/a.txt", "FileProperties $/p/a.txt in $/p"}},
        {ItemCommand::properties,
         oneProject,
         {"read project $/p/sub", "ProjectProperties $/p/sub"}},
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
    log.loads = false;
    log.Command(ItemCommand::properties);
    log.selection = {"$/p", true, {"a.txt"}, {}};
    log.Command(ItemCommand::properties);
    EXPECT_EQ(log.log, (Log{"read project $/p", "read file $/p/a.txt"}));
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

}  // namespace
}  // namespace qst
