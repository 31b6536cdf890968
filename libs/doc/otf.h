#pragma once
// Operations over a run's OpenType feature list (the `otf_features` character attribute):
// entries are feature tags ("liga") or a tag behind a minus sign ("-calt") that turns off one
// of the features that are on by default.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::doc::otf {

using FeatureList = std::vector<std::string>;

// Whether feature `tag` is on for the list. "calt", "locl" and "mark" are on unless the list
// holds their minus form; every other feature is on only when the list holds its tag.
bool is_on(const FeatureList& features, std::string_view tag);

// Turns feature `tag` on or off; afterwards the list holds at most one entry for the tag, last.
void set(FeatureList& features, std::string_view tag, bool on);

// Name of the figure style of the list: "tabularLining", "proportionalOldstyle",
// "proportionalLining", "tabularOldstyle" or "default".
std::string_view figures(const FeatureList& features);

// Sets the figure style named `name`; false (list unchanged) when the name is not a style.
bool set_figures(FeatureList& features, std::string_view name);

// Stylistic sets turned on by the list: bit n-1 for set n (1 to 20).
std::uint32_t stylistic_sets(const FeatureList& features);

// Makes the list's stylistic sets those of `mask` (bits above 19 are ignored).
void set_stylistic_sets(FeatureList& features, std::uint32_t mask);

}  // namespace brivane::doc::otf
