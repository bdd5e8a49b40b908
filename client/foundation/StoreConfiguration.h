#pragma once

// The one routine that configures the in-memory file store: its memory budget and whether
// its images should sit in locked physical pages. The diff tool calls it once at start
// with all arguments 0, so its store opens every file on disk; the clients keep the
// store's default budget and never call it.
//
// Linux has no privilege that lets a process keep the store's blocks in locked physical
// pages the way the store was designed around, and the store's blocks are always ordinary
// memory. So the privilege counts as never held: a non-zero physical-page mode is refused
// with 114 after the budget has been set, the same on every machine, rather than being
// accepted and silently ignored.

#include <cstdint>

namespace qst {

// Bytes in one megabyte of the requested budget.
inline constexpr std::uint64_t kBytesPerMegabyte = 1048576;

// Sets the store's budget to megabytes x 1 MiB when that does not exceed the machine's
// physical memory and useDefaultBudget is false; otherwise to the store's default
// (physical memory / 16 + 10 MB). Then, for a non-zero physicalPageMode, throws
// CQSTException 114 "A required privilege is not held by the client"; the budget set
// stays. Call it before files are opened through the store: images already in memory
// stay there.
void ConfigureMemoryStore(std::uint64_t megabytes, int physicalPageMode, bool useDefaultBudget);

}  // namespace qst
