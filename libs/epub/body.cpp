// The reading order, the body markup with its files and contents, one story's markup, and the
// small naming and escaping helpers the stylesheet and the packages share.
//
// Markup is built by concatenation: its templates quote braces of their own.

#include "epub/body.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "color/swatch.h"
#include "compose/xref.h"
#include "doc/anchored.h"
#include "doc/attrs/lang.h"
#include "doc/document.h"
#include "doc/notes.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "doc/item/item.h"
#include "doc/attrs/numbering.h"
#include "doc/lists.h"
#include "doc/page.h"
#include "doc/reading_order.h"
#include "doc/resources.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "epub/detail.h"
#include "images/images.h"
#include "images/png_out.h"
#include "json/utf8.h"
#include "render/pdf_pages.h"

namespace brivane::epub {

namespace body {

// A position in tenths of a point, truncated toward zero and saturated; 0 for NaN.
std::int64_t tenths(double v) {
    const double t = v * 10.0;
    if (std::isnan(t)) return 0;
    if (t >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}

bool is_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (!json::utf8::is_white_space(json::utf8::next_or_replacement(text, i))) return false;
    return true;
}

// A story's text read a chunk at a time (each chunk holds whole characters).
bool is_blank(const doc::StoryText& text) {
    bool blank = true;
    text.for_each_view([&](std::string_view v) { blank = blank && is_blank(v); });
    return blank;
}

struct Key {
    std::uint64_t page = 0;
    std::int64_t top = 0;
    std::int64_t left = 0;
    auto operator<=>(const Key&) const = default;
};

std::vector<Block> article_order(const doc::Document& d) {
    std::vector<Block> out;
    std::set<doc::StoryId> seen;
    for (const doc::Article& article : d.articles) {
        if (!article.export_) continue;
        for (const doc::ItemId id : article.items) {
            const doc::Item* item = d.item(id);
            if (!item) continue;
            item->walk([&](const doc::Item& i) {
                if (i.content.graphic()) out.push_back(Block{i.id});
                else if (const doc::TextFrame* t = i.content.text(); t && seen.insert(t->story).second)
                    out.push_back(Block{t->story});
            });
        }
    }
    return out;
}

std::vector<Block> layout_order(const doc::Document& d) {
    // Every item of the spreads, a group before its members, with its own bounds.
    std::vector<const doc::Item*> listed;
    for (const auto& spread : d.spreads) {
        if (!spread) continue;
        for (const auto& top : spread->items)
            if (top) top->walk([&](const doc::Item& i) { listed.push_back(&i); });
    }
    std::vector<doc::ItemId> ids;
    ids.reserve(listed.size());
    for (const doc::Item* i : listed) ids.push_back(i->id);
    const std::vector<std::uint64_t> pages = doc::item_pages(d.spreads, ids);

    std::vector<std::pair<Key, Block>> keyed;
    std::set<doc::StoryId> seen;
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const doc::Item& item = *listed[k];
        if (item.hidden) continue;
        const geom::Rect b = item.bounds();
        const Key key{pages[k] == doc::NO_PAGE ? 0 : pages[k], tenths(b.y0), tenths(b.x0)};
        if (item.content.graphic()) {
            keyed.emplace_back(key, Block{item.id});
        } else if (const doc::TextFrame* t = item.content.text()) {
            const doc::Story* story = d.story(t->story);
            if (!story || story->frames.empty() || story->frames.front() != item.id) continue;
            if (is_blank(story->text) || !seen.insert(t->story).second) continue;
            keyed.emplace_back(key, Block{t->story});
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Block> out;
    out.reserve(keyed.size());
    for (auto& [key, block] : keyed) out.push_back(block);
    return out;
}

// ---- pictures as readers show them

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The longest side, in pixels, of the picture drawn from a placed PDF page.
constexpr double PDF_PIXELS_PER_POINT = 2.0;
constexpr double PDF_MIN_SIDE = 64.0;
constexpr double PDF_MAX_SIDE = 4000.0;

// The asset as a file every reader shows: GIF, JPEG, PNG and SVG by their content, sound and
// video as they are; any other picture (TIFF, Photoshop, BMP, WebP, a PDF's page) decoded and
// written as PNG; none when it cannot be decoded.
std::optional<PackageFile> shown_file(const doc::Asset& asset) {
    const std::span<const std::uint8_t> data = asset.data();
    if (asset.mime.starts_with("video/") || asset.mime.starts_with("audio/"))
        return PackageFile{asset.mime, asset.bytes};
    const std::string_view sniffed = images::mime(data);
    if (sniffed == "image/png" || sniffed == "image/jpeg" || sniffed == "image/gif" || sniffed == "image/svg+xml")
        return PackageFile{std::string(sniffed), asset.bytes};
    std::optional<std::vector<std::uint8_t>> png;
    if (sniffed == "application/pdf") {
        double side = PDF_MAX_SIDE / 2;
        if (asset.pixels) side = std::max((*asset.pixels)[0], (*asset.pixels)[1]) * PDF_PIXELS_PER_POINT;
        side = std::clamp(side, PDF_MIN_SIDE, PDF_MAX_SIDE);
        png = render::pdf_page_png(data, asset.page, static_cast<std::uint32_t>(side), {});
    } else if (auto rgba = images::decode_rgba(data)) {
        png = images::encode_png(rgba->pixels, rgba->width, rgba->height);
    }
    if (!png || png->empty()) return std::nullopt;
    return PackageFile{"image/png", std::make_shared<const std::vector<std::uint8_t>>(std::move(*png))};
}

// Each asset made into a shown file once per body, however many frames show it.
class Shown {
public:
    explicit Shown(const doc::Document& d) : d_(d) {}

    // The asset's path under `folder` and its file, or none (no such asset, no bytes, not
    // decodable).
    std::optional<std::pair<std::string, PackageFile>> get(doc::AssetId id, std::string_view folder) {
        auto at = made_.find(id);
        if (at == made_.end()) {
            std::optional<PackageFile> file;
            auto asset = d_.assets.find(id);
            if (asset != d_.assets.end() && asset->second && !asset->second->data().empty())
                file = shown_file(*asset->second);
            at = made_.emplace(id, std::move(file)).first;
        }
        if (!at->second) return std::nullopt;
        std::string path(folder);
        path += '/';
        path += std::to_string(id.value);
        path += '.';
        path += ext(at->second->mime);
        return std::pair{std::move(path), *at->second};
    }

private:
    const doc::Document& d_;
    std::map<doc::AssetId, std::optional<PackageFile>> made_;
};

std::string asset_name(const doc::Document& d, doc::AssetId id) {
    auto at = d.assets.find(id);
    return at != d.assets.end() && at->second ? at->second->name : std::string();
}

// ---- runs

bool hidden_by_conditions(const doc::Document& d, const doc::CharAttrs& over) {
    if (!over.conditions || over.conditions->empty() || d.conditions.empty()) return false;
    for (const std::string& name : *over.conditions) {
        auto c = std::ranges::find(d.conditions, name, &doc::Condition::name);
        if (c == d.conditions.end() || c->visible) return false;
    }
    return true;
}

// The run's text with text variables filled in.
std::string with_variables(const doc::Document& d, std::string_view part) {
    // Every variable mark is U+E100 to U+E1FF, UTF-8 "\xEE\x84\x80" to "\xEE\x87\xBF".
    bool any = false;
    for (std::size_t at = part.find('\xEE'); at != std::string_view::npos && !any; at = part.find('\xEE', at + 1)) {
        const auto second = at + 1 < part.size() ? static_cast<unsigned char>(part[at + 1]) : 0;
        any = second >= 0x84 && second <= 0x87;
    }
    if (!any) return std::string(part);
    std::string out;
    for (std::size_t i = 0; i < part.size();) {
        const std::size_t from = i;
        const char32_t c = json::utf8::next_or_replacement(part, i);
        if (c >= 0xE100 && c <= 0xE1FF) {
            if (auto v = d.variable_value(static_cast<std::size_t>(c - 0xE100), std::nullopt)) out += *v;
        } else {
            out.append(part.substr(from, i - from));
        }
    }
    return out;
}

std::string run_style(const doc::Document& d, const doc::CharAttrs& over) {
    std::string style;
    if (over.fontStyle) {
        const std::string lower = json::utf8::ascii_lower(*over.fontStyle);
        if (lower.find("bold") != std::string::npos) style += "font-weight: bold; ";
        if (lower.find("italic") != std::string::npos) style += "font-style: italic; ";
    }
    if (over.fill) {
        if (auto hex = detail::swatch_hex(d, *over.fill, over.fillTint.value_or(1.0f)))
            style += "color: " + *hex + "; ";
    }
    if (over.underline && *over.underline) style += "text-decoration: underline; ";
    if (over.capitalization && *over.capitalization == doc::Capitalization::AllCaps)
        style += "text-transform: uppercase; ";
    while (!style.empty() && style.back() == ' ') style.pop_back();
    return style;
}

// ---- lists

// How a bulleted or numbered paragraph is written: the list element that holds it (with its
// numbering kind), and the marker as text where that element cannot show it (a bullet of its
// own, numbers with leading zeros or symbols).
struct ListItem {
    std::string open;    // "<ul>", "<ol type=\"i\">" ...; without the start, which the first item sets
    std::string close;   // "</ul>\n" or "</ol>\n"
    bool numbered = false;
    std::string marker;  // the marker as text, or empty when the list element shows it
};

std::optional<ListItem> list_item(const doc::ParaProps& para, std::uint32_t number) {
    ListItem item;
    if (para.listType == doc::ListType::Bullets) {
        item.close = "</ul>\n";
        if (para.bulletChar == "\u2022") {
            item.open = "<ul>";
        } else {
            item.open = "<ul style=\"list-style: none\">";
            item.marker = para.bulletChar + para.listSeparator;
        }
        return item;
    }
    if (para.listType != doc::ListType::Numbers) return std::nullopt;
    item.close = "</ol>\n";
    item.numbered = true;
    switch (para.numberStyle) {
        case doc::NumberStyle::Arabic: item.open = "<ol>"; break;
        case doc::NumberStyle::UpperRoman: item.open = "<ol type=\"I\">"; break;
        case doc::NumberStyle::LowerRoman: item.open = "<ol type=\"i\">"; break;
        case doc::NumberStyle::UpperLetters: item.open = "<ol type=\"A\">"; break;
        case doc::NumberStyle::LowerLetters: item.open = "<ol type=\"a\">"; break;
        case doc::NumberStyle::ArabicLeadingZero:
        case doc::NumberStyle::Symbols:
            item.open = "<ol style=\"list-style: none\">";
            item.marker = doc::format(para.numberStyle, number) + "." + para.listSeparator;
            break;
    }
    return item;
}

// ---- links whose targets come later

// A link whose target may be written after it (a cross-reference, a contents line, an index
// entry): "\x01{key}\x02{text}\x03", made an anchor once the whole body is written, or left as
// its text alone when its target never was. Escaped text never holds these control characters.
constexpr char LINK_OPEN = '\x01';
constexpr char LINK_TEXT = '\x02';
constexpr char LINK_CLOSE = '\x03';
// Where the endnotes go: the place of the document's endnote story.
constexpr std::string_view ENDNOTES_HERE = "\x04";

bool closing_quote(char32_t c) {
    return c == U'"' || c == U'\'' || c == U'\u201D' || c == U'\u2019' || c == U'\u00BB' || c == U'\u203A' ||
           c == U'\u201C';
}

// A cross-reference format without its page number, which a book that reflows has not: the
// "<pageNum />" block goes with the words leading to it from the block or quote before (" on
// page ", ", page "), and with the bracket closing after it when those words opened one.
std::string without_page(std::string_view definition) {
    std::string out(definition);
    for (std::size_t at; (at = out.find("<pageNum")) != std::string::npos;) {
        const std::size_t end = out.find('>', at);
        if (end == std::string::npos) break;
        const std::size_t before = at == 0 ? std::string::npos : out.rfind('>', at - 1);
        const std::size_t from = before == std::string::npos ? 0 : before + 1;
        std::size_t keep = from;
        for (std::size_t i = from; i < at;) {
            const char32_t c = json::utf8::next_or_replacement(out, i);
            if (!json::utf8::is_white_space(c) && !closing_quote(c)) break;
            keep = i;
        }
        while (keep > from && out[keep - 1] == ' ') --keep;
        std::size_t cut = end + 1;
        const std::string_view dropped(out.data() + keep, at - keep);
        if (cut < out.size() && ((out[cut] == ')' && dropped.find('(') != std::string_view::npos) ||
                                 (out[cut] == ']' && dropped.find('[') != std::string_view::npos)))
            ++cut;
        out.erase(keep, cut - keep);
    }
    return out;
}

// Whether the item shows a picture (not a sound or a video).
bool is_picture(const doc::Document& d, const doc::Item& item);

// Whether paragraphs in the style are a picture's caption: the style is tagged as one for export,
// or is named so (the starter templates' English and French caption styles).
bool is_caption_style(const doc::Document& d, const std::string& style) {
    if (const doc::ExportTag* tag = d.styles->export_tag(style, false); tag && tag->tag == "figcaption") return true;
    return style == "Caption" || style == "caption" || style == "L\u00E9gende" || style == "l\u00E9gende";
}

// Whether the text is only the picture's file name (what a caption made from "{name}" says), with
// or without its extension: no description of what the picture shows.
bool is_file_name(std::string_view text, const doc::Asset& asset) {
    const std::string_view t = json::utf8::trim(text);
    if (t.empty()) return false;
    const auto same = [&](std::string_view name) {
        if (name.empty()) return false;
        if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        const std::size_t dot = name.rfind('.');
        return t == name || (dot != std::string_view::npos && dot > 0 && t == name.substr(0, dot));
    };
    return same(asset.name) || (asset.link && same(*asset.link));
}

// ---- the story writer: paragraphs, runs, notes, tables and objects anchored in text

// How deeply cells, notes and anchored frames are followed into one another: deeper than any
// book holds, and shallow enough that a crafted file cannot exhaust the stack.
constexpr int MAX_DEPTH = 8;

class Writer {
public:
    Writer(const doc::Document& d, const SourceFn& source, Shown& shown, Body& out, BodyKind kind)
        : d_(d),
          lang_(out.language),
          source_(source),
          shown_(shown),
          out_(out),
          epub_(kind == BodyKind::Epub),
          paras_(para_classes(d.styles->paragraph)),
          chars_(char_classes(d.styles->character)),
          footnote_(d.footnoteOptions->startAt),
          endnote_(d.endnoteOptions->startAt) {
        // Text links to the addresses a reader may follow; the others are said left out.
        for (const doc::Hyperlink& h : d.hyperlinks) {
            const auto* t = std::get_if<doc::HyperlinkSource::Text>(&h.source.value);
            if (!t) {
                left_out("link on an object", "links on objects");
                continue;
            }
            if (t->start >= t->end) continue;
            const std::optional<std::string> address = doc::link_address(h.dest);
            if (const auto* page = std::get_if<doc::HyperlinkDest::Page>(&h.dest.value))
                links_[t->story].push_back({t->start, t->end, "p" + std::to_string(page->value), true});
            else if (address && !doc::address_refusal(*address))
                links_[t->story].push_back({t->start, t->end, *address, false});
            else left_out("link to an address a reader may not follow", "links to addresses a reader may not follow");
        }
        for (auto& [story, list] : links_) std::ranges::sort(list, {}, &Link::start);
    }

    // The story's paragraphs; `lead` goes inside the first paragraph, before its text (a note's
    // back link). Headings of a top-level story get an id and a navigation entry; so does no
    // paragraph of a caption (`caption`), which is written as its picture's figure caption.
    std::string story(const doc::Story& story, int depth, std::string_view lead = {}, bool caption = false);

    // Where a link to page `page` of the document goes: the element `id`, the first one given.
    void page_target(std::uint64_t page, const std::string& id) { page_ids_.emplace(page, id); }
    // The body made whole once every part is written: the links pointed at their targets (or
    // left as their text), the endnotes in their place, the navigation entries made.
    void finish(std::string& html);

    // The footnotes met since the last call, each with a link back to its reference: EPUB
    // footnote asides, or (for the HTML page) nothing, since the page lists them at its end.
    std::string footnotes();
    // What follows the last section: the endnotes (EPUB), or every note (HTML page).
    std::string notes_at_end();
    // The body's warnings: what was left out, with how many.
    std::vector<pkg::Warning> warnings() const;

    // Text and attribute values escaped, the characters left out counted.
    std::string text(std::string_view t) { return esc(t, out_.left_out_chars); }
    std::string attr(std::string_view t) { return esc_attr(t, out_.left_out_chars); }

    // A picture as `<img>` (inline) or in a figure, with its caption's story as the figure's
    // caption (before the picture when it stands above it); empty when it cannot be shown,
    // counted.
    std::string picture(const doc::Item& item, const doc::Graphic& g, bool figure, const doc::Story* caption = nullptr,
                        bool caption_above = false);
    void left_out(std::string_view what_one, std::string_view what_many) {
        auto& [many, n] = left_[std::string(what_one)];
        many = what_many;
        ++n;
    }

private:
    struct Note {
        std::string id;
        std::string ref;
        std::string label;
        std::string html;
    };

    // A text hyperlink of a story: bytes [start, end) of its text and the address, or for a
    // link to a page the key of its target ("p{page}").
    struct Link {
        std::size_t start = 0, end = 0;
        std::string href;
        bool to_page = false;
    };

    // The marks of one kind counted so far in the story being written: the list index of the
    // next one.
    struct Counters {
        std::size_t notes = 0, endnotes = 0, objects = 0, xrefs = 0;
    };

    std::string runs_of(const doc::Story& story, std::string_view text, doc::ByteRange range,
                        doc::RunRange::iterator& first_run, doc::RunRange::iterator end, Counters& counts,
                        std::size_t& counted_to, std::string& after, int depth, const doc::CharProps& para_chars,
                        std::string_view para_lang);
    void count_marks(std::string_view text, std::size_t from, std::size_t to, Counters& counts) const;
    std::string mark(const doc::Story& story, char32_t c, Counters& counts, std::string& after, int depth);
    std::string note_ref(const doc::Story& story, std::size_t index, bool endnote, int depth);
    std::string anchored(const doc::Item& item, std::string& after, int depth);
    std::string table(const doc::Table& table, int depth);
    std::string notes_list(std::vector<Note>& notes, std::string_view note_type);
    std::string xref(const doc::CrossRef& ref);
    // The text wrapped in a link to the target `key` names; the text alone inside another link.
    std::string link(const std::string& key, std::string inner) const {
        if (in_link_) return inner;
        return std::string(1, LINK_OPEN) + key + LINK_TEXT + inner + LINK_CLOSE;
    }
    // A paragraph of the contents or of the index: its entry's text as a link to its target,
    // the rest of the line as it is written (the index's pages, the print edition's). None for
    // a paragraph of another story.
    std::optional<std::string> generated_line(const doc::Story& story, std::size_t p, std::string_view para_text,
                                              int depth);
    // The language tag of a stored language name; empty for a name not known.
    static std::string tag_of(std::string_view language);
    static bool is_heading(std::string_view element) {
        return element.size() == 2 && element[0] == 'h' && element[1] >= '1' && element[1] <= '6';
    }

    const doc::Document& d_;
    const std::string& lang_;  // the language the book declares
    const SourceFn& source_;
    Shown& shown_;
    Body& out_;
    bool epub_;
    ClassMap paras_;
    ClassMap chars_;
    std::uint32_t footnote_;
    std::uint32_t endnote_;
    std::size_t notes_made_ = 0;
    std::size_t endnotes_made_ = 0;
    std::vector<Note> pending_;   // footnotes not yet written
    std::vector<Note> endnotes_;  // endnotes, and on the HTML page the footnotes too, for the end
    std::size_t headings_ = 0;
    std::size_t targets_ = 0;  // paragraphs given an id for what points at them
    bool in_link_ = false;     // writing the text of a link, where no other may open
    std::map<std::uint64_t, std::string> anchor_ids_;                // text anchor → element id
    std::map<std::string, std::string, std::less<>> topic_ids_;      // index topic → its first reference
    std::map<std::uint64_t, std::string> page_ids_;                  // page index → its first content
    std::vector<std::string> toc_lines_;    // the labels of the contents lines written, in order
    std::vector<std::string> index_lines_;  // the topics of the index entries written, in order
    std::vector<std::string> no_alt_;       // the pictures without a text alternative, by name
    // The caption paragraph's text of the inline picture being written, which is its figure's
    // caption; none outside such a picture.
    std::optional<std::string> inline_caption_;
    std::map<std::string, std::pair<std::string, std::size_t>> left_;
    // By story, in order of their starts.
    std::map<doc::StoryId, std::vector<Link>> links_;
};

std::string Writer::picture(const doc::Item& item, const doc::Graphic& g, bool figure, const doc::Story* caption,
                            bool caption_above) {
    auto asset = d_.assets.find(g.asset);
    std::optional<std::pair<std::string, PackageFile>> file;
    if (asset != d_.assets.end() && asset->second && !asset->second->data().empty())
        file = shown_.get(g.asset, "images");
    // A caption stays in the book when its picture cannot.
    const auto caption_alone = [&] { return caption ? story(*caption, 0, {}, true) : std::string(); };
    if (!file) {
        left_out("picture without a file that can be read", "pictures without a file that can be read");
        return caption_alone();
    }
    auto& [path, shown_as] = *file;
    auto src = source_(path, shown_as.mime, *shown_as.bytes);
    if (!src) {
        left_out("picture whose type cannot be embedded", "pictures whose type cannot be embedded");
        return caption_alone();
    }
    out_.files[path] = shown_as;
    // The text alternative is the document's own for the picture, else what its caption says; a
    // file's name says nothing of what the picture shows, so it is never the alternative. A
    // picture with neither is left unnamed to readers and said; one whose caption is its file
    // name is named by that caption beside it.
    std::string alt = item.altText;
    std::string caption_text;
    if (caption) caption_text = doc::xref::clean(caption->text.str());
    else if (inline_caption_) caption_text = *inline_caption_;
    std::ranges::replace(caption_text, '\n', ' ');
    if (json::utf8::is_blank(alt) && !is_file_name(caption_text, *asset->second)) alt = caption_text;
    if (json::utf8::is_blank(alt)) {
        alt.clear();
        if (json::utf8::is_blank(caption_text))
            no_alt_.push_back(asset->second->name.empty() ? "#" + std::to_string(item.id.value) : asset->second->name);
    }
    const std::string img = "<img src=\"" + attr(*src) + "\" alt=\"" + attr(alt) + "\"/>";
    if (!figure) return img;
    std::string style;
    const std::string& align = item.exportOptions.align;
    if (align == "left" || align == "center" || align == "right") style += "text-align:" + align + ";";
    if (item.exportOptions.pageBreakBefore) style += "page-break-before:always;break-before:page;";
    std::string figcaption;
    if (caption) figcaption = "<figcaption>\n" + story(*caption, 0, {}, true) + "</figcaption>";
    return "<figure" + (style.empty() ? std::string() : " style=\"" + style + "\"") + ">" +
           (caption_above ? figcaption + img : img + figcaption) + "</figure>\n";
}

void Writer::count_marks(std::string_view text, std::size_t from, std::size_t to, Counters& counts) const {
    // Every mark is U+E009 to U+E010, UTF-8 "\xEE\x80\x89" to "\xEE\x80\x90".
    to = std::min(to, text.size());
    for (std::size_t at = text.find('\xEE', from); at != std::string_view::npos && at < to;
         at = text.find('\xEE', at + 1)) {
        if (at + 2 >= text.size() || text[at + 1] != '\x80') continue;
        switch (static_cast<unsigned char>(text[at + 2])) {
            case 0x8A: ++counts.notes; break;
            case 0x8C: ++counts.xrefs; break;
            case 0x8E: ++counts.objects; break;
            case 0x8F: ++counts.endnotes; break;
            default: break;
        }
    }
}

std::string Writer::note_ref(const doc::Story& story, std::size_t index, bool endnote, int depth) {
    const auto& list = endnote ? story.endnotes : story.notes;
    if (index >= list.size() || !list[index]) {
        if (endnote) left_out("endnote without its text", "endnotes without their text");
        else left_out("footnote without its text", "footnotes without their text");
        return {};
    }
    if (depth >= MAX_DEPTH) {
        left_out("note nested too deeply", "notes nested too deeply");
        return {};
    }
    const doc::Footnote& note = *list[index];
    Note made;
    std::string ref_label;
    if (endnote) {
        const std::size_t n = ++endnotes_made_;
        made.id = "en" + std::to_string(n);
        made.ref = "enref" + std::to_string(n);
        ref_label = made.label = d_.endnoteOptions->label(endnote_);
        if (endnote_ < std::numeric_limits<std::uint32_t>::max()) ++endnote_;
    } else {
        const std::size_t n = ++notes_made_;
        made.id = "fn" + std::to_string(n);
        made.ref = "fnref" + std::to_string(n);
        ref_label = d_.footnoteOptions->label(footnote_, false);
        made.label = d_.footnoteOptions->label(footnote_, true);
        if (footnote_ < std::numeric_limits<std::uint32_t>::max()) ++footnote_;
    }
    const std::string back = "<a href=\"#" + made.ref + "\">" + text(made.label) + "</a> ";
    made.html = this->story(note.text, depth + 1, back);
    std::string ref = "<a";
    if (epub_) ref += " epub:type=\"noteref\"";
    ref += " href=\"#" + made.id + "\" id=\"" + made.ref + "\"><sup>" + text(ref_label) + "</sup></a>";
    if (endnote) endnotes_.push_back(std::move(made));
    else pending_.push_back(std::move(made));
    return ref;
}

std::string Writer::anchored(const doc::Item& top, std::string& after, int depth) {
    std::string inline_;
    top.walk([&](const doc::Item& item) {
        if (const doc::Graphic* g = item.content.graphic()) {
            inline_ += picture(item, *g, false);
        } else if (const doc::TextFrame* frame = item.content.text()) {
            const doc::Story* s = d_.story(frame->story);
            if (!s) left_out("anchored text frame without its story", "anchored text frames without their story");
            else if (depth >= MAX_DEPTH) left_out("anchored text frame nested too deeply", "anchored text frames nested too deeply");
            else if (s->frames.empty() || s->frames.front() == item.id) after += story(*s, depth + 1);
        } else if (!item.content.group()) {
            left_out("anchored object that is neither a picture nor text", "anchored objects that are neither pictures nor text");
        }
    });
    return inline_;
}

std::string Writer::mark(const doc::Story& story, char32_t c, Counters& counts, std::string& after, int depth) {
    switch (c) {
        case doc::FOOTNOTE_MARK: return note_ref(story, counts.notes++, false, depth);
        case doc::ENDNOTE_MARK: return note_ref(story, counts.endnotes++, true, depth);
        case doc::OBJECT_MARK: {
            const std::size_t k = counts.objects++;
            if (k < story.objects.size() && story.objects[k]) return anchored(story.objects[k]->item, after, depth);
            left_out("anchored object without its record", "anchored objects without their records");
            return {};
        }
        case doc::XREF_MARK: {
            const std::size_t k = counts.xrefs++;
            if (k < story.xrefs.size() && story.xrefs[k]) return xref(*story.xrefs[k]);
            return {};
        }
        default: return {};
    }
}

std::string Writer::xref(const doc::CrossRef& ref) {
    // The target's text as the format gives it, its page left out; a format that gives the page
    // alone gives the target paragraph's text.
    std::optional<doc::XrefValues> values = d_.xref_values(ref.target);
    if (!values) return text("??");
    std::string label = doc::xref::expand(without_page(compose::xref::definition(d_, ref.format)), *values);
    if (json::utf8::is_blank(label)) label = values->para_text;
    return link("a" + std::to_string(ref.target), text(json::utf8::trim(label)));
}

std::string Writer::runs_of(const doc::Story& story, std::string_view text, doc::ByteRange range,
                            doc::RunRange::iterator& first_run, doc::RunRange::iterator end, Counters& counts,
                            std::size_t& counted_to, std::string& after, int depth, const doc::CharProps& para_chars,
                            std::string_view para_lang) {
    const doc::Styles& styles = *d_.styles;
    std::string out;
    while (first_run != end && (*first_run).end <= range.start) ++first_run;
    for (auto it = first_run; it != end; ++it) {
        const doc::RunSpan run = *it;
        if (run.start >= range.end) break;
        const std::size_t a = std::max(run.start, range.start);
        const std::size_t b = std::min(run.end, range.end);
        if (a >= b) continue;
        const doc::CharAttrs& over = *run.format->over;
        // Marks in text that is not written still take their places in the side lists.
        count_marks(text, counted_to, a, counts);
        counted_to = std::max(counted_to, a);
        if ((over.change && *over.change == doc::ChangeMark::Deleted) || hidden_by_conditions(d_, over)) continue;
        // The run's text, marks made into what they stand for, and the pieces of it that links
        // cover inside their anchors.
        std::string content;
        const auto piece = [&](std::size_t p0, std::size_t p1) {
            std::string html;
            const std::string_view part = text.substr(p0, p1 - p0);
            std::size_t from = 0;
            for (std::size_t i = 0; i < part.size();) {
                const std::size_t at = i;
                const char32_t c = json::utf8::next_or_replacement(part, i);
                if (c < doc::TABLE_MARK || c > doc::EDITORIAL_MARK) continue;
                html += this->text(with_variables(d_, part.substr(from, at - from)));
                html += mark(story, c, counts, after, depth);
                from = i;
            }
            html += this->text(with_variables(d_, part.substr(from)));
            return html;
        };
        const std::vector<Link>* links = nullptr;
        if (const auto found = links_.find(story.id); found != links_.end() && d_.story(story.id) == &story)
            links = &found->second;
        std::size_t at = a;
        if (links)
            for (const Link& link : *links) {
                if (link.end <= at || link.start >= b) continue;
                const std::size_t p0 = std::max(link.start, at);
                const std::size_t p1 = std::min(link.end, b);
                if (p0 < at || p0 >= p1) continue;
                content += piece(at, p0);
                in_link_ = true;
                std::string inner = piece(p0, p1);
                in_link_ = false;
                if (link.to_page) content += this->link(link.href, std::move(inner));
                else content += "<a href=\"" + attr(link.href) + "\">" + inner + "</a>";
                at = p1;
            }
        content += piece(at, b);
        counted_to = b;
        const std::string& style_name = run.format->style;
        std::string run_element = "span";
        std::string class_attr;
        if (style_name != doc::NO_CHARACTER_STYLE) {
            const doc::ExportTag* ctag = styles.export_tag(style_name, true);
            if (ctag && is_tag(ctag->tag, true)) run_element = ctag->tag;
            std::string c;
            if (ctag && !ctag->class_.empty()) c = attr(ctag->class_);
            else if (auto found = chars_.find(style_name); found != chars_.end()) c = found->second;
            else c = slug(style_name);
            class_attr = " class=\"" + c + "\"";
        }
        const std::string style = run_style(d_, over);
        const std::string style_attr = style.empty() ? std::string() : " style=\"" + style + "\"";
        // A run in another language than its paragraph says its own.
        std::string lang_attr;
        if (const std::string lang = tag_of(styles.resolve_char(para_chars, *run.format).language);
            !lang.empty() && lang != para_lang)
            lang_attr = " lang=\"" + lang + "\"";
        if (class_attr.empty() && style_attr.empty() && lang_attr.empty()) out += content;
        else out += "<" + run_element + class_attr + style_attr + lang_attr + ">" + content + "</" + run_element + ">";
    }
    return out;
}

std::string Writer::table(const doc::Table& table, int depth) {
    const std::size_t rows = table.rows.size();
    const std::size_t cols = table.columns.size();
    if (rows == 0 || cols == 0) return {};
    const std::vector<doc::Slot> owners = table.owners();
    const std::size_t head = table.head_rows();
    const std::size_t foot = table.foot_rows();
    const std::string klass = table.style.empty() ? std::string("table") : slug(table.style);
    std::string out = "<table class=\"" + klass + "\">\n";
    // Row groups in the order HTML reads them; a merged cell stays inside its own group.
    const std::array<std::tuple<std::size_t, std::size_t, std::string_view>, 3> groups{{
        {0, head, "thead"},
        {head, rows - foot, "tbody"},
        {rows - foot, rows, "tfoot"},
    }};
    for (const auto& [first, last, element] : groups) {
        if (first >= last) continue;
        out += "<" + std::string(element) + ">\n";
        const std::string_view cell_element = element == "thead" ? "th" : "td";
        for (std::size_t r = first; r < last; ++r) {
            out += "<tr>";
            for (std::size_t c = 0; c < cols; ++c) {
                const doc::Slot self{r, c};
                if (owners[r * cols + c] != self) continue;
                std::size_t colspan = 1;
                while (c + colspan < cols && owners[r * cols + c + colspan] == self) ++colspan;
                std::size_t rowspan = 1;
                while (r + rowspan < last && owners[(r + rowspan) * cols + c] == self) ++rowspan;
                out += "<" + std::string(cell_element);
                if (colspan > 1) out += " colspan=\"" + std::to_string(colspan) + "\"";
                if (rowspan > 1) out += " rowspan=\"" + std::to_string(rowspan) + "\"";
                out += ">";
                const std::size_t index = r * cols + c;
                if (index < table.cells.size()) {
                    const doc::Cell& cell = table.cells[index];
                    if (cell.graphic()) {
                        doc::Item holder;
                        out += picture(holder, *cell.graphic(), false);
                    }
                    if (!is_blank(cell.text->text)) out += "\n" + story(cell.text, depth + 1);
                }
                out += "</" + std::string(cell_element) + ">";
            }
            out += "</tr>\n";
        }
        out += "</" + std::string(element) + ">\n";
    }
    out += "</table>\n";
    return out;
}

std::string Writer::story(const doc::Story& story, int depth, std::string_view lead, bool caption) {
    const doc::Styles& styles = *d_.styles;
    const std::string whole = story.text.str();
    const std::string_view text = whole;
    const std::vector<doc::ByteRange> ranges = story.para_ranges();

    std::string out;
    // The lists open around the paragraph being written, outermost first, each with its item
    // open: an item indented further than the one before opens a list inside that item.
    struct OpenList {
        std::string open;   // its opening tag without the start
        std::string close;  // its closing tag
        double indent = 0;
        std::uint32_t next = 0;  // the number its next item shows
    };
    std::vector<OpenList> lists;
    const auto close_lists = [&](std::size_t keep) {
        while (lists.size() > keep) {
            out += "</li>\n";
            out += lists.back().close;
            lists.pop_back();
        }
    };
    // The number each paragraph shows; a story of the document counts on from the stories
    // before it, a cell's or a note's counts on its own.
    const std::vector<std::uint32_t> numbers =
        d_.story(story.id) == &story
            ? d_.list_numbers(story.id)
            : doc::list_numbers(styles, story, [](const std::string&) { return std::uint32_t{0}; });
    // The runs are walked once for the whole story: each paragraph starts from the first run
    // that reaches into it.
    doc::RunRange runs = story.runs();
    doc::RunRange::iterator first_run = runs.begin();
    Counters counts;
    std::size_t counted_to = 0;
    std::size_t anchors_seen = 0, index_seen = 0, objects_seen = 0;
    bool in_figure = false;  // the paragraph being written is the caption of the picture before it
    // Paragraphs in the same format as the one before resolve alike.
    const doc::ParaFormat* resolved_for = nullptr;
    bool rtl = false;
    doc::ResolvedPara resolved;
    std::string para_lang;
    const auto text_of = [&](doc::ByteRange r) {
        return text.substr(std::min(r.start, text.size()), std::min(r.end, text.size()) - std::min(r.start, text.size()));
    };
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        const doc::ParaFormat& format = p < story.paras.size() ? story.paras[p] : story.paras.back();
        const doc::ByteRange range = ranges[p];
        const std::string_view para_text = text_of(range);

        // The text anchors and index references of the paragraph: what points at them points
        // here.
        std::vector<std::uint64_t> anchors_here;
        std::vector<std::size_t> index_here;
        const std::size_t first_object = objects_seen;
        for (std::size_t i = 0; i < para_text.size();) {
            const char32_t c = json::utf8::next_or_replacement(para_text, i);
            if (c == doc::OBJECT_MARK) ++objects_seen;
            if (c == doc::ANCHOR_MARK) {
                const std::size_t k = anchors_seen++;
                if (k < story.anchors.size() && story.anchors[k]) anchors_here.push_back(story.anchors[k]->id);
            } else if (c == doc::INDEX_MARK) {
                const std::size_t k = index_seen++;
                if (k < story.indexRefs.size() && story.indexRefs[k]) index_here.push_back(k);
            }
        }

        // A table stands in a paragraph of its own: the table in the paragraph's place.
        std::string table_html;
        if (format.table && para_text.find(doc::mark_text(doc::TABLE_MARK)) != std::string_view::npos) {
            auto t = story.tables.find(*format.table);
            if (t == story.tables.end() || !t->second) left_out("table without its cells", "tables without their cells");
            else if (depth >= MAX_DEPTH) left_out("table nested too deeply", "tables nested too deeply");
            else table_html = table(*t->second, depth);
        }

        // The element: the style's export tag; else a heading of the level the table of
        // contents gives the style; else a paragraph.
        const doc::ExportTag* tag = styles.export_tag(format.style, false);
        std::string element = tag && is_tag(tag->tag, false) ? tag->tag : "p";
        if (!(tag && is_tag(tag->tag, false)))
            if (const std::optional<int> level = detail::toc_level(d_, format.style)) element = "h" + std::to_string(*level);
        // A caption belongs in a figure and the body has none around text: a paragraph then. A
        // caption's paragraphs are no headings.
        if (element == "figcaption" || (caption && is_heading(element)) || in_figure) element = "p";
        std::string klass;
        if (tag && !tag->class_.empty()) klass = attr(tag->class_);
        else if (auto c = paras_.find(format.style); c != paras_.end()) klass = c->second;
        else klass = slug(format.style);
        if (!resolved_for || !(*resolved_for == format)) {
            resolved = styles.resolve_para(format);
            rtl = resolved.para.direction == doc::TextDirection::RightToLeft;
            para_lang = tag_of(resolved.chars.language);
        }
        resolved_for = &format;

        // A paragraph holding only a picture anchored in the text, followed by a paragraph in a
        // caption style: the two are one figure, the caption its figcaption.
        const std::uint32_t number = p < numbers.size() ? numbers[p] : 0;
        const bool figure_here = !in_figure && element == "p" && !format.table && (p != 0 || lead.empty()) &&
                                 objects_seen == first_object + 1 && p + 1 < ranges.size() &&
                                 p + 1 < story.paras.size() && !story.paras[p + 1].table &&
                                 is_caption_style(d_, story.paras[p + 1].style) &&
                                 !list_item(resolved.para, number) &&
                                 json::utf8::trim(para_text) == doc::mark_text(doc::OBJECT_MARK) &&
                                 first_object < story.objects.size() && story.objects[first_object] &&
                                 story.objects[first_object]->item.content.graphic() &&
                                 is_picture(d_, story.objects[first_object]->item);
        if (figure_here) {
            inline_caption_ = doc::xref::clean(text_of(ranges[p + 1]));
            if (json::utf8::is_blank(*inline_caption_)) inline_caption_.reset();
        }
        std::string after;  // blocks that follow the paragraph: anchored text frames
        std::string content;
        if (std::optional<std::string> line = generated_line(story, p, para_text, depth)) content = std::move(*line);
        else content = runs_of(story, text, range, first_run, runs.end(), counts, counted_to, after, depth,
                               resolved.chars, para_lang);
        const bool open_figure = figure_here && inline_caption_;
        inline_caption_.reset();
        const bool only_table = !table_html.empty() && is_blank(with_variables(d_, esc(para_text)));
        if (only_table) {
            close_lists(0);
            if (p == 0 && !lead.empty()) out += "<p>" + std::string(lead) + "</p>\n";
            out += table_html;
            out += after;
            continue;
        }

        // A bulleted or numbered paragraph is an item of its list; one in a heading or another
        // block keeps its element and shows its marker as text. List items only inside a list.
        std::optional<ListItem> item = in_figure ? std::nullopt : list_item(resolved.para, number);
        if (item && element != "p" && element != "li") {
            if (item->marker.empty())
                item->marker = item->numbered ? doc::format(resolved.para.numberStyle, number) + "." +
                                                    resolved.para.listSeparator
                                              : resolved.para.bulletChar + resolved.para.listSeparator;
            content = this->text(item->marker) + content;
            item.reset();
        } else if (item) {
            element = "li";
            content = this->text(item->marker) + content;
        } else if (element == "li") {
            item = ListItem{"<ul>", "</ul>\n", false, {}};
        }
        std::string value_attr;
        if (!item) {
            close_lists(0);
        } else {
            // Lists indented further than this item end before it; one of another kind at its
            // indent too. The item then continues the list at its indent, or opens one (inside
            // the item before, when a list is open).
            constexpr double SAME = 0.01;
            const double indent = resolved.para.leftIndent;
            while (!lists.empty() && lists.back().indent > indent + SAME) close_lists(lists.size() - 1);
            if (!lists.empty() && lists.back().indent >= indent - SAME && lists.back().open != item->open)
                close_lists(lists.size() - 1);
            if (!lists.empty() && lists.back().indent >= indent - SAME) {
                out += "</li>\n";
                if (item->numbered && number != lists.back().next) value_attr = " value=\"" + std::to_string(number) + "\"";
                lists.back().next = number + 1;
            } else {
                if (!lists.empty()) out += "\n";
                std::string open = item->open;
                if (item->numbered && number != 1) open.insert(3, " start=\"" + std::to_string(number) + "\"");
                out += open + "\n";
                lists.push_back({item->open, item->close, indent, number + 1});
            }
        }

        std::string id;
        if (depth == 0 && is_heading(element)) {
            std::string label;
            for (std::size_t i = 0; i < para_text.size();) {
                const std::size_t from = i;
                const char32_t c = json::utf8::next_or_replacement(para_text, i);
                if (c >= 0xE000 && c <= 0xE1FF) continue;
                label.append(para_text.substr(from, i - from));
            }
            const std::string_view trimmed = json::utf8::trim(label);
            if (!trimmed.empty()) {
                id = "h" + std::to_string(headings_++);
                out_.headings.push_back({id, std::string(trimmed), element[1] - '0'});
            }
        }
        if (id.empty() && (!anchors_here.empty() || !index_here.empty())) id = "x" + std::to_string(targets_++);
        for (const std::uint64_t anchor : anchors_here) anchor_ids_.emplace(anchor, id);
        for (const std::size_t k : index_here)
            for (const std::string& topic : story.indexRefs[k]->topics)
                topic_ids_.emplace(std::string(json::utf8::trim(topic)), id);

        const std::string id_attr = id.empty() ? std::string() : " id=\"" + id + "\"";
        if (open_figure) {
            out += "<figure" + id_attr + ">" + content + after + "<figcaption>\n";
            in_figure = true;
            continue;
        }
        const std::string lang_attr = para_lang.empty() || para_lang == lang_ ? std::string() : " lang=\"" + para_lang + "\"";
        out += "<" + element + id_attr + value_attr + " class=\"" + klass + "\"" + (rtl ? " dir=\"rtl\"" : "") +
               lang_attr + ">";
        if (p == 0) out += lead;
        if (is_blank(para_text)) out += "&#160;";
        out += content;
        if (element == "li") {
            // The item stays open for a list inside it.
            out += after + table_html;
            continue;
        }
        out += "</" + element + ">\n";
        out += table_html;
        out += after;
        if (in_figure) {
            out += "</figcaption></figure>\n";
            in_figure = false;
        }
    }
    close_lists(0);
    if (ranges.empty() && !lead.empty()) out += "<p>" + std::string(lead) + "</p>\n";
    return out;
}

std::optional<std::string> Writer::generated_line(const doc::Story& story, std::size_t p, std::string_view para_text,
                                                  int depth) {
    if (depth != 0 || d_.story(story.id) != &story) return std::nullopt;
    if (d_.toc && story.id == d_.toc->story) {
        if (p == 0 && !d_.toc->title.empty()) return std::nullopt;  // its title, as it is
        // The page after the tab has no meaning in a book that reflows.
        std::string label = doc::xref::clean(para_text.substr(0, para_text.find('\t')));
        if (label.empty()) return std::nullopt;
        toc_lines_.push_back(label);
        return link("t" + std::to_string(toc_lines_.size() - 1), text(label));
    }
    if (d_.index && story.id == d_.index->story) {
        if (p == 0 && !d_.index->title.empty()) return std::nullopt;
        const std::string& between = d_.index->followingTopic;
        const std::size_t at = between.empty() ? std::string_view::npos : para_text.find(between);
        std::string topic = doc::xref::clean(para_text.substr(0, at));
        if (topic.empty()) return std::nullopt;
        index_lines_.push_back(topic);
        std::string line = link("i" + std::to_string(index_lines_.size() - 1), text(topic));
        if (at != std::string_view::npos) line += text(with_variables(d_, para_text.substr(at)));
        return line;
    }
    return std::nullopt;
}

std::string Writer::tag_of(std::string_view language) {
    const std::optional<std::string_view> tag = doc::language_tag(language);
    if (!tag || tag->empty()) return {};
    const std::string out = detail::language(*tag);
    return out == *tag ? out : std::string();
}

void Writer::finish(std::string& html) {
    // The endnotes where the document's endnote story stands, else after the last section.
    const std::string notes = notes_at_end();
    if (const std::size_t at = html.find(ENDNOTES_HERE); at != std::string::npos) html.replace(at, 1, notes);
    else html += notes;

    // Each contents line goes to the next heading of its text, in order; the navigation holds
    // those headings, or without contents every heading.
    std::map<std::string, std::string> targets;
    std::vector<bool> used(out_.headings.size(), false);
    std::size_t next = 0;
    for (std::size_t k = 0; k < toc_lines_.size(); ++k) {
        std::optional<std::size_t> found;
        for (std::size_t round = 0; round < 2 && !found; ++round)
            for (std::size_t j = round == 0 ? next : 0; j < (round == 0 ? out_.headings.size() : next) && !found; ++j)
                if (!used[j] && doc::xref::clean(out_.headings[j].label) == toc_lines_[k]) found = j;
        if (!found) continue;
        used[*found] = true;
        next = *found + 1;
        const Heading& h = out_.headings[*found];
        targets.emplace("t" + std::to_string(k), h.anchor);
        out_.nav.push_back({h.anchor, toc_lines_[k], h.level});
    }
    if (toc_lines_.empty()) out_.nav = out_.headings;
    for (const auto& [anchor, id] : anchor_ids_) targets.emplace("a" + std::to_string(anchor), id);
    for (std::size_t k = 0; k < index_lines_.size(); ++k)
        if (auto t = topic_ids_.find(index_lines_[k]); t != topic_ids_.end()) targets.emplace("i" + std::to_string(k), t->second);
    for (const auto& [page, id] : page_ids_) targets.emplace("p" + std::to_string(page), id);

    std::string out;
    out.reserve(html.size());
    bool open = false;
    for (std::size_t i = 0; i < html.size();) {
        const std::size_t mark = html.find_first_of("\x01\x03", i);
        out.append(html, i, mark == std::string::npos ? std::string::npos : mark - i);
        if (mark == std::string::npos) break;
        if (html[mark] == LINK_CLOSE) {
            if (open) out += "</a>";
            open = false;
            i = mark + 1;
            continue;
        }
        const std::size_t text_at = html.find(LINK_TEXT, mark);
        const std::string key = html.substr(mark + 1, text_at - mark - 1);
        const auto target = targets.find(key);
        open = target != targets.end();
        if (open) out += "<a href=\"#" + target->second + "\">";
        else if (key.starts_with('p')) left_out("link to a page", "links to pages");
        i = text_at == std::string::npos ? html.size() : text_at + 1;
    }
    html = std::move(out);
}

std::string Writer::notes_list(std::vector<Note>& notes, std::string_view note_type) {
    std::string out;
    // Writing a note may meet notes inside it: they join the list as it is written.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        Note note = notes[i];
        if (epub_) out += "<aside epub:type=\"" + std::string(note_type) + "\" id=\"" + note.id + "\">\n";
        else out += "<li id=\"" + note.id + "\">\n";
        out += note.html;
        out += epub_ ? "</aside>\n" : "</li>\n";
    }
    notes.clear();
    return out;
}

std::string Writer::footnotes() {
    if (pending_.empty()) return {};
    std::string out;
    if (!epub_) out += "<ol class=\"footnotes\" style=\"list-style: none\">\n";
    // Footnotes inside footnotes are met while their parents are written: each round writes them.
    while (!pending_.empty()) {
        std::vector<Note> round = std::move(pending_);
        pending_.clear();
        out += notes_list(round, "footnote");
    }
    if (!epub_) out += "</ol>\n";
    return out;
}

std::string Writer::notes_at_end() {
    if (endnotes_.empty()) return {};
    std::string out;
    const std::string heading =
        d_.endnoteOptions->heading.empty() ? std::string(detail::word("Notes", lang_)) : d_.endnoteOptions->heading;
    if (epub_) {
        out += "<section epub:type=\"endnotes\" id=\"endnotes\">\n<h2>" + text(heading) + "</h2>\n";
        while (!endnotes_.empty()) {
            std::vector<Note> round = std::move(endnotes_);
            endnotes_.clear();
            out += notes_list(round, "endnote");
            out += footnotes();
        }
    } else {
        out += "<section class=\"notes\" id=\"notes\">\n<h2>" + text(heading) + "</h2>\n<ol style=\"list-style: none\">\n";
        while (!endnotes_.empty()) {
            std::vector<Note> round = std::move(endnotes_);
            endnotes_.clear();
            out += notes_list(round, "");
        }
        out += "</ol>\n";
        out += footnotes();
    }
    out += "</section>\n";
    return out;
}

std::vector<pkg::Warning> Writer::warnings() const {
    // Each kind its own whole template, one for one thing and one for several, so that each
    // translates as one sentence.
    std::vector<pkg::Warning> out;
    for (const auto& [one, many_n] : left_) {
        const auto& [many, n] = many_n;
        if (n == 1) out.push_back(pkg::warning(fmt::format("1 {} left out", one)));
        else out.push_back(pkg::warning(fmt::format("{{}} {} left out", many), n));
    }
    if (no_alt_.size() == 1) out.push_back(pkg::warning("1 picture without alternative text or caption: {}", no_alt_[0]));
    else if (no_alt_.size() > 1)
        out.push_back(pkg::warning("{} pictures without alternative text or caption: {}", no_alt_.size(),
                                   fmt::format("{}", fmt::join(no_alt_, ", "))));
    return out;
}

// A picture's caption: the story block that is its figure's caption, and whether it stands above.
struct CaptionOf {
    std::size_t block = 0;
    bool above = false;
};

bool is_picture(const doc::Document& d, const doc::Item& item) {
    const doc::Graphic* g = item.content.graphic();
    if (!g) return false;
    auto asset = d.assets.find(g->asset);
    return !(asset != d.assets.end() && asset->second &&
             (asset->second->mime.starts_with("video/") || asset->second->mime.starts_with("audio/")));
}

// The captions of the pictures among the blocks, by the picture's block: a live caption of the
// picture, or a short story alone in its frame (three paragraphs at most, no heading) whose frame
// lies on the picture's page just below it or just above it, overlapping half its width or
// more; the nearest such frame, one caption a picture. The reading order keeps a grid of
// portraits row by row, so a caption need not follow its picture there.
std::map<std::size_t, CaptionOf> pair_captions(const doc::Document& d, const std::vector<Block>& blocks) {
    constexpr double GAP = 24.0;  // points between a picture and its caption at most
    constexpr std::size_t MAX_PARAS = 3;
    constexpr std::size_t MAX_BYTES = 400;
    std::vector<doc::ItemId> ids;
    std::vector<std::size_t> pictures, captions;  // block indices
    std::vector<const doc::Item*> frame_of(blocks.size(), nullptr);
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        if (const doc::ItemId* id = blocks[n].graphic()) {
            const doc::Item* item = d.item(*id);
            if (!item || !is_picture(d, *item)) continue;
            frame_of[n] = item;
            pictures.push_back(n);
            ids.push_back(*id);
        } else if (const doc::Story* s = d.story(*blocks[n].story()); s && s->frames.size() == 1) {
            if (d.endnoteStory == s->id || (d.toc && d.toc->story == s->id) || (d.index && d.index->story == s->id)) continue;
            const doc::Item* frame = d.item(s->frames.front());
            if (!frame) continue;
            frame_of[n] = frame;
            captions.push_back(n);
            ids.push_back(frame->id);
        }
    }
    std::map<std::size_t, CaptionOf> out;
    if (pictures.empty() || captions.empty()) return out;
    const std::vector<std::uint64_t> pages = doc::item_pages(d.spreads, ids);
    std::map<doc::ItemId, std::uint64_t> page_of;
    for (std::size_t k = 0; k < ids.size(); ++k) page_of.emplace(ids[k], pages[k]);
    const auto is_short = [&](const doc::Story& s) {
        if (s.paras.size() > MAX_PARAS || s.text.size() > MAX_BYTES) return false;
        for (const doc::ParaFormat& f : s.paras) {
            const doc::ExportTag* tag = d.styles->export_tag(f.style, false);
            if (tag && tag->tag.size() == 2 && tag->tag[0] == 'h') return false;
            if (detail::toc_level(d, f.style)) return false;
        }
        return true;
    };
    // (distance, caption block, picture block, above) for each pair that may be one.
    std::vector<std::tuple<double, std::size_t, std::size_t, bool>> candidates;
    for (const std::size_t c : captions) {
        const doc::Item& frame = *frame_of[c];
        const doc::Story& s = *d.story(*blocks[c].story());
        for (const std::size_t p : pictures) {
            const doc::Item& picture = *frame_of[p];
            if (frame.liveCaption && frame.liveCaption->source == picture.id) {
                candidates.emplace_back(-1.0, c, p, picture.bounds().y0 > frame.bounds().y0);
                continue;
            }
            if (!is_short(s) || page_of[frame.id] != page_of[picture.id] || page_of[frame.id] == doc::NO_PAGE) continue;
            const geom::Rect a = picture.bounds(), b = frame.bounds();
            const double overlap = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
            if (!(overlap >= 0.5 * std::min(a.x1 - a.x0, b.x1 - b.x0))) continue;
            const double below = b.y0 - a.y1, above = a.y0 - b.y1;
            if (below >= -GAP / 8 && below <= GAP) candidates.emplace_back(std::abs(below), c, p, false);
            else if (above >= -GAP / 8 && above <= GAP) candidates.emplace_back(std::abs(above), c, p, true);
        }
    }
    std::ranges::stable_sort(candidates, {}, [](const auto& t) { return std::get<0>(t); });
    std::set<std::size_t> taken;
    for (const auto& [distance, c, p, above] : candidates) {
        if (out.contains(p) || taken.contains(c)) continue;
        out.emplace(p, CaptionOf{c, above});
        taken.insert(c);
    }
    return out;
}

