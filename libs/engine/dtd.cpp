/*
 * Reads a document type definition and checks XML against it. parse() expands parameter entities,
 * cuts the text into declarations and keeps the content models and required attributes.
 * read_tree() builds a light tree of element names, attribute names and a text flag, and check()
 * walks it, gathering problems instead of stopping at the first. The order of children is tested
 * by Automaton, which follows all ways through a model at once. Declarations, tokens and words are
 * views, so the text they were cut from must outlive them.
 */
#include "engine/dtd.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "engine/prefixed.h"
#include "engine/said_value.h"
#include "json/utf8.h"

namespace brivane::engine::dtd {

namespace dtd_reader {

namespace utf8 = json::utf8;

// The position after the Unicode white space at `at`.
std::size_t skip_space(std::string_view s, std::size_t at) {
    // `i` looks one character ahead and `at` follows only when that character is space, so the
    // result is the start of the first other character, not a place inside it.
    while (at < s.size()) {
        std::size_t i = at;
        if (!utf8::is_white_space(utf8::next(s, i))) break;
        at = i;
    }
    return at;
}

// The position of the next Unicode white space character at or after `at`, or the end.
std::size_t next_space(std::string_view s, std::size_t at) {
    while (at < s.size()) {
        std::size_t i = at;
        if (utf8::is_white_space(utf8::next(s, i))) break;
        at = i;
    }
    return at;
}

bool is_punct(char c) { return c == '(' || c == ')' || c == ',' || c == '|' || c == '?' || c == '*' || c == '+'; }
bool is_mark(std::string_view t) { return t == "?" || t == "*" || t == "+"; }

Said unexpected_token(std::string_view token) { return said("unexpected `{}` in a content model", token); }

// Reads one particle by recursive descent: a name or a bracketed group, then an optional mark.
// `at` moves past what was read, so the caller goes on from there. For `(a, b?)+` the outer call
// reads the group, calls itself for `a` and for `b?`, and wraps the sequence in a Repeat for the
// `+`.
std::expected<Cp, Said> particle_at(std::span<const std::string_view> tokens, std::size_t& at, std::size_t depth) {
    if (at >= tokens.size()) return std::unexpected(unexpected_token("end"));
    const std::string_view t = tokens[at];
    Cp cp;
    if (t == "(") {
        // The recursion uses the call stack, so a long run of opening brackets has to be stopped
        // by its depth.
        if (depth >= MAX_MODEL_DEPTH) return std::unexpected(said("content model nested too deeply"));
        ++at;
        auto first = particle_at(tokens, at, depth + 1);
        if (!first) return first;
        std::vector<Cp> items;
        items.push_back(std::move(*first));
        // 0 until the first separator, which then binds the rest of the group: `(a, b | c)` fails,
        // `(a, (b | c))` is accepted.
        char separator = 0;
        for (;;) {
            if (at >= tokens.size()) return std::unexpected(unexpected_token("end"));
            const std::string_view next = tokens[at];
            if (next == ")") {
                ++at;
                break;
            }
            if (next != "," && next != "|") return std::unexpected(unexpected_token(next));
            if (separator && separator != next[0]) return std::unexpected(said("mixed `,` and `|` in one group"));
            separator = next[0];
            ++at;
            auto item = particle_at(tokens, at, depth + 1);
            if (!item) return item;
            items.push_back(std::move(*item));
        }
        // A group of one, such as `(a)`, has no separator and becomes a sequence of one item.
        cp = separator == '|' ? Cp::Choice(std::move(items)) : Cp::Seq(std::move(items));
    } else if (t.size() == 1 && is_punct(t[0])) {
        return std::unexpected(unexpected_token(t));
    } else {
        cp = Cp::Name(std::string(t));
        ++at;
    }
    // At most one mark is taken. In `a?*` the `*` is left over, and the caller reports it because
    // it expects a separator, a closing bracket or the end there.
    if (at < tokens.size() && is_mark(tokens[at])) {
        cp = Cp::Repeat(std::move(cp), tokens[at][0]);
        ++at;
    }
    return cp;
}

// Every "%{name};" replaced by `value` in one left-to-right scan; false when the text would
// grow past `cap` bytes (it is then left as it was).
bool replace_all(std::string& text, std::string_view ref, std::string_view value, std::size_t cap) {
    // Counted first, so that the final size is known before anything is built.
    std::size_t count = 0;
    for (std::size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, at + ref.size())) ++count;
    if (count == 0) return true;
    // Written as a division so that growth times count can't overflow. With 100 bytes of text, a
    // cap of 132 and two references there is room for 16 more bytes at each: a 3-byte reference
    // may become 19 bytes but not 20.
    if (value.size() > ref.size() && (value.size() - ref.size()) > (cap - std::min(cap, text.size())) / count)
        return false;
    std::string out;
    out.reserve(text.size() - count * ref.size() + count * value.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, from)) {
        out.append(text, from, at - from);
        out.append(value);
        // The scan goes on behind the reference in the old text, so references inside the inserted
        // value are left for expand() to reach later.
        from = at + ref.size();
    }
    out.append(text, from);
    text = std::move(out);
    return true;
}

