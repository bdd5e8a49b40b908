// The controller as the project difference windows' host: the settings written back and the
// comparison of two locations over the engine, which a CompareProjectsCall runs.

#include "client/engine/ProjectCompare.h"
#include "explorer/engine/ExplorerProjectCompare.h"
#include "explorer/shell/rules/ExplorerController.h"

namespace qst {

int CExplorerController::SaveSettings(const CClientSettings& settings, std::string& message) {
    CClientSettings saved = settings;
    return saved.SaveToRegistry(message);
}

std::unique_ptr<CProjectCompare> CExplorerController::MakeCompare(
    const ProjectDiffLocations& locations, const ProjectDiffOptions& options, EndOfLine endOfLine) {
    const CCompareLocation first{locations.comparePath,
                                 locations.compareIsProject ? kLocationProject : kLocationFolder};
    const CCompareLocation second{locations.toPath,
                                  locations.toIsProject ? kLocationProject : kLocationFolder};
    return std::make_unique<CExplorerProjectCompare>(
        *m_engine, first, second,
        CProjectCompareResults::COptions{.recursive = options.recursive,
                                         .showOnlyInCompare = options.showOnlyInCompare,
                                         .showOnlyInTo = options.showOnlyInTo,
                                         .showSame = options.showSame,
                                         .showDifferent = options.showDifferent},
        endOfLine);
}

}  // namespace qst
