/*
 * A host program as the author of a GTK application writes one, from the README's host
 * section and the installed headers alone: it loads QSTVSCC.so or QSTMXSCC.so from an
 * installed tree by path, shows a window of its own, runs gtk_main() with timers of its own
 * and calls the library from inside that loop, one call per turn of the loop, as menu
 * commands would. A second thread plays the user at the X display and answers the
 * library's real dialogs by keys.
 *
 * It checks that the host's loop runs through every call (its own timer keeps ticking while
 * the library's dialogs are up) and that gtk_main() returns only when the host's own timer
 * ends it; that the library finds Seamwright and the explorer in <prefix>/bin and that a
 * comparison shows both files whatever the host calls next; that Enter in a date field
 * confirms its dialog; that each line of a connect shows once in the web plug-in's status
 * window; and that the library's windows without an owner of their own stand over the host's
 * window, transient for it, and open in front of the maximised Seamwright the user works in.
 *
 *   GtkHost scc|web PREFIX WORK_FOLDER [SCENARIO [SERVER]]
 *
 * SCENARIO is one of the table kScenarios (default "dialogs", the run above); the others
 * try what hosts do besides: end their loop while a dialog of the library is up ("quit"),
 * give a context up from a timer while a call on it runs ("free"), ignore SIGCHLD or reap
 * every child themselves during a merge ("merge-ignore", "merge-reap"), load the library by
 * a relative path and then change folder ("relative"). SERVER (host:port) lets a scenario
 * open the project silently with the login remembered for that server.
 *
 * The dialogs open filled in from the settings the caller stored (the server, the user, the
 * site); the user types what is secret. The work folder holds a.txt, writable and different
 * from the server's. Exits 0 when every check held; otherwise each failure is a line on
 * standard error and the exit code is 1.
 */

#define _GNU_SOURCE

#include <QSTMXSCC/ScsApi.h>
#include <QSTVSCC/SccApi.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Bounds of the waits, in seconds. A loaded machine is slow; a hung one fails. */
enum { kWindowWait = 60, kWholeRun = 400 };

static const char* g_prefix;
static const char* g_server;
static char g_work[PATH_MAX];
static char g_file[PATH_MAX];
static void* g_library;
static int g_failures;
static pthread_mutex_t g_failureLock = PTHREAD_MUTEX_INITIALIZER;

static void Fail(const char* format, ...) {
    va_list arguments;
    pthread_mutex_lock(&g_failureLock);
    fprintf(stderr, "FAILED: ");
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fprintf(stderr, "\n");
    ++g_failures;
    pthread_mutex_unlock(&g_failureLock);
}

static void* Export(const char* name) {
    void* symbol = dlsym(g_library, name);
    if (symbol == NULL) {
        Fail("%s is not exported", name);
        exit(1);
    }
    return symbol;
}

/* The export of that name, of the type the installed header declares. */
#define EXPORT(name) ((__typeof__(&name))(uintptr_t)Export(#name))

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* ---- The host's own window and loop ------------------------------------------------------- */

static GtkWidget* g_window;
static Window g_hostXid;
/* Turns of the host's own 20 ms timer; the user's thread reads it. */
static atomic_int g_ticks;
static int g_endedByOwnTimer;
static int g_step;
static gboolean (*g_scenario)(int step);
/* What the scenario does at each tick of the host's timer, when anything. */
static void (*g_onTick)(void);
/* The user asks the host to end its loop while a dialog is up; the host's timer does. */
static atomic_int g_quitAsked;
static atomic_int g_quitMade;
static int g_quitStep = -1;
/* The answer during whose window the host ends its loop, before the keys; -1: none. */
static int g_quitAtAnswer = -1;

static gboolean Tick(gpointer unused) {
    (void)unused;
    ++g_ticks;
    if (atomic_load(&g_quitAsked) && !atomic_load(&g_quitMade)) {
        g_quitStep = g_step - 1;
        gtk_main_quit();
        atomic_store(&g_quitMade, 1);
    }
    if (g_onTick != NULL) {
        g_onTick();
    }
    return G_SOURCE_CONTINUE;
}

static gboolean EndByOwnTimer(gpointer unused) {
    (void)unused;
    g_endedByOwnTimer = 1;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

static void EndChildren(void);

/* Whatever loop the host's call waits in, the run ends here. */
static gboolean OutOfTime(gpointer unused) {
    (void)unused;
    Fail("the run did not end within %d seconds (step %d)", kWholeRun, g_step);
    EndChildren();
    _exit(1);
}

/* Set by a step whose next call must wait until the user has done something first (brought
 * another program's window to the front); the user's thread clears it. */
static atomic_int g_holdSteps;

/* One call of the scenario per turn of the host's loop; when the scenario is done, the
 * host's own timer ends the loop a little later. */
static gboolean NextStep(gpointer unused) {
    (void)unused;
    if (atomic_load(&g_holdSteps)) {
        g_timeout_add(20, NextStep, NULL);
        return G_SOURCE_REMOVE;
    }
    if (g_scenario(g_step++)) {
        g_idle_add(NextStep, NULL);
    } else {
        g_timeout_add(300, EndByOwnTimer, NULL);
    }
    return G_SOURCE_REMOVE;
}

/* ---- The user at the display ---------------------------------------------------------------- */

enum AnswerKind {
    kKeys,    /* a dialog of this process: keys typed into it */
    kProgram, /* a window of a program started from <prefix>/bin: seen, then ended */
    kSeen,    /* a modeless window of this process: seen, and left open */
    kWorkIn,  /* a program's window as kProgram: the user works in it, maximised, before the
               * host calls again; every dialog then must open in front of it, until a kProgram
               * answer for the program ends it */
    kAnswerEnd
};

struct Key {
    KeySym modifier; /* NoSymbol for none */
    KeySym key;
};

struct Answer {
    enum AnswerKind kind;
    const char* title;    /* exact title; for a program, its window's title (NULL: any) */
    const char* program;  /* for a program: the file in <prefix>/bin */
    struct Key before[2]; /* pressed first; {0, 0} ends the list */
    const char* text;     /* typed next (lower-case letters, digits and '-') */
    struct Key keys[2];   /* pressed last */
    int overHost;         /* check that the window stands over the host's, transient for it */
};

/* The program window the user works in (kWorkIn), in front of the host's; 0 for none. */
static Window g_frontProgram;

static const struct Answer* g_answers;
static pthread_t g_user;

static int TitleIs(Display* display, Window window, const char* title) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = NULL;
    int same = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(display, "UTF8_STRING", False), &type, &format,
                           &count, &after, &data) == Success &&
        data != NULL) {
        same = title == NULL || (strlen(title) == count && memcmp(data, title, count) == 0);
        XFree(data);
    }
    return same;
}

