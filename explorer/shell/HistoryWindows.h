#pragma once

// The File History window: the versions of one server file, beside the main window, with
// View, Details, Get, Pin or Unpin, Diff and Export; and the Project History window. Any
// number of each may be open; each kind's registry owns its windows (rules/HistoryRules.h).
// A window is locked while one of its operations runs in the engine: Close reads "Cancel"
// and cancels, and a closed window is deleted only once no handler of it is running.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/records/HistoryRecords.h"
#include "explorer/shell/ListWindow.h"
#include "explorer/shell/rules/HistoryRules.h"

class wxButton;

namespace qst {

class IExplorerForFrame;
class IProjectDiffHost;
class CTipStatic;
class IExplorerEngineWindows;

// What both history windows add to a list window: the count label above the list.
class CHistoryWindow : public CListWindow {
public:
    CTipStatic* Label() const { return m_label; }

protected:
    // Shown beside owner; the operations work through host.
    CHistoryWindow(wxWindow& owner, IHistoryWindowHost& host, IFrameForFlows& views,
                   Registry& registry, bool& closeAllPending, const std::string& caption,
                   const std::vector<Column>& columns, int listWidth, bool pinImages);

    // The count label for rows.
    void ShowCount(std::size_t rows);

    IHistoryWindowHost& m_host;
    CTipStatic* m_label = nullptr;
};

class CDialogFileHistory final : public CHistoryWindow {
public:
    // Made and shown beside the main window; the registry keeps it.
    static CDialogFileHistory* Open(wxWindow& owner, IHistoryWindowHost& host,
                                    IFrameForFlows& views, const std::string& project,
                                    const CFileHistoryEntryArray& entries,
                                    const std::string& serverPath, bool filePinned);
    // While the main window closes: every window is closed and deleted, true. When one of
    // them runs an operation, it is cancelled instead, the windows hidden, false: the main
    // window's close comes again once that operation has returned.
    static bool CloseAll();
    // The windows registered now (shown or closed and not yet deleted).
    static std::size_t RegisteredCount();
    static std::vector<CDialogFileHistory*> ShownWindows();

    void UpdateButtons() override;
    bool IsFilePinned() const { return m_filePinned; }
    const CFileHistoryEntryArray& ShownEntries() const { return m_shown; }

    void OnView();
    void OnDetails();
    void OnGet();
    void OnPin();
    void OnDiff();

    wxButton* ViewButton() const { return m_view; }
    wxButton* DetailsButton() const { return m_details; }
    wxButton* GetButton() const { return m_get; }
    wxButton* PinButton() const { return m_pin; }
    wxButton* DiffButton() const { return m_diff; }

private:
    CDialogFileHistory(wxWindow& owner, IHistoryWindowHost& host, IFrameForFlows& views,
                       const std::string& project, const CFileHistoryEntryArray& entries,
                       const std::string& serverPath, bool filePinned);

    std::size_t RowCount() const override { return m_shown.size(); }
    void FillList();
    void RefillList();

    std::string m_project;
    std::string m_serverPath;
    std::string m_fileName;
    CFileHistoryEntryArray m_received;
    CFileHistoryEntryArray m_shown;
    bool m_includeLabels;
    bool m_labelsOnly;
    bool m_filePinned;

    wxButton* m_view = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_get = nullptr;
    wxButton* m_pin = nullptr;
    wxButton* m_diff = nullptr;
};

// The Project History window: the entries of a project (with its files' and sub-projects'
// when asked for), with View of a file version, Details, Get of a file version or of a whole
// project as it was at an entry's date, and Export. Its close box hides it even during an
// operation, which runs to its end; the window is deleted only after that.
class CDialogProjectHistory final : public CHistoryWindow {
public:
    static CDialogProjectHistory* Open(wxWindow& owner, IHistoryWindowHost& host,
                                       IFrameForFlows& views, const std::string& project,
                                       const CProjectHistoryEntryArray& entries);
    // As CDialogFileHistory::CloseAll.
    static bool CloseAll();
    static std::size_t RegisteredCount();
    static std::vector<CDialogProjectHistory*> ShownWindows();

    void UpdateButtons() override;
    const CProjectHistoryEntryArray& ShownEntries() const { return m_shown; }

    void OnView();
    void OnDetails();
    void OnGet();
    // The Share dialog in share-by-version mode for the first selected row.
    void OnShare();

    wxButton* ViewButton() const { return m_view; }
    wxButton* DetailsButton() const { return m_details; }
    wxButton* GetButton() const { return m_get; }
    wxButton* ShareButton() const { return m_share; }

private:
    CDialogProjectHistory(wxWindow& owner, IHistoryWindowHost& host, IFrameForFlows& views,
                          const std::string& project, const CProjectHistoryEntryArray& entries);

    std::size_t RowCount() const override { return m_shown.size(); }

    std::string m_project;
    CProjectHistoryEntryArray m_received;
    CProjectHistoryEntryArray m_shown;

    wxButton* m_view = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_get = nullptr;
    wxButton* m_share = nullptr;
};

// What the history commands ask of the windows side, over parent: the History Options
// dialogs, the history windows opened beside parent (the last ones kept for the caller) and
// the project difference set-up (showProjectDifference; none without it).
class CHistoryCommandUi final : public IHistoryCommandUi {
public:
    CHistoryCommandUi(wxWindow& parent, IHistoryWindowHost& host, IFrameForFlows& views,
                      std::function<void(const std::string& project)> showProjectDifference = {});

    bool AskHistoryOptions(bool projectForm, FrameHistoryOptions& remembered, bool recursiveSetting,
                           HistoryQuery& query) override;
    void ShowFileHistory(const std::string& project, const CFileHistoryEntryArray& entries,
                         const std::string& serverPath, bool filePinned) override;
    void ShowProjectHistory(const std::string& project,
                            const CProjectHistoryEntryArray& entries) override;
    void ShowProjectDifference(const std::string& project) override;
    IFrameForFlows& Views() override { return m_views; }

    CDialogFileHistory* LastFileHistory() const { return m_fileHistory; }
    CDialogProjectHistory* LastProjectHistory() const { return m_projectHistory; }

private:
    wxWindow& m_parent;
    IHistoryWindowHost& m_host;
    IFrameForFlows& m_views;
    std::function<void(const std::string&)> m_showProjectDifference;
    CDialogFileHistory* m_fileHistory = nullptr;
    CDialogProjectHistory* m_projectHistory = nullptr;
};

// The history of a file or a project read with the query's options (the output lines of
// Show History) and a new window beside owner that shows it; null when the request failed.
CDialogFileHistory* OpenFileHistory(wxWindow& owner, IHistoryWindowHost& host,
                                    IFrameForFlows& views, const std::string& project,
                                    const HistoryQuery& query);
CDialogProjectHistory* OpenProjectHistory(wxWindow& owner, IHistoryWindowHost& host,
                                          IFrameForFlows& views, const HistoryQuery& query);

// What the frame's Show History and Show Differences show, over parent (the main window).
// The project difference set-up works through differences.
std::unique_ptr<IHistoryCommandUi> MakeHistoryCommandUi(wxWindow& parent, IHistoryWindowHost& host,
                                                        IFrameForFlows& views,
                                                        IProjectDiffHost& differences);
// While the main window closes: every history window closed (CDialogFileHistory::CloseAll),
// false while one of them still runs an operation.
bool CloseHistoryWindows();

}  // namespace qst
