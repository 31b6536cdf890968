// The XML family: tags, the style-to-tag map, the structure in reading order, export and
// import of the tagged content, and the DTD commands.

#include "engine/cmd/xml.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/styles/styles.h"
#include "engine/cmd/export.h"
#include "engine/cmd/families.h"
#include "engine/dtd.h"
#include "engine/prefixed.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "format/package.h"
#include "geom/saturate.h"
#include "json/utf8.h"
#include "pkg/xml_events.h"

namespace brivane::engine::cmd::xml {

namespace xml_family {

namespace utf8 = json::utf8;
using Result = EngineResult<json::Value>;

// Each id names a row in specs(), and the handlers that refuse their parameters pass the same
// constant to bad(), so a refusal carries the id of the command that was run.
constexpr std::string_view TAGS = "xml.tags";
constexpr std::string_view NEW_TAG = "xml.newTag";
constexpr std::string_view DELETE_TAG = "xml.deleteTag";
constexpr std::string_view TAG_TEXT = "xml.tagText";
constexpr std::string_view TAG = "xml.tag";
constexpr std::string_view MAP_STYLE = "xml.mapStyle";
constexpr std::string_view STRUCTURE = "xml.structure";
constexpr std::string_view EXPORT = "file.exportXml";
constexpr std::string_view LOAD_DTD = "xml.loadDtd";
constexpr std::string_view DELETE_DTD = "xml.deleteDtd";
constexpr std::string_view VALIDATE = "xml.validate";
constexpr std::string_view IMPORT = "file.importXml";

// The colours new tags take in turn.
constexpr std::array<doc::Rgb8, 6> PALETTE{{
    {230, 120, 40},
    {60, 140, 220},
    {70, 170, 90},
    {200, 70, 160},
    {150, 110, 220},
    {200, 170, 40},
}};

Said invalid_name(std::string_view name) { return said("`{}` isn't a valid XML name", name); }

// An unnamed root is stored as empty and becomes "Root" only on the way out, which lets load_dtd
// tell whether a root was ever named. The view can point into `x`, so it must not outlive a change
// to the settings.
std::string_view root_name(const doc::XmlSettings& x) { return x.root.empty() ? std::string_view("Root") : x.root; }

// Appends a tag of that name unless one exists.
void add_tag(doc::XmlSettings& x, std::string_view name) {
    // Names are compared byte for byte: "Head" and "head" are two tags.
    if (std::ranges::any_of(x.tags, [&](const doc::XmlTag& t) { return t.name == name; })) return;
    // The colour follows from the number of tags before this one: the seventh tag finds six, 6 % 6
    // = 0, and starts the palette again. Colours are not unique, because deleting the first of
    // three tags leaves two, and the next tag takes PALETTE[2], which the last one already has.
    x.tags.push_back({std::string(name), PALETTE[x.tags.size() % PALETTE.size()]});
}

// The tag of the first pair of the map whose style is `style`.
const std::string* mapped_tag(const doc::XmlSettings& x, std::string_view style) {
    // The pointer leads into the map itself and holds only until styleMap changes. Null means that
    // the style has no tag, which export_xml treats as a paragraph without an element of its own.
    for (const doc::StyleTagPair& pair : x.styleMap)
        if (pair[0] == style) return &pair[1];
    return nullptr;
}

// Params "tag": a valid name, none (untag), or the command's refusal.
EngineResult<std::optional<std::string>> tag_param(const json::Value& params, std::string_view id) {
    // Three outcomes reach the caller: an error, an empty optional for untagging, or a checked
    // name. An empty string is refused rather than read as untagging, since valid_name rejects it.
    auto tag = str_param(params, "tag");
    if (tag && !valid_name(*tag)) return std::unexpected(bad(id, invalid_name(*tag)));
    return tag;
}

// Null stands for no active document. The pointer is for reading before an edit; inside
// session.edit the handlers work on the document handed to the callback.
const doc::Document* active(const Session& session) {
    const DocState* st = session.active_state();
    return st ? st->doc.get() : nullptr;
}

// ---- reading order

struct Keyed {
    // The sort key of one tagged item. `page` counts through the whole document, not within the
    // spread, and `y` and `x` are the top and left edges in tenths of a point.
    std::uint64_t page;
    std::int64_t y;
    std::int64_t x;
    doc::ItemId id;
};

// Walks an item and, for a group, its members at any depth. `outer` is null at the top level,
// where bounds() is used as it stands; within groups it is the combined transform that brings a
// member's box into the same space as the top-level boxes, so that their keys can be compared.
void collect(const doc::Spread& spread, std::uint64_t offset, const doc::Item& item, const geom::Affine* outer,
             std::vector<Keyed>& out) {
    // Only the item's own entry depends on its tag. An untagged group is still entered below, so
    // its tagged members are found.
    if (!item.xmlTag.empty()) {
        const geom::Rect b = outer ? outer->transform_rect_bbox(item.bounds()) : item.bounds();
        // The horizontal centre decides the page, so a frame that crosses the fold belongs to the
        // page holding its middle. When no page lies there, the item counts for the first page of
        // its spread.
        const double centre = (b.x0 + b.x1) * 0.5;
        // Whole tenths keep tiny differences from deciding the order: tops at 72.0 and 72.01 both
        // give 720, and the left edge then settles it.
        out.push_back({offset + spread.page_at_x(centre).value_or(0),
                       geom::saturate_cast<std::int64_t>(std::min(b.y0, b.y1) * 10.0),
                       geom::saturate_cast<std::int64_t>(std::min(b.x0, b.x1) * 10.0), item.id});
    }
    if (const doc::Content::Group* g = item.content.group()) {
        // The group's own transform applies to its members only; its own box above was placed with
        // `outer` alone. `inner` lives in this call's frame, which is long enough because the
        // recursion does not keep the pointer.
        const geom::Affine inner = outer ? *outer * item.xf : item.xf;
        for (const auto& member : g->items) collect(spread, offset, *member, &inner, out);
    }
}

// ---- import

class ImportWalk : public pkg::xml::Handler {
public:
    std::vector<Element> elements;
    // The first element name that is no qualified name ("a:b:c"), which the import refuses.
    std::optional<std::string> bad_name;

