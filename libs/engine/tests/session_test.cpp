/*
 * Checks document states and the session that holds them by calling their functions directly
 * instead of running commands. A document state points to shared snapshots of its document: the
 * current one, the saved one, a preview's template and those in the undo history, so several
 * checks compare snapshots rather than content. The session keeps its documents in a list with an
 * active index, and adding, activating or closing a document moves that index. Page labels and
 * page references are read through the active document's sections and the session's preferences.
 */
#include "engine/session.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fixture.h"
#include "json/utf8.h"

namespace session_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;

TEST(DocState, New) {
    const std::uint64_t before = NEXT_UID.load();
    DocState a = DocState::new_(document());
    DocState b = DocState::new_(document(), std::filesystem::path("/tmp/x.qdrl"));
    // Other tests in the same process may have drawn ids from the shared counter, so the checks
    // use bounds and order instead of fixed numbers.
    EXPECT_GE(a.uid, before);
    EXPECT_GE(a.uid, 1u);
    EXPECT_GT(b.uid, a.uid);
    EXPECT_EQ(a.doc, a.saved);
    EXPECT_FALSE(a.unsaved());
    EXPECT_EQ(a.version, 1u);
    EXPECT_EQ(a.saved_version, 1u);
    EXPECT_EQ(a.history.limit, 1000u);
    EXPECT_TRUE(a.history.undo.empty());
    ASSERT_FALSE(a.doc->layers.empty());
    EXPECT_EQ(a.active_layer, a.doc->layers.front().id);
    EXPECT_EQ(a.selection, doc::Selection{});
    EXPECT_FALSE(a.interaction || a.preview_record || a.preview_template || a.font_scope || a.show_parents);

    // A bare document has no layers, so there is none to make active and the field stays empty.
    doc::Document bare;
    EXPECT_EQ(DocState::new_(std::move(bare)).active_layer, std::nullopt);
}

TEST(DocState, UnsavedByPointer) {
    DocState s = DocState::new_(document());
    const DocPtr saved = s.saved;
    s.doc = std::make_shared<const doc::Document>(*s.doc);  // equal content, another snapshot
    EXPECT_TRUE(s.unsaved());
    // Putting the saved snapshot back makes the state count as saved again, since the test is
    // which snapshot is current and not how often it was replaced.
    s.doc = saved;
    EXPECT_FALSE(s.unsaved());
}

