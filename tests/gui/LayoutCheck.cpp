#include "tests/gui/LayoutCheck.h"

#include "client/foundation/ui/DialogButtons.h"
#include "tests/gui/GuiTestSupport.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/ribbon/bar.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <sstream>

namespace qst::test {
namespace {

std::string Describe(const wxWindow& window) {
    std::ostringstream text;
    text << wxString(window.GetClassInfo()->GetClassName()).utf8_string();
    wxString label = window.GetLabel();
    if (auto* list = dynamic_cast<const wxListCtrl*>(&window); list != nullptr) {
        label.clear();
    }
    label.Replace("\n", " ");
    if (!label.empty()) {
        text << " \"" << label.utf8_string().substr(0, 60) << "\"";
    }
    if (window.GetId() >= 0) {
        text << " (id " << window.GetId() << ")";
    }
    return text.str();
}

std::string RectText(const wxRect& rect) {
    std::ostringstream text;
    text << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    return text.str();
}

// Controls whose children are the toolkit's own parts, laid out by the control itself.
bool IsComposite(const wxWindow& window) {
    return dynamic_cast<const wxListCtrl*>(&window) != nullptr ||
           dynamic_cast<const wxTreeCtrl*>(&window) != nullptr ||
           dynamic_cast<const wxRibbonBar*>(&window) != nullptr ||
           dynamic_cast<const wxToolBar*>(&window) != nullptr ||
           dynamic_cast<const wxStatusBar*>(&window) != nullptr ||
           dynamic_cast<const wxSpinCtrl*>(&window) != nullptr ||
           dynamic_cast<const wxComboBox*>(&window) != nullptr ||
           dynamic_cast<const wxComboCtrlBase*>(&window) != nullptr ||
           dynamic_cast<const wxDatePickerCtrlBase*>(&window) != nullptr;
}

// A frame's bars, which wx places outside the frame's client area.
bool IsFrameBar(const wxWindow& window) {
    return dynamic_cast<const wxToolBar*>(&window) != nullptr ||
           dynamic_cast<const wxStatusBar*>(&window) != nullptr ||
           dynamic_cast<const wxMenuBar*>(&window) != nullptr;
}

bool Visible(const wxWindow& window) {
    return window.IsShown() && !window.IsTopLevel();
}

int TextWidthIn(const wxWindow& window, const wxString& text, int* height = nullptr) {
    wxClientDC dc(const_cast<wxWindow*>(&window));
    dc.SetFont(window.GetFont());
    wxCoord width = 0;
    wxCoord lines = 0;
    dc.GetMultiLineTextExtent(text, &width, &lines);
    if (height != nullptr) {
        *height = lines;
    }
    return width;
}

// The best height wx gives a new single-line field in the font and the border of this one (a
// field without a border, shown as a value beside its caption, needs no room for one).
int FreshFieldHeight(wxTextCtrl& field) {
    auto* fresh = new wxTextCtrl(field.GetParent(), wxID_ANY, "Wy", wxPoint(-500, -500),
                                 wxDefaultSize, field.GetWindowStyleFlag() & wxBORDER_MASK);
    fresh->Hide();
    fresh->SetFont(field.GetFont());
    const int height = fresh->GetBestSize().y;
    fresh->Destroy();
    return height;
}

// What an answer button does, known by its label whatever its id (a button labelled by its
// action, Connect or Share, by its id), in the order the desktop lays them out from the start
// of a row to its end: the dialog's further buttons, Help, the answers that decline, Apply,
// the one that dismisses, then those that go ahead.
enum class AnswerRole { further, help, decline, apply, dismiss, accept };

AnswerRole RoleOfAnswer(const wxString& caption, int id) {
    wxString label = caption.Lower();
    label.Trim().Trim(false);
    while (label.EndsWith(".")) {
        label.RemoveLast();
    }
    static const std::pair<const char*, AnswerRole> kLabels[] = {
        {"help", AnswerRole::help},         {"no", AnswerRole::decline},
        {"no all", AnswerRole::decline},    {"no to all", AnswerRole::decline},
        {"skip", AnswerRole::decline},      {"leave", AnswerRole::decline},
        {"cancel", AnswerRole::dismiss},    {"close", AnswerRole::dismiss},
        {"yes", AnswerRole::accept},        {"yes all", AnswerRole::accept},
        {"yes to all", AnswerRole::accept}, {"ok", AnswerRole::accept},
        {"replace", AnswerRole::accept},    {"merge", AnswerRole::accept},
        {"save", AnswerRole::accept},       {"apply", AnswerRole::apply},
    };
    for (const auto& [text, role] : kLabels) {
        if (label == text) {
            return role;
        }
    }
    switch (id) {
        case wxID_HELP:
            return AnswerRole::help;
        case wxID_NO:
            return AnswerRole::decline;
        case wxID_APPLY:
            return AnswerRole::apply;
        case wxID_CANCEL:
        case wxID_CLOSE:
            return AnswerRole::dismiss;
        case wxID_OK:
        case wxID_YES:
        case wxID_SAVE:
            return AnswerRole::accept;
        default:
            return AnswerRole::further;
    }
}

AnswerRole RoleOf(const wxButton& button) {
    return RoleOfAnswer(button.GetLabelText(), button.GetId());
}

// The words of a question that speak of throwing something away (lines the user typed are
// work of theirs like any other). Only GTK's own message boxes are read so: GTK builds them
// as they are run, so no answer of theirs carries a mark of ours (MarkAnswerLosingWork).
bool SpeaksOfALoss(const std::string& lowerCaseTexts) {
    for (const char* word : {"lose", "overwrite", "discard", "you typed"}) {
        if (lowerCaseTexts.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

const char* RoleName(AnswerRole role) {
    switch (role) {
        case AnswerRole::further:
            return "a further button";
        case AnswerRole::help:
            return "Help";
        case AnswerRole::decline:
            return "an answer that declines";
        case AnswerRole::apply:
            return "Apply";
        case AnswerRole::dismiss:
            return "the dismissing button";
        case AnswerRole::accept:
            return "an answer that goes ahead";
    }
    return "";
}

// How much wider than its natural size GTK would draw a widget, less what it was given;
// positive when the widget is cut.
int ShortfallOf(GtkWidget* widget) {
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_width(widget, &minimum, &natural);
    return natural - gtk_widget_get_allocated_width(widget);
}

class CLayoutChecker {
public:
    std::vector<std::string> faults;

    void CheckTopLevel(wxWindow& window, LayoutMoment moment) {
        if (auto* dialog = dynamic_cast<wxDialog*>(&window)) {
            if (moment == LayoutMoment::opening) {
                CheckDialogPlace(*dialog);
            }
            CheckOnScreen(*dialog);
            CheckStacking(*dialog);
            CheckDialogSize(*dialog);
        } else if (dynamic_cast<wxFrame*>(&window) != nullptr) {
            CheckFrameSize(window);
        }
        CheckWindow(window, window);
    }

private:
    void Fault(const wxWindow& window, const std::string& what) {
        faults.push_back(Describe(window) + ": " + what);
    }

    // The window the dialog belongs to, as the user sees it: its parent's top-level window,
    // when shown.
    static wxWindow* OwnerOf(wxDialog& dialog) {
        wxWindow* parent = dialog.GetParent();
        wxWindow* owner = parent != nullptr ? wxGetTopLevelParent(parent) : nullptr;
        return owner != nullptr && owner->IsShownOnScreen() ? owner : nullptr;
    }

    void CheckDialogPlace(wxDialog& dialog) {
        const wxRect placed = dialog.GetScreenRect();
        wxWindow* parent = OwnerOf(dialog);
        const wxRect screen = wxDisplay(&dialog).GetClientArea();
        wxRect around = parent != nullptr ? parent->GetScreenRect() : screen;
        // wx centres a dialog before it is shown, by its size without the window manager's
        // frame, which then grows it from the point asked for: either size centres it.
        const wxSize frame = FrameSizeOf(XWindowOf(dialog));
        // The owner's place may be read with or without its own title bar, depending on
        // whether the window manager had told the toolkit its frame when the dialog was
        // centred: either reading centres it.
        const int ownerTitle = parent != nullptr ? FrameSizeOf(XWindowOf(*parent)).y : 0;
        constexpr int kTolerance = 8;
        wxPoint wanted;
        bool centred = false;
        for (const wxSize size : {placed.GetSize(), placed.GetSize() - frame}) {
            for (const int ownerShift : {0, ownerTitle, -ownerTitle}) {
                // A dialog larger than its parent may be pushed back onto the screen.
                wxPoint point(around.x + (around.width - size.x) / 2,
                              around.y + ownerShift + (around.height - size.y) / 2);
                point.x =
                    std::clamp(point.x, screen.x, std::max(screen.x, screen.GetRight() - size.x));
                point.y =
                    std::clamp(point.y, screen.y, std::max(screen.y, screen.GetBottom() - size.y));
                centred = centred || (std::abs(placed.x - point.x) <= kTolerance &&
                                      std::abs(placed.y - point.y) <= kTolerance);
                if (size == placed.GetSize() && ownerShift == 0) {
                    wanted = point;
                }
            }
        }
        if (!centred) {
            Fault(dialog, "not centred on its " +
                              std::string(parent != nullptr ? "owner" : "screen") + ": at " +
                              RectText(placed) + ", centred would be at " +
                              std::to_string(wanted.x) + "," + std::to_string(wanted.y));
        }
    }

    void CheckOnScreen(wxDialog& dialog) {
        const wxRect placed = dialog.GetScreenRect();
        const wxRect screen = wxDisplay(&dialog).GetClientArea();
        if (!screen.Contains(placed)) {
            Fault(dialog,
                  "off the screen: at " + RectText(placed) + " on a screen of " + RectText(screen));
        }
    }

    // A dialog under its owner or under the program's main window cannot be seen, and a
    // modal one leaves the program looking dead. A dialog owned by another window (a floating
    // pane, a second frame) may lie above that owner and still behind the main window.
    void CheckStacking(wxDialog& dialog) {
        const int place = StackingPlace(XWindowOf(dialog));
        if (place < 0) {
            return;
        }
        wxWindow* owner = OwnerOf(dialog);
        if (owner != nullptr && StackingPlace(XWindowOf(*owner)) > place) {
            Fault(dialog, "behind its owner " + Describe(*owner));
        }
        wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
        if (main != nullptr && main != owner && main != &dialog && main->IsShownOnScreen() &&
            StackingPlace(XWindowOf(*main)) > place) {
            Fault(dialog, "behind the main window " + Describe(*main));
        }
    }

    void CheckDialogSize(wxDialog& dialog) {
        wxSizer* sizer = dialog.GetSizer();
        if (sizer == nullptr) {
            return;
        }
        const wxSize needed = sizer->GetMinSize();
        const wxSize client = dialog.GetClientSize();
        if (client.x < needed.x || client.y < needed.y) {
            Fault(dialog, "smaller than its best size: client area " + std::to_string(client.x) +
                              "x" + std::to_string(client.y) + ", its controls need " +
                              std::to_string(needed.x) + "x" + std::to_string(needed.y));
        }
        // Empty room a user has to look across: more than as much again as the controls
        // take, and more than a little.
        const int extraX = client.x - needed.x;
        const int extraY = client.y - needed.y;
        if (extraX > std::max(kDialogSpareWidth, needed.x) ||
            extraY > std::max(kDialogSpareHeight, needed.y)) {
            Fault(dialog, "far larger than its contents: client area " + std::to_string(client.x) +
                              "x" + std::to_string(client.y) + ", its controls need " +
                              std::to_string(needed.x) + "x" + std::to_string(needed.y));
        }
    }

    // A frame too small for what its sizer holds cuts its controls, as a dialog would.
    void CheckFrameSize(wxWindow& frame) {
        wxSizer* sizer = frame.GetSizer();
        if (sizer == nullptr) {
            return;
        }
        const wxSize needed = sizer->GetMinSize();
        const wxSize client = frame.GetClientSize();
        if (client.x < needed.x || client.y < needed.y) {
            Fault(frame, "smaller than its best size: client area " + std::to_string(client.x) +
                             "x" + std::to_string(client.y) + ", its controls need " +
                             std::to_string(needed.x) + "x" + std::to_string(needed.y));
        }
    }

    void CheckWindow(wxWindow& top, wxWindow& window) {
        std::vector<wxWindow*> shown;
        for (wxWindow* child : window.GetChildren()) {
            if (Visible(*child)) {
                shown.push_back(child);
            }
        }
        const bool scrolls = dynamic_cast<wxScrollHelperBase*>(&window) != nullptr;
        const bool book = dynamic_cast<wxBookCtrlBase*>(&window) != nullptr;
        const wxSize client = window.GetClientSize();
        for (wxWindow* child : shown) {
            const bool bar = dynamic_cast<wxFrame*>(&window) != nullptr && IsFrameBar(*child);
            if (!scrolls && !book && !bar) {
                const wxRect rect = child->GetRect();
                if (rect.x < 0 || rect.y < 0 || rect.GetRight() >= client.x ||
                    rect.GetBottom() >= client.y) {
                    Fault(*child, "outside its parent's client area: at " + RectText(rect) +
                                      " in " + std::to_string(client.x) + "x" +
                                      std::to_string(client.y) + " of " + Describe(window));
                }
            }
            CheckControl(top, *child);
            if (!IsComposite(*child)) {
                CheckWindow(top, *child);
            }
        }
        if (!book) {
            CheckOverlaps(window, shown);
        }
        if (auto* dialog = dynamic_cast<wxDialog*>(&window)) {
            CheckStandardButtons(*dialog, *dialog);
        }
        if (window.IsTopLevel()) {
            CheckAnswerOrder(window);
        }
    }

    static void CollectButtons(wxWindow& window, std::vector<wxButton*>& buttons) {
        for (wxWindow* child : window.GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown()) {
                continue;
            }
            if (auto* button = dynamic_cast<wxButton*>(child)) {
                buttons.push_back(button);
            } else if (!IsComposite(*child)) {
                CollectButtons(*child, buttons);
            }
        }
    }

    // Buttons side by side in a row, each row read from its start: an answer must not come
    // before one that the desktop puts nearer the start.
    void CheckAnswerOrder(wxWindow& top) {
        std::vector<wxButton*> buttons;
        CollectButtons(top, buttons);
        std::vector<bool> taken(buttons.size(), false);
        for (std::size_t first = 0; first < buttons.size(); ++first) {
            if (taken[first]) {
                continue;
            }
            const wxRect band = buttons[first]->GetScreenRect();
            std::vector<wxButton*> row;
            for (std::size_t other = first; other < buttons.size(); ++other) {
                const wxRect rect = buttons[other]->GetScreenRect();
                if (!taken[other] && buttons[other]->GetParent() == buttons[first]->GetParent() &&
                    rect.y < band.GetBottom() && band.y < rect.GetBottom()) {
                    taken[other] = true;
                    row.push_back(buttons[other]);
                }
            }
            if (row.size() == 1) {
                continue;  // a column's button, read below
            }
            std::sort(row.begin(), row.end(), [](wxButton* one, wxButton* other) {
                return one->GetScreenPosition().x < other->GetScreenPosition().x;
            });
            for (std::size_t at = 1; at < row.size(); ++at) {
                const AnswerRole before = RoleOf(*row[at - 1]);
                const AnswerRole after = RoleOf(*row[at]);
                if (after < before) {
                    Fault(*row[at], "out of the desktop's order: " + std::string(RoleName(after)) +
                                        " after " + Describe(*row[at - 1]) + ", " +
                                        RoleName(before));
                }
            }
        }
        CheckColumnOrder(buttons);
        if (auto* dialog = dynamic_cast<wxDialog*>(&top)) {
            CheckDefaultAnswer(*dialog, buttons);
        }
    }

    // Buttons stacked in a column, read from its bottom, follow the order of a row read from
    // its start: Help lowest, the dismissing button above the answers that decline, those that
    // go ahead at the top. Further buttons may stand anywhere between.
    void CheckColumnOrder(const std::vector<wxButton*>& buttons) {
        std::vector<bool> taken(buttons.size(), false);
        for (std::size_t first = 0; first < buttons.size(); ++first) {
            if (taken[first]) {
                continue;
            }
            const wxRect band = buttons[first]->GetScreenRect();
            std::vector<wxButton*> column;
            for (std::size_t other = first; other < buttons.size(); ++other) {
                const wxRect rect = buttons[other]->GetScreenRect();
                if (!taken[other] && buttons[other]->GetParent() == buttons[first]->GetParent() &&
                    rect.x < band.GetRight() && band.x < rect.GetRight()) {
                    taken[other] = true;
                    if (RoleOf(*buttons[other]) != AnswerRole::further) {
                        column.push_back(buttons[other]);
                    }
                }
            }
            std::sort(column.begin(), column.end(), [](wxButton* one, wxButton* other) {
                return one->GetScreenPosition().y > other->GetScreenPosition().y;
            });
            for (std::size_t at = 1; at < column.size(); ++at) {
                const AnswerRole below = RoleOf(*column[at - 1]);
                const AnswerRole above = RoleOf(*column[at]);
                const bool sameRow =
                    column[at]->GetScreenRect().GetBottom() > column[at - 1]->GetScreenPosition().y;
                if (!sameRow && above < below) {
                    Fault(*column[at], "out of the desktop's order in its column: " +
                                           std::string(RoleName(above)) + " above " +
                                           Describe(*column[at - 1]) + ", " + RoleName(below));
                }
            }
        }
    }

    // A radio option the dialog marked as an answer that loses the user's work, selected.
    static wxRadioButton* SelectedLosingOption(wxWindow& window) {
        for (wxWindow* child : window.GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown()) {
                continue;
            }
            if (auto* option = dynamic_cast<wxRadioButton*>(child)) {
                if (option->GetValue() && IsAnswerLosingWork(*option)) {
                    return option;
                }
            } else if (wxRadioButton* inner = SelectedLosingOption(*child)) {
                return inner;
            }
        }
        return nullptr;
    }

    // Enter answers a dialog with its default button, which GTK must hold as the window's
    // default. Which answers throw the user's work away the dialog itself says, having marked
    // them as it was built (MarkAnswerLosingWork), whatever its words: where one does and
    // another (Leave, No, Cancel) keeps the work, Enter must not give it, neither through a
    // marked default button nor through OK with a marked option selected.
    void CheckDefaultAnswer(wxDialog& dialog, const std::vector<wxButton*>& buttons) {
        bool answers = false;
        for (wxButton* button : buttons) {
            const AnswerRole role = RoleOf(*button);
            answers = answers || (role != AnswerRole::further && role != AnswerRole::help);
        }
        auto* chosen = dynamic_cast<wxButton*>(dialog.GetDefaultItem());
        if (!answers) {
            return;
        }
        if (chosen == nullptr || !chosen->IsShown()) {
            Fault(dialog, "no default button: Enter answers nothing");
            return;
        }
        // The window's own default, which a button with the focus only stands in for.
        GtkWidget* top = dialog.GetHandle();
        if (chosen->GetHandle() != nullptr && top != nullptr && GTK_IS_WINDOW(top) &&
            gtk_window_get_default_widget(GTK_WINDOW(top)) != chosen->GetHandle()) {
            Fault(*chosen, "marked default, but not the window's default for GTK");
        }
        const AnswerRole role = RoleOf(*chosen);
        wxWindow* losing = nullptr;
        if (IsAnswerLosingWork(*chosen)) {
            losing = chosen;
        } else if (role == AnswerRole::accept) {
            losing = SelectedLosingOption(dialog);
        }
        const bool anotherKeeps = std::any_of(buttons.begin(), buttons.end(), [&](wxButton* b) {
            const AnswerRole other = RoleOf(*b);
            return b != chosen && other != AnswerRole::further && other != AnswerRole::help &&
                   !IsAnswerLosingWork(*b);
        });
        if (losing != nullptr && anotherKeeps) {
            Fault(*chosen,
                  "the default answer loses something where another does not: Enter gives " +
                      Describe(*losing) + ", marked as losing the user's work");
        }
    }

    void CheckOverlaps(const wxWindow& parent, const std::vector<wxWindow*>& shown) {
        const bool frame = dynamic_cast<const wxFrame*>(&parent) != nullptr;
        for (std::size_t first = 0; first < shown.size(); ++first) {
            for (std::size_t second = first + 1; second < shown.size(); ++second) {
                wxWindow& one = *shown[first];
                wxWindow& other = *shown[second];
                if (frame && (IsFrameBar(one) || IsFrameBar(other))) {
                    continue;
                }
                const wxRect a = one.GetRect();
                const wxRect b = other.GetRect();
                // A group box drawn around the controls it holds.
                if ((dynamic_cast<wxStaticBox*>(&one) != nullptr && a.Contains(b)) ||
                    (dynamic_cast<wxStaticBox*>(&other) != nullptr && b.Contains(a))) {
                    continue;
                }
                const wxRect common = a.Intersect(b);
                if (common.width > 0 && common.height > 0) {
                    Fault(one, "overlaps " + Describe(other) + ": " + RectText(a) + " and " +
                                   RectText(b));
                }
            }
        }
    }

    void CheckControl(wxWindow& top, wxWindow& control) {
        const wxSize size = control.GetSize();
        const bool labelled = dynamic_cast<wxButton*>(&control) != nullptr ||
                              dynamic_cast<wxCheckBox*>(&control) != nullptr ||
                              dynamic_cast<wxRadioButton*>(&control) != nullptr;
        auto* text = dynamic_cast<wxTextCtrl*>(&control);
        const bool field = (text != nullptr && !text->IsMultiLine()) ||
                           dynamic_cast<wxComboBox*>(&control) != nullptr ||
                           dynamic_cast<wxChoice*>(&control) != nullptr ||
                           dynamic_cast<wxSpinCtrl*>(&control) != nullptr;
        if ((labelled || field) && control.GetHandle() != nullptr) {
            // GTK's own measure, since wx's best size follows the sizes the window was given;
            // but a text field's is wx's, which makes fields lower than GTK would.
            GtkRequisition minimum;
            GtkRequisition natural;
            gtk_widget_get_preferred_size(control.GetHandle(), &minimum, &natural);
            const int best = text != nullptr ? FreshFieldHeight(*text) : natural.height;
            if (size.y < best) {
                Fault(control, "lower than its best height: " + std::to_string(size.y) + " < " +
                                   std::to_string(best));
            }
            // A one-line field stretched to a taller neighbour's height (a Browse button's)
            // stands out from the fields above and below it.
            if (text != nullptr && size.y > best + kFieldStretchTolerance) {
                Fault(control, "taller than its best height: " + std::to_string(size.y) + " > " +
                                   std::to_string(best));
            }
            if (labelled && size.x < minimum.width) {
                Fault(control, "label cut: " + std::to_string(size.x) + " wide, needs " +
                                   std::to_string(minimum.width));
            }
        }
        if (auto* button = dynamic_cast<wxButton*>(&control)) {
            const wxString label = button->GetLabelText();
            if (label.StartsWith("Browse") && label != "Browse...") {
                Fault(control, "spells \"Browse...\" otherwise");
            }
        }
        if (auto* label = dynamic_cast<wxStaticText*>(&control)) {
            CheckStaticText(*label);
        }
        if (auto* list = dynamic_cast<wxListCtrl*>(&control);
            list != nullptr && list->InReportView()) {
            CheckColumns(*list);
        }
        if (auto* bar = dynamic_cast<wxStatusBar*>(&control)) {
            CheckStatusFields(*bar);
        }
        if (auto* box = dynamic_cast<wxStaticBox*>(&control)) {
            CheckBoxCaption(*box);
        }
        if (auto* book = dynamic_cast<wxNotebook*>(&control)) {
            CheckTabs(*book);
        }
        if (text != nullptr && !text->IsMultiLine()) {
            CheckFieldValue(control,
                            GTK_IS_ENTRY(control.GetHandle()) ? control.GetHandle() : nullptr,
                            text->GetValue());
        } else if (auto* spin = dynamic_cast<wxSpinCtrl*>(&control)) {
            GtkWidget* entry = control.GetHandle();
            CheckFieldValue(control, entry != nullptr && GTK_IS_ENTRY(entry) ? entry : nullptr,
                            wxString::Format("%d", spin->GetValue()));
        } else if (dynamic_cast<wxDatePickerCtrlBase*>(&control) != nullptr) {
            // The picker shows its date in a field of its own.
            if (wxTextCtrl* shown = InnerField(control)) {
                GtkWidget* entry = shown->GetHandle();
                CheckFieldValue(control, entry != nullptr && GTK_IS_ENTRY(entry) ? entry : nullptr,
                                shown->GetValue());
            }
        } else if (auto* combo = dynamic_cast<wxComboCtrlBase*>(&control);
                   combo != nullptr && combo->GetTextCtrl() != nullptr) {
            GtkWidget* entry = combo->GetTextCtrl()->GetHandle();
            CheckFieldValue(control, entry != nullptr && GTK_IS_ENTRY(entry) ? entry : nullptr,
                            combo->GetValue());
        } else if (auto* choice = dynamic_cast<wxChoice*>(&control);
                   choice != nullptr && dynamic_cast<wxComboBox*>(&control) == nullptr) {
            CheckChoiceValue(*choice);
        } else if (auto* comboBox = dynamic_cast<wxComboBox*>(&control)) {
            GtkWidget* entry = GTK_IS_BIN(control.GetHandle())
                                   ? gtk_bin_get_child(GTK_BIN(control.GetHandle()))
                                   : nullptr;
            CheckFieldValue(control, entry != nullptr && GTK_IS_ENTRY(entry) ? entry : nullptr,
                            comboBox->GetValue());
        }
        (void)top;
    }

    // A field's value shown whole: a value wider than the field hides its end from a user who
    // only looks.
    void CheckFieldValue(wxWindow& field, GtkWidget* entry, const wxString& value) {
        if (entry == nullptr || value.empty() || !gtk_widget_get_mapped(entry)) {
            return;
        }
        GdkRectangle area{};
        gtk_entry_get_text_area(GTK_ENTRY(entry), &area);
        PangoLayout* layout = gtk_entry_get_layout(GTK_ENTRY(entry));
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        if (gtk_widget_get_allocated_width(entry) > 0 && width > area.width) {
            Fault(field, "narrower than its value \"" + value.utf8_string().substr(0, 60) +
                             "\": " + std::to_string(area.width) + " for " + std::to_string(width));
        }
    }

    static wxTextCtrl* InnerField(wxWindow& window) {
        for (wxWindow* child : window.GetChildren()) {
            if (auto* text = dynamic_cast<wxTextCtrl*>(child)) {
                return text;
            }
            if (wxTextCtrl* inner = InnerField(*child)) {
                return inner;
            }
        }
        return nullptr;
    }

    // A drop-down's chosen text shown whole in the room GTK gives the drop-down's text.
    void CheckChoiceValue(wxChoice& choice) {
        GtkWidget* widget = choice.GetHandle();
        if (widget == nullptr || !GTK_IS_BIN(widget) || choice.GetSelection() == wxNOT_FOUND ||
            !gtk_widget_get_mapped(widget)) {
            return;
        }
        GtkWidget* shown = gtk_bin_get_child(GTK_BIN(widget));
        if (shown == nullptr || !gtk_widget_get_mapped(shown)) {
            return;
        }
        // The text's cell keeps a small padding on either side.
        const wxString value = choice.GetStringSelection();
        const int needed = TextWidthIn(choice, value) + 2 * kChoiceCellPadding;
        const int room = gtk_widget_get_allocated_width(shown);
        if (room < needed) {
            Fault(choice, "narrower than its value \"" + value.utf8_string().substr(0, 60) +
                              "\": " + std::to_string(room) + " for " + std::to_string(needed));
        }
    }

    void CheckStatusFields(wxStatusBar& bar) {
        for (int field = 0; field < bar.GetFieldsCount(); ++field) {
            const wxString text = bar.GetStatusText(field);
            wxRect rect;
            if (text.empty() || !bar.GetFieldRect(field, rect)) {
                continue;
            }
            // The bar draws a field's text inside a small margin on either side.
            const int needed = TextWidthIn(bar, text) + kStatusFieldMargin;
            if (rect.width < needed) {
                Fault(bar, "field " + std::to_string(field) + " cuts \"" + text.utf8_string() +
                               "\": " + std::to_string(rect.width) + " wide, needs " +
                               std::to_string(needed));
            }
        }
    }

    void CheckBoxCaption(wxStaticBox& box) {
        if (box.GetLabelText().empty() || !GTK_IS_FRAME(box.GetHandle())) {
            return;
        }
        GtkWidget* caption = gtk_frame_get_label_widget(GTK_FRAME(box.GetHandle()));
        if (caption == nullptr || !gtk_widget_get_mapped(caption)) {
            return;
        }
        GtkAllocation at{};
        gtk_widget_get_allocation(caption, &at);
        GtkAllocation boxAt{};
        gtk_widget_get_allocation(box.GetHandle(), &boxAt);
        const int shortfall = ShortfallOf(caption);
        if (shortfall > 0 || at.x + at.width > boxAt.x + boxAt.width) {
            Fault(box, "caption cut: " + std::to_string(at.width) + " wide in a box of " +
                           std::to_string(boxAt.width) + ", needs " +
                           std::to_string(at.width + std::max(0, shortfall)));
        }
    }

    void CheckTabs(wxNotebook& book) {
        GtkWidget* widget = book.GetHandle();
        if (widget == nullptr || !GTK_IS_NOTEBOOK(widget)) {
            return;
        }
        GtkNotebook* notebook = GTK_NOTEBOOK(widget);
        for (int page = 0; page < gtk_notebook_get_n_pages(notebook); ++page) {
            GtkWidget* tab =
                gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, page));
            if (tab == nullptr) {
                continue;
            }
            const std::string name =
                page < static_cast<int>(book.GetPageCount())
                    ? book.GetPageText(static_cast<std::size_t>(page)).utf8_string()
                    : std::to_string(page);
            if (!gtk_widget_get_child_visible(tab) || !gtk_widget_get_mapped(tab)) {
                Fault(book, "tab \"" + name + "\" not shown: the tabs do not fit");
            } else if (const int shortfall = ShortfallOf(tab); shortfall > 0) {
                Fault(book, "tab \"" + name + "\" cut: " + std::to_string(shortfall) + " px short");
            }
        }
    }

