#pragma once

// What every fuzz target shares: a reader that turns the fuzzer's bytes into the choices
// and values of one run, the private folders a run writes into, and file helpers.
//
// A target defines LLVMFuzzerTestOneInput. Built with clang and QST_FUZZ it links
// libFuzzer; otherwise ReplayMain.cpp gives it a main that runs every file of the seed
// folders named on its command line, so the normal build replays the corpus as a test.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qst::fuzz {

// A property every run must keep; a broken one stops the run where the fuzzer sees it.
inline void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Takes values off the front of the input; past the end every value is zero or empty, so
// a short input is still a valid run.
class CFuzzInput {
public:
    CFuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t TakeByte();
    bool TakeBool() { return (TakeByte() & 1) != 0; }
    std::uint16_t TakeUint16();
    std::uint32_t TakeUint32();
    // A value in [0, count); 0 for a count of 0.
    std::size_t TakeIndex(std::size_t count);
    // A text of up to maxLength bytes: a length byte, then that many bytes (fewer at the end).
    std::string TakeShortString(std::size_t maxLength = 255);
    // Everything left.
    std::string TakeRest();
    std::string_view PeekRest() const;

    std::size_t Left() const { return m_size - m_position; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// Once per process: a fixed time zone and locale, and HOME, the XDG folders,
// QST_MACHINE_CONFIG and TMPDIR inside one private folder that is removed at exit, so no
// run touches the user's settings. Returns that folder.
const std::string& PrivateFolder();

// A path inside the private folder; the name should say which target uses it.
std::string PrivatePath(const std::string& name);

// Writes the bytes to a file on disk, replacing it; aborts when that fails, since a run
// that could not set up its input tests nothing.
void WriteDiskFile(const std::string& path, std::string_view bytes);
// The whole file's bytes; stops the run when the file cannot be read.
std::string ReadDiskFile(const std::string& path);

// Removes a file or folder tree if it is there.
void RemovePath(const std::string& path);

}  // namespace qst::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
