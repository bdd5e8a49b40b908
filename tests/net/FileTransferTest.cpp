// One file body between two ends of a connected socket pair: the body's framing, the
// plain, zipped and delta forms in both directions, the delta retries, and what a broken,
// cancelled or hostile transfer leaves behind (the old target, and no temporary file).

#include "client/net/FileTransfer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <thread>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ZipFile.h"
#include "client/net/DeltaTransfer.h"
#include "platform/TempFolder.h"
#include "tests/net/TransferTestHelpers.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::ChannelPair;

// The braces build a string of exactly two characters, low byte first, so a zero byte is kept and
// does not end the string. Le16(3) gives the bytes 03 00.
std::string Le16(std::uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Appends the low byte first, at shifts 0, 8, 16 and 24, so the result is four bytes long for any
// value. Le32(2048), which is 0x00000800, gives 00 08 00 00. A size_t passed in is narrowed to 32
// bits, which the archive sizes in these tests fit.
std::string Le32(std::uint32_t value) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        text += static_cast<char>((value >> shift) & 0xFF);
    }
    return text;
}

// Gives the raw digest bytes, not hex text, because they go straight into delta data. Building the
// string from the iterators keeps zero bytes inside the digest.
std::string Md4Of(const std::string& bytes) {
    Digest digest{};
    ComputeMD4Digest(digest, bytes.data(), bytes.size());
    return std::string(digest.begin(), digest.end());
}

// Keeps every file of the store on disk while it lives, so that a test can see on disk
// every temporary file an operation left behind.
class DiskOnlyStore {
public:
    // The member initializer runs before the body, so the old budget is read before it is set to
    // 0. The budget belongs to the store and not to this object, so everything that uses the store
    // meanwhile is affected, the peer's half of a transfer included.
    DiskOnlyStore() : m_budget(StoreGetMemoryBudget()) { StoreSetMemoryBudget(0); }
    ~DiskOnlyStore() { StoreSetMemoryBudget(m_budget); }
    // A copy would put the budget back a second time when it is destroyed, possibly while another
    // object still needs it at 0.
    DiskOnlyStore(const DiskOnlyStore&) = delete;
    DiskOnlyStore& operator=(const DiskOnlyStore&) = delete;

private:
    std::uint64_t m_budget;
};

// Records the percentages in the order they are reported, so that a test can check both the last
// value and that the progress does not go backwards. The tests read the vector after the transfer
// has returned.
class Values : public ITransferProgressSink {
public:
    void OnFileProgress(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

// The result of one half of a transfer, small enough to be handed back from the peer's lambda. The
// status starts at -1, so a half that never stored its result cannot pass for a success, which is
// 0.
struct Outcome {
    int status = -1;
    std::string text;
};

// Keeps sources and targets in one folder and hands the transfers another one for their temporary
// files. That separation lets a test demand that the temporary folder is empty without having to
// sort out its own files.
class FileTransferTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        return m_files.WriteFile(name, bytes);
    }
    std::string Path(const std::string& name) const { return m_files / name; }
    const std::string& Temp() const { return m_temp.Path(); }

    test::TempDir m_files;
    test::TempDir m_temp;
};

// Reads one body's messages off the wire as they are; returns the body bytes.
struct WireBody {
    // The first entry counts the four bytes of the length as well, so an empty body gives one
    // message of size 4.
    std::vector<std::size_t> messageSizes;
    bool anyCompressed = false;
    std::string bytes;
};

// The length in the first message decides how many more messages belong to the body. For 65533
// bytes the first message brings 65532 of them and the loop runs once more for the last byte. A
// failed receive ends the loop and returns what has arrived, so that the caller's comparison
// reports the difference instead of the peer waiting on.
WireBody ReadWireBody(CSocketChannel& channel, CMessageBuffer& buffer) {
    WireBody body;
    EXPECT_EQ(buffer.Receive(channel), 0);
    body.messageSizes.push_back(buffer.Body().size());
    body.anyCompressed = buffer.WasCompressed();
    const auto size = static_cast<std::uint32_t>(buffer.GetInt32());
    // GetInt32 has read the length, but Body() still starts with it, hence the step over four
    // bytes.
    body.bytes.assign(buffer.Body().begin() + 4, buffer.Body().end());
    while (body.bytes.size() < size) {
        if (buffer.Receive(channel) != 0) {
            break;
        }
        body.messageSizes.push_back(buffer.Body().size());
        body.anyCompressed = body.anyCompressed || buffer.WasCompressed();
        body.bytes.append(buffer.Body().begin(), buffer.Body().end());
    }
    return body;
}

