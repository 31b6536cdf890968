// Fill, stroke, opacity, corners, the output attributes, export options, the eyedropper, the
// transparency effects and the global light.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/cmd/spec.h"
#include "json/record.h"
#include "json/write.h"
#include "object_fixture.h"

namespace object_appearance_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::ids;
using json::Value;

// Two rectangles, the first selected.
// The document as its file holds it, for comparing snapshots.
std::string file_text(const DocPtr& d) { return json::to_compact_text(*d); }

// The tests share a pattern built on this fixture: start values are written straight into the
// document with `edit`, a command is run with `on` or `run`, and the result is read back with
// `item`. Commands may put a new snapshot in `st->doc`, so items are read again after a command,
// and tests that need a fixed start save the pointer and put it back.
struct Appearance : engine::testing::ObjectSession {
    doc::ItemId a, b;
    Appearance() {
        a = add({0, 0, 100, 50});
        b = add({200, 0, 300, 50});
        // Only `a` is selected. A command that reaches `b` must have got there through its `ids`,
        // and a test can tell whether a command disturbed the selection.
        select({a});
    }
    // Writes past the commands, so a test can set up states no command has to allow. The pointer
    // from the callback is dereferenced without a check, so `id` must name an item. Finish with
    // the reference before the next edit or command, as the tests here do.
    doc::Item& edit(doc::ItemId id) {
        return *change([&](doc::Document& d) { return d.item_mut(id); });
    }
    // Runs `command` on `targets` with `p` added; the error text, or empty.
    std::string on(std::string_view command, std::initializer_list<doc::ItemId> targets, Value p = Value::object()) {
        // `p` is a copy, so adding the ids leaves the caller's case table as it was and the table
        // can be printed or reused afterwards. A key named `ids` already in `p` would be
        // overwritten.
        p["ids"] = ids(targets);
        auto r = run(command, p);
        // Success is the empty string, which lets one string comparison cover both accepted and
        // refused rows.
        return r ? std::string() : r.error().message();
    }
};

TEST_F(Appearance, Fill) {
    // The angle and the overprint flag are fields that `object.fill` has no business with. They
    // are set before the snapshot below is taken, so the loop can check them after each row.
    edit(a).fill.gradientAngle = 30.0;
    edit(a).fill.overprint = true;
    struct Case {
        Value params;
        std::string error;
        const char* swatch;
        float tint;
    };
    // A refused row expects the starting fill, `[None]` at tint 1, even when its swatch was good:
    // `Blue` with the tint `"0.5"` must not leave a blue fill behind.
    const Case cases[] = {
        // A tint is a fraction: past 1 (100 %) refused, not clamped; a string is no tint.
        {{{"swatch", "[Paper]"}, {"tint", 1.7}}, "invalid parameters for `object.fill`: `tint` must be between 0 and 1",
         "[None]", 1.0f},
        {{{"swatch", "Blue"}}, "", "Blue", 1.0f},
        {{{"swatch", "Blue"}, {"tint", "0.5"}}, "invalid parameters for `object.fill`: `tint` must be a number", "[None]",
         1.0f},
        {{{"swatch", "Blue"}, {"tint", 0.3}}, "", "Blue", 0.3f},
        {{{"tint", 0.5}}, "invalid parameters for `object.fill`: missing swatch", "[None]", 1.0f},
        {{{"swatch", 5}}, "invalid parameters for `object.fill`: `swatch` must be a text", "[None]", 1.0f},
        {Value::object(), "invalid parameters for `object.fill`: missing swatch", "[None]", 1.0f},
        {{{"swatch", "Blue"}, {"tint", 1e300}},
         "invalid parameters for `object.fill`: `tint` must be between 0 and 1",
         "[None]",
         1.0f},
    };
    const DocPtr start = st->doc;
    for (const auto& c : cases) {
        // Without this reset a row would start from the fill of the one before: the second row
        // leaves `Blue`, and the refused third row expects `[None]`.
        st->doc = start;
        EXPECT_EQ(on("object.fill", {a}, c.params), c.error) << c.params.dump();
        // Looked up after the command has run, since the command may have replaced the document
        // the item lives in.
        const doc::Fill& f = item(a).fill;
        EXPECT_EQ(f.swatch, c.swatch) << c.params.dump();
        EXPECT_FLOAT_EQ(f.tint, c.tint) << c.params.dump();
        EXPECT_EQ(f.gradientAngle, 30.0);
        EXPECT_TRUE(f.overprint);
    }
    // The swatch is checked before the targets are: no document needed for that answer.
    Session empty;
    // Calling `run` on the table row goes straight to the handler, past the session's own check
    // that a command is available, so the two answers below are the handler's.
    const auto* row = cmd::find_command("object.fill");
    EXPECT_EQ(row->run(empty, Value::object()).error().message(),
              "invalid parameters for `object.fill`: missing swatch");
    EXPECT_EQ(row->run(empty, {{"swatch", "x"}}).error().message(), "no active document");
}

