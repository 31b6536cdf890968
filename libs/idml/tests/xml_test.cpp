/*
 * The tests cover reading XML text into a tree of El and Node values, the accessors on that tree,
 * and writing it out again. Round trips compare trees through unindented, because the writer adds
 * line breaks and tabs that the parser keeps as text. One test also passes a written file to the
 * xmllint command through popen, so it needs that program on the path.
 */
#include "idml/xml.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace xml_test {

using namespace brivane::idml::xml;

// A failed parse is recorded without ending the test, and a placeholder element is returned so
// that the caller's comparisons can still run.
El parsed(std::string_view text) {
    auto r = parse(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error());
    return r ? *r : El("(failed)");
}

// A successful parse gives a text that no expected message equals, so an input that should fail
// but does not shows up as a plain mismatch.
std::string error_of(std::string_view text) {
    auto r = parse(text);
    return r ? "(parsed)" : r.error();
}

// The tree without the writer's indentation: in an element with element children, each text
// trimmed of XML white space at both ends, and dropped when nothing is left.
El unindented(El e) {
    // This must be known before the loop below, since a text may come before the first element.
    // Without element children the text is content and stays untouched, blanks included.
    bool elements = false;
    for (const Node& n : e.children) elements = elements || std::holds_alternative<El>(n.value);
    std::vector<Node> kept;
    for (Node& n : e.children) {
        if (auto* child = std::get_if<El>(&n.value)) {
            kept.emplace_back(unindented(std::move(*child)));
        } else if (auto* t = std::get_if<Node::Text>(&n.value); t && elements) {
            const auto first = t->text.find_first_not_of(" \t\n");
            if (first == std::string::npos) continue;
            // The length runs from the first to the last character that is not white space: for a
            // line feed, t and a tab both positions are 1, which leaves t.
            kept.emplace_back(Node::Text{t->text.substr(first, t->text.find_last_not_of(" \t\n") - first + 1)});
        } else {
            kept.push_back(std::move(n));
        }
    }
    e.children = std::move(kept);
    return e;
}

std::string written(const El& e) {
    std::string out;
    e.write(out, 0);
    return out;
}

Node text(std::string t) { return Node::Text{std::move(t)}; }

TEST(XmlParse, Trees) {
    struct Case {
        const char* input;
        std::vector<Node> children;  // of the root
    };
    // An entity declared in the DOCTYPE is dropped and not expanded, leaving the two blanks around
    // it. CDATA joins the text beside it into one node, and text of white space alone is kept. CR
    // LF becomes a single line feed, comments leave no node, and the data of a processing
    // instruction loses its outer blanks.
    const Case cases[] = {
        {"<a>a &amp; b</a>", {text("a & b")}},
        {"<!DOCTYPE a [<!ENTITY x \"X\">]><a>a &x; b</a>", {text("a  b")}},
        {"<a><![CDATA[<]]></a>", {text("<")}},
        {"<a>x<![CDATA[<]]>y</a>", {text("x<y")}},
        {"<a>\n  <b/>\n</a>", {text("\n  "), El("b"), text("\n")}},
        {"<a>1\r\n2</a>", {text("1\n2")}},
        {"<a><?pi  data  ?></a>", {Node::Pi{"pi", "data"}}},
        {"<a><!-- c --></a>", {}},
        {"<a>&#x41;&#66;</a>", {text("AB")}},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.input).children, c.children) << c.input;

    // The XML declaration leaves nothing in the tree. Attributes keep their document order, with
    // the namespace declaration among them as an ordinary one.
    const El e = parsed("<?xml version=\"1.0\"?>\n<idPkg:Story xmlns:idPkg=\"ns\" k=\"2\" j=\"1\"/>");
    EXPECT_EQ(e.name, "idPkg:Story");
    EXPECT_EQ(e.local(), "Story");
    EXPECT_EQ(e.attrs, (std::vector<std::pair<std::string, std::string>>{{"xmlns:idPkg", "ns"}, {"k", "2"}, {"j", "1"}}));
    // Only the first root element is returned; what follows it is no error.
    const El first = parsed("<a v=\"&lt;&amp;&#x41;\"/><b/>");
    EXPECT_EQ(first.name, "a");
    EXPECT_EQ(first.get("v"), "<&A");
}

TEST(XmlParse, Failures) {
    const std::pair<const char*, const char*> exact[] = {
        {"<?xml version=\"1.0\"?><!-- nothing -->", "empty document"},
        {"", "empty document"},
        {"<a><b>text", "unexpected end of document"},
    };
    for (const auto& [input, message] : exact) EXPECT_EQ(error_of(input), message) << input;
    // The inputs are a wrong end tag, a stray one, a bare ampersand, a byte that is not UTF-8, a
    // repeated attribute and an undeclared entity. Only the start of the message is compared,
    // since the position and the wording after it differ.
    for (const char* input : {"<a></b>", "</a>", "<a>&</a>", "<a>\xFF</a>", "<a x='1' x='2'/>", "<a>&nbsp;</a>"})
        EXPECT_EQ(error_of(input).rfind("XML error at ", 0), 0u) << input << ": " << error_of(input);

    // The tree builder guards its own root against readers that pass stray end tags on.
    TreeBuilder builder;
    builder.end("a");
    EXPECT_EQ(builder.finish().error(), "unbalanced end tag");
}

