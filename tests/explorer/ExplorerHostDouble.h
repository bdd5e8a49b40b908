#pragma once

// The explorer as the rules of its windows see it, for tests: a real cache, the settings and
// answers the test sets, and a log of what a flow asked of the views, the output window and
// the worker. Each test's double derives from it and overrides only what it scripts.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/dialogs/rules/ExplorerHost.h"

namespace qst::test {

// Every kind of engine call, one of them (a call as a double keeps it), and every output.
template <class Listed, class... Kinds>
struct EngineCallOf {
    using Type = std::variant<Kinds...>;
};
#define QST_LISTED_KIND(Kind) , Kind
using EngineCall = EngineCallOf<void QST_ENGINE_CALLS(QST_LISTED_KIND)>::Type;
#undef QST_LISTED_KIND

using EngineOutput = std::variant<CallOutput, PathsOutput, WebProjectsOutput, ViewingCopyOutput,
                                  FilePropertiesOutput, CheckOutsOutput, SharingProjectsOutput,
                                  ProjectPropertiesOutput, DeletedItemsOutput, FileHistoryOutput,
                                  ProjectHistoryOutput, ProjectExistsOutput, BinaryOutput,
                                  ShownOutput, ConnectOutput, DatabaseAliasesOutput, LoginOutput>;

// The engine calls with each kind's Call handed to Double's Take(call, reply), a template over
// the kind, so that a double answers every kind in one place.
template <class Double>
class CEveryCallTaken : public IEngineCalls {
public:
    using IEngineCalls::Call;
#define QST_TAKE_ENGINE_CALL(Kind)                                \
    int Call(const Kind& call, CallReply<Kind>& reply) override { \
        return static_cast<Double&>(*this).Take(call, reply);     \
    }
    QST_ENGINE_CALLS(QST_TAKE_ENGINE_CALL)
#undef QST_TAKE_ENGINE_CALL
};

// The engine calls a flow made, kept in order, each answered from a script.
class CRecordedCalls : public CEveryCallTaken<CRecordedCalls> {
public:
    // What one call gives; after the script runs out, status 0 and nothing.
    struct Answer {
        Answer(int status_ = 0, bool cancelled_ = false, std::vector<std::string> done_ = {})
            : status(status_), cancelled(cancelled_), done(std::move(done_)) {}
        int status = 0;
        bool cancelled = false;
        // The paths a recover, a purge or a project chain gives.
        std::vector<std::string> done;
        bool shown = false;
        bool binary = false;
        std::string message;
        // What the call gives besides (a read's records), in its kind's output.
        std::function<void(EngineOutput&)> gives;
    };
    std::deque<Answer> script;
    // What each call gives, decided from the call itself (a test's rule); none: the script.
    std::function<Answer(const EngineCall&)> answers;
    std::vector<EngineCall> items;
    // Called with each call as it is made (a test's log, say).
    std::function<void(const EngineCall&)> onCall;

    // The calls of one kind, in order.
    template <class Kind>
    std::vector<Kind> Made() const {
        std::vector<Kind> made;
        for (const EngineCall& call : items) {
            if (const Kind* kind = std::get_if<Kind>(&call)) {
                made.push_back(*kind);
            }
        }
        return made;
    }

    template <class Kind>
    int Take(const Kind& call, CallReply<Kind>& out) {
        using Output = CallReply<Kind>;
        items.push_back(call);
        if (onCall) {
            onCall(call);
        }
        const Answer answer = answers ? answers(items.back()) : Next();
        out.cancelled = answer.cancelled;
        out.message = answer.message;
        if constexpr (std::is_same_v<Output, PathsOutput>) {
            out.done = answer.done;
        } else if constexpr (std::is_same_v<Output, ShownOutput>) {
            out.shown = answer.shown;
        } else if constexpr (std::is_same_v<Output, BinaryOutput>) {
            out.binary = answer.binary;
        }
        if (answer.gives) {
            EngineOutput output{std::in_place_type<Output>, out};
            answer.gives(output);
            out = std::get<Output>(std::move(output));
        }
        return answer.status;
    }

private:
    Answer Next() {
        if (script.empty()) {
            return {};
        }
        Answer answer = script.front();
        script.pop_front();
        return answer;
    }
};

// The engine calls run as Run runs steps, with the recorded calls.
class CExplorerHostDouble : public IExplorerHost, public IFrameForFlows {
public:
    CExplorerHostDouble() { cache.Reset(); }

    CProjectTreeCache cache;
    CClientSettings settings;
    bool connected = true;
    std::string user = "admin";
    std::string privateTempFolder;
    // Working folders given when asked, and check-out folders, by path.
    std::map<std::string, std::string> workingFolderAnswers;
    std::map<std::string, std::string> checkOutFolders;
    bool createFolderOk = true;
    bool viewerOk = true;
    // Run refuses with kStatusBusy, as while another operation runs.
    bool busy = false;
    CRecordedCalls calls;
    // What the flow asked, in order.
    std::vector<std::string> log;
    // Every line of the log is written here.
    virtual void Note(const std::string& line) { log.push_back(line); }
    // Runs so far, and whether one runs now.
    int runs = 0;
    bool running = false;

    CProjectTreeCache& Cache() override { return cache; }
    CClientSettings Settings() override { return settings; }
    bool IsConnected() const override { return connected; }
    std::string LoggedInUser() const override { return user; }
    int Run(const std::function<int(IEngineCalls&)>& steps) override {
        EXPECT_FALSE(running) << "a run inside a run";
        if (busy) {
            return kStatusBusy;
        }
        ++runs;
        running = true;
        const int status = steps(calls);
        running = false;
        return status;
    }
    void CancelOperation() override { Note("cancel"); }
    std::string AskWorkingFolder(const std::string& project, GivenFolder) override {
        Note("working folder? " + project);
        const auto found = workingFolderAnswers.find(project);
        return found == workingFolderAnswers.end() ? std::string() : found->second;
    }
    std::string LocalCheckOutFolder(const std::string& serverPath) override {
        const auto found = checkOutFolders.find(serverPath);
        return found == checkOutFolders.end() ? std::string() : found->second;
    }
    std::string PrivateTempFolder() const override { return privateTempFolder; }
    bool CreateFolder(const std::string& folder) override {
        Note("create " + folder);
        return createFolderOk;
    }
    bool OpenInViewer(const std::string& file, const std::string& program,
                      const std::string& /*arguments*/) override {
        Note("view " + file + " with " + program);
        return viewerOk;
    }

    // IFrameForFlows
    void RebuildProjectItem(const std::string& path) override { Note("rebuild " + path); }
    void FillTreeAt(const std::string& path, bool includeTarget) override {
        Note("fill " + path + (includeTarget ? "" : " above"));
    }
    void RefillFileList() override { Note("refill"); }
    void RewriteFileListRows(const std::vector<int>& /*rows*/) override { Note("rewrite rows"); }
    void ClearFileListSelection() override { Note("clear selection"); }
    void SetLocationBarText(const std::string& path) override { Note("bar " + path); }
    void ShowWorkingFolder(const std::string& folder) override { Note("location " + folder); }
    void FailureLine(const std::string& text) override { Note("failure " + text); }
    void InfoLine(const std::string& text) override { Note("info " + text); }
};

}  // namespace qst::test
