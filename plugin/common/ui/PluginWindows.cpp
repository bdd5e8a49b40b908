/*
 * Helpers that the plug-ins' windows share: choosing an owner for a new box, wiring Help, drawing
 * file images, texts with tooltips and pieces of dialog layout. An owner is found in one path:
 * OwnerFor looks the host handle up among wxTopLevelWindows and falls back to ActiveOwnWindow, and
 * both pass over a window that MarkAsNoOwner has named. Help links, Help buttons and F1 in a
 * dialog all end in ShowHelpTopicForDialog with the asking window's handle, while
 * CPluginHelpViewer opens the topic itself on the window thread.
 */
#include "plugin/common/ui/PluginWindows.h"

#include <wx/artprov.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "client/foundation/ui/HelpViewer.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/UiThread.h"
#include "client/foundation/ui/WxText.h"

namespace qst {
wxWindow* OwnWindowOf(HostWindow window) {
    if (window == nullptr) {
        return nullptr;
    }
    // Compared as addresses only: a host's handle is never dereferenced.
    for (wxWindow* own : wxTopLevelWindows) {
        if (static_cast<HostWindow>(own) == window) {
            return own;
        }
    }
    // A window of the host, or one of ours that is not top-level, matches nothing and comes out as
    // null.
    return nullptr;
}

namespace {

// The name that marks a window as no owner.
constexpr char kNoOwnerName[] = "qst-no-owner";

}  // namespace

wxWindow* ActiveOwnWindow() {
    // The toolkit appends each top-level window as it is created, so walking back from the end
    // meets the newest first.
    for (auto node = wxTopLevelWindows.GetLast(); node != nullptr; node = node->GetPrevious()) {
        wxWindow* window = node->GetData();
        // A window passed to Destroy() stays in the list for a while; a box owned by it would go
        // down with it.
        if (window->IsShown() && !window->IsBeingDeleted() && window->GetName() != kNoOwnerName) {
            return window;
        }
    }
    return nullptr;
}

void MarkAsNoOwner(wxWindow* window) {
    // ActiveOwnWindow and OwnerFor recognise the mark by this name alone, so giving the window
    // another name later would undo it.
    window->SetName(kNoOwnerName);
    // The toolkit would otherwise take it as the owner of a modal dialog asked without one.
    window->SetExtraStyle(window->GetExtraStyle() | wxWS_EX_TRANSIENT);
}

wxWindow* OwnerFor(HostWindow window) {
    wxWindow* own = OwnWindowOf(window);
    // A handle that matches a hidden or marked window is treated like a foreign one. The result is
    // still null when no window of ours qualifies.
    return own != nullptr && own->IsShown() && own->GetName() != kNoOwnerName ? own
                                                                              : ActiveOwnWindow();
}

void BindHelpKey(wxWindow* window, std::function<void()> help) {
    // The char hook event reaches the window before the focused control handles the key, so F1
    // works wherever the focus is.
    window->Bind(wxEVT_CHAR_HOOK, [help = std::move(help)](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers()) {
            help();
            return;
        }
        // Without Skip() the window would swallow each other key, and nothing could be typed in
        // its controls. F1 with a modifier also passes on here.
        event.Skip();
    });
}

wxImageList* MakeFileStateImages(wxWindow* window) {
    const wxSize size = window->FromDIP(wxSize(16, 16));
    // A whole-number scale for the marks: a 32 pixel image gives 2, a 24 pixel one gives 1, and
    // max keeps it from reaching 0.
    const int unit = std::max(1, size.GetWidth() / 16);
    // The caller takes over the list: AssignImageList would free it with the control, SetImageList
    // would not.
    auto* images = new wxImageList(size.GetWidth(), size.GetHeight(), true, 8);
    const wxBitmap page = wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, size);
    enum Mark { none = 0, pin = 1, share = 2, check = 4, several = 8 };
    // The position in this array is the check-out code, so the order must not change. Code 6, for
    // instance, is share | check | several = 2 + 4 + 8 = 14, drawn as a blue square and an orange
    // tick.
    const int marks[] = {
        none, pin, share, check, share | check, check | several, share | check | several, pin};
    for (const int mark : marks) {
        wxBitmap bitmap(size);
        wxMemoryDC dc(bitmap);
        const wxColour ground = window->GetBackgroundColour();
        dc.SetBackground(wxBrush(ground));
        dc.Clear();
        dc.DrawBitmap(page, 0, 0, true);
        if ((mark & pin) != 0) {
            dc.SetPen(wxPen(wxColour(120, 0, 0), unit));
            dc.SetBrush(wxBrush(wxColour(210, 30, 30)));
            dc.DrawCircle(11 * unit, 5 * unit, 3 * unit);
        }
        if ((mark & share) != 0) {
            dc.SetPen(wxPen(wxColour(20, 60, 160), unit));
            dc.SetBrush(wxBrush(wxColour(60, 120, 220)));
            dc.DrawRectangle(1 * unit, 10 * unit, 5 * unit, 5 * unit);
        }
        // The several bit draws nothing by itself; it only turns the tick from green to orange.
        if ((mark & check) != 0) {
            const wxColour colour =
                (mark & several) != 0 ? wxColour(200, 110, 0) : wxColour(20, 140, 40);
            dc.SetPen(wxPen(colour, 2 * unit));
            dc.DrawLine(8 * unit, 11 * unit, 10 * unit, 14 * unit);
            dc.DrawLine(10 * unit, 14 * unit, 15 * unit, 7 * unit);
        }
        // The bitmap must leave the DC before a mask is made from it. Pixels of exactly the ground
        // colour become transparent, so a mark drawn in that colour would vanish.
        dc.SelectObject(wxNullBitmap);
        bitmap.SetMask(new wxMask(bitmap, ground));
        images->Add(bitmap);
    }
    return images;
}

