/*
 * Exercises JSON reading and writing by pairing small inputs with the exact values, texts and
 * error messages they must give. Local enums and records describe themselves through json_fields()
 * or a Codec, so one declaration drives object reading, array reading and both writers. Text goes
 * through P into a Value tree and from there into a typed object. Output leaves either as file
 * text in declared field order or as compact text with sorted keys, and several tests compare the
 * two. Since messages are matched word for word, a change of wording in the library shows up here.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "json/record.h"
#include "json/utf8.h"

namespace brivane::json {
namespace {

// The names are given in enumerator order, and the unknown-variant message lists them in that
// order. Four names produce the "expected one of ..." wording.
enum class Align { Left, Center, Right, Justify };
BV_ENUM_NAMES(Align, "left", "center", "right", "justify");

// Two names take a different wording from four: "expected `doc` or `parent`".
enum class Pair { Doc, Parent };
BV_ENUM_NAMES(Pair, "doc", "parent");

// Mixes a required field, a plain one and three that are left out on writing for different
// reasons. The order in json_fields() is also the order in files, the slot in the array form and
// the index for read_field, so moving a field changes several expectations below.
struct Stop {
    double position = 0.0;
    Align align = Align::Left;
    std::string leader;
    // The default does two jobs: it is the value after reading an object without the key, and the
    // value skip_default leaves out on writing.
    float tint = 1.0f;
    // Reads null as well as a missing key as empty, and is left out on writing when empty.
    std::optional<uint32_t> count;
    static constexpr auto json_fields() {
        using namespace opt;
        return fields<Stop>("Stop", BV_FIELD(Stop, position, required), BV_FIELD(Stop, align),
                            BV_FIELD(Stop, leader, skip_empty), BV_FIELD(Stop, tint, skip_default),
                            BV_FIELD(Stop, count, skip_absent));
    }
    // Needed by Holder's own defaulted comparison, which compares its vector of Stop.
    bool operator==(const Stop&) const = default;
};

struct Holder {
    std::string kind;
    std::vector<Stop> stops;
    // Carries no skip option, yet an unset value is still left out of the file; null is written
    // for the automatic state alone.
    Tri<double> weight;
    // Integer keys sort by number here, so the file has "2" before "10". The compact tree text
    // sorts them as strings and has "10" before "2".
    std::map<uint64_t, std::string> names;
    // Takes no part in JSON. A default other than zero lets the round trip show that reading
    // leaves the initialiser in place.
    int runtime = 7;
    // The trailing underscore is dropped from the key, which is "default". With no skip option it
    // is written even when false.
    bool default_ = false;  // a key that is a C++ keyword
    static constexpr auto json_fields() {
        using namespace opt;
        return fields<Holder>("Holder", BV_FIELD(Holder, kind, required), BV_FIELD(Holder, stops, skip_empty),
                              BV_FIELD(Holder, weight), BV_FIELD(Holder, names, skip_empty),
                              BV_FIELD(Holder, runtime, skip), BV_FIELD(Holder, default_));
    }
    bool operator==(const Holder&) const = default;
};

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a parse failure
// the test is marked failed and carries on with a default-built Value, so there is no dereference
// of an empty result.
Value P(std::string_view text) {
    auto v = parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

// The second parameter lets a test choose another codec for the same C++ type, as the tuple cases
// do for std::array<double, 2>. A read that succeeds gives "(no error)", so an unexpected success
// appears as a plain text mismatch.
template <class T, class C = Codec<T>>
std::string read_error(std::string_view text, ReadMode mode = {}) {
    T out{};
    auto r = C::read(P(text), out, mode);
    return r ? std::string("(no error)") : r.error().message();
}

TEST(Describe, FoundValues) {
    // The kind of number follows its spelling: "5" is an integer and "5.0" a floating point. 1e20
    // is spelled out in full here, whereas format_f64 already turns to an exponent at 1e16.
    const std::pair<const char*, const char*> cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"5", "integer `5`"},
        {"-3", "integer `-3`"},
        {"1.5", "floating point `1.5`"},
        {"5.0", "floating point `5.0`"},
        {"1e20", "floating point `100000000000000000000.0`"},
        {"\"x\\\"y\"", "string \"x\\\"y\""},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(describe(P(text)), want) << text;
}

TEST(Numbers, ShortestForms) {
    // The fewest digits that identify the float at single precision. The same number widened to
    // double needs far more, as the 0.3f case at the end of this test shows.
    EXPECT_EQ(format_f32(0.2f), "0.2");
    EXPECT_EQ(format_f32(0.3f), "0.3");
    EXPECT_EQ(format_f64(1.0), "1.0");
    EXPECT_EQ(format_f64(0.1), "0.1");
    // The sign of a negative zero is kept.
    EXPECT_EQ(format_f64(-0.0), "-0.0");
    // This case and the next pin the switch of notation: 1e15 is still written out, with ".0"
    // marking it as floating point, and 1e16 takes an exponent.
    EXPECT_EQ(format_f64(1e16), "1e16");
    EXPECT_EQ(format_f64(1e15), "1000000000000000.0");
    EXPECT_EQ(format_f64(123.456), "123.456");
    EXPECT_EQ(format_f64(0.0001), "0.0001");
    // On the small side 0.0001 stays positional and 1e-7 takes an exponent; where between them the
    // change falls is not pinned here.
    EXPECT_EQ(format_f64(1e-7), "1e-7");
    EXPECT_EQ(format_f64(1.5e-7), "1.5e-7");
    // Needs 17 significant digits, the most a double ever takes to read back exactly.
    EXPECT_EQ(format_f64(72.0 / 2.54), "28.346456692913385");
    // Widening into a value tree keeps the single-precision number exactly.
    EXPECT_EQ(to_compact_text(0.3f), "0.30000001192092896");
    // The file text keeps single precision, so it has the short form where the tree text above
    // does not.
    EXPECT_EQ(*to_file_text(0.3f), "0.3");
}

TEST(Scalars, ReadErrors) {
    struct Case {
        // Only a label for failure output. Some, such as "null f32", are not JSON; the text really
        // read is the argument of read_error.
        const char* text;
        std::string got;
        const char* want;
    };
    // A wrong JSON kind is an "invalid type", while a right kind out of range is an "invalid
    // value": -1 and 4294967296, one past the u32 maximum, are both integers. Arrays that are too
    // short and too long get different wordings. In [1,"x"] the bad element is reported rather
    // than the length of 2.
    const Case cases[] = {
        {"1.5", read_error<uint32_t>("1.5"), "invalid type: floating point `1.5`, expected u32"},
        {"-1", read_error<uint32_t>("-1"), "invalid value: integer `-1`, expected u32"},
        {"4294967296", read_error<uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected u32"},
        {"\"1\"", read_error<double>("\"1\""), "invalid type: string \"1\", expected f64"},
        {"null f32", read_error<float>("null"), "invalid type: null, expected f32"},
        {"1 bool", read_error<bool>("1"), "invalid type: integer `1`, expected a boolean"},
        {"1 string", read_error<std::string>("1"), "invalid type: integer `1`, expected a string"},
        {"{} vector", read_error<std::vector<double>>("{}"), "invalid type: map, expected a sequence"},
        {"[1,2,3]", read_error<std::array<double, 4>>("[1,2,3]"), "invalid length 3, expected an array of length 4"},
        {"[1,2,3,4,5]", read_error<std::array<double, 4>>("[1,2,3,4,5]"),
         "invalid length 5, expected fewer elements in array"},
        {"[1,\"x\"]", read_error<std::array<double, 4>>(R"([1,"x"])"), "invalid type: string \"x\", expected f64"},
        {"null tuple", read_error<std::array<double, 2>, TupleCodec>("null"),
         "invalid type: null, expected a tuple of size 2"},
        {"[1] tuple", read_error<std::array<double, 2>, TupleCodec>("[1]"),
         "invalid length 1, expected a tuple of size 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.text;
    // 2^32 - 1, the largest value that fits; the table above refuses the next one.
    EXPECT_EQ(*from_value<uint32_t>(P("4294967295")), 4294967295u);
    // -0 is zero for unsigned fields as for signed ones.
    EXPECT_EQ(*from_value<uint32_t>(P("-0")), 0u);
    EXPECT_EQ(*from_value<uint8_t>(P("-0")), 0u);
    EXPECT_EQ(*from_value<int32_t>(P("-0")), 0);
    // A tree built in memory holds positive numbers as signed integers: unsigned fields read them.
    EXPECT_EQ(*from_value<uint32_t>(Value(std::int64_t{7})), 7u);
    // The same edge for eight bits: 255 fits, and 256 is refused rather than wrapped to 0.
    EXPECT_EQ(*from_value<uint8_t>(Value(255)), 255u);
    EXPECT_EQ(from_value<uint8_t>(Value(256)).error().message(), "invalid value: integer `256`, expected u8");
    EXPECT_EQ(from_value<uint32_t>(Value(-1)).error().message(), "invalid value: integer `-1`, expected u32");
    // An integer is accepted where a floating point is wanted; the reverse, 1.5 as u32, is an
    // error.
    EXPECT_EQ(*from_value<double>(P("3")), 3.0);
    EXPECT_EQ(*from_value<float>(P("0.1")), 0.1f);
    // Numbers enter finite: beyond the 32-bit range, or non-finite in a tree built in memory.
    EXPECT_EQ(read_error<float>("1e39"),
              "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected a finite f32");
    // An infinity has to be placed in the tree by hand, because parsing refuses a number such as
    // 1e999 before any field sees it.
    EXPECT_EQ(from_value<double>(Value(std::numeric_limits<double>::infinity())).error().message(),
              "invalid value: floating point `inf`, expected a finite f64");
}

TEST(Enums, NamesAndForms) {
    // An enum value reads from its bare name or from a map whose single key is the name and whose
    // value is null. Writing gives the bare name.
    EXPECT_EQ(*from_value<Align>(P("\"center\"")), Align::Center);
    EXPECT_EQ(*from_value<Align>(P("{\"right\": null}")), Align::Right);
    EXPECT_EQ(to_compact_text(Align::Justify), "\"justify\"");
    // Names match by exact case, so "Left" is unknown. In the map form two keys are refused, and
    // so is any payload shown here other than null.
    const std::pair<std::string, const char*> cases[] = {
        {read_error<Align>("\"Left\""), "unknown variant `Left`, expected one of `left`, `center`, `right`, `justify`"},
        {read_error<Pair>("\"Doc\""), "unknown variant `Doc`, expected `doc` or `parent`"},
        {read_error<Align>("3"), "invalid type: integer `3`, expected string or map"},
        {read_error<Align>("{\"left\": null, \"right\": null}"), "invalid value: map, expected map with a single key"},
        {read_error<Align>("{\"left\": 1}"), "invalid type: integer `1`, expected unit"},
        {read_error<Align>("{\"left\": {}}"), "invalid type: map, expected unit"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
    // The buffered mode is more lenient: the empty map refused in the table above counts as a unit
    // payload here.
    EXPECT_EQ(*from_value<Align>(P("{\"left\": {}}"), ReadMode{.buffered = true}), Align::Left);
}

TEST(Records, ObjectForm) {
    auto s = from_value<Stop>(P(R"({"position": 3, "align": "right", "extra": [1, 2], "count": null})"));
    // Covers four rules at once: an integer fills a double, the unknown key "extra" is ignored,
    // null leaves the optional empty, and the absent tint keeps its default.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->position, 3.0);
    EXPECT_EQ(s->align, Align::Right);
    EXPECT_FALSE(s->count);
    EXPECT_EQ(s->tint, 1.0f);

    // Only position is required, so it alone is missed from an empty object.
    EXPECT_EQ(read_error<Stop>("{}"), "missing field `position`");
    EXPECT_EQ(read_error<Stop>("null"), "invalid type: null, expected struct Stop");
    EXPECT_EQ(read_error<Stop>("\"x\""), "invalid type: string \"x\", expected struct Stop");
    // Of several wrong values the first by key order is reported.
    EXPECT_EQ(read_error<Stop>(R"({"position": "a", "align": 1})"),
              "invalid type: integer `1`, expected string or map");
    // Errors inside a nested record fail the whole read.
    EXPECT_EQ(read_error<Holder>(R"({"kind": "k", "stops": [{"position": 1}, {}]})"), "missing field `position`");
}

TEST(Records, ArrayForm) {
    auto s = from_value<Stop>(P(R"([2.5, "center"])"));
    // Two elements fill the first two fields. The other three are not required and keep their
    // defaults, so a short array is accepted once position is there.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->position, 2.5);
    EXPECT_EQ(s->align, Align::Center);
    // With the required first element missing, the array form reports the length found rather than
    // the name of the field.
    EXPECT_EQ(read_error<Stop>("[]"), "invalid length 0, expected struct Stop with 5 elements");
    // Six elements for five fields. The refusal is the same in both modes and only the wording
    // differs, as the next check shows.
    EXPECT_EQ(read_error<Stop>(R"([1, "left", "", 1, 2, 3])"), "invalid length 6, expected fewer elements in array");
    EXPECT_EQ(read_error<Stop>(R"([1, "left", "", 1, 2, 3])", ReadMode{.buffered = true}),
              "invalid length 6, expected 5 elements in sequence");
    // The runtime-only field takes no place in the array.
    auto h = from_value<Holder>(P(R"(["k", [], null, {}, true])"));
    ASSERT_TRUE(h) << h.error().message();
    // The third element is null, which means automatic; unset would need the value to be absent.
    EXPECT_TRUE(h->weight.is_auto());
    // The fifth element lands in default_, not in runtime, although runtime is declared before it.
    EXPECT_TRUE(h->default_);
}

TEST(Records, ThreeStateAndOmission) {
    Holder h;
    h.kind = "k";
    // The empty stops and names, the unset weight and the skipped runtime all drop out. A false
    // default stays because nothing tells the writer to omit it.
    EXPECT_EQ(*to_file_text(h), "{\n  \"kind\": \"k\",\n  \"default\": false\n}");
    h.weight = Tri<double>::automatic();
    // Leaves align at its default on purpose: it has no skip option and must still appear as
    // "left". The other fields hold values their options do not skip.
    h.stops.push_back(Stop{.position = 1, .leader = ".", .tint = 0.2f, .count = 4});
    h.names = {{10, "ten"}, {2, "two"}};
    // Fields come in declared order, and 0.2f is written as 0.2. The compact text below sorts its
    // keys and shows the widened 0.20000000298023224.
    EXPECT_EQ(*to_file_text(h),
              "{\n"
              "  \"kind\": \"k\",\n"
              "  \"stops\": [\n"
              "    {\n"
              "      \"position\": 1.0,\n"
              "      \"align\": \"left\",\n"
              "      \"leader\": \".\",\n"
              "      \"tint\": 0.2,\n"
              "      \"count\": 4\n"
              "    }\n"
              "  ],\n"
              "  \"weight\": null,\n"
              "  \"names\": {\n"
              "    \"2\": \"two\",\n"
              "    \"10\": \"ten\"\n"
              "  },\n"
              "  \"default\": false\n"
              "}");
    // Command results: keys in byte order, compact.
    EXPECT_EQ(to_compact_text(h),
              R"({"default":false,"kind":"k","names":{"10":"ten","2":"two"},"stops":[{"align":"left","count":4,)"
              R"("leader":".","position":1.0,"tint":0.20000000298023224}],"weight":null})");
    // Round trip through the file text.
    auto back = from_text<Holder>(*to_file_text(h));
    ASSERT_TRUE(back) << back.error().message();
    // Holds although 0.2 was shortened, because it reads back to the same float. The comparison
    // also covers runtime, so changing h.runtime before writing would make it fail.
    EXPECT_EQ(*back, h);
    EXPECT_EQ(back->runtime, 7);

    auto absent = from_value<Holder>(P(R"({"kind": "k"})"));
    // Key absent, null and a number give the three states; the null case is covered by the round
    // trip above.
    EXPECT_TRUE(absent->weight.is_unset());
    auto valued = from_value<Holder>(P(R"({"kind": "k", "weight": 2})"));
    EXPECT_EQ(valued->weight, Tri<double>(2.0));
    // Map keys arrive as strings, so a key that is not a number is described as a string where u64
    // was expected.
    EXPECT_EQ(read_error<Holder>(R"({"kind": "k", "names": {"x": "y"}})"), "invalid type: string \"x\", expected u64");
}

TEST(Writing, NonFiniteNeverReachesAFile) {
    Stop s;
    s.position = std::numeric_limits<double>::infinity();
    auto text = to_file_text(s);
    // One bad number fails the whole write, so the caller receives an error and no partial text.
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), "cannot write a number that is not finite");
    // In a value tree it stands as null, which no reader takes as a number.
    EXPECT_EQ(to_compact_text(s), R"({"align":"left","position":null})");
    // The rule also holds for a lone float with no record around it.
    EXPECT_EQ(to_compact_text(std::nanf("")), "null");
}

// Ill-formed UTF-8 that a value tree built in memory may carry: refused where it would enter a
// record, and never written to a file.
TEST(Text, InvalidUtf8IsRefusedAndNeverWritten) {
    // The literal "\x80" "abc" is split because a hex escape takes every hex digit that follows,
    // and a, b and c are hex digits. "\x82z" needs no split, as z is not one.
    const std::string bad[] = {
        "Bad\xff\xfe",        // bytes that never occur
        "\x80" "abc",          // lone continuation byte
        "\xc0\xaf",            // overlong '/'
        "\xe0\x80\xaf",        // overlong, three bytes
        "\xed\xa0\x80",        // surrogate U+D800
        "\xf4\x90\x80\x80",    // above U+10FFFF
        "ab\xe2\x82",          // truncated at the end
        "\xe2\x82z",           // truncated by an ASCII byte
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(::testing::PrintToString(text));
        // Confirms first that the sample really is ill-formed; otherwise the refusals below would
        // prove nothing.
        ASSERT_FALSE(utf8::valid(text));
        const auto as_string = from_value<std::string>(Value(text));
        ASSERT_FALSE(as_string);
        EXPECT_TRUE(as_string.error().message().starts_with("invalid value: string \""));
        EXPECT_TRUE(as_string.error().message().ends_with("\", expected a string in UTF-8"));
        // The message quotes the offending text, yet must itself be valid UTF-8, so the bad bytes
        // cannot be copied into it raw.
        EXPECT_TRUE(utf8::valid(as_string.error().message()));

        Stop stop;
        // The same text is tried as a record field, as a map key, nested in an array inside an
        // object, and as an object key. Reading into a plain Value checks these places too.
        EXPECT_FALSE(from_value<Stop>(Value{{"position", 1}, {"leader", text}}));
        EXPECT_FALSE((from_value<std::map<std::string, int>>(Value{{text, 1}})));
        EXPECT_FALSE(from_value<Value>(Value{{"a", Value::array({1, text})}}));
        EXPECT_FALSE(from_value<Value>(Value{{text, 1}}));

        // Assigning the member directly bypasses the reader, so the refusal has to come from the
        // writer's own check.
        stop.leader = text;
        const auto file = to_file_text(stop);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().message(), "cannot write text that is not valid UTF-8");
        // A counter-check: a record with well-formed text is written, so the failures around it
        // come from the bad bytes.
        Holder holder;
        holder.names[1] = "ok";
        holder.kind = "k";
        EXPECT_TRUE(to_file_text(holder));
        // Drives the sink by hand to put the bad text in a key. The failure is read from finish(),
        // which is called on an rvalue and ends the use of the sink.
        TextSink sink;
        sink.begin_object();
        sink.key(text);
        sink.null();
        sink.end_object();
        EXPECT_FALSE(std::move(sink).finish());
    }
    // Every character, up to the four-byte forms, reads and writes.
    const std::string good = "plain \u00e9 \u3000 \U0001F600";
    EXPECT_EQ(*from_value<std::string>(Value(good)), good);
    Stop stop;
    stop.leader = good;
    EXPECT_TRUE(to_file_text(stop));
}

// ASCII names compared without case: only A-Z fold, so "É" and "é" stay apart and no locale
// decides; a list's pieces come trimmed, empty ones left out.
TEST(Text, AsciiCaseAndListPieces) {
    EXPECT_EQ(utf8::ascii_lower("A-Parent \u00c9T\u00c9 .RTF"), "a-parent \u00c9t\u00c9 .rtf");
    EXPECT_TRUE(utf8::equal_ascii_nocase("ALL", "all"));
    // Both sides are five bytes long, so the length check does not decide. The bytes 0x89 and 0xA9
    // differ just in bit 0x20, as upper and lower case ASCII letters do, and folding by that bit
    // would wrongly match them.
    EXPECT_FALSE(utf8::equal_ascii_nocase("\u00c9t\u00e9", "\u00e9t\u00e9"));
    EXPECT_FALSE(utf8::equal_ascii_nocase("al", "all"));
    EXPECT_FALSE(utf8::equal_ascii_nocase("!", "\x01"));  // no bit tricks: only letters fold
    EXPECT_TRUE(utf8::starts_with_ascii_nocase("HTTPS://x", "https://"));
    EXPECT_FALSE(utf8::starts_with_ascii_nocase("http", "https://"));
    EXPECT_TRUE(utf8::ends_with_ascii_nocase("Book.IDML", ".idml"));
    // The suffix is longer than the text. The size check has to come before the subtraction 4 - 5,
    // which would wrap around in an unsigned type.
    EXPECT_FALSE(utf8::ends_with_ascii_nocase("idml", ".idml"));
    // In the second case the pieces are a space, nothing, " 4 " and an ideographic space, and only
    // "4" survives trimming. Empty text still goes through the loop once and yields one empty
    // piece, which is dropped. The results are views into the text, which the table keeps alive.
    const std::pair<std::string, std::vector<std::string_view>> lists[] = {
        {"1-3, 5,ii", {"1-3", "5", "ii"}},
        {" ,, 4 ,\u3000", {"4"}},
        {"", {}},
        {"one", {"one"}},
    };
    for (const auto& [text, want] : lists) EXPECT_EQ(utf8::pieces(text, ','), want) << text;
}

TEST(Text, WhiteSpaceTrimAndRepair) {
    struct Case {
        std::string text, trimmed;
    };
    // trim notes the end of the last character that is not a space, which is why inner spaces
    // survive. A lone 0xA0 byte decodes as INVALID and not as U+00A0, so it stays, while the
    // two-byte no-break space is removed.
    const Case cases[] = {
        {"  Bold \t", "Bold"},
        {"\u3000", ""},                                 // ideographic space alone is blank
        {"\u00a0Regular\u2009\u202f", "Regular"},      // no-break and thin spaces
        {"\u0085x\u2028\u2029", "x"},                   // next line, line and paragraph separators
        {"a \u3000 b", "a \u3000 b"},                    // inner space stays
        {"\u200bzero", "\u200bzero"},                    // zero width space is not White_Space
        {"\xa0x", "\xa0x"},                              // a stray byte is not a space
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8::trim(c.text), c.trimmed) << ::testing::PrintToString(c.text);
    EXPECT_TRUE(utf8::is_blank("\u3000 \t"));
    EXPECT_FALSE(utf8::is_blank("\u3000x"));

    // Here each bad byte gets its own replacement, so the truncated E2 82 gives two;
    // repair_subparts below gives one for the same input.
    EXPECT_EQ(utf8::repair("a\xff" "b\xe2\x82"), "a\ufffdb\ufffd\ufffd");
    // Long ASCII runs are skipped eight bytes at a time: a fault anywhere past them still counts.
    const std::pair<std::string, bool> checked[] = {
        {"", true},
        {"seven b", true},
        {"exactly8", true},
        {"sixteen bytes ok", true},
        {"sixteen bytes ok\xff", false},
        {"eight by\xe2\x82 then more ascii", false},
        {"0123456789\xc3\xa9 fine after a long run", true},
        {"0123456789abcde\xc3", false},
        {"\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x80", false},
    };
    // The lengths sit around the eight-byte step: 7 uses just the byte loop, 8 and 16 end exactly
    // on a step, and 0xC3 as the sixteenth byte falls in the last place of the second word. The
    // 0x7F run is the highest ASCII value and must not stop the fast loop.
    for (const auto& [text, ok] : checked) EXPECT_EQ(utf8::valid(text), ok) << ::testing::PrintToString(text);
    // The first word passes, fewer than eight bytes remain, and the byte loop stops at the 0xC3 at
    // index 10.
    EXPECT_EQ(utf8::ascii_end("abcdefghij\xc3\xa9", 0), 10u);
    // Starting on a continuation byte moves nothing: the position comes back as given.
    EXPECT_EQ(utf8::ascii_end("abcdefghij\xc3\xa9", 11), 11u);
    // An uneven start: one step goes from 3 to 11 and the byte loop adds the last character,
    // giving 12.
    EXPECT_EQ(utf8::ascii_end("abcdefghijkl", 3), 12u);
    // One replacement per maximal subpart: a truncated sequence is one, a byte that can never
    // start or continue a sequence one each.
    EXPECT_EQ(utf8::repair_subparts("a\xff" "b\xe2\x82"), "a\ufffdb\ufffd");
    // After E0 the second byte must be A0 to BF, so 80 does not belong to it and three
    // replacements result. F0 9F 98 is a proper start cut short by "q" and becomes one.
    EXPECT_EQ(utf8::repair_subparts("\xe0\x80\x80" "z\xf0\x9f\x98" "q"), "\ufffd\ufffd\ufffdz\ufffdq");
    // ED allows a second byte up to 9F and F4 up to 8F. A0 and 90 lie outside, so all five bytes
    // stand alone.
    EXPECT_EQ(utf8::repair_subparts("\xed\xa0\x80\xf4\x90"), "\ufffd\ufffd\ufffd\ufffd\ufffd");
    EXPECT_EQ(utf8::repair_subparts("ok \U0001F600"), "ok \U0001F600");
    // The units are "A", the pair D83D DE00, a lone low surrogate, and a high surrogate with
    // nothing after it. The pair gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the two unpaired
    // ones become U+FFFD.
    const uint8_t utf16[] = {0x00, 'A', 0xD8, 0x3D, 0xDE, 0x00, 0xDC, 0x00, 0xD8, 0x00};
    EXPECT_EQ(utf8::from_utf16be(std::span<const uint8_t>(utf16)), "A\U0001F600\ufffd\ufffd");
    EXPECT_EQ(utf8::to_utf16("A\U0001F600\xff"), (std::u16string{u'A', 0xD83D, 0xDE00, 0xFFFD}));
}

TEST(Writing, EmptyContainersAndEscapes) {
    Value v = P(R"({"b": [], "a": {}, "s": "tab\tquote\"\u0001é"})");
    EXPECT_EQ(to_pretty(v), "{\n  \"a\": {},\n  \"b\": [],\n  \"s\": \"tab\\tquote\\\"\\u0001é\"\n}");
    EXPECT_EQ(to_compact(v), R"({"a":{},"b":[],"s":"tab\tquote\"\u0001é"})");
}

// Kerning-like: adjacently tagged with a data key that sorts after the tag.
struct Kern {
    // The enumerators must keep the order of kern_variants, because the codec casts between the
    // two by index.
    enum class Kind { Metrics, Optical, Manual } kind = Kind::Metrics;
    float value = 0;
    bool operator==(const Kern&) const = default;
};
// The flag says whether a variant carries data: "manual" without a value is an error, and
// "metrics" with one that is not null is too. The last string is the name used in messages, as in
// Kern::Metrics.
constexpr Variant kern_variants[] = {
    {"metrics", false, "Metrics"}, {"optical", false, "Optical"}, {"manual", true, "Manual"}};
constexpr Adjacent kern_form{"Kern", "kind", "value", kern_variants};

}  // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// enclosing its template, and comes before the tests, whose first use would otherwise instantiate
// the general Codec.
template <>
struct Codec<Kern> {
    static Status read(const Value& v, Kern& out, ReadMode mode) {
        return read_adjacent(v, kern_form, mode, [&](size_t i, const Value* data, ReadMode m) -> Status {
            // The index counts positions in kern_variants, so the cast is right only while both
            // lists agree.
            out.kind = static_cast<Kern::Kind>(i);
            // The pointer is null when there is no payload to read, and out.value then keeps what
            // it held. The payload is read with the mode handed to the callback, not with the
            // outer one.
            if (data) return read_into(*data, out.value, m);
            return {};
        });
    }
    static void write(const Kern& k, Sink& s) {
        // The payload callback has an effect just for variants flagged as carrying data: an
        // optical Kern is written without "value", although the struct holds one.
        write_adjacent(s, kern_form, static_cast<size_t>(k.kind), [&](Sink& d) { d.f32(k.value); });
    }
};

namespace {

TEST(Tagged, Adjacent) {
    // The data key comes before the tag in this text, so reading cannot depend on their order.
    EXPECT_EQ(from_value<Kern>(P(R"({"value": 2, "kind": "manual"})"))->value, 2.0f);
    EXPECT_EQ(from_value<Kern>(P(R"(["manual", 3])"))->value, 3.0f);
    EXPECT_EQ(from_value<Kern>(P(R"({"kind": "optical", "value": null})"))->kind, Kern::Kind::Optical);
    EXPECT_EQ(from_value<Kern>(P(R"(["metrics", null])"))->kind, Kern::Kind::Metrics);
    // A numeric tag is refused in the default mode, but in buffered mode it is an index into the
    // variants: 2 selects manual, and 5 is outside 0 to 2.
    const std::pair<std::string, const char*> cases[] = {
        {read_error<Kern>(R"({"value": 1})"), "missing field `kind`"},
        {read_error<Kern>(R"({"kind": "manual"})"), "missing field `value`"},
        {read_error<Kern>(R"({"kind": "auto"})"),
         "unknown variant `auto`, expected one of `metrics`, `optical`, `manual`"},
        {read_error<Kern>(R"({"kind": "metrics", "value": 1})"),
         "invalid type: integer `1`, expected unit variant Kern::Metrics"},
        {read_error<Kern>(R"(["manual"])"), "invalid length 1, expected adjacently tagged enum Kern"},
        {read_error<Kern>(R"([])"), "invalid length 0, expected adjacently tagged enum Kern"},
        {read_error<Kern>(R"([2, 1])"), "invalid type: integer `2`, expected variant identifier"},
        {read_error<Kern>(R"([2, 1])", ReadMode{.buffered = true}), "(no error)"},
        {read_error<Kern>(R"([5, 1])", ReadMode{.buffered = true}),
         "invalid value: integer `5`, expected variant index 0 <= i < 3"},
        {read_error<Kern>("7"), "invalid type: integer `7`, expected adjacently tagged enum Kern"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
    EXPECT_EQ(to_compact_text(Kern{Kern::Kind::Manual, 0.5f}), R"({"kind":"manual","value":0.5})");
    EXPECT_EQ(*to_file_text(Kern{Kern::Kind::Optical, 0}), "{\n  \"kind\": \"optical\"\n}");
}

TEST(Parsing, DepthDuplicatesAndPositions) {
    std::string deep(300, '[');
    deep += std::string(300, ']');
    auto r = parse(deep);
    ASSERT_FALSE(r);
    // The limit is 256 levels, so the 257th opening bracket is the one reported.
    EXPECT_EQ(r.error().message(), "recursion limit exceeded at line 1 column 257");
    EXPECT_TRUE(parse(std::string(200, '[') + std::string(200, ']')));

    // The file writer refuses exactly what the reader refuses, so that no written file fails to
    // read back for its depth.
    for (const int depth : {MAX_DEPTH - 2, MAX_DEPTH, MAX_DEPTH + 2}) {
        SCOPED_TRACE(depth);
        TextSink sink(TextSink::Style::compact);
        // Each pass opens two levels, an object and an array, and the extra increment at its end
        // makes the counter match. The depths tested must therefore be even, and the closing loop
        // steps by two to undo the same number of passes.
        for (int i = 0; i < depth; ++i) {
            sink.begin_object();
            sink.key("k");
            sink.begin_array();
            ++i;
        }
        sink.null();
        for (int i = 0; i < depth; i += 2) {
            sink.end_array();
            sink.end_object();
        }
        auto text = std::move(sink).finish();
        // Exactly MAX_DEPTH levels must still be written, and must read back; two more must fail
        // in the writer.
        ASSERT_EQ(text.has_value(), depth <= MAX_DEPTH);
        if (text) EXPECT_TRUE(parse(*text));
        else EXPECT_EQ(text.error().message(), "cannot write nesting deeper than 256 levels");
    }

    // A repeated key keeps its last value, except in strict reading.
    EXPECT_EQ((*parse(R"({"a": 1, "a": 2})"))["a"], 2);
    auto strict = parse_strict("{\"a\": 1,\n \"a\": 2}");
    ASSERT_FALSE(strict);
    // Column 4 of the second line is the closing quote of the repeated key.
    EXPECT_EQ(strict.error().message(), "duplicate field `a` at line 2 column 4");
    // A key counts as repeated only within one object: nested objects and neighbours in an array
    // may reuse it.
    EXPECT_TRUE(parse_strict(R"({"a": {"a": 1}, "b": [{"a": 1}, {"a": 2}]})"));

    auto bad = parse("{\"a\": tru}");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find(" at line 1 column"), std::string::npos) << bad.error().message();
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("[1,]"));

    // Errors speak our words, never the library's "[json.exception.…]" prefix.
    struct Case {
        std::string text, error;
    };
    // An empty error means the exact wording is left open, and just the general checks in the loop
    // apply. Both out-of-range positions point at the last digit of the number. Texts with a NUL
    // are built with an explicit length, since a plain C string would end there.
    const Case errors[] = {
        {"[1e999]", "number out of range at line 1 column 6"},
        {"{\"a\":\n -1e400}", "number out of range at line 2 column 7"},
        {"\"\xff\"", ""},
        {"[1,]", ""},
        {"{\"a\" 1}", ""},
        // Read whole, by length: a NUL byte is never the end of the text.
        {std::string("{\"a\": 1}\0", 9), "syntax error while parsing value - unexpected NUL byte; expected end of input"
                                         " at line 1 column 9"},
        {std::string("[1] \0 x", 7), "syntax error while parsing value - unexpected NUL byte; expected end of input"
                                    " at line 1 column 5"},
        {std::string("[\"a\0\"]", 6), ""},
    };
    for (const Case& c : errors) {
        // Both parsers run on every case, so strict reading must word its errors the same way.
        for (const auto& r : {parse(c.text), parse_strict(c.text)}) {
            ASSERT_FALSE(r) << c.text;
            const std::string& message = r.error().message();
            if (!c.error.empty()) {
                EXPECT_EQ(message, c.error);
            }
            EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
            EXPECT_NE(message.find(" at line "), std::string::npos) << message;
        }
    }

    auto rec = from_text_strict<Stop>("{\n  \"align\": \"left\"\n}");
    ASSERT_FALSE(rec);
    // A missing field has no place of its own, and the position given is that of the closing
    // brace.
    EXPECT_EQ(rec.error().message(), "missing field `position` at line 3 column 1");
}

TEST(Fields, IntrospectionAndSettingByPosition) {
    EXPECT_EQ(field_count<Stop>, 5u);
    // Index 5 counts runtime at 4: a skipped field keeps its place among the keys, though it has
    // none in the array form.
    EXPECT_EQ(field_keys<Holder>()[5], "default");
    Stop s;
    s.position = 1;
    // Index 1 is align in the order of json_fields(). An unknown name for the same field is
    // reported as a failure below.
    ASSERT_TRUE(read_field(s, 1, P("\"right\"")));
    EXPECT_EQ(s.align, Align::Right);
    EXPECT_FALSE(read_field(s, 1, P("\"up\"")));
    size_t n = 0;
    for_each_field<Stop>([&](const auto& f) { n += f.has(opt::required) ? 1 : 0; });
    EXPECT_EQ(n, 1u);
}

}  // namespace
}  // namespace brivane::json

namespace brivane::json {
namespace {

// An internally tagged record: {"type": "text", ...fields} or ["text", field...].
struct TextAnchor {
    uint32_t start = 0;
    std::string name;
    static constexpr auto json_fields() {
        using namespace opt;
        // The order gives the slots after the tag in the array form: ["text", start, name].
        return fields<TextAnchor>("TextAnchor", BV_FIELD(TextAnchor, start, required), BV_FIELD(TextAnchor, name));
    }
};
struct Anchor {
    bool frame = false;  // the variant without fields
    TextAnchor text;
};
// read_anchor relies on "frame" being at index 0, so the order here and the test there must change
// together.
constexpr Variant anchor_variants[] = {{"frame", false, "Frame"}, {"text", true, "Text"}};
constexpr Internal anchor_form{"Anchor", "type", anchor_variants};

Status read_anchor(const Value& v, Anchor& out) {
    return read_internal(v, anchor_form, {}, [&](size_t i, const Value& body, ReadMode m) -> Status {
        out.frame = i == 0;
        // Returns before looking at the body, so other fields beside a "frame" tag, such as start,
        // are ignored.
        if (i == 0) return {};
        // The body of the array form no longer holds the tag: ["text"] is reported as length 0 and
        // ["text", 1, "n", 3] as length 3. The latter gets the buffered wording although the
        // default mode was passed in, so m must be handed on. The last argument is the name shown
        // in messages.
        return read_record(body, out.text, m, "struct variant Anchor::Text");
    });
}

TEST(Tagged, Internal) {
    // Turns success and failure alike into a string so that one table covers both. The parse
    // result is dereferenced unchecked, so the cases must be valid JSON.
    auto read = [](std::string_view text) {
        Anchor a;
        auto st = read_anchor(*parse(text), a);
        return st ? (a.frame ? std::string("frame") : "text " + std::to_string(a.text.start) + " " + a.text.name)
                  : st.error().message();
    };
    const std::pair<const char*, const char*> cases[] = {
        {R"({"type": "text", "start": 4, "name": "n"})", "text 4 n"},
        {R"({"type": "frame", "start": 4})", "frame"},
        {R"(["text", 5])", "text 5 "},
        {R"({"start": 4})", "missing field `type`"},
        {R"({"type": "text"})", "missing field `start`"},
        {R"({"type": "txt"})", "unknown variant `txt`, expected `frame` or `text`"},
        {R"({"type": 1, "start": 2})", "invalid type: integer `1`, expected variant identifier"},
        {R"(["text"])", "invalid length 0, expected struct variant Anchor::Text with 2 elements"},
        {R"(["text", 1, "n", 3])", "invalid length 3, expected 2 elements in sequence"},
        {R"("text")", "invalid type: string \"text\", expected internally tagged enum Anchor"},
    };
    // A success without a name ends in a space, as in "text 5 ", because the empty default name is
    // still appended.
    for (auto [text, want] : cases) EXPECT_EQ(read(text), want) << text;
}

}  // namespace
}  // namespace brivane::json
