#include "engine/dtd.h"

#include <algorithm>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "json/utf8.h"

namespace brivane::engine::dtd {

namespace dtd_reader {

namespace utf8 = json::utf8;

// The position after the Unicode white space at `at`.
std::size_t skip_space(std::string_view s, std::size_t at) {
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

std::string unexpected_token(std::string_view token) {
    return fmt::format("unexpected `{}` in a content model", token);
}

std::expected<Cp, std::string> particle_at(std::span<const std::string_view> tokens, std::size_t& at,
                                           std::size_t depth) {
    if (at >= tokens.size()) return std::unexpected(unexpected_token("end"));
    const std::string_view t = tokens[at];
    Cp cp;
    if (t == "(") {
        if (depth >= MAX_MODEL_DEPTH) return std::unexpected(std::string("content model nested too deeply"));
        ++at;
        auto first = particle_at(tokens, at, depth + 1);
        if (!first) return first;
        std::vector<Cp> items;
        items.push_back(std::move(*first));
        char separator = 0;
        for (;;) {
            if (at >= tokens.size()) return std::unexpected(unexpected_token("end"));
            const std::string_view next = tokens[at];
            if (next == ")") {
                ++at;
                break;
            }
            if (next != "," && next != "|") return std::unexpected(unexpected_token(next));
            if (separator && separator != next[0]) return std::unexpected(std::string("mixed `,` and `|` in one group"));
            separator = next[0];
            ++at;
            auto item = particle_at(tokens, at, depth + 1);
            if (!item) return item;
            items.push_back(std::move(*item));
        }
        cp = separator == '|' ? Cp::Choice(std::move(items)) : Cp::Seq(std::move(items));
    } else if (t.size() == 1 && is_punct(t[0])) {
        return std::unexpected(unexpected_token(t));
    } else {
        cp = Cp::Name(std::string(t));
        ++at;
    }
    if (at < tokens.size() && is_mark(tokens[at])) {
        cp = Cp::Repeat(std::move(cp), tokens[at][0]);
        ++at;
    }
    return cp;
}

// Every "%{name};" replaced by `value` in one left-to-right scan; false when the text would
// grow past `cap` bytes (it is then left as it was).
bool replace_all(std::string& text, std::string_view ref, std::string_view value, std::size_t cap) {
    std::size_t count = 0;
    for (std::size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, at + ref.size())) ++count;
    if (count == 0) return true;
    if (value.size() > ref.size() && (value.size() - ref.size()) > (cap - std::min(cap, text.size())) / count)
        return false;
    std::string out;
    out.reserve(text.size() - count * ref.size() + count * value.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, from)) {
        out.append(text, from, at - from);
        out.append(value);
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
    const std::size_t cap =
        std::min(MAX_EXPANDED_BYTES, text.size() > MAX_EXPANDED_BYTES / MAX_EXPANSION_FACTOR
                                         ? MAX_EXPANDED_BYTES
                                         : text.size() * MAX_EXPANSION_FACTOR);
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
    if (start != none) words.push_back(s.substr(start));
    return words;
}

// ---- matching

using Positions = std::vector<std::size_t>;

void unite(Positions& into, const Positions& more) {
    Positions out;
    out.reserve(into.size() + more.size());
    std::ranges::set_union(into, more, std::back_inserter(out));
    into = std::move(out);
}

class Matcher {
public:
    explicit Matcher(std::span<const std::string> names) : names_(names) {}

    const Positions& ends(const Cp& cp, std::size_t i) {
        const Key key{&cp, i};
        if (auto found = memo_.find(key); found != memo_.end()) return found->second;
        Positions result = work(cp, i);
        return memo_.emplace(key, std::move(result)).first->second;
    }

private:
    using Key = std::pair<const Cp*, std::size_t>;
    std::span<const std::string> names_;
    std::map<Key, Positions> memo_;

