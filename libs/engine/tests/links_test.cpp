// The `links` family on files in the test's own folder: status, listing, relinking, updating,
// embedding, selecting, and the copies written for editing in another program.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/links.h"
#include "engine/cmd/preflight.h"
#include "images/png_out.h"
#include "render/images.h"
#include "object_fixture.h"

namespace links_test {

using namespace brivane;
using namespace brivane::engine;
namespace fs = std::filesystem;
using json::Value;
using Bytes = std::vector<std::uint8_t>;

// Every byte, alpha included, gets the value `shade`, four bytes to a pixel, so `png(4, 4)`
// encodes 64 equal bytes. The product starts in `std::size_t`, so it isn't worked out in 32 bits.
// Tests that want a changed file often ask for another size, because that gives other file bytes.
Bytes png(std::uint32_t w, std::uint32_t h, std::uint8_t shade = 200) {
    return images::encode_png(Bytes(std::size_t{w} * h * 4, shade), w, h).value();
}

// Opening for output truncates, so a second `put` on a path replaces the contents whole. The
// stream is a temporary, closed when the statement ends, so the bytes can be read back as soon as
// this returns. The parent folder must already be there.
void put(const fs::path& p, const Bytes& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
}

// A file that can't be opened gives an empty vector, which then fails the comparison with the
// expected bytes.
Bytes read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a folder of its own, and helpers that put assets and frames straight into the
// document without going through the `links` commands under test. The folder lives as long as the
// fixture, so assets can link to files in it for the whole test body.
struct Links : engine::testing::ObjectSession {
    fs::path dir;

    Links() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process identifier and test name together keep tests that run at the same time apart.
        // The `remove_all` below clears what an earlier run under the same name may have left.
        dir = fs::temp_directory_path() / fmt::format("links-test-{}-{}", ::getpid(), info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        s.prefs.smartTextReflow = false;
    }
    ~Links() override { fs::remove_all(dir); }

