// Delta transfer: the weak checksum, the two file formats byte for byte, the rebuild, and
// what a hostile or broken delta or signature file gets.

#include "client/net/DeltaTransfer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "tests/net/TransferTestHelpers.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using test::Bytes;

// MD4 of empty input (RFC 1320).
constexpr char kEmptyMd4[] = "31d6cfe0d16ae931b73c59d7e0c089c0";

// The low byte goes first, so 0x8003 becomes the bytes 03 80. The braced return builds the string
// from a list of two characters, so a zero byte is kept as data and the result is two bytes long
// for every value.
std::string Le16(std::uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Four passes, with shifts of 0, 8, 16 and 24, append the bytes lowest first: 2048 becomes 00 08
// 00 00. Appending single characters keeps zero bytes, which a conversion from a C string would
// cut off.
std::string Le32(std::uint32_t value) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        text += static_cast<char>((value >> shift) & 0xFF);
    }
    return text;
}

// Returns the 16 raw digest bytes, not hex text, so that they can be appended directly to the
// expected file contents.
std::string Md4Of(const std::string& bytes) {
    Digest digest{};
    ComputeMD4Digest(digest, bytes.data(), bytes.size());
    return std::string(digest.begin(), digest.end());
}

// The reference for the rolling code, worked out from scratch for each window. The low half sums
// every byte plus 3; the high half weights each of those terms by its distance from the end. Three
// zero bytes give a = 3+3+3 = 9 and b = 3*3 + 2*3 + 1*3 = 18.
std::uint32_t NaiveChecksum(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    for (std::size_t i = 0; i < length; ++i) {
        a = (a + bytes[i] + 3) % 65536;
        b = (b + static_cast<std::uint32_t>((length - i) * (bytes[i] + 3))) % 65536;
    }
    // Both sums were reduced modulo 65536 at every step, so the shift loses no bits of b and a
    // cannot spill into the upper half.
    return b << 16 | a;
}

class DeltaFiles : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        return m_folder.WriteFile(name, bytes);
    }
    std::string Path(const std::string& name) const { return m_folder / name; }

    // The delta information of newBytes against a signature of baseBytes.
    std::string Delta(const std::string& baseBytes, const std::string& newBytes,
                      std::int32_t blockSize = 0) {
        // The three names share one number, and only the last of them advances the counter. A test
        // can therefore call this repeatedly, and mix it with Apply, without one call reading
        // another's files.
        const std::string base = Write("base" + std::to_string(m_count), baseBytes);
        const std::string changed = Write("new" + std::to_string(m_count), newBytes);
        const std::string delta = Path("delta" + std::to_string(m_count++));
        CDeltaSignature signature;
        // A block size of 0 leaves the choice to the coder, which picks by the size of the base;
        // the small bases used here then get 2048. Any other value is used as given.
        CDeltaCoder().BuildDeltaSignature(base, signature, blockSize);
        CDeltaBlockTable table = MakeBlockTable(signature);
        CDeltaCoder().BuildDeltaInformation(changed, table, delta);
        return test::StoreRead(delta);
    }

    // Rebuilds from a base and raw delta information; the rebuilt bytes, or the
    // exception's code.
    struct Rebuilt {
        // Stays 0 when no exception was thrown. A digest mismatch also leaves it 0 and shows only
        // in matches, so a test has to look at both fields to know that the rebuild succeeded.
        int code = 0;
        bool matches = false;
        std::string bytes;
        std::string text;
    };
    // Besides returning the outcome, each call checks two promises of the rebuild: its working
    // file is gone afterwards, and the target keeps its old bytes unless the rebuild succeeded and
    // matched. Tests of refused input rely on these checks and need not repeat them.
    Rebuilt Apply(const std::string& baseBytes, const std::string& deltaBytes,
                  const std::string& targetBytes = "old target",
                  std::uint64_t largest = UINT64_MAX) {
        const std::string id = std::to_string(m_count++);
        const std::string base = Write("abase" + id, baseBytes);
        const std::string delta = Write("adelta" + id, deltaBytes);
        const std::string target = Write("atarget" + id, targetBytes);
        const std::string rebuild = Path("arebuild" + id);
        Rebuilt result;
        // Only the library's own exception is turned into a result. Anything else, such as a
        // standard exception from an oversized allocation, leaves this function and fails the
        // test.
        try {
            CDeltaCoder coder;
            coder.SetLargestRebuild(largest);
            coder.ApplyDeltaInformation(base, target, delta, rebuild, result.matches);
        } catch (const CQSTException& e) {
            result.code = e.GetCode();
            result.text = e.GetMessage();
        }
        // Checked after success, mismatch and exception alike, because it stands behind the try
        // block.
        EXPECT_FALSE(test::StoreExists(rebuild)) << "the rebuild file is left behind";
        result.bytes = test::StoreRead(target);
        if (result.code != 0 || !result.matches) {
            EXPECT_EQ(result.bytes, targetBytes) << "a failed rebuild touched the target";
        }
        return result;
    }

    test::TempDir m_folder;
    int m_count = 0;
};

