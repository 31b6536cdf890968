// Values at their limits across the command families: each refused with its own text and the
// document, selection and history left as they were; the value just inside the limit taken.

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/story.h"
#include "engine/session.h"
#include "fixture.h"
#include "page_fixture.h"

namespace limits_test {

using namespace brivane;

struct Limits : engine::testing::PageSession {
    doc::ItemId box;
    std::uint64_t table = 0;

    void SetUp() override {
        doc::Document d = engine::testing::document(3);
        box = engine::testing::add_box(d);
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 300, 336, 600}, d.layers.front().id, "x", {});
        ASSERT_TRUE(made);
        doc::Story& story = *d.story_mut(made->second);
        table = story.table_at(story.insert_table(0, engine::testing::grid(++d.nextId, {{"a", "b"}, {"c", "d"}}))).value();
        open(std::move(d));
        st->selection.items = {box};
    }
};

TEST_F(Limits, RefusedWithTheirTexts) {
    struct Case {
        const char* command;
        std::string params;
        std::string refusal;
    };
    const Case cases[] = {
        // Page numbers are 32-bit: a numbering whose later pages would wrap to "0" is refused.
        {"layout.section", R"({"page": 2, "startNumber": 4294967295})", "page numbers would pass 4294967295"},
        {"layout.section", R"({"page": 1, "startNumber": 4294967294})", "page numbers would pass 4294967295"},
        {"layout.documentSetup", R"({"startPage": 4294967296})", "page numbers would pass 4294967295"},
        {"layout.documentSetup", R"({"startPage": 4294967294})", "page numbers would pass 4294967295"},
        // A transform or a gap move keeps every coordinate within 1e9 pt.
        {"transform.move", R"({"dx": 1e308})", "result out of range"},
        {"transform.move", R"({"dy": -2e9})", "result out of range"},
        {"gap.move", R"({"at": [300, 150], "delta": -1e308})", "result out of range"},
        // Dashes a viewer could not finish drawing.
        {"strokeStyle.new", R"({"name": "Fine", "type": "dash", "pattern": [1e-9, 1e-9]})",
         "dash and gap lengths must be 0.01 pt or more"},
        {"strokeStyle.new", R"({"name": "Fine", "type": "dash", "pattern": [4, 0.005]})",
         "dash and gap lengths must be 0.01 pt or more"},
        {"strokeStyle.new", R"({"name": "Fine", "type": "dash", "pattern": [0.02, 0.02, 0, 0.05]})",
         "a dash `pattern` must be 0.1 pt long or more"},
        // Colour components outside their range are no colour to name.
        {"object.color", R"({"color": [1e39, 0, 0]})",
         "color components out of range (0–255, or 0–100 for c, m, y, k)"},
        {"object.color", R"({"color": [256, 0, 0]})",
         "color components out of range (0–255, or 0–100 for c, m, y, k)"},
        {"object.color", R"({"color": [-1, 0, 0]})",
         "color components out of range (0–255, or 0–100 for c, m, y, k)"},
        {"object.color", R"({"color": {"c": 0, "m": 101, "y": 0, "k": 0}})",
         "color components out of range (0–255, or 0–100 for c, m, y, k)"},
        // Alternating-fill counts are 32-bit: 4294967297 would wrap to 1 (the table options
        // share this check; the table style is reachable without a caret in a table).
        {"style.table.create", R"({"name": "T", "altRows": {"next": 4294967296}})",
         "`altRows`: `next` must be at most 4294967295"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refused(c.command, c.params), fmt::format("invalid parameters for `{}`: {}", c.command, c.refusal))
            << c.command << " " << c.params;
}

TEST_F(Limits, JustInsideIsTaken) {
    EXPECT_EQ(run("layout.section", R"({"page": 3, "startNumber": 4294967295})"),
              R"({"names":["1","2","4294967295"]})");
    EXPECT_EQ(run("layout.section", R"({"page": 1, "startNumber": 4294967293})"),
              R"({"names":["4294967293","4294967294","4294967295"]})");
    EXPECT_FALSE(run("transform.move", R"({"dx": 5e8})").starts_with("invalid")) << "5e8 pt is inside the limit";
    EXPECT_EQ(run("strokeStyle.new", R"({"name": "Fine", "type": "dash", "pattern": [0.05, 0.05]})"),
              R"({"name":"Fine"})");
    EXPECT_EQ(run("object.color", R"({"color": [255, 0, 0]})"), R"({"swatch":"R=255 G=0 B=0"})");
    EXPECT_EQ(run("style.table.create", R"({"name": "T", "altRows": {"next": 4294967295}})"), R"({"name":"T"})");
}

}  // namespace limits_test