    // An asset holding `bytes`, linked to `link` when given.
    void asset(std::uint64_t id, std::string name, const Bytes& bytes, std::optional<fs::path> link,
               std::string mime = "image/png", std::optional<std::array<std::uint32_t, 2>> px = std::nullopt) {
        // An asset already held under `id` is replaced, and tests use this to point asset 1 at
        // another file. Nothing here looks at the disk: a link may name a file that doesn't exist,
        // and the bytes may differ from those in the file.
        change([&](doc::Document& d) {
            auto a = std::make_shared<doc::Asset>();
            a->id = doc::AssetId{id};
            a->name = std::move(name);
            a->mime = std::move(mime);
            if (link) a->link = link->string();
            a->pixels = px;
            // A copy of the caller's bytes, so rewriting the linked file later leaves the asset as
            // it was. That difference is what the status tests rely on.
            a->bytes = std::make_shared<const Bytes>(bytes);
            // Frames draw their identifiers with `++d.nextId`, so the counter must not stay below
            // an asset's chosen number. After assets 12 to 15 the next frame gets 16 or more.
            d.nextId = std::max(d.nextId, id);
            d.assets[a->id] = a;
            return 0;
        });
    }
    // A frame of (0, 0)–(w, h) at `xf` on `spread` showing the asset at natural size (w, h).
    doc::ItemId place(std::uint64_t asset_id, double w, double h, geom::Affine xf = {},
                      doc::SpreadRef spread = doc::SpreadRef::doc(0)) {
        // Graphic and frame have the same size, so the resolution follows from the width: 3000
        // pixels over 720 points, which is 10 inches, are 300 pixels per inch. The identifier that
        // `insert_item` gives back is passed on through `change`.
        return change([&](doc::Document& d) {
            const doc::ItemId id{++d.nextId};
            auto item = doc::Item::new_(id, d.layers.front().id, doc::Shape::Rectangle,
                                        geom::shapes::rectangle({0, 0, w, h}));
            item.xf = xf;
            doc::Graphic g;
            g.asset = doc::AssetId{asset_id};
            g.size = {w, h};
            item.content = g;
            return *d.insert_item(spread, std::move(item));
        });
    }
    // Looks in the session's current document at each call, so ask again after a command instead
    // of keeping the reference. `at` throws for an identifier that isn't held.
    const doc::Asset& held(std::uint64_t id) const { return *st->doc->assets.at(doc::AssetId{id}); }
    std::string status(std::uint64_t id) const { return std::string(cmd::links::status(held(id))); }
};

// The name is the last part of the path, and a path that ends in a slash, `.` or `..` has none. A
// leading dot belongs to the name. In the last case the stray byte FF isn't valid UTF-8 and comes
// out as the replacement character, EF BF BD, while the valid C3 A9 before it stays.
TEST(LinkNames, PlainNames) {
    const struct {
        const char* path;
        std::optional<std::string> name;
    } cases[] = {
        {"/pics/photo.jpg", "photo.jpg"}, {"photo.jpg", "photo.jpg"}, {"a/b/", std::nullopt},
        {"/", std::nullopt},              {"a/..", std::nullopt},     {".", std::nullopt},
        {"", std::nullopt},               {"x/.hidden", ".hidden"},  {"x/caf\xC3\xA9\xFF", "caf\xC3\xA9\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(cmd::links::plain_name(c.path), c.name) << c.path;
}

// The cases run in order on one path, each starting from what the last one left: the file has to
// be removed before a folder can take its name.
TEST_F(Links, StatusComparesContentsNotTimes) {
    const Bytes bytes = png(4, 4);
    const fs::path file = dir / "a.png";
    put(file, bytes);
    asset(1, "a.png", bytes, file);
    asset(2, "b.png", bytes, std::nullopt);
    Bytes flipped = bytes;
    // One bit in the middle changes while the length stays, so comparing file sizes alone would
    // still say "ok".
    flipped[flipped.size() / 2] ^= 1;
    const fs::path fifo = dir / "pipe.png";
    // Opening a FIFO for reading waits until somebody writes to it. Nobody does here, so a status
    // check that opened it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::function<void()> act;
        std::optional<fs::path> relink;
        const char* want;
    } cases[] = {
        {"same bytes", [] {}, std::nullopt, "ok"},
        {"rewritten with the same bytes", [&] { put(file, bytes); }, std::nullopt, "ok"},
        {"one byte changed", [&] { put(file, flipped); }, std::nullopt, "modified"},
        {"another size", [&] { put(file, png(5, 5)); }, std::nullopt, "modified"},
        {"removed", [&] { fs::remove(file); }, std::nullopt, "missing"},
        {"a folder", [&] { fs::create_directory(file); }, std::nullopt, "missing"},
        {"a FIFO, never opened", [] {}, fifo, "missing"},
    };
    for (const auto& c : cases) {
        c.act();
        // Only the FIFO case sets `relink`; it replaces asset 1 with the same bytes under a new
        // link, since the old path is a folder by then.
        if (c.relink) asset(1, "a.png", bytes, *c.relink);
        EXPECT_EQ(status(1), c.want) << c.what;
    }
    // Asset 2 holds the same bytes but has no link, so none of the changes on disk bear on it.
    EXPECT_EQ(status(2), "embedded");
}

// Preflight gives the link state the Links panel shows, and the file digest moves with every change
// of a file so that a memo of the findings knows to look again.
TEST_F(Links, PreflightAgreesWithLinks) {
    const Bytes bytes = png(4, 4);
    const fs::path file = dir / "a.png";
    put(file, bytes);
    asset(1, "a.png", bytes, file);
    const doc::ItemId frame = place(1, 4, 4);
    // Keeps just the kinds that end in "Link", so other findings about the document don't disturb
    // the comparison. Each one kept must also name the frame that shows the asset.
    const auto link_issues = [&] {
        std::vector<std::string> out;
        for (const cmd::preflight::Issue& i : cmd::preflight::check(s, 1))
            if (i.kind.ends_with("Link")) {
                out.push_back(fmt::format("{} {}: {}", i.severity, i.kind, i.message));
                EXPECT_EQ(i.item, frame);
            }
        return out;
    };
    Bytes flipped = bytes;
    flipped[flipped.size() / 2] ^= 1;
    const struct {
        const char* what;
        std::function<void()> act;
        const char* status;
        std::vector<std::string> issues;
    } cases[] = {
        {"as placed", [] {}, "ok", {}},
        {"changed on disk",
         [&] { put(file, flipped); },
         "modified",
         {fmt::format("warning modifiedLink: Modified link: {}", file.string())}},
        {"moved away",
         [&] { fs::rename(file, dir / "away.png"); },
         "missing",
         {fmt::format("error missingLink: Missing link: {}", file.string())}},
        {"back as it was", [&] { put(file, bytes); }, "ok", {}},
    };
    // Taken before the first case. From then on each digest is compared with the one just before
    // it, not with this one, so returning to the old bytes still has to count as a change from
    // "moved away".
    std::uint64_t digest = cmd::links::link_files_digest(*st->doc);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(status(1), c.status);
        EXPECT_EQ(link_issues(), c.issues);
        const std::uint64_t now = cmd::links::link_files_digest(*st->doc);
        // The first case does nothing to the file, so a different digest isn't asked of it.
        if (&c != &cases[0]) {
            EXPECT_NE(now, digest);
        }
        digest = now;
    }
    // Nothing has touched the file since the last round, so a second call must give the same
    // number; otherwise a memo keyed on it would never be used.
    EXPECT_EQ(cmd::links::link_files_digest(*st->doc), digest);
}

// Resolution is the pixel width over the inches covered across the page. `flat`: 3000 over 720 /
// 72 = 10 inches is 300. `turned`: the quarter turn brings the 360 point side across, so 3000 over
// 5 inches is 600. `on_parent`: 1440 points are 20 inches, so 150.
TEST_F(Links, ListGivesPlacementsAndResolution) {
    const Bytes bytes = png(3000, 1);
    put(dir / "wide.png", bytes);
    asset(1, "wide.png", bytes, dir / "wide.png", "image/png", {{3000, 1}});
    asset(2, "map.svg", bytes, std::nullopt, "image/svg+xml", {{3000, 1}});
    const doc::ItemId flat = place(1, 720, 360);
    // Turned a quarter inside a group: 360 points across the page.
    const doc::ItemId turned = place(1, 720, 360, geom::Affine(0, 1, -1, 0, 400, 0));
    // The item now sits inside a group, so the list has to look into groups to find this use.
    group_of({turned});
    // An item on a parent spread is listed as a use, but its page is null.
    const doc::ItemId on_parent = place(1, 1440, 10, {}, doc::SpreadRef::parent(0));
    // The SVG asset has pixel dimensions too, yet its `ppi` is expected to be null.
    const doc::ItemId svg = place(2, 720, 10);
    auto r = run("links.list");
    ASSERT_TRUE(r);
    const Value want = {
        {{"asset", 1},
         {"name", "wide.png"},
         {"path", (dir / "wide.png").string()},
         {"status", "ok"},
         {"pixels", {3000, 1}},
         {"uses",
          {{{"id", flat.value}, {"page", "1"}, {"ppi", 300.0}},
           {{"id", turned.value}, {"page", "1"}, {"ppi", 600.0}},
           {{"id", on_parent.value}, {"page", nullptr}, {"ppi", 150.0}}}}},
        {{"asset", 2},
         {"name", "map.svg"},
         {"path", nullptr},
         {"status", "embedded"},
         {"pixels", {3000, 1}},
         {"uses", {{{"id", svg.value}, {"page", "1"}, {"ppi", nullptr}}}}},
    };
    EXPECT_EQ(*r, want) << r->dump();
    // The JSON comparison above counts 300 and 300.0 as equal, so the number's type needs a check
    // of its own.
    EXPECT_TRUE(r->at(0).at("uses").at(0).at("ppi").is_number_float());
}

// A placed PDF whose page passed its drawing deadline: the list says so beside an "ok" file.
TEST_F(Links, APageTooSlowToDrawIsListed) {
    // A one-page file with its cross-reference table.
    const char* objects[] = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                             "<</Type/Page/Parent 2 0 R/MediaBox[0 0 20 20]>>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < 3; ++k) {
        // The offset is noted before the object is appended, so it points at the first digit of "1
        // 0 obj". The cross-reference table needs exact byte positions, so any change to the text
        // must go through this loop.
        at.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", k + 1, objects[k]);
    }
    // `startxref` must give the position of the word `xref`, so the length is taken before that
    // word is added.
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    // Each entry has to be exactly 20 bytes: ten digits, a space, five digits, a space, `n`, then
    // a space and a newline. The space before the newline is part of that count.
    for (std::size_t o : at) pdf += fmt::format("{:010} 00000 n \n", o);
    pdf += fmt::format("trailer\n<</Size 4/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", xref);
    const Bytes bytes(pdf.begin(), pdf.end());
    put(dir / "slow.pdf", bytes);
    asset(1, "slow.pdf", bytes, dir / "slow.pdf", "application/pdf");
    place(1, 20, 20);
    // With no time allowed, the page is bound to pass its deadline when it is decoded on the next
    // line, and the cache keeps that outcome.
    render::set_pdf_page_deadline(std::chrono::milliseconds(0));
    (void)render::images::cache().decoded(held(1).bytes, 0);
    // The deadline isn't part of the fixture, so it must be put back for tests that follow in the
    // same process. It is also back before the list is asked for, so "too slow to draw" comes from
    // the earlier attempt.
    render::set_pdf_page_deadline(render::PDF_PAGE_DEADLINE);
    const auto r = run("links.list");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->at(0).at("status"), "ok");
    // `value` with a null default makes a missing "drawing" key a failed comparison with the whole
    // list printed, where `at` would throw.
    EXPECT_EQ(r->at(0).value("drawing", Value()), "too slow to draw") << r->dump();
    EXPECT_EQ(cmd::links::drawing_message(held(1)).text(),
              "slow.pdf: the page took too long to draw and shows as a grey box");
}

