#pragma once
// The Data Merge panel ("dataMerge"): the active document's data source, its fields with their
// use counts and a placeholder button each, the preview with its record navigator, the merge
// options and the merge itself. It keeps nothing: each frame it reads the document's data-merge
// model and preview record and asks the engine for `data.fields`; every change is a `data.*`
// command through `BrivaneApp::run`, each option sent alone under its own key.
//
// Bad input: a field list that fails or is not a list shows the hint; its elements are read
// leniently (a missing name is empty, a missing kind "text", a bad use count 0). A source file
// that cannot be read is refused by the engine, whose message becomes the status text, and the
// previous source stays. A cancelled or impossible file choice only sets the status text.
// Record numbers and the limit convert through `widgets::saturate` within their ranges.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace brivane::doc {
struct Document;
}
namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::datamerge {

void show(BrivaneApp& app);

// One fixed choice of a drop-down: the value sent to the engine and its English label.
struct Choice {
    std::string_view value;
    std::string_view label;
};

// The option tables, in order.
inline constexpr Choice RECORDS[] = {{"all", "All records"}, {"one", "One record"}, {"range", "Range"}};
inline constexpr Choice PER_PAGE[] = {{"single", "Single record"}, {"multiple", "Multiple records"}};
inline constexpr Choice ARRANGE[] = {{"rows", "Rows first"}, {"columns", "Columns first"}};
inline constexpr Choice FITTING[] = {{"fitProportionally", "Fit proportionally"},
                                     {"fillProportionally", "Fill proportionally"},
                                     {"fitContentToFrame", "Fit content to frame"},
                                     {"none", "None"}};

// A drop-down of fixed choices at the cursor, at most 200 points wide, its identity from `salt`:
// the closed box shows the translated label of `current` (or `current` itself when no choice
// has that value); the value picked this frame when it differs from `current`.
std::optional<std::string> choice(std::string_view salt, std::string_view current, std::span<const Choice> pairs,
                                  std::string_view language);

// The label a closed `choice` shows for `current`, untranslated.
std::string_view choice_label(std::string_view current, std::span<const Choice> pairs);

// One row of the field list, read leniently from an element of `data.fields`.
struct Field {
    std::string name;
    std::string kind = "text";
    std::uint64_t uses = 0;
    bool pictures = false;  // a text column whose values are picture files
    bool operator==(const Field&) const = default;
};
// The rows of a `data.fields` answer: none when it is not a list.
std::vector<Field> read_fields(const json::Value& answer);
// Whether a field of this kind binds to a frame ("image", "qr") rather than going into text.
bool binds_to_frame(std::string_view kind);
// What a field's button says and sends (`data.placeholder.add`): an "@" or "#" column binds to
// the selected frame by its kind; a column of picture files binds to it as a picture while a
// frame is selected (`frame_selected`: objects, no text); any other goes into the text (the
// selected text frame's too).
struct FieldButton {
    std::string_view label;
    json::Value args;
};
FieldButton field_button(const Field& field, bool frame_selected);
// How a column becomes a picture field, shown under the list.
inline constexpr std::string_view PICTURE_HINT =
    "A column headed @ (as @photo), or whose values are picture files, fills a frame with its picture: select the "
    "frame, then Bind to frame.";

// The number of records the navigator offers: the first source's rows, at most 2^32 − 1, at
// least 1 (also without a source).
std::uint32_t record_count(const doc::Document& d);

// The record each navigator button asks for from the shown record, within 1 … count.
enum class Step { First, Previous, Next, Last };
std::uint32_t step_record(Step step, std::uint32_t shown, std::uint32_t count);

// What a typed limit sends: {"limit": n} with n held to 0 … 100000, {"limit": null} for 0.
json::Value limit_args(double typed);

}  // namespace brivane::ui::panels::datamerge
