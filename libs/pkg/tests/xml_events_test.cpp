#include "pkg/xml_events.h"

#include <string>

#include <gtest/gtest.h>

namespace xml_events_test {

using namespace brivane::pkg;

// Writes every event as a line: "<name k=v>", "</name>", "'text'", "?target data".
struct Recorder : xml::Handler {
    std::string log;
    void start(std::string_view name, const xml::Attributes& attributes) override {
        log += "<" + std::string(name);
        attributes.each([&](std::string_view k, std::string_view v) {
            log += " " + std::string(k) + "=" + std::string(v);
        });
        log += ">";
    }
    void end(std::string_view name) override { log += "</" + std::string(name) + ">"; }
    void text(std::string_view text) override { log += "'" + std::string(text) + "'"; }
    void instruction(std::string_view target, std::string_view data) override {
        log += "?" + std::string(target) + " " + std::string(data);
    }
};

// The events, or the error text; "(open)" appended when no root element closed.
std::string events(std::string_view input, const xml::Limits& limits = {}) {
    Recorder r;
    xml::NodeBudget budget;
    auto outcome = xml::read(input, r, limits, budget);
    if (!outcome) return "error: " + outcome.error().text();
    return r.log + (outcome->root_closed ? "" : "(open)");
}

bool is_xml_error(const std::string& s) { return s.rfind("error: XML error at ", 0) == 0; }

TEST(XmlEvents, Events) {
    const std::pair<const char*, const char*> cases[] = {
        {"<a x=\"1\" y='&lt;&#65;'>t<b/>u</a>", "<a x=1 y=<A>'t'<b></b>'u'</a>"},
        {"\xEF\xBB\xBF<a/>", "<a></a>"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>", "<a>'\xC3\xA9'</a>"},
        {"<a>1\r\n2\r3</a>", "<a>'1''\n''2''\n''3'</a>"},
        {"<a><![CDATA[<&>]]></a>", "<a>'<&>'</a>"},
        {"<a><?pi  some data?></a>", "<a>?pi some data</a>"},
        {"<a/>anything <<< & at all", "<a></a>"},
        {"<a/><b/>", "<a></a>"},
        {"<!DOCTYPE a [<!ENTITY x \"boom\">]><a>1&x;2</a>", "<a>'1''2'</a>"},
        {"<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>1&x;2</a>", "<a>'1''2'</a>"},
        {"<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><a/>", "<a></a>"},
        {"<!-- only a comment -->", "(open)"},
        {"", "(open)"},
        {"<a><b>", "<a><b>(open)"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(events(input), expected) << input;
}

TEST(XmlEvents, FaultsAreXmlErrors) {
    for (const char* input : {
             "<a x=\"1\" x=\"2\"/>",             // a duplicate attribute
             "<a>&undefined;</a>",               // an undefined entity
             "<a \xFF=\"1\"/>",                  // invalid UTF-8 in a name
             "<a>\xC3</a>",                      // invalid UTF-8 in text
             "<a><!-- a -- b --></a>",           // "--" in a comment
             "<a></b>",                          // a mismatched end tag
             "</a>",                             // an end tag with nothing open
             "<a>&</a>",                         // a bare ampersand
             "<a>&#0;</a>",                      // a character reference to no character
             "<a",                               // the input ends inside a tag
         }) {
        EXPECT_TRUE(is_xml_error(events(input))) << input << " gave " << events(input);
    }
}

TEST(XmlEvents, EntityAmplificationIsRefused) {
    std::string bomb = "<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY e" + std::to_string(i) + " \"" + [&] {
            std::string ten;
            for (int k = 0; k < 10; ++k) ten += "&e" + std::to_string(i - 1) + ";";
            return ten;
        }() + "\">";
    bomb += "]><a v=\"&e9;\">&e9;</a>";
    EXPECT_TRUE(is_xml_error(events(bomb)));
}

TEST(XmlEvents, DepthAndNodeBounds) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<a>";
        for (int i = 0; i < depth; ++i) s += "</a>";
        return s;
    };
    EXPECT_FALSE(is_xml_error(events(nested(256))));
    const std::string deep = events(nested(257));
    EXPECT_TRUE(is_xml_error(deep)) << deep;
    EXPECT_TRUE(deep.ends_with(": nesting deeper than 256 levels")) << deep;
    std::string million;
    for (int i = 0; i < 1'000'000; ++i) million += "<a>";
    EXPECT_TRUE(events(million).ends_with(": nesting deeper than 256 levels"));

    // Elements, texts and instructions count; one budget spans the parts of a package.
    const xml::Limits few{.depth = 256, .nodes = 5};
    EXPECT_FALSE(is_xml_error(events("<a>t<b/><?p?>u</a>", few)));
    EXPECT_EQ(events("<a>t<b/><?p?>u<c/></a>", few).substr(0, 19), "error: XML error at");
    EXPECT_TRUE(events("<a>t<b/><?p?>u<c/></a>", few).ends_with(": more than 5 XML nodes"));
    Recorder r;
    xml::NodeBudget shared;
    EXPECT_TRUE(xml::read("<a><b/></a>", r, few, shared));
    EXPECT_TRUE(xml::read("<a><b/></a>", r, few, shared));
    EXPECT_FALSE(xml::read("<a><b/></a>", r, few, shared));
}

// The bytes a handler holds for what it read stop the reading before the next node once they
// pass the limit: here each element holds 1 MiB.
struct Holder : Recorder {
    xml::NodeBudget* budget = nullptr;
    void start(std::string_view name, const xml::Attributes& a) override {
        Recorder::start(name, a);
        budget->bytes += std::uint64_t{1} << 20;
    }
};

TEST(XmlEvents, ByteBudgetStopsBeforeTheNextNode) {
    struct Case {
        std::uint64_t limit;
        std::string input, expected;
    };
    const std::vector<Case> cases = {
        {2u << 20, "<a><b/><c/></a>", "<a><b></b><c></c></a>"},
        {1u << 20, "<a><b/><c/></a>", "error: XML error at 7: more than 1 MiB of XML in memory"},
        {0, "<a>text</a>", "error: XML error at 3: more than 0 MiB of XML in memory"},
    };
    for (const Case& c : cases) {
        Holder h;
        xml::NodeBudget budget{.used = 0, .bytes = 0, .byte_limit = c.limit};
        h.budget = &budget;
        auto outcome = xml::read(c.input, h, xml::Limits{}, budget);
        EXPECT_EQ(outcome ? h.log : "error: " + outcome.error().text(), c.expected) << c.input;
    }
}

// A fault as its template and values: the offset, the place and the bound are values, Expat's
// description part of the template, so that a caller can tell it in another language.
TEST(XmlEvents, FaultsKeepTheirTemplates) {
    const struct {
        const char* input;
        xml::Mode mode;
        xml::Limits limits;
        Warning fault;
    } cases[] = {
        {"<a></b>", xml::Mode::package, {}, {"XML error at {}: mismatched tag", {"5"}}},
        {"<a x='1' x='2'/>", xml::Mode::package, {}, {"XML error at {}: duplicate attribute", {"9"}}},
        {"<a></b>", xml::Mode::loose, {}, {"mismatched tag at line {}, column {}", {"1", "6"}}},
        {"<a><b/></a>", xml::Mode::package, {.depth = 1}, {"XML error at {}: nesting deeper than {} levels", {"3", "1"}}},
        {"<a><b/></a>", xml::Mode::package, {.nodes = 1}, {"XML error at {}: more than {} XML nodes", {"3", "1"}}},
        {"<a><b/></a>", xml::Mode::loose, {.elements = 1},
         {"more than {} XML elements at line {}, column {}", {"1", "1", "4"}}},
    };
    for (const auto& c : cases) {
        Recorder r;
        xml::NodeBudget budget;
        auto outcome = xml::read(c.input, r, c.limits, budget, c.mode);
        ASSERT_FALSE(outcome) << c.input;
        EXPECT_EQ(outcome.error(), c.fault) << c.input << ": " << outcome.error().text();
    }
}

// Loose mode, with the events the default handler folds away told apart: "<a/>" for an
// empty-element tag, "&x" for a reference standing for x, "[" for the start of a CDATA section.
struct LooseRecorder : Recorder {
    void empty(std::string_view name, const xml::Attributes&) override { log += "<" + std::string(name) + "/>"; }
    void reference(std::string_view text) override { log += "&" + std::string(text); }
    void cdata() override { log += "["; }
};

std::string loose(std::string_view input, const xml::Limits& limits = {}) {
    LooseRecorder r;
    xml::NodeBudget budget;
    auto outcome = xml::read(input, r, limits, budget, xml::Mode::loose);
    if (!outcome) return "error: " + outcome.error().text();
    return r.log + (outcome->root_closed ? "" : "(open)");
}

TEST(XmlEvents, LooseModeEvents) {
    const std::pair<const char*, const char*> cases[] = {
        {"<a>x<b/><c></c></a>", "<a>'x'<b/><c></c></a>"},
        {"<a>&#233;&amp;&lt;t</a>", "<a>&\xC3\xA9&&&<'t'</a>"},
        // Undeclared and declared entities alike vanish, told as references.
        {"<a>1&nbsp;2</a>", "<a>'1'&'2'</a>"},
        {"<!DOCTYPE a [<!ENTITY x \"boom\">]><a>&x;</a>", "<a>&</a>"},
        {"<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>1&x;2</a>", "<a>'1'&'2'</a>"},
        {"<!DOCTYPE a SYSTEM \"file:///etc/hostname\"><a>&x;</a>", "<a>&</a>"},
        {"<a><![CDATA[]]><![CDATA[&x]]></a>", "<a>[['&x'</a>"},
        // The declaration our own exports write, and a rewritten one spanning the whole input.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a>&nbsp;</a>", "<a>&</a>"},
        {"<?xml version='1.0' standalone='yes'?><a>&nbsp;</a>", "<a>&</a>"},
        {"<?xml version=\"1.0\" standalone=\"yes\"?>", "(open)"},
        {"<a/>trailing <<<", "<a/>"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(loose(input), expected) << input;
}

TEST(XmlEvents, LooseModeFaultsAndBounds) {
    const std::pair<const char*, const char*> cases[] = {
        {"<a></b>", "error: mismatched tag at line 1, column 6"},
        {"<a>\n&#0;</a>", "error: reference to invalid character number at line 2, column 1"},
        {"<a><b><c/></b>", "<a><b><c/></b>(open)"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(loose(input), expected) << input;
    const xml::Limits few{.depth = 3, .elements = 4};
    EXPECT_EQ(loose("<a><b><c/></b>t<d/></a>", few), "<a><b><c/></b>'t'<d/></a>");
    EXPECT_EQ(loose("<a><b><c/></b><d/><e/></a>", few), "error: more than 4 XML elements at line 1, column 19");
    EXPECT_EQ(loose("<a><b><c><d/></c></b></a>", few), "error: nesting deeper than 3 levels at line 1, column 10");
}

}  // namespace xml_events_test
