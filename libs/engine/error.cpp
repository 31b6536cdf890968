#include "engine/error.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "doc/ids.h"
#include "engine/prefixed.h"
#include "json/template.h"

namespace brivane::engine {

namespace {

// The fixed openings of the kinds that name their command, and how they are told for people:
// `said` in their place, or `alone` when nothing follows them.
struct Opening {
    std::string_view open, close, said, alone;
};
constexpr Opening UNAVAILABLE{"command `", "` is not available right now: ", "", "This can't be done right now"};
constexpr Opening BAD_PARAMS{"invalid parameters for `", "`: ", "", "These values were refused"};
constexpr Opening INTERNAL{"internal error in `", "` (the document was kept as it was): ",
                           "Something went wrong (the document was kept as it was): ",
                           "Something went wrong (the document was kept as it was)"};
constexpr Opening OPENINGS[] = {UNAVAILABLE, BAD_PARAMS, INTERNAL};
constexpr std::string_view NO_DOCUMENT = "no active document";
constexpr std::string_view UNKNOWN = "unknown command `";
constexpr std::string_view NO_DOCUMENT_SAID = "No document is open";

std::string opened(const Opening& o, std::string_view command, std::string_view detail) {
    return fmt::format("{}{}{}{}", o.open, command, o.close, detail);
}

bool id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == ':';
}

// A capital for a text that begins with a plain lower-case word ("select a frame"); a first
// word with other signs (a file name, "lp:") is left as it is.
void capitalise(std::string& s) {
    const std::string_view first = std::string_view(s).substr(0, s.find(' '));
    const bool plain = !first.empty() && first.find_first_not_of(
                                             "abcdefghijklmnopqrstuvwxyz"
                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ'-") == std::string_view::npos;
    if (plain && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
}

// Leaves out one opening at `at` when one stands there; where the text goes on.
std::optional<std::size_t> tell_at(std::string& s, std::size_t at, const Opening& o) {
    const std::size_t begin = at + o.open.size();
    std::size_t end = begin;
    while (end < s.size() && id_char(s[end])) ++end;
    if (end == begin || s.compare(end, o.close.size(), o.close) != 0) return std::nullopt;
    const std::size_t rest = end + o.close.size();
    const std::string_view said = rest == s.size() ? o.alone : o.said;
    s.replace(at, rest - at, said);
    return at + said.size();
}

}  // namespace

Said doc_said(const doc::DocError& e) {
    // The model's own errors name an id or a page: their templates go with them.
    struct Visitor {
        Said operator()(const doc::DocError::NoSuchItem& v) const { return said("no such item {}", to_string(v.id)); }
        Said operator()(const doc::DocError::NoSuchStory& v) const { return said("no such story {}", to_string(v.id)); }
        Said operator()(const doc::DocError::NoSuchPage& v) const { return said("no such page {}", v.index); }
        Said operator()(const doc::DocError::NoSuchLayer& v) const { return said("no such layer {}", to_string(v.id)); }
        Said operator()(const doc::DocError::Message& v) const {
            if (!v.key.empty()) return Said{v.key, v.args};
            return plain(v.text);
        }
    };
    return std::visit(Visitor{}, e.variant());
}

EngineError EngineError::from(const doc::DocError& e) {
    // A message made whole stays a text of its own.
    if (const auto* m = std::get_if<doc::DocError::Message>(&e.variant()); m && m->key.empty()) return doc(m->text);
    return doc(doc_said(e));
}

std::string Said::text() const { return json::fill_template(key, args); }

std::string said_detail::text_of(const Decimal& value) {
    if (value.digits < 0) return fmt::format("{}", value.value);
    return fmt::format("{:.{}f}", value.value, value.digits);
}

Said file_failure(std::string_view path, int err) {
    return said("{}: {}", std::string(path), SystemText{std::strerror(err)});
}

Said file_failure(std::string_view path, const std::error_code& ec) {
    return said("{}: {}", std::string(path), SystemText{ec.message()});
}

std::string EngineError::message_with(const std::string& detail) const {
    switch (kind_) {
        case Kind::UnknownCommand: return fmt::format("{}{}`", UNKNOWN, command_);
        case Kind::Unavailable: return opened(UNAVAILABLE, command_, detail);
        case Kind::BadParams: return opened(BAD_PARAMS, command_, detail);
        case Kind::NoDocument: return std::string(NO_DOCUMENT);
        case Kind::Doc: return detail;
        case Kind::Internal: return opened(INTERNAL, command_, detail);
    }
    return detail;
}

std::string EngineError::message() const { return message_with(detail_); }

Said EngineError::detail_said() const {
    if (key_.empty()) return plain(detail_);
    return {key_, args_, forms_};
}

std::string EngineError::sentence() const { return as_sentence(message()); }

namespace {

// A detail that names a story, an item or a layer by its identifier (or that is gone without a
// name) means nothing to a person: it is told as what is gone. A page is told by its number from 1.
std::optional<Said> in_words(std::string_view detail, const std::vector<std::string>& args) {
    struct Gone {
        std::string_view detail, said;
    };
    static constexpr Gone GONE[] = {
        {"no such story {}", "this text is no longer in the document"},
        {"no such story", "this text is no longer in the document"},
        {"no such item {}", "this object is no longer in the document"},
        {"no such item", "this object is no longer in the document"},
        {"no such frame", "this frame is no longer in the document"},
        {"no such layer {}", "this layer is no longer in the document"},
    };
    for (const Gone& g : GONE)
        if (detail == g.detail) return Said(std::string(g.said));
    std::uint64_t index = 0;
    if (detail == "no such page {}" && args.size() == 1) {
        const std::string& n = args.front();
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), index);
        if (ec == std::errc() && end == n.data() + n.size() && index < UINT64_MAX)
            return Said("the document has no page {}", {std::to_string(index + 1)});
    }
    return std::nullopt;
}

}  // namespace

Said EngineError::reason() const {
    if (auto words = in_words(key_.empty() ? std::string_view(detail_) : std::string_view(key_), args_))
        return {as_sentence(message_with(words->key)), std::move(words->args), {}};
    if (key_.empty()) return {sentence(), {}};
    return {as_sentence(message_with(key_)), args_, forms_};
}

Said EngineError::said_message() const {
    if (!key_.empty()) return {message_with(key_), args_, forms_};
    std::string text = message();
    // A text with braces is a value, so that it stays exactly as it was.
    if (text.find_first_of("{}") != std::string::npos) return said("{}", text);
    return {std::move(text), {}};
}

std::string told(std::string_view text) {
    if (text == NO_DOCUMENT) return std::string(NO_DOCUMENT_SAID);
    std::string s(text);
    bool from_start = false;
    // A detail may hold another command's message: each opening is told where it stands.
    for (const Opening& o : OPENINGS) {
        std::size_t at = s.find(o.open);
        while (at != std::string::npos) {
            const auto next = tell_at(s, at, o);
            if (next && at == 0) from_start = true;
            at = s.find(o.open, next ? *next : at + 1);
        }
    }
    if (from_start) capitalise(s);
    return s;
}

std::string as_sentence(std::string_view text) {
    std::string s = told(text);
    if (!s.starts_with(UNKNOWN)) capitalise(s);
    return s;
}

}  // namespace brivane::engine
