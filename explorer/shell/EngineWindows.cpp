// What the explorer's engine shows from inside an operation, for the main frame: its
// questions and messages as message boxes and the File Difference dialog, each modal over
// the main window. The engine calls from its worker thread; each call is carried to the
// window thread, and the worker waits for the answer; meanwhile the window may run
// operations of its own (IMainWindowHost::WhileEngineWaits).

#include <type_traits>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/UiThread.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/rules/EngineWindows.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/rules/FrameHost.h"
#include "explorer/shell/rules/SearchRules.h"

namespace qst {
namespace {

class CFrameEngineWindows final : public IExplorerEngineWindows {
public:
    CFrameEngineWindows(wxWindow& owner, IMainWindowHost& explorer)
        : m_owner(owner), m_explorer(explorer) {}

    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        return OnFrameThread([&] { return CHelpMessageBox::Show(&m_owner, text, icon, buttons); });
    }

    void ShowFileDifferenceDialog(const std::string& serverPath, const std::string& localFile,
                                  int version) override {
        OnFrameThread([&] {
            IHistoryWindowHost& host = m_explorer;
            CDialogFileDifference dialog(
                &m_owner, serverPath, localFile,
                [&](const std::string& to) {
                    return CompareWithVersion(host, to, serverPath, version);
                },
                [&host] { host.CancelOperation(); });
            dialog.ShowModal();
        });
    }

private:
    template <typename Show>
    auto OnFrameThread(Show show) -> std::invoke_result_t<Show> {
        return CallOnUiThread([&] {
            if constexpr (std::is_void_v<std::invoke_result_t<Show>>) {
                m_explorer.WhileEngineWaits(show);
            } else {
                std::invoke_result_t<Show> shown{};
                m_explorer.WhileEngineWaits([&] { shown = show(); });
                return shown;
            }
        });
    }

    wxWindow& m_owner;
    IMainWindowHost& m_explorer;
};

}  // namespace

std::shared_ptr<IExplorerEngineWindows> MakeEngineWindows(wxWindow& owner,
                                                          IMainWindowHost& explorer) {
    return std::make_shared<CFrameEngineWindows>(owner, explorer);
}

}  // namespace qst