    // Depth is raised before it is tested, so the root is 1, the elements to import are 2 and
    // their children 3. In `<Root><a>x<b>y<c>z</c></b></a></Root>` the result is `a` with text "x"
    // and a child `b` with "y"; the "z" at depth 4 is not kept.
    void start(std::string_view name, const pkg::xml::Attributes&) override {
        ++depth_;
        check_name(name);
        if (depth_ == 2) elements.push_back({local_name(name), {}, {}});
        else if (depth_ == 3) pending_.emplace(local_name(name), std::string());
    }
    void end(std::string_view) override {
        // A child is handed to its parent only when it closes, once its text is complete. The test
        // comes before the decrement, so depth_ is still that of the closing element.
        if (depth_ == 3 && pending_ && !elements.empty()) {
            elements.back().children.push_back(std::move(*pending_));
            pending_.reset();
        }
        if (depth_ > 0) --depth_;
    }
    void empty(std::string_view name, const pkg::xml::Attributes&) override {
        check_name(name);
        // An empty element never changes depth_, so one directly under the root is seen at depth
        // 1, where start() would have counted 2.
        if (depth_ == 1) elements.push_back({local_name(name), {}, {}});
    }
    void text(std::string_view text) override { add(text); }
    // Text from references joins the characters around it, so content that the reader delivers in
    // pieces ends up as one string.
    void reference(std::string_view text) override { add(text); }
    void instruction(std::string_view, std::string_view) override {}

private:
    // The number of elements open at the moment; 0 outside the root.
    int depth_ = 0;
    // The depth 3 element being read, as name and text. It is set from its start to its end,
    // including while deeper elements are open inside it.
    std::optional<std::pair<std::string, std::string>> pending_;

    // Every element's name, at any depth, as the DTD check's reader takes it too.
    void check_name(std::string_view name) {
        // Only the first bad name is kept and the walk goes on; read_elements turns it into a
        // refusal once reading is over.
        if (!pkg::xml::local_name(name) && !bad_name) bad_name = utf8::repair(name);
    }
    static std::string local_name(std::string_view name) {
        // Falling back to the full name just lets the walk continue: check_name has already
        // recorded such a name, so the elements are not handed out.
        return std::string(pkg::xml::local_name(name).value_or(name));
    }

