#pragma once

// What every client's login and question windows decide alike, whatever draws them: the
// engine's answer for each button of a question window, the checks of a new password and
// the count of refused password changes, and the proxy fields a connect window keeps per
// proxy type while it is open. The explorer's dialogs and the plug-ins' windows use these,
// so one press means the same to the engine everywhere. (The login's user-key check,
// expiry included, is ReadLoginUserKey of LoginKey.h.)

#include <array>
#include <string>

#include "client/foundation/StatusCodes.h"

namespace qst {

// ---- Questions ----------------------------------------------------------------------------

// The engine's answer of a question window: a choice of Answer (kAnswerYes, kAnswerNo,
// kAnswerMerge; kAnswerCancel when cancelled) and the apply-to-all flag. A cancelled window
// hands back no flag: the caller's stays as it was.
struct DialogAnswer {
    int choice = 0;
    int applyToAll = 0;
    bool cancelled = true;
    bool operator==(const DialogAnswer&) const = default;
};

enum class YesNoAllPress { yes, yesAll, no, noAll };
// Yes and Yes All answer yes, No and No All no; the two "All" buttons apply to all.
DialogAnswer AnswerOfYesNoAll(YesNoAllPress button);
// Two radio options closed with OK: option 0 or 1 gives its choice, with the box's flag;
// any other option (none selected) is a cancel.
DialogAnswer AnswerOfRadioPair(int option, int firstChoice, int secondChoice, bool applyToAll);
// A row of choice buttons (replace, merge, leave) beside an apply-to-all box.
DialogAnswer AnswerOfChoiceButton(int choice, bool applyToAll);
inline DialogAnswer CancelledAnswer() {
    return {};
}

// The engine's questions, whichever client's window asks them. Some offer an answer that
// throws the user's local work away: replacing a writable local copy loses the edits in it,
// undoing the check-out of a changed file loses its changes. Enter never gives such an
// answer: each question's default is the one that keeps the work, and its window marks the
// losing answer so that the layout check holds it to that.
enum class EngineQuestion {
    writableFile,        // leave (no) or replace (yes) a writable local copy
    writableFileMerge,   // the same, or merge
    unchangedFile,       // check in (yes) or undo (no) an unchanged file
    changedFile,         // undo the check-out of a changed file (yes) or keep it (no)
    deletedCopy,         // recover (yes) or purge (no) a deleted copy; the local file stays
    continueCheckedOut,  // go on (yes) or skip (no) a file checked out elsewhere
};

// Whether the choice (kAnswerYes, kAnswerNo, kAnswerMerge) throws the user's work away.
bool LosesWork(EngineQuestion question, int choice);
// The choice Enter gives: yes unless it loses work, else no.
int DefaultChoiceOf(EngineQuestion question);

// ---- Login and password ------------------------------------------------------------------

inline constexpr char kTextInvalidOldPassword[] = "Invalid old password";
inline constexpr char kTextNewPasswordMismatch[] = "The passwords don't match";
inline constexpr char kTextNoPasswordWarning[] =
    "WARNING: If you do not use a password, others will be able to log into this SourceSafe "
    "account.\n Proceed with no password?";

enum class NewPasswordCheck {
    send,          // the two texts agree and are not empty
    mismatch,      // kTextNewPasswordMismatch, nothing sent
    confirmEmpty,  // both empty: kTextNoPasswordWarning, sent only after OK
};
NewPasswordCheck CheckNewPassword(const std::string& newPassword, const std::string& verification);

// Refused password changes in a row: the sixth closes the window as cancelled, so a
// password cannot be guessed through it without end. A cancelled request is no refusal.
class CPasswordChangeTries {
public:
    static constexpr int kMaxRefusals = 6;
    // A request ended: true when the window is to close as cancelled now.
    bool OnResult(int status, bool cancelled);
    int Refusals() const { return m_refusals; }
    // The refusals are used up: the window closes as cancelled.
    bool Exhausted() const { return m_refusals >= kMaxRefusals; }

private:
    int m_refusals = 0;
};

// ---- Proxy fields -------------------------------------------------------------------------

struct ProxyTypeFields {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    bool operator==(const ProxyTypeFields&) const = default;
};

// The proxy type (0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP) and, while the window is open, the
// fields last typed for each type, so switching back shows them again. None shows empty,
// disabled fields; SOCKS4 has no user and password. Clear() wipes every stored password.
class CProxyTypeFields {
public:
    CProxyTypeFields() = default;
    // The loaded type (outside 0 to 3: none) with its fields.
    CProxyTypeFields(int type, const ProxyTypeFields& fields);
    ~CProxyTypeFields() { Clear(); }
    CProxyTypeFields(const CProxyTypeFields&) = delete;
    CProxyTypeFields& operator=(const CProxyTypeFields&) = delete;

    int Type() const { return m_type; }
    ProxyTypeFields Shown() const;
    bool HostAndPortEnabled() const { return m_type != 0; }
    bool UserAndPasswordEnabled() const { return m_type >= 2; }
    void ChooseType(int type);
    // The shown fields as edited: kept for the current type (nothing for none).
    void OnEdit(const ProxyTypeFields& fields);
    void Clear();

private:
    int m_type = 0;
    std::array<ProxyTypeFields, 3> m_entries;
};

// Overwrites a secret's bytes before it is emptied.
void WipeSecret(std::string& secret);

}  // namespace qst
