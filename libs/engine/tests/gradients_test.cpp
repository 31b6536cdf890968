// Gradients by command: the base gradient, stops read from percentages, reuse of equal
// gradients, reversing, the angle and the vector of the Gradient Swatch tool.

#include <string>

#include <gtest/gtest.h>

#include "color/swatch.h"
#include "doc/item/item.h"
#include "engine/session.h"
#include "fixture.h"

namespace gradients_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;

// Two boxes filled with a colour, the first selected.
struct Gradients : ::testing::Test {
    // The session owns the document state and st only points into it, so st is good for as long as
    // s is and the document stays open.
    Session s;
    DocState* st = nullptr;
    doc::ItemId a{0}, b{0};

    // Both boxes start with a plain colour, so the first gradient command has no gradient to build
    // on and must use its default.
    void SetUp() override {
        doc::Document d = document();
        a = engine::testing::add_box(d);
        b = engine::testing::add_box(d);
        d.item_mut(a)->fill = doc::Fill::of_swatch("[Black]");
        d.item_mut(b)->fill = doc::Fill::of_swatch("[Black]");
        s.add_document(DocState::new_(std::move(d)));
        st = s.active_state();
        // A command without ids works on the selection, so run changes the first box unless the
        // parameters name others.
        st->selection.items = {a};
    }
    // Answer and error come back as one string, so a table of cases can hold either in the same
    // column.
    std::string run(const std::string& p) {
        auto r = s.execute("object.gradient", params(p.c_str()));
        return r ? r->dump() : r.error().message();
    }
    // Adds the ids to the parameters, which makes the command work on that box while the first one
    // stays selected.
    std::string on(doc::ItemId id, std::string p) {
        json::Value v = params(p.c_str());
        v["ids"] = json::Value::array({id.value});
        return run(v.dump());
    }
    // Tells whether a command added a swatch or reused one that was there.
    std::size_t count() const { return st->doc->swatches.size(); }
    // The reference points into the current document snapshot. Read it again after each command,
    // since an edit puts a new snapshot in place.
    const doc::Fill& fill(doc::ItemId id) const { return st->doc->item(id)->fill; }
};

// Compared as text, so number format matters: locations are written with a decimal, midpoints and
// opacities as whole percentages.
constexpr const char* WHITE_TO_BLACK =
    R"({"kind":"linear","stops":[{"color":"#ffffff","location":0.0,"midpoint":50,"opacity":100},)"
    R"({"color":"#000000","location":100.0,"midpoint":50,"opacity":100}],"swatch":"Gradient"})";