    Positions work(const Cp& cp, std::size_t i) {
        switch (cp.kind) {
            case Cp::Kind::Name:
                if (i < names_.size() && names_[i] == cp.name) return {i + 1};
                return {};
            case Cp::Kind::Seq: {
                Positions set{i};
                for (const Cp& item : cp.items) {
                    Positions next;
                    for (const std::size_t p : set) unite(next, ends(item, p));
                    set = std::move(next);
                    if (set.empty()) break;
                }
                return set;
            }
            case Cp::Kind::Choice: {
                Positions set;
                for (const Cp& item : cp.items) unite(set, ends(item, i));
                return set;
            }
            case Cp::Kind::Repeat: break;
        }
        Positions result;
        if (cp.mark != '+') result.push_back(i);
        Positions frontier = ends(cp.inner(), i);
        if (cp.mark == '?') {
            unite(result, frontier);
            return result;
        }
        while (!frontier.empty()) {
            Positions fresh;
            std::ranges::set_difference(frontier, result, std::back_inserter(fresh));
            unite(result, fresh);
            Positions next;
            for (const std::size_t p : fresh)
                if (p > i) unite(next, ends(cp.inner(), p));
            frontier.clear();
            std::ranges::set_difference(next, result, std::back_inserter(frontier));
        }
        return result;
    }
};

// ---- reading the tree

class TreeReader : public pkg::xml::Handler {
public:
    std::vector<Node> open;
    std::optional<Node> root;
    std::optional<std::string> failure;

