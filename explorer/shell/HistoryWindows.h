#pragma once

// The File History window: the versions of one server file, beside the main window, with
// View, Details, Get, Pin or Unpin, Diff and Export. Any number may be open; the class's
// registry owns them (rules/HistoryRules.h). A window is locked while one of its operations
// runs in the engine: the close box is ignored, Close reads "Cancel" and cancels, and a
// closed window is deleted only once no handler of it is running.

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "client/records/HistoryRecords.h"
#include "explorer/shell/rules/HistoryRules.h"

class wxButton;
class wxListCtrl;

namespace qst {

class CMainFrame;
class CTipStatic;

// Closes and deletes every window of the registry (true), or, while one of them runs an
// operation, cancels it, retires them all and notes the close as pending (false).
template <typename Window>
bool CloseAllWindows(CHistoryWindowRegistry<Window>& registry, bool& pending);

class CDialogFileHistory final : public wxDialog {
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

    // Where Export writes (tests answer it); by default a save-file dialog.
    static void SetExportChooser(std::function<std::string()> chooser);

    std::vector<std::size_t> SelectedRows() const;
    void SelectRows(const std::vector<std::size_t>& rows);
    void UpdateButtons();
    bool IsBusy() const { return m_busy; }
    bool IsFilePinned() const { return m_filePinned; }
    const CFileHistoryEntryArray& ShownEntries() const { return m_shown; }

    void OnView();
    void OnDetails();
    void OnGet();
    void OnPin();
    void OnDiff();
    void OnExport();
    void OnCloseButton();
    // A click in the list: the selection is kept when the click left none.
    void KeepSelection();

    wxListCtrl* List() const { return m_list; }
    CTipStatic* Label() const { return m_label; }
    wxButton* CloseButton() const { return m_close; }
    wxButton* ViewButton() const { return m_view; }
    wxButton* DetailsButton() const { return m_details; }
    wxButton* GetButton() const { return m_get; }
    wxButton* PinButton() const { return m_pin; }
    wxButton* DiffButton() const { return m_diff; }
    wxButton* ExportButton() const { return m_export; }

private:
    CDialogFileHistory(CMainFrame& frame, const std::string& project,
                       const CFileHistoryEntryArray& entries, const std::string& serverPath,
                       bool filePinned);
    ~CDialogFileHistory() override;

    void FillList();
    void RefillList();
    void EnableControls(bool enable);
    // Runs an engine call with the window locked and its busy flag set.
    int RunLocked(const std::function<int()>& work);
    void OnCloseWindow(wxCloseEvent& event);
    // Hidden and marked closed; deleted later.
    void Retire();
    friend bool CloseAllWindows<>(CHistoryWindowRegistry<CDialogFileHistory>&, bool&);

    CMainFrame& m_frame;
    std::string m_project;
    std::string m_serverPath;
    std::string m_fileName;
    CFileHistoryEntryArray m_received;
    CFileHistoryEntryArray m_shown;
    std::vector<std::size_t> m_remembered{0};
    bool m_busy = false;
    bool m_includeLabels;
    bool m_labelsOnly;
    bool m_filePinned;

    CTipStatic* m_label = nullptr;
    wxListCtrl* m_list = nullptr;
    wxButton* m_close = nullptr;
    wxButton* m_view = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_get = nullptr;
    wxButton* m_pin = nullptr;
    wxButton* m_diff = nullptr;
    wxButton* m_export = nullptr;
    wxButton* m_help = nullptr;
};

// The Project History window: the entries of a project (with its files' and sub-projects'
// when asked for), with View of a file version, Details, Get of a file version or of a whole
// project as it was at an entry's date, and Export. Its close box hides it even during an
// operation, which runs to its end; the window is deleted only after that.
class CDialogProjectHistory final : public wxDialog {
public:
    static CDialogProjectHistory* Open(CMainFrame& frame, const std::string& project,
                                       const CProjectHistoryEntryArray& entries);
    // As CDialogFileHistory::CloseAll.
    static bool CloseAll();
    static std::size_t RegisteredCount();
    static std::vector<CDialogProjectHistory*> ShownWindows();

    std::vector<std::size_t> SelectedRows() const;
    void SelectRows(const std::vector<std::size_t>& rows);
    void UpdateButtons();
    bool IsBusy() const { return m_busy; }
    const CProjectHistoryEntryArray& ShownEntries() const { return m_shown; }

    void OnView();
    void OnDetails();
    void OnGet();
    // The Share dialog in share-by-version mode for the first selected row.
    void OnShare();
    void OnExport();
    void OnCloseButton();
    void KeepSelection();

    wxListCtrl* List() const { return m_list; }
    CTipStatic* Label() const { return m_label; }
    wxButton* CloseButton() const { return m_close; }
    wxButton* ViewButton() const { return m_view; }
    wxButton* DetailsButton() const { return m_details; }
    wxButton* GetButton() const { return m_get; }
    wxButton* ShareButton() const { return m_share; }
    wxButton* ExportButton() const { return m_export; }

private:
    CDialogProjectHistory(CMainFrame& frame, const std::string& project,
                          const CProjectHistoryEntryArray& entries);
    ~CDialogProjectHistory() override;

    void EnableControls(bool enable);
    int RunLocked(const std::function<int()>& work);
    void Retire();
    friend bool CloseAllWindows<>(CHistoryWindowRegistry<CDialogProjectHistory>&, bool&);
    // A file version into the current project's working folder, or the whole project.
    void GetFileVersion(std::size_t row);
    void GetProjectAtDate(std::size_t row, bool whole);

    CMainFrame& m_frame;
    std::string m_project;
    CProjectHistoryEntryArray m_received;
    CProjectHistoryEntryArray m_shown;
    std::vector<std::size_t> m_remembered{0};
    bool m_busy = false;

    CTipStatic* m_label = nullptr;
    wxListCtrl* m_list = nullptr;
    wxButton* m_close = nullptr;
    wxButton* m_view = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_get = nullptr;
    wxButton* m_share = nullptr;
    wxButton* m_export = nullptr;
    wxButton* m_help = nullptr;
};

}  // namespace qst
