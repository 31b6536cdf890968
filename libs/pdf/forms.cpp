/*
 * Walks the laid-out sheets for form fields and for frames with sound or video, then writes them
 * into an already finished PDF as one appended update. `visit_items` supplies both collectors with
 * rectangles already turned into page coordinates, and `add_fields` consumes their lists,
 * optionally with the font that `field_font` has cut from a face. Within `add_fields`, media,
 * fonts and fields are appended first while page annotations and field numbers pile up in `annots`
 * and `field_nums`. The pages and the catalog are rewritten last from those two lists. Nothing
 * reaches the caller before the closing `finish`, so a failure on the way yields no bytes.
 */
#include "pdf/forms.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "fonts/fontdb.h"
#include "json/utf8.h"
#include "pdf/writer/document.h"
#include "pdf/writer/subset_core.h"

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/resources.h"
#include "pdf/export.h"
#include "pdf/transitions.h"
#include "pdf/writer/syntax.h"

namespace brivane::pdf::forms {

namespace t = transitions;

namespace {

// The form resources' name of the field font.
constexpr const char* FIELD_FONT = "QFld";

// Calls `visit(sheet index, rectangle in PDF page coordinates, item)` for every shown item
// that keeps some area inside its sheet's bleed box.
template <class Visit>
void visit_items(const doc::Document& document, std::span<const Sheet> sheets, Visit visit) {
    // The stack lives outside the sheet loop only to reuse its storage; the inner loop runs until
    // it is empty, so no item carries over to the next sheet.
    std::vector<ShownChild> stack;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const Sheet& sheet = sheets[s];
        if (sheet.spread >= document.spreads.size()) continue;
        for (const auto& item : document.spreads[sheet.spread]->items) stack.push_back({item.get(), {}});
        while (!stack.empty()) {
            // Copied, not referenced: the pop destroys the top entry and the pushes below may move
            // the storage, while `e.transform` is still needed afterwards.
            const ShownChild e = stack.back();
            stack.pop_back();
            const doc::Item& item = *e.item;
            for (const auto& child : shown_children(item, e.transform)) stack.push_back(child);
            if (item.hidden) continue;
            const geom::Rect box = e.transform.transform_rect_bbox(item.bounds()).intersect(sheet.bleed_box);
            // Written as a negated test so that a NaN size is rejected too, along with empty or
            // inverted intersections.
            if (!(box.width() > 0 && box.height() > 0)) continue;
            const geom::Rect& m = sheet.media_box;
            // Shifts to the media box's corner and flips the y axis, which is why y0 and y1 trade
            // places. With a media box from y 0 to 800, an item spanning 100 to 150 from the top
            // comes out as 650 to 700 from the bottom.
            visit(s, geom::Rect{box.x0 - m.x0, m.y1 - box.y1, box.x1 - m.x0, m.y1 - box.y0}, item);
        }
    }
}

std::string num(double v) { return fmt::format("{:.2f}", v); }

std::string rect_text(const geom::Rect& r) {
    return fmt::format("[{:.2f} {:.2f} {:.2f} {:.2f}]", r.x0, r.y0, r.x1, r.y1);
}

// Where the array that opens at `open` (its "[") closes: brackets counted, strings skipped.
std::optional<std::size_t> array_end(std::string_view s, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (--depth == 0) return i;
        } else if (c == '(') {
            // The scan starts on the "(" again, so the count begins at 1 there and balanced
            // parentheses inside the string are passed over. It stops on the closing ")", and the
            // outer loop's step then moves past it.
            int parens = 0;
            for (; i < s.size(); ++i) {
                // A backslash takes the next character with it, so an escaped parenthesis does not
                // count.
                if (s[i] == '\\') ++i;
                else if (s[i] == '(') ++parens;
                else if (s[i] == ')' && --parens == 0) break;
            }
        } else if (c == '<' && i + 1 < s.size() && s[i + 1] != '<') {
            i = s.find('>', i);
            if (i == std::string_view::npos) return std::nullopt;
        } else if (c == '<') {
            // Without this step the second "<" would look like the start of a hexadecimal string,
            // and everything up to the next ">" would be skipped, brackets included.
            ++i;  // a dictionary opens: both brackets at once
        }
    }
    return std::nullopt;
}

