#pragma once

// The File History window: the versions of one server file, beside the main window, with
// View, Details, Get, Pin or Unpin, Diff and Export; and the Project History window. Any
// number of each may be open; each kind's registry owns its windows (rules/HistoryRules.h).
// A window is locked while one of its operations runs in the engine: Close reads "Cancel"
// and cancels, and a closed window is deleted only once no handler of it is running.

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "client/records/HistoryRecords.h"
#include "explorer/shell/rules/HistoryRules.h"

class wxBoxSizer;
class wxButton;
class wxListCtrl;

namespace qst {

class CMainFrame;
class CTipStatic;

// What both history windows share: the count label, the list and the column of buttons
// beside it, Close first and Export and Help last; the selection kept when a click leaves
// none; the lock while an operation runs in the engine (the buttons off, Close reading
// "Cancel" and cancelling); Export; and the window's entry in its kind's registry, so a
// closed window is deleted only once none of its handlers runs.
class CHistoryWindow : public wxDialog {
public:
    using Registry = CHistoryWindowRegistry<CHistoryWindow>;

    // Closes and deletes every window of the registry (true), or, while one of them runs an
    // operation, cancels it, retires them all and notes the close as pending (false): the
    // main window's close comes again once that operation has returned.
    static bool CloseAll(Registry& registry, bool& pending);
    // Where Export writes (tests answer it); by default a save-file dialog.
    static void SetExportChooser(std::function<std::string()> chooser);

    std::vector<std::size_t> SelectedRows() const;
    void SelectRows(const std::vector<std::size_t>& rows);
    // A click in the list: the selection is kept when the click left none.
    void KeepSelection();
    virtual void UpdateButtons() = 0;
    bool IsBusy() const { return m_busy; }
    void OnCloseButton();
    void OnExport();

    wxListCtrl* List() const { return m_list; }
    CTipStatic* Label() const { return m_label; }
    wxButton* CloseButton() const { return m_close; }
    wxButton* ExportButton() const { return m_export; }

protected:
    struct Column {
        const char* name;
        int percent;
    };
    // The label, the list with its columns and the Close button; the kind's own buttons
    // follow through AddButton, then FinishLayout.
    CHistoryWindow(CMainFrame& frame, Registry& registry, bool& closeAllPending,
                   const std::string& caption, const std::vector<Column>& columns, int listWidth,
                   bool pinImages);
    ~CHistoryWindow() override = default;

    wxButton* AddButton(const char* label);
    // Export and Help, the layout, and the shared bindings. closeBoxHidesWhileBusy: the
    // close box hides the window during an operation, which runs to its end; otherwise
    // the close box is ignored meanwhile.
    void FinishLayout(const char* exportName, int helpId, bool closeBoxHidesWhileBusy);
    // The count label for rows.
    void ShowCount(std::size_t rows);
    virtual std::size_t RowCount() const = 0;
    // Runs an engine call with the window locked and its busy flag set.
    int RunLocked(const std::function<int()>& work);
    // View of one version of a server file: the viewer chosen, the copy fetched into the
    // engine's private temporary folder under its checked name, then opened.
    void ViewVersion(const std::string& shownPath, const std::string& project,
                     const std::string& name, int version);
    // Get of one version of a file into folder under its own name, or where the Get
    // dialog says when the settings or Shift ask for it (listed in listProject).
    void GetVersion(const std::string& listProject, const std::string& project,
                    const std::string& name, int version, const std::string& folder,
                    bool historyGet);
    // Registered and shown beside the main window, after deleting the closed windows whose
    // handlers have returned.
    static void Present(Registry& registry, CHistoryWindow* window);

    CMainFrame& m_frame;
    bool m_busy = false;
    CTipStatic* m_label = nullptr;
    wxListCtrl* m_list = nullptr;
    wxButton* m_close = nullptr;
    wxButton* m_export = nullptr;
    wxButton* m_help = nullptr;

private:
    void Lock(bool locked);
    // Hidden and marked closed; deleted later.
    void Retire();

    Registry& m_registry;
    bool& m_closeAllPending;
    std::string m_exportName;
    std::vector<std::size_t> m_remembered{0};
    std::vector<wxButton*> m_buttons;
    wxBoxSizer* m_top = nullptr;
    wxBoxSizer* m_buttonColumn = nullptr;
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
