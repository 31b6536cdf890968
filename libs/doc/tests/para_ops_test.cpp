/*
 * Exercises how a sparse set of paragraph attributes (ParaAttrs) works with a full record
 * (ParaProps): merge lays one set over another, apply writes a set onto a record, delta gives the
 * set that turns one record into another, and common gives what a group of records share. Two laws
 * tie them together: applying a.delta(b) to a gives b, and applying the common set of one record
 * to the defaults gives that record back. Attributes such as startAt and kinsoku have three states
 * in a set (unset, automatic, value), and automatic becomes an empty optional in the record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "doc/attrs/para_attrs.h"
#include "json/record.h"

namespace para_ops_test {

using namespace brivane::doc;
namespace json = brivane::json;

namespace {

// Alignment is fixed at Left and alignOn stays empty, so tabs built here differ only in position
// and leader.
TabStop tab(double position, std::string leader = "") {
    return TabStop{position, TabAlign::Left, std::move(leader), ""};
}

// The span views p in place as a list of one record, so nothing is copied to make the call.
ParaAttrs common_of(const ParaProps& p) { return ParaProps::common(std::span(&p, 1)); }

// Every attribute equal: no delta either way.
void expect_same(const ParaProps& a, const ParaProps& b) {
    // Comparing through delta lets a failure print just the attributes that differ. A record
    // holding NaN would fail here even against itself, because delta treats NaN as a difference.
    EXPECT_TRUE(a.delta(b).is_empty()) << json::to_compact_text(a.delta(b));
}

}  // namespace

TEST(ParaOps, Count) {
    EXPECT_EQ(ParaAttrs{}.count(), 0u);
    EXPECT_TRUE(ParaAttrs{}.is_empty());
    ParaAttrs a;
    // Automatic is a state that was set, so it counts. The same goes for the empty list and the
    // empty string below: presence is counted, not content.
    a.startAt = json::Tri<std::uint32_t>::automatic();
    EXPECT_EQ(a.count(), 1u);
    EXPECT_FALSE(a.is_empty());
    ParaAttrs t;
    t.tabs = std::vector<TabStop>{};
    t.listName = "";
    EXPECT_EQ(t.count(), 2u);
    // The common set of one record holds each attribute, so 74 is the size of the whole set.
    // Adding an attribute changes this number, the other 74s and the 73 further down.
    EXPECT_EQ(common_of(ParaProps::defaults()).count(), 74u);
}

TEST(ParaOps, Merge) {
    ParaAttrs base;
    base.tabs = std::vector<TabStop>{tab(10), tab(20)};
    base.leftIndent = 5;
    base.kinsoku = Kinsoku{"Hard", "a", "b", "c", "d"};

    // An unset attribute in the argument leaves the target alone, so merging an empty set changes
    // nothing.
    ParaAttrs same = base;
    same.merge(ParaAttrs{});
    EXPECT_EQ(same, base);

    // An empty tab list and an automatic kinsoku both count as set, so they replace the two tabs
    // and the "Hard" value of the base. leftIndent is unset here and keeps its 5.
    ParaAttrs over;
    over.tabs = std::vector<TabStop>{};
    over.kinsoku = json::Tri<Kinsoku>::automatic();
    over.rightIndent = 3;
    ParaAttrs merged = base;
    merged.merge(over);
    ASSERT_TRUE(merged.tabs.has_value());
    EXPECT_TRUE(merged.tabs->empty());
    EXPECT_TRUE(merged.kinsoku.is_auto());
    EXPECT_EQ(merged.leftIndent, 5.0);
    EXPECT_EQ(merged.rightIndent, 3.0);

    // Just `on` is changed, but the rule also carries its default weight of 1.0, and that default
    // wins over the 4 already in r.
    ParaAttrs rule_over;
    rule_over.ruleAbove = Rule{};
    rule_over.ruleAbove->on = true;
    ParaAttrs r = base;
    r.ruleAbove = Rule{};
    r.ruleAbove->weight = 4;
    r.merge(rule_over);
    EXPECT_EQ(r.ruleAbove->weight, 1.0);  // replaced whole, not combined
}

TEST(ParaOps, Apply) {
    ParaProps p;
    ParaAttrs style;
    style.kinsoku = Kinsoku{"Soft", "", "", "", ""};
    style.paragraphKashidaWidth = 3.0;
    style.startAt = 4u;
    style.tabs = std::vector<TabStop>{tab(1)};
    p.apply(style);
    ASSERT_TRUE(p.kinsoku.has_value());
    EXPECT_EQ(p.kinsoku->name, "Soft");
    EXPECT_EQ(p.paragraphKashidaWidth, std::optional<double>(3.0));
    EXPECT_EQ(p.startAt, std::optional<std::uint32_t>(4u));

    // Applied second, so its values win. Automatic empties the optional in the record, taking the
    // kashida width from 3.0 to none, while startAt is unset here and keeps the 4 from the style.
    ParaAttrs local;
    local.kinsoku = json::Tri<Kinsoku>::automatic();
    local.paragraphKashidaWidth = json::Tri<double>::automatic();
    local.borderWeights = Sides{1, 2, 3, 4};
    p.apply(local);
    EXPECT_FALSE(p.kinsoku.has_value());
    EXPECT_FALSE(p.paragraphKashidaWidth.has_value());
    EXPECT_EQ(p.startAt, std::optional<std::uint32_t>(4u));
    EXPECT_EQ(p.borderWeights, (Sides{1, 2, 3, 4}));
    EXPECT_EQ(p.tabs, std::vector<TabStop>{tab(1)});
}

TEST(ParaOps, DeltaOfARecordWithItself) {
    const ParaProps d;
    EXPECT_TRUE(d.delta(d).is_empty());
    // NaN never equals itself, so the rule that holds it counts as changed even between a record
    // and itself. The whole rule is one attribute, hence a count of 1.
    ParaProps nan;
    nan.ruleAbove.weight = std::numeric_limits<double>::quiet_NaN();
    const ParaAttrs self = nan.delta(nan);
    EXPECT_EQ(self.count(), 1u);
    EXPECT_TRUE(self.ruleAbove.has_value());
    // 0.0 and -0.0 compare equal, so a change of sign on zero gives no delta and would not be
    // carried over by apply.
    ParaProps z, nz;
    z.leftIndent = 0.0;
    nz.leftIndent = -0.0;
    EXPECT_TRUE(z.delta(nz).is_empty());
}

TEST(ParaOps, DeltaCases) {
    // The lambdas capture nothing and so convert to plain function pointers. `first` shapes the
    // starting record and `second` the target, both beginning as defaults.
    struct Case {
        const char* name;
        void (*first)(ParaProps&);
        void (*second)(ParaProps&);
        const char* expected;  // the delta in compact JSON
    };
    // The expected texts have their keys sorted by name, and a changed attribute appears whole:
    // altering one border offset yields the full [0.0,0.0,5.0,0.0]. A value that disappears is
    // written as null, which apply reads as automatic and clears.
    const std::vector<Case> cases{
        {"single and single", [](ParaProps&) {}, [](ParaProps& p) { p.spanColumns = SpanColumns{}; }, "{}"},
        {"span 2 to split 2", [](ParaProps& p) { p.spanColumns = SpanColumns::span(2); },
         [](ParaProps& p) { p.spanColumns = SpanColumns::split(2); },
         R"({"spanColumns":{"columns":2,"kind":"split"}})"},
        {"span 2 to span 3", [](ParaProps& p) { p.spanColumns = SpanColumns::span(2); },
         [](ParaProps& p) { p.spanColumns = SpanColumns::span(3); }, R"({"spanColumns":{"columns":3,"kind":"span"}})"},
        {"tab leader",
         [](ParaProps& p) {
             p.tabs = {tab(1), tab(2)};
         },
         [](ParaProps& p) {
             // Just the leader of the second tab differs, yet the delta carries both tabs, since a
             // list is replaced as a unit.
             p.tabs = {tab(1), tab(2, ".")};
         },
         R"({"tabs":[{"align":"left","position":1.0},{"align":"left","leader":".","position":2.0}]})"},
        {"rule tint", [](ParaProps&) {}, [](ParaProps& p) { p.ruleBelow.tint = 0.5f; },
         R"({"ruleBelow":{"color":"[Black]","columnWidth":true,"leftIndent":0.0,"offset":0.0,)"
         R"("on":false,"rightIndent":0.0,"tint":0.5,"weight":1.0}})"},
        {"third number", [](ParaProps&) {}, [](ParaProps& p) { p.borderOffsets[2] = 5; },
         R"({"borderOffsets":[0.0,0.0,5.0,0.0]})"},
        {"start number appears", [](ParaProps&) {}, [](ParaProps& p) { p.startAt = 1u; }, R"({"startAt":1})"},
        {"start number goes", [](ParaProps& p) { p.startAt = 1u; }, [](ParaProps&) {}, R"({"startAt":null})"},
        {"kashida goes", [](ParaProps& p) { p.paragraphKashidaWidth = 2.0; }, [](ParaProps&) {},
         R"({"paragraphKashidaWidth":null})"},
        {"kinsoku goes", [](ParaProps& p) { p.kinsoku = Kinsoku{}; }, [](ParaProps&) {}, R"({"kinsoku":null})"},
        {"kinsoku hanging differs",
         [](ParaProps& p) {
             p.kinsoku = Kinsoku{"K", "", "", "", "a"};
         },
         [](ParaProps& p) {
             p.kinsoku = Kinsoku{"K", "", "", "", "b"};
         },
         R"({"kinsoku":{"hanging":"b","inseparable":"","name":"K","noEnd":"","noStart":""}})"},
        {"nested chars",
         [](ParaProps& p) {
             p.nestedStyles = {NestedStyle{"", true, 1, NestedUntil::of_chars("a")}};
         },
         [](ParaProps& p) {
             p.nestedStyles = {NestedStyle{"", true, 1, NestedUntil::of_chars("b")}};
         },
         R"({"nestedStyles":[{"count":1,"style":"","through":true,"until":{"chars":"b","kind":"chars"}}]})"},
        {"tint", [](ParaProps&) {}, [](ParaProps& p) { p.shadingTint = 0.3f; },
         R"({"shadingTint":0.30000001192092896})"},
    };
    for (const auto& c : cases) {
        ParaProps a, b;
        c.first(a);
        c.second(b);
        const ParaAttrs d = a.delta(b);
        // Compact text shows a float widened to double, so 0.3f reads 0.30000001192092896, while
        // 0.5f is exact in binary and stays 0.5.
        EXPECT_EQ(json::to_compact_text(d), c.expected) << c.name;
        // Applying the delta to the first record gives the second.
        ParaProps applied = a;
        applied.apply(d);
        expect_same(applied, b);
    }
}

TEST(ParaOps, CommonOfOneRecordSetsEverything) {
    // With no records there is nothing to share, so the result is empty rather than full.
    EXPECT_TRUE(ParaProps::common({}).is_empty());
    const ParaAttrs all = common_of(ParaProps::defaults());
    EXPECT_EQ(all.count(), 74u);
    // An empty optional in the record is reported as automatic, not as unset. Unset would mean
    // that the records disagree, and applying the set could then no longer clear a value.
    EXPECT_TRUE(all.paragraphKashidaWidth.is_auto());
    EXPECT_TRUE(all.startAt.is_auto());
    EXPECT_TRUE(all.kinsoku.is_auto());
    ASSERT_TRUE(all.tabs.has_value());
    EXPECT_TRUE(all.tabs->empty());
    // Automatic attributes keep their key with a null value, so the JSON also has 74 entries.
    const json::Value v = json::to_value(all);
    EXPECT_EQ(v.size(), 74u);
    EXPECT_TRUE(v["startAt"].is_null());
    EXPECT_EQ(json::to_compact(v["nestedStyles"]), "[]");

    ParaProps three;
    three.startAt = 3u;
    three.kinsoku = Kinsoku{"Hard", "", "", "", ""};
    ParaAttrs c = common_of(three);
    EXPECT_EQ(c.startAt, json::Tri<std::uint32_t>(3u));
    // The result shares nothing with its input.
    c.kinsoku.value().name = "changed";
    EXPECT_EQ(three.kinsoku->name, "Hard");

    // Explicit overrides merged over it win, the middle state included; the rest stays.
    ParaAttrs explicit_;
    explicit_.startAt = json::Tri<std::uint32_t>::automatic();
    explicit_.tabs = std::vector<TabStop>{tab(9)};
    ParaAttrs merged = common_of(three);
    merged.merge(explicit_);
    EXPECT_TRUE(merged.startAt.is_auto());
    EXPECT_EQ(merged.tabs, std::optional(std::vector<TabStop>{tab(9)}));
    EXPECT_EQ(merged.kinsoku.value().name, "Hard");
    // startAt and tabs were already set, so the merge replaces them in place and the count does
    // not move.
    EXPECT_EQ(merged.count(), 74u);

    // Applied to the defaults, the common set of a record gives that record back.
    ParaProps rebuilt;
    rebuilt.apply(common_of(three));
    expect_same(rebuilt, three);
}

// leftIndent differs (5 against 6) and is left out, which takes the count from 74 to 73. startAt
// is 2 in both records and stays, as do the attributes left at their defaults.
TEST(ParaOps, CommonOfSeveralRecordsKeepsWhatTheyShare) {
    ParaProps a, b;
    a.leftIndent = 5;
    b.leftIndent = 6;
    a.startAt = 2u;
    b.startAt = 2u;
    const std::vector<ParaProps> both{a, b};
    const ParaAttrs c = ParaProps::common(both);
    EXPECT_FALSE(c.leftIndent.has_value());
    EXPECT_EQ(c.startAt, json::Tri<std::uint32_t>(2u));
    EXPECT_EQ(c.count(), 73u);
}

}  // namespace para_ops_test
