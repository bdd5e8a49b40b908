// The pairs every shortest reading of a side against the base agrees on (FixedPairs.h).
//
// Terms. A is the base, B the side; a point (x, y) of the edit graph stands between A[0, x)
// and B[0, y); a pair (x, y) of equal lines is the diagonal edge from point (x, y) to
// (x + 1, y + 1), and a shortest reading is a path from (0, 0) to (n, m) with the most such
// edges. Its level is x + y. A point s is settled when every shortest reading passes through
// it, so that the readings of the whole are exactly the readings of [0, s] joined to those of
// [s, end]: the fixed pairs of the whole are then those of the two parts.
//
// Why a pair is fixed. Every path crosses every level: it stands on a point of level l + 1,
// or it jumps from level l to l + 2 by a pair. So a pair e at level l is on every shortest
// path exactly when no point of level l + 1 and no other pair of level l lies on one.
//
// The search, from a settled point s (at first (0, 0)):
// 1. Quick steps. A line of A whose text occurs nowhere in B from s on is changed in every
//    reading, and likewise a line of B; s moves past it. Two equal lines at s whose text
//    occurs in neither text after them form a fixed pair: a reading without that pair holds
//    no other pair of either line (there is none), so adding it would make a longer one.
// 2. A table. Otherwise the rectangle from s to a point t some pairs of the guide ahead is
//    read. F(p) is the longest path from s to p, exact inside the rectangle. H(p) bounds from
//    above what a path from p gains beyond t: on the rectangle's far edges a path leaves it,
//    and there G(p) <= G(t) + (the lines between p and t whose text occurs beyond t in the
//    other text) and G(p) <= min(n - x, m - y), taken relative to a lower bound of G(t) (the
//    guide's pairs beyond t); inside, H is the usual longest-path recurrence on those values.
//    Every shortest reading has F + H >= F(t) wherever it passes (it is worth G(s) >= F(t) +
//    G(t)), so the points and pairs with F + H >= F(t) hold every shortest reading. A pair
//    that is the only such pair of its level, with no such point on the next level and no such
//    far-edge point at or below the next level (a path could leave the rectangle there and
//    cross the level outside it), is fixed. The pairs found settle their ends; between two
//    of them the rectangle is read again exactly (step 3), since the bounds there were loose.
//    When none is found the table grows (twice the pairs ahead) and is read again.
// 3. Exactly. Between two settled points s and t every shortest reading of the whole runs a
//    shortest path of [s, t], so H is exact with 0 on the far edges (there a path can only go
//    straight on to t), and the level rule of 2 gives every fixed pair of the stretch. One
//    shortest path is traced back through the table for the reading.
// When t reaches the ends of both texts, 2 is exact as well.
//
// Work. A table costs its cells. The search earns a few cells for every line it settles and
// starts with a reserve for hard places; a table larger than what is left (beyond a small
// one, always allowed) or than a fixed size stops the search from the start. It then runs
// again from the end, backwards over both texts reversed, and the rectangle left between the
// two stops is read exactly when it is small enough, else left undecided: no fixed pair, and
// the guide's reading. Only that rectangle is undecided; every pair settled outside it is
// exact.

#include "difftool/engine/FixedPairs.h"

#include <algorithm>
#include <utility>

namespace qst::difftool {
namespace {

using Index = std::int32_t;

constexpr auto at = [](Index i) { return static_cast<std::size_t>(i); };

struct Point {
    Index x = 0;
    Index y = 0;

    bool operator==(const Point&) const = default;
};

// Pairs of the guide that the first table reaches ahead of s; it doubles while a table finds
// no fixed pair, and halves again after one that does.
constexpr Index kFirstPairsAhead = 8;
// A table this small is always read, whatever the work left.
constexpr std::size_t kFreeCells = 1024;

class CWork {
public:
    explicit CWork(const FixedPairsWork& limits) : m_limits(limits), m_left(limits.reserveCells) {}

