#pragma once

// The "Source location:" bar under the frame's command bars, where the user types a server
// path and presses Enter to go to that project, and the edit that shows its whole text as
// a tooltip when the text does not fit (the operation dialogs show long paths in it).

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <string>

class wxStaticText;

namespace qst {

// Sent to the application's main window when Enter is pressed in the location bar.
wxDECLARE_EVENT(EVT_QST_GO_TO_LOCATION, wxCommandEvent);

class CQSTDialogBar final : public wxPanel {
public:
    explicit CQSTDialogBar(wxWindow* parent);

    // The edit's text with blanks at either end removed.
    std::string GetLocationText() const;
    // The same as a server path: what the user typed in the server's bytes. False, with the
    // refusal in message, for a character the server's names cannot hold.
    [[nodiscard]] bool GetLocationPath(std::string& path, std::string& message) const;
    void SetLocationText(const std::string& text);

    wxTextCtrl* LocationEdit() const { return m_edit; }

private:
    void OnEnter();

    wxStaticText* m_label = nullptr;
    wxTextCtrl* m_edit = nullptr;
};

class CQSTEdit final : public wxTextCtrl {
public:
    CQSTEdit(wxWindow* parent, wxWindowID id, long style = wxTE_READONLY);

    // Stores the full text and shows it as the tooltip when it is wider than the edit; the
    // edit's own text is set apart.
    void SetTextWithTip(const std::string& text);
    const std::string& FullText() const { return m_fullText; }
    // The tooltip now shown; empty for none.
    std::string TipText() const;

private:
    std::string m_fullText;
};

}  // namespace qst
