#pragma once
// Footnotes and endnotes: one `Footnote` record each, an identifier and a story of its own.
// A story keeps them in its `notes` and `endnotes` lists as shared parts, copied on write.
// The document's `FootnoteOptions` say how footnotes are numbered, labelled and laid out.

#include <cstdint>
#include <string>
#include <vector>

#include "doc/attrs/char_values.h"
#include "doc/attrs/para_enums.h"
#include "doc/item/frame.h"
#include "doc/story.h"
#include "json/fields.h"

namespace brivane::doc {

// Where footnote numbering begins again at `startAt`.
enum class NoteRestart : std::uint8_t { Never, Page, Spread, Section };
BV_ENUM_NAMES(NoteRestart, "never", "page", "spread", "section");

// Where the prefix and suffix of a footnote number appear.
enum class AffixIn : std::uint8_t { None, Reference, Text, Both };
BV_ENUM_NAMES(AffixIn, "none", "reference", "text", "both");

// The rule above the footnotes of a column; drawn only when `on` and `weight` > 0.
struct NoteRule {
    bool on = true;
    double weight = 1.0;
    std::string color = "[Black]";  // swatch name
    float tint = 1.0f;              // fraction, 1 = full strength
    double width = 72.0;            // from the left end; cut at the column's right edge
    double offset = 0.0;            // lower edge below the top of the footnote area
    double leftIndent = 0.0;

    static constexpr auto json_fields() {
        using S = NoteRule;
        return json::fields<S>("NoteRule", BV_FIELD(S, on), BV_FIELD(S, weight), BV_FIELD(S, color),
                               BV_FIELD(S, tint), BV_FIELD(S, width), BV_FIELD(S, offset),
                               BV_FIELD(S, leftIndent));
    }
    bool operator==(const NoteRule&) const = default;
};

// The document's footnote options. Every key may be absent (the default's value) and all are
// always written.
struct FootnoteOptions {
    NumberStyle style = NumberStyle::Arabic;
    std::uint32_t startAt = 1;
    NoteRestart restart = NoteRestart::Never;
    std::string prefix;
    std::string suffix;
    AffixIn affixIn = AffixIn::None;
    Position refPosition = Position::Superscript;
    std::string refCharStyle = "[None]";
    std::string paraStyle = "[Basic Paragraph]";
    std::string separator = "\t";  // between the number and the note's text
    double spaceBefore = 0.0;
    double spaceBetween = 0.0;
    FirstBaseline firstBaseline = FirstBaseline::Leading;
    double firstBaselineMin = 0.0;
    bool spanColumns = false;
    NoteRule rule;

    static FootnoteOptions default_() { return {}; }

    // The label of footnote `number`: for the reference mark in the body text (`in_note_text`
    // false) or for the start of the note's text; the prefix and suffix around the formatted
    // number where `affixIn` says so.
    std::string label(std::uint32_t number, bool in_note_text) const;

    static constexpr auto json_fields() {
        using S = FootnoteOptions;
        return json::fields<S>(
            "FootnoteOptions", BV_FIELD(S, style), BV_FIELD(S, startAt), BV_FIELD(S, restart), BV_FIELD(S, prefix),
            BV_FIELD(S, suffix), BV_FIELD(S, affixIn), BV_FIELD(S, refPosition), BV_FIELD(S, refCharStyle),
            BV_FIELD(S, paraStyle), BV_FIELD(S, separator), BV_FIELD(S, spaceBefore), BV_FIELD(S, spaceBetween),
            BV_FIELD(S, firstBaseline), BV_FIELD(S, firstBaselineMin), BV_FIELD(S, spanColumns), BV_FIELD(S, rule));
    }
    bool operator==(const FootnoteOptions&) const = default;
};

struct Footnote {
    uint64_t id = 0;  // unique within its list of its story
    Story text;       // the note's text, a story with id 0

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Footnote>("Footnote", BV_FIELD(Footnote, id, required),
                                      BV_FIELD(Footnote, text, required));
    }
};

// Notes made in one go from their texts (an importer's note list): ids 1, 2, 3, ... in order.
std::vector<Shared<Footnote>> numbered_notes(std::vector<Story> texts);

}  // namespace brivane::doc

namespace brivane::json {

// {"id": n, "text": story}, or [id, story]; read and written in doc/story_json.cpp.
template <>
struct Codec<doc::Footnote> {
    static Status read(const Value& v, doc::Footnote& out, ReadMode m);
    static void write(const doc::Footnote& n, Sink& s);
};

}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/notes.cpp.
extern template struct Codec<doc::NoteRule>;
extern template struct Codec<doc::FootnoteOptions>;

}  // namespace brivane::json
