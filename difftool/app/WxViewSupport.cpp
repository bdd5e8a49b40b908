/*
 * Converts text, colours, keys and command ids between the views' types and wx's, picks the text
 * font, and runs message boxes that stay over their owner. The conversions keep no state of their
 * own. RunMessageBox shares one BoxOverOwner with two GTK signal handlers and a deferred call: the
 * owner's configure events recentre the box for as long as it runs, the box's own only until it
 * has been placed with its frame.
 */
#include "difftool/app/WxViewSupport.h"

#include <gtk/gtk.h>
#include <wx/defs.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <memory>

#include "difftool/engine/TextEncoding.h"

namespace qst::difftool {

// Goes by way of UTF-8 and passes the length along, so a null character inside the text does not
// cut it short.
wxString ToWx(std::u16string_view text) {
    std::string utf8;
    AppendUtf16AsUtf8(text, utf8);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::u16string FromWx(const wxString& text) {
    // Held in a local because the span below points into it.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::u16string out;
    AppendUtf8AsUtf16(std::span<const std::uint8_t>(
                          reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.length()),
                      out);
    return out;
}

wxString Utf8ToWx(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

wxColour ResolveColour(const ViewColour& colour) {
    // The system kinds are looked up at each call, so a changed desktop theme shows the next time
    // a colour is resolved.
    switch (colour.kind) {
        case ViewColour::Kind::window:
            return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
        case ViewColour::Kind::windowText:
            return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        case ViewColour::Kind::scrollBar:
            return wxSystemSettings::GetColour(wxSYS_COLOUR_SCROLLBAR);
        case ViewColour::Kind::rgb:
            break;
    }
    return wxColour(colour.red, colour.green, colour.blue);
}

ViewColour FromWxColour(const wxColour& colour) {
    return ViewColour::Rgb(colour.Red(), colour.Green(), colour.Blue());
}

// Keypad keys give the same view key as their main counterparts. Letters are matched as capitals,
// the way wx reports them in key-down events, so a lower case 'a' gives none.
std::optional<ViewKey> ViewKeyOfKeyCode(int keyCode) {
    switch (keyCode) {
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            return ViewKey::left;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            return ViewKey::right;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            return ViewKey::up;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            return ViewKey::down;
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP:
            return ViewKey::pageUp;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN:
            return ViewKey::pageDown;
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            return ViewKey::home;
        case WXK_END:
        case WXK_NUMPAD_END:
            return ViewKey::end;
        case WXK_INSERT:
        case WXK_NUMPAD_INSERT:
            return ViewKey::insert;
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE:
            return ViewKey::del;
        case WXK_BACK:
            return ViewKey::back;
        case WXK_TAB:
        case WXK_NUMPAD_TAB:
            return ViewKey::tab;
        case WXK_F3:
            return ViewKey::f3;
        case 'A':
            return ViewKey::letterA;
        case 'C':
            return ViewKey::letterC;
        case 'F':
            return ViewKey::letterF;
        case 'V':
            return ViewKey::letterV;
        case 'X':
            return ViewKey::letterX;
        case 'Y':
            return ViewKey::letterY;
        case 'Z':
            return ViewKey::letterZ;
        default:
            return std::nullopt;
    }
}

namespace {

struct CommandId {
    int command;
    int id;
};

// Searched in both directions, first match first, so a command or an id must not appear twice. A
// new command needs its own offset above wxID_HIGHEST.
const CommandId kCommandIds[] = {
    {kCmdCopy, wxID_COPY},
    {kCmdCut, wxID_CUT},
    {kCmdPaste, wxID_PASTE},
    {kCmdUndo, wxID_UNDO},
    {kCmdRedo, wxID_REDO},
    {kCmdSelectAll, wxID_SELECTALL},
    {kCmdFind, wxID_FIND},
    {kCmdFindNext, wxID_HIGHEST + 1},
    {kCmdApplyChange, wxID_HIGHEST + 2},
    {kCmdRemoveChange, wxID_HIGHEST + 3},
    {kCmdApplyBoth, wxID_HIGHEST + 4},
    {kCmdResolveLeft, wxID_HIGHEST + 5},
    {kCmdResolveRight, wxID_HIGHEST + 6},
    {kCmdToggleSelMargin, wxID_HIGHEST + 7},
    {kCmdWordWrap, wxID_HIGHEST + 8},
    {kCmdRedraw, wxID_HIGHEST + 9},
    {kCmdToggleOverwrite, wxID_HIGHEST + 10},
};

}  // namespace

std::optional<int> WxIdOfCommand(int command) {
    for (const CommandId& entry : kCommandIds) {
        if (entry.command == command) {
            return entry.id;
        }
    }
    return std::nullopt;
}

int CommandOfWxId(int id) {
    for (const CommandId& entry : kCommandIds) {
        if (entry.id == id) {
            return entry.command;
        }
    }
    return 0;
}

wxFont ViewFont() {
    wxFont font = wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT);
    // The system may answer with a missing or proportional font; then a teletype font is made at
    // the size of the desktop's ordinary text.
    if (!font.IsOk() || !font.IsFixedWidth()) {
        font = wxFont(wxFontInfo(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize())
                          .Family(wxFONTFAMILY_TELETYPE));
    }
    return font;
}

namespace {

// A box and the window it stands over, while the box runs.
struct BoxOverOwner {
    // Not tracked as the box is, so the owner must outlive the box's run.
    GtkWidget* owner = nullptr;
    // The box's widget once it shows, until it goes.
    GtkWidget* box = nullptr;
    // Handler id on the box, valid only while box is set.
    gulong onBox = 0;
    // Set once the box has been answered, so a deferred call that comes late connects nothing.
    bool ended = false;
    // The box, framed by the window manager, has been put over its framed window: moves of
    // the box from then on are the user's.
    bool placed = false;
};

// The box's frame's middle over the owner's frame's middle, the box wholly on the owner's
// monitor. Frames as the window manager draws them, so that the two title bars count alike.
void CentreBox(BoxOverOwner& follow) {
    GdkWindow* boxWindow = follow.box != nullptr ? gtk_widget_get_window(follow.box) : nullptr;
    GdkWindow* ownerWindow = gtk_widget_get_window(follow.owner);
    // Until both windows are on screen there is no place worth measuring; a later configure event
    // tries again.
    if (boxWindow == nullptr || ownerWindow == nullptr || !gtk_widget_get_mapped(follow.box) ||
        !gdk_window_is_viewable(ownerWindow)) {
        return;
    }
    GdkRectangle owner{};
    gdk_window_get_frame_extents(ownerWindow, &owner);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(boxWindow, &frame);
    // An owner at x 100, 800 wide, with a box 300 wide gives 100 + 500 / 2 = 350.
    int x = owner.x + (owner.width - frame.width) / 2;
    int y = owner.y + (owner.height - frame.height) / 2;
    if (GdkMonitor* monitor =
            gdk_display_get_monitor_at_window(gdk_window_get_display(ownerWindow), ownerWindow)) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        // The inner max keeps the upper bound from falling below the lower, which std::clamp
        // requires. On a monitor at 0, 1920 wide, a frame of 2000 gives max(0, -80) = 0, so the
        // box starts at the left edge.
        x = std::clamp(x, area.x, std::max(area.x, area.x + area.width - frame.width));
        y = std::clamp(y, area.y, std::max(area.y, area.y + area.height - frame.height));
    }
    // Extents larger than the window itself show that the window manager has added its frame;
    // before that, a centring would leave the title bar out and has to be repeated.
    const bool framed = frame.width > gdk_window_get_width(boxWindow) ||
                        frame.height > gdk_window_get_height(boxWindow);
    if (framed && gdk_window_is_viewable(boxWindow)) {
        follow.placed = true;
    }
    // Moving only when the place differs ends the round of move, configure event and move again.
    if (x != frame.x || y != frame.y) {
        // At the window's default gravity the place is the frame's top-left corner.
        gtk_window_move(GTK_WINDOW(follow.box), x, y);
    }
}

gboolean OnOwnerConfigured(GtkWidget*, GdkEvent*, gpointer data) {
    CentreBox(*static_cast<BoxOverOwner*>(data));
    // FALSE lets the event go on to the other handlers, GTK's own among them.
    return FALSE;
}

gboolean OnBoxConfigured(GtkWidget*, GdkEvent*, gpointer data) {
    auto& follow = *static_cast<BoxOverOwner*>(data);
    // Without this test the box would jump back whenever the user dragged it.
    if (!follow.placed) {
        CentreBox(follow);
    }
    return FALSE;
}

}  // namespace

int RunMessageBox(wxMessageDialog& box) {
    wxWindow* owner = box.GetParent() != nullptr ? wxGetTopLevelParent(box.GetParent()) : nullptr;
    GtkWidget* ownerWidget = owner != nullptr ? owner->GetHandle() : nullptr;
    if (ownerWidget == nullptr) {
        return box.ShowModal();
    }
    // Shared with the deferred call, which keeps the state alive even if it outlasts this
    // function.
    auto follow = std::make_shared<BoxOverOwner>();
    follow->owner = ownerWidget;
    const gulong onOwner = g_signal_connect(ownerWidget, "configure-event",
                                            G_CALLBACK(OnOwnerConfigured), follow.get());
    // The box's widget is made as the box is run: followed from the box's first turn of events.
    box.CallAfter([&box, follow] {
        GtkWidget* shown = box.GetHandle();
        if (follow->ended || shown == nullptr) {
            return;
        }
        follow->box = shown;
        // GTK sets follow->box to null when the widget is destroyed, so the clean-up after
        // ShowModal does not touch a dead one.
        g_object_add_weak_pointer(G_OBJECT(shown), reinterpret_cast<gpointer*>(&follow->box));
        follow->onBox =
            g_signal_connect(shown, "configure-event", G_CALLBACK(OnBoxConfigured), follow.get());
        // The box may have had its configure events before the handler was connected, so the first
        // centring is done by hand.
        CentreBox(*follow);
    });
    const int answer = box.ShowModal();
    follow->ended = true;
    // The handlers hold a bare pointer to the shared state, so they must be gone before this
    // function lets it go.
    g_signal_handler_disconnect(ownerWidget, onOwner);
    if (follow->box != nullptr) {
        g_signal_handler_disconnect(follow->box, follow->onBox);
        g_object_remove_weak_pointer(G_OBJECT(follow->box),
                                     reinterpret_cast<gpointer*>(&follow->box));
    }
    return answer;
}

}  // namespace qst::difftool
