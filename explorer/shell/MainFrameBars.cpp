// The main frame's command bars: their style, the classic menus and "Standard" toolbar, or
// the ribbon, both built from the command tables, and the Customize sheet over them.

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/toolbar.h>

#include <functional>
#include <utility>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/SmallDialogs.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/CustomizeSheet.h"
#include "explorer/shell/MainFrameBars.h"
#include "explorer/shell/RibbonCommandBar.h"
#include "explorer/shell/rules/CustomizeSheet.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

wxItemKind ItemKindOf(CommandKind kind) {
    switch (kind) {
        case CommandKind::check:
            return wxITEM_CHECK;
        case CommandKind::radio:
            return wxITEM_RADIO;
        case CommandKind::normal:
            break;
    }
    return wxITEM_NORMAL;
}

wxMenu* BuildMenu(const MenuInfo& info) {
    auto* menu = new wxMenu();
    for (const int id : info.entries) {
        if (id == kSeparator) {
            menu->AppendSeparator();
            continue;
        }
        const CommandRow* command = FindCommand(id);
        if (command == nullptr) {
            continue;
        }
        // Items of which one only can be chosen (the styles, the colours) are radio items,
        // grouped by the separators between them; the update handlers tick the chosen one.
        menu->Append(WxIdOfCommand(id), WxText(command->menuText), WxText(command->prompt),
                     ItemKindOf(command->kind));
    }
    return menu;
}

}  // namespace

void ShowSaveFailure(wxWindow* owner, const std::string& message) {
    CHelpMessageBox::Show(owner, message, MessageBoxIcon::error, MessageBoxButtons::ok);
}

std::string LayoutSaveFailure(const std::string& error) {
    return error.empty() ? std::string(kStateSaveFailedText)
                         : std::string(kStateSaveFailedText) + ": " + error;
}

// ---- The style -------------------------------------------------------------------------

void CFrameBars::ChooseStyle(const CFrameProfile& profile) {
    CClientSettings settings = CClientSettings::Loaded();
    const FrameStyle saved = StyleFromSettings(settings.GetStyle(), settings.GetUseRibbon());
    if (IsFirstRun(profile.HasCommandBarLayout(kClassicBarsSection),
                   profile.HasCommandBarLayout(kRibbonBarsSection))) {
        CDlgDefaultStyle dialog(nullptr);
        dialog.ShowModal();
        m_style =
            FirstRunStyle(dialog.GetChosenStyle() == kDefaultStyleRibbon, saved.colourCommand);
        settings.SetUseRibbon(m_style.useRibbon ? 1 : 0);
        settings.SetStyle(static_cast<std::uint32_t>(m_style.styleIndex));
        std::string message;
        const bool settingsSaved = settings.SaveToRegistry(message) != 0;
        // Written at once, so a second start before the first closes asks no more.
        std::string error;
        const bool layoutSaved = profile.SaveCommandBarLayout(
            m_style.useRibbon ? kRibbonBarsSection : kClassicBarsSection, "", error);
        if (!settingsSaved || !layoutSaved) {
            ShowSaveFailure(nullptr, settingsSaved ? LayoutSaveFailure(error) : message);
        }
    } else {
        m_style = saved;
    }
    m_usesRibbon = m_style.useRibbon;
}

void CFrameBars::ApplyStyle(int command) {
    if (command == cmd::kRightToLeft) {
        OnRightToLeft();
    } else if (command >= cmd::kColourBlue && command <= cmd::kColourAqua) {
        OnStyleColour(command);
    } else {
        OnStyle(command);
    }
}

bool CFrameBars::IsStyleChecked(int command) const {
    if (command >= cmd::kStyleSourceSafe && command <= cmd::kStyleRibbon) {
        return IsStyleCommandChecked(m_style, command);
    }
    if (command >= cmd::kColourBlue && command <= cmd::kColourAqua) {
        return command == m_style.colourCommand;
    }
    return command == cmd::kRightToLeft && m_frame.GetLayoutDirection() == wxLayout_RightToLeft;
}

