/*
 * Lets an engine unit run with no server and no user, and lets the test read back what the unit
 * asked for. A test sets handlers and scripted replies on a CUnitTestBed, takes a core from Core()
 * and hands it to the unit. A request is logged by its code, then its handler fills the caller's
 * arrays in place and returns the status; a question is logged, then answered in script order.
 * Handlers and replies must be set before the unit runs. The logs grow as long as the bed lives,
 * so a table test needs a new bed for each case.
 */
#pragma once

// What the operation units' tests stand on: a request layer whose every request is answered
// by a handler the test sets (a request without one fails the test), prompts that answer from
// a script and keep the questions asked, and a bed that binds them with a cache, a user, a
// login identity and a private temporary folder to a core under either engine's policy.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/EnginePolicy.h"
#include "client/foundation/StatusCodes.h"
#include "tests/engine/EngineFakes.h"
#include "tests/support/TempDir.h"

namespace qst::test {

// Writes bytes to a file, making its folder first.
inline void WriteFileAt(const std::string& path, const std::string& bytes) {
    // An existing folder is no error here, so several files can be written below the same one.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the caller reads the file. A file already there is replaced, not appended to.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The overrides hold almost no logic: each request goes through Run or RunOne with its code, its
// handler and the arguments the handler may see. Arguments left unnamed in an override reach
// neither the log nor the handler, so a test cannot check them here. A new request needs a handler
// member, an override and a code of its own, because Codes() and cancelOn tell requests apart by
// the code alone.
class CHandlerRequests final : public IEngineRequests {
public:
    // HasServerExtension answers with this; a test that wants the other answer sets it before the
    // unit runs.
    bool extension = false;
    // Each request logged as "<code> n=<records>" (or "<code> <path>" for one item).
    std::vector<std::string> calls;
    // The request whose code is named here reports the user's cancel after its handler ran.
    std::string cancelOn;
    // The end-of-line and file-time modes of each request 38, in order.
    std::vector<std::pair<int, int>> fetchModes;

    // A handler takes the request's records by reference and changes them in place, as the
    // server's reply would; what it returns becomes the request's status. It gets neither the
    // cancel flag nor the message, which Call sets.
    std::function<int(CSubItemInfoArray&)> subItems;
    std::function<int(CServerItemInfoArray&)> tree;
    // One handler serves both forms of the request; extended tells it which was sent, and the log
    // shows the same as "100" or "67".
    std::function<int(CServerFileInfoArray&, bool extended)> filesInfo;
    std::function<int(COperationResultItemArray&)> create;
    std::function<int(CItemResultArray&, bool destroy)> remove;
    std::function<int(CServerItemInfoArray&)> checkedOut;
    // Fills two arrays, but the log counts the projects alone.
    std::function<int(std::vector<std::string>& projects, std::vector<std::string>& folders)>
        webProjects;
    std::function<int(CProjectVersionItemArray&)> listAtVersion;
    std::function<int(CProjectVersionItemArray&)> listAtDate;
    std::function<int(CGetFileItemArray&)> getVersion;
    std::function<int(CGetFileItemArray&)> getByDate;
    std::function<int(CGetFileItemArray&)> get;
    std::function<int(CServerFileStatusArray&)> filesStatus;
    std::function<int(std::vector<CCheckOutFileItem>&)> checkOut;
    std::function<int(std::vector<CUndoCheckOutItem>&)> undo;
    std::function<int(std::vector<CCheckInFileItem>&, bool keep)> checkIn;
    std::function<int(CItemExistsEntryArray&)> exists;
    std::function<int(CItemResultArray&)> purge;
    std::function<int(CRecoverItemArray&)> recover;
    std::function<int(std::vector<CAddFileItem>&)> add;
    std::function<int(const std::string& path, const std::string& newName)> rename;
    std::function<int(const std::string& path, const std::string& target, bool branch)> share;
    std::function<int(const std::string& source, const std::string& target)> shareProject;
    // The date is an output: the handler writes it straight into the caller's variable. The same
    // holds for the dates, numbers and versions in the handlers below that take them by reference.
    std::function<int(const std::string& path, int version, platform::COleDateTime&)> pin;
    std::function<int(const std::string& path, platform::COleDateTime&, int&)> unpin;
    std::function<int(const std::string& path, platform::COleDateTime&, int&)> branch;
    std::function<int(const std::string& path, const std::string& newParent)> move;
    std::function<int(const std::string& path, const std::string& label, platform::COleDateTime&)>
        label;
    std::function<int(const std::string& path, const std::string& label, int&)> versionByLabel;
    std::function<int(const std::string& path, const std::string& label, platform::COleDateTime&)>
        labelDate;

    bool HasServerExtension() const override { return extension; }

    int ListSubItems(const std::string&, bool, CSubItemInfoArray& items, bool& cancelled,
                     std::string& message) override {
        // The count is taken before the handler runs. A list that arrives empty is logged as "3
        // n=0" however many items the handler then adds.
        return Run("3", items.size(), subItems, cancelled, message, items);
    }
    int GetProjectTree(const std::string&, int, int, CServerItemInfoArray& items, bool& cancelled,
                       std::string& message) override {
        return Run("59", items.size(), tree, cancelled, message, items);
    }
    int GetFilesInfo(CServerFileInfoArray& items, int, bool& cancelled, std::string& message,
                     bool extended) override {
        // The code depends on the form asked for, so a test can tell them apart: the undo
        // check-out tests expect "100", which means extended was true.
        return Run(extended ? "100" : "67", items.size(), filesInfo, cancelled, message, items,
                   extended);
    }
    int CreateProject(COperationResultItemArray& items, const std::string&, bool& cancelled,
                      std::string& message) override {
        return Run("4", items.size(), create, cancelled, message, items);
    }
    int Delete(CItemResultArray& items, bool destroy, bool& cancelled,
               std::string& message) override {
        return Run("5", items.size(), remove, cancelled, message, items, destroy);
    }
    int GetCheckedOutItems(const std::string&, bool, CServerItemInfoArray& items, bool& cancelled,
                           std::string& message) override {
        return Run("101", items.size(), checkedOut, cancelled, message, items);
    }
    int GetWebProjects(std::vector<std::string>& projects, std::vector<std::string>& folders,
                       bool& cancelled, std::string& message) override {
        return Run("37", projects.size(), webProjects, cancelled, message, projects, folders);
    }
    int ListFilesAtVersion(const std::string&, int, bool, CProjectVersionItemArray& items, int,
                           bool& cancelled, std::string& message) override {
        return Run("70", items.size(), listAtVersion, cancelled, message, items);
    }
    int ListFilesAtDate(const std::string&, const platform::COleDateTime&, bool,
                        CProjectVersionItemArray& items, int, bool& cancelled,
                        std::string& message) override {
        return Run("71", items.size(), listAtDate, cancelled, message, items);
    }
    int GetFileVersion(const std::string&, int, bool, CGetFileItemArray& items, int, int,
                       bool& cancelled, std::string& message) override {
        return Run("61", items.size(), getVersion, cancelled, message, items);
    }
    int GetFileByDate(const std::string&, const platform::COleDateTime&, bool,
                      CGetFileItemArray& items, int, int, bool& cancelled,
                      std::string& message) override {
        return Run("62", items.size(), getByDate, cancelled, message, items);
    }
    int GetFileWithProgress(CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                            bool& cancelled, std::string& message) override {
        // Noted before Run, so the modes are kept even if no handler is set or the handler fails.
        // An undo whose copy is fetched with modes 1 and 0 leaves the pair {1, 0} here.
        fetchModes.emplace_back(endOfLine, fileTimeMode);
        return Run("38", items.size(), get, cancelled, message, items);
    }
    int GetFilesStatus(CServerFileStatusArray& items, bool& cancelled,
                       std::string& message) override {
        return Run("68", items.size(), filesStatus, cancelled, message, items);
    }
    int CheckOutFiles(std::vector<CCheckOutFileItem>& items, const std::string&, int, int,
                      bool& cancelled, std::string& message) override {
        return Run("72", items.size(), checkOut, cancelled, message, items);
    }
    int UndoCheckOut(std::vector<CUndoCheckOutItem>& items, bool& done, bool& cancelled,
                     std::string& message) override {
        // The handler has no access to done, so the request counts as done whatever status comes
        // back, even when it is unscripted. Check In and Add below do the same.
        done = true;
        return Run("43", items.size(), undo, cancelled, message, items);
    }
    int CheckInFiles(std::vector<CCheckInFileItem>& items, int, bool keep, const std::string&,
                     bool& done, bool& cancelled, std::string& message) override {
        done = true;
        return Run("80", items.size(), checkIn, cancelled, message, items, keep);
    }
    int CheckItemsExist(CItemExistsEntryArray& items, bool& cancelled,
                        std::string& message) override {
        return Run("66", items.size(), exists, cancelled, message, items);
    }
    int Purge(CItemResultArray& items, bool& cancelled, std::string& message) override {
        return Run("32", items.size(), purge, cancelled, message, items);
    }
    int Recover(CRecoverItemArray& items, bool& cancelled, std::string& message) override {
        return Run("7", items.size(), recover, cancelled, message, items);
    }
    int AddFiles(std::vector<CAddFileItem>& items, const std::string&, int, bool& done,
                 bool& cancelled, std::string& message) override {
        done = true;
        return Run("40", items.size(), add, cancelled, message, items);
    }
    int Rename(const std::string& path, const std::string& newName, bool& cancelled,
               std::string& message) override {
        // The path goes in twice: first for the log entry, then as the handler's own argument.
        return RunOne("6", path, rename, cancelled, message, path, newName);
    }
    int Share(const std::string& path, const std::string& target, bool branchAfterShare,
              const std::string&, bool& cancelled, std::string& message) override {
        return RunOne("8", path, share, cancelled, message, path, target, branchAfterShare);
    }
    int ShareProject(const std::string& source, const std::string& target, bool, bool,
                     const std::string&, bool& cancelled, std::string& message) override {
        // The log entry names the source alone; a test that cares about the target has to look at
        // it in the handler.
        return RunOne("9", source, shareProject, cancelled, message, source, target);
    }
    int Pin(const std::string& path, int version, platform::COleDateTime& date, bool& cancelled,
            std::string& message) override {
        return RunOne("16", path, pin, cancelled, message, path, version, date);
    }
    int Unpin(const std::string& path, platform::COleDateTime& date, int& value, bool& cancelled,
              std::string& message) override {
        return RunOne("17", path, unpin, cancelled, message, path, date, value);
    }
    int Branch(const std::string& path, const std::string&, platform::COleDateTime& date,
               int& value, bool& cancelled, std::string& message) override {
        return RunOne("18", path, branch, cancelled, message, path, date, value);
    }
    int Move(const std::string& path, const std::string& newParent, bool& cancelled,
             std::string& message) override {
        return RunOne("19", path, move, cancelled, message, path, newParent);
    }
    int Label(const std::string& path, const std::string& labelText, const std::string&,
              platform::COleDateTime& date, bool& cancelled, std::string& message) override {
        return RunOne("33", path, label, cancelled, message, path, labelText, date);
    }
    int GetFileVersionByLabel(const std::string& path, const std::string& labelText, int& version,
                              bool& cancelled, std::string& message) override {
        return RunOne("60", path, versionByLabel, cancelled, message, path, labelText, version);
    }
    int GetLabelDate(const std::string& path, const std::string& labelText,
                     platform::COleDateTime& date, bool& cancelled, std::string& message) override {
        return RunOne("112", path, labelDate, cancelled, message, path, labelText, date);
    }

    // The codes of the requests sent, in order.
    std::vector<std::string> Codes() const {
        std::vector<std::string> codes;
        for (const std::string& call : calls) {
            // Cuts at the first blank, so "38 n=1" gives "38". The codes hold no blank, so a path
            // with blanks in it does no harm.
            codes.push_back(call.substr(0, call.find(' ')));
        }
        return codes;
    }

private:
    // ADD_FAILURE marks the test as failed but does not stop it. The unit under test therefore
    // gets an ordinary error status and message and runs to its end, and the test's later checks
    // still execute.
    static int Unscripted(const std::string& code, std::string& message) {
        ADD_FAILURE() << "unscripted request " << code;
        message = "unscripted";
        return kStatusGeneralError;
    }
    // The common end of all requests. The arguments are passed on as lvalues, not forwarded, so a
    // handler's reference parameters bind to the caller's own arrays and variables and its results
    // reach the unit.
    template <typename Handler, typename... Args>
    int Call(const std::string& code, Handler& handler, bool& cancelled, std::string& message,
             Args&&... args) {
        // Cleared first, so a request without a handler returns with the flag false even when
        // cancelOn names it.
        cancelled = false;
        if (!handler) {
            return Unscripted(code, message);
        }
        // Set before the handler, which cannot change it: a request that fails by its handler's
        // status still carries this text.
        message = kTextCompleted;
        const int status = handler(args...);
        // The cancel is reported together with the handler's own status and the records it filled.
        // With cancelOn set to "38", every request 38 does its work and then says the user
        // cancelled, not just the first.
        cancelled = cancelOn == code;
        return status;
    }
    template <typename Handler, typename... Args>
    int Run(const std::string& code, std::size_t count, Handler& handler, bool& cancelled,
            std::string& message, Args&&... args) {
        // Logged before the handler is looked for, so an unscripted request shows up in calls as
        // well.
        calls.push_back(code + " n=" + std::to_string(count));
        return Call(code, handler, cancelled, message, args...);
    }
    template <typename Handler, typename... Args>
    int RunOne(const std::string& code, const std::string& path, Handler& handler, bool& cancelled,
               std::string& message, Args&&... args) {
        calls.push_back(code + " " + path);
        return Call(code, handler, cancelled, message, args...);
    }
};

// Answers each question with the next scripted reply (a question past the script fails the
// test and cancels) and keeps the questions in order.
class CScriptedPrompts final : public IEnginePrompts {
public:
    // Used up from the front, one for each question. Replies left over at the end are not
    // reported, so a test that expects a question should compare questions too.
    std::deque<CPromptReply> replies;
    // Each text starts with a prefix for the kind of question, such as "changed: " or "continue:
    // ", so one comparison checks both the prompt used and its wording.
    std::vector<std::string> questions;
    // Grows with the continue questions alone, so its indexes match those of questions only when
    // no other kind was asked.
    std::vector<ContinueQuestion> continueKinds;

    // applyToAll is merely handed to the unit with the answer. The script does not repeat the
    // reply by itself: if the unit asks again, that takes the next one.
    void Reply(Answer choice, bool applyToAll = false) { replies.push_back({choice, applyToAll}); }

    CPromptReply AskLeaveOrReplaceWritableFile(bool allowMerge,
                                               const std::string& question) override {
        // The prefix shows whether merging was offered, the one argument that the question's text
        // need not reveal.
        return Next(std::string(allowMerge ? "writable+merge: " : "writable: ") + question);
    }
    CPromptReply AskCheckInOrUndoUnchangedFile(const std::string& question) override {
        return Next("unchanged: " + question);
    }
    CPromptReply AskUndoCheckOutChangedFile(const std::string& question) override {
        return Next("changed: " + question);
    }
    CPromptReply AskRecoverOrPurgeDeletedCopy(const std::string& question) override {
        return Next("deleted: " + question);
    }
    CPromptReply AskContinueCheckedOutFile(ContinueQuestion kind,
                                           const std::string& question) override {
        continueKinds.push_back(kind);
        return Next("continue: " + question);
    }

private:
    CPromptReply Next(const std::string& question) {
        // Kept before the script is checked, so a question past its end is in the list too.
        questions.push_back(question);
        if (replies.empty()) {
            ADD_FAILURE() << "unscripted question: " << question;
            return {};
        }
        // Copied before pop_front, which destroys the element that the reference from front()
        // names.
        const CPromptReply reply = replies.front();
        replies.pop_front();
        return reply;
    }
};

// The fakes, a cache, the user "alice" logged in to "srv":2100 database "main", and a
// private temporary folder, bound to a core under a policy.
class CUnitTestBed {
public:
    CHandlerRequests requests;
    CRecordingSink sink;
    CScriptedPrompts prompts;
    CProjectTreeCache cache;
    std::string user = "alice";
    CEngineIdentity identity{"srv", 2100, "main"};
    // Must stay above tempFolder: members are initialized in the order of their declaration, and
    // tempFolder's initializer uses this one.
    TempDir folder;
    // The engine's private temporary folder, inside the bed's folder.
    std::string tempFolder = folder / "engine-temp";

    // The initializer of tempFolder only forms the path; the folder itself is made here, before a
    // core can be bound to it.
    CUnitTestBed() { std::filesystem::create_directories(tempFolder); }

    // Tests read the bed's requests, sink and prompts after the run, so the core works on the
    // bed's own fakes and the bed has to outlive it. The policy is the one thing that varies
    // between calls; the user, identity and temporary folder are the bed's each time.
    CEngineCore Core(const CEnginePolicy& policy) {
        CEngineCore core(requests, sink, prompts, cache, user, policy);
        core.BindTempFolder(tempFolder);
        core.BindIdentity(identity);
        return core;
    }
};

// The two engines' policies, for tables that run a unit under both.
struct CPolicyCase {
    // Meant for SCOPED_TRACE, so that a failure inside the loop names the engine it happened
    // under.
    const char* engine;
    CEnginePolicy policy;
};

// Builds new policies on each call, so a test may change its copy without touching another test's.
inline std::vector<CPolicyCase> BothPolicies() {
    return {{"plug-in", PluginEnginePolicy()}, {"explorer", ExplorerEnginePolicy()}};
}

}  // namespace qst::test