    void add(std::string_view text) {
        // White space between child elements lands in the parent's text as well. That does no harm
        // to the import, because paragraphs_of ignores the text of an element that has children.
        if (depth_ == 2 && !elements.empty()) elements.back().text += text;
        else if (depth_ == 3 && pending_) pending_->second += text;
    }
};

// Imported text without the story's mark characters, which only the story may place.
std::string unmarked(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        // Decoding moves `i` past the character, so at..i spans its source bytes. Those are copied
        // unchanged instead of being encoded again. U+E000 to U+E1FF is dropped; U+E200 stays.
        const char32_t c = utf8::next_or_replacement(text, i);
        if (c < 0xE000 || c > 0xE1FF) out.append(text.substr(at, i - at));
    }
    return out;
}

using Paragraph = std::pair<std::optional<std::string>, std::string>;

// Turns one imported element into paragraphs, each an optional style and its text. Children, if
// there are any, give one paragraph each and the element's own text is ignored; otherwise that
// text is split at line feeds, without styles.
std::vector<Paragraph> paragraphs_of(const Element& e, const doc::XmlSettings& x) {
    std::vector<Paragraph> out;
    if (!e.children.empty()) {
        for (const auto& [name, text] : e.children) {
            std::optional<std::string> style;
            // Several styles may share a tag, and the first pair in the map wins: with Body and
            // Note both mapped to `p`, in that order, a `p` comes back as Body. A child whose name
            // is not mapped gets no style and takes the frame's base format in import_xml.
            for (const doc::StyleTagPair& pair : x.styleMap)
                if (pair[1] == name) {
                    style = pair[0];
                    break;
                }
            out.emplace_back(std::move(style), std::string(utf8::trim(text)));
        }
        return out;
    }
    const std::string_view text = utf8::trim(e.text);
    // The last piece is added before the loop ends, so there is at least one paragraph: "A\n B"
    // gives "A" and "B", and empty text gives one empty paragraph. When no line feed is left, `lf
    // - at` is still large enough for substr to take the whole rest.
    for (std::size_t at = 0;;) {
        const std::size_t lf = text.find('\n', at);
        out.emplace_back(std::nullopt, std::string(utf8::trim(text.substr(at, lf - at))));
        if (lf == std::string_view::npos) break;
        at = lf + 1;
    }
    return out;
}

// ---- handlers

Result tags(Session& session, const json::Value&) {
    const doc::Document* d = active(session);
    if (!d) return std::unexpected(EngineError::no_document());
    const doc::XmlSettings& x = d->xml;
    json::Value list = json::Value::array();
    for (const doc::XmlTag& t : x.tags) list.push_back({{"name", t.name}, {"color", {t.color.r, t.color.g, t.color.b}}});
    json::Value map = json::Value::array();
    for (const doc::StyleTagPair& pair : x.styleMap) map.push_back({pair[0], pair[1]});
    // Reports the effective root name, "Root" included, and only whether a DTD is stored, not its
    // text.
    return json::Value{{"root", root_name(x)}, {"tags", std::move(list)}, {"styleMap", std::move(map)},
                       {"dtd", !x.dtd.empty()}};
}

Result new_tag(Session& session, const json::Value& params) {
    // A missing name becomes empty and is refused by the same check as a malformed one.
    const std::string name(utf8::trim(str_param(params, "name").value_or("")));
    if (!valid_name(name)) return std::unexpected(bad(NEW_TAG, invalid_name(name)));
    // A name that has its tag already is no edit, and no undo step.
    const doc::Document* current = active(session);
    // With no active document this test is passed over, and session.edit is left to answer.
    if (current && std::ranges::any_of(current->xml->tags, [&](const doc::XmlTag& t) { return t.name == name; }))
        return json::Value{{"name", name}};
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        add_tag(d.xml.mut(), name);
        return json::Value{{"name", name}};
    });
}

Result delete_tag(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("");
    const doc::Document* current = active(session);
    if (!current) return std::unexpected(EngineError::no_document());
    std::vector<doc::ItemId> items;
    // The ids are collected before the edit from the same walk that export uses, so members nested
    // in groups are covered. Inside the edit, item_mut is then asked only for items that carry
    // this tag.
    for (const doc::ItemId id : tagged(*current))
        if (const doc::Item* it = current->item(id); it && it->xmlTag == name) items.push_back(id);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        std::erase_if(d.xml.mut().tags, [&](const doc::XmlTag& t) { return t.name == name; });
        // The pairs must go along with the tag; otherwise export_xml would keep writing elements
        // of the deleted name for the mapped styles.
        std::erase_if(d.xml.mut().styleMap, [&](const doc::StyleTagPair& p) { return p[1] == name; });
        for (const doc::ItemId id : items)
            if (doc::Item* it = d.item_mut(id)) it->xmlTag.clear();
        return json::Value();
    });
}

