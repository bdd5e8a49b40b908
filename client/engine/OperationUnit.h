#pragma once

// What the operation units share. A unit is one operation (get latest, check out, check
// in, ...) run for every front end: it takes an options struct with named fields, reaches the
// server, the user and the windows only through the core's request, prompt and sink
// interfaces, reads every rule in which the front ends differ from the core's policy, and
// returns a COperationResult. Its phases are named member functions of a class private to
// its source file; the header shows only the options and the function that runs it.
//
// - CFileRun: the records of a run over a list of files, one per file given, and the ways a
//   run ends early (a failure line, and no file left reading as done whose request never
//   went out).
// - CRunQuestion: a question a run may ask once per file, preset by an option, or answered
//   once for every later file.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/OperationTypes.h"

namespace qst {

// The outcome a file of a request carries until the server answers for it.
inline constexpr char kTextNotAnswered[] = "The server did not answer for this file";
inline constexpr char kTextListsDiffer[] =
    "The lists of server paths and local paths differ in length";

class CFileRun {
public:
    // The run's records begin where the result's files end now.
    CFileRun(const CEngineCore& core, COperationResult& result)
        : m_core(core), m_result(result), m_first(result.files.size()) {}

    COperationResult& Result() const { return m_result; }
    std::string& Message() const { return m_result.message; }
    bool& Cancelled() const { return m_result.cancelled; }

    // Appends one record naming the path (status 0, "Completed").
    void AppendRecord(const std::string& path) const;
    // The record of the i-th file of the run's lists.
    COperationResultItem& Record(std::size_t i) const { return m_result.files[m_first + i]; }
    // Appends a record per path and returns the request's items naming the same paths.
    template <typename Items>
    Items AppendRecords(const std::vector<std::string>& paths) const {
        Items items(paths.size());
        for (std::size_t k = 0; k < paths.size(); ++k) {
            items[k].path = paths[k];
            AppendRecord(paths[k]);
        }
        return items;
    }
    void SetOutcome(std::size_t i, int status, const std::string& text) const {
        Record(i).status = status;
        Record(i).message = text;
    }
    // Every record of the run still reading as done carries the status and the run's
    // message instead, so no result claims a change whose request never went out.
    void MarkUnsent(int status) const;
    // Ends the run: the progress finished, then summary + message as a failure line. Both
    // return the status they were given, for a caller's return statement.
    int End(int status, const std::string& summary) const;
    // Ends the run before its request went out: MarkUnsent, then End.
    int Abort(int status, const std::string& summary) const;
    // The user cancelled: "Canceled" (30016) through Abort.
    [[nodiscard]] int AbortCanceled(const std::string& summary) const;

private:
    const CEngineCore& m_core;
    COperationResult& m_result;
    std::size_t m_first;
};

class CRunQuestion {
public:
    // preset: Answer::ask asks each time; another answer is taken without asking.
    explicit CRunQuestion(Answer preset) : m_preset(preset), m_current(preset) {}

    // The answer for the next file: the preset, the answer given for all files, or the
    // user's, asked through ask (a callable returning CPromptReply). After a file the
    // question goes back to the preset unless the user answered for all.
    template <typename Ask>
    Answer Take(Ask&& ask) {
        Answer choice = m_current;
        if (choice == Answer::ask) {
            const CPromptReply reply = std::forward<Ask>(ask)();
            choice = reply.choice;
            m_current = reply.applyToAll ? choice : m_preset;
        }
        return choice;
    }

private:
    Answer m_preset;
    Answer m_current;
};

// Whether an answer is one of those a question offers; any other ends the run as
// cancelled.
inline bool IsOneOf(Answer answer, std::initializer_list<Answer> offered) {
    for (const Answer one : offered) {
        if (answer == one) {
            return true;
        }
    }
    return false;
}

// The status of a request the user may have cancelled while it ran: 30016 "Canceled"
// when it succeeded anyway, its own failure otherwise.
[[nodiscard]] int CancelIfSucceeded(int status, bool cancelled, std::string& message);

// The status of a request the user may have cancelled while it ran: 30016 "Canceled"
// whenever the cancel was raised, its own status otherwise.
[[nodiscard]] int CanceledOr(int status, bool cancelled, std::string& message);

}  // namespace qst
