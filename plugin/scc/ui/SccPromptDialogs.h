#pragma once

// The provider's windows that an operation shows while it runs: the progress dialog
// "Source Control Status", the question dialogs with which the provider's engine answers the
// plug-in engine's prompts, and the message with a help link of one login answer. The
// shared windows of plugin/common/ui with the provider's captions, labels and help.
//
// The provider's classes live in qst::scc: a few bear the name of an explorer window that
// differs from them.

#include <string>

#include "client/foundation/ui/FaqMessageDialog.h"
#include "plugin/common/ui/PluginProgressDialog.h"
#include "plugin/common/ui/QuestionDialogs.h"

namespace qst::scc {

inline constexpr char kProductCaption[] = "Orvanta Quillstone for VSS";

// "Source Control Status": one centred line of status, a bar shown from the first percent,
// and Cancel; every text goes on to the IDE through the runner's OutputText.
class CSccProgressDialog final : public CPluginProgressDialog {
public:
    explicit CSccProgressDialog(wxWindow* parent);
    static ProgressDialogLook Look();
};

// Dialog 1050: a writable local file in the way: leave it (3) or replace it (2).
class CDialogSccWritableFile final : public CRadioQuestionDialog {
public:
    CDialogSccWritableFile(wxWindow* parent, const std::string& question);
    static constexpr unsigned kHelpId = 1050;
};

// Dialog 1069: the same when a merge is possible: replace (2), merge (4) or leave (3). Its
// Help button does nothing. The apply-to-all box shows as the caller preset it.
class CDialogHandleThreeWayMerge final : public CChoiceButtonsDialog {
public:
    CDialogHandleThreeWayMerge(wxWindow* parent, const std::string& question,
                               int presetApplyToAll = 0);
};

// Dialog 1083: yes / no, to this file or to all; the help sub-kind picks its topic.
class CDialogSccYesNoAll final : public CYesNoAllDialog {
public:
    CDialogSccYesNoAll(wxWindow* parent, const std::string& question, int helpSubKind);
    static constexpr unsigned kHelpId = 1083;
};

// Dialog 1068: undo the check-out of a changed file; no default button, no F1.
class CDialogHandlingUndoCheckoutChangedFile final : public CYesNoAllDialog {
public:
    CDialogHandlingUndoCheckoutChangedFile(wxWindow* parent, const std::string& question);
    static constexpr unsigned kHelpId = 1068;
};

// Dialog 1067: a deleted copy of an added file: recover it (2), or purge it and add anew (3).
class CDialogRecoverOrPurgeDeletedCopy final : public CRadioQuestionDialog {
public:
    CDialogRecoverOrPurgeDeletedCopy(wxWindow* parent, const std::string& question);
    static constexpr unsigned kHelpId = 1067;
};

// Dialog 1082: the message box whose link opens the help topic of id 6000 over it.
class CDialogFAQMessage final : public CFaqMessageDialog {
public:
    explicit CDialogFAQMessage(wxWindow* parent);
};

}  // namespace qst::scc