TEST(XmlParse, BoundsFailFast) {
    std::string deep;
    // None of the million tags is closed, so a parser that read to the end would report an
    // unexpected end instead. The message about nesting shows that it stopped at the limit.
    for (int i = 0; i < 1'000'000; ++i) deep += "<a>";
    const std::string e = error_of(deep);
    EXPECT_TRUE(e.starts_with("XML error at ") && e.ends_with(": nesting deeper than 256 levels")) << e;

    std::string wide = "<r>";
    // At four bytes an element, 64 MiB hold over 16 million elements, far more than the 100,000
    // allowed below.
    for (std::size_t i = 0; wide.size() < (std::size_t{64} << 20); ++i) wide += "<a/>";
    wide += "</r>";
    const Limits few{.depth = 256, .nodes = 100'000};
    auto r = parse(wide, few);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().ends_with(": more than 100000 XML nodes")) << r.error();
    EXPECT_EQ(Limits{}.nodes, 8'000'000u);

    // One budget across the parts of a package.
    NodeBudget budget;
    const Limits three{.depth = 256, .nodes = 3};
    // Each document has two elements. The first leaves one of the three nodes, so the same text
    // fails the second time, although it would fit a fresh budget.
    EXPECT_TRUE(parse("<a><b/></a>", three, budget));
    EXPECT_FALSE(parse("<a><b/></a>", three, budget));
}

