/*
 * Checks how override records (CharAttrs) and resolved records (CharProps) work on each other. A
 * merge lays one set of overrides over another, apply writes overrides into a resolved record,
 * delta yields the overrides that lead from one record to another, and common keeps what a group
 * of records agrees on. Fixed cases pin the edges: automatic values, empty lists, NaN and negative
 * zero. Seeded random records then check that applying a delta reaches its target, and that the
 * common set of one record rebuilds it.
 */
#include "doc/attrs/char_attrs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "doc/attrs/ops.h"
#include "json/record.h"

namespace char_ops_test {

using namespace brivane::doc;
using brivane::json::Tri;
namespace json = brivane::json;

namespace {

// Random resolved values from small pools, so that two records agree on some fields.
struct Generator {
    // Each draw advances this engine, so the seed and the order of the calls decide the records;
    // reordering fields or pools changes what every later index stands for.
    std::mt19937 rng;
    // The distribution includes both ends, hence n - 1: pick(4) gives 0 to 3. n must be at least
    // 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    void fill(std::string& v) { v = std::vector<std::string>{"", "A", "Regular", "[Black]"}[pick(4)]; }
    // Both zeros are in the pool because they must count as equal. NaN is left out: it differs
    // from itself, so a check for an empty delta could not hold.
    void fill(double& v) { v = std::vector<double>{0.0, -0.0, 1.5, -3.0, 12.0}[pick(5)]; }
    void fill(float& v) { v = std::vector<float>{0.3f, 1.0f, 0.5f}[pick(3)]; }
    void fill(std::uint32_t& v) { v = static_cast<std::uint32_t>(pick(3)); }
    void fill(bool& v) { v = pick(2) == 1; }
    void fill(Kerning& v) {
        v = std::vector<Kerning>{Kerning::metrics(), Kerning::optical(), Kerning::none(), Kerning::manual(0),
                                 Kerning::manual(-20)}[pick(5)];
    }
    void fill(Leading& v) {
        v = std::vector<Leading>{Leading::automatic(), Leading::points(14), Leading::points(0)}[pick(3)];
    }
    void fill(std::vector<std::string>& v) {
        v = std::vector<std::vector<std::string>>{{}, {"liga"}, {"liga", "-kern"}, {"-kern", "liga"}}[pick(4)];
    }
    void fill(std::optional<double>& v) {
        if (pick(2)) v.reset();
        else v = std::vector<double>{0.5, 2.0}[pick(2)];
    }
    // The cast needs enumerators that run from 0 without gaps, as many as json_names lists.
    template <class E>
        requires std::is_enum_v<E>
    void fill(E& v) { v = static_cast<E>(pick(static_cast<int>(json_names(E{}).size()))); }

