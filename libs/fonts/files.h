#pragma once
// Private helpers of the font database for font files on disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace spdlog {
class logger;
}

namespace brivane::fonts::files {

// The font database's logger, "brivane_fonts::fontdb".
std::shared_ptr<spdlog::logger> log();

// Whether a file name ends in a font extension (".ttf", ".otf", ".ttc", ".otc", ASCII letters in
// any case). A name that only is the extension (".ttf") has none.
bool has_font_extension(std::string_view name);

// Reads a regular file (links followed) whole when it holds at most `limit` bytes. A larger file
// gives `std::errc::file_too_large`, from its size before any read, or after reading `limit` + 1
// bytes when it grew meanwhile. Anything but a regular file (a FIFO, a device, a folder) is
// refused without blocking.
std::expected<std::vector<std::uint8_t>, std::error_code> read_limited(const std::filesystem::path& path,
                                                                        std::uint64_t limit);

// A file's name shown in a warning: its last component (the whole path when it has none), invalid
// UTF-8 replaced by U+FFFD.
std::string display_name(const std::filesystem::path& path);

// The paths sorted component by component in byte order, repeats dropped.
void sort_unique(std::vector<std::filesystem::path>& paths);

}  // namespace brivane::fonts::files
