/*
 * Checks the rules that keep lines of paragraphs together, in two stages. While text is being
 * placed, earlier paragraphs are recorded and a line that does not fit is put to decide(), which
 * either names the paragraph to restart from or lets the line move on alone. A restart leaves its
 * instruction in the Keeps object, as a forced move of the whole paragraph or a split after a
 * given line, and the next attempt reads it there. Once the lines are placed, a separate pass
 * marks the lines of paragraphs whose rule was not met.
 */
#include "compose/keeps.h"

#include <gtest/gtest.h>

namespace keeps_test {

using namespace brivane::compose;

namespace {

// A paragraph wholly in column 0 of frame 0 with `lines` lines.
ParaInfo in_column(std::size_t lines, bool at_top = false) {
    ParaInfo p;
    p.lines = p.lines_last = lines;
    p.at_top = at_top;
    return p;
}

ParaInfo heading(bool at_top = false) {
    ParaInfo p = in_column(1, at_top);
    p.keep_with_next = 1;
    return p;
}

// Line `placed` + 1 of paragraph i, which began in column 0, does not fit there.
Misfit misfit(std::size_t i, std::size_t placed, std::size_t remaining, bool at_top = false) {
    Misfit m;
    m.para = i;
    // The lines placed in total and those in the current column are equal only while the paragraph
    // has not crossed a column; a test for a continued paragraph has to change the second itself.
    m.placed = m.here = placed;
    m.remaining = remaining;
    m.at_top = at_top;
    return m;
}

Misfit together(Misfit m, std::uint32_t first, std::uint32_t last, bool all = false) {
    m.keep_together = true;
    m.keep_first = first;
    m.keep_last = last;
    m.keep_all = all;
    return m;
}

}  // namespace

TEST(KeepRules, Decisions) {
    struct Case {
        const char* name;
        std::vector<ParaInfo> before;
        Misfit m;
        std::optional<std::size_t> restart;
        bool forced;
        std::optional<std::size_t> split;  // of the paragraph restarted from
    };
    ParaInfo long_prev = in_column(3);
    long_prev.keep_with_next = 1;
    ParaInfo kept_prev = long_prev;
    kept_prev.keep_together = true;
    kept_prev.keep_all = false;
    kept_prev.keep_first = 1;
    kept_prev.keep_last = 2;
    Misfit continued = together(misfit(0, 8, 1), 2, 2);  // began in column 0, 3 lines in column 1
    continued.column = 1;
    continued.here = 3;
    // A split is the total line count less the lines to keep at the end: 5 placed and 1 remaining
    // with keep_last 2 gives 6 - 2 = 4. With 2 placed it would be 1, fewer than keep_first 2, so
    // the whole paragraph is forced on instead. A paragraph or chain already at the top of its
    // column gets no restart.
    const Case cases[] = {
        {"continued, keep last", {}, continued, 0, false, 7},
        {"first line last in column", {in_column(2)}, together(misfit(1, 1, 1), 2, 2), 1, true, {}},
        {"began at the top", {}, together(misfit(0, 1, 1, true), 2, 2), {}, false, {}},
        {"keep last takes one more", {}, together(misfit(0, 5, 1), 2, 2), 0, false, 4},
        {"keep last, too few stay", {}, together(misfit(0, 2, 1), 2, 2), 0, true, {}},
        {"enough last lines", {}, together(misfit(0, 5, 2), 2, 2), {}, false, {}},
        {"heading chain moves", {heading(), heading(), heading()}, misfit(3, 0, 5), 0, true, {}},
        {"chain at the top stays", {heading(true), heading(), heading()}, misfit(3, 0, 5), {}, false, {}},
        {"last line of prev comes along", {long_prev}, misfit(1, 0, 4), 0, false, 2},
        {"prev keeps its last two", {kept_prev}, misfit(1, 0, 4), 0, false, 1},
        {"keep with next satisfied", {heading()}, misfit(1, 1, 4), {}, false, {}},
        {"all lines, taller than a column", {}, together(misfit(0, 9, 3, true), 2, 2, true), {}, false, {}},
        {"all lines moves", {in_column(2)}, together(misfit(1, 2, 3), 2, 2, true), 1, true, {}},
        {"plain line", {in_column(2)}, misfit(1, 3, 2), {}, false, {}},
    };
    for (const Case& c : cases) {
        Keeps k(10);
        // Earlier paragraphs have to be recorded before the decision, which may go back through
        // several of them: a misfit in paragraph 3 restarts from paragraph 0 when three headings
        // precede it.
        for (std::size_t i = 0; i < c.before.size(); ++i) k.record(i, c.before[i]);
        const auto r = k.decide(c.m);
        EXPECT_EQ(r, c.restart) << c.name;
        if (!r) {
            // A refusal does not count against the restart budget.
            EXPECT_EQ(k.restarts, 0u) << c.name;
            continue;
        }
        EXPECT_EQ(k.restarts, 1u) << c.name;
        EXPECT_EQ(bool(k.forced[*r]), c.forced) << c.name;
        EXPECT_EQ(k.split[*r], c.split) << c.name;
    }
}

TEST(KeepRules, SplitsBudgetAndRestart) {
    Keeps k(2);
    EXPECT_EQ(k.budget, 72u);
    ASSERT_EQ(k.decide(together(misfit(0, 5, 1), 2, 2)), 0u);
    // The split moves the paragraph on after its 4th line, only there.
    EXPECT_FALSE(k.split_reached(0, 3));
    EXPECT_TRUE(k.split_reached(0, 4));
    EXPECT_FALSE(k.split_reached(0, 5));
    // The line after the split moves on without keep rules.
    EXPECT_EQ(k.decide(together(misfit(0, 4, 2), 2, 2)), std::nullopt);
    EXPECT_EQ(k.restarts, 1u);
    // A split is set once.
    EXPECT_EQ(k.decide(together(misfit(0, 5, 1), 2, 2)), 0u);  // now the whole paragraph moves
    EXPECT_TRUE(k.forced[0]);
    EXPECT_EQ(k.decide(together(misfit(0, 5, 1), 2, 2)), std::nullopt);  // already forced

    // Gives a later paragraph both kinds of instruction, to show that restarting from paragraph 0
    // clears them for paragraph 1 but keeps what was decided for paragraph 0 itself.
    k.forced[1] = true;
    k.split[1] = 3;
    k.restart_from(0);
    EXPECT_FALSE(k.forced[1]);
    EXPECT_FALSE(k.split[1]);
    EXPECT_TRUE(k.forced[0]);

    Keeps spent(1);
    // With the budget used up no further restart is granted, even for a first line alone in its
    // column. This bounds the number of attempts.
    spent.restarts = spent.budget;
    EXPECT_EQ(spent.decide(together(misfit(0, 1, 1), 2, 2)), std::nullopt);
}

TEST(KeepRules, Violations) {
    // Lines per (frame, column) for each paragraph, in order.
    struct Case {
        const char* name;
        std::vector<ParaInfo> infos;
        std::vector<std::vector<std::pair<std::size_t, std::size_t>>> lines;  // per paragraph: (column, count)
        std::vector<bool> marked;
    };
    // The line count stays 0 here because the marking pass is given the lines themselves, in the
    // frames.
    ParaInfo all = in_column(0);
    all.keep_together = all.keep_all = true;
    ParaInfo first2 = in_column(0);
    first2.keep_together = true;
    first2.keep_first = 2;
    first2.keep_last = 2;
    // "One first line" is marked because column 0 holds 1 line where keep_first asks for 2; two
    // and two satisfies both ends. A heading needs just one line of the next paragraph beside it,
    // and none when it ends the story.
    const Case cases[] = {
        {"heading last in the story", {in_column(1), heading()}, {{{0, 3}}, {{0, 1}}}, {false, false}},
        {"heading apart", {heading(), in_column(0)}, {{{0, 1}}, {{1, 3}}}, {true, false}},
        {"heading together", {heading(), in_column(0)}, {{{0, 1}}, {{0, 1}, {1, 3}}}, {false, false}},
        {"all lines split", {all}, {{{0, 3}, {1, 2}}}, {true}},
        {"one first line", {first2}, {{{0, 1}, {1, 3}}}, {true}},
        {"two and two", {first2}, {{{0, 2}, {1, 2}}}, {false}},
    };
    for (const Case& c : cases) {
        std::vector<FrameText> frames(1);
        frames[0].columns.resize(2);
        for (std::size_t p = 0; p < c.lines.size(); ++p)
            for (auto [column, count] : c.lines[p])
                for (std::size_t k = 0; k < count; ++k) {
                    Line l;
                    l.raw_para = p;
                    l.column = static_cast<std::uint32_t>(column);
                    frames[0].lines.push_back(l);
                }
        mark_keep_violations(frames, c.infos);
        std::vector<bool> marked(c.infos.size(), false);
        // A paragraph counts as marked if at least one of its lines is. The assignment is written
        // out because an element of vector<bool> is a proxy without |=.
        for (const Line& l : frames[0].lines) marked[l.raw_para] = marked[l.raw_para] || l.keep_violation;
        EXPECT_EQ(marked, c.marked) << c.name;
    }
}

}  // namespace keeps_test
