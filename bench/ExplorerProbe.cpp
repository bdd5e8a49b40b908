// The explorer's two everyday paths with a large project, for scripts/bench-peers to time
// beside the console client and to measure the explorer's peak memory. It is the
// explorer's own application and main window, driven as a user drives them: the Connect to
// Server and Login dialogs filled and pressed, the project's item selected in the tree,
// Get Latest Version chosen from the menu and its dialog answered with Recursive and OK.
//
//   qst_explorer_probe list PORT PROJECT
//       Logs in to the server on 127.0.0.1:PORT, then selects PROJECT in the tree; prints
//       "<seconds> <rows>": from the selection until the file list is filled and drawn.
//   qst_explorer_probe get PORT PROJECT FOLDER
//       Logs in, makes FOLDER the project's working folder, selects the project and runs
//       Get Latest Version (recursive); prints "<seconds> <status> <idle KiB> <after KiB>
//       <peak KiB> <tail seconds> <CPU seconds>": from OK in the dialog to the visible end,
//       the resident size just before the command and after its end, the process's peak,
//       the tail from the last file put in place below FOLDER (the latest change time of a
//       file there: the rename that put it in place) to the visible end, and the CPU time of
//       every thread of the process over the same span.
//
// The visible end is where the user's view of the get stops changing, as drawn on the
// screen. The command has returned and every event it left is handled; the engine's
// reports are all in the Output pane (none queued, no drain waiting for its frame); every
// file's row of the list shows the file got (its local version the server's); the Output
// pane's and the list's last paints drew what they show now (their text and the rows in
// view); and a frame of the window drew nothing, twice over, so nothing was left to draw. The end
// is the later of the command's return (with the events it left handled) and the end of the last
// frame that drew something; the time and CPU are read there. Nothing waits a fixed time: the probe
// sleeps in the window's loop until the next event, timer or frame.
//
// It needs a display (Xvfb) and works in the settings and cache folders its environment
// names. Under strace, the get lies between looks at "/qst-probe-marker/get-begins" and
// "/qst-probe-marker/get-ends", which never exist. Exit code 0 when the path ran to its end with
// status 0.

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ui/UiThread.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OperationRunner.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/QuillStoneApp.h"
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

using Clock = std::chrono::steady_clock;

void Press(wxWindow* button) {
    if (button == nullptr) {
        return;
    }
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Marks a moment in a system-call trace of the probe (strace -e trace=access): a look at a
// path that names the moment and never exists.
void MarkForTracer(const char* moment) {
    const std::string path = std::string("/qst-probe-marker/") + moment;
    access(path.c_str(), F_OK);
}

double ProcessCpuSeconds();

// The texts a dialog shows (a message box's message among them), one line each.
std::string DialogTexts(wxWindow* window) {
    std::string texts;
    for (wxWindow* child : window->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            texts += label->GetLabel().utf8_string() + "\n";
        }
        texts += DialogTexts(child);
    }
    return texts;
}

// Answers the dialogs as the user would; any dialog it does not expect (the box of a failed
// connect or login among them) is cancelled and remembered with what it said, and the
// Connect or Login dialog under it is given up, so that the run ends and fails.
class CProbeAnswers final : public wxModalDialogHook {
public:
    explicit CProbeAnswers(std::string port) : m_port(std::move(port)) { Register(); }
    ~CProbeAnswers() override { Unregister(); }

