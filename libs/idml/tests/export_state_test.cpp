/*
 * Builds small documents in memory and checks the state an Ex derives from them: the identifier
 * counter, the map from swatch names to Self values, and the neighbours of each threaded frame.
 * The last test needs no document and compares the text given by the element builders and by the
 * number and identifier formatters. Expected values are spelt out literally, so a change to the
 * written form shows up here before a whole package is read back.
 */
#include "idml/export.h"

#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/story.h"
#include "export_helpers.h"
#include "geom/primitives.h"

namespace export_state_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::written;

constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

// The document is otherwise empty, so the identifiers drawn depend on this number alone.
std::shared_ptr<const doc::Document> with_next_id(std::uint64_t next) {
    auto d = std::make_shared<doc::Document>();
    d->nextId = next;
    return d;
}

color::Swatch swatch(std::string name, color::SwatchValue value) {
    color::Swatch s;
    s.name = std::move(name);
    s.value = std::move(value);
    return s;
}

TEST(ExportState, Counter) {
    struct Case {
        std::uint64_t next_id;
        std::uint64_t first, second;
    };
    // The first identifier is the document's counter plus 0x101: 0x1000 gives 0x1101. MAX - 258
    // still leaves room for two distinct values; from MAX - 256 on both calls return MAX, so
    // distinctness ends there.
    const Case cases[] = {
        {0x1000, 0x1101, 0x1102},  {0, 0x101, 0x102},
        {MAX - 258, MAX - 1, MAX}, {MAX - 256, MAX, MAX},  // saturated at the start, and it never wraps round to u0
        {MAX - 255, MAX, MAX},     {MAX, MAX, MAX},
    };
    for (const Case& c : cases) {
        // Each case needs its own Ex, because every call to next_id moves the counter on.
        Ex ex(with_next_id(c.next_id), false);
        EXPECT_EQ(ex.next_id(), c.first) << c.next_id;
        EXPECT_EQ(ex.next_id(), c.second) << c.next_id;
    }
    // Lower-case hexadecimal after a "u", without padding.
    EXPECT_EQ(uid(0x1101), "u1101");
    EXPECT_EQ(uid(0xabc), "uabc");
    EXPECT_EQ(uid(MAX), "uffffffffffffffff");
    EXPECT_EQ(uid(0), "u0");
}

TEST(ExportState, SwatchIds) {
    using V = color::SwatchValue;
    auto d = std::make_shared<doc::Document>();
    const color::Color red{color::Color::Rgb{1, 0, 0}};
    d->swatches = {
        swatch("[Black]", V::Color{red, color::ColorType::Process}),
        swatch("a:b%c", V::Color{red, color::ColorType::Spot}),
        swatch("Paper", V::Color{red, color::ColorType::Process}),
        swatch("Paper 2", V::Color{red, color::ColorType::Process}),
        swatch("T", V::Tint{"a:b%c", 0.5f}),
        swatch("G", V::Gradient{}),
        swatch("Plain", V::None{}),
        swatch("Reg", V::Registration{}),
        swatch("Pap", V::Paper{}),
        swatch("T", V::Color{red, color::ColorType::Process}),  // a repeated name keeps the first
    };
    Ex ex(d, true);
    // Self values must stay unique even when names differ. "[Paper]" already holds Color/Paper, so
    // the swatch "Paper" becomes Color/Paper 2; that in turn is taken when "Paper 2" arrives,
    // which becomes Color/Paper 2 2. A name that is not in the map, the empty one included,
    // resolves to Swatch/None.
    const std::pair<const char*, const char*> cases[] = {
        {"[None]", "Swatch/None"},
        {"[Paper]", "Color/Paper"},
        {"[Black]", "Color/Black"},
        {"[Registration]", "Color/Registration"},
        {"a:b%c", "Color/a%3ab%25c"},
        {"Paper", "Color/Paper 2"},
        {"Paper 2", "Color/Paper 2 2"},
        {"T", "Tint/T"},
        {"G", "Gradient/G"},
        {"Plain", "Swatch/Plain"},
        {"Reg", "Color/Reg"},
        {"Pap", "Color/Pap"},
        {"Unknown", "Swatch/None"},
        {"", "Swatch/None"},
    };
    for (const auto& [name, self] : cases) EXPECT_EQ(ex.sw(name), self) << name;
    // The document lists ten swatches, but "[Black]" falls on a fixed entry and the second "T"
    // adds none.
    EXPECT_EQ(ex.swatch_ids.size(), 12u);  // four fixed, eight of the document
    EXPECT_TRUE(ex.embed_images);
}