    bool Fits(std::size_t cells) const { return cells <= m_limits.mostTableCells; }
    bool Allows(std::size_t cells) const {
        return Fits(cells) && (cells <= kFreeCells || cells <= m_left);
    }
    void Spend(std::size_t cells) { m_left -= std::min(m_left, cells); }
    void Earn(Index lines) { m_left += m_limits.cellsPerLine * static_cast<std::size_t>(lines); }

private:
    FixedPairsWork m_limits;
    std::size_t m_left;
};

std::size_t CellsOf(Point s, Point t) {
    return static_cast<std::size_t>(t.x - s.x + 1) * static_cast<std::size_t>(t.y - s.y + 1);
}

// For each line of a, the last line of b with the same key (-1: none), and the other way.
void LastInOther(MergeKeys a, MergeKeys b, std::uint32_t keyBound, std::vector<Index>& lastOfA,
                 std::vector<Index>& lastOfB) {
    std::vector<Index> last(keyBound, -1);
    for (std::size_t j = 0; j < b.size(); ++j) {
        last[b[j]] = static_cast<Index>(j);
    }
    lastOfA.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        lastOfA[i] = last[a[i]];
    }
    for (const std::uint32_t key : b) {
        last[key] = -1;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        last[a[i]] = static_cast<Index>(i);
    }
    lastOfB.resize(b.size());
    for (std::size_t j = 0; j < b.size(); ++j) {
        lastOfB[j] = last[b[j]];
    }
}

// The pairs of a reading, in order.
void PairsOf(const Reading& reading, std::vector<Point>& pairs) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < reading.base.size(); ++i) {
        if (reading.base[i] != 0) {
            continue;
        }
        while (j < reading.side.size() && reading.side[j] != 0) {
            ++j;
        }
        if (j == reading.side.size()) {
            break;
        }
        pairs.push_back({static_cast<Index>(i), static_cast<Index>(j++)});
    }
}

// The longest-path values F of a table, kept as their steps: a row of F grows by 0 or 1 from
// each cell to the next, so a bit per cell and each row's last value hold it all.
class CStepTable {
public:
    void Reset(Index rows, Index cols) {
        m_cols = cols;
        m_words = (at(cols) + 63) / 64;
        m_bits.assign(at(rows) * m_words, 0);
        m_last.resize(at(rows));
    }
    void PutRow(Index row, const Index* values) {
        std::uint64_t* bits = &m_bits[at(row) * m_words];
        for (Index c = 1; c < m_cols; ++c) {
            bits[at(c) >> 6] |= static_cast<std::uint64_t>(values[c] - values[c - 1]) << (c & 63);
        }
        m_last[at(row)] = values[m_cols - 1];
    }
    void GetRow(Index row, Index* values) const {
        Index value = m_last[at(row)];
        for (Index c = m_cols - 1; c >= 0; --c) {
            values[c] = value;
            value -= Step(row, c);
        }
    }
    // F(row, col) - F(row, col - 1); 0 for the first column.
    Index Step(Index row, Index col) const {
        return static_cast<Index>((m_bits[at(row) * m_words + (at(col) >> 6)] >> (col & 63)) & 1);
    }
    Index Last(Index row) const { return m_last[at(row)]; }

private:
    Index m_cols = 0;
    std::size_t m_words = 0;
    std::vector<std::uint64_t> m_bits;
    std::vector<Index> m_last;
};

// The search in one direction over two key arrays; it writes what it settles into the
// arrays given, which start as "changed" and "not fixed".
class CSearch {
public:
    CSearch(MergeKeys a, MergeKeys b, std::uint32_t keyBound, std::vector<Point> guide,
            CWork& work, FixedReading& out)
        : m_a(a),
          m_b(b),
          m_n(static_cast<Index>(a.size())),
          m_m(static_cast<Index>(b.size())),
          m_guide(std::move(guide)),
          m_work(work),
          m_out(out) {
        LastInOther(a, b, keyBound, m_lastOfA, m_lastOfB);
    }

    // Settles from (0, 0) on; returns the point where it stopped, (n, m) when it got through.
    Point Run();

