// The pool of transfer connections: how jobs are dealt, the progress it reports, and whole
// transfers against the test server: packages of many small files and of large ones over
// five connections, zipped and delta bodies, the three encryption modes, connection reuse,
// cancel, and the failures of single packages.

#include "client/net/ParallelTransfer.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <thread>

#include "client/foundation/MemoryStore.h"
#include "client/net/ClientSession.h"
#include "client/net/FileTransfer.h"
#include "client/net/PackageFiles.h"
#include "client/net/ServerRequest.h"
#include "client/net/TransferConnection.h"
#include "platform/DiskFile.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/net/TransferTestHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::TestServer;
using test::TestServerOptions;
using test::TransferBody;

// Here the index equals the position in the list, so the expected values below can be read as
// either.
CTransferJobArray JobsOfSizes(const std::vector<std::uint64_t>& sizes) {
    CTransferJobArray jobs;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        CTransferJob job;
        job.index = static_cast<std::int32_t>(i);
        job.size = sizes[i];
        jobs.push_back(job);
    }
    return jobs;
}

TEST(ParallelTransferPool, DealsJobsBySizeRoundRobin) {
    EXPECT_EQ(CParallelTransfer::SortJobsBySize(JobsOfSizes({5, 3, 3, 9})),
              (std::vector<std::size_t>{1, 2, 0, 3}))
        << "equal sizes keep their list order";

    // Twelve jobs over five connections: connection k receives positions k, k + 5 and k + 10 as
    // far as they exist, so the first two get three jobs and the others two.
    std::vector<std::size_t> twelve(12);
    std::iota(twelve.begin(), twelve.end(), std::size_t{0});
    const auto dealt = CParallelTransfer::DealJobs(twelve, 5);
    ASSERT_EQ(dealt.size(), 5u);
    EXPECT_EQ(dealt[0], (std::vector<std::size_t>{0, 5, 10}));
    EXPECT_EQ(dealt[4], (std::vector<std::size_t>{4, 9}));
    EXPECT_EQ(CParallelTransfer::DealJobs({7, 8, 9}, 5).size(), 3u) << "one connection per job";
    EXPECT_TRUE(CParallelTransfer::DealJobs({}, 5).empty());
}

TEST(ParallelTransferPool, ProfilesAndPercentages) {
    const struct {
        int type;
        std::uint64_t packageSize;
        std::uint64_t threshold;
        int deltaAllowed;
    } profiles[] = {
        {0, 1048576, 0, 0}, {1, 1048576, 524288, 1}, {2, 262144, 131072, 1}, {7, 1048576, 0, 0}};
    // Type 7 is no known type and gets the same values as type 0. Where delta is allowed, the
    // threshold is half the package size.
    for (const auto& p : profiles) {
        const CTransferProfile profile = CParallelTransfer::GetProfile(p.type);
        EXPECT_EQ(profile.connections, 5) << p.type;
        EXPECT_EQ(profile.packageSize, p.packageSize) << p.type;
        EXPECT_EQ(profile.deltaThreshold, p.threshold) << p.type;
        EXPECT_EQ(profile.deltaAllowed, p.deltaAllowed) << p.type;
    }
    EXPECT_EQ(CParallelTransfer::TransferPercent(250, 1000), 25);
    EXPECT_EQ(CParallelTransfer::TransferPercent(7, 10), 70);
    // Counting more bytes than the total gives 100 and not 200, and a total of 0 gives 0 without a
    // division.
    EXPECT_EQ(CParallelTransfer::TransferPercent(2000, 1000), 100);
    EXPECT_EQ(CParallelTransfer::TransferPercent(0, 0), 0);
    // Both numbers have 32 zero low bits, so arithmetic cut to 32 bits would see 0 of 0 and yield
    // 0 instead of 50.
    EXPECT_EQ(CParallelTransfer::TransferPercent(5ULL << 32, 10ULL << 32), 50) << "64-bit totals";
}