TEST(ExportState, Threads) {
    auto d = std::make_shared<doc::Document>();
    auto story = [&](std::uint64_t id, std::vector<std::uint64_t> frames) {
        auto s = std::make_shared<doc::Story>(doc::Story::new_(doc::StoryId(id)));
        for (auto f : frames) s->frames.push_back(doc::ItemId(f));
        d->stories[doc::StoryId(id)] = s;
    };
    // Order in the list is thread order: 11 gets 10 before it and 12 after it.
    story(1, {10, 11, 12});
    story(2, {20});
    story(3, {30, 12});  // a frame in two stories keeps the later story's neighbours
    story(4, {});
    Ex ex(d, false);
    using I = doc::ItemId;
    // Frame 12 ends both story 1 and story 3. Its previous frame is 30, from story 3, while 11
    // still names 12 as its next.
    const std::pair<std::uint64_t, Thread> cases[] = {
        {10, {std::nullopt, I(11)}},        {11, {I(10), I(12)}},        {12, {I(30), std::nullopt}},
        {20, {std::nullopt, std::nullopt}}, {30, {std::nullopt, I(12)}},
    };
    for (const auto& [frame, thread] : cases) {
        // Stops the test on a missing frame, since at() would throw.
        ASSERT_TRUE(ex.threads.contains(I(frame))) << frame;
        EXPECT_EQ(ex.threads.at(I(frame)), thread) << frame;
    }
    // Frame 12 counts once and the story without frames adds nothing: 10, 11, 12, 20 and 30.
    EXPECT_EQ(ex.threads.size(), 5u);
}

TEST(ExportState, Builders) {
    const std::string root = written(pkg_root("Story"));
    EXPECT_EQ(root,
              "<idPkg:Story xmlns:idPkg=\"http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging\" "
              "DOMVersion=\"16.0\"/>\n");
    EXPECT_EQ(lint(part_text(pkg_root("Graphic"))), "");
    EXPECT_TRUE(part_text(pkg_root("Graphic"))
                    .starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<idPkg:Graphic "));

    El e("E");
    e.set("A", "1");
    e.children.emplace_back(El("Child"));
    // Without properties no empty Properties element is added.
    EXPECT_EQ(with_props(e, {}), e);
    std::vector<Node> props;
    props.emplace_back(prop_el("Leader", "string", ""));
    props.emplace_back(prop_el("AppliedFont", "string", "a<b"));
    // Properties goes ahead of the child that was already there. An empty property keeps its
    // opening and closing tags, whereas Child, which has no content, closes itself.
    const std::string out = written(with_props(e, std::move(props)));
    EXPECT_EQ(out,
              "<E A=\"1\">\n"
              "\t<Properties>\n"
              "\t\t<Leader type=\"string\"></Leader>\n"
              "\t\t<AppliedFont type=\"string\">a&lt;b</AppliedFont>\n"
              "\t</Properties>\n"
              "\t<Child/>\n"
              "</E>\n");
    EXPECT_EQ(lint(part_text(with_props(e, {Node(El("X"))}))), "");

    // 0.1 + 0.2 is slightly more than 0.3 in binary, and the excess must not reach the text.
    EXPECT_EQ(affine_s(geom::Affine(1, 0, 0, 1, 0.1 + 0.2, -2.5)), "1 0 0 1 0.3 -2.5");
    // Negative zero loses its sign, a third stops at nine decimals, 1e-10 rounds to 0, and 1e15 is
    // written without an exponent.
    EXPECT_EQ(affine_s(geom::Affine(0.5, -0.0, 1.0 / 3.0, 1e-10, 1e15, -7)), "0.5 0 0.333333333 0 1000000000000000 -7");

    // The percent sign is escaped too, so a literal "%3a" becomes "%253a" and cannot collide with
    // an escaped colon.
    const std::pair<const char*, const char*> escapes[] = {
        {"a:b", "a%3ab"}, {"50%", "50%25"}, {"%3a", "%253a"}, {":%:", "%3a%25%3a"}, {"plain", "plain"}, {"", ""},
    };
    for (const auto& [in, out_] : escapes) EXPECT_EQ(esc_id(in), out_) << in;
}

}  // namespace export_state_test