// The step is placed in the inner range first, and that result is a percentage of the outer range,
// with fractions dropped. For {2, 50, 6, 100, 0} the inner position is 6, and 2 + 6 * 48 / 100 is
// 4.88, so 4 is expected. For step 33 in 97..100 the sum is 97.99 and still gives 97.
TEST(ProgressRange, PlacesTheStepInsideBothRanges) {
    struct Case {
        int outerLow, outerHigh, innerLow, innerHigh, step, value;
    };
    const Case cases[] = {
        {0, 100, 0, 100, 50, 50},    {31, 96, 0, 100, 100, 96}, {0, 100, 0, 95, 100, 95},
        {2, 50, 6, 100, 0, 4},       {97, 100, 0, 100, 33, 97}, {0, 100, 96, 100, 100, 100},
        {100, 100, 0, 100, 70, 100},
    };
    for (const Case& c : cases) {
        struct Last : CProgressRange {
            void OnProgress(int value) override { last = value; }
            // No case expects -1, so a SetPos that does not call OnProgress fails the comparison.
            int last = -1;
        } range;
        range.SetOuterRange(c.outerLow, c.outerHigh);
        range.SetInnerRange(c.innerLow, c.innerHigh);
        range.SetPos(c.step);
        EXPECT_EQ(range.last, c.value) << c.outerLow << ".." << c.outerHigh << " / " << c.innerLow
                                       << ".." << c.innerHigh << " at " << c.step;
    }
    struct Last : CProgressRange {
        void OnProgress(int value) override { last = value; }
        int last = -1;
    } fresh;
    // Neither range has been set here. Even the full step 100 must report 0, and it must be
    // reported, since the value would otherwise stay at -1.
    fresh.SetPos(100);
    EXPECT_EQ(fresh.last, 0) << "the inner range starts empty";
}

TEST(FileTransferNames, TemporaryNamesCarryTagTimeProcessAndThread) {
    // The digits after the tag are eight and then at least one more. regex_match has to match the
    // entire name, so the folder given with a trailing slash must not end up with two slashes.
    const std::regex pattern(R"(/some/folder/~_~_~_digestqstFT\d{8}\d+Q2S3T~_\.tmp)");
    EXPECT_TRUE(std::regex_match(CFileTransfer::MakeTempName("/some/folder", "digest"), pattern));
    EXPECT_TRUE(std::regex_match(CFileTransfer::MakeTempName("/some/folder/", "digest"), pattern));
    const std::string own = CFileTransfer::MakeTempName("", "x");
    // rfind with position 0 looks at the very start of the string alone, which makes this a test
    // for a prefix.
    EXPECT_EQ(own.rfind(platform::ProcessTempFolder() + "/~_~_~_xqstFT", 0), 0u)
        << "an empty folder means the process's own, never the root";
}

// The length takes four bytes of the first message, which leaves 65532 for the file, while later
// messages carry 65536. A body of 65532 + 65536 + 3 bytes therefore goes as 65536, 65536 and 3,
// and one that ends exactly on a boundary is not followed by an empty message.
TEST_F(FileTransferTest, BodiesAreCutIntoMessagesOf65536Bytes) {
    const struct {
        std::size_t size;
        std::vector<std::size_t> messages;
    } cases[] = {
        {0, {4}},
        {1, {5}},
        {65532, {65536}},
        {65533, {65536, 1}},
        {65532 + 65536, {65536, 65536}},
        {65532 + 65536 + 3, {65536, 65536, 3}},
    };
    for (const auto& c : cases) {
        // Highly compressible: the messages must still go uncompressed.
        const std::string bytes(c.size, 'z');
        const std::string source = Write("source" + std::to_string(c.size), bytes);
        ChannelPair pair;
        // The reading end has to run alongside the sender. It waits for a message that is not sent
        // until SendPlain below, and a large body need not fit into the socket's own buffers.
        auto peer = test::RunPeer([&] { return ReadWireBody(pair.peer, pair.peerReceive); });
        std::string text;
        CFileTransfer transfer;
        EXPECT_EQ(transfer.SendPlain(source, pair.client, pair.clientSend, text), 0) << text;
        EXPECT_EQ(text, kTextFileSent);
        const WireBody body = test::PeerResult(peer, pair);
        EXPECT_EQ(body.messageSizes, c.messages) << c.size;
        EXPECT_FALSE(body.anyCompressed) << c.size;
        EXPECT_EQ(body.bytes, bytes) << c.size;
    }
}

