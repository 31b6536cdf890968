// Importing images one per page, the natural order of file names, titles from file names, the
// effective resolution of placed images, and `quendrel.updateImageToc`.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "doc/text.h"
#include "engine/cmd/file.h"
#include "engine/cmd/quendrel.h"
#include "engine/cmd/spec.h"
#include "engine/quendrel/builder.h"
#include "engine/quendrel/image_toc.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "format/package.h"
#include "geom/shapes.h"
#include "json/utf8.h"
#include "render/placed.h"

namespace brivane::engine::cmd::quendrel {

namespace quendrel_images {

namespace fs = std::filesystem;
using engine::quendrel::IMPORT_IMAGES;

// An import gathers paths from the request and from a folder sorted by natural_key, reads and
// measures the files, and then edits the document in one session.edit call. Inside that edit each
// image takes a blank page or a newly inserted one, gets a scaled frame and optionally a title,
// and is recorded as an entry for the illustrated table appended at the end. The table functions
// further down wrap the engine's versions and turn their results into command replies. graphic_ppi
// stands apart and measures the resolution of images already placed.
constexpr std::string_view UPDATE_IMAGE_TOC = "quendrel.updateImageToc";
constexpr std::string_view IMPORT_LAYER = "Images importées et table illustrée";
constexpr std::size_t MAX_IMAGES = 2000;
// 256 shifted left by 20 bits is 268,435,456 bytes, the limit handed to read_file for each file.
constexpr std::uint64_t MAX_IMAGE_BYTES = std::uint64_t{256} << 20;
// Lower case without dots, since folder_images lowers the extension before the lookup. Paths
// listed explicitly skip this table and are judged by image_size alone.
constexpr std::string_view EXTENSIONS[] = {"png", "jpg", "jpeg", "gif", "tif", "tiff", "bmp", "psd", "svg", "webp"};

struct ImageFile {
    std::string path;
    std::string name;
    doc::AssetBytes contents;
    std::array<std::uint32_t, 2> pixels{0, 0};
};

// The text after the last "." that is not the first character; none without one.
std::optional<std::string_view> extension(std::string_view name) {
    // "a.tar.gz" gives "gz", ".png" gives none because its dot comes first, and "a." gives an
    // empty extension, which matches no entry in EXTENSIONS.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// The last component when it is a normal name, else none.
std::optional<std::string> normal_name(std::string_view path) {
    const fs::path p{std::string(path)};
    const std::string last = p.filename().string();
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return last;
}

// None means either that the page does not exist or that it has no parent; callers cannot tell the
// two apart.
std::optional<doc::SpreadId> parent_of(const doc::Document& d, std::uint64_t page) {
    const doc::Page* p = engine::quendrel::find_page(d, page);
    return p ? p->parent : std::nullopt;
}

bool has_paragraph_style(const doc::Document& d, std::string_view name) {
    return std::ranges::any_of(d.styles->paragraph, [&](const doc::ParagraphStyle& p) { return p.name == name; });
}

}  // namespace quendrel_images

using namespace quendrel_images;

// Splits a name into alternating runs of digits and other text, so that comparing keys compares
// numbers by value. "img9" ends in (0, 9, "9") and "img10" in (0, 10, "10"), so 9 sorts first. The
// leading 0 or 1 places a digit run ahead of a text run at the same position.
NaturalKey natural_key(std::string_view name) {
    NaturalKey key;
    std::string run;
    bool digits = false;
    const auto emit = [&] {
        if (run.empty()) return;
        if (digits) {
            std::uint64_t v = 0;
            bool over = false;
            for (const char c : run) {
                const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
                // Tests before multiplying, so v never wraps. The flag stays set once raised, and
                // such a run gets the largest value, leaving the digit string to order overlong
                // numbers among themselves.
                if (v > (UINT64_MAX - d) / 10) over = true;
                else v = v * 10 + d;
            }
            // The run itself breaks ties between equal values: "007" and "7" are both 7, and "007"
            // comes first.
            key.emplace_back(0, over ? UINT64_MAX : v, run);
        } else {
            key.emplace_back(1, 0, doc::text::lower(run));
        }
        run.clear();
    };
    for (const char c : name) {
        const bool digit = c >= '0' && c <= '9';
        // A change of kind closes the current run. A name that starts with a digit triggers this
        // at once, and emit ignores the still empty run.
        if (digit != digits) {
            emit();
            digits = digit;
        }
        run.push_back(c);
    }
    // The last run has no change of kind after it, so it must be flushed here.
    emit();
    return key;
}

// Drops the folder, the extension and a leading number with its separators: "012 -
// Sunset_beach.jpg" becomes "Sunset beach". If nothing is left, as with "2024.png", the stem
// "2024" is returned instead of an empty title.
std::string title_from_filename(std::string_view path) {
    std::string stem(path);
    if (auto last = normal_name(path)) {
        stem = *last;
        if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot != 0) stem.resize(dot);
    }
    std::string_view rest = stem;
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
    // Runs after the digits are gone, and also strips separators from a name that had no number.
    // Digits behind the separators stay: "01-02.png" gives "02".
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '-' || rest.front() == '.' || rest.front() == '_'))
        rest.remove_prefix(1);
    std::string out(rest);
    std::ranges::replace(out, '_', ' ');
    const std::string_view trimmed = json::utf8::trim(out);
    return trimmed.empty() ? stem : std::string(trimmed);
}

