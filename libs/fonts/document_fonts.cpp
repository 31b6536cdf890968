// Document font folders: loading a document's own fonts into a scope, within bounds, with one
// warning per file not used; the per-file cache of faces; closing a scope.

#include "fonts/files.h"
#include "fonts/fontdb.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace brivane::fonts {

namespace {

// Clamps at the largest 64-bit value instead of wrapping: with b = 10, an a of UINT64_MAX - 3
// gives UINT64_MAX. A wrapped sum would look small and pass the check against the folder's total.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

// Lists the folder's font files, then takes each one from the cache or reads it, and publishes the
// faces found under a fresh scope number. A file that can't be used adds one warning and the loop
// goes on. Without a single face no scope is made and the result carries only warnings.
DocumentFonts FontDb::load_document_fonts(const std::filesystem::path& folder, const DocumentFontLimits& limits) {
    namespace fs = std::filesystem;
    DocumentFonts out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    std::vector<fs::path> paths;
    // A failed increment turns the iterator into the end iterator, so the loop stops and the paths
    // gathered so far are still used.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        fs::path path = it->path();
        if (!files::has_font_extension(path.filename().native())) continue;
        std::error_code st_ec;
        if (fs::is_regular_file(fs::status(path, st_ec)) && !st_ec) paths.push_back(std::move(path));
    }
    // Directory iteration has no fixed order. The order set here decides which files fall within
    // the limits and which of two equal faces is kept.
    files::sort_unique(paths);

    const std::uint64_t file_limit = limits.file_mib << 20;
    const std::uint64_t total_limit = limits.total_mib << 20;
    const pkg::Warning too_large = pkg::warning("larger than {} MB", limits.file_mib);
    const pkg::Warning over_total = pkg::warning("over the {} MB the folder's fonts may take in all", limits.total_mib);
    // Each warning as its text, and beside it its template.
    const auto note = [&](pkg::Warning w) {
        out.warnings.push_back(w.text());
        out.reasons.push_back(std::move(w));
    };
    std::uint64_t used = 0;
    FaceList collected;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The limit counts candidate files, skipped ones included. With 12 paths and a limit of
        // 10, i = 10 stops the loop and one warning speaks for the remaining 2.
        if (i == limits.files) {
            note(pkg::warning("{} more font files not loaded (at most {} are)", paths.size() - i, limits.files));
            break;
        }
        const fs::path& path = paths[i];
        std::string shown = files::display_name(path);
        // "{file}: {why}": the file's name is the first value of one template.
        auto warn = [&](pkg::Warning why) {
            why.key = "{}: " + why.key;
            why.args.insert(why.args.begin(), shown);
            note(std::move(why));
        };

        std::error_code meta_ec;
        std::uint64_t size = fs::file_size(path, meta_ec);
        std::optional<fs::file_time_type> modified;
        // An unknown size isn't final: size stays 0 and modified stays empty, and the read below
        // either succeeds or supplies the error text.
        if (meta_ec) {
            size = 0;
        } else {
            if (size > file_limit) {
                warn(too_large);
                continue;
            }
            if (saturating_add(used, size) > total_limit) {
                warn(over_total);
                // Only this file is passed over. With 2 MB left, a 3 MB file is skipped but a
                // later 1 MB file still loads.
                continue;
            }
            std::error_code time_ec;
            auto t = fs::last_write_time(path, time_ec);
            if (!time_ec) modified = t;
        }
        std::uint64_t room = total_limit > used ? total_limit - used : 0;

        std::string key = path.native();
        // A hit needs the same size and time; a changed file misses and its entry is replaced
        // below. The list is copied out so that the cache isn't held during the work that follows.
        std::optional<FaceList> cached = document_files.with([&](auto& cache) -> std::optional<FaceList> {
            auto hit = cache.find(key);
            if (hit == cache.end() || hit->second.size != size || hit->second.modified != modified) return std::nullopt;
            return hit->second.faces;
        });
        std::uint64_t bytes_used = size;
        FaceList file_faces;
        if (cached) {
            file_faces = std::move(*cached);
        } else {
            auto bytes = files::read_limited(path, file_limit);
            if (!bytes) {
                bool large = bytes.error() == std::errc::file_too_large;
                warn(large ? too_large : pkg::warning("can't be read ({})", bytes.error().message()));
                continue;
            }
            // Checked again with the bytes really read, since the file may have grown or its size
            // may have been unknown.
            if (room < std::max<std::uint64_t>(size, bytes->size())) {
                warn(over_total);
                continue;
            }
            bytes_used = bytes->size();
            // One buffer is shared by every face of the file.
            auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
            for (FaceEntry& e : enumerate_faces(*buffer)) {
                auto face = make_face(FontBytes::shared(buffer), FontSource::document(path), e.index,
                                      std::move(e.family), std::move(e.style), std::move(e.variations));
                if (face) file_faces.push_back(std::move(face));
            }
            if (file_faces.empty()) {
                warn(pkg::warning("not a font Brivane can read"));
                continue;
            }
            // Reached only with at least one face, so a file that failed is tried again on the
            // next load.
            document_files.with([&](auto& cache) { cache[key] = DocumentFileEntry{size, modified, file_faces}; });
        }
        used = saturating_add(used, bytes_used);
        // The first face of a family and style wins. The file's bytes count towards the total even
        // when all its faces are duplicates.
        for (auto& face : file_faces)
            if (!has_face(collected, face->family, face->style)) collected.push_back(face);
    }

    for (const std::string& w : out.warnings) files::log()->warn("{}: {}", folder.string(), w);
    if (collected.empty()) return out;
    out.face_count = collected.size();
    // The atomic increment gives concurrent loads different numbers.
    out.scope = NEXT_SCOPE.fetch_add(1);
    auto list = std::make_shared<const FaceList>(std::move(collected));
    scopes.write([&](auto& map) { map[out.scope] = std::move(list); });
    return out;
}

// Scope 0 stands for no scope and is ignored. Erasing drops the map's reference only; the cache
// and other holders keep their faces alive.
void FontDb::close_scope(std::uint32_t scope) {
    if (scope == 0) return;
    scopes.write([&](auto& map) { map.erase(scope); });
}

}  // namespace brivane::fonts
