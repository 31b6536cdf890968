// The `links` family: link status, relinking one asset or by folder, reloading changed files,
// embedding, selecting the placements, and the copy handed to another program for editing.

#include "engine/cmd/links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/cmd/file.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "format/package.h"
#include "images/images.h"
#include "json/utf8.h"
#include "render/images.h"
#include "render/placed.h"

namespace brivane::engine::cmd::links {

namespace fs = std::filesystem;

namespace {

using Result = EngineResult<json::Value>;

std::string text_of(const fs::path& p) { return json::utf8::repair_subparts(p.native()); }

Said system_error(const fs::path& p, int err) { return file_failure(text_of(p), err); }

// Calls `visit(item, groups, on_parent)` for every item placing the asset, in walk order;
// `groups` is the transform of the groups holding the item.
template <class F>
void each_placement(const doc::Document& d, doc::AssetId asset, F&& visit) {
    struct Walk {
        doc::AssetId asset;
        F& visit;
        bool parent;
        void items(const std::vector<doc::Shared<doc::Item>>& list, const geom::Affine& outer) {
            for (const doc::Shared<doc::Item>& it : list) {
                if (const doc::Graphic* g = it->content.graphic(); g && g->asset == asset) visit(*it, outer, parent);
                if (const doc::Content::Group* g = it->content.group()) items(g->items, outer * it->xf);
            }
        }
    };
    Walk spreads{asset, visit, false};
    for (const auto& s : d.spreads) spreads.items(s->items, {});
    Walk parents{asset, visit, true};
    for (const auto& s : d.parents) parents.items(s->items, {});
}

// Pixel width × 72 over the drawn width of the bounding box of the graphic, rounded; null for
// vector files, an unknown size or no drawn width.
json::Value effective_ppi(const doc::Asset& asset, const doc::Item& item, const geom::Affine& groups) {
    const doc::Graphic* g = item.content.graphic();
    if (!g || !asset.pixels || asset.mime == "image/svg+xml" || asset.mime == "application/pdf") return nullptr;
    const geom::Affine m = groups * item.xf * g->xf;
    const double w = g->size[0], h = g->size[1];
    double lo = INFINITY, hi = -INFINITY;
    for (const geom::Point p : {geom::Point{0, 0}, geom::Point{w, 0}, geom::Point{w, h}, geom::Point{0, h}}) {
        const double x = m.apply(p).x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    const double width = hi - lo;
    if (!(width > 0)) return nullptr;
    const double ppi = std::round((*asset.pixels)[0] * 72.0 / width);
    if (!std::isfinite(ppi)) return nullptr;
    return ppi;
}

// Points the asset at another file; false when there is no such asset.
bool relink_asset(doc::Document& d, doc::AssetId id, const std::string& path, Loaded loaded) {
    const auto found = d.assets.find(id);
    if (found == d.assets.end() || !found->second) return false;
    auto asset = std::make_shared<doc::Asset>(*found->second);
    asset->mime = std::string(images::mime(loaded.bytes));
    asset->pixels = loaded.size;
    asset->name = plain_name(path).value_or(json::utf8::repair_subparts(path));
    asset->link = path;
    asset->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(loaded.bytes));
    d.assets.insert_or_assign(doc::AssetId(found->first), std::move(asset));
    return true;
}

std::optional<doc::AssetId> asset_param(const json::Value& params, const char* key = "asset") {
    if (auto n = id_param(params, key)) return doc::AssetId{*n};
    return std::nullopt;
}

bool is_media(const doc::Asset& asset) { return asset.mime.starts_with("video/") || asset.mime.starts_with("audio/"); }

const doc::Asset* asset_of(const doc::Document& d, doc::AssetId id) {
    const auto found = d.assets.find(id);
    return found == d.assets.end() ? nullptr : found->second.get();
}

// The name with its extension replaced by `ext`, or removed when `ext` is empty. A leading dot
// does not start an extension (".profile" has none).
std::string with_extension(const std::string& name, std::string_view ext) {
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return ext.empty() ? stem : fmt::format("{}.{}", stem, ext);
}

// ---- rows

Result list(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *state->doc;
    json::Value out = json::Value::array();
    for (const auto& [id, held] : d.assets) {
        if (!held) continue;
        const doc::Asset& asset = *held;
        json::Value uses_list = json::Value::array();
        each_placement(d, id, [&](const doc::Item& item, const geom::Affine& groups, bool on_parent) {
            json::Value page = nullptr;
            if (!on_parent)
                if (auto index = d.page_of_item(item.id)) page = d.page_name(*index);
            uses_list.push_back({{"id", item.id.value}, {"page", std::move(page)}, {"ppi", effective_ppi(asset, item, groups)}});
        });
        json::Value pixels = nullptr;
        if (asset.pixels) pixels = json::Value::array({(*asset.pixels)[0], (*asset.pixels)[1]});
        out.push_back({{"asset", id.value},
                       {"name", asset.name},
                       {"path", asset.link ? json::Value(*asset.link) : json::Value(nullptr)},
                       {"status", std::string(status(asset))},
                       {"pixels", std::move(pixels)},
                       {"uses", std::move(uses_list)}});
        // Only a file the renderer gave up on carries why.
        if (auto why = drawing(asset)) out.back()["drawing"] = std::move(*why);
    }
    return out;
}

Result relink(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "links.relink";
    const auto id = asset_param(params);
    if (!id) return std::unexpected(bad(ID, "missing asset"));
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(ID, "missing path"));
    auto loaded = reload(*path);
    if (!loaded) return std::unexpected(loaded.error());
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        if (!relink_asset(d, *id, *path, std::move(*loaded))) return std::unexpected(bad(ID, "no such graphic"));
        return json::Value{{"name", d.assets.at(*id)->name}};
    });
}

