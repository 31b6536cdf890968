// The export driver: a document into one finished PDF file. The sheets are drawn page by page
// with their printer's marks and links; then the outline and the structure tree are written and
// the file finished; then the passes over the finished bytes (transparency-group spaces, form
// fields and media, PDF/X-4) run, none of which can fail the export.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include "color/color.h"
#include "compose/cache.h"
#include "compose/pool.h"
#include "doc/attrs/lang.h"
#include "doc/document.h"
#include "doc/endnotes.h"
#include "doc/language.h"
#include "fonts/fontdb.h"
#include "doc/resources.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/xref.h"
#include "json/utf8.h"
#include "pdf/export.h"
#include "pdf/forms.h"
#include "pdf/links.h"
#include "pdf/pdfx.h"
#include "pdf/transitions.h"
#include "pdf/writer/annots.h"
#include "pdf/writer/document.h"
#include "pdf/writer/structure.h"

namespace brivane::pdf {

namespace {

constexpr std::string_view PRODUCT = "Brivane";

// The instant written as the file's dates; none when the clock lies before 1970.
std::optional<writer::DateTime> export_time(const PdfOptions& options) {
    if (options.fixed_time) return writer::DateTime::from_unix(*options.fixed_time);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    if (seconds < 0) return std::nullopt;
    return writer::DateTime::from_unix(seconds);
}

bool representable(double v) {
    const float f = static_cast<float>(v);
    return std::isfinite(v) && std::isfinite(f);
}

// The registration colour: every plate, spot inks included, at full strength, as the
// [Registration] swatch is written.
writer::PdfColor registration(bool pdfa) {
    return writer::SeparationColor{"All", regular(color::Color::cmyk(1, 1, 1, 1), pdfa), writer::quantize(1.0f)};
}

// Crop and bleed marks on one path, and the page information line.
void draw_marks(Exporter& ex, writer::Surface& surface, const Sheet& sheet, const std::string& title,
                const std::optional<writer::DateTime>& date) {
    const PrinterMarks& marks = ex.options->marks;
    double d = std::max(marks.offset, 0.0);
    if (ex.options->bleed) {
        for (double b : ex.document->settings->bleed) d = std::max(d, b);
    }
    const geom::Rect& t = sheet.trim;
    const geom::Rect& b = sheet.bleed_box;
    geom::BezPath path;
    auto segment = [&](geom::Point from, geom::Point to) {
        path.move_to(from);
        path.line_to(to);
    };
    if (marks.crop) {
        constexpr double L = 18;
        segment({t.x0 - d, t.y0}, {t.x0 - d - L, t.y0});
        segment({t.x0, t.y0 - d}, {t.x0, t.y0 - d - L});
        segment({t.x1 + d, t.y0}, {t.x1 + d + L, t.y0});
        segment({t.x1, t.y0 - d}, {t.x1, t.y0 - d - L});
        segment({t.x0 - d, t.y1}, {t.x0 - d - L, t.y1});
        segment({t.x0, t.y1 + d}, {t.x0, t.y1 + d + L});
        segment({t.x1 + d, t.y1}, {t.x1 + d + L, t.y1});
        segment({t.x1, t.y1 + d}, {t.x1, t.y1 + d + L});
    }
    const bool bleeds = b.x0 < t.x0 || b.y0 < t.y0 || b.x1 > t.x1 || b.y1 > t.y1;
    if (marks.bleed && bleeds) {
        constexpr double L = 9;
        segment({t.x0 - d, b.y0}, {t.x0 - d - L, b.y0});
        segment({t.x0 - d, b.y1}, {t.x0 - d - L, b.y1});
        segment({t.x1 + d, b.y0}, {t.x1 + d + L, b.y0});
        segment({t.x1 + d, b.y1}, {t.x1 + d + L, b.y1});
        segment({b.x0, t.y0 - d}, {b.x0, t.y0 - d - L});
        segment({b.x1, t.y0 - d}, {b.x1, t.y0 - d - L});
        segment({b.x0, t.y1 + d}, {b.x0, t.y1 + d + L});
        segment({b.x1, t.y1 + d}, {b.x1, t.y1 + d + L});
    }
    const writer::PdfColor colour = registration(ex.pdfa);
    if (!path.is_empty()) {
        if (const auto p = to_path(path)) {
            surface.clear_fill();
            surface.set_stroke(writer::StrokeStyle{colour, static_cast<float>(std::max(marks.weight, 0.05)), 10.0f,
                                                   writer::LineCap::Butt, writer::LineJoin::Miter, 1.0f, std::nullopt});
            surface.draw_path(*p);
            surface.clear_stroke();
        }
    }
    if (marks.page_info) {
        std::string line = fmt::format("{}    Page {}", title, sheet.label);
        if (date)
            line += fmt::format("    {:04}-{:02}-{:02} {:02}:{:02} UTC", date->year, date->month, date->day, date->hour,
                                date->minute);
        ex.plain_text(surface, line, colour, t.x0 + d + 6, t.y1 + d + 10, 6);
    }
}

using GeneratedTexts = std::map<std::pair<doc::StoryId, std::size_t>, std::string>;

// The text of paragraph `para` of story `id` as the story stores it, line feed excluded; nothing
// past the end. With `generated`, the text drawn for each mark of generated text stands before
// the mark.
std::optional<std::string> paragraph_text(const doc::Story& story, doc::StoryId id, std::size_t para,
                                          const GeneratedTexts* generated = nullptr) {
    const auto ranges = story.para_ranges();
    if (para >= ranges.size()) return std::nullopt;
    const auto& r = ranges[para];
    const std::size_t end = std::min(r.end, story.text.size());
    const std::size_t start = std::min(r.start, end);
    std::string out;
    std::size_t at = start;
    if (generated)
        for (auto it = generated->lower_bound({id, start}); it != generated->end() && it->first.first == id &&
                                                             it->first.second < end;
             ++it) {
            out += story.text.substr(at, it->first.second - at);
            out += it->second;
            at = it->first.second;
        }
    out += story.text.substr(at, end - at);
    return out;
}

// The structure element a paragraph's export tag asks for, or its heading level in the contents.
// A paragraph with right-to-left text carries its stored text as actual text: its glyphs stand
// in visual order, and readers that go by the structure take the words in the order written.
writer::StructElement paragraph_element(const doc::Document& document, doc::StoryId id, std::size_t para,
                                        bool right_to_left, const GeneratedTexts& generated) {
    writer::StructElement e{"P", std::nullopt, std::nullopt, {}, std::nullopt};
    const doc::Story* story = document.story(id);
    std::string tag;
    if (story && para < story->paras.size() && document.styles) {
        const std::string& style = story->paras[para].style;
        if (const auto* t = document.styles->export_tag(style, false)) tag = t->tag;
        // A style the table of contents lists heads the text at the contents' level.
        else if (document.toc)
            for (const doc::TocEntry& e : document.toc->entries)
                if (e.style == style) {
                    tag = fmt::format("h{}", std::clamp<int>(e.level, 1, 6));
                    break;
                }
    }
    if (tag.size() == 2 && tag[0] == 'h') {
        int level = tag[1] >= '0' && tag[1] <= '9' ? tag[1] - '0' : 1;
        level = std::clamp(level, 1, 6);
        e.role = fmt::format("H{}", level);
        if (story)
            if (const auto text = paragraph_text(*story, id, para, &generated)) e.title = doc::xref::clean(*text);
    } else if (tag == "blockquote") {
        e.role = "BlockQuote";
    }
    if (story && right_to_left)
        if (const auto text = paragraph_text(*story, id, para, &generated)) e.actual = doc::xref::clean(*text);
    return e;
}

// Per paragraph of `story`, the language tag most of its bytes are set in; empty where its runs
// name no known language.
std::vector<std::string_view> paragraph_languages(const doc::Styles& styles, const doc::Story& story,
                                                  std::map<std::string_view, std::size_t>* total = nullptr) {
    const auto ranges = story.para_ranges();
    std::vector<std::map<std::string_view, std::size_t>> bytes(ranges.size());
    std::size_t p = 0;
    const doc::ParaFormat* resolved_for = nullptr;
    doc::CharProps chars;
    for (const doc::RunSpan run : story.runs()) {
        for (std::size_t at = run.start; at < run.end && !ranges.empty();) {
            while (p + 1 < ranges.size() && at >= ranges[p].end) ++p;
            const std::size_t to = p + 1 < ranges.size() ? std::min(run.end, std::max(ranges[p].end, at + 1)) : run.end;
            const doc::ParaFormat& format = story.paras[std::min(p, story.paras.size() - 1)];
            if (resolved_for != &format) {
                chars = styles.resolve_para(format).chars;
                resolved_for = &format;
            }
            if (const auto tag = doc::language_tag(styles.resolve_char(chars, *run.format).language); tag && !tag->empty()) {
                bytes[p][*tag] += to - at;
                if (total) (*total)[*tag] += to - at;
            }
            at = to;
        }
    }
    std::vector<std::string_view> out(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (const auto most = std::ranges::max_element(bytes[i], {}, [](const auto& kv) { return kv.second; });
            most != bytes[i].end())
            out[i] = most->first;
    return out;
}

// The elements inside `e` from `children`: each Table gets its rows in order, and a paragraph
// holding nothing of its own but them gives way to them.
void put_children(std::vector<writer::StructElement>& out, writer::StructElement e,
                  std::vector<writer::StructElement> children) {
    if (e.kids.empty() && !e.title && !children.empty()) {
        for (auto& c : children) out.push_back(std::move(c));
        return;
    }
    e.children = std::move(children);
    out.push_back(std::move(e));
}

}  // namespace

std::string text_language(const doc::Document& document) {
    std::map<std::string_view, std::size_t> bytes;
    if (document.styles)
        for (const auto& [id, story] : document.stories)
            if (story) (void)paragraph_languages(*document.styles, *story, &bytes);
    if (const auto most = std::ranges::max_element(bytes, {}, [](const auto& kv) { return kv.second; });
        most != bytes.end())
        return std::string(most->first);
    if (document.styles)
        if (const auto tag = doc::language_tag(document.styles->resolve_para_style("[Basic Paragraph]").chars.language);
            tag && !tag->empty())
            return std::string(*tag);
    return {};
}

namespace {

// Each paragraph of the endnote story that holds an endnote's text becomes a Note in the
// paragraph of its reference, when both are in this PDF.
void file_endnotes(Exporter& ex) {
    const doc::Document& d = *ex.document;
    const doc::Story* notes = d.endnoteStory ? d.story(*d.endnoteStory) : nullptr;
    if (!notes) return;
    for (const doc::EndnotePlace& place : d.endnote_places()) {
        const auto found = ex.paragraph_tags.find({*d.endnoteStory, notes->para_at(place.start)});
        const doc::Story* from = d.story(place.story);
        if (found == ex.paragraph_tags.end() || !from) continue;
        std::optional<std::size_t> mark;
        for (std::size_t k = 0; k < from->endnotes.size() && !mark; ++k)
            if (from->endnotes[k] && from->endnotes[k]->id == place.id)
                mark = nth_mark(ex.flat_text(*from), doc::ENDNOTE_MARK, k);
        if (!mark) continue;
        const std::pair reference{place.story, from->para_at(*mark)};
        if (!ex.paragraph_tags.contains(reference)) continue;
        writer::StructElement note{"Note", std::nullopt, std::nullopt, std::move(found->second)};
        note.position = SIZE_MAX;  // after the paragraph's own text
        ex.paragraph_tags.erase(found);
        ex.paragraph_children[reference].push_back(std::move(note));
    }
}

// The structure tree from the entries collected while drawing. A paragraph in another language
// than the document's says its own.
std::vector<writer::StructElement> tag_pass(Exporter& ex, std::string_view language) {
    file_endnotes(ex);
    std::vector<writer::StructElement> out;
    for (const auto& entry : ex.tags) {
        if (const auto* node = std::get_if<StructNode>(&entry.value)) {
            out.push_back({node->role, std::nullopt, node->alt, node->kids, std::nullopt});
            continue;
        }
        const doc::StoryId id = std::get<doc::StoryId>(entry.value);
        const doc::Story* story = ex.document->story(id);
        std::vector<std::string_view> languages;
        if (story && ex.document->styles) languages = paragraph_languages(*ex.document->styles, *story);
        auto it = ex.paragraph_tags.lower_bound({id, 0});
        while (it != ex.paragraph_tags.end() && it->first.first == id) {
            writer::StructElement e =
                paragraph_element(*ex.document, id, it->first.second, ex.rtl_paragraphs.contains(it->first),
                                  ex.generated_texts);
            e.kids = std::move(it->second);
            if (it->first.second < languages.size() && !languages[it->first.second].empty() &&
                languages[it->first.second] != language)
                e.lang = std::string(languages[it->first.second]);
            std::vector<writer::StructElement> children;
            if (auto found = ex.paragraph_children.find(it->first); found != ex.paragraph_children.end())
                children = std::move(found->second);
            put_children(out, std::move(e), std::move(children));
            it = ex.paragraph_tags.erase(it);
        }
    }
    return out;
}

writer::Destination destination(const links::Dest& d, std::span<const writer::Ref> pages,
                                std::span<const double> heights) {
    return {pages[d.page], static_cast<float>(heights[d.page])};
}

std::vector<writer::OutlineItem> outline_items(const std::vector<links::OutlineNode>& nodes,
                                               std::span<const writer::Ref> pages, std::span<const double> heights) {
    std::vector<writer::OutlineItem> out;
    for (const auto& n : nodes)
        out.push_back({n.title, destination(n.dest, pages, heights), outline_items(n.children, pages, heights)});
    return out;
}

// Sheet `i`, to be written under `ref` at `width` × `height`, drawn into `page`: its boxes, its
// spread under the bleed box's clip, its printer's marks.
void draw_sheet(Exporter& ex, const Sheet& sheet, writer::Ref ref, double width, double height, std::size_t i,
                const std::string& title, const std::optional<writer::DateTime>& date, writer::Page& page) {
    const PdfOptions& options = *ex.options;
    ex.sheet_index = i;
    const geom::Rect& m = sheet.media_box;
    page.width = width;
    page.height = height;
    auto relative = [&](const geom::Rect& r) { return geom::Rect{r.x0 - m.x0, r.y0 - m.y0, r.x1 - m.x0, r.y1 - m.y0}; };
    page.bleed = relative(sheet.bleed_box);
    page.trim = relative(sheet.trim);
    if (options.tagged) page.extra.set("StructParents", static_cast<std::int64_t>(i));

    writer::Surface surface(ex.resources, ref, static_cast<float>(page.width), static_cast<float>(page.height));
    surface.push_transform(geom::Affine::translate({-m.x0, -m.y0}));
    ex.clip = sheet.bleed_box;
    const auto& b = sheet.bleed_box;
    if (const auto clip = writer::Path::rect(static_cast<float>(b.x0), static_cast<float>(b.y0),
                                             static_cast<float>(b.x1), static_cast<float>(b.y1))) {
        surface.push_clip(*clip);
        ex.spread(surface, sheet.spread);
        surface.pop();
    }
    const auto& marks = options.marks;
    if (marks.crop || marks.bleed || marks.page_info) {
        if (options.tagged) surface.begin_page_artifact();
        draw_marks(ex, surface, sheet, title, date);
        if (options.tagged) surface.end_marked();
    }
    surface.pop();
    surface.finish(page);
}

// A sheet drawn ahead: its page (contents naming streams still to be numbered) and what the
// drawing left to settle.
struct SheetAhead {
    writer::Page page;
    writer::Speculation drawn;
    bool reached = false;  // a thread drew it
};

using DrawSheet = std::function<void(Exporter&, std::size_t, writer::Page&)>;

// Sheets 1 to `count` − 1 drawn ahead on the shared pool's threads and this one, each thread
// with its own copy of the exporter; the document stands still meanwhile. A thread whose copy
// met something only the document's thread may do takes a fresh copy, and after a few such
// sheets leaves the rest to the others: a file of placed images draws in turn as before.
std::vector<SheetAhead> draw_ahead(const Exporter& ex, std::size_t count, const DrawSheet& draw) {
    std::vector<SheetAhead> out(count - 1);
    std::atomic<std::size_t> next{1};
    (void)ex.pdf.fonts();  // made here: the threads only read the font set
    const auto drawer = [&] {
        std::unique_ptr<Exporter> own = ex.fork();
        for (int misses = 0; misses < 3;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            SheetAhead& a = out[i - 1];
            {
                const writer::Speculating ahead(a.drawn);
                draw(*own, i, a.page);
            }
            a.reached = true;
            if (a.drawn.unsettled) {
                ++misses;
                own = ex.fork();
            }
        }
    };
    compose::WorkerPool& pool = compose::WorkerPool::global();
    std::vector<std::future<void>> running;
    for (std::size_t k = 0; k < pool.workers(); ++k) running.push_back(pool.submit(drawer));
    // Every thread is done with the state here before a failure goes on to the caller.
    std::exception_ptr failed;
    try {
        drawer();
    } catch (...) {
        failed = std::current_exception();
    }
    for (auto& r : running) {
        try {
            r.get();
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
    }
    if (failed) std::rethrow_exception(failed);
    return out;
}

// Writes what a sheet drawn ahead left: its notes, then its content streams, numbered now as
// drawing it in turn would number them; false (the sheet is to be drawn in turn) when the
// drawing did not stand.
bool settle(writer::Document& pdf, SheetAhead& a, writer::Page& page) {
    if (!a.reached || a.drawn.unsettled) return false;
    // The contents name one stream, or an array of them, each still unnumbered.
    const auto& contents = a.page.contents;
    const auto* parts = contents ? contents->get<writer::Array>() : nullptr;
    const std::size_t streams = !contents ? 0 : parts ? parts->size() : contents->get<writer::Ref>() ? 1 : SIZE_MAX;
    if (streams != a.drawn.streams.size() || !pdf.fonts().settle(a.drawn.notes)) return false;
    writer::Array refs;
    for (auto& body : a.drawn.streams)
        refs.push_back(pdf.settings().compress ? pdf.add_packed_stream(writer::Dict{}, std::move(body))
                                               : pdf.add_stream(writer::Dict{}, body, false));
    page = std::move(a.page);
    if (parts) page.contents = std::move(refs);
    else if (page.contents) page.contents = refs.front();
    return true;
}

// The font the form's text fields are filled with: one holding the letters of the document's
// language and of the fields' own texts; none without text fields or when it cannot be made.
std::unique_ptr<forms::FieldFont> field_font(const doc::Document& d, std::span<const forms::Field> fields) {
    std::string texts;
    bool typed = false;  // a field a reader types into or picks a text in
    for (const forms::Field& f : fields) {
        if (f.field.kind == doc::FieldKind::CheckBox || f.field.kind == doc::FieldKind::Signature) continue;
        typed = true;
        texts += f.field.value;
        for (const std::string& o : f.field.options) texts += o;
    }
    if (!typed) return nullptr;
    const fonts::ScopedFonts db = fonts::FontDb::global().scoped(0);
    auto face = db.face("Source Sans 3", "Regular");
    if (!face) return nullptr;
    const std::string language = doc::document_language_tag(d);
    // A language written in a script the face lacks takes the face its fallback finds for it.
    UScriptCode scripts[4];
    UErrorCode status = U_ZERO_ERROR;
    UChar sample[8];
    if (uscript_getCode(language.c_str(), scripts, 4, &status) > 0 && U_SUCCESS(status)) {
        const std::int32_t n = uscript_getSampleString(scripts[0], sample, 8, &status);
        UChar32 ch = 0;
        if (U_SUCCESS(status) && n > 0) U16_GET(sample, 0, 0, n, ch);
        if (ch > 0 && !face->covers(static_cast<char32_t>(ch)))
            if (auto other = db.fallback_for(static_cast<char32_t>(ch), face->id, language)) face = std::move(other);
    }
    auto font = forms::field_font(*face, language, texts);
    return font ? std::make_unique<forms::FieldFont>(std::move(*font)) : nullptr;
}

}  // namespace

std::expected<ExportReport, PdfError> export_pdf_with_report(std::shared_ptr<const doc::Document> document,
                                                             const compose::Cache& cache, const PdfOptions& options) {
    const doc::Document& d = *document;
    auto listed = sheets(d, options);
    if (!listed) return std::unexpected(listed.error());
    const std::vector<Sheet>& list = *listed;

    // Page sizes first: an export that cannot be written is refused before anything is drawn.
    std::vector<double> widths, heights;
    for (const auto& s : list) {
        const double w = std::max(s.media_box.width(), 1.0), h = std::max(s.media_box.height(), 1.0);
        if (!representable(w) || !representable(h)) return std::unexpected(PdfError::nothing_to_export());
        widths.push_back(w);
        heights.push_back(h);
    }

    writer::Settings settings = writer::Settings::for_standard(options.standard);
    settings.compress = options.compress_streams;
    const std::string title = options.title.value_or(d.title);
    if (!title.empty()) settings.meta.title = title;
    settings.meta.creator = std::string(PRODUCT);
    settings.meta.producer = std::string(PRODUCT);
    if (options.author) settings.meta.authors.push_back(*options.author);
    const auto date = export_time(options);
    settings.meta.date = date;
    writer::Document pdf(settings);

    auto shared_options = std::make_shared<const PdfOptions>(options);
    Exporter ex(document, cache, shared_options, pdf);
    ex.sheet_list = &list;
    if (options.standard == Standard::A2b)
        ex.warn("PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is available yet)");

    std::vector<writer::Ref> pages;
    pages.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) pages.push_back(pdf.reserve());

