#pragma once

// The explorer's project comparison: a server project loads from the explorer engine's
// project-tree cache after one refresh of its whole subtree with the server's digests (for
// the end-of-line mode the local copies were written with), so no file body travels; a
// local folder loads from the disk. The engine is handed in; the comparison uses it only
// while it runs.
//
// A server project's sub-project named "^_^Orvan_Temp_Project^_^" (any case) is the
// server's scratch project and is left out with everything below it.

#include <string>

#include "client/engine/ProjectCompare.h"
#include "explorer/engine/EngineLink.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

inline constexpr char kHiddenTempProjectName[] = "^_^Orvan_Temp_Project^_^";

class CExplorerProjectCompare : public CProjectCompare {
public:
    CExplorerProjectCompare(CQSTOperationEngine& engine, const CCompareLocation& first,
                            const CCompareLocation& second,
                            const CProjectCompareResults::COptions& options, EndOfLine endOfLine);

protected:
    [[nodiscard]] int LoadLocation(const CCompareLocation& location, DirectoryStruct& tree,
                                   std::string& message) override;

private:
    // 1 "Project does not exsit!" for a project the cache lacks; the refresh's status.
    [[nodiscard]] int LoadProject(const std::string& project, DirectoryStruct& tree,
                                  std::string& message);
    [[nodiscard]] int LoadServerSubtree(const std::string& project, DirectoryStruct& tree,
                                        std::string& message) const;

    CQSTOperationEngine& m_engine;
    EndOfLine m_endOfLine;
};

}  // namespace qst