    void start(std::string_view name, const pkg::xml::Attributes& attributes) override {
        open.push_back(make(name, attributes));
    }
    void empty(std::string_view name, const pkg::xml::Attributes& attributes) override {
        close(make(name, attributes));
    }
    void end(std::string_view) override {
        if (open.empty()) {
            if (!failure) failure = "unbalanced end tag";
            return;
        }
        Node done = std::move(open.back());
        open.pop_back();
        close(std::move(done));
    }
    void text(std::string_view text) override {
        if (open.empty() || root) return;
        if (text.find_first_not_of(" \t\n\f\r") != std::string_view::npos) open.back().holds_text = true;
    }
    void reference(std::string_view) override { mark_text(); }
    void cdata() override { mark_text(); }
    void instruction(std::string_view, std::string_view) override {}

private:
    Node make(std::string_view name, const pkg::xml::Attributes& attributes) {
        // Names read as the XML import reads them: "a:b:c" is no qualified name.
        if (!pkg::xml::local_name(name) && !failure)
            failure = fmt::format("`{}` is not a valid element name", utf8::repair(name));
        Node n;
        n.name = utf8::repair(name);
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

const Model* model_of(const Dtd& dtd, std::string_view name) {
    for (const auto& [declared, model] : dtd.element_decls)
        if (declared == name) return &model;
    return nullptr;
}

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
    if (parts.empty()) return;
    std::vector<T> pending = std::move(parts);
    while (!pending.empty()) {
        T last = std::move(pending.back());
        pending.pop_back();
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
    cp.items.push_back(std::move(inner));
    cp.mark = mark;
    return cp;
}

Cp::~Cp() { dtd_reader::flatten(items, &Cp::items); }

Node::~Node() { dtd_reader::flatten(children, &Node::children); }

std::vector<std::string> Dtd::element_names() const {
    std::vector<std::string> out;
    out.reserve(element_decls.size());
    for (const auto& [name, model] : element_decls) out.push_back(name);
    return out;
}

// ---- reading

std::vector<std::string_view> declarations(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find("<!", at);
        if (open == std::string_view::npos) break;
        if (text.substr(open).starts_with("<!--")) {
            const std::size_t close = text.find("-->", open);
            if (close == std::string_view::npos) break;
            at = close + 3;
            continue;
        }
        char quote = 0;
        std::size_t i = open + 2;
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
        const bool punct = c < 0x80 && dtd_reader::is_punct(char(c));
        if (space || punct) {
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

std::expected<Cp, std::string> particle(std::span<const std::string_view> tokens, std::size_t& position) {
    return dtd_reader::particle_at(tokens, position, 0);
}

std::expected<Model, std::string> parse_model(std::string_view text) {
    Model model;
    if (text == "ANY") return model;
    if (text == "EMPTY") {
        model.kind = Model::Kind::Empty;
        return model;
    }
    if (text.find("#PCDATA") != std::string_view::npos) {
        std::string spaced;
        for (std::size_t at = 0;;) {
            const std::size_t found = text.find("#PCDATA", at);
            spaced.append(text.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
            if (found == std::string_view::npos) break;
            spaced += " #PCDATA ";
            at = found + 7;
        }
        model.kind = Model::Kind::Mixed;
        for (const std::string_view t : tokens(spaced))
            if (t != "#PCDATA" && t != "(" && t != ")" && t != "|" && t != "*") model.names.emplace_back(t);
        return model;
    }
    const std::vector<std::string_view> list = tokens(text);
    std::size_t at = 0;
    auto cp = particle(list, at);
    if (!cp) return std::unexpected(std::move(cp.error()));
    if (at < list.size()) return std::unexpected(fmt::format("unexpected `{}` after the content model", list[at]));
    model.kind = Model::Kind::Children;
    model.cp = std::move(*cp);
    return model;
}

std::expected<Dtd, std::string> parse(std::string_view text) {
    using namespace dtd_reader;
    const std::optional<std::string> expanded = expand(text);
    if (!expanded) return std::unexpected(std::string("parameter entities expand too far"));
    Dtd dtd;
    for (const std::string_view body : declarations(*expanded)) {
        if (body.starts_with("ELEMENT")) {
            const std::size_t at = skip_space(body, 7);
            const std::size_t name_end = next_space(body, at);
            const std::string name(body.substr(at, name_end - at));
            auto model = parse_model(utf8::trim(body.substr(name_end)));
            if (!model) return std::unexpected(fmt::format("<!ELEMENT {}>: {}", name, model.error()));
            dtd.element_decls.emplace_back(name, std::move(*model));
        } else if (body.starts_with("ATTLIST")) {
            const std::vector<std::string_view> words = attlist_words(body.substr(7));
            if (words.empty()) continue;
            const std::span<const std::string_view> rest = std::span(words).subspan(1);
            for (std::size_t i = 0; i + 2 < rest.size();) {
                if (rest[i + 2] == "#FIXED") {
                    i += 4;
                    continue;
                }
                if (rest[i + 2] == "#REQUIRED") dtd.required_attrs[std::string(words[0])].emplace_back(rest[i]);
                i += 3;
            }
        }
    }
    if (dtd.element_decls.empty()) return std::unexpected(std::string("no element declarations"));
    return dtd;
}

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
    dtd_reader::Matcher matcher(names);
    return matcher.ends(cp, start);
}

// ---- validation

std::expected<Node, std::string> read_tree(std::string_view xml, const pkg::xml::Limits& limits) {
    dtd_reader::TreeReader reader;
    pkg::xml::NodeBudget budget;
    auto outcome = pkg::xml::read(xml, reader, limits, budget, pkg::xml::Mode::loose);
    if (reader.failure) return std::unexpected(std::move(*reader.failure));
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (!reader.root) return std::unexpected(std::string("no root element"));
    return std::move(*reader.root);
}

void check(const Dtd& dtd, const Node& node, const std::string& path, std::vector<Problem>& problems) {
    const auto problem = [&](std::string message) { problems.push_back({path, std::move(message)}); };
    if (const Model* model = dtd_reader::model_of(dtd, node.name); !model) {
        problem(fmt::format("`{}` isn't declared in the DTD", node.name));
    } else {
        switch (model->kind) {
            case Model::Kind::Empty:
                if (node.holds_text || !node.children.empty()) problem(fmt::format("`{}` should be empty", node.name));
                break;
            case Model::Kind::Any: break;
            case Model::Kind::Mixed:
                for (const Node& child : node.children)
                    if (std::ranges::find(model->names, child.name) == model->names.end())
                        problem(fmt::format("`{}` isn't allowed in `{}`", child.name, node.name));
                break;
            case Model::Kind::Children: {
                if (node.holds_text) problem(fmt::format("`{}` can't contain text", node.name));
                std::vector<std::string> names;
                names.reserve(node.children.size());
                for (const Node& child : node.children) names.push_back(child.name);
                const auto found = ends(model->cp, names, 0);
                if (!std::ranges::binary_search(found, names.size()))
                    problem(fmt::format("`{}` contains {}; the DTD asks for {}", node.name,
                                        dtd_reader::joined_names(node.children), show(model->cp)));
                break;
            }
        }
    }
    if (auto required = dtd.required_attrs.find(node.name); required != dtd.required_attrs.end())
        for (const std::string& attr : required->second)
            if (std::ranges::find(node.attrs, attr) == node.attrs.end())
                problem(fmt::format("`{}` is missing the required attribute `{}`", node.name, attr));
    std::unordered_map<std::string_view, std::size_t> seen;
    for (const Node& child : node.children)
        check(dtd, child, fmt::format("{}/{}[{}]", path, child.name, ++seen[child.name]), problems);
}

std::vector<Problem> validate(const Dtd& dtd, std::string_view xml) {
    auto root = read_tree(xml);
    if (!root) return {Problem{"", fmt::format("not well-formed XML: {}", root.error())}};
    std::vector<Problem> problems;
    check(dtd, *root, root->name, problems);
    return problems;
}

}  // namespace brivane::engine::dtd