// The attach message: 29 bytes under the connection key, the key's halves swapped.
TEST(TransferConnection, TheAttachMessageCarriesLoginIdAndSwappedKeyHalves) {
    test::ChannelPair pair;
    UserKey key{};
    // Sixteen different bytes, 0xA0 to 0xAF, so that swapped halves or shifted bytes cannot look
    // right by accident.
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    AttachTransferRequest request;
    request.channel = &pair.client;
    request.receiveBuffer = &pair.clientReceive;
    request.sendBuffer = &pair.clientSend;
    request.loginId = 0x01020304;
    request.userKey = key;
    // The call returns before the peer has read anything, so the request cannot be waiting for a
    // reply.
    ASSERT_EQ(DispatchRequest(&request), 0);
    EXPECT_EQ(request.result.status, 0) << request.result.message;
    ASSERT_EQ(pair.peerReceive.Receive(pair.peer), 0);
    const std::vector<std::uint8_t>& body = pair.peerReceive.Body();
    // 29 bytes are the code (1), a filler (4), the login id (4), the key (16) and a second filler
    // (4).
    ASSERT_EQ(body.size(), 29u);
    EXPECT_EQ(body[0], 96);
    // GetByte moves past the code, so the integers that follow are read from the right place. With
    // a wrong code the filler stays -1 and the range check below fails.
    const std::int32_t filler = pair.peerReceive.GetByte() == 96 ? pair.peerReceive.GetInt32() : -1;
    EXPECT_GE(filler, 0);
    EXPECT_LE(filler, 32767);
    EXPECT_EQ(pair.peerReceive.GetInt32(), 0x01020304);
    std::uint8_t halves[16];
    pair.peerReceive.ReadBytes(halves, 16);
    // The first 8 bytes sent are key bytes 8 to 15, starting with 0xA8. The next 8 are key bytes 0
    // to 7.
    EXPECT_TRUE(std::equal(halves, halves + 8, key.begin() + 8));
    EXPECT_TRUE(std::equal(halves + 8, halves + 16, key.begin()));
    const std::int32_t second = pair.peerReceive.GetInt32();
    EXPECT_GE(second, 0);
    EXPECT_LE(second, 32767);
    pollfd waiting{pair.peer.Descriptor(), POLLIN, 0};
    // A timeout of 0 only asks whether bytes are waiting at this moment. The attach message has
    // been read completely, so any readable byte would belong to a second message.
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "nothing else is sent";
}

TEST(TransferConnection, AProxyThatCannotBeReachedFailsTheConnection) {
    CTransferSlot slot;
    CTransferThreadParams params;
    // The parameters hold a plain pointer to the slot, so the slot has to outlive them. The socket
    // that the attempt leaves behind is examined through it afterwards.
    params.slot = &slot;
    params.connection.host = "127.0.0.1";
    params.connection.port = 9;
    params.connection.proxyType = kProxySocks5;
    params.connection.proxyHost = "127.0.0.1";
    params.connection.proxyPort = 1080;
    std::string text;
    // Nothing listens on the proxy's port.
    params.connection.proxyPort = 9;
    EXPECT_EQ(AttachTransferConnection(params, text), kStatusProxyUnreachable);
    // The text has to name the proxy with its port and not the server, although both have the same
    // address here.
    EXPECT_NE(text.find("proxy server 127.0.0.1:9"), std::string::npos) << text;
    EXPECT_FALSE(slot.socket.IsOpen());
}

// A session that keeps what the pool reports.
class RecordingSession : public CQSTClientSession {
public:
    // The lock keeps the record intact whichever thread reports, because the pool works with
    // several threads.
    void SetProgress(int percent) override {
        std::lock_guard guard(m_lock);
        m_progress.push_back(percent);
    }
    // Lines are appended over all transfers of a session. Tests that count them rely on this, and
    // tests that loop over cases clear them in between.
    void ShowStatusMessages(const CRequestResultArray& lines) override {
        std::lock_guard guard(m_lock);
        m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    }
    // Returns a copy made under the lock, so the test can go through the values while further
    // reports may still arrive.
    std::vector<int> Progress() {
        std::lock_guard guard(m_lock);
        return m_progress;
    }
    CRequestResultArray Lines() {
        std::lock_guard guard(m_lock);
        return m_lines;
    }
    // Forgets the lines but keeps the progress values.
    void ClearLines() {
        std::lock_guard guard(m_lock);
        m_lines.clear();
    }

private:
    std::mutex m_lock;
    std::vector<int> m_progress;
    CRequestResultArray m_lines;
};

// The tests fill this by position, as in {kCompressionZipped, 0, kConnectionLocal, 2.0F}, so
// reordering the fields would change their meaning without an error from the compiler wherever the
// types still fit.
struct Transfer {
    int compression = 0;
    int delta = 0;
    int connectionType = kConnectionLocal;
    float timeZoneHours = 0.0F;
};

class PoolTest : public ::testing::Test {
protected:
    // Needed before any transfer, because the pool takes its login id and connection data from the
    // session. Tests that call it again close the session's connections first. A failed ASSERT
    // here leaves only this helper, and the test goes on.
    void Start(TestServerOptions options) {
        m_server = std::make_unique<TestServer>(std::move(options));
        const auto login = test::ConnectAndLogin(m_session, *m_server);
        ASSERT_EQ(login.status, 0) << login.message;
        m_session.SetProgressRange(100, 0);
    }
    ITransferPool& Pool() { return *m_session.GetTransferPool(); }
    // Gives access to the slot and connect counters that ITransferPool does not offer through
    // Pool(). It requires the session's pool to be a CParallelTransfer, which the first test of
    // this fixture checks.
    CParallelTransfer& Parallel() {
        return *dynamic_cast<CParallelTransfer*>(m_session.GetTransferPool());
    }

