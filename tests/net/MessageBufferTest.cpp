/*
 * Checks how message buffers write fields, frame them and read them back over a real connected
 * socket pair. A test fills a send buffer, or builds raw frame bytes by hand, passes the frame
 * through the pair and reads it from the other end. A frame is a 12-byte header of three
 * big-endian words (length on the wire, uncompressed length, compression mark) followed by the
 * body, which may be zipped, enciphered or both. Malformed frames must throw, while a socket that
 * closes early must come back as a status. The zip step is also tested on its own, without a
 * socket.
 */
#include "client/net/MessageBuffer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "client/foundation/Blowfish.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/SocketChannel.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using test::Bytes;
using test::FromHex;

// Two channels joined back to back: what is sent on one end is received on the other, in either
// direction. The constructor checks with EXPECT because the ASSERT macros return from the function
// and cannot be used in a constructor.
struct ChannelPair {
    ChannelPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        near.Attach(fds[0]);
        far.Attach(fds[1]);
    }
    CSocketChannel near;
    CSocketChannel far;
};

// Takes raw bytes off the channel without any frame parsing, so a test can look at the wire form
// itself. The result has `count` entries even when the receive fails, which keeps the callers'
// fixed indexes in range.
Bytes Received(CSocketChannel& channel, std::size_t count) {
    Bytes bytes(count);
    EXPECT_EQ(channel.RecvAll(bytes.data(), count), kStatusSuccess);
    return bytes;
}

// Pins the exact bytes of each field type, since a round trip alone would not notice a change made
// to writer and reader alike.
TEST(MessageBuffer, FieldsTakeTheirWireForms) {
    struct Case {
        const char* name;
        void (*write)(CMessageBuffer&);
        const char* hex;
    };
    // Numbers are big-endian and a bool takes four bytes. A string is a four-byte length and its
    // bytes with no terminator, so "$/a" is 00000003 and then 24 2f 61. A date is two 32-bit
    // numbers, whole days and milliseconds of the day: 1.5 gives day 1 and 0x02932e00 = 43200000
    // ms. Before day 0 both parts are negative: -1.25 gives -1 and -21600000 ms, a quarter of a
    // day.
    const Case cases[] = {
        {"byte", [](CMessageBuffer& b) { EXPECT_EQ(b.PutByte(0x26), 0); }, "26"},
        {"int32", [](CMessageBuffer& b) { EXPECT_EQ(b.PutInt32(0x01020304), 0); }, "01020304"},
        {"negative int32", [](CMessageBuffer& b) { EXPECT_EQ(b.PutInt32(-2), 0); }, "fffffffe"},
        {"bool", [](CMessageBuffer& b) { EXPECT_EQ(b.PutBool(true), 0); }, "00000001"},
        {"false", [](CMessageBuffer& b) { EXPECT_EQ(b.PutBool(false), 0); }, "00000000"},
        {"empty string", [](CMessageBuffer& b) { EXPECT_EQ(b.PutString(""), 0); }, "00000000"},
        {"string", [](CMessageBuffer& b) { EXPECT_EQ(b.PutString("$/a"), 0); }, "00000003242f61"},
        {"date 1.5",
         [](CMessageBuffer& b) { EXPECT_EQ(b.PutDate(platform::COleDateTime(1.5)), 0); },
         "0000000102932e00"},
        {"date before day 0",
         [](CMessageBuffer& b) { EXPECT_EQ(b.PutDate(platform::COleDateTime(-1.25)), 0); },
         "fffffffffeb66900"},
        {"last millisecond",
         [](CMessageBuffer& b) {
             // Day 45351 (0xb127) with 86399999 ms (0x05265bff), one short of a full day. The
             // millisecond part must not round up to 86400000 or spill into the next day.
             EXPECT_EQ(b.PutDate(platform::COleDateTime(2024, 2, 29, 23, 59, 59, 999)), 0);
         },
         "0000b12705265bff"},
        {"bytes", [](CMessageBuffer& b) { EXPECT_EQ(b.PutBytes("\x00\xff", 2), 0); }, "00ff"},
    };
    for (const Case& c : cases) {
        CSendBuffer buffer;
        c.write(buffer);
        EXPECT_EQ(test::ToHex(buffer.Body()), c.hex) << c.name;
    }
}

