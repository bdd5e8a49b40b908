// The docking panes: the views in their first places and the saved layout, and the panes' own
// menu: a right click on a pane's caption, docked or floating, offers Floating, Dockable, Auto
// Hide and Hide (PaneMenuEntries decides what shows); a double click on a floating pane's
// caption docks it again.

#include <gtk/gtk.h>
#include <wx/aui/framemanager.h>
// After the manager, which they need declared.
#include <wx/aui/dockart.h>
#include <wx/aui/floatpane.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "client/foundation/ui/WxText.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/MainFramePanes.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/PaneMenu.h"

namespace qst {

namespace {

// What a click on a floating pane's caption asks for.
enum class CaptionClick { menu, dock };
using CaptionClickHandler =
    std::function<void(const wxString& paneName, CaptionClick click, const wxPoint& at)>;

// A floating pane's small window. The toolkit draws its caption itself and gives the program no
// mouse event on it, so the clicks are taken from GTK before the toolkit's own handler (which
// starts a move on any press there).
class CFloatingPaneFrame final : public wxAuiFloatingFrame {
public:
    CFloatingPaneFrame(wxWindow* parent, wxAuiManager* owner, const wxAuiPaneInfo& pane,
                       CaptionClickHandler onClick)
        : wxAuiFloatingFrame(parent, owner, pane),
          m_pane(pane.name),
          m_onClick(std::move(onClick)) {
        // The box inside the window takes the presses on the caption.
        m_captionBox = gtk_bin_get_child(GTK_BIN(m_widget));
        if (m_captionBox != nullptr) {
            g_signal_connect(m_captionBox, "event", G_CALLBACK(&CFloatingPaneFrame::OnGtkEvent),
                             this);
        }
    }
    ~CFloatingPaneFrame() override {
        if (m_captionBox != nullptr) {
            g_signal_handlers_disconnect_by_data(m_captionBox, this);
        }
    }

private:
    static gboolean OnGtkEvent(GtkWidget* widget, GdkEvent* event, gpointer data) {
        auto* self = static_cast<CFloatingPaneFrame*>(data);
        if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS) {
            return FALSE;
        }
        const GdkEventButton& press = event->button;
        if (press.window != gtk_widget_get_window(widget) ||
            press.y >= self->m_miniEdge + self->m_miniTitle) {
            return FALSE;
        }
        CaptionClick click;
        if (press.button == 3 && event->type == GDK_BUTTON_PRESS) {
            click = CaptionClick::menu;
        } else if (press.button == 1 && event->type == GDK_2BUTTON_PRESS) {
            click = CaptionClick::dock;
        } else {
            return FALSE;
        }
        // After the press: docking destroys this window, the menu runs a loop of its own.
        const wxPoint at(static_cast<int>(press.x), static_cast<int>(press.y));
        self->CallAfter([self, click, at] { self->m_onClick(self->m_pane, click, at); });
        return TRUE;
    }

    wxString m_pane;
    CaptionClickHandler m_onClick;
    GtkWidget* m_captionBox = nullptr;
};

// The manager sizes a dock once, from its panes' best sizes within a share of the room there
// is then, and keeps that size. The first layout comes before the window has its real size
// (the window manager's frame and the menus are learnt late), so a dock would keep a size
// taken from a passing one. A dock the user has not sized, nor a saved layout, is sized again
// whenever the window is.
class CPaneManager final : public wxAuiManager {
public:
    CPaneManager(wxWindow& managed, CaptionClickHandler onClick)
        : wxAuiManager(&managed, wxAUI_MGR_DEFAULT), m_onClick(std::move(onClick)) {
        // Before the manager's own handlers, which lay the docks out at their kept sizes.
        Bind(wxEVT_SIZE, &CPaneManager::OnManagedSize, this);
        Bind(wxEVT_LEFT_DOWN, &CPaneManager::OnManagedLeftDown, this);
        Bind(wxEVT_PAINT, &CPaneManager::OnManagedPaint, this);
    }

