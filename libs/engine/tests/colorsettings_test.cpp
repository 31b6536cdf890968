// Colour settings, stroke styles and the ink manager by command.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "color/cms.h"
#include "doc/document.h"
#include "format/package.h"
#include "json/record.h"
#include "engine/session.h"
#include "fixture.h"

namespace colorsettings_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;

// These are absolute paths on the host, so the tests that load them fail, rather than skip, where
// the profiles aren't installed. GS_CMYK is also pasted unquoted into a shell command in
// ConvertMatchesTransicc, so its path must stay free of spaces and shell characters.
const std::string GS_CMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const std::string SRGB = "/usr/share/color/icc/colord/sRGB.icc";
// GRAY and LAB serve only as refusals: each names a profile whose colour space can't be a working
// space, which is a different failure from a path that can't be read.
const std::string GRAY = "/usr/share/color/icc/Gray.icc";
const std::string LAB = "/usr/share/color/icc/ITULab.icc";

// GoogleTest builds a new fixture for each test, so documents, styles and inks start afresh with
// the Session. Colour settings outlive it, and only TearDown puts those back.
struct Commands : ::testing::Test {
    Session s;

    void SetUp() override { s.add_document(DocState::new_(document())); }
    // The colour engine belongs to the process: every test leaves the defaults behind.
    void TearDown() override { ASSERT_TRUE(color::cms::set_active(color::ColorSettings{})); }

    // Takes a ready value, so a test can put a path or a profile name held in a variable into the
    // parameters without escaping it into JSON text. The overload below parses literal text
    // through params().
    EngineResult<json::Value> run(const char* id, const json::Value& p) { return s.execute(id, p); }
    EngineResult<json::Value> run(const char* id, const char* p) { return run(id, params(p)); }
    // A call that unexpectedly succeeds comes back as "(ok) " and its answer. The comparison with
    // the expected message then fails and prints what was answered, and error() isn't asked of a
    // result that holds a value.
    std::string error(const char* id, const json::Value& p) {
        auto r = run(id, p);
        return r ? "(ok) " + r->dump() : r.error().message();
    }
    std::string error(const char* id, const char* p) { return error(id, params(p)); }
    // Needs an open document, which SetUp provides. The document is looked up on each call, so a
    // check made after a command reads the current one.
    const doc::Document& doc() { return *s.active_state()->doc; }
    // The document's stored form (the package's own bytes carry the clock's time).
    std::string serialized() { return format::document_text(doc()).value_or(""); }
};

// Builds the wrapper shared by the parameter refusals. With an empty message it gives just the
// opening words, which the conversion test uses to check how a refusal starts.
std::string bad(const char* id, const std::string& message) {
    return "invalid parameters for `" + std::string(id) + "`: " + message;
}

