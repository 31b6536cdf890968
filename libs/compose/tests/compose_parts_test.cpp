// Keeps, tables, footnotes and anchored objects as the story pipeline places them.

#include <gtest/gtest.h>

#include <thread>

#include "compose/caret.h"
#include "compose/pool.h"
#include "compose/story.h"
#include "doc/styles/styles.h"
#include "docs.h"
#include "fonts/fontdb.h"

using namespace brivane;
using namespace brivane::compose;
using namespace compose_test;

namespace {

const std::string TABLE(doc::mark_text(doc::TABLE_MARK));
const std::string NOTE(doc::mark_text(doc::FOOTNOTE_MARK));

// `text` in threaded frames of 8 × `height` (one word a line, 10 pt), on successive pages.
struct Narrow {
    doc::Document d = pages_doc(4);
    doc::StoryId story;

    Narrow(const std::string& text, std::size_t frames, double height, double width = 8) {
        std::optional<doc::ItemId> prev;
        for (std::size_t k = 0; k < frames; ++k)
            prev = add_frame(d, k, {36, 36, 36 + width, 36 + height}, k == 0 ? text : "", prev);
        story = story_of(d, *prev);
        for (auto& style : doc::make_mut(d.styles).paragraph) style.chars.size = 10.0;
    }
    doc::ParaAttrs& para(std::size_t i) { return d.story_mut(story)->paras.at(i).para.mut(); }
    doc::Story& text() { return *d.story_mut(story); }
    ComposedStory compose() const { return compose_story(d, story); }
};

// Lines per frame.
std::vector<std::size_t> counts(const ComposedStory& c) {
    std::vector<std::size_t> out;
    for (const FrameText& f : c.frames) out.push_back(f.lines.size());
    return out;
}

// Which paragraphs have lines marked as breaking their keeps.
std::vector<std::size_t> violations(const ComposedStory& c) {
    std::vector<std::size_t> out;
    for (const FrameText& f : c.frames)
        for (const Line& l : f.lines)
            if (l.keep_violation && (out.empty() || out.back() != l.para)) out.push_back(l.para);
    return out;
}

// Five lines of 10 pt text fit a frame 60 high.
constexpr double FIVE_LINES = 62;

}  // namespace

TEST(ComposeParts, KeepRules) {
    {
        Narrow plain("a b c d e f", 2, FIVE_LINES);
        ASSERT_EQ(counts(plain.compose()), (std::vector<std::size_t>{5, 1}));
    }
    {
        // keepLast 2: one more line goes along.
        Narrow n("a b c d e f", 2, FIVE_LINES);
        n.para(0).keepLinesTogether = true;
        n.para(0).keepAllLines = false;
        const ComposedStory c = n.compose();
        EXPECT_EQ(counts(c), (std::vector<std::size_t>{4, 2}));
        EXPECT_FALSE(c.overset);
        EXPECT_TRUE(violations(c).empty());
    }
    {
        // A two-line paragraph keeping its first two lines, whose first line is a column's last.
        Narrow n("a b c d\ne f", 2, FIVE_LINES);
        n.para(1).keepLinesTogether = true;
        n.para(1).keepAllLines = false;
        EXPECT_EQ(counts(n.compose()), (std::vector<std::size_t>{4, 2}));
    }
    {
        // A chain of three headings keeping with the next paragraph moves with it.
        Narrow n("a b\nh\nh\nh\nx y", 2, FIVE_LINES);
        for (std::size_t i = 1; i <= 3; ++i) n.para(i).keepWithNext = 1;
        const ComposedStory c = n.compose();
        EXPECT_EQ(counts(c), (std::vector<std::size_t>{2, 5}));
        EXPECT_TRUE(violations(c).empty());
    }
    {
        // Keeping all lines of a paragraph taller than a column: it flows on and is marked.
        Narrow n("a b c d e f g", 2, FIVE_LINES);
        n.para(0).keepLinesTogether = true;
        const ComposedStory c = n.compose();
        EXPECT_EQ(counts(c), (std::vector<std::size_t>{5, 2}));
        EXPECT_EQ(violations(c), (std::vector<std::size_t>{0}));
    }
    {
        // The story's last paragraph keeping with the next is never marked.
        Narrow n("a\nh", 1, FIVE_LINES);
        n.para(1).keepWithNext = 1;
        EXPECT_TRUE(violations(n.compose()).empty());
    }
}

TEST(ComposeParts, KeepRestartsAreBounded) {
    // Every paragraph keeps with the next and keeps its lines: many restarts, all bounded.
    std::string text;
    for (int p = 0; p < 60; ++p) text += (p ? "\n" : "") + std::string("a b c");
    Narrow n(text, 4, FIVE_LINES);
    for (std::size_t i = 0; i < 60; ++i) {
        n.para(i).keepWithNext = 2;
        n.para(i).keepLinesTogether = true;
    }
    const ComposedStory c = n.compose();
    EXPECT_TRUE(c.overset);
}
