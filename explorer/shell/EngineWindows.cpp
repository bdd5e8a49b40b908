// What the explorer's engine shows from inside an operation, for the main frame: its
// questions and messages as message boxes and the File Difference dialog, each modal over
// the main window. The engine calls from its worker thread; each call is carried to the
// window thread, and the worker waits for the answer; meanwhile the window may run
// operations of its own (CEngineWaitScope).

#include <type_traits>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/UiThread.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/shell/MainFrame.h"

namespace qst {
namespace {

class CFrameEngineWindows final : public IExplorerEngineWindows {
public:
    explicit CFrameEngineWindows(CMainFrame& frame) : m_frame(frame) {}

    bool AskYesNo(const std::string& question) override {
        return OnFrameThread([&] {
            return CHelpMessageBox::Show(&m_frame, question, MessageBoxIcon::question,
                                         MessageBoxButtons::yesNo) == MessageBoxResult::yes;
        });
    }

    void ShowInformation(const std::string& text) override {
        OnFrameThread([&] {
            CHelpMessageBox::Show(&m_frame, text, MessageBoxIcon::information,
                                  MessageBoxButtons::ok);
        });
    }

    void ShowFileDifferenceDialog(const std::string& serverPath, const std::string& localFile,
                                  int version) override {
        OnFrameThread([&] {
            CQSTExplorerSession* engine = (&m_frame.Controller().Session());
            if (engine == nullptr) {
                return;
            }
            auto compare = [&](const std::string& to) {
                const CClientSettings settings = CClientSettings::Loaded();
                std::string message;
                return m_frame.Controller().RunOperation([&] {
                    return engine->ShowDifferencesWithVersion(
                        to, serverPath, version, settings.GetCompareTool(), settings.GetEndOfLine(),
                        settings.GetLocalFileTimeMode(), message);
                });
            };
            CDialogFileDifference dialog(&m_frame, serverPath, localFile, compare,
                                         [engine] { engine->RequestCancel(); });
            dialog.ShowModal();
        });
    }

private:
    template <typename Show>
    auto OnFrameThread(Show show) -> std::invoke_result_t<Show> {
        return CallOnUiThread([&] {
            const CExplorerController::CEngineWaitScope wait(m_frame.Controller());
            return show();
        });
    }

    CMainFrame& m_frame;
};

}  // namespace

IExplorerEngineWindows& CMainFrame::EngineWindows() {
    if (!m_engineWindows) {
        m_engineWindows = std::make_unique<CFrameEngineWindows>(*this);
    }
    return *m_engineWindows;
}

}  // namespace qst
