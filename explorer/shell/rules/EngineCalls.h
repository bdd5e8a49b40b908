#pragma once

// The explorer's engine calls run with its engine: each record with the entry of its kind.
// Calls made by steps already on the worker run their entry where they are (CEngineCalls);
// the explorer's own calls, which its windows' rules make, each run theirs as one operation
// on the worker (the controller's RunOperation). The entries are defined once, in
// EngineCalls.cpp, for both.

#include <functional>

#include "explorer/dialogs/rules/ExplorerCalls.h"
#include "explorer/shell/rules/ExplorerForFrame.h"

namespace qst {

class CQSTOperationEngine;

// Interface's engine calls run with engine, each through RunOperation.
template <class Interface>
class CEngineCallsOn : public Interface {
public:
    using Interface::Call;
    [[nodiscard]] int Call(const RenameItemCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const RenameProjectCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const DeleteProjectsCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const DeleteItemsCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const LabelItemCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const LabelItemsCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const BranchItemCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const MoveProjectCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const MoveFileCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const CreateProjectCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const RefreshFileListCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const RefreshProjectCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const RefreshProjectTreeCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const AddFilesCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const AddFolderCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const ShareItemsCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const ShareProjectCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const ShareProjectByVersionCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const RecoverItemsCall& call, PathsOutput& out) override;
    [[nodiscard]] int Call(const PurgeItemsCall& call, PathsOutput& out) override;
    [[nodiscard]] int Call(const GetFileVersionCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const GetProjectVersionCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const PinVersionCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const UnpinCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const FetchForViewingCall& call, ViewingCopyOutput& out) override;
    [[nodiscard]] int Call(const FilePropertiesCall& call, FilePropertiesOutput& out) override;
    [[nodiscard]] int Call(const CheckOutStatusCall& call, CheckOutsOutput& out) override;
    [[nodiscard]] int Call(const SharingProjectsCall& call, SharingProjectsOutput& out) override;
    [[nodiscard]] int Call(const ProjectPropertiesCall& call,
                           ProjectPropertiesOutput& out) override;
    [[nodiscard]] int Call(const DeletedItemsCall& call, DeletedItemsOutput& out) override;
    [[nodiscard]] int Call(const FileHistoryCall& call, FileHistoryOutput& out) override;
    [[nodiscard]] int Call(const ProjectHistoryCall& call, ProjectHistoryOutput& out) override;
    [[nodiscard]] int Call(const SubItemsInfoCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const CheckedOutItemsCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const MarkWebProjectsCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const ListWebProjectsCall& call, WebProjectsOutput& out) override;
    [[nodiscard]] int Call(const DeployWebProjectCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const ProjectExistsCall& call, ProjectExistsOutput& out) override;
    [[nodiscard]] int Call(const CacheProjectChainCall& call, PathsOutput& out) override;
    [[nodiscard]] int Call(const EverydayCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const CheckBinaryCall& call, BinaryOutput& out) override;
    [[nodiscard]] int Call(const CompareBinaryCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const VersionsDifferenceCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const ServerAgainstWorkingCopyCall& call, ShownOutput& out) override;
    [[nodiscard]] int Call(const LocalAgainstVersionCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const LocalFilesCall& call, CallOutput& out) override;
    [[nodiscard]] int Call(const LocalAgainstServerCall& call, ShownOutput& out) override;

    // Runs one call's entry: where the call is made, or as one operation on the worker.
    virtual int RunOperation(const std::function<int()>& entry) = 0;

protected:
    explicit CEngineCallsOn(CQSTOperationEngine& engine) : m_engine(engine) {}

private:
    CQSTOperationEngine& m_engine;
};

extern template class CEngineCallsOn<IEngineCalls>;
extern template class CEngineCallsOn<IExplorerForFrame>;

// The engine's calls made on its worker: each runs its entry at once.
class CEngineCalls final : public CEngineCallsOn<IEngineCalls> {
public:
    explicit CEngineCalls(CQSTOperationEngine& engine) : CEngineCallsOn(engine) {}

    int RunOperation(const std::function<int()>& entry) override;
};

}  // namespace qst