TEST_F(FileTransferTest, PlainAndZippedBodiesArriveWholeInBothDirections) {
    std::mt19937 random(11);
    // 65532 is the largest body that fits into one message and 65533 the smallest that needs two.
    const std::size_t sizes[] = {0, 1, 65532, 65533, 300000};
    for (const int mode : {0, kCompressionZipped}) {
        for (const std::size_t size : sizes) {
            for (const bool clientSends : {true, false}) {
                const std::string label = "mode " + std::to_string(mode) + " size " +
                                          std::to_string(size) + (clientSends ? " up" : " down");
                std::string bytes = test::AsString(test::RandomBytes(random, size));
                // Larger bodies become half a run of one letter and half random bytes, so the
                // zipped mode meets data that shrinks as well as data that hardly does.
                if (size > 1000) {
                    bytes.replace(0, size / 2, std::string(size / 2, 'c'));
                }
                const std::string source = Write("src " + label, bytes);
                const std::string target = Write("dst " + label, "previous");
                ChannelPair pair;
                // The peer runs the opposite half with the same mode, and both halves are the
                // class under test. The lambda captures by reference, so its result must be
                // collected before the pair and the strings of this round go out of scope.
                auto peer = test::RunPeer([&] {
                    CFileTransfer transfer;
                    Outcome outcome;
                    if (clientSends) {
                        outcome.status =
                            transfer.Receive(target, pair.peer, pair.peerReceive, pair.peerSend,
                                             Temp(), outcome.text, mode, false, "");
                    } else {
                        outcome.status =
                            transfer.Send(source, pair.peer, pair.peerReceive, pair.peerSend,
                                          Temp(), outcome.text, mode, false);
                    }
                    return outcome;
                });
                CFileTransfer transfer;
                Outcome mine;
                if (clientSends) {
                    mine.status = transfer.Send(source, pair.client, pair.clientReceive,
                                                pair.clientSend, Temp(), mine.text, mode, false);
                } else {
                    mine.status =
                        transfer.Receive(target, pair.client, pair.clientReceive, pair.clientSend,
                                         Temp(), mine.text, mode, false, "");
                }
                // Collected before the target is read, because in the upward direction it is the
                // peer that writes the target.
                const Outcome theirs = test::PeerResult(peer, pair);
                EXPECT_EQ(mine.status, 0) << label << ": " << mine.text;
                EXPECT_EQ(theirs.status, 0) << label << ": " << theirs.text;
                EXPECT_EQ(test::StoreRead(target), bytes) << label;
                EXPECT_TRUE(test::DiskFiles(Temp()).empty()) << label;
            }
        }
    }
}

TEST_F(FileTransferTest, DeltaBodiesArriveWholeInBothDirections) {
    std::mt19937 random(12);
    const std::string base = test::AsString(test::RandomBytes(random, 200000));
    std::string changed = base;
    // The 15 inserted bytes shift everything behind them, and the 777 erased ones shift the rest
    // the other way, so most of the base's data reappears at other offsets. The new version has
    // 200000 + 15 - 777 = 199238 bytes.
    changed.insert(5000, "a few new bytes");
    changed.erase(120000, 777);
    for (const int mode : {0, kCompressionZipped}) {
        const std::string id = std::to_string(mode);
        // The client receives: it holds the base, the peer the new version.
        {
            const std::string target = Write("target" + id, base);
            const std::string source = Write("peer-new" + id, changed);
            ChannelPair pair;
            Values progress;
            // The peer calls SendDelta directly while the client goes through Receive with its
            // delta flag set, so this also checks that Receive picks the matching exchange.
            auto peer = test::RunPeer([&] {
                Outcome outcome;
                outcome.status = CFileTransfer().SendDelta(
                    source, pair.peer, pair.peerReceive, pair.peerSend, Temp(), outcome.text, mode);
                return outcome;
            });
            CFileTransfer transfer;
            transfer.SetProgressSink(&progress);
            std::string text;
            // The target is its own base, as a package of one file is.
            EXPECT_EQ(transfer.Receive(target, pair.client, pair.clientReceive, pair.clientSend,
                                       Temp(), text, mode, true, target),
                      0)
                << text;
            EXPECT_EQ(text, kTextFileReceived);
            // The peer is finished here, before the ASSERT below can leave the test early while
            // the lambda still refers to local variables.
            const Outcome theirs = test::PeerResult(peer, pair);
            EXPECT_EQ(theirs.status, 0) << theirs.text;
            EXPECT_EQ(theirs.text, "File " + source + " sent successfully");
            EXPECT_EQ(test::StoreRead(target), changed);
            // back() on an empty vector is undefined, so this has to stop the test and not merely
            // record a failure.
            ASSERT_FALSE(progress.values.empty());
            EXPECT_EQ(progress.values.back(), 100);
            // Repeated values are allowed, but a step back is not.
            EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
        }
        // The client sends: the peer holds the base.
        {
            const std::string source = Write("new" + id, changed);
            const std::string peerTarget = Write("peer-target" + id, base);
            ChannelPair pair;
            auto peer = test::RunPeer([&] {
                Outcome outcome;
                // The same path is passed twice, so the peer too rebuilds the file from the old
                // contents of the very target it replaces.
                outcome.status = CFileTransfer().ReceiveDelta(peerTarget, peerTarget, pair.peer,
                                                              pair.peerReceive, pair.peerSend,
                                                              Temp(), outcome.text, mode);
                return outcome;
            });
            std::string text;
            EXPECT_EQ(CFileTransfer().Send(source, pair.client, pair.clientReceive, pair.clientSend,
                                           Temp(), text, mode, true),
                      0)
                << text;
            EXPECT_EQ(text, "File " + source + " sent successfully");
            const Outcome theirs = test::PeerResult(peer, pair);
            EXPECT_EQ(theirs.status, 0) << theirs.text;
            EXPECT_EQ(test::StoreRead(peerTarget), changed);
        }
    }
    EXPECT_TRUE(test::DiskFiles(Temp()).empty());
}

