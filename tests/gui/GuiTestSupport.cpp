#include "tests/gui/GuiTestSupport.h"

#include <wx/listctrl.h>
#include <wx/stattext.h>

// Before X11, whose macros (None, Bool) break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/window.h>

#include <set>
#include <thread>

namespace qst::test {

void RunEventsFor(std::chrono::milliseconds time) {
    RunEventsUntil([] { return false; }, time);
}

bool RunEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    do {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
            loop->YieldFor(wxEVT_CATEGORY_ALL);
        } else {
            wxGUIEventLoop own;
            wxEventLoopActivator active(&own);
            while (own.Pending()) {
                own.Dispatch();
            }
            wxTheApp->ProcessPendingEvents();
            own.ProcessIdle();
        }
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return condition();
}

CModalAnswerer::CModalAnswerer(std::function<int(wxDialog&)> answer) : m_answer(std::move(answer)) {
    Register();
}

CModalAnswerer::~CModalAnswerer() {
    Unregister();
}

int CModalAnswerer::Enter(wxDialog* dialog) {
    titles.push_back(dialog->GetTitle().utf8_string());
    return m_answer(*dialog);
}

bool SaveWindowPicture(wxWindow* window, const std::string& path) {
    GtkWidget* widget = window->GetHandle();
    if (widget == nullptr) {
        return false;
    }
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width <= 1 || height <= 1) {
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    // An opaque ground, so parts the widget leaves undrawn are not read as transparent.
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    gtk_widget_draw(widget, cairo);
    cairo_destroy(cairo);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

PictureFacts ReadPictureFacts(const std::string& path) {
    PictureFacts facts;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return facts;
    }
    facts.width = cairo_image_surface_get_width(surface);
    facts.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < facts.height && colours.size() < 64; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < facts.width; ++x) {
            colours.insert(row[x]);
        }
    }
    facts.distinctColours = static_cast<int>(colours.size());
    cairo_surface_destroy(surface);
    return facts;
}

namespace {

// One connection of our own, apart from the toolkit's.
Display* OwnDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

std::string TitleOf(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

long PidOf(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (count == 1 && format == 32) {
            pid = *reinterpret_cast<long*>(data);
        }
        XFree(data);
    }
    return pid;
}

void Collect(Display* display, Window window, const std::string& title, long pid,
             std::vector<unsigned long>& found) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return;
    }
    for (unsigned int index = 0; index < count; ++index) {
        if (TitleOf(display, children[index]) == title && PidOf(display, children[index]) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[index], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found.push_back(children[index]);
            }
        }
        Collect(display, children[index], title, pid, found);
    }
    if (children != nullptr) {
        XFree(children);
    }
}

}  // namespace

std::vector<unsigned long> FindWindowsByTitle(const std::string& title, long pid) {
    std::vector<unsigned long> found;
    Display* display = OwnDisplay();
    if (display != nullptr) {
        Collect(display, DefaultRootWindow(display), title, pid, found);
    }
    return found;
}

bool RequestWindowClose(unsigned long window) {
    Display* display = OwnDisplay();
    if (display == nullptr) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

bool GetWindowSize(unsigned long window, int& width, int& height) {
    Display* display = OwnDisplay();
    XWindowAttributes attributes;
    if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool GetWindowScreenRect(unsigned long window, int& x, int& y, int& width, int& height) {
    Display* display = OwnDisplay();
    XWindowAttributes attributes;
    if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    Window child = 0;
    if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) ==
        0) {
        return false;
    }
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool PopupMenuShown() {
    Display* display = OwnDisplay();
    if (display == nullptr) {
        return false;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return false;
    }
    const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom popupMenu = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    bool shown = false;
    for (unsigned int index = 0; index < count && !shown; ++index) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[index], &attributes) == 0 ||
            attributes.map_state != IsViewable || !attributes.override_redirect) {
            continue;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[index], typeAtom, 0, 1, False, XA_ATOM, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr) {
            shown = items == 1 && *reinterpret_cast<Atom*>(data) == popupMenu;
            XFree(data);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return shown;
}

void ExpectWindowPicture(wxWindow* window, const std::string& path, const std::string& name) {
    ASSERT_TRUE(SaveWindowPicture(window, path)) << name;
    const PictureFacts facts = ReadPictureFacts(path);
    EXPECT_GE(facts.width, 40) << name;
    EXPECT_GE(facts.height, 30) << name;
    EXPECT_LE(facts.width, 4000) << name;
    EXPECT_LE(facts.height, 4000) << name;
    EXPECT_GE(facts.distinctColours, 3) << name << " looks blank";
}

std::vector<std::string> ListColumnTexts(const wxListCtrl& list, int column) {
    std::vector<std::string> texts;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        texts.push_back(list.GetItemText(row, column).utf8_string());
    }
    return texts;
}

void PressButton(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

std::string StaticTextsOf(wxWindow& window, const std::string& separator) {
    std::string texts;
    for (wxWindow* child : window.GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            texts += label->GetLabel().utf8_string() + separator;
        }
        texts += StaticTextsOf(*child, separator);
    }
    return texts;
}

}  // namespace qst::test