// Each refusal must leave the session holding the very same document, and only then is a good file
// relinked. The cases go from missing or wrong parameters through an unknown asset to files that
// can't be used.
TEST_F(Links, RelinkReadsOnlyImagesItCanMeasure) {
    asset(1, "old.png", png(2, 2), dir / "old.png");
    put(dir / "new.png", png(7, 3));
    put(dir / "new.txt", {'h', 'i'});
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    {
        // The inner block closes this empty file before it is resized.
        std::ofstream big(dir / "big.png");
    }
    // One byte over the limit: 256 × 1,048,576 + 1 = 268,435,457.
    fs::resize_file(dir / "big.png", (std::uintmax_t{256} << 20) + 1);  // sparse
    const std::string d = dir.string();
    const struct {
        Value params;
        std::string message;
    } refusals[] = {
        {{{"path", d + "/new.png"}}, "invalid parameters for `links.relink`: missing asset"},
        {{{"asset", -1}, {"path", d + "/new.png"}},
         "invalid parameters for `links.relink`: `asset` must be a whole number, 0 or more"},
        {{{"path", d + "/new.png"}}, "invalid parameters for `links.relink`: missing asset"},
        {{{"asset", 1}}, "invalid parameters for `links.relink`: missing path"},
        {{{"asset", 9}, {"path", d + "/new.png"}}, "invalid parameters for `links.relink`: no such graphic"},
        {{{"asset", 1}, {"path", d + "/new.txt"}},
         "invalid parameters for `links`: " + d + "/new.txt: unsupported or corrupt image"},
        {{{"asset", 1}, {"path", d + "/fifo.png"}}, d + "/fifo.png: not a regular file"},
        {{{"asset", 1}, {"path", d + "/big.png"}}, d + "/big.png: larger than 256 MiB"},
        {{{"asset", 1}, {"path", d + "/none.png"}}, d + "/none.png: No such file or directory"},
    };
    // Comparing `DocPtr` values compares identity, so even an equal copy of the document would
    // show up as a change.
    const DocPtr before = st->doc;
    for (const auto& c : refusals) {
        EXPECT_EQ(error("links.relink", c.params), c.message) << c.params.dump();
        EXPECT_EQ(st->doc, before);
    }
    auto r = run("links.relink", Value{{"asset", 1}, {"path", d + "/new.png"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Value{{"name", "new.png"}}));
    EXPECT_EQ(held(1).link, d + "/new.png");
    // The dimensions come from the new file, 7 by 3; the asset was made without any.
    EXPECT_EQ(held(1).pixels, (std::array<std::uint32_t, 2>{7, 3}));
    EXPECT_EQ(held(1).mime, "image/png");
    EXPECT_EQ(status(1), "ok");
}

// The extension replaces what follows the last dot of the asset's name, and dots leading the given
// extension are dropped: "tif", ".tif" and "..tif" all turn archive.tar.gz into archive.tar.tif. A
// lone "." leaves no extension, so photo.jpg is looked for as `photo`. `notFound` gives the names
// looked for, not the assets' own. An empty `assets` list means none, while leaving it out means
// all.
TEST_F(Links, RelinkFolderBuildsNamesAndChangesNothingOnFailure) {
    const fs::path found = dir / "found";
    fs::create_directories(found);
    put(found / "photo.tif", png(3, 3));
    put(found / "photo", png(2, 2));
    asset(1, "photo.jpg", png(1, 1), dir / "gone/photo.jpg");
    asset(2, "archive.tar.gz", png(1, 1), dir / "gone/archive.tar.gz");
    const std::string f = found.string();
    const struct {
        Value params;
        Value want;
        const char* photo_link;  // within `found`, or null when unchanged
    } cases[] = {
        {{{"dir", f}, {"extension", "tif"}}, {{"relinked", 1}, {"notFound", {"archive.tar.tif"}}}, "photo.tif"},
        {{{"dir", f}, {"extension", ".tif"}}, {{"relinked", 1}, {"notFound", {"archive.tar.tif"}}}, "photo.tif"},
        {{{"dir", f}, {"extension", "..tif"}}, {{"relinked", 1}, {"notFound", {"archive.tar.tif"}}}, "photo.tif"},
        {{{"dir", f}, {"extension", "."}}, {{"relinked", 1}, {"notFound", {"archive.tar"}}}, "photo"},
        {{{"dir", f}}, {{"relinked", 0}, {"notFound", {"photo.jpg", "archive.tar.gz"}}}, nullptr},
        {{{"dir", f}, {"extension", "tif"}, {"assets", Value::array()}}, {{"relinked", 0}, {"notFound", Value::array()}},
         nullptr},
        {{{"dir", f}, {"extension", "tif"}, {"assets", {2}}}, {{"relinked", 0}, {"notFound", {"archive.tar.tif"}}},
         nullptr},
    };
    const DocPtr start = st->doc;
    for (const auto& c : cases) {
        // Every case starts again from the document with both links unchanged; otherwise a relink
        // in one case would carry over into the next.
        st->doc = start;
        auto r = run("links.relinkFolder", c.params);
        ASSERT_TRUE(r) << c.params.dump() << r.error().message();
        EXPECT_EQ(*r, c.want) << c.params.dump();
        EXPECT_EQ(held(1).link, c.photo_link ? (found / c.photo_link).string() : dir.string() + "/gone/photo.jpg")
            << c.params.dump();
    }
    EXPECT_EQ(error("links.relinkFolder", Value{{"dir", 3}}),
              "invalid parameters for `links.relinkFolder`: `dir` must be a text");
    EXPECT_EQ(error("links.relinkFolder", Value::object()),
              "invalid parameters for `links.relinkFolder`: give `dir` and/or `extension`");

    // The second candidate is a folder: the command fails and the first asset stays as it was,
    // with no undo step.
    st->doc = start;
    // The successful cases above may have left undo steps, so the list is emptied to let the check
    // at the end speak for the failing command alone.
    st->history.undo.clear();
    fs::create_directories(found / "archive.tar.tif");
    EXPECT_EQ(error("links.relinkFolder", Value{{"dir", f}, {"extension", "tif"}}),
              f + "/archive.tar.tif: not a regular file");
    // Asset 1 finds photo.tif before the folder is met, so an unchanged document shows that its
    // new link wasn't kept.
    EXPECT_EQ(st->doc, start);
    EXPECT_TRUE(st->history.undo.empty());
}

TEST_F(Links, UpdateReloadsEveryChangedFileOrNothing) {
    const Bytes a = png(2, 2), b = png(3, 3);
    put(dir / "a.png", a);
    put(dir / "b.png", b);
    asset(1, "a.png", a, dir / "a.png", "image/png", {{2, 2}});
    asset(2, "b.png", b, dir / "b.png", "image/png", {{3, 3}});
    // Both files still match what the assets hold, so nothing is updated and no undo step is made.
    EXPECT_EQ(*run("links.update"), (Value{{"updated", 0}}));
    EXPECT_TRUE(st->history.undo.empty());

    // One of two changed files is no image: neither asset changes.
    put(dir / "a.png", png(4, 4));
    // Two bytes that no image format accepts. a.png was changed to a good image just before, and
    // it must not be taken over alone.
    put(dir / "b.png", {'n', 'o'});
    const DocPtr before = st->doc;
    EXPECT_EQ(error("links.update"),
              "invalid parameters for `links`: " + (dir / "b.png").string() + ": unsupported or corrupt image");
    EXPECT_EQ(st->doc, before);

    // Restricted to one asset; a file of another format keeps the old MIME type.
    EXPECT_EQ(*run("links.update", Value{{"asset", 1}}), (Value{{"updated", 1}}));
    EXPECT_EQ(held(1).pixels, (std::array<std::uint32_t, 2>{4, 4}));
    EXPECT_EQ(status(1), "ok");
    // b.png still holds the two bytes; naming asset 1 kept the command from reading it and failing
    // again.
    EXPECT_EQ(status(2), "modified");
    // One step for the one update that succeeded: neither the update that found nothing nor the
    // refused one left a label.
    EXPECT_EQ(undo_labels(), std::vector<std::string>{"Update Link"});
}

// Going to a graphic selects every frame that shows it and raises the session's version by one
// without an undo step. Embedding drops the link but keeps the bytes.
TEST_F(Links, EmbedAndGoTo) {
    const Bytes a = png(2, 2);
    put(dir / "a.png", a);
    asset(1, "a.png", a, dir / "a.png");
    asset(2, "b.png", a, std::nullopt);
    const doc::ItemId first = place(1, 10, 10);
    const doc::ItemId second = place(1, 10, 10, geom::Affine::translate({50, 0}));
    const doc::ItemId other = add();
    select({other});
    EXPECT_EQ(error("links.goTo", Value{{"asset", 2}}), "invalid parameters for `links.goTo`: the graphic isn't placed");
    EXPECT_EQ(error("links.goTo", Value{{"asset", "1"}}),
              "invalid parameters for `links.goTo`: `asset` must be a whole number, 0 or more");
    EXPECT_EQ(error("links.goTo"), "invalid parameters for `links.goTo`: missing asset");
    // All three refusals above must leave the selection on the unrelated item.
    EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{other});
    const std::uint64_t version = st->version;
    EXPECT_EQ(*run("links.goTo", Value{{"asset", 1}}), (Value{{"ids", {first.value, second.value}}}));
    EXPECT_EQ(st->selection.items, (std::vector<doc::ItemId>{first, second}));
    EXPECT_EQ(st->version, version + 1);
    EXPECT_TRUE(st->history.undo.empty());

    EXPECT_EQ(error("links.embed", Value{{"asset", 7}}), "invalid parameters for `links.embed`: no such graphic");
    EXPECT_EQ(*run("links.embed", Value{{"asset", 1}}), Value());
    EXPECT_EQ(status(1), "embedded");
    // The asset still has its full contents once it no longer refers to a file.
    EXPECT_EQ(held(1).data().size(), a.size());
}