    std::optional<Clock::time_point> okPressed;
    double cpuAtOk = 0;
    std::string unexpected;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* connect = dynamic_cast<CDialogConnectServer*>(dialog)) {
            m_loginStep = connect;
            connect->CallAfter([connect, port = m_port] {
                connect->ServerBox()->SetValue("127.0.0.1");
                connect->PortBox()->SetValue(port);
                Press(connect->ConnectButton());
            });
            return wxID_NONE;
        }
        if (auto* login = dynamic_cast<CDialogLogin*>(dialog)) {
            m_loginStep = login;
            login->CallAfter([login] {
                login->UserEdit()->SetValue("admin");
                login->PasswordEdit()->SetValue("admin");
                login->DatabaseBox()->SetStringSelection("Main");
                Press(login->OkButton());
            });
            return wxID_NONE;
        }
        if (auto* options = dynamic_cast<COperationOptionsDialog*>(dialog)) {
            options->CallAfter([this, options] {
                if (options->RecursiveBox() != nullptr) {
                    options->RecursiveBox()->SetValue(true);
                }
                MarkForTracer("get-begins");
                okPressed = Clock::now();
                cpuAtOk = ProcessCpuSeconds();
                Press(options->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        std::string said;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            said = box->GetMessage().utf8_string();
        } else {
            said = DialogTexts(dialog);
        }
        unexpected += dialog->GetTitle().utf8_string() + ": " + said + "; ";
        if (wxDialog* step = m_loginStep) {
            // Left open, it would wait for a user who never comes.
            step->CallAfter([step] { step->EndModal(wxID_CANCEL); });
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog* dialog) override {
        if (dialog == m_loginStep) {
            m_loginStep = nullptr;
        }
    }

private:
    std::string m_port;
    wxDialog* m_loginStep = nullptr;
};

// The command as its menu item carries it. Where the item's event reaches no handler, the
// frame's dispatcher runs the command, and the run says so.
void ChooseFromMenu(CMainFrame& frame, int command) {
    const int id = WxIdOfCommand(command);
    if (frame.GetMenuBar() != nullptr && frame.GetMenuBar()->FindItem(id) != nullptr) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(&frame);
        if (frame.ProcessWindowEvent(event)) {
            return;
        }
    }
    std::fprintf(stderr, "the menu item of command %d reached no handler; dispatched\n", command);
    frame.RunCommand(command);
}

// User and system time of every thread of the process so far.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long StatusKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return 0;
}

// The latest change time of a file below the folder, on the system clock; the epoch when
// there is none.
std::chrono::system_clock::time_point LatestFileChange(const std::string& folder) {
    std::chrono::system_clock::time_point latest{};
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        struct stat facts {};
        if (lstat(entry->path().c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) {
            const auto changed = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(facts.st_ctim.tv_sec) +
                    std::chrono::nanoseconds(facts.st_ctim.tv_nsec)));
            latest = std::max(latest, changed);
        }
    }
    return latest;
}

// A moment of the run: when it was, and the CPU time of the process's threads by then.
struct Moment {
    Clock::time_point at;
    double cpu = 0;
    static Moment Now() { return {Clock::now(), ProcessCpuSeconds()}; }
};

// What the Output pane and the file list show now, and what their last paints drew.
class CDrawnViews final : public wxEventFilter {
public:
    CDrawnViews(const COutputRichEditCtrl& output, const CFileListCtrl& list)
        : m_output(output),
          m_list(list),
          m_listRows(list.GetTargetWindow() != nullptr ? list.GetTargetWindow() : &list) {
        wxEvtHandler::AddFilter(this);
    }
    ~CDrawnViews() override { wxEvtHandler::RemoveFilter(this); }
    CDrawnViews(const CDrawnViews&) = delete;
    CDrawnViews& operator=(const CDrawnViews&) = delete;

    int FilterEvent(wxEvent& event) override {
        // A paint draws what the pane shows as it starts.
        if (event.GetEventType() == wxEVT_PAINT) {
            if (event.GetEventObject() == &m_output) {
                m_outputDrawn = OutputShown();
            } else if (event.GetEventObject() == m_listRows) {
                m_listDrawn = ListShown();
            }
        }
        return Event_Skip;
    }

    // Each pane on the screen last drew what it shows now.
    bool DrawnAsShown() const {
        return (!m_output.IsShownOnScreen() || m_outputDrawn == OutputShown()) &&
               (!m_listRows->IsShownOnScreen() || m_listDrawn == ListShown());
    }