void graphic_block(const doc::Document& d, doc::ItemId id, const SourceFn& source, Shown& shown, Body& out,
                   Writer& writer, const doc::Story* caption, bool caption_above) {
    const doc::Item* item = d.item(id);
    const doc::Graphic* g = item ? item->content.graphic() : nullptr;
    if (!g) return;
    auto asset = d.assets.find(g->asset);
    if (is_picture(d, *item)) {
        out.html += writer.picture(*item, *g, true, caption, caption_above);
        return;
    }
    const std::string& mime = asset->second->mime;
    const bool video = mime.starts_with("video/");
    auto file = asset->second->data().empty() ? std::nullopt : shown.get(g->asset, "media");
    if (!file) {
        writer.left_out("sound or video without its file", "sounds and videos without their files");
        return;
    }
    auto& [path, shown_as] = *file;
    const std::span<const std::uint8_t> bytes(*shown_as.bytes);
    auto src = source(path, shown_as.mime, bytes);
    if (!src) {
        writer.left_out("sound or video whose type cannot be embedded", "sounds and videos whose type cannot be embedded");
        return;
    }

    out.files[path] = shown_as;
    std::string attrs;
    if (item->media) {
        const doc::MediaOptions& m = *item->media;
        if (m.controls) attrs += " controls=\"controls\"";
        if (m.playOnPageLoad) attrs += " autoplay=\"autoplay\"";
        if (m.loop) attrs += " loop=\"loop\"";
        if (m.poster) {
            if (auto poster = shown.get(*m.poster, "images")) {
                out.files[poster->first] = poster->second;
                if (video) {
                    if (auto p = source(poster->first, poster->second.mime, *poster->second.bytes))
                        attrs += " poster=\"" + writer.attr(*p) + "\"";
                }
            }
        }
    }
    const std::string element = video ? "video" : "audio";
    out.html += "<figure><" + element + " src=\"" + writer.attr(*src) + "\"" + attrs + ">" + writer.text(asset->second->name) + "</" +
                element + "></figure>\n";
}

}  // namespace body

