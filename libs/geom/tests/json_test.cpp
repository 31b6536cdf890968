/*
 * Checks the JSON reader and writer for path, unit and corner records by running small texts
 * through json::from_text and comparing the resulting value or the exact error message. Accepted
 * texts are also written back, so the tests pin which fields may be left out on input and which
 * ones the writer drops. Failing texts go through one shared helper that turns a read into a plain
 * string, which lets tables of text and message drive the error tests. The messages are compared
 * in full, so any change of wording, or of the order in which fields are checked, shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geom/corners.h"
#include "geom/path.h"
#include "geom/shapes.h"
#include "geom/units.h"
#include "json/record.h"

namespace json_test {

using namespace brivane;
using namespace brivane::geom;

namespace {

// Reads the text as T and returns only the error message. A text that parses gives "ok", which
// matches no expected message, so input that is wrongly accepted fails the comparison instead of
// reaching error() on a good result.
template <class T>
std::string read_error(const std::string& text) {
    auto r = json::from_text<T>(text);
    if (r) return "ok";
    return r.error().message();
}

}  // namespace

TEST(PathJson, AnchorForms) {
    struct Case {
        std::string text;
        Anchor anchor;
        std::string written;
    };
    // A record may be an object or an array in the order p, in, out, kind. A handle that is absent
    // or null takes the anchor's point, and an absent kind means Corner. The writer uses the
    // object form and leaves those defaults out: [[1, 2], null, [0, 0], "Smooth"] reads with its
    // in handle at (1, 2) and is written with p, out and kind but no in.
    const Case cases[] = {
        {R"({"p": [1, 2], "kind": "Smooth"})",
         {{1, 2}, {1, 2}, {1, 2}, AnchorKind::Smooth},
         R"({"p":[1.0,2.0],"kind":"Smooth"})"},
        {R"({"p": [1, 2]})", Anchor::corner({1, 2}), R"({"p":[1.0,2.0]})"},
        {R"({"p": {"x": 1, "y": 2, "z": 9}})", Anchor::corner({1, 2}), R"({"p":[1.0,2.0]})"},
        {R"({"p": [1, 2], "in": null, "out": [3.5, 4]})",
         {{1, 2}, {1, 2}, {3.5, 4}, AnchorKind::Corner},
         R"({"p":[1.0,2.0],"out":[3.5,4.0]})"},
        {R"({"p": [1, 2], "in": [0, 2], "out": [3, 2], "kind": "Corner"})",
         {{1, 2}, {0, 2}, {3, 2}, AnchorKind::Corner},
         R"({"p":[1.0,2.0],"in":[0.0,2.0],"out":[3.0,2.0]})"},
        {R"([[1, 2]])", Anchor::corner({1, 2}), R"({"p":[1.0,2.0]})"},
        {R"([[1, 2], [0, 0]])", {{1, 2}, {0, 0}, {1, 2}, AnchorKind::Corner}, R"({"p":[1.0,2.0],"in":[0.0,0.0]})"},
        {R"([[1, 2], null, [0, 0], "Smooth"])",
         {{1, 2}, {1, 2}, {0, 0}, AnchorKind::Smooth},
         R"({"p":[1.0,2.0],"out":[0.0,0.0],"kind":"Smooth"})"},
        {R"({"p": [0.1, -3e-7], "kind": {"Smooth": null}})",
         {{0.1, -3e-7}, {0.1, -3e-7}, {0.1, -3e-7}, AnchorKind::Smooth},
         R"({"p":[0.1,-3e-7],"kind":"Smooth"})"},
    };
    for (const auto& k : cases) {
        auto a = json::from_text<Anchor>(k.text);
        // Stops the test on a failed read, because the lines below dereference the result.
        ASSERT_TRUE(a) << k.text << ": " << a.error().message();
        EXPECT_EQ(*a, k.anchor) << k.text;
        // Written in declaration order (p, in, out, kind) as the file writer does.
        auto text = json::to_file_text(*a);
        ASSERT_TRUE(text);
        std::string compact;
        // Strips the layout of the file text so the table need not depend on indentation. This
        // would also remove spaces inside strings, but the expected texts have none.
        for (char c : *text)
            if (c != ' ' && c != '\n') compact.push_back(c);
        EXPECT_EQ(compact, k.written) << k.text;
        // Round trip.
        EXPECT_EQ(json::from_text<Anchor>(*text).value(), *a);
    }
}

TEST(PathJson, Errors) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Null is accepted for a handle but not for kind, which must be absent to get its default.
    // With both coordinates missing, x is the one reported. An array that is too short names the
    // expected type, while one that is too long only says that fewer elements were expected.
    const Case anchors[] = {
        {R"({"p": [1]})", R"(invalid length 1, expected a point as [x, y] or {"x": x, "y": y})"},
        {R"({"p": [1, 2, 3]})", "invalid length 3, expected fewer elements in array"},
        {R"({"p": "a"})", R"(invalid type: string "a", expected a point as [x, y] or {"x": x, "y": y})"},
        {R"({"p": {"y": 1}})", "missing field `x`"},
        {R"({"p": {}})", "missing field `x`"},
        {R"({"p": {"x": 1}})", "missing field `y`"},
        {R"({"p": [null, 1]})", "invalid type: null, expected f64"},
        {R"({"in": [1, 2]})", "missing field `p`"},
        {R"({"p": [1, 2], "kind": "smooth"})", "unknown variant `smooth`, expected `Corner` or `Smooth`"},
        {R"({"p": [1, 2], "kind": null})", "invalid type: null, expected string or map"},
        {R"([])", "invalid length 0, expected struct AnchorRepr with 4 elements"},
        {R"([[1, 2], null, null, "Corner", 5])", "invalid length 5, expected fewer elements in array"},
        {R"(5)", "invalid type: integer `5`, expected struct AnchorRepr"},
    };
    for (const auto& k : anchors) EXPECT_EQ(read_error<Anchor>(k.text), k.error) << k.text;
    // closed may be left out, as the short form in PathForms shows, but an explicit null is an
    // error.
    const Case subpaths[] = {
        {R"({"closed": true})", "missing field `anchors`"},
        {R"({"anchors": [], "closed": null})", "invalid type: null, expected a boolean"},
        {R"([])", "invalid length 0, expected struct SubPath with 2 elements"},
        {R"([[], true, 1])", "invalid length 3, expected fewer elements in array"},
        {R"("x")", R"(invalid type: string "x", expected struct SubPath)"},
    };
    for (const auto& k : subpaths) EXPECT_EQ(read_error<SubPath>(k.text), k.error) << k.text;
    // The last case fails deep inside a nested anchor and yields the same message as reading that
    // anchor alone, with no location added.
    const Case paths[] = {
        {R"({})", "missing field `subpaths`"},
        {R"([])", "invalid length 0, expected struct PathData with 1 element"},
        {R"([[], []])", "invalid length 2, expected fewer elements in array"},
        {R"(true)", "invalid type: boolean `true`, expected struct PathData"},
        {R"({"subpaths": [{"anchors": [{"p": [1]}]}]})",
         R"(invalid length 1, expected a point as [x, y] or {"x": x, "y": y})"},
    };
    for (const auto& k : paths) EXPECT_EQ(read_error<PathData>(k.text), k.error) << k.text;
}

TEST(PathJson, PathForms) {
    const PathData el = shapes::ellipse({0, 0, 100, 50});
    auto text = json::to_file_text(el);
    ASSERT_TRUE(text);
    EXPECT_EQ(json::from_text<PathData>(*text).value(), el);
    // Short forms and defaults.
    auto a = json::from_text<PathData>(R"([[[[[[0, 0]], [[10, 0]]]]]])");
    // The six opening brackets are, from the outside in, the path, its subpath list, one subpath,
    // its anchor list, one anchor and that anchor's point. The subpath array has one element, so
    // closed falls back to false.
    ASSERT_TRUE(a) << a.error().message();
    ASSERT_EQ(a->subpaths.size(), 1u);
    EXPECT_FALSE(a->subpaths[0].closed);
    EXPECT_EQ(a->subpaths[0].anchors.size(), 2u);
    // The unknown key "extra" is skipped without an error.
    auto b = json::from_text<PathData>(R"({"subpaths": [{"anchors": [{"p": [0, 0]}], "closed": true, "extra": 1}]})");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->subpaths[0].closed);
    EXPECT_EQ(json::to_compact_text(PathData{}), R"({"subpaths":[]})");
    // Unlike an anchor's defaults, closed is written even when it is false.
    EXPECT_EQ(json::to_compact_text(shapes::line(0, 0, 1, 0.5)),
              R"({"subpaths":[{"anchors":[{"p":[0.0,0.0]},{"p":[1.0,0.5]}],"closed":false}]})");
    // A coordinate that is not finite is written as null and cannot be read back.
    const PathData bad = shapes::line(NAN, 0, 1, 1);
    EXPECT_FALSE(json::to_file_text(bad));
    PathData nan_handle = shapes::line(0, 0, 1, 1);
    // Only a handle is changed here, while the points stay finite, so the writer has to reject
    // handles as well as points. The infinite handle differs from its point and is therefore not
    // dropped as a default.
    nan_handle.subpaths[0].anchors[0].handle_out.x = INFINITY;
    EXPECT_FALSE(json::to_file_text(nan_handle));
    EXPECT_FALSE(json::from_text<PathData>(R"({"subpaths":[{"anchors":[{"p":[null,0.0]}]}]})"));
}

TEST(UnitJson, Names) {
    for (Unit u : ALL_UNITS) {
        const std::string text = json::to_compact_text(u);
        EXPECT_EQ(text, "\"" + std::string(unit_name(u)) + "\"");
        EXPECT_EQ(json::from_text<Unit>(text).value(), u);
    }
    // Names are case-sensitive. The message lists every accepted name in order, so adding or
    // reordering units changes this text.
    EXPECT_EQ(read_error<Unit>(R"("Points")"),
              "unknown variant `Points`, expected one of `points`, `picas`, `inches`, `inchesDecimal`, `millimeters`, "
              "`centimeters`, `ciceros`, `agates`, `pixels`, `q`, `ha`");
    // A name may also be given as an object with that name as its single key and null as the
    // value, as with an anchor's kind.
    EXPECT_EQ(json::from_text<Unit>(R"({"ha": null})").value(), Unit::ha);
}

TEST(CornerJson, Forms) {
    using corners::Corner;
    using corners::CornerOptions;
    using corners::CornerShape;
    // Corners 1 and 3 keep their default values, which the short form below must equal by spelling
    // out "none" and 0.
    CornerOptions o;
    o.corners[0] = {CornerShape::rounded, 10};
    o.corners[2] = {CornerShape::inverseRounded, 2.5};
    auto text = json::to_file_text(o);
    ASSERT_TRUE(text);
    EXPECT_EQ(json::from_text<CornerOptions>(*text).value(), o);
    EXPECT_EQ(json::to_compact_text(o.corners[0]), R"({"shape":"rounded","size":10.0})");
    // Mixes array and object corners in one list, with keys in either order and an unknown key x,
    // to show that each corner's form is chosen separately.
    auto short_form = json::from_text<CornerOptions>(
        R"([[["rounded", 10], {"shape": "none", "size": 0}, ["inverseRounded", 2.5], {"size": 0, "shape": "none", "x": 1}]])");
    ASSERT_TRUE(short_form) << short_form.error().message();
    EXPECT_EQ(*short_form, o);
    struct Case {
        std::string text;
        std::string error;
    };
    // The list must hold exactly four corners. In the cases with one faulty corner the other three
    // are valid, so the message can only come from the first.
    const Case cases[] = {
        {R"({"corners": []})", "invalid length 0, expected an array of length 4"},
        {R"({"corners": [["none", 0], ["none", 0], ["none", 0]]})", "invalid length 3, expected an array of length 4"},
        {R"({})", "missing field `corners`"},
        {R"([])", "invalid length 0, expected struct CornerOptions with 1 element"},
        {R"({"corners": [{"shape": "none"}, ["none", 0], ["none", 0], ["none", 0]]})", "missing field `size`"},
        {R"({"corners": [{"size": 1}, ["none", 0], ["none", 0], ["none", 0]]})", "missing field `shape`"},
        {R"({"corners": [["round", 1], ["none", 0], ["none", 0], ["none", 0]]})",
         "unknown variant `round`, expected one of `none`, `rounded`, `inverseRounded`, `inset`, `bevel`, `fancy`"},
        {R"({"corners": [[], ["none", 0], ["none", 0], ["none", 0]]})",
         "invalid length 0, expected struct Corner with 2 elements"},
        {R"(3)", "invalid type: integer `3`, expected struct CornerOptions"},
    };
    for (const auto& k : cases) EXPECT_EQ(read_error<CornerOptions>(k.text), k.error) << k.text;
}

}  // namespace json_test