// The calls build on each other: each block starts from the settings the previous one left, so
// moving a line can change what a later one proves.
TEST_F(Commands, ColorSettingsReadChangeAndRefuse) {
    const json::Value first = *run("color.settings", "{}");
    EXPECT_EQ(first["rgb"], "sRGB IEC61966-2.1");
    EXPECT_EQ(first["cmyk"], "Brivane Generic CMYK (SWOP-like)");
    EXPECT_EQ(first["intent"], "relative");
    EXPECT_EQ(first["bpc"], true);
    // Stops the test if the list is too short, because index 5 is read below. It is a lower bound
    // since loaded profiles are listed in the same array as the built-in ones.
    ASSERT_GE(first["profiles"].size(), 6u);
    EXPECT_EQ(first["profiles"][0], params(R"({"name": "sRGB IEC61966-2.1", "kind": "rgb", "builtin": true})"));
    EXPECT_EQ(first["profiles"][5]["name"], "Device CMYK (uncalibrated)");
    // A call without members only reads: the second answer equals the first.
    EXPECT_EQ(*run("color.settings", "{}"), first);

    for (const char* text : {"Relative Colorimetric", "relative-colorimetric", "RELATIVE"}) {
        // The intent is moved away before each spelling. Otherwise a spelling that was silently
        // ignored would still find "relative" left from the round before and pass.
        ASSERT_TRUE(run("color.settings", {{"intent", "perceptual"}}));
        EXPECT_EQ((*run("color.settings", {{"intent", text}}))["intent"], "relative") << text;
    }
    // A bad intent refuses the whole call, the valid working space with it.
    EXPECT_EQ(error("color.settings", R"({"rgb": "Display P3", "intent": "relativ"})"),
              bad("color.settings", "unknown intent `relativ`"));
    // The refused call answers with a message, not settings, so the engine itself is asked whether
    // the valid `rgb` was applied.
    EXPECT_EQ(color::cms::active_settings().rgb, "sRGB IEC61966-2.1");
    EXPECT_EQ(error("color.settings", R"({"bpc": "yes"})"), bad("color.settings", "`bpc` must be true or false"));
    EXPECT_EQ((*run("color.settings", R"({"bpc": true})"))["bpc"], true);
    EXPECT_EQ((*run("color.settings", R"({"bpc": false, "intent": "absolute"})"))["intent"], "absolute");

    EXPECT_EQ(error("color.settings", R"({"cmyk": "Nowhere CMYK"})"),
              bad("color.settings", "unknown colour profile: Nowhere CMYK"));
    const auto rgb = run("color.loadProfile", {{"path", SRGB}});
    ASSERT_TRUE(rgb) << rgb.error().message();
    // Taken from the answer, so the test doesn't depend on the description stored in the installed
    // file.
    const std::string name = (*rgb)["name"];
    // Once loaded, the name is known, so this refusal is about the profile's kind, where "Nowhere
    // CMYK" above fails the lookup by name.
    EXPECT_EQ(error("color.settings", {{"cmyk", name}}), bad("color.settings", "unsupported: " + name + " is not a CMYK profile"));
    // Neither refusal moved the CMYK working space from its default.
    EXPECT_EQ(color::cms::active_settings().cmyk, "Brivane Generic CMYK (SWOP-like)");
}

TEST_F(Commands, LoadProfiles) {
    const auto cmyk = run("color.loadProfile", {{"path", GS_CMYK}});
    ASSERT_TRUE(cmyk) << cmyk.error().message();
    EXPECT_EQ((*cmyk)["kind"], "cmyk");
    EXPECT_EQ((*cmyk)["builtin"], false);
    const std::string name = (*cmyk)["name"];
    // Loading another profile in between gives the order check its meaning: without it the CMYK
    // profile would already be last, whether or not the second load moved it.
    ASSERT_TRUE(run("color.loadProfile", {{"path", SRGB}}));
    ASSERT_TRUE(run("color.loadProfile", {{"path", GS_CMYK}}));  // again: one entry, now last
    const json::Value list = (*run("color.settings", "{}"))["profiles"];
    int seen = 0;
    // Each comparison adds 0 or 1, so `seen` counts the entries carrying the name. Two would mean
    // that the repeated load made a duplicate.
    for (const json::Value& p : list) seen += p["name"] == name;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(list.back()["name"], name);
    // A loaded profile is chosen as working space by the name that the load answered.
    EXPECT_EQ((*run("color.settings", {{"cmyk", name}}))["cmyk"], name);

    struct Case {
        json::Value p;
        std::string prefix;  // of the message after "invalid parameters for `color.loadProfile`: "
    };
    const Case cases[] = {
        {params("{}"), "`path` required"},
        {{{"path", 5}}, "`path` must be a text"},
        {{{"path", "/nonexistent/x.icc"}}, "cannot read profile: /nonexistent/x.icc: "},
        {{{"path", GRAY}}, "unsupported: grayscale profiles can't be working spaces yet"},
        {{{"path", LAB}}, "unsupported: profile colour space "},
        // described as a built-in space is described
        {{{"path", "/usr/share/color/icc/colord/ProPhotoRGB.icc"}},
         "unsupported: ProPhoto RGB clashes with a built-in profile name"},
    };
    // rfind with position 0 tests only the start of the text, so 0 means "begins with". The
    // unreadable path and the Lab profile need this, as their expected texts stop where further
    // detail follows.
    for (const Case& c : cases) {
        const std::string got = error("color.loadProfile", c.p);
        EXPECT_EQ(got.rfind(bad("color.loadProfile", c.prefix), 0), 0u) << c.p.dump() << ": " << got;
    }
}