static long PidOf(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = NULL;
    long pid = -1;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != NULL) {
        if (count == 1 && format == 32) {
            pid = *(long*)(void*)data;
        }
        XFree(data);
    }
    return pid;
}

/* Whether the process runs the program file of that name in <prefix>/bin. */
static int RunsInstalled(long pid, const char* program) {
    char link[64];
    char target[PATH_MAX];
    char wanted[PATH_MAX];
    snprintf(link, sizeof link, "/proc/%ld/exe", pid);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return 0;
    }
    target[length] = '\0';
    snprintf(wanted, sizeof wanted, "%s/bin/%s", g_prefix, program);
    return strcmp(target, wanted) == 0;
}

/* A viewable top-level window with the title: of this process, or of a process that runs
 * the installed program. 0 when there is none. */
static Window FindWindow(Display* display, Window parent, const struct Answer* answer, long* pid) {
    Window root = 0;
    Window up = 0;
    Window* children = NULL;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
        return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        const long owner = PidOf(display, children[i]);
        const int program = answer->kind == kProgram || answer->kind == kWorkIn;
        const int ours =
            !program ? owner == (long)getpid() : owner > 0 && RunsInstalled(owner, answer->program);
        if (ours && TitleIs(display, children[i], answer->title) &&
            XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            found = children[i];
            *pid = owner;
        } else {
            found = FindWindow(display, children[i], answer, pid);
        }
    }
    if (children != NULL) {
        XFree(children);
    }
    return found;
}

static Window WaitForWindow(Display* display, const struct Answer* answer, long* pid) {
    const double end = Now() + kWindowWait;
    while (Now() < end) {
        const Window window = FindWindow(display, DefaultRootWindow(display), answer, pid);
        if (window != 0) {
            return window;
        }
        usleep(20000);
    }
    return 0;
}

static int IsShown(Display* display, Window window) {
    XWindowAttributes attributes;
    int viewable = 0;
    XSync(display, False);
    /* A window that is gone is an X error, which the handler below ignores. */
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        viewable = attributes.map_state == IsViewable;
    }
    return viewable;
}

static int IgnoreXError(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

static int WaitUntilGone(Display* display, Window window) {
    const double end = Now() + kWindowWait;
    while (Now() < end) {
        if (!IsShown(display, window)) {
            return 1;
        }
        usleep(20000);
    }
    return 0;
}

/* The window's outer rectangle on the root window. */
static void RootRect(Display* display, Window window, int* x, int* y, int* width, int* height) {
    XWindowAttributes attributes;
    Window child = 0;
    XGetWindowAttributes(display, window, &attributes);
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child);
    *width = attributes.width;
    *height = attributes.height;
}

static void CheckOverHost(Display* display, Window window, const char* title) {
    Window transientFor = 0;
    if (XGetTransientForHint(display, window, &transientFor) == 0 || transientFor != g_hostXid) {
        Fail("\"%s\" is not transient for the host's window", title);
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int hostX = 0;
    int hostY = 0;
    int hostWidth = 0;
    int hostHeight = 0;
    RootRect(display, window, &x, &y, &width, &height);
    RootRect(display, g_hostXid, &hostX, &hostY, &hostWidth, &hostHeight);
    /* Within what the window manager's frames may shift. */
    const int dx = (x + width / 2) - (hostX + hostWidth / 2);
    const int dy = (y + height / 2) - (hostY + hostHeight / 2);
    if (abs(dx) > 40 || abs(dy) > 40) {
        Fail("\"%s\" is not centred over the host's window (%d, %d off)", title, dx, dy);
    }
}

/* Whether the window or one inside it gets the keys. */
static int HasFocus(Display* display, Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    while (focus != 0 && focus != PointerRoot && focus != DefaultRootWindow(display)) {
        if (focus == window) {
            return 1;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = NULL;
        unsigned int count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0) {
            return 0;
        }
        if (children != NULL) {
            XFree(children);
        }
        focus = parent;
    }
    return 0;
}

/* Sends the window manager a request about the window, as from a pager: the user's own. */
static void AskWindowManager(Display* display, Window window, const char* request, long first,
                             long second, long third) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, request, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    event.xclient.data.l[3] = 2; /* for _NET_WM_STATE: from a pager */
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

/* Asks the window manager to make the window the active one, as a click on it would. */
static void Activate(Display* display, Window window) {
    AskWindowManager(display, window, "_NET_ACTIVE_WINDOW", 2 /* from a pager */, CurrentTime, 0);
}

/* The 32-bit items of a window's property of that type, and their number; NULL for none.
 * Freed with XFree. */
static long* Property32(Display* display, Window window, const char* name, Atom type,
                        unsigned long* count) {
    Atom actual = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                           &actual, &format, count, &after, &data) != Success ||
        data == NULL || format != 32) {
        if (data != NULL) {
            XFree(data);
        }
        *count = 0;
        return NULL;
    }
    return (long*)(void*)data;
}

