// The print-workflow rows, the starter-template table and the new-document command built on it.

#include "engine/cmd/quendrel.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/families.h"
#include "engine/cmd/lengths.h"
#include "engine/quendrel/builder.h"
#include "engine/session.h"

namespace brivane::engine::cmd::quendrel {

namespace {

// Serves a fixed table of starter templates in two ways: listed as JSON, or turned into a new
// document. Creation runs in one direction: the key and the margins are checked, the overrides are
// collected leniently, the builder makes the document, the session takes it, and warnings are then
// worked out from the parameters as they were sent. The last function binds command ids to their
// handlers, among them handlers that the header declares under other source files. The tables are
// constant, so the session is what a command here changes.
constexpr std::string_view NEW_FROM_TEMPLATE = "quendrel.newFromTemplate";

// The rows are filled by position in the field order of Template, margins first, so moving a field
// there changes what a number here means. In the first row, 148.5, 105, 16, 0, true, false are
// width, height, pages, bleed, facing and folio. The row order is also the order in which the
// templates are listed.
constexpr Template TEMPLATES[] = {
    {{9, 9, 9, 9}, "carnet", "Shooting Notebook",
     "A6 landscape, 16 pages: cover, scenes in 4 shots (description, spoken line, sound, sketch), pitch. Printed 2 "
     "strips per A4 sheet: 1 cut, 1 fold, 2 staples.",
     148.5, 105, 16, 0, true, false},
    {{20, 22, 22, 20}, "dossier", "A4 Report",
     "Research or presentation report: cover, images and body text threaded from page to page.", 210, 297, 8, 0,
     false, true},
    {{15, 20, 18, 14}, "livret", "A5 Booklet",
     "16-page booklet with facing pages and a full-bleed cover. Print it as a booklet on A4.", 148, 210, 16, 3, true,
     true},
    {{8, 10, 10, 8}, "zine", "A6 Zine", "8 pages, full-bleed images and text. Print it as a booklet on A5 or A4.", 105,
     148, 8, 3, true, false},
    {{14, 14, 16, 14}, "portfolio", "Square Portfolio", "21 × 21 cm, 12 pages: one work per page with its caption.",
     210, 210, 12, 3, true, false},
    {{15, 15, 15, 15}, "affiche", "A3 Poster", "One page: large image, title, practical information.", 297, 420, 1, 3,
     false, false},
    {{15, 15, 15, 15}, "vierge", "Blank Document", "Size, pages and margins of your choice.", 210, 297, 1, 3, false,
     false},
};

// Matched to the templates by key alone. "vierge" has no row and gets its title from the fallback
// in french_title; a template added without a row here would get that same title.
constexpr std::pair<std::string_view, std::string_view> FRENCH_TITLES[] = {
    {"carnet", "Carnet de tournage"}, {"dossier", "Dossier A4"},        {"livret", "Petit livre A5"},
    {"zine", "Zine A6"},              {"portfolio", "Portfolio carré"}, {"affiche", "Affiche A3"},
};

}  // namespace

// The span points at the constant table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const Template> templates() { return TEMPLATES; }

// A linear scan that returns a pointer into the constant table: it can be kept, and must not be
// freed.
const Template* template_(std::string_view key) {
    for (const Template& t : TEMPLATES)
        if (t.key == key) return &t;
    // new_from_template takes this null as the sign of an unknown key, so callers must test the
    // result before reading it.
    return nullptr;
}

// The returned view refers to a string literal, not to `key`, so it may outlive the argument.
std::string_view french_title(std::string_view key) {
    for (const auto& [k, title] : FRENCH_TITLES)
        if (k == key) return title;
    // Reached for "vierge" and for an unknown key alike, so the result does not show whether the
    // key exists.
    return "Document vierge";
}

// Collects the overrides without refusing anything and without applying a range itself. A field
// left empty means that the template's value applies, which is why most fields are optionals
// rather than numbers with a default.
TemplateOptions read_options(const json::Value& params) {
    TemplateOptions o;
    o.width = number_param(params, "width");
    o.height = number_param(params, "height");
    o.bleed = number_param(params, "bleed");
    o.pages = id_param(params, "pages");
    // Just a real JSON boolean counts: 1 or "true" leaves the field empty, and the template
    // decides.
    if (const json::Value* facing = member(params, "facing"); facing && facing->is_boolean())
        o.facing = facing->get<bool>();
    if (const json::Value* margins = member(params, "margins"); margins && margins->is_array()) {
        // Entries that are not finite numbers are dropped before the count. [10, 10, "x", 10]
        // leaves three numbers, so the margins stay unset and the template's four apply together;
        // margins are never taken in part.
        std::vector<double> numbers;
        for (const json::Value& m : *margins)
            if (m.is_number() && std::isfinite(m.get<double>())) numbers.push_back(m.get<double>());
        if (numbers.size() == 4) o.margins = std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
    }
    // These two fields have defaults of their own instead of an empty state: frames are laid out
    // and the language is French unless the parameters say otherwise.
    o.layout = bool_or(params, "layout", true);
    o.lang = str_param(params, "lang").value_or("fr");
    return o;
}

// Neither the session nor the parameters are read, so the command can run with no document open,
// as its row in specs() allows.
EngineResult<json::Value> list_templates(Session&, const json::Value&) {
    json::Value out = json::Value::array();
    // The margins are written as a list of four numbers, which becomes a JSON array in the order
    // top, bottom, inside, outside. Lengths go out in millimetres exactly as the table holds them.
    for (const Template& t : TEMPLATES)
        out.push_back(json::Value{{"key", t.key},
                                  {"name", t.name},
                                  {"description", t.description},
                                  {"width", t.width},
                                  {"height", t.height},
                                  {"pages", t.pages},
                                  {"facing", t.facing},
                                  {"margins", {t.margins[0], t.margins[1], t.margins[2], t.margins[3]}},
                                  {"bleed", t.bleed},
                                  {"folio", t.folio}});
    return out;
}

// The refusals come before the session is touched, so a rejected request or a failed build adds no
// document.
EngineResult<json::Value> new_from_template(Session& session, const json::Value& params) {
    const auto key = str_param(params, "template");
    if (!key) return std::unexpected(bad(NEW_FROM_TEMPLATE, "missing `template`"));
    // Tested here, ahead of the build, so that the message can name the key that was asked for.
    if (!template_(*key)) return std::unexpected(bad(NEW_FROM_TEMPLATE, said("unknown template `{}`", *key)));
    // The margins are four numbers, or none: a shorter list or a text among them is no margin.
    if (const json::Value* margins = member(params, "margins"); margins && !margins->is_null()) {
        // The order of the tests matters: the size and the entries are looked at once the value is
        // known to be an array. This is stricter than read_options, which would quietly fall back
        // to the template's margins. A null counts as absent and skips the test.
        const bool four = margins->is_array() && margins->size() == 4 &&
                          std::ranges::all_of(*margins, [](const json::Value& m) { return m.is_number(); });
        if (!four)
            return std::unexpected(bad(NEW_FROM_TEMPLATE, "`margins` must be four numbers (top, bottom, inside, outside)"));
    }
    // The options still hold the numbers as sent; values past a bound are reported further down,
    // not refused.
    auto built = engine::quendrel::build(*key, read_options(params));
    if (!built) return std::unexpected(bad(NEW_FROM_TEMPLATE, doc_said(built.error())));
    // The built document is moved into the session, so `built` must not be read for its content
    // after this line. The index is how the caller finds the new document.
    const std::size_t index = session.add_document(DocState::new_(std::move(*built)));
    // The sizes the template takes within its bounds are said, as the documentation says.
    json::Value out{{"index", index}};
    // The warnings compare the raw parameters with the bounds, since the options carry no trace of
    // what was out of range. A width of 2500 is taken as 2000 and the answer says so.
    put_warning(out, clamp_warning("width", params, TEMPLATE_SIZE_LEAST, TEMPLATE_SIZE_MOST));
    put_warning(out, clamp_warning("height", params, TEMPLATE_SIZE_LEAST, TEMPLATE_SIZE_MOST));
    // The page bound is an integer constant while the other bounds are doubles, hence the cast;
    // 999 converts exactly.
    put_warning(out, clamp_warning("pages", params, 1, static_cast<double>(TEMPLATE_PAGES_MOST)));
    // The helper looks a value up by its key, so each margin is wrapped in a small object of its
    // own. [250, 10, 10, 300] is tested four times, and 250 and 300 lie past the limit of 200.
    if (const json::Value* margins = member(params, "margins"); margins && margins->is_array())
        for (const json::Value& m : *margins)
            put_warning(out, clamp_warning("margins", {{"margins", m}}, 0, TEMPLATE_MARGIN_MOST));
    put_warning(out, clamp_warning("bleed", params, 0, TEMPLATE_BLEED_MOST));
    return out;
}

// The initializers name their fields and must follow the declaration order of the row type; a flag
// left out keeps its default. The `.params` texts are plain prose, so a changed parameter or bound
// has to be changed there by hand too: "20–2000" repeats TEMPLATE_SIZE_LEAST and
// TEMPLATE_SIZE_MOST. Rows marked `always` need no open document, the others ask for one through
// `has_doc`. `.edits` is set on the rows that change the open document; the PDF export and the
// creation of a new document are logged without it.
Rows specs() {
    return {
        {.id = "quendrel.templates",
         .label = "Printable Templates",
         .params = "{} → [{key, name, description, width, height (mm), pages, facing, margins, bleed, folio}]",
         .enabled = always,
         .run = list_templates},
        {.id = NEW_FROM_TEMPLATE,
         .label = "New from Template",
         .params = "{template: carnet|dossier|livret|zine|portfolio|affiche|vierge, width?: number (mm, clamped to "
                   "20–2000), height? (mm, clamped to 20–2000), pages?: count (clamped to 1–999), facing?: bool, "
                   "margins?: [top, bottom, inside, outside] (mm, each clamped to 0–200), bleed? (mm, clamped to "
                   "0–20), layout?: true (the frames ready to fill), lang?: \"fr\"|\"\"} → {index, warnings?: [the "
                   "values taken within their range]}",
         .enabled = always,
         .run = new_from_template,
         .logged = true},
        {.id = "quendrel.importImages",
         .label = "Import Images (One Page per Image)",
         .params = "{paths: [file paths] | folder: text (a path), place?: bleed|trim|margins, fit?: fill|fit, "
                   "where?: end|after, page?: 0-based page for `after`, reuse?: true (fill empty pages first), "
                   "titles?: false (the file name as a Heading 1 page title, non-printing), imageToc?: false "
                   "(editable grouped thumbnails and filenames after the last imported page), thumbnailMm?: 20 "
                   "(5–80), tableBackground?: white|black, textColor?: name (swatch), fontFamily?: \"Inter\", lang?: "
                   "\"fr\"|\"\" (the language of the titles and the table)} → {pages, first, lowResolution}",
         .enabled = has_doc,
         .run = import_images,
         .logged = true,
         .edits = true},
        {.id = "quendrel.applyBleed",
         .label = "Apply Bleed to Every Page",
         .params = "{bleed?: number|[top, bottom, inside, outside] (mm, 0–20; default 3), singlePages?: false (turn facing pages off first: bleed on the 4 sides of "
                   "every page), extend?: true (objects touching the trim grow to the bleed edge; filled images are "
                   "re-cropped, fitted images keep their size), tolerance?: 0.5 (mm), background?: none|black (RGB 0 "
                   "0 0, the black of RGB images)|richBlack (C60 M40 Y40 K100)|<swatch> (a rectangle behind every "
                   "page, page + bleed, on a locked bottom layer; replaces the previous one), safe?: 5 (mm, report "
                   "only), minPpi?: 300} → {bleed: [top, bottom, inside, outside] (mm), extended, backgrounds, gaps, "
                   "textNearTrim, lowResolution, locked: [page names]}",
         .enabled = has_doc,
         .run = apply_bleed,
         .logged = true,
         .edits = true},
        {.id = "quendrel.printerTemplate",
         .label = "Import a Printer Template",
         .params = "{path: text (PDF from the printer), page?: 1, trimWidth? (mm), trimHeight? (mm, when the PDF has "
                   "no trim box), apply?: true (the document takes its size and bleed), adjustLayout?: true, guide?: "
                   "true (the template shown on every page, on a locked non-printing layer)} → {trimWidth, trimHeight, "
                   "bleed: [top, bottom, inside, outside] (mm), source: trimBox|given, warning?}",
         .enabled = has_doc,
         .run = printer_template,
         .logged = true,
         .edits = true},
        {.id = "quendrel.imageReferences",
         .label = "Image References",
         .params = "{} → {text, table, entries}; text: one editable reference per line in generation order; table: "
                   "tab-separated page, file, caption (with a header) for a spreadsheet",
         .enabled = has_doc,
         .run = image_references},
        {.id = "quendrel.updateImageToc",
         .label = "Update Image Table",
         .params = "{} — the illustrated table follows the pages: one row per image with its page number, captions "
                   "edited in the table kept, pages added or removed → {entries, pages} (also runs by itself when "
                   "image pages are inserted, deleted or moved)",
         .enabled = has_doc,
         .run = update_image_toc,
         .logged = true,
         .edits = true},
        {.id = "quendrel.updateImageReferences",
         .label = "Update Image References",
         .params = "{text: text} — replaces the illustrated-table titles: one line per reference (exact count required), "
                   "or tab-separated page, file, caption lines matched by file name → {entries, unknown?: [files not "
                   "in the table]}",
         .enabled = has_doc,
         .run = update_image_references,
         .logged = true,
         .edits = true},
        {.id = "quendrel.insertToc",
         .label = "Insert Table of Contents",
         .params = "{page?: 0-based page for a new frame, title?: \"Contents\"} — Heading 1 and Heading 2 paragraphs "
                   "with their page numbers, in the selected text frame when empty, else a new frame on the page → "
                   "{story, entries}",
         .enabled = has_doc,
         .run = insert_toc,
         .logged = true,
         .edits = true},
        {.id = "file.exportFolded",
         .label = "Export Folded Notebook PDF",
         .params = "{path?: text, flip?: false (backs turned 180°: printer set to the long edge), stripLabel?: text, "
                   "front?: text, back?: text} — 2 strips per sheet (2 × the page size) → {path, bytes, sheets, "
                   "warnings?} (no path: {base64, …})",
         .enabled = has_doc,
         .run = export_folded,
         .logged = true},
        {.id = "quendrel.foldedTest",
         .label = "Folded Notebook Test Print",
         .params = "{width?: number, height? (mm, default 148.5 × 105; each clamped to 20–600, and the answer says "
                   "so), path?: text, flip?: bool, lang?: text, stripLabel?: text, front?: text, back?: text} — 8 numbered pages imposed as a folded notebook: "
                   "folded, the numbers must follow 1 to 8, upright → {path, bytes}",
         .enabled = always,
         .run = folded_test,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::quendrel
