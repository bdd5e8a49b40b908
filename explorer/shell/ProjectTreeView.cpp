/*
 * Turns clicks, key presses, drags and file drops on the project tree into calls on the view and
 * drop rules, which get the explorer, the window and the drop dialogs passed in here. Events reach
 * a handler, the handler turns the tree item into a server path, and the rule works on that path.
 * While m_selecting is set, expansion and selection events are ignored, so filling the tree inside
 * a selection does not start another. Project drags are tracked by hand with mouse capture between
 * OnBeginDrag and EndDrag, while desktop files come through the drop target; both share one drop
 * highlight.
 */
#include "explorer/shell/ProjectTreeView.h"

#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ui/ExplorerImages.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/shell/CommandArt.h"

namespace qst {
namespace {

constexpr wxWindowID kTreeControlId = 1001;

}  // namespace

// Local files dragged from the desktop: the project under the pointer shows as the target.
class CProjectTreeCtrl::CDropTarget final : public wxFileDropTarget {
public:
    explicit CDropTarget(CProjectTreeCtrl& tree) : m_tree(tree) {}

    // The suggested result is ignored: over an item the answer is copy, over empty space it is
    // none and the mark goes, so the desktop shows that nothing can be dropped there.
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult) override {
        const wxTreeItemId item = m_tree.HitTest(wxPoint(x, y));
        if (!item.IsOk()) {
            m_tree.ShowDropHighlight(wxTreeItemId());
            return wxDragNone;
        }
        m_tree.ShowDropHighlight(item);
        return wxDragCopy;
    }
    void OnLeave() override { m_tree.ShowDropHighlight(wxTreeItemId()); }
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override {
        const wxTreeItemId item = m_tree.HitTest(wxPoint(x, y));
        if (!item.IsOk()) {
            m_tree.ShowDropHighlight(wxTreeItemId());
            return false;
        }
        // Expanding sends the expanded event, so OnExpanded may read this project before the
        // dropped files are handled.
        m_tree.Expand(item);
        std::vector<std::string> paths;
        for (const wxString& name : names) {
            paths.push_back(name.utf8_string());
        }
        // The drop's work runs once the desktop's drag has ended.
        m_tree.CallAfter([&tree = m_tree, item, paths] { tree.DropLocalPathsOn(item, paths); });
        // True only says that the files were accepted; the outcome of DropLocalPathsOn comes later
        // and is not reported to the desktop. The mark set while dragging is removed at the end of
        // that call.
        return true;
    }

private:
    CProjectTreeCtrl& m_tree;
};

// The item builder gets a function instead of a cache pointer, so each time it asks, it gets the
// cache the explorer holds at that moment.
CProjectTreeCtrl::CProjectTreeCtrl(wxWindow* parent, wxWindowID id, IExplorerForViews& host,
                                   IFrameForViews& window, IFrameForDrops& drops)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_NONE),
      m_host(host),
      m_window(window),
      m_drops(drops),
      m_items(std::make_unique<CWxProjectTreeItems>(
          *this, [&host]() -> const CProjectTreeCache* { return &host.Explorer().Cache(); })) {
    // Without its pictures the control still lists everything by name.
    static_cast<void>(InitProjectTreeImageList(*this));
    // The window owns its drop target and deletes it, so the raw new needs no matching delete
    // here.
    SetDropTarget(new CDropTarget(*this));
    Bind(wxEVT_TREE_ITEM_EXPANDED, &CProjectTreeCtrl::OnExpanded, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &CProjectTreeCtrl::OnSelectionChanged, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &CProjectTreeCtrl::OnBeginDrag, this);
    // A deleted item's id must not stay in m_dropHighlight, or the next ShowDropHighlight would
    // try to unmark an item that is gone.
    Bind(wxEVT_TREE_DELETE_ITEM, [this](wxTreeEvent& event) {
        if (event.GetItem() == m_dropHighlight) {
            m_dropHighlight = wxTreeItemId();
        }
    });
    Bind(wxEVT_MOTION, &CProjectTreeCtrl::OnDragMotion, this);
    Bind(wxEVT_LEFT_UP, &CProjectTreeCtrl::OnDragEnd, this);
    // The toolkit requires captured windows to handle a lost capture. The drag is given up without
    // dropping anything.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
    // Skip lets the control do its own focus handling after the window has noted that the file
    // list is not the active pane.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        m_window.SetFileListActive(false);
        event.Skip();
    });
    // A click on a tree that already has the focus brings no focus event, so the active pane is
    // set here too.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        m_window.SetFileListActive(false);
        event.Skip();
    });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
        const wxTreeItemId item = HitTest(event.GetPosition());
        m_window.SetFileListActive(false);
        if (!CanOpenViewMenu(m_host)) {
            return;
        }
        // The menu works on the selection, so the item under the pointer is selected first. Over
        // empty space the present selection stays and the menu opens for it.
        if (item.IsOk()) {
            SelectItem(item);
        }
        ShowContextMenu(ClientToScreen(event.GetPosition()));
    });
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        m_window.SetFileListActive(false);
        if (!CanOpenViewMenu(m_host)) {
            return;
        }
        ShowContextMenu(event.GetPosition());
    });
}