// Looks at the folder itself without descending into subfolders, and returns full paths in natural
// order. An empty result is not an error here; import_images rejects it if no other path was
// given.
EngineResult<std::vector<std::string>> folder_images(std::string_view folder) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(std::string(folder)), ec);
    if (ec) return std::unexpected(EngineError::doc(file_failure(folder, ec)));
    std::vector<std::pair<NaturalKey, std::string>> names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        // symlink_status does not follow links, so a symbolic link to an image is skipped as well
        // as folders and devices.
        if (it->symlink_status(type_ec).type() != fs::file_type::regular || type_ec) continue;
        const std::string name = it->path().filename().string();
        // A name that is not UTF-8 could not be found again from its repaired form.
        if (!json::utf8::valid(name) || name.empty() || name.front() == '.') continue;
        const auto ext = extension(name);
        if (!ext) continue;
        const std::string lower = json::utf8::ascii_lower(*ext);
        if (std::ranges::find(EXTENSIONS, std::string_view(lower)) == std::end(EXTENSIONS)) continue;
        names.emplace_back(natural_key(name), name);
    }
    // Names that differ only in letter case can have equal keys; the stable sort then keeps the
    // order in which the directory listed them.
    std::ranges::stable_sort(names, {}, &std::pair<NaturalKey, std::string>::first);
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& [key, name] : names) out.push_back((fs::path(std::string(folder)) / name).string());
    return out;
}

// Appends a bounding box and a resolution in pixels per inch for each raster image found in the
// item, descending through groups. Vector images, missing assets and assets without pixel
// dimensions add nothing.
void graphic_ppi(const doc::Document& d, const doc::Item& item, const geom::Affine& transform, unsigned depth,
                 std::vector<std::pair<geom::Rect, double>>& out) {
    const geom::Affine local = transform * item.xf;
    if (const auto* group = item.content.group()) {
        // Bounds the recursion: groups at depth 16 or more are not opened.
        if (depth > 15) return;
        for (const auto& member : group->items)
            graphic_ppi(d, *member, item.shape == doc::Shape::Group ? local : transform, depth + 1, out);
        return;
    }
    const doc::Graphic* g = item.content.graphic();
    if (!g) return;
    const auto asset = d.assets.find(g->asset);
    if (asset == d.assets.end()) return;
    const doc::Asset& a = *asset->second;
    if (!a.pixels || a.mime.size() < 6 || !a.mime.starts_with("image/") || a.mime.find("svg") != std::string::npos)
        return;
    // The square root of the determinant is the mean linear scale, which rotation and mirroring do
    // not change. An image 1500 units wide at scale 0.24 covers 360 pt, or 5 inches; with 1500
    // pixels across, that is 300 ppi.
    const double det = (local * g->xf).determinant();
    const double inches = std::sqrt(std::abs(det)) * g->size[0] / 72.0;
    // Written as a negated comparison so that NaN is rejected along with zero and tiny widths,
    // before the division below.
    if (!(inches > 1e-6)) return;
    out.emplace_back(transform.transform_rect_bbox(item.bounds()), (*a.pixels)[0] / inches);
}

