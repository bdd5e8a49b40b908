#include "difftool/engine/SharedEnds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "difftool/engine/ThreeWayMerge.h"
#include "platform/DiskFile.h"

namespace qst::difftool {
namespace {

// Shared lines kept with the middle on each side.
constexpr std::size_t kMarginLines = 64;
// Bytes read or copied at a time.
constexpr std::size_t kCopyChunk = 1 << 20;
// Bytes compared at a time before a file is read whole.
constexpr std::size_t kCompareChunk = 1 << 16;

bool ReadAll(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return false;
    }
    data.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(data.data(), size));
}

// Reads a file whose lines may be left aside: a regular file whose lines end in "\n" only,
// its last line too, without a NUL (which a merge refuses as binary). Read a chunk at a
// time, so that a file that is not one is given up at its first such chunk.
bool ReadEligible(const std::string& path, std::string& data) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    data.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<char> chunk(kCopyChunk);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (std::memchr(chunk.data(), '\r', got) != nullptr ||
            std::memchr(chunk.data(), '\0', got) != nullptr) {
            return false;
        }
        data.append(chunk.data(), got);
    }
    return in.eof() && !data.empty() && data.back() == '\n';
}

// Whether the files share a quarter of the longest at their start or at their end, without
// which they cannot leave half of every file aside: compared a chunk at a time from either
// end, so that files that differ near both ends are given up after little reading.
bool MayShareEnough(const std::string (&paths)[3]) {
    std::ifstream files[3];
    std::uint64_t sizes[3] = {};
    for (int f = 0; f < 3; ++f) {
        files[f].open(paths[f], std::ios::binary | std::ios::ate);
        if (!files[f]) {
            return false;
        }
        sizes[f] = static_cast<std::uint64_t>(files[f].tellg());
    }
    const std::uint64_t quarter = std::max({sizes[0], sizes[1], sizes[2]}) / 4;
    const std::uint64_t shortest = std::min({sizes[0], sizes[1], sizes[2]});
    if (quarter == 0 || shortest < quarter) {
        return false;
    }
    std::vector<char> chunks[3];
    for (std::vector<char>& chunk : chunks) {
        chunk.resize(kCompareChunk);
    }
    // fromEnd: offsets count back from each file's end.
    const auto shared = [&](bool fromEnd) {
        for (std::uint64_t done = 0; done < quarter;) {
            const std::size_t part =
                static_cast<std::size_t>(std::min<std::uint64_t>(kCompareChunk, quarter - done));
            for (int f = 0; f < 3; ++f) {
                const std::uint64_t at = fromEnd ? sizes[f] - done - part : done;
                files[f].seekg(static_cast<std::streamoff>(at));
                files[f].read(chunks[f].data(), static_cast<std::streamsize>(part));
            }
            if (!files[0] || !files[1] || !files[2] ||
                std::memcmp(chunks[0].data(), chunks[1].data(), part) != 0 ||
                std::memcmp(chunks[0].data(), chunks[2].data(), part) != 0) {
                return false;
            }
            done += part;
        }
        return true;
    };
    return shared(false) || shared(true);
}

bool Ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The line of data that starts at start, without its "\n".
std::string_view LineAt(const std::string& data, std::size_t start) {
    return std::string_view(data).substr(start, data.find('\n', start) - start);
}

// The start of the line before the one starting at start (which is not the first).
std::size_t PreviousLineStart(const std::string& data, std::size_t start) {
    const std::size_t end = start < 2 ? std::string::npos : data.rfind('\n', start - 2);
    return end == std::string::npos ? 0 : end + 1;
}

}  // namespace