std::vector<Block> reading_order(const doc::Document& document) {
    const bool articles = std::ranges::any_of(document.articles, &doc::Article::export_);
    return articles ? body::article_order(document) : body::layout_order(document);
}

Body body_html(const doc::Document& document, const SourceFn& source, BodyKind kind, std::string_view language) {
    Body out;
    out.language = language.empty() ? text_language(document) : std::string(language);
    body::Shown shown(document);
    body::Writer writer(document, source, shown, out, kind);
    const std::vector<Block> blocks = reading_order(document);
    const std::map<std::size_t, body::CaptionOf> captions = body::pair_captions(document, blocks);
    std::set<std::size_t> caption_blocks;
    for (const auto& [picture, caption] : captions) caption_blocks.insert(caption.block);

    // A link to a page goes to the first section showing that page's text.
    {
        std::vector<doc::ItemId> frames;
        std::vector<std::size_t> block_of;
        for (std::size_t n = 0; n < blocks.size(); ++n) {
            const doc::StoryId* id = blocks[n].story();
            const doc::Story* story = id ? document.story(*id) : nullptr;
            if (!story || caption_blocks.contains(n) || document.endnoteStory == *id) continue;
            for (const doc::ItemId frame : story->frames) {
                frames.push_back(frame);
                block_of.push_back(n);
            }
        }
        const std::vector<std::uint64_t> pages = doc::item_pages(document.spreads, frames);
        for (std::size_t k = 0; k < frames.size(); ++k)
            if (pages[k] != doc::NO_PAGE) writer.page_target(pages[k], "s" + std::to_string(block_of[k]));
    }

    for (std::size_t n = 0; n < blocks.size(); ++n) {
        const Block& block = blocks[n];
        if (const doc::ItemId* id = block.graphic()) {
            const doc::Story* caption = nullptr;
            bool above = false;
            if (auto c = captions.find(n); c != captions.end()) {
                caption = document.story(*blocks[c->second.block].story());
                above = c->second.above;
            }
            body::graphic_block(document, *id, source, shown, out, writer, caption, above);
            continue;
        }
        if (caption_blocks.contains(n)) continue;
        const doc::StoryId story_id = *block.story();
        // The endnote story is made from the endnotes, which the book carries as notes where
        // the story stands.
        if (document.endnoteStory == story_id) {
            if (out.html.find(body::ENDNOTES_HERE) == std::string::npos) out.html += body::ENDNOTES_HERE;
            continue;
        }
        const std::string anchor = "s" + std::to_string(n);
        std::string section;
        if (const doc::Story* story = document.story(story_id)) {
            const std::string first_line = story->text.substr(0, story->text.find('\n'));
            const std::string_view first = first_line;
            std::string label;
            std::size_t kept = 0;
            for (std::size_t i = 0; i < first.size() && kept < 60;) {
                const std::size_t from = i;
                const char32_t c = json::utf8::next_or_replacement(first, i);
                if (c >= 0xE000 && c <= 0xE0FF) continue;
                label.append(first.substr(from, i - from));
                ++kept;
            }
            if (!body::is_blank(label)) out.contents.push_back({anchor, std::move(label)});
            section = writer.story(*story, 0);
            section += writer.footnotes();
        }
        out.html += "<section id=\"" + anchor + "\">\n" + section + "</section>\n";
    }
    out.html += writer.footnotes();  // those of captions after the last section
    writer.finish(out.html);
    out.reasons = writer.warnings();
    for (const pkg::Warning& w : out.reasons) out.warnings.push_back(w.text());
    return out;
}

