/*
 * Declares the web tool's wxWidgets windows and CWxWebToolUi, the IWebToolUi implementation that
 * the rest of the plug-in calls without naming a wx class. A call arrives there with a rules
 * object or plain values and a HostWindow to sit over, and the matching window works on them. Most
 * windows keep the rules, or the options to be edited, as a reference, so that object has to
 * outlive the window. Answers travel back through the rules, through reference parameters, or
 * through getters read after the dialog has ended. The two history windows share a base class that
 * knows only row numbers and asks its derived class for everything about a row.
 */
#pragma once

// The web-tool plug-in's windows over their rules (ConnectDialogs.h, WebToolWindowRules.h,
// ProcessingDialog.h, StatusLog.h): each builds its controls, hands every press to its
// rules and shows what they return. The question dialogs, the progress dialog, the
// project tree, the help link and the folder browser are the ones both plug-ins share
// (plugin/common/ui), here with this plug-in's captions, labels and help.

#include <wx/dialog.h>
#include <wx/propdlg.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "client/foundation/ui/FaqMessageDialog.h"
#include "client/foundation/ui/ProxyFieldControls.h"
#include "plugin/common/ui/ConnectDialogBase.h"
#include "plugin/common/ui/PluginProgressDialog.h"
#include "plugin/common/ui/QuestionDialogs.h"
#include "plugin/webtool/ConnectDialogs.h"
#include "plugin/webtool/WebToolUi.h"
#include "plugin/webtool/WebToolWindowRules.h"

// The controls appear below only as pointers, so these declarations are enough here. Code that
// calls a method on what an accessor returns has to include that control's own wx header.
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxListBox;
class wxListCtrl;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;

namespace qst {

class CDateField;
class CHyperLinkStatic;
class CPluginProjectTreeCtrl;
}  // namespace qst

namespace qst::webtool {

inline constexpr char kCaption[] = "Orvanta Quillstone for VSS";

// F1 and the Help button (when there is one) open the dialog's topic.
void BindWebToolHelp(wxWindow* window, unsigned dialogId);

// ---- Processing..., the status window --------------------------------------------------

class CProcessingDialog final : public CPluginProgressDialog {
public:
    explicit CProcessingDialog(wxWindow* parent);
    // Static, so it can be evaluated before the dialog exists, for instance while the arguments
    // for the base class are being put together. The three values are matched by position, so a
    // change to the order in ProgressDialogLook has to be followed here.
    static ProgressDialogLook Look() { return {"Processing...", true, false}; }
};

// "Source Control Status": the whole log in a read-only box; Close and Escape only hide
// it (and give the host's window back), until the plug-in ends.
class CDlgSourceControlStatus final : public CDialogBase, public IStatusWindow {
public:
    explicit CDlgSourceControlStatus(wxWindow* parent);
    // Answers from wx's own shown state, so there is no second flag to keep in step. A window that
    // Close has hidden gives false although it still exists and keeps its log box.
    bool IsVisible() const override { return IsShown(); }
    // Takes the complete log and not just the newest line, so a call does not depend on what the
    // box held before.
    void ShowLog(const std::string& log) override;
    void Reveal() override;
    // Only sets the flag. The window neither closes nor goes away during this call; the flag
    // matters to a close that is handled later.
    void AllowDestroy() override { m_destroyOnClose = true; }
    wxTextCtrl* LogBox() const { return m_box; }

private:
    void OnClose();
    // Starts as false so that closing hides the window and m_box stays valid for the next
    // ShowLog().
    bool m_destroyOnClose = false;
    wxTextCtrl* m_box = nullptr;
};

// ---- Connecting ----------------------------------------------------------------------

class CDialogConnectToServer final : public CConnectDialogBase {
public:
    CDialogConnectToServer(wxWindow* parent, CConnectToServerRules& rules);

private:
    // Takes the starting form as an argument, so a form obtained once can serve both the base
    // class and this window's own fields.
    CDialogConnectToServer(wxWindow* parent, CConnectToServerRules& rules,
                           const ConnectForm& initial);
    // The base class gets the answer of OnConnect() unchanged; this window adds no check of its
    // own. A new condition for connecting therefore belongs in the rules.
    bool Connect(const ConnectForm& form) override { return m_rules.OnConnect(form); }
    // wx reports "no selection" as wxNOT_FOUND, which is -1, so an index has to be checked before
    // it is used on m_history.
    void OnServerChosen(int index) override;
    void OnServerText();