    // Reads the rectangle [s, t] between two settled points exactly: its fixed pairs and a
    // shortest reading. False when the work allowed does not reach.
    bool Settle(Point s, Point t);

private:
    // Reads the table [s, t] (see the file's comment, steps 2 and 3) and gives its fixed
    // pairs, in order.
    void ReadTable(Point s, Point t, bool exact, Index beyondT, std::vector<Point>& fixed);
    // After an exact ReadTable of [s, t]: the fixed pairs and one shortest path.
    void TraceBack(Point s, Point t, const std::vector<Point>& fixed);
    void Fix(Point pair) {
        m_out.partner[at(pair.x)] = pair.y;
        m_out.reading.base[at(pair.x)] = 0;
        m_out.reading.side[at(pair.y)] = 0;
    }

    MergeKeys m_a;
    MergeKeys m_b;
    Index m_n;
    Index m_m;
    std::vector<Index> m_lastOfA;
    std::vector<Index> m_lastOfB;
    std::vector<Point> m_guide;
    std::size_t m_cursor = 0;  // the guide's first pair not before the settled point
    CWork& m_work;
    FixedReading& m_out;
    // The table's F, and per level of it: a point that may be on a shortest path; the pairs
    // that may be, and the row of the last one.
    CStepTable m_f;
    std::vector<std::uint8_t> m_pointAt;
    std::vector<std::uint8_t> m_pairsAt;
    std::vector<Index> m_pairRow;
    std::vector<Index> m_h[2];
};

Point CSearch::Run() {
    Point s;
    Index ahead = kFirstPairsAhead;
    std::vector<Point> fixed;
    for (;;) {
        // Quick steps.
        const Point from = s;
        while (s.x < m_n && s.y < m_m) {
            if (m_a[at(s.x)] == m_b[at(s.y)] && m_lastOfA[at(s.x)] == s.y &&
                m_lastOfB[at(s.y)] == s.x) {
                Fix(s);
                ++s.x;
                ++s.y;
            } else if (m_lastOfA[at(s.x)] < s.y) {
                ++s.x;
            } else if (m_lastOfB[at(s.y)] < s.x) {
                ++s.y;
            } else {
                break;
            }
        }
        m_work.Earn(s.x - from.x + s.y - from.y);
        if (s.x == m_n || s.y == m_m) {
            return {m_n, m_m};  // what is left of either text is changed
        }
        // A table some pairs of the guide ahead.
        while (m_cursor < m_guide.size() &&
               (m_guide[m_cursor].x < s.x || m_guide[m_cursor].y < s.y)) {
            ++m_cursor;
        }
        Point t{m_n, m_m};
        Index beyondT = 0;
        const std::size_t last = m_cursor + static_cast<std::size_t>(ahead) - 1;
        if (last < m_guide.size()) {
            t = {m_guide[last].x + 1, m_guide[last].y + 1};
            beyondT = static_cast<Index>(m_guide.size() - last - 1);
        }
        const std::size_t cells = CellsOf(s, t);
        if (!m_work.Allows(cells)) {
            return s;
        }
        m_work.Spend(cells);
        const bool exact = t == Point{m_n, m_m};
        fixed.clear();
        ReadTable(s, t, exact, beyondT, fixed);
        if (exact) {
            TraceBack(s, t, fixed);
            return t;
        }
        if (fixed.empty()) {
            ahead *= 2;
            continue;
        }
        // Each fixed pair settles its ends; the stretches between are read exactly.
        for (const Point pair : fixed) {
            if (!Settle(s, pair)) {
                return s;
            }
            Fix(pair);
            m_work.Earn(pair.x + 1 - s.x + pair.y + 1 - s.y);
            s = {pair.x + 1, pair.y + 1};
        }
        ahead = std::max(kFirstPairsAhead, ahead / 2);
    }
}

bool CSearch::Settle(Point s, Point t) {
    if (s.x == t.x || s.y == t.y) {
        return true;  // no pair fits: every line between is changed
    }
    const std::size_t cells = CellsOf(s, t);
    if (!m_work.Fits(cells)) {
        return false;
    }
    m_work.Spend(cells);
    std::vector<Point> fixed;
    ReadTable(s, t, true, 0, fixed);
    TraceBack(s, t, fixed);
    return true;
}

