#pragma once

// The search result windows: the files a status search found (CDialogStatusSearchResult:
// View, Get, Check Out, Check In, Undo, Difference, History and Export of the selected
// rows) and those a wildcard search found (CDialogWildcardSearchResult: View, Get of one
// project's files and Export). They live beside the main window, any number at once; each
// class's registry owns its windows (rules/HistoryRules.h), deletes the closed ones when the
// next opens and closes the rest with the main window. While one of its operations runs a
// window is locked: the close box is ignored, Close reads "Cancel" and cancels, and it is
// deleted only once no handler of it runs. Their rules are in rules/SearchRules.h.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "explorer/shell/ListWindow.h"
#include "explorer/shell/rules/SearchRules.h"

class wxButton;

namespace qst {

class CSearchResultWindow : public CListWindow {
public:
    SearchResultKind Kind() const { return m_kind; }
    const CSearchResultItemArray& Rows() const { return m_rows; }
    // The selected rows' server paths, in row order.
    std::vector<std::string> SelectedPaths() const;

    void OnView();
    void OnGetLatest();

    wxButton* ViewButton() const { return m_view; }
    wxButton* GetButton() const { return m_get; }

protected:
    // Shown beside owner; the operations work through host.
    CSearchResultWindow(wxWindow& owner, IHistoryWindowHost& host, IFrameForFlows& views,
                        const CSearchResultItemArray& rows, SearchResultKind kind);

    // Export and Help after the kind's buttons, the list filled, the shared bindings.
    void Finish();
    void FillResultList();
    // Get, Check Out, Check In or Undo of the selected rows, with the rows refreshed from
    // the cache after a check-out change.
    void RunOnSelection(EverydayCommand command);

private:
    std::size_t RowCount() const override { return m_rows.size(); }

protected:
    IHistoryWindowHost& m_host;

private:
    SearchResultKind m_kind;
    CSearchResultItemArray m_rows;

    wxButton* m_view = nullptr;
    wxButton* m_get = nullptr;
};

class CDialogStatusSearchResult final : public CSearchResultWindow {
public:
    // Made with a copy of the rows and shown beside the main window; the registry keeps it.
    static CDialogStatusSearchResult* Open(wxWindow& owner, IHistoryWindowHost& host,
                                           IFrameForFlows& views,
                                           const CSearchResultItemArray& rows);
    // While the main window closes: every window is closed and deleted, true. When one of
    // them runs an operation, it is cancelled instead and the windows hidden, false: the
    // main window's close comes again once that operation has returned.
    static bool CloseAll();
    // The windows registered now (shown, or closed and not yet deleted).
    static std::size_t RegisteredCount();
    static std::vector<CDialogStatusSearchResult*> ShownWindows();

    void UpdateButtons() override;
    void OnCheckOut();
    void OnCheckIn();
    void OnUndoCheckOut();
    void OnShowDifference();
    void OnShowHistory();

    wxButton* CheckOutButton() const { return m_checkOut; }
    wxButton* CheckInButton() const { return m_checkIn; }
    wxButton* UndoButton() const { return m_undo; }
    wxButton* DifferenceButton() const { return m_difference; }
    wxButton* HistoryButton() const { return m_history; }

private:
    CDialogStatusSearchResult(wxWindow& owner, IHistoryWindowHost& host, IFrameForFlows& views,
                              const CSearchResultItemArray& rows);

    wxButton* m_checkOut = nullptr;
    wxButton* m_checkIn = nullptr;
    wxButton* m_undo = nullptr;
    wxButton* m_difference = nullptr;
    wxButton* m_history = nullptr;
};

class CDialogWildcardSearchResult final : public CSearchResultWindow {
public:
    static CDialogWildcardSearchResult* Open(wxWindow& owner, IHistoryWindowHost& host,
                                             IFrameForFlows& views,
                                             const CSearchResultItemArray& rows);
    // As CDialogStatusSearchResult::CloseAll, with a registry of its own.
    static bool CloseAll();
    static std::size_t RegisteredCount();
    static std::vector<CDialogWildcardSearchResult*> ShownWindows();

    void UpdateButtons() override;

private:
    CDialogWildcardSearchResult(wxWindow& owner, IHistoryWindowHost& host, IFrameForFlows& views,
                                const CSearchResultItemArray& rows);
};

// What the frame's Status Search and Wildcard Search show, over parent (the main window); the
// result windows work through host.
std::unique_ptr<ISearchCommandUi> MakeSearchCommandUi(wxWindow& parent, IHistoryWindowHost& host,
                                                      IFrameForFlows& views);
// While the main window closes: both kinds' result windows closed (CloseAll), false while
// one of them still runs an operation.
bool CloseSearchWindows();

}  // namespace qst
