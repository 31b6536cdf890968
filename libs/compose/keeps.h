#pragma once
// Paragraph keep options (keep with next, keep lines together, keep all lines, keep first and
// last lines) honoured by going back. When a line does not fit its column, `Keeps::decide` says
// whether a paragraph or a chain of paragraphs must start in the next column (forced), or a
// paragraph must break earlier (split), and from which paragraph composition starts again with
// the state it had there. Restarts are bounded (4 × paragraphs + 64 per composition); past the
// budget lines flow on and `mark_keep_violations` reports what the final layout breaks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compose/composed.h"

namespace brivane::compose {

// Where a placed paragraph went and what it asks of the layout.
struct ParaInfo {
    std::size_t frame0 = 0;  // its first line (after its start rule)
    std::size_t column0 = 0;
    std::size_t frame1 = 0;  // the cursor when it ended
    std::size_t column1 = 0;
    std::size_t lines = 0;       // in all
    std::size_t lines_last = 0;  // in its last column
    std::uint32_t keep_first = 0;
    std::uint32_t keep_last = 0;
    std::uint32_t keep_with_next = 0;  // lines of the next paragraph to keep with
    bool at_top = false;  // began at the top of a column
    bool keep_together = false;
    bool keep_all = false;
};

// The line that does not fit, as the keep rules see it.
struct Misfit {
    std::size_t para = 0;    // i
    std::size_t frame = 0;   // the cursor's column
    std::size_t column = 0;
    std::size_t frame0 = 0;  // where paragraph i began
    std::size_t column0 = 0;
    bool at_top = false;       // paragraph i began at the top of its column
    std::size_t placed = 0;    // lines of i placed so far
    std::size_t here = 0;      // of those, in this column
    std::size_t remaining = 0;  // lines of the current break not yet placed, this one included
    std::uint32_t keep_first = 0;  // paragraph i's options
    std::uint32_t keep_last = 0;
    bool keep_together = false;
    bool keep_all = false;
};

struct Keeps {
    std::vector<ParaInfo> infos;  // one per paragraph placed so far
    std::vector<bool> forced;     // per paragraph: start in the next column
    std::vector<std::optional<std::size_t>> split;  // per paragraph: break after this many lines
    std::size_t restarts = 0;
    std::size_t budget = 64;

    // For a story of `paragraphs` paragraphs.
    explicit Keeps(std::size_t paragraphs);

    // Paragraph i starts: its placement record and those after it are dropped.
    void begin(std::size_t i);
    void record(std::size_t i, const ParaInfo& info);

    // Whether paragraph i must break to the next column before placing its line `placed` + 1.
    bool split_reached(std::size_t i, std::size_t placed) const;

    // The paragraph composition must go back to for the misfit, with its forced or split flag set
    // and the restart counted; none when the line flows on to the next column. The caller
    // restores that paragraph's snapshot and calls `restart_from`.
    std::optional<std::size_t> decide(const Misfit& m);
    // Clears the flags of every paragraph after k.
    void restart_from(std::size_t k);

private:
    std::optional<std::size_t> force(std::size_t k, const Misfit& m);
    std::optional<std::size_t> split_at(std::size_t k, std::size_t lines);
    std::size_t chain_head(std::size_t from, const Misfit& m) const;
    bool in_column(std::size_t frame, std::size_t column, const Misfit& m) const {
        return frame == m.frame && column == m.column;
    }
};

// Sets `keep_violation` on every line of a paragraph whose keeps the final layout breaks.
// `infos` holds the keep options of the paragraphs (by paragraph index).
void mark_keep_violations(std::vector<FrameText>& frames, std::span<const ParaInfo> infos);

}  // namespace brivane::compose
