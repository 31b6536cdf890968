/*
 * Turns an expression in LaTeX notation into SVG in three stages: Parser builds a tree of nodes,
 * layout turns the tree into a flat list of positioned elements, and write_svg prints them.
 * Parsing reports no error: an unknown command stays as text, and nesting past the limit becomes
 * one text node. A box has its origin on the baseline at its left edge and y grows downward, so a
 * raised element has a negative y while ascent and descent are distances from the baseline. The
 * font size S is handed down the tree and shrinks for fractions, scripts and root indexes.
 */
#include "engine/math.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "fonts/fontdb.h"
#include "json/utf8.h"

namespace brivane::engine::math {

namespace math_impl {

std::string utf8(std::u32string_view chars) {
    std::string out;
    for (const char32_t c : chars) json::utf8::append(out, c);
    return out;
}

bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit_or_point(char32_t c) { return (c >= '0' && c <= '9') || c == '.'; }

// What XML 1.0 cannot hold (and ill-formed input) becomes U+FFFD.
char32_t xml_char(char32_t c) {
    if (c == 0x09 || c == 0x0A || c == 0x0D) return c;
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0xFFFD;
    return c;
}

Node sym(std::string text, AtomClass cls) { return Node{Symbol{std::move(text), cls}}; }
Node row(std::vector<Node> items = {}) { return Node{Row{std::move(items)}}; }
std::unique_ptr<Node> boxed(Node n) { return std::make_unique<Node>(std::move(n)); }

// Puts a script ('^' or '_') on `element`: into an existing `Scripts`, replacing what is there,
// or as a new `Scripts` around it.
Node attach(Node element, char32_t which, Node script) {
    // In x^2_3 the '_' finds the Scripts that '^' made and fills its empty slot, so both scripts
    // share one base. In x^2^3 the 3 replaces the 2. A braced base such as {x^2} is a Row, so a
    // further script wraps it in a new Scripts.
    if (Scripts* s = std::get_if<Scripts>(&element.v)) {
        (which == '^' ? s->sup : s->sub) = math_impl::boxed(std::move(script));
        return element;
    }
    Scripts made;
    made.base = math_impl::boxed(std::move(element));
    (which == '^' ? made.sup : made.sub) = math_impl::boxed(std::move(script));
    return Node{std::move(made)};
}

struct Named {
    std::string_view name;
    std::string_view text;
    AtomClass cls;
};

// The class decides slant as well as spacing: layout sets only Variable in italic, so lowercase
// Greek slants while the capitals, being Ordinary, stand upright.
constexpr Named SYMBOLS[] = {
    {"alpha", "α", AtomClass::Variable},      {"beta", "β", AtomClass::Variable},
    {"gamma", "γ", AtomClass::Variable},      {"delta", "δ", AtomClass::Variable},
    {"epsilon", "ε", AtomClass::Variable},    {"varepsilon", "ε", AtomClass::Variable},
    {"zeta", "ζ", AtomClass::Variable},       {"eta", "η", AtomClass::Variable},
    {"theta", "θ", AtomClass::Variable},      {"iota", "ι", AtomClass::Variable},
    {"kappa", "κ", AtomClass::Variable},      {"lambda", "λ", AtomClass::Variable},
    {"mu", "μ", AtomClass::Variable},         {"nu", "ν", AtomClass::Variable},
    {"xi", "ξ", AtomClass::Variable},         {"pi", "π", AtomClass::Variable},
    {"rho", "ρ", AtomClass::Variable},        {"sigma", "σ", AtomClass::Variable},
    {"tau", "τ", AtomClass::Variable},        {"phi", "φ", AtomClass::Variable},
    {"varphi", "φ", AtomClass::Variable},     {"chi", "χ", AtomClass::Variable},
    {"psi", "ψ", AtomClass::Variable},        {"omega", "ω", AtomClass::Variable},
    {"Gamma", "Γ", AtomClass::Ordinary},      {"Delta", "Δ", AtomClass::Ordinary},
    {"Theta", "Θ", AtomClass::Ordinary},      {"Lambda", "Λ", AtomClass::Ordinary},
    {"Pi", "Π", AtomClass::Ordinary},         {"Sigma", "Σ", AtomClass::Ordinary},
    {"Phi", "Φ", AtomClass::Ordinary},        {"Psi", "Ψ", AtomClass::Ordinary},
    {"Omega", "Ω", AtomClass::Ordinary},      {"pm", "±", AtomClass::Binary},
    {"mp", "∓", AtomClass::Binary},           {"times", "×", AtomClass::Binary},
    {"div", "÷", AtomClass::Binary},          {"cdot", "·", AtomClass::Binary},
    {"le", "≤", AtomClass::Relation},         {"leq", "≤", AtomClass::Relation},
    {"ge", "≥", AtomClass::Relation},         {"geq", "≥", AtomClass::Relation},
    {"ne", "≠", AtomClass::Relation},         {"neq", "≠", AtomClass::Relation},
    {"equiv", "≡", AtomClass::Relation},      {"approx", "≈", AtomClass::Relation},
    {"in", "∈", AtomClass::Relation},         {"to", "→", AtomClass::Relation},
    {"rightarrow", "→", AtomClass::Relation}, {"leftarrow", "←", AtomClass::Relation},
    {"Rightarrow", "⇒", AtomClass::Relation}, {"infty", "∞", AtomClass::Ordinary},
    {"nabla", "∇", AtomClass::Ordinary},      {"partial", "∂", AtomClass::Ordinary},
    {"ldots", "…", AtomClass::Ordinary},      {"dots", "…", AtomClass::Ordinary},
    {"cdots", "⋯", AtomClass::Ordinary},      {"prime", "′", AtomClass::Ordinary},
    {"degree", "°", AtomClass::Ordinary},
};
// These become BigOp nodes, which layout enlarges and whose scripts go above and below, the
// integrals' included.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> BIG_OPS{{
    {"sum", "∑"}, {"prod", "∏"}, {"int", "∫"}, {"oint", "∮"}}};