    // Every file's row shows the file got: its local version is the server's.
    bool ListShowsFilesGot() const {
        const CFileListModel& model = m_list.Model();
        for (int row = 0; row < model.RowCount(); ++row) {
            const FileListRowValues& values = model.Row(row);
            if (values.kind == kFileRowKind &&
                (values.localVersion <= 0 || values.localVersion != values.remoteVersion)) {
                return false;
            }
        }
        return model.RowCount() > 0;
    }

private:
    // The Output pane's text and the rows in view.
    std::tuple<std::size_t, long, int> OutputShown() const {
        int top = 0;
        m_output.GetViewStart(nullptr, &top);
        return {m_output.Log().LineCount(), m_output.GetLastPosition(), top};
    }
    // A digest of the list's rows in view: what they show and where.
    std::size_t ListShown() const {
        const CFileListModel& model = m_list.Model();
        std::size_t digest = static_cast<std::size_t>(model.RowCount());
        const auto mix = [&digest](std::size_t value) {
            digest ^= value + 0x9e3779b97f4a7c15ULL + (digest << 6) + (digest >> 2);
        };
        const long top = m_list.GetTopItem();
        mix(static_cast<std::size_t>(top));
        const std::hash<std::string> text;
        for (long row = std::max(top, 0L);
             row < model.RowCount() && row <= top + m_list.GetCountPerPage(); ++row) {
            const FileListRowValues& values = model.Row(static_cast<int>(row));
            mix(text(values.name));
            mix(text(values.user));
            mix(text(values.status));
            mix(static_cast<std::size_t>(values.localVersion));
            mix(static_cast<std::size_t>(values.remoteVersion));
            mix(static_cast<std::size_t>(values.image));
        }
        return digest;
    }

    const COutputRichEditCtrl& m_output;
    const CFileListCtrl& m_list;
    const wxWindow* m_listRows;
    std::tuple<std::size_t, long, int> m_outputDrawn{};
    std::size_t m_listDrawn = 0;
};

// The frames of the windows' top-level windows: how many ended, how many drew something,
// and when the last that drew ended. A frame's paint phase runs only when something is to
// be drawn; it is seen here after the toolkit's own drawing.
class CFrameWatch {
public:
    CFrameWatch() = default;
    ~CFrameWatch() {
        for (GdkFrameClock* clock : m_clocks) {
            g_signal_handlers_disconnect_by_data(clock, this);
        }
    }
    CFrameWatch(const CFrameWatch&) = delete;
    CFrameWatch& operator=(const CFrameWatch&) = delete;

    void Watch(wxWindow& window) {
        wxWindow* top = wxGetTopLevelParent(&window);
        auto* widget = top != nullptr ? static_cast<GtkWidget*>(top->GetHandle()) : nullptr;
        GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr;
        if (clock != nullptr && m_clocks.insert(clock).second) {
            g_signal_connect_after(clock, "paint", G_CALLBACK(&CFrameWatch::OnPaint), this);
            g_signal_connect_after(clock, "after-paint", G_CALLBACK(&CFrameWatch::OnFrameEnd),
                                   this);
        }
    }
    // One more frame of each window, which draws what waits to be drawn, if anything.
    void RequestFrame() {
        for (GdkFrameClock* clock : m_clocks) {
            gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
        }
    }
    unsigned long Ended() const { return m_ended; }
    unsigned long Drawn() const { return m_drawn; }
    const std::optional<Moment>& LastDrawn() const { return m_lastDrawn; }

private:
    static void OnPaint(GdkFrameClock*, gpointer watch) {
        auto& self = *static_cast<CFrameWatch*>(watch);
        ++self.m_drawn;
        self.m_lastDrawn = Moment::Now();
    }
    static void OnFrameEnd(GdkFrameClock*, gpointer watch) {
        ++static_cast<CFrameWatch*>(watch)->m_ended;
    }