    CConnectToServerRules& m_rules;
    // The servers listed, newest first.
    CConnectToServerRules::ServerList m_history;
};

// Form() and ShowForm() are the two directions between the controls and a CDatabaseForm: the first
// collects what the user entered, the second puts values into the controls. A new field needs a
// place in both, or it is shown and not returned, or the reverse.
class CDatabaseSettingsDialog final : public CDialogBase {
public:
    CDatabaseSettingsDialog(wxWindow* parent, CDatabaseSettingsRules& rules);
    CDatabaseForm Form() const;
    void UpdateButtons();
    void OnOk();
    void OnBrowse();

    wxChoice* DatabaseChoice() const { return m_database; }
    wxTextCtrl* ProjectEdit() const { return m_project; }
    wxTextCtrl* UserEdit() const { return m_user; }
    wxTextCtrl* PasswordEdit() const { return m_password; }
    wxCheckBox* RememberBox() const { return m_remember; }
    wxButton* OkButton() const { return m_ok; }
    wxButton* BrowseButton() const { return m_browse; }

private:
    // Private, so code outside can read the form but cannot overwrite what the user typed except
    // through the controls themselves.
    void ShowForm(const CDatabaseForm& form);

    CDatabaseSettingsRules& m_rules;
    // The controls are child windows, which wx destroys together with their parent. These pointers
    // are therefore never deleted here, and a pointer taken from an accessor is dead once the
    // dialog is gone. The same holds for the control pointers of the other windows below.
    wxChoice* m_database = nullptr;
    wxTextCtrl* m_project = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxCheckBox* m_remember = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_browse = nullptr;
};

class CSelectSourceSafeProjectDialog final : public CDialogBase {
public:
    CSelectSourceSafeProjectDialog(wxWindow* parent, CSelectSourceSafeProjectRules& rules);
    void OnCreate();
    void OnRefresh();
    void OnOk();

    CPluginProjectTreeCtrl* Tree() const { return m_tree; }
    wxTextCtrl* NameEdit() const { return m_name; }
    wxTextCtrl* PathEdit() const { return m_path; }
    wxButton* CreateButton() const { return m_create; }

private:
    // The path comes in as an argument instead of being read from m_path, so the tree can be
    // filled for a project other than the one the box shows at that moment.
    void FillTree(const std::string& path);
    void OnSelected();

