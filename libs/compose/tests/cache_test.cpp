#include "compose/cache.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "compose/story.h"
#include "compose/vars.h"
#include "compose/xref.h"
#include "docs.h"
#include "doc/anchored.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "fonts/fontdb.h"

namespace cache_test {

using namespace brivane;
using namespace brivane::compose;
using namespace compose_test;

namespace {

// Two single-frame stories on pages 0 and 1 of a four-page document.
struct TwoStories {
    doc::Document d = pages_doc(4);
    doc::ItemId fa, fb;
    doc::StoryId a, b;
    TwoStories() {
        fa = add_frame(d, 0, geom::Rect(36, 36, 300, 300), "Alpha beta gamma.");
        fb = add_frame(d, 1, geom::Rect(36, 36, 300, 300), "Delta epsilon.");
        a = story_of(d, fa);
        b = story_of(d, fb);
    }
    std::vector<std::uint64_t> full(doc::StoryId id) const { return full_of(d, id); }
    static std::vector<std::uint64_t> full_of(const doc::Document& d, doc::StoryId id) {
        const ItemLocations locs(d);
        Signature s = signature(d, *d.story(id), locs);
        extend_signature(d, id, *d.story(id), locs, s.words);
        return s.words;
    }
};

TEST(SipHash13, MatchesReferenceVectors) {
    // Python 3.11 under PYTHONHASHSEED=0 hashes non-empty bytes with SipHash-1-3, keys zero.
    const std::pair<std::string_view, std::uint64_t> cases[] = {
        {"a", 4644417185603328019ULL},
        {"abc", 13851880170939887858ULL},
        {"abcdefgh", 4574395652268504554ULL},
        {"abcdefghijklmno", 2293029479765367930ULL},
        {"hello world, sipHash", 524529117529293988ULL},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(siphash13(text), want) << text;
        // Fed piecewise, byte by byte after a split, gives the same.
        SipHasher h;
        h.bytes(text.substr(0, 1));
        for (char c : text.substr(1)) h.byte(std::uint8_t(c));
        EXPECT_EQ(h.finish(), want) << text;
    }
}

TEST(Signature, EditsChangeOnlyWhatTheyTouch) {
    TwoStories t;
    const auto base_a = signature(t.d, *t.d.story(t.a)).words;
    const auto doc0 = doc_signature(t.d);
    doc::Document e = t.d;
    e.story_mut(t.b)->insert(0, "x");
    EXPECT_EQ(signature(e, *e.story(t.a)).words, base_a);
    EXPECT_NE(doc_signature(e), doc0);
    e.story_mut(t.a)->insert(0, "y");
    EXPECT_NE(signature(e, *e.story(t.a)).words, base_a);

    // A frame no spread holds gives the single word 0.
    doc::Document f = t.d;
    f.story_mut(t.a)->frames.push_back(doc::ItemId{999999});
    const auto words = signature(f, *f.story(t.a)).words;
    EXPECT_EQ(words.back(), 0u);

    // A wrap item on the frame's spread counts; an unrelated item without wrap does not.
    doc::Document g = t.d;
    const doc::ItemId wrap = add_wrap(g, geom::Rect(400, 400, 450, 450), doc::WrapMode::BoundingBox);
    const auto with_wrap = signature(g, *g.story(t.a)).words;
    EXPECT_NE(with_wrap, base_a);
    doc::Document h = g;
    item_mut(h, wrap).xf = geom::Affine::translate({5, 0});
    EXPECT_NE(signature(h, *h.story(t.a)).words, with_wrap);
    doc::Document k = g;
    item_mut(k, wrap).wrap.mode = doc::WrapMode::None;
    const auto plain = add_wrap(k, geom::Rect(10, 10, 20, 20), doc::WrapMode::None);
    const auto before = signature(k, *k.story(t.a)).words;
    item_mut(k, plain).xf = geom::Affine::translate({1, 0});
    EXPECT_EQ(signature(k, *k.story(t.a)).words, before);
}

// What the composition reads from the rest of the document, each change alone.
TEST(Signature, ExtensionCoversWhatCompositionReads) {
    TwoStories t;
    const auto base = t.full(t.b);
    const std::pair<const char*, std::function<void(doc::Document&)>> changes[] = {
        {"pages inserted before the frame", [](doc::Document& d) { ASSERT_TRUE(d.insert_pages(std::nullopt, 1, std::nullopt)); }},
        {"section restyled", [](doc::Document& d) { d.sections.mut().front().style = doc::NumberStyle::UpperRoman; }},
        {"layer hidden", [](doc::Document& d) { d.layers.mut().front().visible = false; }},
        {"baseline grid", [](doc::Document& d) { d.settings.mut().baselineGrid.increment = 14; }},
        {"endnote format", [](doc::Document& d) { d.endnoteOptions.mut().prefix = "n"; }},
        {"condition hidden", [](doc::Document& d) { doc::Condition c;
             c.name = "c";
             c.visible = false;
             d.conditions.push_back(c); }},
        {"advanced type", [](doc::Document& d) { d.settings.mut().advancedType.subscriptSize = 50; }},
        {"hyphenation exceptions", [](doc::Document& d) { d.hyphenationExceptions.push_back("ta-ble"); }},
    };
    for (const auto& [what, change] : changes) {
        doc::Document e = t.d;
        change(e);
        EXPECT_NE(TwoStories::full_of(e, t.b), base) << what;
    }
    EXPECT_EQ(t.full(t.b), base);
}

// The signature of a story with its thread cut after k frames, cut from the whole thread's
// (the first word, the story record's identity, aside).
TEST(Signature, CutWordsAreTheCutThreadsSignature) {
    doc::Document d = pages_doc(5);
    const doc::ItemId first = add_frame(d, 0, geom::Rect(36, 36, 300, 300), "Alpha beta gamma.");
    doc::ItemId last = first;
    for (std::size_t p = 1; p < 4; ++p) last = add_frame(d, p, geom::Rect(36, 36, 300, 300), "", last);
    const doc::StoryId id = story_of(d, first);
    d.story_mut(id)->insert_note(5, "A note.", doc::ParaFormat{});
    const ItemLocations locs(d);
    const doc::Story& story = *d.story(id);
    const VarMarks marks = variable_marks(story.text);
    Signature whole = signature(d, story, locs);
    extend_signature(d, id, story, locs, whole, marks);
    ASSERT_EQ(story.frames.size(), 4u);
    EXPECT_EQ(cut_words(whole, 4), whole.words);
    for (std::size_t k = 0; k <= 4; ++k) {
        doc::Story cut = story;
        cut.frames.resize(k);
        Signature want = signature(d, cut, locs);
        extend_signature(d, id, cut, locs, want.words, marks);
        std::vector<std::uint64_t> got = cut_words(whole, k);
        ASSERT_EQ(got.size(), want.words.size()) << k;
        EXPECT_TRUE(std::equal(got.begin() + 1, got.end(), want.words.begin() + 1)) << k;
    }
}

// The frames' words a signature takes from the last one made serve only while the spreads, the
// thread and the sections are the same: a change of the pages under a frame composes again.
TEST(Cache, ComposesAgainWhenTheFramesPagesChange) {
    TwoStories t;
    const std::pair<const char*, std::function<void(doc::Document&)>> changes[] = {
        {"pages inserted before the frame",
         [](doc::Document& d) { ASSERT_TRUE(d.insert_pages(std::nullopt, 1, std::nullopt)); }},
        {"section restyled", [](doc::Document& d) { d.sections.mut().front().style = doc::NumberStyle::UpperRoman; }},
    };
    for (const auto& [what, change] : changes) {
        Cache cache;
        const auto before = cache.get(t.d, t.b);
        EXPECT_EQ(cache.get(t.d, t.b), before) << what;
        doc::Document e = t.d;
        change(e);
        EXPECT_NE(cache.get(e, t.b), before) << what;
        EXPECT_EQ(cache.get(e, t.b), cache.get(e, t.b)) << what;
    }
}

TEST(Signature, FontLoadedAfterCompositionChangesIt) {
    TwoStories t;
    const auto before = t.full(t.a);
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    ASSERT_TRUE(in);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                     std::istreambuf_iterator<char>());
    fonts::FaceList faces{fonts::make_face(fonts::FontBytes::shared(bytes), fonts::FontSource::builtin(), 0,
                                           "Cache Test Loaded", "Regular", {})};
    ASSERT_EQ(fonts::FontDb::global().insert_faces(std::move(faces)), 1u);
    EXPECT_NE(t.full(t.a), before);
}

TEST(Cache, ComposesOncePerSnapshotAndOnlyTheEditedStory) {
    TwoStories t;
    Cache cache;
    const auto a1 = cache.get(t.d, t.a);
    const auto b1 = cache.get(t.d, t.b);
    EXPECT_EQ(cache.get(t.d, t.a), a1);
    EXPECT_EQ(a1->frames.size(), 1u);

    doc::Document e = t.d;
    e.story_mut(t.a)->insert(0, "New ");
    const auto a2 = cache.get(e, t.a);
    EXPECT_NE(a2, a1);
    EXPECT_EQ(cache.get(e, t.b), b1);
    EXPECT_TRUE(Cache::changed_frames(*a2, compose_story(e, t.a)).empty());

    // The older snapshot finds the replaced composition through `previous`; a third finds none.
    EXPECT_EQ(cache.composed_for(t.d, t.a), a1);
    EXPECT_EQ(cache.composed_for(e, t.a), a2);
    doc::Document f = e;
    f.story_mut(t.a)->insert(0, "Z");
    EXPECT_EQ(cache.composed_for(f, t.a), nullptr);
}

// An edit undone and followed by another edit repeats the story's `rev`; the replaced records
// are kept with their compositions, so no new record takes their address and matches them.
TEST(Cache, RepeatedRevAfterUndoNeverMatchesAStaleResult) {
    TwoStories t;
    Cache cache;
    cache.get(t.d, t.a);
    for (int round = 0; round < 20; ++round) {
        {
            doc::Document edited = t.d;
            edited.story_mut(t.a)->insert(0, std::string(std::size_t(round % 3) + 1, 'x'));
            cache.get(edited, t.a);
        }
        doc::Document other = t.d;  // the undo, then another edit with the same `rev`
        other.story_mut(t.a)->insert(0, "Q");
        EXPECT_EQ(cache.get(other, t.a)->len, other.story(t.a)->text.size()) << round;
        EXPECT_EQ(cache.composed_for(other, t.a)->len, other.story(t.a)->text.size()) << round;
    }
}

TEST(Cache, MissingStoryIsEmptyAndNotCached) {
    TwoStories t;
    Cache cache;
    const auto c = cache.get(t.d, doc::StoryId{424242});
    EXPECT_EQ(c->story, doc::StoryId{424242});
    EXPECT_TRUE(c->frames.empty());
    EXPECT_FALSE(c->overset);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.composed_for(t.d, doc::StoryId{424242}), nullptr);
}