// Without a `swatch` key, a stroke that has no swatch is replaced by the default before the keys
// are applied, whatever its weight: no swatch at weight 4, given weight 2, becomes the default
// stroke at weight 2. A stroke with a swatch is kept as the base even at weight 0.
TEST_F(Appearance, StrokeStartsFromTheVisibleStrokeOrTheDefault) {
    // The red stroke gets its own swatch, weight, cap and overprint flag, so a command that
    // wrongly began from the default stroke would lose them and fail the comparison.
    doc::Stroke red = doc::Stroke::default_();
    red.swatch = "Red";
    red.weight = 3;
    red.cap = doc::Cap::Round;
    red.overprint = true;
    const doc::Stroke none = doc::Stroke::none();
    // Takes the stroke by value and hands the copy to `f` by reference, so `red` and `none` stay
    // as they are while the table derives its expected strokes from them.
    auto with = [](doc::Stroke s, auto f) {
        f(s);
        return s;
    };
    struct Case {
        doc::Stroke start;
        Value params;
        doc::Stroke expected;
    };
    // Numbers out of range are clamped here: weight -3 becomes 0, and the miter limit is held to 1
    // through 500, so 0.2 gives 1 and 900 gives 500. A cap or join name that does not read is
    // passed over while the other keys still apply: `square` with weight 5 changes the weight
    // alone.
    const Case cases[] = {
        {none, {{"weight", 2}}, with(doc::Stroke::default_(), [](auto& s) { s.weight = 2; })},
        {red, {{"weight", -3}}, with(red, [](auto& s) { s.weight = 0; })},
        {red, {{"miterLimit", 0.2}}, with(red, [](auto& s) { s.miterLimit = 1; })},
        {red, {{"miterLimit", 900}}, with(red, [](auto& s) { s.miterLimit = 500; })},
        {red, {{"cap", "square"}, {"weight", 5}}, with(red, [](auto& s) { s.weight = 5; })},
        {red, {{"cap", "projecting"}, {"join", "Round"}}, with(red, [](auto& s) { s.cap = doc::Cap::Projecting; })},
        // a "swatch" key starts from the current stroke, invisible or not
        {none, {{"swatch", nullptr}}, none},
        {none, {{"swatch", "Blue"}}, with(none, [](auto& s) { s.swatch = "Blue"; })},
        // a zero weight keeps the stroke's swatch and the rest, for when the weight comes back up
        {with(red, [](auto& s) { s.weight = 0; }),
         {{"tint", 0.5}},
         with(red,
              [](auto& s) {
                  // The weight is 0 in both the start and the expected stroke: the tint must land
                  // on a stroke that draws nothing, without bringing it back to view.
                  s.weight = 0;
                  s.tint = 0.5f;
              })},
        {with(red, [](auto& s) { s.weight = 0; }), {{"weight", 2}}, with(red, [](auto& s) { s.weight = 2; })},
        {with(none, [](auto& s) { s.weight = 4; }),
         {{"weight", 2}},
         with(doc::Stroke::default_(), [](auto& s) { s.weight = 2; })},
        {red,
         {{"align", "inside"},
          {"type", {{"kind", "dashed"}, {"pattern", {6, 3}}}},
          {"start", "circle"},
          {"end", "bar"}},
         with(red,
              [](auto& s) {
                  // The names are case-sensitive: `inside` and `circle` are read here, while
                  // `Inside` and `Circle` in the next row change nothing.
                  s.align = doc::StrokeAlign::Inside;
                  // The type comes as an object whose `kind` picks the variant and whose `pattern`
                  // fills the dash list, here 6 and 3.
                  s.type = doc::StrokeType(doc::StrokeType::Dashed{{6, 3}});
                  s.start = doc::Arrowhead::Circle;
                  s.end = doc::Arrowhead::Bar;
              })},
        // names that do not read leave their fields (a stroke type that does not read is refused)
        {red, {{"align", "Inside"}, {"start", "Circle"}}, red},
        {red,
         {{"gapSwatch", "G"}, {"gapTint", 0.25}, {"gapOverprint", true}},
         with(red,
              [](auto& s) {
                  s.gapSwatch = "G";
                  s.gapTint = 0.25f;
                  s.gapOverprint = true;  // `overprint` itself is never set here
              })},
    };
    for (const auto& c : cases) {
        // The whole stroke is written before each row, so the rows do not depend on one another
        // and no snapshot has to be restored.
        edit(a).stroke = c.start;
        EXPECT_EQ(on("object.stroke", {a}, c.params), "") << c.params.dump();
        // The whole stroke is compared, so a row also fails when the command alters a field that
        // its parameters never named.
        EXPECT_EQ(item(a).stroke, c.expected) << c.params.dump() << " " << json::to_value(item(a).stroke).dump();
    }
    // A swatch or an arrowhead of another kind is refused by name, and the stroke stays.
    edit(a).stroke = red;
    EXPECT_EQ(on("object.stroke", {a}, {{"swatch", 7}}), "invalid parameters for `object.stroke`: `swatch` must be a text");
    // A value that is not text is an error, unlike the unread name `Circle` above, which the
    // command passes over.
    EXPECT_EQ(on("object.stroke", {a}, {{"start", 3}}),
              "invalid parameters for `object.stroke`: `start` must be one of none, simple, simpleWide, triangle, "
              "triangleWide, barbed, curved, circle, circleSolid, square, squareSolid, bar");
    EXPECT_EQ(item(a).stroke, red);
    // Each item starts from its own stroke.
    edit(a).stroke = none;
    edit(b).stroke = red;
    ASSERT_EQ(on("object.stroke", {a, b}, {{"weight", 2}}), "");
    // One call gave two different bases. `a` had no swatch and fell back to the default stroke,
    // whose swatch is `[Black]`, while `b` kept red and took only the new weight.
    EXPECT_EQ(item(a).stroke.swatch, "[Black]");
    EXPECT_EQ(item(b).stroke, with(red, [](auto& s) { s.weight = 2; }));
    // Tint is refused when out of range, where weight and miter limit are clamped. The value is
    // also far beyond what a float can hold, and must still get the ordinary range message.
    EXPECT_EQ(on("object.stroke", {a}, {{"tint", -1e300}}),
              "invalid parameters for `object.stroke`: `tint` must be between 0 and 1");
}

