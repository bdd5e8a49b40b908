/*
 * Lets a test run engine work against queued answers and then read back what it did. The test
 * fills one deque per kind of request; a call logs itself, copies the list it was given where it
 * has one, and takes the front answer of its own deque. Answers are therefore ordered within a
 * kind, while the order between kinds shows only in the call log. Progress and status lines go
 * into a second log in the sink, and a prompt becomes a test failure. Nothing here locks, so calls
 * must not overlap between threads.
 */
#pragma once

// Stand-ins for what the shared engine work stands on: a request layer that answers from a
// script and keeps every list it was sent, a sink that records progress and status lines
// in order, and prompts that fail the test when asked (the work under test asks none).

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/engine/EngineInterfaces.h"
#include "client/foundation/StatusCodes.h"

namespace qst::test {

// One scripted answer: the status and message a request ends with, whether the user
// cancelled it meanwhile, and what the reply writes into the request's records.
template <typename Records>
struct CScriptedAnswer {
    // Left at its defaults, an answer succeeds, is not cancelled and leaves the records as they
    // were, so a test names only what differs. Any other status still hands over message and
    // cancel, but reply is not run.
    int status = kStatusSuccess;
    std::string message = kTextCompleted;
    bool cancel = false;
    // May stay empty; it is tested before the call. For the requests that send a list it receives
    // the entries as sent and can edit them in place; for the two listings it receives an empty
    // list to fill.
    std::function<void(Records&)> reply;
};

class CFakeRequests final : public IEngineRequests {
public:
    bool extension = false;

    // Each deque is used from the front, one answer per request. Leftover answers raise no failure
    // here, so a test that needs them all used checks that the deque is empty.
    std::deque<CScriptedAnswer<CSubItemInfoArray>> subItemAnswers;
    std::deque<CScriptedAnswer<CServerItemInfoArray>> treeAnswers;
    std::deque<CScriptedAnswer<CServerFileInfoArray>> filesInfoAnswers;
    std::deque<CScriptedAnswer<COperationResultItemArray>> createAnswers;
    std::deque<CScriptedAnswer<CItemResultArray>> deleteAnswers;

    // What was sent, in order: "59 $/P -1 0", "67 n=500 eol=2 ext=0", ...
    std::vector<std::string> calls;
    // Copies taken before the reply runs, so they show the list as it was sent and not as the
    // answer changed it.
    std::vector<CServerFileInfoArray> filesInfoSent;
    std::vector<COperationResultItemArray> createSent;
    // Runs parallel to createSent: entry i is the comment that came with list i.
    std::vector<std::string> createComments;
    std::vector<CItemResultArray> deleteSent;

    bool HasServerExtension() const override { return extension; }

    int ListSubItems(const std::string& projectPath, bool recursive, CSubItemInfoArray& items,
                     bool& cancelled, std::string& message) override {
        // Logged before the answer is looked up, so an unscripted request shows in calls as well.
        // The flag prints as 1 or 0: a recursive listing of $/P gives "3 $/P 1".
        calls.push_back("3 " + projectPath + " " + std::to_string(recursive));
        return Answer(subItemAnswers, items, cancelled, message, true);
    }
    int GetProjectTree(const std::string& projectPath, int subProjectDepth, int fileDepth,
                       CServerItemInfoArray& items, bool& cancelled,
                       std::string& message) override {
        calls.push_back("59 " + projectPath + " " + std::to_string(subProjectDepth) + " " +
                        std::to_string(fileDepth));
        return Answer(treeAnswers, items, cancelled, message, true);
    }
    int GetFilesInfo(CServerFileInfoArray& items, int endOfLine, bool& cancelled,
                     std::string& message, bool extended) override {
        // The extended form shows only in the leading number: 500 items with endOfLine 2 give "67
        // n=500 eol=2", or "100 n=500 eol=2" when extended is true.
        calls.push_back((extended ? "100 n=" : "67 n=") + std::to_string(items.size()) +
                        " eol=" + std::to_string(endOfLine));
        filesInfoSent.push_back(items);
        return Answer(filesInfoAnswers, items, cancelled, message, false);
    }
    int CreateProject(COperationResultItemArray& items, const std::string& comment, bool& cancelled,
                      std::string& message) override {
        calls.push_back("4 n=" + std::to_string(items.size()));
        createSent.push_back(items);
        createComments.push_back(comment);
        return Answer(createAnswers, items, cancelled, message, false);
    }
    int Delete(CItemResultArray& items, bool destroyPermanently, bool& cancelled,
               std::string& message) override {
        calls.push_back("5 n=" + std::to_string(items.size()) +
                        " destroy=" + std::to_string(destroyPermanently));
        deleteSent.push_back(items);
        return Answer(deleteAnswers, items, cancelled, message, false);
    }

private:
    // Like the session: outputs change only on status 0; a reply list starts empty for the
    // requests that return one.
    template <typename Records>
    static int Answer(std::deque<CScriptedAnswer<Records>>& answers, Records& records,
                      bool& cancelled, std::string& message, bool replacesList) {
        cancelled = false;
        if (answers.empty()) {
            // ADD_FAILURE marks the test as failed without ending it and, unlike FAIL, may stand
            // in a function that returns a value. The error status then tells the caller that the
            // request did not succeed.
            ADD_FAILURE() << "a request that the script does not answer";
            message = "unscripted request";
            return kStatusThreadOrBufferError;
        }
        // Moved out first, because pop_front destroys the element.
        CScriptedAnswer<Records> answer = std::move(answers.front());
        answers.pop_front();
        cancelled = answer.cancel;
        message = answer.message;
        // With no reply the caller's list stays untouched even on success, also for the requests
        // that return a fresh list.
        if (answer.status == kStatusSuccess && answer.reply) {
            // The reply edits a separate list that is then moved into place. If it changes one of
            // three entries that were sent, the other two come back as sent; a listing loses
            // whatever the caller's list held before.
            Records reply = replacesList ? Records{} : records;
            answer.reply(reply);
            records = std::move(reply);
        }
        return answer.status;
    }
};

// Keeps the raw arguments and does no scaling: SetSubRange(10, 14) and then ReportStepProgress(50)
// record "range 10 14" and "step 50", not a position worked out from the two.
class CRecordingSink final : public IOperationSink {
public:
    // "range 10 14", "step 50", "pos 14", "begin", "end", and status lines as "1 text" /
    // "0 text".
    std::vector<std::string> events;
    std::vector<RequestResult> lines;
    // One entry per report, so a report of an empty list shows too.
    int reports = 0;