using Entities = std::vector<std::pair<std::string, std::string>>;

Entities parameter_entities(std::string_view text) {
    Entities out;
    for (const std::string_view body : declarations(text)) {
        if (!body.starts_with("ENTITY")) continue;
        std::size_t at = skip_space(body, 6);
        // General entities have no `%` after the keyword and are skipped.
        if (at >= body.size() || body[at] != '%') continue;
        at = skip_space(body, at + 1);
        const std::size_t name_end = next_space(body, at);
        const std::string_view name = body.substr(at, name_end - at);
        const std::string_view rest = utf8::trim(body.substr(name_end));
        if (rest.empty()) continue;
        std::size_t after = 0;
        utf8::next(rest, after);
        const std::string_view delimiter = rest.substr(0, after);
        const std::size_t close = rest.find(delimiter, after);
        if (close == std::string_view::npos) continue;
        out.emplace_back(std::string(name), std::string(rest.substr(after, close - after)));
    }
    return out;
}

// The text with its parameter entities expanded in at most 8 passes; none when it would grow
// past the bound.
std::optional<std::string> expand(std::string_view text) {
    const Entities entities = parameter_entities(text);
    std::string out(text);
    if (entities.empty()) return out;
    // The bound is the input size times the factor, but at most MAX_EXPANDED_BYTES. The size is
    // compared by division first, because multiplying a very large one could overflow.
    const std::size_t cap =
        std::min(MAX_EXPANDED_BYTES, text.size() > MAX_EXPANDED_BYTES / MAX_EXPANSION_FACTOR
                                         ? MAX_EXPANDED_BYTES
                                         : text.size() * MAX_EXPANSION_FACTOR);
    // Values may hold references themselves. With `a` declared as `x` and then `b` as `%a;`, the
    // first pass turns `%b;` into `%a;` after `a` has had its turn, and the second makes it `x`.
    // An entity that names itself, such as `a` as `x%a;`, would grow with each pass, hence the
    // fixed number.
    for (int pass = 0; pass < 8; ++pass) {
        const std::string before = out;
        for (const auto& [name, value] : entities) {
            if (out.find('%') == std::string::npos) break;
            if (!replace_all(out, "%" + name + ";", value, cap)) return std::nullopt;
        }
        if (out == before) break;
    }
    return out;
}