TEST_F(Appearance, OpacityAndCorners) {
    struct Case {
        Value params;
        float opacity;
        color::BlendMode blend;
        std::string refusal;  // empty: taken
    };
    const std::string bad = "invalid parameters for `object.opacity`: ";
    // The two keys treat absence differently. Without `opacity` the item goes to 1, so the second
    // row ends at 1 and not at the starting 0.5; without `blend` the mode stays, so the third row
    // keeps Screen. A blend reads as a plain name or as an object with the name as its key. A
    // refused opacity also holds back a good blend, as the row with -2 and Luminosity shows.
    const Case cases[] = {
        {{{"opacity", 1.4}, {"blend", "multiply"}}, 0.5f, color::BlendMode::Screen, bad + "`opacity` must be between 0 and 1"},
        {{{"blend", "Multiply"}}, 1.0f, color::BlendMode::Multiply, ""},
        {{{"opacity", 0.3}}, 0.3f, color::BlendMode::Screen, ""},
        {{{"opacity", -2}, {"blend", {{"Luminosity", nullptr}}}}, 0.5f, color::BlendMode::Screen,
         bad + "`opacity` must be between 0 and 1"},
        {{{"opacity", 0}, {"blend", {{"Luminosity", nullptr}}}}, 0.0f, color::BlendMode::Luminosity, ""},
        {{{"opacity", "0.5"}, {"blend", 3}}, 0.5f, color::BlendMode::Screen, bad + "`opacity` must be a number"},
    };
    for (const auto& c : cases) {
        // Both start values differ from what an absent key could fall back to, 0.5 against 1 for
        // the opacity, so keeping a value and defaulting it can be told apart.
        edit(a).opacity = 0.5f;
        edit(a).blend = color::BlendMode::Screen;
        EXPECT_EQ(on("object.opacity", {a}, c.params), c.refusal);
        EXPECT_NEAR(item(a).opacity, c.opacity, 1e-6) << c.params.dump();
        EXPECT_EQ(item(a).blend, c.blend) << c.params.dump();
    }

    using geom::corners::CornerShape;
    struct Corners {
        Value params;
        CornerShape shape;
        double size;
    };
    // Absent keys take fixed defaults, rounded and 12, and not the item's present values. The rows
    // run on from one another without a reset: the third starts from bevel at -3, yet its unread
    // `Bevel` gives rounded, and the fourth starts from size 4 and ends at 12.
    const Corners corners[] = {
        {Value::object(), CornerShape::rounded, 12},
        {{{"shape", "bevel"}, {"size", -3}}, CornerShape::bevel, -3},  // not clamped
        {{{"shape", "Bevel"}, {"size", 4}}, CornerShape::rounded, 4},
        {{{"shape", "none"}}, CornerShape::none, 12},
    };
    for (const auto& c : corners) {
        EXPECT_EQ(on("object.cornerOptions", {a, b}, c.params), "");
        // The options apply to all corners of both items, so a setter that stopped at the first
        // corner or the first target would fail here.
        for (doc::ItemId id : {a, b})
            for (const auto& corner : item(id).corners.corners) {
                EXPECT_EQ(corner.shape, c.shape) << c.params.dump();
                EXPECT_EQ(corner.size, c.size) << c.params.dump();
            }
    }
}