/* The windows' list of a root window property, and its length. */
static Window* RootWindows(Display* display, const char* property, unsigned long* count) {
    return (Window*)Property32(display, DefaultRootWindow(display), property, XA_WINDOW, count);
}

/* Where the window manager stacks the window, counted from the bottom; -1 when not at all. */
static long StackingPlace(Display* display, Window window) {
    unsigned long count = 0;
    Window* stacking = RootWindows(display, "_NET_CLIENT_LIST_STACKING", &count);
    long place = -1;
    for (unsigned long i = 0; i < count; ++i) {
        if (stacking[i] == window) {
            place = (long)i;
        }
    }
    if (stacking != NULL) {
        XFree(stacking);
    }
    return place;
}

static int IsActive(Display* display, Window window) {
    unsigned long count = 0;
    Window* active = RootWindows(display, "_NET_ACTIVE_WINDOW", &count);
    const int is = count > 0 && active[0] == window;
    if (active != NULL) {
        XFree(active);
    }
    return is;
}

static int IsMaximised(Display* display, Window window) {
    const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    unsigned long count = 0;
    long* states = Property32(display, window, "_NET_WM_STATE", XA_ATOM, &count);
    int found = 0;
    for (unsigned long i = 0; i < count; ++i) {
        found |= (Atom)states[i] == vertical ? 1 : (Atom)states[i] == horizontal ? 2 : 0;
    }
    if (states != NULL) {
        XFree(states);
    }
    return found == 3;
}

/* Asks the window manager to maximise the window, as its title bar's button would. */
static void Maximise(Display* display, Window window) {
    AskWindowManager(display, window, "_NET_WM_STATE", 1 /* add */,
                     (long)XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                     (long)XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
}

/* The user works in the program's window: maximised and active, in front of the host's. */
static int WorkIn(Display* display, Window window) {
    const double end = Now() + kWindowWait;
    double nextRequest = 0;
    while (!IsMaximised(display, window) || !IsActive(display, window)) {
        if (Now() >= end) {
            return 0;
        }
        if (Now() >= nextRequest) {
            if (!IsMaximised(display, window)) {
                Maximise(display, window);
            }
            Activate(display, window);
            nextRequest = Now() + 1;
        }
        usleep(20000);
    }
    return 1;
}

/* Whether the window opened in front of the program window the user works in: stacked above
 * it and active, as the window manager has them once it is shown. */
static int OpenedInFront(Display* display, Window window) {
    const double end = Now() + kWindowWait;
    while (StackingPlace(display, window) <= StackingPlace(display, g_frontProgram) ||
           !IsActive(display, window)) {
        if (Now() >= end) {
            return 0;
        }
        usleep(20000);
    }
    return 1;
}

static void Press(Display* display, KeySym modifier, KeySym key) {
    if (modifier != NoSymbol) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, 0);
    }
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, 0);
    if (modifier != NoSymbol) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), False, 0);
    }
    XSync(display, False);
}

static int TypeInto(Display* display, Window window, const struct Answer* answer) {
    const double end = Now() + kWindowWait;
    double nextActivation = 0;
    while (!HasFocus(display, window)) {
        if (Now() >= end) {
            return 0;
        }
        if (Now() >= nextActivation) {
            Activate(display, window);
            nextActivation = Now() + 1;
        }
        usleep(20000);
    }
    /* The toolkit has the window's focused control ready once it has painted; a short
     * settling wait is bounded by the focus check above, not by the machine's speed. */
    usleep(100000);
    for (int i = 0; i < 2 && answer->before[i].key != 0; ++i) {
        Press(display, answer->before[i].modifier, answer->before[i].key);
    }
    for (const char* c = answer->text; c != NULL && *c != '\0'; ++c) {
        Press(display, NoSymbol, (KeySym)(unsigned char)*c);
    }
    for (int i = 0; i < 2 && answer->keys[i].key != 0; ++i) {
        Press(display, answer->keys[i].modifier, answer->keys[i].key);
    }
    return 1;
}

/* The titles of the shown windows of this process, to read a failure by. */
static void ListWindows(Display* display, Window parent) {
    Window root = 0;
    Window up = 0;
    Window* children = NULL;
    unsigned int count = 0;
    if (display == NULL || XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (PidOf(display, children[i]) == (long)getpid() &&
            XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            char* name = NULL;
            XFetchName(display, children[i], &name);
            fprintf(stderr, "shown: %s\n", name != NULL ? name : "(no title)");
            if (name != NULL) {
                XFree(name);
            }
        } else {
            ListWindows(display, children[i]);
        }
    }
    if (children != NULL) {
        XFree(children);
    }
}

/* A dialog nobody will answer keeps the host's call waiting: the run ends here, with what
 * showed. */
static void GiveUp(Display* display) {
    if (display != NULL) {
        ListWindows(display, DefaultRootWindow(display));
    }
    EndChildren();
    fflush(stdout);
    _exit(1);
}

