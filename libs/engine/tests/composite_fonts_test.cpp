// Export tagging of styles, and composite fonts set and listed by command.

#include <string>

#include <gtest/gtest.h>

#include "doc/cjk.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "fixture.h"

namespace composite_fonts_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;

// "Body" is made both as a paragraph and as a character style, so the tests can show that equal
// names of the two kinds are kept apart.
struct Tagging : ::testing::Test {
    Session s;
    // Points at the session's active state, so it can be set only after the document has been
    // added.
    DocState* st = nullptr;

    void SetUp() override {
        s.add_document(DocState::new_(document()));
        st = s.active_state();
        ASSERT_TRUE(s.execute("style.paragraph.create", params(R"({"name": "Body"})")));
        ASSERT_TRUE(s.execute("style.character.create", params(R"({"name": "Body"})")));
        ASSERT_TRUE(s.execute("style.character.create", params(R"({"name": "Code"})")));
    }
    // Puts success and refusal into one string, so a table row can expect either. An answer is
    // compared as dumped text, which makes the order of its members part of the expectation.
    std::string answer(const char* id, const std::string& p) {
        auto r = s.execute(id, params(p.c_str()));
        return r ? r->dump() : r.error().message();
    }
    // Goes through the state's document on each call, so it shows the styles as the last command
    // left them.
    const doc::Styles& styles() const { return *st->doc->styles; }
    std::string tags() const {
        std::string out;
        // Each entry is written as key=tag.class; so a paragraph style with the tag h2 and no
        // class reads "p:Body=h2.;". The prefixes p: and c: tell paragraph from character styles.
        for (const auto& [key, tag] : styles().exportTags) out += key + "=" + tag.tag + "." + tag.class_ + ";";
        return out;
    }
};

