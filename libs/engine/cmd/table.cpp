// The command table, built once in table order, and the refreshes after edits.
//
// The table is the concatenation of 55 steps, in the order below. A step either appends every
// row of one family's `specs()` (called exactly once) or appends rows written here for a small
// family. Nothing is sorted, merged or checked: table order is build order, which is the order
// `find_command` scans and commands are listed in. A family that is not written yet leaves its
// step empty; it adds its rows at its own step when it lands, so positions stay in order.

#include "engine/cmd/captions.h"
#include "engine/cmd/datamerge.h"
#include "engine/cmd/families.h"
#include "engine/cmd/quendrel.h"
#include "engine/cmd/fonts.h"
#include "engine/cmd/inspect.h"
#include "engine/cmd/library.h"
#include "engine/cmd/place_text.h"
#include "engine/session.h"

namespace brivane::engine {

namespace cmd {

namespace {

// `rows` comes by value so that each row can be moved out of the step's temporary list. The rows
// keep their order, and an empty step adds nothing.
void append(Rows& table, Rows rows) {
    for (CommandSpec& row : rows) table.push_back(std::move(row));
}

// ---- rows written here

Rows scripts_rows() {
    // The rows in this file follow one pattern: a command that changes the document sets `logged`
    // and `edits`; one that changes just the selection or settings, or writes output, sets
    // `logged` alone; one that only answers a question sets neither. A field left out keeps the
    // default from `CommandSpec`. This row is the one here that joins `edits` with `always`, so a
    // script can be started with no document open.
    return {
        {.id = "script.run",
         .label = "Run Script",
         .params = "{text: text} — command script lines (`command.id {json}`, JSON lines or a JSON array; `$N.path` refers "
                   "to earlier results) → {results, steps}",
         .enabled = always,
         .run = scripts::run,
         .logged = true,
         .edits = true},
    };
}

// These rows are enabled without a document, and none of them sets `edits`. `color.convert` leaves
// out `logged` as well, since it only returns a converted colour.
Rows colorsettings_rows() {
    return {
        {.id = "color.settings",
         .label = "Color Settings",
         .params = "{rgb?: name (working RGB profile), cmyk?: name (working CMYK profile), intent?: "
                   "perceptual|relative|saturation|absolute, bpc?: bool} → {rgb, cmyk, intent, bpc, profiles}",
         .enabled = always,
         .run = colorsettings::settings,
         .logged = true},
        {.id = "color.loadProfile",
         .label = "Load Profile…",
         .params = "{path: text} — an ICC profile (.icc/.icm) to use as a working space or proof target",
         .enabled = always,
         .run = colorsettings::load_profile,
         .logged = true},
        {.id = "color.convert",
         .label = "Convert Color",
         .params = "{color: {model: rgb, r, g, b}|{model: cmyk, c, m, y, k}|{model: gray, k}, to: "
                   "rgb|cmyk|gray|lab} — through the working spaces",
         .enabled = always,
         .run = colorsettings::convert},
    };
}

// Only `strokeStyle.new` has a `.menu`. Its `.params` text also shows how `object.stroke` takes
// the finished style; that form belongs to another command, so the text here has to follow if it
// changes.
Rows strokes_rows() {
    // The two measures differ: `bands` are fractions of the stroke's weight and `pattern` is in
    // points. A band [0.25, 0.5] on an 8 pt stroke starts at 2 pt and is 4 pt wide, while a dash
    // of 4 is 4 pt long at any weight.
    return {
        {.id = "strokeStyle.list",
         .label = "Stroke Styles",
         .params = "{} → [{name, kind}]",
         .enabled = has_doc,
         .run = strokes::list},
        {.id = "strokeStyle.new",
         .label = "New Stroke Style…",
         .menu = {"Object", "Stroke Styles"},
         .params = "{name: text, type: stripes|dash|dot, bands?: [[start, width] (fractions of the weight)], "
                   "pattern?: [dash, gap, …] (pt)} — apply with object.stroke {type: {kind: \"style\", name}}",
         .enabled = has_doc,
         .run = strokes::define,
         .logged = true,
         .edits = true},
        {.id = "strokeStyle.delete",
         .label = "Delete Stroke Style",
         .params = "{name: text} — strokes using it become solid",
         .enabled = has_doc,
         .run = strokes::remove,
         .logged = true,
         .edits = true},
    };
}

// By its `.params`, `font.replace` also rewrites paragraph and character styles unless told
// otherwise, so a caller who wants just the text changed has to pass `redefineStyles` as false.
Rows fonts_rows() {
    return {
        {.id = "font.list",
         .label = "Fonts in Document",
         .params = "{} → [{family, style, characters, missing, styleMissing, source: "
                   "bundled|installed|document|added (null when missing)}] (missing first)",
         .enabled = has_doc,
         .run = fonts::list},
        {.id = "font.replace",
         .label = "Find/Replace Font…",
         .menu = {"Type"},
         .params = "{family: text, style?: text, toFamily: text, toStyle?: text, redefineStyles?: true} — replaces "
                   "the font in text and (by default) in paragraph and character styles",
         .enabled = has_doc,
         .run = fonts::replace,
         .logged = true,
         .edits = true},
    };
}

// `page` counts from 0 in these rows, unlike the `page` of the hyperlink and bookmark rows, which
// counts from 1: the first page is 0 here and 1 there.
Rows overrides_rows() {
    // A row with a shortcut begins with it because designated initializers must follow the order
    // in which `CommandSpec` declares its members; `.shortcut` after `.id` would not be valid C++.
    return {
        {.shortcut = "Cmd+Alt+Shift+L",
         .id = "layout.overrideParentItems",
         .label = "Override All Parent Page Items",
         .menu = {"Layout", "Pages"},
         .params = "{page (0-based), ids?: parent items (default: all on the page's parent page)} → {ids} the "
                   "page's editable copies",
         .enabled = has_doc,
         .run = overrides::override_items,
         .logged = true,
         .edits = true},
        {.id = "layout.removeOverrides",
         .label = "Remove All Local Overrides",
         .menu = {"Layout", "Pages"},
         .params = "{page (0-based)} — deletes the page's overridden copies; the parent items show again",
         .enabled = has_doc,
         .run = overrides::remove_overrides,
         .logged = true,
         .edits = true},
        {.id = "layout.detachAll",
         .label = "Detach All Objects from Parent",
         .menu = {"Layout", "Pages"},
         .params = "{page (0-based)} — the page's overridden copies become ordinary items",
         .enabled = has_doc,
         .run = overrides::detach_all,
         .logged = true,
         .edits = true},
    };
}

// Two scopes meet here. `prefs.set` is about the application, so it is enabled `always` and does
// not set `edits`; the other two rows change the open document, so they need one and do set it.
Rows prefs_rows() {
    // The keys and units are written out by hand and nothing here takes them from the handlers, so
    // a preference added to or removed from a handler needs its text changed in the row as well.
    return {
        {.id = "edit.transparencyBlendSpace",
         .label = "Transparency Blend Space",
         .menu = {"Edit", "Transparency Blend Space"},
         .params = "{space: cmyk|rgb} — the colour space transparency is composited in for output",
         .enabled = has_doc,
         .run = prefs::transparency_blend_space,
         .logged = true,
         .edits = true},
        {.id = "prefs.set",
         .label = "Preferences",
         .params = "{showHiddenCharacters?: bool, typographersQuotes?: bool, polygonSides?: count, starInset?: number, "
                   "scaleStrokes?: bool, dimensionsIncludeStroke?: bool, transformationsAreTotals?: bool, "
                   "absolutePageNumbers?: bool, highlightHj?: bool, highlightKeeps?: bool, highlightCustomTracking?: "
                   "bool, highlightSubstitutedFonts?: bool, richBlackOutput?: bool, favoriteFonts?: [family], "
                   "showFontNamesInEnglish?: bool} → all application preferences",
         .enabled = always,
         .run = prefs::set,
         .logged = true},
        {.id = "document.preferences",
         .label = "Document Preferences",
         .params = "{horizontalUnits?: "
                   "points|picas|inches|inchesDecimal|millimeters|centimeters|ciceros|agates|pixels|q|ha, "
                   "verticalUnits?: "
                   "points|picas|inches|inchesDecimal|millimeters|centimeters|ciceros|agates|pixels|q|ha, "
                   "keyboardIncrement? (pt), baselineGrid?: {start, increment, relativeTo, color, viewThreshold}, "
                   "grid?: {horizontal, vertical, subdivisions, color, inBack}, pasteboard?: [h, v], marginColor?: "
                   "[r, g, b], columnColor?: [r, g, b], bleedColor?: [r, g, b], slugColor?: [r, g, b], "
                   "advancedType?: {superscriptSize, superscriptPosition, subscriptSize, subscriptPosition} (%), "
                   "overprintBlack?: bool, glyphFallback?: bool (draw characters the font lacks from fallback fonts; "
                   "off: as the font's missing-glyph box)} → those settings",
         .enabled = has_doc,
         .run = prefs::document_preferences,
         .logged = true,
         .edits = true},
    };
}

// Object > Select: the stacking and group levels, and shape conversion.
Rows select_rows() {
    // Each selection row copies this path. Its views point at string literals, which last for the
    // whole program, so the rows stay valid after this function returns. `object.convertShape` has
    // a path of its own.
    const std::vector<std::string_view> menu{"Object", "Select"};
    // The four stacking rows need only an open document and are offered with nothing selected. The
    // container, content and group rows start from the selected object, so they need a selection.
    // Of all these rows only `object.convertShape` changes the document, hence its `edits`.
    return {
        {.shortcut = "Cmd+Alt+Shift+]",
         .id = "select.firstAbove",
         .label = "First Object Above",
         .menu = menu,
         .params = "{} — the frontmost object on the spread (layers included)",
         .enabled = has_doc,
         .run = select::first_above,
         .logged = true},
        {.shortcut = "Cmd+Alt+]",
         .id = "select.nextAbove",
         .label = "Next Object Above",
         .menu = menu,
         .params = "{}",
         .enabled = has_doc,
         .run = select::next_above,
         .logged = true},
        {.shortcut = "Cmd+Alt+[",
         .id = "select.nextBelow",
         .label = "Next Object Below",
         .menu = menu,
         .params = "{}",
         .enabled = has_doc,
         .run = select::next_below,
         .logged = true},
        {.shortcut = "Cmd+Alt+Shift+[",
         .id = "select.lastBelow",
         .label = "Last Object Below",
         .menu = menu,
         .params = "{} — the backmost object on the spread",
         .enabled = has_doc,
         .run = select::last_below,
         .logged = true},
        {.id = "select.container",
         .label = "Container",
         .menu = menu,
         .params = "{} — the group or frame holding the selection",
         .enabled = has_selection,
         .run = select::container,
         .logged = true},
        {.id = "select.content",
         .label = "Content",
         .menu = menu,
         .params = "{} — the graphic in a frame, or the first object in a group",
         .enabled = has_selection,
         .run = select::content,
         .logged = true},
        {.id = "select.nextInGroup",
         .label = "Next Object in Group",
         .menu = menu,
         .params = "{}",
         .enabled = has_selection,
         .run = select::next_in_group,
         .logged = true},
        {.id = "select.previousInGroup",
         .label = "Previous Object in Group",
         .menu = menu,
         .params = "{}",
         .enabled = has_selection,
         .run = select::previous_in_group,
         .logged = true},
        {.id = "object.convertShape",
         .label = "Convert Shape",
         .menu = {"Object", "Convert Shape"},
         .params = "{to: rectangle|roundedRectangle|beveledRectangle|inverseRoundedRectangle|ellipse|triangle|polygon|"
                   "line|orthogonalLine|openPath|closedPath, ids?}",
         .enabled = has_selection,
         .run = select::convert_shape,
         .logged = true,
         .edits = true},
    };
}

// `file.printers` asks about the system and is enabled without a document; `file.print` needs one
// but does not change it, so it is logged without `edits`.
Rows print_rows() {
    // `pages` takes positions counted from 1, as text or as a list: "1-3,5" stands for the four
    // positions 1, 2, 3 and 5.
    return {
        {.id = "file.printers",
         .label = "Printers",
         .params = "{} → {printers: [names], default}",
         .enabled = always,
         .run = print::list},
        {.shortcut = "Cmd+P",
         .id = "file.print",
         .label = "Print…",
         .menu = {"File"},
         .params = "{printer?: text, copies?: 1, pages?: text|n|[…] (1-based positions, \"1-3,5\" or [1,3]; default "
                   "all), spreads?: bool, marks?: bool|{crop, bleed, pageInfo, weight, offset}, bleed?: bool, dryRun?: "
                   "bool (only return the spool command)} → "
                   "{printer, copies, pages, command}",
         .enabled = has_doc,
         .run = print::print,
         .logged = true},
    };
}

// Both commands write files, but only `links.copyTo` sets `edits`, because it points the open
// document's links at the copies. `file.package` relinks the document that goes into the folder.
Rows package_rows() {
    return {
        {.id = "file.package",
         .label = "Package…",
         .menu = {"File"},
         .params = "{dir: text (folder to create), idml?: true, pdf?: false, instructions?: text} — the document "
                   "(its placed files relinked to Links/), Links/, the font files that draw its text in Document "
                   "Fonts/ (fallback fonts included; unless their licence restricts it), an IDML copy, an optional "
                   "PDF and a report → {dir, files, report}",
         .enabled = has_doc,
         .run = package::package,
         .logged = true},
        {.id = "links.copyTo",
         .label = "Copy Link(s) To…",
         .params = "{dir: text, assets?: [asset ids] (default: all)} — write the placed files to `dir` and relink to "
                   "the copies → {copied}",
         .enabled = has_doc,
         .run = package::copy_links,
         .logged = true,
         .edits = true},
    };
}

// A pure report: it returns the issues it finds, so the row sets neither `logged` nor `edits`.
Rows preflight_rows() {
    return {
        {.id = "preflight.run",
         .label = "Preflight Document",
         .menu = {"Window", "Output", "Preflight"},
         .params = "{minPpi?: 150} → issues [{severity, kind, message, item?, page?}]",
         .enabled = has_doc,
         .run = preflight::run},
    };
}

// The braces in the `.params` text, such as {name}, are literal characters. The string does not
// pass through `fmt::format` here, so they must not be doubled.
Rows captions_rows() {
    return {
        {.id = "object.caption",
         .label = "Generate Static Caption",
         .menu = {"Object", "Captions"},
         .params = "{text?: text (default \"{name}\"; variables {name} {path} {altText} {label} {ppi} {dimensions} "
                   "{format}), position?: below|above|left|right, offset? (pt, 0), height? (pt, 24), style?: name "
                   "(paragraph style), live?: bool (kept current as the source changes), ids?} → {ids}",
         .enabled = has_selection,
         .run = captions::caption,
         .logged = true,
         .edits = true},
    };
}

// The rows address the path differently: `type.onPath` requires an `id`, while for
// `type.pathOptions` it is optional. Removing the type again has no row of its own; it is the
// `delete` parameter of the second one.
Rows path_type_rows() {
    return {
        {.id = "type.onPath",
         .label = "Type on a Path",
         .params = "{id: id (a path), text?: text, start?: number (distance along the path), flip?: bool, align?: "
                   "baseline|ascender|descender|center} → {story} — the text cursor goes into it",
         .enabled = has_doc,
         .run = path_type::on_path,
         .logged = true,
         .edits = true},
        {.id = "type.pathOptions",
         .label = "Type on a Path Options…",
         .menu = {"Type", "Type on a Path"},
         .params = "{id?: id, start?: number, flip?: bool, align?: baseline|ascender|descender|center, delete?: true "
                   "(Delete Type from Path)}",
         .enabled = has_doc,
         .run = path_type::path_options,
         .logged = true,
         .edits = true},
    };
}

// Both rows are enabled by the selection, even though `media.get` also accepts an `id`. For
// `poster`, null is a value with a meaning, the placeholder, and so not the same as leaving the
// key out.
Rows media_rows() {
    return {
        {.id = "media.options",
         .label = "Media Options",
         .params = "{ids?, playOnPageLoad?: bool, loop?: bool, controls?: bool, poster?: {path | base64+name} | null "
                   "(placeholder)} — for placed video and sound",
         .enabled = has_selection,
         .run = media::options,
         .logged = true,
         .edits = true},
        {.id = "media.get",
         .label = "Media",
         .params = "{id?: id} → {kind, name, playOnPageLoad, loop, controls, poster}",
         .enabled = has_selection,
         .run = media::get},
    };
}

// A text caret is enough to enable these rows, where the media rows above need a selection. An
// empty `hidden` list is a real setting: it returns the placed PDF to the file's own layer
// visibility.
Rows pdflayers_rows() {
    return {
        {.id = "object.pdfLayers",
         .label = "Object Layers",
         .params = "{id?: id} → [{name, visible, default}] — the layers of the selected placed PDF",
         .enabled = has_selection_or_caret,
         .run = pdflayers::pdf_layers},
        {.id = "object.layerOptions",
         .label = "Object Layer Options…",
         .menu = {"Object"},
         .params = "{ids?, hidden: [layer name]} — layers of placed PDFs to hide ([] = the file's own settings)",
         .enabled = has_selection_or_caret,
         .run = pdflayers::layer_options,
         .logged = true,
         .edits = true},
    };
}

// The target of `page.transition` is given in one of three ways, and the counting differs: `pages`
// starts at 1, while `spread` is an index, the form `page.transitions` also reports.
Rows transitions_rows() {
    return {
        {.id = "page.transition",
         .label = "Page Transition",
         .params =
             "{pages?: [1-based] | spread?: index | all?: bool, kind: "
             "blinds|box|comb|cover|dissolve|fade|push|split|uncover|wipe|zoomIn|zoomOut|none, duration?: seconds "
             "(1), horizontal?: bool} — for interactive PDF",
         .enabled = has_doc,
         .run = transitions::transition,
         .logged = true,
         .edits = true},
        {.id = "page.transitions",
         .label = "Page Transitions",
         .params = "{} → [{spread, kind, duration, horizontal}]",
         .enabled = has_doc,
         .run = transitions::list},
    };
}

// Hyperlinks are addressed by `id` and bookmarks by position, so an `index` taken before a
// bookmark was deleted may mean a different bookmark afterwards; `bookmark.list` gives the current
// positions.
Rows interactive_rows() {
    // `hyperlink.goToSource` only moves the selection, so unlike the rows that create, change or
    // delete something it is logged without `edits`.
    return {
        {.id = "hyperlink.create",
         .label = "New Hyperlink…",
         .menu = {"Type", "Hyperlinks & Cross-References"},
         .params = "{url?: text | email?: text | page? (1-based), name?: text, ids?} — from the selected text, or "
                   "the selected frames",
         .enabled = has_doc,
         .run = interactive::create,
         .logged = true,
         .edits = true},
        {.id = "hyperlink.delete",
         .label = "Delete Hyperlink",
         .params = "{id: id}",
         .enabled = has_doc,
         .run = interactive::remove,
         .logged = true,
         .edits = true},
        {.id = "hyperlink.list", .label = "Hyperlinks", .params = "{}", .enabled = has_doc, .run = interactive::list},
        {.id = "hyperlink.edit",
         .label = "Hyperlink Options…",
         .params = "{id: id, name?: text, url?: text | email?: text | page? (1-based)}",
         .enabled = has_doc,
         .run = interactive::edit,
         .logged = true,
         .edits = true},
        {.id = "hyperlink.goToSource",
         .label = "Go To Source",
         .params = "{id: id} — selects the hyperlink's text or frame",
         .enabled = has_doc,
         .run = interactive::go_to_source,
         .logged = true},
        {.id = "bookmark.rename",
         .label = "Rename Bookmark",
         .params = "{index: index, name: text}",
         .enabled = has_doc,
         .run = interactive::bookmark_rename,
         .logged = true,
         .edits = true},
        {.id = "bookmark.add",
         .label = "New Bookmark",
         .params = "{name?: text, page? (1-based; default: current selection's page or 1)}",
         .enabled = has_doc,
         .run = interactive::bookmark_add,
         .logged = true,
         .edits = true},
        {.id = "bookmark.delete",
         .label = "Delete Bookmark",
         .params = "{index: index}",
         .enabled = has_doc,
         .run = interactive::bookmark_delete,
         .logged = true,
         .edits = true},
        {.id = "bookmark.list",
         .label = "Bookmarks",
         .params = "{}",
         .enabled = has_doc,
         .run = interactive::bookmark_list},
    };
}

// Runs once, from the static in `command_specs`. The number after each step is its place in the
// order; a step put in between shifts the numbers of those after it, and the count of steps given
// at the top with them.
Rows build() {
    Rows t;
    // Only a capacity, set to avoid moving the rows again while the table grows. More rows than
    // this still fit, at the price of a reallocation.
    t.reserve(456);
    // A command's id does not tell its step: `file.package` and `file.print` come with steps 32
    // and 33, not with this one.
    append(t, file::specs());  // 1
    // 2: file.exportIdml, file.openIdml (interchange)
    append(t, interchange::specs());  // 2
    // The namespace ends in an underscore because `export` is a C++ keyword.
    append(t, export_::specs());  // 3
    append(t, edit::specs());     // 4
    append(t, endnotes::specs());  // 5
    append(t, editorial::specs());  // 6
    // Further commands with an `object.` id arrive at steps 13, 22, 30 and 31, from the rows of
    // captions, PDF layers, QR codes and selection.
    append(t, object::specs());  // 7
    append(t, anchors::specs());  // 8
    append(t, articles::specs());  // 9
    append(t, paths::specs());  // 10
    append(t, book::specs());  // 11
    append(t, buttons::specs());  // 12
    append(t, captions_rows());  // 13
    append(t, colorsettings_rows());  // 14
    append(t, changes::specs());  // 15
    append(t, conditions::specs());  // 16
    append(t, library::specs());  // 17
    append(t, lists::specs());  // 18
    append(t, linked::specs());  // 19
    append(t, mathexpr::specs());  // 20: math.insert, math.svg
    append(t, media_rows());  // 21
    append(t, pdflayers_rows());  // 22: object.pdfLayers, object.layerOptions (pdflayers)
    append(t, liquid::specs());  // 23
    append(t, xml::specs());  // 24: the twelve xml rows
    append(t, strokes_rows());  // 25
    append(t, scripts_rows());  // 26
    append(t, states::specs());  // 27
    append(t, transitions_rows());  // 28: page.transition, page.transitions (transitions)
    append(t, path_type_rows());  // 29
    append(t, qr::specs());  // 30: object.qrCode
    append(t, select_rows());  // 31
    // This step also brings `links.copyTo`, well ahead of the `links` family at step 49.
    append(t, package_rows());  // 32
    append(t, print_rows());  // 33
    append(t, text::specs());   // 34
    // The handlers for swatches, colour groups and object styles live in this same `style`
    // namespace.
    append(t, style::specs());  // 35
    append(t, table::specs());    // 36
    append(t, layout::specs());   // 37
    // These rows carry `layout.` ids but have a step of their own, directly after the `layout`
    // family.
    append(t, overrides_rows());  // 38
    // `edit.transparencyBlendSpace` enters here, not with the `edit` family at step 4.
    append(t, prefs_rows());      // 39
    append(t, inspect::specs());  // 40
    append(t, find::specs());  // 41
    append(t, variables::specs());  // 42
    append(t, toc::specs());  // 43: toc.generate, toc.update, toc.entries
    append(t, notes::specs());  // 44
    append(t, xref::specs());  // 45
    append(t, index::specs());  // 46
    append(t, anchored::specs());  // 47
    append(t, guides::specs());  // 48
    append(t, links::specs());  // 49
    append(t, fonts_rows());  // 50: font.list, font.replace (fonts)
    append(t, spelling::specs());  // 51
    append(t, datamerge::specs());  // 52
    append(t, interactive_rows());  // 53: the nine hyperlink and bookmark rows (interactive)
    append(t, preflight_rows());  // 54
    append(t, quendrel::specs());  // 55
    return t;
}

}  // namespace

std::span<const CommandSpec> command_specs() {
    // Built on the first call and not at program start, so it does not depend on the order in
    // which other files initialise their statics. C++ guarantees that one thread builds it while
    // any others wait.
    static const Rows SPECS = build();
    // The span refers to the static table, which is const and never grows after it is built, so
    // callers can keep it, and pointers to single rows, while the program runs.
    return SPECS;
}

}  // namespace cmd

// Joins the engine's edit hooks to the command families that do the work. Each call returns a
// fresh `EditHooks`, so a caller can replace single hooks without affecting others; a hook not
// assigned here keeps its default.
EditHooks default_edit_hooks() {
    EditHooks hooks;
    hooks.autoflow = cmd::place_text::reflow;
    // The counterpart of the `live` option of `object.caption`, whose row promises captions that
    // are kept current as their source changes.
    hooks.refresh_live_captions = cmd::captions::refresh_live;
    // This hook and the next three come from the family whose rows form the last step of the
    // table, so removing that family means clearing them here too.
    hooks.image_toc_signature = cmd::quendrel::image_toc_signature;
    hooks.refresh_image_toc = cmd::quendrel::refresh_image_toc;
    hooks.refresh_bleed_backgrounds = cmd::quendrel::refresh_bleed_backgrounds;
    hooks.bleed_backgrounds_stale = cmd::quendrel::bleed_backgrounds_stale;
    // The data merge hooks, likewise, belong to the family added at step 52.
    hooks.sync_placeholders = cmd::datamerge::sync_placeholders;
    hooks.refresh_relative_paths = cmd::datamerge::refresh_relative_paths;
    hooks.resolve_sources_on_open = cmd::datamerge::resolve_sources_on_open;
    return hooks;
}

}  // namespace brivane::engine
