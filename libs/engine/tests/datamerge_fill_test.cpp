// Filling records into a document, the preview and the merge into a new document: typed marks,
// link destinations, tiling and page settings as tables, fills on small documents, and the
// `data.preview` and `data.merge` commands through the command table.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "doc/story.h"
#include "engine/cmd/datamerge.h"
#include "engine/cmd/datamerge_fill.h"
#include "fixture.h"
#include "format/base64.h"
#include "images/png_out.h"
#include "render/renderer.h"

namespace datamerge_fill_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace fs = std::filesystem;
namespace dm = brivane::engine::cmd::datamerge;

TEST(TypedMarks, FoundInOnePass) {
    struct Case {
        std::string text;
        // Start, end and name of each mark, the end being one past the last ">": "<<name>>" after
        // two characters runs from 2 to 10, brackets included.
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> marks;
    };
    // A name holds neither "<", ">" nor a line feed. In the last row the "<<" before `a` is
    // therefore given up when the second "<<" comes, and the mark starts at 3.
    const std::vector<Case> cases = {
        {"a <<name>> b", {{2, 10, "name"}}},
        {"<<<a>>", {{1, 6, "a"}}},              // a run of three "<": the mark starts at the second
        {"<<>> <<a\nb>> <<a", {}},              // empty, a line feed, unclosed
        {"<<a>b>> <<c>>", {{8, 13, "c"}}},      // a ">" inside the name
        {"<<a>><<b>>", {{0, 5, "a"}, {5, 10, "b"}}},
        {"<<a<<b>>", {{3, 8, "b"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> got;
        for (const dm::TypedMark& m : dm::typed_marks(c.text)) got.emplace_back(m.start, m.end, std::string(m.name));
        EXPECT_EQ(got, c.marks) << c.text;
    }
    // A million "<" before one mark: the same one mark (a rescan from every "<<" would not end).
    const std::string many = std::string(1000000, '<') + "x>>";
    // Of the million "<" the last two, at 999998 and 999999, open the mark.
    const auto marks = dm::typed_marks(many);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].start, 999998u);
    EXPECT_EQ(marks[0].name, "x");
    EXPECT_TRUE(dm::typed_marks(std::string(1000000, '<')).empty());
}

TEST(ClassifyLink, Destinations) {
    using D = doc::HyperlinkDest;
    // The schemes taken become URLs with their spelling kept, capitals included. `tel:` is a
    // scheme but not one of those, so it gives no destination. Text with one "@" and no white
    // space inside is an e-mail address; `a@@b` and `a b@c` fail that test and fall through to a
    // URL, as does a plain host name.
    const std::vector<std::pair<std::string, std::optional<D>>> cases = {
        {"HTTPS://x", D{D::Url{"HTTPS://x"}}},
        {"ftp:files", D{D::Url{"ftp:files"}}},
        {"mailto:a@b.c", D{D::Url{"mailto:a@b.c"}}},
        {"tel:1", std::nullopt},
        {"a@b.c", D{D::Email{"a@b.c"}}},
        {"\u00a0 a@b.c\u2003", D{D::Email{"a@b.c"}}},  // Unicode white space trimmed
        {"a@@b", D{D::Url{"a@@b"}}},
        {"a b@c", D{D::Url{"a b@c"}}},
        {"example.org", D{D::Url{"example.org"}}},
        {"1x:y", D{D::Url{"1x:y"}}},  // not a scheme: taken as written
        {"  ", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(dm::classify_link(text), want) << text;
}

TEST(Tile, Plans) {
    // The first four numbers are the footprint's edges, left, top, right and bottom, not a
    // position and a size. It is 40 wide and 30 high, and the spacings of 10 make steps of 50 and
    // 40. The second column ends at 100, exactly the page's edge, and still fits; a third row
    // would end at 120. Four tiles fit a page, so the fifth record opens page 1.
    dm::TileSpec spec{10, 10, 50, 40, 100, 100, {0, 0, 0, 0}, 10, 10, 5, true};
    const auto cells = [](const dm::TilePlan& plan) {
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, double, double>> out;
        // `dx` and `dy` are shifts from where the template stands, so the first tile of a page has
        // 0, 0 when no inset pushes it.
        for (const dm::TileCell& c : plan.cells) out.emplace_back(c.page, c.column, c.row, c.dx, c.dy);
        return out;
    };
    using T = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, double, double>;
    dm::TilePlan rows = dm::tile(spec);
    EXPECT_EQ(cells(rows), (std::vector<T>{{0, 0, 0, 0, 0}, {0, 1, 0, 50, 0}, {0, 0, 1, 0, 40}, {0, 1, 1, 50, 40}, {1, 0, 0, 0, 0}}));
    EXPECT_EQ(rows.pages, 2u);
    EXPECT_FALSE(rows.onePerPage);
    // The same cells in the other order: the tiles go down a column before the next column starts.
    spec.byRows = false;
    EXPECT_EQ(cells(dm::tile(spec)), (std::vector<T>{{0, 0, 0, 0, 0}, {0, 0, 1, 0, 40}, {0, 1, 0, 50, 0}, {0, 1, 1, 50, 40}, {1, 0, 0, 0, 0}}));

    // Left equals right and top equals bottom, and there is no spacing, so the step would be zero
    // and no number of tiles could be worked out. Each record then gets its own page.
    dm::TileSpec zero{20, 20, 20, 20, 100, 100, {0, 0, 0, 0}, 0, 0, 3, true};
    const dm::TilePlan own = dm::tile(zero);
    EXPECT_EQ(cells(own), (std::vector<T>{{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}));
    EXPECT_EQ(own.pages, 3u);
    EXPECT_TRUE(own.onePerPage);
    // With one record nothing had to be given up, so `onePerPage` stays false although the
    // footprint is the same; it marks the fallback, not the count.
    zero.records = 1;
    EXPECT_FALSE(dm::tile(zero).onePerPage);
    EXPECT_EQ(dm::tile(zero).pages, 1u);
    // No records give a plan with no pages, not one blank page.
    zero.records = 0;
    EXPECT_EQ(dm::tile(zero).pages, 0u);
    EXPECT_TRUE(dm::tile(zero).cells.empty());

    // Each inset keeps the tiles off its side: top, right, bottom, left in turn.
    struct Inset {
        std::array<double, 4> insets;
        std::vector<T> cells;
        std::uint32_t across, down;
    };
    // A top inset of 20 moves the first tile from 10 down to 20, a shift of 10, and two rows still
    // fit. A right inset of 10 leaves 90, which the second column's end at 100 passes. A bottom
    // inset of 30 leaves 70, which the second row's end at 80 passes. A left inset of 20 shifts
    // the tiles by 10, and a second column would end at 110.
    const Inset insets[] = {
        {{20, 0, 0, 0}, {{0, 0, 0, 0, 10}, {0, 1, 0, 50, 10}, {0, 0, 1, 0, 50}, {0, 1, 1, 50, 50}}, 2, 2},
        {{0, 10, 0, 0}, {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 40}, {1, 0, 0, 0, 0}, {1, 0, 1, 0, 40}}, 1, 2},
        {{0, 0, 30, 0}, {{0, 0, 0, 0, 0}, {0, 1, 0, 50, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 50, 0}}, 2, 1},
        {{0, 0, 0, 20}, {{0, 0, 0, 10, 0}, {0, 0, 1, 10, 40}, {1, 0, 0, 10, 0}, {1, 0, 1, 10, 40}}, 1, 2},
    };
    for (const Inset& k : insets) {
        dm::TileSpec four{10, 10, 50, 40, 100, 100, k.insets, 10, 10, 4, true};
        const dm::TilePlan plan = dm::tile(four);
        EXPECT_EQ(cells(plan), k.cells) << k.insets[0] << " " << k.insets[1] << " " << k.insets[2] << " " << k.insets[3];
        EXPECT_EQ(plan.across, k.across);
        EXPECT_EQ(plan.down, k.down);
    }

    // A footprint too wide for a second column tiles down only; steps of a huge page saturate.
    dm::TileSpec tall{0, 0, 80, 10, 100, 100, {0, 0, 0, 0}, 0, 0, 12, false};
    // Ten rows of height 10 fill the page of 100, so the twelve records take two pages, and the
    // eleventh, index 10, is the first on the second page.
    const dm::TilePlan down = dm::tile(tall);
    EXPECT_EQ(down.pages, 2u);
    EXPECT_EQ(down.cells[9].row, 9u);
    EXPECT_EQ(down.cells[10].page, 1u);
}

TEST(AssignPage, SizeAndLayout) {
    doc::Spread spread;
    doc::Page right, left;
    right.width = left.width = 100;
    right.height = left.height = 200;
    right.side = doc::PageSide::Right;
    left.side = doc::PageSide::Left;
    right.x = 100;
    // The right page is stored first and the left second, so the order in the list differs from
    // the order across the spread. Layout has to go by side, not by index.
    spread.pages = {right, left};
    doc::SpreadList spreads{std::make_shared<doc::Spread>(spread)};
    doc::Page from;
    from.width = 150;
    from.height = 200;
    from.margins = {1, 2, 3, 4};
    from.columns.count = 3;
    // Page 0, the right one, takes the size, margins and columns, but keeps its own side.
    dm::assign_page(spreads, 0, from);
    const auto& pages = spreads[0]->pages;
    EXPECT_EQ(pages[0].width, 150);
    EXPECT_EQ(pages[0].columns.count, 3u);
    EXPECT_EQ(pages[0].side, doc::PageSide::Right);
    // The right page still starts at 100 because the left one before it kept its width of 100; the
    // new 150 belongs to the right page alone.
    EXPECT_EQ(pages[1].x, 0);    // the left page first
    EXPECT_EQ(pages[0].x, 100);  // the right page after it
    // Kept to show that an index past the two pages leaves the spread in place, with no new one
    // put in the list.
    const auto before = spreads[0];
    dm::assign_page(spreads, 2, from);  // past the end
    EXPECT_EQ(spreads[0], before);
    EXPECT_EQ(*spreads[0], *before);
}

// A session with a document of text frames, image and QR frames, and a data source.
class Fill : public engine::testing::OneStory {
public:
    fs::path dir;

    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        // Whatever an earlier run with the same id left behind is removed first.
        dir = fs::path(::testing::TempDir()) / ("datamerge_fill_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // For commands that must succeed: a failure is recorded with its message and the test goes on
    // with a null value, so the checks after it may fail as well.
    Value ok(const char* id, Value p = Value::object()) {
        auto r = run(id, std::move(p));
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? *r : Value();
    }
    // The CSV goes in as bytes, so the source has no file on disk that could vanish. The test of a
    // vanished file selects by path instead.
    void source(const std::string& csv) { ok("data.source.select", {{"bytes", base64(csv)}, {"name", "data.csv"}}); }
    static std::string base64(const std::string& s) {
        return format::base64_encode(std::vector<std::uint8_t>(s.begin(), s.end()));
    }
    // `at` counts in the text as it stands, markers already placed included. A later call must
    // allow for them: "<<name>>" alone moves what follows by 8.
    std::uint64_t place(const char* field, std::uint64_t at) {
        return ok("data.placeholder.add", {{"field", field}, {"story", story.value}, {"at", at}})["id"];
    }
    doc::ItemId box(geom::Rect r = {100, 100, 200, 200}, std::uint64_t spread = 0) {
        doc::ItemId id;
        // The box is added through an edit of the session, not on the document directly, so the
        // commands that follow see it. The id is carried out through the captured variable, as the
        // edit itself answers with a flag.
        auto done = s.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<bool> {
            id = engine::testing::add_box(d, spread, r);
            return true;
        });
        EXPECT_TRUE(done);
        return id;
    }
    void bind(const char* field, doc::ItemId id, const char* role) {
        ok("data.placeholder.add", {{"field", field}, {"item", id.value}, {"role", role}});
    }
    // Good for reading at once. Edits and previews change which document the state holds, so call
    // this again after one and do not keep the reference.
    const doc::Document& document() { return *st().doc; }
    // Fills a copy of the active document in place.
    dm::FillReport fill(doc::Document& copy, std::vector<std::string> record, std::uint32_t number = 1,
                        doc::MergeOptions options = {}) {
        // The fields come from the copy's own first source, and the record's cells go with them by
        // position. A record may be shorter than the list of fields.
        const doc::DataSource& src = copy.dataMerge->sources.front();
        // The identity map sends each id to itself, because the placeholders of a clone still name
        // the items and stories that are in it. A merge that copies items would need the map from
        // template ids to new ones.
        return dm::fill_row(copy, src.fields, record, number, options, dm::identity_map(copy), std::nullopt, std::nullopt);
    }
    fs::path png(const std::string& name, std::uint32_t w = 4, std::uint32_t h = 2) {
        // Four bytes a pixel. The size is widened before it is multiplied, so the product is not
        // worked out in 32 bits.
        const std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 0x80);
        const auto bytes = images::encode_png(rgba, w, h);
        const fs::path p = dir / name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // by the time its path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return p;
    }
};

// Two placeholders of one field, and text typed inside the first: the second keeps its own
// range, never taken by the first. A first turned into a marker naming no field is plain text,
// which the merge leaves and says so; one turned into another field's marker keeps its grown
// range and is filled whole.
TEST_F(Fill, EditedPlaceholderKeepsToItsOwnRange) {
    struct Case {
        const char* name;
        const char* typed;  // typed after "<<ci" of the first placeholder
        std::size_t kept;   // placeholders left
        const char* merged;
        std::vector<std::string> warnings;
    };
    // Typing after "<<ci" turns "<<city>>" into "<<ciyyty>>", which no field matches, so that
    // placeholder goes and two are left. "tyci" at the same place makes "<<citycity>>", the third
    // field, so all three stay and the first city slot is filled with Lyon instead of Paris.
    const Case cases[] = {
        {"no field", "yy", 2, "Ann: <<ciyyty>>, Paris.",
         {"<<ciyyty>> names no field of the data source and was left in the text."}},
        {"another field", "tyci", 3, "Ann: Lyon, Paris.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (!s.docs.empty()) s.close_document(0);
        open(": , .");
        // `citycity` is there so that typing inside one marker can produce another field's marker.
        source("name,city,citycity\nAnn,Paris,Lyon\n");
        place("name", 0);  // "<<name>>: , ."
        place("city", 10);  // "<<name>>: <<city>>, ."
        place("city", 20);  // "<<name>>: <<city>>, <<city>>."
        ASSERT_EQ(st().doc->story(story)->text.str(), "<<name>>: <<city>>, <<city>>.");
        // 14 is the marker's start at 10 plus the four characters of "<<ci".
        ASSERT_TRUE(run("text.select", {{"story", story.value}, {"anchor", 14}, {"focus", 14}}));
        ASSERT_TRUE(run("text.insert", {{"text", c.typed}}));
        const auto& list = st().doc->dataMerge->placeholders;
        ASSERT_EQ(list.size(), c.kept);
        // `emplace` reports whether the pair was new, so a second placeholder over the same range
        // fails the check.
        std::set<std::pair<std::uint64_t, std::uint64_t>> ranges;
        for (const doc::Placeholder& p : list) {
            const auto& t = std::get<doc::PlaceholderAnchor::Text>(p.anchor.value);
            EXPECT_TRUE(ranges.emplace(t.start, t.end).second) << "two placeholders over " << t.start << ".." << t.end;
        }
        // Placeholders stand in the order they were added, so the last is the second city. Its
        // range has moved along with the typed text and must still cut out exactly "<<city>>".
        const auto& last = std::get<doc::PlaceholderAnchor::Text>(list.back().anchor.value);
        EXPECT_EQ(st().doc->story(story)->text.str().substr(last.start, last.end - last.start), "<<city>>");
        const Value merged = ok("data.merge");
        // The merge has made its result the active document, so this reads the merged text, not
        // the template's.
        EXPECT_EQ(st().doc->story(story)->text.str(), c.merged);
        // Built as an array even without entries, because an empty list of warnings is answered as
        // [] and not as null.
        Value want = Value::array();
        for (const std::string& w : c.warnings) want.push_back(w);
        EXPECT_EQ(merged["warnings"], want);
    }
}

TEST_F(Fill, ShortRecordAndTwoPlaceholders) {
    open("Dear  and ");
    // "@" and "#" in the header mark the image and the QR column; they are not part of the field
    // names, which are `photo` and `qr` when bound.
    source("name,city,@photo,#qr\nAnn,Paris,a.png,code\n");
    place("name", 5);    // "Dear <<name>> and "
    place("city", 18);   // "... and <<city>>"
    const doc::ItemId photo = box({300, 100, 400, 200});
    const doc::ItemId qr = box({300, 300, 400, 400});
    bind("photo", photo, "image");
    bind("qr", qr, "qr");

    doc::Document full = document().clone();
    // The picture's cell is empty, so the warning has nothing between "missing image" and the full
    // stop.
    const dm::FillReport r = fill(full, {"Ann", "Paris", "", "code"});
    EXPECT_EQ(full.story(story)->text, "Dear Ann and Paris");
    EXPECT_EQ(dm::texts_of(r.warnings), (std::vector<std::string>{"Record 1, field photo: missing image ."}));
    ASSERT_NE(full.item(qr)->content.group(), nullptr);
    // A code becomes a group in the frame, with its drawing as a named item inside. That item
    // takes the first new id, `nextId` + 1; the picture that could not be placed used none.
    EXPECT_EQ(full.item(qr)->content.group()->items.at(0)->name, "QR code: code");
    EXPECT_EQ(full.item(qr)->content.group()->items.at(0)->id.value, document().nextId + 1);

    doc::Document short_ = document().clone();
    // The record has one cell for four fields. The absent city is filled as empty text without a
    // word, while the picture and the code are each reported. The number 7 only goes into the
    // messages and the list of missing images.
    const dm::FillReport s = fill(short_, {"Bo"}, 7);
    EXPECT_EQ(short_.story(story)->text, "Dear Bo and ");
    EXPECT_EQ(dm::texts_of(s.warnings), (std::vector<std::string>{"Record 7, field photo: missing image .",
                                                                  "Record 7, field qr: the QR cell is empty."}));
    EXPECT_EQ(s.missing, (std::vector<dm::MissingImage>{{"photo", "", 7}}));
    // A picture that is not found leaves the frame empty, with no graphic that points nowhere.
    EXPECT_TRUE(std::holds_alternative<doc::Content::Unassigned>(short_.item(photo)->content.value));
    EXPECT_EQ(document().story(story)->text, "Dear <<name>> and <<city>>");  // the template is untouched
}

TEST_F(Fill, TypedMarksAndLinks) {
    // Two typed marks and two near misses: an empty name and a name with a line feed are no marks
    // at all, so they stay in the text without a warning, unlike `<<nope>>`.
    open("x <<name>> <<nope>> <<>> <<na\nme>> ");
    source("name,url\nAnn,HTTPS://a.example\n");
    // A registered placeholder whose text is itself a typed mark: filled once.
    const std::uint64_t at = document().story(story)->text.size();
    place("name", at);
    // The link covers the same eight characters as the placeholder before it, so the fill has to
    // carry the link's range along when the marker shrinks to "Ann".
    ok("data.placeholder.add", {{"field", "url"}, {"story", story.value}, {"at", at}, {"end", at + 8}, {"role", "hyperlink"}});
    const doc::ItemId button = box();
    bind("url", button, "hyperlink");
    doc::Document d = document().clone();
    // Read before the fill, since making the links uses up ids.
    const std::uint64_t next = d.nextId;
    const auto r = fill(d, {"Ann", "HTTPS://a.example"});
    // A typed mark that names no field stays, and the fill says so.
    const std::vector<std::string> nope{"<<nope>> names no field of the data source and was left in the text."};
    EXPECT_EQ(dm::texts_of(r.warnings), nope);
    EXPECT_EQ(d.story(story)->text, "x Ann <<nope>> <<>> <<na\nme>> Ann");
    ASSERT_EQ(d.hyperlinks.size(), 2u);
    const auto& text = std::get<doc::HyperlinkSource::Text>(d.hyperlinks[0].source.value);
    // The link ends up over the three characters put in, up to the end of the text, and not over
    // the eight of the marker.
    EXPECT_EQ(d.story(story)->text.substr(text.start, text.end - text.start), "Ann");
    EXPECT_EQ(text.end, d.story(story)->text.size());
    EXPECT_EQ(d.hyperlinks[0].id, next + 1);
    // The link is named after its destination, with the capitals of the scheme kept.
    EXPECT_EQ(d.hyperlinks[0].name, "HTTPS://a.example");
    EXPECT_EQ(std::get<doc::HyperlinkSource::Item>(d.hyperlinks[1].source.value).id, button);

    // No destination: nothing made, nothing said.
    doc::Document none = document().clone();
    // `tel:1` gives no destination, so the sole warning is still the one about the typed mark.
    EXPECT_EQ(dm::texts_of(fill(none, {"Ann", "tel:1"}).warnings), nope);
    EXPECT_TRUE(none.hyperlinks.empty());
}

TEST_F(Fill, ImageFilesAndOptions) {
    open("");
    // The cell's value does not matter here: each fill below passes its own path as the record.
    source("@photo\nx\n");
    const doc::ItemId frame = box({0, 0, 100, 50});
    bind("photo", frame, "image");
    const fs::path wide = png("wide.png", 4, 1);
    { std::ofstream(dir / "empty.png"); }
    const fs::path big = png("big.png");
    const fs::path exact = png("exact.png");
    // Both files start out as real pictures and are then lengthened. The limit is 268435456 bytes,
    // 256 MiB, and includes that size: the file at the limit is placed, one byte more counts as
    // missing. The bytes after the picture's end do not stop it from being read.
    fs::resize_file(big, 268435457);
    fs::resize_file(exact, 268435456);
    const struct {
        fs::path file;
        bool placed;
    } files[] = {{dir / "empty.png", false}, {big, false}, {exact, true}, {dir / "absent.png", false}, {dir, false}};
    // The empty file, the one too large, the absent one and the directory share one outcome: no
    // graphic in the frame and one entry in `missing`.
    for (const auto& f : files) {
        doc::Document d = document().clone();
        const auto r = fill(d, {f.file.string()});
        EXPECT_EQ(d.item(frame)->content.graphic() != nullptr, f.placed) << f.file;
        EXPECT_EQ(r.missing.size(), f.placed ? 0u : 1u) << f.file;
    }

    doc::MergeOptions options;
    // Without linking, the asset keeps no path, but still has its file name and type.
    options.linkImages = false;
    // The frame is 100 × 50 and the picture 4 × 1. Filling takes the larger of 100 / 4 = 25 and 50
    // / 1 = 50, so the picture is shown 200 × 50, cropped at the sides and centred on (50, 25).
    options.fitting = "fillProportionally";
    options.center = true;
    doc::Document d = document().clone();
    EXPECT_TRUE(fill(d, {wide.string()}, 1, options).warnings.empty());
    const doc::Graphic* g = d.item(frame)->content.graphic();
    ASSERT_NE(g, nullptr);
    const doc::Asset& asset = *d.assets.at(g->asset);
    // The asset takes the first new id, as the frame itself was already there.
    EXPECT_EQ(g->asset.value, document().nextId + 1);
    EXPECT_EQ(asset.link, std::nullopt);
    EXPECT_EQ(asset.name, "wide.png");
    EXPECT_EQ(asset.mime, "image/png");
    // The graphic's own size is put through its transform to get the area it covers in the frame.
    // The frame starts at the origin, so no offset has to be taken off.
    const geom::Rect shown = g->xf.transform_rect_bbox({0, 0, g->size[0], g->size[1]});
    EXPECT_NEAR(shown.center().x, 50, 1e-9);
    EXPECT_NEAR(shown.center().y, 25, 1e-9);
    EXPECT_NEAR(shown.height(), 50, 1e-9);  // filled: the height decides

    doc::Document linked = document().clone();
    (void)fill(linked, {wide.string()});
    // With the default options the asset remembers the full path it came from.
    EXPECT_EQ(linked.assets.at(linked.item(frame)->content.graphic()->asset)->link, wide.string());
}

// An image or a code bound to a text frame leaves the frame and its story as they are.
TEST_F(Fill, TextFrameKeepsItsStory) {
    open("kept");
    source("@photo,#code\nx,y\n");
    // `frame` is the fixture's text frame, the one that holds "kept". Both fields are bound to it,
    // so neither a graphic nor a code has anywhere to go.
    bind("photo", frame, "image");
    bind("code", frame, "qr");
    doc::Document d = document().clone();
    const auto r = fill(d, {"/nowhere.png", "y"});
    EXPECT_EQ(dm::texts_of(r.warnings),
              (std::vector<std::string>{"Record 1, field photo: missing image /nowhere.png.",
                                        "Record 1, field code: the QR content does not fit."}));
    ASSERT_NE(d.item(frame)->content.text(), nullptr);
    EXPECT_EQ(d.story(story)->text, "kept");
    // The document must also still hold together: a frame that lost its text would leave a story
    // pointing at it.
    EXPECT_TRUE(d.check()) << d.check().error().message();
}

TEST_F(Fill, ThreadCopiedOncePerCopy) {
    open("one two");
    doc::Document d = document().clone();
    auto second = d.add_text_frame(doc::SpreadRef::doc(0), {36, 400, 360, 500}, d.layers.front().id, "", doc::ParaFormat{});
    ASSERT_TRUE(second);
    ASSERT_TRUE(d.thread(frame, second->first));
    // A clone taken after the threading, so the copies are read from a fixed template while `d` is
    // being changed.
    const doc::Document tpl = d.clone();
    // The maps are shared by both calls and remember what has been copied. Without that, the
    // second call would copy the story again and the thread would fall apart into two.
    dm::Maps maps;
    const std::uint64_t next = d.nextId;
    ASSERT_TRUE(dm::copy_item(d, tpl, *tpl.item(frame), doc::SpreadRef::doc(0), 5, 7, maps));
    ASSERT_TRUE(dm::copy_item(d, tpl, *tpl.item(second->first), doc::SpreadRef::doc(0), 5, 7, maps));
    // The first call makes the frame and the story, `next` + 1 and + 2. The second finds the story
    // in the maps and makes only its frame, `next` + 3.
    EXPECT_EQ(maps.items.at(frame).value, next + 1);
    EXPECT_EQ(maps.stories.at(story).value, next + 2);
    EXPECT_EQ(maps.items.at(second->first).value, next + 3);
    const doc::Story* copy = d.story(maps.stories.at(story));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text, tpl.story(story)->text);
    // The copied story lists the copied frames in the order of the thread, with none of the
    // template's frames among them.
    EXPECT_EQ(copy->frames, (std::vector<doc::ItemId>{maps.items.at(frame), maps.items.at(second->first)}));
    // `m[4]` is the transform's shift across, so the copy stands 5 further right.
    EXPECT_EQ(d.item(maps.items.at(frame))->xf.m[4], tpl.item(frame)->xf.m[4] + 5);
}

TEST_F(Fill, ParentPlaceholderWarnedOnce) {
    open("<<a>>");
    // Two records, both with an empty code, so a warning for each record can be told from one for
    // the whole merge.
    source("a,#code\n1,\n2,\n");
    const doc::ItemId on_parent = box({0, 0, 50, 50});
    // Moved onto the parent spread.
    ASSERT_TRUE(s.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<bool> {
        // Taking the item out and putting it back on the parent happen in one edit. If either
        // fails, the error is returned and the edit does not go through half done.
        auto item = d.remove_item(on_parent);
        if (!item) return std::unexpected(EngineError::from(item.error()));
        if (auto put = d.insert_item(doc::SpreadRef::parent(0), **item); !put) return std::unexpected(EngineError::from(put.error()));
        return true;
    }));
    bind("code", on_parent, "qr");
    const doc::ItemId qr = box();
    bind("code", qr, "qr");
    doc::Document d = document().clone();
    const auto r = fill(d, {"1", ""});
    // The placeholder on the parent is reported without a record or field, because what stands on
    // a parent page is shared by the pages that use it and cannot hold one record's value.
    EXPECT_EQ(dm::texts_of(r.warnings), (std::vector<std::string>{"Record 1, field code: the QR cell is empty.",
                                                                  "A parent-page placeholder was left unfilled."}));
    EXPECT_TRUE(dm::anchor_is_parent(d, doc::PlaceholderAnchor{doc::PlaceholderAnchor::Item{on_parent}}));
    EXPECT_FALSE(dm::anchor_is_parent(d, doc::PlaceholderAnchor{doc::PlaceholderAnchor::Item{qr}}));
    // The story's frame is on a document spread, so a text anchor in it is not on a parent.
    EXPECT_FALSE(dm::anchor_is_parent(d, doc::PlaceholderAnchor{doc::PlaceholderAnchor::Text{story, 0, 0}}));

    const Value merged = ok("data.merge");
    EXPECT_TRUE(st().doc->check()) << st().doc->check().error().message();
    // The fill of the first record gives the parent warning, and the second record's copy of it is
    // dropped. That is why it stands between the two records' own warnings and not at the end.
    EXPECT_EQ(merged["warnings"], (Value{"Record 1, field code: the QR cell is empty.",
                                         "A parent-page placeholder was left unfilled.",
                                         "Record 2, field code: the QR cell is empty."}));
}

TEST_F(Fill, Preview) {
    open("Hi ");
    EXPECT_EQ(error("data.preview"), "invalid parameters for `data.preview`: select a data source");
    source("name\nAnn\nBo\nCy\n");
    ASSERT_TRUE(s.edit([](doc::Document& d, doc::Selection&) -> EngineResult<bool> {
        // The source stays selected but has no rows, which is refused with a different message
        // from having no source.
        d.dataMerge.mut().sources.front().rows.clear();
        return true;
    }));
    EXPECT_EQ(error("data.preview"), "invalid parameters for `data.preview`: no records");
    // Selecting the same data again brings the rows back.
    source("name\nAnn\nBo\nCy\n");
    place("name", 3);
    // Holds the unfilled document itself, so the checks below compare identity and not just equal
    // contents.
    const auto tpl = st().doc;
    const std::size_t logged = s.log.size(), undo = st().history.undo.size();
    const struct {
        // Null stands for leaving the parameter out, which shows the first record without a
        // warning. A fraction is not rounded: 2.5 is no record number and falls back to 1, not to
        // 2 or 3.
        Value record;
        std::uint32_t shown;
        const char* text;
        const char* warning = nullptr;  // past the records: the one shown instead, said
    } cases[] = {{0, 1, "Hi Ann", "`record` 0 taken as 1 (the records run from 1 to 3)"},
                 {-1, 1, "Hi Ann", "`record` -1 taken as 1 (the records run from 1 to 3)"},
                 {2.5, 1, "Hi Ann", "`record` 2.5 taken as 1 (the records run from 1 to 3)"},
                 {2, 2, "Hi Bo"},
                 {99, 3, "Hi Cy", "`record` 99 taken as 3 (the records run from 1 to 3)"},
                 {nullptr, 1, "Hi Ann"}};
    for (const auto& c : cases) {
        // A preview raises the version by one although it is no edit: after the loop, neither the
        // log nor the undo stack has grown.
        const std::uint64_t version = st().version;
        const Value p = c.record.is_null() ? Value::object() : Value{{"record", c.record}};
        Value answer{{"record", c.shown}};
        if (c.warning) answer["warnings"] = Value::array({c.warning});
        Value got = ok("data.preview", p);
        // The warning also as its template, for the interface to translate.
        if (c.warning) {
            ASSERT_TRUE(got.contains("warningReasons")) << got;
            EXPECT_EQ(got["warningReasons"].size(), 1u) << got;
            // Taken out once it has been checked, so that the rest of the answer can be compared
            // whole.
            got.erase("warningReasons");
        }
        EXPECT_EQ(got, answer) << c.record;
        EXPECT_EQ(st().doc->story(story)->text, c.text) << c.record;
        EXPECT_EQ(st().preview_record, c.shown);
        EXPECT_EQ(st().preview_template, tpl);  // every preview fills the unfilled template
        EXPECT_EQ(st().version, version + 1);
    }
    EXPECT_EQ(s.log.size(), logged);
    EXPECT_EQ(st().history.undo.size(), undo);
    ok("data.preview.stop");
    // Stopping puts back the very document from before the previews, not an equal copy.
    EXPECT_EQ(st().doc, tpl);
    EXPECT_FALSE(st().preview_record);
    EXPECT_FALSE(st().preview_template);

    // An edit during a preview changes the template and ends the preview.
    ok("data.preview", {{"record", 2}});
    // The position counts in the template, not in the "Hi Bo" on show. The result has both markers
    // and no trace of the record.
    ok("data.placeholder.add", {{"field", "name"}, {"story", story.value}, {"at", 0}});
    EXPECT_FALSE(st().preview_template);
    EXPECT_EQ(st().doc->story(story)->text, "<<name>>Hi <<name>>");
}

// A merge document: `pages` pages, a box and a text frame with a placeholder on each.
class Merge : public Fill {
public:
    // Makes the new document active, selects four records and puts one text frame with a `name`
    // placeholder on each page. A failed edit stops the helper by a fatal assertion, but not the
    // test that called it.
    void open_pages(std::uint64_t pages, bool facing) {
        doc::NewDocument nd;
        nd.name = "Letters";
        nd.pages = pages;
        nd.facingPages = facing;
        nd.width = 200;
        nd.height = 300;
        s.add_document(DocState::new_(doc::Document::new_(nd)));
        source("name\nA\nB\nC\nD\n");
        for (std::uint64_t p = 0; p < pages; ++p) {
            auto made = s.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<doc::StoryId> {
                // Turns the page number into a spread and a place on it by taking off the pages of
                // the spreads passed. With spreads of one and two pages, page 2 becomes index 1 on
                // the second spread.
                std::uint64_t index = p;
                for (std::size_t sp = 0; sp < d.spreads.size(); ++sp) {
                    const auto& pg = d.spreads[sp]->pages;
                    if (index >= pg.size()) {
                        index -= pg.size();
                        continue;
                    }
                    // Pages of a spread stand side by side, so the frame has to be offset by its
                    // page's own start.
                    const double x = pg[index].x;
                    // The top edge is 10 plus the page number, so a frame that lands on the wrong
                    // page of a set shows up in the expected texts. The text "p0 " has three
                    // characters, which is where the placeholder goes in below.
                    auto frame = d.add_text_frame(doc::SpreadRef::doc(sp), {x + 10, 10.0 + p, x + 150, 100}, d.layers.front().id,
                                                  fmt::format("p{} ", p), doc::ParaFormat{});
                    if (!frame) return std::unexpected(EngineError::from(frame.error()));
                    return frame->second;
                }
                return std::unexpected(EngineError::doc("no page"));
            });
            ASSERT_TRUE(made);
            ok("data.placeholder.add", {{"field", "name"}, {"story", made->value}, {"at", 3}});
        }
    }
    // Each page's texts, left to right on its spread: "{page}:{text}".
    static std::vector<std::string> page_texts(const doc::Document& d) {
        std::vector<std::string> out;
        // The number of pages on the spreads already passed, which turns a place on a spread into
        // a page number of the document.
        std::uint64_t before = 0;
        for (const auto& spread : d.spreads) {
            for (const auto& item : spread->items) {
                const doc::TextFrame* t = item->content.text();
                if (!t) continue;
                const geom::Rect b = item->bounds();
                // The page is found from the middle of the item. The result is used without a
                // check, so a text frame's middle has to lie on a page.
                const std::size_t local = *spread->page_at_x((b.x0 + b.x1) / 2);
                const doc::Page& page = spread->pages[local];
                // The position across is taken from the page's own edge, so left and right pages
                // can be compared alike. Whole numbers print without decimals.
                out.push_back(fmt::format("{}:{}@{},{}", before + local, d.story(t->story)->text.str(), b.x0 - page.x, b.y0));
            }
            before += spread->pages.size();
        }
        // Sorted as text, so page "10:" comes before "2:". Expected lists of more than ten pages
        // must be sorted the same way.
        std::ranges::sort(out);
        return out;
    }
};

