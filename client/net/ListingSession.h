#pragma once

// The client session with the listing wrappers the engine adds for its clients (53, the
// state byte of each of a list of paths; 54, the latest version word of an item; 55, the
// items of a project with dates and sizes; 56, the items changed since a date; 60, the
// version of a file at a label; 112, the date of a label).
//
// Each wrapper is one request through the session's envelope (busy refusal with 12006,
// reconnect and login when the idle timer closed the connection, the worker thread, the
// result), like every other wrapper of the session. Results are handed out only on status
// 0; a failure leaves every output as the caller had it. Dates come back in local time.

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/ClientSession.h"
#include "platform/OleDateTime.h"

namespace qst {

class CQSTListingSession : public CQSTClientSession {
public:
    using CQSTClientSession::CQSTClientSession;

    // Command 53: one state byte per path, in the order of the paths. A reply that does not
    // hold exactly one byte per path is malformed (12008).
    [[nodiscard]] int GetFileStates(const std::vector<std::string>& serverPaths,
                                    std::vector<std::uint8_t>& states, bool& cancelled,
                                    std::string& message);
    // Command 54: the word the server keeps for the item (its latest version).
    [[nodiscard]] int QueryItemWord(const std::string& serverPath, int& word, bool& cancelled,
                                    std::string& message);
    // Command 55: the items directly in a project. On success the list is replaced by the
    // reply's records, their dates shifted to local time; an empty reply empties it.
    [[nodiscard]] int RunCommand55(const std::string& serverPath,
                                   std::vector<CCommand55Item>& items, bool& cancelled,
                                   std::string& message);
    // Command 60: the version of the file that carries the label.
    [[nodiscard]] int GetFileVersionByLabel(const std::string& filePath, const std::string& label,
                                            int& version, bool& cancelled, std::string& message);
    // Command 112: the date of the label, in local time and valid.
    [[nodiscard]] int GetLabelDate(const std::string& projectPath, const std::string& label,
                                   platform::COleDateTime& date, bool& cancelled,
                                   std::string& message);
    // Command 56: the items of a project (and of its sub-projects when recursive) whose
    // latest version is newer than the local date, which goes out in server time.
    [[nodiscard]] int RunCommand56(const std::string& projectPath, bool recursive,
                                   const platform::COleDateTime& since,
                                   std::vector<CCommand56Item>& items, bool& cancelled,
                                   std::string& message);
};

}  // namespace qst