TEST_F(Appearance, OutputSettersChangeOnlyTheKeysGiven) {
    // One value of the wrong type refuses the command as a whole, though the two overprint keys
    // beside it are good.
    ASSERT_EQ(on("object.attributes", {a}, {{"overprintFill", true}, {"overprintGap", true}, {"nonprinting", "yes"}}),
              "invalid parameters for `object.attributes`: `nonprinting` must be true or false");
    ASSERT_EQ(on("object.attributes", {a}, {{"overprintFill", true}, {"overprintGap", true}}), "");
    EXPECT_TRUE(item(a).fill.overprint);
    EXPECT_FALSE(item(a).stroke.overprint);
    EXPECT_TRUE(item(a).stroke.gapOverprint);
    EXPECT_FALSE(item(a).nonprinting);
    // `overprintGap` is left out on purpose: the check below expects the true set by the previous
    // call to survive.
    ASSERT_EQ(
        on("object.attributes", {a}, {{"overprintFill", false}, {"overprintStroke", true}, {"nonprinting", true}}), "");
    EXPECT_FALSE(item(a).fill.overprint);
    EXPECT_TRUE(item(a).stroke.overprint);
    EXPECT_TRUE(item(a).stroke.gapOverprint);
    EXPECT_TRUE(item(a).nonprinting);

    ASSERT_EQ(on("object.transparencyGroup", {a}, {{"knockout", true}}), "");
    EXPECT_FALSE(item(a).isolate);
    EXPECT_TRUE(item(a).knockout);
    // The number 0 is not accepted for false; the flag must be a JSON boolean.
    ASSERT_EQ(on("object.transparencyGroup", {a}, {{"isolate", true}, {"knockout", 0}}),
              "invalid parameters for `object.transparencyGroup`: `knockout` must be true or false");
    // With `knockout` absent, the true from the first group command has to remain while `isolate`
    // is switched on.
    ASSERT_EQ(on("object.transparencyGroup", {a}, {{"isolate", true}}), "");
    EXPECT_TRUE(item(a).isolate);
    EXPECT_TRUE(item(a).knockout);

    ASSERT_EQ(on("object.altText", {a, b}, {{"text", "a map"}}), "");
    EXPECT_EQ(item(b).altText, "a map");
    ASSERT_EQ(on("object.altText", {a}), "");  // without "text": cleared
    EXPECT_EQ(item(a).altText, "");
    EXPECT_EQ(item(b).altText, "a map");

    const doc::ItemId missing{999};
    // `objects` is the number of ids given and not of items changed: 999 names nothing, yet the
    // answer is 2.
    EXPECT_EQ(*run("object.exportOptions", {{"ids", ids({a, missing})}, {"align", ""}, {"artifact", true}}),
              (Value{{"objects", 2}}));
    EXPECT_EQ(item(a).exportOptions.align, "");
    EXPECT_TRUE(item(a).exportOptions.artifact);
    // `artifact` is not among these keys, so its true from the call above must last. `altText` is
    // stored on the item itself, outside the export options, which is why it is checked there.
    ASSERT_TRUE(
        run("object.exportOptions",
            {{"ids", ids({a})}, {"align", "center"}, {"rasterize", false}, {"pageBreakBefore", true}, {"altText", "x"}}));
    EXPECT_EQ(item(a).exportOptions.align, "center");
    EXPECT_FALSE(item(a).exportOptions.rasterize);
    EXPECT_TRUE(item(a).exportOptions.pageBreakBefore);
    EXPECT_TRUE(item(a).exportOptions.artifact);
    EXPECT_EQ(item(a).altText, "x");
    // Holding the pointer keeps the old snapshot alive. With no option given the contents must be
    // the same, and comparing the texts works whether or not the command put a new snapshot in
    // place.
    const DocPtr before = st->doc;
    EXPECT_EQ(*run("object.exportOptions", {{"ids", ids({a, b})}}), (Value{{"objects", 2}}));
    EXPECT_EQ(file_text(st->doc), file_text(before));

    // Ids naming no item are counted and skipped; the selection stays.
    EXPECT_EQ(*run("object.feather", {{"ids", ids({b, missing})}}), (Value{{"changed", 2}}));
    EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{a});
}