// Validates the options and reads all files before the edit starts, so a bad option or unreadable
// image is reported while the document is still untouched. Replies with the first page index, the
// counts of pages and table entries, and the number of low-resolution images.
EngineResult<json::Value> import_images(Session& session, const json::Value& params) {
    const auto invalid = [](auto message) { return std::unexpected(bad(IMPORT_IMAGES, std::move(message))); };
    if (!session.active_state()) return std::unexpected(EngineError::no_document());
    std::vector<std::string> paths;
    if (const json::Value* list = member(params, "paths"); list && list->is_array())
        for (const json::Value& p : *list)
            if (p.is_string()) paths.push_back(p.get<std::string>());
    // Folder images follow the explicitly listed ones, and a file named in both is imported twice.
    if (auto folder = str_param(params, "folder")) {
        auto found = folder_images(*folder);
        if (!found) return std::unexpected(found.error());
        paths.insert(paths.end(), found->begin(), found->end());
    }
    if (paths.empty()) return invalid("no images");
    if (paths.size() > MAX_IMAGES) return invalid("too many images (2000 at most at once)");
    const std::string place = str_param(params, "place").value_or("bleed");
    const bool fit = str_param(params, "fit") == std::optional<std::string>("fit");
    const bool after = str_param(params, "where") == std::optional<std::string>("after");
    const bool reuse = bool_or(params, "reuse", true);
    const bool titles = bool_or(params, "titles", false);
    const bool image_toc = bool_or(params, "imageToc", false);
    double thumbnail = 20.0;
    if (const json::Value* t = member(params, "thumbnailMm"); t && t->is_number()) thumbnail = t->get<double>();
    // The finiteness test is needed because NaN would pass both range comparisons.
    if (!std::isfinite(thumbnail) || thumbnail < 5.0 || thumbnail > 80.0)
        return invalid("the thumbnail size must be between 5 and 80 mm");
    const std::string background = str_param(params, "tableBackground").value_or("white");
    if (background != "black" && background != "white") return invalid("tableBackground must be black or white");
    // The default contrasts with the background: [Paper] on black, [Black] on white.
    const std::string text_color =
        str_param(params, "textColor").value_or(background == "black" ? "[Paper]" : "[Black]");
    const std::string family(json::utf8::trim(str_param(params, "fontFamily").value_or("Inter")));
    if (family.empty() || family.size() > 256) return invalid("invalid font family");
    const std::uint64_t page = id_param(params, "page").value_or(0);
    std::vector<ImageFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        auto bytes = format::read_file(path, MAX_IMAGE_BYTES);
        if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
        // Dimensions come from the bytes, not the extension, so a misnamed file with a readable
        // image still passes.
        const auto size = render::image_size(*bytes);
        if (!size) return invalid(said("{}: unsupported or corrupt image", path));
        ImageFile f;
        f.path = path;
        // The repaired name is for display and titles, while f.path keeps the original bytes
        // needed to locate the file.
        f.name = normal_name(path).transform([](const std::string& n) { return json::utf8::repair_subparts(n); })
                     .value_or(path);
        f.contents = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
        f.pixels = {size->width, size->height};
        files.push_back(std::move(f));
    }
    const bool english = str_param(params, "lang") == std::optional<std::string>("");
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // Checked only when a table is wanted, since no other part of the import uses the text
        // colour.
        if (image_toc && !d.swatch(text_color)) return invalid("unknown text colour swatch");
        doc::Layer layer;
        layer.id = doc::LayerId{++d.nextId};
        layer.name = std::string(IMPORT_LAYER);
        layer.color = {80, 140, 220};
        // Placed at the front of the layer list; the image frames and titles below all refer to
        // this layer's id.
        d.layers.mut().insert(d.layers.mut().begin(), layer);
        // An existing "Titre 1" wins, then "Heading 1". Styles are created only when neither
        // exists and titles were requested.
        std::string heading = "Titre 1";
        if (has_paragraph_style(d, "Titre 1")) heading = "Titre 1";
        else if (has_paragraph_style(d, "Heading 1")) heading = "Heading 1";
        else if (titles) heading = engine::quendrel::ensure_styles(d, !english)[engine::quendrel::Heading1];
        std::uint64_t count = engine::quendrel::page_count(d);
        std::uint64_t i = 0;
        if (after) {
            // The requested page is clamped to the last one: in a 10-page document, page 3 starts
            // the import at 4 and page 40 at 10.
            i = std::min(page, count == 0 ? 0 : count - 1) + 1;
        } else {
            // Scans backwards for the last page with content. If pages 0 to 5 are filled and the
            // rest blank, i becomes 6; if all are blank it stays 0.
            for (std::uint64_t p = count; p-- > 0;)
                if (!engine::quendrel::page_is_empty(d, p)) {
                    i = p + 1;
                    break;
                }
        }
        const std::uint64_t first = i;
        std::vector<doc::ItemId> frames;
        std::vector<engine::quendrel::TocImageEntry> entries;
        std::uint64_t low = 0;
        for (const ImageFile& f : files) {
            // Read again for each image because an insertion in the previous turn changes the
            // count.
            count = engine::quendrel::page_count(d);
            // A blank page is used in place when reuse is on. Otherwise a page is inserted before
            // index i, with the parent of the page ahead of it, so existing later pages move back
            // rather than being covered.
            if (!(reuse && i < count && engine::quendrel::page_is_empty(d, i))) {
                const auto parent = parent_of(d, i == 0 ? 0 : std::min(i - 1, count == 0 ? 0 : count - 1));
                auto made = d.insert_pages(i == 0 ? std::nullopt : std::optional<std::uint64_t>(i - 1), 1, parent);
                if (!made) return std::unexpected(EngineError(made.error()));
            }
            const auto target = engine::quendrel::place_rect(d, i, place);
            if (!target) return invalid("no such page");
            const file::Source source{{}, f.name, fs::path(f.path)};
            const doc::AssetId asset_id = file::add_image_asset(d, source, f.contents, f.pixels[0], f.pixels[1]);
            const geom::Rect r = target->rect;
            doc::Item frame = doc::Item::new_(doc::ItemId{++d.nextId}, layer.id, doc::Shape::Rectangle,
                                              geom::shapes::rectangle(r));
            frame.objectStyle = d.styles->defaultGraphicFrame;
            frame.label = std::string(engine::quendrel::IMPORTED_IMAGE);
            // At least 1, so that a zero dimension cannot cause a division by zero in the scale.
            const double w = std::max(1.0, double(f.pixels[0])), h = std::max(1.0, double(f.pixels[1]));
            const double fw = r.width(), fh = r.height();
            // The smaller ratio shows the whole image, the larger covers the rectangle. A 1000 by
            // 1000 image in a 400 by 600 rectangle scales by 0.4 to fit and by 0.6 to fill.
            const double s = fit ? std::min(fw / w, fh / h) : std::max(fw / w, fh / h);
            doc::Graphic g;
            g.asset = asset_id;
            g.size = {double(f.pixels[0]), double(f.pixels[1])};
            // Half of the leftover space goes on each side. In the fill case above the image is
            // 600 wide in a 400 frame, so it starts 100 to the left of the edge.
            g.xf = geom::Affine(s, 0, 0, s, r.x0 + (fw - w * s) / 2, r.y0 + (fh - h * s) / 2);
            g.autoFit = fit ? doc::Fitting::FitProportionally : doc::Fitting::FillProportionally;
            g.fitAlign = 4;
            frame.content = g;
            // One pixel spans s points, so the resolution is 72 / s: a scale of 0.4 means 180 ppi
            // and is counted as low.
            if (72.0 / std::max(std::abs(s), 1e-9) < 200.0) ++low;
            auto put = d.insert_item(doc::SpreadRef::doc(target->spread), std::move(frame));
            if (!put) return std::unexpected(EngineError(put.error()));
            frames.push_back(*put);
            // Records the page index at placement; it stays right because later images go in after
            // this page.
            entries.push_back({asset_id, f.name, i});
            if (titles) {
                const auto margins = engine::quendrel::place_rect(d, i, "margins");
                if (!margins) return invalid("no such page");
                const geom::Rect m = margins->rect;
                doc::ParaFormat format = doc::ParaFormat::default_();
                format.style = heading;
                auto title = d.add_text_frame(doc::SpreadRef::doc(margins->spread),
                                              {m.x0, m.y0, m.x1, std::min(m.y0 + 28.0, m.y1)}, layer.id,
                                              title_from_filename(f.name), format);
                if (!title) return std::unexpected(EngineError(title.error()));
                // The title stays in the document as styled text but is marked as not printing
                // over the image.
                if (doc::Item* t = d.item_mut(title->first)) t->nonprinting = true;
            }
            ++i;
        }
        std::uint64_t toc_pages = 0;
        if (image_toc) {
            // Here i is one past the last image page, which is where the table begins.
            auto added =
                engine::quendrel::append_image_toc(d, i, entries, background, thumbnail, text_color, family);
            if (!added) return std::unexpected(added.error());
            toc_pages = *added;
        }
        // The new selection holds the image frames, without the titles.
        sel = doc::Selection{};
        sel.items = frames;
        return json::Value{{"first", first},
                           {"imageTocEntries", image_toc ? entries.size() : 0},
                           {"imageTocPages", toc_pages},
                           {"lowResolution", low},
                           {"pages", files.size()}};
    });
}

