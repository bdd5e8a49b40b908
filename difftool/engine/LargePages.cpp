#include "difftool/engine/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <utility>

namespace qst::difftool {

void AdviseLargePages(const void* data, std::size_t bytes) {
    if (data == nullptr || bytes < kLargePageSize) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kLargePageSize - 1) & ~(kLargePageSize - 1);
    const std::uintptr_t last = (start + bytes) & ~(kLargePageSize - 1);
    if (last > first) {
        // Advice only: a refusal leaves the memory as it was.
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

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

void CLargeBlock::Allocate(std::size_t bytes) {
    Free();
    if (bytes == 0) {
        return;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    bytes = (bytes + page - 1) / page * page;
    // A large block starts on a large-page boundary, so no part of it needs small pages:
    // map a large page more than needed and give back what lies outside.
    const std::size_t slack = bytes >= kLargePageSize ? kLargePageSize : 0;
    void* mapped =
        mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto start = reinterpret_cast<std::uintptr_t>(mapped);
    if (slack > 0) {
        const std::uintptr_t aligned = (start + kLargePageSize - 1) & ~(kLargePageSize - 1);
        if (aligned > start) {
            munmap(mapped, aligned - start);
        }
        const std::uintptr_t end = start + bytes + slack;
        if (end > aligned + bytes) {
            munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
        }
        start = aligned;
    }
    m_data = reinterpret_cast<void*>(start);
    m_size = bytes;
    AdviseLargePages(m_data, m_size);
}

void CLargeBlock::Free() {
    if (m_data != nullptr) {
        munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
}

}  // namespace qst::difftool