    wxAuiFloatingFrame* CreateFloatingFrame(wxWindow* parent, const wxAuiPaneInfo& pane) override {
        return new CFloatingPaneFrame(parent, this, pane, m_onClick);
    }

    // The docks there are now keep their sizes: a saved layout's.
    void KeepDockSizes() {
        for (std::size_t index = 0; index < m_docks.GetCount(); ++index) {
            m_keptDocks.insert(KeyOf(m_docks[index]));
        }
    }

private:
    using DockKey = std::tuple<int, int, int>;

    static DockKey KeyOf(const wxAuiDockInfo& dock) {
        return {dock.dock_direction, dock.dock_layer, dock.dock_row};
    }

    void OnManagedLeftDown(wxMouseEvent& event) {
        // A press on a dock's sash starts the user's sizing of it.
        if (const wxAuiDockUIPart* part = HitTest(event.GetX(), event.GetY());
            part != nullptr && part->type == wxAuiDockUIPart::typeDockSizer &&
            part->dock != nullptr) {
            m_keptDocks.insert(KeyOf(*part->dock));
        }
        event.Skip();
    }

    // GTK draws the managed window wherever anything inside it is drawn again, even where a
    // pane's own window covers all of it: the Output pane's new lines and the progress bar
    // would have the manager draw every caption and sash again at each frame of an
    // operation (and wx hands over only the box around all that is drawn, the whole window
    // when those two come in one frame). Where the pane windows cover everything to draw,
    // the manager would draw only the docks' background, which they hide.
    void OnManagedPaint(wxPaintEvent& event) {
        wxWindow& managed = *GetManagedWindow();
        std::vector<wxRect> drawn;
        if (!UnderPaneWindowsOnly(managed, drawn)) {
            event.Skip();
            return;
        }
        wxPaintDC dc(&managed);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(GetArtProvider()->GetColour(wxAUI_DOCKART_BACKGROUND_COLOUR)));
        for (const wxRect& rect : drawn) {
            dc.DrawRectangle(rect);
        }
    }

    // The rectangles GTK draws now, when each lies within a shown pane's window.
    bool UnderPaneWindowsOnly(wxWindow& managed, std::vector<wxRect>& drawn) const {
        cairo_t* context = managed.GTKPaintContext();
        if (context == nullptr) {
            return false;
        }
        cairo_rectangle_list_t* rectangles = cairo_copy_clip_rectangle_list(context);
        bool covered = rectangles->status == CAIRO_STATUS_SUCCESS && rectangles->num_rectangles > 0;
        for (int each = 0; covered && each < rectangles->num_rectangles; ++each) {
            const cairo_rectangle_t& area = rectangles->rectangles[each];
            const int left = static_cast<int>(std::floor(area.x));
            const int top = static_cast<int>(std::floor(area.y));
            const wxRect rect(left, top, static_cast<int>(std::ceil(area.x + area.width)) - left,
                              static_cast<int>(std::ceil(area.y + area.height)) - top);
            covered = false;
            for (std::size_t index = 0; !covered && index < m_uiParts.GetCount(); ++index) {
                const wxAuiDockUIPart& part = m_uiParts[index];
                covered = part.type == wxAuiDockUIPart::typePane && part.pane != nullptr &&
                          part.pane->IsShown() && part.pane->window != nullptr &&
                          part.pane->window->IsShown() && part.rect.Contains(rect);
            }
            drawn.push_back(rect);
        }
        cairo_rectangle_list_destroy(rectangles);
        return covered;
    }

    void OnManagedSize(wxSizeEvent& event) {
        bool resized = false;
        for (std::size_t index = 0; index < m_docks.GetCount(); ++index) {
            wxAuiDockInfo& dock = m_docks[index];
            if (dock.dock_direction != wxAUI_DOCK_CENTER && dock.size != 0 &&
                m_keptDocks.count(KeyOf(dock)) == 0) {
                dock.size = 0;
                resized = true;
            }
        }
        if (resized) {
            Update();
            return;
        }
        event.Skip();
    }

