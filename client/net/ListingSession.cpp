// The plug-in session's own request wrappers. Each fills its record, runs it through the
// session's envelope and, only on status 0, hands the results out; dates the server sent
// in its own time are shifted to local time by the session's time-zone offset.

#include "client/net/ListingSession.h"

#include <utility>

namespace qst {

// Asks for one state byte per path, states[i] belonging to serverPaths[i]. On any failure states
// keeps its former content, so the returned status decides whether it may be read.
int CQSTListingSession::GetFileStates(const std::vector<std::string>& serverPaths,
                                      std::vector<std::uint8_t>& states, bool& cancelled,
                                      std::string& message) {
    Command53Request request;
    request.texts = serverPaths;
    int status = ExecuteRequest(request, cancelled, message);
    // Bytes and paths are matched by position only. If three paths are answered by two bytes, the
    // whole reply counts as broken, and the two states that did arrive are not handed out either.
    if (status == kStatusSuccess && request.bytes.size() != serverPaths.size()) {
        // A state the server did not send must not read as "not controlled".
        status = kStatusThreadOrBufferError;
        message = "Socket buffer error.";
    }
    if (status == kStatusSuccess) {
        states = std::move(request.bytes);
    }
    return status;
}

// word is written only on success; otherwise the caller's value stays.
int CQSTListingSession::QueryItemWord(const std::string& serverPath, int& word, bool& cancelled,
                                      std::string& message) {
    Command54Request request;
    request.path = serverPath;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        word = request.value;
    }
    return status;
}

int CQSTListingSession::RunCommand55(const std::string& serverPath,
                                     std::vector<CCommand55Item>& items, bool& cancelled,
                                     std::string& message) {
    Command55Request request;
    request.path = serverPath;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        // The dates are shifted in the request's own list before the move, so the caller's list
        // never mixes server and local times.
        for (CCommand55Item& item : request.items) {
            item.date = ToLocalTime(item.date);
        }
        items = std::move(request.items);
    }
    return status;
}

int CQSTListingSession::RunCommand56(const std::string& projectPath, bool recursive,
                                     const platform::COleDateTime& since,
                                     std::vector<CCommand56Item>& items, bool& cancelled,
                                     std::string& message) {
    Command56Request request;
    request.text = projectPath;
    request.flag = recursive;
    // The limit travels the other way from the reply dates, from local to server time. Sent
    // unshifted, it would be off by the time-zone offset.
    request.date = ToServerTime(since);
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        items = std::move(request.items);
    }
    return status;
}

// A status other than 0 leaves version as it was, so it must not be used without checking the
// status.
int CQSTListingSession::GetFileVersionByLabel(const std::string& filePath, const std::string& label,
                                              int& version, bool& cancelled, std::string& message) {
    Command60Request request;
    request.path = filePath;
    request.label = label;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        version = request.version;
    }
    return status;
}

int CQSTListingSession::GetLabelDate(const std::string& projectPath, const std::string& label,
                                     platform::COleDateTime& date, bool& cancelled,
                                     std::string& message) {
    Command112Request request;
    request.path = projectPath;
    request.label = label;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        date = ToLocalTime(request.date);
        // This has to come after the assignment, which replaces the whole date together with its
        // status. On success the caller thus gets a date marked valid, whatever status the shift
        // left on it.
        date.SetStatus(platform::COleDateTime::valid);
    }
    return status;
}

}  // namespace qst