std::string text_language(const doc::Document& document) {
    const doc::Styles& styles = *document.styles;
    std::map<std::string, std::size_t> bytes;  // by tag
    for (const Block& block : reading_order(document)) {
        const doc::StoryId* id = block.story();
        const doc::Story* story = id ? document.story(*id) : nullptr;
        if (!story || story->paras.empty()) continue;
        const doc::ParaFormat* resolved_for = nullptr;
        doc::CharProps chars;
        for (const doc::RunSpan run : story->runs()) {
            if (run.end <= run.start) continue;
            const doc::ParaFormat& format = story->paras[std::min(story->para_at(run.start), story->paras.size() - 1)];
            if (resolved_for != &format) {
                chars = styles.resolve_para(format).chars;
                resolved_for = &format;
            }
            if (const auto tag = doc::language_tag(styles.resolve_char(chars, *run.format).language))
                bytes[std::string(*tag)] += run.end - run.start;
        }
    }
    const auto most = std::ranges::max_element(bytes, {}, [](const auto& kv) { return kv.second; });
    if (most != bytes.end()) return detail::language(most->first);
    if (const auto tag = doc::language_tag(styles.resolve_para_style("[Basic Paragraph]").chars.language))
        return detail::language(*tag);
    return "en";
}

std::string story_html(const doc::Document& document, doc::StoryId id) {
    const doc::Story* story = document.story(id);
    if (!story) return {};
    Body scratch;
    scratch.language = text_language(document);
    body::Shown shown(document);
    const SourceFn as_path = [](const std::string& path, std::string_view, std::span<const std::uint8_t>) {
        return std::optional<std::string>(path);
    };
    body::Writer writer(document, as_path, shown, scratch, BodyKind::Epub);
    std::string out = writer.story(*story, 0);
    out += writer.footnotes();
    return out;
}

