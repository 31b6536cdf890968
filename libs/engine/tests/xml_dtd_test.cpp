// The DTD reader and validation: content models read and shown, entities, the bounds on hostile
// DTDs and texts, and verdicts beside xmllint's on the cases it judges the same way.

#include "engine/dtd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace xml_dtd_test {

using namespace brivane::engine;
namespace fs = std::filesystem;

// The model of the one element a DTD declares, shown; or the error.
std::string model(const std::string& text) {
    // A refused DTD comes back as "error: " plus its text, so one table can hold both good and bad
    // input as plain strings.
    auto d = dtd::parse(text);
    if (!d) return "error: " + d.error().text();
    // Only the first declaration is shown. front() has something to return because parse refuses a
    // text without element declarations, as the table below checks with "".
    const dtd::Model& m = d->element_decls.front().second;
    switch (m.kind) {
        case dtd::Model::Kind::Empty: return "EMPTY";
        case dtd::Model::Kind::Any: return "ANY";
        case dtd::Model::Kind::Mixed: return fmt::format("mixed [{}]", fmt::join(m.names, " "));
        case dtd::Model::Kind::Children: return dtd::show(m.cp);
    }
    return "?";
}

// Each pair is a DTD text and what model() makes of it. show() writes its own spacing, so
// "(title,para+)" comes back as "(title, para+)", and a lone name keeps no parentheses unless the
// text had them. A group takes one mark: in "(a)*+" the `*` belongs to the model and the `+` is
// what is left over.
TEST(DtdParse, ContentModels) {
    const std::pair<const char*, const char*> cases[] = {
        {"<!ELEMENT chapter (title,para+)>", "(title, para+)"},
        {"<!ELEMENT x ( a | b )*>", "(a | b)*"},
        {"<!ELEMENT x (a)>", "(a)"},
        {"<!ELEMENT x a>", "a"},
        {"<!ELEMENT x EMPTY>", "EMPTY"},
        {"<!ELEMENT x ANY>", "ANY"},
        {"<!ELEMENT x (#PCDATA)>", "mixed []"},
        {"<!ELEMENT x (#PCDATA|em|b)*>", "mixed [em b]"},
        {"<!ENTITY % inl \"em|b\"><!ELEMENT x (#PCDATA|%inl;)*>", "mixed [em b]"},
        {"<!ELEMENT x (a,b|c)>", "error: <!ELEMENT x>: mixed `,` and `|` in one group"},
        {"<!ELEMENT x (a)*+>", "error: <!ELEMENT x>: unexpected `+` after the content model"},
        {"<!ELEMENT x (a,)>", "error: <!ELEMENT x>: unexpected `)` in a content model"},
        {"<!ELEMENT x ()>", "error: <!ELEMENT x>: unexpected `)` in a content model"},
        {"<!ELEMENT x (a b)>", "error: <!ELEMENT x>: unexpected `b` in a content model"},
        {"<!ELEMENT x (a,b>", "error: <!ELEMENT x>: unexpected `end` in a content model"},
        // The name runs to white space, parenthesis and all.
        {"<!ELEMENT x(a,b)>", "error: <!ELEMENT x(a,b)>: unexpected `end` in a content model"},
        {"<!ELEMENT x(a) (b)>", "(b)"},
        // Comments: "<!-->" is whole, and one never closed hides the rest.
        {"<!--> <!ELEMENT x (a)> -->", "(a)"},
        {"<!ELEMENT x (a)><!-- <!ELEMENT x (b)>", "(a)"},
        {"<!-- <!ELEMENT y (a)>", "error: no element declarations"},
        {"<!ATTLIST x t CDATA \"a>b\"><!ELEMENT x (c)>", "(c)"},
        {"<!element x (a)> <! ELEMENT y (a)>", "error: no element declarations"},
        {"", "error: no element declarations"},
        {"<!ELEMENT x (a", "error: <!ELEMENT x>: unexpected `end` in a content model"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(model(text), want) << text;
}

TEST(DtdParse, DeclarationsAndTokens) {
    // A `>` inside either kind of quote doesn't end a declaration, so the first one runs on to the
    // `>` after the double-quoted part. Text between declarations and whole comments yield
    // nothing.
    EXPECT_EQ(dtd::declarations("x <!A 'q>'\">\"> y <!-- c --><!B>"),
              (std::vector<std::string_view>{"A 'q>'\">\"", "B"}));
    // A declaration with no closing `>` runs to the end of the text instead of being dropped. The
    // content model cases rely on this for "<!ELEMENT x (a", which must reach the model reader to
    // get its error.
    EXPECT_EQ(dtd::declarations("<!A never closed"), (std::vector<std::string_view>{"A never closed"}));
    // Marks and punctuation are tokens of their own, while a name keeps its digits, as in `b2`.
    // The no-break space U+00A0 separates tokens like any other white space and is not part of
    // one.
    EXPECT_EQ(dtd::tokens(" (a,b2 |c)*\u00A0+"),
              (std::vector<std::string_view>{"(", "a", ",", "b2", "|", "c", ")", "*", "+"}));
}

TEST(DtdParse, AttributesAndNames) {
    // `a` is declared twice and has two ATTLISTs, to show that repeats are kept and not merged.
    // Only `id` and `src` are #REQUIRED: `kind` has a default value and `v` is #FIXED.
    auto d = dtd::parse(
        "<!ELEMENT a EMPTY><!ELEMENT a ANY><!ELEMENT b EMPTY>"
        "<!ATTLIST a id ID #REQUIRED kind (x | y) \"x\" v CDATA #FIXED \"1\" src CDATA #REQUIRED>"
        "<!ATTLIST a id CDATA #REQUIRED>"
        "<!ATTLIST b short #REQUIRED>");
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(d->element_names(), (std::vector<std::string>{"a", "a", "b"}));
    // The second ATTLIST adds its `id` again, so the list has it twice, in the order of the text.
    // Validation then reports a missing attribute once for each entry, as the `href` row in
    // VERDICTS shows.
    EXPECT_EQ(d->required_attrs.at("a"), (std::vector<std::string>{"id", "src", "id"}));
    // `short #REQUIRED` lacks an attribute type. It is passed over without an error, and `b`
    // doesn't even get an empty entry.
    EXPECT_FALSE(d->required_attrs.contains("b"));
}

TEST(DtdParse, ParameterEntitiesAreBounded) {
    // One that refers to itself stops after eight passes.
    auto self = dtd::parse("<!ENTITY % e \"(%e;)\"><!ELEMENT x %e;>");
    ASSERT_TRUE(self) << self.error().text();
    // Each pass replaces `%e;` with `(%e;)`, adding one pair of parentheses: one pass gives (%e;),
    // two give ((%e;)), eight give eight pairs. The reference still left in the middle is then
    // read as an ordinary name.
    EXPECT_EQ(dtd::show(self->element_decls[0].second.cp), std::string(8, '(') + "%e;" + std::string(8, ')'));
    // Ten-fold entities ten deep would grow the text 10^10-fold.
    std::string laughs = "<!ENTITY % l0 \"a,a,a,a,a,a,a,a,a,a\">";
    // Entity l0 holds 10 names, l1 refers to it ten times and so stands for 100, and l9 stands for
    // 10^10.
    for (int i = 1; i < 10; ++i)
        laughs += fmt::format("<!ENTITY % l{} \"%l{};,%l{};,%l{};,%l{};,%l{};,%l{};,%l{};,%l{};,%l{};,%l{};\">", i, i - 1,
                              i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1);
    laughs += "<!ELEMENT x (%l9;)>";
    // The bound is a multiple of the input, so the input has to be small for the test to mean
    // something: under 1,000 bytes allows less than 64,000 bytes of expanded text.
    EXPECT_LT(laughs.size(), 1000u);
    EXPECT_EQ(dtd::parse(laughs).error().text(), "parameter entities expand too far");
    // Growth within 64 times the input is fine.
    auto small = dtd::parse("<!ENTITY % n \"a,b\"><!ELEMENT x (%n;,%n;)>");
    ASSERT_TRUE(small);
    // Entities are replaced as text before the model is read, so their names join the surrounding
    // group: (a, b, a, b) and not ((a, b), (a, b)).
    EXPECT_EQ(dtd::show(small->element_decls[0].second.cp), "(a, b, a, b)");
}

TEST(DtdParse, ModelsNestAtMost256Deep) {
    const auto nested = [](int depth) {
        return "<!ELEMENT x " + std::string(depth, '(') + "a" + std::string(depth, ')') + ">";
    };
    // The bound is inclusive: 256 parentheses are read and the 257th is refused.
    EXPECT_TRUE(dtd::parse(nested(256)));
    EXPECT_EQ(dtd::parse(nested(257)).error().text(), "<!ELEMENT x>: content model nested too deeply");
    // A reader that went down one call per parenthesis without a bound could use up the stack
    // here. The answer must be the same error as at 257.
    EXPECT_EQ(dtd::parse(nested(100000)).error().text(), "<!ELEMENT x>: content model nested too deeply");
    // A deep particle built by hand is destroyed without recursion.
    dtd::Cp deep = dtd::Cp::Name("a");
    // Each turn moves the whole tree into a new outer Repeat, so it grows one level deeper without
    // being copied. The check is the destructor at the end of the scope: there is no expectation,
    // as a stack overflow would end the test program.
    for (int i = 0; i < 200000; ++i) deep = dtd::Cp::Repeat(std::move(deep), '*');
}

// The problems of `xml` against `text`, one "path: message" line each.
std::string problems(const std::string& text, const std::string& xml) {
    // An unreadable DTD gives a line of its own, so it can't be taken for "", which means a valid
    // text.
    auto d = dtd::parse(text);
    if (!d) return "dtd error: " + d.error().text();
    std::string out;
    for (const dtd::Problem& p : dtd::validate(*d, xml)) out += p.path + ": " + p.message.text() + "\n";
    return out;
}

// One row of the table below. `xmllint` comes last and defaults to true, so a row names it only
// when the two judge differently or xmllint can't be asked.
struct Verdict {
    const char* dtd;
    const char* xml;
    const char* problems;  // "" when valid
    bool xmllint = true;   // xmllint judges it the same way
};

// Both tests below read this table. In a path the root has no index and each child has its place
// among siblings of the same name, so `chapter[2]` is the second chapter. An undeclared element is
// reported but its children are still checked. Text that isn't well-formed has an empty path, so
// its line starts with ": ". In `<r></s>` the name `s` is the sixth character, hence column 6.
const Verdict VERDICTS[] = {
    {"<!ELEMENT chapter (title, para+)><!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA)>",
     "<chapter><title/><para/><para/></chapter>", ""},
    {"<!ELEMENT chapter (title, para+)><!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA)>",
     "<chapter><para/></chapter>", "chapter: `chapter` contains para; the DTD asks for (title, para+)\n"},
    {"<!ELEMENT chapter (title, para+)><!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA)>", "<chapter/>",
     "chapter: `chapter` contains nothing; the DTD asks for (title, para+)\n"},
    // xmllint refuses content models that are not deterministic: (a?, a?) and (a*)+.
    {"<!ELEMENT r (a?, a?)><!ELEMENT a EMPTY>", "<r/>", "", false},
    {"<!ELEMENT r (a?, a?)><!ELEMENT a EMPTY>", "<r><a/><a/></r>", "", false},
    {"<!ELEMENT r (a?, a?)><!ELEMENT a EMPTY>", "<r><a/><a/><a/></r>",
     "r: `r` contains a, a, a; the DTD asks for (a?, a?)\n", false},
    {"<!ELEMENT r (a | b)+><!ELEMENT a EMPTY><!ELEMENT b EMPTY>", "<r><b/><a/><a/><b/></r>", ""},
    {"<!ELEMENT r (a | b)+><!ELEMENT a EMPTY><!ELEMENT b EMPTY>", "<r/>",
     "r: `r` contains nothing; the DTD asks for (a | b)+\n"},
    {"<!ELEMENT r (a*)+><!ELEMENT a EMPTY>", "<r/>", "", false},
    {"<!ELEMENT r (#PCDATA)><!ELEMENT a EMPTY>", "<r>text<a/>more<a/></r>",
     "r: `a` isn't allowed in `r`\nr: `a` isn't allowed in `r`\n"},
    {"<!ELEMENT r (a)><!ELEMENT a EMPTY>", "<r>words<a/></r>", "r: `r` can't contain text\n"},
    // xmllint counts white space as content of an EMPTY element.
    {"<!ELEMENT r EMPTY>", "<r> \n\t<!-- c --><?pi x?></r>", "", false},
    {"<!ELEMENT r EMPTY>", "<r>&#32;</r>", "r: `r` should be empty\n"},
    {"<!ELEMENT r EMPTY>", "<r>&amp;</r>", "r: `r` should be empty\n"},
    {"<!ELEMENT r EMPTY>", "<r><![CDATA[]]></r>", "r: `r` should be empty\n"},
    {"<!ELEMENT r EMPTY>", "<r>&nbsp;</r>", "r: `r` should be empty\n", false},
    {"<!ELEMENT book (chapter*)><!ELEMENT chapter (title)><!ELEMENT title (#PCDATA)>",
     "<book><chapter><title/></chapter><chapter><title><b/></title></chapter></book>",
     "book/chapter[2]/title[1]: `b` isn't allowed in `title`\nbook/chapter[2]/title[1]/b[1]: `b` isn't declared in "
     "the DTD\n"},
    {"<!ELEMENT a (b)><!ELEMENT b EMPTY>", "<z><a><c/></a></z>",
     "z: `z` isn't declared in the DTD\nz/a[1]: `a` contains c; the DTD asks for (b)\nz/a[1]/c[1]: `c` isn't "
     "declared in the DTD\n",
     false},
    {"<!ELEMENT r EMPTY><!ATTLIST r href CDATA #REQUIRED><!ATTLIST r href CDATA #REQUIRED>", "<r/>",
     "r: `r` is missing the required attribute `href`\nr: `r` is missing the required attribute `href`\n", false},
    {"<!ELEMENT r EMPTY><!ATTLIST r href CDATA #IMPLIED>", "<r href=\"file://x\"/>", ""},
    // Nothing after the root's end tag is read.
    {"<!ELEMENT r EMPTY>", "<r/><<<not xml", "", false},
    {"<!ELEMENT r EMPTY>", "<r></s>", ": not well-formed XML: mismatched tag at line 1, column 6\n", false},
    {"<!ELEMENT r EMPTY>", "   ", ": not well-formed XML: no root element\n", false},
    {"<!ELEMENT r EMPTY>", "<r><a>", ": not well-formed XML: no root element\n", false},
};

TEST(DtdValidate, Verdicts) {
    // The whole text is compared, so the order of problems and repeated ones count too. Two stray
    // `a` elements in one `r` must give two lines.
    for (const Verdict& v : VERDICTS) EXPECT_EQ(problems(v.dtd, v.xml), v.problems) << v.dtd << "\n" << v.xml;
}

TEST(DtdValidate, VerdictsBesideXmllint) {
    // The shell's `command -v` exits with 0 only when the program is found. Otherwise the test is
    // skipped and not failed.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("dtd_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Verdict& v : VERDICTS) {
        if (!v.xmllint) continue;
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before xmllint opens it.
        std::ofstream(dir / "v.dtd") << v.dtd;
        std::ofstream(dir / "v.xml") << v.xml;
        const std::string command = fmt::format("xmllint --noout --dtdvalid '{}' '{}' >/dev/null 2>&1",
                                                (dir / "v.dtd").string(), (dir / "v.xml").string());
        // Only the verdict is compared, as the two word their messages differently: exit status 0
        // has to go with an empty `problems`, and any other status with a non-empty one.
        EXPECT_EQ(std::system(command.c_str()) == 0, std::string(v.problems).empty()) << v.dtd << "\n" << v.xml;
    }
    fs::remove_all(dir);
}

TEST(DtdValidate, EndsIsWorkedOutOncePerStart) {
    // ((((a*)*)*)*) over 400 children: every start of every particle once.
    auto d = dtd::parse("<!ELEMENT r ((((a*)*)*)*)>");
    ASSERT_TRUE(d);
    const std::vector<std::string> names(400, "a");
    const auto found = dtd::ends(d->element_decls[0].second.cp, names, 0);
    // 400 children have 401 positions between and around them. The nested stars can stop at each
    // one, from 0 (nothing taken) to 400 (all taken), and each position is listed once however
    // many ways lead to it.
    ASSERT_EQ(found.size(), 401u);
    EXPECT_EQ(found.front(), 0u);
    EXPECT_EQ(found.back(), 400u);
    // Position 400 is past the last child. A name has to take one, so there is no end at all,
    // which is different from an end at 400.
    EXPECT_EQ(dtd::ends(dtd::Cp::Name("a"), names, 400), std::vector<std::size_t>{});
    // This is the sequence (a?, a). From 0 the optional part ends at 0 or 1, and the second `a`
    // takes one more child, which gives the ends 1 and 2.
    const auto choice = dtd::Cp::Seq({dtd::Cp::Repeat(dtd::Cp::Name("a"), '?'), dtd::Cp::Name("a")});
    EXPECT_EQ(dtd::ends(choice, names, 0), (std::vector<std::size_t>{1, 2}));
}

TEST(DtdValidate, DeepTextsStopAtTheReadersBound) {
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "<a>";
    const auto read = dtd::read_tree(deep);
    ASSERT_FALSE(read);
    // The 257th start tag is the first one too deep. The 256 before it take 3 characters each, 768
    // in all, so it starts at column 769.
    EXPECT_EQ(read.error().text(), "nesting deeper than 256 levels at line 1, column 769");
    std::string fits;
    for (int i = 0; i < 256; ++i) fits += "<a>";
    for (int i = 0; i < 256; ++i) fits += "</a>";
    // Exactly 256 levels are accepted, and the model (a?) allows both the nested `a` and the empty
    // innermost one, so nothing is reported.
    EXPECT_EQ(problems("<!ELEMENT a (a?)>", fits), "");
    const brivane::pkg::xml::Limits few{.depth = 256, .elements = 3};
    // The count includes the root: `a`, `b` and `c` make three, and `<d/>` is refused where it
    // starts, after 3 + 4 + 4 characters.
    EXPECT_EQ(dtd::read_tree("<a><b/><c/><d/></a>", few).error().text(), "more than 3 XML elements at line 1, column 12");
}

// The positions a match can end at, by the cases of the definition, for small inputs only.
std::set<std::size_t> reference_ends(const dtd::Cp& cp, const std::vector<std::string>& names, std::size_t i) {
    using K = dtd::Cp::Kind;
    // This follows the definition literally and keeps no results between calls, so it shares no
    // shortcut with dtd::ends but repeats work. A result is a set of positions; an empty set means
    // no match.
    switch (cp.kind) {
        case K::Name:
            if (i < names.size() && names[i] == cp.name) return {i + 1};
            return {};
        // `set` holds the positions where the items so far can end, and each item starts from all
        // of them. It begins as {i}, so a sequence without items ends where it starts. Once it is
        // empty it stays empty.
        case K::Seq: {
            std::set<std::size_t> set{i};
            for (const dtd::Cp& item : cp.items) {
                std::set<std::size_t> next;
                for (const std::size_t p : set) next.merge(reference_ends(item, names, p));
                set = std::move(next);
            }
            return set;
        }
        case K::Choice: {
            std::set<std::size_t> set;
            for (const dtd::Cp& item : cp.items) set.merge(reference_ends(item, names, i));
            return set;
        }
        case K::Repeat: break;
    }
    std::set<std::size_t> result;
    // `?` and `*` may take nothing, so the start itself is an end. With `+` the start becomes one
    // only if a first round of the inner particle can match nothing.
    if (cp.mark != '+') result.insert(i);
    std::set<std::size_t> frontier = reference_ends(cp.inner(), names, i);
    if (cp.mark == '?') {
        result.merge(frontier);
        return result;
    }
    // Only positions not seen before are followed, and there are at most names.size() + 1 of them,
    // so the loop ends even when the inner particle can match nothing. For a* over two `a` from 0:
    // the result {0} with frontier {1}, then {0, 1} with {2}, then {0, 1, 2} with none.
    while (!frontier.empty()) {
        std::set<std::size_t> fresh;
        for (const std::size_t p : frontier)
            if (result.insert(p).second) fresh.insert(p);
        frontier.clear();
        // A round that ended at `i` took nothing. Starting from there again would only give the
        // first frontier once more, so it is left out.
        for (const std::size_t p : fresh)
            if (p > i)
                for (const std::size_t q : reference_ends(cp.inner(), names, p))
                    if (!result.contains(q)) frontier.insert(q);
    }
    return result;
}

dtd::Cp random_cp(std::mt19937& rng, int depth) {
    // From depth 4 on only a name can be picked, which ends the recursion: a model has at most
    // five levels. Above that, names and sequences have two chances in six each, repeats and
    // choices one each.
    const int pick = std::uniform_int_distribution<int>(0, depth > 3 ? 1 : 5)(rng);
    const char* letters[] = {"a", "b", "c"};
    if (pick <= 1) return dtd::Cp::Name(letters[std::uniform_int_distribution<int>(0, 2)(rng)]);
    if (pick == 2) return dtd::Cp::Repeat(random_cp(rng, depth + 1), "?*+"[std::uniform_int_distribution<int>(0, 2)(rng)]);
    std::vector<dtd::Cp> items;
    // Groups get at least one item here. The empty ones are checked by hand at the end of the next
    // test.
    const int n = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int k = 0; k < n; ++k) items.push_back(random_cp(rng, depth + 1));
    return pick == 3 ? dtd::Cp::Choice(std::move(items)) : dtd::Cp::Seq(std::move(items));
}

