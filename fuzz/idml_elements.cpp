// An IDML element list as the import steps receive it: the bytes parse as one XML document whose
// root's children are the list. Whatever the elements say, the steps finish, swatch names stay
// unique, every colour reference names a swatch of the list, no style list holds two styles of
// one name, the composite fonts and mojikumi tables pass the document check, spreads give every
// item its own id, every stored number is finite, every story passes its check (its notes' and
// cells' stories with it), and the whole driver gives a document that passes the document check
// or fails only for want of spreads or by a bound.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/page.h"
#include "fuzz/check.h"
#include "idml/import.h"
#include "idml/xml.h"
#include "json/record.h"

namespace fuzz_idml_elements {

using brivane::fuzz::check;
namespace im = brivane::idml::import_;
namespace xml = brivane::idml::xml;
namespace color = brivane::color;
namespace doc = brivane::doc;

namespace {

bool finite(const color::Color& c) { return c.is_finite(); }

void check_swatch(const color::Swatch& s) {
    const auto& v = s.value;
    if (const auto* p = v.get<color::SwatchValue::Paper>()) check(finite(p->color), "paper colour not finite", s.name);
    if (const auto* c = v.get<color::SwatchValue::Color>()) check(finite(c->color), "colour not finite", s.name);
    if (const auto* t = v.get<color::SwatchValue::Tint>()) check(std::isfinite(t->tint), "tint not finite", s.name);
    if (const auto* g = v.get<color::SwatchValue::Gradient>())
        for (const auto& stop : g->gradient.stops)
            check(finite(stop.color) && std::isfinite(stop.offset) && std::isfinite(stop.opacity) &&
                      std::isfinite(stop.midpoint),
                  "gradient stop not finite", s.name);
}

void check_stroke(const doc::Stroke& s) {
    check(std::isfinite(s.weight) && std::isfinite(s.tint) && std::isfinite(s.miterLimit) && std::isfinite(s.gapTint),
          "stroke number not finite");
}

void check_frame(const doc::TextFrameOptions& o) {
    bool ok = std::isfinite(o.gutter) && std::isfinite(o.columnWidth) && std::isfinite(o.vjParagraphSpacingLimit) &&
              std::isfinite(o.firstBaselineMin) && o.columns >= 1;
    for (double d : o.inset) ok = ok && std::isfinite(d);
    check(ok, "frame option not finite");
}

// No two styles of the list share a name; `what` names the list in the report.
template <class S>
void check_unique(const std::vector<S>& styles, std::string_view what) {
    std::unordered_set<std::string> names;
    for (const S& s : styles) check(names.insert(s.name).second, what, s.name);
}

// The record writes as a file, which it refuses to do with a number that is not finite.
template <class T>
void check_writes(const T& record, std::string_view what) {
    check(brivane::json::to_file_text(record).has_value(), "not finite", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto root = xml::parse(bytes);
    if (!root) return 0;
    std::vector<xml::El> elements;
    for (const xml::Node& n : root->children)
        if (const auto* e = std::get_if<xml::El>(&n.value)) elements.push_back(*e);

    // A reader that finds one picture and nothing else.
    static const doc::AssetBytes PNG = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{
        0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 2, 0, 0, 0, 2});
    im::Importer importer = im::Importer::new_([](std::string_view path) -> std::optional<doc::AssetBytes> {
        if (path == "/fuzz/a.png") return PNG;
        return std::nullopt;
    });
    importer.composite_fonts(elements);
    importer.kinsoku_tables(elements);
    importer.mojikumi_tables(elements);
    importer.graphics(elements);
    importer.read_styles(elements);
    importer.footnote_options(elements);
    importer.xref_formats(elements);

    // Spreads as the driver reads them: one layer first, every parent spread's id allotted before
    // the first is read, then the parent spreads, then the spreads.
    doc::Layer layer;
    layer.id = doc::LayerId{importer.take_id()};
    importer.layers.push_back(layer);
    std::vector<std::pair<const xml::El*, doc::SpreadId>> parents;
    for (const xml::El& e : elements)
        if (e.local() == "MasterSpread") {
            const doc::SpreadId id{importer.take_id()};
            if (const auto self = e.get("Self")) importer.parent_ids[std::string(*self)] = id;
            parents.emplace_back(&e, id);
        }
    for (const auto& [e, id] : parents) importer.parents.push_back(importer.spread(*e, id, true));
    for (const xml::El& e : elements)
        if (e.local() == "Spread") {
            const doc::SpreadId id{importer.take_id()};
            importer.spreads.push_back(importer.spread(e, id, false));
        }
    std::unordered_set<std::uint64_t> item_ids;
    for (const auto* list : {&importer.parents, &importer.spreads})
        for (const doc::Spread& s : *list) {
            check_writes(s, "spread");
            for (const auto& top : s.items)
                top->walk([&](const doc::Item& i) { check(item_ids.insert(i.id.value).second, "item id repeated"); });
        }
    for (const auto& [id, asset] : importer.assets) check_writes(asset, "asset");

    const doc::Styles& styles = importer.styles;
    check_unique(styles.paragraph, "paragraph style name repeated");
    check_unique(styles.character, "character style name repeated");
    check_unique(styles.object, "object style name repeated");
    check_unique(styles.cell, "cell style name repeated");
    check_unique(styles.table, "table style name repeated");
    check(!doc::check_cjk_settings(styles.compositeFonts, styles.mojikumiTables), "CJK settings fail the check");
    check_writes(styles, "styles");
    check_writes(importer.footnoteOptions, "footnote options");
    for (const xml::El& e : elements) {
        check_writes(importer.char_attrs(e), "character attributes");
        check_writes(importer.para_attrs(e), "paragraph attributes");
    }

    // Every reference the list makes, and every element's own strokes and frame options.
    for (const xml::El& e : elements) {
        for (const auto& [key, value] : e.attrs) {
            const std::string name = importer.swatch_ref(value);
            bool found = false;
            for (const auto& s : importer.swatches) found = found || s.name == name;
            check(found, "swatch_ref answer not in the swatch list", name);
        }
        if (e.local() == "ObjectStyle")
            if (const auto self = e.get("Self")) importer.object_style_elements[std::string(*self)] = e;
    }
    for (const xml::El& e : elements) {
        const doc::Stroke s = importer.stroke_from(e.attrs, &e);
        check_stroke(s);
        for (std::string_view name : {s.swatch, s.gapSwatch}) {
            bool found = false;
            for (const auto& sw : importer.swatches) found = found || sw.name == name;
            check(found, "stroke swatch not in the swatch list", name);
        }
        check_frame(im::text_frame_options(e));
    }

    // Stories after the steps they rely on.
    for (const xml::El& e : elements)
        if (e.local() == "Story") {
            const doc::Story story = importer.story(e, doc::StoryId{importer.take_id()});
            const auto checked = story.check();
            check(checked.has_value(), "story fails its check", checked ? "" : checked.error());
        }

    // The whole driver on a fresh importer.
    im::Importer whole = im::Importer::new_([](std::string_view) { return std::optional<doc::AssetBytes>(); });
    whole.run(elements);
    const auto document = std::move(whole).finish({});
    if (!document) {
        const std::string message = document.error().message();
        check(message == "invalid IDML document: document has no spreads" ||
                  message.starts_with("invalid IDML document: tables larger than "),
              "import failed", message);
    } else {
        const auto checked = document->check();
        check(checked.has_value(), "imported document fails its check", checked ? "" : checked.error().message());
    }

    std::unordered_set<std::string> names;
    for (const auto& s : importer.swatches) {
        check(names.insert(s.name).second, "swatch name repeated", s.name);
        check_swatch(s);
    }
    for (const auto& style : importer.strokeStyles) {
        if (const auto* st = style.kind.get<doc::StrokeType::Stripes>()) {
            for (const auto& b : st->bands) check(std::isfinite(b.start) && std::isfinite(b.width), "band not finite");
        } else if (const auto* d = style.kind.get<doc::StrokeType::Dashed>()) {
            for (double x : d->pattern) check(std::isfinite(x), "dash not finite");
        }
    }
    return 0;
}

}  // namespace fuzz_idml_elements