    CSelectSourceSafeProjectRules& m_rules;
    CPluginProjectTreeCtrl* m_tree = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_path = nullptr;
    wxButton* m_create = nullptr;
};

// ---- Prompts -------------------------------------------------------------------------

class CAddFileDialog final : public CDialogBase {
public:
    // There is no rules object here: the caller reads Comment() and KeepCheckedOut() from the
    // dialog itself, which has to happen before the dialog is destroyed because the values live in
    // its controls.
    explicit CAddFileDialog(wxWindow* parent);
    std::string Comment() const;
    // An int and not a bool, to match the int& keepCheckedOut that RunAddFileDialog() fills for
    // its caller.
    int KeepCheckedOut() const;
    wxTextCtrl* CommentEdit() const { return m_comment; }

private:
    wxTextCtrl* m_comment = nullptr;
    wxCheckBox* m_keep = nullptr;
};

// 1050 leave / replace; 6005 recover / purge and add.
class CLocalWritableFileDialog final : public CRadioQuestionDialog {
public:
    // Only the question text comes from the caller. The choices are not parameters, so they belong
    // to the class, and whoever reads the answer relies on their order staying as it is.
    CLocalWritableFileDialog(wxWindow* parent, const std::string& question);
};
class CAddFileDeletedCopyDialog final : public CRadioQuestionDialog {
public:
    CAddFileDeletedCopyDialog(wxWindow* parent, const std::string& question);
};
// 1051 and 1062: yes / no, to this file or all. The dialog's number (helpId) tells its
// question: Enter undoes no changed file (QuestionOfYesNoDialog).
class CYesNoAllWebDialog final : public CYesNoAllDialog {
public:
    // Since helpId also identifies the question, a wrong number does more than open the wrong help
    // topic: it can change which answer Enter gives.
    CYesNoAllWebDialog(wxWindow* parent, const std::string& caption, const std::string& question,
                       unsigned helpId);
};
// 6028: replace, skip or merge.
class CDialogHandlingThreeWayMerge final : public CChoiceButtonsDialog {
public:
    CDialogHandlingThreeWayMerge(wxWindow* parent, const std::string& question);
};

// 6027: the message and a "here" link to the help topic of a database the server cannot
// open.
class CDialogErrorReport final : public CFaqMessageDialog {
public:
    CDialogErrorReport(wxWindow* parent, const std::string& text);
};

// ---- History -------------------------------------------------------------------------

class CHistoryOptionsDialog final : public CDialogBase {
public:
    // The options are taken by non-const reference, so they carry the values in and the user's
    // choices out. Whatever is written through m_options is in the caller's object at once.
    CHistoryOptionsDialog(wxWindow* parent, bool project, CHistoryOptions& options);
    void OnOk();
    CDateField* FromPicker() const { return m_from; }
    CDateField* ToPicker() const { return m_to; }
    wxTextCtrl* UserEdit() const { return m_user; }
    wxCheckBox* FilesBox() const { return m_files; }
    wxCheckBox* RecursiveBox() const { return m_recursive; }

private:
    CHistoryOptions& m_options;
    CDateField* m_from = nullptr;
    CDateField* m_to = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxCheckBox* m_files = nullptr;
    wxCheckBox* m_recursive = nullptr;
};

// The rules work on a CGetOptionsForm and not on controls: Form() gathers all the controls into
// one value, so a new control has to be added there before the rules can see it.
class CGetOptionsDialog final : public CDialogBase {
public:
    CGetOptionsDialog(wxWindow* parent, CGetOptionsRules& rules);
    CGetOptionsForm Form() const;
    void OnOk();
    // A folder chosen by Browse.
    void OnBrowsed(const std::string& folder);
    wxTextCtrl* ToEdit() const { return m_to; }
    wxCheckBox* RecursiveBox() const { return m_recursive; }
    wxCheckBox* ShiftOnlyBox() const { return m_shiftOnly; }
    wxChoice* WritableChoice() const { return m_writable; }

private:
    CGetOptionsRules& m_rules;
    wxTextCtrl* m_to = nullptr;
    wxCheckBox* m_recursive = nullptr;
    wxCheckBox* m_makeWritable = nullptr;
    wxCheckBox* m_shiftOnly = nullptr;
    wxChoice* m_writable = nullptr;
    wxChoice* m_endOfLine = nullptr;
    wxChoice* m_fileTime = nullptr;
};

// The shared frame of both history windows: heading, list, buttons on the right, Export,
// the remembered place, File Details with Next and Previous.
class CHistoryDialogBase : public CDialogBase {
public:
    // The list can have several rows selected, so the result is a set of row numbers and may be
    // empty. SelectRows() is the opposite direction and takes the same kind of numbers.
    std::vector<std::size_t> SelectedRows() const;
    void SelectRows(const std::vector<std::size_t>& rows);
    // Which buttons make sense for a selection differs between file and project history, so each
    // derived window decides. It has to be called again after anything that changes the selection
    // or the rows.
    virtual void UpdateButtons() = 0;
    void OnDetails();
    void OnExport();
    wxListCtrl* List() const { return m_list; }
    wxStaticText* Heading() const { return m_heading; }
    wxButton* DetailsButton() const { return m_details; }
    wxButton* GetButton() const { return m_get; }

protected:
    // Cannot fill the list itself: while a base constructor runs, the overrides of the derived
    // class are not yet in effect, and Texts() and Image() are pure virtual. That is why a derived
    // constructor sets its rules first, then calls Build(), adds its buttons to ButtonColumn() and
    // ends with FinishLayout().
    CHistoryDialogBase(wxWindow* parent, const std::string& caption, HistoryWindowPlace& place,
                       unsigned helpId);
    // The derived part is already gone when this runs, so nothing here may call Texts(), Image(),
    // DetailsOf() or Export().
    ~CHistoryDialogBase() override;
    // Makes the heading, the list with its rows and the Details and Get buttons beside it;
    // the window adds its own buttons to the column, then finishes.
    void Build(const std::string& heading, const std::vector<const char*>& columns,
               std::size_t rows, int images);
    // Close and Help below, the size and the place: the remembered one, else centred.
    void FinishLayout();
    void FillRows();
    wxBoxSizer* ButtonColumn() const { return m_buttons; }
    // The base class holds no rules, so these virtual methods are its only way to the history.
    // Both derived windows pass the row on unchanged to Texts, Image and DetailsOf, which means
    // that list row 3 has to be the rules' row 3. Sorting the list alone would show one entry and
    // act on another.
    virtual std::vector<std::string> Texts(std::size_t row) const = 0;
    virtual int Image(std::size_t row) const = 0;
    virtual HistoryDetails DetailsOf(std::size_t row) const = 0;
    // A false result means no export took place as asked, and [[nodiscard]] makes the compiler
    // warn when a caller drops it.
    [[nodiscard]] virtual bool Export(const std::string& path) = 0;
    // One flag for the base and the derived handlers together. A modal dialog or a yield runs
    // events while a handler has not yet returned, so a second press can arrive in the middle of
    // the first one's work.
    bool m_busy = false;

private:
    // Every column but the last as wide as its header and its widest cell, the last the
    // rest of the list.
    void LayoutColumns();