TEST(Cache, DocumentsSharingAStoryIdRecompose) {
    TwoStories one;
    TwoStories two;
    two.d.story_mut(two.a)->replace(0, two.d.story(two.a)->text.size(), "Something else entirely.");
    ASSERT_EQ(one.a, two.a);
    Cache cache;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(cache.get(one.d, one.a)->len, one.d.story(one.a)->text.size());
        EXPECT_EQ(cache.get(two.d, two.a)->len, two.d.story(two.a)->text.size());
    }
}

TEST(Cache, ChangedFrames) {
    doc::Document d = pages_doc(2);
    // A frame break (U+E003) sends the second paragraph to the second frame.
    const doc::ItemId f1 = add_frame(d, 0, geom::Rect(36, 36, 200, 80), "One two.\ue003\nThree four.");
    const doc::ItemId f2 = add_frame(d, 1, geom::Rect(36, 36, 200, 300), "", f1);
    const doc::StoryId s = story_of(d, f1);
    const ComposedStory old = compose_story(d, s);
    EXPECT_TRUE(Cache::changed_frames(old, old).empty());
    doc::Document e = d;
    const std::size_t end = e.story(s)->text.size();
    e.story_mut(s)->insert(end - 1, " more");
    const ComposedStory changed = compose_story(e, s);
    EXPECT_EQ(Cache::changed_frames(old, changed), std::vector<doc::ItemId>{f2});
    // A frame only the old composition has comes last.
    ComposedStory fewer = old;
    fewer.frames.erase(fewer.frames.begin());
    EXPECT_EQ(Cache::changed_frames(old, fewer), std::vector<doc::ItemId>{f1});
    // A frame with an anchored object is always reported.
    ComposedStory with_object = old;
    with_object.frames[0].objects.push_back({});
    EXPECT_EQ(Cache::changed_frames(with_object, with_object), std::vector<doc::ItemId>{f1});
}