// Every file is found, read and measured before the one edit, so that a failure changes nothing.
Result relink_folder(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "links.relinkFolder";
    const auto dir = str_param(params, "dir");
    auto ext = str_param(params, "extension");
    if (!dir && !ext) return std::unexpected(bad(ID, "give `dir` and/or `extension`"));
    if (ext) ext->erase(0, std::min(ext->find_first_not_of('.'), ext->size()));
    const json::Value* only = member(params, "missingOnly");
    const bool missing_only = only && only->is_boolean() ? only->get<bool>() : dir && !ext;
    std::optional<std::vector<std::uint64_t>> chosen;
    if (const json::Value* list = member(params, "assets"); list && list->is_array()) chosen = index_list(*list);
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());

    std::vector<std::pair<doc::AssetId, std::string>> found;
    json::Value not_found = json::Value::array();
    for (const auto& [id, held] : state->doc->assets) {
        if (!held) continue;
        const doc::Asset& asset = *held;
        if (chosen && std::ranges::find(*chosen, id.value) == chosen->end()) continue;
        if (missing_only && status(asset) != "missing") continue;
        const std::string base = asset.link.value_or(asset.name);
        std::string name = plain_name(base).value_or(asset.name);
        if (ext) name = with_extension(name, *ext);
        const fs::path folder = dir ? fs::path(*dir) : fs::path(base).parent_path();
        const fs::path candidate = folder.empty() ? fs::path(name) : folder / name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0) found.emplace_back(id, candidate.native());
        else not_found.push_back(json::utf8::repair_subparts(name));
    }
    std::vector<Loaded> loaded;
    loaded.reserve(found.size());
    for (const auto& [id, path] : found) {
        auto read = reload(path);
        if (!read) return std::unexpected(read.error());
        loaded.push_back(std::move(*read));
    }
    const json::Value result{{"relinked", found.size()}, {"notFound", std::move(not_found)}};
    if (found.empty()) return result;
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        for (std::size_t i = 0; i < found.size(); ++i)
            if (!relink_asset(d, found[i].first, found[i].second, std::move(loaded[i])))
                return std::unexpected(bad("links.relink", "no such graphic"));
        return result;
    });
}