Result tag_text(Session& session, const json::Value& params) {
    auto tag = tag_param(params, TAG_TEXT);
    if (!tag) return std::unexpected(std::move(tag.error()));
    const DocState* st = session.active_state();
    if (!st) return std::unexpected(EngineError::no_document());
    const auto& sel = st->selection.text;
    // A caret has its anchor and focus at the same place and covers no text, so it is refused like
    // a missing selection.
    if (!sel || sel->anchor == sel->focus) return std::unexpected(bad(TAG_TEXT, "select some text"));
    if (*tag) {
        // The tag is added in an edit of its own, before the text is formatted, so the tag list
        // already has the name when a run refers to it. If this edit fails, the text is left
        // alone.
        auto added = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<bool> {
            add_tag(d.xml.mut(), **tag);
            return true;
        });
        if (!added) return std::unexpected(std::move(added.error()));
    }
    // The tagging itself is a character format applied by another command. Untagging sends an
    // empty string, which para_xml reads as no tag.
    return session.execute("type.char", json::Value{{"xmlTag", tag->value_or("")}});
}

Result tag_frame(Session& session, const json::Value& params) {
    auto tag = tag_param(params, TAG);
    if (!tag) return std::unexpected(std::move(tag.error()));
    const DocState* st = session.active_state();
    if (!st) return std::unexpected(EngineError::no_document());
    std::vector<doc::ItemId> ids;
    // A given array is taken at its word: an empty `ids` ends in the refusal below and does not
    // fall back to the selection. Only a missing or non-array `ids` uses the selected items.
    if (const json::Value* list = member(params, "ids"); list && list->is_array()) {
        for (const std::uint64_t id : index_list(*list)) ids.push_back(doc::ItemId{id});
    } else {
        ids = st->selection.items;
    }
    if (ids.empty()) return std::unexpected(bad(TAG, "select objects to tag"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Adding the tag and setting it on the items belong to one edit. Ids that the document
        // does not know are skipped.
        if (*tag) add_tag(d.xml.mut(), **tag);
        for (const doc::ItemId id : ids)
            if (doc::Item* it = d.item_mut(id)) it->xmlTag = tag->value_or("");
        return json::Value();
    });
}

Result map_style(Session& session, const json::Value& params) {
    const std::string style = str_param(params, "style").value_or("");
    const std::optional<std::string> tag = str_param(params, "tag");
    const doc::Document* current = active(session);
    if (!current) return std::unexpected(EngineError::no_document());
    if (!current->styles->find_paragraph(style))
        return std::unexpected(bad(MAP_STYLE, said("no paragraph style `{}`", style)));
    // A mapped tag becomes an element name on export: it must be one.
    if (tag && !valid_name(*tag)) return std::unexpected(bad(MAP_STYLE, invalid_name(*tag)));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Removing the old pair first keeps one pair per style, and without a tag this is the
        // whole job. A style mapped again moves to the end, which matters for shared tags: (A, p),
        // (B, p) becomes (B, p), (A, p) after mapping A again, and imported `p` elements then take
        // B.
        std::erase_if(d.xml.mut().styleMap, [&](const doc::StyleTagPair& p) { return p[0] == style; });
        if (tag) {
            add_tag(d.xml.mut(), *tag);
            d.xml.mut().styleMap.push_back({style, *tag});
        }
        return json::Value();
    });
}

Result structure(Session& session, const json::Value&) {
    const doc::Document* d = active(session);
    if (!d) return std::unexpected(EngineError::no_document());
    json::Value elements = json::Value::array();
    for (const doc::ItemId id : tagged(*d)) {
        const doc::Item* it = d->item(id);
        if (!it) continue;
        // Stays null unless the item is a text frame whose story is found. Tagged groups and other
        // items are reported as "object".
        json::Value text;
        std::string_view kind = "object";
        if (const doc::TextFrame* tf = it->content.text()) {
            kind = "text";
            if (const doc::Story* story = d->story(tf->story)) text = plain(story->text.str());
        } else if (it->content.graphic()) {
            kind = "graphic";
        }
        elements.push_back({{"tag", it->xmlTag}, {"id", id.value}, {"kind", kind}, {"text", std::move(text)}});
    }
    return json::Value{{"root", root_name(d->xml)}, {"elements", std::move(elements)}};
}