// Draws one state of a check box as a form XObject of `w` by `h`: a frame, and for `on` a tick of
// two strokes over it. The frame is inset by 0.5, half its line width, so that the stroke stays
// inside the BBox; `max` keeps tiny boxes from getting negative sizes.
std::string check_box_appearance(double w, double h, bool on) {
    std::string content =
        fmt::format("0.45 G 1 w 0.5 0.5 {} {} re S", num(std::max(w - 1, 0.0)), num(std::max(h - 1, 0.0)));
    if (on) {
        // The tick scales with the box but never gets thinner than 0.8. A 12 by 12 box gives a
        // width of 1.44 and a path from (2.64, 6.24) through (5.04, 3.36) to (9.36, 9.12).
        const double width = std::max(0.12 * std::min(w, h), 0.8);
        content = fmt::format("{} 0 g {} w 1 J 1 j {} {} m {} {} l {} {} l S", content, num(width), num(0.22 * w),
                              num(0.52 * h), num(0.42 * w), num(0.28 * h), num(0.78 * w), num(0.76 * h));
    }
    // `Length` counts the content alone; the line break before "endstream" is not part of it.
    return fmt::format("<</Type/XObject/Subtype/Form/BBox[0 0 {} {}]/Length {}>>\nstream\n{}\nendstream", num(w),
                       num(h), content.size(), content);
}

