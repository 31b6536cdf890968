#pragma once
// Preflight: what will print or export badly. Overset text, missing fonts and glyphs, typography
// kept in the document but not applied, endnotes that no frame shows, missing and low-resolution
// graphics, empty text frames and RGB swatches in a print document, found on the active
// document's snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/ids.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::compose {
struct ComposedStory;
class Cache;
}
namespace brivane::doc {
struct Document;
struct Story;
}
namespace brivane::fonts {
class FontFace;
}
namespace brivane::engine {
class Session;
}
namespace brivane::engine::cmd::datamerge {
struct MergedRecords;
}

namespace brivane::engine::cmd::preflight {

// One finding.
struct Issue {
    std::string severity;  // "error" or "warning"
    std::string kind;      // overset, missingFont, unsupportedTypography, missingGlyphs, missingLink, …
    std::string message;
    // The message as its template and values, for the interface to translate.
    Said reason;
    std::optional<doc::ItemId> item;
    std::optional<std::uint64_t> page;  // over all document spreads, from 0

    // {"args", "forms"?, "item"?, "key", "kind", "message", "page"?, "severity"}
    json::Value to_value() const;
    bool operator==(const Issue&) const = default;
};

// The characters one face drew as its missing glyph, each once, in the order met.
struct FaceGlyphs {
    const brivane::fonts::FontFace* face = nullptr;
    std::vector<char32_t> chars;
    // The frame of the story where the first of them stands.
    std::optional<doc::ItemId> item;
};

// Adds the characters of `text` that `composed` set with glyph 0 to the entry of their face
// (control characters, white space and the private-use marks U+E000–U+E1FF ignored, runs whose
// font is missing skipped); the compositions of table cells and placed notes are visited one
// level deeper, down to depth 16.
void missing_glyphs(const compose::ComposedStory& composed, std::string_view text, int depth,
                    std::vector<FaceGlyphs>& list);
// The same for the story's own text between bytes `from` and `to` (a merged field's value),
// the compositions nested in it left aside.
void missing_glyphs(const compose::ComposedStory& composed, std::string_view text, std::size_t from, std::size_t to,
                    std::vector<FaceGlyphs>& list);

// The first row of table `table` of `story` that no frame of `composed` shows, the rows after it
// unshown too: every row of a table anchored past the overset point, else the row after the last
// one shown of a table its frames cut off. None when every row is shown.
std::optional<std::size_t> first_row_left_out(const doc::Story& story, const compose::ComposedStory& composed,
                                              std::uint64_t table);

// The findings for the active document, graphics checked against `min_ppi`; empty without one.
std::vector<Issue> check(const Session& session, double min_ppi);
// The same for document `d`, composed through `cache` (a book's member not open in the window).
std::vector<Issue> check(const doc::Document& d, const compose::Cache& cache, double min_ppi);

// `preflight.run` {minPpi?: 150} → {errors, issues, warnings}; never fails.
EngineResult<json::Value> run(Session& session, const json::Value& params);

// An export's answer (an object) told what ships wrong in the active document: every finding
// of `check`, added to "warnings" with its page (each overset story named by the page its last
// frame is on; missing glyphs with the characters and the face), with its template in
// "warningReasons", and the count of preflight errors in "preflightErrors" when there are any.
// Every export, of the engine or of the interface, answers through this.
void add_to_export(const Session& session, json::Value& answer);
// The same for document `d` composed through `cache`; with `member` (a book's member's file
// name) each warning begins "{member}: " and the errors add to those already counted. With
// `merged` (what the data merge that made `d` filled in), what its records print wrong is named
// by record and field with its page, in place of preflight's wording of the same findings.
void add_to_export(const doc::Document& d, const compose::Cache& cache, json::Value& answer,
                   std::string_view member = {}, const datamerge::MergedRecords* merged = nullptr);

}  // namespace brivane::engine::cmd::preflight
