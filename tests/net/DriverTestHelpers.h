#pragma once

// Helpers of the file-request, driver and end-to-end tests: a session that records what
// the drivers report, a transfer pool that fails chosen jobs, and readers of the test
// server's JSON log lines.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/net/ClientSession.h"
#include "client/net/ParallelTransfer.h"
#include "tests/support/Bytes.h"

namespace qst::test {

// A session that keeps the progress positions and status lines the drivers report, and
// can run an action at the nth progress report or the first status report (to cancel or
// to start another request mid-way).
class RecordingSession : public CQSTClientSession {
public:
    void SetProgress(int percent) override {
        std::function<void()> action;
        {
            std::lock_guard guard(m_lock);
            m_progress.push_back(percent);
            if (m_progressAction && static_cast<int>(m_progress.size()) == m_actionCall) {
                action = std::move(m_progressAction);
                m_progressAction = nullptr;
            }
        }
        if (action) {
            action();
        }
    }
    void ShowStatusMessages(const CRequestResultArray& lines) override {
        std::function<void()> action;
        {
            std::lock_guard guard(m_lock);
            m_lines.insert(m_lines.end(), lines.begin(), lines.end());
            action = std::move(m_linesAction);
            m_linesAction = nullptr;
        }
        if (action) {
            action();
        }
    }
    // The action runs once, at the given progress report (1 is the first).
    void OnProgressCall(int call, std::function<void()> action) {
        std::lock_guard guard(m_lock);
        m_actionCall = call;
        m_progressAction = std::move(action);
    }
    // The action runs once, at the next status report.
    void OnStatusLines(std::function<void()> action) {
        std::lock_guard guard(m_lock);
        m_linesAction = std::move(action);
    }
    std::vector<int> Progress() {
        std::lock_guard guard(m_lock);
        return m_progress;
    }
    CRequestResultArray Lines() {
        std::lock_guard guard(m_lock);
        return m_lines;
    }
    // The lines whose text starts with the prefix.
    CRequestResultArray LinesStarting(const std::string& prefix) {
        CRequestResultArray found;
        for (const RequestResult& line : Lines()) {
            if (line.message.rfind(prefix, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }
    void Clear() {
        std::lock_guard guard(m_lock);
        m_progress.clear();
        m_lines.clear();
    }

private:
    std::mutex m_lock;
    std::vector<int> m_progress;
    CRequestResultArray m_lines;
    int m_actionCall = 0;
    std::function<void()> m_progressAction;
    std::function<void()> m_linesAction;
};

// The real pool, except that the jobs of the given indices fail without moving; what
// reaches the real pool is logged for the test.
class SelectivePool : public CParallelTransfer {
public:
    explicit SelectivePool(std::set<std::int32_t> failing) : m_failing(std::move(failing)) {}

    int ReceiveFiles(CTransferJobArray& jobs, int compression, int delta, std::int32_t loginId,
                     float timeZoneHours, int connectionType, const std::string& tempFolder,
                     CConnectionInfo connection, CQSTClientSession* session) override {
        return Run(jobs, [&](CTransferJobArray& rest) {
            return CParallelTransfer::ReceiveFiles(rest, compression, delta, loginId, timeZoneHours,
                                                   connectionType, tempFolder, connection, session);
        });
    }
    int SendFiles(CTransferJobArray& jobs, int compression, int delta, std::int32_t loginId,
                  float timeZoneHours, int connectionType, const std::string& tempFolder,
                  CConnectionInfo connection, CQSTClientSession* session) override {
        return Run(jobs, [&](CTransferJobArray& rest) {
            return CParallelTransfer::SendFiles(rest, compression, delta, loginId, timeZoneHours,
                                                connectionType, tempFolder, connection, session);
        });
    }
    // Every job list handed to the pool, as it came.
    std::vector<CTransferJobArray> calls;

private:
    int Run(CTransferJobArray& jobs, const std::function<int(CTransferJobArray&)>& real) {
        calls.push_back(jobs);
        CTransferJobArray rest;
        for (const CTransferJob& job : jobs) {
            if (m_failing.count(job.index) == 0) {
                rest.push_back(job);
            }
        }
        if (!rest.empty()) {
            real(rest);
        }
        for (CTransferJob& job : jobs) {
            job.done = 0;
            job.message = "The test refused this file";
            for (const CTransferJob& moved : rest) {
                if (moved.index == job.index) {
                    job.done = moved.done;
                    job.message = moved.message;
                }
            }
        }
        return 1;
    }

    std::set<std::int32_t> m_failing;
};

// Request and reply bodies built by hand, field by field, in the protocol's encodings:
// int32 big-endian, bool as int32, date as whole days and milliseconds of the day, string
// as its int32 length and bytes.
class Wire {
public:
    Wire& Byte(std::uint8_t value) {
        m_bytes.push_back(value);
        return *this;
    }
    Wire& Int32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8) {
            m_bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
        return *this;
    }
    Wire& Bool(bool value) { return Int32(value ? 1 : 0); }
    Wire& Date(std::int32_t days, std::int32_t milliseconds = 0) {
        return Int32(days).Int32(milliseconds);
    }
    Wire& String(const std::string& text) {
        Int32(static_cast<std::int32_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    const test::Bytes& Bytes() const { return m_bytes; }
    std::string Hex() const { return test::ToHex(m_bytes); }

private:
    test::Bytes m_bytes;
};

// The text of a JSON string or number field of a log line ("key": value), without quotes;
// empty when absent. Good enough for the flat fields the tests look at.
inline std::string LogField(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\": ";
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    std::size_t start = at + marker.size();
    if (start < line.size() && line[start] == '"') {
        const std::size_t end = line.find('"', start + 1);
        return line.substr(start + 1, end - start - 1);
    }
    const std::size_t end = line.find_first_of(",}", start);
    return line.substr(start, end - start);
}

}  // namespace qst::test
