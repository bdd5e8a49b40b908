#pragma once

// What the windows of both plug-ins share: finding our own window behind a host window
// handle, the owner of a box asked without one, F1 as a dialog's Help, the read-only edit
// with a tooltip for long texts, the link that opens a help topic, the folder browser, and
// the help viewer over the help book beside the library.

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "client/foundation/ui/WxText.h"
#include "plugin/common/DialogSupport.h"

class wxDialog;
class wxFlexGridSizer;
class wxImageList;
class wxWindow;

namespace qst {

class CHyperLinkStatic;

// The top-level window of ours behind a host window handle, or null: the host's own
// windows are opaque and never touched.
wxWindow* OwnWindowOf(HostWindow window);
inline HostWindow HostWindowOf(wxWindow* window) {
    return window;
}
// The newest shown top-level window of ours (the owner of a box asked without one), or
// null. A window marked as no owner is passed over.
wxWindow* ActiveOwnWindow();
// Marks a modeless window of ours that shows beside the others (the web plug-in's status
// window) as no owner, also of a modal dialog asked without one: a dialog over it would hide
// it, and it would hide behind each.
void MarkAsNoOwner(wxWindow* window);
// The owner to use for a window asked with this handle: ours, else the newest shown one.
wxWindow* OwnerFor(HostWindow window);

// F1 anywhere in the window calls help, as the window's Help button does.
void BindHelpKey(wxWindow* window, std::function<void()> help);
// The dialog's Help button (wxID_HELP) and F1 open its help topic: id, or the one id()
// gives at the time.
void BindDialogHelp(wxDialog* dialog, unsigned id);
void BindDialogHelp(wxDialog* dialog, std::function<unsigned()> id);

// ---- Laying out a dialog ------------------------------------------------------------------

inline std::string TextOf(const wxTextCtrl* edit) {
    return EditText(*edit);
}
// Two columns, labels and their controls; the controls' column grows.
wxFlexGridSizer* MakeGrid();
// A label and its control in such a grid.
void AddRow(wxFlexGridSizer* grid, wxWindow* parent, const char* label, wxWindow* control,
            int flags = wxEXPAND);
// The band across the top of a connect dialog, with the product's name.
wxWindow* MakeBanner(wxWindow* parent, const char* caption);

// The 16 x 16 images of a file list, one per check-out code of the file records (0 not
// checked out, 1 pinned, 2 shared, 3 checked out, 4 shared and checked out, 5 checked out
// by several, 6 shared and checked out by several, 7 shared and pinned).
wxImageList* MakeFileStateImages(wxWindow* window);

// A read-only edit that shows its whole text as a tooltip when it does not fit.
class CTipEdit final : public wxTextCtrl {
public:
    CTipEdit(wxWindow* parent, wxWindowID id, long style = wxTE_READONLY);
    void SetTextWithTip(const std::string& text);
    const std::string& FullText() const { return m_fullText; }
    // The tooltip now shown; empty for none.
    std::string TipText() const;

private:
    std::string m_fullText;
};

// A one-line label (a project path, a count) that shortens a long text in its middle and
// shows the whole of it as a tooltip.
class CTipLabel final : public wxStaticText {
public:
    CTipLabel(wxWindow* parent, wxWindowID id);
    void SetTextWithTip(const std::string& text);
    const std::string& FullText() const { return m_fullText; }
    std::string TipText() const;

private:
    std::string m_fullText;
};

// The link of the plug-ins' message dialogs: underlined text whose click opens the help
// topic of helpId (ShowHelpTopicForDialog) instead of an address.
CHyperLinkStatic* CreateHelpLink(wxWindow* parent, const std::string& text, unsigned helpId = 6000);
// Makes a link made elsewhere such a link, the topic opening over window.
void AimHelpLink(CHyperLinkStatic* link, wxWindow* window, unsigned helpId);

// The folder browser ("Please select a Folder"), starting at start (blanks and trailing "/"
// dropped). True with the chosen folder written to chosen when the user confirms one;
// false for cancel or no output. A folder that is not an absolute POSIX path counts as
// none and leaves chosen as it was.
bool PickFolder(wxWindow* owner, std::string* chosen, const std::string& start);

// Opens help topics in the help book with the toolkit's help viewer (or says where the
// book was looked for), over our window of the owner handle; asked on another thread, it
// opens on the window thread.
class CPluginHelpViewer final : public IHelpViewer {
public:
    void OpenHelpTopic(const std::string& helpFile, int topic, HostWindow owner) override;
};

}  // namespace qst
