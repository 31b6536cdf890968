/*
 * Turns XML bytes into a tree of elements and writes such trees back as indented XML. Reading goes
 * from the parse functions through pkg::xml::read, whose events a TreeBuilder nests on a stack
 * until finish hands over the root. Writing goes from document_with_pi into El::write, which
 * recurses through the children, sends attribute values and text through escape_into and adds up
 * the characters that had to be dropped. Several lookup methods return views or pointers into the
 * tree itself, so their results last only while the element they came from lives and stays
 * unchanged.
 */
#include "idml/xml.h"

#include <charconv>

#include "json/utf8.h"
#include "pkg/numtext.h"

namespace brivane::idml::xml {

namespace {

// Cuts at the last colon, so "a:b:c" gives "c", and a name without a colon comes back whole. The
// result views the argument's characters and must not outlive them.
std::string_view local_of(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool has_element_child(const El& e) {
    for (const Node& n : e.children)
        if (std::holds_alternative<El>(n.value)) return true;
    return false;
}

template <class T>
std::string decimal(T v) {
    // The longest 64-bit integer takes 20 characters, sign included, so 24 bytes hold every
    // integer type used here and the error code needs no check.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

// Recurses in document order into one shared string, so nested elements add their text between
// that of their neighbours. Processing instructions match no branch and add nothing.
void text_into(const El& e, std::string& out) {
    for (const Node& n : e.children) {
        if (const auto* t = std::get_if<Node::Text>(&n.value)) out += t->text;
        else if (const auto* c = std::get_if<Node::CData>(&n.value)) out += c->text;
        else if (const auto* child = std::get_if<El>(&n.value)) text_into(*child, out);
    }
}

}  // namespace

// ---- writing

std::size_t escape_into(std::string& out, std::string_view text, bool attribute) {
    std::size_t dropped = 0;
    // Bytes that need no change are copied in whole runs. For "a&b" the ampersand at index 1
    // flushes "a", its entity is appended and plain becomes 2; the flush after the loop then
    // copies "b". A continue in the switch skips the flush and leaves the byte in the current run.
    std::size_t plain = 0;  // start of the run not yet copied
    auto flush = [&](std::size_t i) { out.append(text.data() + plain, i - plain); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::string_view with;
        std::size_t skip = 1;
        switch (c) {
            case '&': with = "&amp;"; break;
            case '<': with = "&lt;"; break;
            case '>': with = "&gt;"; break;
            case '"':
                if (!attribute) continue;
                with = "&quot;";
                break;
            case '\t':
                if (!attribute) continue;
                with = "&#x9;";
                break;
            case '\n':
                if (!attribute) continue;
                with = "&#xa;";
                break;
            case '\r':
                if (!attribute) continue;
                with = "&#xd;";
                break;
            // In UTF-8 the two are EF BF BE and EF BF BF, which differ in the lowest bit of the
            // last byte, hence the mask. Any other sequence that starts with EF is an ordinary
            // character and stays in the run.
            case 0xEF:
                // U+FFFE and U+FFFF are no XML characters.
                if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                    (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
                    skip = 3;
                    ++dropped;
                    break;
                }
                continue;
            default:
                if (c >= 0x20) continue;
                ++dropped;
                break;  // other control characters are dropped
        }
        flush(i);
        out += with;
        // The loop adds one itself, so a three-byte character moves i by two here and plain then
        // points just past it.
        i += skip - 1;
        plain = i + 1;
    }
    flush(text.size());
    return dropped;
}

// An element without children is closed in its start tag. The count of dropped characters is kept
// locally and added to left_out on both ways out, so a new early return has to add it too.
void El::write(std::string& out, unsigned depth, std::size_t* left_out) const {
    std::size_t dropped = 0;
    out.append(depth, '\t');
    out += '<';
    out += name;
    for (const auto& [key, value] : attrs) {
        out += ' ';
        out += key;
        out += "=\"";
        dropped += escape_into(out, value, true);
        out += '"';
    }
    if (children.empty()) {
        out += "/>\n";
        if (left_out) *left_out += dropped;
        return;
    }
    out += '>';
    // Decides the layout: with element children the start tag ends its line and the end tag gets
    // its own indentation, while an element holding only text stays on one line, so no white space
    // is added to its text.
    const bool elements_inside = has_element_child(*this);
    if (elements_inside) out += '\n';
    for (const Node& n : children) {
        if (const auto* t = std::get_if<Node::Text>(&n.value)) {
            dropped += escape_into(out, t->text, false);
        } else if (const auto* c = std::get_if<Node::CData>(&n.value)) {
            out += "<![CDATA[";
            std::string_view rest = c->text;
            // The end mark of a CDATA section cannot stand inside one. Each occurrence is split
            // over two sections: the first ends after the two brackets, the next begins with the
            // greater-than sign, and a reader that joins them gets the same text back.
            for (auto at = rest.find("]]>"); at != std::string_view::npos; at = rest.find("]]>")) {
                out.append(rest.substr(0, at));
                out += "]]]]><![CDATA[>";
                rest.remove_prefix(at + 3);
            }
            out.append(rest);
            out += "]]>";
        } else if (const auto* p = std::get_if<Node::Pi>(&n.value)) {
            out += "<?";
            out += p->target;
            if (!p->content.empty()) {
                out += ' ';
                out += p->content;
            }
            out += "?>";
        } else {
            // The child adds its own dropped characters to left_out, so they are not added to this
            // element's count as well.
            std::get<El>(n.value).write(out, depth + 1, left_out);
        }
    }
    if (depth > 0 && elements_inside) out.append(depth, '\t');
    out += "</";
    out += name;
    out += ">\n";
    if (left_out) *left_out += dropped;
}

std::string document_with_pi(const El& root, std::string_view pi, std::size_t* left_out) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    out += pi;
    out += '\n';
    root.write(out, 0, left_out);
    return out;
}

// ---- building

void El::set(std::string_view key, std::string_view value) {
    // Keys are compared as written, prefix included. Replacing in place keeps the attribute's
    // position, and since new keys go to the end, the order of first setting is the order of
    // writing.
    for (auto& [k, v] : attrs) {
        if (k == key) {
            v.assign(value);
            return;
        }
    }
    attrs.emplace_back(std::string(key), std::string(value));
}

// The explicit string_view picks the text overload. The temporary string behind it lives until the
// call returns, by which time the value has been copied.
void El::set(std::string_view key, std::size_t value) { set(key, std::string_view(decimal(value))); }
void El::set(std::string_view key, std::int32_t value) { set(key, std::string_view(decimal(value))); }
void El::set(std::string_view key, std::uint32_t value) { set(key, std::string_view(decimal(value))); }

// Callable only on an expiring element: it changes the element and moves it into the result, so a
// chain of calls passes one tree along without copying its children.
El El::attr(std::string_view key, std::int16_t value) && {
    set(key, std::string_view(decimal(value)));
    return std::move(*this);
}

El El::attr(std::string_view key, std::uint64_t value) && {
    set(key, std::string_view(decimal(value)));
    return std::move(*this);
}

El El::text(std::string value) && {
    children.emplace_back(Node::Text{std::move(value)});
    return std::move(*this);
}

// ---- reading

std::optional<std::string_view> El::get(std::string_view key) const {
    for (const auto& [k, v] : attrs)
        if (k == key) return std::string_view(v);
    return std::nullopt;
}

const El* El::prop_el(std::string_view key) const {
    for (const Node& n : children) {
        const auto* e = std::get_if<El>(&n.value);
        if (!e || e->local() != "Properties") continue;
        for (const Node& p : e->children)
            if (const auto* child = std::get_if<El>(&p.value); child && child->local() == key) return child;
        // Stops here even when the key was not found, so a second Properties element is never
        // searched.
        return nullptr;  // only the first Properties child counts
    }
    return nullptr;
}

std::optional<std::string> El::prop(std::string_view key) const {
    // An attribute wins over a Properties child of the same name. The attribute has to match the
    // whole key, the child only by its local name.
    if (auto v = get(key)) return std::string(*v);
    if (const El* e = prop_el(key)) return e->text_content();
    return std::nullopt;
}

std::optional<double> El::num(std::string_view key) const {
    const auto v = prop(key);
    if (!v) return std::nullopt;
    return pkg::parse_number(*v);
}

std::optional<bool> El::boolean(std::string_view key) const {
    const auto v = prop(key);
    if (!v) return std::nullopt;
    // The trimmed view points into v, which therefore has to stay alive through the comparisons.
    // Other spellings such as "True" or "1" give an empty result, as an absent property does.
    const std::string_view t = json::utf8::trim(*v);
    if (t == "true") return true;
    if (t == "false") return false;
    return std::nullopt;
}

std::string_view El::local() const { return local_of(name); }

std::string El::text_content() const {
    std::string out;
    text_into(*this, out);
    return out;
}

std::vector<const El*> El::elements() const {
    std::vector<const El*> out;
    for (const Node& n : children)
        if (const auto* e = std::get_if<El>(&n.value)) out.push_back(e);
    return out;
}

std::vector<const El*> El::find_all(std::string_view local) const {
    std::vector<const El*> out;
    for (const Node& n : children)
        if (const auto* e = std::get_if<El>(&n.value); e && e->local() == local) out.push_back(e);
    return out;
}

// ---- parsing

TreeBuilder::TreeBuilder() { stack_.emplace_back("#document"); }

// The new element goes on top of the stack and stays there until its end event, collecting the
// children that arrive meanwhile. The attributes are walked twice, first to count them so that the
// list is allocated once.
void TreeBuilder::start(std::string_view name, const pkg::xml::Attributes& attributes) {
    El& e = stack_.emplace_back(std::string(name));
    std::size_t count = 0;
    attributes.each([&](std::string_view, std::string_view) { ++count; });
    e.attrs.reserve(count);
    attributes.each([&](std::string_view k, std::string_view v) { e.attrs.emplace_back(k, v); });
}

void TreeBuilder::end(std::string_view) {
    // The bottom entry is the "#document" holder, which no end event may close. Keeping it there
    // means stack_.back() is valid in every handler. Only the first failure is recorded.
    if (stack_.size() == 1) {
        if (failure_.empty()) failure_ = "unbalanced end tag";
        return;
    }
    // The finished element is moved out before the pop, since only after the pop is its parent on
    // top to receive it. An element thus joins the tree once it is complete.
    El done = std::move(stack_.back());
    stack_.pop_back();
    stack_.back().children.emplace_back(std::move(done));
}

void TreeBuilder::text(std::string_view text) {
    if (text.empty()) return;
    auto& children = stack_.back().children;
    // Joins text to a text node directly before it, so "ab" followed by "cd" becomes one node
    // "abcd". Any other node between them starts a new one.
    if (!children.empty())
        if (auto* t = std::get_if<Node::Text>(&children.back().value)) {
            t->text.append(text);
            return;
        }
    children.emplace_back(Node::Text{std::string(text)});
}

void TreeBuilder::instruction(std::string_view target, std::string_view data) {
    while (!data.empty() && (data.back() == ' ' || data.back() == '\t' || data.back() == '\n' || data.back() == '\r'))
        data.remove_suffix(1);
    stack_.back().children.emplace_back(Node::Pi{std::string(target), std::string(data)});
}

// Checks in order: a recorded failure, elements still open, then the first element under the
// holder; text and instructions beside the root are passed over. The root is moved out, so this is
// to be called once per builder.
std::expected<El, std::string> TreeBuilder::finish() {
    if (!failure_.empty()) return std::unexpected(failure_);
    if (stack_.size() > 1) return std::unexpected(std::string("unexpected end of document"));
    for (Node& n : stack_.front().children)
        if (auto* e = std::get_if<El>(&n.value)) return std::move(*e);
    return std::unexpected(std::string("empty document"));
}

std::expected<El, pkg::Warning> parse_told(std::string_view bytes, const Limits& limits, NodeBudget& budget) {
    TreeBuilder builder;
    auto outcome = pkg::xml::read(bytes, builder, limits, budget);
    // The reader's own error comes first; the builder is asked for its tree only after a complete
    // read.
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    auto tree = builder.finish();
    if (!tree) return std::unexpected(pkg::plain(std::move(tree.error())));
    return std::move(*tree);
}

std::expected<El, std::string> parse(std::string_view bytes, const Limits& limits, NodeBudget& budget) {
    auto tree = parse_told(bytes, limits, budget);
    if (!tree) return std::unexpected(tree.error().text());
    return std::move(*tree);
}

std::expected<El, std::string> parse(std::string_view bytes, const Limits& limits) {
    // A budget made for this call alone, so nodes of other documents do not count against it.
    NodeBudget budget;
    return parse(bytes, limits, budget);
}

}  // namespace brivane::idml::xml