// Within a frame, the lines drawn otherwise place by place: a line whose text only moved by the
// bytes typed before it is alike; a frame that differs beyond its lines gives none.
TEST(Cache, ChangedLines) {
    doc::Document d = pages_doc(2);
    const doc::ItemId f1 = add_frame(d, 0, geom::Rect(36, 36, 200, 400),
                                     "One two three.\nFour five six seven eight nine ten eleven twelve thirteen "
                                     "fourteen fifteen sixteen.\nSeventeen.\ue003\nOn the next page.");
    const doc::ItemId f2 = add_frame(d, 1, geom::Rect(36, 36, 200, 300), "", f1);
    const doc::StoryId s = story_of(d, f1);
    const ComposedStory old = compose_story(d, s);
    ASSERT_EQ(old.frames.size(), 2u);
    const FrameText& first = old.frames[0];
    ASSERT_GE(first.lines.size(), 4u);
    const std::size_t seventeen = d.story(s)->text.str().find("Seventeen");
    std::size_t last = 0;  // the line "Seventeen."
    while (last + 1 < first.lines.size() && first.lines.first_byte(first.lines[last + 1]) <= seventeen) ++last;
    ASSERT_EQ(first.lines.first_byte(first.lines[last]), seventeen);
    const auto index_of = [](const FrameText& f, const Line* l) { return std::size_t(l - f.lines.begin()); };
    struct Case {
        const char* what;
        std::function<void(doc::Story&)> edit;
        doc::ItemId frame;
        std::optional<std::vector<std::size_t>> want;  // the old lines changed (none: the frame whole)
    };
    const std::vector<Case> cases{
        {"composed again", [](doc::Story&) {}, f1, std::vector<std::size_t>{}},
        {"a letter in the first line: the lines after it only moved", [](doc::Story& st) { st.insert(3, "s"); }, f1,
         std::vector<std::size_t>{0}},
        {"a letter in the last line", [&](doc::Story& st) { st.insert(seventeen + 3, "n"); }, f1,
         std::vector<std::size_t>{last}},
        {"the next frame, its text moved", [](doc::Story& st) { st.insert(3, "s"); }, f2, std::vector<std::size_t>{}},
        {"a paragraph's shading", [](doc::Story& st) {
             st.paras.mut(0).para.mut().shadingOn = true;
         }, f1, std::nullopt},
        {"no such frame", [](doc::Story&) {}, doc::ItemId{999999}, std::nullopt},
    };
    for (const Case& c : cases) {
        doc::Document e = d;
        c.edit(*e.story_mut(s));
        const ComposedStory now = compose_story(e, s);
        const auto got = Cache::changed_lines(old, now, c.frame, d.story(s), e.story(s));
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (!got) continue;
        std::vector<std::size_t> lines;
        const FrameText* in_old = nullptr;
        for (const FrameText& f : old.frames)
            if (f.item == c.frame) in_old = &f;
        for (const Cache::LinePair& pair : *got) {
            ASSERT_TRUE(pair.old && pair.now) << c.what << ": the same number of lines";
            lines.push_back(index_of(*in_old, pair.old));
        }
        EXPECT_EQ(lines, *c.want) << c.what;
    }
}