Result update(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto only = asset_param(params);
    std::vector<std::pair<doc::AssetId, Loaded>> changed;
    for (const auto& [id, held] : state->doc->assets) {
        if (!held || (only && *only != id) || status(*held) != "modified") continue;
        // A placed video or sound has no natural size to measure: its bytes are taken as read.
        if (is_media(*held)) {
            auto bytes = format::read_file(*held->link, file::MAX_SOURCE_BYTES);
            if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
            changed.emplace_back(id, Loaded{std::move(*bytes), {}});
            continue;
        }
        auto read = reload(*held->link);
        if (!read) return std::unexpected(read.error());
        changed.emplace_back(id, std::move(*read));
    }
    if (changed.empty()) return json::Value{{"updated", 0}};
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        for (auto& [id, read] : changed) {
            const auto found = d.assets.find(id);
            if (found == d.assets.end() || !found->second) continue;
            auto asset = std::make_shared<doc::Asset>(*found->second);
            if (!is_media(*asset)) asset->pixels = read.size;
            asset->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(read.bytes));
            d.assets.insert_or_assign(doc::AssetId(found->first), std::move(asset));
        }
        return json::Value{{"updated", changed.size()}};
    });
}

Result embed(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "links.embed";
    const auto id = asset_param(params);
    if (!id) return std::unexpected(bad(ID, "missing asset"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const auto found = d.assets.find(*id);
        if (found == d.assets.end() || !found->second) return std::unexpected(bad(ID, "no such graphic"));
        if (found->second->link) {
            auto asset = std::make_shared<doc::Asset>(*found->second);
            asset->link.reset();
            d.assets.insert_or_assign(doc::AssetId(found->first), std::move(asset));
        }
        return json::Value();
    });
}

Result go_to(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "links.goTo";
    const auto id = asset_param(params);
    if (!id) return std::unexpected(bad(ID, "missing asset"));
    DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::vector<doc::ItemId> found = uses(*state->doc, *id);
    if (found.empty()) return std::unexpected(bad(ID, "the graphic isn't placed"));
    state->selection = doc::Selection{};
    state->selection.items = found;
    state->bump();
    json::Value ids = json::Value::array();
    for (const doc::ItemId item : found) ids.push_back(item.value);
    return json::Value{{"ids", std::move(ids)}};
}

// ---- editing in another program

// The extension a copy of an unnamed asset takes.
std::string_view extension_for(std::string_view mime) {
    if (mime == "image/jpeg") return "jpg";
    if (mime == "image/tiff") return "tif";
    if (mime == "image/svg+xml") return "svg";
    if (mime == "application/pdf") return "pdf";
    if (mime == "image/vnd.adobe.photoshop") return "psd";
    return "png";
}

// Beside a saved document, "{stem} images"; else this user's private temporary folder.
EngineResult<fs::path> copy_folder(const std::optional<fs::path>& document) {
    if (!document || !document->has_relative_path()) return private_folder();
    std::string stem = "document";
    if (auto name = plain_name(document->native())) {
        const std::size_t dot = name->rfind('.');
        if (dot != 0 && dot != std::string::npos) name->resize(dot);
        stem = std::move(*name);
    }
    return document->parent_path() / fmt::format("{} images", stem);
}

// One of the numbered candidates: `Placed` when `bytes` are there now (written or found), `Taken`
// when it holds something else.
enum class Outcome { Placed, Taken };
EngineResult<Outcome> try_candidate(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // Written whole beside the name and renamed only when the name is free.
    auto created = format::create_file(path, bytes);
    if (!created) return std::unexpected(EngineError::doc(said_from(created.error())));
    if (*created) return Outcome::Placed;
    // Something is there: only a regular file with the same bytes is reused; a link, a folder or
    // a file that cannot be read holds "other contents".
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Outcome::Taken;
    if (static_cast<std::uint64_t>(st.st_size) != bytes.size()) return Outcome::Taken;
    auto held = format::read_file(path, file::MAX_SOURCE_BYTES);
    if (!held || !std::ranges::equal(*held, bytes)) return Outcome::Taken;
    return Outcome::Placed;
}