// These become Text and so stand upright; a script on lim sits at its side, as only a BigOp takes
// limits above and below.
constexpr std::array<std::string_view, 9> FUNCTIONS{"ln", "sin", "cos", "tan", "log", "exp", "lim", "max", "min"};

// One level of nesting for as long as it lives.
struct Level {
    std::size_t& depth;
    // Only the way down is done here. Parser::enter has already counted up, so a Level may be made
    // only after enter returned true.
    ~Level() { --depth; }
};

}  // namespace math_impl

Parser::Parser(std::string_view text) {
    // A UTF-8 character takes at least one byte, so the byte count is room enough for the
    // characters.
    chars_.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) chars_.push_back(math_impl::xml_char(json::utf8::next(text, i)));
}

// Serves the index of a root. It starts at the caller's depth, since a count begun again at zero
// would let nested indexes go past MAX_DEPTH.
Parser::Parser(std::u32string chars, std::size_t depth) : chars_(std::move(chars)), depth_(depth) {}

// The stop value lies above U+10FFFF, and xml_char has replaced anything that high, so no
// character matches and the list runs to the end. A stray '}' at this level therefore becomes an
// ordinary symbol.
Node Parser::parse() { return math_impl::row(list(0xFFFFFFFFu)); }

// Bounds the recursion. At the limit the rest of the input goes into one Text node in `out` and
// the cursor moves to the end, so the callers further up find nothing left and unwind. On true the
// depth has been raised, and the caller must hold a Level to lower it again.
bool Parser::enter(std::optional<Node>& out) {
    if (depth_ >= MAX_DEPTH) {
        out = Node{Text{math_impl::utf8(std::u32string_view(chars_).substr(pos_))}};
        pos_ = chars_.size();
        return false;
    }
    ++depth_;
    return true;
}

void Parser::skip_ws() {
    while (!at_end() && json::utf8::is_white_space(peek())) ++pos_;
}

// Reads a command's name once the backslash has been taken: a run of ASCII letters, or else one
// character of another kind. From \alpha1 it takes alpha and leaves the 1. A backslash that ends
// the input gives an empty name, which command_node shows as a plain backslash.
std::u32string Parser::command() {
    if (at_end()) return {};
    const std::size_t start = pos_;
    if (math_impl::ascii_letter(peek())) {
        while (!at_end() && math_impl::ascii_letter(peek())) ++pos_;
    } else {
        ++pos_;
    }
    return chars_.substr(start, pos_ - start);
}

// An empty result means that no delimiter is drawn. It comes from '.', from the end of the input
// and from a command not listed here.
std::u32string Parser::delimiter() {
    skip_ws();
    if (at_end()) return {};
    const char32_t c = chars_[pos_++];
    if (c == '.') return {};
    if (c != '\\') return std::u32string(1, c);
    const std::u32string name = command();
    if (name == U"{" || name == U"}") return name;
    if (name == U"|") return U"‖";
    if (name == U"langle") return U"⟨";
    if (name == U"rangle") return U"⟩";
    return {};
}

// Takes a group's characters as they stand, with spaces and commands left unread. Inner braces are
// counted and kept, so {a{b}c} gives a{b}c. Without an opening brace it takes one character;
// without a closing one it takes the rest of the input.
std::u32string Parser::raw_group() {
    skip_ws();
    if (at_end()) return {};
    if (peek() != '{') return std::u32string(1, chars_[pos_++]);
    ++pos_;
    std::u32string out;
    std::size_t depth = 1;
    while (!at_end()) {
        const char32_t c = chars_[pos_++];
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            break;
        }
        out.push_back(c);
    }
    return out;
}

Node Parser::group_row(char32_t stop) { return math_impl::row(list(stop)); }

// An argument, and the script after '^' or '_' alike: a braced group, else one atom, else an
// empty row.
Node Parser::arg() {
    // The brace is handled here and not left to atom(), which would enter a second level for the
    // same group.
    std::optional<Node> over;
    if (!enter(over)) return std::move(*over);
    const math_impl::Level level{depth_};
    skip_ws();
    if (!at_end() && peek() == '{') {
        ++pos_;
        return group_row('}');
    }
    // atom() gives nothing only at the end of the input, so a trailing x^ gets an empty row as its
    // script.
    std::optional<Node> a = atom();
    return a ? std::move(*a) : math_impl::row();
}

