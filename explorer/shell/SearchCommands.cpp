// What the main frame's search commands show: the Status Search and Wildcard Search dialogs
// and a new result window for what they found (the search is rules/SearchRules.h's); the
// result windows closed with the frame.

#include <memory>

#include "client/foundation/ui/HelpMessageBox.h"
#include "explorer/dialogs/SearchDialogs.h"
#include "explorer/shell/SearchWindows.h"
#include "explorer/shell/rules/SearchRules.h"

namespace qst {
namespace {

// The search dialogs and the result windows over the main window.
class CSearchCommandUi final : public ISearchCommandUi {
public:
    CSearchCommandUi(wxWindow& parent, IHistoryWindowHost& host, IFrameForFlows& views)
        : m_parent(parent), m_host(host), m_views(views) {}

    bool AskStatusSearch(StatusSearchMemory& memory, const std::string& loggedInUser,
                         StatusSearchChoice& choice) override {
        CDialogStatusSearch dialog(&m_parent, memory, loggedInUser);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        choice = dialog.Choice();
        return true;
    }

    bool AskWildcardSearch(WildcardSearchMemory& memory, WildcardSearchChoice& choice) override {
        CDialogWildcardSearch dialog(&m_parent, memory);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        choice = dialog.Choice();
        return true;
    }

    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        return CHelpMessageBox::Show(&m_parent, text, icon, buttons);
    }

    void ShowResults(SearchResultKind kind, const CSearchResultItemArray& rows) override {
        if (kind == SearchResultKind::status) {
            CDialogStatusSearchResult::Open(m_parent, m_host, m_views, rows);
        } else {
            CDialogWildcardSearchResult::Open(m_parent, m_host, m_views, rows);
        }
    }

    IFrameForFlows& Views() override { return m_views; }

private:
    wxWindow& m_parent;
    IHistoryWindowHost& m_host;
    IFrameForFlows& m_views;
};

}  // namespace

std::unique_ptr<ISearchCommandUi> MakeSearchCommandUi(wxWindow& parent, IHistoryWindowHost& host,
                                                      IFrameForFlows& views) {
    return std::make_unique<CSearchCommandUi>(parent, host, views);
}

bool CloseSearchWindows() {
    const bool status = CDialogStatusSearchResult::CloseAll();
    const bool wildcard = CDialogWildcardSearchResult::CloseAll();
    return status && wildcard;
}

}  // namespace qst
