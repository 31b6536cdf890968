#include "compose/story.h"

#include <cmath>
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "compose/hyphen/points.h"
#include "compose/pool.h"
#include "compose/shape.h"
#include "json/utf8.h"
#include "docs.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "fonts/fontdb.h"

namespace story_test {

using namespace brivane;
using namespace brivane::compose;
using namespace compose_test;

namespace {

// A story in one frame per rectangle (threaded, on successive pages), all text 10 pt.
struct Fixture {
    doc::Document d = pages_doc(4);
    doc::StoryId story;

    Fixture(const std::string& text, std::vector<geom::Rect> rects) {
        std::optional<doc::ItemId> prev;
        for (std::size_t k = 0; k < rects.size(); ++k) prev = add_frame(d, k, rects[k], k == 0 ? text : "", prev);
        story = story_of(d, *d.story(d.stories.begin()->first)->frames.begin());
        for (auto& style : doc::make_mut(d.styles).paragraph) style.chars.size = 10.0;
    }
    doc::ParaAttrs& para_style() {
        auto& styles = doc::make_mut(d.styles).paragraph;
        return styles.back().para;
    }
    doc::Story& text() { return *d.story_mut(story); }
    ComposedStory compose(const ComposeOptions& o = {}) const { return compose_story(d, story, o); }
};

std::size_t line_count(const ComposedStory& c) {
    std::size_t n = 0;
    for (const FrameText& f : c.frames) n += f.lines.size();
    return n;
}

}  // namespace

TEST(ComposeStory, MissingStoryAndNoFrames) {
    Fixture f("hello", {{36, 36, 300, 300}});
    const ComposedStory none = f.d.stories.empty() ? ComposedStory{} : compose_story(f.d, doc::StoryId{999999});
    EXPECT_EQ(none.story, doc::StoryId{999999});
    EXPECT_TRUE(none.frames.empty());
    EXPECT_TRUE(none.styles.empty());
    EXPECT_FALSE(none.overset);
    EXPECT_EQ(none.rev, 0u);
    EXPECT_EQ(none.len, 0u);

    const doc::Story& s = *f.d.story(f.story);
    const ComposedStory empty = compose_with_db(f.d, s, {}, {}, fonts::FontDb::global());
    EXPECT_EQ(empty.overset, 0u);
    EXPECT_TRUE(empty.frames.empty());
    EXPECT_EQ(empty.len, 5u);
}

// Indents that leave a line no room in the frame: the paragraph goes on in the next frame, or
// is overset where it starts, never set outside the frame.
TEST(ComposeStory, IndentsWiderThanTheFrameOverset) {
    const struct {
        const char* label;
        double left, right, first;
        bool overset;
    } cases[] = {
        {"left indent past the frame", 1e6, 0, 0, true},
        {"right indent past the frame", 0, 150, 0, true},
        {"first-line indent eats the rest", 40, 0, 70, true},
        {"left and first line leave room", 40, -20, 20, false},
    };
    for (const auto& c : cases) {
        Fixture f("first\nsecond paragraph", {{36, 36, 136, 300}});
        doc::ParaAttrs& a = f.text().paras.mut(1).para.mut();
        a.leftIndent = c.left;
        a.rightIndent = c.right;
        a.firstLineIndent = c.first;
        const ComposedStory one = f.compose();
        ASSERT_EQ(one.frames.size(), 1u) << c.label;
        const FrameLines& lines = one.frames[0].lines;
        if (!c.overset) {
            EXPECT_FALSE(one.overset) << c.label;
            continue;
        }
        EXPECT_EQ(one.overset, 6u) << c.label;  // the second paragraph's start
        ASSERT_EQ(lines.size(), 1u) << c.label;
        EXPECT_EQ(lines.end_byte(lines.back()), 5u) << c.label;
    }
    // With a wider frame threaded after it, the paragraph goes on there.
    Fixture f("first\nsecond", {{36, 36, 136, 300}, {36, 36, 536, 300}});
    f.text().paras.mut(1).para.mut().leftIndent = 200;
    const ComposedStory two = f.compose();
    EXPECT_FALSE(two.overset);
    ASSERT_EQ(two.frames.size(), 2u);
    ASSERT_EQ(two.frames[1].lines.size(), 1u);
    EXPECT_GE(two.frames[1].lines.front().glyphs.front().x, 200.0);
}

TEST(ComposeStory, LinesRangesAndOverset) {
    Fixture f("one two three four five six seven eight nine ten\nsecond paragraph", {{36, 36, 136, 76}, {36, 36, 136, 500}});
    const ComposedStory c = f.compose();
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_FALSE(c.overset);
    ASSERT_FALSE(c.frames[0].lines.empty());
    ASSERT_FALSE(c.frames[1].lines.empty());
    // Lines follow each other in text order across frames, each paragraph's first line at its start.
    std::size_t expect = 0;
    std::size_t para = 0;
    for (const FrameText& ft : c.frames) {
        const FrameLines& lines = ft.lines;
        EXPECT_EQ(ft.start, lines.first_byte(lines.front()));
        EXPECT_EQ(ft.end, lines.end_byte(lines.back()));
        for (const Line& l : lines) {
            if (lines.para_of(l) != para) {
                expect += 1;  // the paragraph separator
                para = lines.para_of(l);
            }
            EXPECT_EQ(lines.first_byte(l), expect);
            EXPECT_LE(lines.first_byte(l), lines.end_byte(l));
            EXPECT_LE(l.baseline + l.descent, 76 + FIT_TOLERANCE + (&ft == &c.frames[1] ? 500 : 0));
            expect = lines.end_byte(l);
            for (const PlacedGlyph& g : l.glyphs) EXPECT_GE(lines.byte_pos(l, g), lines.first_byte(l));
        }
    }
    EXPECT_EQ(expect, f.text().text.size());
    EXPECT_TRUE(c.frames[0].lines.front().para_first);
    EXPECT_TRUE(c.frames[1].lines.back().para_last);
    EXPECT_GT(c.frames[0].depth, 0);

    // Without the second frame: overset at the next paragraph's start, or inside a paragraph at the
    // first line that found no room.
    Fixture small("one two three four five six seven eight nine ten\nsecond paragraph", {{36, 36, 136, 76}});
    const ComposedStory o = small.compose();
    EXPECT_EQ(o.overset, 49u);
    Fixture two_lines("one two three four five six seven eight nine ten\nsecond paragraph", {{36, 36, 136, 64}});
    const ComposedStory cut = two_lines.compose();
    ASSERT_EQ(cut.frames[0].lines.size(), 2u);
    EXPECT_EQ(cut.overset, cut.frames[0].lines.end_byte(cut.frames[0].lines.back()));
}

TEST(ComposeStory, LineTallerThanAnyColumnIsOverset) {
    Fixture f("text", {{36, 36, 136, 40}, {36, 36, 136, 40}});
    const ComposedStory c = f.compose();
    EXPECT_EQ(c.overset, 0u);
    EXPECT_EQ(line_count(c), 0u);
    EXPECT_EQ(c.frames[1].start, 0u);
}

TEST(ComposeStory, ListLabelsAndNoteLabel) {
    struct Case {
        const char* what;
        std::vector<doc::ListType> types;
        std::vector<std::optional<std::uint32_t>> start_at;
        std::vector<std::string> labels;  // the text of each paragraph's leading label glyphs
    };
    const Case cases[] = {
        {"numbers count on", {doc::ListType::Numbers, doc::ListType::Numbers}, {{}, {}}, {"1.", "2."}},
        {"bullets keep the count",
         {doc::ListType::Numbers, doc::ListType::Bullets, doc::ListType::Numbers},
         {{}, {}, {}},
         {"1.", "\u2022", "2."}},
        {"none restarts", {doc::ListType::Numbers, doc::ListType::None, doc::ListType::Numbers}, {{}, {}, {}}, {"1.", "", "1."}},
        {"startAt 0 is 1", {doc::ListType::Numbers}, {0u}, {"1."}},
    };
    for (const Case& c : cases) {
        std::string text;
        for (std::size_t k = 0; k < c.types.size(); ++k) text += (k ? "\nitem" : "item");
        Fixture f(text, {{36, 36, 300, 700}});
        doc::Story& s = f.text();
        for (std::size_t k = 0; k < c.types.size(); ++k) {
            s.paras.mut(k).para.mut().listType = c.types[k];
            s.paras.mut(k).para.mut().listSeparator = std::string(" ");
            if (c.start_at[k]) s.paras.mut(k).para.mut().startAt = *c.start_at[k];
        }
        const ComposedStory out = f.compose();
        ASSERT_EQ(out.frames[0].lines.size(), c.types.size()) << c.what;
        for (std::size_t k = 0; k < c.types.size(); ++k) {
            const Line& l = out.frames[0].lines[k];
            std::size_t label = 0;
            for (const PlacedGlyph& g : l.glyphs) {
                if (g.byte_len != 0) break;
                EXPECT_EQ(out.frames[0].lines.byte_pos(l, g), out.frames[0].lines.first_byte(l)) << c.what;
                ++label;
            }
            // Each label is its text plus one separator space, all without bytes.
            const std::size_t want = c.labels[k].empty() ? 0 : brivane::json::utf8::decode(c.labels[k]).size() + 1;
            EXPECT_EQ(label, want) << c.what << " paragraph " << k;
        }
    }
}

TEST(ComposeStory, ParagraphStartRules) {
    struct Case {
        const char* what;
        doc::StartParagraph start;
        double space_before;
        bool first_in_frame;  // the paragraph is the story's first
        std::size_t frame;     // where the second paragraph's first line lands
        double gap;            // its baseline minus the line before's, in the same frame
    };
    const Case cases[] = {
        {"anywhere adds space before", doc::StartParagraph::Anywhere, 6, false, 0, 18},
        {"next frame", doc::StartParagraph::NextFrame, 6, false, 1, 0},
        {"next odd page is the next frame", doc::StartParagraph::NextOddPage, 6, false, 1, 0},
        {"next frame at the top of an empty frame stays", doc::StartParagraph::NextFrame, 6, true, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f(c.first_in_frame ? "b" : "a\nb", {{36, 36, 300, 300}, {36, 36, 300, 300}});
        doc::Story& s = f.text();
        auto& last = s.paras.mut(s.paras.size() - 1).para.mut();
        last.startParagraph = c.start;
        last.spaceBefore = c.space_before;
        const ComposedStory out = f.compose();
        const std::size_t para = s.paras.size() - 1;
        std::size_t frame = 0;
        const Line* line = nullptr;
        for (std::size_t k = 0; k < out.frames.size() && !line; ++k)
            for (const Line& l : out.frames[k].lines)
                if (out.frames[k].lines.para_of(l) == para) {
                    line = &l;
                    frame = k;
                    break;
                }
        ASSERT_TRUE(line) << c.what;
        EXPECT_EQ(frame, c.frame) << c.what;
        // At the top of a column the space before is dropped: the line sits where the first did.
        const double gap = line->baseline - out.frames[0].lines.front().baseline;
        EXPECT_NEAR(gap, c.gap, 1e-9) << c.what;
    }
}

TEST(ComposeStory, ForcedBreaksAndVerticalJustification) {
    Fixture f("a\xEE\x80\x83" "b", {{36, 36, 300, 300}, {36, 36, 300, 300}});  // a, frame break, b
    doc::make_mut(f.d.spreads.mut(1));
    item_mut(f.d, f.text().frames[1]).content.text()->options.verticalJustification = doc::VerticalJustification::Bottom;
    const ComposedStory out = f.compose();
    ASSERT_EQ(out.frames[0].lines.size(), 1u);
    ASSERT_EQ(out.frames[1].lines.size(), 1u);
    const Line& moved = out.frames[1].lines.front();
    EXPECT_NEAR(moved.baseline + moved.descent, 300, 1e-9);
    EXPECT_LT(out.frames[1].depth, 20);  // measured before the move
}

// Shading made from a column's lines ends up where vertical justification moves them.
TEST(ComposeStory, DecorationsFollowVerticalJustification) {
    Fixture f("shaded", {{36, 36, 300, 300}});
    f.text().paras.mut(0).para.mut().shadingOn = true;
    item_mut(f.d, f.text().frames[0]).content.text()->options.verticalJustification = doc::VerticalJustification::Center;
    const ComposedStory out = f.compose();
    ASSERT_EQ(out.frames[0].lines.size(), 1u);
    ASSERT_EQ(out.frames[0].decos.size(), 1u);
    const Line& l = out.frames[0].lines[0];
    EXPECT_NEAR(out.frames[0].decos[0].y0, l.baseline - l.ascent, 1e-9);
    EXPECT_NEAR(out.frames[0].decos[0].y1, l.baseline + l.descent, 1e-9);
    EXPECT_GT(l.baseline, 100);
}

// Many paragraphs of generated words, some of them lists, in columns: preparing on the pool gives
// the composition preparing inline gives, also when the pool's threads meet every word afresh
// (shaping and hyphenation caches emptied) and fill the caches at once.
TEST(ComposeStory, PooledPreparationEqualsInline) {
    std::mt19937 rng(7);
    const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dogs", "hyphenation",
                           "composition", "of", "a", "story", "into", "columns", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"};
    std::string text;
    for (int p = 0; p < 300; ++p) {
        if (p) text += '\n';
        const int n = 3 + int(rng() % 40);
        for (int w = 0; w < n; ++w) text += std::string(w ? " " : "") + words[rng() % std::size(words)];
    }
    std::vector<geom::Rect> rects(4, geom::Rect{36, 36, 576, 756});
    Fixture f(text, rects);
    for (std::size_t k = 0; k < f.text().frames.size(); ++k) {
        auto& o = item_mut(f.d, f.text().frames[k]).content.text()->options;
        o.columns = 3;
    }
    doc::Story& s = f.text();
    for (std::size_t k = 0; k < s.paras.size(); k += 7) s.paras.mut(k).para.mut().listType = doc::ListType::Numbers;
    for (std::size_t k = 3; k < s.paras.size(); k += 11) s.paras.mut(k).para.mut().align = doc::Align::LeftJustified;
    const auto frames = frame_specs(f.d, f.story);
    WorkerPool pool(3);
    const ComposedStory inline_ = compose_with_db(f.d, s, frames, {}, fonts::FontDb::global(), nullptr);
    clear_hyphenation_memo();
    shape::WORD_CACHE.clear();
    const ComposedStory pooled = compose_with_db(f.d, s, frames, {}, fonts::FontDb::global(), &pool);
    EXPECT_GT(line_count(inline_), 300u);
    EXPECT_EQ(inline_.overset, pooled.overset);
    EXPECT_EQ(inline_.styles, pooled.styles);
    ASSERT_EQ(inline_.frames.size(), pooled.frames.size());
    for (std::size_t k = 0; k < inline_.frames.size(); ++k) {
        EXPECT_EQ(inline_.frames[k].lines, pooled.frames[k].lines) << "frame " << k;
        EXPECT_EQ(inline_.frames[k].start, pooled.frames[k].start);
        EXPECT_EQ(inline_.frames[k].end, pooled.frames[k].end);
    }
}

// Paragraphs are broken on the pool for the measure most frames have and their lines finished
// for the span most of those have; wherever a paragraph lands it comes out as composed inline: in
// a frame of another measure (broken again from the line that lands there), in a frame of the
// same measure elsewhere on the page (finished again), on a left page of a facing spread.
TEST(ComposeStory, LinesMadeAheadEqualInlineWhereverTheyLand) {
    struct Case {
        const char* what;
        bool facing;
        std::vector<geom::Rect> rects;
        std::size_t continued;  // a frame whose first line goes on with the frame before's paragraph
    };
    const geom::Rect wide{36, 36, 336, 300};
    const Case cases[] = {
        {"one measure and span", false, {wide, wide, wide, wide}, 2},
        {"a narrower frame mid-flow", false, {wide, {36, 36, 236, 300}, wide, wide}, 1},
        {"the same measure further right", false, {wide, wide, {86, 36, 386, 300}, wide}, 2},
        {"a narrower first frame", false, {{36, 36, 200, 200}, wide, wide, wide}, 1},
        {"facing pages, each frame on its page's margins", true, {{}, {}, {}, {}}, 2},
    };
    std::mt19937 rng(11);
    const char* words[] = {"the",       "quick",   "brown", "fox",  "jumps",   "over",    "lazy",
                           "dogs",      "hyphenation", "composition", "of", "a", "story", "into", "columns"};
    std::string text;
    for (int p = 0; p < 90; ++p) {
        if (p) text += '\n';
        const int n = 20 + int(rng() % 80);
        for (int w = 0; w < n; ++w) text += std::string(w ? " " : "") + words[rng() % std::size(words)];
    }
    const doc::Align aligns[] = {doc::Align::LeftJustified, doc::Align::TowardsSpine, doc::Align::Center,
                                 doc::Align::Right, doc::Align::FullyJustified};
    for (const Case& c : cases) {
        doc::Document d = pages_doc(4, c.facing);
        std::vector<std::pair<std::size_t, geom::Rect>> pages;  // spread, margins
        for (std::size_t sp = 0; sp < d.spreads.size(); ++sp)
            for (const doc::Page& page : d.spreads[sp]->pages) pages.emplace_back(sp, page.margin_rect());
        ASSERT_EQ(pages.size(), c.rects.size()) << c.what;
        std::optional<doc::ItemId> prev;
        for (std::size_t k = 0; k < c.rects.size(); ++k) {
            const geom::Rect r = c.rects[k].width() > 0 ? c.rects[k] : pages[k].second;
            auto made = d.add_text_frame(doc::SpreadRef::doc(pages[k].first), r, d.layers.front().id,
                                         k == 0 ? text : "", {});
            ASSERT_TRUE(made) << c.what;
            if (prev) {
                ASSERT_TRUE(d.thread(*prev, made->first)) << c.what;
            }
            prev = made->first;
        }
        const doc::StoryId story = story_of(d, *prev);
        for (auto& style : doc::make_mut(d.styles).paragraph) style.chars.size = 10.0;
        doc::Story& s = *d.story_mut(story);
        for (std::size_t k = 0; k < s.paras.size(); ++k) s.paras.mut(k).para.mut().align = aligns[k % std::size(aligns)];
        const auto frames = frame_specs(d, story);
        WorkerPool pool(3);
        const ComposedStory inline_ = compose_with_db(d, s, frames, {}, fonts::FontDb::global(), nullptr);
        const ComposedStory pooled = compose_with_db(d, s, frames, {}, fonts::FontDb::global(), &pool);
        EXPECT_EQ(inline_.overset, pooled.overset) << c.what;
        EXPECT_EQ(inline_.styles, pooled.styles) << c.what;
        ASSERT_EQ(inline_.frames.size(), pooled.frames.size()) << c.what;
        for (std::size_t k = 0; k < inline_.frames.size(); ++k) {
            ASSERT_FALSE(inline_.frames[k].lines.empty()) << c.what << " frame " << k;
            EXPECT_EQ(inline_.frames[k].lines, pooled.frames[k].lines) << c.what << " frame " << k;
        }
        // The paragraph that goes on into the frame is one the pool made for another place.
        EXPECT_FALSE(inline_.frames[c.continued].lines.front().para_first) << c.what;
    }
}

// Sizes and widths that leave no room never make composition loop: the text ends overset.
TEST(ComposeStory, BoundsOnDegenerateInput) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> set;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"huge type", [](Fixture& f) { for (auto& s : doc::make_mut(f.d.styles).paragraph) s.chars.size = 1e6; }},
        {"indents wider than the column",
         [](Fixture& f) { f.text().paras.mut(0).para.mut().leftIndent = 1e9; }},
        {"NaN indent", [nan](Fixture& f) { f.text().paras.mut(0).para.mut().firstLineIndent = nan; }},
        {"zero-width columns",
         [](Fixture& f) {
             auto& o = item_mut(f.d, f.text().frames[0]).content.text()->options;
             o.columns = 5;
             o.gutter = 1e5;
         }},
        {"a wrap area over everything",
         [](Fixture& f) { add_wrap(f.d, {0, 0, 1000, 1000}, doc::WrapMode::BoundingBox); }},
        {"a jump wrap at the top", [](Fixture& f) { add_wrap(f.d, {0, 0, 1000, 1}, doc::WrapMode::JumpToNextColumn); }},
    };
    for (const Case& c : cases) {
        Fixture f("some words to set\nand more words", {{36, 36, 136, 136}});
        c.set(f);
        const ComposedStory out = f.compose();
        ASSERT_EQ(out.frames.size(), 1u) << c.what;
        for (const Line& l : out.frames[0].lines) {
            EXPECT_TRUE(std::isfinite(l.baseline)) << c.what;
            for (const PlacedGlyph& g : l.glyphs) EXPECT_FALSE(std::isinf(g.x)) << c.what;
        }
    }
}

