#pragma once

// Project Difference: the set-up dialog that chooses the two locations (a server project or
// a local folder each) and the view options and runs the comparison, and the result window
// with the two locations side by side, row n of both lists standing for the same item,
// coloured by the comparison (rules/ProjectDiffRules.h). The result window re-filters
// without new work when a view option changes, and Refresh compares again.

#include <wx/dialog.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "client/records/CompareRecords.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ProjectDiffRules.h"
#include "explorer/shell/rules/ReconcileRules.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxToolBar;

namespace qst {

class CDialogReconcile;
class CProjectCompare;

class CDialogShowProjectDiff final : public CDialogBase, private IProjectDiffWindow {
public:
    // The comparison has run once; it outlives the window.
    CDialogShowProjectDiff(wxWindow* parent, IProjectDiffHost& host, IFrameForFlows& views,
                           CProjectCompare& compare, const ProjectDiffOptions& options);

    // The Reconcile All toolbar command.
    static constexpr int kReconcileAllCommand = 33023;
    // The view options' menu commands: flips the option and re-filters.
    enum class Option { onlyInCompare, onlyInTo, different, same, recursive };
    void ToggleOption(Option option);
    bool OptionValue(Option option) const;
    // Compares again; false after the error box.
    bool CompareAgain();
    // Get, Check Out, Check In or Undo Check Out of the selected files (the server side's),
    // or of a single selected folder's project as a whole, through the command's option
    // dialog when the settings say so, then compared again; the engine's status (-1 when
    // nothing ran). This and the commands below show their outcome in the window and the
    // output, so a toolbar press drops the status they return.
    int RunServerCommand(EverydayCommand command);
    // Add Files of the rows only in the folder: the files through the Add File comment
    // dialog, or a single folder through Add Folder, into the project where they are
    // missing, then compared again; the engine's status (-1 when nothing ran).
    int AddFiles();
    // View File of the first selected item: a folder side's own file, or the server's latest
    // copy fetched into the private temporary folder; false when nothing was opened.
    bool ViewFile();
    // Show Difference of the selection: one row against its other side, or two files of
    // the active list; false when nothing was shown.
    bool ShowDifference();
    // Report: the differences written to the chosen file (a save dialog when chosenPath is
    // empty); false when cancelled or the file could not be written (after the error box).
    bool Report(const std::string& chosenPath = std::string());
    // Reconcile All: the Reconcile window over the project's and the folder's lists, and a
    // refresh after it ran; the window's result (-1 when not offered).
    int ReconcileAll();
    // Delete of the selection: a project side's items through the Delete dialog, a folder
    // side's files and folders after a question; then compared again. False when nothing
    // was deleted.
    bool DeleteItems();
    // Properties of the one selected project-side file or project; false when no dialog
    // showed.
    bool ShowProperties();
    // Whether a command of the toolbar or the context menu may run now.
    bool CommandEnabled(int id) const;
    static constexpr int kAddFilesCommand = 32990;
    static constexpr int kDeleteCommand = 32991;
    static constexpr int kPropertiesCommand = 32996;
    // The Reconcile window as it opens (tests drive it).
    static void SetReconcileHook(std::function<void(CDialogReconcile&)> hook);
    // The selection of a list made the active one.
    void SelectRows(bool left, const std::vector<std::size_t>& rows);

    const ProjectDiffFlags& Flags() const { return m_flags; }
    wxListCtrl* LeftList() const { return m_lists[0]; }
    wxListCtrl* RightList() const { return m_lists[1]; }
    wxToolBar* ToolBar() const { return m_toolbar; }
    const CCompareResultList& LeftResults() const { return m_results[0]; }
    const CCompareResultList& RightResults() const { return m_results[1]; }
    // The colour state of a row of a list, and its image (-1 for none).
    int RowState(bool left, std::size_t row) const;
    int RowImage(bool left, std::size_t row) const;
    std::string StatusText(int pane) const;
    const std::vector<std::size_t>& DifferingRows() const { return m_differing; }

private:
    void Refilter();
    void FillList(int side);
    void CollectSelection();
    void ApplyFlags();
    void UpdateStatus(int count);
    void ShowContextMenu(int side);
    void SyncScroll();
    // Compared again when the outcome says so; its status.
    int Follow(const ProjectDiffOutcome& outcome);

    // The toolbar follows the busy state.
    void SetBusy(bool busy);

    // IProjectDiffWindow.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    int Locked(const std::function<int()>& work) override;
    bool ShiftDown() override;
    bool AskOptions(EverydayCommand command, const OptionDialogInput& input,
                    OptionDialogResult& result) override;
    std::optional<AddFolderChoices> AskAddFolder(const std::string& localFolder,
                                                 const std::string& project) override;
    std::optional<AddFilesChoices> AskAddFiles(const std::string& lastName,
                                               const std::string& firstServerPath,
                                               bool singleFile) override;
    bool ChooseViewer(const std::string& path, std::string& program,
                      std::string& arguments) override;
    bool DeleteOnServer(const std::vector<std::string>& names, const std::string& project) override;
    bool AskDeleteLocal(const std::string& question) override;
    void ShowFileProperties(const FilePropertiesData& data, const std::string& project) override;
    bool ShowProjectProperties(const ProjectPropertiesData& data) override;
    IFrameForFlows& Views() override { return m_views; }

