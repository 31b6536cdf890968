// Pasting a story into another: the one-pass paste against the run-by-run paste it replaced,
// and the cases where it differs on purpose (a paste never writes the receiver's entries; a
// table pasted into another table's paragraph keeps a paragraph of its own).

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "json/record.h"
#include "story_test_util.h"
#include "table_test_util.h"

namespace brivane::doc {
namespace slice_test {
namespace {

using namespace testing;  // the mark texts

// The paste as it was first written, one run at a time, kept as the oracle of the one-pass
// paste: each run inserted by insert_with_raw and the anchoring repaired after it, then the
// paragraph formats, the side entries and the tables filled in. Valid for consistent stories
// and for pastes that bring no table mark into an anchor paragraph.
size_t paste_run_by_run(Story& s, size_t pos, const Story& other) {
    const size_t point = s.snap(pos);
    if (other.text.empty()) return point;
    const std::string before_text = s.text.substr(0, point);
    const size_t q = count_char(before_text, U'\n');
    auto before = [&](char32_t mark) { return count_char(before_text, mark); };
    const size_t f = before(FOOTNOTE_MARK), x = before(XREF_MARK), i = before(INDEX_MARK), a = before(ANCHOR_MARK),
                 o = before(OBJECT_MARK);

    const std::string flat = other.text.str();
    const std::string_view src(flat);
    size_t c = point;
    size_t at = 0;
    const CharFormat* last_format = &NO_FORMAT();
    for (const CharRun& run : other.chars) {
        if (run.len == 0) continue;
        last_format = &run.format;
        if (at >= src.size()) break;
        const size_t e = snap_position(src, std::min(at + run.len, src.size()));
        if (e <= at) continue;
        s.insert_with_raw(c, src.substr(at, e - at), run.format);
        s.fix_tables();
        c += e - at;
        at = e;
    }
    if (at < src.size()) {
        s.insert_with_raw(c, src.substr(at), *last_format);
        s.fix_tables();
        c += src.size() - at;
    }
    for (size_t k = 1; k < other.paras.size() && q + k < s.paras.size(); ++k) {
        ParaFormat fmt = other.paras[k];
        fmt.table = s.paras[q + k].table;
        s.paras.mut(q + k) = std::move(fmt);
    }
    for (size_t k = 0; k < other.objects.size(); ++k)
        if (o + k < s.objects.size()) s.objects.set(o + k, other.objects[k]);
    for (size_t k = 0; k < other.notes.size(); ++k)
        if (f + k < s.notes.size())
            s.notes.set(f + k, make_shared_part<Footnote>(Footnote{s.notes[f + k]->id, other.notes[k]->text}));
    for (size_t k = 0; k < other.xrefs.size(); ++k)
        if (x + k < s.xrefs.size()) s.xrefs.set(x + k, other.xrefs[k]);
    for (size_t k = 0; k < other.indexRefs.size(); ++k)
        if (i + k < s.indexRefs.size()) s.indexRefs.set(i + k, other.indexRefs[k]);
    for (size_t k = 0; k < other.anchors.size(); ++k)
        if (a + k < s.anchors.size())
            s.anchors.set(a + k, make_shared_part<TextAnchor>(TextAnchor{s.anchors[a + k]->id, other.anchors[k]->name}));
    if (!other.tables.empty()) {
        uint64_t n = s.tables.empty() ? 1 : s.tables.rbegin()->first + 1;
        for (size_t k = 0; k < other.paras.size(); ++k) {
            const auto& t = other.paras[k].table;
            if (!t || !other.tables.contains(*t)) continue;
            Table copy = *other.tables.at(*t);
            copy.id = n;
            s.tables[n] = make_shared_part<Table>(std::move(copy));
            if (q + k < s.paras.size() && !s.paras[q + k].table) s.paras.mut(q + k).table = n;
            ++n;
        }
    }
    s.fix_tables();
    ++s.rev;
    return c;
}

std::string file_text(const Story& s) {
    auto text = json::to_file_text(s);
    return text ? *text : "write error: " + text.error().message();
}

// A random consistent story: every mark kind, multi-byte text, runs in several formats (some
// with overrides), styled paragraphs, tables whose cells hold text, notes with text.
Story random_story(std::mt19937& rng, StoryId id) {
    static const std::vector<std::string> pieces = {"a", "bc", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                                    FN, EN,  AN,   XR,         IX,             OB,
                                                    ED, "x\ny"};
    Story s = Story::new_(id);
    const int steps = 4 + static_cast<int>(rng() % 14);
    for (int step = 0; step < steps; ++step) {
        const size_t at = rng() % (s.text.size() + 1);
        switch (rng() % 8) {
            case 0:
            case 1:
            case 2: {
                CharFormat format{std::string(1, static_cast<char>('A' + rng() % 3)), {}};
                if (rng() % 4 == 0) format.over.mut().tracking = 10.0;
                std::string text;
                for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) text += pieces[rng() % pieces.size()];
                s.insert_with_raw(at, text, format);
                s.fix_tables();
                break;
            }
            case 3: s.insert_note(at, "note " + std::to_string(step), ParaFormat{"N", {}, {}, {}}); break;
            case 4: s.insert_anchor(at, "anchor " + std::to_string(step)); break;
            case 5: s.insert_xref(at, CrossRef{rng() % 100, "Page Number"}); break;
            case 6: s.insert_table(at, grid({{"t" + std::to_string(step), ""}}, rng() % 3 + 1)); break;
            case 7:
                s.format_paras(at, at, [&](ParaFormat& f) { f.style = "P" + std::to_string(rng() % 3); });
                break;
        }
    }
    return s;
}

TEST(StoryPaste, MatchesTheRunByRunPaste) {
    std::mt19937 rng(5807);
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        // Two copies, each numbering anchors from the anchors it holds (copies of a story share
        // its source of anchor ids, which only ever grows: each takes its own here).
        const Story made = random_story(rng, StoryId{3 + rng() % 3});
        Story receiver = made;
        receiver.anchorIds.reset();
        const Story source = random_story(rng, StoryId{9});
        const size_t len = source.text.size() + 1;
        const Story clip = rng() % 4 == 0 ? source : source.extract(rng() % len, rng() % len);
        const size_t pos = rng() % (receiver.text.size() + 1);
        // Table marks pasted into an anchor paragraph take a paragraph of their own now.
        const size_t k = receiver.para_at(pos);
        if (count_char(clip.text, TABLE_MARK) > 0 && k < receiver.paras.size() && receiver.paras[k].table) continue;

        Story expected = made;
        expected.anchorIds.reset();
        const size_t want = paste_run_by_run(expected, pos, clip);
        const size_t got = receiver.insert_story(pos, clip);
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(file_text(receiver), file_text(expected)) << "round " << round;
        ASSERT_TRUE(receiver.check()) << "round " << round << ": " << receiver.check().error();
        ++compared;
    }
    EXPECT_GT(compared, 300);
}

// A story of many chunks of text, runs and paragraph formats: long runs of multi-byte text and
// line feeds in several formats, with notes, anchors, cross-references and now and then a
// table, built by the editing operations (so its runs are in normal form).
Story long_story(std::mt19937& rng, StoryId id, int steps) {
    static const std::vector<std::string> pieces = {"word ", "\n", "caf\xC3\xA9 ", "\xE2\x82\xAC", "lines\nof\ntext "};
    Story s = Story::new_(id);
    for (int step = 0; step < steps; ++step) {
        const size_t at = s.snap(rng() % (s.text.size() + 1));
        const unsigned what = rng() % 20;
        if (what < 15) {
            CharFormat format{std::string(1, static_cast<char>('A' + rng() % 3)), {}};
            if (rng() % 4 == 0) format.over.mut().tracking = 10.0;
            std::string text;
            for (int n = 1 + static_cast<int>(rng() % 40); n > 0; --n) text += pieces[rng() % pieces.size()];
            s.insert_with_raw(at, text, format);
        } else if (what == 15) {
            s.insert_note(at, "note " + std::to_string(step), ParaFormat{"N", {}, {}, {}});
        } else if (what == 16) {
            s.insert_anchor(at, "anchor " + std::to_string(step));
        } else if (what == 17) {
            s.insert_xref(at, CrossRef{rng() % 100, "Page Number"});
        } else if (what == 18 && rng() % 4 == 0) {
            s.insert_table(at, grid({{"t" + std::to_string(step)}}, rng() % 3 + 1));
        } else {
            s.format_paras(at, at + rng() % 400, [&](ParaFormat& f) { f.style = "P" + std::to_string(rng() % 3); });
        }
    }
    return s;
}

// The runs of `clip` spoilt as a story read from a file may have them: a run cut in two of one
// format (not in normal form), cut inside a character, an empty run, the runs falling short of
// the text.
void spoil_runs(std::mt19937& rng, Story& clip) {
    std::vector<CharRun> runs = clip.chars.to_vector();
    for (int n = static_cast<int>(rng() % 6); n > 0 && !runs.empty(); --n) {
        const size_t i = rng() % runs.size();
        switch (rng() % 4) {
            case 0:
            case 1:
                if (runs[i].len > 1) {
                    const size_t cut = 1 + rng() % (runs[i].len - 1);
                    CharRun tail{runs[i].len - cut, runs[i].format};
                    runs[i].len = cut;
                    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
                }
                break;
            case 2: runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i), CharRun{0, runs[i].format}); break;
            default: runs.back().len -= std::min(runs.back().len, size_t{2}); break;
        }
    }
    clip.chars = runs;
}

