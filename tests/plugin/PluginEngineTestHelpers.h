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

#include "plugin/common/PluginEngine.h"
#include "tests/engine/LocalCopyChecks.h"

namespace qst::test {

inline bool IsReadOnly(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

class CScriptedPluginEngine : public CQSTPluginEngine {
public:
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
    void PromptLeaveOrReplaceWriteableFile(int& choice, int& applyToAll, bool,
                                           const std::string& question) override {
        Answer(choice, applyToAll, question);
    }
    void PromptCheckinOrUndoUnchangedFile(int& choice, int& applyToAll,
                                          const std::string& question) override {
        Answer(choice, applyToAll, question);
    }
    void PromptUndoCheckoutChangedFile(int& choice, int& applyToAll,
                                       const std::string& question) override {
        Answer(choice, applyToAll, question);
    }
    void PromptRecoverOrPurgeDeletedCopy(int& choice, int& applyToAll,
                                         const std::string& question) override {
        Answer(choice, applyToAll, question);
    }
    void PromptContinueCheckedOutFile(int& choice, int& applyToAll,
                                      const std::string& question) override {
        Answer(choice, applyToAll, question);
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

    // Answers for the next questions, in order: choice and apply-to-all.
    std::deque<std::pair<int, int>> answers;

private:
    void Answer(int& choice, int& applyToAll, const std::string& question) {
        m_questions.push_back(question);
        if (answers.empty()) {
            ADD_FAILURE() << "an unscripted question: " << question;
            choice = kAnswerCancel;
            return;
        }
        choice = answers.front().first;
        if (choice != kAnswerCancel) {
            applyToAll = answers.front().second;
        }
        answers.pop_front();
    }

    mutable std::mutex m_lock;
    std::vector<RequestResult> m_lines;
    int m_reports = 0;
    std::vector<int> m_percents;
    std::vector<std::string> m_questions;
};

}  // namespace qst::test