Result export_command(Session& session, const json::Value& params) {
    const doc::Document* d = active(session);
    if (!d) return std::unexpected(EngineError::no_document());
    std::size_t dropped = 0;
    const std::string text = export_xml(*d, &dropped);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    json::Value extra = json::Value::object();
    // The warnings key is present only when characters were left out.
    if (dropped > 0)
        extra["warnings"] = json::Value::array({pkg::xml::left_out_warning(dropped)});
    // The span borrows the bytes of `text`, which must therefore live until deliver returns.
    return export_::deliver(params, std::span(bytes, text.size()), std::move(extra), export_::Inline::Text);
}

Result load_dtd(Session& session, const json::Value& params) {
    auto text = text_or_path(params, LOAD_DTD);
    if (!text) return std::unexpected(std::move(text.error()));
    // Parsing comes before the edit, so a DTD that cannot be read leaves the document as it was.
    auto parsed = dtd::parse(*text);
    if (!parsed) return std::unexpected(bad(LOAD_DTD, std::move(parsed.error())));
    const std::vector<std::string> names = parsed->element_names();
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Declared names that valid_name rejects, such as one with a colon, get no tag, though the
        // returned count includes them.
        for (const std::string& name : names)
            if (valid_name(name)) add_tag(d.xml.mut(), name);
        // A root that already has a name keeps it, so loading a second DTD does not rename the
        // root taken from the first.
        if (d.xml->root.empty()) d.xml.mut().root = names.front();
        // The source text is stored, not the parsed form; validate parses it again on each run.
        d.xml.mut().dtd = std::move(*text);
        return json::Value{{"elements", names.size()}};
    });
}

Result delete_dtd(Session& session, const json::Value&) {
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Only the DTD text goes. The tags and the root name that load_dtd brought in stay.
        d.xml.mut().dtd.clear();
        return json::Value();
    });
}

Result validate(Session& session, const json::Value&) {
    const doc::Document* d = active(session);
    if (!d) return std::unexpected(EngineError::no_document());
    auto parsed = dtd::parse(d->xml->dtd);
    if (!parsed) return std::unexpected(bad(VALIDATE, std::move(parsed.error())));
    json::Value problems = json::Value::array();
    // The check runs on the text that export_xml produces, so it judges what an export would
    // contain and needs no separate model of the structure.
    for (const dtd::Problem& p : dtd::validate(*parsed, export_xml(*d)))
        problems.push_back({{"message", p.message.text()},
                            {"path", p.path},
                            {"reason", {{"args", p.message.args}, {"key", p.message.key}}}});
    // Has to be read before `problems` is moved into the result.
    const bool valid = problems.empty();
    return json::Value{{"valid", valid}, {"problems", std::move(problems)}};
}

// For an enabled check, an empty optional means the command may run and a string says why not.
// Having no document gives the same reason as having no DTD.
std::optional<std::string> dtd_loaded(const Session& session, const char* reason) {
    const doc::Document* d = active(session);
    if (d && !d->xml->dtd.empty()) return std::nullopt;
    return std::string(reason);
}
std::optional<std::string> can_delete_dtd(const Session& session) { return dtd_loaded(session, "no DTD loaded"); }
std::optional<std::string> can_validate(const Session& session) { return dtd_loaded(session, "load a DTD first"); }

}  // namespace xml_family

bool valid_name(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        // Must be taken before decoding, which moves `i` on.
        const bool first = i == 0;
        const char32_t c = json::utf8::next_or_replacement(name, i);
        // The Alphabetic property is wider than the letter categories: it includes letter numbers
        // such as U+2163 and many combining vowel signs, so these may also open a name.
        if (c == '_' || u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)) continue;
        if (first) return false;
        if (c == '-' || c == '.') continue;
        const std::int8_t type = u_charType(UChar32(c));
        // Past the first character, digits and other numbers are fine: "h1" passes while "1h" was
        // refused above. Anything else, such as a space or a colon, ends here.
        if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) return false;
    }
    return true;
}

