/*
 * Turns button presses and radio options into engine answers, and keeps the small state behind the
 * password and proxy windows. The answer functions hold no state and build their result through
 * Answered or CancelledAnswer. DefaultChoiceOf rests on LosesWork, so a question's default follows
 * from its entry there. Proxy fields go to the entry of the current type, and WipeSecret
 * overwrites a password before its entry is replaced.
 */
#include "client/engine/DialogAnswers.h"

#include <cstring>

#include "client/engine/OperationTypes.h"

namespace qst {
namespace {

DialogAnswer Answered(int choice, bool applyToAll) {
    return {choice, applyToAll ? 1 : 0, false};
}

int ValidProxyType(int type) {
    return type >= 0 && type <= 3 ? type : 0;
}

}  // namespace

DialogAnswer AnswerOfYesNoAll(YesNoAllPress button) {
    switch (button) {
        case YesNoAllPress::yes:
            return Answered(kAnswerYes, false);
        case YesNoAllPress::yesAll:
            return Answered(kAnswerYes, true);
        case YesNoAllPress::no:
            return Answered(kAnswerNo, false);
        case YesNoAllPress::noAll:
            return Answered(kAnswerNo, true);
    }
    return CancelledAnswer();
}

DialogAnswer AnswerOfRadioPair(int option, int firstChoice, int secondChoice, bool applyToAll) {
    switch (option) {
        case 0:
            return Answered(firstChoice, applyToAll);
        case 1:
            return Answered(secondChoice, applyToAll);
        default:
            return CancelledAnswer();
    }
}

DialogAnswer AnswerOfChoiceButton(int choice, bool applyToAll) {
    return Answered(choice, applyToAll);
}

bool LosesWork(EngineQuestion question, int choice) {
    switch (question) {
        case EngineQuestion::writableFile:
        case EngineQuestion::writableFileMerge:
        case EngineQuestion::changedFile:
            return choice == kAnswerYes;
        case EngineQuestion::deletedCopy:
        case EngineQuestion::unchangedFile:
        case EngineQuestion::continueCheckedOut:
            return false;
    }
    return false;
}

// For changedFile a yes loses work, so the default is no; for deletedCopy it does not, so the
// default is yes.
int DefaultChoiceOf(EngineQuestion question) {
    return LosesWork(question, kAnswerYes) ? kAnswerNo : kAnswerYes;
}

NewPasswordCheck CheckNewPassword(const std::string& newPassword, const std::string& verification) {
    if (newPassword != verification) {
        return NewPasswordCheck::mismatch;
    }
    // The texts are equal by now, so testing one for empty covers both.
    return newPassword.empty() ? NewPasswordCheck::confirmEmpty : NewPasswordCheck::send;
}

bool CPasswordChangeTries::OnResult(int status, bool cancelled) {
    // A cancel leaves the count standing: after five refusals and a cancel, the next refusal is
    // the sixth and returns true.
    if (status == 0 || cancelled) {
        return false;
    }
    ++m_refusals;
    return Exhausted();
}

CProxyTypeFields::CProxyTypeFields(int type, const ProxyTypeFields& fields)
    : m_type(ValidProxyType(type)) {
    OnEdit(fields);
}

ProxyTypeFields CProxyTypeFields::Shown() const {
    // Types 1 to 3 use entries 0 to 2; ValidProxyType turns any other number into 0, which has no
    // entry.
    return m_type == 0 ? ProxyTypeFields{} : m_entries[m_type - 1];
}

void CProxyTypeFields::ChooseType(int type) {
    m_type = ValidProxyType(type);
}

void CProxyTypeFields::OnEdit(const ProxyTypeFields& fields) {
    if (m_type != 0) {
        WipeSecret(m_entries[m_type - 1].password);
        m_entries[m_type - 1] = fields;
    }
}

void CProxyTypeFields::Clear() {
    for (ProxyTypeFields& entry : m_entries) {
        WipeSecret(entry.password);
        entry = {};
    }
}

void WipeSecret(std::string& secret) {
    // Through a volatile pointer, so the stores are not dropped as dead.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) {
        bytes[i] = 0;
    }
    // Comes last, because the loop needs the size that this resets.
    secret.clear();
}

}  // namespace qst