TEST(Cache, ChangedFramesWithNotesAndObjects) {
    // Frame 1 holds a footnote and an anchored object, frame 2 plain text.
    doc::Document d = pages_doc(2);
    const doc::ItemId f1 = add_frame(d, 0, geom::Rect(36, 36, 300, 300), "One two three four.\ue003\nFive six.");
    const doc::ItemId f2 = add_frame(d, 1, geom::Rect(36, 36, 300, 300), "", f1);
    const doc::StoryId s = story_of(d, f1);
    {
        doc::Story& st = *d.story_mut(s);
        st.insert_note(7, "A note at the foot.", doc::ParaFormat{});
        doc::AnchoredObject o = doc::AnchoredObject::default_();
        o.item.path = geom::shapes::rectangle({0, 0, 20, 12});
        st.insert_object(3, std::move(o));
    }
    const ComposedStory old = compose_story(d, s);
    ASSERT_EQ(old.frames.at(0).notes.size(), 1u);
    ASSERT_EQ(old.frames.at(0).objects.size(), 1u);
    const auto end_of = [](const doc::Document& e, doc::StoryId id) { return e.story(id)->text.size(); };
    struct Case {
        const char* what;
        std::function<void(doc::Story&)> edit;
        bool stories;  // the two stories given
        std::vector<doc::ItemId> want;
    };
    const std::vector<Case> cases{
        {"composed again, nothing changed", [](doc::Story&) {}, true, {}},
        {"objects without their stories", [](doc::Story&) {}, false, {f1}},
        {"a letter in the other frame", [&](doc::Story& st) { st.insert(end_of(d, s) - 2, "x"); }, true, {f2}},
        {"the note's text", [](doc::Story& st) {
             doc::Footnote n = *st.notes[0];
             n.text.insert(0, "Longer: ");
             st.notes.set(0, doc::make_shared_part<doc::Footnote>(std::move(n)));
         }, true, {f1}},
        {"the object's record", [](doc::Story& st) {
             st.objects.set(0, doc::make_shared_part<doc::AnchoredObject>(*st.objects[0]));
         }, true, {f1}},
    };
    for (const Case& c : cases) {
        doc::Document e = d;
        c.edit(*e.story_mut(s));
        const ComposedStory now = compose_story(e, s);
        const auto got = c.stories ? Cache::changed_frames(old, now, d.story(s), e.story(s)) : Cache::changed_frames(old, now);
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(Cache, EvictsOnlyAboveTheLimit) {
    TwoStories t;
    Cache cache;
    // Fill the cache with page-named entries of one story: each name is its own key.
    for (std::size_t i = 0; i < Cache::EVICT_ABOVE; ++i) cache.get(t.d, t.b, "p" + std::to_string(i));
    EXPECT_EQ(cache.size(), Cache::EVICT_ABOVE);
    cache.get(t.d, t.b, std::string("one more"));  // 4,096 entries before: nothing removed
    EXPECT_EQ(cache.size(), Cache::EVICT_ABOVE + 1);
    // Refresh the last 10 names (and the one just added), then insert: with 4,097 entries those
    // used within the last 63 asks stay.
    for (std::size_t i = Cache::EVICT_ABOVE - 10; i < Cache::EVICT_ABOVE; ++i) cache.get(t.d, t.b, "p" + std::to_string(i));
    cache.get(t.d, t.b, std::string("last"));
    // The insertion is ask 4,108: kept are the entries last used at asks 4,045 to 4,107 (fills
    // 4,045 to 4,096, "one more", the 10 refreshed among those fills), plus the new entry.
    EXPECT_EQ(cache.size(), 54u);
}

TEST(Cache, ConcurrentGets) {
    TwoStories t;
    Cache cache;
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (cache.get(t.d, i % 2 ? t.a : t.b)->frames.size() != 1) ++bad;
                if (i % 5 == 0) cache.composed_for(t.d, t.a);
                if (i % 7 == 0) cache.xref_index(t.d);
                if (i % 9 == 0) cache.running_index(t.d);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

// ---- running headers and variables -------------------------------------------------------

TEST(RunningIndex, ValuesByPage) {
    RunningIndex index;
    index.occurrences[{"Head", false}] = {{2, {"two first", "two last"}}, {5, {"five first", "five last"}}};
    const std::tuple<std::size_t, doc::Use, std::string> cases[] = {
        {0, doc::Use::FirstOnPage, ""},        {1, doc::Use::LastOnPage, ""},
        {2, doc::Use::FirstOnPage, "two first"}, {2, doc::Use::LastOnPage, "two last"},
        {3, doc::Use::FirstOnPage, "two last"},  {4, doc::Use::LastOnPage, "two last"},
        {5, doc::Use::FirstOnPage, "five first"}, {9, doc::Use::FirstOnPage, "five last"},
    };
    for (const auto& [page, use, want] : cases) EXPECT_EQ(index.value("Head", false, use, page), want) << page;
    EXPECT_EQ(index.value("Head", true, doc::Use::FirstOnPage, 3), "");
}

TEST(Vars, Clean) {
    EXPECT_EQ(vars::clean("a\tb\u2028c\ue00bd\ue1ffe\nf"), "a b cde\nf");
}

// A document whose running header "Head" (paragraph style "Head") shows in a story on every
// page, and a source story with "Head" paragraphs on pages 2 and 5 (two on page 2).
struct Headers {
    doc::Document d = pages_doc(7);
    doc::StoryId source;
    doc::StoryId header;
    Headers() {
        auto& styles = doc::make_mut(d.styles).paragraph;
        doc::ParagraphStyle head = styles.back();
        head.name = "Head";
        styles.push_back(head);
        d.textVariables.push_back(doc::TextVariable::new_(
            "RH", doc::VarKind{doc::VarKind::RunningHeader{"Head", doc::Use::FirstOnPage, false}}));
        d.textVariables.mut().back().before = "<";
        d.textVariables.mut().back().after = ">";
        std::optional<doc::ItemId> prev;
        for (std::size_t p = 0; p < 7; ++p)
            prev = add_frame(d, p, geom::Rect(36, 100, 300, 700), p == 0 ? "x" : "", prev);
        source = story_of(d, *prev);
        doc::Story& s = *d.story_mut(source);
        // A frame break (U+E003) ends the paragraphs that fill pages 0, 1, 2, 3 and 4.
        s.replace(0, s.text.size(),
                  "a\ue003\nb\ue003\nFirst\nSecond\nc\ue003\nd\ue003\ne\ue003\nFifth");
        for (std::size_t k : {2, 3, 7}) s.paras.mut(k).style = "Head";
        const doc::ItemId hf = add_frame(d, 3, geom::Rect(36, 36, 300, 80), "");
        header = story_of(d, hf);
        const std::size_t i = d.textVariables.size() - 1;
        const std::string mark{char(0xEE), char(0x84 + (i >> 6)), char(0x80 + (i & 63))};  // U+E100 + i
        d.story_mut(header)->insert(0, mark);
    }
};

TEST(RunningIndex, BuildFromCompositions) {
    Headers h;
    Cache cache;
    const auto index = cache.running_index(h.d);
    const auto it = index->occurrences.find({"Head", false});
    ASSERT_NE(it, index->occurrences.end());
    ASSERT_TRUE(it->second.contains(2));
    EXPECT_EQ(it->second.at(2).first, "First");
    EXPECT_EQ(it->second.at(2).last, "Second");
    // Values on each page: before and after only until the first occurrence.
    const std::size_t var = h.d.textVariables.size() - 1;
    EXPECT_EQ(vars::values(h.d, 0, index.get())[var], "<>");
    EXPECT_EQ(vars::values(h.d, 3, index.get())[var], "<Second>");
    EXPECT_EQ(vars::values(h.d, 3, nullptr)[var], "<>");
    EXPECT_EQ(vars::values(h.d, 3, nullptr).size(), h.d.textVariables.size());
    // The header story shows the value of its page through the cache.
    const auto shown = cache.get(h.d, h.header);
    ASSERT_FALSE(shown->frames.empty());
    ASSERT_FALSE(shown->frames[0].lines.empty());
    EXPECT_GT(shown->frames[0].lines[0].glyphs.size(), 2u);
}

// ---- cross-references ------------------------------------------------------------------

TEST(Xref, Texts) {
    TwoStories t;
    doc::Story& target = *t.d.story_mut(t.b);
    const std::uint64_t anchor = target.insert_anchor(0, "here");
    t.d.xrefFormats = {{"Page", "page <pageNum />"}};
    const std::tuple<std::uint64_t, std::string, bool, std::string> cases[] = {
        {anchor, "Page", false, "page ?"},
        {anchor + 1000, "Page", false, "??"},
        {anchor, "Nope", false, "Delta epsilon."},
    };
    for (const auto& [to, format, with_index, want] : cases)
        EXPECT_EQ(xref::xref_text(t.d, doc::CrossRef{to, format}, nullptr), want) << format;

    // With the index the page name shows; the referring story composes with it through the cache.
    t.d.story_mut(t.a)->insert_xref(0, doc::CrossRef{anchor, "Page"});
    Cache cache;
    const auto index = cache.xref_index(t.d);
    ASSERT_TRUE(index->pages.contains(anchor));
    EXPECT_EQ(index->pages.at(anchor).second, "2");
    EXPECT_EQ(xref::xref_text(t.d, doc::CrossRef{anchor, "Page"}, index.get()), "page 2");
    const auto texts = xref::texts_in(t.d, *t.d.story(t.a), 0, t.d.story(t.a)->text.size(), index.get());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.begin()->second, "page 2");
    // A section prefix shows in the page name.
    t.d.sections.mut().front().prefix = "S-";
    t.d.sections.mut().front().includePrefix = true;
    EXPECT_EQ(cache.xref_index(t.d)->pages.at(anchor).second, "S-2");
}

TEST(Xref, AnchorInOversetTextIsNotIndexed) {
    doc::Document d = pages_doc(1);
    const doc::ItemId f = add_frame(d, 0, geom::Rect(36, 36, 100, 50), "Short.\nMuch more text that will not fit at all here in the frame.");
    const doc::StoryId s = story_of(d, f);
    const std::uint64_t anchor = d.story_mut(s)->insert_anchor(d.story(s)->text.size(), "late");
    ASSERT_TRUE(compose_story(d, s).overset);
    Cache cache;
    EXPECT_FALSE(cache.xref_index(d)->pages.contains(anchor));
}

}  // namespace

}  // namespace cache_test