std::vector<doc::ItemId> tagged(const doc::Document& document) {
    std::vector<xml_family::Keyed> keyed;
    std::uint64_t offset = 0;
    for (const auto& spread : document.spreads) {
        for (const auto& item : spread->items) xml_family::collect(*spread, offset, *item, nullptr, keyed);
        // `offset` is the number of pages in the spreads before this one: spreads of 1, 2 and 2
        // pages start at 0, 1 and 3.
        offset += spread->pages.size();
    }
    // Stability matters: a group and its first member often share a key, and an unstable sort
    // could put the member first.
    std::ranges::stable_sort(keyed, [](const xml_family::Keyed& a, const xml_family::Keyed& b) {
        return std::tie(a.page, a.y, a.x) < std::tie(b.page, b.y, b.x);
    });
    std::vector<doc::ItemId> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(k.id);
    return out;
}

std::string esc(std::string_view text, std::size_t& dropped) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Plain char may be signed, in which case bytes from 0x80 up would be negative and fall
        // under 0x20. Compared as unsigned, the bytes of multi-byte characters pass through
        // untouched.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            ++dropped;
            continue;
        }
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8, and masking the lowest bit lets
        // one test match both; U+FFFD ends in BD and is kept. Skipping 2 here plus the loop's own
        // step passes all three bytes, counted as one character.
        if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            ++dropped;
            i += 2;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string para_xml(const doc::Story& story, std::size_t start, std::size_t end, std::size_t& dropped) {
    std::string out;
    std::optional<std::string_view> open;
    for (const doc::RunSpan run : story.runs()) {
        // Clips the run to the paragraph, since runs need not stop at its edges. For bytes 10 to
        // 20, a run of 0 to 12 gives 10 to 12, and a run of 25 to 30 gives nothing and is skipped.
        const std::size_t from = std::max(run.start, start), to = std::min(run.end, end);
        if (from >= to) continue;
        std::optional<std::string_view> tag;
        if (const auto& t = run.format->over->xmlTag; t && !t->empty()) tag = *t;
        // Elements change only where the tag does, so neighbouring runs that share a tag but
        // differ in other formatting stay in one element. The old element closes before the new
        // one opens, so inline elements do not nest.
        if (tag != open) {
            if (open) out += fmt::format("</{}>", *open);
            if (tag) out += fmt::format("<{}>", *tag);
            open = tag;
        }
        // plain() comes first, so the story's mark characters are gone before esc looks at the
        // text and are not counted as dropped.
        out += esc(plain(story.text.substr(from, to - from)), dropped);
    }
    // Closes at the end of the range, so a tagged stretch over two paragraphs becomes one element
    // in each, and mapped paragraph elements stay properly nested.
    if (open) out += fmt::format("</{}>", *open);
    return out;
}

std::string export_xml(const doc::Document& d, std::size_t* left_out) {
    std::size_t dropped = 0;
    const std::string_view root = xml_family::root_name(d.xml);
    std::string out = fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<{}>\n", root);
    for (const doc::ItemId id : tagged(d)) {
        const doc::Item* it = d.item(id);
        if (!it) continue;
        const std::string& tag = it->xmlTag;
        if (const doc::TextFrame* tf = it->content.text()) {
            const doc::Story* story = d.story(tf->story);
            if (!story) continue;
            const std::vector<doc::ByteRange> ranges = story->para_ranges();
            // One entry per paragraph range, null where the style has no tag. The loop stops at
            // the shorter of the two lists, so a range without a paragraph record counts as
            // unmapped.
            std::vector<const std::string*> mapped(ranges.size(), nullptr);
            bool any = false;
            for (std::size_t i = 0; i < ranges.size() && i < story->paras.size(); ++i) {
                mapped[i] = xml_family::mapped_tag(d.xml, story->paras[i].style);
                any = any || mapped[i];
            }
            // With no mapped style the paragraphs go into a single element, separated by bare line
            // feeds. No indentation is added, as it would become part of the text; paragraphs_of
            // splits at the same line feeds on import.
            if (!any) {
                out += fmt::format("  <{}>", tag);
                for (std::size_t i = 0; i < ranges.size(); ++i) {
                    if (i) out += '\n';
                    out += para_xml(*story, ranges[i].start, ranges[i].end, dropped);
                }
                out += fmt::format("</{}>\n", tag);
                continue;
            }
            out += fmt::format("  <{}>\n", tag);
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                const std::string content = para_xml(*story, ranges[i].start, ranges[i].end, dropped);
                // Paragraphs of mapped styles become child elements, which paragraphs_of turns
                // back into styled paragraphs; the others are written as text between them.
                if (mapped[i]) out += fmt::format("    <{}>{}</{}>\n", *mapped[i], content, *mapped[i]);
                else out += fmt::format("    {}\n", content);
            }
            out += fmt::format("  </{}>\n", tag);
        } else if (const doc::Graphic* g = it->content.graphic()) {
            std::string path;
            // The link is preferred and the asset's name is the fallback. Without an asset the
            // path stays empty, and the element is still written.
            if (auto asset = d.assets.find(g->asset); asset != d.assets.end() && asset->second)
                path = esc(asset->second->link ? *asset->second->link : asset->second->name, dropped);
            out += fmt::format("  <{} href=\"file://{}\"/>\n", tag, path);
        } else {
            // Groups end up here as empty elements. Their tagged members follow as siblings
            // wherever reading order puts them, because tagged() returns a flat list.
            out += fmt::format("  <{}/>\n", tag);
        }
    }
    out += fmt::format("</{}>\n", root);
    if (left_out) *left_out = dropped;
    return out;
}

