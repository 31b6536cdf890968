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

#include "color/swatch.h"
#include "compose/xref.h"
#include "doc/anchored.h"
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

// ---- the story writer: paragraphs, runs, notes, tables and objects anchored in text

// How deeply cells, notes and anchored frames are followed into one another: deeper than any
// book holds, and shallow enough that a crafted file cannot exhaust the stack.
constexpr int MAX_DEPTH = 8;

class Writer {
public:
    Writer(const doc::Document& d, const SourceFn& source, Shown& shown, Body& out, BodyKind kind)
        : d_(d),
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
            if (address && !doc::address_refusal(*address)) links_[t->story].push_back({t->start, t->end, *address});
            else if (!address) left_out("link to a page", "links to pages");
            else left_out("link to an address a reader may not follow", "links to addresses a reader may not follow");
        }
        for (auto& [story, list] : links_) std::ranges::sort(list, {}, &Link::start);
    }

    // The story's paragraphs; `lead` goes inside the first paragraph, before its text (a note's
    // back link). Headings of a top-level story get an id and a navigation entry.
    std::string story(const doc::Story& story, int depth, std::string_view lead = {});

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

    // A picture as `<img>` (inline) or in a figure; empty when it cannot be shown, counted.
    std::string picture(const doc::Item& item, const doc::Graphic& g, bool figure);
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

    // A text hyperlink of a story: bytes [start, end) of its text and the address.
    struct Link {
        std::size_t start = 0, end = 0;
        std::string href;
    };

    // The marks of one kind counted so far in the story being written: the list index of the
    // next one.
    struct Counters {
        std::size_t notes = 0, endnotes = 0, objects = 0, xrefs = 0;
    };

    std::string runs_of(const doc::Story& story, std::string_view text, doc::ByteRange range,
                        doc::RunRange::iterator& first_run, doc::RunRange::iterator end, Counters& counts,
                        std::size_t& counted_to, std::string& after, int depth);
    void count_marks(std::string_view text, std::size_t from, std::size_t to, Counters& counts) const;
    std::string mark(const doc::Story& story, char32_t c, Counters& counts, std::string& after, int depth);
    std::string note_ref(const doc::Story& story, std::size_t index, bool endnote, int depth);
    std::string anchored(const doc::Item& item, std::string& after, int depth);
    std::string table(const doc::Table& table, int depth);
    std::string notes_list(std::vector<Note>& notes, std::string_view note_type);

    const doc::Document& d_;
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
    std::map<std::string, std::pair<std::string, std::size_t>> left_;
    // By story, in order of their starts.
    std::map<doc::StoryId, std::vector<Link>> links_;
};

std::string Writer::picture(const doc::Item& item, const doc::Graphic& g, bool figure) {
    auto asset = d_.assets.find(g.asset);
    std::optional<std::pair<std::string, PackageFile>> file;
    if (asset != d_.assets.end() && asset->second && !asset->second->data().empty())
        file = shown_.get(g.asset, "images");
    if (!file) {
        left_out("picture without a file that can be read", "pictures without a file that can be read");
        return {};
    }
    auto& [path, shown_as] = *file;
    auto src = source_(path, shown_as.mime, *shown_as.bytes);
    if (!src) {
        left_out("picture whose type cannot be embedded", "pictures whose type cannot be embedded");
        return {};
    }
    out_.files[path] = shown_as;
    const std::string& alt = item.altText.empty() ? asset->second->name : item.altText;
    const std::string img = "<img src=\"" + attr(*src) + "\" alt=\"" + attr(alt) + "\"/>";
    if (!figure) return img;
    std::string style;
    const std::string& align = item.exportOptions.align;
    if (align == "left" || align == "center" || align == "right") style += "text-align:" + align + ";";
    if (item.exportOptions.pageBreakBefore) style += "page-break-before:always;break-before:page;";
    return "<figure" + (style.empty() ? std::string() : " style=\"" + style + "\"") + ">" + img + "</figure>\n";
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
    if (endnote || !epub_) endnotes_.push_back(std::move(made));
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
            if (k < story.xrefs.size() && story.xrefs[k]) return this->text(compose::xref::xref_text(d_, *story.xrefs[k], nullptr));
            return {};
        }
        default: return {};
    }
}