    void CheckStaticText(wxStaticText& label) {
        // An ellipsised text is one the window means to shorten, with its whole text at hand.
        if (label.HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END)) {
            return;
        }
        const wxString text = label.GetLabelText();
        if (text.empty()) {
            return;
        }
        int height = 0;
        const int width = TextWidthIn(label, text, &height);
        const wxSize size = label.GetSize();
        if (width > size.x + 1 || height > size.y + 1) {
            Fault(label, "text cut: " + std::to_string(width) + "x" + std::to_string(height) +
                             " in " + std::to_string(size.x) + "x" + std::to_string(size.y));
        }
    }

    // Every cell whole in its column, with the picture the first column draws before its
    // text, and every heading whole in the header's own font.
    void CheckColumns(wxListCtrl& list) {
        wxWindow* rows = list.GetTargetWindow() != nullptr ? list.GetTargetWindow() : &list;
        wxWindow* header = nullptr;
        for (wxWindow* child : list.GetChildren()) {
            if (child != rows && child->IsShown()) {
                header = child;
            }
        }
        int pictureWidth = 0;
        if (wxImageList* pictures = list.GetImageList(wxIMAGE_LIST_SMALL); pictures != nullptr) {
            int height = 0;
            pictures->GetSize(0, pictureWidth, height);
        }
        // A list of thousands of rows is read by its first ones.
        const long shownRows = std::min<long>(list.GetItemCount(), 500);
        for (int column = 0; column < list.GetColumnCount(); ++column) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
            list.GetColumn(column, item);
            const wxString heading = item.GetText();
            const int width = list.GetColumnWidth(column);
            if (width <= 0) {
                continue;  // a column the window hides
            }
            int needed =
                TextWidthIn(header != nullptr ? *header : list, heading) + kListHeaderMargin;
            if (item.GetImage() >= 0) {
                needed += 16 + 2;
            }
            if (!heading.empty() && width < needed) {
                Fault(list, "column \"" + heading.utf8_string() + "\" cuts its header: " +
                                std::to_string(width) + " wide, needs " + std::to_string(needed));
            }
            for (long row = 0; row < shownRows; ++row) {
                const wxString cell = list.GetItemText(row, column);
                if (cell.empty()) {
                    continue;
                }
                int cellNeeded = TextWidthIn(*rows, cell) + kListCellMargin;
                if (column == 0 && pictureWidth > 0) {
                    wxListItem first;
                    first.SetId(row);
                    first.SetMask(wxLIST_MASK_IMAGE);
                    if (list.GetItem(first) && first.GetImage() >= 0) {
                        cellNeeded += pictureWidth + kListPictureMargin;
                    }
                }
                if (width < cellNeeded) {
                    Fault(list, "column \"" + heading.utf8_string() + "\" cuts \"" +
                                    cell.utf8_string() + "\": " + std::to_string(width) +
                                    " wide, needs " + std::to_string(cellNeeded));
                    break;
                }
            }
        }
    }

    // The dialog's own answer buttons, wherever they lie below it.
    void CheckStandardButtons(wxDialog& dialog, wxWindow& window) {
        for (wxWindow* child : window.GetChildren()) {
            if (child->IsTopLevel()) {
                continue;
            }
            if (auto* button = dynamic_cast<wxButton*>(child);
                button != nullptr && button->IsShown()) {
                switch (button->GetId()) {
                    case wxID_OK:
                    case wxID_CANCEL:
                    case wxID_YES:
                    case wxID_NO:
                    case wxID_APPLY:
                    case wxID_CLOSE:
                    case wxID_SAVE:
                    case wxID_HELP:
                        if (dynamic_cast<wxStdDialogButtonSizer*>(button->GetContainingSizer()) ==
                            nullptr) {
                            Fault(*button, "not placed by the standard dialog button sizer");
                        }
                        break;
                    default:
                        break;
                }
            }
            if (!IsComposite(*child)) {
                CheckStandardButtons(dialog, *child);
            }
        }
    }
};