TEST_F(Appearance, MatchAttributesCopiesAppearanceButNotWrap) {
    // This reference serves for the run of writes below and is not used again once `b` is edited.
    doc::Item& source = edit(a);
    source.fill = doc::Fill::of_swatch("Red");
    source.stroke.weight = 4;
    source.stroke.swatch = "Blue";
    source.corners.corners.fill({geom::corners::CornerShape::inset, 5});
    source.opacity = 0.5f;
    source.blend = color::BlendMode::Multiply;
    source.effects.dropShadow.on = true;
    source.effects.feather = 3;
    source.wrap.mode = doc::WrapMode::Contour;
    // The offsets of `b` are its own and differ from each other, so a copied wrap would show in
    // them as well as in the mode.
    edit(b).wrap.offsets = {1, 2, 3, 4};
    // A copy by value, because the item itself is about to be a target of the command and the
    // document will change under any reference.
    const doc::Item src = item(a);
    const doc::ItemId c = add({400, 0, 500, 50});

    // 5.0 is refused although its value is whole: an id must be written as a JSON integer.
    EXPECT_EQ(error("object.matchAttributes", {{"from", 5.0}, {"ids", ids({b})}}),
              "invalid parameters for `object.matchAttributes`: `from` must be a whole number, 0 or more");
    EXPECT_EQ(error("object.matchAttributes", {{"from", -1}}),
              "invalid parameters for `object.matchAttributes`: `from` must be a whole number, 0 or more");
    EXPECT_EQ(error("object.matchAttributes", {{"ids", ids({b})}}),
              "invalid parameters for `object.matchAttributes`: missing from");
    // A well-formed id that names no item gets a different error from a malformed one, without the
    // text about invalid parameters.
    EXPECT_EQ(error("object.matchAttributes", {{"from", 9999}, {"ids", ids({b})}}), "no such item i9999");
    // The source is among its own targets. It is counted, which makes 3, and must come out exactly
    // as it went in.
    EXPECT_EQ(*run("object.matchAttributes", {{"from", a.value}, {"ids", ids({a, b, c})}}), (Value{{"changed", 3}}));
    EXPECT_EQ(item(a), src);
    for (doc::ItemId id : {b, c}) {
        const doc::Item& t = item(id);
        EXPECT_EQ(t.fill, src.fill);
        EXPECT_EQ(t.stroke, src.stroke);
        EXPECT_EQ(t.corners, src.corners);
        EXPECT_EQ(t.opacity, src.opacity);
        EXPECT_EQ(t.blend, src.blend);
        EXPECT_EQ(t.effects, src.effects);
        EXPECT_EQ(t.wrap.mode, doc::WrapMode::None);
    }
    EXPECT_EQ(item(b).wrap.offsets, (std::array<double, 4>{1, 2, 3, 4}));
}

