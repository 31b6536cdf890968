#include "ui/kit/memory.h"

namespace brivane::ui::kit {

namespace {

constexpr std::uint64_t TEXT_KEY_BIT = 1ULL << 63;

}  // namespace

MemoryKey pane_key(std::uint32_t imgui_id, std::uint8_t pane) {
    return {(std::uint64_t{pane} << 32) | imgui_id};
}

MemoryKey text_key(std::initializer_list<std::string_view> parts) {
    // FNV-1a over the parts, each followed by a byte no UTF-8 text holds, so that ("ab", "c")
    // and ("a", "bc") differ.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto mix = [&](unsigned char c) {
        h ^= c;
        h *= 0x100000001b3ULL;
    };
    for (std::string_view part : parts) {
        for (char c : part) mix(static_cast<unsigned char>(c));
        mix(0xFF);
    }
    return {h | TEXT_KEY_BIT};
}

IdMemory& memory() {
    static IdMemory one;
    return one;
}

}  // namespace brivane::ui::kit