    if (const auto nodes = links::outline(d, list))
        pdf.set_catalog("Outlines", writer::write_outline(pdf, outline_items(*nodes, pages, heights)));
    // A reader names the pages as the document does (i, ii, 1 …), not by their place in the file.
    writer::Array labels;
    for (const links::LabelRange& range : links::page_labels(d, options, list)) {
        writer::Dict label;
        if (range.style) label.set("S", writer::name(std::string(1, *range.style)));
        if (!range.prefix.empty()) label.set("P", writer::text(range.prefix));
        if (range.style && range.start != 1) label.set("St", range.start);
        labels.push_back(range.sheet);
        labels.push_back(std::move(label));
    }
    pdf.set_catalog("PageLabels", writer::Dict{{"Nums", std::move(labels)}});

    const auto draw = [&](Exporter& on, std::size_t i, writer::Page& page) {
        draw_sheet(on, list[i], pages[i], widths[i], heights[i], i, title, date, page);
    };
    // The first sheet makes the fonts and paints the others mostly share; then the rest are drawn
    // ahead at once on the pool, and each is settled (or drawn again) in turn, so the file is the
    // same. A tagged file files its spans in drawing order, and on a pool thread the pool runs
    // nothing beside it: both draw in turn.
    std::vector<SheetAhead> ahead;
    const bool parallel = !options.tagged && list.size() > 2 && compose::WorkerPool::global().workers() > 0 &&
                          !compose::WorkerPool::on_worker();
    for (std::size_t i = 0; i < list.size(); ++i) {
        writer::Page page;
        if (i == 1 && parallel) ahead = draw_ahead(ex, list.size(), draw);
        if (i == 0 || ahead.empty() || !settle(pdf, ahead[i - 1], page)) draw(ex, i, page);

        for (const auto& a : links::annotations(d, cache, list, i)) {
            writer::LinkAnnotation link{a.x0, a.y0, a.x1, a.y1, std::string(), a.contents};
            if (const auto* uri = std::get_if<links::Uri>(&a.target)) {
                // A document read from a file may hold an address no command would take.
                if (auto why = doc::address_refusal(uri->text)) {
                    ex.warn(fmt::format("a link was left out: {}", why->message()));
                    continue;
                }
                link.target = uri->text;
            } else link.target = destination(std::get<links::Dest>(a.target), pages, heights);
            page.annots.push_back(writer::link_annotation(link, page.height, ex.pdfa));
        }
        pdf.put_page(pages[i], page);
    }