void CSearch::ReadTable(Point s, Point t, bool exact, Index beyondT, std::vector<Point>& fixed) {
    const Index rows = t.x - s.x + 1;
    const Index cols = t.y - s.y + 1;
    m_f.Reset(rows, cols);
    // F, row by row.
    m_h[0].assign(at(cols), 0);
    m_h[1].resize(at(cols));
    Index* up = m_h[0].data();
    Index* row = m_h[1].data();
    m_f.PutRow(0, up);
    for (Index x = s.x + 1; x <= t.x; ++x) {
        row[0] = 0;
        const std::uint32_t key = m_a[at(x - 1)];
        const std::uint32_t* side = m_b.data() + s.y;
        for (Index c = 1; c < cols; ++c) {
            Index value = std::max(up[c], row[c - 1]);
            if (side[c - 1] == key) {
                value = std::max(value, up[c - 1] + 1);
            }
            row[c] = value;
        }
        m_f.PutRow(x - s.x, row);
        std::swap(up, row);
    }
    const Index target = m_f.Last(rows - 1);
    const auto levels = at(rows + cols - 1);
    m_pointAt.assign(levels, 0);
    m_pairsAt.assign(levels, 0);
    m_pairRow.resize(levels);
    Index lowestFarPoint = static_cast<Index>(levels);
    // What a path from (x, y) may gain beyond t at most, from the counts of the texts left.
    const auto cap = [&](Index x, Index y) { return std::min(m_n - x, m_m - y) - beyondT; };
    const auto farPoint = [&](Index level, Index f, Index h) {
        if (f + h >= target) {
            m_pointAt[at(level)] = 1;
            lowestFarPoint = std::min(lowestFarPoint, level);
        }
    };
    // H, from the far row back, two rows at a time; F of the row is stepped down along it.
    Index* next = m_h[0].data();
    row = m_h[1].data();
    Index occurs = 0;  // lines of B between y and t.y whose text occurs in A beyond t
    Index f = target;
    for (Index c = cols - 1; c >= 0; --c) {
        const Index y = s.y + c;
        row[c] = exact ? 0 : std::min(occurs, cap(t.x, y));
        farPoint(rows - 1 + c, f, row[c]);
        f -= m_f.Step(rows - 1, c);
        if (c > 0 && m_lastOfB[at(y - 1)] >= t.x) {
            ++occurs;
        }
    }
    occurs = 0;  // lines of A between x and t.x whose text occurs in B beyond t
    for (Index x = t.x - 1; x >= s.x; --x) {
        std::swap(next, row);
        const Index r = x - s.x;
        if (m_lastOfA[at(x)] >= t.y) {
            ++occurs;
        }
        f = m_f.Last(r);
        row[cols - 1] = exact ? 0 : std::min(occurs, cap(x, t.y));
        farPoint(r + cols - 1, f, row[cols - 1]);
        f -= m_f.Step(r, cols - 1);
        const std::uint32_t key = m_a[at(x)];
        const std::uint32_t* side = m_b.data() + s.y;
        for (Index c = cols - 2; c >= 0; --c) {
            Index value = std::max(next[c], row[c + 1]);
            const bool pair = side[c] == key;
            if (pair) {
                value = std::max(value, next[c + 1] + 1);
            }
            if (!exact) {
                value = std::min(value, cap(x, s.y + c));
            }
            row[c] = value;
            if (f + value >= target) {
                m_pointAt[at(r + c)] = 1;
                if (pair && f + 1 + next[c + 1] >= target) {
                    if (m_pairsAt[at(r + c)] < 2) {
                        ++m_pairsAt[at(r + c)];
                    }
                    m_pairRow[at(r + c)] = x;
                }
            }
            f -= m_f.Step(r, c);
        }
    }
    for (Index level = 0; level + 2 <= lowestFarPoint; ++level) {
        if (m_pairsAt[at(level)] == 1 && m_pointAt[at(level + 1)] == 0) {
            const Index x = m_pairRow[at(level)];
            fixed.push_back({x, s.y + level - (x - s.x)});
        }
    }
}