std::optional<Node> Parser::atom() {
    skip_ws();
    if (at_end()) return std::nullopt;
    const char32_t c = chars_[pos_++];
    if (c == '\\') return command_node(command());
    if (c == '{') {
        std::optional<Node> over;
        if (!enter(over)) return over;
        const math_impl::Level level{depth_};
        return group_row('}');
    }
    if (math_impl::digit_or_point(c)) {
        // The first character is already taken, hence the step back. A run of digits and points is
        // one symbol: 3.14 is a single Number, and x^10 raises both digits.
        const std::size_t start = pos_ - 1;
        while (!at_end() && math_impl::digit_or_point(peek())) ++pos_;
        return math_impl::sym(math_impl::utf8(std::u32string_view(chars_).substr(start, pos_ - start)), AtomClass::Number);
    }
    // ICU is asked only about characters beyond ASCII. A typed α counts as alphabetic and gives
    // the same node as \alpha.
    const std::string one = math_impl::utf8(std::u32string_view(&c, 1));
    if (math_impl::ascii_letter(c) || (c >= 0x80 && u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)))
        return math_impl::sym(one, AtomClass::Variable);
    // Some keys stand for another character: the hyphen becomes a true minus sign, the asterisk
    // the operator ∗, and the apostrophe a prime that stands in the row as a symbol of its own,
    // not as a superscript.
    switch (c) {
        case '\'': return math_impl::sym("′", AtomClass::Ordinary);
        case '*': return math_impl::sym("∗", AtomClass::Binary);
        case '+': return math_impl::sym("+", AtomClass::Binary);
        case '-': return math_impl::sym("−", AtomClass::Binary);
        case ',':
        case ';': return math_impl::sym(one, AtomClass::Punctuation);
        case '<':
        case '=':
        case '>': return math_impl::sym(one, AtomClass::Relation);
        default: return math_impl::sym(one, AtomClass::Ordinary);
    }
}

Node Parser::sqrt_node() {
    std::optional<Node> over;
    if (!enter(over)) return std::move(*over);
    const math_impl::Level level{depth_};
    Sqrt out;
    skip_ws();
    if (!at_end() && peek() == '[') {
        ++pos_;
        const std::size_t start = pos_;
        while (!at_end() && peek() != ']') ++pos_;
        // The index ends at the first ']', even one inside braces. The inner parser gets only that
        // slice, so a brace left open in the index cannot swallow the radicand.
        Parser inner(chars_.substr(start, pos_ - start), depth_);
        if (!at_end()) ++pos_;  // the ']'
        out.index = math_impl::boxed(inner.parse());
    }
    out.radicand = math_impl::boxed(arg());
    return Node{std::move(out)};
}

Node Parser::command_node(const std::u32string& name32) {
    const std::string name = math_impl::utf8(name32);
    // The size is in bytes, so this takes names of one ASCII character. A single letter matches no
    // case and goes on to the names below.
    if (name.size() == 1) {
        switch (name[0]) {
            // Widths are in em and scale with the font size: at S = 12, \, is 2 wide and \! is -2,
            // which draws the next element back.
            case ' ': return Node{Space{0.25}};
            case ',': return Node{Space{1.0 / 6.0}};
            case ':':
            case '>': return Node{Space{2.0 / 9.0}};
            case ';': return Node{Space{5.0 / 18.0}};
            case '!': return Node{Space{-1.0 / 6.0}};
            case '#':
            case '$':
            case '%':
            case '&':
            case '_': return math_impl::sym(name, AtomClass::Ordinary);
            case '{':
            case '}': return math_impl::sym(name, AtomClass::Punctuation);
            default: break;
        }
    }
    if (name == "frac" || name == "dfrac" || name == "tfrac") {
        Frac f;
        // Each arg() moves the cursor, so the numerator must be read in a statement before the
        // denominator. If the input ends after \frac{a}, the denominator is an empty row.
        f.num = math_impl::boxed(arg());
        f.den = math_impl::boxed(arg());
        return Node{std::move(f)};
    }
    if (name == "sqrt") return sqrt_node();
    if (name == "text" || name == "mathrm" || name == "textrm" || name == "operatorname")
        return Node{Text{math_impl::utf8(raw_group())}};
    if (name == "left") {
        std::optional<Node> over;
        if (!enter(over)) return std::move(*over);
        const math_impl::Level level{depth_};
        Delimited d;
        // The three reads follow the input. list_until_right() also takes the \right itself, so
        // the next delimiter() starts just behind it. An inner \left comes through here again and
        // uses up its own \right, which keeps pairs matched. If \right is missing, the body runs
        // to the end and the right delimiter is empty.
        d.left = math_impl::utf8(delimiter());
        d.body = math_impl::boxed(math_impl::row(list_until_right()));
        d.right = math_impl::utf8(delimiter());
        return Node{std::move(d)};
    }
    if (name == "quad") return Node{Space{1.0}};
    if (name == "qquad") return Node{Space{2.0}};
    if (std::ranges::find(math_impl::FUNCTIONS, name) != math_impl::FUNCTIONS.end()) return Node{Text{name}};
    for (const auto& [op, text] : math_impl::BIG_OPS)
        if (op == name) return Node{BigOp{std::string(text)}};
    for (const math_impl::Named& s : math_impl::SYMBOLS)
        if (s.name == name) return math_impl::sym(std::string(s.text), s.cls);
    // An unknown command stays visible with its backslash, and parsing goes on behind its name, so
    // the braces after \foo{x} are read as an ordinary group.
    return Node{Text{"\\" + name}};
}