void CFrameBars::OnStyle(int command) {
    const StyleCommandOutcome outcome = OnStyleCommand(m_style, command);
    if (!outcome.saveStyle && !outcome.restartNeeded) {
        return;
    }
    CClientSettings settings = CClientSettings::Loaded();
    if (outcome.restartNeeded) {
        CHelpMessageBox::Show(&m_frame, kRestartForStyleText, MessageBoxIcon::information,
                              MessageBoxButtons::ok);
        settings.SetUseRibbon(outcome.savedUseRibbon ? 1 : 0);
    } else {
        // Skins have no equivalent here; the choice is remembered and checked.
        m_style.styleIndex = outcome.newStyleIndex;
    }
    settings.SetStyle(outcome.savedStyle);
    if (std::string message; settings.SaveToRegistry(message) == 0) {
        ShowSaveFailure(&m_frame, message);
    }
}

void CFrameBars::OnStyleColour(int command) {
    if (ColourCommandChangesSetting(m_style, command)) {
        CClientSettings settings = CClientSettings::Loaded();
        settings.SetStyle(
            StyleSettingValue(static_cast<int>(settings.GetStyle() & 0xFFFF), command));
        if (std::string message; settings.SaveToRegistry(message) == 0) {
            ShowSaveFailure(&m_frame, message);
        }
    }
    m_style.colourCommand = command;
}

void CFrameBars::OnRightToLeft() {
    m_frame.SetLayoutDirection(m_frame.GetLayoutDirection() == wxLayout_RightToLeft
                                   ? wxLayout_LeftToRight
                                   : wxLayout_RightToLeft);
    m_frame.Layout();
    m_frame.Refresh();
}

// ---- The bars --------------------------------------------------------------------------

void CFrameBars::CreateClassic(bool toolbarShown) {
    auto* bar = new wxMenuBar();
    for (const MenuInfo& menu : ClassicMenus()) {
        bar->Append(BuildMenu(menu), WxText(menu.title));
    }
    m_frame.SetMenuBar(bar);

    m_toolbar = m_frame.CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT, wxID_ANY, "Standard");
    const wxSize size = m_frame.FromDIP(wxSize(24, 24));
    m_toolbar->SetToolBitmapSize(size);
    for (const int id : StandardToolbar()) {
        if (id == kSeparator) {
            m_toolbar->AddSeparator();
            continue;
        }
        const CommandRow* command = FindCommand(id);
        // The theme's pictures are often grey already, and GTK draws a picture the same
        // whether its tool can be used or not: a grey tool gets a faded picture of its own.
        const wxBitmap bitmap = CommandBitmap(id, size);
        m_toolbar->AddTool(WxIdOfCommand(id), WxText(CommandCaption(id)), bitmap,
                           DisabledCommandBitmap(bitmap), ItemKindOf(command->kind),
                           WxText(command->tooltip));
    }
    m_toolbar->Realize();
    if (!toolbarShown) {
        m_toolbar->Hide();
    }
}

void CFrameBars::CreateRibbon(wxWindow& parent) {
    m_ribbon = new wxRibbonBar(&parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxRIBBON_BAR_DEFAULT_STYLE & ~wxRIBBON_BAR_SHOW_PAGE_ICONS);
    const wxSize size = m_frame.FromDIP(wxSize(32, 32));
    for (const RibbonTabInfo& tab : RibbonTabs()) {
        auto* page = new wxRibbonPage(m_ribbon, wxID_ANY, WxText(tab.caption));
        for (const RibbonGroupInfo& group : tab.groups) {
            // A narrow window shrinks the groups (small buttons, then a folded group)
            // rather than hiding the last ones behind a scroll arrow.
            // A narrow window folds a large later group into a button rather than hiding the
            // last groups behind a scroll arrow; a tab's first group, its everyday work, and
            // the small ones, which folding would hardly narrow, stay open.
            const bool folds = &group != &tab.groups.front() && group.entries.size() > 3;
            auto* panel = new wxRibbonPanel(page, wxID_ANY, WxText(group.caption), wxNullBitmap,
                                            wxDefaultPosition, wxDefaultSize,
                                            folds ? 0 : wxRIBBON_PANEL_NO_AUTO_MINIMISE);
            auto* buttons = new CRibbonCommandBar(panel, m_frame);
            m_ribbonBars.emplace_back(page, buttons);
            for (const int id : group.entries) {
                if (id == kSeparator) {
                    continue;
                }
                const CommandRow* command = FindCommand(id);
                buttons->AddCommandButton(WxIdOfCommand(id), WxText(CommandCaption(id)),
                                          CommandBitmap(id, size), WxText(command->tooltip),
                                          command->kind != CommandKind::normal);
            }
        }
    }
    // Home, the tab after the file tab, is where the work is.
    m_ribbon->SetActivePage(static_cast<size_t>(1));
    m_ribbon->Realize();
}