    // The size has to match the body prepared on the server, because a package is cut by the jobs'
    // sizes. The progress text says "Getting" for sends too, so the expected status lines of sends
    // also begin with it.
    CTransferJob Job(int index, const std::string& name, std::uint64_t size) const {
        CTransferJob job;
        job.index = index;
        job.localPath = m_files / name;
        job.size = size;
        job.serverName = "body-" + std::to_string(index);
        job.progressText = "Getting $/" + name;
        return job;
    }

    // Expects 1 even in tests where jobs fail: the return value does not tell how single files
    // fared. That is found in each job's done and message, which is why the list is passed by
    // reference.
    void Receive(CTransferJobArray& jobs, const Transfer& how = {}) {
        CConnectionInfo info;
        m_session.GetConnectionInfo(info);
        EXPECT_EQ(Pool().ReceiveFiles(jobs, how.compression, how.delta, m_session.GetLoginId(),
                                      how.timeZoneHours, how.connectionType, m_temp.Path(), info,
                                      &m_session),
                  1);
    }
    void Send(CTransferJobArray& jobs, const Transfer& how = {}) {
        CConnectionInfo info;
        m_session.GetConnectionInfo(info);
        // Uses the same m_temp as Receive, so one look at that folder afterwards covers leftovers
        // from both directions.
        EXPECT_EQ(Pool().SendFiles(jobs, how.compression, how.delta, m_session.GetLoginId(),
                                   how.timeZoneHours, how.connectionType, m_temp.Path(), info,
                                   &m_session),
                  1);
    }

    // Connections the server saw handshake, and those that asked for packages.
    std::size_t Handshakes() const {
        return m_server->FindLogLines({"\"event\": \"handshake\""}).size();
    }
    // Cuts the piece from "conn": up to the next comma out of each logged request and collects the
    // pieces in a set, so the size is the number of different connections. Code 65 marks requests
    // of receives, 64 those of sends and 96 the attach message.
    std::set<std::string> PackageConnections(int code) const {
        std::set<std::string> connections;
        for (const std::string& line : test::RequestLines(*m_server, code)) {
            const std::size_t at = line.find("\"conn\": ");
            connections.insert(line.substr(at, line.find(',', at) - at));
        }
        return connections;
    }
    // The pool is given m_temp for its temporary files, so any file found there after a transfer
    // was left behind.
    void ExpectNoTemporaryFiles() { EXPECT_TRUE(test::DiskFiles(m_temp.Path()).empty()); }

    test::TempDir m_files;
    test::TempDir m_temp;
    RecordingSession m_session;
    // Members are destroyed in reverse order, so as the last one the server goes away before the
    // session and the folders.
    std::unique_ptr<TestServer> m_server;
};

TEST_F(PoolTest, TheSessionOwnsAPoolAndAnEmptyListStartsNothing) {
    Start({});
    ASSERT_NE(dynamic_cast<CParallelTransfer*>(m_session.GetTransferPool()), nullptr);
    // Logging in has already made a handshake on the main connection, so the tests compare counts
    // instead of expecting zero.
    const std::size_t before = Handshakes();
    CTransferJobArray none;
    Receive(none);
    Send(none);
    EXPECT_EQ(Handshakes(), before);
    EXPECT_TRUE(m_session.Lines().empty());
}

