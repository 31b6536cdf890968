#pragma once
// The document's style sheets: every named style (paragraph, character, object, cell, table),
// the composite fonts and mojikumi tables, the export tags of paragraph and character styles
// and the names of the four default styles. Everything else refers to a style by name; lists
// keep their order, and a lookup takes the first style whose name is byte-for-byte equal.
// Names are not required to be unique and the default names need not match a style.
//
// The document holds one `Styles` behind a shared handle (doc/shared.h) and changes it only
// through `make_mut`, so a sheet inside a snapshot is never changed in place and may be read
// and resolved from several threads at once. Copying a `Styles` copies everything.
//
// JSON: an object keyed as the members (unknown keys skipped), or an array of the twelve
// members in order. `paragraph`, `character`, `object` and the four default names are
// required (reported in that order); the other lists and the tag map may be missing and are
// then empty, with no built-in style added. Empty composite fonts, mojikumi tables and tags
// are not written.

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/cjk.h"
#include "doc/styles/chain.h"
#include "doc/styles/table_styles.h"
#include "doc/styles/text_styles.h"
#include "json/fields.h"

namespace brivane::doc {

struct ParaFormat;
struct CharFormat;

// The resolved values of a paragraph: its paragraph values and the character values of the
// paragraph as a whole, on which its runs are resolved.
struct ResolvedPara {
    ParaProps para;
    CharProps chars;
};

// How exporters write the text of one paragraph or character style: an element name and a
// class name, either of which may be empty. Also read from [tag, class].
struct ExportTag {
    std::string tag;
    std::string class_;

    static constexpr auto json_fields() {
        return json::fields<ExportTag>("ExportTag", BV_FIELD(ExportTag, tag), BV_FIELD(ExportTag, class_));
    }

    bool operator==(const ExportTag&) const = default;
};

// Names of the built-in styles.
inline constexpr std::string_view NO_PARAGRAPH_STYLE = "[No Paragraph Style]";
inline constexpr std::string_view BASIC_PARAGRAPH = "[Basic Paragraph]";
inline constexpr std::string_view NO_CHARACTER_STYLE = "[None]";
inline constexpr std::string_view NO_OBJECT_STYLE = "[None]";
inline constexpr std::string_view BASIC_GRAPHICS_FRAME = "[Basic Graphics Frame]";
inline constexpr std::string_view BASIC_TEXT_FRAME = "[Basic Text Frame]";

struct Styles {
    std::vector<CompositeFont> compositeFonts;
    std::vector<MojikumiTable> mojikumiTables;
    // "p:" + name for a paragraph style's tag, "c:" + name for a character style's; other keys
    // are kept but never found.
    std::map<std::string, ExportTag, std::less<>> exportTags;
    std::vector<ParagraphStyle> paragraph;
    std::vector<CharacterStyle> character;
    std::vector<ObjectStyle> object;
    std::vector<CellStyle> cell;
    std::vector<TableStyle> table;
    std::string defaultParagraph;
    std::string defaultCharacter;
    std::string defaultTextFrame;     // the object style new text frames take
    std::string defaultGraphicFrame;  // the object style of new graphic frames

    Styles();
    // Defined in styles.cpp: the member-wise copy, comparison and destruction of every style list
    // are large code, compiled there once rather than in each file that copies a style sheet.
    Styles(const Styles&);
    Styles(Styles&&) noexcept;
    Styles& operator=(const Styles&);
    Styles& operator=(Styles&&) noexcept;
    ~Styles();

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Styles;
        return json::fields<S>(
            "Styles", BV_FIELD(S, compositeFonts, skip_empty), BV_FIELD(S, mojikumiTables, skip_empty),
            BV_FIELD(S, exportTags, skip_empty), BV_FIELD(S, paragraph, required), BV_FIELD(S, character, required),
            BV_FIELD(S, object, required), BV_FIELD(S, cell), BV_FIELD(S, table),
            BV_FIELD(S, defaultParagraph, required), BV_FIELD(S, defaultCharacter, required),
            BV_FIELD(S, defaultTextFrame, required), BV_FIELD(S, defaultGraphicFrame, required));
    }

    // The built-in sheet every new document starts from: "[No Paragraph Style]" and
    // "[Basic Paragraph]" (followed by itself), character style "[None]", object styles
    // "[None]", "[Basic Graphics Frame]" (default stroke) and "[Basic Text Frame]" (no fill, no
    // stroke, "[Basic Paragraph]"), cell style "[None]", table style "[Basic Table]", and those
    // as the four defaults.
    static Styles default_();

    // The export tag of the paragraph style (or, with `character`, the character style) named
    // exactly `name`, or null. Never adds an entry.
    const ExportTag* export_tag(std::string_view name, bool character) const;

    // The first style of a list with that exact name, or null.
    const ParagraphStyle* find_paragraph(std::string_view name) const { return find_named<ParagraphStyle>(paragraph, name); }
    const CharacterStyle* find_character(std::string_view name) const { return find_named<CharacterStyle>(character, name); }
    const ObjectStyle* find_object(std::string_view name) const { return find_named<ObjectStyle>(object, name); }
    const CellStyle* find_cell(std::string_view name) const { return find_named<CellStyle>(cell, name); }
    const TableStyle* find_table(std::string_view name) const { return find_named<TableStyle>(table, name); }

    // The based-on chain of the paragraph style named `name`, root first; empty when no
    // paragraph style has the name. At most MAX_CHAIN styles; stops before a repeated style.
    StyleChain<ParagraphStyle> para_chain(std::string_view name) const {
        return StyleChain<ParagraphStyle>::walk(paragraph, name);
    }
    StyleChain<CharacterStyle> char_chain(std::string_view name) const {
        return StyleChain<CharacterStyle>::walk(character, name);
    }

    // Resolution: the defaults, then each style of the chain from the root down, then the
    // paragraph's or run's own overrides; later layers win attribute by attribute. A name that
    // finds no style contributes nothing. None of these fails.
    //
    // The values of a paragraph of this format (its `table` plays no part).
    ResolvedPara resolve_para(const ParaFormat& format) const;
    // The values of a run, laid over `base` (the paragraph's character values, or a result of
    // this function when an overlay style is resolved first): the run style's chain, then the
    // run's own overrides.
    CharProps resolve_char(const CharProps& base, const CharFormat& run) const;
    // The values of a paragraph style alone, as a default paragraph in that style.
    ResolvedPara resolve_para_style(std::string_view name) const;

    // A name that is free: `wanted` when `taken(wanted)` is false, else the first of
    // "{wanted} 2", "{wanted} 3", ... that is not taken. Over a list of N names at most N + 1
    // candidates are tried.
    template <class Taken>
        requires std::predicate<Taken&, std::string_view>
    static std::string unique_name(std::string_view wanted, Taken&& taken);
    static std::string unique_name(std::span<const std::string> names, std::string_view wanted);

    bool operator==(const Styles&) const;

private:
    static std::string numbered_name(std::string_view wanted, std::uint64_t n);
};

template <class Taken>
    requires std::predicate<Taken&, std::string_view>
std::string Styles::unique_name(std::string_view wanted, Taken&& taken) {
    if (!taken(wanted)) return std::string(wanted);
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = numbered_name(wanted, n);
        if (!taken(std::string_view(candidate))) return candidate;
    }
}

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/styles/styles.cpp.
extern template struct Codec<doc::ExportTag>;
extern template struct Codec<doc::Styles>;

}  // namespace brivane::json