namespace body {

template <class Style>
ClassMap classes(std::span<const Style> styles) {
    ClassMap out;
    std::set<std::string, std::less<>> taken;
    for (const Style& s : styles) {
        const std::string base = slug(s.name);
        std::string klass = base;
        for (std::uint64_t n = 2; taken.contains(klass); ++n) klass = base + "-" + std::to_string(n);
        taken.insert(klass);
        out.emplace(s.name, std::move(klass));
    }
    return out;
}

}  // namespace body

ClassMap para_classes(std::span<const doc::ParagraphStyle> styles) { return body::classes(styles); }
ClassMap char_classes(std::span<const doc::CharacterStyle> styles) { return body::classes(styles); }

std::string slug(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = json::utf8::next_or_replacement(name, i);
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
        else out += '-';
    }
    const std::size_t first = out.find_first_not_of('-');
    if (first == std::string::npos) return "basic";
    out = out.substr(first, out.find_last_not_of('-') - first + 1);
    if (out.front() >= '0' && out.front() <= '9') out = "s-" + out;
    return out;
}

std::string esc_attr(std::string_view text) {
    std::size_t dropped = 0;
    return esc_attr(text, dropped);
}

std::string esc(std::string_view text) {
    std::size_t dropped = 0;
    return esc(text, dropped);
}

