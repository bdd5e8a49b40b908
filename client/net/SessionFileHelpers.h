#pragma once

// Small services that the session's drivers and the operation engines share beside the
// session's own local-file helpers: the local date of a file time, the check a driver makes
// before it lets a body land on a local path, and the progress of an operation as its
// progress window sees it.
//
// The progress of an operation runs inside a sub-range (low to high) that the operation
// sets before each phase; a phase reports 0 to 100 % of its own work and the window gets
// the position inside the sub-range. The window is reached through a small interface, so a
// front end (or a test) decides what a position, an end and a status line look like.

#include <cstdint>
#include <string>
#include <utility>

#include "client/foundation/StatusCodes.h"
#include "client/net/ProgressSubRange.h"
#include "client/net/RequestRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

// The local date of a UTC file time; the current time when it has no date form.
platform::COleDateTime MakeLocalDate(platform::FileTime fileTime);

// Whether a body may be written to the local path: its last name must be a real name (not
// empty, ".", "..", no "\", NUL or control character) and no step of the path may be "."
// or "..", so a name the server chose cannot lead the file out of its folder. False with a
// message naming the path.
bool CheckLocalTargetPath(const std::string& path, std::string& message);

// Runs an action when the scope ends, however it ends: the drivers drop the session's busy
// mark this way, so that no return and no exception can leave the session refusing every
// later request.
template <typename Action>
class CAtScopeExit {
public:
    explicit CAtScopeExit(Action action) : m_action(std::move(action)) {}
    ~CAtScopeExit() { m_action(); }
    CAtScopeExit(const CAtScopeExit&) = delete;
    CAtScopeExit& operator=(const CAtScopeExit&) = delete;

private:
    Action m_action;
};

// What an operation's progress window is told.
class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    virtual void OnProgressPosition(int position) = 0;
    virtual void OnProgressEnded(bool succeeded) = 0;
    // kind 1 for a success line, 0 for a failure line.
    virtual void OnStatusLine(const std::string& text, int kind) = 0;
};

// The progress fields of an operation engine and what it sends to its window.
class COperationProgress {
public:
    // Null: nothing is sent.
    void SetProgressWindow(IProgressWindow* window) { m_window = window; }
    // The sub-range of the next phase.
    void SetRange(int low, int high) { m_range.Set(low, high); }
    // Sends low + percent * (high - low) / 100 and keeps it as the last position.
    void SetProgress(int percent);
    void SendProgressPosition(int position);
    // Success: position 100, then the end; failure: position 0, then the end.
    void EndProgress(bool failed);
    // Sends every line whose text is not empty, in order.
    void ShowStatusMessages(const CRequestResultArray& lines);

    int GetLastPosition() const { return m_range.Last(); }

private:
    IProgressWindow* m_window = nullptr;
    // Starts as the whole bar.
    CProgressSubRange m_range{0, 100};
};

}  // namespace qst