TEST_F(Merge, PageSets) {
    // Once with single pages and once with facing ones: the sets of three pages must come out in
    // the same order and places, whatever the spreads look like.
    for (const bool facing : {false, true}) {
        open_pages(3, facing);
        const auto tpl = st().doc;
        const std::size_t docs = s.docs.size();
        const Value r = ok("data.merge");
        // Four records times three pages make twelve.
        EXPECT_EQ(r, (Value{{"missingImages", Value::array()}, {"oversetStories", 0}, {"pages", 12}, {"records", 4}, {"warnings", Value::array()}}));
        ASSERT_EQ(s.docs.size(), docs + 1);
        // The merged document is added at the end and made active. The template stays open in
        // front of it, still the same object.
        EXPECT_EQ(*s.active, docs);
        EXPECT_EQ(s.docs[docs - 1]->doc, tpl);  // the template is unchanged
        const doc::Document& out = *st().doc;
        EXPECT_TRUE(out.check()) << out.check().error().message();
        // The result has the source but no placeholders left to fill, and no path, so it counts as
        // not yet saved.
        EXPECT_TRUE(out.dataMerge->placeholders.empty());
        EXPECT_EQ(out.dataMerge->sources, tpl->dataMerge->sources);
        EXPECT_EQ(out.title, "Letters merged");
        EXPECT_FALSE(st().path);
        std::vector<std::string> want;
        // Record `rec` starts at page `rec` × 3. For C, with `rec` 2, the middle page of the set
        // is 7, which gives "7:p1 C@10,11".
        for (int rec = 0; rec < 4; ++rec)
            for (int p = 0; p < 3; ++p) want.push_back(fmt::format("{}:p{} {}@10,{}", rec * 3 + p, p, "ABCD"[rec], 10 + p));
        std::ranges::sort(want);
        EXPECT_EQ(page_texts(out), want) << facing;
    }
}

