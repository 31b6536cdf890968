#include "textimport/tagged.h"

#include <algorithm>
#include <vector>

#include "json/utf8.h"

namespace brivane::textimport::tagged {

namespace utf8 = json::utf8;

std::string decode(std::string_view bytes) {
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFE && b1 == 0xFF) return utf8::from_utf16be(bytes.substr(2));
        if (b0 == 0xFF && b1 == 0xFE) {
            // Little-endian: swap each pair and read as big-endian.
            std::string swapped(bytes.substr(2, (bytes.size() - 2) / 2 * 2));
            for (std::size_t k = 0; k + 1 < swapped.size(); k += 2) std::swap(swapped[k], swapped[k + 1]);
            return utf8::from_utf16be(swapped);
        }
    }
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    std::string text = utf8::repair_subparts(bytes);
    std::size_t start = 0;
    while (std::string_view(text).substr(start).starts_with(BOM)) start += BOM.size();
    return text.substr(start);
}

bool is_tagged(std::string_view bytes) {
    const std::string head = decode(bytes.substr(0, std::min<std::size_t>(bytes.size(), 64)));
    std::size_t i = 0;
    while (i < head.size()) {
        std::size_t next = i;
        if (!utf8::is_white_space(utf8::next_or_replacement(head, next))) break;
        i = next;
    }
    const std::string_view rest = std::string_view(head).substr(i);
    return rest.starts_with("<ASCII-") || rest.starts_with("<UNICODE-") || rest.starts_with("<ANSI-");
}

std::expected<Imported, ImportError> import(std::string_view) {
    return std::unexpected(ImportError::unsupported("tagged text files are not read yet"));
}

}  // namespace brivane::textimport::tagged