// The objects of the field font from `first` on: the composite font (`first`), its descendant,
// descriptor, program and character map.
void append_font(t::Update& update, std::uint64_t first, const FieldFont& font) {
    std::string widths;
    for (const FieldFont::Glyph& g : font.glyphs) widths += fmt::format("{} [{}]", g.glyph, g.width);
    std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    // A CMap allows at most 100 entries in one bfchar block, so the glyphs are split: 250 of them
    // give blocks of 100, 100 and 50.
    for (std::size_t at = 0; at < font.glyphs.size(); at += 100) {
        const std::size_t n = std::min<std::size_t>(100, font.glyphs.size() - at);
        cmap += fmt::format("{} beginbfchar\n", n);
        for (std::size_t k = at; k < at + n; ++k) {
            std::string utf8;
            json::utf8::append(utf8, font.glyphs[k].ch);
            // The map's targets are UTF-16, so a character beyond the basic plane takes two units:
            // U+1F600 is written as <D83DDE00>.
            const std::u16string units = json::utf8::to_utf16(utf8);
            std::string hex;
            for (const char16_t u : units) hex += fmt::format("{:04X}", static_cast<unsigned>(u));
            cmap += fmt::format("<{:04X}> <{}>\n", font.glyphs[k].glyph, hex);
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap CMapName currentdict /CMap defineresource pop end end";
    const auto stream = [](std::string_view entries, std::string_view data) {
        // When packing gives nothing, the data goes in as it is and without the Filter entry, so
        // the stream stays readable either way.
        if (auto packed = writer::Document::pack(data, 6))
            return fmt::format("<<{}/Filter/FlateDecode/Length {}>>\nstream\n{}\nendstream", entries, packed->size(),
                               *packed);
        return fmt::format("<<{}/Length {}>>\nstream\n{}\nendstream", entries, data.size(), data);
    };
    std::string name;
    if (!writer::append_name(name, font.name)) name = "/Font";
    update.append(first, fmt::format("<</Type/Font/Subtype/Type0/BaseFont{}/Encoding/Identity-H/DescendantFonts[{} 0 "
                                     "R]/ToUnicode {} 0 R>>",
                                     name, first + 1, first + 4));
    update.append(first + 1,
                  fmt::format("<</Type/Font/Subtype/CIDFontType2/BaseFont{}/CIDSystemInfo<</Registry(Adobe)/Ordering("
                              "Identity)/Supplement 0>>/FontDescriptor {} 0 R/DW 500/W[{}]/CIDToGIDMap/Identity>>",
                              name, first + 2, widths));
    update.append(first + 2, fmt::format("<</Type/FontDescriptor/FontName{}/Flags 32/FontBBox[-500 {} 1500 {}]"
                                         "/ItalicAngle 0/Ascent {}/Descent {}/CapHeight {}/StemV 80/FontFile2 {} 0 R>>",
                                         name, font.descent, font.ascent, font.ascent, font.descent, font.cap_height,
                                         first + 3));
    // `Length1` is the size of the program before compression, whereas the `Length` that `stream`
    // writes is the size as stored.
    update.append(first + 3, stream(fmt::format("/Length1 {}", font.program.size()), font.program));
    update.append(first + 4, stream("", cmap));
}

}  // namespace

std::optional<FieldFont> field_font(const fonts::FontFace& face, std::string_view language, std::string_view text) {
    // The scripts the language is written in; Latin when ICU does not know it.
    UScriptCode scripts[8];
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag(language);
    int count = uscript_getCode(tag.c_str(), scripts, 8, &status);
    // A language with more than eight scripts also lands here, because ICU reports the full buffer
    // as a failure.
    if (U_FAILURE(status) || count <= 0) {
        scripts[0] = USCRIPT_LATIN;
        count = 1;
    }
    const auto in_language = [&](char32_t ch) {
        // ICU calls return at once when handed a failed status, so it has to be cleared before
        // each lookup; otherwise one failure would turn down every later character.
        status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(ch), &status);
        if (U_FAILURE(status)) return false;
        return std::find(scripts, scripts + count, script) != scripts + count;
    };
    std::vector<char32_t> wanted;
    // 0x7F to 0x9F are control characters and are left out.
    for (char32_t ch = 0x20; ch <= 0xFF; ++ch)
        if (ch < 0x7F || ch >= 0xA0) wanted.push_back(ch);
    for (const auto& [ch, glyph] : face.chars())
        if (glyph != 0 && u_isgraph(static_cast<UChar32>(ch)) && in_language(ch)) wanted.push_back(ch);
    // The fields' own values are added whatever their script. The euro sign, for example, belongs
    // to the Common script, so for a Latin language it comes in only this way.
    for (const char32_t ch : json::utf8::decode(text)) wanted.push_back(ch);
    // `emplace` keeps the entry already there, so the order of `wanted` decides what a shared
    // glyph stands for: where space and no-break space use one glyph, it maps back to the plain
    // space. Repeated characters do no harm, and characters the face lacks (glyph 0) are dropped.
    // The map's order also makes `glyphs` ascending.
    std::map<std::uint32_t, char32_t> by_glyph;  // the first character of each glyph
    for (const char32_t ch : wanted)
        if (const auto glyph = face.glyph_for(ch); glyph != 0) by_glyph.emplace(glyph, ch);
    if (by_glyph.empty()) return std::nullopt;
    std::vector<std::uint32_t> glyphs;
    for (const auto& [glyph, ch] : by_glyph) glyphs.push_back(glyph);
    auto program = writer::subset_font(face.data.bytes(), face.index, {}, glyphs);
    if (!program) return std::nullopt;
    FieldFont out;
    out.program = std::move(*program);
    // Built from family and style with the spaces removed: "My Sans" and "Bold Italic" become
    // "MySans-BoldItalic".
    std::string name = face.family + "-" + face.style;
    std::erase(name, ' ');
    out.name = name;
    // Metrics are scaled from font units to thousandths of an em, and 1000 stands in when the face
    // gives no usable size, which avoids dividing by zero. At 2048 units per em, an advance of
    // 1229 becomes 600.
    const double em = face.units_per_em > 0 ? face.units_per_em : 1000;
    for (const auto& [glyph, ch] : by_glyph)
        out.glyphs.push_back({ch, glyph, static_cast<int>(std::lround(face.advance(glyph) * 1000 / em))});
    out.ascent = static_cast<int>(std::lround(face.ascent * 1000 / em));
    // The sign is turned, as the descriptor wants depths below the baseline negative: 400 units of
    // 2048 become -195.
    out.descent = -static_cast<int>(std::lround(face.descent * 1000 / em));
    out.cap_height = static_cast<int>(std::lround(face.cap_height * 1000 / em));
    return out;
}