CProjectTreeCtrl::~CProjectTreeCtrl() {
    // The items go while this object is whole: deleting them sends events.
    m_selecting = true;
    m_dragging = false;
    DeleteAllItems();
}

IEditableProjectTree& CProjectTreeCtrl::Items() {
    return *m_items;
}

std::string CProjectTreeCtrl::ProjectPathOf(const wxTreeItemId& item) const {
    return item.IsOk() ? GetProjectPathOfTreeItem(*m_items, ToTreeItem(item)) : std::string();
}

wxTreeItemId CProjectTreeCtrl::ItemOfPath(const std::string& path) const {
    const TreeItemId item = FindProjectItem(*m_items, path);
    return item == kNoTreeItem ? wxTreeItemId() : ToWxTreeItem(item);
}

void CProjectTreeCtrl::SelectItem(const wxTreeItemId& item, bool select) {
    const wxTreeItemId shown = select ? RevealProjectItem(*this, *m_items, item) : item;
    if (shown.IsOk()) {
        // The base class is named because a plain SelectItem would call this override again. The
        // item passed on is the one RevealProjectItem returned, since the original may have been
        // replaced.
        wxTreeCtrl::SelectItem(shown, select);
    }
}

void CProjectTreeCtrl::EnsureVisible(const wxTreeItemId& item) {
    if (const wxTreeItemId shown = RevealProjectItem(*this, *m_items, item); shown.IsOk()) {
        wxTreeCtrl::EnsureVisible(shown);
    }
}

void CProjectTreeCtrl::ResetToRoot() {
    // Deleting the selected item can send selection events; the flag keeps them from being taken
    // for a user's choice.
    m_selecting = true;
    DeleteAllItems();
    m_selecting = false;
    AddRoot(kRootProjectPath, kProjectImagePlain, kProjectImagePlain + 1);
}

void CProjectTreeCtrl::OnExpanded(wxTreeEvent& event) {
    if (m_selecting) {
        return;
    }
    // An expansion made by filling the tree runs under the filler's option.
    ExpandTreeProject(m_host, m_window, ProjectPathOf(event.GetItem()), m_items->ExpansionOption());
}

void CProjectTreeCtrl::OnSelectionChanged(wxTreeEvent& event) {
    // A selection made while a selection is handled (the tree filled around the project)
    // is that selection's own.
    if (m_selecting) {
        return;
    }
    m_selecting = true;
    // The last argument is false when nothing was selected before, as with the first selection in
    // a fresh tree.
    SelectTreeProject(m_host, m_window, ProjectPathOf(event.GetItem()), event.GetOldItem().IsOk());
    m_selecting = false;
}

// Command numbers become toolkit ids here and are turned back in ShowContextMenu; an entry with id
// 0 is a separator. Without a selection there is no menu.
std::unique_ptr<wxMenu> CProjectTreeCtrl::BuildContextMenu() {
    if (!GetSelection().IsOk()) {
        return nullptr;
    }
    auto menu = std::make_unique<wxMenu>();
    for (const ContextMenuItem& entry : ProjectTreeContextMenuNow(m_window)) {
        if (entry.id == 0) {
            menu->AppendSeparator();
            continue;
        }
        menu->Append(WxIdOfCommand(entry.id), WxText(entry.text))->Enable(entry.enabled);
    }
    return menu;
}

void CProjectTreeCtrl::RunContextEntry(int id) {
    if (const int command = FrameCommandOfContextEntry(id); command != 0) {
        m_window.RunCommand(command);
    }
}

void CProjectTreeCtrl::ShowContextMenu(const wxPoint& screenPoint) {
    std::unique_ptr<wxMenu> menu = BuildContextMenu();
    if (!menu) {
        return;
    }
    wxPoint point = screenPoint;
    wxRect rect;
    if (GetBoundingRect(GetSelection(), rect, true) &&
        (point == wxDefaultPosition || !rect.Contains(ScreenToClient(point)))) {
        // From the keyboard, or outside the item: under the item's middle.
        point = ClientToScreen(wxPoint(rect.GetRight() / 2, rect.GetTop()));
    }
    // This call returns once the menu is closed, so the menu can be a local object. It gives
    // wxID_NONE when the user dismisses the menu.
    const int chosen = GetPopupMenuSelectionFromUser(*menu, ScreenToClient(point));
    if (chosen != wxID_NONE) {
        RunContextEntry(CommandOfWxId(chosen));
    }
}