TEST_F(PoolTest, ManySmallFilesTravelInPackagesOverFiveConnectionsBothWays) {
    // A fixed seed repeats the same sizes and contents on each run, so a failure can be
    // reproduced.
    std::mt19937 random(31);
    TestServerOptions options;
    // Fixes the server's clock, which makes the dates of received files predictable down to the
    // second.
    options.extraArgs = {"--now", "2024-05-06T07:08:09"};
    CTransferJobArray jobs;
    std::vector<std::string> bodies;
    for (int i = 0; i < 120; ++i) {
        // The range starts at 0, so an empty file may occur among the 120.
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 20000)(random);
        bodies.push_back(test::AsString(test::RandomBytes(random, size)));
        // The last field has to equal the serverName that Job() builds from the same index.
        options.prepared.push_back({"*", i, bodies.back(), "body-" + std::to_string(i)});
        jobs.push_back(Job(i, "file" + std::to_string(i), size));
    }
    // One file already there, read-only: it is replaced and stays read-only.
    m_files.WriteFile("file7", "older");
    ASSERT_EQ(platform::SetFileAttributes(m_files / "file7", platform::kAttributeReadOnly), 0);
    Start(options);

    // The second pass receives the same jobs again onto the files of the first, so it also covers
    // replacing files that a transfer has just written.
    for (const int compression : {0, kCompressionZipped}) {
        const Transfer how{compression, 0, kConnectionLocal, 2.0F};
        Receive(jobs, how);
        for (int i = 0; i < 120; ++i) {
            const CTransferJob& job = jobs[static_cast<std::size_t>(i)];
            ASSERT_EQ(job.done, 1) << i << ": " << job.message;
            EXPECT_EQ(job.message, kTextCompleted);
            EXPECT_EQ(test::ReadFile(job.localPath), bodies[static_cast<std::size_t>(i)]) << i;
        }
        // The server's time, shifted by the time-zone offset, as the last-write time.
        platform::FileTimes times;
        ASSERT_EQ(platform::GetFileTimes(jobs[3].localPath, times), 0);
        EXPECT_EQ(platform::FileTimeToOleDateTime(times.lastWrite),
                  platform::COleDateTime(2024, 5, 6, 9, 8, 9));
    }
    std::uint32_t attributes = 0;
    ASSERT_EQ(platform::GetFileAttributes(m_files / "file7", attributes), 0);
    EXPECT_NE(attributes & platform::kAttributeReadOnly, 0u);
    EXPECT_EQ(PackageConnections(65).size(), 5u)
        << "five connections, kept for the second transfer";
    // Five connections times two transfers make 10 requests. Each connection carries 120 / 5 = 24
    // files, at most 480000 bytes together, which fits in one package of 1048576 bytes.
    EXPECT_EQ(test::RequestLines(*m_server, 65).size(), 10u)
        << "120 files of at most 20000 bytes: one package per connection and transfer";

    const std::size_t handshakes = Handshakes();
    // The files still carry the local time 09:08:09 from the receive. With the same offset of 2
    // hours the pool sends 07:08:09, the server's own time, which the log is searched for below.
    Send(jobs, {kCompressionZipped, 0, kConnectionLocal, 2.0F});
    EXPECT_EQ(Handshakes(), handshakes) << "the second transfer reuses the connections";
    for (int i = 0; i < 120; ++i) {
        const CTransferJob& job = jobs[static_cast<std::size_t>(i)];
        ASSERT_EQ(job.done, 1) << i << ": " << job.message;
        // The server files what it received under the login id and the job's index, not under the
        // local name.
        EXPECT_EQ(test::ReadFile(m_server->ReceivedPath(m_session.GetLoginId(), i)),
                  bodies[static_cast<std::size_t>(i)]);
    }
    // Sent times are in server time again: the local times less the offset.
    EXPECT_EQ(m_server
                  ->FindLogLines({"\"event\": \"received\"", "\"index\": 3,",
                                  "\"date\": \"2024-05-06T07:08:09"})
                  .size(),
              1u);
    const CRequestResultArray lines = m_session.Lines();
    // Two receives and one send with 120 files each make 360 lines, since the session gathers them
    // across transfers.
    EXPECT_EQ(lines.size(), 3u * 120) << "a line per file and transfer";
    EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const RequestResult& line) {
        return line.status == 1 && line.message.find(" : ") != std::string::npos;
    }));
    ExpectNoTemporaryFiles();
}

TEST_F(PoolTest, LargeFilesTravelAloneAndWhole) {
    std::mt19937 random(32);
    TestServerOptions options;
    CTransferJobArray jobs;
    std::vector<std::string> bodies;
    // The largest is written on disk from the start, both ways.
    const std::size_t sizes[] = {40 << 20, 3 << 20, 5, 1 << 20};
    for (int i = 0; i < 4; ++i) {
        bodies.push_back(test::AsString(test::RandomBytes(random, sizes[i])));
        options.prepared.push_back({"*", i, bodies.back(), ""});
        jobs.push_back(Job(i, "large" + std::to_string(i), sizes[i]));
    }
    Start(options);
    // Four jobs get four connections, one each, so no file waits for another. Delta is allowed
    // here, but there is no local copy yet to build on, so the bodies must arrive complete all the
    // same.
    Receive(jobs, {kCompressionZipped, 1, kConnectionBroadband});
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(jobs[static_cast<std::size_t>(i)].done, 1)
            << jobs[static_cast<std::size_t>(i)].message;
        EXPECT_EQ(test::ReadFile(jobs[static_cast<std::size_t>(i)].localPath),
                  bodies[static_cast<std::size_t>(i)]);
    }
    Send(jobs, {0, 0, kConnectionLocal});
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(jobs[static_cast<std::size_t>(i)].done, 1)
            << jobs[static_cast<std::size_t>(i)].message;
        EXPECT_EQ(test::ReadFile(m_server->ReceivedPath(m_session.GetLoginId(), i)),
                  bodies[static_cast<std::size_t>(i)]);
    }
    ExpectNoTemporaryFiles();
}

