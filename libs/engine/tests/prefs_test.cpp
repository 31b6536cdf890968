/*
 * Checks how preferences turn into JSON and back: the defaults against a stored text, the
 * conversion to and from a JSON value, and the parser's answer to good and bad input. Accepted
 * input is compared as a whole Prefs object, so a field that changes by accident fails the test
 * too. Refused input is compared by the start of its error message. The round trips feed what the
 * writers produce back to the matching reader and expect an equal object.
 */
#include "engine/prefs.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace prefs_test {

namespace {

using brivane::engine::Prefs;
using brivane::engine::WordPair;
using brivane::json::Value;

// Binary mode keeps line endings as they are on disk, since the caller compares the text byte for
// byte. A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Prefs, DefaultsAndTheirText) {
    const Prefs p = Prefs::default_();
    // This must be an ASSERT: front() and back() below are undefined on an empty list.
    ASSERT_EQ(p.autocorrectList.size(), 12u);
    EXPECT_EQ(p.autocorrectList.front(), (WordPair{"teh", "the"}));
    EXPECT_EQ(p.autocorrectList.back(), (WordPair{"alot", "a lot"}));
    EXPECT_FALSE(p.autocorrect);
    EXPECT_EQ(p.polygonSides, 6u);
    // Written as Python's json.dumps(indent=2) writes the same object: keys in record order,
    // whole floats with ".0", no newline at the end.
    EXPECT_EQ(p.to_pretty_text(), read_file(BRIVANE_TEST_DATA "/prefs_default.json"));
}

TEST(Prefs, ValueFormHasEveryKeyInByteOrder) {
    Prefs p;
    p.favoriteFonts = {"Inter"};
    const Value v = p.to_value();
    ASSERT_EQ(v.size(), 21u);
    EXPECT_EQ(v.begin().key(), "absolutePageNumbers");
    EXPECT_EQ(v["autocorrectList"][0], Value::parse(R"(["teh", "the"])"));
    EXPECT_EQ(v["favoriteFonts"], Value::parse(R"(["Inter"])"));
    // The kind of number matters as well as its value: the reader refuses 6.0 for polygonSides, so
    // the count has to be stored as an integer for the round trip below to succeed.
    EXPECT_TRUE(v["polygonSides"].is_number_unsigned());
    EXPECT_TRUE(v["recoveryMinutes"].is_number_float());
    auto back = Prefs::from_value(v);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, p);
}