// A message box's parts as GTK laid them out.
struct BoxParts {
    std::vector<GtkWidget*> labels;
    std::vector<GtkWidget*> buttons;
};

void CollectBoxParts(GtkWidget* widget, BoxParts& parts) {
    if (!gtk_widget_get_mapped(widget)) {
        return;
    }
    if (GTK_IS_BUTTON(widget)) {
        parts.buttons.push_back(widget);
        return;
    }
    if (GTK_IS_LABEL(widget)) {
        parts.labels.push_back(widget);
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child != nullptr; child = child->next) {
            CollectBoxParts(static_cast<GtkWidget*>(child->data), parts);
        }
        g_list_free(children);
    }
}

// The answer a button of a GTK dialog gives, as the ids of wx's buttons name answers.
int AnswerIdOf(GtkDialog* dialog, GtkWidget* button) {
    switch (gtk_dialog_get_response_for_widget(dialog, button)) {
        case GTK_RESPONSE_YES:
            return wxID_YES;
        case GTK_RESPONSE_NO:
            return wxID_NO;
        case GTK_RESPONSE_OK:
        case GTK_RESPONSE_ACCEPT:
            return wxID_OK;
        case GTK_RESPONSE_CANCEL:
        case GTK_RESPONSE_REJECT:
            return wxID_CANCEL;
        case GTK_RESPONSE_CLOSE:
            return wxID_CLOSE;
        case GTK_RESPONSE_APPLY:
            return wxID_APPLY;
        case GTK_RESPONSE_HELP:
            return wxID_HELP;
        default:
            return wxID_ANY;
    }
}