// A number goes before the last dot, as in "a.b (2).c". The dot that starts ".hidden" doesn't
// begin an extension, so the number goes at the end there. The rows share one folder and depend on
// order: the second finds the file the first one wrote.
TEST(LinkCopies, NumberedNamesAndReuse) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("link-copies-{}", ::getpid());
    // The folder is removed and not made again here, so the first row also shows that `write_copy`
    // creates it.
    fs::remove_all(dir);
    const Bytes mine{1, 2, 3}, other{9};
    const struct {
        const char* name;
        const char* taken_by_other;  // a file holding other bytes first
        const char* want;
    } cases[] = {
        {"photo.jpg", nullptr, "photo.jpg"},
        {"photo.jpg", nullptr, "photo.jpg"},  // the same bytes: reused
        {"shot.jpg", "shot.jpg", "shot (2).jpg"},
        {"a.b.c", "a.b.c", "a.b (2).c"},
        {".hidden", ".hidden", ".hidden (2)"},
        {"name.", "name.", "name (2)."},
        {"plain", "plain", "plain (2)"},
    };
    for (const auto& c : cases) {
        if (c.taken_by_other) {
            fs::create_directories(dir);
            put(dir / c.taken_by_other, other);
        }
        auto r = cmd::links::write_copy(dir, c.name, mine);
        ASSERT_TRUE(r) << c.name << r.error().message();
        EXPECT_EQ(*r, (dir / c.want).string()) << c.name;
        EXPECT_EQ(read(dir / c.want), mine) << c.name;
    }
    // A planted link to a file with the same bytes is "other contents", and is not written through.
    put(dir / "target", mine);
    fs::create_symlink(dir / "target", dir / "linked.png");
    // The link's target holds the very bytes being written, so following the link would have
    // counted as reuse and returned "linked.png".
    EXPECT_EQ(*cmd::links::write_copy(dir, "linked.png", mine), (dir / "linked (2).png").string());
    // Every name taken.
    put(dir / "full.png", other);
    // With the bare name and the numbers 2 to 999 all held by other bytes, the search gives up
    // with an error instead of going on to 1000.
    for (int n = 2; n <= 999; ++n) put(dir / fmt::format("full ({}).png", n), other);
    EXPECT_EQ(cmd::links::write_copy(dir, "full.png", mine).error().message(),
              "invalid parameters for `links.editTarget`: no free file name");
    fs::remove_all(dir);
}