// Reads elements up to `stop`, which it also takes, or to the end of the input. The stop is tested
// before atom() is called, because atom() would turn a '}' into a symbol and the group would never
// close.
std::vector<Node> Parser::list(char32_t stop) {
    std::vector<Node> items;
    while (true) {
        skip_ws();
        if (at_end()) break;
        const char32_t c = peek();
        if (c == stop) {
            ++pos_;
            break;
        }
        if (c == '^' || c == '_') {
            ++pos_;
            Node s = arg();
            // A script belongs to the element just before it, which is taken off the list and put
            // back wrapped. With nothing before it, as in ^2, the base is an empty row.
            Node last = math_impl::row();
            if (!items.empty()) {
                last = std::move(items.back());
                items.pop_back();
            }
            items.push_back(math_impl::attach(std::move(last), c, std::move(s)));
            continue;
        }
        std::optional<Node> a = atom();
        if (!a) break;
        items.push_back(std::move(*a));
    }
    return items;
}

// Reads the body between \left and \right. The end is a command and not one character, so list()
// cannot serve. Scripts are bound here as soon as their atom is read, in a loop, so that x_1^2
// gets both.
std::vector<Node> Parser::list_until_right() {
    std::vector<Node> items;
    static constexpr std::u32string_view RIGHT = U"\\right";
    while (true) {
        skip_ws();
        if (at_end()) break;
        // The letter test keeps \rightarrow from ending the body: there \right is followed by 'a',
        // so atom() reads the whole name as a command.
        if (std::u32string_view(chars_).substr(pos_, RIGHT.size()) == RIGHT &&
            (pos_ + RIGHT.size() >= chars_.size() || !math_impl::ascii_letter(chars_[pos_ + RIGHT.size()]))) {
            pos_ += RIGHT.size();
            break;
        }
        std::optional<Node> a = atom();
        if (!a) break;
        Node element = std::move(*a);
        skip_ws();
        while (!at_end() && (peek() == '^' || peek() == '_')) {
            const char32_t which = chars_[pos_++];
            Node s = arg();
            element = math_impl::attach(std::move(element), which, std::move(s));
            skip_ws();
        }
        items.push_back(std::move(element));
    }
    return items;
}

Node parse(std::string_view text) { return Parser(text).parse(); }

// ---- the readable form

namespace math_impl {

std::string_view class_name(AtomClass c) {
    switch (c) {
        case AtomClass::Variable: return "Var";
        case AtomClass::Number: return "Num";
        case AtomClass::Binary: return "Bin";
        case AtomClass::Relation: return "Rel";
        case AtomClass::Punctuation: return "Punct";
        case AtomClass::Ordinary: return "Ord";
    }
    return "?";
}

// Declared ahead because dump_opt and dump_to call each other.
void dump_to(std::string& out, const Node& node);

void dump_opt(std::string& out, const std::unique_ptr<Node>& node) {
    // A missing child leaves a '-', so the places in the output keep their meaning: in Scripts the
    // second is the superscript and the third the subscript.
    if (node) dump_to(out, *node);
    else out += '-';
}

void dump_to(std::string& out, const Node& node) {
    struct Visit {
        std::string& out;
        void operator()(const Symbol& s) { out += fmt::format("{}({})", class_name(s.cls), s.text); }
        void operator()(const Row& r) {
            out += '[';
            for (std::size_t i = 0; i < r.items.size(); ++i) {
                if (i) out += ' ';
                dump_to(out, r.items[i]);
            }
            out += ']';
        }
        void operator()(const Frac& f) {
            out += "Frac(";
            dump_opt(out, f.num);
            out += "; ";
            dump_opt(out, f.den);
            out += ')';
        }
        void operator()(const Sqrt& s) {
            out += "Sqrt(";
            dump_opt(out, s.radicand);
            // The index comes second and only when there is one: \sqrt[3]{x} gives Sqrt([Var(x)];
            // [Num(3)]).
            if (s.index) {
                out += "; ";
                dump_to(out, *s.index);
            }
            out += ')';
        }
        void operator()(const Scripts& s) {
            out += "Scripts(";
            dump_opt(out, s.base);
            out += "; ";
            dump_opt(out, s.sup);
            out += "; ";
            dump_opt(out, s.sub);
            out += ')';
        }
        void operator()(const Text& t) { out += fmt::format("Text(\"{}\")", t.text); }
        void operator()(const Space& s) { out += fmt::format("Space({:.4g})", s.em); }
        void operator()(const BigOp& b) { out += fmt::format("BigOp({})", b.text); }
        void operator()(const Delimited& d) {
            out += fmt::format("Delim({}; ", d.left);
            dump_opt(out, d.body);
            out += fmt::format("; {})", d.right);
        }
    };
    std::visit(Visit{out}, node.v);
}

}  // namespace math_impl

// The outermost node from parse() is a Row, so x^2 reads [Scripts(Var(x); Num(2); -)].
std::string dump(const Node& node) {
    std::string out;
    math_impl::dump_to(out, node);
    return out;
}

// ---- layout

Fonts Fonts::global() {
    const fonts::ScopedFonts db = fonts::FontDb::global().scoped(0);
    return Fonts{db.face("Source Serif 4", "Regular"), db.face("Source Serif 4", "Italic"),
                 db.face("Source Sans 3", "Regular")};
}

