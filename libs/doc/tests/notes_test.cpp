/*
 * Checks how footnote and endnote settings and footnotes themselves are read from JSON and written
 * back, and how note numbers become labels. Most tests are tables of input and expected output
 * that go through round_trip, where the expected text is either the complete record with its
 * defaults filled in or the exact error message. The default records are spelled out once as text,
 * and expected results are built by cutting pieces out of them at a key, so the key order matters
 * throughout. The label tests set the options directly and need no JSON.
 */
#include "doc/notes.h"

#include <gtest/gtest.h>

#include "doc/endnotes.h"
#include "doc/tests/record_forms.h"
#include "json/record.h"

namespace brivane::doc {
namespace notes_test {
namespace {

using forms::keys_of;
using forms::ordered;
using forms::P;
using forms::round_trip;

struct Case {
    std::string input;
    std::string expected;  // the text written back, or the error message
};

// Must be defined before DEFAULT_FOOTNOTES, which copies it: constants at namespace scope in one
// file are initialized in the order they are written. Floating-point fields carry a decimal, as in
// 72.0, even when the value is whole.
const std::string DEFAULT_RULE =
    R"({"on":true,"weight":1.0,"color":"[Black]","tint":1.0,"width":72.0,"offset":0.0,"leftIndent":0.0})";
const std::string DEFAULT_FOOTNOTES =
    R"({"style":"arabic","startAt":1,"restart":"never","prefix":"","suffix":"","affixIn":"none",)"
    R"("refPosition":"superscript","refCharStyle":"[None]","paraStyle":"[Basic Paragraph]","separator":"\t",)"
    R"("spaceBefore":0.0,"spaceBetween":0.0,"firstBaseline":"leading","firstBaselineMin":0.0,)"
    R"("spanColumns":false,"rule":)" +
    DEFAULT_RULE + "}";

// Fixes the written form of the defaults byte for byte and the order of the keys, then checks that
// partial input falls back to those defaults.
TEST(FootnoteOptions, DefaultsAndKeyOrder) {
    const FootnoteOptions d = FootnoteOptions::default_();
    EXPECT_EQ(ordered(d), DEFAULT_FOOTNOTES);
    const std::vector<std::string> keys = {"style",        "startAt",    "restart",      "prefix",
                                           "suffix",       "affixIn",    "refPosition",  "refCharStyle",
                                           "paraStyle",    "separator",  "spaceBefore",  "spaceBetween",
                                           "firstBaseline", "firstBaselineMin", "spanColumns", "rule"};
    EXPECT_EQ(keys_of(ordered(d)), keys);
    const std::vector<std::string> rule_keys = {"on", "weight", "color", "tint", "width", "offset", "leftIndent"};
    EXPECT_EQ(keys_of(ordered(d.rule)), rule_keys);

    // An empty object and an empty array both read as the defaults, since each field has a
    // fallback in the named and in the positional form.
    for (const char* empty : {"{}", "[]"}) EXPECT_EQ(*json::from_value<FootnoteOptions>(P(empty)), d) << empty;

    // A nested rule that names one key changes that key alone; its weight, color, tint and the
    // rest stay at their defaults instead of being cleared.
    FootnoteOptions rule_off = d;
    rule_off.rule.on = false;
    EXPECT_EQ(*json::from_value<FootnoteOptions>(P(R"({"rule":{"on":false}})")), rule_off);

    // Equality has to reach into the nested rule, or a change of tint alone would go unnoticed.
    FootnoteOptions tinted = d;
    tinted.rule.tint = 0.5f;
    EXPECT_NE(tinted, d);
}

TEST(FootnoteOptions, JsonForms) {
    // The default text from startAt to its end, for rows that change the style alone and put their
    // own beginning in front.
    const std::string rest_after_style =
        DEFAULT_FOOTNOTES.substr(DEFAULT_FOOTNOTES.find(R"("startAt")"));
    // An enum may be given as a string or as a map with one key whose value is null, so
    // {"section":null} reads as "section" and is written back as the plain string. Names are case
    // sensitive. An array fills the fields in written order and leaves the rest at their defaults,
    // while numbers must be integers from 0 to 4294967295 where a u32 is expected.
    const Case cases[] = {
        {R"({"startAt":4294967295,"restart":{"section":null}})",
         R"({"style":"arabic","startAt":4294967295,"restart":"section",)" +
             DEFAULT_FOOTNOTES.substr(DEFAULT_FOOTNOTES.find(R"("prefix")"))},
        {R"(["symbols"])", R"({"style":"symbols",)" + rest_after_style},
        // Single precision: the tint prints as the float it holds.
        {R"({"rule":[false,0.5,"Red",0.3]})",
         DEFAULT_FOOTNOTES.substr(0, DEFAULT_FOOTNOTES.find(R"("rule")")) +
             R"("rule":{"on":false,"weight":0.5,"color":"Red","tint":0.3,"width":72.0,"offset":0.0,"leftIndent":0.0}})"},
        {R"({"restart":"Page"})", "unknown variant `Page`, expected one of `never`, `page`, `spread`, `section`"},
        {R"({"affixIn":"all"})", "unknown variant `all`, expected one of `none`, `reference`, `text`, `both`"},
        {R"({"restart":{"page":null,"spread":null}})", "invalid value: map, expected map with a single key"},
        {R"({"restart":1})", "invalid type: integer `1`, expected string or map"},
        {R"({"restart":{"page":1}})", "invalid type: integer `1`, expected unit"},
        {R"({"startAt":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"startAt":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"startAt":1.0})", "invalid type: floating point `1.0`, expected u32"},
        {R"({"prefix":null})", "invalid type: null, expected a string"},
        {R"({"spanColumns":0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"rule":{"on":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
        {"true", "invalid type: boolean `true`, expected struct FootnoteOptions"},
        {R"({"rule":7})", "invalid type: integer `7`, expected struct NoteRule"},
        {R"({"rule":[true,1,"c",1,72,0,0,0]})", "invalid length 8, expected fewer elements in array"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip<FootnoteOptions>(c.input), c.expected) << c.input;
    // Past the sixteen fields.
    std::string seventeen = "[\"arabic\",1,\"never\",\"\",\"\",\"none\",\"superscript\",\"\",\"\",\"\",0,0,"
                            "\"leading\",0,false,{},0]";
    EXPECT_EQ(round_trip<FootnoteOptions>(seventeen), "invalid length 17, expected fewer elements in array");
}

// A label is the number in the chosen style, with prefix and suffix added where affixIn asks for
// them. For 4 in lower Roman with suffix "." and AffixIn::Reference, the reference reads "iv." and
// the note text "iv".
TEST(FootnoteOptions, Label) {
    struct LabelCase {
        AffixIn in;
        std::string prefix, suffix;
        NumberStyle style;
        uint32_t n;
        std::string reference, note_text;
    };
    // Number 0 has no letter form, so with affixes in both places just the brackets "[]" remain.
    // Affixes that are set while affixIn is None do not show.
    const LabelCase cases[] = {
        {AffixIn::None, "", "", NumberStyle::Arabic, 1, "1", "1"},
        {AffixIn::Reference, "(", ")", NumberStyle::Arabic, 3, "(3)", "3"},
        {AffixIn::Text, "(", ")", NumberStyle::Arabic, 3, "3", "(3)"},
        {AffixIn::Both, "(", ")", NumberStyle::Arabic, 3, "(3)", "(3)"},
        {AffixIn::None, "(", ")", NumberStyle::Arabic, 3, "3", "3"},
        {AffixIn::Both, "", "", NumberStyle::Arabic, 3, "3", "3"},
        {AffixIn::Both, "[", "]", NumberStyle::UpperLetters, 0, "[]", "[]"},
        {AffixIn::Reference, "", ".", NumberStyle::LowerRoman, 4, "iv.", "iv"},
    };
    for (const auto& c : cases) {
        FootnoteOptions o;
        o.affixIn = c.in;
        o.prefix = c.prefix;
        o.suffix = c.suffix;
        o.style = c.style;
        // The second argument picks the place: false asks for the label at the reference in the
        // text, true for the one in front of the note.
        EXPECT_EQ(o.label(c.n, false), c.reference) << c.n << c.prefix;
        EXPECT_EQ(o.label(c.n, true), c.note_text) << c.n << c.prefix;
    }
}

TEST(Footnote, JsonForms) {
    // The two character runs, 3 and 4, add up to the seven characters of "One\nTwo", line break
    // included.
    Story text = Story::with_text(StoryId{0}, "One\nTwo", ParaFormat{"Note", {}, {}, {}});
    text.chars = {CharRun{3, CharFormat{"Em", {}}}, CharRun{4, CharFormat{}}};
    const Footnote note{7, text};
    const std::string written = ordered(note);
    auto back = json::from_text<Footnote>(written);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->id, 7u);
    // The stories are compared by their written form, so a difference in paragraphs or character
    // runs shows up in the output too.
    EXPECT_EQ(ordered(back->text), ordered(text));
    EXPECT_EQ(keys_of(written), (std::vector<std::string>{"id", "text"}));

    // Unlike the options, a footnote has no fallback for its fields: both id and text must be
    // present.
    const Case cases[] = {
        {R"({"id":3})", "missing field `text`"},
        {R"({"text":{}})", "missing field `id`"},
        {R"("note")", "invalid type: string \"note\", expected struct Footnote"},
        {R"([1,{"id":0,"text":"","paras":[],"chars":[],"frames":[]},2])", "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto r = json::from_value<Footnote>(P(c.input));
        // Input that is accepted by mistake yields "read", which equals none of the expected
        // messages, so the row fails without an error being taken from a good result.
        EXPECT_EQ(r ? "read" : r.error().message(), c.expected) << c.input;
    }
}

// Ids come from the position in the list, counted from 1, and the order is kept: the text "b" at
// index 1 becomes note 2.
TEST(Footnote, NumberedInListOrder) {
    std::vector<Story> texts;
    for (const char* t : {"a", "b", "c"}) texts.push_back(Story::with_text(StoryId{0}, t, ParaFormat{}));
    const auto notes = numbered_notes(std::move(texts));
    ASSERT_EQ(notes.size(), 3u);
    for (size_t k = 0; k < notes.size(); ++k) {
        EXPECT_EQ(notes[k]->id, k + 1);
        EXPECT_EQ(notes[k]->text.text, std::string(1, static_cast<char>('a' + k)));
    }
}

TEST(EndnoteOptions, JsonForms) {
    const std::string defaults =
        R"({"style":"arabic","startAt":1,"prefix":"","suffix":"","heading":"Endnotes",)"
        R"("headingStyle":"[Basic Paragraph]","paraStyle":"[Basic Paragraph]","separator":"\t"})";
    EXPECT_EQ(ordered(EndnoteOptions::default_()), defaults);
    // The four values "lowerRoman", 2, "<" and ">" fill the first four fields in order, and the
    // other four keep their defaults. There are eight fields, so a ninth element is an error.
    const Case cases[] = {
        {"{}", defaults},
        {"[]", defaults},
        {R"({"startAt":5})", R"({"style":"arabic","startAt":5,)" + defaults.substr(defaults.find(R"("prefix")"))},
        // Empty texts are kept and written, not left out.
        {R"({"heading":"","separator":"","prefix":"","suffix":""})",
         R"({"style":"arabic","startAt":1,"prefix":"","suffix":"","heading":"",)"
         R"("headingStyle":"[Basic Paragraph]","paraStyle":"[Basic Paragraph]","separator":""})"},
        {R"(["lowerRoman",2,"<",">"])",
         R"({"style":"lowerRoman","startAt":2,"prefix":"<","suffix":">",)" + defaults.substr(defaults.find(R"("heading")"))},
        {R"({"style":"Arabic"})",
         "unknown variant `Arabic`, expected one of `arabic`, `upperRoman`, `lowerRoman`, `upperLetters`, "
         "`lowerLetters`, `arabicLeadingZero`, `symbols`"},
        {R"({"heading":null})", "invalid type: null, expected a string"},
        {"5", "invalid type: integer `5`, expected struct EndnoteOptions"},
        {R"(["arabic",1,"","","","","","",""])", "invalid length 9, expected fewer elements in array"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip<EndnoteOptions>(c.input), c.expected) << c.input;

    EndnoteOptions o;
    o.prefix = "[";
    o.suffix = "]";
    o.style = NumberStyle::UpperRoman;
    // Here label takes the number alone, with no choice of place, and puts both affixes around it:
    // 9 becomes "IX" and then "[IX]".
    EXPECT_EQ(o.label(9), "[IX]");
}

}  // namespace
}  // namespace notes_test
}  // namespace brivane::doc