// The delta field follows the connection type, the option and the threshold: on receive
// from the threshold on, on send only above it.
TEST_F(PoolTest, DeltaIsAskedForByConnectionTypeAndThreshold) {
    std::mt19937 random(33);
    // 524288 bytes is exactly the threshold, where receiving and sending differ.
    const std::string old = test::AsString(test::RandomBytes(random, 524288));
    std::string changed = old;
    // Replaces ten bytes by ten others, so the changed file keeps the old length and also sits
    // exactly on the threshold.
    changed.replace(1000, 10, "0123456789");
    TestServerOptions options;
    options.prepared.push_back({"*", 0, changed, ""});
    options.bases.push_back({"*", 1, old, ""});
    // This base lacks the first byte, so everything in it is shifted by one against the file sent
    // later. The delta has to find matching content at other offsets.
    options.bases.push_back({"*", 2, old.substr(1), ""});
    Start(options);

    const struct {
        const char* name;
        int connectionType;
        int delta;
        bool asked;
    } receives[] = {
        {"Local never uses delta", kConnectionLocal, 1, false},
        {"BroadBand with the option off", kConnectionBroadband, 0, false},
        {"BroadBand at the threshold asks for a delta", kConnectionBroadband, 1, true},
    };
    for (const auto& c : receives) {
        // The previous round has turned this file into the changed version, so the old content has
        // to be put back before the next one.
        m_files.WriteFile("received", old);
        // Drops what the store may still hold for this path, so that the transfer starts from the
        // content just written to disk.
        TryStoreDiscardFile(m_files / "received");
        CTransferJobArray jobs{Job(0, "received", changed.size())};
        // The log keeps growing over the rounds, so the count before the transfer shows that
        // exactly one request was added and that the last line is its own.
        const std::size_t before = test::RequestLines(*m_server, 65).size();
        Receive(jobs, {0, c.delta, c.connectionType});
        ASSERT_EQ(jobs[0].done, 1) << c.name << ": " << jobs[0].message;
        EXPECT_EQ(test::ReadFile(jobs[0].localPath), changed) << c.name;
        const auto lines = test::RequestLines(*m_server, 65);
        ASSERT_EQ(lines.size(), before + 1) << c.name;
        EXPECT_NE(lines.back().find(c.asked ? "\"delta\": true" : "\"delta\": false"),
                  std::string::npos)
            << c.name << ": " << lines.back();
        if (c.asked) {
            // Asking for a delta is not enough: this shows that the transfer did not fall back to
            // sending the whole file.
            EXPECT_NE(lines.back().find("\"whole_body\": false"), std::string::npos)
                << lines.back();
        }
    }

    // Sending: 524288 bytes go whole, one byte more as a delta against the server's copy.
    m_files.WriteFile("at", changed);
    m_files.WriteFile("above", changed + "!");
    CTransferJobArray at{Job(1, "at", changed.size())};
    Send(at, {0, 1, kConnectionBroadband});
    CTransferJobArray above{Job(2, "above", changed.size() + 1)};
    Send(above, {kCompressionZipped, 1, kConnectionBroadband});
    ASSERT_EQ(at[0].done, 1) << at[0].message;
    ASSERT_EQ(above[0].done, 1) << above[0].message;
    EXPECT_EQ(test::ReadFile(m_server->ReceivedPath(m_session.GetLoginId(), 1)), changed);
    EXPECT_EQ(test::ReadFile(m_server->ReceivedPath(m_session.GetLoginId(), 2)), changed + "!");
    // The two sends ran one after the other, so the first line belongs to "at" and the second to
    // "above".
    const auto sends = test::RequestLines(*m_server, 64);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_NE(sends[0].find("\"delta\": false"), std::string::npos) << sends[0];
    EXPECT_NE(sends[1].find("\"delta\": true"), std::string::npos) << sends[1];
    EXPECT_NE(sends[1].find("\"whole_body\": false"), std::string::npos) << sends[1];
    ExpectNoTemporaryFiles();
}

TEST_F(PoolTest, DigestMismatchesAreRetriedThenTheWholeBodyMoves) {
    std::mt19937 random(34);
    const std::string old = test::AsString(test::RandomBytes(random, 700000));
    std::string changed = old;
    // The insertion moves everything after byte 300000 by 8 bytes, so a delta that only compared
    // equal offsets would find little in common there.
    changed.insert(300000, "inserted");
    // The two counts lie on either side of the limit: after two wrong digests a further delta
    // attempt succeeds, and after three the whole body is transferred.
    for (const int failures : {2, 3}) {
        TestServerOptions options;
        options.faults = {"wrong-digest=" + std::to_string(failures)};
        options.prepared.push_back({"*", 0, changed, ""});
        options.bases.push_back({"*", 1, old, ""});
        Start(options);
        // Each round has its own file name, so the second round starts from the old content and
        // not from the result of the first.
        m_files.WriteFile("local" + std::to_string(failures), old);
        CTransferJobArray jobs{Job(0, "local" + std::to_string(failures), changed.size())};
        Receive(jobs, {0, 1, kConnectionBroadband});
        ASSERT_EQ(jobs[0].done, 1) << jobs[0].message;
        EXPECT_EQ(test::ReadFile(jobs[0].localPath), changed);
        const auto receive = test::RequestLines(*m_server, 65);
        // There is one logged request in spite of the repeated attempts, so retries happen within
        // the request and do not start a new one.
        ASSERT_EQ(receive.size(), 1u);
        EXPECT_NE(receive[0].find(failures == 3 ? "\"whole_body\": true" : "\"whole_body\": false"),
                  std::string::npos)
            << receive[0];

        m_files.WriteFile("send" + std::to_string(failures), changed);
        CTransferJobArray up{Job(1, "send" + std::to_string(failures), changed.size())};
        Send(up, {0, 1, kConnectionBroadband});
        ASSERT_EQ(up[0].done, 1) << up[0].message;
        EXPECT_EQ(test::ReadFile(m_server->ReceivedPath(m_session.GetLoginId(), 1)), changed);
        const auto send = test::RequestLines(*m_server, 64);
        ASSERT_EQ(send.size(), 1u);
        EXPECT_NE(send[0].find(failures == 3 ? "\"whole_body\": true" : "\"whole_body\": false"),
                  std::string::npos)
            << send[0];
        // The connections belong to the server of this round, which the next Start() replaces, so
        // they must not be kept for reuse.
        m_session.CloseConnections();
    }
    ExpectNoTemporaryFiles();
}

