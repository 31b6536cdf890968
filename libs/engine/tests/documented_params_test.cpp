// Every parameter a command documents is checked before the command runs: a value of the wrong
// type is refused naming the parameter, a number past its range is refused, and no command
// answers ok for work it did not do. Text styles' names and parents follow one rule.

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/table_styles.h"
#include "doc/table.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/spec.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "fixture.h"
#include "page_fixture.h"

namespace documented_params_test {

using namespace brivane;

struct DocumentedParams : engine::testing::PageSession {
    doc::ItemId box, frame;
    doc::StoryId story;

    void SetUp() override {
        doc::Document d = engine::testing::document(2);
        box = engine::testing::add_box(d);
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 300, 336, 600}, d.layers.front().id, "some text", {});
        ASSERT_TRUE(made);
        frame = made->first;
        story = made->second;
        open(std::move(d));
        st->selection.items = {box};
    }
    void select_text() {
        st->selection.items.clear();
        st->selection.text = doc::TextSel{story, 0, 4, frame, std::nullopt};
    }
    const doc::TextFrameOptions& options() const { return d().item(frame)->content.text()->options; }
    std::string invalid(std::string_view id, std::string_view message) {
        return fmt::format("invalid parameters for `{}`: {}", id, message);
    }
};

// Rows whose run leaves the document for the file system, a printer, another program or the
// session itself.
bool leaves_the_document(std::string_view id) {
    for (std::string_view prefix : {"file.", "app.", "book.", "script.", "links.", "library.", "snippet.", "place.",
                                    "data.", "quendrel.", "media.", "spelling.", "font.", "prefs.", "swatch.load",
                                    "color.loadProfile", "table.placeGraphic", "edit.undo", "edit.redo"})
        if (id.starts_with(prefix)) return true;
    return id.find("export") != std::string_view::npos || id.find("print") != std::string_view::npos;
}

// The keys of a row's documentation: every entry of its leading brace group (split at ", " and at
// the alternatives " | " and " + ", outside brackets and quoted texts) names one by its first
// word; null, an alternative value, names none.
std::vector<std::string> keys_of(std::string_view doc) {
    std::vector<std::string> keys;
    if (!doc.starts_with("{")) return keys;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 1;
    const auto take = [&](std::size_t end) {
        std::string_view entry = doc.substr(start, end - start);
        while (entry.starts_with(" ")) entry.remove_prefix(1);
        std::size_t k = 0;
        while (k < entry.size() && (std::isalnum(static_cast<unsigned char>(entry[k])) != 0 || entry[k] == '_')) ++k;
        const std::string key(entry.substr(0, k));
        if (k > 0 && std::isdigit(static_cast<unsigned char>(entry[0])) == 0 && key != "null" &&
            std::ranges::find(keys, key) == keys.end())
            keys.push_back(key);
    };
    for (std::size_t i = 1; i < doc.size(); ++i) {
        const char c = doc[i];
        if (c == '"') quoted = !quoted;
        if (quoted || c == '"') continue;
        if (c == '{' || c == '[' || c == '(') {
            ++depth;
        } else if (c == '}' || c == ']' || c == ')') {
            if (depth-- == 0) {
                take(i);
                break;
            }
        } else if (depth == 0 && c == ',') {
            take(i);
            start = i + 1;
        } else if (depth == 0 && (doc.compare(i, 3, " | ") == 0 || doc.compare(i, 3, " + ") == 0)) {
            take(i);
            start = i + 3;
            i += 2;
        }
    }
    return keys;
}

// A documented key the sweeps below treat apart, and why.
struct Listed {
    std::string_view command, key, why;
};

bool listed(std::span<const Listed> table, std::string_view command, std::string_view key) {
    return std::ranges::any_of(table, [&](const Listed& l) { return l.command == command && l.key == key; });
}

// The documented keys whose type the documentation does not give, and why each is left to its
// command.
constexpr Listed UNTYPED[] = {
    {"style.paragraph.create", "basedOn", "a style name or null; other kinds refused in the styles' own words"},
    {"style.paragraph.edit", "basedOn", "a style name or null; other kinds refused in the styles' own words"},
    {"style.character.create", "basedOn", "a style name or null; other kinds refused in the styles' own words"},
    {"style.character.edit", "basedOn", "a style name or null; other kinds refused in the styles' own words"},
    {"file.place", "pdfPage", "a PDF's page, refused beyond its pages in the command's own words"},
    {"file.place", "x", "a new frame's corner, taken only with `y`, as a number"},
    {"file.place", "y", "a new frame's corner, taken only with `x`, as a number"},
    {"file.place", "width", "a new media frame's size, its default for anything but a number"},
    {"file.place", "height", "a new media frame's size, its default for anything but a number"},
};

bool untyped(std::string_view command, std::string_view key) { return listed(UNTYPED, command, key); }

// The documented keys that take two of a record, a text and a yes or no, as their documentation
// says.
constexpr Listed TWO_KINDS[] = {
    {"file.exportPdf", "marks", "true for every mark, or a record of the marks"},
    {"file.print", "marks", "true for every mark, or a record of the marks"},
    {"book.exportPdf", "marks", "true for every mark, or a record of the marks"},
    {"swatch.create", "color", "a \"#rrggbb\" text, or a record (or list) of the colour's components"},
    {"object.color", "color", "a \"#rrggbb\" text, or a record (or list) of the colour's components"},
    {"table.options", "altRows", "true for the default alternating fills, or a record of them"},
    {"table.options", "altCols", "true for the default alternating fills, or a record of them"},
};