Rows rows() {
    return {
        {.id = "links.list",
         .label = "Links",
         .params = "{} → [{asset, name, path, status: ok|modified|missing|embedded, pixels, uses: [{id, page, ppi}]}]",
         .enabled = has_doc,
         .run = list},
        {.id = "links.relink",
         .label = "Relink…",
         .menu = {"Window", "Links"},
         .params = "{asset: id, path: text} — use another file for every placement of the graphic",
         .enabled = has_doc,
         .run = relink,
         .logged = true,
         .edits = true},
        {.id = "links.relinkFolder",
         .label = "Relink to Folder…",
         .menu = {"Window", "Links"},
         .params = "{dir?: text (the folder to look in; default: each link's own folder), extension?: text (e.g. \"tif\": "
                   "Relink File Extension), assets?: [ids], missingOnly?: bool (default true with `dir`)} → "
                   "{relinked, notFound: [names]}",
         .enabled = has_doc,
         .run = relink_folder,
         .logged = true,
         .edits = true},
        {.id = "links.update",
         .label = "Update Link",
         .menu = {"Window", "Links"},
         .params = "{asset?: id} — reload modified links from their files (all when no asset)",
         .enabled = has_doc,
         .run = update,
         .logged = true,
         .edits = true},
        {.id = "links.embed",
         .label = "Embed Link",
         .menu = {"Window", "Links"},
         .params = "{asset: id} — keep only the copy in the document",
         .enabled = has_doc,
         .run = embed,
         .logged = true,
         .edits = true},
        {.id = "links.editTarget",
         .label = "Edit Original",
         .params = "{asset?: id (default: the first selected graphic)} → {asset, path, extracted}: the file to open in "
                   "an image editor; an embedded or missing graphic is first written next to the document "
                   "(\"<document> images\" folder, or the temporary folder for an unsaved one) and linked to that copy",
         .enabled = has_doc,
         .run = edit_target,
         .logged = true,
         .edits = true},
        {.id = "links.goTo",
         .label = "Go To Link",
         .menu = {"Window", "Links"},
         .params = "{asset: id} — selects the frames showing the graphic",
         .enabled = has_doc,
         .run = go_to,
         .logged = true},
    };
}

}  // namespace

Rows specs() { return rows(); }

std::optional<std::string> plain_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return json::utf8::repair_subparts(last);
}

std::string_view status(const doc::Asset& asset) {
    if (!asset.link) return "embedded";
    struct stat st;
    if (::stat(asset.link->c_str(), &st) != 0) return "missing";
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > file::MAX_SOURCE_BYTES) return "missing";
    if (static_cast<std::uint64_t>(st.st_size) != asset.data().size()) return "modified";
    auto bytes = format::read_file(*asset.link, file::MAX_SOURCE_BYTES);
    if (!bytes) return "missing";
    return std::ranges::equal(*bytes, asset.data()) ? "ok" : "modified";
}

std::optional<std::string> drawing(const doc::Asset& asset) {
    if (render::images::cache().failure(asset.bytes, asset.page) == render::DecodeFailure::TooSlow)
        return std::string("too slow to draw");
    return std::nullopt;
}

Said drawing_message(const doc::Asset& asset) {
    return said("{}: the page took too long to draw and shows as a grey box", asset.name);
}

