#pragma once

// The message box of a failure the help can resolve: the message, then "To resolve this
// problem, please click here." whose link asks for help. The clients differ in the caption,
// the width the message wraps at, what follows the link ("." or nothing) and where the
// link's help request goes; the link is aimed by the client (Link()) before the modal run.

#include <wx/dialog.h>

#include <string>

#include "client/foundation/ui/DialogBase.h"

class wxStaticText;

namespace qst {

class CHyperLinkStatic;

class CFaqMessageDialog : public CDialogBase {
public:
    CFaqMessageDialog(wxWindow* parent, const std::string& caption, int wrapWidth,
                      const char* afterLink = ".");

    // Before the modal run: the message, wrapped at the width given; the dialog takes its
    // size from the text and centres itself again.
    void SetMessage(const std::string& text);

    CHyperLinkStatic* Link() const { return m_link; }
    const std::string& MessageText() const { return m_text; }

private:
    int m_wrapWidth;
    std::string m_text;
    wxStaticText* m_message = nullptr;
    CHyperLinkStatic* m_link = nullptr;
};

}  // namespace qst