void CFrameBars::UpdateRibbonButtons() {
    if (m_ribbon == nullptr) {
        return;
    }
    // Row by row: a folded group's row is hidden, or lent to the group's pop-up, where the
    // page's own pass does not reach it.
    const wxRibbonPage* page = m_ribbon->GetPage(m_ribbon->GetActivePage());
    for (const auto& [tab, bar] : m_ribbonBars) {
        if (tab == page) {
            bar->UpdateWindowUI();
        }
    }
}

std::string CFrameBars::LayoutToSave() const {
    if (m_ribbon != nullptr) {
        return std::to_string(m_ribbon->GetActivePage());
    }
    return m_toolbar != nullptr ? ClassicBarsLayout(m_toolbar->IsShown()) : std::string();
}

void CFrameBars::ShowCustomizeSheet(std::size_t firstPage) {
    std::function<void(bool)> showToolbar;
    if (m_toolbar != nullptr) {
        showToolbar = [this](bool shown) { ShowStandardToolbar(shown); };
    }
    CCustomizeSheet sheet(&m_frame, firstPage, m_toolbar != nullptr && m_toolbar->IsShown(),
                          std::move(showToolbar));
    sheet.ShowModal();
}

void CFrameBars::ShowStandardToolbar(bool shown) {
    if (m_toolbar == nullptr || m_toolbar->IsShown() == shown) {
        return;
    }
    m_toolbar->Show(shown);
    // The frame gives the toolbar's place back to its client area, or takes it again.
    m_frame.SendSizeEvent();
}

CRibbonCommandBar::CRibbonCommandBar(wxWindow* parent, wxEvtHandler& commands)
    : wxRibbonButtonBar(parent), m_commands(commands) {
    Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) {
        const int id = event.GetId();
        if (m_toggles.count(id) != 0 && !m_checked.erase(id)) {
            m_checked.insert(id);
        }
        event.Skip();
    });
}

void CRibbonCommandBar::AddCommandButton(int buttonId, const wxString& label,
                                         const wxBitmap& bitmap, const wxString& help,
                                         bool toggle) {
    AddButton(buttonId, label, bitmap, help,
              toggle ? wxRIBBON_BUTTON_TOGGLE : wxRIBBON_BUTTON_NORMAL);
    if (toggle) {
        m_toggles.insert(buttonId);
    }
}

void CRibbonCommandBar::UpdateWindowUI(long flags) {
    wxWindowBase::UpdateWindowUI(flags);
    for (size_t index = 0; index < GetButtonCount(); ++index) {
        const int buttonId = GetItemId(GetItem(index));
        wxUpdateUIEvent event(buttonId);
        event.SetEventObject(this);
        if (!m_commands.ProcessEvent(event)) {
            continue;
        }
        if (event.GetSetEnabled()) {
            EnableButton(buttonId, event.GetEnabled());
        }
        if (event.GetSetChecked() && m_toggles.count(buttonId) != 0) {
            ToggleButton(buttonId, event.GetChecked());
        }
    }
}

void CRibbonCommandBar::EnableButton(int buttonId, bool enable) {
    if (IsButtonEnabled(buttonId) == enable) {
        return;
    }
    if (enable) {
        m_disabled.erase(buttonId);
    } else {
        m_disabled.insert(buttonId);
    }
    wxRibbonButtonBar::EnableButton(buttonId, enable);
}

void CRibbonCommandBar::ToggleButton(int buttonId, bool checked) {
    if (IsButtonChecked(buttonId) == checked) {
        return;
    }
    if (checked) {
        m_checked.insert(buttonId);
    } else {
        m_checked.erase(buttonId);
    }
    wxRibbonButtonBar::ToggleButton(buttonId, checked);
}

}  // namespace qst