// Glyph 0 is a font's missing glyph, so a character the serif lacks goes to the sans, which is
// upright even when italic was asked for. The sans is not tested in turn. Measuring and drawing
// both choose through here; if they differed, the widths would not fit the drawn characters. All
// three faces must be set.
const fonts::FontFace& Fonts::face_for(char32_t c, bool is_italic) const {
    const fonts::FontFace& serif = is_italic ? *italic : *regular;
    return serif.glyph_for(c) != 0 ? serif : *sans;
}

// Font units become sizes through the em: 500 units of a 1000-unit em at size 12 are 6. The lower
// bound of 1 keeps an em of zero from dividing.
double Fonts::advance(char32_t c, bool is_italic, double size) const {
    const fonts::FontFace& face = face_for(c, is_italic);
    return face.advance(face.glyph_for(c)) / std::max(1.0, face.units_per_em) * size;
}

std::pair<double, double> Fonts::ink_extent(std::string_view text, bool is_italic, double size) const {
    // Both start on the baseline, so top is never positive and bottom never negative. Text without
    // outlines gives 0 and 0.
    double top = 0.0, bottom = 0.0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = json::utf8::next_or_replacement(text, i);
        const fonts::FontFace& face = face_for(c, is_italic);
        const auto outline = fonts::FontDb::global().outline(face, face.glyph_for(c));
        if (!outline) continue;
        const double scale = size / std::max(1.0, face.units_per_em);
        // Control points bound the curves, so their extent holds the ink.
        for (const fonts::PathEl& el : outline->elements) {
            // How many entries of pts the element uses: a cubic has two control points and an end,
            // a quadratic one and an end, and the remaining kinds a single point.
            const int n = el.kind == fonts::PathEl::Kind::ClosePath ? 0
                          : el.kind == fonts::PathEl::Kind::CurveTo  ? 3
                          : el.kind == fonts::PathEl::Kind::QuadTo   ? 2
                                                                      : 1;
            for (int k = 0; k < n; ++k) {
                top = std::min(top, el.pts[k].y * scale);
                bottom = std::max(bottom, el.pts[k].y * scale);
            }
        }
    }
    return {top, bottom};
}

MBox text_box(const Fonts& fonts, std::string_view text, bool italic, double size) {
    MBox box;
    for (std::size_t i = 0; i < text.size();) box.width += fonts.advance(json::utf8::next_or_replacement(text, i), italic, size);
    // The text is one Glyph element at the front of the list, even when it is empty. layout() and
    // delimited_box fetch it from there with std::get, which throws on another type.
    box.elems.emplace_back(Glyph{std::string(text), 0.0, 0.0, size, italic});
    // Height depends on the size alone and not on the letters: at size 10 it is 7.2 up and 2.2
    // down for "a" and "g" alike, so bars and scripts do not jump with the text.
    box.ascent = 0.72 * size;
    box.descent = 0.22 * size;
    return box;
}

