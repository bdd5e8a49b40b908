#pragma once

// The one progress mapping of the clients: an operation narrows the bar to a sub-range
// (low, high) and each step reports its own percent p into it; the bar shows
// low + p * (high - low) / 100, in integer arithmetic with the quotient truncated toward
// zero. Until a sub-range is set it is (0, 0), so every percent shows 0.
//
// The engines map their phases with it, the session maps the transfer drivers' phases with
// it, and a transfer's own two-level percentage (CProgressRange of FileTransfer.h) feeds it.

namespace qst {

class CProgressSubRange {
public:
    CProgressSubRange() = default;
    CProgressSubRange(int low, int high) : m_high(high), m_low(low) {}

    void Set(int low, int high) {
        m_low = low;
        m_high = high;
    }
    // The position of a step's percent, kept as the last position.
    int Map(int percent);

    int Low() const { return m_low; }
    int High() const { return m_high; }
    int Last() const { return m_last; }

private:
    int m_high = 0;
    int m_low = 0;
    int m_last = 0;
};

}  // namespace qst
