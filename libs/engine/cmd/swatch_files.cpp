// Swatch-exchange files by command: colour swatches loaded into the document (kept or replaced
// by name) from a path or Base64 text, and written from the document to a path or as Base64.

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/ase.h"
#include "doc/document.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/style_handlers.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "format/base64.h"
#include "format/package.h"

namespace brivane::engine::cmd::style {

namespace {

constexpr std::string_view LOAD = "swatch.load";
constexpr std::string_view SAVE = "swatch.save";
// The largest swatch-exchange file read: far beyond any real one, small enough to parse at once.
constexpr std::uint64_t MAX_ASE_BYTES = std::uint64_t{16} << 20;

}  // namespace

Result load_swatches(Session& session, const json::Value& params) {
    std::vector<std::uint8_t> bytes;
    if (const auto text = str_param(params, "base64")) {
        bytes = format::base64_decode(*text);
    } else if (const auto path = str_param(params, "path")) {
        // Only a regular file is read, so a FIFO or a device cannot hold up the interface.
        auto read = format::read_file(*path, MAX_ASE_BYTES);
        if (!read) {
            std::error_code ec;
            const bool large = std::filesystem::is_regular_file(*path, ec) &&
                               std::filesystem::file_size(*path, ec) > MAX_ASE_BYTES && !ec;
            return std::unexpected(bad(LOAD, large ? said("{}: file too large", *path) : said_from(read.error())));
        }
        bytes = std::move(*read);
    } else {
        return std::unexpected(bad(LOAD, "give `path` or `base64`"));
    }
    if (bytes.size() > MAX_ASE_BYTES) return std::unexpected(bad(LOAD, "base64: file too large"));
    auto loaded = color::ase::read(bytes);
    if (!loaded) return std::unexpected(bad(LOAD, std::string(color::ase::message(loaded.error()))));
    const json::Value* replace_v = member(params, "replace");
    const bool replace = replace_v && replace_v->is_boolean() && replace_v->get<bool>();

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        std::uint64_t added = 0, replaced = 0;
        for (color::Swatch& s : *loaded) {
            const auto same = std::ranges::find(d.swatches, s.name, &color::Swatch::name);
            if (same == d.swatches.end()) {
                d.swatches.push_back(std::move(s));
                ++added;
            } else if (replace && !same->locked) {
                const auto at = static_cast<std::size_t>(same - d.swatches.begin());
                color::Swatch& kept = d.swatches.mut()[at];
                kept.value = std::move(s.value);
                kept.hidden = false;
                ++replaced;
            }
        }
        json::Value out = json::Value::object();
        out["added"] = added;
        out["replaced"] = replaced;
        return out;
    });
}

Result save_swatches(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const json::Value* names = member(params, "names");
    std::vector<color::Swatch> chosen;
    for (const color::Swatch& s : state->doc->swatches) {
        const bool listed = !names || !names->is_array() || std::ranges::any_of(*names, [&](const json::Value& n) {
            return n.is_string() && n == s.name;
        });
        if (listed) chosen.push_back(s);
    }
    const std::vector<std::uint8_t> bytes = color::ase::write(chosen);
    json::Value out = json::Value::object();
    if (const auto path = str_param(params, "path")) {
        // Written beside the target and renamed over it: a failed save leaves the old file whole.
        if (auto written = format::write_file(*path, bytes); !written)
            return std::unexpected(bad(SAVE, said_from(written.error())));
        out["path"] = *path;
        out["bytes"] = bytes.size();
        return out;
    }
    out["base64"] = format::base64_encode(bytes);
    return out;
}

}  // namespace brivane::engine::cmd::style