// The words of an attribute-list declaration after its keyword.
std::vector<std::string_view> attlist_words(std::string_view s) {
    // White space splits words only outside quotes and brackets, so an enumerated type such as
    // `(left | right)` and a default such as `"two words"` each stay one word. parse() counts on
    // this when it steps through the words in threes.
    std::vector<std::string_view> words;
    char quote = 0;
    long depth = 0;
    // Where the current word starts; npos between words (a plain index rather than an optional,
    // which g++ takes for uninitialised when optimising).
    constexpr std::size_t none = std::string_view::npos;
    std::size_t start = none;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = utf8::next(s, i);
        if (quote) {
            if (c == char32_t(quote)) quote = 0;
            continue;
        }
        if (depth == 0 && utf8::is_white_space(c)) {
            if (start != none) words.push_back(s.substr(start, at - start));
            start = none;
            continue;
        }
        if (start == none) start = at;
        if (c == '"' || c == '\'') quote = char(c);
        else if (c == '(') ++depth;
        else if (c == ')') --depth;
    }
    // The last word ends with the text and has no space behind it to close it.
    if (start != none) words.push_back(s.substr(start));
    return words;
}

// ---- reading the tree

class TreeReader : public pkg::xml::Handler {
public:
    // Elements started but not yet ended, outermost first. A node moves into its parent when it
    // ends, so its children are complete by then.
    std::vector<Node> open;
    // Set when the outermost element closes; later elements and text are then dropped.
    std::optional<Node> root;
    // The first failure noticed here. It doesn't stop the reading, and read_tree() reports it
    // ahead of an error from the XML reader.
    std::optional<Said> failure;

    void start(std::string_view name, const pkg::xml::Attributes& attributes) override {
        open.push_back(make(name, attributes));
    }
    void empty(std::string_view name, const pkg::xml::Attributes& attributes) override {
        close(make(name, attributes));
    }
    void end(std::string_view) override {
        if (open.empty()) {
            if (!failure) failure = said("unbalanced end tag");
            return;
        }
        Node done = std::move(open.back());
        open.pop_back();
        close(std::move(done));
    }
    void text(std::string_view text) override {
        if (open.empty() || root) return;
        // Blank text between elements is layout and doesn't count. A reference or a CDATA section
        // does count, whatever it holds.
        if (text.find_first_not_of(" \t\n\f\r") != std::string_view::npos) open.back().holds_text = true;
    }
    void reference(std::string_view) override { mark_text(); }
    void cdata() override { mark_text(); }
    void instruction(std::string_view, std::string_view) override {}

private:
    Node make(std::string_view name, const pkg::xml::Attributes& attributes) {
        // Names read as the XML import reads them: "a:b:c" is no qualified name.
        if (!pkg::xml::local_name(name) && !failure)
            failure = said("`{}` is not a valid element name", utf8::repair(name));
        Node n;
        n.name = utf8::repair(name);
        // Values are not kept, as the check asks just whether a required attribute is present.
        attributes.each([&](std::string_view key, std::string_view) { n.attrs.push_back(utf8::repair(key)); });
        return n;
    }
    void close(Node done) {
        if (root) return;
        if (open.empty()) root = std::move(done);
        else open.back().children.push_back(std::move(done));
    }
    void mark_text() {
        if (!open.empty() && !root) open.back().holds_text = true;
    }
};

std::string joined_names(const std::vector<Node>& children) {
    if (children.empty()) return "nothing";
    std::string out;
    for (const Node& c : children) {
        if (!out.empty()) out += ", ";
        out += c.name;
    }
    return out;
}

// Moves the parts of a tree about to be destroyed onto a list of its own and empties them there
// one level at a time, so no destructor meets more than one level.
template <class T, class Parts>
void flatten(std::vector<T>& parts, Parts member) {
    // This is also where the recursion ends: a part whose list has been emptied comes here from
    // its own destructor and returns at once.
    if (parts.empty()) return;
    std::vector<T> pending = std::move(parts);
    while (!pending.empty()) {
        T last = std::move(pending.back());
        pending.pop_back();
        // `last` is destroyed at the end of each turn with its list already empty, while its parts
        // wait in `pending`. A chain of 100,000 nested nodes thus takes as many turns but no
        // deeper call stack.
        auto& inner = last.*member;
        for (T& p : inner) pending.push_back(std::move(p));
        inner.clear();
    }
}

}  // namespace dtd_reader