    CaptionClickHandler m_onClick;
    std::set<DockKey> m_keptDocks;
};

}  // namespace

CFramePanes::CFramePanes(wxWindow& parent, const std::function<int(wxMenu& menu)>& menuChooser)
    : m_dock(*new wxPanel(&parent, wxID_ANY)), m_menuChooser(menuChooser) {
    m_manager = std::make_unique<CPaneManager>(
        m_dock, [this](const wxString& name, CaptionClick click, const wxPoint& at) {
            wxAuiPaneInfo& pane = m_manager->GetPane(name);
            if (!pane.IsOk() || !pane.IsFloating() || pane.frame == nullptr) {
                return;
            }
            if (click == CaptionClick::menu) {
                ShowPaneMenu(name, *pane.frame, at);
            } else {
                // Back to the dock it left, as a docked pane's double click floats it: the
                // user asks for the dock, so a pane kept floating may dock again.
                pane.Dockable(true).Dock();
                m_manager->Update();
            }
        });
    m_dock.Bind(wxEVT_RIGHT_DOWN, &CFramePanes::OnDockRightDown, this);
    // A right click soon after another at the same place comes as a double click alone.
    m_dock.Bind(wxEVT_RIGHT_DCLICK, &CFramePanes::OnDockRightDown, this);
}

CFramePanes::~CFramePanes() {
    m_manager->UnInit();
}

void CFramePanes::AddViews(wxWindow& fileList, wxWindow& projectTree, wxWindow& output) {
    // The list's own best size is that of all its rows, which would squeeze the docks around
    // it to their least: the list takes what the docks leave.
    m_manager->AddPane(&fileList, wxAuiPaneInfo()
                                      .Name(kFileListPaneName)
                                      .CenterPane()
                                      .PaneBorder(false)
                                      .BestSize(m_dock.FromDIP(wxSize(400, 200)))
                                      .MinSize(m_dock.FromDIP(wxSize(200, 100))));
    m_manager->AddPane(&projectTree, wxAuiPaneInfo()
                                         .Name(kProjectTreePaneName)
                                         .Caption("Project Tree")
                                         .Left()
                                         .BestSize(m_dock.FromDIP(wxSize(250, 850)))
                                         .MinSize(m_dock.FromDIP(wxSize(120, 80)))
                                         .CloseButton(false)
                                         .MaximizeButton(false));
    m_manager->AddPane(&output, wxAuiPaneInfo()
                                    .Name(kOutputPaneName)
                                    .Caption("Output")
                                    .Bottom()
                                    .BestSize(m_dock.FromDIP(wxSize(650, 150)))
                                    .MinSize(m_dock.FromDIP(wxSize(120, 60)))
                                    .CloseButton(true));
}

void CFramePanes::ApplyLayout(const std::optional<std::string>& saved) {
    if (saved) {
        m_manager->LoadPerspective(WxText(*saved), false);
        static_cast<CPaneManager&>(*m_manager).KeepDockSizes();
        // The tree pane can be neither closed nor hidden, whatever a layout says.
        m_manager->GetPane(kProjectTreePaneName).Show().CloseButton(false);
        m_manager->GetPane(kFileListPaneName).Show();
    }
    // A floating pane is a small window of the frame's: shown before the frame, it is stacked
    // under it by the window manager, out of sight.
    wxAuiPaneInfoArray& panes = m_manager->GetAllPanes();
    for (std::size_t index = 0; index < panes.GetCount(); ++index) {
        if (panes[index].IsFloating() && panes[index].IsShown()) {
            panes[index].Hide();
            m_floatingHeldBack.push_back(panes[index].name.utf8_string());
        }
    }
    m_manager->Update();
}