std::size_t kinds_taken(std::string_view command, std::string_view key) {
    return listed(TWO_KINDS, command, key) ? 2 : 1;
}

// The values the issue met taken without a word, each refused now with the parameter named and
// nothing changed; the value just inside taken and stored.
TEST_F(DocumentedParams, WrongTypesAndFarValuesRefused) {
    const std::string frame_id = std::to_string(frame.value);
    const auto frame_options = [&](std::string_view member) {
        return fmt::format(R"({{"ids": [{}], {}}})", frame_id, member);
    };
    struct Case {
        const char* command;
        std::string params;
        const char* refusal;
        bool text = false;  // run on a text selection
    };
    const Case cases[] = {
        {"transform.scale", "{}", "`sx` is required"},
        {"transform.scale", R"({"sx": "2", "sy": "2"})", "`sx` must be a number"},
        {"transform.scale", R"({"sx": 2, "sy": "2"})", "`sy` must be a number"},
        {"object.textFrameOptions", frame_options(R"("columns": "two")"), "`columns` must be a number"},
        {"object.textFrameOptions", frame_options(R"("columns": 2.5)"), "`columns` must be a whole number from 1 to 40"},
        {"object.textFrameOptions", frame_options(R"("columns": 1000)"), "`columns` must be a whole number from 1 to 40"},
        {"object.textFrameOptions", frame_options(R"("columns": 0)"), "`columns` must be a whole number from 1 to 40"},
        {"object.textFrameOptions", frame_options(R"("inset": "wide")"),
         "`inset` must be a number, or four numbers (top, left, bottom, right)"},
        {"object.textFrameOptions", frame_options(R"("inset": [1, 2, 3])"),
         "`inset` must be a number, or four numbers (top, left, bottom, right)"},
        {"object.textFrameOptions", frame_options(R"("inset": -20)"), "`inset` must be between 0 and 1000000000"},
        {"object.textFrameOptions", frame_options(R"("inset": [0, 0, -1, 0])"), "`inset` must be between 0 and 1000000000"},
        {"object.textFrameOptions", frame_options(R"("gutter": -4)"), "`gutter` must be between 0 and 1000000000"},
        {"object.textFrameOptions", frame_options(R"("verticalJustification": "middle")"),
         "`verticalJustification` must be one of top, center, bottom, justify"},
        {"layout.marginsAndColumns", R"({"columns": 217})", "`columns` must be a whole number from 1 to 216"},
        {"type.char", R"({"attrs": {"size": -5}})", "`attrs.size` must be between 0.1 and 1296", true},
        {"type.char", R"({"attrs": {"size": "12"}})", "`attrs.size` must be a number", true},
        {"type.char", R"({"attrs": {"hScale": 1e9}})", "`attrs.hScale` must be between 0.01 and 10", true},
        {"type.char", R"({"attrs": {"tracking": 1e12}})", "`attrs.tracking` must be between -1000 and 10000", true},
        {"type.char", R"({"attrs": {"fillTint": 5e15}})", "`attrs.fillTint` must be between 0 and 1", true},
        {"type.char", R"({"attrs": {"leading": {"kind": "points", "value": -3}}})",
         "`attrs.leading.value` must be between 0 and 5000", true},
        {"transform.move", R"({"dx": 5, "dy": 0, "ids": 7})", "`ids` must be a list of object ids"},
        {"transform.move", R"({"dx": 5, "dy": 0, "ids": "1"})", "`ids` must be a list of object ids"},
        {"style.character.create", R"({"name": "Big", "chars": {"size": 2000}})",
         "`chars.size` must be between 0.1 and 1296"},
        // Counts are whole numbers: a fraction, a sign or a text is no count at all.
        {"edit.stepAndRepeat", R"({"count": 2.5})", "`count` must be a whole number, 0 or more"},
        {"edit.stepAndRepeat", R"({"rows": 2, "columns": 1.5})", "`columns` must be a whole number, 0 or more"},
        {"edit.stepAndRepeat", R"({"rows": 50, "columns": 50})", "`rows` × `columns` must be at most 1000"},
        {"frame.grid", R"({"rect": [0, 0, 100, 100], "cols": 2.5})", "`cols` must be a whole number, 0 or more"},
        {"frame.grid", R"({"rect": [0, 0, 100, 100], "rows": -1})", "`rows` must be a whole number, 0 or more"},
        {"frame.grid", R"({"rect": [0, 0, 100, 100], "cols": "two"})", "`cols` must be a whole number, 0 or more"},
        {"layout.documentSetup", R"({"startPage": 2.5})", "`startPage` must be a whole number from 1 to 4294967295"},
        {"frame.grid", R"({"rect": [0, 0, 100, 100], "shape": "polygon", "sides": 4.5})",
         "`sides` must be a whole number, 0 or more"},
        {"frame.create", R"({"rect": [0, 0, 100, 100], "shape": "polygon", "sides": 4.5})",
         "`sides` must be a whole number, 0 or more"},
        {"object.stroke", R"({"miterLimit": "sharp"})", "`miterLimit` must be a number"},
        {"tool.polygonSettings", R"({"sides": 3.5})", "`sides` must be a whole number from 3 to 100"},
        {"tool.polygonSettings", R"({"sides": 101})", "`sides` must be a whole number from 3 to 100"},
        {"file.new", R"({"pages": 2.5})", "`pages` must be a whole number, 0 or more"},
    };
    for (const Case& c : cases) {
        if (c.text) select_text();
        else {
            st->selection.text.reset();
            st->selection.items = {box};
        }
        EXPECT_EQ(refused(c.command, c.params), invalid(c.command, c.refusal)) << c.command << " " << c.params;
    }

    // Just inside: taken and stored.
    st->selection.items = {box};
    st->selection.text.reset();
    EXPECT_EQ(run("object.textFrameOptions", frame_options(R"("columns": 40, "inset": [0, 1, 2, 3])")),
              R"({"changed":1})");
    EXPECT_EQ(options().columns, 40u);
    EXPECT_EQ(options().inset[3], 3.0);
    const double before = d().item(box)->path.bounds()->width();
    EXPECT_EQ(run("transform.scale", R"({"sx": 2})"), "null");
    EXPECT_DOUBLE_EQ(d().item(box)->path.bounds()->width(), 2 * before);
    select_text();
    EXPECT_FALSE(run("type.char", R"({"attrs": {"size": 1296, "tracking": -1000, "fillTint": 0}})").starts_with("invalid"));
    EXPECT_NE(file_text().find("1296"), std::string::npos);
    // Null stays "no change" (or "clear") where a value is optional.
    EXPECT_FALSE(run("type.char", R"({"attrs": {"size": null}})").starts_with("invalid"));
}

