#pragma once
// Document type definitions: the reader of a DTD text (the content model of each declared
// element and the required attributes of each element), and the check of an XML text against it.
//
// The reader knows element declarations, the "#REQUIRED" attributes of attribute-list
// declarations, comments and internal parameter entities; it passes over everything else without
// a word, reads no file and fetches nothing. It fails only on a content model it cannot read, on
// a DTD without element declarations, on parameter entities that grow the text past a bound and
// on content models nested too deeply. Validation never fails: an XML text that cannot be read
// is one problem. Nothing here keeps state between calls.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "pkg/xml_events.h"

namespace brivane::engine::dtd {

// The deepest nesting of groups in a content model, and of elements in a validated text.
inline constexpr std::size_t MAX_MODEL_DEPTH = 256;
// The most particles (names, groups and repeats) in one content model: validating an element
// costs its children times its model's particles.
inline constexpr std::size_t MAX_MODEL_PARTICLES = 10000;
// Parameter entities may grow the text to 64 times its length, and never past 4 MiB.
inline constexpr std::size_t MAX_EXPANSION_FACTOR = 64;
inline constexpr std::size_t MAX_EXPANDED_BYTES = std::size_t{4} << 20;

// A content particle. A particle owns its parts outright; deep trees are destroyed without
// recursion.
struct Cp {
    enum class Kind : std::uint8_t { Name, Seq, Choice, Repeat };
    Kind kind = Kind::Name;
    std::string name;       // Name
    std::vector<Cp> items;  // Seq and Choice: the items; Repeat: the one inner particle
    char mark = 0;          // Repeat: '?', '*' or '+'

    static Cp Name(std::string name);
    static Cp Seq(std::vector<Cp> items);
    static Cp Choice(std::vector<Cp> items);
    static Cp Repeat(Cp inner, char mark);
    const Cp& inner() const { return items.front(); }

    Cp() = default;
    Cp(Cp&&) noexcept = default;
    Cp& operator=(Cp&&) noexcept = default;
    Cp(const Cp&) = default;
    Cp& operator=(const Cp&) = default;
    ~Cp();
    bool operator==(const Cp&) const = default;
};

// The content model of one element.
struct Model {
    enum class Kind : std::uint8_t { Empty, Any, Mixed, Children };
    Kind kind = Kind::Any;
    std::vector<std::string> names;  // Mixed: the child elements allowed beside text
    Cp cp;                           // Children

    bool operator==(const Model&) const = default;
};

struct Dtd {
    // In declaration order; a name declared twice is listed twice, lookups take the first.
    std::vector<std::pair<std::string, Model>> element_decls;
    // The "#REQUIRED" attributes of each element, in declaration order, repeats kept.
    std::unordered_map<std::string, std::vector<std::string>> required_attrs;

    std::vector<std::string> element_names() const;
};

// The DTD, or the first reason it cannot be read.
std::expected<Dtd, Said> parse(std::string_view text);
// One trimmed content-model text.
std::expected<Model, Said> parse_model(std::string_view text);
// The bodies of the declarations, views into `text`, comments left out.
std::vector<std::string_view> declarations(std::string_view text);
// Words and the single characters ( ) , | ? * +, views into `text`.
std::vector<std::string_view> tokens(std::string_view text);
// One particle from `position`, which moves past it.
std::expected<Cp, Said> particle(std::span<const std::string_view> tokens, std::size_t& position);
// The particle written back: "(title, para+)", "(a | b)*".
std::string show(const Cp& cp);
// The positions at which a match of `cp` from `start` over `names` can end, ascending, each
// once.
std::vector<std::size_t> ends(const Cp& cp, std::span<const std::string> names, std::size_t start);

// The position automaton of one particle, built once and run over any number of name lists. A
// run keeps the set of name particles the names read so far can have ended at, and moves it on by
// one name in two passes over the particles (which ends are live, then which names may come next),
// so a run costs the names read times the particles, whatever the nesting.
class Automaton {
public:
    explicit Automaton(const Cp& cp);
    // The positions at which a match from `start` can end, ascending, each once.
    std::vector<std::size_t> ends(std::span<const std::string> names, std::size_t start = 0);
    // Whether the whole of `names` matches.
    bool matches(std::span<const std::string> names);
    // Particles, and particle visits made by every run so far (what a run costs).
    std::size_t size() const { return nodes_.size(); }
    std::uint64_t work() const { return work_; }

private:
    struct Part {
        Cp::Kind kind;
        char mark;
        bool nullable;
        std::uint32_t first, count;  // children: nodes_[first .. first + count)
        std::int32_t symbol;         // Name: the index of its name in symbols_
    };
    std::vector<Part> nodes_;  // breadth first: children after their parent, siblings together
    std::vector<std::string> symbols_;
    std::vector<char> live_, ends_;  // per particle: a name now ended; a particle that can end now
    std::uint64_t work_ = 0;

    std::int32_t symbol_of(std::string_view name) const;
    void settle();                                     // ends_ from live_
    bool advance(std::int32_t symbol, bool at_start);  // live_ after one more name; false when none
};

// One element of an XML text under validation; destroyed without recursion.
struct Node {
    std::string name;
    std::vector<std::string> attrs;
    std::vector<Node> children;
    bool holds_text = false;

    Node() = default;
    Node(Node&&) noexcept = default;
    Node& operator=(Node&&) noexcept = default;
    ~Node();
};

struct Problem {
    std::string path;
    // What is wrong, as a template and its values (element and attribute names).
    Said message;
    bool operator==(const Problem&) const = default;
};

// What the XML readers of this family allow: 256 open elements and 1,000,000 elements.
inline constexpr pkg::xml::Limits XML_LIMITS{.depth = 256, .elements = 1'000'000};

// The root element of an XML text, read up to the root's end tag; or "no root element", or the
// reader's description of a fault.
std::expected<Node, Said> read_tree(std::string_view xml, const pkg::xml::Limits& limits = XML_LIMITS);
// Appends the problems of `node` (at `path`) and its descendants, depth first.
void check(const Dtd& dtd, const Node& node, const std::string& path, std::vector<Problem>& problems);
// The problems of an XML text; an unreadable one gives one problem with the empty path.
std::vector<Problem> validate(const Dtd& dtd, std::string_view xml);

}  // namespace brivane::engine::dtd