std::string esc_attr(std::string_view text, std::size_t& dropped) {
    // A line separator is a line break in content but markup has no place in an attribute.
    std::string out = esc(text, dropped);
    for (std::size_t at = out.find("<br/>"); at != std::string::npos; at = out.find("<br/>", at)) out.replace(at, 5, " ");
    return out;
}

std::string esc(std::string_view text, std::size_t& dropped) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    // Bytes that need no look are copied in runs: ASCII other than the markup characters and
    // the controls, and UTF-8 sequences whose lead byte starts none of the characters below.
    const auto plain = [](unsigned char b) {
        if (b < 0x80)
            return b >= 0x20 ? b != '"' && b != '&' && b != '<' && b != '>' : b == '\t' || b == '\n' || b == '\r';
        return b != 0xC2 && b != 0xE2 && b != 0xEE && b != 0xEF;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
        out.append(text.substr(i, run - i));
        if (run == text.size()) break;
        i = run;
        const std::size_t from = i;
        const char32_t c = json::utf8::next_or_replacement(text, i);
        switch (c) {
            case '"': out += "&quot;"; continue;
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case 0xAD: out += "&#173;"; continue;
            case 0x2028: out += "<br/>"; continue;
            default: break;
        }
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
            ++dropped;
            continue;
        }
        out.append(text.substr(from, i - from));
    }
    return out;
}