// A large grid of empty cells composes each kind of empty cell once and shares it, traced or
// not; the cells with text keep their own, and the layout is that of composing every cell.
TEST(ComposeStory, EmptyCellsShareOneComposition) {
    Fixture f("", {{36, 36, 536, 736}});
    std::vector<std::vector<std::string>> rows(60, std::vector<std::string>(30));
    rows[0][0] = "top";
    rows[1][29] = "end";
    f.text().insert_table(
        0, doc::Table::from_strings(1, rows, doc::ParaFormat::default_(), doc::CharFormat::default_(), 450));
    const ComposedStory plain = f.compose();
    const Traced traced = compose_traced(f.d, f.story, {}, nullptr);
    for (const ComposedStory* c : {&plain, &traced.composed}) {
        std::set<const ComposedStory*> empty, full;
        std::size_t cells = 0;
        for (const FrameText& frame : c->frames)
            for (const TableFrag& t : frame.tables)
                for (const PlacedCell& cell : t.cells) {
                    ++cells;
                    ASSERT_TRUE(cell.composed);
                    (cell.text && !cell.text->empty() ? full : empty).insert(cell.composed.get());
                }
        ASSERT_GT(cells, 60u);
        EXPECT_LE(empty.size(), 2u);  // the 1,800 cells are composed in two batches
        EXPECT_EQ(full.size(), 2u);
        EXPECT_EQ(line_count(*c), line_count(plain));
        EXPECT_EQ(c->overset, plain.overset);
    }
}

}  // namespace story_test

