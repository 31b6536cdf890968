// Text wrap, type on a path, form fields, button actions and media options.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "doc/item/interactive.h"
#include "doc/item/wrap.h"
#include "item_test_util.h"

namespace item_leaf_records_test {

using namespace brivane::doc;
using namespace item_test;

namespace {

// A table row: JSON input and either the record read or the reader's message.
template <class T>
struct Row {
    const char* json;
    // Set for input that must be accepted; nullopt sends the row to the error check instead.
    std::optional<T> record;
    // Stays empty in accepted rows, where nothing reads it; the default lets those rows leave it
    // out.
    std::string message = {};
};

// Runs one table for a record type: accepted input must equal the expected record and survive
// being written and read again, refused input must give exactly the listed message. Callers name T
// themselves because a braced list of rows gives the compiler nothing to deduce it from.
template <class T>
void check_rows(const std::vector<Row<T>>& rows) {
    for (const Row<T>& r : rows) {
        if (r.record) {
            const T got = read_ok<T>(r.json);
            // Compared inside EXPECT_TRUE so that a mismatch is shown as the record's JSON rather
            // than through gtest's own value printing.
            EXPECT_TRUE(got == *r.record) << r.json << " read as " << file_text(got);
            // The record that was read goes round, so defaults filled in by the reader are covered
            // along with the values in the input.
            expect_round_trip(got);
        } else {
            EXPECT_EQ(read_error<T>(r.json), r.message) << r.json;
        }
    }
}

}  // namespace

// No field is required, so an empty object and an empty array both give the default record. The
// array form takes mode, offsets, invert and side in that order, and its tail may be left off.
TEST(TextWrap, Json) {
    const std::string modes = "one of `none`, `boundingBox`, `contour`, `jumpObject`, `jumpToNextColumn`";
    const std::string sides =
        "one of `bothSides`, `rightSide`, `leftSide`, `towardsSpine`, `awayFromSpine`, `largestArea`";
    const TextWrap def;
    // Unknown keys are passed over, key order is free and negative offsets are kept. Variant names
    // are matched by case, so Contour is refused. offsets must be a list of exactly four numbers:
    // a null inside it or one number for all sides is an error.
    check_rows<TextWrap>({
        {"{}", def},
        {"[]", def},
        {R"({"mode": "boundingBox", "offsets": [6, 0, 6, 0], "unknown": 1})",
         TextWrap{WrapMode::BoundingBox, {6, 0, 6, 0}, false, WrapSide::BothSides}},
        {R"(["contour"])", TextWrap{WrapMode::Contour, {0, 0, 0, 0}, false, WrapSide::BothSides}},
        {R"(["contour", [1, 2, 3, 4], true, "leftSide"])",
         TextWrap{WrapMode::Contour, {1, 2, 3, 4}, true, WrapSide::LeftSide}},
        {R"({"offsets": [-3, 0, 1e3, 2], "mode": "none"})", TextWrap{WrapMode::None, {-3, 0, 1000, 2}, false, WrapSide::BothSides}},
        {R"(["contour", [1, 2, 3, 4], true, "leftSide", 5])", std::nullopt,
         "invalid length 5, expected fewer elements in array"},
        {R"({"offsets": [1, 2, 3]})", std::nullopt, "invalid length 3, expected an array of length 4"},
        {R"({"offsets": [1, 2, 3, 4, 5]})", std::nullopt, "invalid length 5, expected fewer elements in array"},
        {R"({"offsets": [1, null, 3, 4]})", std::nullopt, "invalid type: null, expected f64"},
        {R"({"offsets": 1})", std::nullopt, "invalid type: integer `1`, expected an array of length 4"},
        {R"({"invert": "yes"})", std::nullopt, "invalid type: string \"yes\", expected a boolean"},
        {R"({"side": "top"})", std::nullopt, "unknown variant `top`, expected " + sides},
        {R"({"mode": "Contour"})", std::nullopt, "unknown variant `Contour`, expected " + modes},
        {"null", std::nullopt, "invalid type: null, expected struct TextWrap"},
    });
    // All four keys are written even when they hold their defaults.
    EXPECT_EQ(file_text(def), R"({"mode":"none","offsets":[0.0,0.0,0.0,0.0],"invert":false,"side":"bothSides"})");
}

// Array order is start, flip, align, again with an optional tail, so [12] sets start alone.
TEST(PathType, Json) {
    const std::string aligns = "one of `baseline`, `ascender`, `descender`, `center`";
    // A whole number is accepted for the floating-point start, and so is a negative one. There is
    // no conversion between JSON types, though: the string "0" is not a number and 1 does not
    // stand for true.
    check_rows<PathType>({
        {"{}", PathType{}},
        {"[]", PathType{}},
        {R"({"start": 36, "align": "center", "other": true})", PathType{36.0, false, PathAlign::Center}},
        {"[12]", PathType{12.0, false, PathAlign::Baseline}},
        {R"([12, true, "descender"])", PathType{12.0, true, PathAlign::Descender}},
        {R"({"start": -5})", PathType{-5.0, false, PathAlign::Baseline}},
        {R"([12, true, "descender", 1])", std::nullopt, "invalid length 4, expected fewer elements in array"},
        {R"({"align": "middle"})", std::nullopt, "unknown variant `middle`, expected " + aligns},
        {R"({"align": "Center"})", std::nullopt, "unknown variant `Center`, expected " + aligns},
        {R"({"start": "0"})", std::nullopt, "invalid type: string \"0\", expected f64"},
        {R"({"flip": 1})", std::nullopt, "invalid type: integer `1`, expected a boolean"},
        {"7", std::nullopt, "invalid type: integer `7`, expected struct PathType"},
    });
    EXPECT_EQ(file_text(PathType{}), R"({"start":0.0,"flip":false,"align":"baseline"})");
}

// kind and name are required, and kind is looked for first, so {} complains about kind although
// both are absent. An empty name is still a name.
TEST(FormField, Json) {
    const std::string kinds = "one of `textField`, `checkBox`, `comboBox`, `listBox`, `signature`";
    // Builds the field expected from input that gives the two required values alone; the other
    // members keep their defaults.
    auto field = [](FieldKind k, std::string name) {
        FormField f;
        f.kind = k;
        f.name = std::move(name);
        return f;
    };
    // The values are chosen to show that nothing is tidied up: an empty option, a repeated option
    // and a negative font size are kept as given. The array row for this field lists all seven
    // elements in order: kind, name, value, options, multiline, required, fontSize.
    FormField full = field(FieldKind::ComboBox, "size");
    full.value = "M";
    full.options = {"S", "M", "", "M"};
    full.multiline = true;
    full.required = true;
    full.fontSize = -2;
    // multiline is stored whatever the kind is; reading does not reset it for a check box.
    FormField box = field(FieldKind::CheckBox, "agree");
    box.multiline = true;
    FormField sized = field(FieldKind::TextField, "");
    sized.fontSize = 12;
    check_rows<FormField>({
        {R"({"kind": "textField", "name": "email"})", field(FieldKind::TextField, "email")},
        {R"(["checkBox", "agree"])", field(FieldKind::CheckBox, "agree")},
        {R"({"kind": "checkBox", "name": "agree", "multiline": true})", box},
        {R"({"kind": "textField", "name": "", "fontSize": 12})", sized},
        {R"(["comboBox", "size", "M", ["S", "M", "", "M"], true, true, -2])", full},
        {R"({"name": "x"})", std::nullopt, "missing field `kind`"},
        {"{}", std::nullopt, "missing field `kind`"},
        {R"({"kind": "textField"})", std::nullopt, "missing field `name`"},
        {R"({"kind": "button", "name": "x"})", std::nullopt, "unknown variant `button`, expected " + kinds},
        {R"(["checkBox"])", std::nullopt, "invalid length 1, expected struct FormField with 7 elements"},
        {R"(["checkBox", "a", "", [], false, false, 0, 1])", std::nullopt,
         "invalid length 8, expected fewer elements in array"},
        {R"({"kind": "textField", "name": 5})", std::nullopt, "invalid type: integer `5`, expected a string"},
        {R"({"kind": "listBox", "name": "l", "options": ["a", 1]})", std::nullopt,
         "invalid type: integer `1`, expected a string"},
        {R"({"kind": 1, "name": "x"})", std::nullopt, "invalid type: integer `1`, expected string or map"},
        {"true", std::nullopt, "invalid type: boolean `true`, expected struct FormField"},
    });
    // value, options, multiline and required are left out while empty or false, but fontSize is
    // written even at 0.
    EXPECT_EQ(file_text(field(FieldKind::TextField, "email")), R"({"kind":"textField","name":"email","fontSize":0.0})");

    struct Tick {
        const char* value;
        bool ticked;
    };
    // The empty value and the exact text Off leave the box unticked. The comparison is by case, so
    // "off" counts as ticked just like "Yes".
    for (const Tick& t : {Tick{"", false}, Tick{"Off", false}, Tick{"On", true}, Tick{"off", true}, Tick{"Yes", true}}) {
        FormField f = field(FieldKind::CheckBox, "c");
        f.value = t.value;
        EXPECT_EQ(f.starts_ticked(), t.ticked) << t.value;
    }
}

// The action is tagged by kind. As an object it holds kind beside the fields of that kind, in
// either order; as an array it starts with kind and the fields follow.
TEST(ButtonAction, Json) {
    using B = ButtonAction;
    const std::string kinds =
        "one of `goToPage`, `goToFirstPage`, `goToLastPage`, `goToNextPage`, `goToPreviousPage`, `goToUrl`";
    // An object may carry keys its kind has no use for: goToNextPage with a page is read and the
    // page dropped. An array may not, so goToLastPage followed by 1 is refused. Lengths in the
    // array messages leave out the tag, which makes ["goToPage", 1, 2] a length of 2. Pages cover
    // the full u64 range up to 18446744073709551615, yet 3.0 is refused because it is written as a
    // floating-point number.
    check_rows<ButtonAction>({
        {R"({"kind": "goToPage", "page": 0})", B(B::GoToPage{0})},
        {R"({"page": 3, "kind": "goToPage", "url": "x"})", B(B::GoToPage{3})},
        {R"({"kind": "goToPage", "page": 18446744073709551615})", B(B::GoToPage{18446744073709551615u})},
        {R"({"kind": "goToLastPage"})", B(B::GoToLastPage{})},
        {R"({"kind": "goToNextPage", "page": 4, "url": "u"})", B(B::GoToNextPage{})},
        {R"({"kind": "goToPreviousPage"})", B(B::GoToPreviousPage{})},
        {R"({"kind": "goToFirstPage"})", B(B::GoToFirstPage{})},
        {R"({"kind": "goToUrl", "url": ""})", B(B::GoToUrl{""})},
        {R"(["goToUrl", "https://example.org/"])", B(B::GoToUrl{"https://example.org/"})},
        {R"(["goToPage", 7])", B(B::GoToPage{7})},
        {R"(["goToFirstPage"])", B(B::GoToFirstPage{})},
        {R"({"kind": "goToPage"})", std::nullopt, "missing field `page`"},
        {R"({"kind": "goToUrl"})", std::nullopt, "missing field `url`"},
        {R"({"page": 1})", std::nullopt, "missing field `kind`"},
        {"[]", std::nullopt, "missing field `kind`"},
        {R"({"kind": "GoToPage", "page": 1})", std::nullopt, "unknown variant `GoToPage`, expected " + kinds},
        {R"({"kind": 2})", std::nullopt, "invalid type: integer `2`, expected variant identifier"},
        {R"({"kind": "goToPage", "page": 3.0})", std::nullopt, "invalid type: floating point `3.0`, expected u64"},
        {R"({"kind": "goToPage", "page": -1})", std::nullopt, "invalid value: integer `-1`, expected u64"},
        {R"({"kind": "goToPage", "page": "1"})", std::nullopt, "invalid type: string \"1\", expected u64"},
        {R"({"kind": "goToUrl", "url": 1})", std::nullopt, "invalid type: integer `1`, expected a string"},
        {R"(["goToPage"])", std::nullopt, "invalid length 0, expected struct variant ButtonAction::GoToPage with 1 element"},
        {R"(["goToUrl"])", std::nullopt, "invalid length 0, expected struct variant ButtonAction::GoToUrl with 1 element"},
        {R"(["goToPage", 1, 2])", std::nullopt, "invalid length 2, expected 1 element in sequence"},
        {R"(["goToLastPage", 1])", std::nullopt, "invalid length 1, expected 0 elements in sequence"},
        {"\"goToLastPage\"", std::nullopt,
         "invalid type: string \"goToLastPage\", expected internally tagged enum ButtonAction"},
        {"null", std::nullopt, "invalid type: null, expected internally tagged enum ButtonAction"},
    });
    // Page 0 is written out rather than treated as an absent value, and a kind without fields
    // writes its tag alone.
    EXPECT_EQ(file_text(B(B::GoToPage{0})), R"({"kind":"goToPage","page":0})");
    EXPECT_EQ(file_text(B(B::GoToLastPage{})), R"({"kind":"goToLastPage"})");
    EXPECT_EQ(file_text(B(B::GoToUrl{"u"})), R"({"kind":"goToUrl","url":"u"})");
}

// No key is required, and a null poster means the same as no poster.
TEST(MediaOptions, Json) {
    MediaOptions poster;
    poster.poster = AssetId(12);
    MediaOptions all{true, true, true, AssetId(3)};
    check_rows<MediaOptions>({
        {"{}", MediaOptions{}},
        {R"({"poster": null})", MediaOptions{}},
        {R"({"poster": 12})", poster},
        {R"({"playOnPageLoad": true, "loop": true, "controls": true, "poster": 3})", all},
        {R"({"loop": 1})", std::nullopt, "invalid type: integer `1`, expected a boolean"},
        {R"({"poster": -1})", std::nullopt, "invalid value: integer `-1`, expected u64"},
        {R"({"poster": "3"})", std::nullopt, "invalid type: string \"3\", expected u64"},
    });
    // The three flags are written even when false, whereas poster appears only once it is set.
    // That keeps an unset poster apart from asset 0.
    EXPECT_EQ(file_text(MediaOptions{}), R"({"playOnPageLoad":false,"loop":false,"controls":false})");
    EXPECT_EQ(file_text(poster), R"({"playOnPageLoad":false,"loop":false,"controls":false,"poster":12})");
    // A newly placed media item shows its controls, unlike an absent key.
    EXPECT_TRUE(MediaOptions::placed().controls);
    // Apart from controls, a placed item starts with the same settings as an empty record.
    EXPECT_FALSE(MediaOptions::placed().loop || MediaOptions::placed().playOnPageLoad || MediaOptions::placed().poster);
}

// media_mime() looks at what follows the last dot, or at the whole name when there is no dot,
// which is why plain "mp3" gives audio/mpeg.
TEST(MediaOptions, MimeFromName) {
    struct Case {
        const char* name;
        std::optional<std::string_view> mime;
    };
    // "notes.mp4.txt" is judged by txt, "movie." by an empty ending and "media.old/intro" by
    // old/intro, since a slash does not restart the search. The ending must match in full: wave is
    // not wav, and the trailing space in "clip.mp4 " is not trimmed.
    const std::vector<Case> cases{
        {"a.mp4", "video/mp4"},       {"a.m4v", "video/mp4"},     {"a.mov", "video/quicktime"},
        {"a.ogv", "video/ogg"},       {"a.mp3", "audio/mpeg"},    {"a.m4a", "audio/mp4"},
        {"a.wav", "audio/wav"},       {"a.ogg", "audio/ogg"},     {"a.oga", "audio/ogg"},
        {"a.aac", "audio/aac"},       {"a.webm", "video/webm"},   {"Clip.MP4", "video/mp4"},
        {"take.M4V", "video/mp4"},    {"intro.WebM", "video/webm"}, {"song.Mp3", "audio/mpeg"},
        {"voice.OGA", "audio/ogg"},   {"mp3", "audio/mpeg"},      {"", std::nullopt},
        {"movie.", std::nullopt},     {"notes.mp4.txt", std::nullopt}, {"voice.wave", std::nullopt},
        {"clip.mpeg", std::nullopt},  {"clip.mp4 ", std::nullopt}, {"media.old/intro", std::nullopt},
        {"clip.MP\xC4\xB0", std::nullopt},  // only ASCII capitals fold
    };
    // An unrecognised ending yields nullopt, not an empty string, so the comparison is between
    // optionals.
    for (const Case& c : cases) EXPECT_EQ(media_mime(c.name), c.mime) << c.name;
}

}  // namespace item_leaf_records_test