TEST(RollingChecksum, MatchesTheDefinitionAndRollsLikeAFreshSum) {
    const std::uint8_t zeros[3] = {0, 0, 0};
    // The terms are weighted 3, 2 and 1, each with a value of 0 + 3, which gives 18 in the upper
    // half and 9 in the lower. The added 3 is what makes runs of zeros of different lengths give
    // different sums.
    EXPECT_EQ(RollingChecksum(zeros, 3), 18u * 65536 + 9);
    EXPECT_EQ(RollingChecksum(zeros, 0), 0u);

    std::mt19937 random(7);
    const Bytes data = test::RandomBytes(random, 70000);
    // 65536 is the largest window that signatures accept, and there the weights reach the modulus
    // itself. The 70000 bytes of data leave room for all 50 slides even at that length.
    for (std::size_t length : {1u, 2u, 3u, 4u, 5u, 63u, 2048u, 30720u, 65536u}) {
        EXPECT_EQ(RollingChecksum(data.data(), length), NaiveChecksum(data.data(), length))
            << length;
        // Slide the window along, then shrink it from the front; each step must equal the
        // checksum computed afresh.
        std::uint32_t weak = RollingChecksum(data.data(), length);
        std::size_t start = 0;
        // The second condition keeps data[start + length], the byte about to enter the window,
        // inside the buffer.
        for (; start < 50 && start + length < data.size(); ++start) {
            // Rolling needs only the old sum, the window length, the byte that leaves and the byte
            // that enters. Each result feeds the next step, so an error would carry on and be
            // caught by the comparison below.
            weak = RollChecksum(weak, length, data[start], data[start + length]);
            ASSERT_EQ(weak, NaiveChecksum(data.data() + start + 1, length)) << length;
        }
        // Starts from the window where the slide ended and drops up to 40 bytes from its front.
        // Writing left + 40 > length avoids the unsigned wrap that length - 40 would have for
        // short windows; those shrink down to nothing, where the sum must be 0.
        for (std::size_t left = length; left > 0 && left + 40 > length; --left) {
            weak = ShrinkChecksum(weak, left, data[start]);
            ++start;
            ASSERT_EQ(weak, NaiveChecksum(data.data() + start, left - 1)) << length;
        }
    }
}

TEST(DeltaBlockSize, FollowsTheBaseSize) {
    // The pairs sit on both sides of each limit: 1 MiB, 50 MiB and 100 MiB, where the limit itself
    // already takes the larger block. The last size, 5 * 2^32, has only zeros in its low 32 bits,
    // so a size cut to 32 bits would wrongly give 2048.
    const std::pair<std::uint64_t, std::int32_t> cases[] = {
        {0, 2048},         {1048575, 2048},    {1048576, 4096},    {52428799, 4096},
        {52428800, 10240}, {104857599, 10240}, {104857600, 30720}, {5ULL << 32, 30720},
    };
    for (const auto& [size, block] : cases) {
        EXPECT_EQ(ChooseDeltaBlockSize(size), block) << size;
    }
}