// Values a command cannot take are refused by the parameter's name, the saved file as it was: a
// page of no size, an indent or a space longer than a page, a wrong kind inside a record of
// attributes, a form of margins the command does not read, a scale of nothing, a colour's
// component of another kind.
TEST_F(DocumentedParams, FarAndEmptyValuesRefusedByTheirNames) {
    struct Case {
        const char* command;
        const char* params;
        const char* refusal;
        bool text = false;  // run on a text selection
    };
    const Case cases[] = {
        {"layout.documentSetup", R"({"width": -0.0})", "`width` must be between 1 and 15552"},
        {"layout.documentSetup", R"({"width": 0})", "`width` must be between 1 and 15552"},
        {"layout.documentSetup", R"({"height": -0.0})", "`height` must be between 1 and 15552"},
        {"layout.documentSetup", R"({"height": 20000})", "`height` must be between 1 and 15552"},
        // Every command that gives a page its size holds it to the one bound.
        {"layout.pageSize", R"({"pages": [1], "width": 15553})", "`width` must be between 1 and 15552"},
        {"layout.pageSize", R"({"pages": [1], "height": 1e6})", "`height` must be between 1 and 15552"},
        {"layout.createAlternate", R"({"name": "Tall", "width": 600, "height": 20000})",
         "`height` must be between 1 and 15552"},
        {"file.new", R"({"width": 20000})", "`width` must be between 1 and 15552"},
        {"file.new", R"({"height": 0})", "`height` must be between 1 and 15552"},
        {"style.paragraph.create", R"({"name": "Far", "para": {"leftIndent": "far"}})",
         "`para.leftIndent` must be a number"},
        {"style.character.create", R"({"name": "Up", "chars": {"baselineShift": true}})",
         "`chars.baselineShift` must be a number"},
        {"type.para", R"({"attrs": {"leftIndent": 1e308}})", "`attrs.leftIndent` must be between -15552 and 15552", true},
        {"type.para", R"({"attrs": {"leftIndent": -1e308}})", "`attrs.leftIndent` must be between -15552 and 15552", true},
        {"type.para", R"({"attrs": {"left_indent": 1e12}})", "`attrs.left_indent` must be between -15552 and 15552", true},
        {"type.para", R"({"attrs": {"spaceBefore": 1e308}})", "`attrs.spaceBefore` must be between -15552 and 15552", true},
        {"type.para", R"({"attrs": {"borderWeights": [1, 1, 1e9, 1]}})",
         "every entry of `attrs.borderWeights` must be between 0 and 15552", true},
        {"type.para", R"({"attrs": {"leftIndent": "NaN"}})", "`attrs.leftIndent` must be a number", true},
        {"type.para", R"({"attrs": {"hyphenate": "yes"}})", "`attrs.hyphenate` must be true or false", true},
        {"type.para", R"({"attrs": {"dropCapLines": 2.5}})", "`attrs.dropCapLines` must be a whole number, 0 or more", true},
        {"type.para", R"({"attrs": {"align": 3}})", "`attrs.align` must be a text", true},
        {"type.char", R"({"attrs": {"baselineShift": "up"}})", "`attrs.baselineShift` must be a number", true},
        {"style.paragraph.create", R"({"name": "Wide", "para": {"spaceAfter": 1e12}})",
         "`para.spaceAfter` must be between -15552 and 15552"},
        {"find.change", R"({"find": "some", "change": "any", "attrs": {"underline": 1}})",
         "`attrs.underline` must be true or false"},
        {"layout.marginsAndColumns", R"({"margins": [1, 2, 3, 4]})",
         "`margins` must be a number or a record of top, bottom, inside and outside"},
        {"layout.marginsAndColumns", R"({"margins": {"top": 1, "bottom": 2}})", "`margins`: missing field `inside`"},
        {"transform.scale", R"({"sx": -0.0})", "`sx` is too small: at least 0.0001 either way"},
        {"swatch.create", R"({"color": {"c": "10", "m": 0, "y": 0, "k": 0}})", "`color.c` must be a number"},
        {"swatch.create", R"({"color": {"c": 10, "m": 0, "y": 0}})",
         "`color` must be \"#rrggbb\", [r, g, b] (0–255) or c, m, y and k (0–100)"},
        {"swatch.create", R"({"color": [300, 0, 0]})", "`color[0]` must be between 0 and 255"},
        {"object.color", R"({"color": {"c": 10, "m": -5, "y": 0, "k": 0}})", "`color.m` must be between 0 and 100"},
        {"object.gradient", R"({"stops": [{"color": "#ff0000"}, {"color": [0, "x", 0]}]})",
         "`stops[1].color[1]` must be a number"},
    };
    for (const Case& c : cases) {
        if (c.text) select_text();
        else {
            st->selection.text.reset();
            st->selection.items = {box};
        }
        // Every refusal names its command, the style commands' attributes' too.
        EXPECT_EQ(refused(c.command, c.params), invalid(c.command, c.refusal)) << c.command << " " << c.params;
    }

    // Just inside: taken and stored.
    EXPECT_EQ(json::Value::parse(run("layout.documentSetup", R"({"width": 15552, "height": 73})"))["width"], 15552.0);
    // A page side below the shortest is raised to it, and the answer says so (margins that leave
    // room on so narrow a page).
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"pages": [0], "margins": 0})"), "null");
    EXPECT_EQ(run("layout.pageSize", R"({"pages": [1], "width": 0.5, "height": 15552})"),
              R"x({"pages":1,"warningReasons":[{"args":["width","0.5","1","1","15552"],"key":"`{}` {} taken as {} (from {} to {})"}],"warnings":["`width` 0.5 taken as 1 (from 1 to 15552)"]})x");
    EXPECT_EQ(run("layout.pageSize", R"({"pages": [1], "width": 600})"), R"({"pages":1})");
    select_text();
    EXPECT_EQ(run("type.para", R"({"attrs": {"leftIndent": -15552, "space_before": 15552}})"), "null");
    EXPECT_NE(file_text().find("-15552"), std::string::npos);
    st->selection.text.reset();
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"margins": {"top": 1, "bottom": 2, "inside": 3, "outside": 4}})"),
              "null");
}