// Dates travel as whole milliseconds, so the value read back may differ from the original, but by
// no more than half a millisecond.
TEST(MessageBuffer, DatesRoundTripToTheMillisecond) {
    for (const double value :
         {0.0, 1.5, 36526.5, 45351.0 + 86399999.0 / 86400000.0, -1.25, 45000.123456789}) {
        // A fraction must be rounded and not cut off. For 45000.123456789 the day part is
        // 10666666.57 ms: rounding to 10666667 is 0.43 ms off, while cutting to 10666666 would be
        // 0.57 ms off and miss the tolerance.
        CSendBuffer buffer;
        EXPECT_EQ(buffer.PutDate(platform::COleDateTime(value)), 0);
        ChannelPair pair;
        ASSERT_EQ(buffer.Send(pair.near, true), kStatusSuccess);
        CReceiveBuffer received;
        ASSERT_EQ(received.Receive(pair.far), kStatusSuccess);
        const platform::COleDateTime date = received.GetDate();
        EXPECT_NEAR(date.GetValue(), value, 0.5 / 86400000.0) << value;
        // Sent again, the date keeps its wire form.
        CSendBuffer again;
        EXPECT_EQ(again.PutDate(date), 0);
        EXPECT_EQ(again.Body(), buffer.Body()) << value;
    }
}

TEST(MessageBuffer, SixtyFourBitNumbersAndFileTimesRoundTrip) {
    // 2024-02-29 13:45:07.250 UTC, a Thursday.
    const platform::FileTime moment = platform::FileTimeFromUnix(1709214307, 250000000);
    // The body holds 8 bytes for the number and three file times of 16 bytes each, 56 bytes
    // together. The reads below take them in the same order and leave nothing over.
    CSendBuffer buffer;
    // The low word comes first, here and on the wire: low 0x01020304 and high -2 are read back as
    // 0xfffffffe01020304.
    EXPECT_EQ(buffer.PutInt64(0x01020304, -2), 0);
    EXPECT_EQ(buffer.PutFileTime(moment), 0);
    // A file time before 1601 has no calendar form.
    EXPECT_EQ(buffer.PutFileTime(0), 0);
    // Fields that name no moment: the 30th of February.
    for (const int field : {2024, 2, 4, 30, 0, 0, 0, 0}) {
        EXPECT_EQ(
            buffer.PutBytes(
                std::string{static_cast<char>(field >> 8), static_cast<char>(field & 0xFF)}.data(),
                2),
            0);
    }
    // 48 hex digits are the first 24 bytes: the number and the first file time. The later fields
    // are left out because what is written for the second file time may depend on the clock.
    EXPECT_EQ(test::ToHex(buffer.Body()).substr(0, 48),
              "01020304fffffffe07e800020004001d000d002d000700fa");
    ChannelPair pair;
    ASSERT_EQ(buffer.Send(pair.near, true), kStatusSuccess);
    CReceiveBuffer received;
    ASSERT_EQ(received.Receive(pair.far), kStatusSuccess);
    EXPECT_EQ(received.GetInt64(), static_cast<std::int64_t>(0xfffffffe01020304ULL));
    EXPECT_EQ(received.GetFileTime(), moment);
    // Taken after sending and before reading. File times count 100 ns units, so 10000000 * 60 is
    // one minute of slack for the first substitute, which may already have been chosen when it was
    // written.
    const platform::FileTime before = platform::GetCurrentFileTime();
    // The unconvertible ones come back as about now.
    EXPECT_GE(received.GetFileTime(), before - 10000000ULL * 60);
    // No slack here: the invalid date went over the wire as it was, so its replacement has to come
    // from the clock during this read.
    EXPECT_GE(received.GetFileTime(), before);
    // The 56 bytes are used up, so a further calendar time has nothing to read and throws.
    EXPECT_THROW(received.GetSystemTime(), CCancelableSocketBufferException);
}