std::string Writer::runs_of(const doc::Story& story, std::string_view text, doc::ByteRange range,
                            doc::RunRange::iterator& first_run, doc::RunRange::iterator end, Counters& counts,
                            std::size_t& counted_to, std::string& after, int depth) {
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
                content += "<a href=\"" + attr(link.href) + "\">" + piece(p0, p1) + "</a>";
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
        if (class_attr.empty() && style_attr.empty()) out += content;
        else out += "<" + run_element + class_attr + style_attr + ">" + content + "</" + run_element + ">";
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

std::string Writer::story(const doc::Story& story, int depth, std::string_view lead) {
    const doc::Styles& styles = *d_.styles;
    const std::string whole = story.text.str();
    const std::string_view text = whole;
    const std::vector<doc::ByteRange> ranges = story.para_ranges();

    std::string out;
    // The list element open around the paragraphs written so far (its opening tag without the
    // start, and its closing tag), and the number the next item of an open numbered list shows.
    std::string list_open, list_close;
    std::uint32_t list_next = 0;
    const auto end_list = [&] {
        out += list_close;
        list_open.clear();
        list_close.clear();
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
    // Paragraphs in the same format as the one before resolve alike.
    const doc::ParaFormat* resolved_for = nullptr;
    bool rtl = false;
    doc::ParaProps resolved;
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        const doc::ParaFormat& format = p < story.paras.size() ? story.paras[p] : story.paras.back();
        const doc::ByteRange range = ranges[p];
        const std::string_view para_text = text.substr(
            std::min(range.start, text.size()), std::min(range.end, text.size()) - std::min(range.start, text.size()));

        // A table stands in a paragraph of its own: the table in the paragraph's place.
        std::string table_html;
        if (format.table && para_text.find(doc::mark_text(doc::TABLE_MARK)) != std::string_view::npos) {
            auto t = story.tables.find(*format.table);
            if (t == story.tables.end() || !t->second) left_out("table without its cells", "tables without their cells");
            else if (depth >= MAX_DEPTH) left_out("table nested too deeply", "tables nested too deeply");
            else table_html = table(*t->second, depth);
        }

        const doc::ExportTag* tag = styles.export_tag(format.style, false);
        std::string element = tag && is_tag(tag->tag, false) ? tag->tag : "p";
        // A caption belongs in a figure and the body has none around text: a paragraph then.
        if (element == "figcaption") element = "p";
        std::string klass;
        if (tag && !tag->class_.empty()) klass = attr(tag->class_);
        else if (auto c = paras_.find(format.style); c != paras_.end()) klass = c->second;
        else klass = slug(format.style);
        if (!resolved_for || !(*resolved_for == format)) {
            resolved = styles.resolve_para(format).para;
            rtl = resolved.direction == doc::TextDirection::RightToLeft;
        }
        resolved_for = &format;

        std::string after;  // blocks that follow the paragraph: anchored text frames
        std::string content = runs_of(story, text, range, first_run, runs.end(), counts, counted_to, after, depth);
        const bool only_table = !table_html.empty() && is_blank(with_variables(d_, esc(para_text)));
        if (only_table) {
            end_list();
            if (p == 0 && !lead.empty()) out += "<p>" + std::string(lead) + "</p>\n";
            out += table_html;
            out += after;
            continue;
        }

        // A bulleted or numbered paragraph is an item of its list; one in a heading or another
        // block keeps its element and shows its marker as text. List items only inside a list.
        const std::uint32_t number = p < numbers.size() ? numbers[p] : 0;
        std::optional<ListItem> item = list_item(resolved, number);
        if (item && element != "p" && element != "li") {
            if (item->marker.empty())
                item->marker = item->numbered ? doc::format(resolved.numberStyle, number) + "." + resolved.listSeparator
                                              : resolved.bulletChar + resolved.listSeparator;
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
            end_list();
        } else if (item->open != list_open) {
            end_list();
            list_open = item->open;
            list_close = item->close;
            std::string open = item->open;
            if (item->numbered && number != 1) open.insert(3, " start=\"" + std::to_string(number) + "\"");
            out += open + "\n";
            list_next = number + 1;
        } else if (item->numbered) {
            if (number != list_next) value_attr = " value=\"" + std::to_string(number) + "\"";
            list_next = number + 1;
        }

        std::string id_attr;
        const bool heading = depth == 0 && (element == "h1" || element == "h2" || element == "h3");
        if (heading) {
            std::string label;
            for (std::size_t i = 0; i < para_text.size();) {
                const std::size_t from = i;
                const char32_t c = json::utf8::next_or_replacement(para_text, i);
                if (c >= 0xE000 && c <= 0xE1FF) continue;
                label.append(para_text.substr(from, i - from));
            }
            const std::string_view trimmed = json::utf8::trim(label);
            if (!trimmed.empty()) {
                const std::string anchor = "h" + std::to_string(headings_++);
                id_attr = " id=\"" + anchor + "\"";
                out_.headings.push_back({anchor, std::string(trimmed), element[1] - '0'});
            }
        }

        out += "<" + element + id_attr + value_attr + " class=\"" + klass + "\"" + (rtl ? " dir=\"rtl\"" : "") + ">";
        if (p == 0) out += lead;
        if (is_blank(para_text)) out += "&#160;";
        out += content;
        if (element == "li") {
            out += after + table_html;
            after.clear();
            table_html.clear();
        }
        out += "</" + element + ">\n";
        out += table_html;
        out += after;
    }
    end_list();
    if (ranges.empty() && !lead.empty()) out += "<p>" + std::string(lead) + "</p>\n";
    return out;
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
    if (!epub_ || pending_.empty()) return {};
    std::string out;
    // Footnotes inside footnotes are met while their parents are written: each round writes them.
    while (!pending_.empty()) {
        std::vector<Note> round = std::move(pending_);
        pending_.clear();
        out += notes_list(round, "footnote");
    }
    return out;
}

std::string Writer::notes_at_end() {
    if (endnotes_.empty()) return {};
    std::string out;
    const std::string heading = d_.endnoteOptions->heading.empty() ? std::string("Notes") : d_.endnoteOptions->heading;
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
    return out;
}

void graphic_block(const doc::Document& d, doc::ItemId id, const SourceFn& source, Shown& shown, Body& out,
                   Writer& writer) {
    const doc::Item* item = d.item(id);
    const doc::Graphic* g = item ? item->content.graphic() : nullptr;
    if (!g) return;
    auto asset = d.assets.find(g->asset);
    const bool clip = asset != d.assets.end() && asset->second &&
                      (asset->second->mime.starts_with("video/") || asset->second->mime.starts_with("audio/"));
    if (!clip) {
        out.html += writer.picture(*item, *g, true);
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

Body body_html(const doc::Document& document, const SourceFn& source, BodyKind kind) {
    Body out;
    body::Shown shown(document);
    body::Writer writer(document, source, shown, out, kind);
    const std::vector<Block> blocks = reading_order(document);
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        const Block& block = blocks[n];
        if (const doc::ItemId* id = block.graphic()) {
            body::graphic_block(document, *id, source, shown, out, writer);
            continue;
        }
        const doc::StoryId story_id = *block.story();
        // The endnote story is made from the endnotes, which the book carries as notes.
        if (document.endnoteStory == story_id) continue;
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
    out.html += writer.notes_at_end();
    out.reasons = writer.warnings();
    for (const pkg::Warning& w : out.reasons) out.warnings.push_back(w.text());
    return out;
}

std::string story_html(const doc::Document& document, doc::StoryId id) {
    const doc::Story* story = document.story(id);
    if (!story) return {};
    Body scratch;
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

std::string language(std::optional<std::string_view> wanted) {
    if (!wanted || wanted->empty()) return "en";
    for (const char c : *wanted)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return "en";
    return std::string(*wanted);
}

}  // namespace detail

}  // namespace brivane::epub
