/*
 * Owns one private anonymous mapping at a time, or none, with pointer and size set and cleared
 * together; moves hand both over and leave the source empty.
 */
#include "difftool/engine/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace qst::difftool {

CLargeBlock::CLargeBlock(CLargeBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

CLargeBlock& CLargeBlock::operator=(CLargeBlock&& other) noexcept {
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void CLargeBlock::Allocate(std::size_t bytes, bool populate) {
    // Freed first, so a failed mmap leaves the block empty rather than holding the old memory.
    Free();
    if (bytes == 0) {
        return;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192, which Size then reports.
    bytes = (bytes + page - 1) / page * page;
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    m_data = mapped;
    m_size = bytes;
}

void CLargeBlock::Free() {
    if (m_data != nullptr) {
        munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
}

}  // namespace qst::difftool