// The one reading of the documentation, over the whole table: it types every key a row
// documents (but the few listed, each with its reason), and every key it types refuses the values
// of other kinds (a record, a text, a yes or no), naming the key, whatever command it belongs to.
TEST_F(DocumentedParams, EveryKeyOfTheTableIsTypedAndRefusesAWrongType) {
    std::size_t typed = 0;
    for (const engine::cmd::CommandSpec& row : engine::cmd::command_specs()) {
        const std::string_view doc = row.params;
        const std::vector<std::string> keys = keys_of(doc);
        for (const std::string& key : keys) {
            const bool checked = engine::cmd::documents_checked(doc, key);
            EXPECT_NE(checked, untyped(row.id, key)) << row.id << " " << key << ": " << doc;
            if (!checked) continue;
            ++typed;
            // A record, a text and a yes or no: each kind takes at most one of them.
            std::size_t refusals = 0;
            for (const json::Value& value : {json::Value{{"wrong", true}}, json::Value("wrong"), json::Value(true)}) {
                json::Value params = {{"sx", 1}};  // what `transform.scale` cannot do without
                params[key] = value;
                // The keys of the table of numbers follow that table; the others their documentation.
                auto refused = engine::cmd::check_numbers(row.id, params);
                if (!refused) refused = engine::cmd::check_documented(row.id, doc, params);
                if (!refused) continue;
                ++refusals;
                EXPECT_EQ(refused->kind(), engine::EngineError::Kind::BadParams) << row.id << " " << key;
                EXPECT_NE(refused->message().find(fmt::format("`{}`", key)), std::string::npos)
                    << row.id << ": " << refused->message();
            }
            EXPECT_GE(refusals, 3 - kinds_taken(row.id, key)) << row.id << " " << key;
        }
    }
    EXPECT_GT(typed, 1000u);
}