// Copies go into a folder named after the document file, "Zine.qdrl" giving "Zine images". An
// asset whose name gives no plain file name, such as "" or "pics/", becomes "image-" and its
// identifier, with an extension taken from its MIME type: jpg for JPEG, tif for TIFF and, in this
// test, png for WebP.
TEST_F(Links, EditTargetWritesBesideTheDocument) {
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 1, 2};
    asset(1, "photo.jpg", jpeg, std::nullopt, "image/jpeg");
    asset(12, "", jpeg, std::nullopt, "image/webp");
    asset(13, "", jpeg, std::nullopt, "image/jpeg");
    asset(14, "pics/", jpeg, std::nullopt, "image/tiff");
    // Linked, but to a file that doesn't exist, so a copy is written from the bytes held and the
    // link moves to it.
    asset(15, "kept.jpg", jpeg, dir / "elsewhere/gone.jpg", "image/jpeg");
    st->path = dir / "Zine.qdrl";
    const fs::path images = dir / "Zine images";
    const struct {
        std::uint64_t asset;
        const char* file;
    } cases[] = {{1, "photo.jpg"}, {12, "image-12.png"}, {13, "image-13.jpg"}, {14, "image-14.tif"}, {15, "kept.jpg"}};
    for (const auto& c : cases) {
        auto r = run("links.editTarget", Value{{"asset", c.asset}});
        ASSERT_TRUE(r) << c.asset << " " << r.error().message();
        const std::string path = (images / c.file).string();
        EXPECT_EQ(*r, (Value{{"asset", c.asset}, {"path", path}, {"extracted", true}}));
        // The asset is now linked to its copy, and that is why asking again further down gives the
        // same path with `extracted` false.
        EXPECT_EQ(held(c.asset).link, path);
        EXPECT_EQ(read(path), jpeg);
    }
    EXPECT_EQ(*run("links.editTarget", Value{{"asset", 1}}),
              (Value{{"asset", 1}, {"path", (images / "photo.jpg").string()}, {"extracted", false}}));

    // By selection: the first graphic of the first selected item that holds one.
    const doc::ItemId shape = add();
    const doc::ItemId inner = place(13, 5, 5);
    const doc::ItemId group = group_of({inner});
    select({shape});
    EXPECT_EQ(error("links.editTarget"), "invalid parameters for `links.editTarget`: select a frame holding an image");
    select({shape, group});
    // The plain shape holds no graphic and is passed over; the frame inside the group is found and
    // gives asset 13.
    EXPECT_EQ(run("links.editTarget")->at("asset"), 13);
    EXPECT_EQ(error("links.editTarget", Value{{"asset", 99}}), "invalid parameters for `links.editTarget`: no such graphic");
}