TEST_F(Commands, ConvertThroughTheWorkingSpaces) {
    const char* cmyk = R"({"model": "cmyk", "c": 0.1, "m": 0.2, "y": 0.3, "k": 0.4})";
    // Converting to the model a colour already has gives its components back unchanged. The
    // expected value is written from a color::Color, so both sides have the form in which colours
    // are answered.
    EXPECT_EQ(*run("color.convert", {{"color", params(cmyk)}, {"to", "cmyk"}}),
              json::to_value(color::Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f)));
    // A gray of 0.4 becomes k = 0.4 with c and y exactly zero. Only k gets a tolerance, since 0.4
    // has no exact binary form.
    const json::Value grey = *run("color.convert", R"({"color": {"model": "gray", "k": 0.4}, "to": "cmyk"})");
    EXPECT_EQ(grey["model"], "cmyk");
    EXPECT_EQ(grey["c"], 0.0);
    EXPECT_EQ(grey["y"], 0.0);
    EXPECT_NEAR(grey["k"].get<double>(), 0.4, 1e-6);
    // The target is matched without regard to case: "RGB" works like "rgb".
    EXPECT_EQ((*run("color.convert", {{"color", params(cmyk)}, {"to", "RGB"}}))["model"], "rgb");
    EXPECT_EQ(error("color.convert", {{"color", params(cmyk)}, {"to", 5}}),
              bad("color.convert", "`to` must be one of rgb, cmyk, gray, lab"));
    // Without a colour, the refusal is checked only for its opening words and for naming `Color`,
    // not for its full text.
    EXPECT_EQ(error("color.convert", R"({"to": "rgb"})").rfind(bad("color.convert", ""), 0), 0u);
    EXPECT_NE(error("color.convert", R"({"to": "rgb"})").find("Color"), std::string::npos);
    // `to` is absent here as well, yet the message is about the colour's `g`: the colour's own
    // failure is the one reported.
    EXPECT_NE(error("color.convert", R"({"color": {"model": "rgb", "r": 1}})").find("missing field `g`"),
              std::string::npos);

    // The gamut flag of a Lab answer depends on the CMYK working space, not on the colour alone.
    // This green is outside the default press profile's gamut, and the same green is inside once
    // the device space is chosen below.
    const json::Value lab = *run("color.convert", R"({"color": {"model": "rgb", "r": 0, "g": 1, "b": 0}, "to": "lab"})");
    EXPECT_GT(lab["l"].get<double>(), 80);
    EXPECT_LT(lab["a"].get<double>(), -50);
    EXPECT_EQ(lab["outOfGamut"], true);  // sRGB's green lies outside a press gamut
    EXPECT_EQ((*run("color.convert", {{"color", params(cmyk)}, {"to", "lab"}}))["outOfGamut"], false);
    // The raw string needs its own delimiter: the profile name ends in a parenthesis directly
    // followed by a quote, which would close a plain raw string early.
    ASSERT_TRUE(run("color.settings", R"j({"cmyk": "Device CMYK (uncalibrated)"})j"));
    EXPECT_EQ((*run("color.convert", R"({"color": {"model": "rgb", "r": 0, "g": 1, "b": 0}, "to": "lab"})"))["outOfGamut"],
              false);
}