TEST_F(Appearance, EffectsToggleItemByItem) {
    // One on and one off, so a toggle that took its direction from the first item and applied it
    // to both would be caught.
    edit(a).effects.dropShadow.on = true;
    ASSERT_EQ(on("object.dropShadow", {a, b}), "");
    EXPECT_FALSE(item(a).effects.dropShadow.on);
    EXPECT_TRUE(item(b).effects.dropShadow.on);
    ASSERT_EQ(on("object.dropShadow", {a, b}, {{"on", true}}), "");
    EXPECT_TRUE(item(a).effects.dropShadow.on);
    EXPECT_TRUE(item(b).effects.dropShadow.on);
    ASSERT_EQ(on("object.dropShadow", {a, b}, {{"on", "yes"}}),
              "invalid parameters for `object.dropShadow`: `on` must be true or false");
    EXPECT_TRUE(item(a).effects.dropShadow.on);
    // The explicit `on` has made both items equal, so this toggle turns both off.
    ASSERT_EQ(on("object.dropShadow", {a, b}), "");
    EXPECT_FALSE(item(a).effects.dropShadow.on);
    EXPECT_FALSE(item(b).effects.dropShadow.on);

    // The starting states are swapped against the shadow above: here the second target is the one
    // that is on.
    edit(b).effects.satin.on = true;
    ASSERT_EQ(on("object.satin", {a, b}), "");
    EXPECT_TRUE(item(a).effects.satin.on);
    EXPECT_FALSE(item(b).effects.satin.on);
}

// One effect record of `e` as the document writes it.
Value effect_record(const doc::Effects& e, std::string_view name) {
    if (name == "dropShadow") return json::to_value(e.dropShadow);
    if (name == "innerShadow") return json::to_value(e.innerShadow);
    if (name == "outerGlow") return json::to_value(e.outerGlow);
    if (name == "innerGlow") return json::to_value(e.innerGlow);
    if (name == "bevel") return json::to_value(e.bevel);
    // Any name not tested above ends here, so a new effect needs its own line before this one or
    // its test would read the satin record.
    return json::to_value(e.satin);
}

