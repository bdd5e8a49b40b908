#pragma once

// A millisecond tick count for caches whose entries stay fresh for a span of time. Ticks
// wrap around at 2^32 like any tick counter: an age is the unsigned difference of two
// counts. The owner of a cache gives the clock, so that tests can set it.

#include <cstdint>

namespace qst {

class ITickClock {
public:
    virtual ~ITickClock() = default;
    virtual std::uint32_t Ticks() const = 0;
};

// Milliseconds of the system's monotonic clock.
const ITickClock& SystemTickClock();

}  // namespace qst