TEST_F(Merge, Refusals) {
    // Two pages with facing pages off, then one page with facing pages on: either reason alone is
    // enough for the same refusal.
    open_pages(2, false);
    EXPECT_EQ(error("data.merge", {{"spread", 1}}),
              "invalid parameters for `data.merge`: `spread` is not a parameter of `data.merge`");
    const std::string multiple = "invalid parameters for `data.merge`: multiple records on a page need one page with facing pages off";
    EXPECT_EQ(error("data.merge", {{"perPage", "multiple"}}), multiple);
    open_pages(1, true);
    EXPECT_EQ(error("data.merge", {{"perPage", "multiple"}}), multiple);
    // An unknown value is named as such, even on a document where several records a page would be
    // refused too.
    EXPECT_EQ(error("data.merge", {{"perPage", "sideways"}}), "invalid parameters for `data.merge`: unknown perPage value \"sideways\"");
    ok("data.source.remove");
    EXPECT_EQ(error("data.merge"), "invalid parameters for `data.merge`: select a data source or pass csv or rows");
    // Inline rows need no source.
    EXPECT_EQ(ok("data.merge", {{"rows", Value::parse(R"([{"name": "Z"}])")}})["pages"], 1);
}

TEST_F(Merge, MissingFileAndTiles) {
    open_pages(1, false);
    const fs::path csv = dir / "names.csv";
    std::ofstream(csv) << "name\nA\nB\nC\nD\nE\n";
    ok("data.source.select", {{"path", csv.string()}});
    // The file goes after it has been selected, so the merge has to fall back on the rows read
    // then.
    fs::remove(csv);
    // The frame is 90 high and the row spacing 10, so the tops are at 10, 110 and 210, and the
    // third ends at 300, exactly the page's edge. A second column would end past the page's width
    // of 200. The warning gives that width in picas and points: 16 × 12 + 8 = 200.
    const Value r = ok("data.merge", {{"perPage", "multiple"}, {"insets", {0, 0, 0, 0}}, {"rowSpacing", 10}});
    // The frame spans (10, 10)–(150, 100) on a 200 × 300 page: one column, three rows a page.
    EXPECT_EQ(r["warnings"], (Value{"The data file is missing. This merge used the cached rows.",
                                    "3 records a page (1 × 3): 2 across do not fit in 16p8"}));
    EXPECT_EQ(r["pages"], 2);
    EXPECT_EQ(r["records"], 5);
    EXPECT_EQ(page_texts(*st().doc), (std::vector<std::string>{"0:p0 A@10,10", "0:p0 B@10,110", "0:p0 C@10,210",
                                                               "1:p0 D@10,10", "1:p0 E@10,110"}));
    EXPECT_TRUE(st().doc->check()) << st().doc->check().error().message();
    // Both documents learn that the file is gone: the merged one, and the template, which stands
    // just before it in the list.
    EXPECT_EQ(st().doc->dataMerge->sources.front().status, doc::SourceStatus::Missing);
    EXPECT_EQ(s.docs[s.docs.size() - 2]->doc->dataMerge->sources.front().status, doc::SourceStatus::Missing);

    // A footprint with no room for a second record: one a page, with the warning.
    s.set_active(s.docs.size() - 2);
    // A bottom inset of 200 on a page 300 high leaves room down to 100, where the frame itself
    // ends, so no second row fits. The range picks two of the five records, hence two pages.
    const Value own = ok("data.merge", {{"perPage", "multiple"}, {"insets", {0, 0, 200, 0}}, {"records", "range"}, {"range", "1-2"}});
    EXPECT_EQ(own["warnings"], (Value{"The data file is missing. This merge used the cached rows.",
                                      "Only one record fits on the page, so each record has its own page."}));
    EXPECT_EQ(own["pages"], 2);
}