// Red into a loaded press profile agrees with Little CMS's own calculator on the same profiles.
TEST_F(Commands, ConvertMatchesTransicc) {
    const auto cmyk = run("color.loadProfile", {{"path", GS_CMYK}});
    ASSERT_TRUE(cmyk);
    // These settings have to match the flags given to transicc below, where -t 1 is relative
    // colorimetric and -b is black point compensation. With either one different, the two results
    // could drift apart by more than the tolerance.
    ASSERT_TRUE(run("color.settings", {{"cmyk", (*cmyk)["name"]}, {"intent", "relative"}, {"bpc", true}}));
    const json::Value ours = *run("color.convert", R"({"color": {"model": "rgb", "r": 1, "g": 0, "b": 0}, "to": "cmyk"})");

    // The quotes keep the shell from expanding the asterisk of the built-in sRGB name. Red goes in
    // as 0–255 values, and tail keeps only the last line of the output.
    const std::string command = "echo '255 0 0' | transicc -i '*sRGB' -o " + GS_CMYK + " -t 1 -b -n 2>/dev/null | tail -1";
    // popen starts a shell, so it succeeds even when transicc isn't installed. That case shows up
    // only as numbers that can't be read.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    double c = -1, m = -1, y = -1, k = -1;
    const int got = std::fscanf(pipe, "%lf %lf %lf %lf", &c, &m, &y, &k);
    ::pclose(pipe);
    // Checked after the pipe is closed, because a failing ASSERT returns from the test at once and
    // would leave it open.
    ASSERT_EQ(got, 4) << "transicc is missing: scripts/install-deps installs it (package liblcms2-utils)";
    // transicc prints CMYK in percent and the command answers in fractions, hence the division: a
    // printed 95 is compared as 0.95. The tolerance of 0.02 is two percentage points of ink.
    EXPECT_NEAR(ours["c"].get<double>(), c / 100, 0.02);
    EXPECT_NEAR(ours["m"].get<double>(), m / 100, 0.02);
    EXPECT_NEAR(ours["y"].get<double>(), y / 100, 0.02);
    EXPECT_NEAR(ours["k"].get<double>(), k / 100, 0.02);
}

TEST_F(Commands, StrokeStyles) {
    struct Case {
        const char* p;
        std::string result;  // the name made, or the refusal
    };
    // One text covers all the refused bands below, whether they are absent, too short or outside
    // the range.
    const std::string stripes = "stripes need `bands`: [[start, width], …] inside 0–1";
    // The cases run in order on one document, and six succeed: Rail, Zero, Halves, Low, Mixed and
    // Dots. The count and the list positions checked afterwards depend on that order. Without a
    // `type`, a style is made of stripes. A band may end exactly at 1, as 0.5 + 0.5 does in
    // Halves, while 0.6 + 0.5 = 1.1 in Over is refused.
    const Case cases[] = {
        {R"({"name": "Bare"})", bad("strokeStyle.new", stripes)},
        {R"({"name": "  ", "type": "dot"})", bad("strokeStyle.new", "`name` required")},
        {R"({"name": " Rail ", "type": "dash"})", "Rail"},
        {R"({"name": "Zero", "type": "dash", "pattern": [0, 4]})", "Zero"},
        {R"({"name": "Neg", "type": "dash", "pattern": [0, -2]})",
         bad("strokeStyle.new", "every entry of `pattern` must be between 0 and 1000000000")},
        {R"({"name": "Empty", "type": "dash", "pattern": []})", bad("strokeStyle.new", "a dash `pattern` needs a positive length")},
        {R"({"name": "Halves", "bands": [[0, 0.5], [0.5, 0.5]]})", "Halves"},
        {R"({"name": "Over", "bands": [[0.6, 0.5]]})", bad("strokeStyle.new", stripes)},
        {R"({"name": "Low", "bands": [[-0.2, 0.5]]})", "Low"},
        {R"({"name": "High", "bands": [[1.5, 0.5]]})", bad("strokeStyle.new", stripes)},
        {R"({"name": "Mixed", "bands": [[0, 0.3, "x"]]})", "Mixed"},
        {R"({"name": "Short", "bands": [[0.2]]})", bad("strokeStyle.new", stripes)},
        {R"({"name": "Dots", "type": "dot"})", "Dots"},
        {R"({"name": "Up", "type": "Dash"})", bad("strokeStyle.new", "unknown type `Dash` (stripes, dash, dot)")},
    };
    for (const Case& c : cases) {
        const auto r = run("strokeStyle.new", c.p);
        EXPECT_EQ(r ? (*r)["name"].get<std::string>() : r.error().message(), c.result) << c.p;
    }
    const json::Value list = *run("strokeStyle.list", "{}");
    ASSERT_EQ(list.size(), 6u);
    // The name was trimmed from " Rail ", and a dash given without a pattern gets 12 and 4. The
    // type `dash` is stored as the kind `dashed`.
    EXPECT_EQ(list[0], params(R"({"name": "Rail", "kind": {"kind": "dashed", "pattern": [12, 4]}})"));
    EXPECT_EQ(list[3]["kind"]["bands"][0], params("[0, 0.5]"));  // Low, clamped
    EXPECT_EQ(list[4]["kind"]["bands"][0], params("[0, 0.3]"));  // Mixed

    ASSERT_TRUE(run("strokeStyle.new", R"({"name": "Rail", "type": "dot"})"));  // redefined: moves to the end
    const json::Value again = *run("strokeStyle.list", "{}");
    EXPECT_EQ(again.size(), 6u);
    EXPECT_EQ(again.back(), params(R"({"name": "Rail", "kind": {"kind": "dotted"}})"));

    // Taken after the last change, so the comparison below shows that refused deletions leave the
    // stored document as it was.
    const std::string before = serialized();
    EXPECT_EQ(error("strokeStyle.delete", R"({"name": "Nowhere"})"), bad("strokeStyle.delete", "no stroke style `Nowhere`"));
    // An absent name is looked up as an empty one, so the refusal says that no such style exists
    // rather than that a name is required.
    EXPECT_EQ(error("strokeStyle.delete", "{}"), bad("strokeStyle.delete", "no stroke style ``"));
    EXPECT_EQ(serialized(), before);
}

