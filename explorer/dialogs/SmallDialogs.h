#pragma once

// The explorer's small dialogs: About, Add File Group / Add File Type, the message with a
// help link, Set Sleep Time and the first-run Default Style choice. Their rules are in
// rules/SmallDialogs.h.

#include <wx/dialog.h>

#include <string>

#include "client/foundation/ui/DialogBase.h"
#include "client/foundation/ui/FaqMessageDialog.h"
#include "explorer/dialogs/rules/SmallDialogs.h"

class wxButton;
class wxRadioButton;
class wxTextCtrl;

namespace qst {

class CDialogAbout final : public CDialogBase {
public:
    explicit CDialogAbout(wxWindow* parent);

    const std::string& TitleText() const { return m_title; }

private:
    std::string m_title;
};

// Group mode names a file group (letters, digits and blanks); type mode a file type
// (letters and digits), captioned "Add File Type".
class CDialogAddFileGroup final : public CDialogBase {
public:
    CDialogAddFileGroup(wxWindow* parent, bool groupMode);

    bool IsGroupMode() const { return m_groupMode; }
    // The name as accepted by OK, trimmed.
    const std::string& GetNameText() const { return m_name; }

    wxTextCtrl* NameEdit() const { return m_edit; }
    wxButton* OkButton() const { return m_ok; }

private:
    void OnTextChanged();
    void OnOk();

    bool m_groupMode;
    std::string m_name;
    wxTextCtrl* m_edit = nullptr;
    wxButton* m_ok = nullptr;
};

// The message box whose link sends the main window the message given with a value (the
// help request with its topic).
class CDialogFAQMessage final : public CFaqMessageDialog {
public:
    CDialogFAQMessage(wxWindow* parent, const std::string& caption, int message);
    // Before the modal run: the text, and the number the link sends.
    void SetMessage(const std::string& text, int value);

private:
    int m_message;
};

class CDialogSetSleepTime final : public CDialogBase {
public:
    explicit CDialogSetSleepTime(wxWindow* parent);
    // The text as "Set" read it.
    const std::string& GetSleepText() const { return m_text; }

    wxTextCtrl* SleepEdit() const { return m_edit; }

private:
    std::string m_text = kDefaultSleepTimeText;
    wxTextCtrl* m_edit = nullptr;
};

class CDlgDefaultStyle final : public CDialogBase {
public:
    explicit CDlgDefaultStyle(wxWindow* parent);
    // kDefaultStyleClassic or kDefaultStyleRibbon, whatever the dialog's result.
    int GetChosenStyle() const { return m_choice.Chosen(); }

    wxRadioButton* ClassicRadio() const { return m_classic; }
    wxRadioButton* RibbonRadio() const { return m_ribbon; }

private:
    CDefaultStyleChoice m_choice;
    wxRadioButton* m_classic = nullptr;
    wxRadioButton* m_ribbon = nullptr;
};

}  // namespace qst