bool CProjectTreeCtrl::CanDragProjects() const {
    // The qst:: prefix picks the free function; without it the name would find this member, which
    // takes no arguments.
    return qst::CanDragProjects(m_host);
}

// The event is never allowed, so the toolkit starts no drag of its own; capture, motion and
// release do the work. The source is kept as a path because items can be replaced.
void CProjectTreeCtrl::OnBeginDrag(wxTreeEvent& event) {
    if (!CanDragProjects() || !event.GetItem().IsOk()) {
        return;
    }
    m_sourcePath = ProjectPathOf(event.GetItem());
    m_dragging = true;
    // A release before the first motion therefore drops nothing.
    m_dropAllowed = false;
    CaptureMouse();
}

void CProjectTreeCtrl::ShowDropHighlight(const wxTreeItemId& item) {
    if (m_dropHighlight.IsOk() && m_dropHighlight != item) {
        SetItemDropHighlight(m_dropHighlight, false);
    }
    m_dropHighlight = item;
    if (item.IsOk()) {
        SetItemDropHighlight(item, true);
    }
}

void CProjectTreeCtrl::OnDragMotion(wxMouseEvent& event) {
    if (!m_dragging) {
        event.Skip();
        return;
    }
    // With the mouse captured, points outside the window arrive too. In a client area 200 wide, x
    // = 250 gives no item, so the mark goes and the no-entry cursor shows.
    const wxPoint point = event.GetPosition();
    const wxTreeItemId item =
        wxRect(GetClientSize()).Contains(point) ? HitTest(point) : wxTreeItemId();
    ShowDropHighlight(item);
    m_dropAllowed = item.IsOk() && CanDropProjectOn(m_sourcePath, ProjectPathOf(item));
    SetCursor(m_dropAllowed ? wxCursor(wxCURSOR_ARROW) : wxCursor(wxCURSOR_NO_ENTRY));
}

void CProjectTreeCtrl::OnDragEnd(wxMouseEvent& event) {
    if (!m_dragging) {
        event.Skip();
        return;
    }
    const wxPoint point = event.GetPosition();
    const wxTreeItemId item =
        wxRect(GetClientSize()).Contains(point) ? HitTest(point) : wxTreeItemId();
    // The target is tested again at the release point, which may differ from the last motion's;
    // both tests must pass.
    const bool allowed =
        m_dropAllowed && item.IsOk() && CanDropProjectOn(m_sourcePath, ProjectPathOf(item));
    const std::string source = m_sourcePath;
    // Capture, mark and cursor are put back before the drop runs, as it may show dialogs that need
    // the mouse.
    EndDrag();
    if (allowed) {
        DropProjectOn(source, ProjectPathOf(item));
    }
}

void CProjectTreeCtrl::EndDrag() {
    m_dragging = false;
    // After a lost capture there is nothing to release, and ReleaseMouse without capture is an
    // error in the toolkit.
    if (HasCapture()) {
        ReleaseMouse();
    }
    ShowDropHighlight(wxTreeItemId());
    SetCursor(m_host.IsOperationRunning() ? wxCursor(wxCURSOR_WAIT) : wxNullCursor);
}

int CProjectTreeCtrl::DropProjectOn(const std::string& source, const std::string& target) {
    return DropProjectOnProject(m_host, m_drops, source, target);
}

bool CProjectTreeCtrl::DropLocalPathsOn(const wxTreeItemId& item,
                                        const std::vector<std::string>& paths) {
    const bool taken = DropLocalPathsOnProject(m_host, m_drops, ProjectPathOf(item), paths);
    ShowDropHighlight(wxTreeItemId());
    return taken;
}

void CProjectTreeCtrl::ShowOperationRunning(bool running) {
    SetCursor(running ? wxCursor(wxCURSOR_WAIT) : wxNullCursor);
}

CQSTTreeView::CQSTTreeView(wxWindow* parent, IExplorerForViews& host, IFrameForViews& window,
                           IFrameForDrops& drops)
    : wxPanel(parent, wxID_ANY) {
    m_tree = new CProjectTreeCtrl(this, kTreeControlId, host, window, drops);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 1 with wxEXPAND makes the tree fill the panel in both directions.
    sizer->Add(m_tree, 1, wxEXPAND);
    SetSizer(sizer);
}

}  // namespace qst