    // A reference to a place kept by the caller, so the size and position written to it outlast
    // this window and are there for the next one.
    HistoryWindowPlace& m_place;
    std::size_t m_rows = 0;
    wxStaticText* m_heading = nullptr;
    wxListCtrl* m_list = nullptr;
    wxBoxSizer* m_buttons = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_get = nullptr;
};

class CFileHistoryDialog final : public CHistoryDialogBase {
public:
    CFileHistoryDialog(wxWindow* parent, CFileHistoryRules& rules);
    void UpdateButtons() override;
    // The base class makes the Get button but declares no handler for it, so each derived window
    // has its own OnGet() and has to connect it.
    void OnGet();
    void OnDiff();
    void OnPin();
    wxButton* DiffButton() const { return m_diff; }
    wxButton* PinButton() const { return m_pin; }

private:
    std::vector<std::string> Texts(std::size_t row) const override { return m_rules.RowTexts(row); }
    int Image(std::size_t row) const override { return m_rules.RowImage(row); }
    HistoryDetails DetailsOf(std::size_t row) const override { return m_rules.Details(row); }
    bool Export(const std::string& path) override;

    CFileHistoryRules& m_rules;
    wxButton* m_diff = nullptr;
    wxButton* m_pin = nullptr;
};

// Adds no buttons of its own to the shared ones: comparing and pinning exist only in the file
// history window.
class CProjectHistoryDialog final : public CHistoryDialogBase {
public:
    CProjectHistoryDialog(wxWindow* parent, CProjectHistoryRules& rules);
    void UpdateButtons() override;
    void OnGet();

private:
    std::vector<std::string> Texts(std::size_t row) const override { return m_rules.RowTexts(row); }
    int Image(std::size_t row) const override { return m_rules.RowImage(row); }
    HistoryDetails DetailsOf(std::size_t row) const override { return m_rules.Details(row); }
    bool Export(const std::string& path) override;

