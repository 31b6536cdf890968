/*
 * Decides what must move when a line does not fit its column, from the records of paragraphs
 * already placed and the misfit of the one in progress. `decide` tries the tie to the paragraph
 * before, then the paragraph's own line rules. It answers with a split where enough lines can stay
 * behind, otherwise with a forced start for the head of a chain. The caller goes back to the
 * returned paragraph, whose flag survives `restart_from` and shapes the next pass. The marking
 * pass judges the finished lines without looking at those flags.
 */
#include "compose/keeps.h"

#include <algorithm>

namespace brivane::compose {

Keeps::Keeps(std::size_t paragraphs)
    : forced(paragraphs, false), split(paragraphs), budget(4 * paragraphs + 64) {}

void Keeps::begin(std::size_t i) {
    if (infos.size() > i) infos.resize(i);
}

// Leaves `infos` exactly i + 1 long with this record last; skipped indices get default records,
// whose keep_with_next of 0 ends a chain walk.
void Keeps::record(std::size_t i, const ParaInfo& info) {
    if (infos.size() > i) infos.resize(i);
    infos.resize(i, ParaInfo{});
    infos.push_back(info);
}

bool Keeps::split_reached(std::size_t i, std::size_t placed) const {
    return i < split.size() && split[i] && placed == *split[i];
}

// Paragraph k keeps its own flags, which are the reason for the restart; later ones were set for a
// layout that is about to change.
void Keeps::restart_from(std::size_t k) {
    for (std::size_t j = k + 1; j < forced.size(); ++j) {
        forced[j] = false;
        split[j].reset();
    }
}

// Refusing a paragraph that is already forced stops the same move from being requested again. For
// k other than m.para, infos[k] must exist, which `decide` checks first.
std::optional<std::size_t> Keeps::force(std::size_t k, const Misfit& m) {
    if (k >= forced.size() || forced[k]) return std::nullopt;
    // A paragraph already at the top of this column gains nothing by moving.
    const bool here = k == m.para ? in_column(m.frame0, m.column0, m) : in_column(infos[k].frame0, infos[k].column0, m);
    const bool at_top = k == m.para ? m.at_top : infos[k].at_top;
    if (here && at_top) return std::nullopt;
    forced[k] = true;
    ++restarts;
    return k;
}

std::optional<std::size_t> Keeps::split_at(std::size_t k, std::size_t lines) {
    split[k] = lines;
    ++restarts;
    return k;
}

// Takes the start of the paragraph in progress from m and that of earlier ones from `infos`. If 3,
// 4 and 5 share this column and 3 and 4 keep with the next but 2 does not, a walk from 5 ends at
// 3.
std::size_t Keeps::chain_head(std::size_t from, const Misfit& m) const {
    std::size_t head = from;
    while (head > 0) {
        const bool began_here =
            head == m.para ? in_column(m.frame0, m.column0, m) : in_column(infos[head].frame0, infos[head].column0, m);
        if (!began_here) break;  // a paragraph from an earlier column ends the chain
        const ParaInfo& q = infos[head - 1];
        if (q.keep_with_next == 0 || !in_column(q.frame1, q.column1, m)) break;
        --head;
    }
    return head;
}

std::optional<std::size_t> Keeps::decide(const Misfit& m) {
    if (restarts >= budget || m.para >= forced.size() || infos.size() < m.para) return std::nullopt;
    const std::size_t i = m.para;
    // A paragraph that reached its split breaks there, whatever its keeps say.
    if (m.here > 0 && split_reached(i, m.placed)) return std::nullopt;
    const bool began_here = in_column(m.frame0, m.column0, m);

    // 1. The paragraph before keeps with this one.
    if (i > 0 && began_here) {
        const std::size_t p = i - 1;
        const ParaInfo& prev = infos[p];
        // The demand is capped by the paragraph's length: with keep_with_next 3 and a two-line
        // paragraph, one placed line is too few but two are enough.
        const std::size_t total = m.placed + m.remaining;
        if (prev.keep_with_next > 0 && in_column(prev.frame1, prev.column1, m) &&
            m.placed < std::min<std::size_t>(prev.keep_with_next, total)) {
            const std::size_t head = chain_head(p, m);
            // Splitting p suits a chain of one; with a longer chain the head has to move. Two
            // lines in the last column let one stay behind.
            if (head == p && prev.lines_last >= 2 && !split[p]) {
                // Take the last lines of p along instead of moving all of it.
                if (!prev.keep_together) return split_at(p, prev.lines - 1);
                if (!prev.keep_all) {
                    const std::size_t kl = std::max<std::size_t>(prev.keep_last, 1);
                    const std::size_t kf =
                        in_column(prev.frame0, prev.column0, m) ? std::max<std::size_t>(prev.keep_first, 1) : 1;
                    if (prev.lines_last >= kl + kf) return split_at(p, prev.lines - kl);
                }
            }
            // When `force` refuses, the paragraph's own rules below still apply.
            if (auto k = force(head, m)) return k;
        }
    }

    // 2. This paragraph keeps its lines together.
    if (m.keep_together && m.here > 0) {
        if (m.keep_all) {
            // Lines already stand in an earlier column, so moving the start from this one cannot
            // reunite them.
            if (!began_here) return std::nullopt;
            return force(chain_head(i, m), m);
        }
        const std::size_t kf = std::max<std::size_t>(m.keep_first, 1);
        const std::size_t kl = std::max<std::size_t>(m.keep_last, 1);
        if (!began_here) {
            if (m.remaining < kl) {
                const std::size_t bn = kl - m.remaining;
                if (bn < m.here && !split[i]) return split_at(i, m.placed - bn);
            }
            return std::nullopt;
        }
        if (m.here < kf) return force(chain_head(i, m), m);
        if (m.remaining >= kl) return std::nullopt;
        const std::size_t bn = kl - m.remaining;
        // The split must still leave keep_first lines here; otherwise the whole paragraph moves,
        // with any chain before it.
        if (m.here >= bn + kf && !split[i]) return split_at(i, m.placed - bn);
        return force(chain_head(i, m), m);
    }

    // 3. The line moves to the next column.
    return std::nullopt;
}

void mark_keep_violations(std::vector<FrameText>& frames, std::span<const ParaInfo> infos) {
    // Without keep options nothing can be broken: the lines are not walked.
    if (std::ranges::none_of(infos, [](const ParaInfo& i) { return i.keep_together || i.keep_with_next > 0; }))
        return;
    // A run of a paragraph's lines in one column; two or more runs mean that the paragraph is
    // broken across columns.
    struct Segment {
        std::size_t frame, column, lines;
    };
    std::vector<std::vector<Segment>> segs(infos.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const FrameLines& lines = frames[f].lines;
        for (const Line& l : lines) {
            const std::size_t para = lines.para_of(l);
            if (para >= segs.size()) continue;
            auto& s = segs[para];
            if (!s.empty() && s.back().frame == f && s.back().column == l.column) ++s.back().lines;
            else s.push_back({f, l.column, 1});
        }
    }
    std::vector<bool> broken(infos.size(), false);
    for (std::size_t p = 0; p < infos.size(); ++p) {
        const ParaInfo& info = infos[p];
        const auto& s = segs[p];
        if (info.keep_together && s.size() >= 2 &&
            (info.keep_all || s.front().lines < std::max<std::size_t>(info.keep_first, 1) ||
             s.back().lines < std::max<std::size_t>(info.keep_last, 1)))
            broken[p] = true;
        if (info.keep_with_next > 0 && !s.empty() && p + 1 < segs.size() && !segs[p + 1].empty()) {
            const Segment& last = s.back();
            const auto& next = segs[p + 1];
            const bool apart = next.front().frame != last.frame || next.front().column != last.column;
            // A next paragraph that is complete in one run satisfies the keep even when it has
            // fewer lines than asked for.
            if (apart || (next.front().lines < info.keep_with_next && next.size() > 1)) broken[p] = true;
        }
    }
    // Only frames holding a broken paragraph's lines are written (their lines may be shared).
    for (FrameText& ft : frames) {
        const auto is_broken = [&](std::size_t para) { return para < broken.size() && broken[para]; };
        if (std::ranges::none_of(ft.lines, [&](const Line& l) { return is_broken(ft.lines.para_of(l)); })) continue;
        for (Line& l : ft.lines.edit())
            if (is_broken(l.raw_para)) l.keep_violation = true;  // moves applied: read as composed
    }
}

}  // namespace brivane::compose