TEST_F(DeltaFiles, SignatureFileHoldsSizeBlockSizeAndOneRecordPerBlock) {
    std::mt19937 random(1);
    const std::string bytes = test::AsString(test::RandomBytes(random, 5000));
    CDeltaSignature signature;
    // 5000 bytes split into 2048 + 2048 + 904, so the last record covers a short block that is
    // summed over its real length, without padding.
    CDeltaCoder().BuildDeltaSignature(Write("base", bytes), signature);
    ASSERT_EQ(signature.blockSize, 2048);
    ASSERT_EQ(signature.blocks.size(), 3u) << "the last block holds 904 bytes";
    WriteDeltaSignatureFile(signature, Path("sig"));

    // The base size is a 64-bit number written low half first, followed by the 32-bit block size.
    // With three records of 4 + 16 bytes behind this 12-byte header the file comes to 72 bytes.
    std::string expected = Le32(5000) + Le32(0) + Le32(2048);
    for (std::size_t at = 0; at < bytes.size(); at += 2048) {
        const std::string block = bytes.substr(at, 2048);
        expected += Le32(RollingChecksum(reinterpret_cast<const std::uint8_t*>(block.data()),
                                         block.size())) +
                    Md4Of(block);
    }
    const std::string written = test::StoreRead(Path("sig"));
    // Compared as hex so that a failure prints readable text instead of raw bytes.
    EXPECT_EQ(test::ToHex(test::Bytes(expected.begin(), expected.end())),
              test::ToHex(test::Bytes(written.begin(), written.end())));

    CDeltaBlockTable table;
    ReadDeltaSignatureFile(Path("sig"), table);
    EXPECT_EQ(table.baseSize, 5000);
    EXPECT_EQ(table.blockSize, 2048);
    ASSERT_EQ(table.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The file does not store block numbers; the reader has to derive them from the order of
        // the records.
        EXPECT_EQ(table.entries[i].index, static_cast<std::int32_t>(i));
        EXPECT_EQ(table.entries[i].weak, signature.blocks[i].weak);
        EXPECT_EQ(table.entries[i].digest, signature.blocks[i].digest);
    }

    CDeltaSignature empty;
    CDeltaCoder().BuildDeltaSignature(Write("empty", ""), empty);
    WriteDeltaSignatureFile(empty, Path("emptysig"));
    // An empty base has no blocks, so the file is the header alone: eight zero bytes of size and
    // the block size.
    EXPECT_EQ(test::StoreRead(Path("emptysig")), std::string(8, '\0') + Le32(2048));
}

TEST_F(DeltaFiles, ByteExactDeltaInformation) {
    std::mt19937 random(2);
    const std::string threeBlocks = test::AsString(test::RandomBytes(random, 3 * 2048));
    const std::string shortLast = test::AsString(test::RandomBytes(random, 5000));
    const std::string unmatched = test::AsString(test::RandomBytes(random, 40000));

    // After the block size come records, then the MD4 of the new file. A record head with its top
    // bit set is a block run: the low 15 bits count the blocks and a 32-bit first index follows.
    // Without that bit it is the length of the literal bytes that follow. Here that makes 4 + 2 +
    // 4 + 16 = 26 bytes.
    EXPECT_EQ(Delta(threeBlocks, threeBlocks),
              Le32(2048) + Le16(0x8003) + Le32(0) + Md4Of(threeBlocks))
        << "an identical file is one run of its three blocks: 26 bytes";
    EXPECT_EQ(Delta(shortLast, shortLast), Le32(2048) + Le16(0x8003) + Le32(0) + Md4Of(shortLast))
        << "the short last window matches the short last block";
    EXPECT_EQ(Delta(threeBlocks, ""), Le32(2048) + test::AsString(test::FromHex(kEmptyMd4)))
        << "an empty new file: the block size and the digest of nothing";
    EXPECT_EQ(Delta("", "abc"), Le32(2048) + Le16(3) + "abc" + Md4Of("abc"))
        << "against an empty base everything is literal";
    // 40000 literal bytes do not fit the 15-bit length, so they become 32767 + 7233.
    EXPECT_EQ(Delta(threeBlocks, unmatched), Le32(2048) + Le16(32767) + unmatched.substr(0, 32767) +
                                                 Le16(7233) + unmatched.substr(32767) +
                                                 Md4Of(unmatched))
        << "literal runs are split at 32767 bytes";

    // Blocks moved around and literal bytes between them.
    const std::string a = threeBlocks.substr(0, 2048);
    const std::string b = threeBlocks.substr(2048, 2048);
    const std::string c = threeBlocks.substr(4096);
    // The last block comes first, so it is a run of its own from index 2. After the two literal
    // bytes, a and b are neighbours in the base and merge into one run of two blocks from index 0.
    const std::string mixed = c + "xy" + a + b;
    EXPECT_EQ(Delta(threeBlocks, mixed), Le32(2048) + Le16(0x8001) + Le32(2) + Le16(2) + "xy" +
                                             Le16(0x8002) + Le32(0) + Md4Of(mixed));
}