TEST(MessageBuffer, ReadingChecksTheBody) {
    ChannelPair pair;
    // The 15 body bytes are a string of length 5 (61 00 62 63 64), a string of length 0 and two
    // loose bytes: 4 + 5 + 4 + 2.
    const Bytes wire = FromHex(
        "0000000f0000000f00000000"  // header: 15 bytes, uncompressed
        "00000005610062636400000000"
        "0102");
    ASSERT_EQ(pair.far.SendAll(wire.data(), wire.size()), kStatusSuccess);
    CReceiveBuffer buffer;
    ASSERT_EQ(buffer.Receive(pair.near), kStatusSuccess);
    EXPECT_EQ(buffer.GetString(), "a") << "the text ends at the zero byte";
    EXPECT_EQ(buffer.GetPosition(), 9u) << "the position passes all its bytes";
    EXPECT_EQ(buffer.GetString(), "");
    // Two bytes are left at position 13 and four are needed. The two GetByte calls below then
    // still find 1 and 2, which they could not if the failed read had moved the position.
    EXPECT_THROW(buffer.GetInt32(), CCancelableSocketBufferException);
    EXPECT_EQ(buffer.GetPosition(), 13u) << "a failed read consumes nothing";
    EXPECT_EQ(buffer.GetByte(), 1);
    EXPECT_EQ(buffer.GetByte(), 2);
    EXPECT_THROW(buffer.GetByte(), CCancelableSocketBufferException);

    // Sending leaves the writer's body in place, so the same eight bytes can go out twice. Each
    // Receive replaces the old body and starts reading at position 0 again.
    CSendBuffer writer;
    EXPECT_EQ(writer.PutInt32(-1), 0);
    EXPECT_EQ(writer.PutInt32(100), 0);
    ASSERT_EQ(writer.Send(pair.far, true), kStatusSuccess);
    ASSERT_EQ(buffer.Receive(pair.near), kStatusSuccess);
    EXPECT_THROW(buffer.GetString(), CCancelableSocketBufferException) << "negative length";
    ASSERT_EQ(writer.Send(pair.far, true), kStatusSuccess);
    ASSERT_EQ(buffer.Receive(pair.near), kStatusSuccess);
    // Steps over the -1, so that the 100 is taken as the string's length with no bytes behind it.
    buffer.GetInt32();
    EXPECT_THROW(buffer.GetString(), CCancelableSocketBufferException) << "past the frame";
}

// Compression is applied when the caller allows it, the body has at least 1024 bytes and the
// result is smaller. The receiver learns which form was sent from the frame and hands out the same
// body either way.
TEST(MessageBuffer, FramesCompressWhenItPays) {
    struct Case {
        const char* name;
        Bytes body;
        bool noCompression;
        bool compressed;
    };
    const std::string text(5000, 'a');
    // 1023 and 1024 bytes of the same letter stand on the two sides of the minimum, so size alone
    // decides between them. The random bytes are long enough but do not shrink, and therefore go
    // out as they are.
    const Case cases[] = {
        {"compressible", Bytes(text.begin(), text.end()), false, true},
        {"asked not to", Bytes(text.begin(), text.end()), true, false},
        {"below the minimum", Bytes(1023, 'a'), false, false},
        {"at the minimum", Bytes(1024, 'a'), false, true},
        {"incompressible", test::RandomBytes(5000, 3), false, false},
        {"empty", Bytes(), false, false},
    };
    for (const Case& c : cases) {
        ChannelPair pair;
        CSendBuffer out;
        EXPECT_EQ(out.PutBytes(c.body.data(), c.body.size()), 0);
        ASSERT_EQ(out.Send(pair.near, c.noCompression), kStatusSuccess) << c.name;
        EXPECT_EQ(out.WasCompressed(), c.compressed) << c.name;
        // The uncompressed length is the size of the original body whether or not the frame was
        // compressed; the wire length is what changes.
        EXPECT_EQ(out.GetUncompressedLength(), static_cast<std::int32_t>(c.body.size()));
        if (!c.compressed) {
            EXPECT_EQ(out.GetWireLength(), static_cast<std::int32_t>(c.body.size())) << c.name;
        } else {
            EXPECT_LT(out.GetWireLength(), static_cast<std::int32_t>(c.body.size())) << c.name;
        }
        CReceiveBuffer in;
        ASSERT_EQ(in.Receive(pair.far), kStatusSuccess) << c.name;
        EXPECT_EQ(in.Body(), c.body) << c.name;
        EXPECT_EQ(in.WasCompressed(), c.compressed) << c.name;
    }
}

