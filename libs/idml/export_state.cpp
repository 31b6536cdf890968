/*
 * Sets up the state that one IDML export shares and supplies the small builders for its ids and
 * XML elements. Constructing `Ex` reads the document once, fixing the id of each swatch and the
 * neighbours of each threaded frame, so later lookups need no search through the document. Fresh
 * ids come from one counter, so the order in which elements are written decides the ids they get.
 */
#include "idml/export.h"

#include <charconv>
#include <limits>
#include <unordered_set>
#include <variant>

#include "doc/document.h"
#include "doc/story.h"
#include "geom/primitives.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// Resumes the search after the inserted text, so a replacement that contains `from` ("%" to "%25")
// is not replaced again. `from` must not be empty.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string_view swatch_prefix(const color::SwatchValue& value) {
    using V = color::SwatchValue;
    if (value.get<V::None>()) return "Swatch";
    if (value.get<V::Tint>()) return "Tint";
    if (value.get<V::Gradient>()) return "Gradient";
    return "Color";  // paper, registration and colour
}

}  // namespace

// Lowercase hex after a "u": 255 gives "uff". The largest value needs 17 characters, so the buffer
// cannot overflow and `ec` needs no check.
std::string uid(std::uint64_t number) {
    char buf[20] = {'u'};
    const auto [end, ec] = std::to_chars(buf + 1, buf + sizeof buf, number, 16);
    return std::string(buf, end);
}

std::string esc_id(std::string_view name) {
    std::string out(name);
    // Percent signs go first; otherwise the "%" of a fresh "%3a" would be escaped too. "a:b%"
    // becomes "a%3ab%25".
    replace_all(out, "%", "%25");
    replace_all(out, ":", "%3a");
    return out;
}

El pkg_root(std::string_view kind) {
    El root("idPkg:" + std::string(kind));
    root.set("xmlns:idPkg", PACKAGING_NS);
    root.set("DOMVersion", DOM_VERSION);
    return root;
}

// Puts `Properties` ahead of any children the element already has; without properties the element
// gets no empty wrapper.
El with_props(El element, std::vector<Node> properties) {
    if (properties.empty()) return element;
    El props("Properties");
    props.children = std::move(properties);
    element.children.insert(element.children.begin(), Node(std::move(props)));
    return element;
}

std::string affine_s(const geom::Affine& xf) {
    std::string out;
    for (std::size_t i = 0; i < xf.m.size(); ++i) {
        if (i > 0) out += ' ';
        out += names::num(xf.m[i]);
    }
    return out;
}

std::string part_text(const El& root, std::size_t* left_out) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    root.write(out, 0, left_out);
    return out;
}

El prop_el(std::string_view name, std::string_view type, std::string text) {
    El e{std::string(name)};
    e.set("type", type);
    e.children.emplace_back(Node::Text{std::move(text)});
    return e;
}

Ex::Ex(std::shared_ptr<const doc::Document> document, bool embed) : doc(std::move(document)), embed_images(embed) {
    // Starts 256 above the document's next id, capped at the maximum instead of wrapping: with
    // nextId 1000, the first `next_id()` returns 1257.
    counter = doc->nextId > U64_MAX - 256 ? U64_MAX : doc->nextId + 256;
    assign_swatch_ids();
    for (const auto& [id, story] : doc->stories) {
        if (!story) continue;
        const auto& frames = story->frames;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            Thread t;
            if (k > 0) t.previous = frames[k - 1];
            if (k + 1 < frames.size()) t.next = frames[k + 1];
            threads[frames[k]] = t;  // a frame in two stories keeps the later story's entry
        }
    }
}

void Ex::assign_swatch_ids() {
    swatch_ids = {
        {"[None]", "Swatch/None"},
        {"[Paper]", "Color/Paper"},
        {"[Black]", "Color/Black"},
        {"[Registration]", "Color/Registration"},
    };
    // Distinct names can still lead to one id: a plain colour named "Paper" would take the
    // built-in "Color/Paper", so it becomes "Color/Paper 2".
    std::unordered_set<std::string> used;
    for (const auto& [name, self] : swatch_ids) used.insert(self);
    for (const color::Swatch& s : doc->swatches) {
        // Built-in names keep their fixed ids, and of swatches sharing a name the first decides.
        if (swatch_ids.contains(s.name)) continue;
        std::string base(swatch_prefix(s.value));
        base += '/';
        base += esc_id(s.name);
        std::string self = base;
        for (std::uint64_t n = 2; used.contains(self); ++n) self = base + ' ' + std::to_string(n);
        used.insert(self);
        swatch_ids.emplace(s.name, std::move(self));
    }
}

// An unknown name falls back to no swatch. The view points into `swatch_ids`, so it must not
// outlive that entry.
std::string_view Ex::sw(std::string_view name) const {
    if (auto it = swatch_ids.find(std::string(name)); it != swatch_ids.end()) return it->second;
    return "Swatch/None";
}

std::uint64_t Ex::next_id() {
    if (counter < U64_MAX) ++counter;
    return counter;
}

}  // namespace brivane::idml::export_
