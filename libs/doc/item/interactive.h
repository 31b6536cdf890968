#pragma once
// The settings of interactive items: PDF form fields, button actions, and the player settings
// of placed sound and video (with `media_mime`, which tells such files by their names).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doc/ids.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::json {
class Sink;
}

namespace brivane::doc {

// ---------------------------------------------------------------------------
// Form fields

enum class FieldKind : std::uint8_t { TextField, CheckBox, ComboBox, ListBox, Signature };
BV_ENUM_NAMES(FieldKind, "textField", "checkBox", "comboBox", "listBox", "signature");

struct FormField {
    FieldKind kind = FieldKind::TextField;
    std::string name;
    std::string value;                 // initial value; its meaning depends on the kind
    std::vector<std::string> options;  // the choices of a combo box or list box
    bool multiline = false;
    bool required = false;
    double fontSize = 0.0;  // 0 or below: the viewer fits the text

    // A check box starts ticked unless its value is empty or exactly "Off".
    bool starts_ticked() const { return !value.empty() && value != "Off"; }

    static constexpr auto json_fields() {
        namespace opt = json::opt;  // not a using-directive: `required` is also a member here
        using S = FormField;
        return json::fields<S>("FormField", BV_FIELD(S, kind, opt::required), BV_FIELD(S, name, opt::required),
                               BV_FIELD(S, value, opt::skip_empty), BV_FIELD(S, options, opt::skip_empty),
                               BV_FIELD(S, multiline, opt::skip_default), BV_FIELD(S, required, opt::skip_default),
                               BV_FIELD(S, fontSize));
    }
    bool operator==(const FormField&) const = default;
};

// ---------------------------------------------------------------------------
// Button actions

// Where a click on a button takes the reader. JSON: internally tagged by "kind"
// ({"kind": "goToPage", "page": 3}), or [kind, payload].
struct ButtonAction {
    struct GoToPage {
        std::uint64_t page = 0;  // document page index from 0; beyond the last page leads nowhere
        static constexpr auto json_fields() {
            return json::fields<GoToPage>("GoToPage", BV_FIELD(GoToPage, page, json::opt::required));
        }
        bool operator==(const GoToPage&) const = default;
    };
    struct GoToFirstPage {
        bool operator==(const GoToFirstPage&) const = default;
    };
    struct GoToLastPage {
        bool operator==(const GoToLastPage&) const = default;
    };
    struct GoToNextPage {
        bool operator==(const GoToNextPage&) const = default;
    };
    struct GoToPreviousPage {
        bool operator==(const GoToPreviousPage&) const = default;
    };
    struct GoToUrl {
        std::string url;  // passed on unchanged
        static constexpr auto json_fields() {
            return json::fields<GoToUrl>("GoToUrl", BV_FIELD(GoToUrl, url, json::opt::required));
        }
        bool operator==(const GoToUrl&) const = default;
    };
    using Value = std::variant<GoToPage, GoToFirstPage, GoToLastPage, GoToNextPage, GoToPreviousPage, GoToUrl>;

    Value value;

    ButtonAction() : value(GoToPage{}) {}
    template <class T>
        requires std::is_constructible_v<Value, T&&>
    ButtonAction(T&& v) : value(std::forward<T>(v)) {}

    bool operator==(const ButtonAction&) const = default;
};

// ---------------------------------------------------------------------------
// Media

struct MediaOptions {
    bool playOnPageLoad = false;
    bool loop = false;
    bool controls = false;
    std::optional<AssetId> poster;  // an image asset drawn in the frame in place of the media

    // What the place command gives a newly placed sound or video (the reader's default for an
    // absent key is false).
    static MediaOptions placed() {
        MediaOptions m;
        m.controls = true;
        return m;
    }

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = MediaOptions;
        return json::fields<S>("MediaOptions", BV_FIELD(S, playOnPageLoad), BV_FIELD(S, loop), BV_FIELD(S, controls),
                               BV_FIELD(S, poster, skip_absent));
    }
    bool operator==(const MediaOptions&) const = default;
};

// The MIME type of a sound or video file from its name's extension (the part after the last
// ".", or the whole name when there is none; ASCII case ignored, nothing trimmed); none for any
// other name.
std::optional<std::string_view> media_mime(std::string_view name);

}  // namespace brivane::doc

namespace brivane::json {
template <>
struct Codec<doc::ButtonAction> {
    static Status read(const Value& v, doc::ButtonAction& out, ReadMode m);
    static void write(const doc::ButtonAction& a, Sink& s);
};
}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/item/interactive.cpp.
extern template struct Codec<doc::FormField>;
extern template struct Codec<doc::MediaOptions>;

}  // namespace brivane::json