static void* PlayUser(void* unused) {
    (void)unused;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        Fail("the user's thread cannot open the display");
        GiveUp(display);
    }
    for (const struct Answer* answer = g_answers; answer->kind != kAnswerEnd; ++answer) {
        long pid = -1;
        const Window window = WaitForWindow(display, answer, &pid);
        const char* name = answer->title != NULL ? answer->title : answer->program;
        if (window == 0) {
            Fail("no window \"%s\" showed", name);
            GiveUp(display);
        }
        if (answer->kind == kKeys && g_frontProgram != 0 && !OpenedInFront(display, window)) {
            Fail("\"%s\" opened behind the other program's window the user works in", name);
        }
        if (answer->overHost) {
            CheckOverHost(display, window, name);
        }
        if (answer->kind == kSeen) {
            continue;
        }
        if (answer->kind == kWorkIn) {
            if (!WorkIn(display, window)) {
                Fail("\"%s\" never came to the front maximised", name);
            }
            g_frontProgram = window;
            atomic_store(&g_holdSteps, 0);
            continue;
        }
        if (answer->kind == kProgram) {
            /* The installed program showed what it was given; the user closes it. */
            kill((pid_t)pid, SIGTERM);
            if (!WaitUntilGone(display, window)) {
                Fail("\"%s\" stayed after it was ended", name);
            }
            if (window == g_frontProgram) {
                g_frontProgram = 0;
            }
            continue;
        }
        if (answer - g_answers == g_quitAtAnswer) {
            atomic_store(&g_quitAsked, 1);
            const double end = Now() + kWindowWait;
            while (!atomic_load(&g_quitMade) && Now() < end) {
                usleep(20000);
            }
            if (!atomic_load(&g_quitMade)) {
                Fail("the host's timer did not run while \"%s\" was up", name);
                GiveUp(display);
            }
        }
        const int ticks = g_ticks;
        if (!TypeInto(display, window, answer)) {
            Fail("keys never reached \"%s\"", name);
            GiveUp(display);
        }
        if (!WaitUntilGone(display, window)) {
            Fail("\"%s\" stayed open after its keys", name);
            GiveUp(display);
        }
        if (g_ticks == ticks) {
            Fail("the host's own timer did not run while \"%s\" was up", name);
        }
    }
    XCloseDisplay(display);
    return NULL;
}

/* Ends the processes below the one of that id, the deepest first. */
static void EndChildrenOf(int parentId) {
    DIR* processes = opendir("/proc");
    struct dirent* entry = NULL;
    while (processes != NULL && (entry = readdir(processes)) != NULL) {
        char path[300];
        char line[512];
        snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        FILE* stat = fopen(path, "r");
        if (stat == NULL) {
            continue;
        }
        if (fgets(line, sizeof line, stat) != NULL) {
            const char* end = strrchr(line, ')');
            int parent = 0;
            if (end != NULL && sscanf(end + 1, " %*c %d", &parent) == 1 && parent == parentId) {
                EndChildrenOf(atoi(entry->d_name));
                kill(atoi(entry->d_name), SIGTERM);
            }
        }
        fclose(stat);
    }
    if (processes != NULL) {
        closedir(processes);
    }
}

/* Ends whatever program the library started and left running (after a failure). */
static void EndChildren(void) {
    EndChildrenOf((int)getpid());
}

/* ---- The IDE provider ------------------------------------------------------------------------ */

static void* g_context;

static SCCLONG TextOut(const char* text, SCCDWORD type) {
    (void)type;
    printf("output: %s\n", text);
    return 0;
}

static SCCRTN Open(const char* project) {
    char user[QSTVSCC_USER_SIZE] = "";
    char name[QSTVSCC_PROJECT_PATH_SIZE];
    char aux[QSTVSCC_PROJECT_PATH_SIZE] = "";
    snprintf(name, sizeof name, "%s", project);
    return EXPORT(SccOpenProject)(g_context, (SCC_HWND)g_hostXid, user, name, g_work, aux, "",
                                  TextOut, 0);
}

static void Expect(SCCRTN result, SCCRTN expected, const char* call) {
    if (result != expected) {
        Fail("%s gave %d, not %d", call, (int)result, (int)expected);
    }
}

/* $/App opened without a dialog, with the login remembered for the server. */
static SCCRTN OpenSilently(void) {
    char user[QSTVSCC_USER_SIZE] = "";
    char name[QSTVSCC_PROJECT_PATH_SIZE] = "$/App";
    char aux[QSTVSCC_PROJECT_PATH_SIZE];
    snprintf(aux, sizeof aux, "%s:Main", g_server != NULL ? g_server : "");
    return EXPORT(SccOpenProject)(g_context, (SCC_HWND)g_hostXid, user, name, g_work, aux, "",
                                  TextOut, SCC_OP_SILENTOPEN);
}

static void Initialize(void) {
    char name[QSTVSCC_NAME_SIZE];
    SCCLONG caps = 0;
    Expect(EXPORT(SccInitialize)(&g_context, (SCC_HWND)g_hostXid, "GtkHost", name, &caps, NULL,
                                 NULL, NULL),
           SCC_OK, "SccInitialize");
}

/* The user's own text in a file (writable). */
static void WriteFile(const char* path, const char* text) {
    FILE* file = fopen(path, "w");
    if (file == NULL || fputs(text, file) < 0 || fclose(file) != 0) {
        Fail("%s cannot be written", path);
    }
}

/* The file of the project: a copy the host's user made writable and changed. */
static const char* Files[] = {g_file};