bool is_tag(std::string_view name, bool inline_) {
    static constexpr std::string_view BLOCKS[] = {"p",  "h1",  "h2",  "h3",    "h4",         "h5",        "h6",
                                                  "li", "pre", "div", "aside", "blockquote", "figcaption"};
    static constexpr std::string_view RUNS[] = {"b",    "i",    "q",    "em",   "sup",   "sub",
                                                "span", "code", "mark", "cite", "small", "strong"};
    return inline_ ? std::ranges::find(RUNS, name) != std::end(RUNS)
                   : std::ranges::find(BLOCKS, name) != std::end(BLOCKS);
}

std::string_view ext(std::string_view mime) {
    static constexpr std::pair<std::string_view, std::string_view> TABLE[] = {
        {"image/jpeg", "jpg"}, {"image/gif", "gif"},   {"image/webp", "webp"}, {"image/svg+xml", "svg"},
        {"video/mp4", "mp4"},  {"video/webm", "webm"}, {"video/ogg", "ogv"},   {"video/quicktime", "mov"},
        {"audio/mpeg", "mp3"}, {"audio/mp4", "m4a"},   {"audio/aac", "aac"},   {"audio/wav", "wav"},
        {"audio/ogg", "ogg"},
    };
    for (const auto& [type, e] : TABLE)
        if (type == mime) return e;
    return "png";
}