namespace math_impl {

// Elements carry positions measured from their box's origin and know nothing of nesting, so
// placing a box inside another means moving each of its elements.
void shift(std::vector<Elem>& elems, double dx, double dy) {
    for (Elem& e : elems) {
        std::visit(
            [&](auto& el) {
                // A Polyline has no x and y of its own, so each of its points moves.
                if constexpr (std::is_same_v<std::decay_t<decltype(el)>, Polyline>) {
                    for (auto& [x, y] : el.points) {
                        x += dx;
                        y += dy;
                    }
                } else {
                    el.x += dx;
                    el.y += dy;
                }
            },
            e);
    }
}

void append(std::vector<Elem>& to, std::vector<Elem>&& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The spacing class of a row child: a symbol's, or that of a scripted symbol's base.
std::optional<AtomClass> class_of(const Node& node) {
    // x^2 is spaced as a Variable and a scripted relation as a Relation. No class, as for a
    // fraction, asks for no space of its own, but a neighbour's still applies.
    if (const Symbol* s = std::get_if<Symbol>(&node.v)) return s->cls;
    if (const Scripts* s = std::get_if<Scripts>(&node.v))
        if (s->base)
            if (const Symbol* b = std::get_if<Symbol>(&s->base->v)) return b->cls;
    return std::nullopt;
}

// Puts the children side by side with space by class. A gap is the larger of what the child wants
// on its left and the one before wants on its right, not their sum. At S = 18, a=b has 5 on either
// side of the sign, a+b has 4, and a,b has 3 after the comma only.
MBox row_box(const Row& r, const Fonts& fonts, double S) {
    std::vector<std::pair<MBox, double>> boxes;
    boxes.reserve(r.items.size());
    std::optional<AtomClass> prev;
    for (std::size_t i = 0; i < r.items.size(); ++i) {
        std::optional<AtomClass> cls = class_of(r.items[i]);
        double gap = 0.0;
        if (i == 0) {
            // A leading operator has nothing to its left to join, so it is a sign: in −x the x
            // follows without a gap.
            if (cls == AtomClass::Binary) cls = AtomClass::Ordinary;
        } else {
            double left = 0.0;
            if (cls == AtomClass::Relation) {
                left = 5.0 / 18.0 * S;
            } else if (cls == AtomClass::Binary) {
                // After another operator, a relation or a comma it is a sign as well. In a=−b the
                // minus keeps the 5/18 S that the equals sign asks for, and b follows it closely.
                if (prev == AtomClass::Binary || prev == AtomClass::Relation || prev == AtomClass::Punctuation)
                    cls = AtomClass::Ordinary;
                else
                    left = 4.0 / 18.0 * S;
            }
            if (prev == AtomClass::Binary) gap = std::max(left, 4.0 / 18.0 * S);
            else if (prev == AtomClass::Relation) gap = std::max(left, 5.0 / 18.0 * S);
            else if (prev == AtomClass::Punctuation) gap = std::max(left, 3.0 / 18.0 * S);
            else gap = left;
        }
        // The class is kept as changed above; with the first one, a sign would still push its
        // operand away.
        prev = cls;
        boxes.emplace_back(layout(r.items[i], fonts, S), gap);
    }
    return hbox(std::move(boxes));
}

const Node& or_empty(const std::unique_ptr<Node>& node) {
    // Static, so that the reference returned stays valid after the call.
    static const Node EMPTY{Row{}};
    return node ? *node : EMPTY;
}

MBox frac_box(const Frac& f, const Fonts& fonts, double S) {
    // The axis is the height at which the bar is centred, a quarter of S above the baseline.
    const double axis = 0.25 * S;
    MBox num = layout(or_empty(f.num), fonts, 0.85 * S);
    MBox den = layout(or_empty(f.den), fonts, 0.85 * S);
    // The bar never gets thinner than 0.4: at S = 5 the share of S would be only 0.3.
    const double t = std::max(0.06 * S, 0.4), g = 0.15 * S;
    // The bar reaches 0.1 S past the wider part on each side; the other part is centred on it.
    const double W = std::max(num.width, den.width) + 0.2 * S;
    // How far each part's baseline moves, so that a clear space g is left between its box and the
    // bar. At S = 10, with plain text set at 8.5, the numerator rises 2.5 + 0.3 + 1.5 + 1.87 =
    // 6.17 and the denominator sinks 0.3 - 2.5 + 1.5 + 6.12 = 5.42.
    const double up = axis + t / 2 + g + num.descent;
    const double down = t / 2 - axis + g + den.ascent;
    MBox out;
    out.elems.emplace_back(Rect{0.0, -axis - t / 2, W, t});
    shift(num.elems, (W - num.width) / 2, -up);
    shift(den.elems, (W - den.width) / 2, down);
    append(out.elems, std::move(num.elems));
    append(out.elems, std::move(den.elems));
    out.width = W;
    out.ascent = num.ascent + up;
    out.descent = den.descent + down;
    return out;
}

MBox sqrt_box(const Sqrt& s, const Fonts& fonts, double S) {
    const double axis = 0.25 * S;
    MBox rad = layout(or_empty(s.radicand), fonts, S);
    // Here a is the width of the sign in front of the radicand, and g is how far the bar runs on
    // behind it.
    const double t = std::max(0.05 * S, 0.4), a = 0.55 * S, g = 0.1 * S;
    MBox out;
    out.width = a + rad.width + g;
    out.ascent = rad.ascent + 0.12 * S + t;
    out.descent = rad.descent;
    // One stroke draws the hook, the fall to the radicand's foot, the rise and the bar. The bar's
    // centre lies t / 2 below the top, so its upper edge meets the ascent exactly. At S = 10 over
    // plain text the ascent is 7.2 + 1.2 + 0.5 = 8.9 and the bar runs at y = -8.65.
    out.elems.emplace_back(Polyline{{{0.0, -0.6 * axis},
                                     {0.25 * a, -axis},
                                     {0.55 * a, rad.descent},
                                     {a, t / 2 - out.ascent},
                                     {out.width, t / 2 - out.ascent}},
                                    t});
    shift(rad.elems, a, 0.0);
    append(out.elems, std::move(rad.elems));
    if (s.index) {
        MBox idx = layout(*s.index, fonts, 0.55 * S);
        // A narrow index ends at 0.165 S, above the hook; a wider one starts at 0 and does not
        // stick out on the left.
        shift(idx.elems, std::max(0.3 * 0.55 * S - idx.width, 0.0), -axis - g);
        // A tall index may rise above the bar, so the ascent is taken again.
        out.ascent = std::max(out.ascent, axis + g + idx.ascent);
        append(out.elems, std::move(idx.elems));
    }
    return out;
}

MBox scripts_box(const Scripts& s, const Fonts& fonts, double S) {
    const Node& base_node = or_empty(s.base);
    MBox base = layout(base_node, fonts, S);
    std::optional<MBox> sup, sub;
    // Scripts are set at 0.7 of the size around them, so a script on a script has 0.49 S.
    if (s.sup) sup = layout(*s.sup, fonts, 0.7 * S);
    if (s.sub) sub = layout(*s.sub, fonts, 0.7 * S);
    MBox out;
    double W = base.width;
    out.ascent = base.ascent;
    out.descent = base.descent;
    if (std::holds_alternative<BigOp>(base_node.v)) {
        if (sup) {
            // Leaves 0.1 S between the sign's top and the foot of the upper limit; the lower limit
            // does the same beneath.
            const double up = 0.1 * S + base.ascent + sup->descent;
            shift(sup->elems, (base.width - sup->width) / 2, -up);
            W = std::max(W, sup->width);
            out.ascent = std::max(out.ascent, up + sup->ascent);
        }
        if (sub) {
            const double down = 0.1 * S + base.descent + sub->ascent;
            shift(sub->elems, (base.width - sub->width) / 2, down);
            W = std::max(W, sub->width);
            out.descent = std::max(out.descent, down + sub->descent);
        }
        // The limits were centred on the sign, so a wider one began left of 0. With a sign 10 wide
        // and a limit 16 wide, the limit stands at -3; moving all three parts by 3 brings it to 0
        // and the sign to 3.
        const double centre = (W - base.width) / 2;
        shift(base.elems, centre, 0.0);
        if (sup) shift(sup->elems, centre, 0.0);
        if (sub) shift(sub->elems, centre, 0.0);
    } else {
        const double x = base.width + 0.05 * S;
        if (sup) {
            // Over a tall base, 0.6 of the script's ascent stays below the base's top. Over plain
            // text at S = 10 that would be 7.2 - 3.02 = 4.18, so the floor of 4.2 decides; a base
            // 15 high raises the script by 11.98.
            const double u = std::max(0.42 * S, base.ascent - 0.6 * sup->ascent);
            shift(sup->elems, x, -u);
            W = std::max(W, x + sup->width);
            out.ascent = std::max(out.ascent, sup->ascent + u);
        }
        if (sub) {
            // The same idea downwards: plain text at S = 10 gives 0.8 * 2.2 = 1.76, so the floor
            // of 2 decides, and only a deeper base pushes the script further.
            const double d = std::max(0.2 * S, 0.8 * base.descent);
            shift(sub->elems, x, d);
            W = std::max(W, x + sub->width);
            out.descent = std::max(out.descent, d + sub->descent);
        }
    }
    out.width = W;
    append(out.elems, std::move(base.elems));
    if (sup) append(out.elems, std::move(sup->elems));
    if (sub) append(out.elems, std::move(sub->elems));
    return out;
}

MBox delimited_box(const Delimited& d, const Fonts& fonts, double S) {
    MBox body = layout(or_empty(d.body), fonts, S);
    const double h = body.ascent + body.descent;
    // The delimiter's font size is the body's full height but at least S: a body 25 high at S = 10
    // gives 25.
    const double w = S * std::max(1.0, std::max(h, S) / S);
    const auto delim = [&](const std::string& text) {
        // An empty delimiter draws nothing, though the gap of 0.05 S beside the body stays.
        if (text.empty()) return MBox{};
        MBox box = text_box(fonts, text, false, w);
        // A text box reaches from 0.72 w above the baseline to 0.22 w below, so its middle is 0.25
        // w up. The first term brings that middle to the baseline and the second moves it to the
        // body's middle. With plain text as the body at S = 10 they are 2.5 and -2.5, and the
        // glyph stays where it was.
        std::get<Glyph>(box.elems.front()).y = 0.25 * w + (body.descent - body.ascent) / 2;
        // text_box gave the extent of an unmoved glyph of size w. The body's extent replaces it,
        // as the delimiter is there to span the body and not to heighten the row.
        box.ascent = std::max(body.ascent, 0.72 * S);
        box.descent = std::max(body.descent, 0.22 * S);
        return box;
    };
    std::vector<std::pair<MBox, double>> parts;
    parts.emplace_back(delim(d.left), 0.0);
    parts.emplace_back(std::move(body), 0.05 * S);
    parts.emplace_back(delim(d.right), 0.05 * S);
    return hbox(std::move(parts));
}

}  // namespace math_impl

// Sets boxes on one baseline from left to right, each gap standing before its box. Gaps and widths
// may be negative, so a box can overlap the one before it.
MBox hbox(std::vector<std::pair<MBox, double>> boxes) {
    MBox out;
    double run = 0.0;
    for (auto& [box, gap] : boxes) {
        const double x = run + gap;
        math_impl::shift(box.elems, x, 0.0);
        math_impl::append(out.elems, std::move(box.elems));
        out.ascent = std::max(out.ascent, box.ascent);
        out.descent = std::max(out.descent, box.descent);
        run = x + box.width;
    }
    // A row of nothing but \! would end left of its start; its width is then 0.
    out.width = run < 0.0 ? 0.0 : run;
    return out;
}

// Typesets one node at size S. The compound nodes go to helpers that call back here for their
// children, often with a smaller size, and then shift the results into place.
MBox layout(const Node& node, const Fonts& fonts, double S) {
    struct Visit {
        const Fonts& fonts;
        double S;
        MBox operator()(const Symbol& s) const { return text_box(fonts, s.text, s.cls == AtomClass::Variable, S); }
        MBox operator()(const Text& t) const { return text_box(fonts, t.text, false, S); }
        MBox operator()(const Space& s) const {
            MBox box;
            box.width = s.em * S;
            return box;
        }
        MBox operator()(const BigOp& b) const {
            MBox box = text_box(fonts, b.text, false, 1.5 * S);
            // Lowers the enlarged sign by 0.32 S. The ink is measured from the glyph's own
            // baseline, so the same amount is added to top and bottom below.
            std::get<Glyph>(box.elems.front()).y = 0.32 * S;
            // The fixed ascent and descent, or the glyph's own ink where it reaches further
            // (a summation sign's foot lies well below 0.35 S): limits never touch it.
            const auto [top, bottom] = fonts.ink_extent(b.text, false, 1.5 * S);
            // At S = 10, ink that ends 4 below the glyph's baseline gives a descent of 4 + 3.2 =
            // 7.2 in place of 3.5.
            box.ascent = std::max(1.05 * S, -(top + 0.32 * S));
            box.descent = std::max(0.35 * S, bottom + 0.32 * S);
            return box;
        }
        MBox operator()(const Row& r) const { return math_impl::row_box(r, fonts, S); }
        MBox operator()(const Frac& f) const { return math_impl::frac_box(f, fonts, S); }
        MBox operator()(const Sqrt& s) const { return math_impl::sqrt_box(s, fonts, S); }
        MBox operator()(const Scripts& s) const { return math_impl::scripts_box(s, fonts, S); }
        MBox operator()(const Delimited& d) const { return math_impl::delimited_box(d, fonts, S); }
    };
    return std::visit(Visit{fonts, S}, node.v);
}

// ---- SVG

namespace math_impl {

// Serves element content only, where quotation marks may stand as they are; it does not suit
// attribute values.
void escaped(std::string& out, char32_t c) {
    switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: json::utf8::append(out, c);
    }
}

}  // namespace math_impl