static gboolean ProviderStep(int step) {
    SCC_HWND window = (SCC_HWND)g_hostXid;
    switch (step) {
        case 0: {
            char name[QSTVSCC_NAME_SIZE];
            SCCLONG caps = 0;
            Expect(
                EXPORT(SccInitialize)(&g_context, window, "GtkHost", name, &caps, NULL, NULL, NULL),
                SCC_OK, "SccInitialize");
            return TRUE;
        }
        case 1:
            /* Connect To Server and Login, then the question whether to pick another project
             * for one the server has not: No. */
            Expect(Open("$/Missing"), SCC_E_UNKNOWNPROJECT, "SccOpenProject of $/Missing");
            return TRUE;
        case 2:
            /* Connected and logged in: progress dialogs only. */
            Expect(Open("$/App"), SCC_OK, "SccOpenProject of $/App");
            return TRUE;
        case 3: {
            /* The writable copy is in the way of the get: the user leaves it. */
            Expect(EXPORT(SccGet)(g_context, window, 1, Files, 0, NULL), SCC_OK, "SccGet");
            return TRUE;
        }
        case 4: {
            /* The comparison starts the installed Seamwright and returns; the IDE refreshes
             * the file's status and asks again at once. */
            SCCLONG status = 0;
            WriteFile(g_file, "the user's own text\n");
            Expect(EXPORT(SccDiff)(g_context, window, g_file, 0, NULL), SCC_OK, "SccDiff");
            Expect(EXPORT(SccQueryInfo)(g_context, 1, Files, &status), SCC_OK, "SccQueryInfo");
            Expect(EXPORT(SccDiff)(g_context, window, g_file, SCC_DIFF_QD_CONTENTS, NULL),
                   SCC_I_FILEDIFFERS, "SccDiff (quick)");
            return TRUE;
        }
        case 5:
            Expect(EXPORT(SccRunScc)(g_context, window, 0, NULL), SCC_OK, "SccRunScc");
            return TRUE;
        case 6: {
            /* Enter confirms the check-out options as they opened. */
            void* record = NULL;
            Expect(EXPORT(SccGetCommandOptions)(g_context, window, SCC_COMMAND_CHECKOUT, &record),
                   SCC_OK, "SccGetCommandOptions");
            if (record == NULL) {
                Fail("no check-out options came back");
            }
            free(record);
            return TRUE;
        }
        case 7:
            /* A date typed into the history's From field and Enter: the history from that day
             * (the test reads the day in the server's log). */
            Expect(EXPORT(SccHistory)(g_context, window, 1, Files, 0, NULL), SCC_OK, "SccHistory");
            return TRUE;
        default:
            return FALSE;
    }
}

#define NO_KEYS   \
    {             \
        {0, 0}, { \
            0, 0  \
        }         \
    }
#define KEY(key)           \
    {                      \
        {NoSymbol, key}, { \
            0, 0           \
        }                  \
    }

#define KEYS(modifier, key) \
    {                       \
        {modifier, key}, {  \
            0, 0            \
        }                   \
    }

static const struct Answer kProviderAnswers[] = {
    {kKeys, "Connect To Server", NULL, NO_KEYS, NULL, KEY(XK_Return), 1},
    {kKeys, "Login", NULL, NO_KEYS, "secret", KEY(XK_Return), 1},
    {kKeys, "Orvanta Quillstone for VSS", NULL, NO_KEYS, NULL, KEY(XK_Escape), 1},
    {kKeys, "Orvanta Quillstone for VSS", NULL, NO_KEYS, NULL, KEY(XK_Return), 0},
    {kProgram, "Seamwright -- Files Diff Only", "SeamwrightWindows", NO_KEYS, NULL, NO_KEYS, 0},
    {kProgram, NULL, "QuillstoneExplorer", NO_KEYS, NULL, NO_KEYS, 0},
    {kKeys, "Advanced Check Out Options", NULL, NO_KEYS, NULL, KEY(XK_Return), 1},
    /* The From field has the focus: its text replaced by the day, then Enter. */
    {kKeys, "History Options", NULL, KEYS(XK_Control_L, XK_a), "2001-02-03", KEY(XK_Return), 1},
    {kKeys, "History of $/App/a.txt", NULL, NO_KEYS, NULL, KEY(XK_Escape), 0},
    {kAnswerEnd, NULL, NULL, NO_KEYS, NULL, NO_KEYS, 0},
};

/* The host ends its loop from its own timer while the check-out options are up: the loop
 * ends once the call has returned, and the host's next command never runs. */
static gboolean ProviderQuitStep(int step) {
    switch (step) {
        case 0:
            Initialize();
            return TRUE;
        case 1: {
            void* record = NULL;
            EXPORT(SccGetCommandOptions)(g_context, (SCC_HWND)g_hostXid, SCC_COMMAND_CHECKOUT,
                                         &record);
            free(record);
            return TRUE;
        }
        case 2:
            Fail("the host's next command ran after it had ended its loop");
            return TRUE;
        default:
            return FALSE;
    }
}

static const struct Answer kProviderQuitAnswers[] = {
    {kKeys, "Advanced Check Out Options", NULL, NO_KEYS, NULL, KEY(XK_Escape), 1},
    {kAnswerEnd, NULL, NULL, NO_KEYS, NULL, NO_KEYS, 0},
};

/* The IDE gives its context up from a timer while a rename on it waits for the server (the
 * test holds the server's answer until the host says it gave the context up): the call goes
 * on with the context and ends well. */
static int g_renaming;
static int g_givenUp;

static void GiveContextUpDuringTheRename(void) {
    if (g_renaming && !g_givenUp) {
        g_givenUp = 1;
        void* context = g_context;
        /* The host forgets the context, as an IDE does once it has given it up. */
        g_context = NULL;
        Expect(EXPORT(SccUninitialize)(context), SCC_OK, "SccUninitialize during SccRename");
        printf("context given up during the rename\n");
    }
}

