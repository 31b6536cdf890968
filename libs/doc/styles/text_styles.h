#pragma once
// The named styles of text and frames: paragraph, character and object styles. They are plain
// values owned by the style sheets (doc/styles/styles.h) and found there by exact name; a "/"
// in a name separates the groups the style sits in from its own name.
//
// JSON: each style is an object keyed as its fields below (unknown keys skipped) or an array of
// its fields in declaration order. Paragraph and character styles require "name"; an object
// style requires nothing. Null under an optional key reads as absent; null under "name",
// "shortcut", "para" or "chars" is a type error.

#include <optional>
#include <string>

#include "doc/appearance.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/item/frame.h"
#include "json/fields.h"

namespace brivane::doc {

struct ParagraphStyle {
    std::string name;
    std::optional<std::string> basedOn;    // parent paragraph style; its values apply first
    std::optional<std::string> nextStyle;  // style of the paragraph that follows one in this style
    ParaAttrs para;
    CharAttrs chars;
    std::string shortcut;  // empty: none

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = ParagraphStyle;
        return json::fields<S>("ParagraphStyle", BV_FIELD(S, name, required), BV_FIELD(S, basedOn, skip_absent),
                               BV_FIELD(S, nextStyle, skip_absent), BV_FIELD(S, para), BV_FIELD(S, chars),
                               BV_FIELD(S, shortcut, skip_empty));
    }

    bool operator==(const ParagraphStyle&) const = default;
};

struct CharacterStyle {
    std::string name;
    std::optional<std::string> basedOn;  // parent character style
    CharAttrs chars;
    std::string shortcut;  // empty: none

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = CharacterStyle;
        return json::fields<S>("CharacterStyle", BV_FIELD(S, name, required), BV_FIELD(S, basedOn, skip_absent),
                               BV_FIELD(S, chars), BV_FIELD(S, shortcut, skip_empty));
    }

    bool operator==(const CharacterStyle&) const = default;
};

// The appearance, paragraph style and frame settings that an item taking the style receives;
// each field left absent leaves the item's own.
struct ObjectStyle {
    std::string name;
    std::optional<std::string> basedOn;
    std::optional<Fill> fill;
    std::optional<Stroke> stroke;
    std::optional<std::string> paragraphStyle;  // for the text of text frames in this style
    std::optional<TextFrameOptions> textFrame;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = ObjectStyle;
        return json::fields<S>("ObjectStyle", BV_FIELD(S, name), BV_FIELD(S, basedOn, skip_absent),
                               BV_FIELD(S, fill, skip_absent), BV_FIELD(S, stroke, skip_absent),
                               BV_FIELD(S, paragraphStyle, skip_absent), BV_FIELD(S, textFrame, skip_absent));
    }

    bool operator==(const ObjectStyle&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/styles/styles.cpp.
extern template struct Codec<doc::ParagraphStyle>;
extern template struct Codec<doc::CharacterStyle>;
extern template struct Codec<doc::ObjectStyle>;

}  // namespace brivane::json