std::uint64_t link_files_digest(const doc::Document& d) {
    // FNV-1a over the fields, asset by asset.
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&](std::uint64_t v) {
        for (int k = 0; k < 8; ++k) {
            h ^= (v >> (8 * k)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    for (const auto& [id, asset] : d.assets) {
        if (!asset || !asset->link) continue;
        mix(id.value);
        struct stat st;
        if (::stat(asset->link->c_str(), &st) != 0) {
            mix(0);
            continue;
        }
        mix(static_cast<std::uint64_t>(st.st_size));
        mix(static_cast<std::uint64_t>(st.st_mtim.tv_sec));
        mix(static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
        mix(static_cast<std::uint64_t>(st.st_ctim.tv_nsec));
        mix(static_cast<std::uint64_t>(st.st_ino));
        mix(static_cast<std::uint64_t>(st.st_dev));
        mix(static_cast<std::uint64_t>(st.st_mode));
    }
    return h;
}

EngineResult<Loaded> reload(const std::string& path) {
    auto bytes = format::read_file(path, file::MAX_SOURCE_BYTES);
    if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
    const auto size = render::image_size(*bytes);
    if (!size) return std::unexpected(bad("links", said("{}: unsupported or corrupt image", path)));
    return Loaded{std::move(*bytes), {size->width, size->height}};
}

std::vector<doc::ItemId> uses(const doc::Document& d, doc::AssetId asset) {
    std::vector<doc::ItemId> out;
    each_placement(d, asset, [&](const doc::Item& item, const geom::Affine&, bool) { out.push_back(item.id); });
    return out;
}

EngineResult<std::string> write_copy(const fs::path& folder, std::string_view name, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(EngineError::doc(file_failure(text_of(folder), ec)));
    const std::string file(name);
    const std::size_t dot = file.rfind('.');
    const bool split = dot != std::string::npos && dot != 0;
    const std::string stem = split ? file.substr(0, dot) : file;
    const std::string suffix = split ? file.substr(dot) : std::string();
    for (int n = 1; n <= 999; ++n) {
        const fs::path candidate = folder / (n == 1 ? file : fmt::format("{} ({}){}", stem, n, suffix));
        auto outcome = try_candidate(candidate, bytes);
        if (!outcome) return std::unexpected(outcome.error());
        if (*outcome == Outcome::Placed) return text_of(candidate);
    }
    return std::unexpected(bad("links.editTarget", "no free file name"));
}

EngineResult<fs::path> private_folder() {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec || tmp.empty()) tmp = "/tmp";
    const fs::path own = tmp / fmt::format("brivane-{}", ::geteuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(EngineError::doc(system_error(own, errno)));
    // Opened without following a link, then checked on the descriptor: a folder of this user that
    // no one else may enter.
    const int fd = ::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno == ELOOP || errno == ENOTDIR ? ENOTDIR : errno;
        return std::unexpected(EngineError::doc(system_error(own, err)));
    }
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                    ((st.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!ok) return std::unexpected(EngineError::doc(said("{}: not a private folder of this user", text_of(own))));
    return own / "Tamsivo images";
}

Result edit_target(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "links.editTarget";
    const DocState* state = session.active_state();
    std::optional<doc::AssetId> target = asset_param(params);
    if (target && !state) return std::unexpected(EngineError::no_document());
    if (!target && state) {
        for (const doc::ItemId id : state->selection.items) {
            const doc::Item* item = state->doc->item(id);
            if (!item) continue;
            item->walk([&](const doc::Item& it) {
                if (const doc::Graphic* g = it.content.graphic(); g && !target) target = g->asset;
            });
            if (target) break;
        }
    }
    if (!target) return std::unexpected(bad(ID, "select a frame holding an image"));
    const doc::Asset* asset = asset_of(*state->doc, *target);
    if (!asset) return std::unexpected(bad(ID, "no such graphic"));
    if (asset->link && status(*asset) != "missing")
        return json::Value{{"asset", target->value}, {"path", *asset->link}, {"extracted", false}};

    auto folder = copy_folder(state->path);
    if (!folder) return std::unexpected(folder.error());
    const std::string name = plain_name(asset->name).value_or(
        fmt::format("image-{}.{}", target->value, extension_for(asset->mime)));
    const doc::AssetBytes bytes = asset->bytes;  // kept alive across the edit
    auto path = write_copy(*folder, name, bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>());
    if (!path) return std::unexpected(path.error());
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const auto found = d.assets.find(*target);
        if (found == d.assets.end() || !found->second) return std::unexpected(bad(ID, "no such graphic"));
        auto changed = std::make_shared<doc::Asset>(*found->second);
        changed->link = *path;
        d.assets.insert_or_assign(doc::AssetId(found->first), std::move(changed));
        return json::Value{{"asset", target->value}, {"path", *path}, {"extracted", true}};
    });
}

}  // namespace brivane::engine::cmd::links