TEST_F(PoolTest, EveryEncryptionModeCarriesBodies) {
    // The other tests of the fixture leave the mode at the default of TestServerOptions, so the
    // loop needs only these two.
    for (const int mode : {1, 2}) {
        TestServerOptions options;
        options.mode = mode;
        options.prepared.push_back({"*", 0, "body over mode " + std::to_string(mode), ""});
        Start(options);
        // 16 is the length of "body over mode 1". A single job means a single transfer connection,
        // which the counts below rely on.
        CTransferJobArray jobs{Job(0, "mode" + std::to_string(mode), 16)};
        Receive(jobs, {kCompressionZipped, 0, kConnectionLocal});
        ASSERT_EQ(jobs[0].done, 1) << jobs[0].message;
        EXPECT_EQ(test::ReadFile(jobs[0].localPath), "body over mode " + std::to_string(mode));
        Send(jobs);
        ASSERT_EQ(jobs[0].done, 1) << jobs[0].message;
        const auto attach = test::RequestLines(*m_server, 96);
        if (mode == 1) {
            // A receive and a send have run by now, yet there is one attach: it belongs to the
            // connection and is not repeated for each transfer. It travels under the connection
            // key, and the packages that follow under the user key.
            ASSERT_EQ(attach.size(), 1u) << "one attach on the one transfer connection";
            EXPECT_NE(attach[0].find("\"key\": \"connection\""), std::string::npos) << attach[0];
            const auto packages = test::RequestLines(*m_server, 65);
            ASSERT_EQ(packages.size(), 1u);
            EXPECT_NE(packages[0].find("\"key\": \"user\""), std::string::npos) << packages[0];
        } else {
            // In this mode the transfer connection sends no attach message, so it is recognized by
            // its handshake, which carries no certificate request.
            EXPECT_TRUE(attach.empty());
            EXPECT_EQ(
                m_server->FindLogLines({"\"event\": \"handshake\"", "\"cert_request\": 0"}).size(),
                1u)
                << "the transfer connection never asks for the CA";
        }
        m_session.CloseConnections();
    }
}

TEST_F(PoolTest, OnlyEmptyFilesReportNoProgressWhileWaiting) {
    TestServerOptions options;
    // The reply waits, so that the waiting thread wakes several times.
    options.faults = {"delay=65:0.6"};
    options.prepared = {{"*", 0, "", ""}, {"*", 1, "", ""}};
    Start(options);
    CTransferJobArray jobs{Job(0, "empty0", 0), Job(1, "empty1", 0)};
    Receive(jobs);
    ASSERT_EQ(jobs[0].done, 1) << jobs[0].message;
    ASSERT_EQ(jobs[1].done, 1) << jobs[1].message;
    EXPECT_EQ(test::ReadFile(jobs[1].localPath), "");
    // With a total of 0 bytes there is no meaningful percentage. The pool must stay silent and not
    // report 0 each time the waiting thread wakes.
    EXPECT_TRUE(m_session.Progress().empty());
}

TEST_F(PoolTest, CloseAllMakesTheNextTransferReconnect) {
    TestServerOptions options;
    for (int i = 0; i < 3; ++i) {
        options.prepared.push_back({"*", i, std::string(10, static_cast<char>('a' + i)), ""});
    }
    Start(options);
    // Three jobs occupy slots 0 to 2. Slot 3 is never needed and must stay closed, as checked
    // below.
    CTransferJobArray jobs{Job(0, "a", 10), Job(1, "b", 10), Job(2, "c", 10)};
    Receive(jobs);
    const std::size_t afterFirst = Handshakes();
    EXPECT_EQ(Parallel().GetConnectCount(), 3);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(Parallel().IsSlotOpen(slot));
    }
    EXPECT_FALSE(Parallel().IsSlotOpen(3));
    // Sends the same jobs through the open connections, so the number of handshakes must not
    // change.
    Receive(jobs);
    EXPECT_EQ(Handshakes(), afterFirst);
    // Closing the session also closes the pool's slots. The login has to be repeated before the
    // next transfer, which is why one more handshake is expected than there are transfer
    // connections.
    m_session.CloseConnections();
    EXPECT_FALSE(Parallel().IsSlotOpen(0));
    ASSERT_EQ(test::ConnectAndLogin(m_session, *m_server).status, 0);
    Receive(jobs);
    EXPECT_EQ(Handshakes(), afterFirst + 1 + 3) << "the main connection and three transfer ones";
    EXPECT_EQ(jobs[2].done, 1) << jobs[2].message;
}

