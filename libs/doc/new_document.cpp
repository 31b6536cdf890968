// New documents and the page-size presets that fill their settings.

#include "doc/new_document.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/language.h"
#include "doc/vars.h"
#include "doc/xref.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "json/utf8.h"

namespace brivane::doc {

namespace {

// Millimetres to points, the factor worked out first as the presets' sizes were.
constexpr double MM = 72.0 / 25.4;

constexpr PagePreset PRESETS[] = {
    {"Letter", 612, 792, geom::Unit::picas, Intent::Print},
    {"Legal", 612, 1008, geom::Unit::picas, Intent::Print},
    {"Tabloid", 792, 1224, geom::Unit::picas, Intent::Print},
    {"Letter - Half", 396, 612, geom::Unit::picas, Intent::Print},
    {"A3", 297 * MM, 420 * MM, geom::Unit::millimeters, Intent::Print},
    {"A4", 210 * MM, 297 * MM, geom::Unit::millimeters, Intent::Print},
    {"A5", 148 * MM, 210 * MM, geom::Unit::millimeters, Intent::Print},
    {"B5", 176 * MM, 250 * MM, geom::Unit::millimeters, Intent::Print},
    {"Business Card", 252, 144, geom::Unit::picas, Intent::Print},
    {"Postcard", 432, 288, geom::Unit::picas, Intent::Print},
    {"Web 1920 \u00D7 1080", 1920, 1080, geom::Unit::pixels, Intent::Web},
    {"Web 1366 \u00D7 768", 1366, 768, geom::Unit::pixels, Intent::Web},
    {"Web 1024 \u00D7 768", 1024, 768, geom::Unit::pixels, Intent::Web},
    {"Mobile 1080 \u00D7 1920", 1080, 1920, geom::Unit::pixels, Intent::Mobile},
    {"Mobile 390 \u00D7 844", 390, 844, geom::Unit::pixels, Intent::Mobile},
    {"Tablet 1024 \u00D7 1366", 1024, 1366, geom::Unit::pixels, Intent::Mobile},
};

// The colour of a new document's layer: "Light Blue", the first of the layer colours.
constexpr Rgb8 FIRST_LAYER_COLOR{43, 155, 255};

std::int64_t now_seconds() {
    using namespace std::chrono;
    return std::max<std::int64_t>(0, duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

// A page's margin box in spread coordinates: outside margin on the left of a left-hand page,
// inside margin otherwise. Margins wider than the page give an empty box at the left (or top)
// margin, never a negative size; a NaN edge gives way to the other.
geom::Rect margin_box(const Page& p) {
    const bool left = p.side == PageSide::Left;
    const double x0 = p.x + (left ? p.margins.outside : p.margins.inside);
    const double x1 = std::fmax(p.x + p.width - (left ? p.margins.inside : p.margins.outside), x0);
    const double y0 = p.margins.top;
    const double y1 = std::fmax(p.height - p.margins.bottom, y0);
    return {x0, y0, x1, y1};
}

// A text frame in the margins of every page, in page order, threaded into the first frame's
// story, which becomes the primary story. A frame that cannot be made or threaded is left out
// of the thread; the pages go on.
void add_primary_frames(Document& d, std::uint32_t columns, double gutter) {
    const LayerId layer = d.layers.front().id;
    const ParaFormat format = ParaFormat::default_();
    std::optional<ItemId> previous;
    for (std::size_t i = 0; i < d.spreads.size(); ++i) {
        // Copied: adding items may copy the spread another snapshot shares.
        const std::vector<Page> pages = d.spreads[i]->pages;
        for (const Page& page : pages) {
            auto made = d.add_text_frame({SpreadRef::Kind::Doc, i}, margin_box(page), layer, "", format);
            if (!made) continue;
            const auto [frame, story] = *made;
            if (TextFrame* text = d.item_mut(frame)->content.text()) {
                text->options.columns = std::max<std::uint32_t>(columns, 1);
                text->options.gutter = gutter;
            }
            if (previous)
                (void)d.thread(*previous, frame);
            else
                d.settings.mut().primaryStory = story;
            previous = frame;
        }
    }
}

}  // namespace

Document Document::new_(const NewDocument& n) {
    Document d;
    DocSettings& s = d.settings.mut();
    s.intent = n.intent;
    s.pageWidth = n.width;
    s.pageHeight = n.height;
    s.facingPages = n.facingPages;
    s.primaryTextFrame = n.primaryTextFrame;
    s.bleed = n.bleed;
    s.slug = n.slug;
    s.horizontalUnits = s.verticalUnits = n.units;
    s.blendSpace = n.intent == Intent::Print ? BlendSpace::Cmyk : BlendSpace::Rgb;

    d.title = n.name;
    Styles styles = Styles::default_();
    // The text's language is the default paragraph style's, and the built-in texts follow it.
    if (!n.language.empty())
        for (ParagraphStyle& style : styles.paragraph)
            if (style.name == BASIC_PARAGRAPH) style.chars.language = n.language;
    d.styles = make_shared_part<Styles>(std::move(styles));
    if (!n.language.empty()) {
        const std::string tag = document_language_tag(d);
        d.textVariables = vars::defaults(tag);
        d.xrefFormats = xref::default_formats(tag);
        d.endnoteOptions.mut().heading = generated_text(tag, d.endnoteOptions->heading);
    }
    d.swatches = color::swatch::default_swatches();
    Section section;
    section.startNumber = std::max<std::uint32_t>(n.startNumber, 1);
    d.sections = {std::move(section)};
    d.created = now_seconds();

    Layer layer;
    layer.id = LayerId(take_ids(d.nextId));
    layer.name = "Layer 1";
    layer.color = FIRST_LAYER_COLOR;
    d.layers.push_back(std::move(layer));

    // A fresh counter has room for the parent spread; a page count beyond what identifiers can
    // number gives the one page a document needs rather than none.
    const SpreadId parent = *d.add_parent("A", "Parent", n.columns, n.gutter, n.margins);
    if (!d.make_first_pages(n.pages, n.margins, n.columns, n.gutter, parent))
        (void)d.make_first_pages(1, n.margins, n.columns, n.gutter, parent);
    if (n.primaryTextFrame) add_primary_frames(d, n.columns, n.gutter);
    return d;
}

std::span<const PagePreset> page_presets() { return PRESETS; }

std::optional<NewDocument> NewDocument::from_preset(std::string_view name) {
    const auto* preset = std::ranges::find_if(PRESETS, [&](const PagePreset& p) { return json::utf8::equal_ascii_nocase(p.name, name); });
    if (preset == std::end(PRESETS)) return std::nullopt;
    NewDocument settings;
    settings.width = preset->width;
    settings.height = preset->height;
    settings.units = preset->units;
    settings.intent = preset->intent;
    settings.facingPages = preset->intent == Intent::Print;
    return settings;
}

}  // namespace brivane::doc