TEST_F(Gradients, DefaultReuseAndReverse) {
    const std::size_t start = count();
    EXPECT_EQ(run("{}"), WHITE_TO_BLACK);
    EXPECT_EQ(count(), start + 1);
    // The swatch made for an object's gradient is hidden, unlike one the user has named.
    EXPECT_TRUE(st->doc->swatches.back().hidden);
    EXPECT_EQ(fill(a).swatch, "Gradient");
    // The second box asks for an equal gradient and gets the existing swatch, so the count stays
    // at one more than the start.
    EXPECT_EQ(on(b, "{}"), WHITE_TO_BLACK);
    EXPECT_EQ(count(), start + 1);
    // Reversing starts from the gradient the first box has now. It makes a second swatch and does
    // not alter the shared one, or the other box would turn round as well.
    EXPECT_EQ(run(R"({"reverse": true})"),
              R"({"kind":"linear","stops":[{"color":"#000000","location":0.0,"midpoint":50,"opacity":100},)"
              R"({"color":"#ffffff","location":100.0,"midpoint":50,"opacity":100}],"swatch":"Gradient 2"})");
    EXPECT_EQ(fill(a).swatch, "Gradient 2");
    EXPECT_EQ(fill(b).swatch, "Gradient");
}

TEST_F(Gradients, StopsAndRefusals) {
    struct Case {
        std::string p;
        const char* answer;  // the answer or the error
    };
    // The cases run in order on one document, and each builds on what the last accepted one left.
    // In the first, locations 150 and -10 become 100 and 0, the stops are sorted by location,
    // midpoints 5 and 95 become 13 and 87, and an opacity that is not a number falls back to 100.
    // The third case names no kind and is radial because of the first.
    const Case cases[] = {
        {R"({"kind": "radial", "stops": [{"location": 150, "color": "#ff0000", "midpoint": 5},
            {"location": -10, "color": [0, 0, 255], "midpoint": 95, "opacity": 33.3},
            {"location": 33.33, "color": [0, 0, 0], "opacity": "x"}]})",
         R"({"kind":"radial","stops":[{"color":"#0000ff","location":0.0,"midpoint":87,"opacity":33},)"
         R"({"color":"#000000","location":33.3,"midpoint":50,"opacity":100},)"
         R"({"color":"#ff0000","location":100.0,"midpoint":13,"opacity":100}],"swatch":"Gradient"})"},
        // Stops at one location keep their order; a numeric kind is ignored (the base stays radial).
        {R"({"kind": 5, "stops": [{"location": 50, "color": "#00ff00"}, {"location": 50, "color": "#ff0000"}]})",
         "invalid parameters for `object.gradient`: `kind` must be one of linear, radial"},
        {R"({"stops": [{"location": 50, "color": "#00ff00"}, {"location": 50, "color": "#ff0000"}]})",
         R"({"kind":"radial","stops":[{"color":"#00ff00","location":50.0,"midpoint":50,"opacity":100},)"
         R"({"color":"#ff0000","location":50.0,"midpoint":50,"opacity":100}],"swatch":"Gradient 2"})"},
        {R"({"kind": "Radial"})", "invalid parameters for `object.gradient`: unknown kind Radial"},
        {R"({"stops": [{"color": "#ff0000"}]})",
         "invalid parameters for `object.gradient`: a gradient needs at least two stops"},
        {R"({"stops": []})", "invalid parameters for `object.gradient`: a gradient needs at least two stops"},
        {R"({"stops": [{"location": 0}, {"color": "#ff0000"}]})",
         "invalid parameters for `object.gradient`: a stop needs a color"},
        {R"({"stops": [{}, {}]})", "invalid parameters for `object.gradient`: a stop needs a color"},
        {R"({"stops": ["#ff0000", "#00ff00"]})", "invalid parameters for `object.gradient`: a stop needs a color"},
        {R"({"stops": [{"color": [1e300, 0, 0]}, {"color": "#ff0000"}]})",
         "invalid parameters for `object.gradient`: `stops[0].color[0]` must be between 0 and 255"},
    };
    for (const Case& c : cases) {
        // Holding the snapshot makes the check below a comparison of pointers: a refused command
        // must leave the very same document, not an equal copy.
        const auto before = st->doc;
        EXPECT_EQ(run(c.p), c.answer) << c.p;
        // Error messages begin with the word invalid, while answers begin with a brace.
        if (c.answer[0] == 'i') {
            EXPECT_EQ(st->doc, before) << c.p;
        }
    }
}

TEST_F(Gradients, AngleAndVector) {
    {
        // A named gradient swatch on the first box, moved by (50, 20) with a vector of its own.
        doc::Document d = st->doc->clone();
        // In memory these stops run from 0 to 1, not from 0 to 100 as in the command's parameters.
        color::Gradient g{color::GradientKind::Linear,
                          {{0, color::Color::rgb(1, 0, 0), 1, 0.5f}, {1, color::Color::rgb(0, 0, 1), 1, 0.5f}}};
        d.swatches.push_back({"Sunset", color::SwatchValue::Gradient{g}, false, true, false});
        doc::Item& box = *d.item_mut(a);
        box.fill = doc::Fill::of_swatch("Sunset");
        // A vector is set beforehand so that the angle command has something to clear.
        box.fill.gradientVector = std::array<double, 4>{1, 2, 3, 4};
        // The shift makes page coordinates differ from the box's own, which the vectors below
        // depend on.
        box.xf = geom::Affine::translate({50, 20});
        // The snapshot is constant, so the change is made on a clone that then replaces it.
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    const std::size_t start = count();
    ASSERT_EQ(params(run(R"({"angle": 45})").c_str())["swatch"], "Sunset");
    // Changing only the angle keeps the named swatch, because the angle belongs to the fill and
    // not to the gradient.
    EXPECT_EQ(count(), start);
    EXPECT_EQ(fill(a).gradientAngle, 45.0);
    EXPECT_EQ(fill(a).gradientVector, std::nullopt);
    struct Case {
        const char* p;
        std::optional<std::array<double, 4>> vector;
    };
    // Points are given in page coordinates and stored in the box's own, so the shift of (50, 20)
    // is taken off: (0, 0) becomes (-50, -20) and (100, 0) becomes (50, -20). Equal points have no
    // direction and clear the vector. One point without the other leaves the vector from the case
    // before, so the order of cases matters.
    const Case cases[] = {
        {R"({"from": [0, 0], "to": [100, 0]})", std::array<double, 4>{-50, -20, 50, -20}},
        {R"({"from": [7, 7], "to": [7, 7], "angle": 10})", std::nullopt},
        {R"({"from": [0, 0], "to": [0, 100]})", std::array<double, 4>{-50, -20, -50, 80}},
        {R"({"from": [0, 0]})", std::array<double, 4>{-50, -20, -50, 80}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(params(run(c.p).c_str())["swatch"], "Sunset") << c.p;
        EXPECT_EQ(fill(a).gradientVector, c.vector) << c.p;
    }
    // The angle given with the equal points was still applied, and the vectors set after it did
    // not change it.
    EXPECT_EQ(fill(a).gradientAngle, 10.0);
}

TEST_F(Gradients, SeveralTargets) {
    ASSERT_EQ(run("{}"), WHITE_TO_BLACK);
    ASSERT_EQ(on(b, "{}"), WHITE_TO_BLACK);
    const std::size_t start = count();
    // The first stop has no location and still comes before the one at 100.
    json::Value both = params(R"({"stops": [{"color": "#ff0000"}, {"location": 100, "color": "#0000ff"}]})");
    // The id 999 belongs to no object. It is passed over, and the two real boxes are still
    // changed.
    both["ids"] = json::Value::array({999, b.value, a.value});
    const std::string answer = run(both.dump());
    EXPECT_EQ(params(answer.c_str())["swatch"], "Gradient 2") << answer;
    EXPECT_EQ(params(answer.c_str())["stops"][1]["color"], "#0000ff") << answer;
    // Two boxes changed by one command share one new swatch.
    EXPECT_EQ(count(), start + 1);
    EXPECT_EQ(fill(a).swatch, "Gradient 2");
    EXPECT_EQ(fill(b).swatch, "Gradient 2");
    // Targets that do not exist: no answer, no change.
    EXPECT_EQ(on(doc::ItemId{999}, "{}"), "null");
    EXPECT_EQ(count(), start + 1);
}

}  // namespace gradients_test