    CharProps record() {
        CharProps p;
        // The type of each field picks the fill overload. A reference to a non-const value allows
        // no conversion, so a field of a new type does not compile until it gets its own overload.
        json::for_each_field<CharProps>([&](const auto& f) { fill(f.get(p)); });
        return p;
    }
};

// Field-by-field comparison of resolved records, with the equality of the override records.
bool same(const CharProps& a, const CharProps& b) {
    // Equal deltas from the defaults mean that both records depart from them in the same way; the
    // direct delta must then find nothing to change. A NaN in either record makes the result
    // false.
    return CharProps::defaults().delta(a) == CharProps::defaults().delta(b) && a.delta(b).is_empty();
}

}  // namespace

TEST(CharOps, CountAndIsEmpty) {
    CharAttrs a;
    EXPECT_EQ(a.count(), 0u);
    EXPECT_TRUE(a.is_empty());
    // Automatic is a set state of its own, so it counts although it carries no number.
    a.underlineOffset = Tri<double>::automatic();
    EXPECT_EQ(a.count(), 1u);
    EXPECT_FALSE(a.is_empty());
    CharAttrs b;
    // An empty list is a value, unlike an unset field, and so is the empty string below.
    b.otfFeatures = std::vector<std::string>{};
    EXPECT_EQ(b.count(), 1u);
    b.fontFamily = "";
    EXPECT_EQ(b.count(), 2u);
}

TEST(CharOps, Merge) {
    CharAttrs base;
    base.size = 9.0;
    base.conditions = std::vector<std::string>{"print"};
    base.trailingAki = 2.0;
    base.fontFamily = "A";

    CharAttrs unchanged = base;
    unchanged.merge(CharAttrs{});
    EXPECT_EQ(unchanged, base);

    CharAttrs over;
    // The empty list must replace "print"; merging does not append to lists or skip empty ones.
    over.conditions = std::vector<std::string>{};
    over.trailingAki = Tri<double>::automatic();
    over.fontStyle = "Bold";
    CharAttrs merged = base;
    merged.merge(over);
    EXPECT_EQ(merged.conditions, std::vector<std::string>{});
    EXPECT_TRUE(merged.trailingAki.is_auto());
    EXPECT_EQ(merged.size, 9.0);
    EXPECT_EQ(merged.fontFamily, "A");
    EXPECT_EQ(merged.fontStyle, "Bold");
    // Four fields were set in the base and fontStyle is new: 4 + 1 = 5. Overwritten fields are not
    // counted twice.
    EXPECT_EQ(merged.count(), 5u);
}

TEST(CharOps, Apply) {
    CharProps p;
    p.strikethroughWeight = 1.5;
    CharAttrs a;
    a.strikethroughWeight = Tri<double>::automatic();
    a.underlineWeight = 0.25;
    a.kerning = Kerning::manual(-20);
    a.otfFeatures = std::vector<std::string>{"smcp"};
    p.apply(a);
    // A resolved record shows automatic as nullopt, so the override has to remove the 1.5 rather
    // than leave it.
    EXPECT_EQ(p.strikethroughWeight, std::nullopt);
    EXPECT_EQ(p.underlineWeight, 0.25);
    EXPECT_EQ(p.kerning, Kerning::manual(-20));
    EXPECT_EQ(p.otfFeatures, std::vector<std::string>{"smcp"});
    EXPECT_EQ(p.fontFamily, "Source Serif 4");
}

TEST(CharOps, DeltaCases) {
    const CharProps d;
    EXPECT_TRUE(d.delta(d).is_empty());

    CharProps nan = d;
    // NaN is unequal to itself, so even the delta of a record with itself reports this one field.
    nan.tracking = std::numeric_limits<double>::quiet_NaN();
    CharAttrs self = nan.delta(nan);
    EXPECT_EQ(self.count(), 1u);
    ASSERT_TRUE(self.tracking);
    EXPECT_TRUE(std::isnan(*self.tracking));

    CharProps manual = d;
    manual.kerning = Kerning::manual(0);
    EXPECT_EQ(d.delta(manual).kerning, Kerning::manual(0));

    CharProps a = d, b = d;
    a.otfFeatures = {"liga", "-kern"};
    b.otfFeatures = {"-kern", "liga"};
    EXPECT_EQ(a.delta(b).otfFeatures, b.otfFeatures);

    CharProps weight = d;
    weight.underlineWeight = 0.5;
    EXPECT_EQ(d.delta(weight).underlineWeight, Tri<double>(0.5));
    // Going back to no weight has to yield automatic: an unset field would leave the 0.5 in place
    // when the delta is applied.
    EXPECT_TRUE(weight.delta(d).underlineWeight.is_auto());

    CharProps zero = d;
    zero.size = -0.0;
    CharProps pos = d;
    pos.size = 0.0;
    EXPECT_TRUE(zero.delta(pos).is_empty());
}

TEST(CharOps, DeltaAppliedGivesTarget) {
    Generator gen{std::mt19937(12345)};
    for (int i = 0; i < 300; ++i) {
        const CharProps first = gen.record();
        const CharProps second = gen.record();
        CharProps applied = first;
        applied.apply(first.delta(second));
        // The check goes through delta, not bits: with -0.0 in first and 0.0 in second, no
        // override arises and applied keeps -0.0, which still counts as equal.
        EXPECT_TRUE(applied.delta(second).is_empty()) << i;
        EXPECT_TRUE(second.delta(applied).is_empty()) << i;
    }
}

TEST(CharOps, CommonOfOneRecord) {
    Generator gen{std::mt19937(777)};
    for (int i = 0; i < 100; ++i) {
        const CharProps one = gen.record();
        const CharAttrs all = CharProps::common(std::span(&one, 1));
        // A single record agrees with itself everywhere, so every attribute is set and the random
        // start of target below cannot show through.
        EXPECT_EQ(all.count(), char_attribute_count);
        CharProps target = gen.record();
        target.apply(all);
        EXPECT_TRUE(same(target, one)) << i;
    }
    const CharProps d;
    EXPECT_TRUE(CharProps::common(std::span(&d, 1)).underlineWeight.is_auto());
    // With no records there is nothing to agree on, and the result is empty rather than full.
    EXPECT_TRUE(CharProps::common({}).is_empty());
}

TEST(CharOps, CommonOfSeveralKeepsAgreement) {
    CharProps a, b;
    b.size = 9.0;
    b.underlineWeight = 1.0;
    const std::vector<CharProps> records{a, b};
    const CharAttrs c = CharProps::common(records);
    // Two fields differ: size is 12.0 against 9.0, and underlineWeight is nullopt against 1.0.
    EXPECT_EQ(c.count(), char_attribute_count - 2);
    EXPECT_FALSE(c.size);
    // Unset here means disagreement, whereas leadingAki, nullopt in both records, comes back as
    // automatic.
    EXPECT_TRUE(c.underlineWeight.is_unset());
    EXPECT_TRUE(c.leadingAki.is_auto());
}

TEST(Ops, StripUnderscores) {
    // Leading, doubled and trailing underscores all go; the capital F is already in the input.
    // Hyphens and spaces stay.
    EXPECT_EQ(strip_underscores("_font__Family_"), "fontFamily");
    EXPECT_EQ(strip_underscores("a-b c"), "a-b c");
    EXPECT_EQ(strip_underscores("___"), "");
}

}  // namespace char_ops_test