// One U+FFFD stands for the longest start of a character that was still valid. F0 9F 98 is a good
// beginning cut short and gives one mark, while E0 80 80 fails at its second byte and gives three.
// Literals such as "a\xff" "b.qdrl" are split because a hex escape would otherwise swallow the b
// as another digit.
TEST(DocState, Title) {
    // Expected texts from Python's bytes.decode("utf-8", "replace").
    const std::pair<std::string, std::string> names[] = {
        {"Book.qdrl", "Book.qdrl"},
        {"caf\xc3\xa9.qdrl", "caf\xc3\xa9.qdrl"},
        {"a\xff" "b.qdrl", "a\xef\xbf\xbd" "b.qdrl"},
        {"x\xe2\x82.qdrl", "x\xef\xbf\xbd.qdrl"},
        {"\xe0\x80\x80z", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz"},
        {"\xf0\x9f\x98", "\xef\xbf\xbd"},
        {"\xed\xa0\x80s", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbds"},
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xafq", "\xef\xbf\xbd\xef\xbf\xbdq"},
        {"\xf0\x9f\x98\x80\xe2", "\xf0\x9f\x98\x80\xef\xbf\xbd"},
    };
    for (const auto& [name, title] : names) {
        DocState s = DocState::new_(document(1, false, "Doc title"), std::filesystem::path("/books") / name);
        EXPECT_EQ(s.title(), title);
        EXPECT_TRUE(json::utf8::valid(s.title()));
    }
    // The title is the last real name in the path: a trailing slash and a "." part are passed
    // over, so "/a/./" gives "a". Where the path ends in ".." or has no name at all, the
    // document's own title is used.
    const std::pair<const char*, const char*> paths[] = {
        {"/a/Book.qdrl", "Book.qdrl"}, {"Book.qdrl", "Book.qdrl"}, {"/a/Book.qdrl/", "Book.qdrl"},
        {"/a/b/..", "Doc title"},      {"/", "Doc title"},         {"..", "Doc title"},
        {"", "Doc title"},             {"/a/./", "a"},
    };
    for (const auto& [path, title] : paths)
        EXPECT_EQ(DocState::new_(document(1, false, "Doc title"), std::filesystem::path(path)).title(), title) << path;
    EXPECT_EQ(DocState::new_(document(1, false, "Doc title")).title(), "Doc title");
}

// A preview in progress on `s`: the template kept aside, a filled copy shown.
void start_preview(DocState& s) {
    // The template has to be taken before doc is replaced, or it would point to the copy and
    // ending the preview could not bring the original back. The version is left alone, so the
    // tests can count what ending the preview adds.
    s.preview_template = s.doc;
    s.doc = std::make_shared<const doc::Document>(*s.doc);
    s.preview_record = 3;
}

TEST(Session, AddSetActiveClose) {
    Session s;
    EXPECT_EQ(s.active, std::nullopt);
    EXPECT_EQ(s.doc_mut(), std::unexpected(EngineError::no_document()));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.add_document(DocState::new_(document())), static_cast<std::size_t>(i));
    // Closing document 0 shifts the others down by one, so the uid is kept to recognise document 1
    // at its new index.
    const std::uint64_t uid1 = s.docs[1]->uid;
    EXPECT_EQ(s.active, 2u);
    s.close_document(0);  // closing document 0 of three while 2 is active: the former 1 is active
    EXPECT_EQ(s.docs.size(), 2u);
    EXPECT_EQ(s.active, 0u);
    EXPECT_EQ(s.docs[0]->uid, uid1);
    s.close_document(7);  // past the end: nothing
    EXPECT_EQ(s.docs.size(), 2u);
    EXPECT_EQ(s.active, 0u);
    // Activating index 1 first makes the closed document both the active and the last one. Its
    // index no longer exists afterwards, so the active index has to drop to 0.
    s.set_active(1);
    s.close_document(1);  // the last: the new last becomes active
    EXPECT_EQ(s.active, 0u);
    s.close_document(0);
    EXPECT_EQ(s.active, std::nullopt);
    EXPECT_TRUE(s.docs.empty());
}

TEST(Session, PreviewEndsWhenActivationChanges) {
    Session s;
    s.add_document(DocState::new_(document()));
    s.add_document(DocState::new_(document()));
    // The list holds pointers to the states, so this reference and the one to the first document
    // stay good when a later add_document makes the list grow.
    DocState& second = *s.docs[1];
    start_preview(second);
    const DocPtr tmpl = second.preview_template;
    const std::uint64_t v = second.version;
    s.set_active(1);  // already active: the preview stays
    EXPECT_EQ(second.preview_record, 3u);
    EXPECT_EQ(second.version, v);
    s.set_active(5);  // out of range: nothing
    EXPECT_EQ(second.preview_record, 3u);
    s.set_active(0);
    EXPECT_EQ(second.preview_record, std::nullopt);
    EXPECT_EQ(second.preview_template, nullptr);
    // Ending the preview puts back the template snapshot itself, not a copy of it, and raises the
    // version once because the shown document changed.
    EXPECT_EQ(second.doc, tmpl);
    EXPECT_EQ(second.version, v + 1);

    DocState& first = *s.docs[0];
    start_preview(first);
    // At the largest value one more step would wrap to 0, and the version would seem to go
    // backwards.
    first.version = UINT64_MAX;
    s.add_document(DocState::new_(document()));  // adding ends it too, saturating the counter
    EXPECT_EQ(first.preview_template, nullptr);
    EXPECT_EQ(first.version, UINT64_MAX);
}

TEST(Session, PageLabelsAndReferences) {
    Session s;
    // Without a document a label is just the index plus one, while a reference has no pages to
    // point to and gives nothing.
    EXPECT_EQ(s.page_label(4), "5");
    EXPECT_EQ(s.resolve_page("1"), std::nullopt);

    // Pages 0 to 2 are labelled ii, iii and iv, and pages 3 to 12 are labelled 10 to 19. Page 5 is
    // therefore 10 + (5 - 3) = 12.
    doc::Document d = document(13);
    doc::Section roman;
    roman.start = 0;
    roman.startNumber = 2;
    roman.style = doc::NumberStyle::LowerRoman;
    doc::Section tens;
    tens.start = 3;
    tens.startNumber = 10;
    d.sections = {roman, tens};
    s.add_document(DocState::new_(std::move(d)));
    EXPECT_EQ(s.page_label(1), "iii");
    EXPECT_EQ(s.page_label(5), "12");

    using P = std::optional<std::uint64_t>;
    // A reference is matched against the labels first, without regard to case, and a number that
    // is no label then counts pages from the start. So "12" is the label of index 5, but "7" is no
    // label and gives the seventh page, index 6. A leading plus skips the labels: "+2" is index 1.
    // The number 18446744073709551617 is 2^64 + 1 and must not wrap round to page 1.
    const std::pair<const char*, P> refs[] = {
        {"+0", std::nullopt}, {"+", std::nullopt},    {"+2", 1u},           {"++2", 1u},       {"+-2", std::nullopt},
        {"+ 2", std::nullopt}, {"+14", std::nullopt}, {"+13", 12u},         {"iii", 1u},       {"III", 1u},
        {" 7 ", 6u},          {"\xe2\x80\x83" "7\xc2\xa0", 6u},               {"12", 5u},         {"10", 3u},
        {"1", 0u},            {"14", 7u},          {"20", std::nullopt},   {"0", std::nullopt},  {"", std::nullopt}, {"x", std::nullopt},
        {"18446744073709551617", std::nullopt},
    };
    for (const auto& [text, page] : refs) EXPECT_EQ(s.resolve_page(text), page) << text;

    // With absolute numbering the sections drop out in both directions: "12" now means the twelfth
    // page, index 11, and "iii" no longer names a page.
    s.prefs.absolutePageNumbers = true;
    EXPECT_EQ(s.page_label(5), "6");
    EXPECT_EQ(s.resolve_page("12"), 11u);
    EXPECT_EQ(s.resolve_page("iii"), std::nullopt);
    EXPECT_EQ(s.resolve_page("1"), 0u);
}

// A page as the window names it: the document's pages by their section names first, then a
// parent spread by its label.
TEST(Session, NamedPagesTakeParentsToo) {
    Session s;
    EXPECT_EQ(s.resolve_named_page("A-Parent"), std::nullopt);  // no document
    doc::Document d = document(4);
    // This second parent has index 1, so the cases can tell which parent was found as well as that
    // one was.
    ASSERT_TRUE(d.add_parent("B", "Chapter", 1, 12, d.parents.front()->pages.front().margins));
    doc::Section roman;
    roman.start = 0;
    roman.startNumber = 1;
    roman.style = doc::NumberStyle::LowerRoman;
    d.sections = {roman};
    s.add_document(DocState::new_(std::move(d)));

    using N = Session::NamedPage;
    // A parent matches by its whole label, with case and outer spaces ignored. The prefix "A"
    // alone does not match, nor does "B-Parent", which joins one parent's prefix to the other's
    // name.
    const std::pair<const char*, std::optional<N>> cases[] = {
        {"ii", N{false, 1, 0}},       {"+4", N{false, 3, 0}},   {"A-Parent", N{true, 0, 0}},
        {" a-parent ", N{true, 0, 0}}, {"B-Chapter", N{true, 0, 1}}, {"A", std::nullopt},
        {"B-Parent", std::nullopt},   {"A-Parent2", std::nullopt}, {"2", N{false, 1, 0}},  // no page is named 2: the second
        {"", std::nullopt},
    };
    for (const auto& [text, named] : cases) EXPECT_EQ(s.resolve_named_page(text), named) << text;
    // The engine's own page reference stays with the document's pages.
    EXPECT_EQ(s.resolve_page("A-Parent"), std::nullopt);
}

TEST(Session, TrimsEveryWhiteSpaceCharacter) {
    // Every White_Space character of the Unicode database is trimmed from a page reference.
    std::ifstream in("/usr/share/unicode/PropList.txt");
    ASSERT_TRUE(in) << "PropList.txt from unicode-data is needed";
    Session s;
    s.add_document(DocState::new_(document(3)));
    int seen = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("; White_Space") == std::string::npos || line[0] == '#') continue;
        // The first column is one code point or a range in hex. For "0009..000D" lo becomes 9 and
        // hi becomes 13; without dots both ends are the same.
        const std::string range = line.substr(0, line.find(' '));
        const auto dots = range.find("..");
        const char32_t lo = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
        const char32_t hi = dots == std::string::npos ? lo : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
        for (char32_t c = lo; c <= hi; ++c) {
            std::string ws;
            json::utf8::append(ws, c);
            EXPECT_EQ(s.resolve_page(ws + "2" + ws), 1u) << std::hex << static_cast<unsigned>(c);
            ++seen;
        }
    }
    // The count guards the loop itself: if the file's layout changed and no line matched, the
    // checks above would not run and the test would pass with nothing tested.
    EXPECT_EQ(seen, 25);
    EXPECT_EQ(s.resolve_page("\xe2\x80\x8b" "2"), std::nullopt);  // ZERO WIDTH SPACE is not White_Space
}

