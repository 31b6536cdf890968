/*
 * Answers which notice covers a library or file and which version was built, and puts the notices
 * out as plain text or as a table. The rows come from generated tables included below. covers and
 * version both walk a notice's names through any_name, but covers matches them as patterns while
 * version looks them up exactly. text and table_ui go through the same list and take their
 * versions from version.
 */
#include "ui/notices.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/widgets.h"
#include "ui/theme.h"

namespace brivane::ui::notices {

namespace notices_data {

// NOTICE_ROWS, from NOTICES.md.
#include "ui/notices.inc"
// LINKED_LIBRARIES and COMPILED_IN_FILES, from the build's link graph.
#include "ui/notices_build.inc"

// Whether `text` matches `pattern`, whose "*" stands for any run of characters.
bool matches(std::string_view pattern, std::string_view text) {
    // For "lib*.so" and "libz.so" the part before the star matches, then ".so" is tried against
    // "z.so" and ".so", and the second fits. Without a star the two must be equal.
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == text;
    if (!text.starts_with(pattern.substr(0, star))) return false;
    const std::string_view rest = pattern.substr(star + 1);
    // Starts right at the star and runs up to the text's end, so a star can stand for nothing:
    // "lib*" matches "lib".
    for (std::size_t from = star; from <= text.size(); ++from)
        if (matches(rest, text.substr(from))) return true;
    return false;
}

// The names of a notice's "linked as" list, one at a time.
template <class F>
bool any_name(const Notice& notice, F&& f) {
    std::string_view rest = notice.linked_as;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view name = rest.substr(0, space);
        // Doubled spaces give empty names, which are skipped. The walk stops at the first name f
        // accepts.
        if (!name.empty() && f(name)) return true;
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return false;
}

void cell(std::string_view text) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    kit::log_data("cell", text, text);
}

}  // namespace notices_data

std::span<const Notice> list() { return notices_data::NOTICE_ROWS; }
std::span<const LinkedLibrary> linked_libraries() { return notices_data::LINKED_LIBRARIES; }
std::span<const std::string_view> compiled_in_files() { return notices_data::COMPILED_IN_FILES; }

bool covers(const Notice& notice, std::string_view name) {
    return notices_data::any_name(notice, [&](std::string_view n) { return notices_data::matches(n, name); });
}

const Notice* covering(std::string_view name) {
    // When several notices cover the name, the first in list order is taken.
    for (const Notice& n : list())
        if (covers(n, name)) return &n;
    return nullptr;
}

std::string_view version(const Notice& notice) {
    std::string_view built;
    // The result comes out through built, not the return value. A library that isn't found or has
    // no version lets the walk go on to the next name. A name with a "*" is compared literally
    // here, so it finds no version by pattern.
    notices_data::any_name(notice, [&](std::string_view name) {
        const auto it = std::ranges::find(linked_libraries(), name, &LinkedLibrary::name);
        if (it != linked_libraries().end() && !it->version.empty()) built = it->version;
        return !built.empty();
    });
    return built.empty() ? notice.version : built;
}

std::string text(std::string_view program_version) {
    std::string out = fmt::format("Quendrel {}\n{}\n\n", program_version, INTRO);
    for (const Notice& n : list())
        out += fmt::format("{} {} ({}): {}. {}\n", n.component, version(n), n.kind, n.licence, n.copyright);
    out += fmt::format("\n{}\n", GPL_NOTE);
    return out;
}

void table_ui() {
    static constexpr std::string_view HEADERS[] = {"Component", "Version", "Licence", "Copyright"};
    // The table scrolls both ways itself: wider than the window, its last columns stay in reach.
    constexpr ImGuiTableFlags FLAGS =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    // The negative sizes stretch the table to the region's right and bottom edges. When BeginTable
    // returns false, EndTable must not be called, hence the early return.
    if (!ImGui::BeginTable("notices_table", static_cast<int>(std::size(HEADERS)), FLAGS, ImVec2(-FLT_MIN, -FLT_MIN)))
        return;
    // Each column as wide as its widest cell (an id, not a text: nothing to translate).
    for (std::size_t i = 0; i < std::size(HEADERS); ++i)
        ImGui::TableSetupColumn(HEADERS[i].data(), ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableNextRow();
    // The headings are an ordinary first row in a stronger colour, so they scroll along with the
    // notices.
    ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(theme::current().text_strong));
    for (std::string_view h : HEADERS) {
        ImGui::TableNextColumn();
        kit::label(h);
    }
    ImGui::PopStyleColor();
    for (const Notice& n : list()) {
        ImGui::TableNextRow();
        notices_data::cell(n.component);
        notices_data::cell(version(n));
        notices_data::cell(n.licence);
        notices_data::cell(n.copyright);
    }
    ImGui::EndTable();
}

}  // namespace brivane::ui::notices
