#pragma once
// Right-to-left interface texts (document, font, style and swatch names; any translated text)
// put in visual order before the toolkit lays them out: the toolkit shapes each piece it is
// given but neither splits a line into directional runs nor orders them. Texts without
// right-to-left content take the toolkit's road unchanged, for one scan of their bytes.
//
// Nothing here fails: at worst a right-to-left text is laid out by the toolkit in logical order,
// or shown as its first rows with the overflow character. Bidi formatting characters are used
// for ordering and never drawn.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/kit/text.h"

namespace brivane::ui::rtl {

// The family names right-to-left runs take.
inline constexpr std::string_view ARABIC = "arabic";
inline constexpr std::string_view ARABIC_SEMIBOLD = "arabic-semibold";
inline constexpr std::string_view SEMIBOLD = "semibold";

// Texts longer than this, or with more sections, are never cached.
inline constexpr std::size_t CACHE_TEXT_LIMIT = 4096;
inline constexpr std::size_t CACHE_SECTION_LIMIT = 256;

// True when the text holds a character of bidi class AL, AN or R, or an explicit formatting
// character; false at once for an all-ASCII text.
bool may_have_rtl(std::string_view text);

// The text between U+2068 and U+2069 when it holds a character of class AL or R; otherwise
// unchanged.
std::string isolate(std::string_view text);

// The bidirectional algorithm over a whole text, paragraphs at the separators, each paragraph's
// level from its first strong character (left to right when it has none) unless a base level
// is given. Positions are byte offsets of the UTF-8 text; ill-formed bytes count as U+FFFD.
class BidiInfo {
public:
    explicit BidiInfo(std::string_view text, std::optional<std::uint8_t> base_level = std::nullopt);
    ~BidiInfo();
    BidiInfo(const BidiInfo&) = delete;
    BidiInfo& operator=(const BidiInfo&) = delete;

    struct Paragraph {
        std::size_t start = 0, end = 0;  // the separator included
        std::uint8_t level = 0;
    };
    struct Run {
        std::size_t start = 0, end = 0;
        std::uint8_t level = 0;
        bool right_to_left() const { return level & 1; }
        bool operator==(const Run&) const = default;
    };

    const std::vector<Paragraph>& paragraphs() const { return paragraphs_; }
    // The paragraph holding the byte; none past the text.
    const Paragraph* paragraph_at(std::size_t byte) const;
    // The embedding level of the character at each byte.
    std::uint8_t level_at(std::size_t byte) const;
    // Whether any character has an odd level.
    bool has_rtl() const { return has_rtl_; }
    // The visual runs of the line [start, end) of one paragraph, left to right on screen (the
    // line's end is cut to the paragraph holding `start`).
    std::vector<Run> visual_runs(std::size_t start, std::size_t end) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<Paragraph> paragraphs_;
    bool has_rtl_ = false;
};

// The job for one visual line [start, end) of `job`'s text: its runs left to right, pieces of a
// right-to-left run in reverse section order and in the "arabic" families; a piece without an
// AL or R character reversed and mirrored, one with such a character left to the shaper.
kit::TextJob visual_line(const kit::TextJob& job, const BidiInfo& bidi, std::size_t start, std::size_t end);

// The bidirectional layout: paragraphs, greedy filling by grapheme cluster, the maximum rows
// with the elided last row, lines flush right.
kit::GalleyRef layout_uncached(kit::TextContext& ctx, const kit::TextJob& job);
// The same through the context's cache of 256 galleys (texts of at most 4,096 bytes and 256
// sections); the toolkit's own layout for texts without right-to-left content.
kit::GalleyRef layout(kit::TextContext& ctx, const kit::TextJob& job);

// The cache of right-to-left galleys, in the context's memory.
struct LayoutCache {
    static constexpr std::size_t CAPACITY = 256;
    struct Entry {
        kit::GalleyRef galley;
        std::uint64_t stamp = 0;
    };
    std::unordered_map<std::uint64_t, Entry> entries;
    std::uint64_t marker = 0;  // the fonts generation the entries were laid out under
    std::uint64_t counter = 0;
};
// The context's cache; made empty on first use.
LayoutCache& layout_cache(kit::TextContext& ctx);
// A 64-bit hash of every field of the job.
std::uint64_t job_hash(const kit::TextJob& job);

// How a widget's text wraps.
enum class WrapMode : std::uint8_t { Extend, Wrap, Truncate };

// A job with the wrapping of the mode: unlimited, or at `available_width` points, or one row
// broken anywhere; "…" as the overflow character.
kit::TextJob wrapped_job(std::string_view text, const kit::TextFormat& format, WrapMode mode, float available_width);

// A widget's text: the text itself when it has no right-to-left content, else a finished
// galley for the current ImGui window's style and available width.
struct WidgetText {
    std::string text;
    kit::GalleyRef galley;
};
WidgetText widget(std::string_view text, WrapMode mode = WrapMode::Extend);

// A label: right-to-left texts as a galley (hovering one whose rows were cut shows the whole
// text in a tooltip), other texts through the kit's label. Needs a frame. The widget log
// records the galley's size.
void label(std::string_view text, WrapMode mode = WrapMode::Extend);

// Draws a laid-out text at the cursor as an item of its size (at least 1 × 1 points, also for
// none). Needs a frame.
void galley_item(const kit::GalleyRef& galley);
// `shown` wrapped at `width` in `font` and `colour`, placed as an item and logged as a label under
// `english` (its key).
void wrapped_text_item(std::string_view english, std::string_view shown, const kit::FontSelection& font,
                       kit::Rgba colour, float width);

// One line of text for the program's own painted widgets: translated through the toolkit's
// hook, unlimited width, "…" as overflow character, "\n" as a space.
kit::GalleyRef plain(kit::TextContext& ctx, std::string_view text, const kit::FontSelection& font, kit::Rgba colour);
// The same within `width` points: one row, shortened with "…" (the galley `elided`) when the
// text does not fit. `translate` false: a name, shown as it is.
kit::GalleyRef fitted(kit::TextContext& ctx, std::string_view text, const kit::FontSelection& font, kit::Rgba colour,
                      float width, bool translate = true);

}  // namespace brivane::ui::rtl