// Several records a page keep inside the insets on every side: four records, an inset on each
// side in turn (top, right, bottom, left), each record's frame read back.
TEST_F(Merge, TilesKeepInsideEveryInset) {
    struct Case {
        Value insets;
        // May be negative. The frame is 140 wide, so -90 makes tiles that overlap, in steps of 50.
        double column_spacing;
        std::vector<std::string> frames;
    };
    // With a top inset of 50 the rows start at 50 and 150, and a third would end at 340. A bottom
    // inset of 110 leaves 190, and the second row would end at 200, so there is one record a page.
    // A left inset of 50 moves the frame from 10 to 50 and leaves the three rows as they are.
    const Case cases[] = {
        {{50, 0, 0, 0}, 0, {"0:p0 A@10,50", "0:p0 B@10,150", "1:p0 C@10,50", "1:p0 D@10,150"}},
        // Steps of 50 across: two columns fit the page's 200 pt, not 190.
        {{0, 0, 0, 0}, -90, {"0:p0 A@10,10", "0:p0 B@60,10", "0:p0 C@10,110", "0:p0 D@60,110"}},
        {{0, 10, 0, 0}, -90, {"0:p0 A@10,10", "0:p0 B@10,110", "0:p0 C@10,210", "1:p0 D@10,10"}},
        {{0, 0, 110, 0}, 0, {"0:p0 A@10,10", "1:p0 B@10,10", "2:p0 C@10,10", "3:p0 D@10,10"}},
        {{0, 0, 0, 50}, 0, {"0:p0 A@50,10", "0:p0 B@50,110", "0:p0 C@50,210", "1:p0 D@50,10"}},
    };
    for (const Case& c : cases) {
        open_pages(1, false);
        const Value r = ok("data.merge", {{"perPage", "multiple"},
                                          {"insets", c.insets},
                                          {"rowSpacing", 10},
                                          {"columnSpacing", c.column_spacing}});
        // The frames are read back from the merged pages, so this checks where the records really
        // stand and not just the plan.
        EXPECT_EQ(page_texts(*st().doc), c.frames) << c.insets.dump();
        EXPECT_TRUE(st().doc->check()) << st().doc->check().error().message();
    }
}

}  // namespace datamerge_fill_test