    // The document's language, for every reader that speaks or checks its text.
    const std::string language = text_language(d);
    if (!language.empty()) pdf.set_catalog("Lang", writer::text(language));
    if (options.tagged) writer::write_structure(pdf, tag_pass(ex, language), pages);
    if (auto checked = ex.check_placed_versions(); !checked) return std::unexpected(checked.error());

    auto finished = pdf.finish();
    if (!finished) return std::unexpected(PdfError::writer(finished.error()));
    for (const std::string& w : pdf.warnings()) ex.warn(w);
    Bytes bytes = std::move(*finished);

    if (transitions::blends_in_cmyk(options.standard, d.settings->blendSpace)) pdfx::cmyk_group_spaces(bytes);

    const auto fields = forms::collect(d, list);
    const auto media = options.media ? forms::collect_media(d, list) : std::vector<forms::Media>{};
    bool x4 = options.standard == Standard::X4;
    if (!fields.empty() || !media.empty()) {
        if (x4) {
            ex.warn(warning("PDF/X-4: form fields and media were left out"));
        } else if (options.standard == Standard::A2b) {
            // PDF/A-2 forbids what the fields and media bring (fields needing appearances, a font
            // that is not embedded, embedded video): adding them would break the conformance
            // the file claims.
            ex.warn("PDF/A: form fields and media were left out");
        } else if (auto added = forms::add_fields(bytes, fields, media, field_font(d, fields).get())) {
            bytes = std::move(*added);
        } else {
            ex.warn("form fields and media couldn't be added to this PDF");
        }
    }
    if (x4) {
        // A file is labelled PDF/X-4 only when it is one: a printer trusts the label.
        auto made = pdfx::make_pdfx4(bytes, title);
        if (!made) return std::unexpected(PdfError::not_pdfx4("the output intent couldn't be added"));
        const std::vector<std::string> findings = pdfx::check_pdfx4(*made);
        if (!findings.empty()) return std::unexpected(PdfError::not_pdfx4(fmt::format("{}", fmt::join(findings, "; "))));
        bytes = std::move(*made);
    }

    ExportReport report;
    report.bytes = std::move(bytes);
    for (auto& w : ex.warnings)
        if (report.warnings.empty() || report.warnings.back() != w) report.warnings.push_back(std::move(w));
    report.reasons = ex.templates_for(report.warnings);
    report.pages = list.size();
    return report;
}

std::expected<Bytes, PdfError> export_pdf(std::shared_ptr<const doc::Document> document, const compose::Cache& cache,
                                          const PdfOptions& options) {
    auto report = export_pdf_with_report(std::move(document), cache, options);
    if (!report) return std::unexpected(report.error());
    return std::move(report->bytes);
}

}  // namespace brivane::pdf