TEST(Prefs, ReadingFromBytes) {
    // Starts from the defaults and applies one change, so each expected value states only what its
    // input alters and every other field must still hold its default.
    auto with = [](auto change) {
        Prefs p;
        change(p);
        return p;
    };
    struct Case {
        const char* text;
        std::optional<Prefs> expected;  // none: refused
        const char* error = "";         // the start of the message when refused
    };
    // Unknown keys are skipped whatever they hold, but a repeated known key is refused. Whitespace
    // may surround the value, while any other text after it is an error.
    const Case cases[] = {
        {"{}", Prefs{}},
        {" \t\r\n{}\n\n", Prefs{}},
        {R"({"recoveryMinutes": 2})", with([](Prefs& p) { p.recoveryMinutes = 2.0; })},
        {R"({"autocorrect": true})", with([](Prefs& p) { p.autocorrect = true; })},
        {R"({"noSuchKey": [1, {"x": null}], "highlightHj": true})", with([](Prefs& p) { p.highlightHj = true; })},
        {R"({"autocorrectList": []})", with([](Prefs& p) { p.autocorrectList.clear(); })},
        {R"({"autocorrectList": [["a", "b"]]})", with([](Prefs& p) { p.autocorrectList = {{"a", "b"}}; })},
        {R"({"polygonSides": 4294967295, "starInset": 1})", with([](Prefs& p) {
             // The largest u32, 2^32 - 1; one more, 4294967296, is refused further down.
             p.polygonSides = 4294967295u;
             p.starInset = 1.0;
         })},
        {R"({"polygonSides": 1, "recoveryMinutes": -3.5})", with([](Prefs& p) {
             // Only the type is checked here, not a sensible range: one side and negative minutes
             // are both read as given.
             p.polygonSides = 1;
             p.recoveryMinutes = -3.5;
         })},
        {"[true, false]", with([](Prefs& p) {
             // An array fills the fields by position, and those past its end keep their defaults.
             // A third `true` is refused below because that position takes a u32, and 23 values
             // are too many for 21 fields.
             p.showHiddenCharacters = true;
             p.typographersQuotes = false;
         })},
        {"[]", Prefs{}},
        {R"({"polygonSides": -1})", std::nullopt, "invalid value: integer `-1`, expected u32"},
        {R"({"polygonSides": 6.0})", std::nullopt, "invalid type: floating point `6.0`, expected u32"},
        {R"({"polygonSides": 4294967296})", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
        {R"({"autocorrect": 1})", std::nullopt, "invalid type: integer `1`, expected a boolean"},
        {R"({"autocorrect": null})", std::nullopt, "invalid type: null, expected a boolean"},
        {R"({"favoriteFonts": null})", std::nullopt, "invalid type: null, expected a sequence"},
        {R"({"autocorrectList": [["a", "b", "c"]]})", std::nullopt, "invalid length 3, expected fewer elements"},
        {R"({"autocorrectList": [["a"]]})", std::nullopt, "invalid length 1, expected a tuple of size 2"},
        {R"({"autocorrectList": [["a", 1]]})", std::nullopt, "invalid type: integer `1`, expected a string"},
        {R"({"highlightHj": true, "highlightHj": false})", std::nullopt, "duplicate field `highlightHj`"},
        {R"({} {})", std::nullopt, ""},
        {R"({} x)", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"[true, false, true]", std::nullopt, "invalid type: boolean `true`, expected u32"},
        {"[false, true, 6, 0.0, true, true, true, false, false, false, false, true, false, [], false, true, false, "
         "[], true, true, 0.5, 256, 1]",
         std::nullopt, "invalid length 23, expected fewer elements in array"},
        {"true", std::nullopt, "invalid type: boolean `true`, expected struct Prefs"},
        {"\"prefs\"", std::nullopt, "invalid type: string \"prefs\", expected struct Prefs"},
        {"null", std::nullopt, "invalid type: null, expected struct Prefs"},
    };
    for (const Case& c : cases) {
        // All cases share the same assertions, so the trace tells which input failed. A failed
        // ASSERT ends the whole test, leaving later cases unrun.
        SCOPED_TRACE(c.text);
        auto read = Prefs::from_bytes(c.text);
        if (c.expected) {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(*read, *c.expected);
        } else {
            ASSERT_FALSE(read);
            // Matches the start of the message only, so an empty expected error accepts any
            // message and the case checks just the refusal.
            EXPECT_EQ(read.error().message().rfind(c.error, 0), 0u) << read.error().message();
        }
    }
}

TEST(Prefs, WrittenBackWithEveryKey) {
    // A file holding one integer comes back with all 21 keys, the integer as a float.
    auto read = Prefs::from_bytes(R"({"recoveryMinutes": 2, "unknown": true})");
    ASSERT_TRUE(read);
    const std::string text = read->to_pretty_text();
    // The closing brace directly after the number, with no comma, also shows that recoveryMinutes
    // is written last.
    EXPECT_NE(text.find("\"recoveryMinutes\": 2.0\n}"), std::string::npos);
    EXPECT_EQ(text.find("unknown"), std::string::npos);
    auto again = Prefs::from_bytes(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *read);
    EXPECT_EQ(Value::parse(text).size(), 21u);
}

TEST(Prefs, ValueReaderFollowsTheSameRules) {
    EXPECT_FALSE(Prefs::from_value(Value::parse(R"({"polygonSides": 6.0})")));
    EXPECT_FALSE(Prefs::from_value(Value(3)));
    auto p = Prefs::from_value(Value::parse(R"({"smartTextReflow": false})"));
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->smartTextReflow);
    // The key is absent from the input, so the list keeps its default entries.
    EXPECT_EQ(p->autocorrectList.size(), 12u);
}

}  // namespace

}  // namespace prefs_test
