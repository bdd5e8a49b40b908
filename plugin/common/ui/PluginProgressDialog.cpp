#include "plugin/common/ui/PluginProgressDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

#include "client/foundation/ui/UiThread.h"
#include "client/foundation/ui/WxText.h"

namespace qst {

CPluginProgressDialog::CPluginProgressDialog(wxWindow* parent, const ProgressDialogLook& look)
    : CDialogBase(parent, wxID_ANY, WxText(look.caption), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION),
      m_state(look) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    if (look.multiLineText) {
        m_box = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                               FromDIP(wxSize(380, 70)),
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL);
        top->Add(m_box, 1, wxEXPAND | wxALL, 10);
    } else {
        // One line, as wide as the dialog; a long path is shortened in its middle.
        m_label = new wxStaticText(
            this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(380, -1)),
            wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
        top->Add(m_label, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    }
    m_bar = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, FromDIP(wxSize(380, 12)));
    m_bar->SetValue(0);
    // Hidden until a percent comes, in room kept for it: the dialog keeps the one size it
    // first showed at, since a window resized as it first shows may keep its old size under a
    // window manager that is still framing it.
    m_bar->Hide();
    top->Add(m_bar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 10);
    m_cancel = new wxButton(this, kCancelId, "Cancel");
    top->Add(m_cancel, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 10);
    SetSizerAndFit(top);
    // Enter stops the work as Cancel does, in both looks.
    m_cancel->SetDefault();
    // Escape presses nothing: the operation stops only through Cancel.
    SetEscapeId(wxID_NONE);
    CentreOnParent();

    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_owner != nullptr) {
            m_owner->RequestCancel();
        }
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (!m_state.MayClose() && event.CanVeto()) {
            event.Veto();
            return;
        }
        if (IsModal()) {
            EndModal(wxID_CANCEL);
        }
    });
}

void CPluginProgressDialog::ShowText(const std::string& text) {
    if (m_box != nullptr) {
        SetEditText(*m_box, text);
    } else {
        m_label->SetLabel(WxText(text));
    }
}

void CPluginProgressDialog::SetStatusText(const std::string& text) {
    m_state.OnStatusText(text);
    ShowText(text);
}

std::string CPluginProgressDialog::ShownText() const {
    return m_box != nullptr ? EditText(*m_box) : m_label->GetLabel().utf8_string();
}

void CPluginProgressDialog::OnPercent(int percent) {
    m_state.OnPercent(percent);
    m_bar->Show(m_state.IsBarShown());
    if (m_state.IsBarShown()) {
        m_bar->SetValue(m_state.BarPosition());
    }
}

void CPluginProgressDialog::OnStatus(const std::string& text, int /*kind*/) {
    m_state.OnStatusText(text);
    ShowText(text);
    if (m_owner != nullptr) {
        m_owner->OutputText(text);
    }
}

void CPluginProgressDialog::OnOperationEnded() {
    m_state.OnOperationEnded();
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    }
}

CPluginProgressView::CPluginProgressView(COperationProgressRunner& owner, wxWindow* parent,
                                         ProgressDialogFactory factory)
    : m_owner(owner), m_parent(parent), m_factory(std::move(factory)) {}

void CPluginProgressView::RunModal(const std::function<void()>& shown) {
    std::unique_ptr<CPluginProgressDialog> dialog(m_factory(m_parent));
    if (dialog != nullptr) {
        dialog->SetOwner(&m_owner);
        m_dialog.store(dialog.get());
        // Queued: it runs inside the modal loop, once the dialog is on screen.
        dialog->CallAfter([&shown] { shown(); });
        dialog->ShowModal();
        m_dialog.store(nullptr);
    }
    // The view ends only after the operation: should the dialog have gone before, the
    // reports still need a loop that handles them.
    if (!m_finished.load()) {
        shown();
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        while (!m_finished.load()) {
            loop.DispatchTimeout(20);
            if (wxTheApp != nullptr) {
                wxTheApp->ProcessPendingEvents();
            }
        }
    }
}

void CPluginProgressView::ShowProgress(int percent) {
    CallOnUiThread([&] {
        if (CPluginProgressDialog* dialog = m_dialog.load()) {
            dialog->OnPercent(percent);
        }
    });
}

void CPluginProgressView::ShowStatus(const std::string& text, int kind) {
    CallOnUiThread([&] {
        if (CPluginProgressDialog* dialog = m_dialog.load()) {
            dialog->OnStatus(text, kind);
        } else {
            m_owner.OutputText(text);
        }
    });
}

void CPluginProgressView::Finish() {
    CallOnUiThread([&] {
        m_finished.store(true);
        if (CPluginProgressDialog* dialog = m_dialog.load()) {
            dialog->OnOperationEnded();
        }
    });
}

}  // namespace qst