// The grafting paste against the run-by-run paste on stories of many chunks: the same story
// (text, runs, paragraph formats, side lists, tables, `rev`), twice over with the same clip;
// and the graft shares the pasted story's chunks, the copies before and after the paste
// counting what they hold alike from either side.
TEST(StoryPaste, GraftsTheChunksOfLongStoriesAsTheRunByRunPasteInserts) {
    std::mt19937 rng(144);
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        const Story made = long_story(rng, StoryId{3}, 60 + static_cast<int>(rng() % 60));
        Story receiver = made;
        receiver.anchorIds.reset();
        Story expected = made;
        expected.anchorIds.reset();
        const Story source = long_story(rng, StoryId{9}, 30 + static_cast<int>(rng() % 60));
        const size_t len = source.text.size() + 1;
        Story clip = rng() % 3 == 0 ? source : source.extract(rng() % len, rng() % len);
        const bool spoilt = rng() % 3 == 0;
        if (spoilt) spoil_runs(rng, clip);
        for (int again = 0; again < 2; ++again) {
            const size_t pos = receiver.snap(rng() % (receiver.text.size() + 1));
            const size_t k = receiver.para_at(pos);
            if (count_char(clip.text, TABLE_MARK) > 0 && k < receiver.paras.size() && receiver.paras[k].table) break;
            const Story before = receiver;
            const size_t want = paste_run_by_run(expected, pos, clip);
            const size_t got = receiver.insert_story(pos, clip);
            SCOPED_TRACE(::testing::Message() << "round " << round << " paste " << again << (spoilt ? " spoilt" : ""));
            ASSERT_EQ(got, want);
            ASSERT_EQ(file_text(receiver), file_text(expected));
            ASSERT_TRUE(receiver.check()) << receiver.check().error();
            ++compared;
            // (Once a clip is pasted twice its chunks are held twice, and count twice.)
            const auto alike = [](const auto& a, const auto& b) {
                std::vector<const void*> ids = b.chunks().chunk_ids();
                std::ranges::sort(ids);
                if (std::ranges::adjacent_find(ids) != ids.end()) return true;
                return a.unshared_bytes(&b) + b.unshared_bytes(nullptr) == b.unshared_bytes(&a) + a.unshared_bytes(nullptr);
            };
            EXPECT_TRUE(alike(before.text, receiver.text));
            EXPECT_TRUE(alike(before.chars, receiver.chars));
            EXPECT_TRUE(alike(before.paras, receiver.paras));
            // Beyond the receiving story, the pasted text holds only the chunks at its two ends
            // and the nodes above them; so do its runs when in normal form.
            const size_t seams = 6 * TEXT_CHUNK;
            EXPECT_LE(clip.text.unshared_bytes(&receiver.text), seams);
            if (!spoilt && clip.text.size() > 0) {
                EXPECT_LE(clip.chars.unshared_bytes(&receiver.chars), seams);
            }
        }
    }
    EXPECT_GT(compared, 50);
}