// A button's label as a user reads it: GTK marks a mnemonic with '_'.
std::string ButtonText(GtkWidget* button) {
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    std::string text = label != nullptr ? label : "";
    text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
    return text;
}

std::string LabelText(GtkWidget* label) {
    const char* text = gtk_label_get_text(GTK_LABEL(label));
    return text != nullptr ? text : "";
}

}  // namespace

std::vector<std::string> FindMessageBoxFaults(GtkWidget* box) {
    std::vector<std::string> faults;
    if (box == nullptr || !GTK_IS_DIALOG(box) || !gtk_widget_get_mapped(box)) {
        faults.push_back("the box is not shown");
        return faults;
    }
    BoxParts parts;
    CollectBoxParts(box, parts);
    std::string texts;
    for (GtkWidget* label : parts.labels) {
        const std::string text = LabelText(label);
        if (text.empty()) {
            continue;
        }
        texts += wxString::FromUTF8(text).Lower().utf8_string() + "\n";
        // A wrapping text needs its height for the width it was given, any other its width.
        const int width = gtk_widget_get_allocated_width(label);
        const int height = gtk_widget_get_allocated_height(label);
        int minimum = 0;
        int natural = 0;
        gtk_widget_get_preferred_height_for_width(label, width, &minimum, &natural);
        const bool wraps = gtk_label_get_line_wrap(GTK_LABEL(label)) != 0;
        if (pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))) != 0 ||
            (wraps ? natural > height : ShortfallOf(label) > 0)) {
            faults.push_back("label \"" + text.substr(0, 60) + "\": text cut in " +
                             std::to_string(width) + "x" + std::to_string(height));
        }
    }
    std::vector<std::pair<int, GtkWidget*>> row;
    bool answers = false;
    bool declines = false;
    for (GtkWidget* button : parts.buttons) {
        const std::string text = ButtonText(button);
        GtkAllocation at{};
        gtk_widget_get_allocation(button, &at);
        row.emplace_back(at.x, button);
        if (ShortfallOf(button) > 0) {
            faults.push_back("button \"" + text + "\": label cut, " + std::to_string(at.width) +
                             " wide");
        }
        int minimum = 0;
        int natural = 0;
        gtk_widget_get_preferred_height(button, &minimum, &natural);
        if (at.height < minimum) {
            faults.push_back("button \"" + text + "\": lower than its least height: " +
                             std::to_string(at.height) + " < " + std::to_string(minimum));
        }
        const AnswerRole role =
            RoleOfAnswer(wxString::FromUTF8(text), AnswerIdOf(GTK_DIALOG(box), button));
        answers = answers || (role != AnswerRole::further && role != AnswerRole::help);
        declines = declines || role == AnswerRole::decline;
    }
    std::sort(row.begin(), row.end());
    for (std::size_t at = 1; at < row.size(); ++at) {
        const AnswerRole before = RoleOfAnswer(wxString::FromUTF8(ButtonText(row[at - 1].second)),
                                               AnswerIdOf(GTK_DIALOG(box), row[at - 1].second));
        const AnswerRole after = RoleOfAnswer(wxString::FromUTF8(ButtonText(row[at].second)),
                                              AnswerIdOf(GTK_DIALOG(box), row[at].second));
        if (after < before) {
            faults.push_back("button \"" + ButtonText(row[at].second) +
                             "\": out of the desktop's order: " + RoleName(after) + " after \"" +
                             ButtonText(row[at - 1].second) + "\", " + RoleName(before));
        }
    }
    if (!answers) {
        return faults;
    }
    GtkWidget* chosen = gtk_window_get_default_widget(GTK_WINDOW(box));
    if (chosen == nullptr || !gtk_widget_get_mapped(chosen) || !GTK_IS_BUTTON(chosen)) {
        faults.push_back("no default answer: Enter answers nothing");
        return faults;
    }
    const AnswerRole role =
        RoleOfAnswer(wxString::FromUTF8(ButtonText(chosen)), AnswerIdOf(GTK_DIALOG(box), chosen));
    bool replaces = false;
    for (GtkWidget* button : parts.buttons) {
        replaces = replaces || wxString::FromUTF8(ButtonText(button)).Lower().StartsWith("replace");
    }
    if (declines && role != AnswerRole::decline && role != AnswerRole::dismiss &&
        (replaces || SpeaksOfALoss(texts))) {
        faults.push_back("button \"" + ButtonText(chosen) +
                         "\": the default answer loses something where another does not: Enter "
                         "gives " +
                         RoleName(role));
    }
    return faults;
}

std::vector<std::string> FindLayoutFaults(wxWindow& window, LayoutMoment moment) {
    CLayoutChecker checker;
    checker.CheckTopLevel(window, moment);
    return checker.faults;
}

}  // namespace qst::test
