// Threading frames into one story and replacing a story's text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "doc/endnotes.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/tests/document_fixture.h"
#include "json/record.h"

namespace brivane::doc {
namespace thread_test {
namespace {

using namespace fixture;

// Gives a story's thread as plain numbers, in thread order. The story must exist, since the lookup
// result is used without a null test; where it may be gone, the tests ask d.story first.
std::vector<std::uint64_t> frames_of(const Document& d, std::uint64_t story) {
    std::vector<std::uint64_t> out;
    for (ItemId f : d.story(StoryId{story})->frames) out.push_back(f.value);
    return out;
}

// Reads the other half of the link that frames_of reads: a frame names its story, and the story
// lists its frames. The frame must exist and hold text, because both pointers are used unchecked.
std::uint64_t shown_by(const Document& d, std::uint64_t frame) { return d.item(ItemId{frame})->content.text()->story.value; }

// Comparing two of these notices a change to anything that is saved.
std::string text_of(const Document& d) { return *json::to_file_text(d); }

// Frames 1 to 6 on one spread: 1, 2, 3 text frames of stories 10, 20, 20; 4 empty; 5 a group;
// 6 a graphic frame.
Document base() {
    // Frame 9 names story 40, which is never added; the missing-story cases rest on that. The ids
    // used here stay below nextId, so a story created by an edit is easy to tell apart.
    Document d;
    auto graphic = shape(6, {0, 0, 1, 1});
    graphic->content = Graphic{};
    d.spreads.push_back(spread(50, {frame(1, 10), frame(2, 20), frame(3, 20), shape(4, {0, 0, 1, 1}),
                                    group(5, {shape(7, {0, 0, 1, 1})}), graphic, frame(8, 30), frame(9, 40)}));
    add_story(d, story(10, {1}, "ab"));
    add_story(d, story(20, {2, 3}, "cd"));
    add_story(d, story(30, {8}, "ef"));
    d.nextId = 100;
    return d;
}

// The rows also fix the order of the checks. Threading 99 to itself reports the self-thread before
// the unknown item, and 2 to 3 fails although both frames hold text, because story 20 already has
// them both.
TEST(Thread, Errors) {
    struct Case {
        std::uint64_t first, second;
        const char* want;
    };
    const Case cases[] = {
        {4, 4, "cannot thread a frame to itself"},
        {99, 99, "cannot thread a frame to itself"},
        {6, 1, "no such item i6"},   // a graphic frame cannot lead
        {99, 1, "no such item i99"},
        {1, 99, "no such item i99"},
        {1, 5, "can only thread to text or empty frames"},
        {1, 6, "can only thread to text or empty frames"},
        {2, 3, "frames are already in the same story"},
        {1, 9, "no such story s40"},  // the second frame's story is missing
        {9, 4, "no such story s40"},  // the first frame's story is missing
        {9, 1, "no such story s40"},  // ... and nothing is taken out before that is known
    };
    for (const auto& c : cases) {
        Document d = base();
        // Taken before the call, because a refused thread must leave the document as it was: for 9
        // to 1, frame 1 has to stay in story 10.
        const std::string before = text_of(d);
        const auto r = d.thread(ItemId{c.first}, ItemId{c.second});
        ASSERT_FALSE(r) << c.first << " to " << c.second;
        EXPECT_EQ(r.error().message(), c.want) << c.first << " to " << c.second;
        EXPECT_EQ(text_of(d), before) << c.first << " to " << c.second;
    }
}

// An empty frame goes in directly after the first frame, not at the end of the thread: joining 4
// to 2 turns [2, 3] into [2, 4, 3]. It brings no text, so the story's rev rises by just one.
TEST(Thread, EmptyFrameJoins) {
    Document d = base();
    const Document snapshot = d.clone();
    const std::uint64_t rev = d.story(StoryId{10})->rev;
    ASSERT_TRUE(d.thread(ItemId{1}, ItemId{4}));
    EXPECT_EQ(frames_of(d, 10), (std::vector<std::uint64_t>{1, 4}));
    ASSERT_NE(d.item(ItemId{4})->content.text(), nullptr);
    EXPECT_EQ(d.item(ItemId{4})->content.text()->options, TextFrameOptions::default_());
    EXPECT_EQ(shown_by(d, 4), 10u);
    EXPECT_EQ(d.story(StoryId{10})->rev, rev + 1);
    EXPECT_EQ(frames_of(snapshot, 10), (std::vector<std::uint64_t>{1}));

    // Into the middle of a thread.
    Document m = base();
    ASSERT_TRUE(m.thread(ItemId{2}, ItemId{4}));
    EXPECT_EQ(frames_of(m, 20), (std::vector<std::uint64_t>{2, 4, 3}));
}

// Frame 8 is the only frame of story 30, so its text moves into story 10 and story 30 disappears.
// The line feed between the texts counts in the first run: "ab\n" has length 3 and "ef" length 2.
// No story is created, so nextId stays at 100.
TEST(Thread, TextFrameBringsItsStory) {
    Document d = base();
    const Story& before = *d.story(StoryId{10});
    const std::uint64_t rev = before.rev;
    ASSERT_TRUE(d.thread(ItemId{1}, ItemId{8}));
    const Story& s = *d.story(StoryId{10});
    EXPECT_EQ(s.text, "ab\nef");
    EXPECT_EQ(s.paras.size(), 2u);
    ASSERT_EQ(s.chars.size(), 2u);
    EXPECT_EQ(s.chars[0].len, 3u);
    EXPECT_EQ(s.chars[1].len, 2u);
    EXPECT_EQ(frames_of(d, 10), (std::vector<std::uint64_t>{1, 8}));
    EXPECT_EQ(shown_by(d, 8), 10u);
    EXPECT_EQ(d.story(StoryId{30}), nullptr);
    EXPECT_EQ(s.rev, rev + 2);
    EXPECT_EQ(d.nextId, 100u);
    EXPECT_TRUE(s.check()) << s.check().error();
}

// The line feed is there to separate two texts. With nothing to append, story 10 keeps "ab" as it
// is, and rev rises by one instead of the two seen when text comes along.
TEST(Thread, EmptyStoryAddsNoLineFeed) {
    Document d = base();
    make_mut(d.stories[StoryId{30}]) = *story(30, {8});
    const std::uint64_t rev = d.story(StoryId{10})->rev;
    ASSERT_TRUE(d.thread(ItemId{1}, ItemId{8}));
    EXPECT_EQ(d.story(StoryId{10})->text, "ab");
    EXPECT_EQ(d.story(StoryId{10})->rev, rev + 1);
    EXPECT_EQ(frames_of(d, 10), (std::vector<std::uint64_t>{1, 8}));
}

// Threading 1 to 3 cuts the thread [2, 3] before 3. Frame 3 takes the text along to story 10, and
// frame 2, which stood before the cut, gets a new empty story with the old one's direction and
// vertical setting. Story 20 has no frames left and is removed.
TEST(Thread, FramesBeforeTheSecondKeepANewStory) {
    Document d = base();
    make_mut(d.stories[StoryId{20}]).direction = TextDirection::RightToLeft;
    make_mut(d.stories[StoryId{20}]).vertical = true;
    ASSERT_TRUE(d.thread(ItemId{1}, ItemId{3}));
    // The counter is raised first and then used: 100 becomes 101, which is the id of the new
    // story.
    EXPECT_EQ(d.nextId, 101u);
    EXPECT_EQ(frames_of(d, 10), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(d.story(StoryId{10})->text, "ab\ncd");
    const Story* split = d.story(StoryId{101});
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->text, "");
    EXPECT_EQ(frames_of(d, 101), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(split->direction, TextDirection::RightToLeft);
    EXPECT_TRUE(split->vertical);
    EXPECT_EQ(shown_by(d, 2), 101u);
    EXPECT_EQ(d.story(StoryId{20}), nullptr);

    // A story already holding the counter's next number is passed over, not replaced.
    Document e = base();
    add_story(e, story(101, {}, "kept"));
    ASSERT_TRUE(e.thread(ItemId{1}, ItemId{3}));
    EXPECT_EQ(e.story(StoryId{101})->text, "kept");
    EXPECT_EQ(frames_of(e, 102), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(e.nextId, 102u);
}

// The first frame need not be the last of its thread. The second thread goes in directly behind
// frame 1 and pushes frame 4 to the end. Nothing stands ahead of frame 2 in its own thread, so no
// story is split off.
TEST(Thread, AppendedFramesFollowTheFirst) {
    // S: [A=1, X=4 as text], T: [B=2, C=3]: S's thread becomes [1, 2, 3, 4].
    Document d = base();
    // Index 3 is the place of frame 4 in base(). Its content and the story's list are changed
    // together, since each names the other.
    make_mut(d.spreads.mut(0)).items[3] = frame(4, 10);
    make_mut(d.stories[StoryId{10}]).frames = {ItemId{1}, ItemId{4}};
    ASSERT_TRUE(d.thread(ItemId{1}, ItemId{2}));
    EXPECT_EQ(frames_of(d, 10), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(d.story(StoryId{10})->text, "ab\ncd");
    EXPECT_EQ(shown_by(d, 3), 10u);
}

// Frame 2 still names story 20, but the story's list no longer has it. It counts as having no
// frames before it, so the rest of the list follows it into story 10 and none is left behind.
TEST(Thread, SecondFrameMissingFromItsThreadComesFirst) {
    Document d = base();
    make_mut(d.stories[StoryId{20}]).frames = {ItemId{3}};
    ASSERT_TRUE(d.thread(ItemId{1}, ItemId{2}));
    EXPECT_EQ(frames_of(d, 10), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(shown_by(d, 2), 10u);
    EXPECT_EQ(shown_by(d, 3), 10u);
}

// A story's copies share one frame list until the thread itself changes: typing copies the
// story, not its thread; threading, leaving and deleting frames change the edited copy's list
// alone, and the snapshots taken before keep theirs.
TEST(Thread, CopiesShareTheFrameListUntilTheThreadChanges) {
    Document d = base();  // story 20 threads frames 2 and 3
    const auto list = [](const Document& doc) -> const CowList<ItemId>& { return doc.story(StoryId{20})->frames; };
    const Document untyped = d.clone();
    make_mut(d.stories[StoryId{20}]).insert(1, "x");
    ASSERT_NE(d.story(StoryId{20}), untyped.story(StoryId{20}));
    EXPECT_TRUE(list(d).shares(list(untyped)));
    EXPECT_EQ(list(d).data(), list(untyped).data());
    // What keeping a copy costs: the record alone while the thread is shared, its list once not.
    const Story& typed = *d.story(StoryId{20});
    EXPECT_EQ(Story(typed).unshared_bytes(&typed), sizeof(Story));
    Story rethreaded = typed;
    rethreaded.frames.push_back(ItemId{4});
    // Pushing a third frame detaches the list, which then holds three ids. The bound is a minimum
    // because the storage may have spare room.
    EXPECT_GE(rethreaded.unshared_bytes(&typed), sizeof(Story) + 3 * sizeof(ItemId));
    EXPECT_EQ(list(untyped), (std::vector<ItemId>{ItemId{2}, ItemId{3}}));

    // The steps run in order on one document, so a row's frames depend on the rows above it: [2,
    // 3] grows to [2, 8, 3, 4] and shrinks again until story 20 is gone with its last frame.
    struct Step {
        const char* what;
        std::function<bool(Document&)> edit;
        std::vector<std::uint64_t> frames;  // story 20's thread after it; empty: the story is gone
    } const steps[] = {
        {"an empty frame joins", [](Document& e) { return bool(e.thread(ItemId{3}, ItemId{4})); }, {2, 3, 4}},
        {"a text frame brings its story",
         [](Document& e) { return bool(e.thread(ItemId{2}, ItemId{8})); },
         {2, 8, 3, 4}},
        {"a frame leaves the thread",
         [](Document& e) {
             // Emptying the frame and erasing it from the list belong together; doing only one
             // would leave frame and story in disagreement.
             e.item_mut(ItemId{3})->content = Content();
             return make_mut(e.stories[StoryId{20}]).frames.erase(ItemId{3}) == 1;
         },
         {2, 8, 4}},
        {"a frame not in it leaves, and nothing is copied",
         [](Document& e) {
             // Write access is taken first, so a copy of the story itself is made before the
             // list's address is noted. After that, an erase that finds nothing must leave the
             // address alone.
             Story& s = make_mut(e.stories[StoryId{20}]);
             const ItemId* was = s.frames.data();
             return s.frames.erase(ItemId{3}) == 0 && s.frames.data() == was;
         },
         {2, 8, 4}},
        {"a frame is deleted", [](Document& e) { return bool(e.remove_item(ItemId{8})); }, {2, 4}},
        {"the first frame is deleted", [](Document& e) { return bool(e.remove_item(ItemId{2})); }, {4}},
        {"the last frame is deleted", [](Document& e) { return bool(e.remove_item(ItemId{4})); }, {}},
    };
    std::vector<std::pair<Document, std::vector<std::uint64_t>>> kept{{d.clone(), {2, 3}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.edit(d));
        if (step.frames.empty()) {
            EXPECT_EQ(d.story(StoryId{20}), nullptr);
        } else {
            EXPECT_EQ(frames_of(d, 20), step.frames);
            const auto back = json::from_text<Document>(*json::to_file_text(d));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->story(StoryId{20})->frames, list(d));
            EXPECT_EQ(*json::to_file_text(*back), *json::to_file_text(d));
        }
        // Older snapshots are checked again after each step, because a write to a shared list
        // could show up in one taken much earlier.
        for (const auto& [snapshot, frames] : kept) EXPECT_EQ(frames_of(snapshot, 20), frames);
        if (!step.frames.empty()) kept.emplace_back(d.clone(), step.frames);
    }
}

std::string mark(char32_t m) { return std::string(mark_text(m)); }

// Moved notes are numbered on from the highest id in the receiving story, in text order. Story 10
// holds 2 and 5, so "y" and "x" become 6 and 7, and the gap at 3 is not filled. Among the endnotes
// "e" is 1, then "te2" and "te1" are 2 and 3, since "te2" was inserted in front of "te1".
TEST(Thread, NotesFollowWithNewIds) {
    Document d = base();
    Story& s = make_mut(d.stories[StoryId{10}]);
    s.insert_note(2, "one", {});
    s.insert_note(0, "zero", {});
    make_mut(s.notes.mut(0)).id = 2;
    make_mut(s.notes.mut(1)).id = 5;
    s.insert_endnote(0, "e", {});
    Story& t = make_mut(d.stories[StoryId{30}]);
    t.insert_note(2, "x", {});
    t.insert_note(0, "y", {});
    t.insert_endnote(0, "te1", {});
    t.insert_endnote(0, "te2", {});
    // Inserting the mark as text also creates its entry in editorial, which the next line fills
    // in.
    t.insert(0, mark(EDITORIAL_MARK));
    make_mut(t.editorial.mut(0)) = EditorialNote{1, "Ann", "look"};

    ASSERT_TRUE(d.thread(ItemId{1}, ItemId{8}));
    const Story& r = *d.story(StoryId{10});
    std::vector<std::uint64_t> notes, endnotes;
    for (const auto& n : r.notes) notes.push_back(n->id);
    for (const auto& n : r.endnotes) endnotes.push_back(n->id);
    EXPECT_EQ(notes, (std::vector<std::uint64_t>{2, 5, 6, 7}));
    EXPECT_EQ(r.notes[2]->text.text, "y");
    EXPECT_EQ(r.notes[3]->text.text, "x");
    EXPECT_EQ(endnotes, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(r.endnotes[1]->text.text, "te2");
    EXPECT_EQ(r.endnotes[2]->text.text, "te1");
    ASSERT_EQ(r.editorial.size(), 1u);
    EXPECT_EQ(*r.editorial[0], (EditorialNote{1, "Ann", "look"}));
    EXPECT_TRUE(r.check()) << r.check().error();
}

// The receiving story keeps its table as 1, and the one that comes along becomes 2. The key in the
// map, the table's own id and the paragraph that names it must change together.
TEST(Thread, TableIdsStayDistinct) {
    Document d = base();
    const Table table = Table::new_(1, 1, 1, 0, 0, 100);
    make_mut(d.stories[StoryId{10}]).insert_table(2, table);
    make_mut(d.stories[StoryId{30}]).insert_table(2, table);
    ASSERT_TRUE(d.thread(ItemId{1}, ItemId{8}));
    const Story& s = *d.story(StoryId{10});
    ASSERT_EQ(s.tables.size(), 2u);
    EXPECT_EQ(s.tables.at(2)->id, 2u);
    std::vector<std::uint64_t> named;
    for (const ParaFormat& p : s.paras)
        if (p.table) named.push_back(*p.table);
    EXPECT_EQ(named, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(s.check()) << s.check().error();
}

// New text takes on the styles set on the old paragraph and run: both paragraphs get "B", and a
// single run of "E" covers the 7 bytes of "one\ntwo". Tables and notes go with the old text, so no
// paragraph may still name a table. The frames stay, and the replacement raises rev by one.
TEST(SetStoryText, ReplacesTheContent) {
    Document d = base();
    Story& s = make_mut(d.stories[StoryId{20}]);
    s.paras.mut(0).style = "B";
    s.chars.mut(0).format.style = "E";
    s.insert_note(1, "note", {});
    Table table;
    s.insert_table(0, table);
    const std::uint64_t rev = s.rev;

    ASSERT_TRUE(d.set_story_text(StoryId{20}, "one\ntwo"));
    const Story& r = *d.story(StoryId{20});
    EXPECT_EQ(r.text, "one\ntwo");
    ASSERT_EQ(r.paras.size(), 2u);
    for (const ParaFormat& p : r.paras) {
        EXPECT_EQ(p.style, "B");
        EXPECT_FALSE(p.table);
    }
    ASSERT_EQ(r.chars.size(), 1u);
    EXPECT_EQ(r.chars[0].len, 7u);
    EXPECT_EQ(r.chars[0].format.style, "E");
    EXPECT_TRUE(r.tables.empty());
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(r.rev, rev + 1);
    EXPECT_EQ(frames_of(d, 20), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_TRUE(r.check()) << r.check().error();

    // Even an empty story keeps one paragraph and one run, here of length 0.
    ASSERT_TRUE(d.set_story_text(StoryId{20}, ""));
    EXPECT_EQ(d.story(StoryId{20})->paras.size(), 1u);
    ASSERT_EQ(d.story(StoryId{20})->chars.size(), 1u);
    EXPECT_EQ(d.story(StoryId{20})->chars[0].len, 0u);

    const auto missing = d.set_story_text(StoryId{77}, "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no such story s77");
}

// A mark in the given text needs an entry to go with it, so set_story_text makes new ones in text
// order. The old endnote is dropped and the first new one is 1 again. Anchor ids carry the story
// above the lowest 24 bits, so for story 4 they are 67108865 and 67108866.
TEST(SetStoryText, MarksGetFreshEntries) {
    Document d;
    add_story(d, story(4, {}));
    make_mut(d.stories[StoryId{4}]).insert_endnote(0, "old", {});
    const std::string text = mark(ANCHOR_MARK) + "a" + mark(ANCHOR_MARK) + mark(FOOTNOTE_MARK) + mark(FOOTNOTE_MARK) +
                             mark(ENDNOTE_MARK) + mark(ENDNOTE_MARK) + mark(EDITORIAL_MARK);
    ASSERT_TRUE(d.set_story_text(StoryId{4}, text));
    const Story& s = *d.story(StoryId{4});
    ASSERT_EQ(s.anchors.size(), 2u);
    EXPECT_EQ(s.anchors[0]->id, (std::uint64_t{4} << 24) + 1);
    EXPECT_EQ(s.anchors[1]->id, (std::uint64_t{4} << 24) + 2);
    EXPECT_EQ(s.anchors[0]->name, "Anchor 1");
    EXPECT_EQ(s.anchors[1]->name, "Anchor 2");
    ASSERT_EQ(s.notes.size(), 2u);
    EXPECT_EQ(s.notes[1]->id, 2u);
    ASSERT_EQ(s.endnotes.size(), 2u);
    EXPECT_EQ(s.endnotes[0]->id, 1u);
    EXPECT_EQ(s.endnotes[1]->id, 2u);
    EXPECT_EQ(s.endnotes[0]->text.text, "");
    EXPECT_EQ(s.editorial.size(), 1u);
    EXPECT_TRUE(s.check()) << s.check().error();
}

}  // namespace
}  // namespace thread_test
}  // namespace brivane::doc