void CFramePanes::ShowHeldBack() {
    if (m_floatingHeldBack.empty()) {
        return;
    }
    for (const std::string& name : m_floatingHeldBack) {
        m_manager->GetPane(WxText(name)).Show();
    }
    m_floatingHeldBack.clear();
    m_manager->Update();
}

std::string CFramePanes::LayoutToSave() {
    // Panes held back by a frame never shown are kept as they were.
    for (const std::string& name : m_floatingHeldBack) {
        m_manager->GetPane(WxText(name)).Show();
    }
    return m_manager->SavePerspective().utf8_string();
}

bool CFramePanes::IsPaneShown(const char* name) const {
    return m_manager->GetPane(name).IsShown();
}

void CFramePanes::ShowAndFocus(const char* name) {
    wxAuiPaneInfo& pane = m_manager->GetPane(name);
    if (!pane.IsOk()) {
        return;
    }
    pane.Show();
    m_manager->Update();
    pane.window->SetFocus();
}

void CFramePanes::OnDockRightDown(wxMouseEvent& event) {
    // The caption is the strip the manager draws above a docked pane's window.
    const int caption = m_manager->GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
    for (const char* name : {kProjectTreePaneName, kOutputPaneName}) {
        const wxAuiPaneInfo& pane = m_manager->GetPane(name);
        if (!pane.IsOk() || !pane.IsShown() || pane.IsFloating()) {
            continue;
        }
        const wxRect window = pane.window->GetRect();
        const wxRect strip(window.GetLeft(), window.GetTop() - caption - 1, window.GetWidth(),
                           caption + 1);
        if (strip.Contains(event.GetPosition())) {
            ShowPaneMenu(name, m_dock, event.GetPosition());
            return;
        }
    }
    event.Skip();
}

void CFramePanes::ShowPaneMenu(const wxString& paneName, wxWindow& over, const wxPoint& at) {
    wxAuiPaneInfo& pane = m_manager->GetPane(paneName);
    if (!pane.IsOk()) {
        return;
    }
    PaneMenuFacts facts;
    facts.projectTree = paneName == kProjectTreePaneName;
    facts.floating = pane.IsFloating();
    facts.noDocking = !pane.IsDockable();
    // The docking manager cannot fold a pane to its caption at a frame's edge.
    facts.canAutoHide = false;

    wxMenu menu;
    for (const PaneMenuEntry& entry : PaneMenuEntries(facts)) {
        wxMenuItem* item = menu.AppendCheckItem(WxIdOfCommand(entry.command), WxText(entry.text));
        item->Check(entry.checked);
        item->Enable(entry.enabled);
    }
    const int chosen = ChooseFromMenu(menu, over, at);
    const wxMenuItem* item = chosen > 0 ? menu.FindItem(chosen) : nullptr;
    if (item == nullptr || !item->IsEnabled()) {
        return;
    }
    const PaneMenuAction action = PaneMenuActionOf(CommandOfWxId(chosen), facts);
    if (action.floatPane) {
        if (pane.IsDocked()) {
            // It floats where it was docked, at its size there, not at the screen's corner.
            const int caption = m_manager->GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
            const wxRect docked = pane.window->GetScreenRect();
            pane.FloatingPosition(docked.GetPosition() - wxPoint(0, caption))
                .FloatingSize(docked.GetSize() + wxSize(0, caption));
        }
        pane.Float();
    }
    if (action.noDocking) {
        pane.Dockable(!*action.noDocking);
    }
    if (action.hide) {
        pane.Hide();
    }
    m_manager->Update();
}

int CFramePanes::ChooseFromMenu(wxMenu& menu, wxWindow& over, const wxPoint& at) {
    return m_menuChooser ? m_menuChooser(menu) : over.GetPopupMenuSelectionFromUser(menu, at);
}

}  // namespace qst