TEST(DtdValidate, EndsAgreeWithTheDefinitionOnSmallModels) {
    // The seed is fixed, so a failing round comes back on the next run of the same build.
    std::mt19937 rng(145);
    for (int round = 0; round < 3000; ++round) {
        const dtd::Cp cp = random_cp(rng, 0);
        std::vector<std::string> names(std::uniform_int_distribution<int>(0, 6)(rng));
        // Models use only `a`, `b` and `c`, so a `d` among the children is one that no particle
        // can take.
        for (std::string& n : names) n = std::string(1, "abcd"[std::uniform_int_distribution<int>(0, 3)(rng)]);
        // The upper limit is included, so some rounds start after the last child.
        const std::size_t start = std::uniform_int_distribution<std::size_t>(0, names.size())(rng);
        const std::set<std::size_t> want = reference_ends(cp, names, start);
        // A std::set is sorted and has no duplicates, so this also asks dtd::ends for rising
        // positions, each listed once.
        EXPECT_EQ(dtd::ends(cp, names, start), std::vector<std::size_t>(want.begin(), want.end()))
            << dtd::show(cp) << " over " << fmt::format("{}", fmt::join(names, " ")) << " from " << start;
    }
    // Empty groups, which no DTD text can write: an empty sequence matches nothing, an empty
    // choice never matches.
    const std::vector<std::string> one{"a"};
    EXPECT_EQ(dtd::ends(dtd::Cp::Seq({}), one, 0), std::vector<std::size_t>{0});
    EXPECT_EQ(dtd::ends(dtd::Cp::Choice({}), one, 0), std::vector<std::size_t>{});
}

