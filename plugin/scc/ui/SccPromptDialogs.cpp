/*
 * Fits the shared progress, question and message dialogs to the provider. The constructors only
 * pass captions, labels, answer codes and help to their base classes, which do the work; the
 * question dialogs also name the EngineQuestion they answer. HelpOf builds the help callback for
 * most of them.
 */
#include "plugin/scc/ui/SccPromptDialogs.h"

#include "client/engine/OperationTypes.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ui/PluginWindows.h"

namespace qst::scc {
namespace {

constexpr unsigned kFaqLinkHelpId = 6000;
constexpr int kFaqMessageWrapWidth = 420;

// Help that opens the topic of the dialog id over the dialog. The dialog is converted to
// a window only when help is asked for, once it is fully made.
template <typename Dialog>
QuestionHelp HelpOf(Dialog* dialog, unsigned id, bool f1, int subKind = 0) {
    // The callback keeps a bare pointer, so it must not outlive the dialog. Callers pass this
    // before their base class is built, which is fine as long as the pointer is only stored here.
    return {true, f1,
            [dialog, id, subKind] { ShowHelpTopicForDialog(id, HostWindowOf(dialog), subKind); }};
}

}  // namespace

// Look is static because it is called for the base's argument, before the object exists.
CSccProgressDialog::CSccProgressDialog(wxWindow* parent) : CPluginProgressDialog(parent, Look()) {}

ProgressDialogLook CSccProgressDialog::Look() {
    return {"Source Control Status", false, true};
}

// The two answers follow the order of the radio labels: Leave gives kAnswerNo (3), Replace gives
// kAnswerYes (2).
CDialogSccWritableFile::CDialogSccWritableFile(wxWindow* parent, const std::string& question)
    : CRadioQuestionDialog(parent, kProductCaption, question,
                           {"Do you want to...", "&Leave this file?", "&Replace your local file?"},
                           CRadioQuestionRules(EngineQuestion::writableFile, kAnswerNo, kAnswerYes),
                           HelpOf(this, kHelpId, true)) {}

CDialogHandleThreeWayMerge::CDialogHandleThreeWayMerge(wxWindow* parent,
                                                       const std::string& question,
                                                       int presetApplyToAll)
    : CChoiceButtonsDialog(
          parent, kProductCaption, question,
          {{"&Replace", kAnswerYes}, {"&Merge", kAnswerMerge}, {"&Leave", kAnswerNo}},
          "&Apply to all items",
          CChoiceButtonsRules(EngineQuestion::writableFileMerge, presetApplyToAll),
          QuestionHelp{true, false, {}}) {}

// The sub-kind picks the question as well as the help topic: 0 asks about an unchanged file, any
// other value, such as 1, about continuing while checked out.
CDialogSccYesNoAll::CDialogSccYesNoAll(wxWindow* parent, const std::string& question,
                                       int helpSubKind)
    : CYesNoAllDialog(parent, kProductCaption, question,
                      CYesNoAllRules(helpSubKind == 0 ? EngineQuestion::unchangedFile
                                                      : EngineQuestion::continueCheckedOut),
                      HelpOf(this, kHelpId, true, helpSubKind)) {}

CDialogHandlingUndoCheckoutChangedFile::CDialogHandlingUndoCheckoutChangedFile(
    wxWindow* parent, const std::string& question)
    : CYesNoAllDialog(parent, kProductCaption, question,
                      CYesNoAllRules(EngineQuestion::changedFile), HelpOf(this, kHelpId, false)) {}

// The answers run the other way round from the writable-file question: the first label, Recover,
// gives kAnswerYes (2), and Purge gives kAnswerNo (3).
CDialogRecoverOrPurgeDeletedCopy::CDialogRecoverOrPurgeDeletedCopy(wxWindow* parent,
                                                                   const std::string& question)
    : CRadioQuestionDialog(
          parent, kProductCaption, question,
          {"Do you want to...", "&Recover this file?", "&Purge this file and add a new file?"},
          CRadioQuestionRules(EngineQuestion::deletedCopy, kAnswerYes, kAnswerNo),
          HelpOf(this, kHelpId, true)) {}

CDialogFAQMessage::CDialogFAQMessage(wxWindow* parent)
    : CFaqMessageDialog(parent, kProductCaption, kFaqMessageWrapWidth) {
    // Done in the body, as Link() belongs to the base, which must be built first.
    AimHelpLink(Link(), this, kFaqLinkHelpId);
}

}  // namespace qst::scc