// ---- types

Cp Cp::Name(std::string name) {
    Cp cp;
    cp.kind = Kind::Name;
    cp.name = std::move(name);
    return cp;
}

Cp Cp::Seq(std::vector<Cp> items) {
    Cp cp;
    cp.kind = Kind::Seq;
    cp.items = std::move(items);
    return cp;
}

Cp Cp::Choice(std::vector<Cp> items) {
    Cp cp;
    cp.kind = Kind::Choice;
    cp.items = std::move(items);
    return cp;
}

Cp Cp::Repeat(Cp inner, char mark) {
    Cp cp;
    cp.kind = Kind::Repeat;
    // The repeated part is kept as the one entry of `items`, so the destructor and the Automaton's
    // layout reach it like a member of a group.
    cp.items.push_back(std::move(inner));
    cp.mark = mark;
    return cp;
}

Cp::~Cp() { dtd_reader::flatten(items, &Cp::items); }

Node::~Node() { dtd_reader::flatten(children, &Node::children); }

// Names come in order of declaration, and one declared twice appears twice.
std::vector<std::string> Dtd::element_names() const {
    std::vector<std::string> out;
    out.reserve(element_decls.size());
    for (const auto& [name, model] : element_decls) out.push_back(name);
    return out;
}

// ---- reading

std::vector<std::string_view> declarations(std::string_view text) {
    // Cuts out what stands between `<!` and its closing `>`, so `<!ELEMENT a (b)>` yields `ELEMENT
    // a (b)`.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find("<!", at);
        if (open == std::string_view::npos) break;
        // Comments are skipped whole, because a declaration inside one must not count. A comment
        // that is never closed ends the search.
        if (text.substr(open).starts_with("<!--")) {
            const std::size_t close = text.find("-->", open);
            if (close == std::string_view::npos) break;
            at = close + 3;
            continue;
        }
        char quote = 0;
        std::size_t i = open + 2;
        // A `>` inside quotes belongs to a value, as in `<!ENTITY % a "b > c">`, and must not end
        // the declaration.
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        // A declaration that lacks its closing `>` is still handed out, up to the end of the text.
        out.push_back(text.substr(open + 2, i - open - 2));
        if (i >= text.size()) break;
        at = i + 1;
    }
    return out;
}

std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> out;
    std::optional<std::size_t> word;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = json::utf8::next(text, i);
        const bool space = json::utf8::is_white_space(c);
        // The range test has to come first: cut down to a char, U+0128 would become 0x28, which is
        // `(`.
        const bool punct = c < 0x80 && dtd_reader::is_punct(char(c));
        if (space || punct) {
            // Space or punctuation ends the word before it, and punctuation is a token as well:
            // `(a,b?)` gives `(`, `a`, `,`, `b`, `?` and `)`.
            if (word) out.push_back(text.substr(*word, at - *word));
            word.reset();
            if (punct) out.push_back(text.substr(at, 1));
        } else if (!word) {
            word = at;
        }
    }
    if (word) out.push_back(text.substr(*word));
    return out;
}

std::expected<Cp, Said> particle(std::span<const std::string_view> tokens, std::size_t& position) {
    return dtd_reader::particle_at(tokens, position, 0);
}