    void SetSubRange(int low, int high) override {
        events.push_back("range " + std::to_string(low) + " " + std::to_string(high));
    }
    void ReportStepProgress(int percent) override {
        events.push_back("step " + std::to_string(percent));
    }
    void ShowProgressPosition(int position) override {
        events.push_back("pos " + std::to_string(position));
    }
    void BeginProgress() override { events.push_back("begin"); }
    void EndProgress() override { events.push_back("end"); }
    void ShowStatusLines(const CRequestResultArray& report) override {
        ++reports;
        for (const RequestResult& line : report) {
            lines.push_back(line);
            events.push_back(std::to_string(line.status) + " " + line.message);
        }
    }

    // Formats a line just as ShowStatusLines does, so a text from here can be looked up in events
    // to see where it fell among the progress calls.
    std::vector<std::string> LineTexts() const {
        std::vector<std::string> texts;
        for (const RequestResult& line : lines) {
            texts.push_back(std::to_string(line.status) + " " + line.message);
        }
        return texts;
    }
};

class CUnaskedPrompts final : public IEnginePrompts {
public:
    CPromptReply AskLeaveOrReplaceWritableFile(bool, const std::string& q) override {
        return Fail(q);
    }
    CPromptReply AskCheckInOrUndoUnchangedFile(const std::string& q) override { return Fail(q); }
    CPromptReply AskUndoCheckOutChangedFile(const std::string& q) override { return Fail(q); }
    CPromptReply AskRecoverOrPurgeDeletedCopy(const std::string& q) override { return Fail(q); }
    CPromptReply AskContinueCheckedOutFile(ContinueQuestion, const std::string& q) override {
        return Fail(q);
    }

private:
    // The failure is not fatal, so the work runs on with a value-initialised reply and the test's
    // later checks still run.
    static CPromptReply Fail(const std::string& question) {
        ADD_FAILURE() << "unexpected question: " << question;
        return {};
    }
};

// A project-tree reply item.
inline CServerItemInfo TreeItem(const std::string& name, std::int32_t firstSubProject = -1,
                                std::int32_t firstFile = -1, std::int32_t nextSibling = -1,
                                std::int32_t version = 0) {
    // TreeItem("a", 1) gives firstSubProject 1, firstFile and nextSibling -1 and version 0. The
    // optional arguments go by position, so setting a later one means spelling out those before
    // it.
    CServerItemInfo item;
    item.name = name;
    item.firstSubProject = firstSubProject;
    item.firstFile = firstFile;
    item.nextSibling = nextSibling;
    item.version = version;
    return item;
}

// Takes its arguments in the same order and with the same defaults as TreeItem, but has no
// version.
inline CSubItemInfo SubItem(const std::string& name, std::int32_t firstSubProject = -1,
                            std::int32_t firstFile = -1, std::int32_t nextSibling = -1) {
    CSubItemInfo item;
    item.name = name;
    item.firstSubProject = firstSubProject;
    item.firstFile = firstFile;
    item.nextSibling = nextSibling;
    return item;
}

}  // namespace qst::test