static gboolean FreeStep(int step) {
    switch (step) {
        case 0:
            Initialize();
            return TRUE;
        case 1:
            Expect(OpenSilently(), SCC_OK, "SccOpenProject");
            return TRUE;
        case 2: {
            char renamed[PATH_MAX + 8];
            snprintf(renamed, sizeof renamed, "%s/c.txt", g_work);
            g_onTick = GiveContextUpDuringTheRename;
            g_renaming = 1;
            Expect(EXPORT(SccRename)(g_context, (SCC_HWND)g_hostXid, g_file, renamed), SCC_OK,
                   "SccRename");
            g_renaming = 0;
            if (!g_givenUp) {
                Fail("the host's timer did not run during SccRename");
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

static const struct Answer kNoAnswers[] = {
    {kAnswerEnd, NULL, NULL, NO_KEYS, NULL, NO_KEYS, 0},
};

/* A get over m.txt, checked out by the user and changed by both sides since: the user
 * answers Merge, Seamwright merges without a window, and the copy holds both changes. */
static const char kMerged[] = "ONE\ntwo\nTHREE\n";
/* Children the host's own SIGCHLD handler collected. */
static volatile sig_atomic_t g_hostReaped;

static void ReapEveryChild(int number) {
    (void)number;
    const int saved = errno;
    while (waitpid(-1, NULL, WNOHANG) > 0) {
        ++g_hostReaped;
    }
    errno = saved;
}

static void IgnoreSigchld(void) {
    signal(SIGCHLD, SIG_IGN);
}

static void ReapChildren(void) {
    struct sigaction reap;
    memset(&reap, 0, sizeof reap);
    reap.sa_handler = ReapEveryChild;
    reap.sa_flags = SA_RESTART;
    sigemptyset(&reap.sa_mask);
    sigaction(SIGCHLD, &reap, NULL);
}

static gboolean MergeStep(int step) {
    static char merged[PATH_MAX + 8];
    static const char* files[] = {merged};
    switch (step) {
        case 0:
            Initialize();
            return TRUE;
        case 1:
            Expect(OpenSilently(), SCC_OK, "SccOpenProject");
            return TRUE;
        case 2: {
            snprintf(merged, sizeof merged, "%s/m.txt", g_work);
            Expect(EXPORT(SccGet)(g_context, (SCC_HWND)g_hostXid, 1, files, 0, NULL), SCC_OK,
                   "SccGet answered Merge");
            char bytes[64] = "";
            FILE* file = fopen(merged, "rb");
            const size_t length = file != NULL ? fread(bytes, 1, sizeof bytes - 1, file) : 0;
            if (file != NULL) {
                fclose(file);
            }
            bytes[length] = '\0';
            if (strcmp(bytes, kMerged) != 0) {
                Fail("m.txt holds \"%s\" after the merge", bytes);
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

#define ALT(key)           \
    {                      \
        {XK_Alt_L, key}, { \
            0, 0           \
        }                  \
    }

static const struct Answer kMergeAnswers[] = {
    {kKeys, "Orvanta Quillstone for VSS", NULL, NO_KEYS, NULL, ALT(XK_m), 0},
    {kAnswerEnd, NULL, NULL, NO_KEYS, NULL, NO_KEYS, 0},
};

/* Loaded by a relative path, after which the host changes its folder: the library still
 * starts the explorer and the comparison from the installed tree. */
static gboolean RelativeStep(int step) {
    SCC_HWND window = (SCC_HWND)g_hostXid;
    switch (step) {
        case 0:
            Initialize();
            return TRUE;
        case 1:
            Expect(OpenSilently(), SCC_OK, "SccOpenProject");
            return TRUE;
        case 2:
            Expect(EXPORT(SccRunScc)(g_context, window, 0, NULL), SCC_OK, "SccRunScc");
            return TRUE;
        case 3:
            Expect(EXPORT(SccDiff)(g_context, window, g_file, 0, NULL), SCC_OK, "SccDiff");
            return TRUE;
        default:
            return FALSE;
    }
}

static const struct Answer kRelativeAnswers[] = {
    {kProgram, NULL, "QuillstoneExplorer", NO_KEYS, NULL, NO_KEYS, 0},
    {kProgram, "Seamwright -- Files Diff Only", "SeamwrightWindows", NO_KEYS, NULL, NO_KEYS, 0},
    {kAnswerEnd, NULL, NULL, NO_KEYS, NULL, NO_KEYS, 0},
};

/* ---- The web-authoring tool's plug-in -------------------------------------------------------- */

static void* g_connection;

/* One path in a slot of the host's list; the paths here are far shorter than a slot. */
static void Slot(char* list, const char* path) {
    const size_t length = strlen(path);
    memset(list, 0, QSTMXSCC_PATH_SLOT_SIZE);
    memcpy(list, path, length < QSTMXSCC_PATH_SLOT_SIZE ? length : QSTMXSCC_PATH_SLOT_SIZE - 1);
}

static GtkWidget* TextViewIn(GtkWidget* widget) {
    if (GTK_IS_TEXT_VIEW(widget)) {
        return widget;
    }
    GtkWidget* found = NULL;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child != NULL && found == NULL; child = child->next) {
            found = TextViewIn(GTK_WIDGET(child->data));
        }
        g_list_free(children);
    }
    return found;
}

/* What the plug-in's status window shows, as the host's user reads it; NULL when it shows
 * none. The window is a top-level GTK window of the host's process. */
static char* StatusWindowText(void) {
    GList* windows = gtk_window_list_toplevels();
    char* text = NULL;
    for (GList* node = windows; node != NULL && text == NULL; node = node->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(node->data));
        GtkWidget* view = NULL;
        if (title != NULL && strcmp(title, "Source Control Status") == 0 &&
            gtk_widget_get_visible(GTK_WIDGET(node->data)) &&
            (view = TextViewIn(GTK_WIDGET(node->data))) != NULL) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
            GtkTextIter start;
            GtkTextIter end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        }
    }
    g_list_free(windows);
    return text;
}

/* After one connect: the lines that say it succeeded each show once. */
static void CheckStatusLinesOnce(void) {
    static const char* const kLines[] = {"Connected to server successfully", "Login successfully"};
    char* text = StatusWindowText();
    if (text == NULL) {
        Fail("the status window does not show");
        return;
    }
    for (size_t i = 0; i < sizeof kLines / sizeof kLines[0]; ++i) {
        int count = 0;
        gchar** lines = g_strsplit(text, "\n", -1);
        for (gchar** line = lines; *line != NULL; ++line) {
            count += strcmp(*line, kLines[i]) == 0;
        }
        g_strfreev(lines);
        if (count != 1) {
            Fail("\"%s\" shows %d times in the status window:\n%s", kLines[i], count, text);
        }
    }
    g_free(text);
}

static void ExpectTrue(SCS_BOOL result, const char* call) {
    if (result != 1) {
        Fail("%s failed", call);
    }
}

static gboolean WebStep(int step) {
    static char remote[QSTMXSCC_PATH_SLOT_SIZE];
    static char local[QSTMXSCC_PATH_SLOT_SIZE];
    static char menus[6][QSTMXSCC_MENU_TEXT_SIZE];
    static SCS_FeatureFunction features[6];
    static SCS_FeatureFunction enablers[6];
    Slot(remote, "$/Site/a.txt");
    Slot(local, g_file);
    switch (step) {
        case 0: {
            /* Connect to Server and Database Settings, from the stored site. */
            ExpectTrue(EXPORT(SCS_GetNewFeatures)(menus, features, enablers, 6),
                       "SCS_GetNewFeatures");
            ExpectTrue(EXPORT(SCS_Connect)(&g_connection, "Site1"), "SCS_Connect");
            return TRUE;
        }
        case 1: {
            /* Each line of the connect once in the status window; then the folder listing
             * fills the plug-in's cache of the site's items. */
            CheckStatusLinesOnce();
            SCS_ItemInfo items[8];
            const int count = EXPORT(SCS_GetFolderListLength)(g_connection, "$/Site");
            if (count < 1 || count > 8) {
                Fail("SCS_GetFolderListLength gave %d", count);
                return TRUE;
            }
            ExpectTrue(EXPORT(SCS_GetFolderList)(g_connection, "$/Site", items, count),
                       "SCS_GetFolderList");
            return TRUE;
        }
        case 2: {
            /* The writable copy is in the way of the get: the user leaves it. */
            ExpectTrue(EXPORT(SCS_Get)(g_connection, remote, local, 1), "SCS_Get");
            return TRUE;
        }
        case 3: {
            /* Show Differences: its options, then the installed Seamwright; the host asks
             * about the items again at once. */
            WriteFile(g_file, "the user's own text\n");
            ExpectTrue(features[3](g_connection, remote, local, 1), "Show Differences");
            ExpectTrue(EXPORT(SCS_ItemExists)(g_connection, "$/Site/a.txt"), "SCS_ItemExists");
            /* The next call comes once the user works in Seamwright. */
            atomic_store(&g_holdSteps, 1);
            return TRUE;
        }
        case 4:
            /* The properties, modal, while the maximised Seamwright is in front. */
            ExpectTrue(features[4](g_connection, remote, local, 1), "Properties");
            return TRUE;
        case 5:
            ExpectTrue(features[0](g_connection, remote, local, 1), "the explorer's feature");
            return TRUE;
        case 6: {
            /* The batch comment: Escape cancels it, and the batch goes on. */
            ExpectTrue(EXPORT(SCS_BeforePut)(g_connection), "SCS_BeforePut");
            ExpectTrue(EXPORT(SCS_AfterPut)(g_connection), "SCS_AfterPut");
            return TRUE;
        }
        default:
            return FALSE;
    }
}

static const struct Answer kWebAnswers[] = {
    {kKeys, "Connect to Server", NULL, NO_KEYS, NULL, KEY(XK_Return), 1},
    {kKeys, "Database Settings", NULL, KEY(XK_Tab), "secret", KEY(XK_Return), 1},
    {kSeen, "Source Control Status", NULL, NO_KEYS, NULL, NO_KEYS, 1},
    {kKeys, "Local Writable File Handling", NULL, NO_KEYS, NULL, KEY(XK_Return), 0},
    {kKeys, "Difference Options", NULL, NO_KEYS, NULL, KEY(XK_Return), 1},
    {kWorkIn, "Seamwright -- Files Diff Only", "SeamwrightWindows", NO_KEYS, NULL, NO_KEYS, 0},
    {kKeys, "Properties of $/Site/a.txt", NULL, NO_KEYS, NULL, KEY(XK_Escape), 1},
    {kProgram, "Seamwright -- Files Diff Only", "SeamwrightWindows", NO_KEYS, NULL, NO_KEYS, 0},
    {kProgram, NULL, "QuillstoneExplorer", NO_KEYS, NULL, NO_KEYS, 0},
    {kKeys, "Add File", NULL, NO_KEYS, NULL, KEY(XK_Escape), 1},
    {kAnswerEnd, NULL, NULL, NO_KEYS, NULL, NO_KEYS, 0},
};

/* The host ends its loop from its own timer while Connect to Server is up (then cancelled):
 * the loop ends once the call has returned, and the host's next command never runs. */
static gboolean WebQuitStep(int step) {
    static char menus[6][QSTMXSCC_MENU_TEXT_SIZE];
    static SCS_FeatureFunction features[6];
    static SCS_FeatureFunction enablers[6];
    switch (step) {
        case 0:
            ExpectTrue(EXPORT(SCS_GetNewFeatures)(menus, features, enablers, 6),
                       "SCS_GetNewFeatures");
            EXPORT(SCS_Connect)(&g_connection, "Site1");
            return TRUE;
        case 1:
            Fail("the host's next command ran after it had ended its loop");
            return TRUE;
        default:
            return FALSE;
    }
}

static const struct Answer kWebQuitAnswers[] = {
    {kKeys, "Connect to Server", NULL, NO_KEYS, NULL, KEY(XK_Escape), 0},
    {kAnswerEnd, NULL, NULL, NO_KEYS, NULL, NO_KEYS, 0},
};

/* ---- The program ------------------------------------------------------------------------------
 */

struct Scenario {
    const char* library; /* "scc" or "web" */
    const char* name;
    gboolean (*step)(int step);
    const struct Answer* answers;
    void (*prepare)(void); /* before GTK starts: what the host does with SIGCHLD */
    int relativeLoad;      /* dlopen("./lib/...") from PREFIX, then into the work folder */
    int quitAtAnswer;      /* the host ends its loop during that answer's window; -1: never */
};

static const struct Scenario kScenarios[] = {
    {"scc", "dialogs", ProviderStep, kProviderAnswers, NULL, 0, -1},
    {"web", "dialogs", WebStep, kWebAnswers, NULL, 0, -1},
    {"scc", "quit", ProviderQuitStep, kProviderQuitAnswers, NULL, 0, 0},
    {"web", "quit", WebQuitStep, kWebQuitAnswers, NULL, 0, 0},
    {"scc", "free", FreeStep, kNoAnswers, NULL, 0, -1},
    {"scc", "merge-ignore", MergeStep, kMergeAnswers, IgnoreSigchld, 0, -1},
    {"scc", "merge-reap", MergeStep, kMergeAnswers, ReapChildren, 0, -1},
    {"scc", "relative", RelativeStep, kRelativeAnswers, NULL, 1, -1},
};

static const struct Scenario* FindScenario(const char* library, const char* name) {
    for (size_t i = 0; i < sizeof kScenarios / sizeof kScenarios[0]; ++i) {
        if (strcmp(kScenarios[i].library, library) == 0 && strcmp(kScenarios[i].name, name) == 0) {
            return &kScenarios[i];
        }
    }
    return NULL;
}

int main(int argc, char** argv) {
    const struct Scenario* run =
        argc >= 4 && argc <= 6 ? FindScenario(argv[1], argc >= 5 ? argv[4] : "dialogs") : NULL;
    if (run == NULL) {
        fprintf(stderr, "usage: GtkHost scc|web PREFIX WORK_FOLDER [SCENARIO [SERVER]]\n");
        return 2;
    }
    if (run->prepare != NULL) {
        run->prepare();
    }
    XInitThreads();
    setvbuf(stdout, NULL, _IOLBF, 0);
    g_prefix = argv[2];
    g_server = argc == 6 ? argv[5] : NULL;
    snprintf(g_work, sizeof g_work, "%s", argv[3]);
    snprintf(g_file, sizeof g_file, "%s/a.txt", argv[3]);
    XSetErrorHandler(IgnoreXError);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    const int provider = strcmp(run->library, "scc") == 0;
    const char* file = provider ? "QSTVSCC.so" : "QSTMXSCC.so";
    char library[PATH_MAX];
    if (run->relativeLoad) {
        snprintf(library, sizeof library, "./lib/%s", file);
        if (chdir(g_prefix) != 0) {
            fprintf(stderr, "FAILED: cannot change to %s\n", g_prefix);
            return 1;
        }
    } else {
        snprintf(library, sizeof library, "%s/lib/%s", g_prefix, file);
    }
    g_library = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (g_library == NULL) {
        fprintf(stderr, "FAILED: %s\n", dlerror());
        return 1;
    }
    if (run->relativeLoad && chdir(g_work) != 0) {
        fprintf(stderr, "FAILED: cannot change to %s\n", g_work);
        return 1;
    }
    if (provider && EXPORT(SccGetVersion)() != 0x00010003) {
        Fail("SccGetVersion gave %#x", (unsigned)EXPORT(SccGetVersion)());
    }

    /* The host's window, away from the middle of the screen. */
    g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(g_window), "GTK Host");
    gtk_window_set_default_size(GTK_WINDOW(g_window), 700, 500);
    gtk_window_move(GTK_WINDOW(g_window), 60, 60);
    gtk_widget_show_all(g_window);
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    g_hostXid = GDK_WINDOW_XID(gtk_widget_get_window(g_window));

    g_scenario = run->step;
    g_answers = run->answers;
    g_quitAtAnswer = run->quitAtAnswer;
    pthread_create(&g_user, NULL, PlayUser, NULL);
    g_timeout_add(20, Tick, NULL);
    g_timeout_add_seconds(kWholeRun, OutOfTime, NULL);
    g_idle_add(NextStep, NULL);
    const double start = Now();
    gtk_main();
    if (run->quitAtAnswer >= 0) {
        /* Ended by the host's own quit, right after the call during which it was made. */
        if (!atomic_load(&g_quitMade) || g_endedByOwnTimer || g_step != g_quitStep + 1) {
            Fail("the host's quit during step %d did not end its loop after that call "
                 "(ended at step %d%s)",
                 g_quitStep, g_step, g_endedByOwnTimer ? ", by the host's later timer" : "");
        }
    } else if (!g_endedByOwnTimer) {
        Fail("gtk_main() returned after %.1f s at step %d, before the host's own timer ended it",
             Now() - start, g_step);
        /* The user's thread may be waiting for a dialog no call will show now. */
        EndChildren();
        return 1;
    }
    if (g_hostReaped != 0) {
        Fail("the host's SIGCHLD handler collected %d children of the library's",
             (int)g_hostReaped);
    }
    pthread_join(g_user, NULL);
    EndChildren();
    printf("%s %s: %d steps, %d ticks of the host's timer\n", run->library, run->name, g_step,
           g_ticks);
    return g_failures == 0 ? 0 : 1;
}