    std::set<GdkFrameClock*> m_clocks;
    unsigned long m_ended = 0;
    unsigned long m_drawn = 0;
    std::optional<Moment> m_lastDrawn;
};

// Handles every event waiting, as the window's loop would, with the idle time after them;
// whether there was any.
bool HandleWaitingEvents(wxGUIEventLoop& loop) {
    bool any = false;
    for (int round = 0; round < 1000; ++round) {
        bool handled = false;
        while (loop.Pending()) {
            loop.Dispatch();
            handled = true;
        }
        if (wxTheApp->HasPendingEvents()) {
            wxTheApp->ProcessPendingEvents();
            handled = true;
        }
        const bool moreIdle = wxTheApp->ProcessIdle();
        any = any || handled;
        if (!handled && !moreIdle && !loop.Pending()) {
            break;
        }
    }
    return any;
}

void HandleWaitingEvents() {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    HandleWaitingEvents(loop);
}

// Waits in the window's loop for the visible end of the get (see the top of this file),
// from the command's return; none when the views do not settle within half a minute.
std::optional<Moment> WaitForVisibleEnd(const CUiOperationSink& reports, const CDrawnViews& views,
                                        CFrameWatch& frames) {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    HandleWaitingEvents(loop);
    Moment end = Moment::Now();
    // A frame that drew nothing, with nothing handled after it, ends the wait when a second
    // such frame follows: the idle time after the first could have left something to draw.
    int quietFrames = 0;
    while (Clock::now() < deadline) {
        if (!reports.IsSettled()) {
            // A drain waits for its frame's timer, which wakes the loop.
            quietFrames = 0;
            loop.Dispatch();
            HandleWaitingEvents(loop);
            continue;
        }
        const unsigned long drawnBefore = frames.Drawn();
        const unsigned long endedBefore = frames.Ended();
        frames.RequestFrame();
        while (frames.Ended() == endedBefore && Clock::now() < deadline) {
            loop.Dispatch();
        }
        const bool handled = HandleWaitingEvents(loop);
        const bool quiet = frames.Drawn() == drawnBefore && !handled && reports.IsSettled() &&
                           views.DrawnAsShown() && views.ListShowsFilesGot();
        quietFrames = quiet ? quietFrames + 1 : 0;
        if (quietFrames == 2) {
            if (frames.LastDrawn() && frames.LastDrawn()->at > end.at) {
                end = *frames.LastDrawn();
            }
            return end;
        }
    }
    return std::nullopt;
}

bool SelectProject(CMainFrame& frame, const std::string& project) {
    CProjectTreeCtrl* tree = frame.GetProjectTreeView()->GetTreeCtrl();
    const wxTreeItemId item = tree->ItemOfPath(project);
    if (!item.IsOk()) {
        std::fprintf(stderr, "%s is not in the tree\n", project.c_str());
        return false;
    }
    tree->SetFocus();
    frame.SetFileListActive(false);
    tree->SelectItem(item);
    return true;
}

int ListFill(CMainFrame& frame, const std::string& project) {
    const Clock::time_point start = Clock::now();
    if (!SelectProject(frame, project)) {
        return 1;
    }
    CFileListCtrl* list = frame.GetFileListCtrl();
    list->Update();
    wxTheApp->ProcessPendingEvents();
    const double seconds = Seconds(Clock::now() - start);
    std::printf("%.6f %d\n", seconds, list->GetItemCount());
    return list->GetItemCount() > 0 ? 0 : 1;
}