// Enciphering works on blocks of 8 bytes and comes after compression. The padding therefore
// remains visible to the receiver when the body was not compressed.
TEST(MessageBuffer, BlowfishBodiesArePaddedToBlocks) {
    const std::uint8_t key[16] = {'7', 'Q', 'R', 'd', 'x', '4', '2', '8',
                                  'm', 'n', '5', 'T', '3', 'K', 'W', 'Z'};
    const std::string big(6000, 'z');
    // 13 bytes do not fill whole blocks, 16 bytes do, 6000 equal letters get compressed first, and
    // the empty body has nothing to encipher.
    for (const Bytes& body :
         {Bytes(13, 'x'), Bytes(16, 'y'), Bytes(big.begin(), big.end()), Bytes()}) {
        ChannelPair pair;
        CEncryptedSendBuffer out;
        // The key has to be set before Send, and the receiving buffer needs the same one before
        // Receive.
        out.SetCipherKey(key);
        EXPECT_EQ(out.PutBytes(body.data(), body.size()), 0);
        ASSERT_EQ(out.Send(pair.near, false), kStatusSuccess);

        // The header goes in the clear; the body is whole enciphered blocks.
        const Bytes header = Received(pair.far, 12);
        const std::int32_t wire = header[0] << 24 | header[1] << 16 | header[2] << 8 | header[3];
        const std::int32_t uncompressed =
            header[4] << 24 | header[5] << 16 | header[6] << 8 | header[7];
        EXPECT_EQ(wire % 8, 0);
        EXPECT_EQ(wire, out.GetWireLength());
        EXPECT_EQ(uncompressed, static_cast<std::int32_t>(body.size()));
        if (!out.WasCompressed()) {
            // Without compression the wire length follows from the body size alone. A compressed
            // body is padded from its zipped size, which the test does not predict.
            EXPECT_EQ(wire, static_cast<std::int32_t>(CBlowfish::GetPaddedLength(body.size())));
        }
        const Bytes enciphered = Received(pair.far, static_cast<std::size_t>(wire));
        // An empty body has no bytes to compare, and a compressed one would differ from the
        // original even if it were not enciphered.
        if (!body.empty() && !out.WasCompressed()) {
            EXPECT_NE(
                Bytes(enciphered.begin(), enciphered.begin() + static_cast<long>(body.size())),
                body);
        }

        // The same frame through a deciphering buffer gives the body back, plus the zero
        // padding when it was not compressed.
        ChannelPair again;
        // The second Send has to start from the plain body again. If the first had enciphered the
        // stored bytes in place, this frame would be enciphered twice and not come back as the
        // body.
        ASSERT_EQ(out.Send(again.near, false), kStatusSuccess);
        CEncryptedReceiveBuffer in;
        in.SetCipherKey(key);
        ASSERT_EQ(in.Receive(again.far), kStatusSuccess);
        Bytes expected = body;
        if (!in.WasCompressed()) {
            // The header tells the true length, but the padding stays in the body: 13 bytes come
            // back with zeros behind them up to the block boundary.
            expected.resize(CBlowfish::GetPaddedLength(body.size()), 0);
        }
        EXPECT_EQ(in.Body(), expected);
        EXPECT_EQ(out.WasCompressed(), body.size() == big.size());
    }
}