TEST_F(DeltaFiles, BlockRunsAreSplitAt32767Blocks) {
    // 40000 distinct blocks of 16 bytes.
    std::mt19937 random(3);
    const std::string base = test::AsString(test::RandomBytes(random, 40000 * 16));
    // 40000 blocks exceed the 15-bit count, so the run is cut into 32767 and 7233 blocks. The
    // heads are 0x8000 + 32767 = 0xFFFF and 0x8000 + 7233 = 0x9C41, and the second run starts at
    // index 32767.
    EXPECT_EQ(Delta(base, base, 16),
              Le32(16) + Le16(0xFFFF) + Le32(0) + Le16(0x9C41) + Le32(32767) + Md4Of(base));
}

TEST_F(DeltaFiles, ApplyRebuildsOnlyWholeAndVerifiedFiles) {
    const std::string empty20 = Le32(2048) + test::AsString(test::FromHex(kEmptyMd4));
    Rebuilt rebuilt = Apply("any base", empty20);
    EXPECT_EQ(rebuilt.code, 0);
    EXPECT_TRUE(rebuilt.matches);
    EXPECT_EQ(rebuilt.bytes, "");

    // Two full blocks and a short third one of 4 bytes. The run of three blocks below therefore
    // copies 4100 bytes, not 6144.
    const std::string base = std::string(2048, 'a') + std::string(2048, 'b') + "tail";
    const std::string wanted = std::string(2048, 'b') + "!" + base;
    const std::string good = Le32(2048) + Le16(0x8001) + Le32(1) + Le16(1) + "!" + Le16(0x8003) +
                             Le32(0) + Md4Of(wanted);
    rebuilt = Apply(base, good);
    EXPECT_EQ(rebuilt.code, 0);
    EXPECT_TRUE(rebuilt.matches);
    EXPECT_EQ(rebuilt.bytes, wanted) << "the last run ends with the base's short last block";

    // A well-formed delta whose digest is not the rebuilt file's: reported, never moved.
    rebuilt = Apply(base, good.substr(0, good.size() - 16) + Md4Of("something else"));
    // A wrong digest is reported through matches and not as an exception, unlike malformed input.
    // Apply itself checks that the target kept its old bytes.
    EXPECT_EQ(rebuilt.code, 0);
    EXPECT_FALSE(rebuilt.matches);
}

TEST_F(DeltaFiles, MalformedDeltaInformationIsRefusedWith304) {
    const std::string digest = Md4Of("x");
    // Exactly three full blocks, so only the indices 0 to 2 exist. A run of three from index 1
    // would need block 3, and an index of 0x7FFFFFFF plus a count of 32767 does not fit a signed
    // 32-bit number.
    const std::string base(3 * 2048, 'q');
    const struct {
        const char* name;
        std::string delta;
    } cases[] = {
        {"15 bytes", std::string(15, '\0')},
        {"no room for the block size", std::string(19, '\0')},
        {"a record of length 0", Le32(2048) + Le16(0) + digest},
        {"a block run of length 0", Le32(2048) + Le16(0x8000) + Le32(0) + digest},
        {"literal bytes running into the digest", Le32(2048) + Le16(20) + "abc" + digest},
        {"a record head cut by the digest", Le32(2048) + "\x01" + digest},
        {"a block index cut by the digest",
         Le32(2048) + Le16(0x8001) + std::string(2, '\0') + digest},
        {"a block past the base", Le32(2048) + Le16(0x8001) + Le32(3) + digest},
        {"a run past the base", Le32(2048) + Le16(0x8003) + Le32(1) + digest},
        {"a negative block index", Le32(2048) + Le16(0x8001) + Le32(0xFFFFFFFF) + digest},
        {"a huge run index", Le32(2048) + Le16(0xFFFF) + Le32(0x7FFFFFFF) + digest},
        {"a block size of 0", Le32(0) + Le16(0x8001) + Le32(0) + digest},
        {"a negative block size", Le32(0x80000000) + Le16(0x8001) + Le32(0) + digest},
    };
    for (const auto& c : cases) {
        const Rebuilt rebuilt = Apply(base, c.delta);
        EXPECT_EQ(rebuilt.code, kStatusDeltaFormat) << c.name;
    }
}