// A pasted story with more entries than marks of a kind writes only the entries made for its
// marks: the receiver's own come through untouched.
TEST(StoryPaste, NeverWritesTheReceiversEntries) {
    Story r = Story::with_text(StoryId{4}, "ab", ParaFormat{});
    r.insert_note(r.text.size(), "KEEP ME", ParaFormat{});
    r.insert_xref(r.text.size(), CrossRef{42, "Page Number"});
    r.insert_anchor(r.text.size(), "Mine");
    r.insert_index_ref(r.text.size(), IndexRef{{"topic"}, {}, {}});
    r.insert_object(r.text.size(), AnchoredObject::default_());
    const Story kept = r;

    Story intruder = Story::with_text(StoryId{0}, "zz", ParaFormat{});
    intruder.notes.push_back(make_shared_part<Footnote>(Footnote{1, Story::with_text(StoryId{0}, "INTRUDER", {})}));
    intruder.xrefs.push_back(make_shared_part<CrossRef>(CrossRef{7, "Page Number"}));
    intruder.anchors.push_back(make_shared_part<TextAnchor>(TextAnchor{99, "Other"}));
    intruder.indexRefs.push_back(make_shared_part<IndexRef>(IndexRef{{"other"}, {}, {}}));
    intruder.objects.push_back(make_shared_part<AnchoredObject>(AnchoredObject::default_()));

    EXPECT_EQ(r.insert_story(0, intruder), 2u);
    EXPECT_EQ(r.text, "zz" + kept.text.str());
    EXPECT_TRUE(r.check()) << r.check().error();
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0]->text.text, "KEEP ME");
    EXPECT_TRUE(same_part(r.xrefs[0], kept.xrefs[0]));
    EXPECT_TRUE(same_part(r.anchors[0], kept.anchors[0]));
    EXPECT_TRUE(same_part(r.indexRefs[0], kept.indexRefs[0]));
    EXPECT_TRUE(same_part(r.objects[0], kept.objects[0]));
    // Paragraph formats the paste did not make stay as well.
    Story two = Story::with_text(StoryId{4}, "a\nb", ParaFormat{"Mine", {}, {}, {}});
    Story more = Story::with_text(StoryId{0}, "z", ParaFormat{});
    more.paras.push_back(ParaFormat{"Intruder", {}, {}, {}});
    two.insert_story(0, more);
    EXPECT_EQ(two.paras[1].style, "Mine");
}

