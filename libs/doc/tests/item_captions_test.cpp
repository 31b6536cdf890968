// Live captions, liquid-layout pins and export options.
#include "doc/item/captions.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "item_test_util.h"

namespace item_captions_test {

using namespace brivane::doc;
using brivane::geom::Rect;
using namespace item_test;

// Both fields are required in either form. The array form takes the source first, and the object
// is written in that order too, whatever order was read. The member has a trailing underscore
// because template is a C++ keyword; the JSON key has none.
TEST(LiveCaption, Json) {
    const LiveCaption c = read_ok<LiveCaption>(R"({"template": "Fig. {label}", "source": 7})");
    EXPECT_EQ(c.source, ItemId(7));
    EXPECT_EQ(c.template_, "Fig. {label}");
    EXPECT_EQ(file_text(c), R"({"source":7,"template":"Fig. {label}"})");
    expect_round_trip(c);
    EXPECT_EQ(read_ok<LiveCaption>(R"([7, "{name}"])"), (LiveCaption{ItemId(7), "{name}"}));

    const std::pair<const char*, const char*> errors[] = {
        {R"({"source": 7})", "missing field `template`"},
        {R"({"template": ""})", "missing field `source`"},
        {"[7]", "invalid length 1, expected struct LiveCaption with 2 elements"},
        {R"([7, "", 1])", "invalid length 3, expected fewer elements in array"},
        {R"({"source": -7, "template": ""})", "invalid value: integer `-7`, expected u64"},
        {R"({"source": 7, "template": null})", "invalid type: null, expected a string"},
    };
    for (const auto& [json, message] : errors) EXPECT_EQ(read_error<LiveCaption>(json), message) << json;
}

TEST(LiveCaption, Filling) {
    // Three sources: a placed image with everything known, the same image without link and pixel
    // size, and a frame with nothing placed. A placeholder whose value is absent becomes empty
    // text and is no error.
    CaptionSource image;
    image.label = "Harbour";
    image.altText = "Boats at dawn";
    // The last value is the drawn width in points: 288 points are 4 inches, so 1200 pixels across
    // give the 300 expected for {ppi}.
    image.placed = CaptionSource::Placed{"harbour.png", "/pics/harbour.png", "image/png", {{1200, 800}}, 288.0};
    CaptionSource unlinked = image;
    unlinked.placed->link.reset();
    unlinked.placed->pixels.reset();
    CaptionSource text_frame;
    text_frame.label = "T";

    struct Case {
        const char* tpl;
        // The cases share the sources above by reference, so those must outlive the table.
        const CaptionSource& source;
        const char* want;
    };
    // Placeholder names are case-sensitive, and an unknown or empty name is replaced by nothing. A
    // brace that is never closed stays in the text with all that follows it, and a closing brace
    // without an opening one is ordinary text.
    const std::vector<Case> cases{
        {"{name}", image, "harbour.png"},
        {"{path}", image, "/pics/harbour.png"},
        {"{label}", image, "Harbour"},
        {"{altText}", image, "Boats at dawn"},
        {"{format}", image, "PNG"},
        {"{dimensions}", image, "1200 × 800"},
        {"{ppi}", image, "300"},
        {"Fig. {label} {size}", image, "Fig. Harbour "},
        {"{Name}{NAME}{}", image, ""},
        {"{name", image, "{name"},
        {"a {label} b {name", image, "a Harbour b {name"},
        {"}{label}}", image, "}Harbour}"},
        {"{path}|{dimensions}|{ppi}|{name}", unlinked, "|||harbour.png"},
        {"{name}", text_frame, ""},
        {"{label}/{altText}/{format}", text_frame, "T//"},
        {"", image, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fill_caption(c.tpl, c.source), c.want) << c.tpl;
}

// Resolution is pixels x 72 / drawn width in points, rounded to a whole number: 5 pixels over 720
// points are 0.5 and give 1, while 3 pixels are 0.3 and give 0. A width of zero or less gives
// empty text.
TEST(LiveCaption, ResolutionIsRoundedAndNeverOverflows) {
    CaptionSource s;
    s.placed = CaptionSource::Placed{"a", std::nullopt, "image/x-weird/tiff", {{1, 1}}, 0.0};
    struct Case {
        std::uint32_t pixels;
        double width;
        const char* ppi;
    };
    // The two largest cases lie on either side of what a double can hold. Over 1e-300 points the
    // result passes the double range and nothing is printed. Over 7.2e-9 points it is about
    // 4.29e19, too large for a 64-bit integer, yet it must still print in full; its last digits
    // are those of the double.
    const std::vector<Case> cases{
        {1200, 288, "300"},
        {5, 720, "1"},        // 0.5 rounds away from zero
        {3, 720, "0"},        // 0.3
        {100, 0, ""},         // not drawn
        {100, -10, ""},
        {4294967295u, 1e-300, ""},  // beyond every number: nothing rather than an overflow
        {4294967295u, 7.2e-9, "42949672950000001024"},  // beyond every 64-bit integer
    };
    for (const Case& c : cases) {
        // Only the pixel width counts for the resolution, so the height can stay 1.
        s.placed->pixels = {{c.pixels, 1}};
        s.placed->drawn_width = c.width;
        EXPECT_EQ(fill_caption("{ppi}", s), c.ppi) << c.pixels << " px over " << c.width;
    }
    // The format is what follows the last slash of the type, in capitals; this type has two
    // slashes, and "x-weird" must not appear.
    EXPECT_EQ(fill_caption("{format}", s), "TIFF");
}

TEST(ObjectLiquid, JsonAndExportOptions) {
    // With no fields given every flag is false, and writing still lists all six.
    EXPECT_EQ(read_ok<ObjectLiquid>("{}"), ObjectLiquid{});
    EXPECT_EQ(file_text(ObjectLiquid{}),
              R"({"resizeWidth":false,"resizeHeight":false,"pinTop":false,"pinBottom":false,"pinLeft":false,)"
              R"("pinRight":false})");
    // The values follow the order in which the fields are written, so this sets resizeWidth,
    // pinTop and pinRight.
    expect_round_trip(ObjectLiquid{true, false, true, false, false, true});
    EXPECT_EQ(read_error<ObjectLiquid>(R"({"pinTop": 1})"), "invalid type: integer `1`, expected a boolean");

    EXPECT_TRUE(read_ok<ExportOptions>("{}").is_default());
    const ExportOptions justify = read_ok<ExportOptions>(R"({"align": "justify"})");
    EXPECT_EQ(justify.align, "justify");
    // A single field that differs is enough to make the options no longer default.
    EXPECT_FALSE(justify.is_default());
    EXPECT_EQ(file_text(ExportOptions{}), R"({"artifact":false,"rasterize":false,"align":"","pageBreakBefore":false})");
    expect_round_trip(ExportOptions{true, false, "center", true});
    EXPECT_EQ(read_error<ExportOptions>(R"({"align": null})"), "invalid type: null, expected a string");
}

TEST(ObjectLiquid, Placement) {
    // A 100 × 50 item at (100, 100) on a 400 × 400 page whose size changes to `page`.
    const Rect item(100, 100, 200, 150);
    const Rect old_page(0, 0, 400, 400);
    // Takes the flags in the record's own field order: resize width and height, then top, bottom,
    // left and right pins. The result is wrapped in an optional because the cases also tell an
    // absent record from an empty one.
    auto pins = [](bool rw, bool rh, bool t, bool b, bool l, bool r) {
        return std::optional<ObjectLiquid>(ObjectLiquid{rw, rh, t, b, l, r});
    };
    struct Case {
        const char* what;
        Rect page;
        std::optional<ObjectLiquid> liquid;
        Rect want;
    };
    const Rect wide(0, 0, 800, 400);
    // On the wide page the width doubles. An empty record keeps the item 100 wide and moves its
    // centre from 150 to 300, giving 250 to 350. A right pin keeps the distance of 200, so the
    // right edge lands at 600. With both pins and no resize the left pin alone would give 100 to
    // 200 and the right one 500 to 600; the item goes midway, to 300 to 400. The vertical axis
    // follows the same rules on its own.
    const std::vector<Case> cases{
        {"no record scales", wide, std::nullopt, Rect(200, 100, 400, 150)},
        {"empty record keeps size, centre in proportion", wide, ObjectLiquid{}, Rect(250, 100, 350, 150)},
        {"pin right keeps width and right distance", wide, pins(false, false, false, false, false, true),
         Rect(500, 100, 600, 150)},
        {"pin right and resize doubles width", wide, pins(true, false, false, false, false, true),
         Rect(400, 100, 600, 150)},
        {"pin left", wide, pins(false, false, false, false, true, false), Rect(100, 100, 200, 150)},
        {"both pins, no resize: midway", wide, pins(false, false, false, false, true, true), Rect(300, 100, 400, 150)},
        {"both pins and resize stretch", wide, pins(true, false, false, false, true, true), Rect(100, 100, 600, 150)},
        {"resize, no pins", wide, pins(true, false, false, false, false, false), Rect(200, 100, 400, 150)},
        {"vertical: pin bottom on a taller page", Rect(0, 0, 400, 600), pins(false, false, false, true, false, false),
         Rect(100, 300, 200, 350)},
        {"vertical: pin top, resize", Rect(0, 0, 400, 800), pins(false, true, true, false, false, false),
         Rect(100, 100, 200, 200)},
        {"moved page origin", Rect(1000, 0, 1800, 400), ObjectLiquid{}, Rect(1250, 100, 1350, 150)},
    };
    for (const Case& c : cases) EXPECT_EQ(liquid_place(item, old_page, c.page, c.liquid), c.want) << c.what;
}

TEST(ObjectLiquid, ZeroSizedOldPageLeavesTheAxis) {
    // No division by a page axis of no size: that axis keeps the item as it is.
    const Rect item(10, 20, 30, 40);
    // Only the height of the old page is usable: 100 grows to 200, so 20 to 40 becomes 40 to 80,
    // while x stays at 10 to 30.
    const Rect got = liquid_place(item, Rect(0, 0, 0, 100), Rect(0, 0, 500, 200), std::nullopt);
    EXPECT_EQ(got, Rect(10, 40, 30, 80));
    // A negative size is treated like zero, and with a record just as without one.
    EXPECT_EQ(liquid_place(item, Rect(0, 0, 100, -5), Rect(0, 0, 500, 200), ObjectLiquid{}).y0, 20);
}

}  // namespace item_captions_test