    CProjectHistoryRules& m_rules;
};

// File Details: Next moves to the row above, Previous to the row below, in the history
// window's list.
class CFileDetailsDialog final : public CDialogBase {
public:
    // The dialog knows neither the rules nor the history window. It gets a row's contents from
    // details and reports a move through selectRow, so whatever the two callbacks capture has to
    // live as long as the dialog. The row has to be below rows.
    CFileDetailsDialog(wxWindow* parent, std::function<HistoryDetails(std::size_t)> details,
                       std::size_t row, std::size_t rows,
                       std::function<void(std::size_t)> selectRow);
    // The row above has the lower number. With 5 rows and row 2 showing, Next leads to row 1 and
    // Previous to row 3; row 0 has nothing above it and row 4 nothing below.
    void OnNext();
    void OnPrevious();
    std::size_t Row() const { return m_row; }
    wxButton* NextButton() const { return m_next; }
    wxButton* PreviousButton() const { return m_previous; }
    // The label is the key to m_fields, so changing a label's text also changes what a caller has
    // to ask for.
    std::string FieldText(const std::string& label) const;

private:
    void ShowRow();
    std::function<HistoryDetails(std::size_t)> m_details;
    std::size_t m_row;
    std::size_t m_rows;
    std::function<void(std::size_t)> m_selectRow;
    // A vector and not a map, so the fields keep the order in which they were added.
    std::vector<std::pair<std::string, wxTextCtrl*>> m_fields;
    wxButton* m_next = nullptr;
    wxButton* m_previous = nullptr;
};

// ---- Property and options sheets ------------------------------------------------------

class CItemPropertySheet final : public CReadiedWindow<wxPropertySheetDialog> {
public:
    CItemPropertySheet(wxWindow* parent, CItemPropertySheetRules& rules);
    wxListCtrl* DeletedList() const { return m_deleted; }
    wxButton* RecoverButton() const { return m_recover; }
    wxButton* PurgeButton() const { return m_purge; }
    wxStaticText* NoDeletedText() const { return m_noDeleted; }
    // One handler serves both buttons: true stands for Recover, false for Purge. The two share
    // everything except the action, so the argument must not be mixed up where the buttons are
    // connected.
    void OnRecoverOrPurge(bool recover);
    void UpdateDeletedButtons();

private:
    wxWindow* FilePages();
    void AddProjectPages();
    void FillDeleted();

    CItemPropertySheetRules& m_rules;
    // These four are null until the page with the deleted items has been built, so code that uses
    // the accessors has to allow for a sheet without that page.
    wxListCtrl* m_deleted = nullptr;
    wxButton* m_recover = nullptr;
    wxButton* m_purge = nullptr;
    wxStaticText* m_noDeleted = nullptr;
};

// The pages are loaded on demand. A page gets its values when it is first shown, m_loaded records
// that, and OK saves the pages so marked. Loading and saving have to stay paired: saving a page
// that was never loaded would replace stored settings with the contents of controls nobody filled.
class COptionsSheet final : public CReadiedWindow<wxPropertySheetDialog> {
public:
    COptionsSheet(wxWindow* parent, COptionsPagesRules& rules);
    // OK: each page that was shown saves its own values.
    void OnOk();
    void ShowPage(int page);
    // The proxy fields are handled by m_proxy, which is empty until the proxy page has been shown,
    // so ShowPage() for that page has to come first.
    void ChooseProxyType(int type);

    wxTextCtrl* TempFolderEdit() const { return m_tempFolder; }
    wxButton* DeleteTempButton() const { return m_deleteTemp; }
    wxChoice* WritableChoice() const { return m_writable; }
    wxChoice* UnchangedChoice() const { return m_unchanged; }
    wxChoice* ProxyTypeChoice() const { return m_proxyType; }
    wxTextCtrl* ProxyHostEdit() const { return m_proxyHost; }
    wxTextCtrl* ProxyPortEdit() const { return m_proxyPort; }
    wxTextCtrl* ProxyUserEdit() const { return m_proxyUser; }
    wxTextCtrl* ProxyPasswordEdit() const { return m_proxyPassword; }
    wxTextCtrl* CompareToolEdit() const { return m_compareTool; }

private:
    // Meant for a page's first showing. Loading the same page again would overwrite what the user
    // has changed on it since.
    void LoadPage(int page);