// Every key of every effect command, then the same keys with values of the wrong type.
TEST_F(Appearance, EffectKeys) {
    struct Case {
        const char* command;
        const char* record;
        Value params;
    };
    // Angles, distances and percentages are stored as given, with no clamping or wrapping: angle
    // 400, distance -3.5 and spread 150 must all come back. The opacities are fractions such as
    // 0.75 and 0.25, which binary floating point holds exactly, so they can be compared for
    // equality after the round trip.
    const Case cases[] = {
        {"object.dropShadow",
         "dropShadow",
         {{"distance", -3.5},
          {"angle", 400},
          {"globalLight", true},
          {"opacity", 0.75},
          {"size", 2},
          {"spread", 150},
          {"color", "Red"}}},
        {"object.innerShadow",
         "innerShadow",
         {{"distance", 3},
          {"angle", -45},
          {"globalLight", true},
          {"opacity", 0.5},
          {"size", 2},
          {"choke", 20},
          {"color", "Red"}}},
        {"object.outerGlow", "outerGlow", {{"opacity", 0.25}, {"size", 30}, {"spread", 20}, {"color", "Red"}}},
        {"object.innerGlow",
         "innerGlow",
         {{"opacity", 0.25}, {"size", 3}, {"choke", 20}, {"center", true}, {"color", "Red"}}},
        {"object.bevel",
         "bevel",
         {{"size", 3},
          {"depth", 300},
          {"angle", 10},
          {"globalLight", false},
          {"highlightOpacity", 0.5},
          {"shadowOpacity", 0.25},
          {"highlight", "Y"},
          {"shadow", "Z"}}},
        {"object.satin",
         "satin",
         {{"opacity", 0.25}, {"angle", 10}, {"distance", 1}, {"size", 2}, {"invert", true}, {"color", "Red"}}},
    };
    for (const auto& c : cases) {
        const DocPtr start = st->doc;
        // `on` goes into a copy, so the loops over `c.params` meet only the keys that the case
        // lists.
        Value p = c.params;
        p["on"] = true;
        ASSERT_EQ(on(c.command, {a}, p), "") << c.command;
        const Value record = effect_record(item(a).effects, c.record);
        EXPECT_EQ(record["on"], true) << c.command;
        // A key missing from the record reads as null and fails the comparison, so the parameter
        // names must match the names the document writes.
        for (const auto& [key, value] : c.params.items())
            EXPECT_EQ(record.value(key, Value()), value) << c.command << " " << key;

        // Wrong types are refused, naming a key, and leave the effect as it was.
        st->doc = start;
        const Value untouched = effect_record(item(a).effects, c.record);
        Value wrong = Value::object();
        // Each value is swapped for one of another type: a number becomes the text `1`, a text
        // becomes the number 1, and a boolean becomes the text `true`. The suffix test skips
        // `opacity` as well as `highlightOpacity` and `shadowOpacity`.
        for (const auto& [key, value] : c.params.items())
            if (!key.ends_with("pacity"))  // an opacity of the wrong type is refused (below)
                wrong[key] = value.is_number() ? Value("1") : value.is_string() ? Value(1) : Value("true");
        const std::string said = on(c.command, {a}, wrong);
        // Only the start of the message is compared, because several keys are wrong at once and
        // the test does not fix which is named.
        EXPECT_TRUE(said.starts_with(fmt::format("invalid parameters for `{}`: `", c.command))) << said;
        EXPECT_EQ(effect_record(item(a).effects, c.record), untouched) << c.command;
        st->doc = start;
    }
    EXPECT_EQ(on("object.dropShadow", {a}, {{"opacity", "1"}}),
              "invalid parameters for `object.dropShadow`: `opacity` must be a number");
    // 1e39 is finite as a double but beyond the largest float, about 3.4e38. It must be answered
    // as out of range and not turn into infinity.
    EXPECT_EQ(on("object.bevel", {a}, {{"shadowOpacity", 1e39}}),
              "invalid parameters for `object.bevel`: `shadowOpacity` must be between 0 and 1");
}

