/*
 * Builds one modal dialog for the message-box variants and translates between the toolkit's ids
 * and MessageBoxResult. The Show overloads and AskDefaultNo construct it on the stack, run it and
 * pass the id it ended with through ResultOf. CWxMessageBoxPrompt goes the same way, but first
 * moves the call to the window thread.
 */
#include "client/foundation/ui/HelpMessageBox.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <string>

#include "client/foundation/LabelWrap.h"
#include "client/foundation/ui/DialogBase.h"
#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/UiThread.h"
#include "client/foundation/ui/WxText.h"

namespace qst {
namespace {

constexpr char kCaption[] = "Orvanta Quillstone for VSS";
// What a title bar takes beside its caption: the window's icon and its close, maximise and
// minimise buttons.
constexpr int kTitleBarButtonsWidth = 120;

wxArtID ArtOfIcon(MessageBoxIcon icon) {
    switch (icon) {
        case MessageBoxIcon::error:
            return wxART_ERROR;
        case MessageBoxIcon::warning:
            return wxART_WARNING;
        case MessageBoxIcon::question:
            return wxART_QUESTION;
        case MessageBoxIcon::information:
            return wxART_INFORMATION;
        case MessageBoxIcon::none:
            // Leaves the switch for the empty id, by which the constructor knows to add no bitmap.
            break;
    }
    return {};
}

// The reverse of ResultOf, used to find the button that belongs to the default answer.
wxWindowID IdOfResult(MessageBoxResult result) {
    switch (result) {
        case MessageBoxResult::yes:
            return wxID_YES;
        case MessageBoxResult::no:
            return wxID_NO;
        case MessageBoxResult::cancel:
            return wxID_CANCEL;
        case MessageBoxResult::ok:
            break;
    }
    return wxID_OK;
}

// The box itself: a dialog rather than the toolkit's message box, whose Help button would
// close it.
class CHelpMessageDialog final : public CDialogBase {
public:
    CHelpMessageDialog(wxWindow* owner, const std::string& text, MessageBoxIcon icon,
                       MessageBoxButtons buttons, int helpId, std::function<void(int)> onHelp,
                       bool defaultNo = false)
        : CDialogBase(owner, wxID_ANY, kCaption), m_helpId(helpId), m_onHelp(std::move(onHelp)) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        const wxArtID art = ArtOfIcon(icon);
        if (!art.empty()) {
            row->Add(new wxStaticBitmap(this, wxID_ANY,
                                        wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX)),
                     0, wxALL, 10);
        }
        // Wrapped at spaces, and a word longer than a line (a long path) after a '/', so no
        // text makes the box wider than the line.
        const std::string wrapped = WrapLabelText(
            text, FromDIP(420),
            [this](const std::string& piece) { return GetTextExtent(WxText(piece)).GetWidth(); });
        auto* message =
            new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(WxText(wrapped)));
        row->Add(message, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
        top->Add(row, 1, wxEXPAND);

        auto* buttonSizer = new wxStdDialogButtonSizer();
        // Creates a button as a child of the dialog and files it with the sizer by its id; the
        // placing waits for Realize.
        auto add = [&](wxWindowID id) {
            auto* button = new wxButton(this, id);
            buttonSizer->AddButton(button);
            return button;
        };
        switch (buttons) {
            case MessageBoxButtons::ok:
                add(wxID_OK);
                // Escape and the close box act as a click on the button named here. Boxes with a
                // Cancel button need no such call, as wxDialog looks for Cancel by itself.
                SetEscapeId(wxID_OK);
                break;
            case MessageBoxButtons::okCancel:
                add(wxID_OK);
                add(wxID_CANCEL);
                break;
            case MessageBoxButtons::yesNo:
                add(wxID_YES);
                add(wxID_NO);
                SetEscapeId(wxID_NO);
                break;
            case MessageBoxButtons::yesNoYesLosesWork:
                // The same buttons as yesNo, but the Yes button is marked as the answer that loses
                // work.
                MarkAnswerLosingWork(*add(wxID_YES));
                add(wxID_NO);
                SetEscapeId(wxID_NO);
                break;
            case MessageBoxButtons::yesNoCancel:
                add(wxID_YES);
                add(wxID_NO);
                add(wxID_CANCEL);
                break;
        }
        // The platform's order puts Cancel or No first, where the focus would land: the
        // default button takes it, so Enter answers as the default does.
        if (auto* preferred = wxDynamicCast(
                FindWindow(IdOfResult(DefaultMessageBoxAnswer(buttons, defaultNo))), wxButton)) {
            preferred->SetDefault();
            preferred->SetFocus();
        }
        if (m_helpId != kNoHelpId) {
            add(wxID_HELP);
            // The handler neither ends the modal run nor skips the event, which is what keeps the
            // box open after Help.
            Bind(
                wxEVT_BUTTON,
                [this](wxCommandEvent&) {
                    if (m_onHelp) {
                        m_onHelp(m_helpId);
                    } else {
                        SendHelpRequest(m_helpId, 0);
                    }
                },
                wxID_HELP);
        }
        // Yes and No must end the run with their own ids, or ResultOf could not tell them apart
        // from the other answers. Escape in a Yes/No box also arrives here, as a click on No.
        for (const wxWindowID id : {wxID_YES, wxID_NO}) {
            Bind(
                wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
        }
        // Realize puts the filed buttons into the platform's order, so it has to follow the last
        // add, Help included.
        buttonSizer->Realize();
        top->Add(buttonSizer, 0, wxEXPAND | wxALL, 10);
        // A short question still leaves the window manager's title bar room for the whole
        // caption, in its bold font, beside its buttons.
        const wxFont titleFont = GetFont().Bold();
        int captionWidth = 0;
        // Measured in the bold font, since the dialog's normal font would give too small a width.
        GetTextExtent(kCaption, &captionWidth, nullptr, nullptr, nullptr, &titleFont);
        // Only the width has a minimum; -1 leaves the height to the contents. It is set before the
        // fit so that the fit takes it into account.
        top->SetMinSize(wxSize(captionWidth + FromDIP(kTitleBarButtonsWidth), -1));
        SetSizerAndFit(top);
        CentreOnParent();
    }

private:
    int m_helpId;
    // Empty when the help request is to go to the main window.
    std::function<void(int)> m_onHelp;
};

MessageBoxResult ResultOf(int id) {
    switch (id) {
        case wxID_YES:
            return MessageBoxResult::yes;
        case wxID_NO:
            return MessageBoxResult::no;
        case wxID_CANCEL:
            return MessageBoxResult::cancel;
        // Ids other than Yes, No and Cancel count as ok.
        default:
            return MessageBoxResult::ok;
    }
}

}  // namespace

