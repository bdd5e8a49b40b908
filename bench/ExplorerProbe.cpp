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
//       <peak KiB> <tail seconds> <CPU seconds>": from OK in the dialog to the visible end
//       (the views refreshed, every event the get left behind handled, the "Working
//       Folder:" caption back), the resident size just before the command and after its
//       end, the process's peak, the tail from the last file put in place below FOLDER (the
//       latest change time of a file there: the rename that put it in place) to the
//       visible end, and the CPU time of every thread of the process over the same span.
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
#include <string>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ui/UiThread.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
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

// Handles every event waiting, as the window's loop would before the user sees the end.
void HandleWaitingEvents() {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    for (int round = 0; round < 1000; ++round) {
        bool handled = false;
        while (loop.Pending()) {
            loop.Dispatch();
            handled = true;
        }
        handled = wxTheApp->ProcessIdle() || handled;
        wxTheApp->ProcessPendingEvents();
        if (!handled && !loop.Pending()) {
            return;
        }
    }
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
int GetLatest(CMainFrame& frame, CExplorerController& controller, const std::string& project,
              const std::string& folder, CProbeAnswers& answers, const int& lastStatus) {
    controller.StoreWorkingFolder(project, folder);
    if (!SelectProject(frame, project)) {
        return 1;
    }
    HandleWaitingEvents();
    const long idle = StatusKib("VmRSS");
    ChooseFromMenu(frame, cmd::kGetLatestVersion);
    frame.GetFileListCtrl()->Update();
    HandleWaitingEvents();
    const Clock::time_point end = Clock::now();
    const double cpu = ProcessCpuSeconds() - answers.cpuAtOk;
    const std::chrono::system_clock::time_point endOnSystemClock = std::chrono::system_clock::now();
    MarkForTracer("get-ends");
    if (!answers.okPressed) {
        std::fprintf(stderr, "the Get Latest Version dialog was not answered\n");
        return 1;
    }
    const long after = StatusKib("VmRSS");
    const long peak = StatusKib("VmHWM");
    std::printf("%.6f %d %ld %ld %ld %.6f %.6f\n", Seconds(end - *answers.okPressed), lastStatus,
                idle, after, peak, Seconds(endOnSystemClock - LatestFileChange(folder)), cpu);
    return lastStatus == 0 ? 0 : 1;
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
    auto* app = new CQuillStoneApp([&controller, &lastStatus](IFrameForExplorer& window,
                                                              IQuestionDialogs* questions,
                                                              IOperationSink* reports) {
        std::unique_ptr<CExplorerController> made = CExplorerController::Make(
            window, questions, reports, [&lastStatus](const std::function<int()>& work) {
                lastStatus = RunWithEventLoop(work);
                return lastStatus;
            });
        controller = made.get();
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
        } else {
            result = GetLatest(frame, *controller, project, argv[4], answers, lastStatus);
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
