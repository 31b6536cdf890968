#pragma once
// Text variables: named texts that the document works out each time they are shown (a fixed
// text, the last page's name, the chapter number, the file name, dates, running headers).
// Story text refers to a variable by its position in the document's `textVariables`: the mark
// U+E100 + position, so the list's order binds.
//
// JSON: one object, {"name", "type", the kind's own keys, "before", "after"}; "type" is also
// read as the kind's position 0 to 7. A variable is read only from an object, "use" only as one
// of its two strings. `format_date` takes any 64-bit count of seconds from `document.json` and
// any pattern, in one pass over the pattern.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/fields.h"
#include "json/value.h"

namespace brivane::json {
struct UseCodec;
}

namespace brivane::doc {

struct Document;

// Which occurrence on a page a running header shows.
enum class Use : uint8_t { FirstOnPage, LastOnPage };

// What a variable shows, with the settings of that kind.
struct VarKind {
    struct Custom {
        std::string text;
        static constexpr auto json_fields() {
            return json::fields<Custom>("VarKind::Custom", BV_FIELD(Custom, text, json::opt::required));
        }
        bool operator==(const Custom&) const = default;
    };
    // The name of the document's last page, or with `section` of the last page of the section
    // that holds the page asked about.
    struct LastPageNumber {
        bool section = false;
        static constexpr auto json_fields() {
            return json::fields<LastPageNumber>("VarKind::LastPageNumber", BV_FIELD(LastPageNumber, section));
        }
        bool operator==(const LastPageNumber&) const = default;
    };
    struct ChapterNumber {
        static constexpr auto json_fields() { return json::fields<ChapterNumber>("VarKind::ChapterNumber"); }
        bool operator==(const ChapterNumber&) const = default;
    };
    // The document's title, with `extension` followed by ".brivane".
    struct FileName {
        bool extension = false;
        static constexpr auto json_fields() {
            return json::fields<FileName>("VarKind::FileName", BV_FIELD(FileName, extension));
        }
        bool operator==(const FileName&) const = default;
    };
    struct CreationDate {
        std::string format;  // a `format_date` pattern
        static constexpr auto json_fields() {
            return json::fields<CreationDate>("VarKind::CreationDate",
                                              BV_FIELD(CreationDate, format, json::opt::required));
        }
        bool operator==(const CreationDate&) const = default;
    };
    // The last modification time; the creation time while the document has none.
    struct ModificationDate {
        std::string format;
        static constexpr auto json_fields() {
            return json::fields<ModificationDate>("VarKind::ModificationDate",
                                                  BV_FIELD(ModificationDate, format, json::opt::required));
        }
        bool operator==(const ModificationDate&) const = default;
    };
    // The time at which the text is asked for.
    struct OutputDate {
        std::string format;
        static constexpr auto json_fields() {
            return json::fields<OutputDate>("VarKind::OutputDate", BV_FIELD(OutputDate, format, json::opt::required));
        }
        bool operator==(const OutputDate&) const = default;
    };
    // Text on the page set in `style` (a paragraph style, or a character style with
    // `character`); the composer works it out.
    struct RunningHeader {
        std::string style;
        Use use_ = Use::FirstOnPage;
        bool character = false;
        static constexpr auto json_fields() {
            using namespace json::opt;
            using R = RunningHeader;
            return json::fields<R>("VarKind::RunningHeader", BV_FIELD(R, style, required),
                                   json::field_via<json::UseCodec>("use", &R::use_), BV_FIELD(R, character));
        }
        bool operator==(const RunningHeader&) const = default;
    };

    std::variant<Custom, LastPageNumber, ChapterNumber, FileName, CreationDate, ModificationDate, OutputDate,
                 RunningHeader>
        value;

    bool operator==(const VarKind&) const = default;
};

struct TextVariable {
    std::string name;
    VarKind kind;
    std::string before;  // put in front of the worked-out value
    std::string after;   // put after it

    // A variable with empty `before` and `after`.
    static TextVariable new_(std::string name, VarKind kind);

    bool operator==(const TextVariable&) const = default;
};

namespace vars {

// The seven variables every new document starts with, in their fixed order.
// The built-in variables, named (and their dates patterned) in the language of tag `tag`.
std::vector<TextVariable> defaults(std::string_view tag = "en-US");

// The pattern with its date tokens (yyyy yy MMMM MMM MM M dd d HH H h mm aa, longest first)
// replaced by the parts of the UTC time `seconds` after 1970-01-01 00:00:00; every other
// character is copied. Month names are those of the language of tag `tag`. Never fails.
std::string format_date(int64_t seconds, std::string_view pattern, std::string_view tag = "en-US");

// The text of the document's variable `index` for page `page` (page indices counted over all
// spreads from 0): its `before`, value and `after`; none beyond the list and for a running
// header, which the composer works out; "" for the last page's name in a document without
// pages. `page_name` names a page index. A section starting past the last page (left by a
// deletion) still ends at the last page.
std::optional<std::string> value(const Document& doc, size_t index, std::optional<size_t> page,
                                 const std::function<std::string(size_t)>& page_name);

}  // namespace vars

}  // namespace brivane::doc

namespace brivane::json {

class Sink;

// "firstOnPage" or "lastOnPage", only as a string.
struct UseCodec {
    static Status read(const Value& v, doc::Use& out, ReadMode m);
    static void write(doc::Use u, Sink& s);
};

template <>
struct Codec<doc::TextVariable> {
    static Status read(const Value& v, doc::TextVariable& out, ReadMode m);
    static void write(const doc::TextVariable& x, Sink& s);
};

}  // namespace brivane::json
