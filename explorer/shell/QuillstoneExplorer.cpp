// QuillstoneExplorer, the desktop client: the main window over the explorer's controller.

#include "explorer/shell/QuillStoneApp.h"
#include "explorer/shell/rules/ExplorerController.h"

namespace {

class CQuillstoneExplorerApp final : public qst::CQuillStoneApp {
public:
    CQuillstoneExplorerApp() : CQuillStoneApp(&qst::CExplorerController::Make) {}
};

}  // namespace

wxIMPLEMENT_APP(CQuillstoneExplorerApp);