EngineResult<std::string> text_or_path(const json::Value& params, std::string_view id) {
    // `text` wins when both are given, and the path is then not looked at.
    if (auto text = str_param(params, "text")) return std::move(*text);
    auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(id, "`path` or `text` required"));
    auto bytes = format::read_file(*path, MAX_SOURCE_BYTES);
    if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
    std::string text(bytes->begin(), bytes->end());
    // Only bytes read from a file are tested; a `text` parameter is returned as it came.
    if (!json::utf8::valid(text))
        return std::unexpected(EngineError::doc(said("{}: stream did not contain valid UTF-8", *path)));
    return text;
}

std::expected<std::vector<Element>, Said> read_elements(std::string_view text, const pkg::xml::Limits& limits) {
    xml_family::ImportWalk walk;
    // A fresh budget for each call, so one import does not use up the allowance of the next.
    pkg::xml::NodeBudget budget;
    auto outcome = pkg::xml::read(text, walk, limits, budget, pkg::xml::Mode::loose);
    if (!outcome) return std::unexpected(said_from(outcome.error()));
    // The checks run from general to specific: a reader's fault first, then a root that never
    // closed, and only then a name noted during the walk.
    if (!outcome->root_closed) return std::unexpected(said("no root element"));
    if (walk.bad_name) return std::unexpected(said("`{}` is not a valid element name", *walk.bad_name));
    return std::move(walk.elements);
}

EngineResult<json::Value> import_xml(Session& session, const json::Value& params) {
    using namespace xml_family;
    auto text = text_or_path(params, IMPORT);
    if (!text) return std::unexpected(std::move(text.error()));
    auto elements = read_elements(*text, dtd::XML_LIMITS);
    if (!elements) return std::unexpected(bad(IMPORT, prefixed(said("not well-formed XML: "), elements.error())));
    const doc::Document* d = active(session);
    if (!d) return std::unexpected(EngineError::no_document());

    struct Target {
        // Views the tag inside the current document, so the targets must be done with before the
        // edit starts. The placements carry their own ids and strings into it.
        std::string_view tag;
        doc::StoryId story;
        bool used = false;
    };
    std::vector<Target> targets;
    for (const doc::ItemId id : tagged(*d)) {
        const doc::Item* it = d->item(id);
        if (const doc::TextFrame* tf = it ? it->content.text() : nullptr) targets.push_back({it->xmlTag, tf->story});
    }
    std::vector<std::pair<doc::StoryId, std::vector<Paragraph>>> placements;
    std::uint64_t unmatched = 0;
    for (const Element& e : *elements) {
        // Takes the first unused frame with that tag in reading order. Three `a` elements against
        // two frames tagged `a` fill both frames in order and leave one unmatched.
        const auto free = std::ranges::find_if(targets, [&](const Target& t) { return !t.used && t.tag == e.name; });
        if (free == targets.end()) {
            ++unmatched;
            continue;
        }
        free->used = true;
        placements.emplace_back(free->story, paragraphs_of(e, d->xml));
    }
    const std::uint64_t placed = placements.size();
    return session.edit([&](doc::Document& out, doc::Selection&) -> Result {
        for (const auto& [id, paragraphs] : placements) {
            const doc::Story* old = out.story(id);
            if (!old) continue;
            // The new text starts from a copy of the old first paragraph's format, or from the
            // defaults when there was none, but without its table setting.
            doc::ParaFormat base = old->paras.empty() ? doc::ParaFormat{} : old->paras.front();
            base.table.reset();
            std::string joined;
            for (std::size_t i = 0; i < paragraphs.size(); ++i) {
                if (i) joined += '\n';
                joined += unmarked(paragraphs[i].second);
            }
            doc::Story story = doc::Story::with_text(id, joined, std::move(base));
            // Paragraphs without a mapped style keep the base format's style.
            for (std::size_t i = 0; i < paragraphs.size() && i < story.paras.size(); ++i)
                if (paragraphs[i].first) story.paras.mut(i).style = *paragraphs[i].first;
            // The story is built anew, so the frames that show it must be carried over, and the
            // revision moves past the old one.
            story.frames = old->frames;
            story.rev = old->rev + 1;
            // Replaces the entry that `old` was read from, so everything needed from `old` has to
            // be taken before this line.
            out.stories[id] = doc::make_shared_part<doc::Story>(std::move(story));
        }
        return json::Value{{"placed", placed}, {"unmatched", unmatched}};
    });
}