// The receiver speaks first in a delta exchange: one bool says whether it has a base. After false
// no signature follows, and the sender answers with an ordinary plain body, which is what the peer
// does here by hand.
TEST_F(FileTransferTest, ADeltaReceiveWithoutABaseSaysSoAndTakesTheWholeBody) {
    const std::string source = Write("source", "the whole body");
    const std::string target = Path("target");
    ChannelPair pair;
    auto peer = test::RunPeer([&] {
        EXPECT_EQ(pair.peerReceive.Receive(pair.peer), 0);
        const bool offered = pair.peerReceive.GetBool();
        std::string text;
        EXPECT_EQ(CFileTransfer().SendPlain(source, pair.peer, pair.peerSend, text), 0);
        return offered;
    });
    std::string text;
    EXPECT_EQ(CFileTransfer().Receive(target, pair.client, pair.clientReceive, pair.clientSend,
                                      Temp(), text, 0, true, Path("no such base")),
              0)
        << text;
    EXPECT_FALSE(test::PeerResult(peer, pair)) << "a missing base answers false";
    EXPECT_EQ(test::StoreRead(target), "the whole body");
}

// The peer holds the new version and sends delta information that never rebuilds it.
TEST_F(FileTransferTest, ThreeDigestMismatchesEndWithTheWholeBody) {
    const std::string base(5000, 'b');
    const std::string wanted = "what the peer has";
    const std::string target = Write("target", base);
    // Delta data with three literal bytes behind their length, closed by the digest of a different
    // text. Whatever the receiver rebuilds from it cannot match that digest.
    const std::string bogus = Write("bogus", Le32(2048) + Le16(3) + "abc" + Md4Of("not abc"));
    const std::string whole = Write("whole", wanted);
    ChannelPair pair;
    auto peer = test::RunPeer([&] {
        std::vector<bool> again;
        std::string text;
        for (int round = 0; round < 3; ++round) {
            // An ASSERT cannot be used in a lambda that returns a value, so the failure is added
            // by hand and the rounds gathered so far are returned.
            if (pair.peerReceive.Receive(pair.peer) != 0 || !pair.peerReceive.GetBool()) {
                ADD_FAILURE() << "no base offered in round " << round;
                return again;
            }
            const std::string signature = Path("peer-signature" + std::to_string(round));
            EXPECT_EQ(CDiskTransfer().ReceiveToDisk(signature, pair.peer, pair.peerReceive, text),
                      0);
            // 12 bytes in front and 20 for each of three blocks make 72.
            EXPECT_EQ(test::StoreRead(signature).size(), 12u + 3 * 20) << "5000 bytes: 3 blocks";
            EXPECT_EQ(CDiskTransfer().SendFromDisk(bogus, pair.peer, pair.peerSend, text), 0);
            EXPECT_EQ(pair.peerReceive.Receive(pair.peer), 0);
            // The receiver's answer holds two bools that must be read in this order: whether the
            // rebuilt file matched, then whether it wants another round.
            EXPECT_FALSE(pair.peerReceive.GetBool()) << "a wrong digest never matches";
            again.push_back(pair.peerReceive.GetBool());
            // The whole body is not sent until after the loop, so the target must still hold the
            // base at this point in each round, the last one included.
            EXPECT_EQ(test::StoreRead(target), base) << "a failed rebuild touched the target";
        }
        // After the third mismatch the receiver has asked for no further round and waits for the
        // complete file as a plain body, on the same connection.
        EXPECT_EQ(CDiskTransfer().SendFromDisk(whole, pair.peer, pair.peerSend, text), 0);
        return again;
    });
    std::string text;
    EXPECT_EQ(CFileTransfer().Receive(target, pair.client, pair.clientReceive, pair.clientSend,
                                      Temp(), text, 0, true, target),
              0)
        << text;
    EXPECT_EQ(text, kTextFileReceived);
    // Two requests for another round and then none: the third failure switches to the whole body.
    EXPECT_EQ(test::PeerResult(peer, pair), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(test::StoreRead(target), wanted);
    EXPECT_TRUE(test::DiskFiles(Temp()).empty());
}

// The peer holds the base and asks for the exchange again every time.
TEST_F(FileTransferTest, ADeltaSendGivesUpWhenThePeerAsksAgainAndAgain) {
    const std::string source = Write("source", std::string(9000, 's'));
    const std::string peerBase = Write("peer-base", std::string(9000, 't'));
    CDeltaSignature signature;
    // The signature is built once and sent again in each round, since the peer's base does not
    // change between them.
    CDeltaCoder().BuildDeltaSignature(peerBase, signature);
    const std::string signatureFile = Path("peer-signature");
    WriteDeltaSignatureFile(signature, signatureFile);
    ChannelPair pair;
    auto peer = test::RunPeer([&] {
        int rounds = 0;
        std::string text;
        // Each round offers a base, sends the signature and takes the delta. A failure in any of
        // these steps leaves the loop with a smaller count, which the comparison with kDeltaRounds
        // then shows.
        for (; rounds < kDeltaRounds; ++rounds) {
            pair.peerSend.Reset();
            EXPECT_EQ(pair.peerSend.PutBool(true), 0);
            if (pair.peerSend.Send(pair.peer, false) != 0 ||
                CDiskTransfer().SendFromDisk(signatureFile, pair.peer, pair.peerSend, text) != 0 ||
                CDiskTransfer().ReceiveToDisk(Path("peer-delta" + std::to_string(rounds)),
                                              pair.peer, pair.peerReceive, text) != 0) {
                break;
            }
            pair.peerSend.Reset();
            // The same two answers a real receiver gives, no match and then another round wanted.
            // They are sent in the last round too, where the sender has to stop although it is
            // asked to go on.
            EXPECT_EQ(pair.peerSend.PutBool(false), 0);
            EXPECT_EQ(pair.peerSend.PutBool(true), 0);
            EXPECT_EQ(pair.peerSend.Send(pair.peer, false), 0);
        }
        return rounds;
    });
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CFileTransfer().Send(source, pair.client, pair.clientReceive, pair.clientSend, Temp(),
                                   text, 0, true),
              kStatusFileTransferFailed);
    EXPECT_NE(text.find("again after 3 rounds"), std::string::npos) << text;
    // The sender must stop by itself after the last request, not sit waiting for a peer that has
    // nothing more to say.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(test::PeerResult(peer, pair), kDeltaRounds);
    EXPECT_TRUE(test::DiskFiles(Temp()).empty());
}