namespace math_impl {

// The SVG of a typeset box; none once it passes `max_bytes`.
std::optional<Svg> write_svg(const MBox& box, const Fonts& fonts, double S, std::size_t max_bytes) {
    const double pad = 0.1 * S;
    const double W = box.width + 2 * pad, H = box.ascent + box.descent + 2 * pad;
    // Boxes put the baseline at 0 with the text above it at negative y. Adding the ascent and the
    // margin brings everything down into the view box.
    const double dy = pad + box.ascent;
    std::string out = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.2f}pt\" height=\"{:.2f}pt\" viewBox=\"0 0 {:.3f} {:.3f}\">",
        W, H, W, H);
    for (const Elem& e : box.elems) {
        // The limit is tested before each element and each character, so a long expression stops
        // early instead of being written out in full.
        if (out.size() > max_bytes) return std::nullopt;
        if (const Glyph* g = std::get_if<Glyph>(&e)) {
            double x = pad + g->x;
            // Each character is placed on its own with the advances that layout used, so its
            // position does not hang on the viewer's kerning or on the widths of a substitute
            // font.
            for (std::size_t i = 0; i < g->text.size() && out.size() <= max_bytes;) {
                const char32_t c = json::utf8::next_or_replacement(g->text, i);
                const fonts::FontFace& face = fonts.face_for(c, g->italic);
                // face_for returns a reference to one of the faces that `fonts` holds, so
                // comparing addresses tells which family was chosen.
                const bool sans = &face == fonts.sans.get();
                out += fmt::format("<text x=\"{:.3f}\" y=\"{:.3f}\" font-family=\"{}\" font-size=\"{:.3f}\"{}>", x,
                                   g->y + dy, sans ? "'Source Sans 3'" : "'Source Serif 4'", g->size,
                                   g->italic && !sans ? " font-style=\"italic\"" : "");
                math_impl::escaped(out, c);
                out += "</text>";
                x += fonts.advance(c, g->italic, g->size);
            }
        } else if (const Rect* r = std::get_if<Rect>(&e)) {
            out += fmt::format("<rect x=\"{:.3f}\" y=\"{:.3f}\" width=\"{:.3f}\" height=\"{:.3f}\"/>", r->x + pad,
                               r->y + dy, r->width, r->height);
        } else {
            const Polyline& p = std::get<Polyline>(e);
            out += "<polyline points=\"";
            for (std::size_t i = 0; i < p.points.size(); ++i)
                out += fmt::format("{}{:.3f},{:.3f}", i ? " " : "", p.points[i].first + pad, p.points[i].second + dy);
            out += fmt::format("\" fill=\"none\" stroke=\"black\" stroke-width=\"{:.3f}\" stroke-linejoin=\"round\"/>",
                               p.width);
        }
    }
    out += "</svg>";
    // The loop tests before it writes, so the last element and the closing tag are only counted
    // here.
    if (out.size() > max_bytes) return std::nullopt;
    return Svg{std::move(out), W, H};
}

}  // namespace math_impl

Svg to_svg(std::string_view latex, double S) {
    const Fonts fonts = Fonts::global();
    // No string is longer than npos, so the limit is never passed and the result always holds a
    // value.
    return *math_impl::write_svg(layout(parse(latex), fonts, S), fonts, S, std::string::npos);
}

std::expected<Svg, Said> bounded_svg(std::string_view latex, double S, std::size_t max_svg) {
    // Tested before any parsing, so an overlong input costs nothing more. The length is in bytes
    // and not characters, and exactly the limit is still accepted.
    if (latex.size() > MAX_EXPRESSION_BYTES)
        return std::unexpected(said("the expression is longer than {} bytes", MAX_EXPRESSION_BYTES));
    const Fonts fonts = Fonts::global();
    // The output needs a limit of its own, since a single character brings over 70 bytes of markup
    // with it.
    auto svg = math_impl::write_svg(layout(parse(latex), fonts, S), fonts, S, max_svg);
    if (!svg) return std::unexpected(said("the expression's SVG would pass {} bytes", max_svg));
    return std::move(*svg);
}

}  // namespace brivane::engine::math