TEST(MessageBuffer, MalformedFramesThrowAndLeaveTheBufferUsable) {
    struct Case {
        const char* name;
        Bytes wire;
        bool enciphered;
    };
    // The third header word is 1 in the frames that claim compression and 0 in the others. Two
    // length cases carry no body at all, so the refusal has to come from the header before any
    // body is waited for.
    const Case cases[] = {
        {"wire length past the cap", FromHex("7fffffff0000000000000000"), false},
        {"negative wire length", FromHex("ffffff000000000000000000"), false},
        {"uncompressed length past the cap", FromHex("0000000070000000000000010000"), false},
        {"enciphered body not whole blocks",
         FromHex("000000050000000500000000"
                 "0102030405"),
         true},
        {"compressed body that is no archive", FromHex("00000004000000040000000131323334"), false},
    };
    for (const Case& c : cases) {
        ChannelPair pair;
        ASSERT_EQ(pair.far.SendAll(c.wire.data(), c.wire.size()), kStatusSuccess);
        CEncryptedReceiveBuffer enciphered;
        CReceiveBuffer plain;
        // The cast gives both arms the base type, so the reference binds to the chosen buffer
        // itself.
        CMessageBuffer& buffer = c.enciphered ? static_cast<CMessageBuffer&>(enciphered) : plain;
        EXPECT_THROW(static_cast<void>(buffer.Receive(pair.near)), CCancelableSocketBufferException)
            << c.name;

        // After each throw a good frame goes through a new socket pair and new buffers, which
        // shows that a refused frame does not spoil later exchanges.
        CSendBuffer out;
        EXPECT_EQ(out.PutInt32(5), 0);
        ChannelPair fresh;
        ASSERT_EQ(out.Send(fresh.near, true), kStatusSuccess);
        CReceiveBuffer next;
        ASSERT_EQ(next.Receive(fresh.far), kStatusSuccess) << c.name;
        EXPECT_EQ(next.GetInt32(), 5);
    }
}

TEST(MessageBuffer, CompressedBodyOfAnotherLengthThrows) {
    // A real compressed frame whose header claims one byte more than the body expands to.
    ChannelPair capture;
    CSendBuffer out;
    const std::string text(3000, 'q');
    EXPECT_EQ(out.PutBytes(text.data(), text.size()), 0);
    ASSERT_EQ(out.Send(capture.near, false), kStatusSuccess);
    ASSERT_TRUE(out.WasCompressed());
    // The wire length, not the body size, says how many bytes follow the 12-byte header of a
    // compressed frame.
    Bytes frame = Received(capture.far, 12 + static_cast<std::size_t>(out.GetWireLength()));
    // Byte 7 is the low byte of the second word. 3000 is 0x0bb8, so adding one gives 0x0bb9
    // without a carry.
    frame[7] += 1;  // uncompressed length 3001

    ChannelPair pair;
    ASSERT_EQ(pair.far.SendAll(frame.data(), frame.size()), kStatusSuccess);
    CReceiveBuffer in;
    EXPECT_THROW(static_cast<void>(in.Receive(pair.near)), CCancelableSocketBufferException);
}

// A compressed body is expanded from memory; a broken one gives the archive's error text,
// and one whose local header leaves CRC and sizes to the directory still expands. Nothing
// is left in the temporary folder.
TEST(MessageTempFiles, DecompressGivesTheBodyOrTheArchivesError) {
    test::TempDir folder;
    CMessageTempFiles files;
    files.Init(true, 0, folder.Path());
    std::string text;
    // The changing numbers keep the text from being one repeated line, while the shared wording
    // still lets it compress.
    for (int i = 0; i < 400; ++i) {
        text += "line " + std::to_string(i * 7919 % 1000) + " of a listing reply\r\n";
    }
    const Bytes body(text.begin(), text.end());
    const auto made = files.Compress(body.data(), body.size());
    ASSERT_TRUE(made);
    const Bytes good = *made;
    // Returns a changed copy, so `good` stays intact for the other cases. In a zip local header
    // the CRC is at bytes 14 to 17 and the two sizes at 18 to 25, hence (14, 12) clears them
    // together and (14, 1) touches the CRC alone.
    const auto patched = [&](std::size_t at, std::size_t count, std::uint8_t value) {
        Bytes bytes = good;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, value);
        return bytes;
    };
    const std::string structure = "Error unzipping file: ZIP file structure invalid";
    struct Case {
        const char* what;
        Bytes archive;
        std::size_t expectedLength;
        std::string error;  // empty: expands to the body
    };
    // Cutting the archive in half loses the directory at its end, so it fails like plain text
    // does. An entry larger than announced is reported with both sizes.
    const Case cases[] = {
        {"sound", good, body.size(), ""},
        {"CRC and sizes left to the directory", patched(14, 12, 0), body.size(), ""},
        {"local CRC changed", patched(14, 1, 0x5A), body.size(), "Error unzipping file: Bad CRC"},
        {"cut in half", Bytes(good.begin(), good.begin() + good.size() / 2), body.size(),
         structure},
        {"longer than the frame says", good, body.size() - 1,
         "Error unzipping file: the entry of " + std::to_string(body.size()) +
             " bytes is larger than the " + std::to_string(body.size() - 1) + " bytes expected"},
        {"no archive", Bytes(body.begin(), body.begin() + 200), body.size(), structure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto expanded =
            files.Decompress(c.archive.data(), c.archive.size(), c.expectedLength, error);
        if (c.error.empty()) {
            ASSERT_TRUE(expanded) << error;
            EXPECT_EQ(*expanded, body);
        } else {
            EXPECT_FALSE(expanded);
            EXPECT_EQ(error, c.error);
        }
        // Checked after failures as well as successes, because an error path could leave a file
        // behind too.
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    }
}