TEST_F(FileTransferTest, ABrokenCancelledOrMalformedReceiveLeavesTheOldTargetAndNoPartialFile) {
    const std::string bigBody(300000, 'n');
    const std::string bigSource = Write("big", bigBody);
    // peerCloses and cancel stop after a first piece of the body, shortPiece sends 10 bytes where
    // far more are due, and notAnArchive delivers a complete body whose contents cannot be
    // expanded.
    enum class Fault { peerCloses, cancel, shortPiece, notAnArchive };
    const struct {
        const char* name;
        Fault fault;
        int mode;
        int status;
        // The length written in front of the body, whatever is really sent after it. The
        // notAnArchive case does not use it, as SendFromDisk writes the true length of the source.
        std::uint32_t announced;
    } cases[] = {
        {"the peer closes mid-body", Fault::peerCloses, 0, kStatusSocketClosed, 300000},
        {"the peer closes mid-body, zipped", Fault::peerCloses, kCompressionZipped,
         kStatusSocketClosed, 300000},
        // Large bodies are written on disk from the start.
        {"the peer closes mid-way through a large body", Fault::peerCloses, 0, kStatusSocketClosed,
         40U << 20},
        {"the user cancels mid-body", Fault::cancel, 0, kStatusSocketCanceled, 300000},
        {"the user cancels mid-body, zipped", Fault::cancel, kCompressionZipped,
         kStatusSocketCanceled, 300000},
        {"the user cancels a large body", Fault::cancel, 0, kStatusSocketCanceled, 40U << 20},
        // What arrived of a zipped body is no archive, yet the connection's failure counts.
        {"the peer closes mid-way through a large zipped body", Fault::peerCloses,
         kCompressionZipped, kStatusSocketClosed, 40U << 20},
        {"the user cancels a large zipped body", Fault::cancel, kCompressionZipped,
         kStatusSocketCanceled, 40U << 20},
        {"a message shorter than the body needs", Fault::shortPiece, 0, kStatusThreadOrBufferError,
         300000},
        {"a zipped body that is no archive", Fault::notAnArchive, kCompressionZipped,
         kStatusUnzipFailed, 300000},
    };
    for (const bool onDisk : {false, true}) {
        // With no memory for the store every temporary file is on disk, where a leftover
        // would show.
        std::optional<DiskOnlyStore> store;
        if (onDisk) {
            store.emplace();
        }
        for (const auto& c : cases) {
            const std::string label = std::string(c.name) + (onDisk ? " (on disk)" : "");
            // Each case has a target of its own, so the old contents checked at the end cannot
            // come from an earlier case.
            const std::string target = Write("target " + label, "the old contents");
            ChannelPair pair;
            auto peer = test::RunPeer([&] {
                if (c.fault == Fault::notAnArchive) {
                    std::string text;
                    EXPECT_EQ(
                        CDiskTransfer().SendFromDisk(bigSource, pair.peer, pair.peerSend, text), 0);
                    return 0;
                }
                pair.peerSend.Reset();
                EXPECT_EQ(pair.peerSend.PutInt32(static_cast<std::int32_t>(c.announced)), 0);
                // 300000 bytes are announced, so a first message with 10 of them is too short to
                // be a proper first piece.
                const std::size_t first = c.fault == Fault::shortPiece ? 10 : kFirstBodyPiece;
                EXPECT_EQ(pair.peerSend.PutBytes(bigBody.data(), first), 0);
                EXPECT_EQ(pair.peerSend.Send(pair.peer, true), 0);
                // In the cancel cases the peer keeps its end open, so that the receiver is left
                // waiting and the cancellation is what ends the wait.
                if (c.fault == Fault::peerCloses) {
                    pair.peer.Close();
                }
                return 0;
            });
            std::thread canceller;
            if (c.fault == Fault::cancel) {
                canceller = std::thread([&pair] {
                    // Gives the receiver time to take the first piece and wait for the next one,
                    // so that the request arrives in the middle of the body.
                    std::this_thread::sleep_for(200ms);
                    pair.clientCancel.RequestCancel();
                });
            }
            std::string text;
            const int status =
                CFileTransfer().Receive(target, pair.client, pair.clientReceive, pair.clientSend,
                                        Temp(), text, c.mode, false, "");
            // Joined before anything is checked: the thread refers to the pair, and destroying a
            // std::thread that is still joinable ends the process. In the other cases no thread
            // was started and joinable() is false.
            if (canceller.joinable()) {
                canceller.join();
            }
            test::PeerResult(peer, pair);
            EXPECT_EQ(status, c.status) << label << ": " << text;
            EXPECT_FALSE(text.empty()) << label;
            EXPECT_EQ(test::StoreRead(target), "the old contents") << label;
            EXPECT_TRUE(test::DiskFiles(Temp()).empty()) << label;
        }
    }
}