// Block runs may repeat the base any number of times: delta information a few hundred
// bytes long could rebuild gigabytes. The rebuild stops at the size announced for it.
TEST_F(DeltaFiles, ARebuildPastTheAnnouncedSizeIsRefusedAtTheFirstRecordBeyondIt) {
    // The base holds 8192 bytes, and each 6-byte run below copies all of it. 100 runs make 4 + 600
    // + 16 = 620 bytes of delta information that rebuild 819200 bytes.
    const std::string base(4 * 2048, 'r');
    std::string repeated = Le32(2048);
    std::string wanted;
    for (int run = 0; run < 100; ++run) {
        repeated += Le16(0x8004) + Le32(0);
        wanted += base;
    }
    repeated += Md4Of(wanted);
    // The limit is inclusive: 819200 passes and 819199 is refused. With 8192 announced the first
    // run fits exactly and the second goes past it.
    const struct {
        const char* name;
        std::uint64_t largest;
        int code;
    } cases[] = {
        {"the whole rebuild announced", wanted.size(), 0},
        {"one byte less announced", wanted.size() - 1, kStatusDeltaFormat},
        {"one base's worth announced", base.size(), kStatusDeltaFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rebuilt rebuilt = Apply(base, repeated, "old target", c.largest);
        EXPECT_EQ(rebuilt.code, c.code) << rebuilt.text;
        if (c.code == 0) {
            EXPECT_TRUE(rebuilt.matches);
            // Compared inside EXPECT_TRUE so that a failure does not print two strings of 800 KB.
            EXPECT_TRUE(rebuilt.bytes == wanted);
        } else {
            EXPECT_EQ(rebuilt.text,
                      "Error format of delta information file. It rebuilds more "
                      "than the " +
                          std::to_string(c.largest) + " bytes announced.");
        }
    }
}

TEST_F(DeltaFiles, SignatureFilesThatDoNotHoldTheirBlocksAreRefusedWith11103) {
    const std::string record(20, 'r');
    // A file must hold 12 bytes of header and 20 for each block that its size implies: 4096 bytes
    // in blocks of 2048 need 40 bytes of records, and one record is too few. The size with
    // billions of blocks checks that the reader compares this need with the real file length
    // without overflowing.
    const struct {
        const char* name;
        std::string file;
        int code;
    } cases[] = {
        {"shorter than its header", std::string(11, '\0'), kStatusDeltaSignatureShort},
        {"one record short", Le32(4096) + Le32(0) + Le32(2048) + record,
         kStatusDeltaSignatureShort},
        {"a size claiming billions of blocks", Le32(0xFFFFFFFF) + Le32(0x7FFFFFFF) + Le32(1),
         kStatusDeltaSignatureShort},
        {"a negative size", Le32(0) + Le32(0x80000000) + Le32(2048), kStatusDeltaSignatureShort},
        {"a block size of 0", Le32(10) + Le32(0) + Le32(0) + record, kStatusDeltaSignatureShort},
        {"a block size past the window", Le32(10) + Le32(0) + Le32(65537) + record,
         kStatusDeltaSignatureShort},
        {"surplus bytes are ignored", Le32(2048) + Le32(0) + Le32(2048) + record + "extra", 0},
        {"an empty base", std::string(8, '\0') + Le32(2048), 0},
    };
    for (const auto& c : cases) {
        const std::string path = Write("sig" + std::to_string(m_count++), c.file);
        CDeltaBlockTable table;
        // Keeps its 0 when the file is accepted, so the same comparison at the end serves both the
        // refused and the accepted rows.
        int code = 0;
        try {
            ReadDeltaSignatureFile(path, table);
        } catch (const CQSTException& e) {
            code = e.GetCode();
            EXPECT_EQ(e.GetMessage(), kTextSignatureShort) << c.name;
        }
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST_F(DeltaFiles, AHugeBaseIsRefusedBeforeItIsRead) {
    // A sparse file: no disk space, and the refusal comes before any read.
    const std::string path = Write("huge", "");
    // One byte more than 2^31. Extending the file with truncate makes it report this size without
    // any data being written.
    ASSERT_EQ(truncate(path.c_str(), (1LL << 31) + 1), 0);
    CDeltaSignature signature;
    try {
        CDeltaCoder().BuildDeltaSignature(path, signature, 1);
        ADD_FAILURE() << "no exception";
    } catch (const CQSTException& e) {
        EXPECT_EQ(e.GetCode(), kStatusDeltaFileTooLarge);
        EXPECT_EQ(e.GetMessage(), "Exception: Not supported so huge size file " + path + ".");
    }
    // The refusal must leave the signature as it was, with no blocks added before the exception.
    EXPECT_TRUE(signature.blocks.empty());
}

// apply(build(signature(old), new)) == new over random edits of random files.
TEST_F(DeltaFiles, RebuildGivesTheNewFileForRandomEdits) {
    // The fixed seed makes every run draw the same sequence, so a failing round number can be
    // reproduced with the same library.
    std::mt19937 random(20240613);
    const auto randomText = [&](std::size_t length) {
        return test::AsString(test::RandomBytes(random, length));
    };
    // Works on its own copy of the text and makes 0 to 6 edits, so an unchanged file is among the
    // inputs. A position may equal the length: insert, erase and replace accept that, and spans
    // past the end are clipped.
    const auto edit = [&](std::string text) {
        const int edits = std::uniform_int_distribution<int>(0, 6)(random);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(0, text.size())(random);
            const std::size_t span = std::uniform_int_distribution<std::size_t>(0, 3000)(random);
            switch (std::uniform_int_distribution<int>(0, 4)(random)) {
                case 0:  // insert
                    text.insert(at, randomText(span));
                    break;
                case 1:  // delete
                    text.erase(at, span);
                    break;
                case 2:  // overwrite
                    text.replace(at, span, randomText(span));
                    break;
                case 3:  // duplicate a piece elsewhere
                    text.insert(std::uniform_int_distribution<std::size_t>(0, text.size())(random),
                                text.substr(at, span));
                    break;
                default:  // flip one byte
                    // The position may be the end of the text, or 0 in an empty one, where there
                    // is no byte to flip.
                    if (at < text.size()) {
                        text[at] = static_cast<char>(text[at] ^ 0x5A);
                    }
                    break;
            }
        }
        return text;
    };
    const std::size_t sizes[] = {0, 1, 100, 2047, 2048, 2049, 5000, 20000, 70001};
    const std::int32_t blockSizes[] = {0, 1, 7, 512};
    for (int round = 0; round < 120; ++round) {
        const std::size_t size = sizes[static_cast<std::size_t>(round) % std::size(sizes)];
        // The block size changes every nine rounds, after all nine sizes had their turn. 36 rounds
        // thus pair each size with each block size, including 0 for the coder's own choice.
        const std::int32_t blockSize = blockSizes[static_cast<std::size_t>(round / 9) % 4];
        // Half the files repeat a short pattern, so that many blocks are alike.
        std::string base = randomText(size);
        if (round % 2 == 1 && size > 0) {
            // The pattern is 1 to 13 bytes long, so blocks with equal sums and digests turn up all
            // over the base.
            const std::string pattern = randomText(1 + size % 13);
            for (std::size_t i = 0; i < size; ++i) {
                base[i] = pattern[i % pattern.size()];
            }
        }
        const std::string changed = edit(base);
        const std::string delta = Delta(base, changed, blockSize);
        const Rebuilt rebuilt = Apply(base, delta);
        ASSERT_EQ(rebuilt.code, 0) << "round " << round;
        ASSERT_TRUE(rebuilt.matches) << "round " << round;
        ASSERT_EQ(rebuilt.bytes, changed) << "round " << round;
    }
}

TEST_F(DeltaFiles, ASmallEditOfALargeFileGivesASmallDelta) {
    std::mt19937 random(5);
    // 1 MiB is the smallest size that gets blocks of 4096 bytes, which the bound below counts on.
    std::string base = test::AsString(test::RandomBytes(random, 1 << 20));
    std::string changed = base;
    // Touches the positions 1000, 101000 and so on up to 1001000, eleven in all. They lie far more
    // than a block apart, so each edit spoils a different block.
    for (std::size_t at = 1000; at < changed.size(); at += 100000) {
        changed[at] = static_cast<char>(changed[at] + 1);
    }
    const std::string delta = Delta(base, changed);
    // Eleven spoiled blocks as literals are 45056 bytes; the other 2000 leave room for record
    // heads, run indices, the block size and the digest.
    EXPECT_LT(delta.size(), 11 * 4096u + 2000) << "about one block per edit";
    const Rebuilt rebuilt = Apply(base, delta);
    EXPECT_EQ(rebuilt.bytes, changed);
}

}  // namespace
}  // namespace qst
