#include "client/foundation/ui/DropDownKeys.h"

#include <gtk/gtk.h>
#include <wx/combobox.h>

namespace qst {
namespace {

constexpr char kTabPassesMark[] = "qst-tab-passes";

gboolean OnListEvent(GtkWidget*, GdkEvent* any, gpointer data) {
    if (any->type != GDK_KEY_PRESS) {
        return FALSE;
    }
    const GdkEventKey* event = &any->key;
    const bool backward = event->keyval == GDK_KEY_ISO_Left_Tab;
    if (!backward && event->keyval != GDK_KEY_Tab && event->keyval != GDK_KEY_KP_Tab) {
        return FALSE;
    }
    auto* box = static_cast<wxComboBox*>(data);
    gtk_combo_box_popdown(GTK_COMBO_BOX(box->GetHandle()));
    // Once the list has handed the keyboard back to the box.
    const int direction = backward || (event->state & GDK_SHIFT_MASK) != 0
                              ? wxNavigationKeyEvent::IsBackward
                              : wxNavigationKeyEvent::IsForward;
    box->CallAfter([box, direction] { box->Navigate(direction); });
    return TRUE;
}

void OnListShownOrHidden(GObject* combo, GParamSpec*, gpointer data) {
    gboolean shown = FALSE;
    g_object_get(combo, "popup-shown", &shown, nullptr);
    GtkWidget* widget = GTK_WIDGET(combo);
    if (shown) {
        // GTK may make the list again when the theme changes: each list is taken once.
        for (GList* menus = gtk_menu_get_for_attach_widget(widget); menus != nullptr;
             menus = menus->next) {
            auto* menu = static_cast<GObject*>(menus->data);
            if (g_object_get_data(menu, kTabPassesMark) == nullptr) {
                g_object_set_data(menu, kTabPassesMark, data);
                // The combo box's own key handler takes every key, so this one goes first.
                g_signal_connect(menu, "event", G_CALLBACK(OnListEvent), data);
            }
        }
        return;
    }
    // Closed by Escape, Enter, a click or Tab (which then moves on from here).
    GtkWidget* text = gtk_bin_get_child(GTK_BIN(widget));
    if (text != nullptr && gtk_widget_get_mapped(text)) {
        gtk_widget_grab_focus(text);
    }
}

void KeepArrowOutOfFocus(GtkWidget* widget, gpointer) {
    if (GTK_IS_TOGGLE_BUTTON(widget)) {
        gtk_widget_set_can_focus(widget, FALSE);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), &KeepArrowOutOfFocus, nullptr);
    }
}

}  // namespace

void KeepDialogKeysWithDropDown(wxComboBox& box) {
    if (!GTK_IS_COMBO_BOX(box.GetHandle())) {
        return;
    }
    GtkWidget* combo = box.GetHandle();
    g_signal_connect(combo, "notify::popup-shown", G_CALLBACK(OnListShownOrHidden), &box);
    // Tab goes from the text to the next control, not to the arrow (Alt+Down opens the list
    // from the text), and a click on the arrow leaves the keyboard where it was.
    gtk_container_forall(GTK_CONTAINER(combo), &KeepArrowOutOfFocus, nullptr);
    // Enter in the text presses the dialog's default button.
    if (GtkWidget* text = gtk_bin_get_child(GTK_BIN(combo)); GTK_IS_ENTRY(text)) {
        gtk_entry_set_activates_default(GTK_ENTRY(text), TRUE);
    }
}

}  // namespace qst