std::string nested(std::size_t depth) {
    std::string model = "a";
    // nested(2) is "((a)*)*": each level puts a group and a star around the last.
    for (std::size_t i = 0; i < depth; ++i) model = "(" + model + ")*";
    return model;
}

std::string optional_run(std::size_t count) {
    std::string model = "(";
    // optional_run(3) is "(a?, a?, a?)", which can split a short run of `a` in many ways.
    for (std::size_t i = 0; i < count; ++i) model += i ? ", a?" : "a?";
    return model + ")";
}

TEST(DtdValidate, HostileModelsCostTheChildrenTimesTheParticles) {
    struct Case {
        std::string model;
        std::size_t children;
        bool valid;
    };
    // Half the point is refusal, where every way to match has to be ruled out: 2,001 children are
    // one more than 2,000 optional names can take, and the last model wants a `b` that never
    // comes.
    const Case cases[] = {
        {nested(10), 400, true},
        {"(" + nested(10) + ")*", 400, true},
        {optional_run(2000), 2000, true},
        {optional_run(2000), 2001, false},
        {nested(250), 2000, true},
        {"(" + nested(250) + ", b)", 2000, false},
    };
    for (const Case& c : cases) {
        auto d = dtd::parse("<!ELEMENT r " + c.model + "><!ELEMENT a EMPTY>");
        ASSERT_TRUE(d) << d.error().text();
        // matches() is run on its own first so that work() counts one match. The bound below is
        // linear in the children: for 400 of them it is 802 times size().
        dtd::Automaton automaton(d->element_decls[0].second.cp);
        const std::vector<std::string> names(c.children, "a");
        EXPECT_EQ(automaton.matches(names), c.valid) << c.model.substr(0, 40);
        // Two passes over the particles for each child read.
        EXPECT_LE(automaton.work(), 2 * automaton.size() * (c.children + 1)) << c.model.substr(0, 40);
        // The same children are then sent through validate() as a document. `a` is declared EMPTY,
        // so the children add no problems of their own and the result depends on the model of `r`
        // alone.
        std::string xml = "<r>";
        for (std::size_t i = 0; i < c.children; ++i) xml += "<a/>";
        xml += "</r>";
        EXPECT_EQ(dtd::validate(*d, xml).empty(), c.valid);
    }
}

TEST(DtdParse, ModelsHoldAtMost10000Particles) {
    // The group, each name and each mark: 9,999 particles, then 10,001.
    EXPECT_TRUE(dtd::parse("<!ELEMENT r " + optional_run(4999) + ">"));
    EXPECT_EQ(dtd::parse("<!ELEMENT r " + optional_run(5000) + ">").error().text(),
              "<!ELEMENT r>: content model of more than 10000 particles");
}

}  // namespace xml_dtd_test