// A pasted story's notes and endnotes come with their texts (an imported story carries both).
TEST(StoryPaste, NotesAndEndnotesKeepTheirText) {
    Story clip = Story::with_text(StoryId{0}, "x", ParaFormat{});
    clip.insert_note(1, "foot", ParaFormat{});
    clip.insert_endnote(0, "end", ParaFormat{});
    Story r = Story::with_text(StoryId{3}, "ab", ParaFormat{});
    r.insert_endnote(2, "mine", ParaFormat{});
    r.insert_story(1, clip);
    EXPECT_TRUE(r.check()) << r.check().error();
    ASSERT_EQ(r.endnotes.size(), 2u);
    EXPECT_EQ(r.endnotes[0]->text.text, "end");
    EXPECT_EQ(r.endnotes[1]->text.text, "mine");
    EXPECT_NE(r.endnotes[0]->id, r.endnotes[1]->id);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0]->text.text, "foot");
}

// A story carrying a table, pasted anywhere in another table's anchor paragraph, lands in a
// paragraph of its own after it: both tables stay, each anchored once.
TEST(StoryPaste, ATableIntoAnAnchorParagraphGetsItsOwn) {
    Story clip = Story::with_text(StoryId{0}, "", ParaFormat{});
    clip.insert_table(0, grid({{"pasted"}}, 5));
    clip = clip.extract(0, clip.text.size());
    const struct {
        size_t pos;
        std::string text;
    } cases[] = {
        {2, "a\n" + TM + "\n" + TM + "\n\nb"},  // before the receiving mark
        {5, "a\n" + TM + "\n" + TM + "\n\nb"},  // after it
    };
    for (const auto& c : cases) {
        Story r = Story::with_text(StoryId{2}, "a\nb", ParaFormat{});
        r.insert_table(1, grid({{"own"}}, 8));
        ASSERT_EQ(r.text, "a\n" + TM + "\nb");
        const size_t end = r.insert_story(c.pos, clip);
        EXPECT_EQ(r.text, c.text) << c.pos;
        EXPECT_EQ(end, 2 + TM.size() + 1 + TM.size() + 1) << c.pos;
        EXPECT_TRUE(r.check()) << c.pos << ": " << r.check().error();
        ASSERT_EQ(r.tables.size(), 2u) << c.pos;
        EXPECT_EQ(r.tables.at(8)->cells[0].text->text, "own");
        EXPECT_EQ(r.tables.at(9)->cells[0].text->text, "pasted");
        EXPECT_EQ(r.table_anchor(8), 2u);
        EXPECT_EQ(r.table_anchor(9), 2 + TM.size() + 1);
    }
}