MessageBoxResult CHelpMessageBox::Show(wxWindow* owner, const std::string& text,
                                       MessageBoxIcon icon, MessageBoxButtons buttons,
                                       int contextHelpId) {
    // The empty function sends the Help button's request to the main window.
    return Show(owner, text, icon, buttons, contextHelpId, {});
}

MessageBoxResult CHelpMessageBox::Show(wxWindow* owner, const std::string& text,
                                       MessageBoxIcon icon, MessageBoxButtons buttons,
                                       int contextHelpId, std::function<void(int)> onHelp) {
    CHelpMessageDialog box(owner, text, icon, buttons, contextHelpId, std::move(onHelp));
    return ResultOf(box.ShowModal());
}

MessageBoxResult CHelpMessageBox::AskDefaultNo(wxWindow* owner, const std::string& text) {
    // Without a help number there is no Help button; the last argument asks for No as the default.
    CHelpMessageDialog box(owner, text, MessageBoxIcon::question, MessageBoxButtons::yesNo,
                           kNoHelpId, {}, true);
    return ResultOf(box.ShowModal());
}

MessageBoxResult CWxMessageBoxPrompt::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                     MessageBoxButtons buttons) {
    // The lambda captures the arguments by reference; that holds because the call returns the
    // answer, so the lambda has run before they go away.
    return CallOnUiThread(
        [&] { return CHelpMessageBox::Show(m_owner, text, icon, buttons, kNoHelpId); });
}

}  // namespace qst
