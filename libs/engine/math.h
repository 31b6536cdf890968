#pragma once
// The maths typesetter: a small TeX-like expression language read into a tree of `Node`s, laid
// out as boxes and written as a one-line SVG document. Reading never fails (what it does not
// understand shows as text) and typesetting never fails; the three faces come from the
// process-wide font database, never from a document.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/error.h"

namespace brivane::fonts {
class FontFace;
}

namespace brivane::engine::math {

// The spacing class of a symbol.
enum class AtomClass : std::uint8_t { Variable, Number, Binary, Relation, Punctuation, Ordinary };

struct Node;

struct Symbol {
    std::string text;
    AtomClass cls = AtomClass::Ordinary;
};
struct Row {
    std::vector<Node> items;
};
struct Frac {
    std::unique_ptr<Node> num, den;
};
struct Sqrt {
    std::unique_ptr<Node> radicand;
    std::unique_ptr<Node> index;  // null: no index
};
struct Scripts {
    std::unique_ptr<Node> base;
    std::unique_ptr<Node> sup, sub;  // null: absent
};
struct Text {
    std::string text;
};
struct Space {
    double em = 0.0;
};
struct BigOp {
    std::string text;
};
struct Delimited {
    std::string left, right;  // empty: no delimiter
    std::unique_ptr<Node> body;  // always a Row
};

// One element of the expression tree; it owns its children.
struct Node {
    std::variant<Symbol, Row, Frac, Sqrt, Scripts, Text, Space, BigOp, Delimited> v;
};

// Groups, arguments, scripts, roots and delimited groups nest at most this deep; where the
// input nests deeper, the rest of it becomes one `Text` node, so that reading, typesetting and
// dropping a tree stay within a bounded stack whatever the input.
inline constexpr std::size_t MAX_DEPTH = 128;

// The reader: the input as characters and the current position.
class Parser {
public:
    // Characters that XML cannot hold (controls other than tab, line feed and carriage return,
    // U+FFFE, U+FFFF) and ill-formed bytes are read as U+FFFD, so every output is well-formed.
    explicit Parser(std::string_view text);
    Parser(std::u32string chars, std::size_t depth);

    // The whole input as the root `Row`.
    Node parse();

    void skip_ws();
    std::u32string command();
    std::u32string delimiter();
    std::u32string raw_group();
    Node arg();
    std::optional<Node> atom();
    // `stop` may be a value no character equals (the whole expression is read that way).
    std::vector<Node> list(char32_t stop);
    std::vector<Node> list_until_right();

private:
    bool at_end() const { return pos_ >= chars_.size(); }
    char32_t peek() const { return chars_[pos_]; }
    // One nesting level deeper, or false (with the rest of the input taken as `Text` into
    // `out`) when that would pass MAX_DEPTH.
    bool enter(std::optional<Node>& out);
    Node group_row(char32_t stop);
    Node command_node(const std::u32string& name);
    Node sqrt_node();

    std::u32string chars_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
};

// The tree of `text` (the root `Row`).
Node parse(std::string_view text);
// A readable form of a tree, for tests and logs: `Var(x)`, `Num(12)`, `Bin(−)`, `Rel(=)`,
// `Punct(,)`, `Ord(()`, `[a b]` for a row, `Frac(n; d)`, `Sqrt(r)` or `Sqrt(r; i)`,
// `Scripts(b; sup; sub)` with `-` for an absent script, `Text("…")`, `Space(0.25)`, `BigOp(∑)`,
// `Delim((; body; ))`.
std::string dump(const Node& node);

// ---- layout

// One drawing element, in points, y down, relative to its box's origin on the baseline.
struct Glyph {
    std::string text;
    double x = 0.0, y = 0.0;
    double size = 0.0;
    bool italic = false;
};
struct Rect {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};
struct Polyline {
    std::vector<std::pair<double, double>> points;
    double width = 0.0;
};
using Elem = std::variant<Glyph, Rect, Polyline>;

struct MBox {
    std::vector<Elem> elems;
    double width = 0.0, ascent = 0.0, descent = 0.0;
};

// The three faces the typesetter draws with; `sans` serves characters the serif faces lack.
struct Fonts {
    std::shared_ptr<fonts::FontFace> regular, italic, sans;

    // "Source Serif 4" Regular and Italic and "Source Sans 3" Regular from the process-wide
    // database's global scope.
    static Fonts global();
    // The face a character is drawn with, and its advance at `size`.
    const fonts::FontFace& face_for(char32_t c, bool italic) const;
    double advance(char32_t c, bool italic, double size) const;
    // How far the ink of `text` set at `size` reaches above (negative) and below its baseline,
    // y down, from the glyphs' outlines; (0, 0) without outlines.
    std::pair<double, double> ink_extent(std::string_view text, bool italic, double size) const;
};

MBox text_box(const Fonts& fonts, std::string_view text, bool italic, double size);
MBox hbox(std::vector<std::pair<MBox, double>> boxes);
MBox layout(const Node& node, const Fonts& fonts, double size);

struct Svg {
    std::string svg;
    double width = 0.0, height = 0.0;
};

// Typesets `latex` at `size` points as one line of SVG, margins included in the size.
Svg to_svg(std::string_view latex, double size);

// The longest expression the commands typeset, and the most SVG they keep: a real expression is
// a few hundred bytes, and each character costs about 130 bytes of SVG.
inline constexpr std::size_t MAX_EXPRESSION_BYTES = 16 * 1024;
inline constexpr std::size_t MAX_SVG_BYTES = 4 * 1024 * 1024;
// `to_svg` within those bounds, or the message of the one passed; the writer stops as soon as
// the SVG passes `max_svg` bytes.
std::expected<Svg, Said> bounded_svg(std::string_view latex, double size, std::size_t max_svg = MAX_SVG_BYTES);

}  // namespace brivane::engine::math