namespace datamerge_fill_test {

// A merge of three records where the second's name has characters the face lacks, the third's
// name oversets its frame and its picture is missing: the preview of each record and the merge
// say which record prints wrong, by field.
TEST_F(Fill, RecordsThatPrintWrongAreNamed) {
    // One line's room for the name.
    open("", {36, 36, 300, 56}, [](doc::Document& d, doc::Story&) { d.settings.mut().glyphFallback = false; });
    const fs::path photo = png("photo.png");
    std::string long_name;
    for (int i = 0; i < 12; ++i) long_name += "Name ";  // 60 characters, twelve words
    // `{0}` puts the same picture into the first two records. The third has the long name and a
    // path with no file behind it, so it has two faults of different kinds.
    source(fmt::format("name,@photo\nAnn,{0}\nNg\u4E00\u4E01,{0}\n{1},/nowhere.png\n", photo.string(), long_name));
    place("name", 0);
    // The frame is 100 points square, which decides the resolution reported further down.
    bind("photo", box({300, 100, 400, 200}), "image");

    const auto warnings_of = [](const Value& answer) {
        std::vector<std::string> out;
        if (answer.contains("warnings"))
            for (const Value& w : answer["warnings"]) out.push_back(w.get<std::string>());
        return out;
    };
    // Just the start and the end are compared, because the words between them name the face, which
    // this test does not fix.
    const auto glyphs = [](const std::string& w) {
        return w.starts_with("Record 2, field name: ") && w.ends_with(" has no glyph for \u4E00 \u4E01.");
    };
    // The preview of a record says what of it prints wrong, and a clean one nothing.
    EXPECT_EQ(warnings_of(ok("data.preview", {{"record", 1}})), std::vector<std::string>{});
    const auto second = warnings_of(ok("data.preview", {{"record", 2}}));
    ASSERT_EQ(second.size(), 1u) << ::testing::PrintToString(second);
    EXPECT_TRUE(glyphs(second[0])) << second[0];
    // What the fill itself finds, the picture, comes before what shows once the text is laid out,
    // the overset.
    EXPECT_EQ(warnings_of(ok("data.preview", {{"record", 3}})),
              (std::vector<std::string>{"Record 3, field photo: missing image /nowhere.png.",
                                        "Record 3, field name: the text oversets its frame."}));
    ok("data.preview.stop");

    // The merge says each of them, by record.
    const Value merged = ok("data.merge");
    const auto said = warnings_of(merged);
    ASSERT_EQ(said.size(), 3u) << merged;
    // The same order holds across records: the picture of record 3 stands before the glyphs of
    // record 2, because the fill's findings come first and those of the laid-out text follow by
    // record.
    EXPECT_EQ(said[0], "Record 3, field photo: missing image /nowhere.png.");
    EXPECT_TRUE(glyphs(said[1])) << said[1];
    EXPECT_EQ(said[2], "Record 3, field name: the text oversets its frame.");
    // Just the third record's story oversets; the second has glyphs missing but fits.
    EXPECT_EQ(merged["oversetStories"], 1);
    // Each with its template and values, for the interface to translate.
    EXPECT_EQ(merged["warningReasons"].size(), 3u) << merged;

    // The merged document's PDF names the same findings by record and field, each with its page,
    // in place of preflight's wording of them, and counts preflight's errors.
    const auto on_page = [&](const Value& answer) {
        // The glyph warning is swapped for a fixed word when both its ends match, so the whole
        // list can be compared at once. If they do not match, the text stays as it was and appears
        // in the failure.
        std::vector<std::string> out = warnings_of(answer);
        for (std::string& w : out)
            if (w.starts_with("Record 2, field name: ") && w.ends_with(" has no glyph for \u4E00 \u4E01 (page 2)."))
                w = "(glyphs on page 2)";
        return out;
    };
    // The picture, 4 × 2 pixels, is named too, as preflight finds it.
    const std::string low1 = "photo.png: effective 3 ppi (< 150) (page 1)", low2 = "photo.png: effective 3 ppi (< 150) (page 2)";
    // The picture's 4 pixels over 100 points give 4 × 72 / 100 = 2.88, reported as 3 ppi. It
    // appears for pages 1 and 2, as page 3 has no picture.
    const std::vector<std::string> by_record = {low1, low2, "(glyphs on page 2)",
                                                "Record 3, field photo: missing image /nowhere.png (page 3).",
                                                "Record 3, field name: the text oversets its frame (page 3)."};
    // Exports the merged document, which is the active one since the merge.
    const Value pdf = ok("file.exportPdf");
    EXPECT_EQ(on_page(pdf), by_record) << pdf["warnings"];
    EXPECT_EQ(pdf["preflightErrors"], 2) << pdf["warnings"];
    // A field's text edited since is named as preflight finds it, by page.
    const doc::Document& made = *s.active_state()->doc;
    // The third record's story has a new id in the merged document, so it is found by how its text
    // starts.
    doc::StoryId third{};
    for (const auto& [id, story] : made.stories)
        if (story && story->text.str().starts_with("Name Name")) third = id;
    // Twice the length, so the story still oversets, but its text is no longer what the merge put
    // in.
    ok("story.setText", {{"story", third.value}, {"text", long_name + long_name}});
    const Value edited = ok("file.exportPdf");
    // The overset loses its record and field, while the findings on the story and the picture that
    // were not edited keep theirs.
    EXPECT_EQ(on_page(edited), (std::vector<std::string>{"the story ending on page 3 is overset", low1, low2, "(glyphs on page 2)",
                                                         "Record 3, field photo: missing image /nowhere.png (page 3)."}))
        << edited["warnings"];
}

// The preview shows a record as it will print: characters the field's face lacks are drawn as
// the canvas draws them in any text, as the face's missing-glyph mark, and the record's page
// looks as it does with the same text typed in.
TEST_F(Fill, ThePreviewDrawsMissingGlyphsAsTheCanvasDoes) {
    // Higher than one line needs, so no overset comes in between, and with `glyphFallback` off the
    // two characters have to be drawn by a face that lacks them.
    open("", {36, 36, 300, 100}, [](doc::Document& d, doc::Story&) { d.settings.mut().glyphFallback = false; });
    source("name\nNg\u4E00\u4E01\n");
    place("name", 0);
    const doc::Document typed = [&] {
        doc::Document d = document().clone();
        // The placeholders go before the text is set, so what is left is a story with plain typed
        // text.
        d.dataMerge.mut().placeholders.clear();
        EXPECT_TRUE(d.set_story_text(story, "Ng\u4E00\u4E01"));
        return d;
    }();
    // Differs from `typed` by the two lacking characters alone, so the difference in ink is
    // theirs.
    const doc::Document plain = [&] {
        doc::Document d = typed.clone();
        EXPECT_TRUE(d.set_story_text(story, "Ng"));
        return d;
    }();
    ok("data.preview", {{"record", 1}});
    const auto page = [](const doc::Document& d) {
        // A new renderer and cache for each call, so nothing drawn for one document can turn up in
        // the picture of another.
        render::Renderer renderer;
        const compose::Cache cache;
        auto image = renderer.render_page(d, cache, 0, false, 2.0, {});
        // A page that could not be drawn gives an empty list. The check that the preview's is not
        // empty keeps two failed drawings from passing as equal.
        return image ? image->pixels : std::vector<std::uint8_t>{};
    };
    const std::vector<std::uint8_t> previewed = page(document());
    ASSERT_FALSE(previewed.empty());
    // Compared byte for byte over the whole page, not just where the name stands.
    EXPECT_EQ(previewed, page(typed)) << "the preview draws the record as typed text is drawn";
    // Where the lacking characters stand, a mark of ink the plain name has not.
    const auto inked = [](const std::vector<std::uint8_t>& px) {
        // Looks at the first channel of each four-byte pixel and counts the dark ones; the bound
        // `i + 3` keeps to whole pixels.
        std::size_t n = 0;
        for (std::size_t i = 0; i + 3 < px.size(); i += 4) n += px[i] < 128;
        return n;
    };
    // The margin of 20 asks for a real mark and not a few pixels' difference at the edges of the
    // letters.
    EXPECT_GT(inked(previewed), inked(page(plain)) + 20);
}

}  // namespace datamerge_fill_test
