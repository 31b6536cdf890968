// A story edited at random against a plain string that takes the same edits: the text, the
// formats and the stored form must come out as those of a story made from the string at once.

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "doc/index.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "json/record.h"

namespace story_storage_test {

using namespace brivane::doc;

TEST(StoryStorage, RandomEditsMatchAPlainStringModel) {
    std::mt19937 rng(2024);
    const std::string pieces[] = {"a", "word ", "\n", "caf\xC3\xA9", "\xE2\x80\x94", "two\nlines", std::string(1500, 'z')};
    Story story = Story::new_(StoryId{5});
    std::string model;
    for (int step = 0; step < 600; ++step) {
        // Positions land anywhere, inside multi-byte characters too: the story snaps them back,
        // and the model does the same.
        const std::size_t pos = snap_position(model, rng() % (model.size() + 2));
        const unsigned what = model.size() > 6000 ? 2 : rng() % 5;  // insert, insert, delete, replace, replace
        if (what < 2) {
            const std::string& piece = pieces[rng() % std::size(pieces)];
            story.insert(pos, piece);
            model.insert(pos, piece);
        } else if (what == 2) {
            const std::size_t end = snap_position(model, pos + rng() % 40);
            story.delete_(pos, end);
            model.erase(pos, end - pos);
        } else {
            const std::size_t end = snap_position(model, pos + rng() % 10);
            const std::string& piece = pieces[rng() % 3];
            story.replace(pos, end, piece);
            model.replace(pos, end - pos, piece);
        }
        ASSERT_EQ(story.text, model) << step;
        ASSERT_TRUE(story.check()) << step << ": " << story.check().error();
        if (step % 50 == 0 || step == 599) {
            Story fresh = Story::with_text(StoryId{5}, model, ParaFormat{});
            fresh.rev = story.rev;
            EXPECT_EQ(fresh.paras, story.paras) << step;
            EXPECT_EQ(fresh.chars, story.chars) << step;
            EXPECT_EQ(*brivane::json::to_file_text(fresh), *brivane::json::to_file_text(story)) << step;
            // And the stored form reads back into the same story.
            auto back = brivane::json::from_text<Story>(*brivane::json::to_file_text(story));
            ASSERT_TRUE(back) << step;
            EXPECT_EQ(back->text, story.text);
            EXPECT_EQ(back->paras, story.paras);
            EXPECT_EQ(back->chars, story.chars);
        }
    }
}

// The entries of one side list, by handle, and the number of `mark`s in `text` before `pos`.
template <class Entry>
std::vector<Shared<Entry>> handles(const SideList<Entry>& list) {
    return list.to_vector();
}
std::size_t marks_in(std::string_view text, char32_t mark) {
    std::size_t n = 0;
    for (std::size_t at = text.find(mark_text(mark)); at != std::string_view::npos; at = text.find(mark_text(mark), at + 3)) ++n;
    return n;
}

// Random edits bringing and taking marks: each side list after an edit is, handle for handle,
// the list before it with the entries of the removed marks taken out and new entries put in
// for the added ones, as a plain vector spliced at the mark count would be; every entry the
// edit did not reach is the same part, and the stored form reads back to the same text.
TEST(StoryStorage, RandomEditsSpliceTheSideListsAsAPlainListWould) {
    std::mt19937 rng(77);
    const std::string FN(mark_text(FOOTNOTE_MARK)), AN(mark_text(ANCHOR_MARK)), IX(mark_text(INDEX_MARK)),
        XR(mark_text(XREF_MARK));
    const std::string pieces[] = {"a", "word ", "\n", FN, AN + "x" + IX, "two " + XR + "\n" + IX, std::string(700, 'q') + AN};
    Story story = Story::new_(StoryId{6});
    std::string model;
    std::size_t longest = 0;
    for (int step = 0; step < 500; ++step) {
        const std::size_t pos = snap_position(model, rng() % (model.size() + 2));
        std::size_t end = pos;
        std::string piece;
        const unsigned what = model.size() > 20000 ? 1 : std::min<unsigned>(rng() % 4, 2);  // insert, delete, replace
        if (what != 1) piece = pieces[rng() % std::size(pieces)];
        if (what != 0) end = snap_position(model, pos + rng() % 60);
        const auto notes = handles(story.notes);
        const auto anchors = handles(story.anchors);
        const auto index = handles(story.indexRefs);
        const auto xrefs = handles(story.xrefs);
        const std::string before = model.substr(0, pos), gone = model.substr(pos, end - pos);
        if (what == 0) story.insert(pos, piece);
        else if (what == 1) story.delete_(pos, end);
        else story.replace(pos, end, piece);
        model.replace(pos, end - pos, piece);
        ASSERT_EQ(story.text, model) << step;
        ASSERT_TRUE(story.check()) << step << ": " << story.check().error();
        auto spliced = [&](const auto& old, const auto& now, char32_t mark) {
            const std::size_t k = marks_in(before, mark), out = marks_in(gone, mark), in = marks_in(piece, mark);
            ASSERT_EQ(now.size(), old.size() - out + in) << step;
            for (std::size_t i = 0; i < k; ++i) ASSERT_EQ(now[i], old[i]) << step << " entry " << i;
            for (std::size_t i = k + out; i < old.size(); ++i) ASSERT_EQ(now[i - out + in], old[i]) << step << " entry " << i;
            for (std::size_t i = k; i < k + in; ++i) ASSERT_TRUE(now[i]) << step;
        };
        spliced(notes, handles(story.notes), FOOTNOTE_MARK);
        spliced(anchors, handles(story.anchors), ANCHOR_MARK);
        spliced(index, handles(story.indexRefs), INDEX_MARK);
        spliced(xrefs, handles(story.xrefs), XREF_MARK);
        longest = std::max({longest, story.notes.size(), story.anchors.size()});
        if (step % 50 == 0 || step == 499) {
            const auto stored = brivane::json::to_file_text(story);
            auto back = brivane::json::from_text<Story>(*stored);
            ASSERT_TRUE(back) << step;
            EXPECT_EQ(back->text, model);
            EXPECT_EQ(back->anchors.size(), story.anchors.size());
            EXPECT_EQ(*brivane::json::to_file_text(*back), *stored) << step;
        }
    }
    EXPECT_GT(longest, 3 * SideList<Footnote>::Chunks::leaf_capacity);  // the lists grew over several chunks
}

// A story of some size: 4,000 paragraphs of text with a run of another format in each, and an
// index marker, a text anchor and (in every fourth) a footnote in each tenth.
Story styled_story() {
    std::string text;
    for (int p = 0; p < 4000; ++p) {
        text += "A line of plain text with an emphasised word in it, paragraph " + std::to_string(p);
        if (p % 10 == 0) text += std::string(mark_text(INDEX_MARK)) + std::string(mark_text(ANCHOR_MARK));
        if (p % 40 == 0) text += mark_text(FOOTNOTE_MARK);
        text += ".\n";
    }
    Story s = Story::with_text(StoryId{3}, text, ParaFormat{});
    for (const ByteRange& r : s.para_ranges())
        if (r.end - r.start > 30) s.format_chars(r.start + 20, r.start + 30, [](CharFormat& f) { f.style = "Em"; });
    return s;
}

// The chunks of `after` that `before` does not hold, by address.
std::size_t new_chunks(const std::vector<const void*>& before, const std::vector<const void*>& after) {
    const std::unordered_set<const void*> old(before.begin(), before.end());
    return static_cast<std::size_t>(std::count_if(after.begin(), after.end(), [&](const void* c) { return !old.contains(c); }));
}

TEST(StoryStorage, AnEditSharesEveryChunkItDidNotTouch) {
    static const Story before = styled_story();
    ASSERT_TRUE(before.check()) << before.check().error();
    ASSERT_GT(before.text.chunks().chunk_ids().size(), 300u);
    ASSERT_GT(before.chars.chunks().chunk_ids().size(), 300u);
    ASSERT_GT(before.anchors.chunks().chunk_ids().size(), 20u);
    ASSERT_EQ(before.notes.size(), 100u);
    struct Case {
        const char* what;
        std::function<void(Story&)> edit;
        std::size_t text, paras, chars;  // at most this many new chunks of each
        std::size_t index = 0, anchors = 0, notes = 0;  // and of these side lists
    } const cases[] = {
        {"a typed letter", [](Story& s) { s.insert(150000, "x"); }, 1, 0, 1},
        {"a typed letter at a run's end", [](Story& s) { s.insert(s.para_ranges()[900].start + 30, "x"); }, 1, 0, 2},
        {"a line feed", [](Story& s) { s.insert(120000, "\n"); }, 1, 2, 2},
        {"a deleted word", [](Story& s) { s.delete_(200000, 200005); }, 2, 0, 2},
        {"a deleted stretch", [](Story& s) { s.delete_(100000, 110000); }, 2, 2, 3, 3, 3, 2},
        {"a restyled word", [](Story& s) { s.format_chars(50000, 50004, [](CharFormat& f) { f.style = "Strong"; }); }, 0, 0, 2},
        {"a paragraph style", [](Story& s) { s.format_paras(70000, 70000, [](ParaFormat& f) { f.style = "Head"; }); }, 0, 1, 0},
        {"an index marker", [](Story& s) { s.insert_index_ref(160000, IndexRef{}); }, 1, 0, 2, 2},
        {"a renamed anchor", [](Story& s) { make_mut(s.anchors.mut(150)).name = "Moved"; }, 0, 0, 0, 0, 1},
        {"a footnote", [](Story& s) { s.insert_note(90000, "A note.", ParaFormat{}); }, 1, 0, 2, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Story after = before;
        c.edit(after);
        ASSERT_TRUE(after.check()) << after.check().error();
        auto fresh = [](const auto& a, const auto& b) { return new_chunks(a.chunks().chunk_ids(), b.chunks().chunk_ids()); };
        EXPECT_LE(fresh(before.text, after.text), c.text);
        EXPECT_LE(fresh(before.paras, after.paras), c.paras);
        EXPECT_LE(fresh(before.chars, after.chars), c.chars);
        EXPECT_LE(fresh(before.indexRefs, after.indexRefs), c.index);
        EXPECT_LE(fresh(before.anchors, after.anchors), c.anchors);
        EXPECT_LE(fresh(before.notes, after.notes), c.notes);
        EXPECT_EQ(fresh(before.xrefs, after.xrefs) + fresh(before.endnotes, after.endnotes), 0u);
    }
    // What keeping the older version of a typed letter costs, beyond the newer one.
    Story typed = before;
    typed.insert(150000, "x");
    EXPECT_LE(before.unshared_bytes(&typed), 2048u);
    EXPECT_GT(before.unshared_bytes(nullptr), before.text.size());
    EXPECT_EQ(typed.unshared_bytes(&typed), sizeof(Story));
}

// The tables map is one shared handle: a typed letter keeps it, a table that comes or goes
// copies the map (not the tables) and leaves the earlier version its own.
TEST(StoryStorage, TheTablesMapIsSharedUntilATableComesOrGoes) {
    Story before = Story::new_(StoryId{4});
    before.insert(0, "one\ntwo\nthree");
    for (uint64_t id : {1, 2, 3}) before.insert_table(before.text.size(), Table::new_(id, 1, 1, 0, 0, 40));
    ASSERT_TRUE(before.check()) << before.check().error();
    ASSERT_EQ(before.tables.size(), 3u);
    const std::size_t map_bytes = before.tables.unshared_bytes(nullptr);
    EXPECT_GT(map_bytes, 3 * sizeof(std::pair<const uint64_t, Shared<Table>>));

    Story typed = before;
    typed.insert(1, "x");
    EXPECT_TRUE(typed.tables.shares(before.tables));
    EXPECT_EQ(before.tables.unshared_bytes(&typed.tables), 0u);

    Story added = before;
    added.insert_table(0, Table::new_(9, 1, 1, 0, 0, 40));
    Story removed = before;
    const std::size_t mark = *removed.table_anchor(2);
    removed.delete_(mark, mark + mark_text(TABLE_MARK).size());
    Story edited = before;
    edited.table_mut(3)->columns[0].width = 80;
    struct Case {
        const char* what;
        const Story& after;
        std::vector<uint64_t> ids;
    } const cases[] = {{"an inserted table", added, {1, 2, 3, 9}},
                       {"a deleted table", removed, {1, 3}},
                       {"an edited table", edited, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.after.check()) << c.after.check().error();
        EXPECT_FALSE(c.after.tables.shares(before.tables));
        EXPECT_GE(before.unshared_bytes(&c.after), sizeof(Story) + map_bytes - 2 * sizeof(void*));
        std::vector<uint64_t> ids;
        for (const auto& [id, table] : c.after.tables) {
            ids.push_back(id);
            if (before.tables.contains(id) && !(&c.after == &edited && id == 3)) {
                EXPECT_EQ(table.get(), before.tables.at(id).get()) << id;  // the tables stay shared
            }
        }
        EXPECT_EQ(ids, c.ids);
        const auto stored = brivane::json::to_file_text(c.after);
        auto back = brivane::json::from_text<Story>(*stored);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(back->tables.size(), c.after.tables.size());
        EXPECT_EQ(*brivane::json::to_file_text(*back), *stored);
    }
    // The earlier version keeps its own map and tables.
    EXPECT_EQ(before.tables.size(), 3u);
    EXPECT_EQ(before.tables.at(3)->columns[0].width, 40);
    EXPECT_EQ(edited.tables.at(3)->columns[0].width, 80);
}

}  // namespace story_storage_test