// A header of twelve zero bytes is a complete frame with an empty body, which is success and not
// an error.
TEST(MessageBuffer, EmptyReplyAndSocketStatusesPassThrough) {
    ChannelPair pair;
    const Bytes wire = FromHex("000000000000000000000000");
    ASSERT_EQ(pair.far.SendAll(wire.data(), wire.size()), kStatusSuccess);
    CReceiveBuffer buffer;
    ASSERT_EQ(buffer.Receive(pair.near), kStatusSuccess);
    EXPECT_TRUE(buffer.Body().empty());

    // Four of the twelve header bytes arrive and then the peer closes. The buffer passes the
    // socket's status on and does not throw, unlike for a malformed frame.
    EXPECT_EQ(pair.far.SendAll("\0\0\0\x09", 4), 0);
    pair.far.Close();
    EXPECT_EQ(buffer.Receive(pair.near), kStatusSocketClosed);
}

TEST(MessageBuffer, BodiesGrowAsTheirBytesArrive) {
    // A header announcing the largest body, then a little of it: nothing near the announced
    // size is reserved before its bytes come.
    ChannelPair pair;
    // Both lengths are 0x10000000, 256 MiB, but just 2 MiB of body follow.
    Bytes wire = FromHex("100000001000000000000000");
    wire.resize(wire.size() + (std::size_t{2} << 20), 0x5a);
    // The sender needs its own thread: this much data does not fit in the socket's buffers, so
    // sending blocks until the other side reads. Closing afterwards is what ends the Receive
    // below.
    std::thread peer([&] {
        EXPECT_EQ(pair.far.SendAll(wire.data(), wire.size()), kStatusSuccess);
        pair.far.Close();
    });
    CReceiveBuffer buffer;
    EXPECT_EQ(buffer.Receive(pair.near), kStatusSocketClosed);
    peer.join();
    // 8 MiB leaves room for the buffer to grow in steps beyond the 2 MiB received, yet is far
    // below the announced 256 MiB.
    EXPECT_LE(buffer.Body().capacity(), std::size_t{8} << 20);

    // A body of several pieces arrives whole and in order.
    CSendBuffer out;
    Bytes body((std::size_t{5} << 20) + 17);
    for (std::size_t i = 0; i < body.size(); ++i) {
        // The i / 251 term keeps the pattern from repeating every 256 bytes, so swapped or
        // repeated pieces show up. At i = 65536 the value is 261, stored as 5, where i = 0 has 0.
        body[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    EXPECT_EQ(out.PutBytes(body.data(), body.size()), 0);
    ChannelPair whole;
    // Compression is turned off so that the full 5 MiB and 17 bytes cross the socket.
    std::thread sender([&] { EXPECT_EQ(out.Send(whole.near, true), kStatusSuccess); });
    CReceiveBuffer in;
    ASSERT_EQ(in.Receive(whole.far), kStatusSuccess);
    sender.join();
    EXPECT_EQ(in.Body(), body);
}

}  // namespace
}  // namespace qst
