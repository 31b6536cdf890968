#pragma once
// The one byte type of finished PDF files, and a text view of it for the searches that amend them.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brivane::pdf {

// A finished PDF file (or any run of PDF bytes): owned.
using Bytes = std::vector<std::uint8_t>;
// Read-only bytes, as every reader and every incremental update takes them.
using ByteView = std::span<const std::uint8_t>;

// The bytes seen as characters (no copy); PDF syntax is searched as text.
inline std::string_view as_text(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

inline ByteView as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace brivane::pdf