std::expected<Model, Said> parse_model(std::string_view text) {
    // A Model as constructed stands for ANY. The text has to arrive trimmed, as parse() sees to,
    // or `EMPTY` with a space before it would be read as an element name.
    Model model;
    if (text == "ANY") return model;
    if (text == "EMPTY") {
        model.kind = Model::Kind::Empty;
        return model;
    }
    if (text.find("#PCDATA") != std::string_view::npos) {
        // Spaces are put around the keyword so that it comes out as a token of its own even where
        // it touches a name.
        std::string spaced;
        for (std::size_t at = 0;;) {
            const std::size_t found = text.find("#PCDATA", at);
            spaced.append(text.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
            if (found == std::string_view::npos) break;
            spaced += " #PCDATA ";
            at = found + 7;
        }
        model.kind = Model::Kind::Mixed;
        // Mixed content fixes neither order nor number, so just the permitted names are kept:
        // `(#PCDATA | em | b)*` gives `em` and `b`.
        for (const std::string_view t : tokens(spaced))
            if (t != "#PCDATA" && t != "(" && t != ")" && t != "|" && t != "*") model.names.emplace_back(t);
        return model;
    }
    const std::vector<std::string_view> list = tokens(text);
    // Every token but a separator or a closing bracket opens one particle. A model nested too
    // deeply is left to the reader, which says so.
    std::size_t particles = 0, depth = 0, deepest = 0;
    // Counted on the tokens, before a tree is built. `(a, b?)+` counts 5, for `(`, `a`, `b`, `?`
    // and `+`, which is also the number of parts the Automaton makes of it. A stray closing
    // bracket leaves `depth` at 0, where an unsigned count would otherwise wrap round.
    for (const std::string_view t : list) {
        if (t == "(") deepest = std::max(deepest, ++depth);
        else if (t == ")") depth -= depth > 0;
        if (t != "," && t != "|" && t != ")") ++particles;
    }
    if (particles > MAX_MODEL_PARTICLES && deepest <= MAX_MODEL_DEPTH)
        return std::unexpected(said("content model of more than {} particles", MAX_MODEL_PARTICLES));
    std::size_t at = 0;
    auto cp = particle(list, at);
    if (!cp) return std::unexpected(std::move(cp.error()));
    // particle() stops after one complete particle, so `(a) b` gets this far and is caught here.
    if (at < list.size()) return std::unexpected(said("unexpected `{}` after the content model", list[at]));
    model.kind = Model::Kind::Children;
    model.cp = std::move(*cp);
    return model;
}

std::expected<Dtd, Said> parse(std::string_view text) {
    using namespace dtd_reader;
    // Entities are expanded before the declarations are cut, as a value may supply part of a
    // model. The result needs a variable that lasts through the loop, because the bodies are views
    // into it.
    const std::optional<std::string> expanded = expand(text);
    if (!expanded) return std::unexpected(said("parameter entities expand too far"));
    Dtd dtd;
    for (const std::string_view body : declarations(*expanded)) {
        if (body.starts_with("ELEMENT")) {
            const std::size_t at = skip_space(body, 7);
            const std::size_t name_end = next_space(body, at);
            const std::string name(body.substr(at, name_end - at));
            auto model = parse_model(utf8::trim(body.substr(name_end)));
            if (!model) return std::unexpected(prefixed(said("<!ELEMENT {}>: ", name), model.error()));
            // Repeated declarations of one name are all kept here; Checker goes by the first.
            dtd.element_decls.emplace_back(name, std::move(*model));
        } else if (body.starts_with("ATTLIST")) {
            const std::vector<std::string_view> words = attlist_words(body.substr(7));
            if (words.empty()) continue;
            // The first word names the element; the attributes follow as name, type and default.
            const std::span<const std::string_view> rest = std::span(words).subspan(1);
            for (std::size_t i = 0; i + 2 < rest.size();) {
                // `#FIXED` has its value behind it, so such an attribute takes four words. For
                // `src CDATA #REQUIRED v CDATA #FIXED "1"` the index goes 0, 3, 7, and `src` is
                // recorded on the way.
                if (rest[i + 2] == "#FIXED") {
                    i += 4;
                    continue;
                }
                if (rest[i + 2] == "#REQUIRED") dtd.required_attrs[std::string(words[0])].emplace_back(rest[i]);
                i += 3;
            }
        }
    }
    if (dtd.element_decls.empty()) return std::unexpected(said("no element declarations"));
    return dtd;
}

// Writes a model back in DTD notation for messages. Groups get brackets and a mark follows what it
// repeats, so a Repeat around the sequence of `a` and `b?` reads `(a, b?)+`.
std::string show(const Cp& cp) {
    switch (cp.kind) {
        case Cp::Kind::Name: return cp.name;
        case Cp::Kind::Repeat: return show(cp.inner()) + cp.mark;
        case Cp::Kind::Seq:
        case Cp::Kind::Choice: break;
    }
    std::string out = "(";
    for (std::size_t i = 0; i < cp.items.size(); ++i) {
        if (i) out += cp.kind == Cp::Kind::Seq ? ", " : " | ";
        out += show(cp.items[i]);
    }
    return out + ")";
}

std::vector<std::size_t> ends(const Cp& cp, std::span<const std::string> names, std::size_t start) {
    // The automaton is built for this one call; Checker keeps them where many nodes share a model.
    return Automaton(cp).ends(names, start);
}

// ---- the automaton

Automaton::Automaton(const Cp& cp) {
    // Lays the tree out breadth first. A part's children then stand side by side, so `first` and
    // `count` describe them, and behind their parent, which lets settle() run backwards and
    // advance() forwards in a single pass. `(a, b?)+` becomes 0 the `+`, 1 the sequence, 2 `a`, 3
    // the `?`, 4 `b`.
    std::vector<const Cp*> order{&cp};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Cp& at = *order[i];
        const bool leaf = at.kind == Cp::Kind::Name;
        // The children are appended just below, so the present size of `order` is the index of the
        // first of them.
        nodes_.push_back(Part{at.kind, at.mark, false, std::uint32_t(order.size()),
                              std::uint32_t(leaf ? 0 : at.items.size()), -1});
        if (leaf) symbols_.push_back(at.name);
        else
            for (const Cp& item : at.items) order.push_back(&item);
    }
    // Sorted and free of duplicates for the binary search in symbol_of(). A name's number is its
    // place in this list, so numbers can't be given out until all names are in.
    std::ranges::sort(symbols_);
    symbols_.erase(std::unique(symbols_.begin(), symbols_.end()), symbols_.end());
    // Backwards, so that the children are done when their parent asks. Nullable means able to
    // match no names at all: `(a?, b?)` is, `(a?, b)` is not, `(a? | b)` is.
    for (std::size_t i = nodes_.size(); i-- > 0;) {
        Part& p = nodes_[i];
        const auto kids = std::span(nodes_).subspan(p.first, p.count);
        switch (p.kind) {
            case Cp::Kind::Name: p.symbol = symbol_of(order[i]->name); break;
            case Cp::Kind::Seq: p.nullable = std::ranges::all_of(kids, &Part::nullable); break;
            case Cp::Kind::Choice: p.nullable = std::ranges::any_of(kids, &Part::nullable); break;
            // `?` and `*` permit nothing at all; `+` demands one round, which can be empty only if
            // the repeated part can.
            case Cp::Kind::Repeat: p.nullable = p.mark != '+' || (!kids.empty() && kids.front().nullable); break;
        }
    }
    live_.assign(nodes_.size(), 0);
    ends_.assign(nodes_.size(), 0);
}