// The callback below captures nothing, so it reports through these two variables. They outlive a
// single run, which is why the test sets the counter back to 0 first.
int closed_scopes = 0;
std::uint32_t last_closed = 0;

TEST(FontScope, ClosedOnceWhenTheLastHolderGoes) {
    closed_scopes = 0;
    {
        auto scope = std::make_shared<FontScope>(42, [](std::uint32_t n) {
            ++closed_scopes;
            last_closed = n;
        });
        DocState a = DocState::new_(document());
        a.font_scope = scope;
        // The scope now has three holders: the local pointer, a and copy. Resetting the first and
        // overwriting the second must not close it, as copy still holds it until the block ends.
        DocState copy = a;
        scope.reset();
        a = DocState::new_(document());
        EXPECT_EQ(closed_scopes, 0);
        EXPECT_EQ(copy.font_scope->scope(), 42u);
    }
    EXPECT_EQ(closed_scopes, 1);
    EXPECT_EQ(last_closed, 42u);
}

TEST(History, PushUndo) {
    DocState s = DocState::new_(document());
    s.history.redo.push_back({"x", {}, s.doc});
    // The 1001 pushes exceed the limit of 1000 by one, so the oldest entry "0" is dropped and "1"
    // comes to the front. The first push also clears the waiting redo entry, since a new change
    // makes it out of date.
    for (int i = 0; i < 1001; ++i) push_undo(s, {std::to_string(i), {}, s.doc});
    EXPECT_EQ(s.history.undo.size(), 1000u);
    EXPECT_EQ(s.history.undo.front().label, "1");
    EXPECT_EQ(s.history.undo.back().label, "1000");
    EXPECT_TRUE(s.history.redo.empty());
    s.history.redo.push_back({"y", {}, s.doc});
    push_undo(s, {"z", {}, s.doc});
    EXPECT_TRUE(s.history.redo.empty());
    s.history.limit = 0;  // counts as 1
    push_undo(s, {"w", {}, s.doc});
    EXPECT_EQ(s.history.undo.size(), 1000u);  // one entry at most is dropped per push
    // Starting from an empty list shows what a limit of 0 does in the end: pushing "b" drops "a",
    // but the entry just pushed is kept.
    s.history.undo.clear();
    push_undo(s, {"a", {}, s.doc});
    push_undo(s, {"b", {}, s.doc});
    ASSERT_EQ(s.history.undo.size(), 1u);
    EXPECT_EQ(s.history.undo.front().label, "b");
}

}  // namespace

}  // namespace session_test
