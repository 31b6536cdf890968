// The reading order, the body markup with its files and contents, one story's markup, and the
// small naming and escaping helpers the stylesheet and the packages share.
//
// Markup is built by concatenation: its templates quote braces of their own.

#include "epub/body.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/reading_order.h"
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

void graphic_block(const doc::Document& d, doc::ItemId id, const SourceFn& source, Shown& shown, Body& out) {
    const doc::Item* item = d.item(id);
    const doc::Graphic* g = item ? item->content.graphic() : nullptr;
    if (!g) return;
    auto asset = d.assets.find(g->asset);
    if (asset == d.assets.end() || !asset->second || asset->second->data().empty()) return;
    const std::string& mime = asset->second->mime;
    const bool video = mime.starts_with("video/");
    const bool audio = mime.starts_with("audio/");
    auto file = shown.get(g->asset, video || audio ? "media" : "images");
    if (!file) return;
    auto& [path, shown_as] = *file;
    const std::span<const std::uint8_t> bytes(*shown_as.bytes);
    auto src = source(path, shown_as.mime, bytes);
    if (!src) return;

    if (!video && !audio) {
        const std::string& alt = item->altText.empty() ? asset->second->name : item->altText;
        std::string style;
        const std::string& align = item->exportOptions.align;
        if (align == "left" || align == "center" || align == "right") style += "text-align:" + align + ";";
        if (item->exportOptions.pageBreakBefore) style += "page-break-before:always;break-before:page;";
        out.files[path] = shown_as;
        out.html += "<figure";
        if (!style.empty()) out.html += " style=\"" + style + "\"";
        out.html += "><img src=\"" + esc_attr(*src) + "\" alt=\"" + esc_attr(alt) + "\"/></figure>\n";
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
                        attrs += " poster=\"" + esc_attr(*p) + "\"";
                }
            }
        }
    }
    const std::string element = video ? "video" : "audio";
    out.html += "<figure><" + element + " src=\"" + esc_attr(*src) + "\"" + attrs + ">" + esc(asset->second->name) + "</" +
                element + "></figure>\n";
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
        const std::string lower = detail::lower_ascii(*over.fontStyle);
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

}  // namespace body

std::vector<Block> reading_order(const doc::Document& document) {
    const bool articles = std::ranges::any_of(document.articles, &doc::Article::export_);
    return articles ? body::article_order(document) : body::layout_order(document);
}

Body body_html(const doc::Document& document, const SourceFn& source) {
    Body out;
    body::Shown shown(document);
    const std::vector<Block> blocks = reading_order(document);
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        const Block& block = blocks[n];
        if (const doc::ItemId* id = block.graphic()) {
            body::graphic_block(document, *id, source, shown, out);
            continue;
        }
        const doc::StoryId story_id = *block.story();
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
            section = story_html(document, story_id);
        }
        out.html += "<section id=\"" + anchor + "\">\n" + section + "</section>\n";
    }
    return out;
}

std::string story_html(const doc::Document& document, doc::StoryId id) {
    const doc::Story* story = document.story(id);
    if (!story) return {};
    const doc::Styles& styles = *document.styles;
    const ClassMap paras = para_classes(styles.paragraph);
    const ClassMap chars = char_classes(styles.character);
    const std::string whole = story->text.str();
    const std::string_view text = whole;
    const std::vector<doc::ByteRange> ranges = story->para_ranges();

    std::string out;
    bool in_list = false;
    // The runs are walked once for the whole story: each paragraph starts from the first run
    // that reaches into it.
    doc::RunRange runs = story->runs();
    doc::RunRange::iterator first_run = runs.begin();
    // Paragraphs in the same format as the one before resolve alike.
    const doc::ParaFormat* resolved_for = nullptr;
    bool rtl = false;
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        const doc::ParaFormat& format = p < story->paras.size() ? story->paras[p] : story->paras.back();
        const doc::ByteRange range = ranges[p];
        const doc::ExportTag* tag = styles.export_tag(format.style, false);
        std::string element = tag && is_tag(tag->tag, false) ? tag->tag : "p";
        // A caption belongs in a figure and the body has none around text: a paragraph then.
        if (element == "figcaption") element = "p";
        std::string klass;
        if (tag && !tag->class_.empty()) klass = esc_attr(tag->class_);
        else if (auto c = paras.find(format.style); c != paras.end()) klass = c->second;
        else klass = slug(format.style);
        if (!resolved_for || !(*resolved_for == format))
            rtl = styles.resolve_para(format).para.direction == doc::TextDirection::RightToLeft;
        resolved_for = &format;

        // List items only inside a list.
        if (element == "li" && !in_list) out += "<ul>\n";
        else if (element != "li" && in_list) out += "</ul>\n";
        in_list = element == "li";

        out += "<" + element + " class=\"" + klass + "\"" + (rtl ? " dir=\"rtl\"" : "") + ">";
        const std::string_view para_text = text.substr(
            std::min(range.start, text.size()), std::min(range.end, text.size()) - std::min(range.start, text.size()));
        if (body::is_blank(para_text)) out += "&#160;";
        while (first_run != runs.end() && (*first_run).end <= range.start) ++first_run;
        for (auto it = first_run; it != runs.end(); ++it) {
            const doc::RunSpan run = *it;
            if (run.start >= range.end) break;
            const std::size_t a = std::max(run.start, range.start);
            const std::size_t b = std::min(run.end, range.end);
            if (a >= b) continue;
            const doc::CharAttrs& over = *run.format->over;
            if (over.change && *over.change == doc::ChangeMark::Deleted) continue;
            if (body::hidden_by_conditions(document, over)) continue;
            const std::string run_text = esc(body::with_variables(document, text.substr(a, b - a)));
            const std::string& style_name = run.format->style;
            std::string run_element = "span";
            std::string class_attr;
            if (style_name != doc::NO_CHARACTER_STYLE) {
                const doc::ExportTag* ctag = styles.export_tag(style_name, true);
                if (ctag && is_tag(ctag->tag, true)) run_element = ctag->tag;
                std::string c;
                if (ctag && !ctag->class_.empty()) c = esc_attr(ctag->class_);
                else if (auto found = chars.find(style_name); found != chars.end()) c = found->second;
                else c = slug(style_name);
                class_attr = " class=\"" + c + "\"";
            }
            const std::string style = body::run_style(document, over);
            const std::string style_attr = style.empty() ? std::string() : " style=\"" + style + "\"";
            if (class_attr.empty() && style_attr.empty()) out += run_text;
            else out += "<" + run_element + class_attr + style_attr + ">" + run_text + "</" + run_element + ">";
        }
        out += "</" + element + ">\n";
    }
    if (in_list) out += "</ul>\n";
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
    // A line separator is a line break in content but markup has no place in an attribute.
    std::string out = esc(text);
    for (std::size_t at = out.find("<br/>"); at != std::string::npos; at = out.find("<br/>", at)) out.replace(at, 5, " ");
    return out;
}

std::string esc(std::string_view text) {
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
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) continue;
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

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string language(std::optional<std::string_view> wanted) {
    if (!wanted || wanted->empty()) return "en";
    for (const char c : *wanted)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return "en";
    return std::string(*wanted);
}

}  // namespace detail

}  // namespace brivane::epub
