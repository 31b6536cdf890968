// The rows the table builder writes itself: every one that is in the table reads exactly as
// listed here, and they keep their order.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "engine/cmd/spec.h"
#include "engine/session.h"

namespace inline_rows_test {

using namespace brivane::engine;

// The expected content of one command row, compared field by field with the CommandSpec found
// under the same id. The text members are views that own nothing; they refer to string literals,
// which live as long as the program.
struct Row {
    std::string_view id, label;
    // The menu path from the outermost menu inwards, such as Window, Utilities, Tags. Empty means
    // the command is expected to have no menu path, though it still has a label.
    std::vector<std::string_view> menu;
    // No value means the command must have no shortcut, which is not the same as an empty text.
    std::optional<std::string_view> shortcut;
    // The value is matched as plain text in the test below. A name that no branch knows ends up in
    // the last branch, where the row is merely expected to have some check, so a misspelling here
    // weakens the test without failing it.
    std::string_view check;  // a shared check's name, or the family's own
    // Two separate expectations. Queries such as `xml.tags` have neither, and commands such as
    // `file.print` or `select.container` are logged without being edits. No row here is an edit
    // without being logged, so a new row with `false, true` would be the first of its kind.
    bool logged, edits;
    // The parameter description, compared character by character. Dashes, arrows, ellipses and
    // spacing all count, so rewording it in the command table means changing it here as well.
    std::string_view params;
};

// Builds the list on the first call and hands out the same one afterwards. The returned reference
// stays valid for the rest of the program, so the test can call this repeatedly without copying
// the rows.
const std::vector<Row>& rows() {
    // The order is part of what is tested: the test walks the list from top to bottom and expects
    // each row it finds to lie further on in the command table than the one before. A new row
    // therefore goes where its command stands in the table, not simply at the end. The texts are
    // raw strings closed by `)~"`, so the quotes, parentheses and braces in the parameter
    // descriptions need no escapes.
    static const std::vector<Row> ROWS{
        {R"~(file.exportIdml)~", R"~(Export IDML…)~", {}, std::nullopt, "has_doc", false, false,
         R"~({path?: text, embedImages?: true} — writes an IDML package to `path`, or returns {base64} without a path)~"},
        {R"~(file.openIdml)~", R"~(Open IDML)~", {}, std::nullopt, "always", true, false,
         R"~({path: text | base64: text, name?: text} — opens an IDML package as a new document (linked images are read next to the file or from its Links/ folder; the fonts in a `Document Fonts` folder beside it load first) → {index, documentFonts, warnings})~"},
        {R"~(object.caption)~", R"~(Generate Static Caption)~", {R"~(Object)~", R"~(Captions)~"}, std::nullopt, "has_selection", true, true,
         R"~({text?: text (default "{name}"; variables {name} {path} {altText} {label} {ppi} {dimensions} {format}), position?: below|above|left|right, offset? (pt, 0), height? (pt, 24), style?: name (paragraph style), live?: bool (kept current as the source changes), ids?} → {ids})~"},
        {R"~(color.settings)~", R"~(Color Settings)~", {}, std::nullopt, "always", true, false,
         R"~({rgb?: name (working RGB profile), cmyk?: name (working CMYK profile), intent?: perceptual|relative|saturation|absolute, bpc?: bool} → {rgb, cmyk, intent, bpc, profiles})~"},
        {R"~(color.loadProfile)~", R"~(Load Profile…)~", {}, std::nullopt, "always", true, false,
         R"~({path: text} — an ICC profile (.icc/.icm) to use as a working space or proof target)~"},
        {R"~(color.convert)~", R"~(Convert Color)~", {}, std::nullopt, "always", false, false,
         R"~({color: {model: rgb, r, g, b}|{model: cmyk, c, m, y, k}|{model: gray, k}, to: rgb|cmyk|gray|lab} — through the working spaces)~"},
        {R"~(list.define)~", R"~(Define Lists…)~", {R"~(Type)~", R"~(Bulleted and Numbered Lists)~"}, std::nullopt, "has_doc", true, true,
         R"~({name: text, continueAcrossStories?: true, rename?: text} — paragraphs join it with type.para {listType: numbers, listName})~"},
        {R"~(list.delete)~", R"~(Delete List)~", {}, std::nullopt, "has_doc", true, true,
         R"~({name: text})~"},
        {R"~(math.insert)~", R"~(Insert Math Expression…)~", {R"~(Type)~"}, std::nullopt, "has_doc", true, true,
         R"~({latex: text, size?: points (12), x?: number, y?: number, spread?: n|{kind,index}} — at the text insertion point (inline), else as a frame; or {id, latex} to edit one)~"},
        {R"~(math.svg)~", R"~(Math Expression SVG)~", {}, std::nullopt, "has_doc", false, false,
         R"~({latex: text, size?: number} → {svg, width, height} — typeset without placing)~"},
        {R"~(media.options)~", R"~(Media Options)~", {}, std::nullopt, "has_selection", true, true,
         R"~({ids?, playOnPageLoad?: bool, loop?: bool, controls?: bool, poster?: {path | base64+name} | null (placeholder)} — for placed video and sound)~"},
        {R"~(media.get)~", R"~(Media)~", {}, std::nullopt, "has_selection", false, false,
         R"~({id?: id} → {kind, name, playOnPageLoad, loop, controls, poster})~"},
        {R"~(object.pdfLayers)~", R"~(Object Layers)~", {}, std::nullopt, "has_selection_or_caret", false, false,
         R"~({id?: id} → [{name, visible, default}] — the layers of the selected placed PDF)~"},
        {R"~(object.layerOptions)~", R"~(Object Layer Options…)~", {R"~(Object)~"}, std::nullopt, "has_selection_or_caret", true, true,
         R"~({ids?, hidden: [layer name]} — layers of placed PDFs to hide ([] = the file's own settings))~"},
        {R"~(xml.tags)~", R"~(Tags)~", {}, std::nullopt, "has_doc", false, false,
         R"~({} → {root, tags: [{name, color}], styleMap: [[style, tag]], dtd: bool})~"},
        {R"~(xml.newTag)~", R"~(New Tag)~", {R"~(Window)~", R"~(Utilities)~", R"~(Tags)~"}, std::nullopt, "has_doc", true, true,
         R"~({name: text, color?: [r, g, b]})~"},
        {R"~(xml.deleteTag)~", R"~(Delete Tag)~", {}, std::nullopt, "has_doc", true, true,
         R"~({name: text} — tagged objects are untagged)~"},
        {R"~(xml.tagText)~", R"~(Tag Text)~", {}, std::nullopt, "has_doc", true, true,
         R"~({tag: text | null (untag)} — the selected text becomes an inline element)~"},
        {R"~(xml.tag)~", R"~(Tag Frame)~", {}, std::nullopt, "has_doc", true, true,
         R"~({tag: text (made if new), ids? (default: the selection)} — `tag: null` untags)~"},
        {R"~(xml.mapStyle)~", R"~(Map Styles to Tags)~", {}, std::nullopt, "has_doc", true, true,
         R"~({style: name (paragraph style), tag: text | null} — that style's paragraphs export as `<tag>` elements and import back with it)~"},
        {R"~(xml.structure)~", R"~(Structure)~", {}, std::nullopt, "has_doc", false, false,
         R"~({} → {root, elements: [{tag, id, kind, text?}]} in reading order)~"},
        {R"~(file.exportXml)~", R"~(Export XML…)~", {R"~(File)~"}, std::nullopt, "has_doc", true, false,
         R"~({path?: text} — the tagged content in reading order → {path, bytes} (no path: {text}))~"},
        {R"~(xml.loadDtd)~", R"~(Load DTD…)~", {R"~(Window)~", R"~(Utilities)~", R"~(Tags)~"}, std::nullopt, "has_doc", true, true,
         R"~({path: text | text: text} — keep the DTD for validation and add a tag for each declared element; the root takes the first element's name unless already named → {elements})~"},
        {R"~(xml.deleteDtd)~", R"~(Delete DTD)~", {}, std::nullopt, "own", true, true,
         R"~({})~"},
        {R"~(xml.validate)~", R"~(Validate from Root Element)~", {}, std::nullopt, "own", false, false,
         R"~({} — check the structure (as exported) against the loaded DTD → {valid, problems: [{path, message}]})~"},
        {R"~(file.importXml)~", R"~(Import XML…)~", {R"~(File)~"}, std::nullopt, "has_doc", true, true,
         R"~({path: text | text: text} — each element's content goes into the next text frame with that tag (child elements of mapped tags become paragraphs in their style) → {placed, unmatched})~"},
        {R"~(strokeStyle.list)~", R"~(Stroke Styles)~", {}, std::nullopt, "has_doc", false, false,
         R"~({} → [{name, kind}])~"},
        {R"~(strokeStyle.new)~", R"~(New Stroke Style…)~", {R"~(Object)~", R"~(Stroke Styles)~"}, std::nullopt, "has_doc", true, true,
         R"~({name: text, type: stripes|dash|dot, bands?: [[start, width] (fractions of the weight)], pattern?: [dash, gap, …] (pt)} — apply with object.stroke {type: {kind: "style", name}})~"},
        {R"~(strokeStyle.delete)~", R"~(Delete Stroke Style)~", {}, std::nullopt, "has_doc", true, true,
         R"~({name: text} — strokes using it become solid)~"},
        {R"~(script.run)~", R"~(Run Script)~", {}, std::nullopt, "always", true, true,
         R"~({text: text} — command script lines (`command.id {json}`, JSON lines or a JSON array; `$N.path` refers to earlier results) → {results, steps})~"},
        {R"~(page.transition)~", R"~(Page Transition)~", {}, std::nullopt, "has_doc", true, true,
         R"~({pages?: [1-based] | spread?: index | all?: bool, kind: blinds|box|comb|cover|dissolve|fade|push|split|uncover|wipe|zoomIn|zoomOut|none, duration?: seconds (1), horizontal?: bool} — for interactive PDF)~"},
        {R"~(page.transitions)~", R"~(Page Transitions)~", {}, std::nullopt, "has_doc", false, false,
         R"~({} → [{spread, kind, duration, horizontal}])~"},
        {R"~(type.onPath)~", R"~(Type on a Path)~", {}, std::nullopt, "has_doc", true, true,
         R"~({id: id (a path), text?: text, start?: number (distance along the path), flip?: bool, align?: baseline|ascender|descender|center} → {story} — the text cursor goes into it)~"},
        {R"~(type.pathOptions)~", R"~(Type on a Path Options…)~", {R"~(Type)~", R"~(Type on a Path)~"}, std::nullopt, "has_doc", true, true,
         R"~({id?: id, start?: number, flip?: bool, align?: baseline|ascender|descender|center, delete?: true (Delete Type from Path)})~"},
        {R"~(object.qrCode)~", R"~(Generate QR Code…)~", {R"~(Object)~"}, std::nullopt, "has_doc", true, true,
         R"~({type?: url|text|sms|email|vcard (default url), content?: text (url/text), number?: text, message?: text, to?: text, subject?: text, body?: text, name?: text, phone?: text, email?: text, org?: text, url?: text, color?: name (swatch, [Black]), rect?: [x0,y0,x1,y1] (new object; else into the selected frame, or re-encode a selected code), spread?: n|{kind,index}} → {id, content})~"},
        {R"~(select.firstAbove)~", R"~(First Object Above)~", {R"~(Object)~", R"~(Select)~"}, R"~(Cmd+Alt+Shift+])~", "has_doc", true, false,
         R"~({} — the frontmost object on the spread (layers included))~"},
        {R"~(select.nextAbove)~", R"~(Next Object Above)~", {R"~(Object)~", R"~(Select)~"}, R"~(Cmd+Alt+])~", "has_doc", true, false,
         R"~({})~"},
        {R"~(select.nextBelow)~", R"~(Next Object Below)~", {R"~(Object)~", R"~(Select)~"}, R"~(Cmd+Alt+[)~", "has_doc", true, false,
         R"~({})~"},
        {R"~(select.lastBelow)~", R"~(Last Object Below)~", {R"~(Object)~", R"~(Select)~"}, R"~(Cmd+Alt+Shift+[)~", "has_doc", true, false,
         R"~({} — the backmost object on the spread)~"},
        {R"~(select.container)~", R"~(Container)~", {R"~(Object)~", R"~(Select)~"}, std::nullopt, "has_selection", true, false,
         R"~({} — the group or frame holding the selection)~"},
        {R"~(select.content)~", R"~(Content)~", {R"~(Object)~", R"~(Select)~"}, std::nullopt, "has_selection", true, false,
         R"~({} — the graphic in a frame, or the first object in a group)~"},
        {R"~(select.nextInGroup)~", R"~(Next Object in Group)~", {R"~(Object)~", R"~(Select)~"}, std::nullopt, "has_selection", true, false,
         R"~({})~"},
        {R"~(select.previousInGroup)~", R"~(Previous Object in Group)~", {R"~(Object)~", R"~(Select)~"}, std::nullopt, "has_selection", true, false,
         R"~({})~"},
        {R"~(object.convertShape)~", R"~(Convert Shape)~", {R"~(Object)~", R"~(Convert Shape)~"}, std::nullopt, "has_selection", true, true,
         R"~({to: rectangle|roundedRectangle|beveledRectangle|inverseRoundedRectangle|ellipse|triangle|polygon|line|orthogonalLine|openPath|closedPath, ids?})~"},
        {R"~(file.package)~", R"~(Package…)~", {R"~(File)~"}, std::nullopt, "has_doc", true, false,
         R"~({dir: text (folder to create), idml?: true, pdf?: false, instructions?: text} — the document (its placed files relinked to Links/), Links/, the font files that draw its text in Document Fonts/ (fallback fonts included; unless their licence restricts it), an IDML copy, an optional PDF and a report → {dir, files, report})~"},
        {R"~(links.copyTo)~", R"~(Copy Link(s) To…)~", {}, std::nullopt, "has_doc", true, true,
         R"~({dir: text, assets?: [asset ids] (default: all)} — write the placed files to `dir` and relink to the copies → {copied})~"},
        {R"~(file.printers)~", R"~(Printers)~", {}, std::nullopt, "always", false, false,
         R"~({} → {printers: [names], default})~"},
        {R"~(file.print)~", R"~(Print…)~", {R"~(File)~"}, R"~(Cmd+P)~", "has_doc", true, false,
         R"~({printer?: text, copies?: 1, pages?: text|n|[…] (1-based positions, "1-3,5" or [1,3]; default all), spreads?: bool, marks?: bool|{crop, bleed, pageInfo, weight, offset}, bleed?: bool, dryRun?: bool (only return the spool command)} → {printer, copies, pages, command})~"},
        {R"~(layout.overrideParentItems)~", R"~(Override All Parent Page Items)~", {R"~(Layout)~", R"~(Pages)~"}, R"~(Cmd+Alt+Shift+L)~", "has_doc", true, true,
         R"~({page (0-based), ids?: parent items (default: all on the page's parent page)} → {ids} the page's editable copies)~"},
        {R"~(layout.removeOverrides)~", R"~(Remove All Local Overrides)~", {R"~(Layout)~", R"~(Pages)~"}, std::nullopt, "has_doc", true, true,
         R"~({page (0-based)} — deletes the page's overridden copies; the parent items show again)~"},
        {R"~(layout.detachAll)~", R"~(Detach All Objects from Parent)~", {R"~(Layout)~", R"~(Pages)~"}, std::nullopt, "has_doc", true, true,
         R"~({page (0-based)} — the page's overridden copies become ordinary items)~"},
        {R"~(edit.transparencyBlendSpace)~", R"~(Transparency Blend Space)~", {R"~(Edit)~", R"~(Transparency Blend Space)~"}, std::nullopt, "has_doc", true, true,
         R"~({space: cmyk|rgb} — the colour space transparency is composited in for output)~"},
        {R"~(prefs.set)~", R"~(Preferences)~", {}, std::nullopt, "always", true, false,
         R"~({showHiddenCharacters?: bool, typographersQuotes?: bool, polygonSides?: count, starInset?: number, scaleStrokes?: bool, dimensionsIncludeStroke?: bool, transformationsAreTotals?: bool, absolutePageNumbers?: bool, highlightHj?: bool, highlightKeeps?: bool, highlightCustomTracking?: bool, highlightSubstitutedFonts?: bool, richBlackOutput?: bool, favoriteFonts?: [family], showFontNamesInEnglish?: bool} → all application preferences)~"},
        {R"~(document.preferences)~", R"~(Document Preferences)~", {}, std::nullopt, "has_doc", true, true,
         R"~({horizontalUnits?: points|picas|inches|inchesDecimal|millimeters|centimeters|ciceros|agates|pixels|q|ha, verticalUnits?: points|picas|inches|inchesDecimal|millimeters|centimeters|ciceros|agates|pixels|q|ha, keyboardIncrement? (pt), baselineGrid?: {start, increment, relativeTo, color, viewThreshold}, grid?: {horizontal, vertical, subdivisions, color, inBack}, pasteboard?: [h, v], marginColor?: [r, g, b], columnColor?: [r, g, b], bleedColor?: [r, g, b], slugColor?: [r, g, b], advancedType?: {superscriptSize, superscriptPosition, subscriptSize, subscriptPosition} (%), overprintBlack?: bool, glyphFallback?: bool (draw characters the font lacks from fallback fonts; off: as the font's missing-glyph box)} → those settings)~"},
        {R"~(variables.list)~", R"~(Text Variables)~", {}, std::nullopt, "has_doc", false, false,
         R"~({} → [{index, name, type, …, value (page 1)}])~"},
        {R"~(variables.define)~", R"~(Define Text Variable…)~", {R"~(Type)~", R"~(Text Variables)~"}, std::nullopt, "has_doc", true, true,
         R"~({name: text, type: custom|lastPageNumber|chapterNumber|fileName|creationDate|modificationDate|outputDate|runningHeader, text?: text, format?: text, style?: text, use?: firstOnPage|lastOnPage, character?: bool, section?: bool, extension?: bool, before?: text, after?: text} — creates or replaces by name)~"},
        {R"~(variables.delete)~", R"~(Delete Text Variable)~", {}, std::nullopt, "has_doc", true, true,
         R"~({name: text} — instances become plain text of their current value)~"},
        {R"~(variables.insert)~", R"~(Insert Variable)~", {R"~(Type)~", R"~(Text Variables)~"}, std::nullopt, "has_text", true, true,
         R"~({name: text} — at the text insertion point)~"},
        {R"~(toc.generate)~", R"~(Table of Contents…)~", {R"~(Layout)~"}, std::nullopt, "has_doc", true, true,
         R"~({entries: [{style, level?: 1}] | styles: [names], title?: "Contents", pageNumbers?: true, page?: 1-based page for a new frame (its margins), rect?: [x0,y0,x1,y1] (spread coords), frame?: id (an empty text frame to hold a new table)} → {story, entries, page? (the page of its first frame)})~"},
        {R"~(toc.update)~", R"~(Update Table of Contents)~", {R"~(Layout)~"}, std::nullopt, "toc::has_toc", true, true,
         R"~({} — regenerate the existing table of contents)~"},
        {R"~(toc.entries)~", R"~(Table of Contents Entries)~", {}, std::nullopt, "has_doc", false, false,
         R"~({entries: [{…}] | styles: [style names]} → [{level, text, page}] without changing the document)~"},
        {R"~(font.list)~", R"~(Fonts in Document)~", {}, std::nullopt, "has_doc", false, false,
         R"~({} → [{family, style, characters, missing, styleMissing, source: bundled|installed|document|added (null when missing)}] (missing first))~"},
        {R"~(font.replace)~", R"~(Find/Replace Font…)~", {R"~(Type)~"}, std::nullopt, "has_doc", true, true,
         R"~({family: text, style?: text, toFamily: text, toStyle?: text, redefineStyles?: true} — replaces the font in text and (by default) in paragraph and character styles)~"},
        {R"~(hyperlink.create)~", R"~(New Hyperlink…)~", {R"~(Type)~", R"~(Hyperlinks & Cross-References)~"}, std::nullopt, "has_doc", true, true,
         R"~({url?: text | email?: text | page? (1-based), name?: text, ids?} — from the selected text, or the selected frames)~"},
        {R"~(hyperlink.delete)~", R"~(Delete Hyperlink)~", {}, std::nullopt, "has_doc", true, true,
         R"~({id: id})~"},
        {R"~(hyperlink.list)~", R"~(Hyperlinks)~", {}, std::nullopt, "has_doc", false, false,
         R"~({})~"},
        {R"~(hyperlink.edit)~", R"~(Hyperlink Options…)~", {}, std::nullopt, "has_doc", true, true,
         R"~({id: id, name?: text, url?: text | email?: text | page? (1-based)})~"},
        {R"~(hyperlink.goToSource)~", R"~(Go To Source)~", {}, std::nullopt, "has_doc", true, false,
         R"~({id: id} — selects the hyperlink's text or frame)~"},
        {R"~(bookmark.rename)~", R"~(Rename Bookmark)~", {}, std::nullopt, "has_doc", true, true,
         R"~({index: index, name: text})~"},
        {R"~(bookmark.add)~", R"~(New Bookmark)~", {}, std::nullopt, "has_doc", true, true,
         R"~({name?: text, page? (1-based; default: current selection's page or 1)})~"},
        {R"~(bookmark.delete)~", R"~(Delete Bookmark)~", {}, std::nullopt, "has_doc", true, true,
         R"~({index: index})~"},
        {R"~(bookmark.list)~", R"~(Bookmarks)~", {}, std::nullopt, "has_doc", false, false,
         R"~({})~"},
        {R"~(preflight.run)~", R"~(Preflight Document)~", {R"~(Window)~", R"~(Output)~", R"~(Preflight)~"}, std::nullopt, "has_doc", false, false,
         R"~({minPpi?: 150} → issues [{severity, kind, message, item?, page?}])~"},
    };
    return ROWS;
}

// Walks the expected rows once, looks each one up by id, compares its fields and checks its place
// relative to the last row found. Rows whose command is not in the table are passed over, so the
// count and the named ids at the end are what keep the test from succeeding with little or nothing
// compared. Commands that are in the table but not in this list are not looked at.
TEST(InlineRows, ThoseInTheTableReadExactlyAndInOrder) {
    // Guards the list itself. A row deleted by accident would otherwise just be one comparison
    // fewer and go unnoticed. The number has to be changed together with the list.
    ASSERT_EQ(rows().size(), 73u);
    // The whole table, needed for its bounds: the last check in the loop asks whether each found
    // row lies within it.
    const auto table = cmd::command_specs();
    // The last row that was found, null until there is one. It is a position in the table and not
    // a copy of the row.
    const cmd::CommandSpec* previous = nullptr;
    // Counts the rows actually compared, for the minimum checked after the loop.
    std::size_t found = 0;
    for (const Row& row : rows()) {
        const cmd::CommandSpec* spec = cmd::find_command(row.id);
        // A missing command is not a failure at this point. It is skipped before it can touch the
        // count or `previous`, so its neighbours are compared with each other: without
        // `list.define`, for instance, `list.delete` is checked against `color.convert`.
        if (!spec) continue;
        ++found;
        // These are EXPECT checks, so one run reports every field that differs in every row, each
        // with the command id, and does not stop at the first.
        EXPECT_EQ(spec->label, row.label) << row.id;
        EXPECT_EQ(spec->menu, row.menu) << row.id;
        // Both sides are optional, so a command that gains a shortcut fails against a row without
        // one, just as a changed key does.
        EXPECT_EQ(spec->shortcut, row.shortcut) << row.id;
        EXPECT_EQ(spec->params, row.params) << row.id;
        EXPECT_EQ(spec->logged, row.logged) << row.id;
        EXPECT_EQ(spec->edits, row.edits) << row.id;
        // The handler cannot be compared with anything listed here, so it is only required to
        // exist.
        EXPECT_NE(spec->run, nullptr) << row.id;
        // Turns the check's name into the function it stands for. The shared checks are compared
        // by identity, so a different function that gives the same answers would still fail. That
        // pins a row to the shared check itself.
        if (row.check == "always") {
            EXPECT_EQ(spec->enabled, cmd::always) << row.id;
        } else if (row.check == "has_doc") {
            EXPECT_EQ(spec->enabled, cmd::has_doc) << row.id;
        } else if (row.check == "has_selection") {
            EXPECT_EQ(spec->enabled, cmd::has_selection) << row.id;
        } else if (row.check == "has_selection_or_caret") {
            EXPECT_EQ(spec->enabled, cmd::has_selection_or_caret) << row.id;
        } else if (row.check == "has_text") {
            EXPECT_EQ(spec->enabled, cmd::has_text) << row.id;
        } else if (row.check == "toc::has_toc") {
            // Has to stop the test when null, because the next line calls through this pointer.
            ASSERT_NE(spec->enabled, nullptr) << row.id;
            // This check is recognised by its answer and not by its address. A session without any
            // document surely has no table of contents, so the check must return this reason, word
            // for word, and must manage without an active document.
            EXPECT_EQ(spec->enabled(Session()), "the document has no table of contents") << row.id;
        } else {
            // Rows marked `own`, here `xml.deleteDtd` and `xml.validate`. Their checks are not
            // named in this test, so all it can ask is that there is one.
            EXPECT_NE(spec->enabled, nullptr) << row.id;
        }
        // The first row found has nothing before it to compare with.
        if (previous) {
            // Compares addresses, which gives the order because the rows lie side by side in one
            // table. Being strictly less, it also fails when the same row turns up twice in
            // succession, as a duplicated id in the list would cause.
            EXPECT_LT(previous, spec) << row.id << " comes before an earlier row";
        }
        // The lookup must return a pointer into the table itself. A pointer to a copy elsewhere
        // would make the order comparison above meaningless. The end is exclusive: one past the
        // last row is already outside.
        EXPECT_TRUE(spec >= table.data() && spec < table.data() + table.size());
        // Moves on only for rows that were found, so `previous` never becomes null again after the
        // first one.
        previous = spec;
    }
    // The rows of this engine's own small families are always there.
    EXPECT_GE(found, 22u);
    // The floor alone does not say which rows were found, since any 22 would meet it. These five
    // ids are therefore looked up by name, and each one that is missing is reported separately.
    for (std::string_view id : {"select.firstAbove", "object.convertShape", "script.run", "prefs.set", "color.convert"})
        EXPECT_TRUE(cmd::find_command(id)) << id;
}

}  // namespace inline_rows_test
