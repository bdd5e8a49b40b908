#pragma once

// Keys pressed as a user presses them: through the X server into the window the window
// manager made active, each waited for until the toolkit has handled its release, never for
// a fixed time. For the tests that run on a display of their own.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <set>
#include <string>
#include <utility>

#include "tests/gui/GuiTestSupport.h"

namespace qst::test {

// Key releases as the toolkit hands them to its widgets, whichever window of the process
// gets them: a pop-up holds the keyboard while it shows, and wx never sees its keys. GTK
// hands one key to the window and on to the focused widget and its parents, so a release
// counts once by its time and key.
class CKeyReleaseCounter {
public:
    CKeyReleaseCounter()
        : m_signal(g_signal_lookup("key-release-event", GTK_TYPE_WIDGET)),
          m_hook(g_signal_add_emission_hook(m_signal, 0, &Seen, this, nullptr)) {}
    ~CKeyReleaseCounter() { g_signal_remove_emission_hook(m_signal, m_hook); }
    CKeyReleaseCounter(const CKeyReleaseCounter&) = delete;
    CKeyReleaseCounter& operator=(const CKeyReleaseCounter&) = delete;

    int Releases() const { return static_cast<int>(m_seen.size()); }

private:
    static gboolean Seen(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
        if (count >= 2) {
            const auto* event = static_cast<const GdkEventKey*>(g_value_get_boxed(&values[1]));
            if (event != nullptr) {
                static_cast<CKeyReleaseCounter*>(self)->m_seen.insert({event->time, event->keyval});
            }
        }
        return TRUE;
    }

    guint m_signal;
    gulong m_hook;
    std::set<std::pair<guint32, guint>> m_seen;
};

// Presses the key (with its modifiers) into the active window and waits until the toolkit
// handled every release, then lets what they started run.
inline void PressKey(const CKeyReleaseCounter& keys, int key, int modifiers = wxMOD_NONE) {
    int count = 1;
    for (const int modifier : {wxMOD_SHIFT, wxMOD_CONTROL, wxMOD_ALT}) {
        count += (modifiers & modifier) != 0 ? 1 : 0;
    }
    const int before = keys.Releases();
    wxUIActionSimulator simulator;
    simulator.Char(key, modifiers);
    EXPECT_TRUE(RunEventsUntil([&] { return keys.Releases() >= before + count; }))
        << "the key " << key << " never arrived";
    RunPendingEvents();
}

// Waits until the keyboard focus is on the control; whether it came.
inline bool FocusComesTo(const wxWindow* control) {
    return RunEventsUntil([control] { return wxWindow::FindFocus() == control; });
}

// Replaces the text of the focused field by typing (ASCII only): its text selected with
// Ctrl+A, then the characters; waits until the field holds them.
inline void TypeIntoField(const CKeyReleaseCounter& keys, wxTextEntry& field,
                          const std::string& text) {
    PressKey(keys, 'a', wxMOD_CONTROL);
    wxUIActionSimulator simulator;
    simulator.Text(text.c_str());
    EXPECT_TRUE(RunEventsUntil([&] { return field.GetValue().utf8_string() == text; }))
        << "typed \"" << text << "\", the field holds \"" << field.GetValue().utf8_string()
        << "\"";
    RunPendingEvents();
}

}  // namespace qst::test
