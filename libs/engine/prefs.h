#pragma once
// `Prefs`: the user's application-wide preferences (typing aids, new polygons, transformation
// measures, page-number display, canvas highlighting, fonts, smart text reflow, the crash-
// recovery interval). One per session, never part of a document or of undo.
//
// JSON: an object of the 21 keys below, in this order, or an array of their values in this
// order (a shorter array leaves the rest at their defaults). Absent keys take the defaults,
// unknown keys are dropped, types are strict (null is a wrong type for every field, 6.0 is not
// a `polygonSides`), and a failure refuses the whole record. No value's range is checked here:
// the users of a field bound it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/fields.h"
#include "json/value.h"

namespace brivane::engine {

using WordPair = std::pair<std::string, std::string>;  // (as typed, replacement)

// The 12 pairs a fresh installation carries, in order.
std::vector<WordPair> default_autocorrect();

// Reads an autocorrect list: an array of arrays of exactly two strings.
struct WordPairsCodec;

struct Prefs {
    bool showHiddenCharacters = false;
    bool typographersQuotes = true;
    std::uint32_t polygonSides = 6;
    double starInset = 0.0;
    bool scaleStrokes = true;
    bool dimensionsIncludeStroke = true;
    bool transformationsAreTotals = true;
    bool absolutePageNumbers = false;
    bool highlightHj = false;
    bool highlightKeeps = false;
    bool highlightCustomTracking = false;
    bool highlightSubstitutedFonts = true;
    bool richBlackOutput = false;
    std::vector<std::string> favoriteFonts;
    bool showFontNamesInEnglish = false;
    bool smartTextReflow = true;
    bool autocorrect = false;
    std::vector<WordPair> autocorrectList = default_autocorrect();
    bool showAddedText = true;
    bool showNoteAnchors = true;
    double recoveryMinutes = 0.5;
    // The memory an open document's undo history may hold, in megabytes; written only when changed.
    std::uint32_t historyMemoryMB = 256;

    static Prefs default_() { return {}; }

    // The value form: all 21 keys (keys in byte order, as every value the engine builds).
    json::Value to_value() const;
    // The text of prefs.json: the keys in the order above, two-space indentation, whole floats
    // with ".0", no newline at the end. Never fails: a number that is not finite is written as
    // null (and would then be refused when read back).
    std::string to_pretty_text() const;
    // From a value (`prefs.set`).
    static json::Result<Prefs> from_value(const json::Value& v);
    // From the bytes of prefs.json: exactly one JSON value, followed by nothing but spaces, tabs,
    // carriage returns and line feeds; a key given twice is refused.
    static json::Result<Prefs> from_bytes(std::string_view bytes);

    static constexpr auto json_fields() {
        using S = Prefs;
        return json::fields<S>(
            "Prefs", BV_FIELD(S, showHiddenCharacters), BV_FIELD(S, typographersQuotes), BV_FIELD(S, polygonSides),
            BV_FIELD(S, starInset), BV_FIELD(S, scaleStrokes), BV_FIELD(S, dimensionsIncludeStroke),
            BV_FIELD(S, transformationsAreTotals), BV_FIELD(S, absolutePageNumbers), BV_FIELD(S, highlightHj),
            BV_FIELD(S, highlightKeeps), BV_FIELD(S, highlightCustomTracking),
            BV_FIELD(S, highlightSubstitutedFonts), BV_FIELD(S, richBlackOutput), BV_FIELD(S, favoriteFonts),
            BV_FIELD(S, showFontNamesInEnglish), BV_FIELD(S, smartTextReflow), BV_FIELD(S, autocorrect),
            json::field_via<WordPairsCodec>("autocorrectList", &S::autocorrectList), BV_FIELD(S, showAddedText),
            BV_FIELD(S, showNoteAnchors), BV_FIELD(S, recoveryMinutes),
            BV_FIELD(S, historyMemoryMB, json::opt::skip_default));
    }
    bool operator==(const Prefs&) const = default;
};

}  // namespace brivane::engine

namespace brivane::json {

// Compiled once, in engine/prefs.cpp.
extern template struct Codec<engine::Prefs>;

}  // namespace brivane::json