namespace story_test {

// A picture whose wrap edge crosses a line at any height, on either side of the column, beside a
// paragraph much longer than the wrap: every line is set inside the span it was broken for, clear
// of the wrap, and every word of the story is on the page.
TEST(ComposeStory, WrapEdgesAtEveryHeight) {
    std::string text;
    for (int k = 0; k < 40; ++k) text += "Members shared maps, flasks of tea and the occasional blister. ";
    text.pop_back();
    struct Side {
        const char* what;
        double x0, x1;
    };
    const Side sides[] = {{"left", 0, 150}, {"right", 220, 400}};
    for (const Side& side : sides) {
        for (int h = 0; h < 14; ++h) {
            const double top = 60 + h;  // a step of 1 pt across the 12 pt of one line
            const std::string what = std::string(side.what) + " wrap, top at " + std::to_string(top);
            Fixture f(text, {{36, 36, 336, 736}});
            add_wrap(f.d, {side.x0, top, side.x1, top + 70}, doc::WrapMode::BoundingBox);
            const auto specs = frame_specs(f.d, f.story);
            ASSERT_EQ(specs.size(), 1u);
            ASSERT_EQ(specs[0].exclusions.size(), 1u);
            const geom::Rect ex = specs[0].exclusions[0].rect;
            const ComposedStory out = f.compose();
            ASSERT_EQ(out.frames.size(), 1u);
            EXPECT_FALSE(out.overset) << what;
            std::size_t end = 0, beside = 0;
            for (const Line& l : out.frames[0].lines) {
                EXPECT_EQ(l.raw_start, end) << what << ": no text between lines is lost";
                end = l.raw_end;
                const bool across = l.baseline - l.ascent < ex.y1 && l.baseline + l.descent > ex.y0;
                if (across) {
                    ++beside;
                    EXPECT_TRUE(l.right <= ex.x0 || l.left >= ex.x1)
                        << what << ": line at " << l.baseline << " set in " << l.left << ".." << l.right;
                }
                for (const PlacedGlyph& g : l.glyphs) {
                    if (g.byte_len == 0 || text[l.raw_start + g.offset] == ' ') continue;
                    EXPECT_GE(g.x, l.left - 0.01) << what << ": line at " << l.baseline;
                    EXPECT_LE(g.x + g.advance, l.right + 0.01) << what << ": line at " << l.baseline;
                }
            }
            EXPECT_EQ(end, text.size()) << what;
            EXPECT_GE(beside, 5u) << what;
        }
    }
}


// A table that meets a wrapped object after its first rows goes on below the object in the same
// frame, as body lines do, when room is left there; with no room below, the rows move on to the
// next frame as before. No row is set across the object.
TEST(ComposeStory, TableRowsGoOnBelowAWrappedObject) {
    struct Case {
        const char* what;
        doc::WrapMode mode;
        double object_bottom;
        bool below;  // rows are set below the object in the first frame
    };
    const Case cases[] = {
        {"bounding box", doc::WrapMode::BoundingBox, 320, true},
        {"jump object", doc::WrapMode::JumpObject, 320, true},
        {"bounding box down to the frame's foot", doc::WrapMode::BoundingBox, 740, false},
        {"next column", doc::WrapMode::JumpToNextColumn, 320, false},
    };
    for (const Case& c : cases) {
        Fixture f("", {{36, 36, 336, 736}, {36, 36, 336, 736}});
        std::vector<std::vector<std::string>> rows(30, std::vector<std::string>(2, "cell"));
        f.text().insert_table(
            0, doc::Table::from_strings(1, rows, doc::ParaFormat::default_(), doc::CharFormat::default_(), 300));
        add_wrap(f.d, {0, 200, 400, c.object_bottom}, c.mode);
        const ComposedStory out = f.compose();
        ASSERT_EQ(out.frames.size(), 2u) << c.what;
        EXPECT_FALSE(out.overset) << c.what;
        std::set<std::size_t> seen;
        std::size_t under = 0, above = 0;
        for (const TableFrag& t : out.frames[0].tables)
            for (const PlacedCell& cell : t.cells) {
                EXPECT_TRUE(cell.rect.y1 <= 200 + 0.01 || cell.rect.y0 >= c.object_bottom - 0.01)
                    << c.what << ": row " << cell.row << " at " << cell.rect.y0 << ".." << cell.rect.y1;
                (cell.rect.y0 >= c.object_bottom - 0.01 ? under : above) += 1;
                seen.insert(cell.row);
            }
        for (const TableFrag& t : out.frames[1].tables)
            for (const PlacedCell& cell : t.cells) seen.insert(cell.row);
        EXPECT_GT(above, 0u) << c.what;
        EXPECT_EQ(under > 0, c.below) << c.what;
        EXPECT_EQ(seen.size(), 30u) << c.what << ": every row is set once";
    }
}

}  // namespace story_test