TEST_F(Links, EditTargetOfAnUnsavedDocumentUsesAPrivateFolder) {
    // The temporary folder is this test's own while it runs.
    struct TmpDir {
        // Empty when the variable wasn't set at all, which the destructor has to tell apart from
        // set to an empty text.
        std::optional<std::string> was;
        explicit TmpDir(const fs::path& to) {
            // The value is copied into a string first, because `setenv` may invalidate the pointer
            // `getenv` returned.
            if (const char* v = std::getenv("TMPDIR")) was = v;
            ::setenv("TMPDIR", to.c_str(), 1);
        }
        // Runs even when an `ASSERT_` leaves the test early, and before the fixture's destructor
        // removes the folder that `TMPDIR` names.
        ~TmpDir() {
            if (was) ::setenv("TMPDIR", was->c_str(), 1);
            else ::unsetenv("TMPDIR");
        }
    } tmp(dir);
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 7};
    asset(1, "photo.jpg", jpeg, std::nullopt, "image/jpeg");
    // The private folder's name carries the effective user identifier, so users who share a
    // temporary folder get different ones.
    const fs::path own = dir / fmt::format("brivane-{}", ::geteuid());

    // A planted link where the private folder goes is refused.
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", own);
    EXPECT_EQ(error("links.editTarget", Value{{"asset", 1}}), own.string() + ": Not a directory");
    // The refused command must not have linked the asset to a path it never wrote.
    EXPECT_FALSE(held(1).link);
    // Removes the symbolic link itself, not the folder it points to, so the next call can make a
    // real folder under this name.
    fs::remove(own);

    auto r = run("links.editTarget", Value{{"asset", 1}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->at("path"), (own / "Tamsivo images/photo.jpg").string());
    struct stat st_own;
    // `lstat` describes the entry itself, where `stat` would follow a link and report on its
    // target.
    ASSERT_EQ(::lstat(own.c_str(), &st_own), 0);
    // Read, write and search for the owner, and nothing for group or others.
    EXPECT_EQ(st_own.st_mode & 0777, 0700u);
}

}  // namespace links_test