// Strokes name their style: deleting it draws them solid, defining it again restores the look.
TEST_F(Commands, DeletedStyleResolvesSolid) {
    ASSERT_TRUE(run("strokeStyle.new", R"({"name": "Rail", "type": "dash", "pattern": [6, 3]})"));
    // This value holds just the name and isn't touched again. stroke_kind looks the name up in the
    // document on each call, so the same value resolves to dashed, then solid, then dashed again.
    const doc::StrokeType named(doc::StrokeType::Style{"Rail"});
    EXPECT_TRUE(doc().stroke_kind(named).is<doc::StrokeType::Dashed>());
    ASSERT_TRUE(run("strokeStyle.delete", R"({"name": "Rail"})"));
    EXPECT_TRUE(doc().stroke_kind(named).is<doc::StrokeType::Solid>());
    ASSERT_TRUE(run("strokeStyle.new", R"({"name": "Rail", "type": "dash", "pattern": [6, 3]})"));
    EXPECT_TRUE(doc().stroke_kind(named).is<doc::StrokeType::Dashed>());
}

TEST_F(Commands, InkManager) {
    EXPECT_EQ(*run("ink.list", "{}"), params(R"({"allToProcess": false, "inks": []})"));
    // Two spot inks, a process colour and a tint of Gold, made directly: swatch commands come later.
    ASSERT_TRUE(s.edit([](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        using color::SwatchValue;
        // Only the two Spot swatches show up as inks, in swatch order: Gold at index 0 and Blue at
        // index 1. Teal and the tint serve as names that exist but aren't inks.
        d.swatches.push_back({"Gold", SwatchValue::Color{color::Color::rgb(0.8f, 0.6f, 0), color::ColorType::Spot}});
        d.swatches.push_back({"Blue", SwatchValue::Color{color::Color::rgb(0, 0, 0.8f), color::ColorType::Spot}});
        d.swatches.push_back({"Teal", SwatchValue::Color{color::Color::rgb(0, 0.5f, 0.5f), color::ColorType::Process}});
        d.swatches.push_back({"Gold 50%", SwatchValue::Tint{"Gold", 0.5f}});
        return {};
    }));
    // Runs the command again on each use, so each check sees the state after the latest change.
    auto inks = [&] { return (*run("ink.list", "{}"))["inks"]; };
    EXPECT_EQ(inks(), params(R"([{"name": "Gold", "process": false, "alias": null},
                                 {"name": "Blue", "process": false, "alias": null}])"));

    // Gold aliased to Blue, Blue to process: Gold prints as process through Blue.
    ASSERT_TRUE(run("ink.options", R"({"ink": "Gold", "alias": "Blue"})"));
    ASSERT_TRUE(run("ink.options", R"({"ink": "Blue", "toProcess": true})"));
    // Repeated on purpose: the list checked below must hold Blue once, not twice.
    ASSERT_TRUE(run("ink.options", R"({"ink": "Blue", "toProcess": true})"));
    EXPECT_EQ(inks()[0], params(R"({"name": "Gold", "process": true, "alias": "Blue"})"));
    EXPECT_EQ(doc().inks->toProcess, std::vector<std::string>{"Blue"});
    ASSERT_TRUE(run("ink.options", R"({"ink": "Blue", "toProcess": false})"));
    EXPECT_TRUE(doc().inks->toProcess.empty());

    // A cycle is accepted; resolution stops after its hop limit.
    ASSERT_TRUE(run("ink.options", R"({"ink": "Blue", "alias": "Gold"})"));
    // Gold and Blue now point at each other, so following the aliases flips between them. Each
    // comes back to itself, as a cycle of two does after an even number of hops.
    EXPECT_EQ(doc().inks->resolve("Gold").first, "Gold");
    EXPECT_EQ(doc().inks->resolve("Blue").first, "Blue");
    // Not a name: refused, the alias kept.
    EXPECT_EQ(error("ink.options", R"({"ink": "Blue", "alias": 7})"),
              "invalid parameters for `ink.options`: `alias` must be a text");
    EXPECT_EQ(inks()[1]["alias"], "Gold");
    // An explicit null is how an alias is removed, whereas the 7 above was refused and left it in
    // place.
    ASSERT_TRUE(run("ink.options", R"({"ink": "Blue", "alias": null})"));
    EXPECT_EQ(inks()[1]["alias"], nullptr);

    ASSERT_TRUE(run("ink.options", R"({"allToProcess": true})"));
    // No ink is listed in `toProcess` by now, so the value true comes from the document-wide
    // switch.
    for (const json::Value& ink : inks()) EXPECT_EQ(ink["process"], true);
    // Switched off again before the snapshot, so that if the first refusal below applied its valid
    // `allToProcess`, the serialized text would differ.
    ASSERT_TRUE(run("ink.options", R"({"allToProcess": false})"));

    const std::string before = serialized();
    struct Case {
        const char* p;
        std::string error;
    };
    const Case refusals[] = {
        {R"({"allToProcess": true, "ink": "Teal"})", "`Teal` isn't a spot ink"},
        {R"({"ink": "Gold 50%"})", "`Gold 50%` isn't a spot ink"},
        {R"({"ink": "Nowhere"})", "`Nowhere` isn't a spot ink"},
        {R"({"ink": "Gold", "alias": "Gold"})", "can't alias to `Gold`"},
        {R"({"ink": "Gold", "alias": "Teal"})", "can't alias to `Teal`"},
    };
    // An alias has to lead to another spot ink: Gold itself and the process colour Teal are both
    // refused.
    for (const Case& c : refusals) EXPECT_EQ(error("ink.options", c.p), bad("ink.options", c.error)) << c.p;
    EXPECT_EQ(serialized(), before);
}

TEST_F(Commands, DocumentCommandsNeedADocument) {
    // A second session without a document, since the fixture's own has one open.
    Session empty;
    // One set of parameters does for all five commands, because the refusal concerns the absent
    // document and not what was passed.
    for (const char* id : {"strokeStyle.list", "strokeStyle.new", "strokeStyle.delete", "ink.list", "ink.options"}) {
        const auto r = empty.execute(id, params(R"({"name": "X", "type": "dot"})"));
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error().message(), "command `" + std::string(id) + "` is not available right now: no document open");
    }
    // Colour settings belong to the process, so they can be read with nothing open.
    EXPECT_TRUE(empty.execute("color.settings", params("{}")));
}

}  // namespace colorsettings_test
