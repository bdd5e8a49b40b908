#pragma once

// The option dialogs of Get Latest Version, Check Out, Check In and Undo Check Out, and the
// New Folder, Deploy Web Project and View/Edit choices, over rules/OperationDialogs.h. The
// four option dialogs share one window that builds the controls of its kind; the caller
// fills it (SetOptions), runs it and reads Result() after OK.

#include <wx/dialog.h>

#include <memory>
#include <string>

#include "client/foundation/ui/DialogBase.h"
#include "explorer/dialogs/rules/OperationDialogs.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace qst {

class CProjectTreeCache;

class COperationOptionsDialog : public CDialogBase {
public:
    COperationOptionsDialog(wxWindow* parent, OptionDialogKind kind,
                            const CProjectTreeCache& cache);

    // Before ShowModal; builds the window's state from the input.
    void SetOptions(const OptionDialogInput& input);
    // After OK.
    const OptionDialogResult& Result() const { return m_rules->Result(); }

    wxTextCtrl* PathEdit() const { return m_path; }
    wxTextCtrl* CommentEdit() const { return m_comment; }
    wxCheckBox* RecursiveBox() const { return m_recursive; }
    wxCheckBox* SecondBox() const { return m_second; }
    wxCheckBox* KeepCheckedOutBox() const { return m_keep; }
    wxCheckBox* RemoveLocalBox() const { return m_remove; }
    wxCheckBox* ShiftOnlyBox() const { return m_shiftOnly; }
    wxChoice* ReplaceWritableBox() const { return m_replace; }
    wxChoice* LocalCopyBox() const { return m_localCopy; }
    wxButton* BrowseButton() const { return m_browse; }

    // OK as its press does it: true when the dialog ended.
    bool OnOk();

private:
    void Build();

    OptionDialogKind m_kind;
    const CProjectTreeCache& m_cache;
    std::unique_ptr<COperationOptionsRules> m_rules;
    wxTextCtrl* m_path = nullptr;
    wxButton* m_browse = nullptr;
    wxTextCtrl* m_comment = nullptr;
    wxCheckBox* m_recursive = nullptr;
    wxCheckBox* m_second = nullptr;
    wxCheckBox* m_makeWritable = nullptr;
    wxCheckBox* m_dontGet = nullptr;
    wxCheckBox* m_keep = nullptr;
    wxCheckBox* m_remove = nullptr;
    wxChoice* m_replace = nullptr;
    wxChoice* m_endOfLine = nullptr;
    wxChoice* m_fileTime = nullptr;
    wxChoice* m_localCopy = nullptr;
    wxCheckBox* m_shiftOnly = nullptr;
};

class CDialogGetLatest final : public COperationOptionsDialog {
public:
    CDialogGetLatest(wxWindow* parent, const CProjectTreeCache& cache)
        : COperationOptionsDialog(parent, OptionDialogKind::getLatest, cache) {}
};
class CDialogCheckOut final : public COperationOptionsDialog {
public:
    CDialogCheckOut(wxWindow* parent, const CProjectTreeCache& cache)
        : COperationOptionsDialog(parent, OptionDialogKind::checkOut, cache) {}
};
class CDialogCheckIn final : public COperationOptionsDialog {
public:
    CDialogCheckIn(wxWindow* parent, const CProjectTreeCache& cache)
        : COperationOptionsDialog(parent, OptionDialogKind::checkIn, cache) {}
};
class CDialogUndoCheckOut final : public COperationOptionsDialog {
public:
    CDialogUndoCheckOut(wxWindow* parent, const CProjectTreeCache& cache)
        : COperationOptionsDialog(parent, OptionDialogKind::undoCheckOut, cache) {}
};

class CDialogNewFolder final : public CDialogBase {
public:
    explicit CDialogNewFolder(wxWindow* parent);
    // After OK: the name as typed.
    const std::string& GetFolderName() const { return m_name; }
    wxTextCtrl* NameEdit() const { return m_edit; }
    wxButton* OkButton() const { return m_ok; }

private:
    std::string m_name;
    wxTextCtrl* m_edit = nullptr;
    wxButton* m_ok = nullptr;
};

class CDialogDeployWebProject final : public CDialogBase {
public:
    CDialogDeployWebProject(wxWindow* parent, const std::string& currentProject,
                            const std::string& target);
    // After OK.
    int GetMakeWritable() const { return m_makeWritable; }
    wxCheckBox* MakeWritableBox() const { return m_writable; }
    wxCheckBox* ShiftOnlyBox() const { return m_shiftOnly; }

private:
    int m_makeWritable = 0;
    wxCheckBox* m_writable = nullptr;
    wxCheckBox* m_shiftOnly = nullptr;
};

class CDialogViewEditChoice final : public CDialogBase {
public:
    explicit CDialogViewEditChoice(wxWindow* parent);
    // Before ShowModal.
    void SetOptions(const std::string& fileName, bool viewPreselected, const std::string& arguments,
                    bool checkOutNotOffered = false);
    // After OK.
    const ViewEditResult& GetOptions() const { return m_result; }

    wxRadioButton* ViewRadio() const { return m_view; }
    wxRadioButton* EditRadio() const { return m_edit; }
    wxRadioButton* DefaultAppRadio() const { return m_default; }
    wxRadioButton* ApplicationRadio() const { return m_useApp; }
    wxTextCtrl* ApplicationEdit() const { return m_application; }
    wxTextCtrl* ArgumentsEdit() const { return m_arguments; }
    wxCheckBox* ShiftOnlyBox() const { return m_shiftOnly; }

private:
    void EnableApplication(bool enable);

    ViewEditResult m_result;
    wxRadioButton* m_view = nullptr;
    wxRadioButton* m_edit = nullptr;
    wxRadioButton* m_default = nullptr;
    wxRadioButton* m_useApp = nullptr;
    wxTextCtrl* m_application = nullptr;
    wxTextCtrl* m_arguments = nullptr;
    wxButton* m_browseApp = nullptr;
    wxCheckBox* m_shiftOnly = nullptr;
};

// The options of an everyday command asked over owner, filled from input; false when cancelled.
bool AskOperationOptions(wxWindow* owner, OptionDialogKind kind, const CProjectTreeCache& cache,
                         const OptionDialogInput& input, OptionDialogResult& result);

// The viewer of the windows' View commands: the configured program and arguments, or the
// View/Edit choice's over owner when the settings or Shift ask for it (shownPath names the
// file there); false when cancelled or after the box for a program path too long.
bool ChooseViewer(wxWindow* owner, const std::string& shownPath, std::string& program,
                  std::string& arguments);

}  // namespace qst
