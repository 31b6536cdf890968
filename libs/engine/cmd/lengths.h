#pragma once
// The one bound on the coordinates and lengths a command may hand the document: every command
// row whose parameters hold positions or lengths is listed here with those parameters, and
// `Session::execute` checks them before the command runs, so no value past the bound (nor one
// that is not finite) reaches a document, whatever road the command came by.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct Margins;
}

namespace brivane::engine::cmd {

// How far from the origin a coordinate, and how long a length, may be, in points: far beyond any
// page or pasteboard, yet small enough that every later sum stays exact to the point and every
// drawing stays within what a screen, a raster or a PDF file can carry.
inline constexpr double GEOMETRY_LIMIT = 1e9;
// The most columns a page is given (Margins and Columns, a new document): more typed is refused
// where a person types it.
inline constexpr std::uint64_t MAX_PAGE_COLUMNS = 216;
// The steepest shear an object takes, either way, in degrees.
inline constexpr double SHEAR_LIMIT = 85;
// The longest side a page takes, in points (216 inches), and the shortest: what the page-size
// fields hold. An indent or a paragraph's space is never longer than a page.
inline constexpr double PAGE_SIDE_LIMIT = 15552;
inline constexpr double PAGE_SIDE_LEAST = 1;

// The parameters of command `id` that hold coordinates or lengths (numbers, points, rectangles,
// or records and lists of them; "rule.weight" names a member of a record); empty for every other
// command.
std::span<const std::string_view> length_params(std::string_view id);

// Nothing when every number under each of `keys` in `params` (inside lists and records too) is
// finite and within ±GEOMETRY_LIMIT; otherwise BadParams for `id` naming the first parameter
// that is not: "`{}` out of range: coordinates and lengths lie within ±1e9 pt".
std::optional<EngineError> check_lengths(std::string_view id, const json::Value& params,
                                         std::span<const std::string_view> keys);

// The other numbers commands take, checked at the same place before the command runs: a given
// parameter of the table has the type it is read as (a number, a whole number, or a number or a
// record of them) and lies in its range ("attrs.size" names a member of a record), so that a
// wrong type is never read as absent and no value past its range is stored or silently clamped.
// Null counts as absent, except for a parameter the command cannot do without. Nothing when all
// hold; otherwise BadParams for `id` naming the parameter.
std::optional<EngineError> check_numbers(std::string_view id, const json::Value& params);

// What the parameter documentation `doc` of command `id` says of each key, checked before the
// command runs: `key?: bool` (or a default of true or false) takes true or false; `ids` a list
// of whole numbers; `a|b|c` a name (which one, the command tells; an enumeration's record form
// `{"name": null}` too); `a|b or 36–1200` a name or a number in the range; `{…}` a record and
// `[…]` a list; a range (`0..1`, `3–100`) a number within it; a unit (pt, points, mm, %, °,
// degrees, seconds, px) or a numeric default a number within ±GEOMETRY_LIMIT; `n` a count (its
// bound is the command's); the word "whole" in a number's entry a whole number, 0 or more (within
// its range, when it has one); a note "clamped to 1–500" a number the command takes within that
// range and says so; a quoted default a text. The parameters of the table of
// `check_numbers` follow that table instead, and
// the lengths of `length_params` are numbers (or records and lists of them), never a text or a
// yes or no. Null counts as absent. Nothing when all hold; otherwise BadParams naming the key.
std::optional<EngineError> check_documented(std::string_view id, std::string_view doc, const json::Value& params);

// `ids`, where the documentation `doc` names it, is a list (its entries that are no identifiers are passed over). Anything else was
// read as no list, and the command worked on the selection instead.
std::optional<EngineError> check_ids(std::string_view id, std::string_view doc, const json::Value& params);

// Every key of `params`, and of each record and list in it whose members the documentation `doc`
// names ("margins?: {top, bottom, inside, outside}", "entries: [{style, level}]"), is one `doc`
// names. A record written with "…" or in words takes any key; an entry "…find.find's parameters"
// names that command's keys. Nothing when all are named; otherwise BadParams for `id` naming the
// first that is not, with the named key nearest to it: "`bleeed` is not a parameter of
// `file.new` (did you mean `bleed`?)".
std::optional<EngineError> check_keys(std::string_view id, std::string_view doc, const json::Value& params);

// The refusal of the key `key` ("margins.topp": a member of the record `margins`) given to `of`,
// whose record there takes the keys `named`: the nearest of them when it is a letter or two away.
Said not_a_parameter(std::string_view key, std::string_view of, std::span<const std::string_view> named);

// Every key the documentation `doc` of command `id` names, in its order, the members of its
// records and of the records its lists hold after their key ("margins", "margins.top",
// "entries", "entries[].style"), then the keys its family's shared readers take (the cells of a
// table command: "table", "rows"…; `id` beside `ids`); empty when it names none or takes any key.
std::vector<std::string> documented_keys(std::string_view id, std::string_view doc);
// Whether `doc` names every key command `id` takes at the top level.
bool documents_every_key(std::string_view id, std::string_view doc);

// Every check above, in order, as run before every command `id` documented by `doc` once it is
// available: the keys, lengths, the table of numbers, `ids`, then the rest of the documentation.
std::optional<EngineError> check_params(std::string_view id, std::string_view doc, const json::Value& params);

// The attribute records a command gives by key ({"attrs": {"leftIndent": 12}}).
enum class AttrRecord : unsigned char { Para, Char };

// One member `key` (as given: "left_indent" too) of the attribute record `record` ("attrs") of
// command `id`: a value of the kind the attribute holds ("`attrs.leftIndent` must be a number"),
// and a length within what a page holds. Null (clearing it) and a key no attribute has pass: the
// record's reader says those. Nothing when it holds; otherwise BadParams naming it.
std::optional<EngineError> check_attr(std::string_view id, std::string_view record, AttrRecord of,
                                      std::string_view key, const json::Value& value);

// The range `check_attr` and the table of numbers hold the numeric attribute `key` (as given:
// "left_indent" too) of a record of kind `of` to, in points for a length, for the fields that edit
// it to hold: a paragraph's indents and spaces within a page's longest side, a character's size,
// leading, tracking, scales, tints and skew within theirs, its other lengths within
// ±GEOMETRY_LIMIT. None for an attribute that is no number the engine bounds.
std::optional<std::pair<double, double>> attr_range(AttrRecord of, std::string_view key);

// Whether `check_documented` reads a type for `key` in the documentation `doc`.
bool documents_checked(std::string_view doc, std::string_view key);

// What a command that takes a number outside [low, high] at the nearest end says of it:
// "`copies` 5000 taken as 999 (from 1 to 999)", or with no upper end (`high` infinite) "`weight`
// -3 taken as 0 (at least 0)". A dotted key ("stroke.tint") names a member of a record. None when
// `key` is no number of `params`, or lies within the range. A template with its values, so that
// the interface says it in its own language.
std::optional<Said> clamp_warning(std::string_view key, const json::Value& params, double low, double high);

// Why margins `m` leave no room on a page `width` × `height` (points), said of the parameter
// `key` that asked for it ("margins", or "width" and "height" for a page made smaller); none when
// they fit. The rule is `doc::margins_leave_no_room`.
std::optional<Said> no_room(std::string_view key, const doc::Margins& m, double width, double height);
// The same, said of the page's side that is too short for them ("width" or "height").
std::optional<Said> side_left_no_room(const doc::Margins& m, double width, double height);

// Appends `warning`, when there is one, to the "warnings" list of the answer `out`; a template
// also to its "warningReasons", which the interface lists in its language.
void put_warning(json::Value& out, std::optional<std::string> warning);
void put_warning(json::Value& out, const std::optional<Said>& warning);

}  // namespace brivane::engine::cmd
