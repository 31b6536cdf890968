#pragma once
// The label-and-widget sections of the Paragraph Style Options dialog: General, Basic Character
// Formats, Indents and Spacing, Hyphenation, Justification, Character Color and Export Tagging.
// Each shows `Context::shown` of its keys and writes a key only in the frame the user changes
// its widget (General and Export Tagging also seed theirs the first time they are drawn).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "json/value.h"

namespace brivane::ui::dialogs::pso {

struct Context;

void general(Context& c);
void basic_chars(Context& c);
void indents(Context& c);
void hyphenation(Context& c);
void justification(Context& c);
void character_color(Context& c);
void export_tagging(Context& c);

// ---- the values the sections show and write, for tests

// General's Based On: the field when it is a string, else the stored parent, else
// "[No Paragraph Style]".
std::string based_on_shown(const json::Value& field, const std::optional<std::string>& stored);
// General's summary line: "{family} {style} {size:.1f} pt · {alignment}", the alignment label
// translated.
std::string summary_line(const json::Value& resolved);
// The number a field shows: a JSON number as a double, else none.
std::optional<double> number_of(const json::Value& v);
// Leading: the number of a {"kind": "points", "value": n} object, else none (automatic leading).
std::optional<double> leading_points(const json::Value& v);
// What a typed leading is written as.
json::Value leading_value(double points);
// A number written as JSON: null when not finite.
json::Value finite_or_null(double v);
// A hyphenation limit: the whole part of a positive value, 0 otherwise (not a number included),
// the largest unsigned 64-bit number beyond it.
std::uint64_t whole_limit(double v);
// Check boxes: Hyphenate and Insert Kashidas are ticked unless the value is false; Korean line
// breaks only when it is true.
bool ticked_unless_false(const json::Value& v);
// The fourteen export tags.
std::span<const std::string_view> export_tags();
// Export Tagging's seed: [tag, class] from the style's own export tag, "[Automatic]" for none.
std::pair<std::string, std::string> export_seed(const std::string* tag, const std::string* class_);

}  // namespace brivane::ui::dialogs::pso