// The command table. Rows that change the document set both `logged` and `edits`; the export is
// logged without being an edit, and the purely reading commands set neither. The `enabled` check
// comes from has_doc except for the two commands that need a loaded DTD.
Rows specs() {
    using namespace xml_family;
    return {
        {.id = TAGS,
         .label = "Tags",
         .params = "{} → {root, tags: [{name, color}], styleMap: [[style, tag]], dtd: bool}",
         .enabled = has_doc,
         .run = tags},
        {.id = NEW_TAG,
         .label = "New Tag",
         .menu = {"Window", "Utilities", "Tags"},
         .params = "{name: text, color?: [r, g, b]}",
         .enabled = has_doc,
         .run = new_tag,
         .logged = true,
         .edits = true},
        {.id = DELETE_TAG,
         .label = "Delete Tag",
         .params = "{name: text} — tagged objects are untagged",
         .enabled = has_doc,
         .run = delete_tag,
         .logged = true,
         .edits = true},
        {.id = TAG_TEXT,
         .label = "Tag Text",
         .params = "{tag: text | null (untag)} — the selected text becomes an inline element",
         .enabled = has_doc,
         .run = tag_text,
         .logged = true,
         .edits = true},
        {.id = TAG,
         .label = "Tag Frame",
         .params = "{tag: text (made if new), ids? (default: the selection)} — `tag: null` untags",
         .enabled = has_doc,
         .run = tag_frame,
         .logged = true,
         .edits = true},
        {.id = MAP_STYLE,
         .label = "Map Styles to Tags",
         .params = "{style: name (paragraph style), tag: text | null} — that style's paragraphs export as `<tag>` "
                   "elements and import back with it",
         .enabled = has_doc,
         .run = map_style,
         .logged = true,
         .edits = true},
        {.id = STRUCTURE,
         .label = "Structure",
         .params = "{} → {root, elements: [{tag, id, kind, text?}]} in reading order",
         .enabled = has_doc,
         .run = structure},
        {.id = EXPORT,
         .label = "Export XML…",
         .menu = {"File"},
         .params = "{path?: text} — the tagged content in reading order → {path, bytes} (no path: {text})",
         .enabled = has_doc,
         .run = export_command,
         .logged = true},
        {.id = LOAD_DTD,
         .label = "Load DTD…",
         .menu = {"Window", "Utilities", "Tags"},
         .params = "{path: text | text: text} — keep the DTD for validation and add a tag for each declared element; "
                   "the root takes the first element's name unless already named → {elements}",
         .enabled = has_doc,
         .run = load_dtd,
         .logged = true,
         .edits = true},
        {.id = DELETE_DTD,
         .label = "Delete DTD",
         .params = "{}",
         .enabled = can_delete_dtd,
         .run = delete_dtd,
         .logged = true,
         .edits = true},
        {.id = VALIDATE,
         .label = "Validate from Root Element",
         .params = "{} — check the structure (as exported) against the loaded DTD → {valid, problems: [{path, "
                   "message}]}",
         .enabled = can_validate,
         .run = validate},
        {.id = IMPORT,
         .label = "Import XML…",
         .menu = {"File"},
         .params = "{path: text | text: text} — each element's content goes into the next text frame with that tag "
                   "(child elements of mapped tags become paragraphs in their style) → {placed, unmatched}",
         .enabled = has_doc,
         .run = import_xml,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::xml