void CSearch::TraceBack(Point s, Point t, const std::vector<Point>& fixed) {
    for (const Point pair : fixed) {
        m_out.partner[at(pair.x)] = pair.y;
    }
    const Index cols = t.y - s.y + 1;
    // F of the row the path stands on and of the row above it.
    m_h[0].resize(at(cols));
    m_h[1].resize(at(cols));
    Index* here = m_h[0].data();
    Index* above = m_h[1].data();
    Index x = t.x;
    Index y = t.y;
    m_f.GetRow(x - s.x, here);
    if (x > s.x) {
        m_f.GetRow(x - 1 - s.x, above);
    }
    while (x > s.x && y > s.y) {
        const Index c = y - s.y;
        const bool up = above[c] == here[c];
        if (m_a[at(x - 1)] == m_b[at(y - 1)] && above[c - 1] + 1 == here[c]) {
            --y;
            m_out.reading.base[at(x - 1)] = 0;
            m_out.reading.side[at(y)] = 0;
        } else if (!up) {
            --y;
            continue;
        }
        --x;
        std::swap(here, above);
        if (x > s.x) {
            m_f.GetRow(x - 1 - s.x, above);
        }
    }
}

template <typename T>
std::vector<T> Reversed(std::span<const T> items) {
    return std::vector<T>(items.rbegin(), items.rend());
}

}  // namespace

FixedReading FindFixedPairs(MergeKeys base, MergeKeys side, std::uint32_t keyBound,
                            const Reading& guide, const FixedPairsWork& limits) {
    const auto n = static_cast<Index>(base.size());
    const auto m = static_cast<Index>(side.size());
    FixedReading out;
    out.partner.assign(base.size(), -1);
    out.reading.base.assign(base.size(), 1);
    out.reading.side.assign(side.size(), 1);
    std::vector<Point> pairs;
    PairsOf(guide, pairs);
    CWork work(limits);
    CSearch forward(base, side, keyBound, pairs, work, out);
    const Point stop = forward.Run();
    if (stop == Point{n, m}) {
        return out;
    }
    // The rest from its end: both texts reversed, from the stop on.
    const MergeKeys restA = base.subspan(at(stop.x));
    const MergeKeys restB = side.subspan(at(stop.y));
    const std::vector<std::uint32_t> reversedA = Reversed(restA);
    const std::vector<std::uint32_t> reversedB = Reversed(restB);
    std::vector<Point> reversedPairs;
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
        if (pair->x >= stop.x && pair->y >= stop.y) {
            reversedPairs.push_back({n - 1 - pair->x, m - 1 - pair->y});
        }
    }
    FixedReading back;
    back.partner.assign(restA.size(), -1);
    back.reading.base.assign(restA.size(), 1);
    back.reading.side.assign(restB.size(), 1);
    Point backStop;
    {
        CSearch backward(reversedA, reversedB, keyBound, std::move(reversedPairs), work, back);
        backStop = backward.Run();
    }
    for (Index i = 0; i < backStop.x; ++i) {
        const Index partner = back.partner[at(i)];
        out.partner[at(n - 1 - i)] = partner < 0 ? -1 : m - 1 - partner;
        out.reading.base[at(n - 1 - i)] = back.reading.base[at(i)];
    }
    for (Index j = 0; j < backStop.y; ++j) {
        out.reading.side[at(m - 1 - j)] = back.reading.side[at(j)];
    }
    // Between the two stops: exactly when the work allows, else the guide's reading.
    const Point middle{n - backStop.x, m - backStop.y};
    if (work.Allows(CellsOf(stop, middle)) && forward.Settle(stop, middle)) {
        return out;
    }
    out.undecided = true;
    for (const Point pair : pairs) {
        if (pair.x >= stop.x && pair.x < middle.x && pair.y >= stop.y && pair.y < middle.y) {
            out.reading.base[at(pair.x)] = 0;
            out.reading.side[at(pair.y)] = 0;
        }
    }
    return out;
}

}  // namespace qst::difftool