TEST(XmlWrite, Forms) {
    El one("a");
    one.set("v", "say \"hi\"\nnow");
    one.children.push_back(text("< & \""));
    // In an attribute the quote and the line feed are escaped, because a reader would turn a raw
    // line feed there into a blank. In text the quote can stay.
    EXPECT_EQ(written(one), "<a v=\"say &quot;hi&quot;&#xa;now\">&lt; &amp; \"</a>\n");

    El cdata("c");
    cdata.children.push_back(Node::CData{"x]]>y"});
    // A CDATA section cannot contain its own end mark, so it is split between the brackets and the
    // angle bracket. Parsing joins the two sections again.
    EXPECT_EQ(written(cdata), "<c><![CDATA[x]]]]><![CDATA[>y]]></c>\n");
    EXPECT_EQ(parsed(written(cdata)).text_content(), "x]]>y");

    // An empty text child is enough to get a separate end tag; only an element without children is
    // closed in place.
    EXPECT_EQ(written(El("e").text("")), "<e></e>\n");
    EXPECT_EQ(written(El("e")), "<e/>\n");

    El nested("r");
    El mid("m");
    mid.children.push_back(El("leaf"));
    nested.children.push_back(std::move(mid));
    nested.children.push_back(text("t"));
    nested.children.push_back(El("x").text("1"));
    nested.children.push_back(Node::Pi{"p", ""});
    nested.children.push_back(Node::Pi{"q", "d"});
    // An element child is indented by its depth and followed by a line feed, while text and
    // processing instructions are written as they are. That is why a tab stands between t and the
    // x element. An element with text alone stays on one line, so its content gains no white
    // space.
    EXPECT_EQ(written(nested), "<r>\n\t<m>\n\t\t<leaf/>\n\t</m>\nt\t<x>1</x>\n<?p?><?q d?></r>\n");
    std::string at2;
    El("m").text("z").write(at2, 2);
    EXPECT_EQ(at2, "\t\t<m>z</m>\n");

    std::string escaped;
    escape_into(escaped, "\t\n\r\x01\x1f\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD'", true);
    // The last argument selects the attribute form, where tab, line feed and carriage return
    // become references. Characters that XML 1.0 forbids are left out: the two control characters,
    // U+FFFE and U+FFFF. U+FFFD is allowed and stays.
    EXPECT_EQ(escaped, "&#x9;&#xa;&#xd;\xEF\xBF\xBD'");
    escaped.clear();
    escape_into(escaped, "\t\n\r\x01'>", false);
    EXPECT_EQ(escaped, "\t\n\r'&gt;");

    EXPECT_EQ(document_with_pi(El("d"), "<?aid x?>"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?aid x?>\n<d/>\n");
    // An empty instruction still takes up its line.
    EXPECT_EQ(document_with_pi(El("d"), ""), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n<d/>\n");
}

TEST(XmlWrite, RoundTripsAndOtherReaders) {
    El root("idPkg:Story");
    root.set("xmlns:idPkg", "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging");
    root.set("DOMVersion", "18.0");
    El story("Story");
    story.set("Self", "u1f");
    story.set("Note", "tab\there, quote \" and <angle> & line\r\nend");
    El content("Content");
    content.children.push_back(text("caf\xC3\xA9 \xF0\x9F\x98\x80 <b> & \"q\" 'a'"));
    story.children.push_back(std::move(content));
    story.children.push_back(El("Br"));
    root.children.push_back(std::move(story));
    const std::string doc = document_with_pi(root, "<?aid style=\"50\" type=\"snippet\"?>");

    auto back = parse(doc);
    ASSERT_TRUE(back) << back.error();
    El expected = root;  // the carriage return of the attribute stays one; text holds none
    EXPECT_EQ(unindented(*back), expected);
    // The tree written here still holds the white space of the first writing, since unindented
    // worked on a copy. The second writing adds more around it, and trimming must remove both
    // layers.
    auto twice = parse(written(*back));
    ASSERT_TRUE(twice) << twice.error();
    EXPECT_EQ(unindented(*twice), expected);

    const std::string path = ::testing::TempDir() + "written_part.xml";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before xmllint opens it.
    std::ofstream(path, std::ios::binary) << doc;
    for (const char* command : {"xmllint --noout ", "xmllint --c14n "}) {
        FILE* p = ::popen((command + path + " 2>&1").c_str(), "r");
        ASSERT_TRUE(p);
        std::string said;
        char buf[4096];
        // The output is read to its end before pclose, so the command cannot block on a full pipe,
        // and what it said is at hand for the failure message.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << command << said;
        if (std::string_view(command).find("c14n") != std::string_view::npos) {
            // The canonical form carries the attribute's characters, escaped its own way.
            EXPECT_NE(said.find("Note=\"tab&#x9;here, quote &quot; and &lt;angle> &amp; line&#xD;&#xA;end\""),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("caf\xC3\xA9 \xF0\x9F\x98\x80 &lt;b&gt; &amp; \"q\" 'a'"), std::string::npos) << said;
        }
    }
}

TEST(XmlAccessors, Values) {
    // A name may occur as an attribute and inside Properties, and there are two Properties
    // elements, one with a prefix. The attribute wins, so a is 1, and only the first Properties is
    // searched, so Second is not found.
    const El e = parsed(
        "<E a=\"1\" n=\" 12.5 \" bad=\"12pt\" t=\"TRUE\" f=\" false \" empty=\"\">"
        "<x:Properties><Label>props</Label><a>not this</a><N> 3 </N><B>true</B></x:Properties>"
        "<Properties><Second>2</Second></Properties>"
        "<p:Child>one<c>two</c><![CDATA[three]]></p:Child><Child/><Other/></E>");
    struct Case {
        const char* key;
        std::optional<std::string> prop;
        std::optional<double> num;
        std::optional<bool> boolean;
    };
    // Numbers and booleans ignore blanks around the value but must use up the rest: 12pt is no
    // number, and TRUE is no boolean because capitals count. prop itself returns the text
    // untrimmed.
    const Case cases[] = {
        {"a", "1", 1.0, std::nullopt},
        {"n", " 12.5 ", 12.5, std::nullopt},
        {"bad", "12pt", std::nullopt, std::nullopt},
        {"t", "TRUE", std::nullopt, std::nullopt},
        {"f", " false ", std::nullopt, false},
        {"empty", "", std::nullopt, std::nullopt},
        {"Label", "props", std::nullopt, std::nullopt},
        {"N", " 3 ", 3.0, std::nullopt},
        {"B", "true", std::nullopt, true},
        {"Second", std::nullopt, std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e.prop(c.key), c.prop) << c.key;
        EXPECT_EQ(e.num(c.key), c.num) << c.key;
        EXPECT_EQ(e.boolean(c.key), c.boolean) << c.key;
    }
    EXPECT_EQ(e.get("A"), std::nullopt);
    EXPECT_EQ(e.prop_el("Label")->text_content(), "props");
    EXPECT_EQ(e.prop_el("Second"), nullptr);
    EXPECT_EQ(e.elements().size(), 5u);
    const auto children = e.find_all("Child");
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->name, "p:Child");
    // Text is gathered in document order through nested elements and CDATA.
    EXPECT_EQ(children[0]->text_content(), "onetwothree");
    // The local name starts after the last colon, and is empty when nothing follows it.
    EXPECT_EQ(El("x:").local(), "");
    EXPECT_EQ(El("a:b:c").local(), "c");
}

TEST(XmlBuild, SetAndChain) {
    El e("e");
    e.set("k", "1");
    e.set("j", std::size_t{7});
    e.set("k", std::int32_t{-3});
    e.set("u", std::uint32_t{4000000000u});
    e.attrs.emplace_back("k", "second");
    e.set("k", "x");
    // set replaces the first attribute of that name in its place, so k stays ahead of j. The
    // second k was put into attrs directly and remains, because set does not look for duplicates.
    EXPECT_EQ(e.attrs, (std::vector<std::pair<std::string, std::string>>{
                           {"k", "x"}, {"j", "7"}, {"u", "4000000000"}, {"k", "second"}}));
    // Integers are written in full at their own width and sign, up to the largest 64-bit value.
    // Each call of text adds a node of its own, and the writer puts nothing between them.
    El chained = El("c").attr("s", std::int16_t{-5}).attr("w", std::uint64_t{18446744073709551615u}).text("a").text("b");
    EXPECT_EQ(written(chained), "<c s=\"-5\" w=\"18446744073709551615\">ab</c>\n");
    EXPECT_EQ(chained.children.size(), 2u);
}

}  // namespace xml_test