// A zipped body arrives whole but its archive is broken: the receive fails as the expand
// of that archive fails, with its status and text, leaves the old target, and takes the
// whole body off the connection, so that the next body on it arrives. Sound archives of
// every shape arrive, those whose local header leaves CRC and sizes to the central
// directory too. Large bodies are expanded on disk from the start.
TEST_F(FileTransferTest, AZippedBodyEndsAsItsArchiveExpandsAndTheConnectionStaysInStep) {
    std::mt19937 random(17);
    std::string data = test::AsString(test::RandomBytes(random, 300000));
    data.replace(0, 150000, std::string(150000, 'z'));
    std::string large(static_cast<std::size_t>(kLargeFileOnDisk) + 70000, 'L');
    const std::string noise = test::AsString(test::RandomBytes(random, 60000));
    // Random bytes at the end, where a flipped byte of the deflated data must show.
    large.replace(large.size() - noise.size() - 1000, noise.size(), noise);

    const auto archiveOf = [&](const std::string& name, const std::string& bytes) {
        const std::string source = Write(name, bytes);
        CZipFile().Compress(source, Path(name + ".zip"));
        return test::StoreRead(Path(name + ".zip"));
    };
    const std::string good = archiveOf("entry.txt", data);
    const std::string goodLarge = archiveOf("large.txt", large);
    const std::string empty = archiveOf("empty.txt", "");
    const std::size_t nameLength = 9;  // "entry.txt" and "large.txt"
    // A local header in a zip file has 30 fixed bytes, then the name, then an extra field, which
    // takes 32 bytes in the archives made here. The data thus starts at 30 + 9 + 32 = 71. If
    // CZipFile wrote an extra field of another length, the cuts and flips below would hit other
    // places than their names say.
    const std::size_t dataOffset = 30 + nameLength + 32;
    // Reads the compressed size, four bytes at offset 18 of the local header, low byte first. The
    // cast to an unsigned byte comes first, because a char above 127 could otherwise be extended
    // with its sign and spoil the higher bytes.
    const auto compressedOf = [&](const std::string& archive) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(archive[18]) |
                                        static_cast<std::uint8_t>(archive[19]) << 8 |
                                        static_cast<std::uint8_t>(archive[20]) << 16 |
                                        static_cast<std::uint8_t>(archive[21]) << 24);
    };
    const std::size_t compressed = compressedOf(good);
    // Overwrites a field in place without changing the archive's length, so the offsets of
    // everything else stay valid. The archive is taken by value, which leaves the sound one intact
    // for the next case.
    const auto patched = [](std::string bytes, std::size_t at, const std::string& field) {
        bytes.replace(at, field.size(), field);
        return bytes;
    };
    // Exclusive or with a single bit changes the byte whatever its value was.
    const auto flipped = [](std::string bytes, std::size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        return bytes;
    };
    // CRC and sizes left to the directory, as a streaming writer leaves them.
    const std::string leftToDirectory = patched(good, 14, std::string(12, '\0'));

    struct Case {
        const char* what;
        std::string archive;
        std::string expected;  // the expanded bytes of a sound archive
    };
    // The patches change the local header and leave the central directory as it was, so the two
    // contradict each other. Offset 6 holds the flags, 8 the method, 15 the second byte of the
    // CRC, 18 and 22 the two sizes and 26 the name length. With the size set to good.size(), data
    // starting at 71 would end 71 bytes behind the archive.
    const Case cases[] = {
        {"sound", good, data},
        {"sound and large", goodLarge, large},
        {"sound, CRC and sizes left to the directory", leftToDirectory, data},
        {"sound, empty entry", empty, ""},
        {"not an archive", "This is a plain text body, not an archive.\n", ""},
        {"empty body", "", ""},
        {"cut inside the local header", good.substr(0, 10), ""},
        {"cut inside the data", good.substr(0, dataOffset + compressed / 2), ""},
        {"cut one byte before the data ends", good.substr(0, dataOffset + compressed - 1), ""},
        {"local CRC changed", flipped(good, 15), ""},
        {"a byte of the data flipped", flipped(good, dataOffset + compressed / 3), ""},
        {"a byte near the end of large data flipped",
         flipped(goodLarge, dataOffset + compressedOf(goodLarge) - 100), ""},
        {"compressed size one short", patched(good, 18, Le32(compressed - 1)), ""},
        {"compressed size past the end", patched(good, 18, Le32(good.size())), ""},
        {"uncompressed size wrong", patched(good, 22, Le32(data.size() + 1)), ""},
        {"name length past the end", patched(good, 26, Le16(0xFFFF)), ""},
        {"unknown method", patched(good, 8, Le16(12)), ""},
        {"encrypted", patched(good, 6, Le16(1)), ""},
        {"CRC and sizes left to a directory that was cut off",
         leftToDirectory.substr(0, dataOffset + compressed), ""},
    };
    const std::string next = Write("next body", "the next body on the connection");
    for (const bool onDisk : {false, true}) {
        std::optional<DiskOnlyStore> store;
        if (onDisk) {
            store.emplace();
        }
        for (const Case& c : cases) {
            const std::string label = std::string(c.what) + (onDisk ? " (on disk)" : "");
            SCOPED_TRACE(label);
            // What the archive's expand gives, as when the whole body was received first.
            // Names of their own: the store may still hold images of earlier cases' files.
            const std::string archive = Write("archive " + label, c.archive);
            // Starts as a success and is replaced if the expand throws. The expected status and
            // text thus come from CZipFile itself, and the table need not repeat them.
            Outcome expected{kStatusSuccess, kTextFileReceived};
            try {
                CZipFile zip;
                zip.SetOutputLimit(kLargestBody);
                zip.Expand(archive, Path("expanded " + label));
                // Compared with == so that a failure does not print megabytes. A broken archive
                // that expanded after all would be caught here too, as soon as it gave any bytes,
                // since its expected text is empty. No peer is running yet, so leaving the test at
                // this point is harmless.
                ASSERT_TRUE(test::StoreRead(Path("expanded " + label)) == c.expected);
            } catch (const CQSTException& e) {
                expected = {e.GetCode(), e.GetMessage()};
            }

            const std::string target = Write("target " + label, "the old contents");
            const std::string nextTarget = Path("next target " + label);
            ChannelPair pair;
            auto peer = test::RunPeer([&] {
                std::string text;
                CDiskTransfer disk;
                const int first = disk.SendFromDisk(archive, pair.peer, pair.peerSend, text);
                // The second body follows directly on the first, with no answer from the receiver
                // in between.
                return first != 0 ? first : disk.SendFromDisk(next, pair.peer, pair.peerSend, text);
            });
            Outcome mine;
            mine.status =
                CFileTransfer().Receive(target, pair.client, pair.clientReceive, pair.clientSend,
                                        Temp(), mine.text, kCompressionZipped, false, "");
            EXPECT_EQ(mine.status, expected.status) << mine.text;
            EXPECT_EQ(mine.text, expected.text);
            if (expected.status == kStatusSuccess) {
                EXPECT_TRUE(test::StoreRead(target) == c.expected);
            } else {
                EXPECT_EQ(test::StoreRead(target), "the old contents");
            }
            std::string text;
            // The same channel and buffers are used again. Had the first receive left part of the
            // archive unread, this one would take bytes from the middle of it for the length of
            // the next body.
            EXPECT_EQ(CFileTransfer().Receive(nextTarget, pair.client, pair.clientReceive,
                                              pair.clientSend, Temp(), text, 0, false, ""),
                      0)
                << "the connection is out of step: " << text;
            EXPECT_EQ(test::StoreRead(nextTarget), "the next body on the connection");
            EXPECT_EQ(test::PeerResult(peer, pair), 0);
            EXPECT_TRUE(test::DiskFiles(Temp()).empty());
        }
    }
}