// A story given away to be pasted gives its table over: the receiver's table is the grid that
// was the given story's, not a copy of it; a table the given story shares with another story
// (a copy of it kept) is copied, and the copy kept loses nothing.
TEST(StoryPaste, AGivenStoryGivesItsTablesOver) {
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        Story given = Story::with_text(StoryId{0}, "", ParaFormat{});
        given.insert_table(0, grid({{"a", "b"}, {"c", "d"}}, 5));
        const Cell* cells = given.tables.at(5)->cells.data();
        std::optional<Story> kept;
        if (shared) kept = given;
        Story r = Story::with_text(StoryId{2}, "x", ParaFormat{});
        const std::size_t end = r.insert_story_given(1, given);
        Story copied = Story::with_text(StoryId{2}, "x", ParaFormat{});
        EXPECT_EQ(end, copied.insert_story(1, kept ? *kept : r.extract(1, end)));
        EXPECT_EQ(r.text, copied.text);
        EXPECT_TRUE(r.check()) << r.check().error();
        ASSERT_EQ(r.tables.size(), 1u);
        const Table& placed = *r.tables.begin()->second;
        ASSERT_EQ(placed.cells.size(), 4u);
        EXPECT_EQ(placed.cells[3].text->text, "d");
        EXPECT_EQ(placed.cells.data() == cells, !shared) << "the grid is taken over only when held once";
        if (kept) {
            EXPECT_EQ(kept->tables.at(5)->cells[3].text->text, "d");
        }
    }
}

// A clip whose runs hold equal neighbours at chosen places among long stretches in normal form
// (1,200 runs, put six to a chunk): the first run of a chunk after forty kept ones, a run
// inside a chunk, chunks rebuilt one after another, two places with a long stretch between,
// the first chunk and the last run. The paste is the run-by-run one, and the receiver shares
// most of the clip's run storage.
TEST(StoryPaste, RunsWithEqualNeighboursAmongLongStretches) {
    const std::vector<std::vector<size_t>> cases = {
        {}, {240}, {243}, {240, 246, 254, 258}, {240, 480}, {1, 1199},
    };
    for (const std::vector<size_t>& twins : cases) {
        std::vector<CharRun> runs;
        std::string text;
        size_t k = 0;
        for (size_t i = 0; i < 1200; ++i) {
            if (std::ranges::find(twins, i) == twins.end()) ++k;  // a twin repeats the format before it
            runs.push_back(CharRun{3, CharFormat{k % 2 ? "Emphasis" : "Strong", {}}});
            text += "x\xC3\xA9";
        }
        Story clip = Story::with_text(StoryId{0}, text, ParaFormat{});
        clip.chars = runs;
        Story receiver = Story::with_text(StoryId{3}, "receiving text", ParaFormat{});
        Story expected = receiver;
        SCOPED_TRACE(::testing::Message() << twins.size() << " twins from " << (twins.empty() ? 0 : twins[0]));
        ASSERT_EQ(receiver.insert_story(4, clip), paste_run_by_run(expected, 4, clip));
        EXPECT_EQ(file_text(receiver), file_text(expected));
        EXPECT_TRUE(receiver.check()) << receiver.check().error();
        EXPECT_LT(clip.chars.unshared_bytes(&receiver.chars) * 4, clip.chars.unshared_bytes(nullptr));
    }
}

// A paste inside a run: the run's two parts join the pasted runs of their format at either
// end, at both ends, or at neither, as the run-by-run paste joins them.
TEST(StoryPaste, InsideARunJoinsThePastedEndsOfItsFormat) {
    const CharFormat x{"Emphasis", {}};
    const CharFormat y{"Strong", {}};
    const std::vector<std::vector<CharFormat>> clips = {{x}, {y}, {x, y}, {y, x}, {x, y, x}, {y, x, y}};
    for (const std::vector<CharFormat>& formats : clips) {
        Story clip = Story::with_text(StoryId{0}, std::string(2 * formats.size(), 'c'), ParaFormat{});
        std::vector<CharRun> runs;
        for (const CharFormat& f : formats) runs.push_back(CharRun{2, f});
        clip.chars = runs;
        for (const size_t pos : {2, 6}) {
            Story receiver = Story::with_text(StoryId{3}, "aaaabbbb", ParaFormat{});
            receiver.chars = std::vector<CharRun>{CharRun{4, x}, CharRun{4, y}};
            Story expected = receiver;
            SCOPED_TRACE(::testing::Message() << formats.size() << " runs from " << formats[0].style << " at " << pos);
            ASSERT_EQ(receiver.insert_story(pos, clip), paste_run_by_run(expected, pos, clip));
            EXPECT_EQ(file_text(receiver), file_text(expected));
            EXPECT_TRUE(receiver.check()) << receiver.check().error();
        }
    }
}

}  // namespace
}  // namespace slice_test
}  // namespace brivane::doc
