/*
 * Checks the state an importer starts with, how its small helpers treat edge values, and how
 * finish turns that state into a document. The same importer fields that the element readers fill
 * are set by hand here, so finish and the style lookup can be tried without reading a full
 * document. Spreads must be in place before finish is called, because it returns an error without
 * them.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "doc/endnotes.h"
#include "doc/vars.h"
#include "idml/import.h"
#include "idml/tests/import_helpers.h"
#include "json/record.h"
#include "json/write.h"

namespace import_state_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;
using import_helpers::importer;

TEST(ImportState, NewStartsFromTheDefaults) {
    const Importer im = importer();
    const doc::DocSettings& s = im.settings;
    // The whole set is compared with the document defaults first; the figures after it pin those
    // defaults down, so a change to them shows here as well.
    EXPECT_EQ(s, doc::DocSettings::default_());
    EXPECT_EQ(s.pageWidth, 612.0);
    EXPECT_EQ(s.pageHeight, 792.0);
    EXPECT_EQ(s.horizontalUnits, geom::Unit::picas);
    EXPECT_EQ(s.verticalUnits, geom::Unit::picas);
    EXPECT_EQ(s.baselineGrid.start, 36.0);
    EXPECT_EQ(s.baselineGrid.increment, 12.0);
    EXPECT_EQ(s.baselineGrid.viewThreshold, 0.75);
    EXPECT_EQ(s.grid.horizontal, 72.0);
    EXPECT_EQ(s.grid.vertical, 72.0);
    EXPECT_EQ(s.grid.subdivisions, 8u);
    EXPECT_EQ(s.pasteboard, (std::array<double, 2>{72.0, 72.0}));
    EXPECT_EQ(s.globalLight, 120.0);
    EXPECT_EQ(s.advancedType.superscriptSize, 58.3);
    EXPECT_EQ(s.advancedType.superscriptPosition, 33.3);
    EXPECT_EQ(s.blendSpace, doc::BlendSpace::Cmyk);
    EXPECT_TRUE(s.overprintBlack);

    std::vector<std::string> names;
    for (const auto& sw : im.swatches) {
        names.push_back(sw.name);
        EXPECT_TRUE(sw.locked) << sw.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"[None]", "[Registration]", "[Paper]", "[Black]"}));
    // Maps the Self values used by references to the bracketed names under which the swatches are
    // stored.
    EXPECT_EQ(im.swatch_names,
              (std::unordered_map<std::string, std::string>{{"Swatch/None", "[None]"},
                                                            {"Color/Paper", "[Paper]"},
                                                            {"Color/Black", "[Black]"},
                                                            {"Color/Registration", "[Registration]"}}));
    EXPECT_FALSE(im.styles.paragraph.empty());
    // The built-in paragraph styles start without a base style.
    for (const auto& p : im.styles.paragraph) EXPECT_FALSE(p.basedOn) << p.name;
    EXPECT_EQ(im.footnoteOptions, doc::FootnoteOptions::default_());
    EXPECT_EQ(im.xrefFormats.size(), 11u);
    // The counter holds the last id handed out, not the next one: it is 0 here, and the first
    // take_id returns 1.
    EXPECT_EQ(im.next_id, 0u);
}

TEST(ImportState, IdentifiersShareOneCounterFromOne) {
    Importer im = importer();
    EXPECT_EQ(im.take_id(), 1u);
    EXPECT_EQ(im.take_id(), 2u);
    EXPECT_EQ(im.next_id, 2u);
}

TEST(ImportState, WholeCount) {
    // The result lies between 1 and 4294967295, the largest 32-bit value. Fractions are cut, so
    // 2.9 gives 2, and NaN counts as too small. The limits have to apply before the conversion,
    // because converting a double outside the integer's range is undefined in C++.
    const struct {
        double in;
        std::uint32_t want;
    } cases[] = {
        {0, 1},
        {-5, 1},
        {std::nan(""), 1},
        {2.9, 2},
        {3, 3},
        {1e12, 4294967295u},
        {std::numeric_limits<double>::infinity(), 4294967295u},
    };
    for (const auto& c : cases) EXPECT_EQ(whole_count(c.in), c.want) << c.in;
}

// An importer holding one spread, as the spread import leaves it.
Importer with_spread() {
    Importer im = importer();
    doc::Spread s;
    s.id = doc::SpreadId(im.take_id());
    im.spreads.push_back(std::move(s));
    // Moves the counter past the spread's own id, so that the nextId of 2 expected below differs
    // from the spread's id of 1.
    im.take_id();
    return im;
}

TEST(ImportState, FinishTitles) {
    // The ending ".indd" is removed as often as it occurs at the end, in lower case only.
    // "Book.indd.indd" gives "Book", and ".indd" leaves nothing and so becomes "Untitled", as an
    // empty or missing name does.
    const struct {
        Attrs root;
        std::string want;
    } cases[] = {
        {{{"Name", "Book.indd"}}, "Book"},
        {{{"Name", "Book.indd.indd"}}, "Book"},
        {{{"Name", ".indd"}}, "Untitled"},
        {{{"Name", ""}}, "Untitled"},
        {{}, "Untitled"},
        {{{"Name", "Book.INDD"}}, "Book.INDD"},
        {{{"Name", "A.indd B"}}, "A.indd B"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh importer, since finish is called on a temporary and may use it
        // up.
        auto d = with_spread().finish(c.root);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->title, c.want);
    }
}

TEST(ImportState, FinishWithoutSpreadsFails) {
    // The name is a usable one, so the missing spread is the sole cause of the error.
    auto d = importer().finish({{"Name", "Book.indd"}});
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), "invalid IDML document: document has no spreads");
}

TEST(ImportState, FinishFillsTheDocument) {
    Importer im = with_spread();
    im.lists.push_back({});
    im.lists.back().name = "Steps";
    // The importer is given up to finish here and is not read again afterwards.
    auto d = std::move(im).finish({{"Name", "Book.indd"}});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->spreads.size(), 1u);
    EXPECT_EQ(d->spreads[0]->id, doc::SpreadId(1));
    EXPECT_EQ(d->nextId, 2u);
    // Lists are collected on the importer itself and end up inside the document's settings.
    EXPECT_EQ(d->settings->lists.size(), 1u);
    EXPECT_EQ(d->textVariables, doc::vars::defaults());
    EXPECT_EQ(d->textVariables.size(), 7u);
    EXPECT_EQ(d->endnoteOptions, doc::EndnoteOptions::default_());
    // The input carries no creation time, so the test can ask no more than that one was set.
    EXPECT_GT(d->created, 0);
    EXPECT_EQ(d->modified, 0);
    EXPECT_TRUE(d->hyperlinks.empty());
    EXPECT_FALSE(d->endnoteStory);
    EXPECT_FALSE(d->toc);
    EXPECT_FALSE(d->index);

    // The same through the document's JSON form.
    const std::string json = json::to_compact(json::to_value(*d));
    // Looks for pieces of the compact text, so the order of the keys does not matter. The opening
    // brace after textVariables shows that the list is not empty.
    for (std::string_view key : {R"("title":"Book")", R"("modified":0)", R"("nextId":2)", R"("textVariables":[{)"})
        EXPECT_NE(json.find(key), std::string::npos) << key;
}

// A chain of object styles "ObjectStyle/S0" based on "S1" ... each defining nothing but the
// attribute on the last one.
TEST(ImportState, AttrOrStyleFollowsAtMostSixteenStyles) {
    // Builds depth + 1 styles, S0 to S{depth}, and puts the colour on the last. With 15 that is
    // the sixteenth style and still found; with 16 it is the seventeenth and out of reach. The
    // limit also ends the search when styles are based on each other in a ring.
    const auto chain = [](int depth) {
        Importer im = importer();
        for (int i = 0; i <= depth; ++i) {
            El style("ObjectStyle");
            style.set("Self", "ObjectStyle/S" + std::to_string(i));
            // The base is named without the "ObjectStyle/" that the map keys carry, so the lookup
            // has to add it.
            if (i < depth) style.set("BasedOn", "S" + std::to_string(i + 1));
            else style.set("FillColor", "Color/Found");
            im.object_style_elements["ObjectStyle/S" + std::to_string(i)] = style;
        }
        return im;
    };
    const Attrs item{{"AppliedObjectStyle", "ObjectStyle/S0"}};
    EXPECT_EQ(chain(15).attr_or_style(item, "FillColor"), "Color/Found");
    EXPECT_EQ(chain(16).attr_or_style(item, "FillColor"), std::nullopt);
    // An attribute on the item itself wins over the one in its style.
    EXPECT_EQ(chain(0).attr_or_style({{"FillColor", "own"}, {"AppliedObjectStyle", "ObjectStyle/S0"}}, "FillColor"),
              "own");
    EXPECT_EQ(chain(0).attr_or_style({}, "FillColor"), std::nullopt);
    EXPECT_EQ(chain(0).attr_or_style({{"AppliedObjectStyle", "ObjectStyle/Missing"}}, "FillColor"), std::nullopt);
}

TEST(ImportState, AttrOrStyleEscapesBasedOnNames) {
    Importer im = importer();
    // The base name stands in a child element here, not in an attribute, and in plain form. To
    // match the key below, ":" must become "%3a" and "%" must become "%25", with lower-case
    // hexadecimal digits.
    im.object_style_elements["ObjectStyle/A"] =
        element(R"(<ObjectStyle><Properties><BasedOn>Group:B%</BasedOn></Properties></ObjectStyle>)");
    im.object_style_elements["ObjectStyle/Group%3aB%25"] = element(R"(<ObjectStyle StrokeWeight="3"/>)");
    EXPECT_EQ(im.attr_or_style({{"AppliedObjectStyle", "ObjectStyle/A"}}, "StrokeWeight"), "3");
}

}  // namespace import_state_test