// lastStatus: the status of the last operation the controller ran.
int GetLatest(CMainFrame& frame, CExplorerController& controller, const CUiOperationSink& reports,
              const std::string& project, const std::string& folder, CProbeAnswers& answers,
              const int& lastStatus) {
    controller.StoreWorkingFolder(project, folder);
    if (!SelectProject(frame, project)) {
        return 1;
    }
    HandleWaitingEvents();
    const long idle = StatusKib("VmRSS");
    CDrawnViews views(*frame.GetOutputView()->GetRichEditCtrl(), *frame.GetFileListCtrl());
    CFrameWatch frames;
    frames.Watch(*frame.GetOutputView());
    frames.Watch(*frame.GetFileListCtrl());
    ChooseFromMenu(frame, cmd::kGetLatestVersion);
    const std::optional<Moment> end = WaitForVisibleEnd(reports, views, frames);
    const Clock::time_point now = Clock::now();
    const std::chrono::system_clock::time_point nowOnSystemClock = std::chrono::system_clock::now();
    MarkForTracer("get-ends");
    if (!answers.okPressed) {
        std::fprintf(stderr, "the Get Latest Version dialog was not answered\n");
        return 1;
    }
    if (!end) {
        std::fprintf(stderr, "the views did not settle: %s\n",
                     views.ListShowsFilesGot() ? "not drawn as shown"
                                               : "the list does not show every file got");
        return 1;
    }
    const std::chrono::system_clock::time_point endOnSystemClock =
        nowOnSystemClock -
        std::chrono::duration_cast<std::chrono::system_clock::duration>(now - end->at);
    const long after = StatusKib("VmRSS");
    const long peak = StatusKib("VmHWM");
    const int status = lastStatus;
    std::printf("%.6f %d %ld %ld %ld %.6f %.6f\n", Seconds(end->at - *answers.okPressed), status,
                idle, after, peak, Seconds(endOnSystemClock - LatestFileChange(folder)),
                end->cpu - answers.cpuAtOk);
    return status == 0 ? 0 : 1;
}

int Run(int argc, char** argv) {
    if (argc < 4 || (std::string(argv[1]) == "get" && argc < 5)) {
        std::fprintf(stderr,
                     "usage: qst_explorer_probe list PORT PROJECT\n"
                     "       qst_explorer_probe get PORT PROJECT FOLDER\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string project = argv[3];
    CProbeAnswers answers(argv[2]);
    // A user of the classic menu bar, past the first start's choice of style.
    std::string error;
    CClientSettings settings = CClientSettings::Loaded();
    settings.SetUseRibbon(0);
    if (!CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error) ||
        !settings.SaveToRegistry(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // The program's controller, kept at hand to read its state, and the status of the last
    // operation it ran.
    CExplorerController* controller = nullptr;
    int lastStatus = 0;
    // The window's sink of the engine's reports, to see them all shown.
    const CUiOperationSink* reportSink = nullptr;
    auto* app = new CQuillStoneApp(
        [&controller, &lastStatus, &reportSink](
            IFrameForExplorer& window, IQuestionDialogs* questions, IOperationSink* reports) {
            std::unique_ptr<CExplorerController> made = CExplorerController::Make(
                window, questions, reports, [&lastStatus](const std::function<int()>& work) {
                    lastStatus = RunWithEventLoop(work);
                    return lastStatus;
                });
            controller = made.get();
            reportSink = dynamic_cast<const CUiOperationSink*>(reports);
            return made;
        });
    wxApp::SetInstance(app);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "wx did not start (no display?)\n");
        return 2;
    }
    int result = 1;
    if (wxTheApp->CallOnInit()) {
        CMainFrame& frame = *app->MainFrame();
        if (!controller->IsConnected()) {
            std::fprintf(stderr, "not connected: %s\n", answers.unexpected.c_str());
            answers.unexpected.clear();
        } else if (mode == "list") {
            result = ListFill(frame, project);
        } else if (reportSink == nullptr) {
            std::fprintf(stderr, "the engine reports elsewhere than to the window\n");
        } else {
            result =
                GetLatest(frame, *controller, *reportSink, project, argv[4], answers, lastStatus);
        }
        if (!answers.unexpected.empty()) {
            std::fprintf(stderr, "unexpected dialogs: %s\n", answers.unexpected.c_str());
            result = 1;
        }
        frame.Close(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return result;
}

}  // namespace
}  // namespace qst

int main(int argc, char** argv) {
    return qst::Run(argc, argv);
}