    COptionsPagesRules& m_rules;
    // One flag for each page, so page numbers run from 0 to 2 and a fourth page needs a larger
    // array. If only page 1 was opened, the flags are {false, true, false} and OK leaves the
    // settings of pages 0 and 2 alone.
    bool m_loaded[3] = {false, false, false};
    // From the proxy page's first showing.
    std::optional<CProxyFieldControls> m_proxy;
    wxCheckBox* m_compression = nullptr;
    wxCheckBox* m_delta = nullptr;
    wxCheckBox* m_readOnly = nullptr;
    wxChoice* m_unchanged = nullptr;
    wxChoice* m_endOfLine = nullptr;
    wxChoice* m_writable = nullptr;
    wxTextCtrl* m_tempFolder = nullptr;
    wxButton* m_deleteTemp = nullptr;
    wxChoice* m_proxyType = nullptr;
    wxTextCtrl* m_proxyHost = nullptr;
    wxTextCtrl* m_proxyPort = nullptr;
    wxTextCtrl* m_proxyUser = nullptr;
    wxTextCtrl* m_proxyPassword = nullptr;
    wxTextCtrl* m_compareTool = nullptr;
};

// ---- Selection and differences ----------------------------------------------------------

class CSelectProjectDialog final : public CDialogBase {
public:
    CSelectProjectDialog(wxWindow* parent, CSelectTreeRules& rules, const std::string& project);
    // Returns a copy, so the caller can keep the path after the dialog is gone.
    std::string ProjectPath() const { return m_project; }
    void OnRefresh();
    CPluginProjectTreeCtrl* Tree() const { return m_tree; }

private:
    void FillTree(const std::string& path);
    CSelectTreeRules& m_rules;
    std::string m_project;
    CPluginProjectTreeCtrl* m_tree = nullptr;
    wxTextCtrl* m_path = nullptr;
    // Changing the items or the selection of a wx tree can itself raise selection events, so
    // handlers need a way to tell that the tree is being worked on.
    bool m_busy = false;
};

class CSelectFileDialog final : public CDialogBase {
public:
    CSelectFileDialog(wxWindow* parent, CSelectTreeRules& rules, const std::string& filePath);
    std::string FilePath() const { return m_filePath; }
    void OnOk();
    void OnRefresh();
    CPluginProjectTreeCtrl* Tree() const { return m_tree; }
    wxListCtrl* Files() const { return m_files; }
    wxButton* OkButton() const { return m_ok; }

private:
    void FillTree(const std::string& path);
    // Has to renew m_files and m_fileNames together, since a row number is the only link between
    // them. With the names {"a.cpp", "b.h"}, row 1 stands for "b.h"; a list refilled or sorted
    // alone would make a selection yield the wrong file.
    void FillFiles();
    void OnFileSelection();
    CSelectTreeRules& m_rules;
    // The result that FilePath() returns. m_project and m_fileName hold its two parts separately,
    // because the tree changes one and the file list the other.
    std::string m_filePath;
    std::string m_project;
    std::string m_fileName;
    CPluginProjectTreeCtrl* m_tree = nullptr;
    wxListCtrl* m_files = nullptr;
    // The files the rows show, as the server names them.
    std::vector<std::string> m_fileNames;
    wxButton* m_ok = nullptr;
    bool m_busy = false;
};

// Difference Options (two files) and Project Difference (two folders).
class CDifferenceOptionsDialog final : public CDialogBase {
public:
    CDifferenceOptionsDialog(wxWindow* parent, CDifferenceDialogRules& rules);
    void OnOk();
    // A side browsed (compare: the Compare side) on the server or the local disk.
    void BrowseServer(bool compareSide);
    // As in BrowseServer(), true means the Compare side and false the To side. Swapping the value
    // would put the chosen path into the other box.
    void BrowseLocal(bool compareSide);
    wxTextCtrl* CompareEdit() const { return m_compare; }
    wxTextCtrl* ToEdit() const { return m_to; }
    wxCheckBox* ShiftOnlyBox() const { return m_shiftOnly; }
    wxCheckBox* RecursiveBox() const { return m_recursive; }

private:
    // The common start for both sides' buttons; compareSide has to be handed on unchanged so that
    // the choice ends up on the side whose button was pressed.
    void Browse(bool compareSide, wxButton* button);
    void ShowSides();
    CDifferenceDialogRules& m_rules;
    wxTextCtrl* m_compare = nullptr;
    wxTextCtrl* m_to = nullptr;
    wxCheckBox* m_shiftOnly = nullptr;
    wxCheckBox* m_recursive = nullptr;
    wxCheckBox* m_ignoreCase = nullptr;
    wxCheckBox* m_ignoreEol = nullptr;
    wxCheckBox* m_showIdentical = nullptr;
};

// ---- The user interface ---------------------------------------------------------------

class CWxWebToolUi : public IWebToolUi {
public:
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void OpenHelpTopic(const std::string& helpFile, int topic, HostWindow owner) override;
    // The Run... methods return a bool for the caller to act on, while the Show... windows for
    // history, properties and errors return nothing.
    bool RunConnectDialog(CConnectToServerRules& rules, HostWindow parent) override;
    bool RunDatabaseSettingsDialog(CDatabaseSettingsRules& rules, HostWindow parent) override;
    // Both values are references that serve as output, so the caller needs no access to the
    // dialog, which can be gone by the time they are read.
    bool RunAddFileDialog(std::string& comment, int& keepCheckedOut, HostWindow parent) override;
    // The parent is the view of a running operation and not a HostWindow, because the question
    // belongs over the progress window while the operation waits for the reply.
    CQuestionReply AskQuestion(WebToolQuestion question, const std::string& text,
                               IOperationProgressView* parent) override;
    void ShowErrorReport(const std::string& text, HostWindow parent) override;
    bool RunHistoryOptionsDialog(bool project, CHistoryOptions& options,
                                 HostWindow parent) override;
    void ShowFileHistory(CFileHistoryRules& rules, HostWindow parent) override;
    void ShowProjectHistory(CProjectHistoryRules& rules, HostWindow parent) override;
    bool RunDifferenceDialog(CDifferenceDialogRules& rules, HostWindow parent) override;
    void ShowPropertySheet(CItemPropertySheetRules& rules, HostWindow parent) override;
    bool RunOptionsSheet(COptionsPagesRules& rules, HostWindow parent) override;
    bool RunSelectSourceSafeProjectDialog(CSelectSourceSafeProjectRules& rules,
                                          HostWindow parent) override;
    // The chosen files come back in paths. It is a vector even for a single file, so that one
    // method covers both settings of multiple.
    bool PromptForReportFile(const std::string& filter, bool multiple, bool open,
                             const std::string& defaultExtension,
                             std::vector<std::string>& paths) override;
    // Part of the interface so that code without wx can ask for the key's state. It is the state
    // at the moment of the call, so asking later can give another answer.
    bool IsShiftDown() override;
    void ActivateHostWindow(HostWindow host) override;
    std::unique_ptr<IStatusWindow> CreateStatusWindow(HostWindow host) override;
    void NoteStatusLine(const std::string& text) override;
    // The runner is taken by reference and stays the caller's, while the returned view belongs to
    // the caller through the unique_ptr. The runner should therefore be the last of the two to go.
    // With hidden set, the view exists without being shown.
    std::unique_ptr<IOperationProgressView> CreateProgressView(COperationProgressRunner& runner,
                                                               HostWindow parent,
                                                               const std::string& firstText,
                                                               bool hidden) override;
    void NoteProgramStarted(const std::string& program,
                            const std::vector<std::string>& arguments) override;
};

}  // namespace qst::webtool