// The engine call has three outcomes: an error, an empty optional when the document has no table,
// or the entry and page counts. The empty case becomes an error here because the user asked for an
// update.
EngineResult<json::Value> update_image_toc(Session& session, const json::Value&) {
    if (!session.active_state()) return std::unexpected(EngineError::no_document());
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        auto rebuilt = engine::quendrel::refresh_image_toc(d);
        if (!rebuilt) return std::unexpected(rebuilt.error());
        if (!*rebuilt)
            return std::unexpected(
                bad(UPDATE_IMAGE_TOC, "the document has no image table (Import Images › Create an image table)"));
        return json::Value{{"entries", (*rebuilt)->first}, {"pages", (*rebuilt)->second}};
    });
}

std::optional<std::vector<std::pair<std::string, std::uint64_t>>> image_toc_signature(const doc::Document& d,
                                                                                      SpreadVerdicts& tables) {
    return engine::quendrel::image_toc_signature(d, tables);
}

// Unlike the command above, a document without a table is an ordinary false, so callers can
// refresh without checking first.
EngineResult<bool> refresh_image_toc(doc::Document& d) {
    auto rebuilt = engine::quendrel::refresh_image_toc(d);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    return rebuilt->has_value();
}

}  // namespace brivane::engine::cmd::quendrel