// A key a command does not name is refused by its name, in the words every refusal uses, with
// the named key it is nearest to: every key of every row's documentation (the members of its
// records and of the records its lists hold too) misspelt and sent alone to the check every
// command passes before it runs; the faults met, through the road every caller takes, with
// nothing changed: the document, the selection and the history stay as they were. A row that
// takes nothing says so.
TEST_F(DocumentedParams, EveryCommandRefusesAKeyItDoesNotName) {
    const engine::DocPtr original = st->doc;
    const doc::Selection selection = st->selection;
    const std::size_t undo = st->history.undo.size();
    const auto refusal = [&](std::string_view id, const json::Value& params) -> std::string {
        auto r = s.execute(id, params);
        EXPECT_FALSE(r) << id << " took " << params.dump();
        EXPECT_EQ(s.active_state(), st) << id;
        EXPECT_EQ(st->doc, original) << id << " " << params.dump();
        EXPECT_EQ(st->selection, selection) << id;
        EXPECT_EQ(st->history.undo.size(), undo) << id;
        return r ? std::string("(ok)") : r.error().message();
    };

    // The faults met, in the words they are now refused in.
    struct Case {
        const char* command;
        const char* params;
        const char* refusal;
    };
    const Case met[] = {
        {"file.new", R"({"bleeed": 9})", "`bleeed` is not a parameter of `file.new` (did you mean `bleed`?)"},
        {"file.new", R"({"margins": {"topp": 9, "bottom": 9, "inside": 9, "outside": 9}})",
         "`margins.topp` is not a parameter of `file.new` (did you mean `margins.top`?)"},
        {"frame.create", R"({"rect": [0, 0, 100, 100], "textt": "Hello"})",
         "`textt` is not a parameter of `frame.create` (did you mean `text`?)"},
        {"links.list", R"({"x": 1})", "`x` is not a parameter of `links.list`, which takes none"},
        {"object.stroke", R"({"swatch": "[Black]", "colour": "red"})", "`colour` is not a parameter of `object.stroke`"},
    };
    for (const Case& c : met)
        EXPECT_EQ(refusal(c.command, json::Value::parse(c.params)), invalid(c.command, c.refusal)) << c.params;

    // The rows whose documentation takes any key, and why.
    const Listed any_key[] = {
        {"document.preferences", "", "every preference, which its reader names and refuses the others by name"},
        {"endnote.options", "", "every option, which its reader names and refuses the others by name"},
        {"prefs.set", "", "every preference, which its reader names and refuses the others by name"},
        {"type.char", "", "the attributes themselves, which the attributes' reader refuses by name"},
        {"type.para", "", "the attributes themselves, which the attributes' reader refuses by name"},
    };
    std::size_t tried = 0;
    for (const engine::cmd::CommandSpec& row : engine::cmd::command_specs()) {
        const std::vector<std::string> keys = engine::cmd::documented_keys(row.id, row.params);
        EXPECT_EQ(!engine::cmd::documents_every_key(row.id, row.params), listed(any_key, row.id, ""))
            << row.id << ": " << row.params;
        if (listed(any_key, row.id, "")) continue;
        if (keys.empty()) {
            EXPECT_TRUE(row.params.starts_with("{}")) << row.id << " names no key it takes: " << row.params;
            const auto refused = engine::cmd::check_keys(row.id, row.params, {{"stray", 1}});
            ASSERT_TRUE(refused) << row.id;
            EXPECT_EQ(refused->message(),
                      invalid(row.id, fmt::format("`stray` is not a parameter of `{}`, which takes none", row.id)));
            continue;
        }
        for (const std::string& key : keys) {
            // "margins.top": {"margins": {"topp": 1}}; "entries[].style": {"entries": [{"stylee": 1}]}.
            std::vector<std::string> steps;
            for (std::size_t from = 0;;) {
                const std::size_t dot = key.find('.', from);
                steps.push_back(key.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
                if (dot == std::string::npos) break;
                from = dot + 1;
            }
            const std::string typo = steps.back() + steps.back().back();
            const std::string sibling = key.substr(0, key.size() - steps.back().size()) + typo;
            if (std::ranges::find(keys, sibling) != keys.end()) continue;
            json::Value value = {{typo, 1}};
            std::string shown = typo;
            for (std::size_t i = steps.size() - 1; i-- > 0;) {
                const bool list = steps[i].ends_with("[]");
                const std::string name = list ? steps[i].substr(0, steps[i].size() - 2) : steps[i];
                value = json::Value{{name, list ? json::Value::array({std::move(value)}) : std::move(value)}};
                shown = name + (list ? "[0]." : ".") + shown;
            }
            ++tried;
            const auto refused = engine::cmd::check_keys(row.id, row.params, value);
            ASSERT_TRUE(refused) << row.id << " took " << value.dump();
            EXPECT_EQ(refused->kind(), engine::EngineError::Kind::BadParams);
            const std::string said = refused->message();
            // The nearest named key: this one, or a sibling as near to the typo.
            const std::string opening = invalid(row.id, fmt::format("`{}` is not a parameter of `{}` (did you mean `", shown, row.id));
            ASSERT_TRUE(said.starts_with(opening)) << said;
            const std::string meant = said.substr(opening.size(), said.size() - opening.size() - 3);
            std::string meant_key = meant;
            for (std::size_t at; (at = meant_key.find("[0]")) != std::string::npos;) meant_key.replace(at, 3, "[]");
            EXPECT_NE(std::ranges::find(keys, meant_key), keys.end()) << said;
            EXPECT_TRUE(said.ends_with("`?)")) << said;
        }
    }
    EXPECT_GT(tried, 1000u);
}

// The sweep over `engine.commands`: every key a row's documentation names, sent a far number
// and values of the other kinds, through the road every caller takes. A value the documentation
// does not allow is refused before the command runs, naming the key, with the document, the
// selection and the history as they were: never ok with nothing done. Each kind takes at most one
// of a record, a text and a yes or no, and no kind takes a number a billion points away.
TEST_F(DocumentedParams, EveryDocumentedParameterRefusesWrongTypesAndFarNumbers) {
    // The keys whose documentation takes any number, and why.
    struct Taken {
        std::string_view command, key, why;
    };
    const Taken far_numbers_taken[] = {
        {"data.preview", "record", "clamped to the data source's records, as documented, and the answer says so"},
        {"transform.scale", "sx", "a factor, not a length: a result past the bound of all coordinates is refused"},
        {"transform.scale", "sy", "a factor, not a length: a result past the bound of all coordinates is refused"},
    };
    const doc::Selection on_objects = st->selection;
    select_text();
    const doc::Selection on_text = st->selection;
    const engine::DocPtr original = st->doc;
    std::size_t run_through = 0;
    for (const engine::cmd::CommandSpec& row : engine::cmd::command_specs()) {
        const std::string_view doc = row.params;
        for (const std::string& key : keys_of(doc)) {
            if (untyped(row.id, key)) continue;
            std::size_t taken = 0;
            for (const json::Value& value : {json::Value(1e12), json::Value(-1e12), json::Value{{"wrong", true}},
                                             json::Value("wrong"), json::Value(true)}) {
                // What `transform.scale` cannot do without; no other command takes it.
                json::Value params = row.id == "transform.scale" ? json::Value{{"sx", 1}} : json::Value::object();
                params[key] = value;
                const auto said = engine::cmd::check_params(row.id, doc, params);
                if (!said) {
                    const bool documented = std::ranges::any_of(far_numbers_taken, [&](const Taken& t) {
                        return t.command == row.id && t.key == key;
                    });
                    EXPECT_TRUE(!value.is_number() || documented) << row.id << " takes " << key << " = " << value.dump();
                    taken += !value.is_number();
                    continue;
                }
                // The key, or a member of it that the record does not take.
                const std::string& message = said->message();
                EXPECT_TRUE(message.find(fmt::format("`{}`", key)) != std::string::npos ||
                            message.find(fmt::format("`{}.", key)) != std::string::npos)
                    << row.id << ": " << message;
                if (leaves_the_document(row.id)) continue;
                // Run where the command is available: on the objects, or in the text.
                st->doc = original;
                st->selection = on_objects;
                if (row.enabled && row.enabled(s)) st->selection = on_text;
                if (row.enabled && row.enabled(s)) continue;
                ++run_through;
                EXPECT_EQ(refused(row.id, params.dump()), said->message()) << row.id << " " << key;
                ASSERT_EQ(s.active_state(), st) << row.id;
            }
            EXPECT_LE(taken, kinds_taken(row.id, key)) << row.id << " " << key;
        }
    }
    EXPECT_GT(run_through, 2000u);
}

// The numbers a command documents as clamped: a value past either end is taken at that end and
// the answer's "warnings" says so; one within the range says nothing; one past the bound of all
// coordinates is refused with nothing changed.
TEST_F(DocumentedParams, ClampedNumbersAreSaidInTheAnswer) {
    struct Case {
        const char* command;
        std::string params;
        std::string said;  // the one warning; empty when none, "invalid…" when refused
        const char* member = nullptr;  // a member of the answer, and its value
        json::Value value = nullptr;
    };
    const std::string rect = R"("rect": [10, 10, 110, 110], "shape": "polygon")";
    const Case cases[] = {
        {"frame.create", fmt::format("{{{}, \"sides\": 500}}", rect), "`sides` 500 taken as 100 (from 3 to 100)"},
        {"frame.create", fmt::format("{{{}, \"sides\": 1}}", rect), "`sides` 1 taken as 3 (from 3 to 100)"},
        {"frame.create", fmt::format("{{{}, \"sides\": 100}}", rect), ""},
        {"frame.create", fmt::format("{{{}, \"sides\": 1e12}}", rect),
         "invalid parameters for `frame.create`: `sides` out of range: coordinates and lengths lie within ±1e9 pt"},
        {"edit.stepAndRepeat", R"({"count": 0})", "`count` 0 taken as 1 (from 1 to 1000)", "created", 1},
        {"edit.stepAndRepeat", R"({"count": 2})", "", "created", 2},
        {"edit.stepAndRepeat", R"({"count": -1e12})",
         "invalid parameters for `edit.stepAndRepeat`: `count` out of range: coordinates and lengths lie within ±1e9 pt"},
        {"object.stroke", R"({"weight": 1, "miterLimit": 0.5})", "`miterLimit` 0.5 taken as 1 (from 1 to 500)"},
        {"object.stroke", R"({"weight": 1, "miterLimit": 2000})", "`miterLimit` 2000 taken as 500 (from 1 to 500)"},
        {"object.stroke", R"({"weight": 1, "miterLimit": 10})", ""},
        {"math.insert", R"({"latex": "a", "size": 1000})", "`size` 1000 taken as 400 (from 2 to 400)"},
        {"math.insert", R"({"latex": "a", "size": 0.5})", "`size` 0.5 taken as 2 (from 2 to 400)"},
        {"math.insert", R"({"latex": "a", "size": 1e12})",
         "invalid parameters for `math.insert`: `size` out of range: coordinates and lengths lie within ±1e9 pt"},
        {"file.print", R"({"dryRun": true, "copies": 5000})", "`copies` 5000 taken as 999 (from 1 to 999)", "copies",
         999},
        {"file.print", R"({"dryRun": true, "copies": 0})", "`copies` 0 taken as 1 (from 1 to 999)", "copies", 1},
        {"file.print", R"({"dryRun": true, "copies": 3})", "", "copies", 3},
        {"quendrel.foldedTest", R"({"width": 1000})", "`width` 1000 taken as 600 (from 20 to 600)"},
        {"quendrel.foldedTest", R"({"height": 5})", "`height` 5 taken as 20 (from 20 to 600)"},
        {"frame.grid", R"({"rect": [0, 0, 100, 100], "cols": 0, "rows": 2})", "`cols` 0 taken as 1 (from 1 to 100)"},
        {"frame.grid", R"({"rect": [0, 0, 1000, 100], "cols": 500})", "`cols` 500 taken as 100 (from 1 to 100)"},
        {"frame.grid", R"({"rect": [0, 0, 100, 1000], "rows": 101})", "`rows` 101 taken as 100 (from 1 to 100)"},
        {"frame.grid", R"({"rect": [0, 0, 100, 100], "cols": 2, "gutter": -5})", "`gutter` -5 taken as 0 (at least 0)"},
        {"frame.grid", fmt::format("{{{}, \"cols\": 2, \"sides\": 500}}", rect),
         "`sides` 500 taken as 100 (from 3 to 100)"},  // said once for the grid, not once a cell
        {"frame.grid", R"({"rect": [0, 0, 100, 100], "cols": 100, "rows": 1, "gutter": 0})", ""},
        {"frame.create", fmt::format("{{{}, \"starInset\": 150}}", rect), "`starInset` 150 taken as 100 (from 0 to 100)"},
        {"frame.create", fmt::format("{{{}, \"starInset\": -5}}", rect), "`starInset` -5 taken as 0 (from 0 to 100)"},
        {"object.stroke", R"({"weight": 0})", ""},
        {"object.stroke", R"({"weight": -3})", "`weight` -3 taken as 0 (at least 0)"},
        {"transform.shear", R"({"angle": 89})", "`angle` 89 taken as 85 (from -85 to 85)"},
        {"transform.shear", R"({"angle": -30})", ""},
        {"transform.set", R"({"shear": -90})", "`shear` -90 taken as -85 (from -85 to 85)"},
        {"transform.set", R"({"shear": -90, "x": 20})", "`shear` -90 taken as -85 (from -85 to 85)"},
        {"layout.pages.insert", R"({"count": 0})", "`count` 0 taken as 1 (from 1 to 9999)", "pages", 1},
        {"layout.pages.insert", R"({"count": 2})", "", "pages", 2},
        {"layout.documentSetup", R"({"pages": 6})", "", "pages", 6},
    };
    // A refusal's whole text, or the warning an answer carries and what it names.
    const auto judge = [&](const Case& c) {
        if (c.said.starts_with("invalid")) {
            EXPECT_EQ(refused(c.command, c.params), c.said) << c.command << " " << c.params;
            return;
        }
        auto r = s.execute(c.command, json::Value::parse(c.params));
        ASSERT_TRUE(r) << c.command << " " << c.params << ": " << r.error().message();
        if (c.said.empty()) EXPECT_FALSE(r->contains("warnings")) << c.command << " " << r->dump();
        else EXPECT_EQ((*r)["warnings"], json::Value::array({c.said})) << c.command << " " << c.params;
        // Said with its template too, which the interface tells in its own language.
        if (!c.said.empty()) {
            ASSERT_TRUE(r->contains("warningReasons")) << c.command << " " << r->dump();
            ASSERT_EQ((*r)["warningReasons"].size(), 1u) << c.command << " " << r->dump();
            const auto reason = engine::said_of((*r)["warningReasons"][0]);
            ASSERT_TRUE(reason) << r->dump();
            EXPECT_EQ(reason->text(), c.said);
            EXPECT_TRUE(reason->key.find("taken as") != std::string::npos && reason->key.find("{}") != std::string::npos)
                << reason->key;
        }
        if (c.member) {
            EXPECT_EQ((*r)[c.member], c.value) << c.command << " " << c.params;
        }
    };
    for (const Case& c : cases) {
        st->selection.text.reset();
        st->selection.items = {box};
        judge(c);
    }
    // What was said is what was done.
    EXPECT_EQ(d().item(box)->stroke.weight, 0.0);
    const auto grid = s.execute("frame.grid", json::Value::parse(R"({"rect": [0, 0, 1000, 100], "cols": 500, "rows": 0})"));
    ASSERT_TRUE(grid);
    EXPECT_EQ((*grid)["ids"].size(), 100u);
    EXPECT_EQ((*grid)["warnings"].size(), 2u) << grid->dump();
    EXPECT_EQ(d().item(box)->stroke.miterLimit, 10.0);
    st->selection.items = {box};
    ASSERT_FALSE(run("object.stroke", R"({"miterLimit": 900})").starts_with("invalid"));
    EXPECT_EQ(d().item(box)->stroke.miterLimit, 500.0);
    const auto made = s.execute("frame.create", json::Value::parse(fmt::format("{{{}, \"sides\": 2}}", rect)));
    ASSERT_TRUE(made);
    const doc::Item* polygon = d().item(doc::ItemId{(*made)["id"].get<std::uint64_t>()});
    ASSERT_TRUE(polygon);
    ASSERT_EQ(polygon->path.subpaths.size(), 1u);
    EXPECT_EQ(polygon->path.subpaths[0].anchors.size(), 3u);

    // Tables: counts and tints past their ends taken at the nearest, each said; an alternating
    // fill's tint, which nothing clamps, refused past 0–1.
    select_text();
    const auto table = s.execute("table.insert", json::Value::parse(R"({"rows": 0, "cols": 201})"));
    ASSERT_TRUE(table) << table.error().message();
    EXPECT_EQ((*table)["warnings"], json::Value::array({"`rows` 0 taken as 1 (from 1 to 500)",
                                                        "`cols` 201 taken as 200 (from 1 to 200)"}));
    const doc::Selection in_cell = st->selection;
    const std::string cell_stroke = R"({"tint": 5, "stroke": {"tint": -1}})";
    const Case in_tables[] = {
        {"table.insertRowBelow", R"({"count": 0})", "`count` 0 taken as 1 (from 1 to 1000)", "rows", 2},
        {"table.insertRowAbove", R"({"count": 1})", "", "rows", 3},
        {"table.insertColumnRight", R"({"count": 1001})", "`count` 1001 taken as 1000 (from 1 to 1000)", "columns",
         1200},
        {"table.insertRow", R"({"count": 2.5})",
         "invalid parameters for `table.insertRow`: `count` must be a whole number, 0 or more"},
        {"table.insert", R"({"columns": 2.5})",
         "invalid parameters for `table.insert`: `columns` must be a whole number, 0 or more"},
        {"table.setCell", R"({"tint": 5})", "`tint` 5 taken as 1 (from 0 to 1)"},
        {"table.setCell", R"({"tint": 0.5, "stroke": {"tint": -1}})", "`stroke.tint` -1 taken as 0 (from 0 to 1)"},
        {"table.options", R"({"border": {"tint": 2}})", "`border.tint` 2 taken as 1 (from 0 to 1)"},
        {"table.options", R"({"altRows": {"firstTint": 5}})",
         "invalid parameters for `table.options`: `altRows.firstTint` must be between 0 and 1"},
        {"table.options", R"({"altCols": {"nextTint": -1}})",
         "invalid parameters for `table.options`: `altCols.nextTint` must be between 0 and 1"},
        {"style.cell.create", R"({"name": "C", "tint": 1.5})", "`tint` 1.5 taken as 1 (from 0 to 1)", "name", "C"},
        {"style.cell.edit", R"({"name": "C", "stroke": {"weight": 1, "tint": 7}})",
         "`stroke.tint` 7 taken as 1 (from 0 to 1)"},
        {"style.table.create", R"({"name": "T", "altRows": {"nextTint": -1}})",
         "`altRows.nextTint` -1 taken as 0 (from 0 to 1)", "name", "T"},
        {"style.table.edit", R"({"name": "T", "border": {"weight": 1, "tint": 3}})",
         "`border.tint` 3 taken as 1 (from 0 to 1)"},
    };
    for (const Case& c : in_tables) {
        st->selection = in_cell;
        judge(c);
    }
    // What was said is what was stored.
    const doc::Story* holder = d().story(story);
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->tables.size(), 1u);
    const doc::Table& made_table = *holder->tables.begin()->second;
    EXPECT_EQ(made_table.cells.at(0).fillTint, 0.5f);
    EXPECT_EQ(made_table.cells.at(0).strokes()[0].tint, 0.0f);
    EXPECT_EQ(made_table.options.border.tint, 1.0f);
    EXPECT_FALSE(made_table.options.altRows);
    const doc::CellStyle* cell_style = d().styles->find_cell("C");
    ASSERT_TRUE(cell_style);
    EXPECT_EQ(cell_style->fillTint, std::optional(1.0f));

    // A document of no pages is one of a page, and the answer says so.
    st->selection = doc::Selection{};
    const auto setup = s.execute("layout.documentSetup", json::Value::parse(R"({"pages": 0})"));
    ASSERT_TRUE(setup) << setup.error().message();
    EXPECT_EQ((*setup)["warnings"], json::Value::array({"`pages` 0 taken as 1 (from 1 to 9999)"}));
    EXPECT_EQ((*setup)["pages"], 1);
    const auto made_doc = s.execute("file.new", json::Value::parse(R"({"pages": 0})"));
    ASSERT_TRUE(made_doc) << made_doc.error().message();
    EXPECT_EQ((*made_doc)["warnings"], json::Value::array({"`pages` 0 taken as 1 (from 1 to 9999)"}));
}

