/*
 * Declares the adapter that lets the difference windows work against an interface instead of the
 * controller itself. Its methods all override IProjectDiffHost, and its single piece of state is a
 * reference to the controller.
 */
#pragma once

// The project difference windows' host over the explorer's controller: its engine's work
// run on the controller's worker, the login, the cache, the views and the output window.

#include "explorer/shell/rules/ProjectDiffRules.h"

namespace qst {

// A forward declaration is enough because the class holds only a reference; the source file
// includes the full type.
class CExplorerController;

class CProjectDiffHost final : public IProjectDiffHost {
public:
    explicit CProjectDiffHost(CExplorerController& controller) : m_controller(controller) {}

    CClientSettings Settings() override;
    int SaveSettings(const CClientSettings& settings, std::string& message) override;
    std::string LoggedInUser() override;
    const CProjectTreeCache& Cache() override;
    IExplorerHost& ItemDialogs() override;
    std::string AskWorkingFolder(const std::string& project) override;
    std::string LocalCheckOutFolder(const std::string& serverPath) override;
    std::string PrivateTempFolder() override;
    bool CreateFolder(const std::string& folder) override;
    void FailureLine(const std::string& text) override;
    void RefillFileList() override;
    int Run(const EverydayCall& call) override;
    int AddFiles(const ProjectDiffAddFilesCall& call) override;
    int AddFolder(const ProjectDiffAddFolderCall& call, bool& cancelled) override;
    int ShowDifference(const ProjectDiffDifferenceCall& call, std::string& message) override;
    // The caller owns the returned comparison and passes it back to Compare, which only borrows it
    // and has to be given a live object.
    std::unique_ptr<CProjectCompare> MakeCompare(const ProjectDiffLocations& locations,
                                                 const ProjectDiffOptions& options,
                                                 int endOfLine) override;
    int Compare(CProjectCompare& compare, std::string& message) override;
    bool LoadFileProperties(const std::string& path, FilePropertiesData& data) override;
    bool LoadProjectProperties(const std::string& path, ProjectPropertiesData& data) override;
    bool OpenInViewer(const std::string& file, const std::string& program,
                      const std::string& arguments) override;
    void CancelOperation() override;

private:
    // Not owned: the controller has to outlive this host, and the reference cannot be pointed at
    // another one later.
    CExplorerController& m_controller;
};

}  // namespace qst
