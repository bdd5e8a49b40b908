#pragma once

// How a user cancels a running operation of the console client: the "c" key, or Ctrl+C.
//
// A watcher lives exactly as long as one command runs. On its own thread it waits for
// three things: the end of the command, a Ctrl+C, and, when standard input is the
// terminal of a foreground job and no prompt is reading it, a key press. For the keys the
// terminal is switched to reading single keys without echo while the watcher reads it,
// and put back as soon as it stops (a prompt begins, the cancel key was seen, the command
// ends, or the program is ended by a signal). Keys other than "c" and "C" are dropped.
// The first "c" cancels the running request and ends the reading of keys for the command;
// a second press cancels nothing more. Because a prompt stops the reading first, the
// answer "c" of a prompt is never taken as cancel.
//
// Ctrl+C during a command sets the session's cancel flag as the key does, so a transfer
// ends with "Canceled" instead of the process dying in the middle of it; the signal
// handler only writes a byte into a pipe that the watcher reads, and does nothing else.
// Outside a command, Ctrl+C ends the program as usual.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "cli/CmdLineParams.h"

namespace qst {

// Installs the handlers of SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE once per process;
// all but SIGINT during a command end the program by their default action after the
// terminal is put back. False when one could not be installed.
[[nodiscard]] bool InstallConsoleSignalHandlers();

class CCancelWatcher : public IConsoleInputGuard {
public:
    // What a cancel does: called on the watcher's thread, once per key press and once per
    // Ctrl+C. fromKey tells the two apart.
    using CancelAction = std::function<void(bool fromKey)>;

    // Tells whether keys may be read from the descriptor: by default, whether it is the
    // terminal of the foreground job (a background job that touched it would be stopped).
    using TerminalCheck = std::function<bool(int fd)>;

    // terminalFd is the descriptor to read keys from, normally standard input.
    explicit CCancelWatcher(int terminalFd, TerminalCheck mayReadKeys = nullptr);
    ~CCancelWatcher() override;
    CCancelWatcher(const CCancelWatcher&) = delete;
    CCancelWatcher& operator=(const CCancelWatcher&) = delete;

    // Whether the wake-up pipe could be made; without it no watcher can run.
    bool IsReady() const { return m_wakeRead >= 0; }

    // Starts watching for one command. False when the thread could not start.
    [[nodiscard]] bool Start(CancelAction action);
    // Ends the watching and waits for the thread; the terminal is as it was before.
    void Stop();

    void BeginPromptInput() override;
    void EndPromptInput() override;

private:
    void Run();
    void Wake();
    // Takes the terminal for reading keys, or gives it back, as the state asks.
    void SettleTerminalLocked();

    int m_terminalFd;
    TerminalCheck m_mayReadKeys;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    CancelAction m_action;
    std::thread m_thread;

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_promptActive = false;
    bool m_keySeen = false;
    // The terminal is switched to single keys and the thread reads it.
    bool m_terminalHeld = false;
};

}  // namespace qst