bool FindSharedEnds(const std::string (&paths)[3], SharedEnds& ends) {
    if (!MayShareEnough(paths)) {
        return false;
    }
    std::string data[3];
    for (int f = 0; f < 3; ++f) {
        if (!ReadEligible(paths[f], data[f])) {
            return false;
        }
    }
    if (data[0] == data[1] || data[0] == data[2] || data[1] == data[2]) {
        return false;
    }
    const std::size_t shortest = std::min({data[0].size(), data[1].size(), data[2].size()});
    // The complete lines all three start with: head is where the first line that differs
    // starts.
    std::size_t same = 0;
    while (same < shortest && data[0][same] == data[1][same] && data[0][same] == data[2][same]) {
        ++same;
    }
    const std::size_t lastEnd = same == 0 ? std::string::npos : data[0].rfind('\n', same - 1);
    const std::size_t head = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    // The complete lines all three end with, not reaching into the head.
    const auto fromEnd = [&](int f, std::size_t back) {
        return data[f][data[f].size() - 1 - back];
    };
    std::size_t sameBack = 0;
    while (sameBack < shortest - head && fromEnd(0, sameBack) == fromEnd(1, sameBack) &&
           fromEnd(0, sameBack) == fromEnd(2, sameBack)) {
        ++sameBack;
    }
    // The first line start inside the shared bytes: the "\n" before it is shared too.
    const std::string& first = data[0];
    const std::size_t firstEnd =
        sameBack == 0 ? std::string::npos : first.find('\n', first.size() - sameBack);
    const std::size_t tail = firstEnd == std::string::npos || firstEnd + 1 == first.size()
                                 ? 0
                                 : first.size() - firstEnd - 1;

    const auto worthwhile = [&](std::size_t aside) {
        return std::all_of(std::begin(data), std::end(data),
                           [&](const std::string& file) { return aside * 2 >= file.size(); });
    };
    if (!worthwhile(head + tail)) {
        return false;
    }
    // A margin of shared lines stays with the middle on each side (see SharedEnds.h).
    std::size_t headBytes = head;
    for (std::size_t k = 0; k < kMarginLines && headBytes > 0; ++k) {
        headBytes = PreviousLineStart(first, headBytes);
    }
    std::size_t tailStart = first.size() - tail;
    for (std::size_t k = 0; k < kMarginLines && tailStart < first.size(); ++k) {
        tailStart += LineAt(first, tailStart).size() + 1;
    }
    const std::size_t tailBytes = first.size() - tailStart;
    const std::string_view whole(first);
    if (!Ascii(whole.substr(0, headBytes)) || !Ascii(whole.substr(whole.size() - tailBytes))) {
        return false;
    }
    if (!worthwhile(headBytes + tailBytes)) {
        return false;
    }
    ends.headBytes = headBytes;
    ends.tailBytes = tailBytes;
    for (int f = 0; f < 3; ++f) {
        ends.middles[f] = data[f].substr(headBytes, data[f].size() - headBytes - tailBytes);
    }
    return true;
}

bool ConflictReachesAnEnd(const SharedEnds& ends, const std::string& resultPath) {
    const auto line = [](std::u16string_view marker) {
        return std::string(marker.begin(), marker.end()) + "\n";  // the markers are ASCII
    };
    const std::string opening = line(kMarkerServer);
    const std::string closing = line(kMarkerLocal);
    std::ifstream in(resultPath, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (!in || size < 0) {
        return true;  // the merge of the whole files reports what is wrong
    }
    const auto bytesAt = [&](std::streamoff at, std::size_t count) {
        std::string bytes(count, '\0');
        in.seekg(at);
        in.read(bytes.data(), static_cast<std::streamsize>(count));
        return in ? bytes : std::string();
    };
    const auto length = static_cast<std::size_t>(size);
    if (ends.headBytes > 0 && length >= opening.size() && bytesAt(0, opening.size()) == opening) {
        return true;
    }
    if (ends.tailBytes > 0 && length >= closing.size()) {
        const std::string last = bytesAt(size - static_cast<std::streamoff>(closing.size()),
                                         closing.size());
        return last == closing &&
               (length == closing.size() ||
                bytesAt(size - static_cast<std::streamoff>(closing.size()) - 1, 1) == "\n");
    }
    return false;
}

bool PutBackSharedEnds(const std::string& source, const SharedEnds& ends,
                       const std::string& resultPath) {
    std::string middle;
    if (!ReadAll(resultPath, middle)) {
        return false;
    }
    std::ifstream in(source, std::ios::binary | std::ios::ate);
    if (!in) {
        return false;
    }
    const std::streamoff size = in.tellg();
    // The whole result goes beside the middle one and replaces it at once, so a failure
    // leaves what the merge wrote.
    platform::CAtomicFileWriter out;
    if (out.BeginThroughLinks(resultPath) != 0) {
        return false;
    }
    bool ok = true;
    std::vector<char> chunk(kCopyChunk);
    const auto copy = [&](std::uint64_t from, std::uint64_t count) {
        in.seekg(static_cast<std::streamoff>(from));
        while (count > 0 && ok) {
            const std::size_t part =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyChunk));
            ok = static_cast<bool>(in.read(chunk.data(), static_cast<std::streamsize>(part))) &&
                 out.File().Write(chunk.data(), part) == 0;
            count -= part;
        }
    };
    copy(0, ends.headBytes);
    ok = ok && out.File().Write(middle.data(), middle.size()) == 0;
    copy(static_cast<std::uint64_t>(size) - ends.tailBytes, ends.tailBytes);
    return ok && out.Commit() == 0;
}

}  // namespace qst::difftool