std::int32_t Automaton::symbol_of(std::string_view name) const {
    const auto found = std::ranges::lower_bound(symbols_, name);
    // -1 stands for a name the model doesn't mention. Leaves have numbers from 0 up, so it matches
    // none of them.
    return found != symbols_.end() && *found == name ? std::int32_t(found - symbols_.begin()) : -1;
}

void Automaton::settle() {
    work_ += nodes_.size();
    // Works out which parts can end at the name just read, children before parents. For `(a, b?)`
    // after `a`, the leaf `a` ends, `b?` can be empty, and so the sequence ends there too.
    for (std::size_t i = nodes_.size(); i-- > 0;) {
        const Part& p = nodes_[i];
        bool can_end = false;
        switch (p.kind) {
            case Cp::Kind::Name: can_end = live_[i]; break;
            case Cp::Kind::Seq:
                // A sequence ends where an item ends and every item after it can be empty.
                for (std::uint32_t k = p.first; k < p.first + p.count; ++k)
                    can_end = ends_[k] || (can_end && nodes_[k].nullable);
                break;
            case Cp::Kind::Choice:
            case Cp::Kind::Repeat:
                for (std::uint32_t k = p.first; k < p.first + p.count; ++k) can_end = can_end || ends_[k];
                break;
        }
        ends_[i] = can_end;
    }
}