std::string pdf_string(std::string_view utf8) {
    std::string out;
    writer::append_text_string(out, utf8);
    return out;
}

std::vector<Field> collect(const doc::Document& document, std::span<const Sheet> sheets) {
    std::vector<Field> out;
    visit_items(document, sheets, [&](std::size_t sheet, const geom::Rect& rect, const doc::Item& item) {
        if (item.formField) out.push_back({sheet, rect, *item.formField});
    });
    return out;
}

std::vector<Media> collect_media(const doc::Document& document, std::span<const Sheet> sheets) {
    std::vector<Media> out;
    visit_items(document, sheets, [&](std::size_t sheet, const geom::Rect& rect, const doc::Item& item) {
        const doc::Graphic* graphic = item.content.graphic();
        if (!item.media || !graphic) return;
        const auto asset = document.assets.find(graphic->asset);
        // The null test has to come before `data()`. Skipping empty assets here is what keeps the
        // promise that `Media::bytes` is never empty.
        if (asset == document.assets.end() || !asset->second || asset->second->data().empty()) return;
        out.push_back({sheet, rect, asset->second->name, asset->second->mime, asset->second->bytes, *item.media});
    });
    return out;
}

// Sheet indexes serve directly as page indexes of `bytes`, so sheet 0 must be its first page. The
// returns without a result may come after objects were appended, but those live only in the local
// `update`.
std::optional<Bytes> add_fields(ByteView bytes, std::span<const Field> fields, std::span<const Media> media,
                                const FieldFont* field_font) {
    if (fields.empty() && media.empty()) return Bytes(bytes.begin(), bytes.end());
    auto update = t::Update::begin(bytes);
    if (!update) return std::nullopt;
    const std::uint64_t root = update->trailer().root;
    const auto catalog = update->body(root);
    const auto pages = t::page_objects(update->index(), root);
    if (!catalog || !pages) return std::nullopt;

    std::map<std::size_t, std::vector<std::uint64_t>> annots;  // by page index
    std::vector<std::uint64_t> field_nums;

    for (const Media& m : media) {
        if (m.sheet >= pages->size() || !m.bytes || m.bytes->empty()) continue;
        const std::uint64_t page = (*pages)[m.sheet];
        const std::uint64_t n = update->new_object();
        // Four consecutive numbers are taken per medium before anything is written: `n` the
        // embedded file, `n + 1` its file specification, `n + 2` the rendition and `n + 3` the
        // Screen annotation. The action below names the last two, and the annotation in turn holds
        // that action.
        for (int i = 0; i < 3; ++i) update->new_object();
        // The type as a name, every byte outside the plain ones escaped, so that no MIME text
        // can end the name early and add entries of its own.
        std::string subtype;
        if (!writer::append_name(subtype, m.mime)) return std::nullopt;
        std::string file =
            fmt::format("<</Type/EmbeddedFile/Subtype{}/Length {}>>\nstream\n", subtype, m.bytes->size());
        file.append(reinterpret_cast<const char*>(m.bytes->data()), m.bytes->size()).append("\nendstream");
        update->append(n, file);
        const std::string name = pdf_string(m.name);
        update->append(n + 1, fmt::format("<</Type/Filespec/F{}/UF{}/EF<</F {} 0 R>>>>", name, name, n));
        // `RC` is the repeat count, where 0 means without end; a medium that does not loop plays
        // once.
        update->append(n + 2,
                       fmt::format("<</Type/Rendition/S/MR/N{}/C<</Type/MediaClip/S/MCD/N{}/CT{}/D {} 0 R"
                                   "/P<</TF(TEMPACCESS)>>>>/P<</BE<</C {}/RC {}>>>>>>",
                                   name, name, pdf_string(m.mime), n + 1, m.options.controls, m.options.loop ? 0 : 1));
        // One action serves twice: as the annotation's `/A` it runs on a click, and with
        // `playOnPageLoad` it also runs when the page opens, through `/AA`.
        const std::string action = fmt::format("<</S/Rendition/OP 0/AN {} 0 R/R {} 0 R>>", n + 3, n + 2);
        update->append(
            n + 3, fmt::format("<</Type/Annot/Subtype/Screen/Rect{}/P {} 0 R/F 4/T{}/A{}{}>>", rect_text(m.rect), page,
                               name, action, m.options.playOnPageLoad ? fmt::format("/AA<</PO{}>>", action) : ""));
        annots[m.sheet].push_back(n + 3);
    }

    // Helvetica is written for any fields, even when an own font is given, because the check
    // boxes' `/DA` and the form's resources still name it "Helv".
    std::uint64_t font = 0;
    if (!fields.empty()) {
        font = update->new_object();
        update->append(font, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    }
    // 0 means no own font; object number 0 is never an ordinary object in a PDF, so it cannot be
    // mistaken for one.
    std::uint64_t own_font = 0;
    if (!fields.empty() && field_font) {
        own_font = update->new_object();
        // Reserves the other four numbers that `append_font` fills by offset from `own_font`.
        for (int i = 0; i < 4; ++i) update->new_object();
        append_font(*update, own_font, *field_font);
    }
    // The font a field's text is drawn in: its own when there is one. Check boxes draw their own
    // appearances (and a reader ticks them in ZapfDingbats, which the resources name).
    const auto font_key = [&](doc::FieldKind kind) {
        if (kind == doc::FieldKind::CheckBox) return std::string_view("Helv");
        return own_font ? std::string_view(FIELD_FONT) : std::string_view("Helv");
    };
    // Frames whose fields bear one name are one field of the PDF, each frame a widget of it, so
    // that a reader never holds two fields of one name (which it would fill with one value
    // anyway). A frame of another kind than the first of its name cannot share that field: it
    // is a field of its own under the first free name "{name} 2", "{name} 3", ….
    struct Named {
        std::string name;
        const Field* first = nullptr;
        std::vector<const Field*> widgets;
    };
    // `named` keeps the order in which names first appear, and `by_name` gives the index into it.
    // The pointers in `Named` point into `fields`, which outlives both.
    std::vector<Named> named;
    std::map<std::string, std::size_t, std::less<>> by_name;
    for (const Field& f : fields) {
        if (f.sheet >= pages->size()) continue;
        std::string name = f.field.name;
        // Each round either settles the field or moves on to the next numbered name. Take a text
        // field "a" followed by two check boxes "a": the first check box finds a text field there
        // and becomes "a 2"; the second fails on "a" as well, then finds "a 2" of its own kind and
        // joins it as another widget.
        for (std::uint64_t n = 2;; ++n) {
            const auto same = by_name.find(name);
            if (same == by_name.end()) {
                // Must come before the `push_back`, as the current size is the index the new entry
                // is about to get.
                by_name.emplace(name, named.size());
                named.push_back({name, &f, {&f}});
                break;
            }
            if (named[same->second].first->field.kind == f.field.kind) {
                named[same->second].widgets.push_back(&f);
                break;
            }
            name = fmt::format("{} {}", f.field.name, n);
        }
    }

    // What the field holds (its type, flags and value), and what each of its widgets draws.
    const auto field_entries = [&](const doc::FormField& field) {
        // The flags add up: a required multiline text field gets 2 + 4096 = 4098. A list box
        // shares the choice branch below and differs from a combo box only by lacking 131072.
        int flags = field.required ? 2 : 0;
        if (field.kind == doc::FieldKind::TextField && field.multiline) flags += 4096;
        if (field.kind == doc::FieldKind::ComboBox) flags += 131072;
        switch (field.kind) {
            case doc::FieldKind::TextField: {
                const std::string value = pdf_string(field.value);
                // The value is also written as the default, so resetting the form brings it back.
                return fmt::format("/FT/Tx/Ff {}/V{}/DV{}", flags, value, value);
            }
            case doc::FieldKind::ComboBox:
            case doc::FieldKind::ListBox: {
                std::string options;
                for (const auto& o : field.options) {
                    if (!options.empty()) options += ' ';
                    options += pdf_string(o);
                }
                return fmt::format("/FT/Ch/Ff {}/Opt[{}]/V{}", flags, options, pdf_string(field.value));
            }
            case doc::FieldKind::Signature: return std::string("/FT/Sig");
            // The names On and Off must match the keys of the appearance dictionary written by
            // `widget_tail`, or the reader finds no appearance for the state.
            case doc::FieldKind::CheckBox: return fmt::format("/FT/Btn/Ff {}/V/{}", flags, field.starts_ticked() ? "On" : "Off");
        }
        return std::string();
    };
    // The widget's own entries, before the field's (`owner`: "/T(name)" for a field of one
    // widget, "/Parent n 0 R" for a widget of a shared field) and after them.
    const auto widget_head = [&](const Field& f, const std::string& owner) {
        // A font size of zero or less is written as 0.0, which asks the reader to fit the size
        // itself. The page lookup stays in range because fields beyond the last page never got
        // into `named`.
        return fmt::format(
            "/Type/Annot/Subtype/Widget{}/Rect{}/F 4/P {} 0 R/MK<</BC[0.45 0.45 0.45]/BG[1 1 1]>>/DA(/{} {:.1f} Tf "
            "0 g)",
            owner, rect_text(f.rect), (*pages)[f.sheet], font_key(f.field.kind),
            f.field.fontSize > 0 ? f.field.fontSize : 0.0);
    };
    const auto widget_tail = [&](const Field& f, const doc::FormField& field) -> std::string {
        if (field.kind != doc::FieldKind::CheckBox) return {};
        const std::string_view state = field.starts_ticked() ? "On" : "Off";
        const std::uint64_t on = update->new_object();
        const std::uint64_t off = update->new_object();
        update->append(on, check_box_appearance(f.rect.width(), f.rect.height(), true));
        update->append(off, check_box_appearance(f.rect.width(), f.rect.height(), false));
        return fmt::format("/AS/{}/AP<</N<</On {} 0 R/Off {} 0 R>>>>", state, on, off);
    };

    for (const Named& n : named) {
        // The first field of the name speaks for all: values, options and flags of later frames
        // with that name are not written, only their rectangles and font sizes.
        const doc::FormField& field = n.first->field;
        if (n.widgets.size() == 1) {
            // A lone widget and its field are merged into one dictionary, whose object is listed
            // both among the page's annotations and among the form's fields.
            const Field& f = *n.first;
            const std::string tail = widget_tail(f, field);
            const std::uint64_t object = update->new_object();
            update->append(object, fmt::format("<<{}{}{}>>", widget_head(f, "/T" + pdf_string(n.name)),
                                               field_entries(field), tail));
            annots[f.sheet].push_back(object);
            field_nums.push_back(object);
            continue;
        }
        // The number is needed at once for the widgets' `/Parent`, but the body can be written
        // only after the loop, when `kids` is complete. Only the parent goes into `field_nums`;
        // the widgets are reached through its `/Kids`.
        const std::uint64_t parent = update->new_object();
        std::string kids;
        for (const Field* f : n.widgets) {
            // Each widget shows the one value: a check box its field's state.
            const std::string tail = widget_tail(*f, field);
            const std::uint64_t object = update->new_object();
            update->append(object, fmt::format("<<{}{}>>", widget_head(*f, fmt::format("/Parent {} 0 R", parent)), tail));
            annots[f->sheet].push_back(object);
            kids += fmt::format("{}{} 0 R", kids.empty() ? "" : " ", object);
        }
        update->append(parent, fmt::format("<</T{}{}/Kids[{}]>>", pdf_string(n.name), field_entries(field), kids));
        field_nums.push_back(parent);
    }

    for (const auto& [index, nums] : annots) {
        std::string refs;
        for (const std::uint64_t n : nums) refs += fmt::format(" {} 0 R", n);
        const std::uint64_t page = (*pages)[index];
        const auto body = update->body(page);
        if (!body) return std::nullopt;
        std::string changed;
        // "/Annots" is seven characters long, so `at + 7` is the opening bracket. Each entry of
        // `refs` starts with a space, so "/Annots[5 0 R]" grows to "/Annots[5 0 R 12 0 R]" without
        // the numbers running together.
        if (const std::size_t at = body->find("/Annots["); at != std::string_view::npos) {
            // Before the bracket that closes the array: annotations written inline hold arrays
            // of their own (/Rect[...]).
            const auto close = array_end(*body, at + 7);
            if (!close) return std::nullopt;
            changed = std::string(body->substr(0, *close)) + refs + std::string(body->substr(*close));
        } else if (const auto array = t::int_after(*body, "/Annots")) {
            const auto list = update->body(*array);
            if (!list) return std::nullopt;
            // The object is nothing but the array, so its last bracket is the closing one and no
            // counting is needed.
            const std::size_t close = list->rfind(']');
            if (close == std::string_view::npos) return std::nullopt;
            const std::string grown = std::string(list->substr(0, close)) + refs + std::string(list->substr(close));
            update->append(*array, t::trim_space(grown));
            continue;
        } else {
            const auto spliced = t::splice_verbatim(*body, fmt::format("/Annots[{}]", t::trim_space(refs)));
            if (!spliced) return std::nullopt;
            changed = *spliced;
        }
        update->append(page, t::trim_space(changed));
    }

    // Without any field on an existing page, as when only media were added, the catalog stays
    // untouched.
    if (!field_nums.empty()) {
        std::string list;
        for (const std::uint64_t n : field_nums) list += fmt::format("{}{} 0 R", list.empty() ? "" : " ", n);
        const std::string own = own_font ? fmt::format("/{} {} 0 R", FIELD_FONT, own_font) : std::string();
        // `NeedAppearances` makes the reader draw the text and choice fields, whose widgets carry
        // no appearance of their own. The font names in `/DR` must be those that `font_key` puts
        // into each widget's `/DA`, as the reader looks them up there.
        const auto spliced = t::splice_trimmed(
            *catalog, fmt::format("/AcroForm<</Fields[{}]/NeedAppearances true/DA(/{} 0 Tf 0 g)/DR<</Font<</Helv {} 0 "
                                  "R/ZaDb<</Type/Font/Subtype/Type1/BaseFont/ZapfDingbats>>{}>>>>>>",
                                  list, own_font ? FIELD_FONT : "Helv", font, own));
        if (!spliced) return std::nullopt;
        update->append(root, *spliced);
    }
    // `finish` is called on an rvalue, so `update` is spent here and must not be used after it.
    return std::move(*update).finish(t::XrefOrder::Sorted);
}

}  // namespace brivane::pdf::forms