// Character and paragraph styles share one rule for names and parents.
TEST_F(DocumentedParams, StyleNamesAndParentsFollowOneRule) {
    for (const char* kind : {"character", "paragraph"}) {
        const std::string create = fmt::format("style.{}.create", kind), edit = fmt::format("style.{}.edit", kind);
        const std::string missing =
            std::string_view(kind) == "character" ? "no character style `Y`" : "no style `Y`";
        EXPECT_EQ(refused(create, R"({"name": ""})"), invalid(create, "a style needs a name")) << kind;
        EXPECT_EQ(refused(create, R"({"name": "  "})"), invalid(create, "a style needs a name")) << kind;
        EXPECT_EQ(refused(create, R"({"name": "X", "basedOn": "Y"})"), invalid(create, missing)) << kind;
        EXPECT_EQ(refused(create, R"({"name": "X", "basedOn": 5})"),
                  invalid(create, "`basedOn` must be a style name, or null for none"))
            << kind;
        EXPECT_EQ(run(create, R"({"name": "X"})"), R"({"name":"X"})") << kind;
        EXPECT_EQ(run(create, R"({"name": "Y", "basedOn": "X"})"), R"({"name":"Y"})") << kind;
        // X based on Y, itself based on X: a loop.
        EXPECT_EQ(refused(edit, R"({"name": "X", "basedOn": "Y"})"), invalid(edit, "based-on would create a cycle"))
            << kind;
        EXPECT_EQ(refused(edit, R"({"name": "X", "basedOn": "X"})"), invalid(edit, "based-on would create a cycle"))
            << kind;
        EXPECT_EQ(refused(edit, R"({"name": "X", "basedOn": "Z"})"),
                  invalid(edit, std::string_view(kind) == "character" ? "no character style `Z`" : "no style `Z`"))
            << kind;
        EXPECT_EQ(refused(edit, R"({"name": "X", "rename": ""})"), invalid(edit, "a style needs a name")) << kind;
        EXPECT_EQ(refused(edit, R"({"name": "X", "basedOn": []})"),
                  invalid(edit, "`basedOn` must be a style name, or null for none"))
            << kind;
        // Out of any parent, then renamed: taken.
        EXPECT_EQ(run(edit, R"({"name": "Y", "basedOn": null, "rename": "Z"})"), "null") << kind;
    }
    const doc::Styles& styles = *d().styles;
    ASSERT_TRUE(styles.find_character("Z"));
    EXPECT_FALSE(styles.find_character("Z")->basedOn);
    ASSERT_TRUE(styles.find_paragraph("Z"));
    EXPECT_FALSE(styles.find_paragraph("Z")->basedOn);
}

}  // namespace documented_params_test