TEST_F(FileTransferTest, ALargeBodyGoesStraightToDiskAndArrivesWhole) {
    std::mt19937 random(13);
    // 40 << 20 is 41943040 bytes.
    const std::string bytes = test::AsString(test::RandomBytes(random, 40 << 20));
    const std::string source = Write("large", bytes);
    const std::string target = Write("large target", "old");
    ChannelPair pair;
    auto peer = test::RunPeer([&] {
        std::string text;
        return CFileTransfer().Send(source, pair.peer, pair.peerReceive, pair.peerSend, Temp(),
                                    text, 0, false);
    });
    std::string text;
    EXPECT_EQ(CFileTransfer().Receive(target, pair.client, pair.clientReceive, pair.clientSend,
                                      Temp(), text, 0, false, ""),
              0)
        << text;
    EXPECT_EQ(test::PeerResult(peer, pair), 0);
    // The store is asked before the target's contents are read for the comparison, so the reading
    // cannot influence the answer.
    EXPECT_FALSE(StoreHasImage(target)) << "a large body never passes through memory";
    EXPECT_FALSE(StoreHasImage(source)) << "nor does a large source";
    // Compared with == because EXPECT_EQ would print both 40 MiB strings on a mismatch.
    EXPECT_TRUE(test::ReadFile(target) == bytes);
}

