#pragma once

// A plug-in engine for tests: its slots record what they are shown, its questions are
// answered from a script, and its requests can go to a scripted layer instead of the
// session.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/GetVersionUnit.h"
#include "plugin/common/PluginEngine.h"
#include "tests/engine/LocalCopyChecks.h"

namespace qst::test {

inline bool IsReadOnly(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

// Scripted replies: an answer for this file, or for this file and every later one.
// A get that asks about writable copies, keeps fetched copies read-only, and gives text
// files Mac line ends (which the scripted bodies show) and the current time.
inline CGetOptions AskingGet() {
    return CGetOptions{.makeWritable = false,
                       .writableFile = Answer::ask,
                       .endOfLine = EndOfLine::mac,
                       .fileTime = FileTimeMode::current,
                       .mergeTool = {},
                       .mergeArguments = {}};
}

// A one-file get of the file at a version into a local path, with the common options.
struct FileAt {
    std::string serverPath;
    int version = 0;
    std::string localPath;
};
inline CGetFileOptions FileGet(const FileAt& file, const CGetOptions& common = AskingGet()) {
    CGetFileOptions options = OneFileGet(common);
    options.serverPath = file.serverPath;
    options.version = file.version;
    options.localPath = file.localPath;
    return options;
}

inline constexpr CPromptReply kYes{Answer::yes, false};
inline constexpr CPromptReply kYesAll{Answer::yes, true};
inline constexpr CPromptReply kNo{Answer::no, false};
inline constexpr CPromptReply kNoAll{Answer::no, true};
inline constexpr CPromptReply kMerge{Answer::merge, false};
inline constexpr CPromptReply kCancel{Answer::cancel, false};

class CScriptedPluginEngine : public CQSTPluginEngine {
public:
    using CQSTPluginEngine::Core;
    using CQSTPluginEngine::UseRequestLayer;

    void ShowStatusMessages(const CRequestResultArray& lines) override {
        std::lock_guard guard(m_lock);
        ++m_reports;
        m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    }
    void SetProgressPercent(int percent) override {
        std::lock_guard guard(m_lock);
        m_percents.push_back(percent);
    }
    CPromptReply AskLeaveOrReplaceWritableFile(bool, const std::string& question) override {
        return Reply(question);
    }
    CPromptReply AskCheckInOrUndoUnchangedFile(const std::string& question) override {
        return Reply(question);
    }
    CPromptReply AskUndoCheckOutChangedFile(const std::string& question) override {
        return Reply(question);
    }
    CPromptReply AskRecoverOrPurgeDeletedCopy(const std::string& question) override {
        return Reply(question);
    }
    CPromptReply AskContinueCheckedOutFile(ContinueQuestion kind,
                                           const std::string& question) override {
        m_continueKinds.push_back(kind);
        return Reply(question);
    }

    // "1 text" for an information line, "0 text" for a failure line.
    std::vector<std::string> Lines() const {
        std::lock_guard guard(m_lock);
        std::vector<std::string> texts;
        for (const RequestResult& line : m_lines) {
            texts.push_back(std::to_string(line.status) + " " + line.message);
        }
        return texts;
    }
    void ClearLines() {
        std::lock_guard guard(m_lock);
        m_lines.clear();
        m_reports = 0;
    }
    int Reports() const {
        std::lock_guard guard(m_lock);
        return m_reports;
    }
    std::vector<int> Percents() const {
        std::lock_guard guard(m_lock);
        return m_percents;
    }
    std::vector<std::string> Questions() const { return m_questions; }
    // The operation of each continue question asked, in order.
    std::vector<ContinueQuestion> ContinueKinds() const { return m_continueKinds; }

    // Answers for the next questions, in order.
    std::deque<CPromptReply> answers;

private:
    CPromptReply Reply(const std::string& question) {
        m_questions.push_back(question);
        if (answers.empty()) {
            ADD_FAILURE() << "an unscripted question: " << question;
            return {};
        }
        const CPromptReply reply = answers.front();
        answers.pop_front();
        return reply;
    }

    mutable std::mutex m_lock;
    std::vector<RequestResult> m_lines;
    int m_reports = 0;
    std::vector<int> m_percents;
    std::vector<std::string> m_questions;
    std::vector<ContinueQuestion> m_continueKinds;
};

// An outcome's status, with its text and its records moved to where the checks read them.
inline int KeepIn(COperationResult outcome, std::string& text, COperationResultItemArray& files) {
    text = std::move(outcome.message);
    files = std::move(outcome.files);
    return outcome.status;
}

// The same for a one-file get: its record, when it has one, goes to item as well.
inline int KeepOneIn(COperationResult outcome, COperationResultItem& item, std::string& text,
                     COperationResultItemArray& files) {
    if (!outcome.files.empty()) {
        item = outcome.files.front();
    }
    return KeepIn(std::move(outcome), text, files);
}

}  // namespace qst::test