bool Automaton::advance(std::int32_t symbol, bool at_start) {
    work_ += nodes_.size();
    // `open` (may a particle's first names come next) reuses `live_`: a particle's entry is
    // written by its parent before it is read, and the old state is no longer needed once
    // `ends_` holds it.
    std::vector<char>& open = live_;
    bool any = false;
    // Forwards, so a parent has written its children's entries before they are reached. The root
    // has no parent and is entered through `at_start`, at the first name alone.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Part& p = nodes_[i];
        const bool entered = i == 0 ? at_start : open[i];
        switch (p.kind) {
            case Cp::Kind::Name:
                // From here on the entry of a leaf means that it matched this name, which is what
                // settle() reads.
                open[i] = entered && p.symbol == symbol;
                any = any || open[i];
                break;
            case Cp::Kind::Seq: {
                bool next = entered;
                for (std::uint32_t k = p.first; k < p.first + p.count; ++k) {
                    open[k] = next;
                    // The next item may begin if this one ended at the previous name, or if this
                    // one could begin now and can be skipped.
                    next = ends_[k] || (next && nodes_[k].nullable);
                }
                break;
            }
            case Cp::Kind::Choice:
                for (std::uint32_t k = p.first; k < p.first + p.count; ++k) open[k] = entered;
                break;
            case Cp::Kind::Repeat:
                // A new round may begin where the last one ended, except under `?`, which allows a
                // single round.
                for (std::uint32_t k = p.first; k < p.first + p.count; ++k)
                    open[k] = entered || (p.mark != '?' && ends_[k]);
                break;
        }
    }
    return any;
}

// Gives the positions at which a match beginning at `start` can stop, in rising order. For `(a,
// b?)+` and the names a, b, a these are 1, 2 and 3.
std::vector<std::size_t> Automaton::ends(std::span<const std::string> names, std::size_t start) {
    std::vector<std::size_t> out;
    if (nodes_.empty()) return out;
    if (nodes_.front().nullable) out.push_back(start);
    // Marks left from an earlier run would let parts continue that this run never entered.
    std::ranges::fill(ends_, 0);
    for (std::size_t k = start; k < names.size(); ++k) {
        // When no leaf took the name, a longer match is impossible and the positions found so far
        // are all there are.
        if (!advance(symbol_of(names[k]), k == start)) break;
        settle();
        if (ends_.front()) out.push_back(k + 1);
    }
    return out;
}

bool Automaton::matches(std::span<const std::string> names) {
    const std::vector<std::size_t> found = ends(names, 0);
    // The positions rise, so the last one shows whether the whole list can be used up. Without
    // children, a nullable model gives position 0, which equals the size, and another model gives
    // no position.
    return !found.empty() && found.back() == names.size();
}

// ---- validation

std::expected<Node, Said> read_tree(std::string_view xml, const pkg::xml::Limits& limits) {
    dtd_reader::TreeReader reader;
    pkg::xml::NodeBudget budget;
    auto outcome = pkg::xml::read(xml, reader, limits, budget, pkg::xml::Mode::loose);
    if (reader.failure) return std::unexpected(std::move(*reader.failure));
    if (!outcome) return std::unexpected(said_from(outcome.error()));
    if (!reader.root) return std::unexpected(said("no root element"));
    return std::move(*reader.root);
}