// One connection's package fails; the others finish. Ten jobs: connection 3 carries the
// jobs of sorted positions 3 and 8.
TEST_F(PoolTest, AFailedPackageFailsItsMembersAndClosesOnlyItsConnection) {
    const struct {
        const char* name;
        // The ending @3 aims a fault at connection 3. The truncate fault has no such ending and
        // strikes all connections, so all ten jobs are expected to fail in that case.
        std::string fault;
        bool sending;
        std::string message;  // empty: any text
    } cases[] = {
        {"B: the body breaks off", "close-mid-body=65@3", false, ""},
        {"C: no reply after the body", "close-before-reply=65@3", false, ""},
        {"C: a reply cut short", "truncate=65:3", false, ""},
        {"D: a package shorter than its members", "short-package@3", false,
         "Error receiving file."},
        {"C: no reply after a delivery", "close-before-reply=64@3", true, ""},
    };
    for (const auto& c : cases) {
        TestServerOptions options;
        options.faults = {c.fault};
        for (int i = 0; i < 10; ++i) {
            // All bodies have 1000 bytes, so sorting by size keeps the list order and sorted
            // positions 3 and 8 are jobs 3 and 8.
            options.prepared.push_back({"*", i, std::string(1000, static_cast<char>('0' + i)), ""});
        }
        Start(options);
        CTransferJobArray jobs;
        for (int i = 0; i < 10; ++i) {
            // Builds names such as "B3down" or "C8up". The cases starting with C share some names,
            // so the content is written anew for each case.
            const std::string name =
                std::string(c.name).substr(0, 1) + std::to_string(i) + (c.sending ? "up" : "down");
            m_files.WriteFile(name, "local version");
            jobs.push_back(Job(i, name, 1000));
        }
        if (c.sending) {
            Send(jobs);
        } else {
            Receive(jobs);
        }
        const bool truncated = c.fault.rfind("truncate", 0) == 0;
        for (int i = 0; i < 10; ++i) {
            const CTransferJob& job = jobs[static_cast<std::size_t>(i)];
            // Jobs 3 and 8 travel in one package, so both fail together even if the fault struck
            // only part of it.
            const bool failing = truncated || i == 3 || i == 8;
            EXPECT_EQ(job.done, failing ? 0 : 1) << c.name << " job " << i << ": " << job.message;
            if (failing) {
                EXPECT_FALSE(job.message.empty()) << c.name;
                if (!c.message.empty()) {
                    EXPECT_EQ(job.message, c.message) << c.name;
                }
                if (!c.sending) {
                    // The local file still has its old content: members may be written only after
                    // the package has arrived completely.
                    EXPECT_EQ(test::ReadFile(job.localPath), "local version")
                        << c.name << ": a failed package touched a local file";
                }
            }
        }
        EXPECT_EQ(Parallel().IsSlotOpen(3), false) << c.name;
        // The neighbouring connection stays open for reuse unless the fault struck that one as
        // well.
        EXPECT_EQ(Parallel().IsSlotOpen(0), !truncated) << c.name;
        const CRequestResultArray lines = m_session.Lines();
        // Failed jobs are reported one by one: two lines with status 0 for the two members of the
        // package, or ten when all connections were hit.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const RequestResult& line) { return line.status == 0; }),
                  truncated ? 10 : 2)
            << c.name;
        ExpectNoTemporaryFiles();
        m_session.CloseConnections();
        // Without this the next case would also count the failure lines of this one.
        m_session.ClearLines();
    }
}

TEST_F(PoolTest, AConnectionThatBreaksBetweenPackagesFailsTheRestOfItsWork) {
    TestServerOptions options;
    options.faults = {"reset-after-packages=1"};
    // Six files of 600000 bytes: connection 0 gets two of them, one package each.
    for (int i = 0; i < 6; ++i) {
        options.prepared.push_back({"*", i, std::string(600000, static_cast<char>('k' + i)), ""});
    }
    Start(options);
    // Two of these files would need 1200000 bytes, more than a package of 1048576, so each travels
    // alone. Dealt in turn to five connections, jobs 0 and 5 fall to connection 0.
    CTransferJobArray jobs;
    for (int i = 0; i < 6; ++i) {
        jobs.push_back(Job(i, "part" + std::to_string(i), 600000));
    }
    Receive(jobs);
    // Job 0 was complete before the break and stays done. The failure must not reach back to a
    // package already delivered.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(jobs[static_cast<std::size_t>(i)].done, 1) << i;
    }
    EXPECT_EQ(jobs[5].done, 0) << "the second package of connection 0";
    EXPECT_FALSE(jobs[5].message.empty());
    EXPECT_FALSE(test::StoreExists(jobs[5].localPath));
    EXPECT_FALSE(Parallel().IsSlotOpen(0));
    ExpectNoTemporaryFiles();
}

