#pragma once

// Large working memory of a comparison (a file's bytes, its characters, the per-line arrays)
// is touched once, front to back. On a machine where every first touch of a 4 KiB page
// costs a fault, a million-line file takes tens of thousands of them; asking the system for
// 2 MiB pages for such regions cuts that by 512. The advice only changes the page size:
// where the system has no large pages the memory is the same, only slower to fill.

#include <cstddef>
#include <vector>

namespace qst::difftool {

// Regions smaller than this are left to the usual pages.
inline constexpr std::size_t kLargePageSize = 2u << 20;

// Asks for large pages over the part of [data, data + bytes) that whole large pages cover.
void AdviseLargePages(const void* data, std::size_t bytes);

// Reserves room for count elements and advises large pages for it; call before the
// elements are written.
template <typename T>
void ReserveLarge(std::vector<T>& vector, std::size_t count) {
    vector.reserve(count);
    AdviseLargePages(vector.data(), vector.capacity() * sizeof(T));
}

// A block of uninitialised memory of its own mapping, advised for large pages.
class CLargeBlock {
public:
    CLargeBlock() = default;
    ~CLargeBlock() { Free(); }
    CLargeBlock(const CLargeBlock&) = delete;
    CLargeBlock& operator=(const CLargeBlock&) = delete;
    CLargeBlock(CLargeBlock&& other) noexcept;
    CLargeBlock& operator=(CLargeBlock&& other) noexcept;

    // Replaces the block by one of at least bytes; throws std::bad_alloc when the system
    // has no memory for it.
    void Allocate(std::size_t bytes);
    void Free();
    void* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace qst::difftool
