// The layers of placed PDFs: what `object.pdfLayers` lists and what `object.layerOptions` stores.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/cmd/spec.h"
#include "json/record.h"
#include "object_fixture.h"
#include "placed_fixtures.h"

namespace pdflayers_test {

using namespace brivane;
using namespace brivane::engine::testing;

// The fixture as qpdf itself reads it: the names of its optional-content groups in the catalog's
// order, and the names its default configuration turns off.
TEST(TwoLayerPdf, AsQpdfReadsIt) {
    const Bytes pdf = two_layer_pdf();
    // mkstemp overwrites the six X characters with the name it picks, so the path has to be a
    // writable array and not a string literal.
    char path[] = "/tmp/brivane-pdflayers-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before qpdf opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), std::streamsize(pdf.size()));
    FILE* out = popen(("qpdf --json=2 --json-key=qpdf " + std::string(path)).c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[4096];
    // Appends by the count fread returns, since the buffer is not null-terminated; a count of 0
    // ends the loop.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    // pclose waits for qpdf and gives its exit status. Anything but 0 fails here, which includes a
    // missing qpdf and a file it reads only with warnings.
    EXPECT_EQ(pclose(out), 0);
    std::remove(path);
    // In version 2 of qpdf's JSON, "qpdf" is a two-element array: element 0 holds header data,
    // element 1 the map of objects.
    const json::Value objects = json::Value::parse(text)["qpdf"][1];
    const auto name_of = [&](const json::Value& ref) {
        // A reference is a string such as "5 0 R" and the map's key for it is "obj:5 0 R", so
        // prefixing the reference is the whole lookup.
        return objects.at("obj:" + ref.get<std::string>()).at("value").at("/Name").get<std::string>();
    };
    const json::Value& catalog = objects.at("obj:" + objects.at("trailer").at("value").at("/Root").get<std::string>());
    const json::Value& oc = catalog.at("value").at("/OCProperties");
    std::vector<std::string> names, off;
    for (const json::Value& ref : oc.at("/OCGs")) names.push_back(name_of(ref));
    for (const json::Value& ref : oc.at("/D").at("/OFF")) off.push_back(name_of(ref));
    // qpdf writes text strings with a "u:" prefix, which is therefore part of the expected names.
    EXPECT_EQ(names, (std::vector<std::string>{"u:Text", "u:Guides"}));
    EXPECT_EQ(off, (std::vector<std::string>{"u:Guides"}));
}

// One document with a placed PDF, a placed PNG and a text frame, so that a test can aim a command
// at an item of each kind.
struct PlacedPdfLayers : ObjectSession {
    doc::ItemId pdf, png, text;
    PlacedPdfLayers() {
        pdf = change([](doc::Document& d) {
            return add_graphic(d, two_layer_pdf(), "art.pdf", {0, 0, 100, 50}, {100, 50});
        });
        png = change([](doc::Document& d) {
            return add_graphic(d,
                               png_of(4, 4,
                                      [](auto, auto) {
                                          return Rgba{0, 0, 0, 255};
                                      }),
                               "a.png", {0, 0, 4, 4}, {4, 4});
        });
        text = change([](doc::Document& d) {
            return d
                .add_text_frame(doc::SpreadRef::doc(0), {0, 0, 50, 50}, d.layers.front().id, "x", doc::ParaFormat{})
                ->first;
        });
        // Commands run without "id" or "ids" act on this selection.
        select({pdf});
    }
    // Only "visible" varies. "default" is what the file's own configuration says, Text on and
    // Guides off, and stays the same whatever is stored on the item.
    static json::Value listing(bool text_visible, bool guides_visible) {
        return json::Value::array({{{"default", true}, {"name", "Text"}, {"visible", text_visible}},
                                   {{"default", false}, {"name", "Guides"}, {"visible", guides_visible}}});
    }
};

TEST_F(PlacedPdfLayers, ListingFollowsTheHiddenNames) {
    // Nothing is stored yet, so visibility follows the file's defaults.
    EXPECT_EQ(*run("object.pdfLayers"), listing(true, false));
    EXPECT_EQ(*run("object.layerOptions", {{"hidden", {"Text"}}}), (json::Value{{"hidden", {"Text"}}}));
    EXPECT_EQ(item(pdf).pdfHiddenLayers, (std::vector<std::string>{"Text"}));
    // A stored list replaces the defaults instead of adding to them: hiding only Text makes Guides
    // visible, although the file turns it off.
    EXPECT_EQ(*run("object.pdfLayers"), listing(false, true));
    // Names the file does not have show every layer, those off by default included.
    ASSERT_TRUE(run("object.layerOptions", {{"hidden", {"Notes"}}}));
    EXPECT_EQ(*run("object.pdfLayers"), listing(true, true));
    EXPECT_EQ(undo_labels(), (std::vector<std::string>(2, "Object Layer Options…")));
    ASSERT_TRUE(run("edit.undo"));
    ASSERT_TRUE(run("edit.undo"));
    // Both undos together bring back the state with no list stored, and with it the file's
    // defaults.
    EXPECT_EQ(*run("object.pdfLayers"), listing(true, false));
}

TEST_F(PlacedPdfLayers, WhatIsStored) {
    const struct {
        json::Value params;
        std::vector<std::string> stored;
    } cases[] = {
        {{{"hidden", {"A", 3, "B"}}}, {"A", "B"}},
        {json::Value::object(), {}},
        {{{"hidden", {"Guides", nullptr, true}}}, {"Guides"}},
    };
    // The cases run in order on the same item. The second, with no "hidden" at all, starts from
    // the stored A and B and must leave an empty list; in the others, entries that are not strings
    // are dropped and the rest keep their order.
    for (const auto& c : cases) {
        const json::Value answer = *run("object.layerOptions", c.params);
        EXPECT_EQ(answer, (json::Value{{"hidden", c.stored}})) << c.params.dump();
        EXPECT_EQ(item(pdf).pdfHiddenLayers, c.stored) << c.params.dump();
    }
    // A lone name is no list: refused by name, the stored list kept.
    ASSERT_TRUE(run("object.layerOptions", {{"hidden", {"B"}}}));
    EXPECT_NE(error("object.layerOptions", {{"hidden", "A"}}).find("`hidden`"), std::string::npos);
    EXPECT_EQ(item(pdf).pdfHiddenLayers, (std::vector<std::string>{"B"}));
    // A placed PDF among the targets is enough: every named item gets the list, and it is saved.
    EXPECT_TRUE(run("object.layerOptions", {{"ids", ids({text, pdf, doc::ItemId{999}})}, {"hidden", {"Text"}}}));
    EXPECT_EQ(item(text).pdfHiddenLayers, (std::vector<std::string>{"Text"}));
    EXPECT_EQ(json::to_value(item(text))["pdfHiddenLayers"], json::Value::array({"Text"}));
    // Kept to show that the refused command leaves the session on the very same document.
    const engine::DocPtr before = st->doc;
    EXPECT_EQ(error("object.layerOptions", {{"ids", ids({png, text})}, {"hidden", {"Text"}}}),
              "invalid parameters for `object.layerOptions`: select a placed PDF");
    EXPECT_EQ(st->doc, before);
}

TEST_F(PlacedPdfLayers, WhichItemIsListed) {
    // The bytes begin like a PDF but hold no objects. Such an item still counts as a placed PDF,
    // so its listing is an empty array and not the "not a placed PDF" error.
    const doc::ItemId unreadable = change([](doc::Document& d) {
        const std::string junk = "%PDF-1.7 and nothing more";
        return add_graphic(d, Bytes(junk.begin(), junk.end()), "junk.pdf", {0, 0, 9, 9}, {9, 9});
    });
    const std::string not_pdf = "invalid parameters for `object.pdfLayers`: not a placed PDF";
    // "answer" is either the dumped result or the error message, so one comparison serves
    // successes and refusals.
    const struct {
        json::Value params;
        std::string answer;
    } cases[] = {
        {{{"id", png.value}}, not_pdf},
        {{{"id", text.value}}, not_pdf},
        {{{"id", 9999}}, not_pdf},
        // Not an id: refused by name, never read as the selection.
        {{{"id", -1}}, "invalid parameters for `object.pdfLayers`: `id` must be a whole number, 0 or more"},
        {{{"id", "7"}}, "invalid parameters for `object.pdfLayers`: `id` must be a whole number, 0 or more"},
        {json::Value::object(), listing(true, false).dump()},  // none: the selection's first item
        {{{"id", unreadable.value}}, "[]"},
    };
    for (const auto& c : cases) {
        auto r = run("object.pdfLayers", c.params);
        EXPECT_EQ(r ? r->dump() : r.error().message(), c.answer) << c.params.dump();
    }
    // With nothing selected the command is not available, "id" or not; its handler, called
    // directly, names what is missing.
    select({});
    // Availability is decided from the selection before the handler sees the parameters, so even a
    // valid id does not help.
    EXPECT_EQ(error("object.pdfLayers", {{"id", pdf.value}}),
              "command `object.pdfLayers` is not available right now: nothing selected");
    const engine::cmd::CommandSpec* row = engine::cmd::find_command("object.pdfLayers");
    ASSERT_NE(row, nullptr);
    // Calling the row's handler skips the availability check. Without an id it falls back on the
    // selection, which is empty here.
    auto direct = row->run(s, json::Value::object());
    EXPECT_EQ(direct ? direct->dump() : direct.error().message(),
              "invalid parameters for `object.pdfLayers`: no selection");
    // Given an id, the handler needs no selection.
    EXPECT_EQ(row->run(s, {{"id", pdf.value}}).value(), listing(true, false));
}

}  // namespace pdflayers_test