TEST_F(FileTransferTest, AFileOf4GiBIsRefusedBeforeAnythingIsSent) {
    const std::string source = Write("huge", "");
    // 1LL << 32 is 4294967296, one more than the four bytes of the body's length can hold. The LL
    // matters, since shifting an int of 32 bits that far is undefined.
    ASSERT_EQ(truncate(source.c_str(), 1LL << 32), 0) << "a sparse file takes no space";
    for (const bool delta : {false, true}) {
        for (const int mode : {0, kCompressionZipped}) {
            ChannelPair pair;
            std::string text;
            // No peer is running in this test. With delta set, a Send that waited for the offer of
            // a base before checking the size would find nobody to answer it.
            EXPECT_EQ(CFileTransfer().Send(source, pair.client, pair.clientReceive, pair.clientSend,
                                           Temp(), text, mode, delta),
                      kStatusFileTransferFailed);
            EXPECT_NE(text.find("4 GB"), std::string::npos) << text;
            pollfd waiting{pair.peer.Descriptor(), POLLIN, 0};
            // With a timeout of 0 poll returns at once, and 0 means that nothing can be read at
            // the peer's end, not even a first length.
            EXPECT_EQ(poll(&waiting, 1, 0), 0) << "something reached the peer";
        }
    }
    ChannelPair pair;
    std::string text;
    // The lower class is called directly as well, so the refusal must not depend on the check made
    // by CFileTransfer.
    EXPECT_EQ(CDiskTransfer().SendFromDisk(source, pair.client, pair.clientSend, text),
              kStatusFileTransferFailed);
    EXPECT_TRUE(test::DiskFiles(Temp()).empty());
}

TEST_F(FileTransferTest, ZippedReceiveProgressStaysBelow96WhileTheArchiveArrives) {
    const std::string source = Write("source", std::string(500000, 'p'));
    const std::string target = Path("target");
    for (const int mode : {0, kCompressionZipped}) {
        ChannelPair pair;
        auto peer = test::RunPeer([&] {
            std::string text;
            return CFileTransfer().Send(source, pair.peer, pair.peerReceive, pair.peerSend, Temp(),
                                        text, mode, false);
        });
        Values progress;
        CFileTransfer transfer;
        transfer.SetProgressSink(&progress);
        std::string text;
        EXPECT_EQ(transfer.Receive(target, pair.client, pair.clientReceive, pair.clientSend, Temp(),
                                   text, mode, false, ""),
                  0);
        EXPECT_EQ(test::PeerResult(peer, pair), 0);
        // max_element gives the end iterator for an empty vector, and that must not be
        // dereferenced. The peer's result has already been collected, so stopping here leaves
        // nothing running.
        ASSERT_FALSE(progress.values.empty());
        // The highest value of the whole receive is checked. Zipped it must reach 95 and go no
        // further, even though the target is complete when Receive returns, while a plain body
        // runs up to 100.
        EXPECT_EQ(*std::max_element(progress.values.begin(), progress.values.end()),
                  mode == kCompressionZipped ? 95 : 100);
    }
}

}  // namespace
}  // namespace qst
