#pragma once

// A window of listed items beside the main window (the history and search result windows),
// owned by it and opened centred over it: the list with a column of buttons on its right,
// Close first and Export and Help last; columns wide enough for their headers and dates;
// the selection kept when a click leaves none; the lock while one of its operations runs in
// the engine (the buttons off, Close reading "Cancel" and cancelling it); Export of the
// list's texts; and the window's entry in its kind's registry, so that a closed window is
// deleted only once none of its handlers runs, and the main window's close cancels a
// running operation, waits for it, then closes every window.

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "explorer/shell/rules/HistoryRules.h"

class wxBoxSizer;
class wxButton;
class wxListCtrl;

namespace qst {

class IExplorerHost;

// Widens the list's columns so that no header is cut and the given columns show every cell
// whole; never narrows one, so a width the user chose stays.
void WidenColumnsToText(wxListCtrl& list, const std::vector<int>& wholeColumns);

class CListWindow : public CDialogBase, public IListWindowUi {
public:
    using Registry = CHistoryWindowRegistry<CListWindow>;
    struct Column {
        std::string name;
        // Of the list's width as the window opens.
        int percent;
        // Widened to show every cell whole (a version, a user, a date).
        bool wholeCells = false;
    };

    // Closes and deletes every window of the registry (true), or, while one of them runs an
    // operation, cancels it, retires them all and notes the close as pending (false): the
    // main window's close comes again once that operation has returned.
    static bool CloseAll(Registry& registry, bool& pending);
    // Where Export writes (tests answer it); by default a save-file dialog.
    static void SetExportChooser(std::function<std::string()> chooser);

    std::vector<std::size_t> SelectedRows() const;
    void SelectRows(const std::vector<std::size_t>& rows);
    // A click in the list: a click that left no row selected selects the remembered rows.
    void KeepSelection();
    virtual void UpdateButtons() = 0;
    bool IsBusy() const { return m_busy; }
    void OnCloseButton();
    void OnExport();

    wxListCtrl* List() const { return m_list; }
    wxButton* CloseButton() const { return m_close; }
    wxButton* ExportButton() const { return m_export; }
    wxButton* HelpButton() const { return m_help; }

    // IListWindowUi: the lock, the boxes and the dialogs over this window.
    // Runs work on this thread with the window locked and its busy flag set (work that
    // runs the engine's); its status.
    [[nodiscard]] int Locked(const std::function<int()>& work) override;
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    bool ShiftDown() override;
    bool AskOptions(EverydayCommand command, const OptionDialogInput& input,
                    OptionDialogResult& result) override;
    bool ChooseViewer(const std::string& shownPath, std::string& program,
                      std::string& arguments) override;
    // The main window it was opened for.
    IFrameForFlows& Views() override { return m_views; }

protected:
    // The list with its columns and the Close button; header, when given, stands above the
    // list. The kind's own buttons follow through AddButton, then FinishLayout.
    // Shown beside owner; its Close button cancels the explorer's operations.
    CListWindow(wxWindow& owner, IExplorerHost& explorer, IFrameForFlows& views, Registry& registry,
                bool& closeAllPending, const std::string& caption, long extraStyle,
                const std::vector<Column>& columns, wxSize listSize, bool withHeader);
    ~CListWindow() override;

    wxButton* AddButton(const char* label);
    // Export and Help, the layout, and the shared bindings. closeBoxHidesWhileBusy: the
    // close box hides the window during an operation, which runs to its end; otherwise the
    // close box is ignored meanwhile.
    void FinishLayout(const std::string& exportName, int helpId, bool closeBoxHidesWhileBusy);
    virtual std::size_t RowCount() const = 0;
    // After the list is filled: no header cut and the whole-cell columns' cells shown whole.
    void FitColumns();
    // Registered and shown beside the main window, after deleting the closed windows whose
    // handlers have returned.
    static void Present(Registry& registry, CListWindow* window);
    // The registry's shown windows as the kind's class.
    template <typename Window>
    static std::vector<Window*> ShownOf(const Registry& registry) {
        std::vector<Window*> shown;
        for (CListWindow* window : registry.Shown()) {
            shown.push_back(static_cast<Window*>(window));
        }
        return shown;
    }

    wxWindow& m_owner;
    IExplorerHost& m_explorer;
    IFrameForFlows& m_views;
    bool m_busy = false;
    // The window above the list, when asked for: the kind places its own there.
    wxBoxSizer* m_header = nullptr;
    wxListCtrl* m_list = nullptr;
    wxButton* m_close = nullptr;
    wxButton* m_export = nullptr;
    wxButton* m_help = nullptr;
    // Rows a click that leaves none selected selects again.
    std::vector<std::size_t> m_remembered{0};

private:
    void Lock(bool locked);
    // Hidden and marked closed; deleted later.
    void Retire();

    Registry& m_registry;
    bool& m_closeAllPending;
    std::string m_exportName;
    std::vector<wxButton*> m_buttons;
    std::vector<int> m_wholeColumns;
    // Whether the columns were fitted as the window opened.
    bool m_columnsOpened = false;
    wxBoxSizer* m_top = nullptr;
    wxBoxSizer* m_buttonColumn = nullptr;
};

}  // namespace qst
