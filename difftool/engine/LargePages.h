#pragma once

// Large working memory of a comparison (a file's bytes, its characters) in a mapping of its
// own: it is given back to the system the moment it is freed, and a region the work never
// reaches is never touched, so it costs no memory. No huge pages are asked for: where the
// system compacts memory to find one, a first touch can stall for far longer than the 512
// small faults it saves, and a huge page is cleared whole however little of it is used.

#include <cstddef>

namespace qst::difftool {

// A block of uninitialised memory of its own mapping.
class CLargeBlock {
public:
    CLargeBlock() = default;
    ~CLargeBlock() { Free(); }
    CLargeBlock(const CLargeBlock&) = delete;
    CLargeBlock& operator=(const CLargeBlock&) = delete;
    CLargeBlock(CLargeBlock&& other) noexcept;
    CLargeBlock& operator=(CLargeBlock&& other) noexcept;

    // Replaces the block by one of at least bytes; throws std::bad_alloc when the system
    // has no memory for it. A block that will be written whole at once (a file read into
    // it) is given its pages up front, in one step instead of one fault per page.
    void Allocate(std::size_t bytes, bool populate = false);
    void Free();
    void* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace qst::difftool