    IProjectDiffHost& m_host;
    IFrameForFlows& m_views;
    CProjectCompare& m_compare;
    ProjectDiffOptions m_options;
    bool m_compareIsProject;
    bool m_toIsProject;
    std::array<CCompareResultList, 2> m_results;
    std::array<wxListCtrl*, 2> m_lists{};
    std::array<std::map<std::size_t, int>, 2> m_rowStates;
    // Each list's top row when the two were last brought level.
    std::array<long, 2> m_syncedTop{0, 0};
    std::vector<std::size_t> m_differing;
    int m_activeSide = 0;
    std::vector<std::size_t> m_selectedRows;
    ProjectDiffSelection m_selection;
    ProjectDiffFlags m_flags;
    // What the toolbar and the context menu offer for the selection.
    ProjectDiffFlags m_enabled;
    bool m_busy = false;
    wxToolBar* m_toolbar = nullptr;
    std::array<wxStaticText*, 5> m_panes{};
};

// The set-up: the compare and to locations and the view options; OK compares and shows the
// result window, and the dialog ends with OK once that window closes.
class CDialogProjectDifference final : public CDialogBase {
public:
    CDialogProjectDifference(wxWindow* parent, IProjectDiffHost& host, IFrameForFlows& views);
    // Before showing: the compare location and, when toPath is not empty, the to location;
    // without a to path the to side is the compare project's working folder.
    void SetOptions(bool compareIsProject, const std::string& comparePath, bool toIsProject,
                    const std::string& toPath);

    // Runs the comparison and the result window; false when the comparison failed.
    bool OnOk();

    wxRadioButton* CompareProjectRadio() const { return m_radios[0]; }
    wxRadioButton* CompareFolderRadio() const { return m_radios[1]; }
    wxRadioButton* ToProjectRadio() const { return m_radios[2]; }
    wxRadioButton* ToFolderRadio() const { return m_radios[3]; }
    wxTextCtrl* CompareProjectEdit() const { return m_edits[0]; }
    wxTextCtrl* CompareFolderEdit() const { return m_edits[1]; }
    wxTextCtrl* ToProjectEdit() const { return m_edits[2]; }
    wxTextCtrl* ToFolderEdit() const { return m_edits[3]; }
    wxButton* OkButton() const { return m_ok; }
    // The Browse button beside the edit: 0 and 2 the projects, 1 and 3 the folders.
    wxButton* BrowseButton(int side) const { return m_browse[side]; }
    wxCheckBox* ShowSameBox() const { return m_checks[4]; }

    // The result window as it opens (tests look at it, then close it).
    static void SetResultWindowHook(std::function<void(CDialogShowProjectDiff&)> hook);

private:
    void Initialise();
    void EnableSides();

    IProjectDiffHost& m_host;
    IFrameForFlows& m_views;
    std::optional<ProjectDiffLocations> m_preset;
    std::array<wxRadioButton*, 4> m_radios{};
    std::array<wxTextCtrl*, 4> m_edits{};
    std::array<wxButton*, 4> m_browse{};
    // Recursive, only in compare, only in to, different, same.
    std::array<wxCheckBox*, 5> m_checks{};
    wxButton* m_ok = nullptr;
    wxButton* m_close = nullptr;
};

// Reconcile: one answer for each of four kinds of difference between a project and its
// folder, remembered in the settings; OK runs Check In, Add to project, Get, Undo Check Out
// and Delete from folder in that order. Deleting lists what will go and asks first.
class CDialogReconcile final : public CDialogBase, private IReconcileWindow {
public:
    // projectSide and folderSide are the comparison's parallel lists.
    CDialogReconcile(wxWindow* parent, IProjectDiffHost& host, IFrameForFlows& views,
                     const CCompareResultItemArray& projectSide,
                     const CCompareResultItemArray& folderSide, bool projectIsCompare);

    // OK with the combos as they stand: the steps' combined status (-1 when nothing ran).
    int OnOk();
    void OnCancelButton();

    wxChoice* Combo(int which) const { return m_combos.at(which); }
    // What the last run deleted could not remove (shown to the user too).
    const std::vector<std::string>& DeleteFailures() const { return m_deleteFailures; }

private:
    ReconcileTexts ReadTexts() const;

    // IReconcileWindow.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    bool AskCheckIn(const OptionDialogInput& input, OptionDialogResult& result) override;
    IFrameForFlows& Views() override { return m_views; }

    IProjectDiffHost& m_host;
    IFrameForFlows& m_views;
    CCompareResultItemArray m_project;
    CCompareResultItemArray m_folder;
    bool m_projectIsCompare;
    bool m_running = false;
    bool m_cancelRequested = false;
    std::array<wxChoice*, 4> m_combos{};
    std::vector<std::string> m_deleteFailures;
};

}  // namespace qst