CTipEdit::CTipEdit(wxWindow* parent, wxWindowID id, long style)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style) {}

// The text is measured against the width the edit has at this moment, and nothing here measures
// again after a resize, so call it once the layout has given the edit its size.
void CTipEdit::SetTextWithTip(const std::string& text) {
    m_fullText = text;
    SetEditText(*this, text);
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const int width = dc.GetTextExtent(WxText(text)).GetWidth();
    // A text exactly as wide as the edit counts as fitting. The old tooltip must go, or a short
    // text would still show the long one before it.
    if (width <= GetClientSize().GetWidth()) {
        UnsetToolTip();
        return;
    }
    SetToolTip(WxText(text));
}

std::string CTipEdit::TipText() const {
    const wxToolTip* tip = GetToolTip();
    return tip != nullptr ? tip->GetTip().utf8_string() : std::string();
}

// Without wxST_NO_AUTORESIZE, SetLabel would fit the label to its text, and the width test in
// SetTextWithTip would lose its meaning.
CTipLabel::CTipLabel(wxWindow* parent, wxWindowID id)
    : wxStaticText(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE) {}

void CTipLabel::SetTextWithTip(const std::string& text) {
    m_fullText = text;
    SetLabel(WxText(text));
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    if (dc.GetTextExtent(WxText(text)).GetWidth() <= GetClientSize().GetWidth()) {
        UnsetToolTip();
        return;
    }
    SetToolTip(WxText(text));
}

std::string CTipLabel::TipText() const {
    const wxToolTip* tip = GetToolTip();
    return tip != nullptr ? tip->GetTip().utf8_string() : std::string();
}

CHyperLinkStatic* CreateHelpLink(wxWindow* parent, const std::string& text, unsigned helpId) {
    auto* link = new CHyperLinkStatic(parent, wxID_ANY, text);
    AimHelpLink(link, parent, helpId);
    return link;
}

void AimHelpLink(CHyperLinkStatic* link, wxWindow* window, unsigned helpId) {
    link->SetHelpRequest(static_cast<int>(helpId));
    // The window is captured as a bare pointer and must outlive the link. CreateHelpLink meets
    // this by passing the link's own parent.
    link->SetMessageHandler([window](int /*message*/, int argument) {
        ShowHelpTopicForDialog(static_cast<unsigned>(argument), HostWindowOf(window));
    });
}

bool PickFolder(wxWindow* owner, std::string* chosen, const std::string& start) {
    if (chosen == nullptr) {
        return false;
    }
    wxDirDialog dialog(owner, "Please select a Folder", WxText(NormalisePickStartFolder(start)),
                       wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    const std::string path = dialog.GetPath().utf8_string();
    std::string message;
    // A confirmed path that fails this check still returns true with chosen unchanged, so true
    // alone does not prove that chosen holds a new folder.
    if (CheckLocalFolderPath(path, message)) {
        *chosen = path;
    }
    return true;
}

void CPluginHelpViewer::OpenHelpTopic(const std::string& helpFile, int topic, HostWindow owner) {
    CallOnUiThread([&] {
        // One viewer per book, kept for the rest of the process (its window may stay open
        // after the dialog that asked for it); never destroyed after the toolkit is gone.
        static CHelpViewer* viewer = nullptr;
        // The viewer is touched only inside this call on the window thread, so it needs no lock.
        // Asking for another book deletes the viewer of the previous one.
        if (viewer == nullptr || viewer->HelpFile() != helpFile) {
            delete viewer;
            viewer = new CHelpViewer(helpFile);
        }
        viewer->ShowTopic(OwnerFor(owner), topic);
    });
}

void BindDialogHelp(wxDialog* dialog, unsigned id) {
    BindDialogHelp(dialog, [id] { return id; });
}

void BindDialogHelp(wxDialog* dialog, std::function<unsigned()> id) {
    // id() is called at each request, so a dialog whose topic changes, with its page for example,
    // opens the current one. The bare dialog pointer is good because both handlers are bound to
    // that same dialog.
    const auto help = [dialog, id] { ShowHelpTopicForDialog(id(), HostWindowOf(dialog)); };
    dialog->Bind(
        wxEVT_BUTTON, [help](wxCommandEvent&) { help(); }, wxID_HELP);
    BindHelpKey(dialog, help);
}

wxFlexGridSizer* MakeGrid() {
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    // Columns count from 0, so this is the controls' column.
    grid->AddGrowableCol(1, 1);
    return grid;
}

void AddRow(wxFlexGridSizer* grid, wxWindow* parent, const char* label, wxWindow* control,
            int flags) {
    // The grid fills its cells from left to right, so label and control must go in as a pair; one
    // odd item would shift each later row.
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, flags);
}

// The panel gets no size of its own: its height follows from the enlarged title and the 12 pixel
// border around it.
wxWindow* MakeBanner(wxWindow* parent, const char* caption) {
    auto* banner = new wxPanel(parent);
    banner->SetBackgroundColour(wxColour(44, 84, 140));
    auto* title = new wxStaticText(banner, wxID_ANY, caption);
    title->SetForegroundColour(*wxWHITE);
    title->SetFont(title->GetFont().Larger().Bold());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(title, 0, wxALL, 12);
    banner->SetSizer(sizer);
    return banner;
}

}  // namespace qst
