#pragma once

// The File History window: the versions of one server file, beside the main window, with
// View, Details, Get, Pin or Unpin, Diff and Export; and the Project History window. Any
// number of each may be open; each kind's registry owns its windows (rules/HistoryRules.h).
// A window is locked while one of its operations runs in the engine: Close reads "Cancel"
// and cancels, and a closed window is deleted only once no handler of it is running.

#include <functional>
#include <string>
#include <vector>

#include "client/records/HistoryRecords.h"
#include "explorer/shell/ListWindow.h"
#include "explorer/shell/rules/HistoryRules.h"

class wxButton;

namespace qst {

class CMainFrame;
class CTipStatic;

// What both history windows add to a list window: the count label above the list, and View
// and Get of one version of a file.
class CHistoryWindow : public CListWindow {
public:
    CTipStatic* Label() const { return m_label; }

protected:
    CHistoryWindow(CMainFrame& frame, Registry& registry, bool& closeAllPending,
                   const std::string& caption, const std::vector<Column>& columns, int listWidth,
                   bool pinImages);

    // The count label for rows.
    void ShowCount(std::size_t rows);
    // View of one version of a server file: the viewer chosen, the copy fetched into the
    // engine's private temporary folder under its checked name, then opened.
    void ViewVersion(const std::string& shownPath, const std::string& project,
                     const std::string& name, int version);
    // Get of one version of a file into folder under its own name, or where the Get
    // dialog says when the settings or Shift ask for it (listed in listProject).
    void GetVersion(const std::string& listProject, const std::string& project,
                    const std::string& name, int version, const std::string& folder,
                    bool historyGet);

    CMainFrame& m_frame;
    CTipStatic* m_label = nullptr;
};

class CDialogFileHistory final : public CHistoryWindow {
public:
    // Made and shown beside the main window; the registry keeps it.
    static CDialogFileHistory* Open(CMainFrame& frame, const std::string& project,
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
    CDialogFileHistory(CMainFrame& frame, const std::string& project,
                       const CFileHistoryEntryArray& entries, const std::string& serverPath,
                       bool filePinned);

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
    static CDialogProjectHistory* Open(CMainFrame& frame, const std::string& project,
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
    CDialogProjectHistory(CMainFrame& frame, const std::string& project,
                          const CProjectHistoryEntryArray& entries);

    std::size_t RowCount() const override { return m_shown.size(); }
    // A file version into the current project's working folder, or the whole project.
    void GetFileVersion(std::size_t row);
    // Asks whether to get the whole current project as it was at the row's date and, on Yes,
    // gets it (or says the project did not exist then); false when the answer was No.
    bool GetEntireProjectIfAsked(std::size_t row, const std::string& current);
    void GetProjectAtDate(std::size_t row, bool whole);

    std::string m_project;
    CProjectHistoryEntryArray m_received;
    CProjectHistoryEntryArray m_shown;

    wxButton* m_view = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_get = nullptr;
    wxButton* m_share = nullptr;
};

}  // namespace qst
