/*
 * Builds the starting style sheet, looks up export tags and finds free style names. The name
 * search loops in the header's template: the list overload here supplies the membership test, and
 * the template calls back to `numbered_name` for each numbered candidate. The codecs that the
 * headers declare extern are instantiated at the end.
 */
#include "doc/styles/styles.h"

#include <unordered_set>

#include <fmt/format.h>

#include "json/record.h"

namespace brivane::doc {

namespace {

template <class S>
S named(std::string_view name) {
    S s;
    s.name = name;
    return s;
}

}  // namespace

Styles::Styles() = default;
Styles::Styles(const Styles&) = default;
Styles::Styles(Styles&&) noexcept = default;
Styles& Styles::operator=(const Styles&) = default;
Styles& Styles::operator=(Styles&&) noexcept = default;
Styles::~Styles() = default;
bool Styles::operator==(const Styles&) const = default;

Styles Styles::default_() {
    Styles s;

    s.paragraph.push_back(named<ParagraphStyle>(NO_PARAGRAPH_STYLE));
    ParagraphStyle& basic = s.paragraph.emplace_back(named<ParagraphStyle>(BASIC_PARAGRAPH));
    basic.nextStyle = BASIC_PARAGRAPH;

    s.character.push_back(named<CharacterStyle>(NO_CHARACTER_STYLE));

    s.object.push_back(named<ObjectStyle>(NO_OBJECT_STYLE));
    // Finish `graphics` before the `emplace_back` below: growing `object` may move its elements
    // and leave the reference dangling.
    ObjectStyle& graphics = s.object.emplace_back(named<ObjectStyle>(BASIC_GRAPHICS_FRAME));
    graphics.stroke = Stroke::default_();
    ObjectStyle& text = s.object.emplace_back(named<ObjectStyle>(BASIC_TEXT_FRAME));
    text.fill = Fill::none();
    text.stroke = Stroke::none();
    text.paragraphStyle = BASIC_PARAGRAPH;

    s.cell.push_back(named<CellStyle>(NO_CELL_STYLE));
    s.table.push_back(named<TableStyle>(BASIC_TABLE));

    s.defaultParagraph = BASIC_PARAGRAPH;
    s.defaultCharacter = NO_CHARACTER_STYLE;
    s.defaultTextFrame = BASIC_TEXT_FRAME;
    s.defaultGraphicFrame = BASIC_GRAPHICS_FRAME;
    return s;
}

const ExportTag* Styles::export_tag(std::string_view name, bool character) const {
    std::string key;
    key.reserve(name.size() + 2);
    // The prefix keeps equal names of the two kinds apart: "Body" is looked up as "p:Body" or
    // "c:Body".
    key += character ? "c:" : "p:";
    key += name;
    auto it = exportTags.find(key);
    return it == exportTags.end() ? nullptr : &it->second;
}

std::string Styles::numbered_name(std::string_view wanted, std::uint64_t n) { return fmt::format("{} {}", wanted, n); }

std::string Styles::unique_name(std::span<const std::string> names, std::string_view wanted) {
    // The set holds views into `names`, which outlives this call. With "A" and "A 2" taken,
    // wanting "A" tries both and returns "A 3".
    const std::unordered_set<std::string_view> taken(names.begin(), names.end());
    return unique_name(wanted, [&](std::string_view name) { return taken.contains(name); });
}

}  // namespace brivane::doc

namespace brivane::json {

template struct Codec<doc::ExportTag>;
template struct Codec<doc::Styles>;
template struct Codec<doc::ParagraphStyle>;
template struct Codec<doc::CharacterStyle>;
template struct Codec<doc::ObjectStyle>;

}  // namespace brivane::json