TEST_F(Tagging, ExportTags) {
    struct Case {
        const char* p;
        const char* answer;
        const char* tags;  // the stored entries afterwards
    };
    // The rows share one document, so each starts from the entries the row before it left. A
    // member that isn't given keeps its stored value: `class` lead joins the earlier tag h2. An
    // empty text clears a member, and an entry with both empty is dropped, as the sixth row shows
    // for the paragraph Body. Style names are case-sensitive.
    const Case cases[] = {
        {R"({"style": "Body", "tag": "h2"})", R"({"class":"","tag":"h2"})", "p:Body=h2.;"},
        {R"({"style": "Body", "character": true, "tag": "em"})", R"({"class":"","tag":"em"})",
         "c:Body=em.;p:Body=h2.;"},
        {R"({"style": "Code", "character": true, "class": "mono"})", R"({"class":"mono","tag":""})",
         "c:Body=em.;c:Code=.mono;p:Body=h2.;"},
        {R"({"style": "Body", "tag": 5, "class": "lead"})", "invalid parameters for `style.exportTag`: `tag` must be a text",
         "c:Body=em.;c:Code=.mono;p:Body=h2.;"},
        {R"({"style": "Body", "class": "lead"})", R"({"class":"lead","tag":"h2"})",
         "c:Body=em.;c:Code=.mono;p:Body=h2.lead;"},
        {R"({"style": "Body", "tag": "", "class": ""})", R"({"class":"","tag":""})", "c:Body=em.;c:Code=.mono;"},
        {R"({"style": "Code", "character": true, "class": ""})", R"({"class":"","tag":""})", "c:Body=em.;"},
        {R"({"style": "Code", "character": 1, "tag": "code"})",
         "invalid parameters for `style.exportTag`: `character` must be true or false", "c:Body=em.;"},
        {R"({"style": "body", "tag": "p"})", "invalid parameters for `style.exportTag`: no style `body`",
         "c:Body=em.;"},
        {R"({"tag": "p"})", "invalid parameters for `style.exportTag`: `style` required", "c:Body=em.;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer("style.exportTag", c.p), c.answer) << c.p;
        EXPECT_EQ(tags(), c.tags) << c.p;
    }
}

// A font's definition: `entries` entries, each with `entry` as its members.
std::string font(const std::string& name, const std::string& entry, std::size_t entries = 1) {
    std::string out = R"({"name": ")" + name + R"(", "entries": [)";
    // `entry` is spliced in between braces as raw text. A caller can therefore close the brace
    // inside it and open another, which yields two entries from one string.
    for (std::size_t i = 0; i < entries; ++i) out += (i ? ", {" : "{") + entry + "}";
    return out + "]}";
}

// One message covers all these checks, so a failing row doesn't tell which rule was broken.
constexpr const char* REFUSED =
    "invalid parameters for `style.compositeFont.set`: invalid name, base entry, font, scale or baseline shift";

TEST_F(Tagging, CompositeFontChecks) {
    const std::string base = R"("family": "Noto Serif")";
    struct Case {
        std::string p;
        const char* error;  // null: set
    };
    const Case cases[] = {
        {font("Mixed", base + R"(, "characters": "あい")"), REFUSED},  // no base entry
        {font("Mixed", base + R"(, "relativeSize": 0)"), REFUSED},
        {font("Mixed", base + R"(, "relativeSize": 100.5)"), REFUSED},
        {font("Mixed", base + R"(, "horizontalScale": -1)"), REFUSED},
        {font("Mixed", base + R"(, "verticalScale": 1e308)"), REFUSED},
        {font("Mixed", base + R"(, "baselineShift": -100.1)"), REFUSED},
        {font("Mixed", R"("family": " \u3000")"), REFUSED},
        {font(" \u2003", base), REFUSED},
        {font("Mixed", base, 1025), REFUSED},
        {R"({"name": "Mixed", "entries": []})", REFUSED},
        {R"({"name": "Mixed"})", REFUSED},
        {font("Mixed", base + R"(, "relativeSize": 100, "baselineShift": -100)"), nullptr},
        {font("Mixed", base, 1024), nullptr},
    };
    for (const Case& c : cases) {
        // Held from before the call, so that a refusal can be shown to leave the document as it
        // was.
        const auto before = st->doc;
        auto r = s.execute("style.compositeFont.set", params(c.p.c_str()));
        if (c.error) {
            // The text is cut to 200 characters because the rows with over a thousand entries
            // would flood the failure output.
            ASSERT_FALSE(r) << c.p.substr(0, 200);
            EXPECT_EQ(r.error().message(), c.error) << c.p.substr(0, 200);
            EXPECT_EQ(st->doc, before) << c.p.substr(0, 200);
        } else {
            ASSERT_TRUE(r) << c.p.substr(0, 200) << ": " << r.error().message();
            // The extra parentheses keep the macro from splitting its arguments at the comma
            // inside the braces.
            EXPECT_EQ(*r, (json::Value{{"name", "Mixed"}}));
        }
    }
    // Both accepted rows use the name Mixed, so the second replaced the first: one font remains,
    // with the 1024 entries of the last row.
    ASSERT_EQ(styles().compositeFonts.size(), 1u);
    EXPECT_EQ(styles().compositeFonts[0].entries.size(), 1024u);
}

// What the record reader refuses in its entries comes back in its own words.
TEST_F(Tagging, CompositeFontReaderFailures) {
    // A wrong kind in an entry's size, a wrong kind in its flag, and parameters that are a bare
    // string instead of an object. Only the common opening of the message is compared.
    const char* cases[] = {
        R"({"name": "F", "entries": [{"family": "A", "relativeSize": "big"}]})",
        R"({"name": "F", "entries": [{"family": "A", "scaleOption": 1}]})",
        R"("F")",
    };
    const std::string prefix = "invalid parameters for `style.compositeFont.set`: invalid type: ";
    for (const char* c : cases) {
        auto r = s.execute("style.compositeFont.set", params(c));
        ASSERT_FALSE(r) << c;
        EXPECT_TRUE(r.error().message().starts_with(prefix)) << r.error().message();
    }
    // The name is checked before the record is read, by its name.
    auto named = s.execute("style.compositeFont.set", params(R"({"name": 5, "entries": [{"family": "A"}]})"));
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().message(), "invalid parameters for `style.compositeFont.set`: `name` must be a text");
    // An object in place of the list is refused by the member's name too, not with the reader's
    // "invalid type".
    auto listed = s.execute("style.compositeFont.set", params(R"({"name": "F", "entries": {"family": "A"}})"));
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message(), "invalid parameters for `style.compositeFont.set`: `entries` must be a list");
    EXPECT_TRUE(styles().compositeFonts.empty());
}

TEST_F(Tagging, CompositeFontPlacesAndListing) {
    const std::string base = R"("family": "Noto Serif")";
    // The last definition reuses the name One and closes a brace inside its entry, giving two
    // entries: one for the character x and a base entry.
    for (const std::string& p : {font("One", base), font("Two", base), font("one", base), font(" One ", base),
                                 font("One", R"("family": "Noto Sans", "characters": "x"}, {"family": "Noto Sans")")})
        ASSERT_TRUE(s.execute("style.compositeFont.set", params(p.c_str()))) << p;
    std::vector<std::string> names;
    for (const doc::CompositeFont& f : styles().compositeFonts) names.push_back(f.name);
    // Names are compared exactly, so case and surrounding spaces make different fonts. Setting One
    // again replaced it in its first place, unlike a stroke style, which moves to the end when
    // redefined.
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two", "one", " One "}));
    EXPECT_EQ(styles().compositeFonts[0].entries.size(), 2u);

    auto listed = s.execute("style.compositeFont.list", params("{}"));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 4u);
    // Only `family` was given for Two, so this shows the values the other members get by default.
    EXPECT_EQ((*listed)[1], params(R"({"name": "Two", "entries": [{"name": "", "characters": "", "family": "Noto Serif",
        "style": "Regular", "relativeSize": 1.0, "horizontalScale": 1.0, "verticalScale": 1.0, "baselineShift": 0.0,
        "scaleOption": true}]})"));
    EXPECT_EQ((*listed)[0]["entries"][0]["characters"], "x");
}

}  // namespace composite_fonts_test
