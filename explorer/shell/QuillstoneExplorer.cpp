// QuillstoneExplorer, the desktop client: the main window over the explorer's controller.

#include "client/foundation/ui/UiThread.h"
#include "explorer/shell/QuillStoneApp.h"
#include "explorer/shell/rules/ExplorerController.h"

// Outside an anonymous namespace: the application macro defines wxGetApp() for it, which
// nothing here calls and which would otherwise be an unused function of this file.
class CQuillstoneExplorerApp final : public qst::CQuillStoneApp {
public:
    CQuillstoneExplorerApp()
        : CQuillStoneApp([](qst::IFrameForExplorer& window, qst::IQuestionDialogs* questions,
                            qst::IOperationSink* reports) {
              return qst::CExplorerController::Make(window, questions, reports,
                                                    &qst::RunWithEventLoop);
          }) {}
};

wxIMPLEMENT_APP(CQuillstoneExplorerApp);