TEST_F(PoolTest, ARefusedMemberIsReportedAlone) {
    TestServerOptions options;
    options.faults = {"refuse-member=1:No room for this one"};
    Start(options);
    m_files.WriteFile("a", "first");
    m_files.WriteFile("b", "second");
    m_files.WriteFile("c", "third");
    // Job 3 has no local file. Four jobs get a connection each, so the refusal by the server and
    // the missing file occur in separate packages beside two that succeed.
    CTransferJobArray jobs{Job(0, "a", 5), Job(1, "b", 6), Job(2, "c", 5), Job(3, "missing", 5)};
    Send(jobs);
    EXPECT_EQ(jobs[0].done, 1) << jobs[0].message;
    EXPECT_EQ(jobs[1].done, 0);
    // The server's own wording is handed through to the job unchanged.
    EXPECT_EQ(jobs[1].message, "No room for this one");
    EXPECT_EQ(jobs[2].done, 1) << jobs[2].message;
    EXPECT_EQ(jobs[3].done, 0);
    EXPECT_EQ(jobs[3].message, kTextErrorOpeningLocal);
    const CRequestResultArray lines = m_session.Lines();
    // Searches for an exact match anywhere in the list, because connections run side by side and
    // the order of their lines is not fixed.
    const auto line = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const RequestResult& l) {
                   return l.message == text;
               }) != lines.end();
    };
    EXPECT_TRUE(line("Getting $/b : No room for this one"));
    EXPECT_TRUE(line("Getting $/missing : Error opening local file"));
}

TEST_F(PoolTest, CancelStopsTheBodiesAndLeavesNoPartialFile) {
    TestServerOptions options;
    options.faults = {"slow-body=1"};
    const std::string body(3 << 20, 'w');
    options.prepared.push_back({"*", 0, body, ""});
    Start(options);
    m_files.WriteFile("slow", "before");
    CTransferJobArray jobs{Job(0, "slow", body.size())};
    // Receive() blocks the test's thread until the transfer ends, so the request to cancel has to
    // come from another one, after 1.5 seconds, when the slow body is under way.
    std::thread canceller([&] {
        std::this_thread::sleep_for(1500ms);
        m_session.RequestCancel();
    });
    const auto start = std::chrono::steady_clock::now();
    Receive(jobs);
    // Must come before the end of the test, because destroying a thread that has not been joined
    // ends the program. It also makes sure that the request to cancel has been made.
    canceller.join();
    // The bound is generous and only shows that the transfer stopped early instead of waiting for
    // the rest of the slow body.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(jobs[0].done, 0);
    EXPECT_EQ(jobs[0].message, "Canceled");
    EXPECT_EQ(test::ReadFile(jobs[0].localPath), "before");
    ExpectNoTemporaryFiles();
    const std::vector<int> progress = m_session.Progress();
    EXPECT_FALSE(progress.empty()) << "the waiting thread reports while bodies move";
    // Percentages may repeat but must not fall, so the display does not jump back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The cancel request stays set in the session until it is cleared.
    m_session.ClearCancel();
}

TEST_F(PoolTest, AConnectionThatCannotBeMadeFailsEveryJob) {
    Start({});
    m_files.WriteFile("x", "x");
    CTransferJobArray jobs{Job(0, "x", 1)};
    CConnectionInfo info;
    // The connection data is read while the server is still up. The transfers below then use a
    // valid address where nobody answers any more.
    m_session.GetConnectionInfo(info);
    m_server->Stop();
    for (const bool sending : {false, true}) {
        if (sending) {
            // Calls the pool directly because the helpers insist on a return value of 1, which
            // this test leaves open.
            static_cast<void>(Pool().SendFiles(jobs, 0, 0, m_session.GetLoginId(), 0, 0,
                                               m_temp.Path(), info, &m_session));
        } else {
            static_cast<void>(Pool().ReceiveFiles(jobs, 0, 0, m_session.GetLoginId(), 0, 0,
                                                  m_temp.Path(), info, &m_session));
        }
        EXPECT_EQ(jobs[0].done, 0);
        // The lines of both rounds gather in the session, so the last one belongs to the transfer
        // just made.
        const CRequestResultArray lines = m_session.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().status, 0);
        EXPECT_NE(lines.back().message.find("Error connecting to"), std::string::npos)
            << lines.back().message;
        // The two directions differ. On a send the job gets the same reason as the status line,
        // found by skipping the 3 characters of " : ". On a receive the line names the connection
        // error while the job carries kTextErrorCreatingTemp.
        EXPECT_EQ(jobs[0].message,
                  sending ? lines.back().message.substr(lines.back().message.find(" : ") + 3)
                          : kTextErrorCreatingTemp);
    }
}

}  // namespace
}  // namespace qst