namespace detail {

bool is_media_type(std::string_view mime) {
    const std::size_t slash = mime.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == mime.size()) return false;
    for (std::size_t i = 0; i < mime.size(); ++i)
        if (i != slash && !body::is_token_char(mime[i])) return false;
    return true;
}

std::string hex(const std::array<float, 3>& rgb) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out = "#";
    for (const float v : rgb) {
        double c = std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0;
        const int n = static_cast<int>(std::clamp(std::round(c * 255.0), 0.0, 255.0));
        out += DIGITS[n >> 4];
        out += DIGITS[n & 15];
    }
    return out;
}

std::optional<std::string> swatch_hex(const doc::Document& document, std::string_view swatch, float tint) {
    auto c = color::swatch::resolve(document.swatches, swatch, tint);
    if (!c) return std::nullopt;
    return hex(c->to_rgb());
}

std::string_view word(std::string_view english, std::string_view lang) {
    struct Row {
        std::string_view english, fr, de, es, it, pt, nl;
    };
    static constexpr Row ROWS[] = {
        {"Contents", "Table des mati\u00E8res", "Inhalt", "\u00CDndice", "Indice", "\u00CDndice", "Inhoud"},
        {"Pages", "Pages", "Seiten", "P\u00E1ginas", "Pagine", "P\u00E1ginas", "Pagina's"},
        {"Notes", "Notes", "Anmerkungen", "Notas", "Note", "Notas", "Noten"},
    };
    const std::string_view primary = lang.substr(0, lang.find('-'));
    for (const Row& r : ROWS) {
        if (r.english != english) continue;
        if (json::utf8::equal_ascii_nocase(primary, "fr")) return r.fr;
        if (json::utf8::equal_ascii_nocase(primary, "de")) return r.de;
        if (json::utf8::equal_ascii_nocase(primary, "es")) return r.es;
        if (json::utf8::equal_ascii_nocase(primary, "it")) return r.it;
        if (json::utf8::equal_ascii_nocase(primary, "pt")) return r.pt;
        if (json::utf8::equal_ascii_nocase(primary, "nl")) return r.nl;
    }
    return english;
}

std::optional<int> toc_level(const doc::Document& document, std::string_view style) {
    if (!document.toc) return std::nullopt;
    for (const doc::TocEntry& e : document.toc->entries)
        if (e.style == style) return std::clamp<int>(e.level, 1, 6);
    return std::nullopt;
}

std::string language(std::optional<std::string_view> wanted) {
    if (!wanted || wanted->empty()) return "en";
    for (const char c : *wanted)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return "en";
    return std::string(*wanted);
}

}  // namespace detail

}  // namespace brivane::epub
