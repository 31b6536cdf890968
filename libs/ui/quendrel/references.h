#pragma once
// The captions of an illustrated image table, edited outside the program: written as a
// tab-separated UTF-8 file ("app.exportImageReferences") and read back, each line finding its
// image by file name ("app.importImageReferences").

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::quendrel {

// {"path", "entries"}, null when no file was chosen, or the error text.
std::expected<json::Value, std::string> export_image_references(BrivaneApp& app);
// The engine's result, null when no file was chosen, or the error text.
std::expected<json::Value, std::string> import_image_references(BrivaneApp& app);

// A reference file's bytes as the text the engine reads: refused when larger than the engine
// takes or not UTF-8; every byte order mark at its start removed, nothing else changed.
std::expected<std::string, std::string> reference_text(std::span<const std::uint8_t> bytes);

}  // namespace brivane::ui::quendrel