namespace dtd_reader {

// The first declaration of each name, and each children model's automaton, made when first used.
class Checker {
public:
    explicit Checker(const Dtd& dtd) {
        // try_emplace keeps the first model under a name. The map points at names and models
        // inside `dtd`, which must outlive the checker unchanged.
        for (const auto& [name, model] : dtd.element_decls) models_.try_emplace(name, &model);
    }
    const Model* model(const std::string& name) const {
        const auto found = models_.find(name);
        return found == models_.end() ? nullptr : found->second;
    }
    Automaton& automaton(const Model& model) {
        auto found = automata_.find(&model);
        // Adding to an unordered_map leaves references to its values valid, so an automaton handed
        // out earlier stays usable.
        if (found == automata_.end()) found = automata_.emplace(&model, Automaton(model.cp)).first;
        return found->second;
    }

private:
    std::unordered_map<std::string_view, const Model*> models_;
    std::unordered_map<const Model*, Automaton> automata_;
};

void check_node(const Dtd& dtd, Checker& checker, const Node& node, const std::string& path,
                std::vector<Problem>& problems) {
    const auto problem = [&](Said message) { problems.push_back({path, std::move(message)}); };
    // An undeclared element is reported, and the check still goes on to its attributes and
    // children.
    if (const Model* model = checker.model(node.name); !model) {
        problem(said("`{}` isn't declared in the DTD", node.name));
    } else {
        switch (model->kind) {
            case Model::Kind::Empty:
                if (node.holds_text || !node.children.empty()) problem(said("`{}` should be empty", node.name));
                break;
            case Model::Kind::Any: break;
            case Model::Kind::Mixed:
                for (const Node& child : node.children)
                    if (std::ranges::find(model->names, child.name) == model->names.end())
                        problem(said("`{}` isn't allowed in `{}`", child.name, node.name));
                break;
            case Model::Kind::Children: {
                if (node.holds_text) problem(said("`{}` can't contain text", node.name));
                std::vector<std::string> names;
                names.reserve(node.children.size());
                for (const Node& child : node.children) names.push_back(child.name);
                if (!checker.automaton(*model).matches(names))
                    problem(said("`{}` contains {}; the DTD asks for {}", node.name, joined_names(node.children),
                                 show(model->cp)));
                break;
            }
        }
    }
    if (auto required = dtd.required_attrs.find(node.name); required != dtd.required_attrs.end())
        for (const std::string& attr : required->second)
            if (std::ranges::find(node.attrs, attr) == node.attrs.end())
                problem(said("`{}` is missing the required attribute `{}`", node.name, attr));
    // Numbers the children by name, from 1, for their paths: under `book`, a title and two
    // chapters become `book/title[1]`, `book/chapter[1]` and `book/chapter[2]`.
    std::unordered_map<std::string_view, std::size_t> seen;
    for (const Node& child : node.children)
        check_node(dtd, checker, child, fmt::format("{}/{}[{}]", path, child.name, ++seen[child.name]), problems);
}

}  // namespace dtd_reader

void check(const Dtd& dtd, const Node& node, const std::string& path, std::vector<Problem>& problems) {
    // The checker lasts for one call, so automata are shared across one tree but not between
    // calls.
    dtd_reader::Checker checker(dtd);
    dtd_reader::check_node(dtd, checker, node, path, problems);
}

std::vector<Problem> validate(const Dtd& dtd, std::string_view xml) {
    auto root = read_tree(xml);
    // XML that can't be read gives a single problem with an empty path, as there is no node to
    // point at.
    if (!root) return {Problem{"", prefixed(said("not well-formed XML: "), root.error())}};
    std::vector<Problem> problems;
    check(dtd, *root, root->name, problems);
    return problems;
}

}  // namespace brivane::engine::dtd