TEST_F(Appearance, DirectionalFeatherAndFeather) {
    using W = std::array<double, 4>;
    struct Case {
        W start;
        Value params;
        bool on;
        W widths;
    };
    // Negative widths become 0, a single number sets all four sides, and a list counts only if it
    // holds four numbers. If the effect is on and all four are then 0, each becomes 9: widths -4
    // with `on` true goes to 0 and then to 9, while with `on` false it stays 0. One side above 0
    // is enough to prevent this, as in 1, 0, 3, 4.
    const Case cases[] = {
        {{0, 0, 0, 0}, {{"on", true}}, true, {9, 9, 9, 9}},
        {{0, 0, 0, 0}, Value::object(), true, {9, 9, 9, 9}},  // toggled on
        {{4, 0, 0, 0}, {{"on", false}, {"widths", {1, 2, 3}}}, false, {4, 0, 0, 0}},
        {{4, 0, 0, 0}, {{"on", false}, {"widths", {1, 2, 3, "x"}}}, false, {4, 0, 0, 0}},
        {{4, 0, 0, 0}, {{"on", false}, {"widths", -4}}, false, {0, 0, 0, 0}},
        {{4, 0, 0, 0}, {{"on", true}, {"widths", -4}}, true, {9, 9, 9, 9}},
        {{0, 0, 0, 0}, {{"on", true}, {"widths", {1, -2, 3, 4}}}, true, {1, 0, 3, 4}},
        {{0, 0, 0, 0}, {{"on", false}, {"widths", 2.5}}, false, {2.5, 2.5, 2.5, 2.5}},
    };
    // A text in place of the widths is refused, while a list with a text inside it, as in the
    // table, is passed over without an error.
    EXPECT_EQ(on("object.directionalFeather", {a}, {{"on", false}, {"widths", "2"}}),
              "invalid parameters for `object.directionalFeather`: `widths` must be one of the kinds number, […]");
    for (const auto& c : cases) {
        // The effect starts off in all rows, so the row without parameters toggles it on.
        edit(a).effects.directionalFeather = {false, c.start};
        ASSERT_EQ(on("object.directionalFeather", {a}, c.params), "");
        EXPECT_EQ(item(a).effects.directionalFeather.on, c.on) << c.params.dump();
        EXPECT_EQ(item(a).effects.directionalFeather.widths, c.widths) << c.params.dump();
    }

    struct Feather {
        Value params;
        double width;
    };
    // The 9 stands in only for an absent width: -1 is clamped to 0 and stays 0, unlike the
    // directional widths above.
    for (const auto& [params, width] : {Feather{Value::object(), 9}, Feather{{{"width", -1}}, 0},
                                        Feather{{{"width", 4.5}}, 4.5}}) {
        ASSERT_EQ(on("object.feather", {a}, params), "");
        EXPECT_EQ(item(a).effects.feather, width) << params.dump();
    }
    EXPECT_EQ(on("object.feather", {a}, {{"width", "4"}}), "invalid parameters for `object.feather`: `width` must be a number");
}

TEST_F(Appearance, GlobalLight) {
    struct Case {
        Value angle;
        double stored;
    };
    // Angles are wrapped into the range from -180 up to but not including 180: 540 less 720 is
    // -180, -190 plus 360 is 170, and 720.25 less 720 is 0.25. So 180 itself is stored as -180.
    const Case cases[] = {{180, -180},  {540, -180},    {-190, 170},   {90, 90},
                          {-180, -180}, {179.5, 179.5}, {720.25, 0.25}};
    for (const auto& [angle, stored] : cases) {
        auto r = run("object.globalLight", {{"angle", angle}});
        ASSERT_TRUE(r) << angle;
        // The answer carries the wrapped angle and not the one sent, so a caller can show what was
        // stored.
        EXPECT_EQ(*r, (Value{{"angle", stored}})) << angle;
        EXPECT_EQ(st->doc->settings->globalLight, stored);
    }
    // Sent as an integer, the angle is written back as a floating-point number, with its decimal
    // point.
    EXPECT_EQ(json::to_compact(*run("object.globalLight", {{"angle", 180}})), R"({"angle":-180.0})");
    // Null counts as absent and gets the same answer, while a value of the wrong type gets its own
    // message below.
    for (const Value& p : {Value::object(), Value{{"angle", nullptr}}})
        EXPECT_EQ(error("object.globalLight", p), "invalid parameters for `object.globalLight`: angle required");
    EXPECT_EQ(error("object.globalLight", {{"angle", "90"}}),
              "invalid parameters for `object.globalLight`: `angle` must be a number");
    // Available with nothing selected.
    select({});
    EXPECT_TRUE(run("object.globalLight", {{"angle", 10}}));
}

}  // namespace

}  // namespace object_appearance_test
