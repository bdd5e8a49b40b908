#pragma once

// The progress dialog of a plug-in's running operation, and the view through which the
// operation runner drives it (COperationProgressRunner, IOperationProgressView).
//
// The runner runs the dialog modally on the host's thread while the operation runs on a
// worker; the worker's percents, status texts and end reach the dialog as calls handed to
// the window thread, and the worker waits until each is handled, so what it reported shows
// in order. The dialog cannot be closed by the user: its close box and Escape are ignored
// and Cancel only raises the session's cancel flag; it ends when the operation has ended.
// The dialog's rules are CProgressDialogState (plugin/common/PluginDialogRules.h); each
// plug-in gives its look (caption, text box, bar).

#include <wx/dialog.h>

#include <atomic>
#include <functional>
#include <string>

#include "client/foundation/ui/DialogBase.h"
#include "plugin/common/OperationProgressRunner.h"
#include "plugin/common/PluginDialogRules.h"

class wxButton;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

namespace qst {

class CPluginProgressDialog : public CDialogBase {
public:
    CPluginProgressDialog(wxWindow* parent, const ProgressDialogLook& look);

    // The runner that gets Cancel and the status texts; none: texts are only shown.
    void SetOwner(COperationProgressRunner* owner) { m_owner = owner; }
    // Shows a text without handing it to the owner.
    void SetStatusText(const std::string& text);

    // The worker's reports, on the window thread.
    void OnPercent(int percent);
    void OnStatus(const std::string& text, int kind);
    // Allows closing and closes.
    void OnOperationEnded();

    const CProgressDialogState& State() const { return m_state; }
    std::string ShownText() const;
    wxButton* CancelButton() const { return m_cancel; }
    wxGauge* Bar() const { return m_bar; }

    // The Cancel button's id: not the toolkit's Cancel, which Escape would press.
    static constexpr int kCancelId = 1080;

private:
    void ShowText(const std::string& text);

    CProgressDialogState m_state;
    COperationProgressRunner* m_owner = nullptr;
    wxStaticText* m_label = nullptr;
    wxTextCtrl* m_box = nullptr;
    wxGauge* m_bar = nullptr;
    wxButton* m_cancel = nullptr;
};

// Makes the dialog of one operation with the given parent (null: none).
using ProgressDialogFactory = std::function<CPluginProgressDialog*(wxWindow* parent)>;

class CPluginProgressView final : public IOperationProgressView {
public:
    CPluginProgressView(COperationProgressRunner& owner, wxWindow* parent,
                        ProgressDialogFactory factory);

    void RunModal(const std::function<void()>& shown) override;
    void ShowProgress(int percent) override;
    void ShowStatus(const std::string& text, int kind) override;
    void Finish() override;

    // The running dialog (the parent of the operation's questions), or null.
    CPluginProgressDialog* Dialog() const { return m_dialog.load(); }

private:
    COperationProgressRunner& m_owner;
    wxWindow* m_parent;
    ProgressDialogFactory m_factory;
    std::atomic<CPluginProgressDialog*> m_dialog{nullptr};
    std::atomic<bool> m_finished{false};
};

}  // namespace qst
