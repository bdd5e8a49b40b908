#pragma once

// Small services that the session's drivers and the operation engines share beside the
// session's own local-file helpers: the local date of a file time, the check a driver makes
// before it lets a body land on a local path, and a guard that runs an action on scope exit.

#include <cstdint>
#include <string>
#include <utility>

#include "client/foundation/StatusCodes.h"
#include "client/net/RequestRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

// The local date of a UTC file time; the current time when it has no date form.
platform::COleDateTime MakeLocalDate(platform::FileTime fileTime);

// Whether a body may be written to the local path: its last name must be a real name (not
// empty, ".", "..", no "\", NUL or control character) and no step of the path may be "."
// or "..", so a name the server chose cannot lead the file out of its folder. False with a
// message naming the path.
[[nodiscard]] bool CheckLocalTargetPath(const std::string& path, std::string& message);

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

}  // namespace qst
